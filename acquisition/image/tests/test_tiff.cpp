// The program's TIFF files: the byte layout, the private blocks, the APX and
// compatibility forms, the reader's refusals and its behaviour on damaged
// files, and a check of every written file with libtiff and its tools.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibRect.h"
#include "acquisition/image/MemFileBuffer.h"
#include "acquisition/image/TiffFile.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

namespace {

// The casts to uint8_t keep a byte of 0x80 or more from being sign-extended through char. The low
// byte comes first, so the bytes 0x31 0x00 read as 49. No bounds are checked: at + 1 must lie
// inside the array.
uint16_t U16(const QByteArray& b, size_t at) { return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)); }
uint32_t U32(const QByteArray& b, size_t at) { return U16(b, at) | (uint32_t(U16(b, at + 2)) << 16); }

// Writes the image to memory; the rectangle is the whole image unless given.
QByteArray WriteToMemory(CBaseDib& dib, CMemFileBuffer* b6 = nullptr, CMemFileBuffer* b7 = nullptr,
                         CMemFileBuffer* b8 = nullptr, bool apx = false, DibRect rect = {}, const QString& embed = {})
{
    // The rectangle comes in by value, so what the writer puts into it is lost here; a test that
    // needs the completed rectangle calls WriteTiff itself. The result is checked with EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    EXPECT_TRUE(dib.WriteTiff(ar, rect, b6, b7, b8, embed, apx));
    // The archive is closed before the bytes are taken, so the returned copy is that of a finished
    // file.
    ar.Close();
    return mem.Data();
}

bool ReadFromMemory(CBaseDib& dib, const QByteArray& bytes, int& maximum, CMemFileBuffer* b6 = nullptr,
                    CMemFileBuffer* b7 = nullptr, CMemFileBuffer* b8 = nullptr)
{
    // A refusal comes back as false, while a CArchiveException passes straight through to the
    // caller. The tests on damaged files depend on that difference, so nothing is caught here.
    CMemFile mem(bytes);
    CArchive ar(&mem, CArchive::load);
    return dib.ReadTiff(ar, maximum, b6, b7, b8);
}

void FillBlock(CMemFileBuffer& block, const QByteArray& bytes)
{
    // Allocate has to come first, to make room for the whole content. The bytes then go in through
    // the block's memory file, and it is this written length that GetLength later reports.
    block.Allocate(uint32_t(bytes.size()));
    block.GetFile()->Write(bytes.constData(), size_t(bytes.size()));
}

QByteArray BlockBytes(CMemFileBuffer& block, uint32_t length)
{
    // The caller gives the length because the buffer can be larger than its content: three bytes
    // sit in a capacity of at least 2048. The QByteArray is a deep copy and stays valid when the
    // block changes.
    return QByteArray(reinterpret_cast<const char*>(block.GetBuffer()), length);
}

void SaveBytes(const QString& path, const QByteArray& bytes)
{
    // A failed open is recorded as a fatal failure, but the assertion leaves only this helper and
    // the calling test runs on. The file is closed when f goes out of scope, so its bytes are on
    // disk before a caller opens the path.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Output of one of libtiff's tools on a file, both streams.
QString RunTool(const QString& tool, const QString& path)
{
    QProcess p;
    // Both streams are merged because libtiff's messages go to standard error while the tool's
    // listing goes to standard output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {path});
    if (!p.waitForFinished(30000))
        return QStringLiteral("tool did not finish");
    // A non-zero exit status is turned into a text line of its own, which Complaints looks for, so
    // a tool that fails without printing a message is still noticed.
    return QString::fromLocal8Bit(p.readAll()) + (p.exitCode() ? QStringLiteral("\nexit code") : QString());
}

// Warnings and errors of a tool's output, except libtiff's note that it does
// not know the private tags 1806 to 1808 (it says so for every private tag).
QStringList Complaints(const QString& output)
{
    // An empty list means that nothing was complained about, and the tests compare with an empty
    // QStringList so that a failure prints the offending lines.
    QStringList result;
    for (const QString& line : output.split('\n')) {
        if (!(line.contains("Warning", Qt::CaseInsensitive) || line.contains("Error", Qt::CaseInsensitive) ||
              line.contains("exit code")))
            continue;
        // The pattern takes 1806, 1807 and 1808 and needs a space after the number, so a warning
        // about some other unknown tag, such as 1809, stays in the result.
        if (line.contains(QRegularExpression("Unknown field with tag 180[678] ")))
            continue;
        result << line;
    }
    return result;
}

// The initial values are also the answer for a file that cannot be opened: width and height 0 and
// no directories, which the callers' checks on the size then report. Element i of blocks belongs
// to tag 1806 + i and stays empty when the tag is absent.
struct LibTiffImage
{
    uint32_t width = 0, height = 0;
    uint16_t bits = 0;
    std::vector<uint16_t> samples;   // top row first
    QByteArray blocks[3];
    int directories = 0;
};

// Swallows libtiff's warnings while a file is opened, since the private tags would otherwise put a
// message into the test output. Errors still go to libtiff's own error handler.
void SilentHandler(const char*, const char*, va_list) {}

// Reads the last directory of the file with libtiff.
LibTiffImage ReadWithLibTiff(const QString& path)
{
    LibTiffImage result;
    const TIFFErrorHandler oldWarning = TIFFSetWarningHandler(SilentHandler);
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    // The handler is global to libtiff, so the old one is put back at once, before the check for a
    // failed open can return.
    TIFFSetWarningHandler(oldWarning);
    if (!tif)
        return result;
    // A compatibility file has its 8-bit copy in the first directory and the 16-bit image in the
    // last. Taking the last serves the plain files too, where the count is 1 and the index 0.
    result.directories = TIFFNumberOfDirectories(tif);
    TIFFSetDirectory(tif, tdir_t(result.directories - 1));
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &result.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &result.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &result.bits);
    // The buffer holds one 16-bit sample per pixel, so this reader suits only directories with one
    // sample of at most 16 bits a pixel.
    std::vector<uint16_t> line(result.width);
    for (uint32_t y = 0; y < result.height; ++y) {
        // After a failed row the samples gathered so far are kept; the caller sees the failure as
        // a sample count below width times height.
        if (TIFFReadScanline(tif, line.data(), y, 0) < 0)
            break;
        result.samples.insert(result.samples.end(), line.begin(), line.end());
    }
    for (int i = 0; i < 3; ++i) {
        // For a tag it does not know, libtiff hands out a count and a pointer into its own memory.
        // The bytes are copied into the QByteArray here because that memory goes away with
        // TIFFClose.
        uint32_t count = 0;
        void* data = nullptr;
        if (TIFFGetField(tif, uint32_t(1806 + i), &count, &data) && data)
            result.blocks[i] = QByteArray(static_cast<const char*>(data), count);
    }
    TIFFClose(tif);
    return result;
}

