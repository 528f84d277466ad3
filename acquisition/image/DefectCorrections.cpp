// Defect and shading corrections of the image buffer: median-based outlier
// removal, hot spots, isolated bright pixels, Perona-Malik smoothing and the
// radial shading correction.
//
// The median operations read the values as they were before the operation:
// a ring of 2r + 1 lines of working values stands in for a full copy of the
// image (row y is rewritten only after the last line that needs it is read).
#include "acquisition/image/BaseDib.h"

#include "acquisition/image/DibAccess.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/RowKernels.h"
#include "platform/messages/Messages.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace oz::dib;

namespace {

constexpr UINT kSetProgressPos = WM_USER + 2;   // a progress bar's set-position message
constexpr UINT kGetProgressPos = WM_USER + 8;   // and its get-position message

// The tie-aware median of a square: the values above the centre c go to
// upper (a of them), those below to lower (b); h = (a + b) / 2.
int SplitMedian(int c, int* upper, int a, int* lower, int b)
{
    const int h = (a + b) / 2;
    if (h < a)
        return FindNthLowest(upper, a, a - h - 1);
    if (h < b)
        return FindNthLowest(lower, b, h);
    return c;
}

// Working values of the lines y - r .. y + r of an image, read before any
// of them is changed. Lines outside the image are not held.
class LineRing
{
public:
    LineRing(const Locked& img, int radius, int shift)
        : m_img(img), m_r(radius), m_slots(2 * radius + 1), m_shift(shift),
          m_data(size_t(m_slots) * size_t(img.width()))
    {
    }
    // Makes the lines up to y + r available.
    void Advance(int y)
    {
        const int need = std::min(m_img.height() - 1, y + m_r);
        for (; m_loaded <= need; ++m_loaded)
            ReadRow(m_img.row(m_loaded), m_img.bpp(), m_shift, m_img.width(), Line(m_loaded));
    }
    int32_t* Line(int j) { return m_data.data() + size_t(j % m_slots) * size_t(m_img.width()); }

private:
    const Locked& m_img;
    int m_r, m_slots, m_shift;
    std::vector<int32_t> m_data;
    int m_loaded = 0;
};

// The general median of the cut square of radius r around (x, y).
int SquareMedian(LineRing& ring, int x, int y, int r, int W, int H, int* upper, int* lower)
{
    const int c = ring.Line(y)[x];
    int a = 0, b = 0;
    for (int yy = std::max(0, y - r); yy <= std::min(H - 1, y + r); ++yy) {
        const int32_t* l = ring.Line(yy);
        for (int xx = std::max(0, x - r); xx <= std::min(W - 1, x + r); ++xx) {
            const int v = l[xx];
            if (v > c)
                upper[a++] = v;
            else if (v < c)
                lower[b++] = v;
        }
    }
    return SplitMedian(c, upper, a, lower, b);
}

// Medians of the interior pixels 1 .. W-2 of row y of a 3 x 3 window, the
// rows biased into int16 for the vector kernel.
void Median3Row(LineRing& ring, int y, int W, std::vector<int16_t>* work, int32_t* med)
{
    int16_t* rows[3] = {work[0].data(), work[1].data(), work[2].data()};
    for (int i = 0; i < 3; ++i) {
        const int32_t* src = ring.Line(y - 1 + i);
        int16_t* dst = rows[i];
        for (int x = 0; x < W; ++x)
            dst[x] = int16_t(src[x] - 32768);
    }
    int16_t* out = work[3].data();
    oz::dib::kernels::Median3Row(rows[0], rows[1], rows[2], out, W);
    for (int x = 1; x < W - 1; ++x)
        med[x] = int32_t(out[x]) + 32768;
}

// The 3 x 3 pass of a 16-bit image: a ring of three rows of biased int16
// working values, the vector kernel for the interior, the cut squares of the
// border pixel by pixel, and the rule's choice fused with the store.
template <class Progress>
void MedianPass3x3Words(const Locked& img, int shift, const oz::dib::kernels::MedianRule& rule, Progress progress)
{
    // The 3 x 3 square is the same seen from above or below: the pass walks
    // the memory rows upwards (the bottom row of the picture first) and
    // reports the number of rows done.
    const int W = img.width(), H = img.height();
    std::vector<int16_t> ring(3 * size_t(W)), out(static_cast<size_t>(W));
    std::vector<uint16_t> scratch;
    auto line = [&](int j) { return ring.data() + size_t(j % 3) * size_t(W); };
    auto unbias = [](int16_t v) { return int32_t(uint16_t(v) ^ 0x8000u); };
    int loaded = 0;
    // A square cut by the picture's edge: its centre stands in for each
    // missing neighbour, which the rule leaves out.
    auto edgeMedian = [&](int x, int m) {
        const int16_t* mid = line(m);
        const int16_t* up = m > 0 ? line(m - 1) : nullptr;
        const int16_t* down = m + 1 < H ? line(m + 1) : nullptr;
        const int16_t c = mid[x];
        auto at = [&](const int16_t* row, int xx) { return row && xx >= 0 && xx < W ? row[xx] : c; };
        const int16_t nb[8] = {at(up, x - 1),   at(up, x),   at(up, x + 1),   at(mid, x - 1),
                               at(mid, x + 1), at(down, x - 1), at(down, x), at(down, x + 1)};
        return oz::dib::kernels::Median3Square(nb, c);
    };
    for (int m = 0; m < H; ++m) {
        for (; loaded <= std::min(H - 1, m + 1); ++loaded) {
            oz::dib::kernels::BiasWords(ReadWords(img.memRow(loaded), W, scratch), line(loaded), W, shift);
        }
        const bool interior = m > 0 && m < H - 1 && W >= 3;
        if (interior && rule.kind == oz::dib::kernels::MedianRule::Below) {
            // The choice stored by the median kernel itself; the two border
            // pixels of the row by the cut squares.
            WithWords(img.memRow(m), W, scratch, [&](uint16_t* dst) {
                oz::dib::kernels::Median3RowBelow(line(m - 1), line(m), line(m + 1), dst, W, shift, rule.level,
                                                  m + 2 < H ? img.memRow(m + 2) : nullptr);
                for (int x : {0, W - 1}) {
                    const int32_t v = unbias(line(m)[x]), med = unbias(edgeMedian(x, m));
                    dst[x] = uint16_t(uint32_t(oz::dib::kernels::ChooseMedian(rule, v, med)) << shift);
                }
            });
        } else {
            if (interior || (H >= 2 && W >= 3)) {
                if (interior)
                    oz::dib::kernels::Median3Row(line(m - 1), line(m), line(m + 1), out.data(), W);
                else   // the first or the last row
                    oz::dib::kernels::Median3CutRow(line(m == 0 ? 1 : m - 1), line(m), out.data(), W);
                out[0] = edgeMedian(0, m);
                out[size_t(W - 1)] = edgeMedian(W - 1, m);
            } else {
                for (int x = 0; x < W; ++x)
                    out[size_t(x)] = edgeMedian(x, m);
            }
            WithWords(img.memRow(m), W, scratch, [&](uint16_t* dst) {
                oz::dib::kernels::StoreMedianChoice(line(m), out.data(), dst, W, shift, rule);
            });
        }
        progress(m);
    }
}

// Applies the rule to every pixel and the median of its square of radius r,
// the medians taken from the values before the operation. progress(y) is
// called after each row.
template <class Progress>
void MedianPass(const CBaseDib& dib, const Locked& img, int r, int shift, const oz::dib::kernels::MedianRule& rule,
                Progress progress)
{
    const int W = img.width(), H = img.height(), bpp = img.bpp();
    if (r == 1 && bpp == 2) {
        MedianPass3x3Words(img, shift, rule, progress);
        return;
    }
    r = std::min(r, std::max(W, H));
    const size_t side = size_t(2 * r + 1);
    std::vector<int> upper(side * side), lower(side * side);
    std::vector<int32_t> med(static_cast<size_t>(W)), out(static_cast<size_t>(W));
    std::vector<int16_t> work[4];
    const bool fast = r == 1 && bpp <= 2 && W >= 3 && H >= 3;
    if (fast)
        for (auto& w : work)
            w.resize(size_t(W));
    LineRing ring(img, r, shift);
    (void)dib;
    for (int y = 0; y < H; ++y) {
        ring.Advance(y);
        const int32_t* v = ring.Line(y);
        if (fast && y > 0 && y < H - 1) {
            Median3Row(ring, y, W, work, med.data());
            med[0] = SquareMedian(ring, 0, y, 1, W, H, upper.data(), lower.data());
            med[size_t(W - 1)] = SquareMedian(ring, W - 1, y, 1, W, H, upper.data(), lower.data());
        } else {
            for (int x = 0; x < W; ++x)
                med[size_t(x)] = SquareMedian(ring, x, y, r, W, H, upper.data(), lower.data());
        }
        for (int x = 0; x < W; ++x)
            out[size_t(x)] = oz::dib::kernels::ChooseMedian(rule, v[x], med[size_t(x)]);
        WriteRow(img.row(y), bpp, shift, W, out.data());
        progress(y);
    }
}

} // namespace

