/*
 * Checks CGLMemoryDC by copying a picture with known colours into it and reading the result back
 * through each of its outputs. Source paints that picture into a memory context, and CaptureFrom
 * copies a rectangle of it into the target, which must have its bitmap by then. From there the
 * tests look at the BMP bytes, at the pixels drawn into a second context and at the clipboard
 * entries. ScopedClipboard exchanges the process-wide clipboard service while a test runs, so the
 * tests that copy work on a private clipboard. The last test runs the same calls on a target
 * without a bitmap.
 */
#include "acquisition/view3d/GLMemoryDC.h"

#include "platform/core/File.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/services/Services.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstring>

namespace {

// A clipboard of this test that can be held by "another program".
class TestClipboard : public oz::IClipboardService
{
public:
    // A held clipboard refuses the new formats and leaves data as it was. A successful call
    // replaces the whole list, so nothing from an earlier copy remains.
    bool SetData(const std::vector<std::pair<QString, QByteArray>>& formats) override
    {
        if (heldElsewhere)
            return false;
        data = formats;
        return true;
    }
    QByteArray GetData(const QString& format) override
    {
        for (const auto& [name, bytes] : data)
            if (name == format)
                return bytes;
        return {};
    }
    QStringList Formats() override
    {
        QStringList names;
        for (const auto& entry : data)
            names << entry.first;
        return names;
    }
    // Empties the list even while heldElsewhere is set. A copy that emptied first and then failed
    // in SetData would therefore be noticed, because the earlier entry would be gone.
    void Empty() override { data.clear(); }

    bool heldElsewhere = false;
    std::vector<std::pair<QString, QByteArray>> data;
};

// Installs the test clipboard for its lifetime and puts the earlier service back at the end. The
// member order matters: previous is initialised by the call that installs clipboard, so clipboard
// has to be declared, and thus built, first.
struct ScopedClipboard
{
    std::shared_ptr<TestClipboard> clipboard = std::make_shared<TestClipboard>();
    std::shared_ptr<oz::IClipboardService> previous = oz::InstallClipboardService(clipboard);
    ~ScopedClipboard() { oz::InstallClipboardService(previous); }
};

// A screen stand-in: a memory context on a 32-bit picture with a red left
// half, a blue right half and one green pixel in the top-left corner.
struct Source
{
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
    Source(int width, int height)
    {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateBitmap(width, height, 1, 32, nullptr);
        old = dc.SelectObject(&bitmap);
        dc.FillSolidRect(0, 0, width / 2, height, RGB(200, 0, 0));
        // The right half takes the remainder, so an odd width is covered too: width 5 gives 2 red
        // and 3 blue columns.
        dc.FillSolidRect(width / 2, 0, width - width / 2, height, RGB(0, 0, 210));
        // Has to follow the fills, since the red one covers this pixel.
        dc.SetPixel(0, 0, RGB(0, 220, 0));
    }
    // Members are destroyed in reverse order, the bitmap before the context, so the bitmap must be
    // deselected here first.
    ~Source() { dc.SelectObject(old); }
};

// Reads four bytes at any offset; memcpy avoids an unaligned access, which offsets such as 2 or 54
// would otherwise cause. The bytes are taken in the host's order, so the result is the
// little-endian value on a little-endian machine. The caller makes sure that at + 4 lies within
// the array.
uint32_t Le32(const QByteArray& b, int at)
{
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

TEST(GLMemoryDC, WritesABmpThatOpensWithTheRightSize)
{
    Source source(300, 200);
    CGLMemoryDC target;
    ASSERT_TRUE(target.CreateBitmap(300, 200));
    target.CaptureFrom(&source.dc, RECT{0, 0, 300, 200});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scene.bmp"));
    {
        CFile file(path, CFile::modeCreate | CFile::modeWrite);
        ASSERT_TRUE(target.WriteBmpFile(file));
        file.Close();
    }
    QFile read(path);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly));
    const QByteArray bmp = read.readAll();
    // A 14-byte file header, a 40-byte info header and 300 * 200 pixels of 4 bytes.
    ASSERT_EQ(bmp.size(), 54 + 240000);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(Le32(bmp, 2), 0u);       // file size left 0
    EXPECT_EQ(Le32(bmp, 6), 0u);
    EXPECT_EQ(Le32(bmp, 10), 54u);     // pixel offset
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 300u);
    EXPECT_EQ(Le32(bmp, 22), 200u);    // positive: bottom row first
    // Two 16-bit fields read as one number: 1 plane in the low half, 32 bits per pixel in the high
    // half.
    EXPECT_EQ(Le32(bmp, 26), 1u | (32u << 16));
    EXPECT_EQ(Le32(bmp, 30), 0u);      // BI_RGB
    EXPECT_EQ(Le32(bmp, 34), 240000u);
    // Resolution in x and y, colours used and colours important.
    for (int at : {38, 42, 46, 50})
        EXPECT_EQ(Le32(bmp, at), 0u) << at;
    // The last row in the file is the top row: its first pixel is the green one.
    const int top = 54 + 199 * 1200;
    // A row takes 300 * 4 = 1200 bytes, so the last of the 200 rows starts at 54 + 238800 =
    // 238854. Offset 1 within a pixel is green.
    EXPECT_EQ(uint8_t(bmp[top + 1]), 220);
    EXPECT_EQ(uint8_t(bmp[54 + 2]), 200); // bottom-left: red (blue, green, red order)

    // A decoder independent of this code base opens the file as well, which needs Python 3 with
    // PIL on the machine. It prints the size, the top-left pixel (green) and the bottom-right
    // pixel (blue), so a picture stored upside down would fail.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
                                 "print(im.size[0], im.size[1], *im.getpixel((0, 0)), *im.getpixel((299, 199)))"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("300 200 0 220 0 0 0 210"));
}

