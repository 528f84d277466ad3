/*
 * Writes images in the raw, TIFF, PNG, JPEG and BMP formats and checks the files with libpng,
 * libjpeg and libtiff or byte by byte. A Frame is filled, WriteImageFile picks the encoder from
 * the extension, and ExpectSamePixels compares the decoded file with the record, whose rows run
 * bottom-up and whose colours run blue, green, red. The fixture sets up the encoders and a folder
 * before each of its tests and removes both afterwards. The ImageRecord tests need no encoders and
 * cover the record's layout, copying and freeing.
 */
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageEncoders.h"
#include "camera/kernel/tests/ImageTestUtil.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

using namespace lumakern;
using lktest::Frame;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty vector, not an error, so callers assert that the
// write succeeded before they index the result.
std::vector<uint8_t> ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Builds a little-endian value byte by byte, so any offset works whatever the host's alignment
// rules: 36 04 00 00 (hex) gives 1078. The cast on the top byte keeps a value of 0x80 or more out
// of the sign bit of int. The offset is not range-checked.
uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t U16(const std::vector<uint8_t>& b, size_t at)
{
    return uint16_t(b[at] | b[at + 1] << 8);
}

// Fills every sample with a pattern that differs per position and channel.
void Pattern(const Frame& f)
{
    // Different steps for x, y and channel expose flipped, transposed or channel-swapped output:
    // in 8 bits one step right adds 7, one row 13 and one channel 50. The values wrap sharply at
    // the mask, which is why the JPEG test fills its own smooth content.
    const CamImage* r = f.record;
    for (int y = 0; y < r->height; ++y)
        for (int x = 0; x < r->width; ++x)
            for (int c = 0; c < r->channels; ++c)
                f.set(x, y, c, r->bits == 16 ? (x * 977 + y * 131 + c * 20011) & 0xFFFF : (x * 7 + y * 13 + c * 50) & 0xFF);
}

// Decoded top-down rows of a PNG file, samples as read (16-bit: native order).
struct Decoded {
    int width = 0, height = 0, channels = 0, bits = 0;
    std::vector<uint8_t> data;
};

