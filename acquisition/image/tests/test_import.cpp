// The image-file library and CImportImage: exact pixels through every
// format, palettes, saving an area, the progress of a read, the TIFF probe
// and failed saves.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/ImageFileLibrary.h"
#include "acquisition/image/ImgStatu.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/GlobalMemory.h"
#include "platform/messages/Messages.h"
#include "platform/testing/MessageRecorder.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Values depend only on the index, so a pixel can be worked out by hand: Ramp(35, 1877, 4096)
// gives 3 * 1877 % 4096 = 1535 at index 3. The product is taken in int first, so count times step
// must stay within int.
std::vector<int> Ramp(int count, int step, int modulo)
{
    std::vector<int> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = (i * step) % modulo;
    return v;
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Warnings and errors that libtiff's tiffinfo reports for a file.
QString TiffInfoComplaints(const QString& path)
{
    QProcess p;
    // libtiff's tools write warnings to the error stream; merged, they arrive in the same
    // readAll() as the normal listing.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("tiffinfo"), {path});
    // A tool that does not start or runs past 30 seconds also gives a non-empty text, so a missing
    // tiffinfo fails the caller's comparison with QString() and does not pass as a file without
    // complaints.
    if (!p.waitForFinished(30000))
        return QStringLiteral("tiffinfo did not finish");
    QString complaints;
    for (const QString& line : QString::fromLocal8Bit(p.readAll()).split('\n'))
        if (line.contains(QLatin1String("Warning"), Qt::CaseInsensitive) ||
            line.contains(QLatin1String("Error"), Qt::CaseInsensitive))
            complaints += line + '\n';
    return p.exitCode() ? complaints + QStringLiteral("exit code") : complaints;
}

// GoogleTest builds a new fixture for each test, so each one writes into its own empty folder,
// which QTemporaryDir removes with the fixture. Fixed names such as old.tif therefore cannot meet
// files of another test.
class ImportTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ImportTest, PackedDibsGoInAndComeOutUnchanged)
{
    const int before = imagelib::ImageCount();
    for (Depth d : {Depth::Bits8, Depth::Flagless16, Depth::Bits24}) {
        CBaseDib dib;
        // Five pixels a row leave padding at each depth: 5, 10 and 15 bytes are rounded up to 8,
        // 12 and 16.
        MakeImage(dib, d, 5, 3);
        uint8_t* p = dib.Lock();
        // The pattern starts behind the header: at 40 for the deeper images, at 1064 = 40 + 256 *
        // 4 for 8 bits, where the colour table lies between header and pixels. It wraps at 256 and
        // fills the row padding too.
        for (size_t i = 1064 * (d == Depth::Bits8) + 40 * (d != Depth::Bits8); i < dib.GetSize(); ++i)
            p[i] = uint8_t(i * 7);
        if (d == Depth::Bits8)
            p[40 + 4 * 3] = 99;   // a colour entry
        const int handle = imagelib::ImageFromPackedDib(p, dib.GetSize());
        dib.Unlock();
        ASSERT_GE(handle, 0);
        int w = 0, h = 0, bits = 0;
        CGlobalMemory block = imagelib::ImageToPackedDib(handle, w, h, bits);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(h, 3);
        EXPECT_EQ(bits, BitCountOf(d));
        CBaseDib back;
        back.SetHandle(std::move(block));
        // Row padding is not part of the image; compare the pixels.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                for (int b = 0; b < BitCountOf(d) / 8; ++b)
                    ASSERT_EQ(PixelAt(back.Lock(), x, y)[b], PixelAt(dib.Lock(), x, y)[b]);
        back.Unlock();
        back.Unlock();
        dib.Unlock();
        dib.Unlock();
        imagelib::ReleaseImage(handle);
    }
    EXPECT_EQ(imagelib::ImageCount(), before);
    EXPECT_LT(imagelib::ImageFromPackedDib(nullptr, 0), 0);
    // Twenty bytes are fewer than the 40 of the header, so the block must be refused with a
    // negative handle.
    const uint8_t junk[20] = {};
    EXPECT_LT(imagelib::ImageFromPackedDib(junk, sizeof junk), 0);
}

