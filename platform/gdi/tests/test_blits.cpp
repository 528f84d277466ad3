// Blits: the raster operations, stretch modes, mirroring, the transparent copy,
// alpha blending and monochrome conversion give the platform's pixels.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// A memory context holding a bitmap of one row of the given colours.
struct Surface
{
    CBitmap bitmap;
    CDC dc;
    explicit Surface(const std::vector<COLORREF>& row, int height = 1, QImage::Format format = QImage::Format_RGB32)
    {
        QImage image(int(row.size()), height, format);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < int(row.size()); ++x)
                image.setPixel(x, y, ColorRefToRgb(row[size_t(x)]));
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    std::vector<COLORREF> Row(int y = 0) const
    {
        std::vector<COLORREF> out;
        for (int x = 0; x < bitmap.Width(); ++x)
            out.push_back(RgbToColorRef(bitmap.m_image.pixel(x, y)));
        return out;
    }
};

constexpr COLORREF S = RGB(0xF0, 0x0F, 0x55);
constexpr COLORREF D = RGB(0x33, 0x66, 0x99);
constexpr COLORREF P = RGB(0xAA, 0x00, 0xFF);

TEST(Blits, RasterOperations)
{
    const struct
    {
        const char* name;
        DWORD rop;
        COLORREF expected;
    } cases[] = {
        {"SRCCOPY", SRCCOPY, RGB(0xF0, 0x0F, 0x55)},
        {"SRCPAINT", SRCPAINT, RGB(0xF3, 0x6F, 0xDD)},
        {"SRCAND", SRCAND, RGB(0x30, 0x06, 0x11)},
        {"SRCINVERT", SRCINVERT, RGB(0xC3, 0x69, 0xCC)},
        {"SRCERASE", SRCERASE, RGB(0xC0, 0x09, 0x44)},
        {"NOTSRCCOPY", NOTSRCCOPY, RGB(0x0F, 0xF0, 0xAA)},
        {"NOTSRCERASE", NOTSRCERASE, RGB(0x0C, 0x90, 0x22)},
        {"MERGECOPY", MERGECOPY, RGB(0xA0, 0x00, 0x55)},
        {"MERGEPAINT", MERGEPAINT, RGB(0x3F, 0xF6, 0xBB)},
        {"PATCOPY", PATCOPY, RGB(0xAA, 0x00, 0xFF)},
        {"PATPAINT", PATPAINT, RGB(0xBF, 0xF6, 0xFF)},
        {"PATINVERT", PATINVERT, RGB(0x99, 0x66, 0x66)},
        {"DSTINVERT", DSTINVERT, RGB(0xCC, 0x99, 0x66)},
        {"BLACKNESS", BLACKNESS, RGB(0, 0, 0)},
        {"WHITENESS", WHITENESS, RGB(0xFF, 0xFF, 0xFF)},
        // A code without a name (table 0x6A): D xor (P and S), through the generic table.
        {"0x6A", 0x006A01E9, RGB(0x33 ^ (0xAA & 0xF0), 0x66 ^ (0x00 & 0x0F), 0x99 ^ (0xFF & 0x55))},
    };
    for (const auto& c : cases) {
        Surface src({S, S}), dst({D, D, D});
        CBrush brush(P);
        dst.dc.SelectObject(&brush);
        EXPECT_TRUE(dst.dc.BitBlt(1, 0, 2, 1, &src.dc, 0, 0, c.rop)) << c.name;
        EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{D, c.expected, c.expected})) << c.name;
    }
    // A hatched brush: its lines in its colour, the gaps in the background
    // colour (opaque mode) or black (transparent).
    {
        const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
        CBrush hatch;
        ASSERT_TRUE(hatch.CreateHatchBrush(HS_VERTICAL, red));
        Surface opaque(std::vector<COLORREF>(9, D)), clear(std::vector<COLORREF>(9, D));
        for (Surface* s : {&opaque, &clear}) {
            s->dc.SelectObject(&hatch);
            s->dc.SetBkColor(blue);
        }
        clear.dc.SetBkMode(TRANSPARENT);
        opaque.dc.PatBlt(0, 0, 9, 1, PATCOPY);
        clear.dc.PatBlt(0, 0, 9, 1, PATCOPY);
        std::vector<COLORREF> o(9, blue), c(9, 0);
        o[7] = c[7] = red;
        EXPECT_EQ(opaque.Row(), o);
        EXPECT_EQ(clear.Row(), c);
    }
    // PatBlt refuses operations that read a source.
    Surface dst({D});
    EXPECT_FALSE(dst.dc.PatBlt(0, 0, 1, 1, SRCCOPY));
    EXPECT_TRUE(dst.dc.PatBlt(0, 0, 1, 1, DSTINVERT));
    EXPECT_EQ(dst.Row()[0], RGB(0xCC, 0x99, 0x66));
}