// An 8-bit palette TIFF as the image-file layer writes it (one strip or several).
void WritePaletteTiff(const QString& path, uint32_t w, uint32_t h, uint32_t rowsPerStrip)
{
    // Pixel (x, y) holds x + 10 * y, cut to eight bits, so that a misplaced row or column shows in
    // the value. For example, pixel 3 of row 20 is 203, which the compatibility test looks for.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    ASSERT_TRUE(tif);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A value above the height gives a single strip. With 21 rows, a value of 4 gives six strips,
    // the last of them one row long.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 300.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // A TIFF colour map has 16-bit levels; the factor 257 spreads 0 to 255 over the full range, as
    // 255 * 257 is 65535. The same table serves red, green and blue, which makes the palette grey.
    std::vector<uint16_t> map(256);
    for (int i = 0; i < 256; ++i)
        map[size_t(i)] = uint16_t(i * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
    std::vector<uint8_t> row(w);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x)
            row[x] = uint8_t(x + 10 * y);
        TIFFWriteScanline(tif, row.data(), y, 0);
    }
    TIFFClose(tif);
}

// A little-endian TIFF made entry by entry, for the reader's cases.
struct TiffBuilder
{
    QByteArray bytes;
    struct E { uint16_t tag, type; uint32_t count, value; };
    std::vector<E> entries;

    // Eight header bytes: the mark, the version 42 and four zeros where Finish puts the offset of
    // the IFD. The first appended data therefore lies at offset 8. The lengths are given because
    // the text contains zero bytes.
    explicit TiffBuilder(const char* mark = "II") { bytes.append(mark, 2).append("\x2a\0\0\0\0\0", 6); }
    // Returns the file offset of the data, ready to be used as the value of an entry.
    uint32_t Append(const QByteArray& data)
    {
        const uint32_t at = uint32_t(bytes.size());
        bytes.append(data);
        return at;
    }
    // The value goes into the entry as it is. Data of up to four bytes must be packed into it by
    // the caller, two SHORTs as first | second << 16; for anything longer it is the offset
    // returned by Append.
    void Add(uint16_t tag, uint16_t type, uint32_t count, uint32_t value) { entries.push_back({tag, type, count, value}); }
    // Writes the IFD; its next offset is next (0: none).
    QByteArray Finish(uint32_t next = 0)
    {
        const uint32_t ifd = uint32_t(bytes.size());
        std::memcpy(bytes.data() + 4, &ifd, 4);
        const uint16_t n = uint16_t(entries.size());
        bytes.append(reinterpret_cast<const char*>(&n), 2);
        for (const E& e : entries) {
            bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
            bytes.append(reinterpret_cast<const char*>(&e.type), 2);
            bytes.append(reinterpret_cast<const char*>(&e.count), 4);
            bytes.append(reinterpret_cast<const char*>(&e.value), 4);
        }
        // The value 1 stands for the directory's own offset, which the caller cannot know
        // beforehand. It is free for this use because offset 1 lies inside the header.
        if (next == 1)
            next = ifd;   // a chain that points back to itself
        bytes.append(reinterpret_cast<const char*>(&next), 4);
        return bytes;
    }
};

QByteArray Words(std::initializer_list<uint16_t> words)
{
    QByteArray b;
    for (uint16_t w : words)
        b.append(reinterpret_cast<const char*>(&w), 2);
    return b;
}

TiffBuilder PlainGrey(uint16_t bits, const QByteArray& samples, uint16_t w, uint16_t h)
{
    // The tests change these entries by index: 0 width, 1 height, 2 bits, 3 compression, 4
    // photometric, 5 strip offset, 6 strip byte count. A new entry belongs at the end, or those
    // indices shift. There is no RowsPerStrip entry, so the one strip holds all rows, and no
    // description either.
    TiffBuilder t;
    const uint32_t data = t.Append(samples);
    t.Add(256, 3, 1, w);
    t.Add(257, 3, 1, h);
    t.Add(258, 3, 1, bits);
    t.Add(259, 3, 1, 1);
    t.Add(262, 3, 1, 1);
    t.Add(273, 4, 1, data);
    t.Add(279, 4, 1, uint32_t(samples.size()));
    return t;
}

class TiffFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The resolution choice is set by a free function and outlasts the image and the test, so
        // it is put back to 1 before each test; the layout test leaves it at 2.
        SetTiffDpiInformation(1);
    }
    QString Path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(TiffFileTest, LayoutOfASmall12BitImage)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits12, 3, 2, {1, 2, 3, 4, 5, 4095});
    const QByteArray file = WriteToMemory(dib);
    // Header, six samples of two bytes, the description with its zero, two rationals of eight
    // bytes, the entry count, fourteen entries and the next offset: 223 bytes. The IFD therefore
    // begins at 8 + 12 + 13 + 16 = 49.
    ASSERT_EQ(file.size(), 8 + 12 + 13 + 16 + 2 + 14 * 12 + 4);
    EXPECT_EQ(file.left(4), QByteArray("II\x2a\0", 4));
    EXPECT_EQ(U32(file, 4), 49u);
    // Samples as held (left-aligned), top row first.
    EXPECT_EQ(U16(file, 8), 1 * 16);
    // The sixth sample lies at 8 + 2 * 5 = 18 and is stored as 65520: a 12-bit value fills the
    // upper twelve bits of its word.
    EXPECT_EQ(U16(file, 8 + 2 * 5), 4095 * 16);
    EXPECT_EQ(file.mid(20, 13), QByteArray("12 Bit image\0", 13));
    // The resolution rational twice: 300 dpi.
    EXPECT_EQ(U32(file, 33), 3000000u);
    EXPECT_EQ(U32(file, 37), 10000u);
    EXPECT_EQ(U32(file, 41), 3000000u);
    EXPECT_EQ(U16(file, 49), 14);
    // Each row gives tag, type, count and value. The value field is compared as four bytes, so the
    // unused upper half of a single SHORT has to be zero as well.
    const uint16_t expected[][4] = {{254, 4, 1, 0},    {256, 3, 1, 3},   {257, 3, 1, 2},    {258, 3, 1, 16},
                                    {259, 3, 1, 1},    {262, 3, 1, 1},   {270, 2, 13, 20},  {273, 4, 1, 8},
                                    {277, 3, 1, 1},    {278, 3, 1, 2},   {279, 4, 1, 12},   {282, 5, 1, 33},
                                    {283, 5, 1, 33},   {296, 3, 1, 1}};
    for (size_t i = 0; i < 14; ++i) {
        // The entries begin after the two-byte count at 49 and take twelve bytes each. The last
        // one starts at 207 and ends at 219, where the next offset follows.
        const size_t at = 51 + 12 * i;
        EXPECT_EQ(U16(file, at), expected[i][0]) << i;
        EXPECT_EQ(U16(file, at + 2), expected[i][1]) << i;
        EXPECT_EQ(U32(file, at + 4), expected[i][2]) << i;
        EXPECT_EQ(U32(file, at + 8), expected[i][3]) << i;
    }
    EXPECT_EQ(U32(file, size_t(file.size()) - 4), 0u);

    // The APX file differs in its first two bytes only.
    const QByteArray apx = WriteToMemory(dib, nullptr, nullptr, nullptr, true);
    EXPECT_EQ(apx.left(2), QByteArray("DK"));
    EXPECT_EQ(apx.mid(2), file.mid(2));

    // 600 dpi with the resolution choice 2.
    SetTiffDpiInformation(2);
    EXPECT_EQ(U32(WriteToMemory(dib), 33), 6000000u);
}

TEST_F(TiffFileTest, RectangleWithEmptyWidthAndHeightStoresTheRestOfTheImage)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 100, 80);
    // The marks sit at the corners of the wanted part: (5,0) has to come back as (0,0), and
    // (99,79) as (94,79). The 999 just left of the rectangle must stay out; if it were stored, the
    // maximum would be 999 and not 222.
    SetWord(dib, 5, 0, 111);
    SetWord(dib, 99, 79, 222);
    SetWord(dib, 4, 0, 999);
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    // Left equals right and top equals bottom. The writer fills in the image's own right and
    // bottom in the caller's rectangle, which is why WriteTiff is called directly here.
    DibRect rect{5, 0, 5, 0};
    ASSERT_TRUE(dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, {}, false));
    ar.Close();
    EXPECT_EQ(rect.right, 100);
    EXPECT_EQ(rect.bottom, 80);
    CBaseDib back;
    int maximum = 0;
    ASSERT_TRUE(ReadFromMemory(back, mem.Data(), maximum));
    EXPECT_EQ(back.GetWidth(), 95);
    EXPECT_EQ(back.GetHeight(), 80);
    EXPECT_EQ(WordAt(back, 0, 0), 111);
    EXPECT_EQ(WordAt(back, 94, 79), 222);
    EXPECT_EQ(maximum, 222);

    // The right edge of 120 lies beyond the width of 100. Such a rectangle is turned down with
    // false; it is not cut to fit.
    DibRect outside{10, 10, 120, 20};
    CMemFile mem2;
    CArchive ar2(&mem2, CArchive::store);
    EXPECT_FALSE(dib.WriteTiff(ar2, outside, nullptr, nullptr, nullptr, {}, false));
}

TEST_F(TiffFileTest, RoundTripOfEveryDepthWithBlocks)
{
    struct Case { Depth depth; int top; bool flag10, flag12, flag14, flag16; int shift; };
    const Case cases[] = {{Depth::Bits10, 1023, true, false, false, false, 6},
                          {Depth::Bits12, 4095, false, true, false, false, 4},
                          {Depth::Bits14, 16383, false, false, true, false, 2},
                          {Depth::Bits16, 65535, false, false, false, true, 0}};
    for (const Case& c : cases) {
        CBaseDib dib;
        // The last pixel holds the greatest value of the depth, so it tests both the top bit of
        // the stored word and the reported maximum.
        MakeImage(dib, c.depth, 4, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, c.top});
        CMemFileBuffer b6, b8;
        // The zero inside the fourteen bytes shows that a block is stored by its length and not as
        // text.
        FillBlock(b6, QByteArray("annotations\0\x01\x02", 14));
        // At 5000 bytes the block is larger than the 2048 that a new buffer holds, so the reader
        // has to enlarge r8 before filling it.
        FillBlock(b8, QByteArray(5000, 'r'));
        const QByteArray file = WriteToMemory(dib, &b6, nullptr, &b8);

        CBaseDib back;
        CMemFileBuffer r6, r7, r8;
        // Starts at -1, which no image can give, so a maximum left unset cannot pass for a result.
        int maximum = -1;
        ASSERT_TRUE(ReadFromMemory(back, file, maximum, &r6, &r7, &r8));
        EXPECT_EQ(Values(back), Values(dib));
        EXPECT_EQ(BlockBytes(back), BlockBytes(dib));
        EXPECT_EQ(maximum, c.top);
        EXPECT_EQ(back.Is10Bit(), c.flag10);
        EXPECT_EQ(back.Is12Bit(), c.flag12);
        EXPECT_EQ(back.Is14Bit(), c.flag14);
        EXPECT_EQ(back.Is16Bit(), c.flag16);
        ASSERT_TRUE(r6.IsFilled());
        EXPECT_FALSE(r7.IsFilled());   // supplied, not in the file
        ASSERT_TRUE(r8.IsFilled());
        EXPECT_EQ(BlockBytes(r6, 14), QByteArray("annotations\0\x01\x02", 14));
        EXPECT_EQ(BlockBytes(r8, 5000), QByteArray(5000, 'r'));
        // The document reads its record through the memory file.
        char first[11];
        // Nothing is rewound here: after ReadTiff the block's memory file has to stand at its
        // beginning.
        ASSERT_EQ(r6.GetFile()->Read(first, 11), 11u);
        EXPECT_EQ(QByteArray(first, 11), QByteArray("annotations"));

        // A reader given no blocks ignores them.
        CBaseDib plain;
        EXPECT_TRUE(ReadFromMemory(plain, file, maximum));
        EXPECT_EQ(Values(plain), Values(dib));
    }
}

