// Painting into QPainter device contexts, the memory device context, device
// bitmaps and the clipboard (offscreen platform).
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Painting.h"
#include "acquisition/image/Palette.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/messages/Messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstring>

namespace {

QImage White(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

QRgb Grey(int v) { return qRgb(v, v, v); }

class CView : public CMsgWnd
{
};

} // namespace

TEST(Painting, PaintUnscaledAndStretched)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 4, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    QImage target = White(20, 20);
    {
        CPainterDC dc(&target);
        img.SetUnscaled(true);
        EXPECT_TRUE(img.Paint(&dc, QRect(5, 5, 100, 100), false));
    }
    EXPECT_EQ(target.pixel(5, 5), Grey(10));
    EXPECT_EQ(target.pixel(8, 7), Grey(120));
    EXPECT_EQ(target.pixel(9, 5), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(5, 8), qRgb(255, 255, 255));

    CBaseDib two;
    MakeImage(two, Depth::Bits8, 2, 1, {0, 200});
    target = White(4, 2);
    {
        CPainterDC dc(&target);
        EXPECT_TRUE(two.Paint(&dc, QRect(0, 0, 4, 2), false));
    }
    EXPECT_EQ(target.pixel(0, 0), Grey(0));
    EXPECT_EQ(target.pixel(1, 1), Grey(0));
    EXPECT_EQ(target.pixel(2, 0), Grey(200));
    EXPECT_EQ(target.pixel(3, 1), Grey(200));

    // 24-bit images paint their colours; an empty image paints nothing.
    CBaseDib colour;
    MakeImage(colour, Depth::Bits24, 1, 1, {0x102030});
    target = White(1, 1);
    {
        CPainterDC dc(&target);
        colour.Paint(&dc, QRect(0, 0, 1, 1), true);
        CBaseDib empty;
        EXPECT_FALSE(empty.Paint(&dc, QRect(0, 0, 1, 1), true));
    }
    EXPECT_EQ(target.pixel(0, 0), qRgb(0x10, 0x20, 0x30));
    // A context without a painter: the image was locked, so true.
    CPainterDC none;
    EXPECT_TRUE(two.Paint(&none, QRect(0, 0, 4, 2), false));
}

TEST(Painting, PaintRectTakesTheScanLinesOfTheSourceRectangle)
{
    // 100 rows, each at its row number; source rows top 10, bottom 30: 20
    // scan lines from scan line 69 counted from the bottom, picture rows 11 .. 30.
    CBaseDib img;
    std::vector<int> v(100 * 4);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 4; ++x)
            v[size_t(y * 4 + x)] = y;
    MakeImage(img, Depth::Bits8, 4, 100, v);
    QImage target = White(4, 30);
    {
        CPainterDC dc(&target);
        EXPECT_TRUE(img.PaintRect(&dc, QRect(0, 0, 4, 20), QRect(0, 10, 4, 20), true));
    }
    EXPECT_EQ(target.pixel(0, 0), Grey(11));
    EXPECT_EQ(target.pixel(3, 19), Grey(30));
    EXPECT_EQ(target.pixel(0, 20), qRgb(255, 255, 255));
    // Stretched: the same 20 rows into 40.
    target = White(4, 40);
    {
        CPainterDC dc(&target);
        img.PaintRect(&dc, QRect(0, 0, 4, 40), QRect(0, 10, 4, 20), false);
    }
    EXPECT_EQ(target.pixel(0, 0), Grey(11));
    EXPECT_EQ(target.pixel(0, 39), Grey(30));
}

TEST(Painting, StretchedBitsWithClampAndCopies)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 1, 1, {0});
    QImage target = White(2100, 2);
    {
        CPainterDC dc(&target);
        EXPECT_TRUE(img.PaintStretched(&dc, 0, 0, 3000, 1, true));
        uint8_t* p = img.Lock();
        EXPECT_FALSE(CBaseDib::PaintBitsStretched(p, &dc, FindDIBBits(p), 1, 1, 0, 1, 3000, 2, false));
        EXPECT_FALSE(CBaseDib::PaintBitsStretched(nullptr, &dc, FindDIBBits(p), 1, 1, 0, 1, 3000, 2, false));
        img.Unlock();
    }
    EXPECT_EQ(target.pixel(2079, 0), Grey(0));
    EXPECT_EQ(target.pixel(2080, 0), qRgb(255, 255, 255));
    EXPECT_EQ(target.pixel(2099, 1), Grey(0));   // no clamp

    CBaseDib small;
    MakeImage(small, Depth::Bits8, 2, 1, {33, 44});
    target = White(3, 1);
    {
        CPainterDC dc(&target);
        EXPECT_TRUE(small.PaintCopy(&dc));
    }
    EXPECT_EQ(target.pixel(0, 0), Grey(33));
    EXPECT_EQ(target.pixel(1, 0), Grey(44));
    EXPECT_EQ(target.pixel(2, 0), qRgb(255, 255, 255));
}

