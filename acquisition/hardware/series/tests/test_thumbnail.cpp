#include "acquisition/hardware/series/ImageCapture.h"
#include "acquisition/hardware/series/ListDib.h"
#include "acquisition/hardware/series/SeriesLoader.h"
#include "acquisition/image/DibRect.h"
#include <QDir>
#include "acquisition/hardware/series/SeriesFiles.h"
#include "acquisition/hardware/series/Thumbnail.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/MemFileBuffer.h"

#include "platform/core/File.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

uint32_t read32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes a deep grey image through the image writer: value(x, y) gives the
// significant value of each pixel (picture rows from the top).
bool writeSource(const QString& path, int fullScale, int width, int height, const std::function<int(int, int)>& value,
                 bool inverse)
{
    CDib dib;
    if (!dib.CreateImage(0, 16, fullScale, width, height))
        return false;
    const int shift = fullScale == 4095 ? 4 : fullScale == 16383 ? 2 : fullScale == 1023 ? 6 : 0;
    uint8_t* bits = dib.LockSourceBits();
    const size_t stride = (size_t(width) * 2 + 3) & ~size_t(3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t v = uint16_t(value(x, y) << shift);
            std::memcpy(bits + size_t(height - 1 - y) * stride + size_t(x) * 2, &v, 2);
        }
    }
    dib.GetImage()->Unlock();
    dib.SetLevels(0, fullScale);
    // A display-state block with a palette of its own and the inverse flag.
    std::vector<uint8_t> block(1054, 0);
    for (int k = 0; k < 256; ++k)
        block[size_t(k) * 4] = uint8_t(255 - k);
    block[1053] = inverse ? 1 : 0;
    CMemFileBuffer buffer;
    buffer.GetFile()->Write(block.data(), block.size());
    QString p = path;
    return dib.SaveImageFile(p, 2, false, nullptr, true, block.data(), nullptr, &buffer, nullptr, false, 0) != 0;
}

struct Block
{
    std::vector<uint8_t> bytes;
};

Block blockOf(CMemFileBuffer& buffer)
{
    const uint32_t n = buffer.IsFilled() ? buffer.GetAllocatedLength() : buffer.GetLength();
    return Block{std::vector<uint8_t>(buffer.GetBuffer(), buffer.GetBuffer() + n)};
}

} // namespace

class ThumbnailBuild : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString image = dir.filePath("blot_1.tif");
    QString thumb = GetThumbnailPath(image, dir.path());
};

TEST_F(ThumbnailBuild, DeepImagesGetA100By100ThumbnailOfTheirDepthWithTheBlock)
{
    // 12 bits, values 500..599: the window is widened to the minimum span.
    ASSERT_TRUE(writeSource(image, 4095, 640, 480, [](int x, int) { return 500 + x % 100; }, true));
    CDib target;
    CMemFileBuffer buffer;
    ASSERT_TRUE(LoadThumbnail(target, image, thumb, buffer, false, false, GreyPalette()));
    ASSERT_TRUE(QFileInfo::exists(thumb));
    EXPECT_TRUE(target.IsCatalogueImage());
    EXPECT_EQ(target.GetWidth(), 100);
    EXPECT_EQ(target.GetHeight(), 100);
    EXPECT_EQ(target.GetFullScale(), 4095);

    const Block b = blockOf(buffer);
    ASSERT_EQ(b.bytes.size(), 1054u);
    EXPECT_EQ(b.bytes[0], 255); // the source's palette
    EXPECT_EQ(b.bytes[4 * 255], 0);
    EXPECT_EQ(read32(&b.bytes[1024]), 0u);
    const uint32_t low = read32(&b.bytes[1028]);
    EXPECT_NEAR(double(low), 500.0, 6.0);
    EXPECT_EQ(read32(&b.bytes[1032]), low + 608);
    EXPECT_EQ(read32(&b.bytes[1036]), 0u);
    EXPECT_EQ(read32(&b.bytes[1040]), 65535u);
    float gamma;
    std::memcpy(&gamma, &b.bytes[1044], 4);
    EXPECT_FLOAT_EQ(gamma, 1.0f);
    EXPECT_EQ(b.bytes[1053], 1); // the source's inverse flag

    // Other tools read it as a 16-bit 100 x 100 image.
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, tifffile; a = tifffile.imread(sys.argv[1]); "
                                  "print(a.shape[0], a.shape[1], a.dtype, int(a.min()) >> 4, int(a.max()) >> 4)",
                                  thumb});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QStringList out = QString::fromUtf8(py.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 5) << py.readAllStandardError().toStdString();
    EXPECT_EQ(out[0], "100");
    EXPECT_EQ(out[1], "100");
    EXPECT_EQ(out[2], "uint16");
    // Blocks of 6 or 7 columns averaged: well inside the source's range.
    EXPECT_GE(out[3].toInt(), 500);
    EXPECT_LE(out[4].trimmed().toInt(), 599);

    // Near the top of the scale the high stops at the full scale.
    const QString top = dir.filePath("top_1.tif");
    ASSERT_TRUE(writeSource(top, 4095, 200, 100, [](int x, int) { return 3900 + x % 100; }, false));
    CMemFileBuffer topBuffer;
    CDib topTarget;
    ASSERT_TRUE(LoadThumbnail(topTarget, top, GetThumbnailPath(top, dir.path()), topBuffer, false, false, GreyPalette()));
    const Block tb = blockOf(topBuffer);
    ASSERT_EQ(tb.bytes.size(), 1054u);
    EXPECT_EQ(read32(&tb.bytes[1032]), 4095u);
    EXPECT_EQ(tb.bytes[1053], 0);
}