TEST(GLMemoryDC, CaptureStretchesTheSourceRectangleAndDrawsBack)
{
    Source source(100, 60);
    CGLMemoryDC target;
    ASSERT_TRUE(target.CreateBitmap(200, 60));
    // 100 x 30 source pixels fill 200 x 60, so each becomes a 2 x 2 block. Drawn at (10, 5), the
    // green block covers (10, 5) to (11, 6), red ends at column 10 + 99 = 109 and blue at column
    // 209.
    target.CaptureFrom(&source.dc, RECT{0, 0, 100, 30}); // top half, twice as wide
    int w = 0, h = 0;
    target.GetSize(w, h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 60);

    CDC out;
    out.CreateCompatibleDC(nullptr);
    CBitmap canvas;
    canvas.CreateBitmap(220, 70, 1, 32, nullptr);
    CBitmap* old = out.SelectObject(&canvas);
    // White occurs nowhere in the source, so a pixel that is still white was not drawn on.
    out.FillSolidRect(0, 0, 220, 70, RGB(255, 255, 255));
    ASSERT_TRUE(target.DrawAt(&out, 10, 5));
    EXPECT_EQ(out.GetPixel(10, 5), RGB(0, 220, 0));   // the green pixel, doubled
    EXPECT_EQ(out.GetPixel(11, 6), RGB(0, 220, 0));
    EXPECT_EQ(out.GetPixel(12, 5), RGB(200, 0, 0));
    EXPECT_EQ(out.GetPixel(109, 64), RGB(200, 0, 0));
    EXPECT_EQ(out.GetPixel(110, 64), RGB(0, 0, 210));
    EXPECT_EQ(out.GetPixel(209, 64), RGB(0, 0, 210));
    EXPECT_EQ(out.GetPixel(210, 64), RGB(255, 255, 255)); // unscaled: nothing beyond
    EXPECT_EQ(out.GetPixel(9, 5), RGB(255, 255, 255));

    out.FillSolidRect(0, 0, 220, 70, RGB(255, 255, 255));
    // Halves the 200 x 60 picture: red falls on columns 0 to 49, blue on 50 to 99, and column 100
    // stays white.
    ASSERT_TRUE(target.StretchTo(&out, RECT{0, 0, 100, 30}));
    EXPECT_EQ(out.GetPixel(0, 0), RGB(0, 220, 0));
    EXPECT_EQ(out.GetPixel(40, 20), RGB(200, 0, 0));
    EXPECT_EQ(out.GetPixel(60, 20), RGB(0, 0, 210));
    EXPECT_EQ(out.GetPixel(100, 20), RGB(255, 255, 255));
    // The canvas is destroyed before the context, so it must no longer be selected.
    out.SelectObject(old);
}