Decoded ReadPng(const fs::path& p)
{
    Decoded d;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, p.c_str()));
    // Reading stops after the header here, so the state held by the image has to be released by
    // hand.
    png_image_free(&image);
    // The simplified interface converts; read with the full one to see the file's own samples.
    std::FILE* f = std::fopen(p.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by a long jump: a failure in the calls below comes back here with a
    // nonzero result, and the reader and the file are then released.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng error";
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return d;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    d.width = int(png_get_image_width(png, info));
    d.height = int(png_get_image_height(png, info));
    d.channels = png_get_channels(png, info);
    d.bits = png_get_bit_depth(png, info);
    // PNG stores 16-bit samples high byte first. The swap must be requested before any row is
    // read, and gives native order on a little-endian machine.
    if (d.bits == 16)
        png_set_swap(png);
    size_t rowBytes = png_get_rowbytes(png, info);
    d.data.resize(rowBytes * size_t(d.height));
    // One pass over the rows is enough for a file that is not interlaced.
    for (int y = 0; y < d.height; ++y)
        png_read_row(png, d.data.data() + size_t(y) * rowBytes, nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return d;
}

Decoded ReadJpeg(const fs::path& p)
{
    Decoded d;
    std::FILE* f = std::fopen(p.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error manager has to be in place before the decompressor is created, since creation can
    // already report through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    jpeg_start_decompress(&info);
    d.width = int(info.output_width);
    d.height = int(info.output_height);
    d.channels = info.output_components;
    d.bits = 8;
    d.data.resize(size_t(d.width) * d.height * d.channels);
    // libjpeg advances output_scanline itself, so it serves as both loop counter and row index.
    // All rows must be read before jpeg_finish_decompress.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = d.data.data() + size_t(info.output_scanline) * d.width * d.channels;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return d;
}

Decoded ReadTiff(const fs::path& p)
{
    Decoded d;
    TIFF* t = TIFFOpen(p.c_str(), "r");
    if (!t) {
        ADD_FAILURE() << "libtiff cannot open " << p;
        return d;
    }
    // TIFFGetField writes through untyped variable arguments, so these widths must match the tags:
    // 32 bits for the dimensions, 16 for samples per pixel and bits per sample.
    uint32_t w = 0, h = 0;
    uint16_t spp = 0, bps = 0;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bps);
    d.width = int(w);
    d.height = int(h);
    d.channels = spp;
    d.bits = bps;
    tsize_t line = TIFFScanlineSize(t);
    d.data.resize(size_t(line) * h);
    // Reading by scanline hides the strip layout, so this reader serves files of one strip or
    // many.
    for (uint32_t y = 0; y < h; ++y)
        EXPECT_EQ(TIFFReadScanline(t, d.data.data() + size_t(y) * line, y, 0), 1);
    TIFFClose(t);
    return d;
}

// Sample (x, y-from-top, file channel c) of a decoded file compared with the
// record's sample (record row height-1-y, record channel = c reversed for colour).
void ExpectSamePixels(const Frame& f, const Decoded& d, int tolerance = 0)
{
    const CamImage* r = f.record;
    // A size mismatch has to stop here, or the loops would index past the decoded data. The
    // assertion leaves just this helper; the calling test goes on.
    ASSERT_EQ(d.width, r->width);
    ASSERT_EQ(d.height, r->height);
    ASSERT_EQ(d.channels, r->channels);
    // Keeping the largest difference gives one failure per image instead of one per sample.
    int worst = 0;
    for (int y = 0; y < r->height; ++y)
        for (int x = 0; x < r->width; ++x)
            for (int c = 0; c < r->channels; ++c) {
                // Files hold red first and the record blue first, so channels 0 and 2 change
                // places while 1 and a fourth channel stay.
                int rc = r->channels >= 3 && c < 3 ? 2 - c : c;
                size_t i = (size_t(y) * d.width + x) * d.channels + c;
                int fileSample = d.bits == 16 ? reinterpret_cast<const uint16_t*>(d.data.data())[i] : d.data[i];
                int expected = f.at(x, r->height - 1 - y, rc);
                // An 8-bit file of a 16-bit record holds the high bytes. Because this accepts a
                // file of lower depth, tests that need the full depth check d.bits themselves.
                if (d.bits == 8 && r->bits == 16)
                    expected >>= 8;
                worst = std::max(worst, std::abs(fileSample - expected));
            }
    EXPECT_LE(worst, tolerance);
}

class ImageWriters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitImageEncoders();
        dir = lktest::TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    // Runs even when an assertion ended the test early, so neither the encoders nor the folder
    // carry over into the next test.
    void TearDown() override
    {
        FreeImageEncoders();
        fs::remove_all(dir);
    }
    fs::path dir;
};

} // namespace