TEST_F(ThumbnailBuild, CacheIsReusedUntilTheImageIsNewer)
{
    ASSERT_TRUE(writeSource(image, 65535, 300, 300, [](int x, int y) { return x * 200 + y; }, false));
    CDib first;
    CMemFileBuffer b1;
    ASSERT_TRUE(LoadThumbnail(first, image, thumb, b1, false, false, GreyPalette()));
    // Mark the cached file: a reuse leaves the mark, a rebuild replaces the file.
    const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-10);
    {
        QFile f(image);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old.addSecs(-10), QFileDevice::FileModificationTime));
        QFile t(thumb);
        ASSERT_TRUE(t.open(QIODevice::ReadWrite));
        ASSERT_TRUE(t.setFileTime(old, QFileDevice::FileModificationTime));
    }
    CDib second;
    CMemFileBuffer b2;
    ASSERT_TRUE(LoadThumbnail(second, image, thumb, b2, false, false, GreyPalette()));
    EXPECT_EQ(QFileInfo(thumb).lastModified(), old);
    // The rebuild flag, or a newer image under the same name, builds anew.
    CMemFileBuffer b3;
    ASSERT_TRUE(LoadThumbnail(second, image, thumb, b3, true, false, GreyPalette()));
    EXPECT_GT(QFileInfo(thumb).lastModified(), old);
    {
        QFile t(thumb);
        ASSERT_TRUE(t.open(QIODevice::ReadWrite));
        ASSERT_TRUE(t.setFileTime(old.addSecs(-60), QFileDevice::FileModificationTime));
    }
    CMemFileBuffer b4;
    ASSERT_TRUE(LoadThumbnail(second, image, thumb, b4, false, false, GreyPalette()));
    EXPECT_GT(QFileInfo(thumb).lastModified(), old);
}

TEST_F(ThumbnailBuild, NoThumbnailForUnreadableOrShallowImages)
{
    CDib target;
    CMemFileBuffer buffer;
    EXPECT_FALSE(LoadThumbnail(target, dir.filePath("missing_1.tif"), thumb, buffer, false, false, GreyPalette()));
    {
        QFile junk(image);
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not an image at all");
    }
    EXPECT_FALSE(LoadThumbnail(target, image, thumb, buffer, false, false, GreyPalette()));
    EXPECT_FALSE(QFileInfo::exists(thumb));
}

TEST(ThumbnailBlock, ReadsPaletteAndInverseFlag)
{
    const ThumbnailPalette fallback = GreyPalette();
    struct Case
    {
        const char* name;
        size_t length;
        bool ok;
        bool inverse; // after a start value of false
    };
    const Case cases[] = {
        {"full block", 1054, true, true},
        {"older short form", 1044, true, false},
        {"without the inverse byte", 1053, true, false},
        {"too short", 1043, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.length, 1);
        bytes[0] = 77;
        CMemFileBuffer buffer;
        buffer.GetFile()->Write(bytes.data(), bytes.size());
        ThumbnailPalette palette{};
        bool inverse = false;
        EXPECT_EQ(ReadDisplayBlock(palette, buffer, inverse, fallback), c.ok);
        EXPECT_EQ(inverse, c.inverse);
        if (c.ok) {
            EXPECT_EQ(palette[0], 77);
        }
    }
    // An empty block: the fallback palette, the flag left alone.
    CMemFileBuffer empty;
    ThumbnailPalette palette{};
    bool inverse = true;
    EXPECT_TRUE(ReadDisplayBlock(palette, empty, inverse, fallback));
    EXPECT_EQ(palette, fallback);
    EXPECT_TRUE(inverse);
}

