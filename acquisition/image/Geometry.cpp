// Geometric operations of the image buffer: quarter turns, rotation by any
// angle, mirroring, cropping, pasting with or without scaling, resizing,
// resampling with a gain and overlays.
//
// Coordinates are (column, row) with row 0 at the top of the picture; the
// bitmap stores its bottom row first. Every operation that builds a new block
// releases the old one once and keeps the old block on failure, unless it
// says otherwise.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/RowKernels.h"
#include "platform/core/BitmapHeaders.h"
#include "platform/messages/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using namespace oz::dib;

namespace {

// A locked packed DIB block given as a source.
class BlockView
{
public:
    // A caller must test ok() before using any other accessor: it is true only when the block
    // locked, its layout parsed and its depth is 8, 16 or 24 bits. The const_cast is there because
    // locking takes a non-const block; whether the pixels stay unchanged depends on the caller,
    // and CropFrom does write through row().
    explicit BlockView(const CGlobalMemory& block) : m_block(const_cast<CGlobalMemory&>(block))
    {
        if (m_block.IsNull())
            return;
        m_base = m_block.Lock();
        if (m_base && GetLayout(m_base, m_block.Size(), m_layout))
            m_ok = m_layout.bitCount == 8 || m_layout.bitCount == 16 || m_layout.bitCount == 24;
    }
    ~BlockView()
    {
        // Tied to m_base and not to m_ok: a block that locked but has an unusable layout still
        // holds its lock and must give it back here.
        if (m_base)
            m_block.Unlock();
    }
    // A copy would unlock the same block a second time when it is destroyed.
    BlockView(const BlockView&) = delete;
    BlockView& operator=(const BlockView&) = delete;

    bool ok() const { return m_ok; }
    uint8_t* base() const { return m_base; }
    const Layout& layout() const { return m_layout; }
    uint8_t* bits() const { return m_base + m_layout.bitsOffset; }
    // Picture row y counted from the top, found from the far end of the block. With 100 rows, row
    // 0 lies 99 strides past the start of the bits and row 99 lies at the start. y is not checked,
    // so callers keep it within 0..height - 1.
    uint8_t* row(int y) const { return bits() + size_t(m_layout.height - 1 - y) * m_layout.stride; }
    int width() const { return m_layout.width; }
    int height() const { return m_layout.height; }
    int bpp() const { return m_layout.bpp; }
    size_t stride() const { return m_layout.stride; }

private:
    CGlobalMemory& m_block;
    uint8_t* m_base = nullptr;
    Layout m_layout;
    bool m_ok = false;
};

// trunc toward zero into 64 bits; NaN gives 0, out of range saturates.
int64_t Trunc64Safe(double v)
{
    // NaN is the one value that differs from itself.
    if (!(v == v))
        return 0;
    // The limit lies just under 2^63 (about 9.223e18), so the cast at the end only sees values an
    // int64_t can hold; converting a larger double would be undefined.
    if (v >= 9.2e18)
        return INT64_MAX;
    if (v <= -9.2e18)
        return INT64_MIN;
    return int64_t(v);
}

// The full-scale byte of a block: the low byte of its header's full scale.
uint8_t FullScaleByte(const uint8_t* header) { return uint8_t(DIBFullScale(header)); }

// A new block: the header part (header and colour table) of an image with a
// new width and height; the bits are left zero or filled with fill, or left
// as they come (unfilled) for a caller that writes every byte of them.
CGlobalMemory NewBlockLike(const uint8_t* base, const Layout& l, int width, int height, bool fill, uint8_t fillByte,
                           bool setImageSize, bool unfilled = false)
{
    const size_t stride = StrideFor(l.bitCount, width);
    const uint64_t bytes = uint64_t(l.bitsOffset) + uint64_t(stride) * uint64_t(height);
    // The size is summed in 64 bits so that a large width times height cannot wrap before it is
    // held against the 2 GB limit. Callers see a refused size and a failed allocation alike, as a
    // null block.
    if (width < 0 || height < 0 || bytes > (uint64_t(1) << 31))
        return {};
    // A request for a fill wins over unfilled. A caller passing unfilled must write the pixels
    // itself, since they start with whatever the memory held.
    CGlobalMemory block =
        unfilled && !fill ? CGlobalMemory::AllocUnfilled(size_t(bytes)) : CGlobalMemory::Alloc(size_t(bytes));
    if (!block)
        return {};
    CGlobalLock lock(block);
    if (!lock.data())
        return {};
    std::memcpy(lock.data(), base, l.bitsOffset);
    // The copied header still describes the source's size, so the new width and height go in here.
    // Offset 20 is the image size field of a BITMAPINFOHEADER; it is only brought up to date when
    // the caller asks for it, otherwise the copied value stays.
    if (!l.core) {
        SetDIBWidth(lock.data(), width);
        SetDIBHeight(lock.data(), height);
        if (setImageSize)
            Wr32(lock.data() + 20, uint32_t(stride * size_t(height)));
    }
    if (fill)
        std::memset(lock.data() + l.bitsOffset, fillByte, stride * size_t(height));
    return block;
}

// Picture row y of a block held by a lock (bottom-up rows).
uint8_t* RowOf(uint8_t* base, const Layout& l, int width, int height, int y)
{
    // Width and height are passed in and not read from l, because l describes the block the header
    // was copied from. QuarterTurn, for example, passes the source layout with h and w exchanged.
    return base + l.bitsOffset + size_t(height - 1 - y) * StrideFor(l.bitCount, width);
}

// The distance between a stored 16-bit word and its level. A 10-bit level of 1023 is stored as
// 1023 << 6 = 65472 and read back by shifting right by 6. Without a depth flag the word is the
// level.
int LevelShift16(const CBaseDib& dib)
{
    return dib.Is10Bit() ? 6 : dib.Is12Bit() ? 4 : dib.Is14Bit() ? 2 : 0;
}

// Builds a block with width and height exchanged and moves each pixel as whole bytes, so the depth
// does not matter. Clockwise, the pixel at column c, row r goes to column h - 1 - r, row c. In a 3
// x 2 picture the top left pixel (0, 0) lands at (1, 0), the top right corner of the 2 x 3 result.
bool QuarterTurn(CBaseDib& dib, bool clockwise)
{
    CGlobalMemory turned;
    {
        Locked src(dib);
        if (!src.ok())
            return false;
        const Layout& l = src.layout();
        const int w = src.width(), h = src.height(), b = src.bpp();
        turned = NewBlockLike(src.base(), l, h, w, false, 0, true);
        if (!turned)
            return false;
        CGlobalLock to(turned);
        for (int r = 0; r < h; ++r) {
            const uint8_t* s = src.row(r);
            for (int c = 0; c < w; ++c) {
                const int nc = clockwise ? h - 1 - r : r;
                const int nr = clockwise ? c : w - 1 - c;
                std::memcpy(RowOf(to.data(), l, h, w, nr) + size_t(nc) * size_t(b), s + size_t(c) * size_t(b),
                            size_t(b));
            }
        }
    }
    // Done after the inner scope has ended, so the old block is no longer locked when it is
    // replaced.
    dib.SetHandle(std::move(turned));
    return true;
}

// Reads and writes a pixel of a resampled line: bytes, levels of 16-bit
// samples (by the depth's shift) or packed 24-bit numbers.
int64_t LineRead(const uint8_t* p, int b, int shift)
{
    if (b == 1)
        return p[0];
    if (b == 2)
        return int64_t(Rd16(p) >> shift);
    return int64_t(ReadSample24(p));
}

void LineWrite(uint8_t* p, int b, int shift, int64_t v)
{
    if (b == 1)
        p[0] = uint8_t(v);
    else if (b == 2)
        Wr16(p, uint16_t(uint32_t(v) << shift));
    else
        WriteSample24(p, uint32_t(v));
}

// The source (sW x sH) resampled to tw x th pixels with ResampleLine: rows
// first, then columns. Rows of the result top first, tw x b bytes each.
std::vector<uint8_t> ScaleByLines(const CBaseDib& dib, const BlockView& src, int tw, int th)
{
    const int sw = src.width(), sh = src.height(), b = src.bpp();
    std::vector<uint8_t> rows(size_t(sh) * size_t(tw) * size_t(b), 0);
    // ResampleLine works in place, reading sw pixels and leaving tw in the same buffer, so the
    // line must hold the longer of the two.
    std::vector<uint8_t> line(size_t(std::max(sw, tw)) * size_t(b), 0);
    for (int r = 0; r < sh; ++r) {
        // Clearing matters when ResampleLine declines to work, as it does for a source one pixel
        // wide: the result is then that pixel followed by zeros, not remains of the previous row.
        std::fill(line.begin(), line.end(), 0);
        std::memcpy(line.data(), src.row(r), size_t(sw) * size_t(b));
        // The call goes through dib, the target image, because its depth flags give the shift for
        // 16-bit samples; the source block carries no such flags of its own here.
        dib.ResampleLine(sw, tw, line.data(), b);
        std::memcpy(&rows[size_t(r) * size_t(tw) * size_t(b)], line.data(), size_t(tw) * size_t(b));
    }
    std::vector<uint8_t> out(size_t(th) * size_t(tw) * size_t(b), 0);
    std::vector<uint8_t> column(size_t(std::max(sh, th)) * size_t(b), 0);
    for (int x = 0; x < tw; ++x) {
        std::fill(column.begin(), column.end(), 0);
        for (int r = 0; r < sh; ++r)
            std::memcpy(&column[size_t(r) * size_t(b)], &rows[(size_t(r) * size_t(tw) + size_t(x)) * size_t(b)],
                        size_t(b));
        // Columns are resampled from the rows already brought to the new width, so each pass
        // handles one direction and the second costs tw calls and not sw.
        dib.ResampleLine(sh, th, column.data(), b);
        for (int r = 0; r < th; ++r)
            std::memcpy(&out[(size_t(r) * size_t(tw) + size_t(x)) * size_t(b)], &column[size_t(r) * size_t(b)],
                        size_t(b));
    }
    return out;
}

// The scaled paste: the source resampled into the inclusive rectangle
// x0..x1 by y0..y1; the image grows to reach the rectangle; uncovered new
// pixels take the source's full-scale byte.
void PasteScaledInto(CBaseDib& dib, const CGlobalMemory& source, int x0, int y0, int x1, int y1)
{
    CGlobalMemory result;
    {
        BlockView src(source);
        Locked self(dib);
        // Both depths must agree because pixels are copied as raw bytes of b each. All early
        // returns leave the image with its old block.
        if (!src.ok() || !self.ok() || src.layout().bitCount != self.layout().bitCount)
            return;
        const int tw = x1 - x0 + 1, th = y1 - y0 + 1;
        if (tw <= 0 || th <= 0)
            return;
        const int w = self.width(), h = self.height(), b = self.bpp();
        // tw + x0 equals x1 + 1, so the image grows exactly to the rectangle's far edge and never
        // shrinks. A 100 wide image with x0 = 80 and x1 = 119 becomes 120 wide; with x1 = 90 it
        // stays at 100.
        const int nw = w < tw + x0 ? x1 + 1 : w;
        const int nh = h < th + y0 ? y1 + 1 : h;
        result = NewBlockLike(self.base(), self.layout(), nw, nh, true, FullScaleByte(src.base()), false);
        if (!result)
            return;
        const std::vector<uint8_t> scaled = ScaleByLines(dib, src, tw, th);
        CGlobalLock to(result);
        const Layout& l = self.layout();
        for (int r = 0; r < h && r < nh; ++r)
            std::memcpy(RowOf(to.data(), l, nw, nh, r), self.row(r), std::min(self.stride(), StrideFor(l.bitCount, nw)));
        for (int r = 0; r < th; ++r) {
            const int y = y0 + r;
            if (y < 0 || y >= nh)
                continue;
            uint8_t* d = RowOf(to.data(), l, nw, nh, y);
            for (int c = 0; c < tw; ++c) {
                const int x = x0 + c;
                // A rectangle starting left of the picture is cut and not shifted: with x0 = -5
                // the first five scaled columns are dropped. The image does not grow to the left
                // or the top.
                if (x >= 0 && x < nw)
                    std::memcpy(d + size_t(x) * size_t(b), &scaled[(size_t(r) * size_t(tw) + size_t(c)) * size_t(b)],
                                size_t(b));
            }
        }
    }
    dib.SetHandle(std::move(result));
}

// Value at position x on the line through (x1, y1) and (x2, y2). BlendRegion passes columns as the
// y arguments and rows as the x arguments to find where a slanted edge crosses a row. Equal
// positions have no slope and give the mean of the two values.
int InterpolateX(int y1, int x1, int y2, int x2, int x)
{
    if (x1 == x2)
        return (y1 + y2) / 2;
    // Truncated toward zero and not limited to the segment, so a position beyond either end
    // follows the line further. From 10 at row 0 to 20 at row 40, row 10 gives 12.5 and so 12.
    return int(double(y1) + double(y2 - y1) * double(x - x1) / double(x2 - x1));
}

// The levels that a pixel written with SetPixelValue can hold: a 16-bit
// image without a depth flag is written as a 12-bit one (4096 levels).
int LevelsOf(const CBaseDib& dib)
{
    // The image's own level count wins whenever it is above zero; the depth only decides for
    // images that report none.
    const int levels = dib.GetNumLevels();
    if (levels > 0)
        return levels;
    const int bits = dib.GetBitCount();
    return bits == 24 ? 16777216 : bits == 16 ? 4096 : 65536;
}

} // namespace