TEST_F(ImportTest, SixteenBitGreyAndColourStayExactThroughTiffAndBmp)
{
    struct Case { Depth depth; int format; const char* name; };
    const Case cases[] = {{Depth::Flagless16, imagelib::kFormatTiff, "grey16.tif"},
                          {Depth::Bits24, imagelib::kFormatTiff, "rgb.tif"},
                          {Depth::Bits24, imagelib::kFormatBmp, "rgb.bmp"},
                          {Depth::Bits8, imagelib::kFormatBmp, "grey8.bmp"},
                          {Depth::Bits8, imagelib::kFormatTiff, "grey8.tif"}};
    for (const Case& c : cases) {
        CImportImage image;
        const int top = c.depth == Depth::Bits24 ? 0xFFFFFF : c.depth == Depth::Bits8 ? 256 : 4096;
        MakeImage(image, c.depth, 7, 5, Ramp(35, c.depth == Depth::Bits24 ? 479001 : 1877, top));
        // Values from 60000 to 60006 need the full 16 bits, so a path that cuts samples to 12 or
        // 15 bits would be noticed.
        if (c.depth == Depth::Flagless16)
            for (int x = 0; x < 7; ++x)
                SetWord(image, x, 2, uint16_t(60000 + x));
        // The flag starts as true so that the check below proves that SaveAs() clears it.
        bool diskFull = true;
        ASSERT_TRUE(image.SaveAs(Path(c.name), c.format, &diskFull, DibRect{})) << c.name;
        EXPECT_FALSE(diskFull);

        CImportImage back;
        ASSERT_TRUE(back.ReadFile(Path(c.name), false)) << c.name;
        EXPECT_EQ(back.GetBitCount(), BitCountOf(c.depth)) << c.name;
        ASSERT_EQ(back.GetWidth(), 7);
        ASSERT_EQ(back.GetHeight(), 5);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                for (int b = 0; b < BitCountOf(c.depth) / 8; ++b)
                    ASSERT_EQ(PixelAt(back.Lock(), x, y)[b], PixelAt(image.Lock(), x, y)[b])
                        << c.name << " " << x << "," << y;
        for (int i = 0; i < 35 * 2; ++i) {
            back.Unlock();
            image.Unlock();
        }
        EXPECT_GE(back.GetLibraryImage(), 0);
        if (c.format == imagelib::kFormatTiff) {
            EXPECT_EQ(TiffInfoComplaints(Path(c.name)), QString()) << c.name;
        }
    }
    // libtiff agrees about the 16-bit file.
    TIFF* tif = TIFFOpen(QFile::encodeName(Path("grey16.tif")).constData(), "r");
    ASSERT_TRUE(tif);
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 16);
    std::vector<uint16_t> line(7);
    // Scanline 2 is the row that SetWord() filled, and its seven 16-bit samples fit line exactly;
    // column 3 holds 60000 + 3. CImportImage takes no part in this read, so an error shared by its
    // saving and reading would not stay hidden.
    TIFFReadScanline(tif, line.data(), 2, 0);
    EXPECT_EQ(line[3], 60003);
    TIFFClose(tif);
}