TEST(ImageRecord, FillCreateCopyAndFree)
{
    std::vector<uint8_t> buffer(512 + 8 * 4 * 2);
    auto* r = reinterpret_cast<CamImage*>(buffer.data());
    // Filling the record's 48 bytes first makes fields that FillImageRecord does not write
    // recognisable as 0xAB.
    std::memset(buffer.data(), 0xAB, 48);
    FillImageRecord(r, 8, 4, 1, 16, 512, buffer.data() + 512, 3, 0);
    EXPECT_EQ(std::string(r->tag, 4), "QVEZ");
    EXPECT_EQ(r->rowBytes, 16);
    EXPECT_EQ(r->headerLength, 512);
    EXPECT_EQ(r->resolution, 3);
    EXPECT_EQ(ImagePixels(r), buffer.data() + 512);
    EXPECT_EQ(ImageEnd(r), buffer.data() + 512 + 64);
    // Pattern code, capture fields and means are left as they were.
    EXPECT_EQ(r->bayerPattern, 0xAB);
    EXPECT_EQ(r->gain, 0xABAB);
    EXPECT_EQ(r->mean[2], 0xABAB);
    // The record's raw bytes keep the documented layout.
    EXPECT_EQ(U16(buffer, 4), 8);
    EXPECT_EQ(U16(buffer, 6), 4);
    EXPECT_EQ(buffer[8], 16);
    EXPECT_EQ(buffer[9], 1);
    EXPECT_EQ(buffer[24], 0);
    // The record has just 32 bits for the pixel location, so it stores a reference that
    // RefToAddress turns back into a full address.
    EXPECT_EQ(RefToAddress(U32(buffer, 16)), buffer.data() + 512);

    CamImage* a = CreateImageRecord(5, 3, 8, 3, 48, 2);
    CamImage* b = CreateImageRecord(5, 3, 8, 3, 48, 2);
    ASSERT_TRUE(a && b);
    // Rows are packed without padding: 5 pixels of 3 bytes make 15, and three rows make the 45
    // bytes compared below.
    EXPECT_EQ(a->rowBytes, 15);
    EXPECT_EQ(a->decoded, 0);
    for (int i = 0; i < 45; ++i)
        ImagePixels(a)[i] = uint8_t(i);
    a->mean[0] = 7;
    a->bayerPattern = 3;
    CopyImageRecord(b, a);
    EXPECT_EQ(b->mean[0], 7);
    EXPECT_EQ(b->bayerPattern, 3);
    EXPECT_EQ(std::memcmp(ImagePixels(a), ImagePixels(b), 45), 0);
    // A null destination must be ignored.
    CopyImageRecord(nullptr, a);
    // The pointer is taken by reference and set to null, which is what makes the second call on a
    // below harmless.
    FreeImageRecord(a);
    FreeImageRecord(b);
    EXPECT_EQ(a, nullptr);
    FreeImageRecord(a); // null is left alone
}

TEST(ImageRecord, RecordCopiedElsewhereStillFindsItsPixels)
{
    CamImage* a = CreateImageRecord(4, 4, 8, 1, 48, 0);
    CamImage copy;
    // The pixels are found through the stored reference, not by an offset from the record's own
    // address. The copy shares the pixels of a and is of no use once a is freed.
    std::memcpy(&copy, a, sizeof copy);
    EXPECT_EQ(ImagePixels(&copy), ImagePixels(a));
    FreeImageRecord(a);
}

TEST_F(ImageWriters, ChoiceByExtension)
{
    // The cases fix the matching rules: letter case is ignored, the extension must match whole
    // ("jp" and "pngx" fail), and the last dot after the folder part decides, so "a.tif.gif" has
    // no writer although ".tif" occurs in it.
    struct Case {
        const char* name;
        const char* writer; // description start, or null
    } cases[] = {
        {"a.raw", "(*.raw)"},         {"a.TIF", "TIFF"},      {"dir.x/a.tiff", "TIFF"},
        {"a.JPG", "JPEG"},            {"a.jpe", "JPEG"},      {"a.jpeg", "JPEG"},
        {"a.dib", "Windows"},         {"a.bmp", "Windows"},   {"a.png", "Portable"},
        {"noextension", nullptr},     {"a.", nullptr},        {"x", nullptr},
        {"a.jp", nullptr},            {"a.pngx", nullptr},    {"a.tif.gif", nullptr},
    };
    for (const auto& c : cases) {
        BaseImageEncoder* e = FindImageEncoder(c.name);
        if (!c.writer) {
            EXPECT_EQ(e, nullptr) << c.name;
        } else {
            ASSERT_NE(e, nullptr) << c.name;
            // rfind with position 0 can match at the very start and nowhere else, so this is a
            // test for a prefix.
            EXPECT_EQ(std::string(e->GetDescription()).rfind(c.writer, 0), 0u) << c.name;
        }
    }
}