int FindNthLowest(int* values, int count, int n)
{
    if (!values || count <= 0)
        return 0;
    n = std::clamp(n, 0, count - 1);
    int left = 0, right = count - 1;
    while (left < right) {
        const int pivot = values[(left + right) / 2];
        int i = left, j = right;
        do {
            while (values[i] < pivot)
                ++i;
            while (pivot < values[j])
                --j;
            if (i <= j) {
                std::swap(values[i], values[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j < n)
            left = i;
        if (n < i)
            right = j;
    }
    return values[n];
}

int CBaseDib::GetMedian(const uint8_t* copyBits, int row, int column, int radius, int* upper, int* lower, int width,
                        int height, int bytesPerPixel, int stride) const
{
    if (!copyBits || !upper || !lower || width <= 0 || height <= 0 || row < 0 || row >= height || column < 0 ||
        column >= width || radius < 0 || int64_t(width) * bytesPerPixel > stride)
        return 0;
    auto value = [&](int x, int y) {
        return ReadSample(copyBits + size_t(height - 1 - y) * size_t(stride) + size_t(x) * size_t(bytesPerPixel),
                          bytesPerPixel);
    };
    const int c = value(column, row);
    int a = 0, b = 0;
    for (int y = std::max(0, row - radius); y <= std::min(height - 1, row + radius); ++y)
        for (int x = std::max(0, column - radius); x <= std::min(width - 1, column + radius); ++x) {
            const int v = value(x, y);
            if (v > c)
                upper[a++] = v;
            else if (v < c)
                lower[b++] = v;
        }
    return SplitMedian(c, upper, a, lower, b);
}

void CBaseDib::RemoveOutliers(unsigned radius, bool darkOutliers, int threshold, HWND progress, bool onlyBelow,
                              int level)
{
    Locked img(*this);
    if (!img.ok())
        return;
    const int H = img.height();
    const int every = std::max(1, H / 100);
    const int r = int(std::min<unsigned>(radius, 1u << 16));
    oz::dib::kernels::MedianRule rule;
    rule.kind = darkOutliers ? oz::dib::kernels::MedianRule::Dark : oz::dib::kernels::MedianRule::Bright;
    rule.level = level;
    rule.threshold = threshold;
    rule.onlyBelow = onlyBelow;
    MedianPass(
        *this, img, r, PixelShift(), rule,
        [&](int y) {
            if (progress && y % every == 0)
                SendMessage(progress, kSetProgressPos, WPARAM(100 * int64_t(y) / H), 0);
        });
}

void CBaseDib::MedianBelow(int level)
{
    Locked img(*this);
    if (!img.ok())
        return;
    oz::dib::kernels::MedianRule rule;
    rule.level = level;   // the median where it lies below level
    MedianPass(*this, img, 1, PixelShift(), rule, [](int) {});
}

// ---------------------------------------------------------------- hot spots and isolated pixels

namespace {

// The hot-spot test of a centre value c over the square of radius r of the
// copy (12-bit working values). Returns true with the value to store.
bool TestHotSpot(const std::vector<int32_t>& copy, int W, int H, int x, int y, int r, int& value)
{
    const int c = copy[size_t(y) * size_t(W) + size_t(x)];
    int mn = 4095, mx = 0;
    const int y0 = std::max(0, y - r), y1 = std::min(H - 1, y + r);
    const int x0 = std::max(0, x - r), x1 = std::min(W - 1, x + r);
    for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx) {
            if (xx == x && yy == y)
                continue;
            const int v = copy[size_t(yy) * size_t(W) + size_t(xx)];
            mn = std::min(mn, v);
            mx = std::max(mx, v);
        }
    const int dark = int(1.55 * mn);
    const int half = int(0.5 * mx);
    int64_t s = 0;
    int j = 0, kb = 0;
    for (int yy = y0; yy <= y1; ++yy)
        for (int xx = x0; xx <= x1; ++xx) {
            if (xx == x || yy == y)
                continue;
            const int v = copy[size_t(yy) * size_t(W) + size_t(xx)];
            if (v < dark) {
                ++j;
                s += v;
            } else if (v > half) {
                ++kb;
            }
        }
    if (j == 0)
        return false;
    int64_t candidate;
    if (mx - mn < 200) {
        candidate = s / j;
    } else if (c > 400) {
        candidate = mx;
        if (kb > 20)
            kb = 2;
    } else {
        candidate = s;   // the plain sum of the dark values
    }
    if (1.5 * mx < c && kb < 4) {
        value = int(std::min<int64_t>(candidate, std::numeric_limits<int>::max()));
        return true;
    }
    if (j >= 40 && c > std::min<int64_t>(4095, int64_t(1.5 * double(candidate))) && mx > 300 && kb < 4) {
        value = int(std::min<int64_t>(candidate, std::numeric_limits<int>::max()));
        return true;
    }
    return false;
}

std::vector<int32_t> WorkingCopy(const Locked& img, int shift)
{
    const int W = img.width(), H = img.height();
    std::vector<int32_t> copy(size_t(W) * size_t(H));
    for (int y = 0; y < H; ++y)
        ReadRow(img.row(y), img.bpp(), shift, W, copy.data() + size_t(y) * size_t(W));
    return copy;
}

} // namespace

void CBaseDib::RemoveHotSpots(unsigned radius)
{
    Locked img(*this);
    if (!img.ok())
        return;
    const int W = img.width(), H = img.height(), bpp = img.bpp();
    const int r = int(std::min<unsigned>(radius, unsigned(std::max(W, H))));
    std::vector<int32_t> copy = WorkingCopy(img, PixelShift());
    const int fs = FilterFullScale();
    for (int y = 0; y < H; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 0; x < W; ++x) {
            int value = 0;
            if (!TestHotSpot(copy, W, H, x, y, r, value))
                continue;
            copy[size_t(y) * size_t(W) + size_t(x)] = value;   // later pixels see the corrected value
            SetPixelValue(row + size_t(x) * size_t(bpp), bpp, std::clamp(value, 0, fs));
        }
    }
}

void CBaseDib::RemoveIsolatedPixels(unsigned /*radius: sizes the work buffers only*/)
{
    Locked img(*this);
    if (!img.ok())
        return;
    const int W = img.width(), H = img.height(), bpp = img.bpp();
    const std::vector<int32_t> copy = WorkingCopy(img, PixelShift());
    for (int y = 0; y < H; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 0; x < W; ++x) {
            const int c = copy[size_t(y) * size_t(W) + size_t(x)];
            int mn = std::numeric_limits<int>::max(), mx = std::numeric_limits<int>::min();
            for (int yy = std::max(0, y - 1); yy <= std::min(H - 1, y + 1); ++yy)
                for (int xx = std::max(0, x - 1); xx <= std::min(W - 1, x + 1); ++xx) {
                    if (xx == x && yy == y)
                        continue;
                    mn = std::min(mn, copy[size_t(yy) * size_t(W) + size_t(xx)]);
                    mx = std::max(mx, copy[size_t(yy) * size_t(W) + size_t(xx)]);
                }
            if (mx == std::numeric_limits<int>::min())
                continue;   // no neighbours (a one-pixel image)
            if (c < 20 || mx >= 100 || (mx - mn > 10 && c < 100) || c - mx <= 80)
                continue;
            SetPixelValue(row + size_t(x) * size_t(bpp), bpp, 9);
        }
    }
}