TEST(Blits, StretchModesMirroringAndClipping)
{
    const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255), grey = RGB(9, 9, 9);
    const struct
    {
        const char* name;
        int mode;
        std::vector<COLORREF> source;
        int x, width;   // destination
        std::vector<COLORREF> expected;
    } cases[] = {
        // Shrinking 4 to 2: deleting keeps one of each pair, AND and OR merge them, halftone averages.
        {"delete scans", COLORONCOLOR, {red, green, red, green}, 0, 2, {red, red, grey, grey}},
        {"and scans", BLACKONWHITE, {red, green, red, green}, 0, 2, {0, 0, grey, grey}},
        {"or scans", WHITEONBLACK, {red, green, red, green}, 0, 2, {RGB(255, 255, 0), RGB(255, 255, 0), grey, grey}},
        {"halftone", HALFTONE, {red, green, red, green}, 0, 2, {RGB(128, 128, 0), RGB(128, 128, 0), grey, grey}},
        // Growing 2 to 4 repeats each pixel.
        {"grow", COLORONCOLOR, {red, green}, 0, 4, {red, red, green, green}},
        // A negative destination width mirrors.
        {"mirror", COLORONCOLOR, {red, green, blue}, 3, -3, {blue, green, red, grey}},
        // Partly outside the destination: the visible part only.
        {"clipped", COLORONCOLOR, {red, green, blue}, 2, 3, {grey, grey, red, green}},
    };
    for (const auto& c : cases) {
        Surface src(c.source), dst({grey, grey, grey, grey});
        dst.dc.SetStretchBltMode(c.mode);
        EXPECT_TRUE(dst.dc.StretchBlt(c.x, 0, c.width, 1, &src.dc, 0, 0, int(c.source.size()), 1, SRCCOPY)) << c.name;
        EXPECT_EQ(dst.Row(), c.expected) << c.name;
    }
}

// The source pixel that pixel i of n destination pixels takes in the
// deleting stretch mode: the one under its centre (growing) or its first one
// (shrinking); a negative extent reads from the far side.
int Nearest(int i, int n, int from, int extent)
{
    const int a = std::abs(extent);
    const int k = a > n ? i * a / n : (2 * i + 1) * a / (2 * n);
    return extent >= 0 ? from + k : from - 1 - k;
}

TEST(Blits, StretchedCopyTakesTheNearestSourcePixelOnEveryRow)
{
    // A source whose pixels all differ, shrunk, grown, mirrored and read
    // partly outside itself; the destination keeps what no source pixel covers.
    const int sw = 7, sh = 5;
    auto source = [](int x, int y) { return RGB(x * 30, y * 40, 7); };
    const COLORREF grey = RGB(9, 9, 9);
    const struct
    {
        int dw, dh, sx, sy, w, h;
    } cases[] = {{3, 2, 0, 0, 7, 5}, {11, 9, 0, 0, 7, 5}, {5, 4, 7, 5, -7, -5}, {6, 6, -2, 1, 7, 5}, {4, 3, 3, -1, 9, 3}};
    for (const auto& c : cases) {
        Surface src(std::vector<COLORREF>(sw, 0), sh);
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                src.bitmap.m_image.setPixel(x, y, ColorRefToRgb(source(x, y)));
        Surface dst(std::vector<COLORREF>(size_t(c.dw), grey), c.dh);
        dst.dc.SetStretchBltMode(COLORONCOLOR);
        ASSERT_TRUE(dst.dc.StretchBlt(0, 0, c.dw, c.dh, &src.dc, c.sx, c.sy, c.w, c.h, SRCCOPY));
        for (int j = 0; j < c.dh; ++j) {
            std::vector<COLORREF> want;
            for (int i = 0; i < c.dw; ++i) {
                const int x = Nearest(i, c.dw, c.sx, c.w), y = Nearest(j, c.dh, c.sy, c.h);
                want.push_back(x >= 0 && x < sw && y >= 0 && y < sh ? source(x, y) : grey);
            }
            EXPECT_EQ(dst.Row(j), want) << c.dw << "x" << c.dh << " from " << c.sx << "," << c.sy << " row " << j;
        }
    }
}

