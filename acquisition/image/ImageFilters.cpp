// The image filters of CFilter on integer rows.
#include "acquisition/image/ImageFilters.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"

#include <memory>

#include <algorithm>
#include <vector>

namespace {

// The kernels on three rows, each at the column left of the centre; values
// compared and summed as unsigned.
int32_t Min3x3(const int32_t* rows[3])
{
    // Starts at the largest unsigned value so that the first sample replaces it. A negative
    // int32_t reads as a huge number here, so it never wins over a non-negative one.
    uint32_t m = UINT32_MAX;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m = std::min(m, uint32_t(rows[r][c]));
    return int32_t(m);
}

int32_t Max3x3(const int32_t* rows[3])
{
    uint32_t m = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m = std::max(m, uint32_t(rows[r][c]));
    return int32_t(m);
}

// The sum wraps at 32 bits; nine 16-bit samples reach at most 9 * 65535 = 589815, far below that.
uint32_t Sum3x3(const int32_t* rows[3])
{
    uint32_t s = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            s += uint32_t(rows[r][c]);
    return s;
}

// Row access of an int buffer (locked by the pass).
struct BufferRows
{
    // Held by reference, so passing this adapter by value to Pass3x3 still reads and writes the
    // caller's buffer.
    CIntBuffer& buffer;
    void Get(int x, int y, int count, int32_t* out) { buffer.GetRow(x, y, count, out); }
    void Put(int x, int y, int count, const int32_t* in) { buffer.PutRow(x, y, count, in); }
};

// The three-by-three scheme: rows y0 + 1 .. y1 - 1 are filtered from the
// rows as they were before the pass; the row below the last one is itself.
template <class Rows, class Kernel>
void Pass3x3(Rows rows, int x0, int y0, int x1, int y1, Kernel kernel, bool keepEnds)
{
    const int w = x1 - x0;
    // x1 and y1 are exclusive. With fewer than three columns or rows there is no full
    // neighbourhood and nothing is changed.
    if (w < 3 || y1 - y0 < 3)
        return;
    std::vector<int32_t> a(static_cast<size_t>(w)), b(static_cast<size_t>(w)), c(static_cast<size_t>(w)),
        out(static_cast<size_t>(w));
    int32_t* above = a.data();
    int32_t* own = b.data();
    int32_t* below = c.data();
    rows.Get(x0, y0, w, above);
    rows.Get(x0, y0 + 1, w, own);
    rows.Get(x0, std::min(y0 + 2, y1 - 1), w, below);
    // Row y0 serves only as a neighbour and is never written. For y0 = 0 and y1 = 5, rows 1 to 4
    // are rewritten, and row 4 uses its own old values as the row below.
    for (int i = y0 + 1; i <= y1 - 1; ++i) {
        for (int col = 1; col <= w - 2; ++col) {
            const int32_t* three[3] = {above + col - 1, own + col - 1, below + col - 1};
            out[size_t(col)] = kernel(three);
        }
        // The kernel needs a column on both sides, so the two end columns are either kept as they
        // were or copied from the filtered column next to them.
        if (keepEnds) {
            out[0] = own[0];
            out[size_t(w - 1)] = own[w - 1];
        } else {
            out[0] = out[1];
            out[size_t(w - 1)] = out[size_t(w - 2)];
        }
        rows.Put(x0, i, w, out.data());
        int32_t* reuse = above;
        // Row i is already overwritten, but the row fetched here lies below it and still holds old
        // values; own keeps the old copy of row i for the next step. After the last row the fetch
        // rereads that row and the result is not used.
        rows.Get(x0, std::min(i + 2, y1 - 1), w, reuse);
        // The three buffers rotate by pointer, so each step reads one new row and copies none.
        above = own;
        own = below;
        below = reuse;
    }
}

// Row access of an open image.
struct ImageRows
{
    CDibOpen& image;
    void Get(int x, int y, int count, int32_t* out) { image.GetRow(x, y, count, out); }
    void Put(int x, int y, int count, const int32_t* in) { image.PutRow(x, y, count, in); }
};

template <class Kernel>
void ImagePass(CDibOpen& image, int x0, int y0, int x1, int y1, Kernel kernel)
{
    // Clips the rectangle to the image, since Pass3x3 does no bounds checks of its own. The image
    // must already be open.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min<int>(x1, image.GetWidth());
    y1 = std::min<int>(y1, image.GetHeight());
    Pass3x3(ImageRows{image}, x0, y0, x1, y1, kernel, false);
}

template <class Kernel>
void BufferPass(CIntBuffer& buffer, int x0, int y0, int x1, int y1, Kernel kernel, bool keepEnds)
{
    // The buffer stays locked on return, so unlocking is left to the caller.
    if (!buffer.Lock())
        return;
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min<int>(x1, buffer.GetWidth());
    y1 = std::min<int>(y1, buffer.GetHeight());
    Pass3x3(BufferRows{buffer}, x0, y0, x1, y1, kernel, keepEnds);
}

// Each value replaced by pick() of itself and its neighbours (two at the ends).
template <class Pick>
void Running3(int count, uint32_t* values, Pick pick)
{
    if (count < 2 || !values)
        return;
    // Works from a copy so that a replaced value does not feed into its right neighbour. With the
    // minimum, 5, 1, 7, 8 becomes 1, 1, 1, 7.
    const std::vector<uint32_t> old(values, values + count);
    for (int i = 0; i < count; ++i) {
        uint32_t m = old[size_t(i)];
        if (i > 0)
            m = pick(m, old[size_t(i - 1)]);
        if (i + 1 < count)
            m = pick(m, old[size_t(i + 1)]);
        values[i] = m;
    }
}

} // namespace