TEST_F(ImageWriters, PngReadsBackWithTheSameSamples)
{
    for (int channels : {1, 3, 4})
        for (int bits : {8, 16}) {
            Frame f(13, 7, channels, bits);
            Pattern(f);
            fs::path p = dir / ("img" + std::to_string(channels) + "_" + std::to_string(bits) + ".png");
            ASSERT_TRUE(WriteImageFile(p.c_str(), f.record)) << p;
            Decoded d = ReadPng(p);
            EXPECT_EQ(d.bits, bits);
            ExpectSamePixels(f, d);
        }
}

TEST_F(ImageWriters, JpegReadsBackCloseToTheImage)
{
    for (int channels : {1, 3})
        for (int bits : {8, 16}) {
            Frame f(32, 24, channels, bits);
            // Smooth content so that quality 95 stays within a few levels.
            for (int y = 0; y < 24; ++y)
                for (int x = 0; x < 32; ++x)
                    for (int c = 0; c < channels; ++c) {
                        // The largest value is 40 + 124 + 46 + 40 = 250, so the ramp never clips.
                        int v = 40 + x * 4 + y * 2 + c * 20;
                        // The low byte 0x55 has no place in an 8-bit JPEG and must simply be
                        // dropped, as ExpectSamePixels expects.
                        f.set(x, y, c, bits == 16 ? v << 8 | 0x55 : v);
                    }
            fs::path p = dir / "img.jpg";
            ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
            ExpectSamePixels(f, ReadJpeg(p), 6);
        }
}

TEST_F(ImageWriters, TiffReadsBackWithLibtiff)
{
    // 1 strip, 2 strips, many strips; grey and colour; both depths.
    struct Case {
        // A width of 64 grey bytes gives 128 rows per strip, so 160 rows make two strips, of 128
        // and 32 rows.
        int width, height, channels, bits;
    } cases[] = {{10, 5, 1, 8}, {64, 160, 1, 8}, {100, 70, 3, 16}, {33, 9, 4, 8}, {17, 300, 3, 8}};
    for (const auto& c : cases) {
        Frame f(c.width, c.height, c.channels, c.bits);
        Pattern(f);
        fs::path p = dir / "img.tif";
        ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
        Decoded d = ReadTiff(p);
        EXPECT_EQ(d.bits, c.bits);
        ExpectSamePixels(f, d);
    }
}

TEST_F(ImageWriters, TiffLayoutOfAFullHdColourImage)
{
    Frame f(1920, 1080, 3, 8);
    Pattern(f);
    fs::path p = dir / "hd.tif";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    auto b = ReadAll(p);
    EXPECT_EQ(b[0], 'I');
    EXPECT_EQ(U16(b, 2), 42);
    // The 8-byte file header comes first, then rows of 1920 * 3 = 5760 bytes, so the pixels end at
    // 6220808.
    uint32_t pixelEnd = 8 + 1080u * 5760u;
    uint32_t directory = U32(b, 4);
    // offsets (4 bytes each), counts (2 bytes each), bits per sample (3 x 2)
    EXPECT_EQ(directory, pixelEnd + 1080 * 4 + 1080 * 2 + 6);
    EXPECT_EQ(U16(b, directory), 9);
    // The directory starts with a 2-byte entry count. Each 12-byte entry holds the tag at 0, the
    // type at 2, the count at 4 and the value or its offset at 8.
    auto entry = [&](int i, size_t field) { return U32(b, directory + 2 + 12 * i + field); };
    EXPECT_EQ(U16(b, directory + 2 + 12 * 7), 278);
    EXPECT_EQ(entry(7, 8), 1u);          // one row per strip
    EXPECT_EQ(entry(5, 4), 1080u);       // strip count
    EXPECT_EQ(entry(5, 8), pixelEnd);    // offset list right after the pixels
    EXPECT_EQ(U32(b, pixelEnd + 4), 8u + 5760u);
    EXPECT_EQ(U16(b, directory + 2 + 12 * 8 + 2), 3); // SHORT counts
    EXPECT_EQ(U16(b, pixelEnd + 1080 * 4), 5760);
    // A zero offset after the last entry says that no further directory follows; the file ends
    // right behind it.
    EXPECT_EQ(U32(b, directory + 2 + 12 * 9), 0u);
    EXPECT_EQ(b.size(), directory + 2 + 9 * 12 + 4u);
}

