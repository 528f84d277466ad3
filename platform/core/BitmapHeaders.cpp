/*
 * Converts bitmap headers and colour entries between their structs and little-endian bytes at
 * fixed offsets. The archive operators go through store and load, which pass one block of kSize
 * bytes between the struct's own Read or Write and the archive. Field values are not checked here,
 * so callers must judge sizes and counts themselves.
 */
#include "platform/core/BitmapHeaders.h"

#include "platform/core/Archive.h"

namespace {

uint16_t get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened before shifting; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
uint32_t get32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Keeps the bit pattern, so FE FF FF FF gives -2. Width and height need this, as they may be
// negative.
int32_t getS32(const uint8_t* p)
{
    return static_cast<int32_t>(get32(p));
}

void put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Lets signed fields use the same call as unsigned ones, with their bits unchanged.
void put32(uint8_t* p, int32_t v)
{
    put32(p, static_cast<uint32_t>(v));
}

// Works for any type that has kSize and a Write filling exactly that many bytes.
template <class T> CArchive& store(CArchive& ar, const T& h)
{
    uint8_t bytes[T::kSize];
    h.Write(bytes);
    ar.Write(bytes, sizeof bytes);
    return ar;
}

// A short stream makes ReadExact throw before h is assigned, so h keeps its old contents.
template <class T> CArchive& load(CArchive& ar, T& h)
{
    uint8_t bytes[T::kSize];
    ar.ReadExact(bytes, sizeof bytes);
    h = T::Read(bytes);
    return ar;
}

} // namespace

// bfSize lies at offset 2, not a multiple of four; assembling it from bytes avoids an unaligned
// access.
BITMAPFILEHEADER BITMAPFILEHEADER::Read(const uint8_t* p)
{
    BITMAPFILEHEADER h;
    h.bfType = get16(p);
    h.bfSize = get32(p + 2);
    h.bfReserved1 = get16(p + 6);
    h.bfReserved2 = get16(p + 8);
    h.bfOffBits = get32(p + 10);
    return h;
}

void BITMAPFILEHEADER::Write(uint8_t* p) const
{
    put16(p, bfType);
    put32(p + 2, bfSize);
    put16(p + 6, bfReserved1);
    put16(p + 8, bfReserved2);
    put32(p + 10, bfOffBits);
}

BITMAPINFOHEADER BITMAPINFOHEADER::Read(const uint8_t* p)
{
    BITMAPINFOHEADER h;
    h.biSize = get32(p);
    h.biWidth = getS32(p + 4);
    h.biHeight = getS32(p + 8);
    h.biPlanes = get16(p + 12);
    h.biBitCount = get16(p + 14);
    h.biCompression = get32(p + 16);
    h.biSizeImage = get32(p + 20);
    h.biXPelsPerMeter = getS32(p + 24);
    h.biYPelsPerMeter = getS32(p + 28);
    h.biClrUsed = get32(p + 32);
    h.biClrImportant = get32(p + 36);
    return h;
}

void BITMAPINFOHEADER::Write(uint8_t* p) const
{
    put32(p, biSize);
    put32(p + 4, biWidth);
    put32(p + 8, biHeight);
    put16(p + 12, biPlanes);
    put16(p + 14, biBitCount);
    put32(p + 16, biCompression);
    put32(p + 20, biSizeImage);
    put32(p + 24, biXPelsPerMeter);
    put32(p + 28, biYPelsPerMeter);
    put32(p + 32, biClrUsed);
    put32(p + 36, biClrImportant);
}

// Width and height are unsigned 16-bit values here, unlike the signed 32-bit ones of
// BITMAPINFOHEADER, so bcSize has to be examined before choosing which header to read.
BITMAPCOREHEADER BITMAPCOREHEADER::Read(const uint8_t* p)
{
    BITMAPCOREHEADER h;
    h.bcSize = get32(p);
    h.bcWidth = get16(p + 4);
    h.bcHeight = get16(p + 6);
    h.bcPlanes = get16(p + 8);
    h.bcBitCount = get16(p + 10);
    return h;
}

void BITMAPCOREHEADER::Write(uint8_t* p) const
{
    put32(p, bcSize);
    put16(p + 4, bcWidth);
    put16(p + 6, bcHeight);
    put16(p + 8, bcPlanes);
    put16(p + 10, bcBitCount);
}

CArchive& operator<<(CArchive& ar, const BITMAPFILEHEADER& h) { return store(ar, h); }
CArchive& operator>>(CArchive& ar, BITMAPFILEHEADER& h) { return load(ar, h); }
CArchive& operator<<(CArchive& ar, const BITMAPINFOHEADER& h) { return store(ar, h); }
CArchive& operator>>(CArchive& ar, BITMAPINFOHEADER& h) { return load(ar, h); }
CArchive& operator<<(CArchive& ar, const BITMAPCOREHEADER& h) { return store(ar, h); }
CArchive& operator>>(CArchive& ar, BITMAPCOREHEADER& h) { return load(ar, h); }
CArchive& operator<<(CArchive& ar, const RGBQUAD& q) { return store(ar, q); }
CArchive& operator>>(CArchive& ar, RGBQUAD& q) { return load(ar, q); }
CArchive& operator<<(CArchive& ar, const RGBTRIPLE& t) { return store(ar, t); }
CArchive& operator>>(CArchive& ar, RGBTRIPLE& t) { return load(ar, t); }