TEST(Painting, MemoryDeviceContext)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    CDC* dc = img.CreateMemDC(6, 4);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(img.GetMemDC(), dc);
    auto* pdc = dynamic_cast<CPainterDC*>(dc);
    ASSERT_NE(pdc, nullptr);
    ASSERT_NE(pdc->GetCurrentBitmap(), nullptr);
    EXPECT_EQ(pdc->GetCurrentBitmap()->m_image.size(), QSize(6, 4));
    EXPECT_EQ(pdc->GetCurrentBitmap()->m_image.pixel(5, 3), qRgb(255, 255, 255));
    img.Paint(dc, QRect(1, 1, 2, 2), true);
    EXPECT_EQ(pdc->GetCurrentBitmap()->m_image.pixel(1, 1), Grey(1));
    EXPECT_EQ(pdc->GetCurrentBitmap()->m_image.pixel(2, 2), Grey(4));

    // The picture of the memory context becomes an image again.
    CBaseDib back;
    ASSERT_NE(back.CreateFromDC(dc), nullptr);
    EXPECT_EQ(back.GetBitCount(), 24);
    EXPECT_EQ(back.GetWidth(), 6);
    EXPECT_EQ(back.GetPixel(2, 2), 0x040404);

    img.DeleteMemDC();
    EXPECT_EQ(img.GetMemDC(), nullptr);
    img.DeleteMemDC();

    // A context of no size, and a new context for the caller.
    CBitmap bitmap;
    std::unique_ptr<CDC> own(CBaseDib::CreateCompatibleMemDC(nullptr, -3, 2, bitmap));
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(bitmap.IsNull());
}

TEST(Painting, DeviceBitmapsAndPackedDibs)
{
    // A 16-bit screen bitmap gives a 24-bit packed DIB without a table.
    CBitmap rgb16(QImage(3, 2, QImage::Format_RGB16));
    rgb16.m_image.fill(QColor(255, 0, 0));
    CGlobalMemory dib = CBaseDib::BitmapToPackedDIB(rgb16, nullptr, 2835);
    ASSERT_FALSE(dib.IsNull());
    CBaseDib fromDib;
    fromDib.SetHandle(std::move(dib));
    EXPECT_EQ(fromDib.GetBitCount(), 24);
    EXPECT_EQ(fromDib.GetSize(), 40u + 12u * 2u);
    EXPECT_EQ(fromDib.GetPixel(2, 1), 0xFF0000);

    // An indexed bitmap with a palette: an 8-bit DIB whose table is the palette.
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(1, 2, 3)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    CPalette pal;
    pal.m_entries = {{9, 8, 7, 0}, {6, 5, 4, 0}};
    CGlobalMemory dib8 = CBaseDib::BitmapToPackedDIB(CBitmap(indexed), &pal, 0);
    CBaseDib img8;
    img8.SetHandle(std::move(dib8));
    EXPECT_EQ(img8.GetBitCount(), 8);
    EXPECT_EQ(Values(img8), (std::vector<int>{1, 0}));
    uint8_t* p = img8.Lock();
    EXPECT_EQ(p[40 + 4 + 2], 6);   // entry 1 red
    img8.Unlock();

    // A monochrome bitmap: a 1-bit DIB with two entries.
    QImage mono(9, 1, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    mono.fill(0);
    mono.setPixel(8, 0, 1);
    CGlobalMemory dib1 = CBaseDib::BitmapToPackedDIB(CBitmap(mono), nullptr, 0);
    ASSERT_EQ(dib1.Size(), 40u + 8u + 4u);
    {
        CGlobalLock lock(dib1);
        EXPECT_EQ(lock.data()[48 + 1], 0x80);
        EXPECT_EQ(lock.data()[48], 0);
    }
    EXPECT_TRUE(CBaseDib::BitmapToPackedDIB(CBitmap(), nullptr, 0).IsNull());

    // A device bitmap of an image, and an image of a bitmap (inverted grey table).
    CBaseDib src;
    MakeImage(src, Depth::Bits8, 2, 1, {0, 255});
    std::unique_ptr<CBitmap> device = CBaseDib::CreateDeviceBitmap(src.GetHandle(), nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_image.pixel(1, 0), qRgb(255, 255, 255));
    CGlobalMemory none;
    EXPECT_EQ(CBaseDib::CreateDeviceBitmap(none, nullptr), nullptr);
    CBaseDib grey;
    ASSERT_NE(grey.CreateFromBitmap(nullptr, *device), nullptr);
    EXPECT_EQ(grey.GetSize(), 1064u + 4u);
    EXPECT_EQ(Values(grey), (std::vector<int>{255, 0}));

    // Palettes.
    EXPECT_EQ(CBaseDib::CopyPalette(nullptr), nullptr);
    std::unique_ptr<CPalette> copy = CBaseDib::CopyPalette(&pal);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_entries.size(), 2u);
    EXPECT_EQ(copy->m_entries[1].peBlue, 4);
    CPalette* screen = CBaseDib::CreateScreenPalette(false);   // none for a deep screen
    if (screen) {
        EXPECT_LE(screen->m_entries.size(), 256u);
    }
}

