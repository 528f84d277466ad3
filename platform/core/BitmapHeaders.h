#pragma once
// The bitmap structures of device-independent bitmaps and BMP files, with
// their file-format field names. Each is read and written explicitly
// little-endian from and to bytes (the caller checks that kSize bytes are
// there) or through an archive:
//
//   if (size < BITMAPINFOHEADER::kSize) ... too short
//   const auto bih = BITMAPINFOHEADER::Read(p);
//   bih.Write(out);            // kSize bytes
//   ar << bih;  ar >> bih;     // CArchive
//
// The in-memory layout is packed like the file form, so sizeof equals kSize.
#include <cstddef>
#include <cstdint>

class CArchive;

constexpr uint32_t BI_RGB = 0; // uncompressed
constexpr uint16_t kBitmapFileType = 0x4D42; // "BM"

#pragma pack(push, 2)

struct BITMAPFILEHEADER {
    static constexpr size_t kSize = 14;
    uint16_t bfType = kBitmapFileType;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;

    static BITMAPFILEHEADER Read(const uint8_t* p);
    void Write(uint8_t* p) const;
    bool operator==(const BITMAPFILEHEADER&) const = default;
};

struct BITMAPINFOHEADER {
    static constexpr size_t kSize = 40;
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: bottom row first
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;

    static BITMAPINFOHEADER Read(const uint8_t* p);
    void Write(uint8_t* p) const;
    bool operator==(const BITMAPINFOHEADER&) const = default;
};

// The older 12-byte header; its colour entries are RGBTRIPLE.
struct BITMAPCOREHEADER {
    static constexpr size_t kSize = 12;
    uint32_t bcSize = 12;
    uint16_t bcWidth = 0;
    uint16_t bcHeight = 0;
    uint16_t bcPlanes = 1;
    uint16_t bcBitCount = 0;

    static BITMAPCOREHEADER Read(const uint8_t* p);
    void Write(uint8_t* p) const;
    bool operator==(const BITMAPCOREHEADER&) const = default;
};

struct RGBQUAD {
    static constexpr size_t kSize = 4;
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;

    static RGBQUAD Read(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }
    void Write(uint8_t* p) const
    {
        p[0] = rgbBlue;
        p[1] = rgbGreen;
        p[2] = rgbRed;
        p[3] = rgbReserved;
    }
    bool operator==(const RGBQUAD&) const = default;
};

struct RGBTRIPLE {
    static constexpr size_t kSize = 3;
    uint8_t rgbtBlue = 0;
    uint8_t rgbtGreen = 0;
    uint8_t rgbtRed = 0;

    static RGBTRIPLE Read(const uint8_t* p) { return {p[0], p[1], p[2]}; }
    void Write(uint8_t* p) const
    {
        p[0] = rgbtBlue;
        p[1] = rgbtGreen;
        p[2] = rgbtRed;
    }
    bool operator==(const RGBTRIPLE&) const = default;
};

#pragma pack(pop)

static_assert(sizeof(BITMAPFILEHEADER) == BITMAPFILEHEADER::kSize);
static_assert(sizeof(BITMAPINFOHEADER) == BITMAPINFOHEADER::kSize);
static_assert(sizeof(BITMAPCOREHEADER) == BITMAPCOREHEADER::kSize);
static_assert(sizeof(RGBQUAD) == RGBQUAD::kSize);
static_assert(sizeof(RGBTRIPLE) == RGBTRIPLE::kSize);

CArchive& operator<<(CArchive& ar, const BITMAPFILEHEADER& h);
CArchive& operator>>(CArchive& ar, BITMAPFILEHEADER& h);
CArchive& operator<<(CArchive& ar, const BITMAPINFOHEADER& h);
CArchive& operator>>(CArchive& ar, BITMAPINFOHEADER& h);
CArchive& operator<<(CArchive& ar, const BITMAPCOREHEADER& h);
CArchive& operator>>(CArchive& ar, BITMAPCOREHEADER& h);
CArchive& operator<<(CArchive& ar, const RGBQUAD& q);
CArchive& operator>>(CArchive& ar, RGBQUAD& q);
CArchive& operator<<(CArchive& ar, const RGBTRIPLE& t);
CArchive& operator>>(CArchive& ar, RGBTRIPLE& t);
