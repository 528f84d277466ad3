#pragma once
// CIntBuffer: a width x height matrix of 32-bit ints in one movable memory
// block, row by row without gaps, int (x, y) at x + y x width, zero-filled
// when made. Rows and columns are read and written while it is locked.
#include "platform/core/GlobalMemory.h"

#include <cstdint>

class CIntBuffer
{
public:
    CIntBuffer() = default;
    // A zero-filled buffer; no block when the allocation fails (test HasBlock).
    CIntBuffer(uint16_t width, uint16_t height);
    ~CIntBuffer();
    CIntBuffer(const CIntBuffer&) = delete;
    CIntBuffer& operator=(const CIntBuffer&) = delete;

    // Unlocks and frees a previous block, then makes a new zero-filled one;
    // true when it was allocated.
    bool Create(uint16_t width, uint16_t height);
    // Locks the block and keeps the address; false without a block.
    bool Lock();
    void Unlock();
    bool HasBlock() const { return !m_hBlock.IsNull(); }
    bool IsLocked() const { return m_pData != nullptr; }
    uint16_t GetWidth() const { return m_nWidth; }
    uint16_t GetHeight() const { return m_nHeight; }
    int32_t* GetData() const { return m_pData; }

    // Runs of count ints from (x, y) rightwards (rows) or downwards
    // (columns). The buffer must be locked; a run that does not lie inside
    // the buffer is not touched.
    void GetRow(int x, int y, int count, int32_t* out) const;
    void PutRow(int x, int y, int count, const int32_t* in);
    void GetColumn(int x, int y, int count, int32_t* out) const;
    void PutColumn(int x, int y, int count, const int32_t* in);
    // Sets the points of the four-connected line from (x0, y0) to (x1, y1).
    void DrawLine(int x0, int y0, int x1, int y1, int32_t value);
    // Sets every int to value.
    void Fill(int32_t value);

private:
    bool RunInside(int x, int y, int count, bool alongRow) const;

    CGlobalMemory m_hBlock;
    int32_t* m_pData = nullptr;
    uint16_t m_nWidth = 0;
    uint16_t m_nHeight = 0;
};

// In place: entry i becomes the median of entries i - 1, i, i + 1 (compared
// as unsigned), entry 0 the smaller of the first two, the last entry the
// smaller of the last two. Nothing for count < 3.
void MedianFilter3(int count, int32_t* values);
// Changes the first count ints into n ints in place (values has room for
// max(count, n)): shrinking picks, growing spreads and fills linearly.
// Nothing when count < 2, n < 2 or count = n.
void ResampleArray(int count, int n, int32_t* values);

// The points of the four-connected line from (x0, y0) to (x1, y1), in order.
template <class Visit>
void ForEachLinePoint(int x0, int y0, int x1, int y1, Visit visit)
{
    const int dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const int dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int sx = x1 > x0 ? 1 : -1;
    const int sy = y1 > y0 ? 1 : -1;
    int e = dy - dx;
    int x = x0, y = y0;
    for (int i = 0; i <= dx + dy; ++i) {
        visit(x, y);
        if (e > 0) {
            y += sy;
            e -= 2 * dx;
        } else {
            x += sx;
            e += 2 * dy;
        }
    }
}