TEST_F(TiffFileTest, MemFileBufferSizes)
{
    CMemFileBuffer block;
    EXPECT_EQ(block.GetCapacity(), 2048);
    EXPECT_FALSE(block.IsFilled());
    EXPECT_EQ(block.GetLength(), 0u);
    // A request for an exact multiple of 2048 still gets a further 2048 bytes, and a smaller
    // request brings the capacity down again: 2048 gives 4096, then 2047 gives 2048.
    block.Allocate(2048);
    EXPECT_EQ(block.GetCapacity(), 4096);
    block.Allocate(2047);
    EXPECT_EQ(block.GetCapacity(), 2048);
    CArchive ar(block.GetFile(), CArchive::store);
    ar << int32_t(7) << QStringLiteral("text");
    ar.Close();
    // Four bytes for the number, one for the length of the text and four for the text. The length
    // follows what was written, not the 2047 bytes asked for.
    EXPECT_EQ(block.GetLength(), 9u);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(block.GetBuffer()), 9), QByteArray("\x07\0\0\0\x04text", 9));
}

TEST_F(TiffFileTest, LibTiffAndItsToolsReadOurFilesWithIdenticalPixelsAndBlocks)
{
    CBaseDib dib;
    std::vector<int> values;
    // Steps of 97 within the 12-bit range make neighbouring pixels differ, so that swapped,
    // shifted or repeated samples do not go unnoticed.
    for (int i = 0; i < 37 * 21; ++i)
        values.push_back((i * 97) % 4096);
    MakeImage(dib, Depth::Bits12, 37, 21, values);
    CMemFileBuffer b6, b7, b8;
    FillBlock(b6, QByteArray("six"));
    FillBlock(b7, QByteArray(3000, '\x07'));
    FillBlock(b8, QByteArray("eight\0eight", 11));

    const QString embedded = Path("palette.tif");
    // 37 * 21 rows per strip is more than the 21 rows there are, so this file has one strip; the
    // next one has six.
    WritePaletteTiff(embedded, 37, 21, 37 * 21);
    const QString embeddedStrips = Path("palette_strips.tif");
    WritePaletteTiff(embeddedStrips, 37, 21, 4);

    // A null block means that its tag must be missing from the file. With an embedded file the
    // result has two directories, without one a single directory.
    struct Variant { QString name; CMemFileBuffer *b6, *b7, *b8; QString embed; int directories; };
    const Variant variants[] = {{"plain.tif", nullptr, nullptr, nullptr, {}, 1},
                                {"blocks.tif", &b6, &b7, &b8, {}, 1},
                                {"compat.tif", &b6, nullptr, &b8, embedded, 2},
                                {"compat_strips.tif", nullptr, &b7, nullptr, embeddedStrips, 2}};
    for (const Variant& v : variants) {
        const QString path = Path(v.name);
        SaveBytes(path, WriteToMemory(dib, v.b6, v.b7, v.b8, false, {}, v.embed));
        // The tools come before our own reading so that the structure is judged by programs that
        // share no code with the writer.
        EXPECT_EQ(Complaints(RunTool("tiffinfo", path)), QStringList()) << v.name.toStdString();
        EXPECT_EQ(Complaints(RunTool("tiffdump", path)), QStringList()) << v.name.toStdString();

        const LibTiffImage image = ReadWithLibTiff(path);
        EXPECT_EQ(image.directories, v.directories);
        ASSERT_EQ(image.width, 37u);
        ASSERT_EQ(image.height, 21u);
        EXPECT_EQ(image.bits, 16);
        ASSERT_EQ(image.samples.size(), values.size());
        // libtiff returns the words as they are stored, sixteen times the working value;
        // Values(back) further down gives the working values again.
        for (size_t i = 0; i < values.size(); ++i)
            ASSERT_EQ(image.samples[i], values[i] * 16) << v.name.toStdString() << " sample " << i;
        CMemFileBuffer* blocks[3] = {v.b6, v.b7, v.b8};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(image.blocks[i], blocks[i] ? BlockBytes(*blocks[i], blocks[i]->GetLength()) : QByteArray())
                << v.name.toStdString() << " block " << 1806 + i;

        // Our reader takes the 16-bit image, not the 8-bit copy in front.
        CBaseDib back;
        int maximum = 0;
        // The check and the reading share one CFile with no seek between them, so IsTiff16 must
        // leave the file in a state from which ReadTiff can start.
        CFile f(path, CFile::modeRead);
        EXPECT_TRUE(CBaseDib::IsTiff16(f));
        CArchive ar(&f, CArchive::load);
        ASSERT_TRUE(back.ReadTiff(ar, maximum));
        EXPECT_EQ(Values(back), values);
        EXPECT_TRUE(back.Is12Bit());
    }

    // The 8-bit copy of a compatibility TIFF is libtiff's first directory.
    TIFF* tif = TIFFOpen(QFile::encodeName(Path("compat_strips.tif")).constData(), "r");
    ASSERT_TRUE(tif);
    uint16_t bits = 0, photometric = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(photometric, PHOTOMETRIC_PALETTE);
    // Row 20 is alone in the sixth strip, so a correct value there shows that the last offset is
    // right too. Pixel 3 must be 3 + 10 * 20 = 203.
    std::vector<uint8_t> line(37);
    TIFFReadScanline(tif, line.data(), 20, 0);
    EXPECT_EQ(line[3], uint8_t(3 + 200));
    TIFFClose(tif);
}