TEST(GLMemoryDC, ClipboardTakesThePackedDibAndAPicture)
{
    ScopedClipboard scope;
    Source source(30, 20);
    CGLMemoryDC target;
    ASSERT_TRUE(target.CreateBitmap(30, 20));
    target.CaptureFrom(&source.dc, RECT{0, 0, 30, 20});
    target.CopyToClipboard(nullptr);
    const QByteArray dib = scope.clipboard->GetData(QString::fromLatin1(CGLMemoryDC::kPackedDibFormat));
    // The info header and 2400 bytes of pixels, without the 14-byte file header that the BMP file
    // has.
    ASSERT_EQ(dib.size(), 40 + 30 * 20 * 4);
    EXPECT_EQ(Le32(dib, 0), 40u);
    EXPECT_EQ(Le32(dib, 4), 30u);
    EXPECT_EQ(Le32(dib, 8), 20u);
    // The bitmap's first pixel right behind the header.
    EXPECT_EQ(0, std::memcmp(dib.constData() + 40, target.GetBits(), 4));
    // Rows run bottom first here too, so the first pixel is the bottom-left one, and its third
    // byte is red.
    EXPECT_EQ(uint8_t(dib[40 + 2]), 200);
    const QImage picture = QImage::fromData(scope.clipboard->GetData(QString::fromLatin1(CGLMemoryDC::kMetafileFormat)));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), QSize(30, 20));
    // The mask drops the alpha byte; 0xDC is the 220 of the green corner pixel.
    EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0x00DC00u);

    // While another program holds the clipboard nothing changes.
    scope.clipboard->data = {{QStringLiteral("text/plain"), QByteArray("kept")}};
    scope.clipboard->heldElsewhere = true;
    target.CopyToClipboard(nullptr);
    EXPECT_EQ(scope.clipboard->Formats(), QStringList{QStringLiteral("text/plain")});
}

TEST(GLMemoryDC, EmptyObjectDoesNothing)
{
    ScopedClipboard scope;
    CGLMemoryDC target;
    EXPECT_FALSE(target.CreateBitmap(0, 10));
    EXPECT_FALSE(target.HasBitmap());
    EXPECT_EQ(target.GetHeader().biSize, 0u);
    Source source(10, 10);
    // With no bitmap made, the capture must change nothing, which the empty file and the empty
    // clipboard below confirm.
    target.CaptureFrom(&source.dc, RECT{0, 0, 10, 10});
    CMemFile mem;
    EXPECT_FALSE(target.WriteBmpFile(mem));
    EXPECT_EQ(mem.GetLength(), 0u);
    target.CopyToClipboard(nullptr);
    EXPECT_TRUE(scope.clipboard->Formats().isEmpty());
    ASSERT_TRUE(target.CreateBitmap(4, 3));
    target.Free();
    // Starting from 1 shows that GetSize really writes the zeros after Free.
    int w = 1, h = 1;
    target.GetSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(target.GetBits(), nullptr);

    struct Entries
    {
        int bits, count, expected;
    };
    // The common depths 1, 4, 8, 16, 24 and 32 give 0 whatever the count; the other depths tried,
    // 2 and 0, hand the count back.
    const Entries entries[] = {{1, 2, 0},   {4, 16, 0},  {8, 256, 0}, {16, 3, 0},
                               {24, 3, 0}, {32, 3, 0}, {2, 7, 7},   {0, 5, 5}};
    for (const Entries& e : entries)
        EXPECT_EQ(CGLMemoryDC::ColourTableEntries(e.bits, e.count), e.expected) << e.bits;
}

} // namespace