TEST(Blits, EveryRasterOperationOfAStretchedBlitPixelByPixel)
{
    // Rows long enough for the pixels mixed four at a time and a tail, a
    // source that starts left of its bitmap (those pixels are not written
    // by operations that read the source) and a solid pattern.
    const DWORD rops[] = {SRCCOPY, SRCPAINT, SRCAND,  SRCINVERT, SRCERASE,  NOTSRCCOPY, NOTSRCERASE, MERGECOPY,
                          MERGEPAINT, PATCOPY, PATPAINT, PATINVERT, DSTINVERT, BLACKNESS, WHITENESS, 0x006A01E9};
    const int sw = 5, dw = 13, h = 2;
    auto source = [](int x, int y) { return RGB(40 * x + 3, 0x5A ^ (17 * y), 0xC3 - 9 * x); };
    auto below = [](int x, int y) { return RGB(0x33 + 11 * x, 0x66 ^ (29 * x), 0x99 + 50 * y); };
    for (const DWORD rop : rops) {
        Surface src(std::vector<COLORREF>(sw, 0), h), dst(std::vector<COLORREF>(dw, 0), h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < sw; ++x)
                src.bitmap.m_image.setPixel(x, y, ColorRefToRgb(source(x, y)));
            for (int x = 0; x < dw; ++x)
                dst.bitmap.m_image.setPixel(x, y, ColorRefToRgb(below(x, y)));
        }
        CBrush brush(P);
        dst.dc.SelectObject(&brush);
        dst.dc.SetStretchBltMode(COLORONCOLOR);
        ASSERT_TRUE(dst.dc.StretchBlt(0, 0, dw, h, &src.dc, -1, 0, sw + 1, h, rop));
        const unsigned code = (rop >> 16) & 0xFF;
        const bool readsSource = ((code >> 2) ^ code) & 0x33;
        for (int y = 0; y < h; ++y) {
            std::vector<COLORREF> want;
            for (int x = 0; x < dw; ++x) {
                const int sx = Nearest(x, dw, -1, sw + 1), sy = Nearest(y, h, 0, h);
                const COLORREF d = below(x, y);
                if (readsSource && sx < 0) {
                    want.push_back(d);
                    continue;
                }
                const COLORREF sc = sx >= 0 ? source(sx, sy) : 0;
                // Bit b of the code is the result where the pattern, source and destination bits spell b.
                COLORREF r = 0;
                for (int bit = 0; bit < 24; ++bit) {
                    const unsigned index = (P >> bit & 1) << 2 | (sc >> bit & 1) << 1 | (d >> bit & 1);
                    r |= COLORREF(code >> index & 1) << bit;
                }
                want.push_back(r);
            }
            EXPECT_EQ(dst.Row(y), want) << "operation " << std::hex << rop << " row " << y;
        }
    }
}

TEST(Blits, TransparentCopySkipsTheKeyColour)
{
    const COLORREF magenta = RGB(255, 0, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255), grey = RGB(7, 7, 7);
    Surface src({red, magenta, blue}), dst({grey, grey, grey});
    EXPECT_TRUE(dst.dc.TransparentBlt(0, 0, 3, 1, &src.dc, 0, 0, 3, 1, magenta));
    EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{red, grey, blue}));
    // Stretched: each key pixel stays transparent at every size.
    Surface wide({grey, grey, grey, grey, grey, grey});
    EXPECT_TRUE(wide.dc.TransparentBlt(0, 0, 6, 1, &src.dc, 0, 0, 3, 1, magenta));
    EXPECT_EQ(wide.Row(), (std::vector<COLORREF>{red, red, grey, grey, blue, blue}));
    EXPECT_FALSE(wide.dc.TransparentBlt(0, 0, 0, 1, &src.dc, 0, 0, 3, 1, magenta));
}

TEST(Blits, AlphaBlendConstantAndPerPixel)
{
    // Destination blue; results rounded to nearest: x * a / 255.
    const COLORREF blue = RGB(0, 0, 255);
    const struct
    {
        const char* name;
        uint32_t sourcePixel;   // 0xAARRGGBB, premultiplied for per-pixel alpha
        BYTE constant;
        BYTE format;
        COLORREF expected;
    } cases[] = {
        {"constant 128", 0xFFFF0000u, 128, 0, RGB(128, 0, 127)},
        {"constant 255", 0xFFFF0000u, 255, 0, RGB(255, 0, 0)},
        {"constant 0", 0xFFFF0000u, 0, 0, blue},
        {"per-pixel half red", 0x80800000u, 255, AC_SRC_ALPHA, RGB(128, 0, 127)},
        {"per-pixel and constant", 0x80800000u, 128, AC_SRC_ALPHA, RGB(64, 0, 191)},
        {"per-pixel transparent", 0x00000000u, 255, AC_SRC_ALPHA, blue},
        {"per-pixel opaque", 0xFF00FF00u, 255, AC_SRC_ALPHA, RGB(0, 255, 0)},
    };
    // An unpremultiplied source is premultiplied as it is read, and left as it is.
    {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, 0x80FF0000u);   // half-transparent full red
        CBitmap bitmap(image);
        CDC src;
        src.CreateCompatibleDC(nullptr);
        src.SelectObject(&bitmap);
        Surface dst({blue});
        EXPECT_TRUE(dst.dc.AlphaBlend(0, 0, 1, 1, &src, 0, 0, 1, 1, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
        EXPECT_EQ(dst.Row()[0], RGB(128, 0, 127));
        EXPECT_EQ(bitmap.m_image.format(), QImage::Format_ARGB32);
        EXPECT_EQ(bitmap.m_image.pixel(0, 0), 0x80FF0000u);
    }
    for (const auto& c : cases) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setPixel(0, 0, c.sourcePixel);
        CBitmap bitmap(image);
        CDC src;
        src.CreateCompatibleDC(nullptr);
        src.SelectObject(&bitmap);
        Surface dst({blue});
        BLENDFUNCTION blend{AC_SRC_OVER, 0, c.constant, c.format};
        EXPECT_TRUE(dst.dc.AlphaBlend(0, 0, 1, 1, &src, 0, 0, 1, 1, blend)) << c.name;
        EXPECT_EQ(dst.Row()[0], c.expected) << c.name;
    }
}

