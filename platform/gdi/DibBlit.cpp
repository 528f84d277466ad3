// Drawing device-independent bitmaps from memory (StretchDIBits, SetDIBitsToDevice).
#include "platform/gdi/DibBlit.h"

#include "platform/gdi/DcPixels.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Copies the bytes because a header in memory need not be aligned for T.
template <typename T>
T Read(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The source index of destination index i when n source pixels become m
// destination pixels (one source pixel kept for each destination pixel).
inline int SourceIndex(int i, int m, int n)
{
    // Reduced, 10 pixels to 4 take 0, 2, 5, 7. The 64-bit product keeps large extents from
    // overflowing.
    if (n > m)
        return int(int64_t(i) * n / m);
    // Enlarged, 2 pixels to 4 take 0, 0, 1, 1. With n equal to m the formula yields i itself,
    // which the one-to-one path relies on.
    return int(int64_t(2 * i + 1) * n / (2 * int64_t(m)));
}

struct DibInfo
{
    int width = 0, height = 0;   // height: absolute rows
    bool topDown = false;
    int bitCount = 0;
    size_t stride = 0;
    // Ready surface pixels, 0xFFRRGGBB. ReadInfo fills all 256, so any index byte finds an entry.
    uint32_t colours[256];
    bool greyRamp = false;   // the table is (i, i, i) for all 256 entries
};

bool ReadInfo(const uint8_t* h, DibInfo& out)
{
    if (Read<uint32_t>(h) != 40)
        return false;
    const int32_t w = Read<int32_t>(h + 4), ht = Read<int32_t>(h + 8);
    const int bits = Read<uint16_t>(h + 14);
    const uint32_t compression = Read<uint32_t>(h + 16);
    // INT32_MIN is refused because its negation below would overflow.
    if (w <= 0 || ht == 0 || ht == INT32_MIN || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    out.width = w;
    out.height = ht < 0 ? -ht : ht;
    out.topDown = ht < 0;
    out.bitCount = bits;
    // Rows are rounded up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, giving 16
    // bytes. The 64-bit sum cannot overflow for a wide row.
    out.stride = size_t((uint64_t(uint32_t(bits)) * uint64_t(uint32_t(w)) + 31) / 32) * 4;
    uint32_t entries = 0;
    if (bits <= 8) {
        entries = Read<uint32_t>(h + 32);
        // A count of zero means the full table for the bit count, and a larger count is cut to it.
        if (entries == 0 || entries > (1u << bits))
            entries = 1u << bits;
    }
    const uint8_t* table = h + 40;
    out.greyRamp = bits == 8 && entries == 256;
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = 0xFF000000u;
        // Table entries lie as blue, green, red and an unused byte. Indices past the table stay
        // opaque black, and no memory after it is read for them.
        if (i < entries)
            c |= (uint32_t(table[4 * i + 2]) << 16) | (uint32_t(table[4 * i + 1]) << 8) | table[4 * i];
        out.colours[i] = c;
        if (out.greyRamp && c != (0xFF000000u | (i * 0x010101u)))
            out.greyRamp = false;
    }
    return true;
}

inline uint32_t PixelAt(const DibInfo& info, const uint8_t* row, int x)
{
    switch (info.bitCount) {
    case 8: return info.colours[row[x]];
    case 24:
        return 0xFF000000u | (uint32_t(row[3 * x + 2]) << 16) | (uint32_t(row[3 * x + 1]) << 8) | row[3 * x];
    case 32:
        return 0xFF000000u | (uint32_t(row[4 * x + 2]) << 16) | (uint32_t(row[4 * x + 1]) << 8) | row[4 * x];
    // The left pixel of a byte is in its high bits: for 4 bits an even x takes the upper half. For
    // 1 bit, x = 10 reads byte 1 shifted right by 5.
    case 4: return info.colours[(x & 1) ? (row[x / 2] & 15) : (row[x / 2] >> 4)];
    default: return info.colours[(row[x / 8] >> (7 - (x & 7))) & 1];
    }
}

} // namespace