TEST_F(TiffFileTest, ReaderRefusesWhatItCannotRead)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 2, 2, {1, 2, 3, 4});
    // The raw content is kept to show at the end that none of the refused files has altered the
    // image. A refusal is a plain false; a CArchiveException would fail this test.
    const std::vector<uint8_t> before = BlockBytes(dib);
    int maximum = 0;

    TiffBuilder lzw = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    lzw.Add(259, 3, 1, 5);   // the later entry wins
    // Index 3 is the compression entry that PlainGrey made. Once it is gone, the added entry with
    // compression 5 is the only one left for tag 259.
    lzw.entries.erase(lzw.entries.begin() + 3);
    EXPECT_FALSE(ReadFromMemory(dib, lzw.Finish(), maximum));

    QByteArray badMark = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2).Finish();
    badMark[0] = 'X';
    EXPECT_FALSE(ReadFromMemory(dib, badMark, maximum));
    QByteArray oldVersion = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2).Finish();
    oldVersion[2] = 41;
    EXPECT_FALSE(ReadFromMemory(dib, oldVersion, maximum));

    // Width and height alone: without strip offsets there is nothing to read, and this counts as a
    // refusal, not as damage.
    TiffBuilder noStrips;
    noStrips.Add(256, 3, 1, 2);
    noStrips.Add(257, 3, 1, 2);
    EXPECT_FALSE(ReadFromMemory(dib, noStrips.Finish(), maximum));
    EXPECT_EQ(BlockBytes(dib), before);
}

TEST_F(TiffFileTest, PlainGreyFilesWithoutDescription)
{
    CBaseDib dib;
    int maximum = 0;
    ASSERT_TRUE(ReadFromMemory(dib, PlainGrey(16, Words({1, 2, 3, 60000}), 2, 2).Finish(), maximum));
    EXPECT_TRUE(dib.Is16Bit());
    EXPECT_FALSE(dib.Is12Bit());
    EXPECT_EQ(WordAt(dib, 0, 0), 1);
    EXPECT_EQ(WordAt(dib, 1, 1), 60000);
    EXPECT_EQ(maximum, 60000);

    // Packed 12-bit: two samples in three bytes, stored x 16; maximum stays 0.
    const QByteArray packed("\xAB\xCD\xEF\x12\x34\x56", 6);
    ASSERT_TRUE(ReadFromMemory(dib, PlainGrey(12, packed, 2, 2).Finish(), maximum));
    EXPECT_TRUE(dib.Is12Bit());
    EXPECT_FALSE(dib.Is16Bit());
    EXPECT_EQ(WordAt(dib, 0, 0), 0xABC * 16);
    EXPECT_EQ(WordAt(dib, 1, 0), 0xDEF * 16);
    EXPECT_EQ(WordAt(dib, 0, 1), 0x123 * 16);
    EXPECT_EQ(WordAt(dib, 1, 1), 0x456 * 16);
    EXPECT_EQ(maximum, 0);

    // A described one-strip file with BitsPerSample 12 has its words shifted by 4.
    TiffBuilder described = PlainGrey(12, Words({1, 2, 3, 255}), 2, 2);
    described.Add(270, 2, 13, described.Append(QByteArray("12 Bit image\0", 13)));
    ASSERT_TRUE(ReadFromMemory(dib, described.Finish(), maximum));
    EXPECT_TRUE(dib.Is12Bit());
    EXPECT_EQ(WordAt(dib, 1, 1), 255 * 16);
    EXPECT_EQ(maximum, 255);

    // A big-endian file.
    QByteArray be("MM\0\x2a\0\0\0\x10" "\x00\x01\x00\x02\x00\x03\xEA\x60", 16);
    // In this byte order a single SHORT stands in the first two bytes of the value field: the
    // width is 0, 2, 0, 0. Read as one 32-bit number, that would be 131072 and not 2.
    const uint8_t ifd[] = {0, 6, 1, 0, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0, 1, 1, 0, 3, 0, 0, 0, 1, 0, 2, 0, 0,
                           1, 2, 0, 3, 0, 0, 0, 1, 0, 16, 0, 0, 1, 3, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0,
                           1, 0x11, 0, 4, 0, 0, 0, 1, 0, 0, 0, 8, 1, 0x17, 0, 4, 0, 0, 0, 1, 0, 0, 0, 8,
                           0, 0, 0, 0};
    be.append(reinterpret_cast<const char*>(ifd), sizeof ifd);
    ASSERT_TRUE(ReadFromMemory(dib, be, maximum));
    EXPECT_EQ(WordAt(dib, 0, 0), 1);
    EXPECT_EQ(WordAt(dib, 1, 1), 60000);

    // Several strips, offsets and counts in tables.
    TiffBuilder strips;
    const uint32_t s0 = strips.Append(Words({1, 2}));
    const uint32_t s1 = strips.Append(Words({3, 4}));
    // Two LONGs need eight bytes and do not fit into an entry, so entries 273 and 279 give the
    // offsets of tables. The strips lie at 8 and 12, with one row of four bytes in each.
    const uint32_t offsets = strips.Append(QByteArray(reinterpret_cast<const char*>(&s0), 4) +
                                           QByteArray(reinterpret_cast<const char*>(&s1), 4));
    const uint32_t counts = strips.Append(QByteArray("\x04\0\0\0\x04\0\0\0", 8));
    strips.Add(256, 3, 1, 2);
    strips.Add(257, 3, 1, 2);
    strips.Add(258, 3, 1, 16);
    strips.Add(273, 4, 2, offsets);
    strips.Add(278, 3, 1, 1);
    strips.Add(279, 4, 2, counts);
    ASSERT_TRUE(ReadFromMemory(dib, strips.Finish(), maximum));
    EXPECT_EQ(Values(dib), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(WordAt(dib, 1, 1), 4);
}

TEST_F(TiffFileTest, DamagedFilesNeverCrashOrHang)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 2, 2, {1, 2, 3, 4});
    // The reference for the bad files below. The first reading succeeds and replaces the image, so
    // the same pixels are set again before the comparisons begin.
    const std::vector<uint8_t> before = BlockBytes(dib);
    int maximum = 0;

    // An IFD chain that points back to itself ends.
    ASSERT_TRUE(ReadFromMemory(dib, PlainGrey(16, Words({5, 6, 7, 8}), 2, 2).Finish(1), maximum));
    EXPECT_EQ(WordAt(dib, 0, 0), 5);
    {
        // With 8 bits there is no 16-bit directory to find, so the search follows the chain to its
        // end. It has to notice the loop and answer false.
        CMemFile mem(PlainGrey(8, Words({5, 6, 7, 8}), 2, 2).Finish(1));
        EXPECT_FALSE(CBaseDib::IsTiff16(mem));
    }
    MakeImage(dib, Depth::Bits16, 2, 2, {1, 2, 3, 4});

    // A strip beyond the end, sizes the file cannot hold, a table beyond the
    // end, a truncated IFD, a private block beyond the end: file errors, and
    // the image stays as it was.
    TiffBuilder farStrip = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    farStrip.entries[5].value = 1000000;
    TiffBuilder huge = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    // 65535 x 65535 pixels of two bytes are 8589672450 bytes, more than 32 bits can count, while
    // the strip has only 8. The size must be refused before the image is replaced.
    huge.entries[0].value = 65535;
    huge.entries[1].value = 65535;
    TiffBuilder farTable = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    // 0x40000000 LONGs take exactly 2^32 bytes, which becomes 0 in 32-bit arithmetic; a bounds
    // check made that way would let the table pass.
    farTable.entries[5].count = 0x40000000;
    TiffBuilder farBlock = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    // Offset 20 plus this length is 0x100000004, which is 4 when cut to 32 bits, so the end of the
    // block has to be worked out in a wider type.
    farBlock.Add(1806, 7, 0xFFFFFFF0u, 20);
    QByteArray truncated = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2).Finish();
    // The whole file has 106 bytes, and 76 remain. The entries begin at 18, so the cut falls
    // inside the fifth of the seven.
    truncated.chop(30);
    for (const QByteArray& bad : {farStrip.Finish(), huge.Finish(), farTable.Finish(), farBlock.Finish(), truncated}) {
        CMemFileBuffer block;
        // A block is supplied so that the reader does take up tag 1806; a reader given no blocks
        // passes over it, and the far block would go unnoticed.
        EXPECT_THROW(ReadFromMemory(dib, bad, maximum, &block), CArchiveException);
        EXPECT_EQ(BlockBytes(dib), before);
        EXPECT_FALSE(block.IsFilled());
    }
    // Short files and empty ones.
    for (int n : {0, 1, 4, 7, 8}) {
        const QByteArray cut = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2).Finish().left(n);
        try {
            EXPECT_FALSE(ReadFromMemory(dib, cut, maximum));
        } catch (const CArchiveException&) {
        }
        CMemFile mem(cut);
        EXPECT_FALSE(CBaseDib::IsTiff16(mem));
    }
    EXPECT_EQ(BlockBytes(dib), before);
}