TEST(Blits, MonochromeConversionsMakeMasks)
{
    // The transparent drawing of a key-coloured bitmap through a monochrome
    // mask: mask from the bitmap with the key as background colour, key
    // pixels of the bitmap blackened, then AND the mask and OR the bitmap.
    const COLORREF key = RGB(255, 0, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255), back = RGB(10, 20, 30);
    Surface picture({red, key, blue, key});

    CDC maskDc;
    maskDc.CreateCompatibleDC(&picture.dc);
    CBitmap mask;
    ASSERT_TRUE(mask.CreateBitmap(4, 1, 1, 1, nullptr));
    ASSERT_TRUE(mask.IsMonochrome());
    maskDc.SelectObject(&mask);
    picture.dc.SetBkColor(key);
    maskDc.BitBlt(0, 0, 4, 1, &picture.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(RgbToColorRef(mask.m_image.pixel(0, 0)), RGB(0, 0, 0));
    EXPECT_EQ(RgbToColorRef(mask.m_image.pixel(1, 0)), RGB(255, 255, 255));

    // Monochrome to colour: 0 bits take the text colour, 1 bits the background colour.
    picture.dc.SetBkColor(RGB(0, 0, 0));
    picture.dc.SetTextColor(RGB(255, 255, 255));
    picture.dc.BitBlt(0, 0, 4, 1, &maskDc, 0, 0, SRCAND);
    EXPECT_EQ(picture.Row(), (std::vector<COLORREF>{red, 0, blue, 0}));

    Surface screen({back, back, back, back});
    screen.dc.SetBkColor(RGB(255, 255, 255));
    screen.dc.SetTextColor(RGB(0, 0, 0));
    screen.dc.BitBlt(0, 0, 4, 1, &maskDc, 0, 0, SRCAND);
    screen.dc.BitBlt(0, 0, 4, 1, &picture.dc, 0, 0, SRCPAINT);
    EXPECT_EQ(screen.Row(), (std::vector<COLORREF>{red, back, blue, back}));

    // A bitmap compatible with a memory context still holding its default
    // bitmap is monochrome, as on the platform.
    CDC fresh;
    fresh.CreateCompatibleDC(nullptr);
    CBitmap compatible;
    compatible.CreateCompatibleBitmap(&fresh, 2, 2);
    EXPECT_TRUE(compatible.IsMonochrome());
    CBitmap colour;
    colour.CreateCompatibleBitmap(&screen.dc, 2, 2);
    EXPECT_FALSE(colour.IsMonochrome());
}

TEST(Blits, BlitsFollowTheMappingAndTheClipping)
{
    const COLORREF red = RGB(255, 0, 0), grey = RGB(9, 9, 9);
    Surface src({red, red, red, red}), dst({grey, grey, grey, grey, grey, grey});
    // Window origin 2: logical x 2 is device x 0.
    dst.dc.SetWindowOrg(2, 0);
    dst.dc.ExcludeClipRect(3, 0, 4, 1);   // logical 3 = device 1
    dst.dc.BitBlt(2, 0, 4, 1, &src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Row(), (std::vector<COLORREF>{red, grey, red, red, grey, grey}));
    // The source's clipping does not limit what is read, scaled or not.
    Surface clipped({red, red}), out({grey, grey, grey, grey});
    clipped.dc.IntersectClipRect(0, 0, 1, 1);
    out.dc.BitBlt(0, 0, 2, 1, &clipped.dc, 0, 0, SRCCOPY);
    out.dc.StretchBlt(2, 0, 2, 1, &clipped.dc, 0, 0, 1, 1, SRCCOPY);
    EXPECT_EQ(out.Row(), (std::vector<COLORREF>{red, red, red, red}));
}

} // namespace
