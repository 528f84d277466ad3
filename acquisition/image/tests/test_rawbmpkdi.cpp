// Raw camera frames, 16-bit BMP files, KDI files and the KDI thumbnail.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/ImageMessages.h"
#include "acquisition/image/ImportImage.h"
#include "acquisition/image/Kdi.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The bytes are copied as they lie in memory, so the low byte comes first on a little-endian
// machine, as the files built here need.
QByteArray Le16(uint16_t v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); }

// Returns the result of ReadKdi, which the tests use as a truth value: null means the bytes were
// refused. The archive is declared after the memory file, so it is destroyed before the file it
// reads from.
CGlobalMemory* ReadKdiBytes(CKdi& kdi, const QByteArray& bytes)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    return kdi.ReadKdi(ar);
}

TEST(KdiFile, SmallFileWithHeader)
{
    CKdi kdi;
    // The file is the mark KD, width and height as 16-bit words, then the pixels without row
    // padding. The explicit lengths keep the byte strings independent of a terminating zero.
    ASSERT_TRUE(ReadKdiBytes(kdi, QByteArray("KD") + Le16(3) + Le16(2) + QByteArray("\x01\x02\x03\x04\x05\x06", 6)));
    // 1064 is the 40-byte header plus 256 table entries of 4 bytes. Rows of 3 pixels are padded to
    // 4 bytes, so two rows take 8.
    EXPECT_EQ(kdi.GetSize(), 1064u + 8u);
    const std::vector<uint8_t> b = BlockBytes(kdi);
    const BITMAPINFOHEADER h = BITMAPINFOHEADER::Read(b.data());
    EXPECT_EQ(h.biWidth, 3);
    EXPECT_EQ(h.biHeight, 2);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSizeImage, 8u);
    EXPECT_EQ(h.biClrUsed, 256u);
    EXPECT_EQ(h.biClrImportant, 256u);
    EXPECT_EQ(b[40 + 4 * 200], 200);   // grey table
    EXPECT_EQ(Values(kdi), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The bottom row of the picture is first in memory, its padding 0.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 1064, b.end()), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

TEST(KdiFile, HeaderlessShortAndRefusedFiles)
{
    CKdi kdi;
    // 262144 is 512 x 512: a file without the mark is accepted at exactly this length and read as
    // a square image, top row first.
    QByteArray headless(262144, '\0');
    headless[0] = 9;
    headless[262143] = 7;
    ASSERT_TRUE(ReadKdiBytes(kdi, headless));
    EXPECT_EQ(kdi.GetWidth(), 512);
    EXPECT_EQ(kdi.GetHeight(), 512);
    EXPECT_EQ(kdi.GetPixel(0, 0), 9);
    EXPECT_EQ(kdi.GetPixel(511, 511), 7);

    // The earlier image must survive the refusals below byte for byte, so a failed read may not
    // change the block.
    const std::vector<uint8_t> before = BlockBytes(kdi);
    // In turn: one byte too many for a headerless file, an empty file, a header that breaks off,
    // and a width of 0.
    EXPECT_FALSE(ReadKdiBytes(kdi, QByteArray(262145, '\0')));
    EXPECT_FALSE(ReadKdiBytes(kdi, QByteArray()));
    EXPECT_FALSE(ReadKdiBytes(kdi, QByteArray("KD\x03", 3)));
    EXPECT_FALSE(ReadKdiBytes(kdi, QByteArray("KD") + Le16(0) + Le16(5)));
    // Sizes the file cannot begin to hold: refused before anything is allocated.
    EXPECT_FALSE(ReadKdiBytes(kdi, QByteArray("KD") + Le16(65535) + Le16(65535) + QByteArray(100, '\x01')));
    EXPECT_EQ(BlockBytes(kdi), before);

    // A cut file: the missing rows stay 0.
    ASSERT_TRUE(ReadKdiBytes(kdi, QByteArray("KD") + Le16(2) + Le16(3) + QByteArray("\x01\x02\x03", 3)));
    EXPECT_EQ(Values(kdi), (std::vector<int>{1, 2, 3, 0, 0, 0}));
}