// ---------------------------------------------------------------- kernels

double CBaseDib::CubicWeight(double t)
{
    // The Catmull-Rom cubic, 1 at distance 0 and 0 at distances 1 and 2, so a position exactly on
    // a pixel returns that pixel. Halfway between two pixels the four weights are -0.0625, 0.5625,
    // 0.5625 and -0.0625, which add up to 1.
    const double a = std::abs(t);
    if (a < 1)
        return 1.5 * a * a * a - 2.5 * a * a + 1;
    if (a < 2)
        return -0.5 * a * a * a + 2.5 * a * a - 4 * a + 2;
    return 0;
}

namespace {

// The two samplers over any source of levels: at(column, row) gives the level
// with both indices clamped to the image.
template <class At>
long double BilinearClampedLong(double x, double y, int width, int height, const At& at)
{
    // The indices are held to a little beyond the image before they become ints, so that adding 1
    // cannot overflow; at() then clamps them to real pixels.
    const double tx = std::trunc(x), ty = std::trunc(y);
    const int i = ClampToInt(tx, -2, width + 1), j = ClampToInt(ty, -2, height + 1);
    // Truncation moves a negative coordinate toward zero, which would make its fraction negative.
    // Holding it at 0 stops extrapolation: x = -0.4 gives column 0 with fraction 0, the edge pixel
    // itself.
    const long double fx = std::max(0.0L, (long double)x - (long double)tx);
    const long double fy = std::max(0.0L, (long double)y - (long double)ty);
    const long double a = (long double)at(i, j), b = (long double)at(i + 1, j);
    const long double c = (long double)at(i + 1, j + 1), d = (long double)at(i, j + 1);
    const long double top = a + fx * (b - a);
    return top + fy * ((d + fx * (c - d)) - top);
}

template <class At>
double BilinearClampedT(double x, double y, int width, int height, const At& at)
{
    return double(BilinearClampedLong(x, y, width, height, at));
}

template <class At>
double BicubicT(double x, double y, int width, int height, const At& at)
{
    const double fx = std::floor(x), fy = std::floor(y);
    // The cubic needs one pixel before and two after the base pixel, so the base must lie in
    // 1..width - 3. At width 8 these are columns 1 to 5; everything nearer the edge falls back to
    // the bilinear sample. Written as a negation so that a NaN takes the fallback too.
    if (!(fx > 0 && fx <= width - 3 && fy > 0 && fy <= height - 3))
        return BilinearClampedT(x, y, width, height, at);
    const int cx = int(fx), cy = int(fy);
    double wx[4];
    for (int k = 0; k < 4; ++k)
        wx[k] = CBaseDib::CubicWeight(x - (cx - 1 + k));
    double sum = 0;
    for (int r = cy - 1; r <= cy + 2; ++r) {
        const double wy = CBaseDib::CubicWeight(y - r);
        // Two of the weights can be negative, so the sum can leave the range of its samples: 0,
        // 100, 100, 0 taken halfway gives 112.5. Callers must limit the result before storing it.
        for (int k = 0; k < 4; ++k)
            sum += double(at(cx - 1 + k, r)) * wx[k] * wy;
    }
    return sum;
}

// The blended value of a source sample f above 0: offset (the offset alone
// where that goes below 0), held under the target's levels, inverted against
// the source's, never below 0.
int BlendedValue(int64_t f, int offset, int myLevels, int sourceLevels, bool invert)
{
    // With 256 levels on both sides, f = 200 and offset 20 give 220, or 36 when inverted. Offset
    // 100 gives 300, which is held at 255 and becomes 1 when inverted. The upper limit must come
    // before the inversion, which relies on a value within the levels.
    int64_t v = f + offset;
    if (v < 0)
        v = offset;
    v = std::min<int64_t>(v, myLevels - 1);
    if (invert)
        v = sourceLevels - v;
    return int(std::max<int64_t>(v, 0));
}

} // namespace

