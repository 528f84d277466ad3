#pragma once
// Small images for the image buffer's tests: built from working values, top
// row first, and read back the same way.
#include "acquisition/image/BaseDib.h"

#include <cstdint>
#include <cstring>
#include <vector>

enum class Depth { Bits8, Bits10, Bits12, Bits14, Bits16, Flagless16, Bits24 };

inline int BitCountOf(Depth d)
{
    return d == Depth::Bits8 ? 8 : d == Depth::Bits24 ? 24 : 16;
}

inline void SetDepth(CBaseDib& dib, Depth d)
{
    dib.Set10Bit(d == Depth::Bits10);
    dib.Set12Bit(d == Depth::Bits12);
    dib.Set14Bit(d == Depth::Bits14);
    dib.Set16Bit(d == Depth::Bits16);
}

inline size_t Stride(int bitCount, int width) { return size_t((bitCount * width + 31) / 32) * 4; }

// Pixel address of picture (x, y) in a locked block.
inline uint8_t* PixelAt(uint8_t* base, int x, int y)
{
    int32_t w, h;
    uint16_t bits;
    std::memcpy(&w, base + 4, 4);
    std::memcpy(&h, base + 8, 4);
    std::memcpy(&bits, base + 14, 2);
    return FindDIBBits(base) + size_t(h - 1 - y) * Stride(bits, w) + size_t(x) * (bits / 8);
}

inline void MakeImage(CBaseDib& dib, Depth d, int w, int h, const std::vector<int>& values = {})
{
    dib.Create(BitCountOf(d), 0, w, h);
    SetDepth(dib, d);
    if (values.empty())
        return;
    uint8_t* p = dib.Lock();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            dib.SetPixelValue(PixelAt(p, x, y), BitCountOf(d) / 8, values[size_t(y) * w + x]);
    dib.Unlock();
}

inline std::vector<int> Values(const CBaseDib& dib)
{
    std::vector<int> v;
    for (int y = 0; y < dib.GetHeight(); ++y)
        for (int x = 0; x < dib.GetWidth(); ++x)
            v.push_back(dib.GetPixel(x, y));
    return v;
}

inline uint16_t WordAt(const CBaseDib& dib, int x, int y)
{
    uint8_t* p = dib.Lock();
    uint16_t w;
    std::memcpy(&w, PixelAt(p, x, y), 2);
    dib.Unlock();
    return w;
}

inline void SetWord(CBaseDib& dib, int x, int y, uint16_t w)
{
    uint8_t* p = dib.Lock();
    std::memcpy(PixelAt(p, x, y), &w, 2);
    dib.Unlock();
}

inline std::vector<uint8_t> BlockBytes(const CBaseDib& dib)
{
    uint8_t* p = dib.Lock();
    std::vector<uint8_t> b(p, p + dib.GetSize());
    dib.Unlock();
    return b;
}