TEST(KdiFile, LoadOpensByPathAndReportsAMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.kdi");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("KD") + Le16(1) + Le16(1) + QByteArray("\x2a", 1));
    // Closing flushes the written bytes, so Load finds the complete file.
    f.close();
    CKdi kdi;
    ASSERT_TRUE(kdi.Load(path));
    EXPECT_EQ(kdi.GetPixel(0, 0), 42);
    // A file that cannot be opened raises an exception, whereas refused content gives a null
    // result. Callers have to handle both.
    EXPECT_THROW(kdi.Load(dir.filePath("missing.kdi")), CFileException);
}

// The default region of four zeros stands for the whole image. EXPECT is used because the ASSERT
// macros need a function that returns void.
QByteArray ReadThumbnail(CBaseDib& dib, int left = 0, int top = 0, int right = 0, int bottom = 0)
{
    CMemFile mem;
    EXPECT_TRUE(dib.WriteThumbnail(mem, left, top, right, bottom));
    return mem.Data();
}

// The thumbnail is always 100 x 100 behind a 6-byte header and its rows are not padded, so the
// position follows directly from row and column.
uint8_t At(const QByteArray& thumb, int row, int column) { return uint8_t(thumb[6 + row * 100 + column]); }

TEST(KdiThumbnail, WideTallAndDeepImages)
{
    // 200 x 100: column step 2, row step 1; 99 rows and columns sampled.
    CBaseDib wide;
    std::vector<int> values(200 * 100);
    // The value depends on both coordinates, so a swapped axis or a wrong step shows. Column 7 of
    // row 10 comes from x = 14, y = 10 and must be 44.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            values[size_t(y) * 200 + x] = (x + 3 * y) % 250;
    MakeImage(wide, Depth::Bits8, 200, 100, values);
    QByteArray t = ReadThumbnail(wide);
    ASSERT_EQ(t.size(), 6 + 100 * 100);
    EXPECT_EQ(t.left(6), QByteArray("KD") + Le16(100) + Le16(100));
    EXPECT_EQ(At(t, 0, 0), 0);
    EXPECT_EQ(At(t, 10, 7), (14 + 30) % 250);
    EXPECT_EQ(At(t, 98, 98), (196 + 3 * 98) % 250);
    // Only indices 0 to 98 are sampled, so the last row and the last column keep the fill value
    // 255.
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(At(t, 99, i), 255);
        EXPECT_EQ(At(t, i, 99), 255);
    }

    // 100 x 200: 50 columns, column step 2: columns 49 to 99 stay 255.
    CBaseDib tall;
    MakeImage(tall, Depth::Bits8, 100, 200);
    tall.Fill(5);
    t = ReadThumbnail(tall);
    // Columns 0 to 48 are sampled, one fewer than the 50 that the width gives at step 2. Row 98
    // reads image row 196.
    EXPECT_EQ(At(t, 0, 48), 5);
    EXPECT_EQ(At(t, 98, 48), 5);
    EXPECT_EQ(At(t, 0, 49), 255);
    EXPECT_EQ(At(t, 50, 80), 255);

    // 16 bit: the high byte of the word; 24 bit: the blue byte.
    CBaseDib deep;
    MakeImage(deep, Depth::Bits16, 10, 10);
    SetWord(deep, 0, 0, 0xAB12);
    EXPECT_EQ(At(ReadThumbnail(deep), 0, 0), 0xAB);
    CBaseDib colour;
    MakeImage(colour, Depth::Bits24, 10, 10, std::vector<int>(100, 0x112233));
    EXPECT_EQ(At(ReadThumbnail(colour), 0, 0), 0x33);

    // A region: rows and columns counted from its corner.
    t = ReadThumbnail(wide, 100, 50, 150, 100);
    EXPECT_EQ(At(t, 0, 0), (100 + 150) % 250);
}