// Runs the shared bilinear code over raw bits, with SampleAtClamped supplying each level. Missing
// bits, an empty image or a coordinate that is not finite give 0 before any index is derived from
// them.
double CBaseDib::SampleBilinearClamped(double x, double y, const uint8_t* bits, int width, int height,
                                       int bytesPerPixel, int stride) const
{
    if (!bits || width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    return BilinearClampedT(x, y, width, height, [&](int c, int r) {
        return SampleAtClamped(c, r, bits, width, height, bytesPerPixel, stride);
    });
}

// Has the same guards as the bilinear version and hands over to it near the edges through
// BicubicT, so a caller can sample any finite position.
double CBaseDib::SampleBicubic(double x, double y, const uint8_t* bits, int width, int height, int bytesPerPixel,
                               int stride) const
{
    if (!bits || width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    return BicubicT(x, y, width, height, [&](int c, int r) {
        return SampleAtClamped(c, r, bits, width, height, bytesPerPixel, stride);
    });
}

// ---------------------------------------------------------------- quarter turns and flips

bool CBaseDib::Rotate90() { return QuarterTurn(*this, true); }

// The exact inverse of Rotate90: the pixel sent to column h - 1 - r, row c comes back to column c,
// row r. The two calls together cost two new blocks but lose no pixel values.
bool CBaseDib::Rotate90Back() { return QuarterTurn(*this, false); }

// Exchanges whole stored rows, padding included, from the outside in. It needs no picture order,
// since mirroring stored rows mirrors picture rows as well. With 5 rows it swaps 0 with 4 and 1
// with 3; the middle row stays.
bool CBaseDib::FlipVertical()
{
    Locked lock(*this);
    if (!lock.ok())
        return false;
    const int h = lock.height();
    std::vector<uint8_t> tmp(lock.stride());
    for (int m = 0; m < h / 2; ++m) {
        uint8_t* a = lock.memRow(m);
        uint8_t* b = lock.memRow(h - 1 - m);
        std::memcpy(tmp.data(), a, lock.stride());
        std::memcpy(a, b, lock.stride());
        std::memcpy(b, tmp.data(), lock.stride());
    }
    return true;
}

// Builds each row reversed in a buffer and copies it back, moving pixels as units of b bytes so
// that the byte order inside a 16- or 24-bit sample is kept.
bool CBaseDib::FlipHorizontal()
{
    Locked lock(*this);
    if (!lock.ok())
        return false;
    const int w = lock.width(), b = lock.bpp();
    std::vector<uint8_t> tmp(lock.stride());
    for (int m = 0; m < lock.height(); ++m) {
        uint8_t* row = lock.memRow(m);
        std::fill(tmp.begin(), tmp.end(), 0);   // the padding is not kept
        for (int x = 0; x < w; ++x)
            std::memcpy(&tmp[size_t(w - 1 - x) * size_t(b)], row + size_t(x) * size_t(b), size_t(b));
        std::memcpy(row, tmp.data(), lock.stride());
    }
    return true;
}

// ---------------------------------------------------------------- rotation by an angle

namespace {

// RotateBy for 8- and 16-bit images of at least 2 x 2 pixels: the same
// double steps per pixel as the general loop (c x and s x once per column,
// s y and c y once per row, summed in the same order), with BilinearAt and
// the sample access written out for the image's depth (shift: the
// sample shift of ReadSample and SetPixelValue); 16-bit rows go to the row
// kernel, which takes the same steps in lanes.
void RotateRows(uint8_t* to, const Layout& l, int nw, int nh, int dx, int dy, double c, double s,
                const Locked& src, int level, int shift)
{
    const int w = src.width(), h = src.height(), b = src.bpp();
    const double cx = w / 2.0, cy = h / 2.0;
    std::vector<double> cosX(static_cast<size_t>(nw)), sinX(static_cast<size_t>(nw));
    for (int X = 0; X < nw; ++X) {
        // Positions are taken relative to the source's centre, after removing the margin dx by
        // which the new picture is wider. The centre cx is added back only when the row's part is
        // known, which keeps the order of the sums.
        const double x = double(X - dx) - cx;
        cosX[size_t(X)] = c * x;
        sinX[size_t(X)] = s * x;
    }
    // Picture row y of the source (rows are stored bottom-up).
    const uint8_t* bits = src.bits();
    const size_t stride = src.stride();
    auto rowOf = [&](int y) { return bits + size_t(h - 1 - y) * stride; };
    auto sample = [&](const uint8_t* row, int x) -> int {
        return b == 2 ? int(Rd16(row + 2 * size_t(x)) >> shift) : int(row[x]);
    };
    // An 8-bit value is limited to 0..255, while a 16-bit one is shifted and cut to the word, so
    // levels passed for 16-bit images must already fit the depth.
    auto store = [&](uint8_t* d, int X, int value) {
        if (b == 2)
            Wr16(d + 2 * size_t(X), uint16_t(uint32_t(value) << shift));
        else
            d[X] = uint8_t(std::clamp(value, 0, 255));
    };
    if (b == 2) {
        // 16-bit rows by the row kernel, in lanes.
        const oz::dib::kernels::RotateSource from{bits, int64_t(stride), w, h, shift, cx, cy};
        for (int Y = 0; Y < nh; ++Y) {
            const double y = double(Y - dy) - cy;
            oz::dib::kernels::RotateRow16(RowOf(to, l, nw, nh, Y), nw, cosX.data(), sinX.data(), s * y, c * y, from,
                                          level);
        }
        return;
    }
    // Just inside the last column and row, so that a right and a lower neighbour still exist. At
    // width 100 the limit is 98.999: column 98 with fraction 0.999, almost wholly column 99.
    const double right = w - 1.001, bottom = h - 1.001;
    for (int Y = 0; Y < nh; ++Y) {
        uint8_t* d = RowOf(to, l, nw, nh, Y);
        const double y = double(Y - dy) - cy;
        const double sy0 = s * y, cy0 = c * y;
        for (int X = 0; X < nw; ++X) {
            double sx = cosX[size_t(X)] - sy0 + cx;
            double sy = sinX[size_t(X)] + cy0 + cy;
            // The source position lies outside the picture and the pixel takes the background
            // level. The small allowance below 0 keeps edge pixels whose position falls slightly
            // negative through rounding.
            if (!(sx >= -0.01 && sx < w && sy >= -0.01 && sy < h)) {
                store(d, X, level);
                continue;
            }
            sx = sx < 0 ? 0 : sx >= w - 1 ? right : sx;
            sy = sy < 0 ? 0 : sy > h - 1 ? bottom : sy;
            // sx, sy >= 0: the conversion truncates as std::trunc does.
            const int ix = int(sx), iy = int(sy);
            const double tx = ix, ty = iy;
            // A row position of exactly h - 1 is not pulled in above, so the base row is held at h
            // - 2 here; otherwise the next row would be read from outside the block.
            const int x0 = std::min(ix, w - 2), y0 = std::min(iy, h - 2);
            const uint8_t* r0 = rowOf(y0);
            if (y0 <= 1) {   // the first two rows take the sample itself
                store(d, X, sample(r0, x0));
                continue;
            }
            const uint8_t* r1 = rowOf(y0 + 1);
            const double s00 = sample(r0, x0), s10 = sample(r0, x0 + 1);
            const double s01 = sample(r1, x0), s11 = sample(r1, x0 + 1);
            const double fx = sx - tx, fy = sy - ty;
            const double top = s00 + fx * (s10 - s00);
            // Blends along x on both rows and then along y. Samples 10, 20 above 30, 40 at
            // fractions 0.5 give 15 and 35, then 25. The result lies between the samples and is
            // never negative, so adding 0.5 and truncating rounds to the nearest level.
            store(d, X, int(top + fy * (s01 + fx * (s11 - s01) - top) + 0.5));
        }
    }
}

} // namespace

void CBaseDib::GetRotatedSize(double angle, int& width, int& height) const
{
    // The fallback size, set before locking so that both outputs hold a value even when the image
    // has no block.
    width = height = 10;
    Locked lock(*this);
    if (!lock.base())
        return;
    if (!std::isfinite(angle))
        angle = 0;
    // fmod keeps the sign, so the loops below bring a negative angle into the positive range: -450
    // becomes -90 and then 270.
    angle = std::fmod(angle, 360.0);
    while (angle >= 360)
        angle -= 360;
    while (angle < 0)
        angle += 360;
    const double r = angle * 3.141592653589793 * (1.0 / 180.0);
    const double hw = lock.width() / 2.0, hh = lock.height() / 2.0;
    double mx = 0, my = 0;
    // Turns the four corners about the centre and keeps the largest distance in each direction,
    // which is half the size of the enclosing box.
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            const double x = sx * hw, y = sy * hh;
            mx = std::max(mx, std::abs(std::trunc(x * std::cos(r) - y * std::sin(r))));
            my = std::max(my, std::abs(std::trunc(x * std::sin(r) + y * std::cos(r))));
        }
    // An odd size, with one pixel for the centre line: a 100 x 50 image at angle 0 reports 101 x
    // 51. RotateBy adds 2 in place of 1 for its block, so its result is one pixel larger each way
    // than this answer.
    width = 2 * int(mx) + 1;
    height = 2 * int(my) + 1;
}

// Turns the image into a new, larger block that holds all of it, filling the corners with the
// background level. Works backwards from each new pixel to its place in the source, so no gaps
// appear. The returned pointer is this image's own handle, not a block for the caller to free.
CGlobalMemory* CBaseDib::RotateBy(double angle)
{
    if (!std::isfinite(angle))
        return nullptr;
    {
        // Checks that there is a usable image before the background level is worked out; the lock
        // ends with this scope and the source is locked again for the turning itself.
        Locked probe(*this);
        if (!probe.ok())
            return nullptr;
    }
    // Negated because the loops map new pixels back to old ones. At angle 90 the pixel above the
    // new centre is fetched from the left of the old one, so positive angles turn the picture
    // clockwise.
    const double theta = -angle * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    int level = 0;
    DetectPolarity(&level);   // the background: the occupied range's dark or light end

    CGlobalMemory turned;
    {
        Locked src(*this);
        if (!src.ok())
            return nullptr;
        const Layout& l = src.layout();
        const int w = src.width(), h = src.height(), b = src.bpp();
        const double cx = w / 2.0, cy = h / 2.0;
        double mx = 0, my = 0;
        for (int sx : {-1, 1})
            for (int sy : {-1, 1}) {
                const double x = sx * cx, y = sy * cy;
                mx = std::max(mx, std::abs(std::trunc(c * x - s * y)));
                my = std::max(my, std::abs(std::trunc(s * x + c * y)));
            }
        // The size is always even. A 100 x 50 image at angle 0 gives mx = 50 and my = 25, so 102 x
        // 52, and the margins dx and dy below come to 1 each to keep the old picture centred.
        const int nw = 2 * int(mx) + 2, nh = 2 * int(my) + 2;
        const int dx = std::max(0, (nw - w) / 2), dy = std::max(0, (nh - h) / 2);
        // 16-bit rows by the row kernel write every pixel, and an even width
        // leaves them no padding: that block needs no clearing first.
        const bool everyByte = b == 2 && w >= 2 && h >= 2 && nw % 2 == 0;
        turned = NewBlockLike(src.base(), l, nw, nh, false, 0, true, everyByte);
        if (!turned)
            return nullptr;
        CGlobalLock to(turned);
        const uint8_t* bits = src.bits();
        const int stride = int(src.stride());
        if ((b == 1 || b == 2) && w >= 2 && h >= 2) {
            RotateRows(to.data(), l, nw, nh, dx, dy, c, s, src, level, b == 2 ? PixelShift() : 0);
        } else {
            // The general loop serves 24-bit images and those only one pixel wide or high, which
            // RotateRows cannot take because it reads a right and a lower neighbour. It uses the
            // same limits for the source position.
            for (int Y = 0; Y < nh; ++Y) {
                uint8_t* d = RowOf(to.data(), l, nw, nh, Y);
                const double y = double(Y - dy) - cy;
                for (int X = 0; X < nw; ++X) {
                    const double x = double(X - dx) - cx;
                    double sx = c * x - s * y + cx;
                    double sy = s * x + c * y + cy;
                    int value = level;
                    if (sx >= -0.01 && sx < w && sy >= -0.01 && sy < h) {
                        if (sx < 0)
                            sx = 0;
                        if (sy < 0)
                            sy = 0;
                        if (sx >= w - 1)
                            sx = w - 1.001;
                        if (sy > h - 1)
                            sy = h - 1.001;
                        value = int(BilinearAt(sx, sy, bits, w, h, stride, b) + 0.5);
                    }
                    SetPixelValue(d + size_t(X) * size_t(b), b, value);
                }
            }
        }
    }
    // Replaces the block only now that the locks on both blocks have been released; all failures
    // above return with the old picture still in place.
    SetHandle(std::move(turned));
    return &m_hDib;
}



// ---------------------------------------------------------------- crop, erase, paste

CGlobalMemory* CBaseDib::CropFrom(CGlobalMemory& source, int left, int top, int right, int bottom, bool keepSource)
{
    // Right and bottom are inclusive here, unlike in EraseRect and PasteInto. A single pixel has
    // right equal to left, and neither side may exceed 65535 pixels.
    if (right < left || bottom < top || right - left >= 65535 || bottom - top >= 65535)
        return nullptr;
    // Cropping from this image's own block: keep it aside until the copy is made.
    CGlobalMemory own;
    CGlobalMemory* from = &source;
    if (&source == &m_hDib) {
        // Free() below releases m_hDib, which would take the source pixels with it. own is
        // declared before the view so that it outlives the view's lock.
        own = std::move(m_hDib);
        from = &own;
    }
    BlockView src(*from);
    if (!src.ok()) {
        if (!own.IsNull())
            m_hDib = std::move(own);
        return nullptr;
    }
    const Layout& l = src.layout();
    const int nw = right - left + 1, nh = bottom - top + 1, b = src.bpp();
    // From here on the image has no block until the new one is moved in. If the allocation fails,
    // the method returns null and the previous picture is gone, so a caller cannot go on using it.
    Free();
    const size_t nstride = StrideFor(l.bitCount, nw);
    CGlobalMemory block = CGlobalMemory::Alloc(l.bitsOffset + nstride * size_t(nh));
    if (!block)
        return nullptr;
    {
        CGlobalLock to(block);
        if (!to.data())
            return nullptr;
        std::memcpy(to.data(), src.base(), l.bitsOffset);
        if (!l.core) {
            SetDIBWidth(to.data(), nw);
            SetDIBHeight(to.data(), nh);
        }
        // A byte offset that may be negative when the rectangle starts left of the source. Rows
        // and columns outside the source are skipped and stay as the new block was allocated.
        const int64_t start = int64_t(left) * b;
        for (int k = 0; k < nh; ++k) {
            const int y = top + k;
            if (y < 0 || y >= src.height())
                continue;
            // Bytes start .. start + new stride of the source row, as far as the row goes.
            const int64_t from0 = std::max<int64_t>(start, 0);
            // With left = -2 at 8 bits and 10 columns, start is -2 and the new stride 12: source
            // bytes 0 up to 10 are copied to offset 2 of the new row, as far as the source row
            // goes.
            const int64_t to0 = std::min<int64_t>(start + int64_t(nstride), int64_t(src.stride()));
            if (to0 > from0)
                std::memcpy(RowOf(to.data(), l, nw, nh, k) + (from0 - start), src.row(y) + from0, size_t(to0 - from0));
        }
    }
    // Cutting and not copying: the area taken is blanked in the source with its full-scale byte.
    // This must follow the copy above, and it is limited to the real pixels so that padding is not
    // touched.
    if (!keepSource) {
        const uint8_t full = FullScaleByte(src.base());
        const int x0 = std::max(left, 0), x1 = std::min(right, src.width() - 1);
        for (int y = std::max(top, 0); y <= std::min(bottom, src.height() - 1) && x1 >= x0; ++y)
            std::memset(src.row(y) + size_t(x0) * size_t(b), full, size_t(x1 - x0 + 1) * size_t(b));
    }
    m_hDib = std::move(block);
    return &m_hDib;
}

// Overwrites the area in place with the full-scale byte; right and bottom are exclusive. The
// rectangle is cut to the image, and an empty one changes nothing but still returns the handle.
// Null means only that the image could not be locked.
CGlobalMemory* CBaseDib::EraseRect(int left, int top, int right, int bottom)
{
    Locked lock(*this);
    if (!lock.ok())
        return nullptr;
    const uint8_t full = FullScaleByte(lock.base());
    const int b = lock.bpp();
    const int x0 = std::max(left, 0), x1 = std::min(right, lock.width());
    for (int y = std::max(top, 0); y < std::min(bottom, lock.height()) && x1 > x0; ++y)
        std::memset(lock.row(y) + size_t(x0) * size_t(b), full, size_t(x1 - x0) * size_t(b));
    return &m_hDib;
}

// Copies the source rectangle, right and bottom exclusive, so that its corner lands at (x, y).
// Nothing is scaled and the image does not grow: whatever falls outside either picture is left
// out. The image's own block is refused as a source.
CGlobalMemory* CBaseDib::PasteInto(const CGlobalMemory& source, int left, int top, int right, int bottom, int x, int y)
{
    if (&source == &m_hDib)
        return nullptr;
    BlockView src(source);
    Locked self(*this);
    if (!src.ok() || !self.ok())
        return nullptr;
    // A different depth is not reported as a failure: the handle comes back and nothing was
    // pasted. A caller who needs to know must compare the depths first.
    if (src.layout().bitCount != self.layout().bitCount)
        return &m_hDib;
    const int b = self.bpp();
    for (int k = 0; k < bottom - top; ++k) {
        const int sy = top + k, dy = y + k;
        if (sy < 0 || sy >= src.height() || dy < 0 || dy >= self.height())
            continue;
        // Columns j with 0 <= left + j < source width and 0 <= x + j < width.
        const int j0 = std::max({0, -left, -x});
        // With a source 50 wide, left = 40, right = 60, x = 95 and an image 100 wide, the three
        // limits are 20, 10 and 5, so 5 columns are copied. j0 is the matching limit on the left,
        // which keeps both start columns from being negative.
        const int j1 = std::min({right - left, src.width() - left, self.width() - x});
        if (j1 > j0)
            std::memcpy(self.row(dy) + size_t(x + j0) * size_t(b), src.row(sy) + size_t(left + j0) * size_t(b),
                        size_t(j1 - j0) * size_t(b));
    }
    return &m_hDib;
}

CGlobalMemory* CBaseDib::PasteScaledRect(const CGlobalMemory& source, int left, int top, int right, int bottom, int x,
                                         int y, int targetLeft, int targetTop, int targetRight, int targetBottom)
{
    // Only identical coordinates count as unscaled. A target rectangle of the same size at another
    // place goes through the 8-bit path below. In both paths the pixels land at (x, y); the target
    // rectangle supplies just the size.
    if (left == targetLeft && top == targetTop && right == targetRight && bottom == targetBottom)
        return PasteInto(source, left, top, right, bottom, x, y);
    if (&source == &m_hDib)
        return nullptr;
    const int sw = right - left, sh = bottom - top;
    const int tw = targetRight - targetLeft, th = targetBottom - targetTop;
    // An empty source or target has nothing to paste and counts as done, with the image unchanged.
    if (sw <= 0 || sh <= 0 || tw <= 0 || th <= 0)
        return &m_hDib;
    // The source rectangle through a work block, resampled line by line.
    CBaseDib work;
    {
        BlockView src(source);
        if (!src.ok() || src.layout().bitCount != 8)
            return nullptr;
        if (!work.Create(8, 0, sw, sh))
            return nullptr;
        Locked w(work);
        if (!w.ok())
            return nullptr;
        // Cuts the rectangle out into a work image of its own size, so that the resampling sees
        // exactly sw x sh pixels even when part of the rectangle lies outside the source.
        for (int r = 0; r < sh; ++r) {
            const int sy = top + r;
            if (sy < 0 || sy >= src.height())
                continue;
            for (int c = 0; c < sw; ++c)
                if (left + c >= 0 && left + c < src.width())
                    w.row(r)[c] = src.row(sy)[left + c];
        }
    }
    std::vector<uint8_t> scaled;
    {
        Locked w(work);
        BlockView view(work.GetHandle());
        scaled = ScaleByLines(*this, view, tw, th);
    }
    Locked self(*this);
    if (!self.ok() || self.layout().bitCount != 8)
        return nullptr;
    // Writes the scaled pixels at one byte each, which is why both images were required to be 8
    // bit, and drops those that fall outside this image.
    for (int r = 0; r < th; ++r) {
        const int dy = y + r;
        if (dy < 0 || dy >= self.height())
            continue;
        for (int c = 0; c < tw; ++c)
            if (x + c >= 0 && x + c < self.width())
                self.row(dy)[x + c] = scaled[size_t(r) * size_t(tw) + size_t(c)];
    }
    return &m_hDib;
}

void CBaseDib::PasteScaled(const CGlobalMemory& source, int x0, int y0, int x1, int y1, bool unscaled,
                           bool extendEdges)
{
    if (&source == &m_hDib)
        return;
    if (!unscaled) {
        PasteScaledInto(*this, source, x0, y0, x1, y1);
        return;
    }
    // The unscaled paste refuses a negative corner altogether, whereas the scaled one cuts the
    // part outside. x1 and y1 do not set the size here; they are used only when the edges are
    // extended.
    if (x0 < 0 || y0 < 0)
        return;
    CGlobalMemory result;
    {
        BlockView src(source);
        Locked self(*this);
        if (!src.ok() || !self.ok() || src.layout().bitCount != self.layout().bitCount)
            return;
        const Layout& l = self.layout();
        const int w = self.width(), h = self.height(), b = self.bpp();
        const int sw = src.width(), sh = src.height();
        // Grows just enough for the source at its own size: an image 100 wide with a 50 wide
        // source at x0 = 80 becomes 130 wide, and at x0 = 20 it stays at 100.
        const int nw = std::max(w, sw + x0), nh = std::max(h, sh + y0);
        result = NewBlockLike(self.base(), l, nw, nh, true, FullScaleByte(src.base()), false);
        if (!result)
            return;
        CGlobalLock to(result);
        const size_t nstride = StrideFor(l.bitCount, nw);
        auto row = [&](int y) { return RowOf(to.data(), l, nw, nh, y); };
        for (int r = 0; r < h; ++r)
            std::memcpy(row(r), self.row(r), std::min(self.stride(), nstride));
        // The last column of the source is not copied, so column x0 + sw - 1 keeps the image's
        // pixel or the fill. A source one column wide therefore adds no pixels here.
        for (int r = 0; r < sh; ++r)
            if (sw > 1)
                std::memcpy(row(y0 + r) + size_t(x0) * size_t(b), src.row(r), size_t(sw - 1) * size_t(b));
        if (extendEdges && sh > 0) {
            // A source stride of bytes from column x0, as far as the row goes.
            const size_t at = size_t(x0) * size_t(b);
            // Limits the copy to what is left of the new row after column x0, so that the last
            // rows cannot run past the end of the block.
            const size_t n = at < nstride ? std::min(src.stride(), nstride - at) : 0;
            const uint8_t* second = src.row(std::min(1, sh - 1));
            const uint8_t* lastButOne = src.row(std::max(sh - 2, 0));
            for (int r = 0; r < y0; ++r)
                std::memcpy(row(r) + at, second, n);
            for (int r = std::max(y1, 0); r < nh; ++r)
                std::memcpy(row(r) + at, lastButOne, n);
            // Runs after the rows above and below were filled, so that the corners are extended
            // from them too. With x0 = 10 and x1 = 60, columns 0 to 9 repeat column 10 and columns
            // 59 to 68 repeat column 58, as far as the picture reaches.
            for (int r = 0; r < nh; ++r) {
                uint8_t* d = row(r);
                if (x0 < nw)
                    for (int c = 0; c < x0; ++c)
                        std::memcpy(d + size_t(c) * size_t(b), d + size_t(x0) * size_t(b), size_t(b));
                if (x1 - 2 >= 0 && x1 - 2 < nw)
                    for (int c = x1 - 1; c < x1 - 1 + x0 && c < nw; ++c)
                        if (c >= 0)
                            std::memcpy(d + size_t(c) * size_t(b), d + size_t(x1 - 2) * size_t(b), size_t(b));
            }
        }
    }
    SetHandle(std::move(result));
}

// The scaled paste under its own name, with the same result as PasteScaled with unscaled off: the
// image grows to the right and below when needed, and stays as it was on failure.
void CBaseDib::InsertFrom(const CGlobalMemory& source, int x0, int y0, int x1, int y1)
{
    if (&source == &m_hDib)
        return;
    PasteScaledInto(*this, source, x0, y0, x1, y1);
}

// Brings a line of count pixels to n pixels in the same buffer, which must have room for the
// larger number. Lines or results of fewer than 2 pixels would divide by zero in the position
// formulas, so they are left as they are, like equal lengths.
void CBaseDib::ResampleLine(int count, int n, uint8_t* buffer, int bytesPerPixel) const
{
    if (!buffer || count < 2 || n < 2 || count == n || bytesPerPixel < 1 || bytesPerPixel > 3)
        return;
    const int b = bytesPerPixel;
    const int shift = b == 2 ? LevelShift16(*this) : 0;
    // Reading from a copy is needed because the results overwrite the buffer from its start while
    // later source pixels are still wanted.
    const std::vector<uint8_t> src(buffer, buffer + size_t(count) * size_t(b));
    if (n < count) {
        for (int i = 0; i < n; ++i) {
            // Shrinking picks pixels and does not average them; the first and last are kept. From
            // 5 to 3 pixels it takes 0, 2 and 4.
            const int k = int(double(count - 1) * i / double(n - 1));
            std::memcpy(buffer + size_t(i) * size_t(b), &src[size_t(k) * size_t(b)], size_t(b));
        }
        return;
    }
    int previous = 0;
    std::memcpy(buffer, src.data(), size_t(b));
    for (int k = 1; k < count; ++k) {
        // Growing puts each source pixel at its scaled place and fills the gaps in between. From 3
        // to 6 pixels the places are 0, 2 and 5, so 0, 10, 40 becomes 0, 5, 10, 20, 30, 40.
        const int e = int(double(n - 1) * k / double(count - 1));
        std::memcpy(buffer + size_t(e) * size_t(b), &src[size_t(k) * size_t(b)], size_t(b));
        const int64_t p = LineRead(&src[size_t(k - 1) * size_t(b)], b, shift);
        const int64_t q = LineRead(&src[size_t(k) * size_t(b)], b, shift);
        const int span = e - previous;
        // The division is reached only when there is a gap to fill, so span is at least 2. The
        // difference is signed 64 bit, so falling values work as well as rising ones.
        for (int t = previous + 1; t < e; ++t)
            LineWrite(buffer + size_t(t) * size_t(b), b, shift, p + (q - p) * (t - previous) / span);
        previous = e;
    }
}

// ---------------------------------------------------------------- resizing and resampling

void CBaseDib::ResizeNearest(const CGlobalMemory& source, int newWidth, int newHeight, bool separateVerticalScale)
{
    // Works out which source column and row each new pixel comes from and leaves the copying to
    // ResizePicking. Only 8-bit sources are taken; all others leave the image untouched.
    if (&source == &m_hDib || newWidth <= 0 || newHeight <= 0)
        return;
    BlockView src(source);
    if (!src.ok() || src.layout().bitCount != 8)
        return;
    const int sw = src.width(), sh = src.height();
    if (sw <= 0 || sh <= 0)
        return;
    // New size over old, so dividing by it leads back to the source: from 100 to 50 columns the
    // scale is 0.5 and new column 10 reads column 20. Without the separate vertical scale, rows
    // use the horizontal one, and rows beyond the source repeat its last row.
    const long double sx = (long double)newWidth / sw;
    const long double sy = separateVerticalScale ? (long double)newHeight / sh : sx;
    std::vector<int> xs(static_cast<size_t>(newWidth)), ys(static_cast<size_t>(newHeight));
    for (int i = 0; i < newWidth; ++i)
        xs[size_t(i)] = i == 0 ? 0 : std::min<int>(sw - 1, int((long double)i / sx));
    for (int i = 0; i < newHeight; ++i)
        ys[size_t(i)] = i == 0 ? 0 : std::min<int>(sh - 1, int((long double)i / sy));
    ResizePicking(source, xs, ys);
}

// Builds an 8-bit picture whose pixel (j, i) is the source pixel at columns[j], rows[i]. The lists
// give the new size and may repeat, skip or reverse entries.
void CBaseDib::ResizePicking(const CGlobalMemory& source, const std::vector<int>& columns, const std::vector<int>& rows)
{
    const int newWidth = int(std::min<size_t>(columns.size(), INT32_MAX)), newHeight = int(std::min<size_t>(rows.size(), INT32_MAX));
    if (&source == &m_hDib || newWidth <= 0 || newHeight <= 0)
        return;
    BlockView src(source);
    if (!src.ok() || src.layout().bitCount != 8)
        return;
    const int sw = src.width(), sh = src.height();
    if (sw <= 0 || sh <= 0)
        return;
    // Copies of the lists, clamped to the source, so that the loops can read without checks; an
    // index out of range repeats the edge pixel.
    std::vector<int> xs(columns), ys(rows);
    for (int& x : xs)
        x = std::clamp(x, 0, sw - 1);
    for (int& y : ys)
        y = std::clamp(y, 0, sh - 1);
    // The old block is released before the new one is allocated, so a failed allocation leaves
    // this image without a picture.
    Free();
    const size_t nstride = StrideFor(8, newWidth);
    // Every byte is written below: the header and table zeroed first, each
    // row's padding after its pixels.
    CGlobalMemory block = CGlobalMemory::AllocUnfilled(BITMAPINFOHEADER::kSize + 1024 + nstride * size_t(newHeight));
    if (!block)
        return;
    // Columns picked at a whole step (a half size takes every second one)
    // are read at that step rather than through the column list.
    int step = newWidth > 1 ? xs[1] - xs[0] : 1;
    // Columns 0, 2, 4 keep step 2, while 0, 1, 3 fail the test and set it to 0. Repeating or
    // falling columns start with a step of 0 or less and so also use the list. The test must
    // follow the clamping, which can break an even step at the edge.
    for (int j = 1; j < newWidth && step > 0; ++j)
        if (xs[size_t(j)] != xs[0] + step * j)
            step = 0;
    {
        CGlobalLock to(block);
        if (!to.data())
            return;
        std::memset(to.data(), 0, BITMAPINFOHEADER::kSize + 1024);
        InitGreyHeader(to.data(), newWidth, newHeight);
        // A source table shorter than 256 entries leaves the rest of the new one at zero, and a
        // longer one is cut.
        std::memcpy(to.data() + BITMAPINFOHEADER::kSize, src.base() + src.layout().tableOffset,
                    std::min<size_t>(1024, src.layout().tableBytes));
        uint8_t* bits = to.data() + BITMAPINFOHEADER::kSize + 1024;
        for (int i = 0; i < newHeight; ++i) {
            uint8_t* d = bits + size_t(newHeight - 1 - i) * nstride;
            const uint8_t* row = src.row(ys[size_t(i)]);
            const uint8_t* s = row + xs[0];
            if (step == 1) {
                std::memcpy(d, s, size_t(newWidth));
            } else if (step == 2) {
                for (int j = 0; j < newWidth; ++j)
                    d[j] = s[2 * j];
            } else if (step > 0) {
                for (int j = 0; j < newWidth; ++j)
                    d[j] = s[size_t(step) * size_t(j)];
            } else {
                for (int j = 0; j < newWidth; ++j)
                    d[j] = row[xs[size_t(j)]];
            }
            std::memset(d + newWidth, 0, nstride - size_t(newWidth));
        }
    }
    m_hDib = std::move(block);
}

// Resamples the source to the size this image already has and writes over its pixels, bicubic
// inside and bilinear at the margins. Each value is multiplied by gain, raised to at least
// floorLevel and held at full scale. Depths must match; on a mismatch nothing is written.
void CBaseDib::StretchFrom(const CGlobalMemory& source, int floorLevel, HWND progress, double gain)
{
    if (&source == &m_hDib)
        return;
    const int full = LevelsOf(*this) - 1;
    BlockView src(source);
    Locked self(*this);
    if (!src.ok() || !self.ok() || src.layout().bitCount != self.layout().bitCount)
        return;
    const int W = src.width(), H = src.height();
    const int nw = self.width(), nh = self.height(), b = self.bpp();
    if (W <= 0 || H <= 0)
        return;
    const double sx = double(nw) / W, sy = double(nh) / H;
    // The source's levels read in place, picture rows from the top.
    std::vector<const uint8_t*> rows(static_cast<size_t>(H));
    for (int y = 0; y < H; ++y)
        rows[size_t(y)] = src.row(y);
    const int shift = b == 2 ? PixelShift() : 0;
    auto level = [&](const uint8_t* row, int c) -> int {
        switch (b) {
        case 1: return row[c];
        case 2: return int(Rd16(row + 2 * size_t(c)) >> shift);
        default: return ReadSample(row + size_t(c) * size_t(b), b);
        }
    };
    auto at = [&](int c, int r) -> int { return level(rows[size_t(std::clamp(r, 0, H - 1))], std::clamp(c, 0, W - 1)); };
    // Where the bicubic sum applies (inside both its own and the target's
    // margins), its column weights once per target column and its row
    // weights once per target row: the same CubicWeight values, summed in the
    // same order as BicubicT.
    struct Cubic
    {
        bool inside = false;
        int first = 0;   // the first of the four source columns (rows)
        double weight[4] = {};
    };
    // v is a position in the source. It must leave room for the four source pixels and also stay
    // below the target's length: for 100 source and 200 target columns the cubic applies from 1 to
    // 97.
    auto cubicAt = [](double v, int targetLength, int sourceLength) {
        Cubic c;
        const double f = std::floor(v);
        c.inside = f >= 1 && f <= targetLength - 1 && f > 0 && f <= sourceLength - 3;
        if (c.inside) {
            c.first = int(f) - 1;
            for (int k = 0; k < 4; ++k)
                c.weight[k] = CubicWeight(v - (c.first + k));
        }
        return c;
    };
    // Per target column: the source x, the bicubic columns and weights, and
    // the bilinear columns (clamped) and fraction in extended precision.
    std::vector<double> xs(static_cast<size_t>(nw));
    std::vector<Cubic> columns(static_cast<size_t>(nw));
    std::vector<int32_t> left(static_cast<size_t>(nw)), right(static_cast<size_t>(nw));
    std::vector<double> fractions(static_cast<size_t>(nw));
    std::vector<uint8_t> targetX(static_cast<size_t>(nw));   // inside the target's margin
    // x rises with j, so the columns inside the bicubic margins are one run.
    int cubicFrom = nw, cubicTo = 0;
    for (int j = 0; j < nw; ++j) {
        // Apart from rounding this comes to j / sx - 0.5. Halving 100 columns to 50 gives -0.5,
        // 1.5, 3.5 and so on, midway between two source columns; the first lies outside and takes
        // the edge pixel.
        const double x = (j - (nw / 2.0 + sx / 2)) / sx + W / 2.0;
        xs[size_t(j)] = x;
        columns[size_t(j)] = cubicAt(x, nw, W);
        if (columns[size_t(j)].inside) {
            cubicFrom = std::min(cubicFrom, j);
            cubicTo = j + 1;
        }
        const double fx = std::floor(x);
        targetX[size_t(j)] = fx >= 1 && fx <= nw - 1;
        // The same steps as in BilinearClampedLong, done once per column and not once per pixel.
        // They must stay alike for the rows to equal that sampler's results.
        const double tx = std::trunc(x);
        const int c = ClampToInt(tx, -2, W + 1);
        left[size_t(j)] = std::clamp(c, 0, W - 1);
        right[size_t(j)] = std::clamp(c + 1, 0, W - 1);
        fractions[size_t(j)] = double(std::max(0.0L, (long double)x - (long double)tx));   // exact
    }
    // The number of binary places of a fraction (its k: f 2^k is whole; 60
    // for more).
    auto places = [](double f) {
        // For 0.375 the values are 0.75, 1.5 and 3, so 3 places. The count tells later whether
        // sums can be done in whole numbers without rounding.
        int k = 0;
        for (; k < 60 && f != std::floor(f); ++k)
            f *= 2;   // exact
        return k;
    };
    int columnPlaces = 0;
    for (int j = 0; j < nw; ++j)
        columnPlaces = std::max(columnPlaces, places(fractions[size_t(j)]));
    const int cubicCount = std::max(0, cubicTo - cubicFrom);
    std::vector<int> firstColumns(static_cast<size_t>(cubicCount));   // each bicubic pixel's first column
    for (int p = 0; p < cubicCount; ++p)
        firstColumns[size_t(p)] = columns[size_t(cubicFrom + p)].first;
    // 16-bit rows are read in place by the row kernels; other depths are
    // staged as levels first.
    const bool inPlace = b == 2 && W >= 2;
    // Weights are stored by position in the group of four and then by pixel, so the kernel finds
    // the same weight of neighbouring pixels side by side. samples stays empty when rows are read
    // in place.
    std::vector<double> wx(4 * size_t(cubicCount)), samples(inPlace ? 0 : 16 * size_t(cubicCount));
    std::vector<double> sums(static_cast<size_t>(cubicCount));
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < cubicCount; ++p)
            wx[size_t(k) * size_t(cubicCount) + size_t(p)] = columns[size_t(cubicFrom + p)].weight[k];
    // A weight as a whole number over 2^places (at most 12 places).
    auto whole = [&](const double* w, int32_t* out, int& q) {
        // Finds the one scale that makes all four weights whole. The halfway weights -0.0625 and
        // 0.5625 need 4 places and become -1, 9, 9, -1. Beyond 12 places it gives up and the
        // caller uses the floating point kernel.
        q = 0;
        for (int k = 0; k < 4; ++k)
            q = std::max(q, places(w[k]));
        if (q > 12)
            return false;
        for (int k = 0; k < 4; ++k)
            out[k] = int32_t(std::ldexp(w[k], q));   // exact
        return true;
    };
    // Where every bicubic pixel has the same column weights, whole numbers
    // over a power of two, at a whole step of columns (a half, a quarter or
    // the same size), each sum is a whole number over a power of two: summed
    // as whole numbers, column sums first, it is the same exact value.
    int32_t wholeX[4] = {};
    int placesX = 0, step = cubicCount > 1 ? firstColumns[1] - firstColumns[0] : 1;
    bool wholeColumns = inPlace && cubicCount > 0 && step >= 1 && whole(columns[size_t(cubicFrom)].weight, wholeX, placesX);
    for (int p = 1; wholeColumns && p < cubicCount; ++p) {
        const Cubic& c = columns[size_t(cubicFrom + p)];
        wholeColumns = c.first == firstColumns[0] + step * p &&
                       std::equal(c.weight, c.weight + 4, columns[size_t(cubicFrom)].weight);
    }
    // The sum of the weights' sizes without their signs bounds how far a whole-number sum can
    // grow, whatever the samples are; for -1, 9, 9, -1 it is 20.
    int64_t sumX = 0;
    for (int32_t w : wholeX)
        sumX += std::abs(int64_t(w));
    // One entry for each source column the run touches: 3 pixels at step 2 cover 2 * 2 + 4 = 8
    // columns.
    std::vector<int32_t> columnSums(wholeColumns ? size_t(cubicCount - 1) * size_t(step) + 4 : 0);
    // Runs of columns for the bilinear rows in whole numbers: the same
    // fraction and edge flag, the right column next to the left one, the
    // left columns a whole step apart.
    std::vector<int> runEnd(inPlace ? size_t(nw) : 0), runStep(runEnd.size(), 1), fractionPlaces(runEnd.size());
    for (int j = 0; inPlace && j < nw;) {
        // Clamping at the edges makes left and right the same column, which fails this test, so
        // such columns form runs of their own.
        auto paired = [&](int k) {
            return right[size_t(k)] == left[size_t(k)] + 1 && fractions[size_t(k)] == fractions[size_t(j)] &&
                   targetX[size_t(k)] == targetX[size_t(j)];
        };
        const int st = j + 1 < nw ? left[size_t(j) + 1] - left[size_t(j)] : 1;
        int e = j + 1;
        if (paired(j) && st >= 1)
            while (e < nw && paired(e) && left[size_t(e)] - left[size_t(e) - 1] == st)
                ++e;
        // Each column stores the end of its run, so a row can enter a run in the middle, as
        // happens when the bicubic part covers its beginning. e is at least j + 1, so the outer
        // loop always moves on.
        for (int k = j; k < e; ++k) {
            runEnd[size_t(k)] = e;
            runStep[size_t(k)] = e - j > 1 ? st : 1;
            fractionPlaces[size_t(k)] = places(fractions[size_t(k)]);
        }
        j = e;
    }
    const size_t staged = inPlace ? 0 : size_t(nw);
    std::vector<int32_t> sa(staged), sb(staged), sc(staged), sd(staged);
    std::vector<uint8_t> plusHalf(staged);
    std::vector<int64_t> truncated(static_cast<size_t>(nw));
    for (int i = 0; i < nh; ++i) {
        const double y = (i - (nh / 2.0 + sy / 2)) / sy + H / 2.0;
        const Cubic rowCubic = cubicAt(y, nh, H);
        const double fy = std::floor(y);
        const bool targetY = fy >= 1 && fy <= nh - 1;
        uint8_t* d = self.row(i);
        // The bicubic run of this row (none when the row is outside).
        const int from = rowCubic.inside ? cubicFrom : 0, to = rowCubic.inside ? cubicTo : 0;
        if (to > from && inPlace) {
            const uint8_t* four[4];
            for (int r = 0; r < 4; ++r)
                four[r] = rows[size_t(rowCubic.first + r)];
            int32_t wholeY[4];
            int placesY = 0;
            int64_t sumY = 0;
            const bool wholeRow = wholeColumns && whole(rowCubic.weight, wholeY, placesY);
            for (int r = 0; wholeRow && r < 4; ++r)
                sumY += std::abs(int64_t(wholeY[r]));
            // Makes sure the largest possible sum fits 32 bits. Unshifted 16-bit samples with
            // halfway weights both ways reach at most 65535 * 20 * 20 = 26214000, well below 2^31.
            // Otherwise the row goes to the floating point kernel.
            if (wholeRow && int64_t(0xFFFF >> shift) * sumX * sumY < (int64_t(1) << 31))
                oz::dib::kernels::CubicRowSumsWhole16(four, firstColumns[0], step, shift, wholeX, wholeY,
                                                      std::ldexp(1.0, -(placesX + placesY)), sums.data(), cubicCount,
                                                      columnSums.data());
            else
                oz::dib::kernels::CubicRowSums16(four, firstColumns.data(), shift, wx.data(), rowCubic.weight,
                                                 sums.data(), cubicCount);
            for (int p = 0; p < cubicCount; ++p)
                truncated[size_t(cubicFrom + p)] = Trunc64Safe(sums[size_t(p)] + 0.5);
        } else if (to > from) {
            // Stages the sixteen samples of each pixel as doubles, one stretch per row and column
            // of the 4 x 4 group, in the layout the kernel shares with wx.
            for (int r = 0; r < 4; ++r) {
                const uint8_t* row = rows[size_t(rowCubic.first + r)];
                for (int k = 0; k < 4; ++k) {
                    double* out = &samples[size_t(r * 4 + k) * size_t(cubicCount)];
                    const int* c = firstColumns.data();
                    for (int p = 0; p < cubicCount; ++p)
                        out[p] = double(level(row, c[p] + k));
                }
            }
            oz::dib::kernels::CubicRowSums(samples.data(), wx.data(), rowCubic.weight, sums.data(), cubicCount);
            for (int p = 0; p < cubicCount; ++p)
                truncated[size_t(cubicFrom + p)] = Trunc64Safe(sums[size_t(p)] + 0.5);
        }
        // Every other pixel: the bilinear sample in extended precision, +0.5
        // in double inside the target's margin (BicubicT's own edge), else
        // truncated as it is.
        const double ty = std::trunc(y);
        const int r0 = ClampToInt(ty, -2, H + 1);
        const uint8_t* top = rows[size_t(std::clamp(r0, 0, H - 1))];
        const uint8_t* bottom = rows[size_t(std::clamp(r0 + 1, 0, H - 1))];
        const double fraction = double(std::max(0.0L, (long double)y - (long double)ty));   // exact
        const int rowPlaces = places(fraction);
        // Fills truncated for the target columns j0 up to but not including j1; an empty range
        // does nothing. Together with the bicubic run, the two calls below cover each column of
        // the row once.
        auto bilinear = [&](int j0, int j1) {
            if (j1 <= j0)
                return;
            if (inPlace) {
                // Where no step rounds and the sums fit 32 bits, a run of
                // like columns is summed as whole numbers: the same value.
                for (int p = j0; p < j1;) {
                    const size_t o = size_t(p);
                    // Stops at j1 even inside a run. Runs under 4 pixels go to the general kernel,
                    // as do those with more than 14 places in all: a 16-bit level times 2^14 stays
                    // below 2^30 and fits 32 bits.
                    const int e = std::min(runEnd[o], j1), px = fractionPlaces[o];
                    if (e - p >= 4 && right[o] == left[o] + 1 && px + rowPlaces <= 14)
                        oz::dib::kernels::BilinearWholeRow16(top, bottom, left[o], runStep[o], shift,
                                                             int32_t(std::ldexp(fractions[o], px)), px,
                                                             int32_t(std::ldexp(fraction, rowPlaces)), rowPlaces,
                                                             targetX[o] && targetY, &truncated[o], e - p);
                    else
                        oz::dib::kernels::BilinearLongRow16(top, bottom, &left[o], &right[o], W, shift, &fractions[o],
                                                            fraction, &targetX[o], targetY, &truncated[o], e - p,
                                                            columnPlaces + rowPlaces <= 28);
                    p = e;
                }
                return;
            }
            if (b == 2) {
                auto word = [shift](const uint8_t* row, int c) { return int32_t(Rd16(row + 2 * size_t(c)) >> shift); };
                for (int j = j0; j < j1; ++j) {
                    sa[size_t(j)] = word(top, left[size_t(j)]);
                    sb[size_t(j)] = word(top, right[size_t(j)]);
                    sc[size_t(j)] = word(bottom, right[size_t(j)]);
                    sd[size_t(j)] = word(bottom, left[size_t(j)]);
                }
            } else {
                for (int j = j0; j < j1; ++j) {
                    sa[size_t(j)] = level(top, left[size_t(j)]);
                    sb[size_t(j)] = level(top, right[size_t(j)]);
                    sc[size_t(j)] = level(bottom, right[size_t(j)]);
                    sd[size_t(j)] = level(bottom, left[size_t(j)]);
                }
            }
            for (int j = j0; j < j1; ++j)
                plusHalf[size_t(j)] = targetX[size_t(j)] && targetY;
            const size_t o = size_t(j0);
            oz::dib::kernels::BilinearLongRow(&sa[o], &sb[o], &sc[o], &sd[o], &fractions[o], fraction, &plusHalf[o],
                                              &truncated[o], j1 - j0);
        };
        // The columns left of the bicubic run, or the whole row when there is none.
        bilinear(0, to > from ? from : nw);
        if (to > from)
            bilinear(to, nw);
        // A result at full scale stays there only where the source pixel is
        // saturated itself.
        auto saturated = [&](int j) -> int64_t {
            // For 12-bit levels full is 4095: a result of 4095 or more over a source pixel of 4000
            // is written as 4094, so interpolation or gain alone does not make a pixel look
            // saturated.
            const int px = std::clamp(int(std::trunc(xs[size_t(j)])), 0, W - 1);
            const int py = std::clamp(int(std::trunc(y)), 0, H - 1);
            return at(px, py) >= full ? full : full - 1;
        };
        if (b == 2 && gain == 1.0) {
            // Without a gain the product is the sample itself (|t| < 2^53).
            for (int j = 0; j < nw; ++j) {
                // The floor is applied before the full-scale test, so a floor at or above full
                // scale is still caught by it. The floor also lifts negative values from the
                // bicubic sum.
                int64_t v = std::max<int64_t>(truncated[size_t(j)], floorLevel);
                if (v >= full)
                    v = saturated(j);
                Wr16(d + 2 * size_t(j), uint16_t(uint32_t(int(v)) << shift));   // as SetPixelValue
            }
        } else {
            for (int j = 0; j < nw; ++j) {
                // The gain multiplies the sample already cut to a whole level, and the product is
                // cut again: 101 at gain 1.5 gives 151.5 and then 151.
                int64_t v = gain == 1.0 ? truncated[size_t(j)] : Trunc64Safe(double(truncated[size_t(j)]) * gain);
                if (v < floorLevel)
                    v = floorLevel;
                if (v >= full)
                    v = saturated(j);
                if (b == 2)
                    Wr16(d + 2 * size_t(j), uint16_t(uint32_t(int(v)) << shift));   // as SetPixelValue
                else
                    SetPixelValue(d + size_t(j) * size_t(b), b, int(v));
            }
        }
        // Sent once per row with the share of rows before it: row 50 of 200 sends 25, and the last
        // row stays below 100. SendMessage waits for the window to handle it, and both blocks stay
        // locked meanwhile.
        if (progress)
            SendMessage(progress, WM_USER + 2, WPARAM(100 * int64_t(i) / nh), 0);
    }
}