TEST_F(ImportTest, PngJpegAndOtherFormatsAreRead)
{
    // A 16-bit grey PNG keeps its samples.
    QImage grey16(6, 4, QImage::Format_Grayscale16);
    // The largest sample is 5 * 10000 + 3 * 7 = 50021, at the pixel checked below; it fits 16 bits
    // and would not survive a reduction to 8.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            reinterpret_cast<uint16_t*>(grey16.scanLine(y))[x] = uint16_t(x * 10000 + y * 7);
    ASSERT_TRUE(grey16.save(Path("g16.png")));
    CImportImage png;
    ASSERT_TRUE(png.ReadFile(Path("g16.png"), false));
    EXPECT_EQ(png.GetBitCount(), 16);
    EXPECT_EQ(WordAt(png, 5, 3), 50021);

    // An indexed PNG keeps its indices and colours.
    QImage indexed(3, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(200, 100, 50)});
    indexed.fill(0);
    indexed.setPixel(2, 1, 1);
    ASSERT_TRUE(indexed.save(Path("i.png")));
    CImportImage ipng;
    ASSERT_TRUE(ipng.ReadFile(Path("i.png"), false));
    EXPECT_EQ(ipng.GetBitCount(), 8);
    EXPECT_EQ(ipng.GetPixel(2, 1), 1);
    const std::vector<uint8_t> block = BlockBytes(ipng);
    // A colour entry is blue, green, red and a reserved byte, so entry 1 starts at 44 and its red,
    // the 200 of qRgb(200, 100, 50), is at 46.
    EXPECT_EQ(block[40 + 4 + 2], 200);   // red of entry 1

    // A colour PNG, a JPEG and a GIF.
    QImage rgb(4, 4, QImage::Format_RGB888);
    rgb.fill(QColor(255, 0, 0));
    ASSERT_TRUE(rgb.save(Path("c.png")));
    ASSERT_TRUE(rgb.save(Path("c.jpg"), "JPEG", 95));
    ASSERT_TRUE(rgb.save(Path("c.bmp")));
    for (const char* name : {"c.png", "c.jpg", "c.bmp"}) {
        CImportImage image;
        ASSERT_TRUE(image.ReadFile(Path(name), false)) << name;
        EXPECT_EQ(image.GetBitCount(), 24) << name;
        // GetPixel() gives red in bits 16 to 23 for a 24-bit image. The limits leave room for the
        // JPEG, whose compression may shift the pure red a little.
        const uint32_t pixel = uint32_t(image.GetPixel(1, 1));
        EXPECT_GE(pixel >> 16, 240u) << name;          // red
        EXPECT_LE(pixel & 0xFFFF, 0x0A0Au) << name;    // little green and blue
    }

    // What the library cannot read: null, the old block kept.
    CImportImage image;
    MakeImage(image, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    QFile junk(Path("junk.tif"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The length is given because the text holds a zero byte that would end a plain C string. The
    // first four bytes are a valid little-endian TIFF start, but the letters after them then stand
    // for a directory offset far beyond the 11 bytes.
    junk.write("II\x2a\0garbage", 11);
    junk.close();
    EXPECT_FALSE(image.ReadFile(Path("junk.tif"), false));
    EXPECT_FALSE(image.ReadFile(Path("missing.png"), false));
    EXPECT_EQ(Values(image), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(image.GetLibraryImage(), -1);
}

TEST_F(ImportTest, JpegIsWrittenAndTheAreaIsSavedAlone)
{
    CImportImage image;
    // Pixel (x, y) holds (40 * y + x) % 200, so (10, 5) is 10 and (19, 24) is 979 % 200 = 179, the
    // two corners compared at the end.
    MakeImage(image, Depth::Bits8, 40, 30, Ramp(1200, 1, 200));
    bool diskFull = true;
    ASSERT_TRUE(image.SaveAs(Path("a.jpg"), imagelib::kFormatJpeg, &diskFull, DibRect{}));
    CImportImage jpeg;
    ASSERT_TRUE(jpeg.ReadFile(Path("a.jpg"), false));
    EXPECT_EQ(jpeg.GetBitCount(), 8);   // grey stays grey
    EXPECT_EQ(jpeg.GetWidth(), 40);

    // An area: only it is written, and the library image's area is restored.
    ASSERT_TRUE(image.SaveAs(Path("area.tif"), imagelib::kFormatTiff, &diskFull, DibRect{10, 5, 20, 25}));
    int l = -1, t = -1, w = -1, h = -1;
    ASSERT_EQ(imagelib::GetImageArea(image.GetLibraryImage(), l, t, w, h), 0);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);
    CImportImage area;
    ASSERT_TRUE(area.ReadFile(Path("area.tif"), false));
    // Right and bottom lie outside the area: columns 10 to 19 and rows 5 to 24 give 10 x 20
    // pixels.
    EXPECT_EQ(area.GetWidth(), 10);
    EXPECT_EQ(area.GetHeight(), 20);
    EXPECT_EQ(area.GetPixel(0, 0), image.GetPixel(10, 5));
    EXPECT_EQ(area.GetPixel(9, 19), image.GetPixel(19, 24));
}

TEST_F(ImportTest, FailedSavesAreFailuresAndKeepTheOldFile)
{
    CImportImage image;
    MakeImage(image, Depth::Bits8, 4, 4);
    const QString path = Path("old.tif");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    bool diskFull = true;
    // A format the library does not write.
    EXPECT_FALSE(image.SaveAs(path, 99, &diskFull, DibRect{}));
    // An unsupported format is refused without being reported as a full disk, and the start value
    // true shows that the flag is cleared on this path as well.
    EXPECT_FALSE(diskFull);
    EXPECT_EQ(FileBytes(path), QByteArray("old"));
    // A folder that does not exist.
    EXPECT_FALSE(image.SaveAs(Path("no/such/folder.tif"), imagelib::kFormatTiff, &diskFull, DibRect{}));
    // The 8-bit palette TIFF needs an 8-bit image.
    CImportImage deep;
    MakeImage(deep, Depth::Flagless16, 4, 4);
    EXPECT_FALSE(deep.SaveAs(path, imagelib::kFormatPaletteTiff, &diskFull, DibRect{}));
    EXPECT_EQ(FileBytes(path), QByteArray("old"));
}

TEST_F(ImportTest, PaletteTiffGoesInFrontOfTheCompatibilityTiff)
{
    CImportImage display;
    MakeImage(display, Depth::Bits8, 9, 7, Ramp(63, 3, 256));
    uint8_t palette[1024];
    // Entries are stored blue, green, red, reserved. Red runs against the other two, so a swap of
    // red and blue or a plain grey table shows; entry 10 has red 255 - 10 = 245, which is checked
    // after the round trip.
    for (int i = 0; i < 256; ++i) {
        palette[4 * i] = uint8_t(i);
        palette[4 * i + 1] = uint8_t(i);
        palette[4 * i + 2] = uint8_t(255 - i);
        palette[4 * i + 3] = 0;
    }
    bool diskFull = false;
    ASSERT_TRUE(display.SaveAs(Path("front.tif"), imagelib::kFormatPaletteTiff, &diskFull, DibRect{}, palette));
    EXPECT_EQ(TiffInfoComplaints(Path("front.tif")), QString());
    {
        TIFF* tif = TIFFOpen(QFile::encodeName(Path("front.tif")).constData(), "r");
        ASSERT_TRUE(tif);
        EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
        uint16_t photometric = 0;
        TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
        TIFFClose(tif);
    }
    CBaseDib image;
    // The largest value is 62 * 250 = 15500, within 14 bits, so nothing wraps and a result cut to
    // 8 bits would differ.
    MakeImage(image, Depth::Bits14, 9, 7, Ramp(63, 250, 16384));
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    DibRect rect;
    // front.tif is passed by path and must already exist; its 8-bit picture goes into the stream
    // together with the 14-bit image, which gives one file with two readings.
    ASSERT_TRUE(image.WriteTiff(ar, rect, nullptr, nullptr, nullptr, Path("front.tif"), false));
    ar.Close();
    QFile out(Path("compat.tif"));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(mem.Data());
    out.close();
    EXPECT_EQ(TiffInfoComplaints(Path("compat.tif")), QString());
    // Ordinary readers see the 8-bit picture with its palette ...
    CImportImage viewer;
    ASSERT_TRUE(viewer.ReadFile(Path("compat.tif"), false));
    EXPECT_EQ(viewer.GetBitCount(), 8);
    EXPECT_EQ(Values(viewer), Values(display));
    EXPECT_EQ(BlockBytes(viewer)[40 + 4 * 10 + 2], 245);
    // ... and the program reads the 14-bit image.
    CBaseDib back;
    int maximum = 0;
    CMemFile in(mem.Data());
    CArchive inAr(&in, CArchive::load);
    ASSERT_TRUE(back.ReadTiff(inAr, maximum));
    EXPECT_TRUE(back.Is14Bit());
    EXPECT_EQ(Values(back), Values(image));
}

// An 8-bit TIFF without PhotometricInterpretation.
QByteArray Tiff8WithoutPhotometric()
{
    // The explicit length keeps the zero bytes of the header. The directory offset is 12, as 8
    // header bytes and 4 pixel bytes come before it.
    QByteArray b("II\x2a\0\x0c\0\0\0", 8);
    b.append("\x00\x40\x80\xff", 4);   // 2 x 2 pixels at 8
    // Each entry is six 16-bit words, 12 bytes: tag, type, then count and value, both low word
    // first. Copying them from memory matches the II byte order only on a little-endian processor.
    // Tags ascend, and 262, the photometric tag, is left out between 259 and 273.
    const uint16_t entries[][6] = {{256, 3, 1, 0, 2, 0}, {257, 3, 1, 0, 2, 0}, {258, 3, 1, 0, 8, 0},
                                   {259, 3, 1, 0, 1, 0}, {273, 4, 1, 0, 8, 0}, {279, 4, 1, 0, 4, 0}};
    const uint16_t n = 6;
    b.append(reinterpret_cast<const char*>(&n), 2);
    for (const auto& e : entries)
        b.append(reinterpret_cast<const char*>(e), 12);
    // A zero offset for the next directory ends the chain and the file, at 90 bytes.
    b.append(4, '\0');
    return b;
}

TEST_F(ImportTest, GreyTiffWithoutPhotometricIsShownBlackIsZero)
{
    for (const char* name : {"a.TIF", "b.tif", "c.tiff"}) {
        QFile f(Path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Tiff8WithoutPhotometric());
        f.close();
        CImportImage image;
        EXPECT_TRUE(image.ProbeTiff8WithoutPhotometric(Path(name)));
        ASSERT_TRUE(image.ReadFile(Path(name), false));
        EXPECT_EQ(image.GetPixel(1, 1), 255);
        uint8_t table[1024];
        ASSERT_TRUE(imagelib::GetImagePalette(image.GetLibraryImage(), table));
        EXPECT_EQ(table[4 * 255], 255) << name;   // the library image now says black is zero
        EXPECT_EQ(table[0], 0) << name;
    }
    // The same bytes under another extension keep the library's reading
    // (white is zero); a TIFF with the tag is no case for the probe.
    QFile f(Path("d.img"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Tiff8WithoutPhotometric());
    f.close();
    CImportImage other;
    ASSERT_TRUE(other.ReadFile(Path("d.img"), false));
    uint8_t table[1024];
    ASSERT_TRUE(imagelib::GetImagePalette(other.GetLibraryImage(), table));
    EXPECT_EQ(table[0], 255);
    CImportImage tagged;
    MakeImage(tagged, Depth::Bits8, 3, 3);
    ASSERT_TRUE(tagged.SaveAs(Path("tagged.tif"), imagelib::kFormatTiff, nullptr, DibRect{}));
    EXPECT_FALSE(tagged.ProbeTiff8WithoutPhotometric(Path("tagged.tif")));
}

TEST_F(ImportTest, ProgressIsSentEveryFourPercent)
{
    oz::test::MessageRecorder window;
    int stop = 0;
    // The same record goes into each call and holds a pointer to stop, so setting stop later is
    // seen without a new record.
    imagelib::ProgressRecord record{window.GetSafeHwnd(), 0, &stop};
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ(CImportImage::ReadProgress(&record, 1000), 0);
    // Ten calls per percent; only the multiples of 4 are sent (the first
    // call computes 1 %, not sent; the window's Finish shows 100).
    const std::vector<int> percents = window.Positions(IMGStatu::kSetPercent);
    // The 24 multiples of 4 from 4 to 96, each sent by ten calls, give 240 messages.
    ASSERT_EQ(percents.size(), 240u);
    std::vector<int> distinct(percents);
    // std::unique drops only neighbouring repeats, so a percentage that came back later would
    // remain in the list and fail the comparison.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<int> expected;
    for (int p = 4; p <= 96; p += 4)
        expected.push_back(p);
    EXPECT_EQ(distinct, expected);
    stop = 1;
    EXPECT_EQ(CImportImage::ReadProgress(&record, 1000), -1);

    IMGStatu status;
    // Positions above 100 are held to 100, and a smaller position afterwards is taken as it is, so
    // the display may go back.
    SendMessage(status.GetSafeHwnd(), IMGStatu::kSetPercent, 250, 0);
    EXPECT_EQ(status.GetPercent(), 100);
    SendMessage(status.GetSafeHwnd(), IMGStatu::kSetPercent, 45, 0);
    EXPECT_EQ(status.GetPercent(), 45);
    EXPECT_EQ(IMGStatu::PercentText(45), QStringLiteral("45 %"));
    status.Finish();
    EXPECT_EQ(status.GetPercent(), 100);

    // A read with its progress window.
    CImportImage image;
    MakeImage(image, Depth::Bits8, 8, 300);
    ASSERT_TRUE(image.SaveAs(Path("tall.tif"), imagelib::kFormatTiff, nullptr, DibRect{}));
    CImportImage back;
    EXPECT_TRUE(back.ReadFile(Path("tall.tif"), true));
    EXPECT_EQ(back.GetHeight(), 300);
}

} // namespace