// A file whose writes fail with the given cause after limit bytes.
class FailingFile : public CMemFile
{
public:
    FailingFile(size_t limit, int cause) : m_limit(limit), m_cause(cause) {}
    void Write(const void* data, size_t size) override
    {
        if (GetPosition() + size > m_limit)
            throw CFileException(m_cause);
        CMemFile::Write(data, size);
    }

private:
    size_t m_limit;
    int m_cause;
};

TEST_F(TiffFileTest, AFailedWriteIsAFailureAndASafeSaveKeepsTheOldFile)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 50, 40);
    // The three places of failure are the very start, the middle of the samples and the point just
    // after them: 8 + 50 * 40 * 2 = 4008. The archive is not closed by the test, so WriteTiff
    // itself must notice the failure and return false.
    for (size_t limit : {size_t(0), size_t(100), size_t(4008)}) {
        FailingFile file(limit, CFileException::diskFull);
        CArchive ar(&file, CArchive::store);
        DibRect rect;
        EXPECT_FALSE(dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, {}, false)) << limit;
    }
    // An exception with cause "none" is passed over.
    {
        FailingFile file(0, CFileException::none);
        CArchive ar(&file, CArchive::store);
        DibRect rect;
        EXPECT_TRUE(dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, {}, false));
    }
    // An embedded file that cannot be read ends the writer with false.
    {
        CMemFile file;
        CArchive ar(&file, CArchive::store);
        DibRect rect;
        EXPECT_FALSE(dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, Path("missing.tif"), false));
    }

    // Saving through a temporary file: the old file survives a failed write.
    const QString path = Path("kept.tif");
    SaveBytes(path, QByteArray("old contents"));
    CFileException error;
    // The callback ignores the file it is given for the data and writes to one that fails after
    // ten bytes. It then throws, which is how SaveFileSafely learns that the new contents are no
    // good; the cause must arrive in error.
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        FailingFile failing(10, CFileException::diskFull);
        CArchive ar(&failing, CArchive::store);
        DibRect rect;
        if (!dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, {}, false))
            throw CFileException(CFileException::diskFull, file.GetFilePath());
    }, &error);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error.m_cause, CFileException::diskFull);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    // Only kept.tif may remain in the folder. Hidden files are counted too, so a temporary file
    // left behind under a hidden name would be found.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // And a good save replaces it.
    ASSERT_TRUE(SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store);
        DibRect rect;
        if (!dib.WriteTiff(ar, rect, nullptr, nullptr, nullptr, {}, false))
            throw CFileException(CFileException::genericException);
        // Closed inside the callback, so that all the data is in the new file before
        // SaveFileSafely puts it in the place of the old one.
        ar.Close();
    }));
    CFile f(path, CFile::modeRead);
    EXPECT_TRUE(CBaseDib::IsTiff16(f));
}

} // namespace