// ---------------------------------------------------------------- Perona-Malik smoothing

void CBaseDib::Diffuse(double k, double lambda, int passes, int level, HWND progress, bool below)
{
    Locked img(*this);
    if (!img.ok() || passes <= 0)
        return;
    const int W = img.width(), H = img.height(), bpp = img.bpp(), shift = PixelShift();
    const int fs = FilterFullScale();
    const double K2 = k * k;
    std::vector<int32_t> v = WorkingCopy(img, shift);
    auto px = [&](int x, int y) -> int32_t& { return v[size_t(y) * size_t(W) + size_t(x)]; };
    // g d with g = K2 / (K2 + d^2); a zero difference contributes nothing.
    auto flow = [&](int d) { return d == 0 ? 0.0 : K2 / (K2 + double(d) * d) * d; };
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 1; y <= H - 2; ++y) {
            for (int x = 1; x <= W - 2; ++x) {
                const int h = px(x, y);
                if (below ? !(h < level) : !(h > level))
                    continue;
                const double diagonal = flow(px(x - 1, y - 1) - h) + flow(px(x + 1, y - 1) - h) +
                                        flow(px(x - 1, y + 1) - h) + flow(px(x + 1, y + 1) - h);
                const double sum = 0.5 * diagonal + flow(px(x, y - 1) - h) + flow(px(x, y + 1) - h) +
                                   flow(px(x - 1, y) - h) + flow(px(x + 1, y) - h);
                const int step = ClampToInt(std::trunc(lambda * sum), -(1 << 30), 1 << 30);
                px(x, y) = std::clamp(h + step, 0, fs);
            }
        }
        for (int y = 1; y <= H - 2; ++y)
            WriteRow(img.row(y), bpp, shift, W, v.data() + size_t(y) * size_t(W));
        if (progress) {
            const LRESULT pos = SendMessage(progress, kGetProgressPos, 0, 0);
            SendMessage(progress, kSetProgressPos, WPARAM(std::clamp<LRESULT>(pos + 4, 0, 100)), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(220));
        }
    }
}