TEST(KdiThumbnail, SavedBesideTheImageWithTheLastLetterZ)
{
    QTemporaryDir dir;
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 20, 20);
    ASSERT_TRUE(dib.SaveThumbnail(dir.filePath("gel.tif"), 0, 0, 0, 0));
    QFile f(dir.filePath("gel.tiZ"));
    // Only the last letter of the name changes, so tif becomes tiZ.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // 6 header bytes plus 100 x 100 pixels, although the image itself is only 20 x 20.
    EXPECT_EQ(f.size(), 10006);
    CKdi back;
    CMemFile mem(f.readAll());
    CArchive ar(&mem, CArchive::load);
    // The thumbnail is a KDI file itself, so the ordinary reader must accept it.
    ASSERT_TRUE(back.ReadKdi(ar));
    EXPECT_EQ(back.GetWidth(), 100);
    // A folder that does not exist: false.
    EXPECT_FALSE(dib.SaveThumbnail(dir.filePath("none/gel.tif"), 0, 0, 0, 0));
    CBaseDib empty;
    EXPECT_FALSE(empty.SaveThumbnail(dir.filePath("x.tif"), 0, 0, 0, 0));
}

// Builds the 14-byte file header and the 40-byte info header and appends rows as given. The colour
// count is only declared: a caller who wants a table must put its bytes at the start of rows.
QByteArray Bmp(int width, int height, uint16_t bits, uint32_t compression, uint32_t colours = 0,
               const QByteArray& rows = {})
{
    BITMAPFILEHEADER fh;
    BITMAPINFOHEADER ih;
    ih.biWidth = width;
    ih.biHeight = height;
    ih.biBitCount = bits;
    ih.biCompression = compression;
    ih.biClrUsed = colours;
    QByteArray b(int(BITMAPFILEHEADER::kSize + BITMAPINFOHEADER::kSize), '\0');
    fh.Write(reinterpret_cast<uint8_t*>(b.data()));
    ih.Write(reinterpret_cast<uint8_t*>(b.data()) + BITMAPFILEHEADER::kSize);
    return b + rows;
}

bool ReadBmp16(CImportImage& image, const QByteArray& bytes)
{
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    return image.ReadBmp16(ar);
}

TEST(BmpFile, Sixteen)
{
    // 3 x 2: stride 8; bottom row first in the file.
    const QByteArray rows = Le16(1) + Le16(2) + Le16(3) + Le16(0) + Le16(4) + Le16(5) + Le16(6) + Le16(0);
    const QByteArray file = Bmp(3, 2, 16, 0, 0, rows);
    {
        CMemFile mem(file);
        EXPECT_TRUE(CImportImage::IsBmp16(mem));
        EXPECT_FALSE(CImportImage::IsBmp24(mem));
        EXPECT_FALSE(CImportImage::IsBmp32(mem));
        // No pixel data follows here: the kind is recognised from the headers alone.
        CMemFile m32(Bmp(1, 1, 32, 0));
        EXPECT_TRUE(CImportImage::IsBmp32(m32));
        // 50 bytes are fewer than the 54 of the two headers.
        CMemFile shortFile(file.left(50));
        EXPECT_FALSE(CImportImage::IsBmp16(shortFile));
    }
    CImportImage image;
    ASSERT_TRUE(ReadBmp16(image, file));
    EXPECT_TRUE(image.Is16Bit());
    // The block holds the 40-byte header and 16 bytes of rows, with no colour table between them.
    EXPECT_EQ(image.GetSize(), 40u + 16u);
    // The top row of the picture is the second one in the file, so (0, 0) is 4.
    EXPECT_EQ(WordAt(image, 0, 0), 4);
    EXPECT_EQ(WordAt(image, 2, 1), 3);
    // Apart from the 14-byte file header the block equals the file, since both store the rows
    // bottom up with the same padding.
    EXPECT_EQ(BlockBytes(image), std::vector<uint8_t>(file.begin() + 14, file.end()));

    // Bit fields, other bit counts, other marks and a colour table are refused.
    const std::vector<uint8_t> before = BlockBytes(image);
    EXPECT_FALSE(ReadBmp16(image, Bmp(3, 2, 16, 3, 0, rows)));
    EXPECT_FALSE(ReadBmp16(image, Bmp(3, 2, 24, 0, 0, rows)));
    EXPECT_FALSE(ReadBmp16(image, Bmp(3, 2, 16, 0, 4, rows)));
    // A negative height marks a bitmap stored from the top row down, which is refused as well.
    EXPECT_FALSE(ReadBmp16(image, Bmp(3, -2, 16, 0, 0, rows)));
    QByteArray notBm = file;
    notBm[0] = 'X';
    EXPECT_FALSE(ReadBmp16(image, notBm));
    EXPECT_FALSE(ReadBmp16(image, file.left(40)));
    EXPECT_FALSE(ReadBmp16(image, Bmp(60000, 60000, 16, 0)));   // far more than the file holds
    EXPECT_EQ(BlockBytes(image), before);

    // A cut file is read as far as it goes.
    ASSERT_TRUE(ReadBmp16(image, file.left(14 + 40 + 4)));
    EXPECT_EQ(WordAt(image, 0, 1), 1);
    EXPECT_EQ(WordAt(image, 0, 0), 0);
}