TEST_F(ImageWriters, TiffWithTwoStripsKeepsBothCountsInItsEntry)
{
    Frame f(64, 200, 1, 8); // 128 rows per strip: strips of 128 and 72 rows
    Pattern(f);
    fs::path p = dir / "two.tif";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    auto b = ReadAll(p);
    uint32_t directory = U32(b, 4);
    // Two 16-bit counts fill exactly the 4-byte value field, so TIFF requires them inside the
    // entry instead of an offset to a list. Here they are 8192 and 4608.
    size_t counts = directory + 2 + 12 * 8;
    EXPECT_EQ(U16(b, counts), 279);
    EXPECT_EQ(U16(b, counts + 2), 3);
    EXPECT_EQ(U32(b, counts + 4), 2u);
    EXPECT_EQ(U16(b, counts + 8), 128 * 64);
    EXPECT_EQ(U16(b, counts + 10), 72 * 64);
    ExpectSamePixels(f, ReadTiff(p));
}

TEST_F(ImageWriters, TiffRowsLongerThanASixteenBitCountStayReadable)
{
    // 72000 does not fit in 16 bits and would wrap to 6464, so a reader trusting such a count
    // would find too little data for the row.
    Frame f(12000, 3, 3, 16); // 72000-byte rows
    Pattern(f);
    fs::path p = dir / "wide.tif";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    ExpectSamePixels(f, ReadTiff(p));
}

