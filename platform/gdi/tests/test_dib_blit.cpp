// Device-independent bitmaps drawn from memory: the bitmap's table and
// depths, the source rectangle of bottom-up and top-down bitmaps, one kept
// source pixel per destination pixel, clipping, and what is refused.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/DibBlit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A packed bitmap written from the format's fields: 40-byte header, table, rows.
struct Dib
{
    std::vector<uint8_t> info;   // header and table
    std::vector<uint8_t> bits;
    Dib(int width, int height, int bitCount, const std::vector<uint32_t>& table = {})
    {
        info.assign(40 + 4 * table.size(), 0);
        auto put32 = [&](size_t at, uint32_t v) { std::memcpy(&info[at], &v, 4); };
        put32(0, 40);
        put32(4, uint32_t(width));
        put32(8, uint32_t(height));
        info[12] = 1;
        info[14] = uint8_t(bitCount);
        put32(32, uint32_t(table.size()));
        for (size_t i = 0; i < table.size(); ++i) {   // 0x00RRGGBB as blue, green, red, 0
            info[40 + 4 * i] = uint8_t(table[i]);
            info[41 + 4 * i] = uint8_t(table[i] >> 8);
            info[42 + 4 * i] = uint8_t(table[i] >> 16);
        }
        stride = size_t((bitCount * width + 31) / 32) * 4;
        rows = height < 0 ? -height : height;
        bits.assign(stride * size_t(rows), 0);
    }
    // The bytes of memory row m (bottom row first for a bottom-up bitmap).
    uint8_t* Row(int m) { return bits.data() + size_t(m) * stride; }
    size_t stride = 0;
    int rows = 0;
};

struct Target
{
    CBitmap bitmap;
    CDC dc;
    Target(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFF123456u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&bitmap);
    }
    uint32_t At(int x, int y) const { return bitmap.m_image.pixel(x, y) & 0xFFFFFFu; }
};

} // namespace

TEST(DibBlit, EightBitThroughTheTableSourceRectangleFromTheBottom)
{
    // 3 x 2 bottom-up: memory row 0 is the picture's bottom row.
    Dib dib(3, 2, 8, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF});
    const uint8_t bottom[3] = {1, 2, 3}, top[3] = {4, 5, 0};
    std::memcpy(dib.Row(0), bottom, 3);
    std::memcpy(dib.Row(1), top, 3);
    Target t(4, 3);
    EXPECT_EQ(SetDIBitsToDevice(&t.dc, 1, 1, 3, 2, 0, 0, 0, 2, dib.bits.data(), dib.info.data(), DIB_RGB_COLORS), 2);
    EXPECT_EQ(t.At(1, 1), 0x808080u);
    EXPECT_EQ(t.At(3, 1), 0x000000u);
    EXPECT_EQ(t.At(1, 2), 0xFF0000u);
    EXPECT_EQ(t.At(3, 2), 0x0000FFu);
    EXPECT_EQ(t.At(0, 0), 0x123456u);   // outside: untouched

    // One row from ySrc 0 of a bottom-up bitmap is its bottom row.
    Target u(3, 1);
    StretchDIBits(&u.dc, 0, 0, 3, 1, 0, 0, 3, 1, dib.bits.data(), dib.info.data(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(u.At(0, 0), 0xFF0000u);
    // A top-down bitmap (negative height) counts from its top row.
    Dib down(3, -2, 8, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0x808080, 0xFFFFFF});
    std::memcpy(down.Row(0), top, 3);
    std::memcpy(down.Row(1), bottom, 3);
    StretchDIBits(&u.dc, 0, 0, 3, 1, 0, 0, 3, 1, down.bits.data(), down.info.data(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(u.At(0, 0), 0x808080u);
}

TEST(DibBlit, StretchKeepsOneSourcePixelAndHonoursClipping)
{
    // 24 bits, 4 x 1: red, green, blue, white.
    Dib dib(4, 1, 24);
    const uint8_t row[12] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    std::memcpy(dib.Row(0), row, 12);
    struct Case
    {
        int width;
        std::vector<uint32_t> expected;
    } cases[] = {
        {8, {0xFF0000, 0xFF0000, 0x00FF00, 0x00FF00, 0x0000FF, 0x0000FF, 0xFFFFFF, 0xFFFFFF}},   // the pixel under each centre
        {2, {0xFF0000, 0x0000FF}},                                                                 // the first each covers
        {3, {0xFF0000, 0x00FF00, 0x0000FF}},
    };
    for (const Case& c : cases) {
        Target t(c.width, 1);
        EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, c.width, 1, 0, 0, 4, 1, dib.bits.data(), dib.info.data(), DIB_RGB_COLORS,
                                SRCCOPY),
                  1);
        for (int x = 0; x < c.width; ++x)
            EXPECT_EQ(t.At(x, 0), c.expected[size_t(x)]) << c.width << " at " << x;
    }
    // Clipped and moved by the viewport: only the clipped pixels change.
    Target t(8, 1);
    t.dc.SetViewportOrg(-2, 0);
    t.dc.IntersectClipRect(3, 0, 6, 1);
    StretchDIBits(&t.dc, 0, 0, 8, 1, 0, 0, 4, 1, dib.bits.data(), dib.info.data(), DIB_RGB_COLORS, SRCCOPY);
    const std::vector<uint32_t> expected = {0x123456, 0x00FF00, 0x0000FF, 0x0000FF, 0x123456,
                                            0x123456, 0x123456, 0x123456};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(t.At(x, 0), expected[size_t(x)]) << x;
}

TEST(DibBlit, RefusesWhatItCannotDraw)
{
    Dib dib(2, 2, 8, {0x000000, 0xFFFFFF});
    Dib sixteen(2, 2, 16);
    Target t(4, 4);
    const auto* bits = dib.bits.data();
    const auto* info = dib.info.data();
    EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCINVERT), 0);
    EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, info, DIB_PAL_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, 0, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, 2, 2, 0, 0, 2, 2, sixteen.bits.data(), sixteen.info.data(), DIB_RGB_COLORS,
                            SRCCOPY),
              0);
    EXPECT_EQ(SetDIBitsToDevice(&t.dc, 0, 0, 2, 2, 0, 0, 1, 1, bits, info, DIB_RGB_COLORS), 0);   // part of the scans
    CDC empty;
    EXPECT_EQ(StretchDIBits(&empty, 0, 0, 2, 2, 0, 0, 2, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), 0);
    // A source rectangle partly outside the bitmap draws only what lies inside.
    EXPECT_EQ(StretchDIBits(&t.dc, 0, 0, 4, 1, -2, 0, 4, 1, bits, info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(t.At(0, 0), 0x123456u);
    EXPECT_EQ(t.At(2, 0), 0x000000u);
    for (int y = 1; y < 4; ++y)
        EXPECT_EQ(t.At(0, y), 0x123456u);
}