TEST(BmpFile, InsertedSkipsTheDeclaredColours)
{
    const QByteArray rows = Le16(7) + Le16(8);
    CBaseDib dib;
    {
        // Two declared colours take 8 bytes. If they were not skipped, the first pixel would read
        // 0x5555 instead of 7. ReadBmp16 refuses such a file, ReadBmp16Into accepts it.
        CMemFile mem(Bmp(2, 1, 16, 0, 2, QByteArray(8, '\x55') + rows));
        CArchive ar(&mem, CArchive::load);
        ASSERT_TRUE(dib.ReadBmp16Into(ar));
    }
    EXPECT_TRUE(dib.Is16Bit());
    EXPECT_EQ(WordAt(dib, 0, 0), 7);
    EXPECT_EQ(WordAt(dib, 1, 0), 8);
    {
        CMemFile mem(Bmp(2, 1, 16, 0, 0, rows));
        CArchive ar(&mem, CArchive::load);
        ASSERT_TRUE(dib.ReadBmp16Into(ar));
        EXPECT_EQ(WordAt(dib, 1, 0), 8);
    }
    QByteArray notBm = Bmp(2, 1, 16, 0, 0, rows);
    notBm[1] = 'A';
    CMemFile mem(notBm);
    CArchive ar(&mem, CArchive::load);
    EXPECT_FALSE(dib.ReadBmp16Into(ar));
}

TEST(RawFile, AlwaysTheCameraFrame)
{
    // The first 512 bytes are skipped as a header. Only two samples follow, yet the image gets the
    // full fixed frame size, with the rest 0.
    QByteArray file(512, '\x77');
    file += Le16(0x1230) + Le16(0x4560);
    CBaseDib dib;
    CMemFile mem(file);
    ASSERT_TRUE(dib.ReadRaw(mem));
    EXPECT_TRUE(dib.Is12Bit());
    EXPECT_EQ(dib.GetWidth(), 1360);
    EXPECT_EQ(dib.GetHeight(), 1024);
    EXPECT_EQ(dib.GetBitCount(), 16);
    // The file's first row is the bottom row of the picture.
    EXPECT_EQ(WordAt(dib, 0, 1023), 0x1230);
    EXPECT_EQ(WordAt(dib, 1, 1023), 0x4560);
    EXPECT_EQ(WordAt(dib, 2, 1023), 0);
    EXPECT_EQ(WordAt(dib, 0, 0), 0);

    // A file shorter than its header, and one longer than a frame.
    CMemFile tiny(QByteArray(10, '\x01'));
    ASSERT_TRUE(dib.ReadRaw(tiny));
    // The sample 0x1230 from the previous read is gone, so a new read does not leave old pixels
    // behind.
    EXPECT_EQ(WordAt(dib, 0, 1023), 0);
    // A frame takes 1360 x 1024 x 2 = 2785280 bytes. The 100 bytes after it are ignored, and the
    // last sample of the frame is the right end of the top row.
    QByteArray longer(512 + 2785280 + 100, '\x01');
    CMemFile big(longer);
    ASSERT_TRUE(dib.ReadRaw(big));
    EXPECT_EQ(WordAt(dib, 1359, 0), 0x0101);
}

} // namespace