int32_t CFilter::WeightedMean3x3(const int32_t* rows[3], bool strong)
{
    const uint32_t centre = uint32_t(rows[1][1]);
    const uint32_t direct = uint32_t(rows[0][1]) + uint32_t(rows[2][1]) + uint32_t(rows[1][0]) + uint32_t(rows[1][2]);
    const uint32_t diagonal = uint32_t(rows[0][0]) + uint32_t(rows[0][2]) + uint32_t(rows[2][0]) + uint32_t(rows[2][2]);
    // The divisors are the sums of the weights, 50 + 4 * 2 + 4 = 62 and 75 + 4 * 2 + 4 = 87, so a
    // flat area keeps its value. A centre of 100 among zeros gives 80 when strong and 86
    // otherwise, fractions being dropped.
    if (strong)
        return int32_t((50 * centre + 2 * direct + diagonal) / 62);
    // Only the weaker smoothing leaves a centre of 65535 or more unchanged, so a 16-bit sample at
    // its maximum is not pulled down by its neighbours.
    if (centre > 65534)
        return int32_t(centre);
    return int32_t((75 * centre + 2 * direct + diagonal) / 87);
}

int32_t CFilter::EqualMean3x3(const int32_t* rows[3]) { return int32_t(Sum3x3(rows) / 9); }

void CFilter::Erode3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    BufferPass(buffer, x0, y0, x1, y1, Min3x3, false);
}

void CFilter::Dilate3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    BufferPass(buffer, x0, y0, x1, y1, Max3x3, false);
}

void CFilter::Mean3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    // Unlike the erosion and dilation, the mean keeps the end columns of each row as they are.
    BufferPass(buffer, x0, y0, x1, y1, EqualMean3x3, true);
}

void CFilter::Erode3x3(CDibOpen& image, int x0, int y0, int x1, int y1)
{
    ImagePass(image, x0, y0, x1, y1, Min3x3);
}

void CFilter::Dilate3x3(CDibOpen& image, int x0, int y0, int x1, int y1)
{
    ImagePass(image, x0, y0, x1, y1, Max3x3);
}

// Returns 0 when the image cannot be opened and 1 otherwise, even if the clipped rectangle was too
// small for the pass to change anything.
int CFilter::SmoothWeighted(CDib* image, int x0, int y0, int x1, int y1, bool strong)
{
    CDibOpen open(image, false);
    if (!open.Open())
        return 0;
    ImagePass(open, x0, y0, x1, y1, [strong](const int32_t* rows[3]) { return WeightedMean3x3(rows, strong); });
    open.Close();
    return 1;
}

int CFilter::SmoothEqual(CDib* image, int x0, int y0, int x1, int y1)
{
    CDibOpen open(image, false);
    if (!open.Open())
        return 0;
    ImagePass(open, x0, y0, x1, y1, EqualMean3x3);
    open.Close();
    return 1;
}

// Replaces image samples by image minus buffer, stopping at 0: 100 over a background of 30 gives
// 70, 30 over 100 gives 0. bx1 and by1 are exclusive, and the rectangles are not clipped here.
void CFilter::SubtractBuffer(CIntBuffer& buffer, int bx, int by, int bx1, int by1, CDibOpen& image, int ix, int iy)
{
    const int w = bx1 - bx;
    if (w <= 0 || !buffer.Lock())
        return;
    std::vector<int32_t> b(static_cast<size_t>(w)), v(static_cast<size_t>(w));
    for (int r = 0; r < by1 - by; ++r) {
        buffer.GetRow(bx, by + r, w, b.data());
        image.GetRow(ix, iy + r, w, v.data());
        for (int i = 0; i < w; ++i)
            v[size_t(i)] = uint32_t(b[size_t(i)]) < uint32_t(v[size_t(i)]) ? v[size_t(i)] - b[size_t(i)] : 0;
        image.PutRow(ix, iy + r, w, v.data());
    }
}

