#pragma once
// Internal helpers of the image buffer's pixel loops: the checked layout of a
// locked block, a lock guard and row readers/writers of working values.
// Not for use outside acquisition/image.

#include "acquisition/image/BaseDib.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace oz::dib {

inline uint16_t Rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Rd32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void Wr16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void Wr32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// What the header of a block says, checked against the block's size.
struct Layout
{
    int width = 0;          // pixels
    int height = 0;         // absolute rows
    int bitCount = 8;
    int bpp = 1;            // bytes per pixel (bit count / 8)
    size_t stride = 0;      // bytes per row
    size_t bitsOffset = 0;  // header + colour table
    size_t tableOffset = 0; // start of the colour table
    size_t tableBytes = 0;
    bool core = false;      // 12-byte core header
};

// Reads the layout of the packed DIB at dib (size bytes). False when the
// header is unknown or the header, table and rows do not fit in the block.
bool GetLayout(const uint8_t* dib, size_t size, Layout& out);

// Row stride for a bit count and width.
inline size_t StrideFor(int bitCount, int width)
{
    return size_t((uint64_t(uint32_t(bitCount)) * uint64_t(uint32_t(width)) + 31) / 32) * 4;
}

// Locks an image's block for the guard's lifetime. ok() only when the image
// has a block whose layout is sound, at least one pixel, and pixels of 8, 16
// or 24 bits.
class Locked
{
public:
    explicit Locked(const CBaseDib& dib);
    ~Locked();
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

    bool ok() const { return m_ok; }
    const Layout& layout() const { return m_layout; }
    uint8_t* base() const { return m_base; }
    uint8_t* bits() const { return m_base + m_layout.bitsOffset; }
    // Picture row y (0 = top of the picture); the bitmap stores it at height - 1 - y.
    uint8_t* row(int y) const { return bits() + size_t(m_layout.height - 1 - y) * m_layout.stride; }
    // Memory row m (0 = first row in memory, the bottom of the picture).
    uint8_t* memRow(int m) const { return bits() + size_t(m) * m_layout.stride; }
    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    int bpp() const { return m_layout.bpp; }
    size_t stride() const { return m_layout.stride; }

private:
    const CBaseDib& m_dib;
    uint8_t* m_base = nullptr;
    Layout m_layout;
    bool m_ok = false;
};

// Reads the working values of count pixels of a row (16 bit: word >> shift).
inline void ReadRow(const uint8_t* row, int bpp, int shift, int count, int32_t* out)
{
    if (bpp == 1) {
        for (int x = 0; x < count; ++x)
            out[x] = row[x];
    } else if (bpp == 2) {
        for (int x = 0; x < count; ++x) {
            uint16_t w;
            std::memcpy(&w, row + 2 * size_t(x), 2);
            out[x] = int32_t(w >> shift);
        }
    } else {
        for (int x = 0; x < count; ++x)
            out[x] = int32_t(ReadSample24(row + 3 * size_t(x)));
    }
}

// Stores count working values by the rule of CBaseDib::SetPixelValue: 8 bit
// clamped to 0..255, 16 bit left-aligned and kept to 16 bits, 24 bit the low
// three bytes.
inline void WriteRow(uint8_t* row, int bpp, int shift, int count, const int32_t* in)
{
    if (bpp == 1) {
        for (int x = 0; x < count; ++x)
            row[x] = uint8_t(std::clamp(in[x], 0, 255));
    } else if (bpp == 2) {
        for (int x = 0; x < count; ++x) {
            const uint16_t w = uint16_t(uint32_t(in[x]) << shift);
            std::memcpy(row + 2 * size_t(x), &w, 2);
        }
    } else {
        for (int x = 0; x < count; ++x)
            WriteSample24(row + 3 * size_t(x), uint32_t(in[x]));
    }
}

// Same for a 16-bit word row held in memory as uint16 values.
inline void LoadWords(const uint8_t* row, int count, uint16_t* out) { std::memcpy(out, row, 2 * size_t(count)); }
inline void StoreWords(uint8_t* row, int count, const uint16_t* in) { std::memcpy(row, in, 2 * size_t(count)); }

// Runs f on count 16-bit words of a row: on the row itself when it is
// aligned, else on a copy that is written back.
template <class F> void WithWords(uint8_t* row, int count, std::vector<uint16_t>& scratch, F f)
{
    if (reinterpret_cast<uintptr_t>(row) % alignof(uint16_t) == 0) {
        f(reinterpret_cast<uint16_t*>(row));
        return;
    }
    scratch.resize(size_t(count));
    LoadWords(row, count, scratch.data());
    f(scratch.data());
    StoreWords(row, count, scratch.data());
}

// The same for a row that is only read.
inline const uint16_t* ReadWords(const uint8_t* row, int count, std::vector<uint16_t>& scratch)
{
    if (reinterpret_cast<uintptr_t>(row) % alignof(uint16_t) == 0)
        return reinterpret_cast<const uint16_t*>(row);
    scratch.resize(size_t(count));
    LoadWords(row, count, scratch.data());
    return scratch.data();
}

// The height memory rows of 16-bit blocks of one stride from the given row
// starts, as runs of words for a row kernel: all of them in one run where the
// rows follow each other without padding and every start lies on a word
// boundary (the kernel then starts and ends once, not once a row), else a row
// a run. f(m, count) takes the run's first row, counted from the starts, and
// its count of words.
template <class F>
void ForWordRuns(size_t stride, int width, int height, std::initializer_list<const uint8_t*> starts, F f)
{
    bool packed = width > 0 && stride == 2 * size_t(width);
    for (const uint8_t* p : starts)
        packed = packed && reinterpret_cast<uintptr_t>(p) % alignof(uint16_t) == 0;
    const int rows = packed ? int(std::clamp<int64_t>(INT32_MAX / width, 1, std::max(height, 1))) : 1;
    for (int m = 0; m < height; m += rows)
        f(m, std::min(rows, height - m) * width);
}

// Clamp of a double into an int range before conversion (NaN gives lo).
inline int ClampToInt(double v, int lo, int hi)
{
    if (!(v >= lo))
        return lo;
    if (v > hi)
        return hi;
    return int(v);
}

} // namespace oz::dib