TEST_F(TiffFileTest, ValuesThatFitInTheEntryAreReadFromTheEntry)
{
    // 3 x 4, two strips of two rows. Counts (and offsets) as two SHORTs lie
    // in the entry itself; as LONGs they lie in a table.
    const QByteArray rows01 = Words({1, 2, 3, 4, 5, 6}), rows23 = Words({7, 8, 9, 10, 11, 60000});
    const std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 60000};
    struct Case { const char* name; bool shortOffsets, shortCounts; };
    for (const Case& c : {Case{"short counts", false, true}, Case{"short offsets and counts", true, true},
                          Case{"long tables", false, false}}) {
        TiffBuilder t;
        // The strips lie at 8 and 20, each with two rows of three samples, which makes 12 bytes.
        const uint32_t s0 = t.Append(rows01), s1 = t.Append(rows23);
        t.Add(256, 3, 1, 3);
        t.Add(257, 3, 1, 4);
        t.Add(258, 3, 1, 16);
        t.Add(259, 3, 1, 1);
        t.Add(262, 3, 1, 1);
        // Two SHORTs fill the four bytes of the value field exactly, the first in the lower half:
        // 8 and 20 become 0x00140008. A reader that took this for the offset of a table would look
        // far beyond the end of the file.
        if (c.shortOffsets)
            t.Add(273, 3, 2, s0 | (s1 << 16));
        else
            t.Add(273, 4, 2, t.Append(QByteArray(reinterpret_cast<const char*>(&s0), 4) +
                                      QByteArray(reinterpret_cast<const char*>(&s1), 4)));
        t.Add(278, 3, 1, 2);
        if (c.shortCounts)
            t.Add(279, 3, 2, 12 | (12 << 16));
        else
            t.Add(279, 4, 2, t.Append(QByteArray("\x0c\0\0\0\x0c\0\0\0", 8)));
        CBaseDib dib;
        int maximum = 0;
        ASSERT_TRUE(ReadFromMemory(dib, t.Finish(), maximum)) << c.name;
        EXPECT_EQ(Values(dib), expected) << c.name;
        EXPECT_EQ(maximum, 60000) << c.name;
    }

    // A block of two SHORTs is four bytes in the entry.
    TiffBuilder withBlock = PlainGrey(16, Words({1, 2, 3, 4}), 2, 2);
    // In the file the value lies as 01 02 03 04. It has to be copied from the entry itself, as it
    // is no offset.
    withBlock.Add(1807, 3, 2, 0x04030201);
    CBaseDib dib;
    CMemFileBuffer b7;
    int maximum = 0;
    ASSERT_TRUE(ReadFromMemory(dib, withBlock.Finish(), maximum, nullptr, &b7));
    ASSERT_TRUE(b7.IsFilled());
    EXPECT_EQ(BlockBytes(b7, 2), QByteArray("\x01\x02", 2));
}