TEST(SeriesLoading, LoadsTheSeriesInNaturalOrderWithGreyRanges)
{
    QTemporaryDir dir;
    const QString work = dir.filePath("work");
    ASSERT_TRUE(QDir().mkpath(work));
    // Flat images with a few bright pixels, so the range is known.
    for (int i : {1, 2, 10}) {
        const int level = 1000 + 100 * i;
        ASSERT_TRUE(writeSource(dir.filePath(QStringLiteral("run_%1.tif").arg(i)), 4095, 200, 200,
                                [&](int x, int y) { return x < 100 && y < 100 ? level : 50; }, false));
    }
    ASSERT_TRUE(writeSource(dir.filePath("run_3Sum.tif"), 4095, 50, 50, [](int, int) { return 7; }, false));
    CListImageCapture list;
    EXPECT_EQ(LoadSeriesFromPattern(list, dir.filePath("run_*.tif"), dir.path(), false, nullptr, work, GreyPalette()), 3);
    ASSERT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(1)->GetFileName(), QStringLiteral("run_1.tif"));
    EXPECT_EQ(list.GetAt(3)->GetFileName(), QStringLiteral("run_10.tif"));
    EXPECT_EQ(list.GetAt(1)->GetGreyScale(), 4095);
    EXPECT_EQ(list.GetAt(1)->GetDisplayLow(), 50);
    EXPECT_EQ(list.GetAt(1)->GetDisplayHigh(), 1100);
    EXPECT_EQ(list.GetAt(2)->GetDisplayHigh(), 1200);
    EXPECT_EQ(list.GetAt(3)->GetDisplayHigh(), 2000);
    EXPECT_EQ(list.GetBest(), 2);
    EXPECT_TRUE(QFileInfo::exists(GetThumbnailPath(dir.filePath("run_10.tif"), work)));

    // Within an area of the full image: only the flat part.
    CListImageCapture inArea;
    const DibRect area{150, 150, 200, 200};
    EXPECT_EQ(LoadSeriesFromPattern(inArea, dir.filePath("run_*.tif"), dir.path(), false, &area, work, GreyPalette()), 3);
    EXPECT_EQ(inArea.GetAt(1)->GetDisplayHigh(), 50);

    // Summed: the first image and the sum.
    CListImageCapture summed;
    EXPECT_EQ(LoadSeriesFromPattern(summed, dir.filePath("run_*.tif"), dir.path(), true, nullptr, work, GreyPalette()), 2);
    // Nothing matching leaves the list empty.
    CListImageCapture none;
    EXPECT_EQ(LoadSeriesFromPattern(none, dir.filePath("gel_*.tif"), dir.path(), false, nullptr, work, GreyPalette()), 0);
}

// A block whose palette kind is 0 gives a grey thumbnail, reversed with the
// inverse flag; narrow windows are widened for display.
TEST_F(ThumbnailBuild, BlockColoursAndMinimumSpan)
{
    for (const bool inverse : {false, true}) {
        SCOPED_TRACE(inverse);
        const QString path = dir.filePath(inverse ? "inv_1.tif" : "pos_1.tif");
        ASSERT_TRUE(writeSource(path, 4095, 120, 120, [](int x, int y) { return x * 30 + y; }, inverse));
        CDib target;
        CMemFileBuffer buffer;
        ASSERT_TRUE(LoadThumbnail(target, path, GetThumbnailPath(path, dir.path()), buffer, false, false, GreyPalette()));
        ASSERT_TRUE(ApplyThumbnailBlock(target, buffer, GreyPalette()));
        const uint8_t* header = target.GetDisplayImage()->Lock();
        ASSERT_NE(header, nullptr);
        const uint8_t* table = header + read32(header);
        for (int k : {0, 1, 128, 255}) {
            const int expected = inverse ? 255 - k : k; // grey, although the source's palette was not
            EXPECT_EQ(table[k * 4], expected) << k;
            EXPECT_EQ(table[k * 4 + 1], expected) << k;
            EXPECT_EQ(table[k * 4 + 2], expected) << k;
        }
        target.GetDisplayImage()->Unlock();
    }
    CDib target;
    CMemFileBuffer buffer;
    ASSERT_TRUE(writeSource(image, 4095, 120, 120, [](int x, int) { return x; }, false));
    ASSERT_TRUE(LoadThumbnail(target, image, thumb, buffer, false, false, GreyPalette()));
    target.SetLevels(500, 510);
    EnsureMinimumSpan(target);
    EXPECT_EQ(target.GetLow(), 500);
    EXPECT_EQ(target.GetHigh(), 812);
    target.SetLevels(500, 900);
    EnsureMinimumSpan(target);
    EXPECT_EQ(target.GetHigh(), 900);
}