// ---------------------------------------------------------------- overlays

void CBaseDib::BlendFrom(const CBaseDib& source, int sl, int st, int sr, int sb, int tl, int tt, int tr, int tb,
                         bool invert, int offset)
{
    if (&source == this)
        return;
    // The target's levels cap the sum and the source's serve the inversion, so the two images may
    // differ in depth flags as long as their bit count agrees.
    const int myLevels = LevelsOf(*this), sourceLevels = LevelsOf(source);
    Locked src(source);
    Locked self(*this);
    if (!src.ok() || !self.ok() || src.layout().bitCount != self.layout().bitCount)
        return;
    const int h = self.height(), b = self.bpp();
    // The smaller of the two widths is blended, so differing rectangles are cut and not scaled.
    const int n = std::min(tr - tl, sr - sl);
    const int d = std::min(sb - st, std::min(tb, h) - tt);
    // Rows run up to and including d, so the bottom row takes part, while columns stop before n.
    // Rows or columns outside either image are skipped one by one.
    for (int k = 0; k <= d && k < h; ++k) {
        const int sy = st + k, ty = tt + k;
        if (sy < 0 || sy >= src.height() || ty < 0 || ty >= h)
            continue;
        for (int j = 0; j < n; ++j) {
            const int sx = sl + j, tx = tl + j;
            if (sx < 0 || sx >= src.width() || tx < 0 || tx >= self.width())
                continue;
            const int64_t f = ReadSample(src.row(sy) + size_t(sx) * size_t(b), b);
            // Zero in the source counts as transparent: the target keeps its pixel there, even
            // with an offset or an inversion.
            if (f <= 0)
                continue;
            SetPixelValue(self.row(ty) + size_t(tx) * size_t(b), b, BlendedValue(f, offset, myLevels, sourceLevels, invert));
        }
    }
}