void CFilter::SubtractInRect(CIntBuffer& buffer, CDibOpen& image, int x0, int y0, int x1, int y1, int innerX0,
                             int innerY0, int innerX1, int innerY1)
{
    const int w = x1 - x0;
    if (w <= 0 || !buffer.Lock())
        return;
    std::vector<int32_t> b(static_cast<size_t>(w)), v(static_cast<size_t>(w));
    for (int y = y0; y < y1; ++y) {
        // Buffer position (0, 0) corresponds to image position (x0, y0).
        buffer.GetRow(0, y - y0, w, b.data());
        if (y >= innerY0 && y <= innerY1) {
            image.GetRow(x0, y, w, v.data());
            for (int i = 0; i < w; ++i) {
                const int x = x0 + i;
                // Inside the inner rectangle the result is buffer minus image, not below 0;
                // elsewhere the buffer's value goes into the image unchanged. Row innerY1 still
                // counts as inside, column innerX1 does not.
                if (x >= innerX0 && x < innerX1)
                    b[size_t(i)] = uint32_t(v[size_t(i)]) < uint32_t(b[size_t(i)]) ? b[size_t(i)] - v[size_t(i)] : 0;
            }
        }
        image.PutRow(x0, y, w, b.data());
    }
}

int CFilter::RemoveBackgroundTopHat(CDib* image, int, int, int, int, int x0, int y0, int x1, int y1, int passes)
{
    if (passes == 0)
        return 0;
    CDibOpen open(image, false);
    if (!open.Open())
        return 0;
    const int w = x1 - x0 + 1;
    // The buffer takes 16-bit dimensions, so a larger size would be cut off by the casts below;
    // 65536 would become 0.
    if (w <= 0 || y1 < 0 || w > 0xFFFF || y1 + 1 > 0xFFFF)
        return 0;
    // The buffer covers image rows 0 to y1, not just y0 to y1, so buffer and image row numbers
    // agree and only columns are shifted by x0.
    CIntBuffer buffer(uint16_t(w), uint16_t(y1 + 1));
    if (!buffer.Lock() || !open.CopyToIntBufferAt(buffer, x0, 0, x1, y1, 0, 0))
        return 0;
    // Erosion must come first: n passes wipe out bright features up to 2 * n pixels wide, and the
    // equally many dilations bring wider ones back to size. What is left is the background, so the
    // narrow features survive the subtraction.
    for (int i = 0; i < passes; ++i)
        Erode3x3Buffer(buffer, 0, 0, x1 - x0, y1);
    for (int i = 0; i < passes; ++i)
        Dilate3x3Buffer(buffer, 0, 0, x1 - x0, y1);
    // Smoothing can lift the background above the image in places, which the subtraction turns
    // into 0.
    Mean3x3Buffer(buffer, 0, 0, x1 - x0, y1);
    SubtractBuffer(buffer, 0, y0, x1 - x0, y1, open, x0, y0);
    buffer.Unlock();
    open.Close();
    return 1;
}

void CFilter::RunningMinimum3(int count, uint32_t* values)
{
    Running3(count, values, [](uint32_t a, uint32_t b) { return std::min(a, b); });
}

void CFilter::RunningMaximum3(int count, uint32_t* values)
{
    Running3(count, values, [](uint32_t a, uint32_t b) { return std::max(a, b); });
}

void CFilter::TopHatProfile(std::vector<uint32_t>& profile, int passes)
{
    // The same opening in one dimension, on a copy because the original is needed for the
    // subtraction. With one pass, 10, 10, 50, 10, 10 opens to all 10 and leaves 0, 0, 40, 0, 0.
    // With no passes the copy equals the profile and the result is all 0.
    std::vector<uint32_t> opened(profile);
    const int count = int(opened.size());
    for (int i = 0; i < passes; ++i)
        RunningMinimum3(count, opened.data());
    for (int i = 0; i < passes; ++i)
        RunningMaximum3(count, opened.data());
    for (size_t j = 0; j < profile.size(); ++j)
        profile[j] = opened[j] < profile[j] ? profile[j] - opened[j] : 0;
}

void SmoothProfile(std::vector<uint32_t>& profile, int halfWidth)
{
    const int count = int(profile.size());
    if (count == 0 || halfWidth < 0)
        return;
    // Averages are taken from the old values, so points already smoothed do not influence later
    // ones.
    const std::vector<uint32_t> old(profile);
    for (int j = 0; j < count; ++j) {
        // The window shrinks at the ends and the divisor follows it. For halfWidth 1, the values
        // 3, 6, 12 become 9 / 2 = 4, 21 / 3 = 7 and 18 / 2 = 9.
        const int from = std::max(0, j - halfWidth);
        const int to = std::min(count - 1, j + halfWidth);
        // Summed in 64 bits because a few large 32-bit values would already overflow a 32-bit sum.
        uint64_t sum = 0;
        for (int k = from; k <= to; ++k)
            sum += old[size_t(k)];
        profile[size_t(j)] = uint32_t(sum / uint64_t(to - from + 1));
    }
}