TEST_F(TiffFileTest, AnIndependentWritersTwoStripFileIsReadAsWritten)
{
    // The Python TIFF writer stores the counts of two strips as two SHORTs.
    const QString path = Path("independent.tif");
    // Needs python3 at this path with numpy and tifffile; where they are missing the test fails
    // and is not skipped. The path is passed as an argument, so it needs no quoting inside the
    // script.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("/usr/bin/python3", {"-c",
                                 "import sys, numpy, tifffile\n"
                                 "a = (numpy.arange(12, dtype=numpy.uint16) * 5000).reshape(4, 3)\n"
                                 "tifffile.imwrite(sys.argv[1], a, rowsperstrip=2, photometric='minisblack')\n",
                                 path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    CFile f(path, CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CBaseDib dib;
    int maximum = 0;
    ASSERT_TRUE(dib.ReadTiff(ar, maximum));
    std::vector<int> expected;
    // The script's array again: the numbers 0 to 11 times 5000, in four rows of three. The
    // greatest, 55000, still fits into 16 bits.
    for (int i = 0; i < 12; ++i)
        expected.push_back(i * 5000);
    EXPECT_EQ(Values(dib), expected);
}

TEST_F(TiffFileTest, AnEmbeddedImageWithTwoCountsInItsEntryIsCopied)
{
    // An 8-bit palette TIFF of 3 x 4 in two strips, the counts in the entry.
    TiffBuilder t;
    const uint32_t s0 = t.Append(QByteArray("\x01\x02\x03\x04\x05\x06", 6));
    const uint32_t s1 = t.Append(QByteArray("\x07\x08\x09\x0a\x0b\x0c", 6));
    const uint32_t offsets = t.Append(QByteArray(reinterpret_cast<const char*>(&s0), 4) +
                                      QByteArray(reinterpret_cast<const char*>(&s1), 4));
    QByteArray map;
    // 256 red levels, then 256 green, then 256 blue, all with the same ramp.
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            map += Words({uint16_t(i * 257)});
    const uint32_t mapAt = t.Append(map);
    t.Add(256, 3, 1, 3);
    t.Add(257, 3, 1, 4);
    t.Add(258, 3, 1, 8);
    t.Add(259, 3, 1, 1);
    t.Add(262, 3, 1, 3);
    t.Add(273, 4, 2, offsets);
    t.Add(277, 3, 1, 1);
    t.Add(278, 3, 1, 2);
    // Two strips of six bytes, both counts inside the entry. When the writer copies this directory
    // it must take the counts from there; treated as an offset, 0x00060006 would point to byte
    // 393222.
    t.Add(279, 3, 2, 6 | (6 << 16));
    t.Add(320, 3, 3 * 256, mapAt);
    const QString embedded = Path("two_counts.tif");
    SaveBytes(embedded, t.Finish());

    CBaseDib dib;
    const std::vector<int> values{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    MakeImage(dib, Depth::Bits16, 3, 4, values);
    const QString path = Path("compat_two_counts.tif");
    SaveBytes(path, WriteToMemory(dib, nullptr, nullptr, nullptr, false, {}, embedded));
    EXPECT_EQ(Complaints(RunTool("tiffinfo", path)), QStringList());

    // libtiff finds the 8-bit strips in the first directory, our reader the
    // 16-bit image in the second.
    TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    ASSERT_TRUE(tif);
    // All four rows are collected and compared at once, so an error in the second strip shows as
    // well as one in the first.
    std::vector<uint8_t> line(3), all;
    for (uint32_t y = 0; y < 4; ++y) {
        ASSERT_GE(TIFFReadScanline(tif, line.data(), y, 0), 0);
        all.insert(all.end(), line.begin(), line.end());
    }
    TIFFClose(tif);
    EXPECT_EQ(all, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    CFile f(path, CFile::modeRead);
    CArchive ar(&f, CArchive::load);
    CBaseDib back;
    int maximum = 0;
    ASSERT_TRUE(back.ReadTiff(ar, maximum));
    EXPECT_EQ(Values(back), values);
}

TEST_F(TiffFileTest, StripsShorterThanTheirRowsAreADamagedFile)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 2, 2, {1, 2, 3, 4});
    const std::vector<uint8_t> before = BlockBytes(dib);

    TiffBuilder shortStrip = PlainGrey(16, Words({5, 6, 7, 8}), 2, 2);
    shortStrip.entries[6].value = 6;   // 2 rows of 4 bytes need 8
    TiffBuilder shortCyclic = PlainGrey(16, Words({5, 6, 7, 8}), 2, 2);
    // The directory points back to itself, and its strip of 2 bytes is far too short for 8. The
    // end of the loop must not hide the damage.
    shortCyclic.entries[6].value = 2;
    TiffBuilder shortSecond = PlainGrey(16, Words({5, 6, 7, 8}), 2, 2);
    // Removes the single strip offset and count; two strips of one row take their place, at 8 and
    // 12. The first has its 4 bytes, the second only 3, so checking the first strip alone is not
    // enough.
    shortSecond.entries.erase(shortSecond.entries.begin() + 5, shortSecond.entries.end());
    shortSecond.Add(273, 3, 2, 8 | (12 << 16));
    shortSecond.Add(278, 3, 1, 1);
    shortSecond.Add(279, 3, 2, 4 | (3 << 16));
    TiffBuilder tooFewStrips = PlainGrey(16, Words({5, 6, 7, 8}), 2, 2);
    tooFewStrips.Add(278, 3, 1, 1);   // one strip of one row for two rows
    // Four bytes are right for a strip of one row, so the missing second strip is the only thing
    // wrong with this file. Index 6 is still the byte count because Add puts new entries at the
    // end.
    tooFewStrips.entries[6].value = 4;
    struct Case { const char* name; QByteArray bytes; };
    const Case cases[] = {{"short strip", shortStrip.Finish()},
                          {"cyclic chain, short strip", shortCyclic.Finish(1)},
                          {"second strip short", shortSecond.Finish()},
                          {"too few strips", tooFewStrips.Finish()}};
    for (const Case& c : cases) {
        CMemFileBuffer block;
        // The maximum must still be -1 after the exception: a damaged file changes neither the
        // image nor the caller's values.
        int maximum = -1;
        EXPECT_THROW(ReadFromMemory(dib, c.bytes, maximum, &block), CArchiveException) << c.name;
        EXPECT_EQ(BlockBytes(dib), before) << c.name;
        EXPECT_EQ(maximum, -1) << c.name;
    }
}

TEST_F(TiffFileTest, SixteenBitGreyWithAnAlphaChannelIsReadAsGrey)
{
    // A 16-bit grey picture with an alpha channel, its samples after each
    // grey sample or in a plane of their own: the grey words are read, the
    // alpha dropped. Three samples a pixel (colour) stay with the
    // image-file library.
    const uint32_t w = 3, h = 2;
    const std::vector<uint16_t> grey = {100, 2000, 30000, 65535, 7, 4242};
    // An assertion inside the lambda leaves only the lambda, so the callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test when the file could not be made.
    const auto write = [&](const QString& path, uint16_t samples, uint16_t planar) {
        TIFF* tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
        ASSERT_TRUE(tif);
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, samples == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, planar);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        // Marks the second sample as alpha. The colour file has three samples that all belong to
        // the picture, so it gets no such entry.
        if (samples == 2) {
            const uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        std::vector<uint16_t> row;
        if (planar == PLANARCONFIG_SEPARATE) {
            for (uint16_t plane = 0; plane < samples; ++plane)
                for (uint32_t y = 0; y < h; ++y) {
                    // Plane 0 gets the grey row and the other plane stays at 0xFFFF. If the reader
                    // mixed the planes, 65535 would turn up in place of grey levels.
                    row.assign(w, 0xFFFF);
                    if (plane == 0)
                        row.assign(grey.begin() + y * w, grey.begin() + (y + 1) * w);
                    TIFFWriteScanline(tif, row.data(), y, plane);
                }
        } else {
            for (uint32_t y = 0; y < h; ++y) {
                row.clear();
                for (uint32_t x = 0; x < w; ++x) {
                    // A row of the alpha file becomes 100, 0xFFFE, 2000, 0xFFFE, 30000, 0xFFFE.
                    // Reading the words without a step of two would put 0xFFFE among the grey
                    // values.
                    row.push_back(grey[y * w + x]);
                    for (uint16_t s = 1; s < samples; ++s)
                        row.push_back(uint16_t(0xFFFF - s));
                }
                TIFFWriteScanline(tif, row.data(), y, 0);
            }
        }
        TIFFClose(tif);
    };
    for (uint16_t planar : {uint16_t(PLANARCONFIG_CONTIG), uint16_t(PLANARCONFIG_SEPARATE)}) {
        SCOPED_TRACE(planar == PLANARCONFIG_CONTIG ? "samples side by side" : "samples in planes");
        const QString path = Path(QStringLiteral("alpha%1.tif").arg(planar));
        ASSERT_NO_FATAL_FAILURE(write(path, 2, planar));
        CDib dib;
        // Goes through CDib's general loading and not ReadTiff, so the choice of reader is tested
        // along with the reading.
        ASSERT_NE(dib.LoadImageFile(QStringLiteral("tif"), path, false), nullptr);
        ASSERT_NE(dib.GetImage(), nullptr);
        EXPECT_EQ(dib.GetBitCount(), 16);
        EXPECT_TRUE(dib.GetImage()->Is16Bit());
        EXPECT_EQ(Values(*dib.GetImage()), std::vector<int>(grey.begin(), grey.end()));
    }
    const QString colour = Path(QStringLiteral("colour.tif"));
    ASSERT_NO_FATAL_FAILURE(write(colour, 3, PLANARCONFIG_CONTIG));
    // With three samples a pixel the check has to say no, although each sample has 16 bits.
    CFile file(colour, CFile::modeRead);
    EXPECT_FALSE(CBaseDib::IsTiff16(file));
}