// Blends a four-cornered area of the source. The corners come as column and row pairs: the left
// edge runs from the first to the third, the right edge from the second to the fourth. The area
// keeps its shape and is only shifted to (tl, tt), and cut at tr and tb.
void CBaseDib::BlendRegion(const CBaseDib& source, const int quad[8], int tl, int tt, int tr, int tb, bool invert,
                           int offset)
{
    if (&source == this || !quad)
        return;
    const int myLevels = LevelsOf(*this), sourceLevels = LevelsOf(source);
    Locked src(source);
    Locked self(*this);
    if (!src.ok() || !self.ok() || src.layout().bitCount != self.layout().bitCount)
        return;
    const int b = self.bpp();
    const int p0x = quad[0], p0y = quad[1], p1x = quad[2], p1y = quad[3];
    const int p2x = quad[4], p2y = quad[5], p3x = quad[6], p3y = quad[7];
    // The leftmost column of the left edge and the upper row of the first two corners mark the
    // source point that goes to (tl, tt). Both are held at 0 so that no negative source column or
    // row arises.
    const int startColumn = std::max(0, std::min(p0x, p2x));
    const int top = std::max(0, std::min(p0y, p1y));
    for (int k = 0; k < tb - tt; ++k) {
        const int row = top + k + 1;
        // Finds where the left and right edges cross this row, so that each row has its own span
        // and slanted sides are followed.
        const int xl = InterpolateX(p0x, p0y, p2x, p2y, row);
        const int xr = InterpolateX(p1x, p1y, p3x, p3y, row);
        const int sy = top + k, ty = tt + k;
        if (sy < 0 || sy >= src.height() || ty < 0 || ty >= self.height())
            continue;
        for (int t = tl; t < tr; ++t) {
            // With startColumn 30 and tl 100, target column 105 takes source column 35.
            const int j = startColumn + (t - tl);
            // The span excludes the edge columns themselves. j needs no test against 0, because
            // startColumn is not negative and t never falls below tl.
            if (!(xl < j && j < xr) || j >= src.width() || t < 0 || t >= self.width())
                continue;
            const int64_t f = ReadSample(src.row(sy) + size_t(j) * size_t(b), b);
            if (f <= 0)
                continue;
            SetPixelValue(self.row(ty) + size_t(t) * size_t(b), b, BlendedValue(f, offset, myLevels, sourceLevels, invert));
        }
    }
}
