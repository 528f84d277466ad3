/*
 * Holds the bitmap header types against byte fixtures written out by hand. A test fills a header
 * and passes it with its fixture to roundTrip, which reads, writes and archives it, so that field
 * order, field width and little-endian form are pinned down by the same bytes.
 */
#include "platform/core/Archive.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace {

std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<uint8_t> out;
    for (int b : list)
        out.push_back(static_cast<uint8_t>(b));
    return out;
}

// Reads the fixture, checks the fields, writes them back byte for byte, and
// travels through an archive.
template <class T> void roundTrip(const std::vector<uint8_t>& fixture, const T& expected)
{
    // Guards the Read below, which takes a bare pointer and could run past a fixture that is too
    // short.
    ASSERT_EQ(fixture.size(), T::kSize);
    const T h = T::Read(fixture.data());
    EXPECT_TRUE(h == expected);
    // The CC fill shows up in the comparison if Write leaves a byte of another value untouched.
    std::vector<uint8_t> out(T::kSize, 0xCC);
    h.Write(out.data());
    EXPECT_EQ(out, fixture);

    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        ar << h;
        ar.Close();
    }
    const QByteArray data = mem.Data();
    EXPECT_EQ(std::vector<uint8_t>(data.begin(), data.end()), fixture);
    CArchive in(&mem, CArchive::load);
    // Storing left the position at the end of mem, so it is rewound before the first read.
    mem.SeekToBegin();
    T back;
    in >> back;
    EXPECT_TRUE(back == expected);

    // a header cut short is an end of file
    CMemFile cut(data.left(static_cast<qsizetype>(T::kSize - 1)));
    CArchive ar(&cut, CArchive::load);
    EXPECT_THROW(ar >> back, CArchiveException);
}

} // namespace

TEST(BitmapHeaders, FileHeader)
{
    BITMAPFILEHEADER h;
    h.bfSize = 0x00012345;
    h.bfReserved1 = 0x0102;
    h.bfReserved2 = 0xA0B0;
    h.bfOffBits = 54;
    roundTrip(bytes({'B', 'M', 0x45, 0x23, 0x01, 0x00, 0x02, 0x01, 0xB0, 0xA0, 54, 0, 0, 0}), h);
}

// Size 40, planes 1 and compression 0 are not set here, so they must come from the type's
// defaults. The height -1024 is 0xFFFFFC00 and is stored as 00 FC FF FF.
TEST(BitmapHeaders, InfoHeader)
{
    BITMAPINFOHEADER h;
    h.biWidth = 1360;
    h.biHeight = -1024; // top-down
    h.biBitCount = 16;
    h.biSizeImage = 1360 * 2 * 1024;
    h.biXPelsPerMeter = 11811;
    h.biYPelsPerMeter = -1;
    h.biClrUsed = 256;
    h.biClrImportant = 0x80000000u;
    roundTrip(bytes({40, 0, 0, 0,                 // size
                     0x50, 0x05, 0, 0,            // width 1360
                     0x00, 0xFC, 0xFF, 0xFF,      // height -1024
                     1, 0, 16, 0,                 // planes, bit count
                     0, 0, 0, 0,                  // compression
                     0x00, 0x80, 0x2A, 0x00,      // image size 2785280
                     0x23, 0x2E, 0, 0,            // 11811
                     0xFF, 0xFF, 0xFF, 0xFF,      // -1
                     0x00, 0x01, 0, 0,            // colours used 256
                     0, 0, 0, 0x80}),
              h);
}

TEST(BitmapHeaders, CoreHeaderAndColourEntries)
{
    // The leading 12 and the planes value 1 in the fixture come from defaults again.
    BITMAPCOREHEADER c;
    c.bcWidth = 0xFFFF;
    c.bcHeight = 300;
    c.bcBitCount = 8;
    roundTrip(bytes({12, 0, 0, 0, 0xFF, 0xFF, 0x2C, 0x01, 1, 0, 8, 0}), c);
    roundTrip(bytes({1, 2, 3, 4}), RGBQUAD{1, 2, 3, 4});
    roundTrip(bytes({9, 8, 7}), RGBTRIPLE{9, 8, 7});
}