TEST(Painting, Clipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    ASSERT_NE(clipboard, nullptr);
    CView view;
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 3, 2, {1, 2, 3, 4, 5, 250});

    // The packed DIB exactly as the image holds it, and the picture.
    img.CopyDIBToClipboard(view.GetSafeHwnd());
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat(kPackedDibMimeType));
    const QByteArray bytes = data->data(kPackedDibMimeType);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), BlockBytes(img));
    CBaseDib back;
    ASSERT_TRUE(back.SetFromPackedDIB(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
    EXPECT_EQ(Values(back), Values(img));
    ASSERT_TRUE(data->hasImage());
    const QImage picture = qvariant_cast<QImage>(data->imageData());
    EXPECT_EQ(picture.pixel(2, 1), Grey(250));

    // The full copy: the metafile, the packed DIB, the picture and the palette, in that order.
    auto metafile = std::make_unique<QByteArray>("EMF");
    img.CopyToClipboard(view.GetSafeHwnd(), std::move(metafile), false);
    data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    const QStringList formats = data->formats();
    const qsizetype emf = formats.indexOf(kMetafileMimeType), dib = formats.indexOf(kPackedDibMimeType);
    ASSERT_GE(emf, 0);
    ASSERT_GT(dib, emf);
    EXPECT_TRUE(data->hasImage());
    EXPECT_EQ(data->data(kMetafileMimeType), QByteArray("EMF"));
    // The device bitmap's DIB: 24 bits of the displayed colours.
    const QByteArray deviceDib = data->data(kPackedDibMimeType);
    CBaseDib shown;
    shown.SetHandle(CGlobalMemory::Alloc(size_t(deviceDib.size())));
    {
        CGlobalLock lock(const_cast<CGlobalMemory&>(shown.GetHandle()));
        std::memcpy(lock.data(), deviceDib.constData(), size_t(deviceDib.size()));
    }
    EXPECT_EQ(shown.GetBitCount(), 24);
    EXPECT_EQ(shown.GetPixel(2, 1), 0xFAFAFA);

    // Without a view nothing is copied.
    clipboard->clear();
    img.CopyToClipboard(nullptr, std::make_unique<QByteArray>("x"), false);
    img.CopyDIBToClipboard(nullptr);
    EXPECT_FALSE(clipboard->mimeData() && clipboard->mimeData()->hasFormat(kPackedDibMimeType));

    // A memory context's picture.
    CDC* dc = img.CreateMemDC(3, 2);
    img.Paint(dc, QRect(0, 0, 3, 2), true);
    img.CopyDCToClipboard(view.GetSafeHwnd(), dc, true);
    data = clipboard->mimeData();
    ASSERT_TRUE(data && data->hasFormat(kPackedDibMimeType));
    EXPECT_TRUE(data->hasImage());
    img.DeleteMemDC();
}

namespace {

// The resident memory of this process (VmRSS), in bytes.
double ResidentBytes()
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return 0.0;
    char line[256];
    double bytes = 0.0;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmRSS:", 6) == 0)
            bytes = std::atof(line + 6) * 1024.0;
    std::fclose(f);
    return bytes;
}

} // namespace

// A large image painted at an eighth of its size into a memory picture (as a
// window paints) shows its pixels, and the painting keeps no 32-bit picture
// of the whole image (32 MiB for this one) behind.
TEST(Painting, ALargeImageScaledDownIsPaintedWithoutAPictureOfItsSize)
{
    constexpr int w = 4096, h = 2048;
    CBaseDib img;
    MakeImage(img, Depth::Bits8, w, h);
    {
        uint8_t* p = img.Lock();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                *PixelAt(p, x, y) = uint8_t((x / 8) ^ (y / 8));
        img.Unlock();
    }
    CBaseDib canvas;
    CDC* dc = canvas.CreateMemDC(w / 8, h / 8);
    ASSERT_NE(dc, nullptr);
    auto* pdc = dynamic_cast<CPainterDC*>(dc);
    ASSERT_NE(pdc, nullptr);
    const double before = ResidentBytes();
    EXPECT_TRUE(img.Paint(dc, QRect(0, 0, w / 8, h / 8), false));
    const double grown = ResidentBytes() - before;
    const QImage& shown = pdc->GetCurrentBitmap()->m_image;
    for (int y = 0; y < h / 8; y += 7)
        for (int x = 0; x < w / 8; x += 5)
            ASSERT_EQ(shown.pixel(x, y), Grey((x ^ y) & 255)) << x << "," << y;
    EXPECT_LT(grown, 8.0 * (1 << 20)) << "the painting grew the process by " << grown / (1 << 20) << " MiB";
    canvas.DeleteMemDC();
}