int StretchDIBits(CDC* dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc, int srcWidth,
                  int srcHeight, const void* bits, const void* info, UINT usage, DWORD rop)
{
    if (!dc || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY)
        return 0;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return 0;
    QImage* surface = CDCAccess::Surface(*dc);
    if (!surface || surface->depth() != 32)
        return 0;
    DibInfo dib;
    if (!ReadInfo(static_cast<const uint8_t*>(info), dib))
        return 0;
    CRect d(xDest, yDest, xDest + destWidth, yDest + destHeight);
    dc->LPtoDP(&d);
    // A mapping that mirrors either axis leaves a negative extent here and is refused; no mirrored
    // drawing is done.
    if (d.Width() <= 0 || d.Height() <= 0)
        return 0;
    const int dw = d.Width(), dh = d.Height();
    // Source rectangle in rows counted from the top of the picture.
    const int left = xSrc;
    // For a bottom-up bitmap ySrc counts from the bottom: height 100, ySrc 10 and 20 rows give top
    // = 70, that is rows 70 to 89.
    const int top = dib.topDown ? ySrc : dib.height - ySrc - srcHeight;

    const CRgn& clip = CDCAccess::CachedClip(*dc);
    CRect box;
    clip.GetRgnBox(box);
    CRect area;
    // Being wholly clipped counts as success, so the full row count is answered, as it is after
    // partial clipping.
    if (!area.IntersectRect(box, d))
        return dh;
    // Source column of each destination column of the drawn area; the
    // columns rise with x, so those inside the bitmap are one run [first, last).
    std::vector<int> columns(size_t(area.Width()));
    // Starts as an empty run (first at the right edge, last at the left); it stays empty when no
    // column falls inside the bitmap.
    int first = area.right, last = area.left;
    for (int x = area.left; x < area.right; ++x) {
        const int sx = left + SourceIndex(x - d.left, dw, srcWidth);
        columns[size_t(x - area.left)] = sx;
        if (sx >= 0 && sx < dib.width) {
            first = std::min(first, x);
            last = std::max(last, x + 1);
        }
    }
    if (first >= last)
        return dh;
    // One to one inside the bitmap: each column the next source column.
    const bool oneToOne = srcWidth == dw;
    const auto* base = static_cast<const uint8_t*>(bits);
    const bool ramp = dib.greyRamp;
    const uint32_t* colours = dib.colours;
    // Shifted so that cols is indexed by device x, like row.
    const int* cols = columns.data() - area.left;
    CDCAccess::ForEachSpan(*dc, clip, area, [&](uint32_t* row, int x0, int x1, int y) {
        const int sy = top + SourceIndex(y - d.top, dh, srcHeight);
        // Rows outside the bitmap leave the destination as it was, as columns outside [first,
        // last) do.
        if (sy < 0 || sy >= dib.height)
            return;
        x0 = std::max(x0, first);
        x1 = std::min(x1, last);
        // sy counts from the top of the picture, while a bottom-up bitmap stores its last row
        // first: with 100 rows, sy 0 is stored row 99.
        const uint8_t* s = base + size_t(dib.topDown ? sy : dib.height - 1 - sy) * dib.stride;
        if (dib.bitCount == 8 && oneToOne) {
            // Shifted so that from[x] is source column left + x - d.left, which needs no column
            // table.
            const uint8_t* from = s + (left - d.left);
            if (ramp)
                for (int x = x0; x < x1; ++x)
                    row[x] = 0xFF000000u | (uint32_t(from[x]) * 0x010101u);
            else
                for (int x = x0; x < x1; ++x)
                    row[x] = colours[from[x]];
        } else if (dib.bitCount == 8) {
            if (ramp) {
                int x = x0;
                // Four pixels a turn; the loop after it finishes the up to three left over.
                for (; x + 4 <= x1; x += 4) {
                    const uint32_t a = s[cols[x]], b = s[cols[x + 1]], c = s[cols[x + 2]], e = s[cols[x + 3]];
                    row[x] = 0xFF000000u | (a * 0x010101u);
                    row[x + 1] = 0xFF000000u | (b * 0x010101u);
                    row[x + 2] = 0xFF000000u | (c * 0x010101u);
                    row[x + 3] = 0xFF000000u | (e * 0x010101u);
                }
                for (; x < x1; ++x)
                    row[x] = 0xFF000000u | (uint32_t(s[cols[x]]) * 0x010101u);
            } else
                for (int x = x0; x < x1; ++x)
                    row[x] = colours[s[cols[x]]];
        } else {
            for (int x = x0; x < x1; ++x)
                row[x] = PixelAt(dib, s, cols[x]);
        }
    });
    CDCAccess::Changed(*dc, area);
    return dh;
}

int SetDIBitsToDevice(CDC* dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT scanLines, const void* bits, const void* info, UINT usage)
{
    if (!info)
        return 0;
    const auto* h = static_cast<const uint8_t*>(info);
    if (Read<uint32_t>(h) != 40)
        return 0;
    const int32_t rows = Read<int32_t>(h + 8);
    // Negated in 64 bits so that the smallest 32-bit height does not overflow.
    const uint32_t all = uint32_t(rows < 0 ? -int64_t(rows) : int64_t(rows));
    // Partial bands are refused, and the extents must fit the int parameters they are passed on
    // as.
    if (startScan != 0 || scanLines < all || width == 0 || height == 0 || width > 0x7FFFFFFF ||
        height > 0x7FFFFFFF)
        return 0;
    // Equal source and destination extents are passed. The row count it answers only tells success
    // from failure; the caller gets the bitmap's full height in scan lines.
    return StretchDIBits(dc, xDest, yDest, int(width), int(height), xSrc, ySrc, int(width), int(height), bits, info,
                         usage, SRCCOPY) != 0
               ? int(all)
               : 0;
}