void CBaseDib::DiffuseBelow(double k, double lambda, int passes, int level, HWND progress)
{
    Diffuse(k, lambda, passes, level, progress, true);
}

void CBaseDib::DiffuseAbove(double k, double lambda, int passes, int level, HWND progress)
{
    Diffuse(k, lambda, passes, level, progress, false);
}

// ---------------------------------------------------------------- radial shading

void CBaseDib::CorrectRadialShading(double c2, double c4, double c16)
{
    Locked img(*this);
    if (!img.ok() || img.layout().bitCount == 24)
        return;
    const int W = img.width(), H = img.height(), bpp = img.bpp();
    int shift, fs;
    if (bpp == 1)
        shift = 0, fs = 255;
    else if (m_b10Bit)
        shift = 2, fs = 1023;
    else if (m_b14Bit)
        shift = 6, fs = 16383;
    else if (m_b16Bit)
        shift = 8, fs = 65535;
    else
        shift = 4, fs = 4095;   // 12-bit, or none on a 16-bit image
    const bool twelve = bpp == 2 && shift == 4;
    const int floorLevel = 5 << shift;
    const int G = (twelve ? 5 : 6) << shift, E = (twelve ? 5 : 9) << shift;
    const int D = (twelve ? 5 : 16) << shift, Hl = (twelve ? 5 : 31) << shift;
    const int cx = (W - 1) / 2, cy = (H - 1) / 2;
    const double rmax = std::sqrt(double(W - 1 - cx) * (W - 1 - cx) + double(H - 1 - cy) * (H - 1 - cy));
    if (rmax <= 0)
        return;
    const int ps = PixelShift();
    std::vector<int32_t> row(static_cast<size_t>(W));
    for (int y = 1; y < H; ++y) {
        ReadRow(img.row(y), bpp, ps, W, row.data());
        for (int x = 1; x < W; ++x) {
            const int S = row[size_t(x)];
            if (S <= floorLevel)
                continue;
            const double rho = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy)) / rmax;
            double a = S * (1 + c2 * std::pow(rho, 2) + c4 * std::pow(rho, 4) + c16 * std::pow(rho, 16));
            if (S < Hl) {
                double f;
                if (S <= G)
                    f = 0.00177 * S;
                else if (S <= E)
                    f = 0.0009 * S + 0.235;
                else if (S <= D)
                    f = 0.0002 * S + 0.62;
                else
                    f = 0.00018 * S + 0.64;
                if (c16 > 0)
                    f /= 2;
                a = std::max(a * f, double(S));
            }
            row[size_t(x)] = ClampToInt(std::min(a, double(fs)), 0, fs);
        }
        WriteRow(img.row(y), bpp, ps, W, row.data());
    }
}