TEST_F(ImageWriters, BmpOfSixteenBitGreyHoldsTheHighBytes)
{
    Frame f(5, 3, 1, 16);
    Pattern(f);
    fs::path p = dir / "grey.bmp";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    auto b = ReadAll(p);
    EXPECT_EQ(b[0], 'B');
    // The pixels start after 14 + 40 header bytes and a palette of 256 four-byte entries, 1078 in
    // all. Rows of 5 bytes are padded to 8.
    EXPECT_EQ(U32(b, 10), 1078u);
    EXPECT_EQ(U16(b, 28), 8);
    // A positive height means that the bottom row comes first. This is the record's own order, so
    // the rows below are compared without flipping.
    EXPECT_EQ(U32(b, 22), 3u);
    EXPECT_EQ(U32(b, 2), 1078u + 8 * 3);
    EXPECT_EQ(b.size(), 1078u + 8 * 3);
    EXPECT_EQ(U32(b, 54 + 4 * 200), 0x00C8C8C8u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(b[1078 + y * 8 + x], x < 5 ? f.at16(x, y) >> 8 : 0);
}

TEST_F(ImageWriters, BmpOfColourIsBottomUpWithPaddedRows)
{
    Frame f(3, 2, 3, 8);
    Pattern(f);
    fs::path p = dir / "colour.BMP";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    auto b = ReadAll(p);
    EXPECT_EQ(U32(b, 10), 54u);
    EXPECT_EQ(U16(b, 28), 24);
    ASSERT_EQ(b.size(), 54u + 12 * 2);
    // BMP also stores blue first, so the 9 bytes of a row match the record directly. The second
    // row starts at 12 because rows are padded to a multiple of four.
    EXPECT_EQ(std::memcmp(b.data() + 54, f.pixels(), 9), 0);
    EXPECT_EQ(std::memcmp(b.data() + 54 + 12, f.pixels() + 9, 9), 0);
}

TEST_F(ImageWriters, RawFileOfACameraFrameKeepsItsHeader)
{
    Frame f(6, 4, 1, 16, 512);
    // Starts at 48 to leave the record itself intact; the rest of the 512-byte header gets a
    // pattern that must reach the file unchanged.
    for (int i = 48; i < 512; ++i)
        f.buffer[size_t(i)] = uint8_t(i);
    Pattern(f);
    fs::path p = dir / "frame.raw";
    ASSERT_TRUE(WriteImageFile(p.c_str(), f.record));
    auto b = ReadAll(p);
    ASSERT_EQ(b.size(), 512u + 48);
    EXPECT_EQ(std::memcmp(b.data(), f.buffer.data(), 512 + 48), 0);

    // A record of the library's own: the record, padding to its header length, the pixels.
    CamImage* own = CreateImageRecord(4, 2, 8, 1, 48, 0);
    std::memset(ImagePixels(own), 9, 8);
    ASSERT_TRUE(WriteImageFile((dir / "own.raw").c_str(), own));
    auto o = ReadAll(dir / "own.raw");
    ASSERT_EQ(o.size(), 56u);
    EXPECT_EQ(std::memcmp(o.data(), own, 48), 0);
    EXPECT_EQ(o[48], 9);
    FreeImageRecord(own);
}

TEST_F(ImageWriters, FailuresReportFalseAndLeaveNoFile)
{
    Frame f(4, 4, 1, 8);
    // No writer, two channels, missing folder, a folder in the way, a record without pixels.
    EXPECT_FALSE(WriteImageFile((dir / "a.gif").c_str(), f.record));
    Frame two(4, 4, 2, 8);
    EXPECT_FALSE(WriteImageFile((dir / "a.png").c_str(), two.record));
    for (const char* ext : {".raw", ".bmp", ".jpg", ".png", ".tif"}) {
        EXPECT_FALSE(WriteImageFile((dir / "missing" / (std::string("a") + ext)).c_str(), f.record)) << ext;
        fs::create_directory(dir / (std::string("busy") + ext));
        EXPECT_FALSE(WriteImageFile((dir / (std::string("busy") + ext)).c_str(), f.record)) << ext;
        // A copy of the record alone, so clearing the reference or changing the depth leaves the
        // frame usable for the next extension.
        CamImage broken = *f.record;
        broken.pixelRef = 0;
        EXPECT_FALSE(WriteImageFile((dir / (std::string("b") + ext)).c_str(), &broken)) << ext;
        CamImage odd = *f.record;
        odd.bits = 12;
        EXPECT_FALSE(WriteImageFile((dir / (std::string("c") + ext)).c_str(), &odd)) << ext;
    }
    EXPECT_FALSE(WriteImageFile((dir / "a.png").c_str(), nullptr));
    // Only the folders made above remain: no partial or temporary file.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_TRUE(e.is_directory()) << e.path();
}

TEST_F(ImageWriters, FormatSetWritesOneFilePerBit)
{
    Frame f(8, 8, 3, 8);
    Pattern(f);
    std::string base = (dir / "shot").string();
    EXPECT_TRUE(WriteImageFormats(f.record, base, kFormatRaw | kFormatTiff | kFormatPng | kFormatJpeg | kFormatBmp));
    for (const char* ext : {".raw", ".tif", ".png", ".jpg", ".bmp"})
        EXPECT_TRUE(fs::exists(base + ext)) << ext;
    // With the last argument false the raw file is left out, and the call still reports success.
    EXPECT_TRUE(WriteImageFormats(f.record, (dir / "colour").string(), kFormatRaw | kFormatJpeg, false));
    EXPECT_FALSE(fs::exists(dir / "colour.raw"));
    EXPECT_TRUE(fs::exists(dir / "colour.jpg"));
}