TEST_F(ThumbnailBuild, AuditImagesGetTheShortBlockAndKeepTheFullImage)
{
    // The audit document hands over its displayed image: a 14-bit frame.
    ASSERT_TRUE(writeSource(image, 16383, 300, 200, [](int x, int y) { return 1000 + (x + y) * 10; }, false));
    CDib full;
    ASSERT_TRUE(full.LoadImageFile(QStringLiteral("*.tif"), image, false));
    ThumbnailPalette palette = GreyPalette();
    palette[4 * 7 + 2] = 99; // a palette of the document's own
    ASSERT_TRUE(BuildAuditThumbnail(full, thumb, palette));
    EXPECT_EQ(full.GetWidth(), 300) << "the image itself stays";
    EXPECT_GT(full.GetHigh(), full.GetLow());

    CDib back;
    CMemFileBuffer buffer;
    ASSERT_TRUE(back.LoadImageFile(QStringLiteral("*.tif"), thumb, false, nullptr, &buffer, nullptr));
    EXPECT_EQ(back.GetWidth(), 100);
    EXPECT_EQ(back.GetHeight(), 100);
    EXPECT_EQ(back.GetFullScale(), 16383);
    const Block b = blockOf(buffer);
    ASSERT_EQ(b.bytes.size(), 1044u);
    EXPECT_EQ(b.bytes[4 * 7 + 2], 99);
    for (size_t i = 1024; i < 1044; ++i)
        EXPECT_EQ(b.bytes[i], 0) << i;
    // Read through the short form: palette taken, inverse flag left alone.
    bool inverse = true;
    ThumbnailPalette read{};
    ASSERT_TRUE(ReadDisplayBlock(read, buffer, inverse, GreyPalette()));
    EXPECT_EQ(read, palette);
    EXPECT_TRUE(inverse);

    // An 8-bit image gets none.
    CDib shallow;
    ASSERT_TRUE(shallow.CreateImage(0, 8, 255, 50, 50));
    EXPECT_FALSE(BuildAuditThumbnail(shallow, dir.filePath("shallow.xxx"), palette));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("shallow.xxx")));
}

TEST(ThumbnailList, KeepsTheSlotOrderAndOwnsItsImages)
{
    CListDib list;
    std::vector<CDib*> made;
    for (int i = 0; i < 3; ++i) {
        auto dib = std::make_unique<CDib>();
        made.push_back(dib.get());
        list.AddTail(std::move(dib));
    }
    auto head = std::make_unique<CDib>();
    CDib* first = head.get();
    list.AddHead(std::move(head));
    ASSERT_EQ(list.GetCount(), 4);
    EXPECT_EQ(list.GetAt(1), first);
    EXPECT_EQ(list.GetAt(2), made[0]);
    EXPECT_EQ(list.GetAt(4), made[2]);
    EXPECT_EQ(list.GetAt(0), nullptr);
    EXPECT_EQ(list.GetAt(5), nullptr);
    list.RemoveAt(1);
    EXPECT_EQ(list.GetAt(1), made[0]);
    list.RemoveAt(3);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetAt(2), made[1]);
    list.RemoveAt(7); // past the end: nothing
    EXPECT_EQ(list.GetCount(), 2);
    list.AddTail(nullptr); // a slot without thumbnail keeps its place
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_EQ(list.GetAt(3), nullptr);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
}
