#include "analysis/od_colony/RollingBall.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdBlocks.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/cpu/CpuPath.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <memory>
#include <vector>

namespace lanix {

namespace rolling16 {

namespace baseline {
#include "analysis/od_colony/RollingBallBody.h"
} // namespace baseline

#if OZ_CPU_PATHS
OZ_BEGIN_AVX2
namespace avx2 {
#include "analysis/od_colony/RollingBallBody.h"
} // namespace avx2
OZ_END_PATH

OZ_BEGIN_AVX512
namespace avx512 {
#include "analysis/od_colony/RollingBallBody.h"
} // namespace avx512
OZ_END_PATH
#endif

} // namespace rolling16

void RollingBallEstimate16(uint16_t* samples, int stride, int width, int height, int ballSize)
{
    using namespace rolling16;
    OZ_CPU_DISPATCH(RollingBallEstimate16, samples, stride, width, height, ballSize);
}

namespace {

struct MinOp
{
    static constexpr uint32_t kIdentity = std::numeric_limits<uint32_t>::max();
    static uint32_t Apply(uint32_t a, uint32_t b) { return a < b ? a : b; }
};

struct MaxOp
{
    static constexpr uint32_t kIdentity = 0;
    static uint32_t Apply(uint32_t a, uint32_t b) { return a > b ? a : b; }
};

// One 3 x 3 minimum or maximum pass with three input rows and one output row.
template <class Op>
void Pass3x3(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    const int w = x1 - x0;
    if (w < 3 || y1 < y0 + 2)
        return;
    const size_t n = static_cast<size_t>(w);
    std::vector<int32_t> above(n), mid(n), below(n), out(n);
    buffer.GetRow(x0, y0, w, above.data());
    buffer.GetRow(x0, y0 + 1, w, mid.data());
    buffer.GetRow(x0, y0 + 2, w, below.data());
    for (int r = y0 + 1; r < y1; ++r) {
        for (int c = 1; c < w - 1; ++c) {
            uint32_t v = uint32_t(above[size_t(c - 1)]);
            for (const auto* row : {&above, &mid, &below})
                for (int d = -1; d <= 1; ++d)
                    v = Op::Apply(v, uint32_t((*row)[size_t(c + d)]));
            out[size_t(c)] = int32_t(v);
        }
        out[0] = out[1];
        out[size_t(w - 1)] = out[size_t(w - 2)];
        buffer.PutRow(x0, r, w, out.data());
        if (r + 1 >= y1)
            break;
        // The next row's neighbours are read as they were before this pass.
        std::swap(above, mid);
        std::swap(mid, below);
        buffer.GetRow(x0, std::min(r + 2, y1 - 1), w, below.data());
    }
}

// Running window operation over n elements of `lanes` interleaved samples
// (element i, lane j at in[i * step + j]): out element i is the operation over
// elements max(0, i - N) .. min(n - 1, i + N), computed with block prefixes and
// suffixes over blocks of 2N + 1 elements.
template <class Op>
void RunningWindow(const uint32_t* in, size_t inStep, uint32_t* out, size_t outStep, int n, int N, int lanes,
                   std::vector<uint32_t>& prefix, std::vector<uint32_t>& suffix)
{
    N = std::min(N, n - 1);
    const int k = 2 * N + 1;
    const int total = n + 2 * N; // elements padded by N identities on both sides
    const size_t L = size_t(lanes);
    prefix.resize(size_t(total) * L);
    suffix.resize(size_t(total) * L);
    auto padded = [&](int t, size_t j) {
        return t < N || t >= N + n ? Op::kIdentity : in[size_t(t - N) * inStep + j];
    };
    for (int t = 0; t < total; ++t) {
        uint32_t* p = &prefix[size_t(t) * L];
        if (t % k == 0) {
            for (size_t j = 0; j < L; ++j)
                p[j] = padded(t, j);
        } else {
            const uint32_t* q = p - L;
            if (t >= N && t < N + n) {
                const uint32_t* src = in + size_t(t - N) * inStep;
                for (size_t j = 0; j < L; ++j)
                    p[j] = Op::Apply(q[j], src[j]);
            } else {
                std::memcpy(p, q, L * sizeof(uint32_t));
            }
        }
    }
    for (int t = total - 1; t >= 0; --t) {
        uint32_t* s = &suffix[size_t(t) * L];
        if (t % k == k - 1 || t == total - 1) {
            for (size_t j = 0; j < L; ++j)
                s[j] = padded(t, j);
        } else {
            const uint32_t* q = s + L;
            if (t >= N && t < N + n) {
                const uint32_t* src = in + size_t(t - N) * inStep;
                for (size_t j = 0; j < L; ++j)
                    s[j] = Op::Apply(q[j], src[j]);
            } else {
                std::memcpy(s, q, L * sizeof(uint32_t));
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        const uint32_t* s = &suffix[size_t(i) * L];
        const uint32_t* p = &prefix[size_t(i + 2 * N) * L];
        uint32_t* o = out + size_t(i) * outStep;
        for (size_t j = 0; j < L; ++j)
            o[j] = Op::Apply(s[j], p[j]);
    }
}

// N passes of the 3 x 3 minimum (or maximum) in one go. Rows 0 .. last hold
// data; rows 1 .. height - 1 are rewritten (row 0, and the row below the
// region when it is read, are constant rows), each from the rows within N of
// it, clamped to 0 .. last; columns within N of each inner column, the first
// and last column copying their inner neighbour.
template <class Op>
void OpeningStep(uint32_t* samples, int stride, int width, int height, int last, int N, std::vector<uint32_t>& work)
{
    const size_t S = size_t(stride);
    const size_t rows = size_t(last) + 1;
    work.resize(rows * S);
    std::vector<uint32_t> prefix, suffix;
    for (size_t r = 0; r < rows; ++r) {
        uint32_t* o = &work[r * S];
        RunningWindow<Op>(samples + r * S, 1, o, 1, width, N, 1, prefix, suffix);
        o[0] = o[1];
        o[width - 1] = o[width - 2];
    }
    // Down the columns in strips, writing only the rewritten rows.
    constexpr int kStrip = 64;
    std::vector<uint32_t> column(rows * kStrip);
    for (int x = 0; x < width; x += kStrip) {
        const int lanes = std::min(kStrip, width - x);
        RunningWindow<Op>(&work[size_t(x)], S, column.data(), size_t(lanes), int(rows), N, lanes, prefix, suffix);
        for (int r = 1; r < height; ++r)
            std::memcpy(samples + size_t(r) * S + size_t(x), &column[size_t(r) * size_t(lanes)],
                        size_t(lanes) * sizeof(uint32_t));
    }
}

} // namespace

void Filter3x3Minimum(CIntBuffer& buffer, int x0, int y0, int x1, int y1) { Pass3x3<MinOp>(buffer, x0, y0, x1, y1); }

void Filter3x3Maximum(CIntBuffer& buffer, int x0, int y0, int x1, int y1) { Pass3x3<MaxOp>(buffer, x0, y0, x1, y1); }

void Filter3x3Mean(CIntBuffer& buffer, int x0, int y0, int x1, int y1)
{
    const int w = x1 - x0;
    if (w < 3 || y1 < y0 + 2)
        return;
    const size_t n = static_cast<size_t>(w);
    std::vector<int32_t> above(n), mid(n), below(n), out(n);
    buffer.GetRow(x0, y0, w, above.data());
    buffer.GetRow(x0, y0 + 1, w, mid.data());
    buffer.GetRow(x0, y0 + 2, w, below.data());
    for (int r = y0 + 1; r < y1; ++r) {
        out[0] = mid[0];
        out[size_t(w - 1)] = mid[size_t(w - 1)];
        for (int c = 1; c < w - 1; ++c) {
            uint32_t sum = 0;
            for (const auto* row : {&above, &mid, &below})
                for (int d = -1; d <= 1; ++d)
                    sum += uint32_t((*row)[size_t(c + d)]);
            out[size_t(c)] = int32_t(uint32_t(double(sum) / 9.0));
        }
        buffer.PutRow(x0, r, w, out.data());
        if (r + 1 >= y1)
            break;
        std::swap(above, mid);
        std::swap(mid, below);
        buffer.GetRow(x0, std::min(r + 2, y1 - 1), w, below.data());
    }
}

void RollingBallEstimateDirect(CIntBuffer& buffer, int width, int height, int ballSize)
{
    for (int i = 0; i < ballSize; ++i)
        Filter3x3Minimum(buffer, 0, 0, width, height);
    for (int i = 0; i < ballSize; ++i)
        Filter3x3Maximum(buffer, 0, 0, width, height);
    Filter3x3Mean(buffer, 0, 0, width, height);
}

void RollingBallEstimate(uint32_t* samples, int stride, int width, int height, int ballSize)
{
    if (width < 3 || height < 2)
        return;
    // A region of two rows reads the row below it as the lower neighbour of
    // its only rewritten row; otherwise the last row is its own neighbour.
    const int last = height == 2 ? 2 : height - 1;
    const size_t S = size_t(stride);
    std::vector<uint32_t> work;
    if (ballSize > 0) {
        OpeningStep<MinOp>(samples, stride, width, height, last, ballSize, work);
        OpeningStep<MaxOp>(samples, stride, width, height, last, ballSize, work);
    }
    // The mean from the rows as they were before it: three rolling rows.
    std::vector<uint32_t> above(samples, samples + width), mid(samples + S, samples + S + size_t(width));
    std::vector<uint32_t> sums(static_cast<size_t>(width));
    for (int r = 1; r < height; ++r) {
        const uint32_t* below = samples + size_t(std::min(r + 1, last)) * S;
        for (int c = 0; c < width; ++c)
            sums[size_t(c)] = above[size_t(c)] + mid[size_t(c)] + below[size_t(c)];
        uint32_t* out = samples + size_t(r) * S;
        std::swap(above, mid);
        if (r + 1 < height)
            mid.assign(below, below + width); // read before the row is rewritten
        for (int c = 1; c < width - 1; ++c)
            out[c] = (sums[size_t(c - 1)] + sums[size_t(c)] + sums[size_t(c + 1)]) / 9u;
    }
}

bool InvertSamples(CDib* image)
{
    if (!image)
        return false;
    CDibOpen px(image, false);
    if (!px.Open())
        return false;
    const int w = px.GetWidth(), h = px.GetHeight();
    const int32_t full = px.GetFullScale();
    std::vector<int32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        px.GetRow(0, y, w, row.data());
        for (auto& v : row)
            v = full - v;
        px.PutRow(0, y, w, row.data());
    }
    return true;
}

bool RollingBallFilter(CDib* image, const MwRect& area, int ballSize)
{
    if (ballSize == 0 || !image)
        return false;
    const int W = area.right - area.left;
    const int H = area.bottom;
    CDibOpen px(image, false);
    if (!px.Open())
        return false;
    if (W < 3 || H < 2 || area.left < 0 || area.top < 0 || area.top > area.bottom || area.right > px.GetWidth() ||
        area.bottom > px.GetHeight())
        return false;
    // Rows 0 .. bottom of columns left .. right - 1: the buffer's last column
    // is never read, its last row only as the neighbour of a two-row region.
    // Samples of up to 16 bits are worked on as 16-bit words.
    const int rows = H == 2 ? 3 : H;
    const bool words = px.GetBitCount() <= 16;
    std::vector<uint32_t> samples;
    std::unique_ptr<uint16_t[]> samples16;   // every word is written below, not zeroed first
    try {
        if (words)
            samples16.reset(new uint16_t[size_t(W) * size_t(rows)]);
        else
            samples.resize(size_t(W) * size_t(rows));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<int32_t> row(static_cast<size_t>(W));
    for (int y = 0; y < rows && y < px.GetHeight(); ++y) {
        if (!words) {
            px.GetRow(area.left, y, W, reinterpret_cast<int32_t*>(&samples[size_t(y) * size_t(W)]));
            continue;
        }
        px.GetRow(area.left, y, W, row.data());
        uint16_t* to = &samples16[size_t(y) * size_t(W)];
        for (int x = 0; x < W; ++x)
            to[x] = uint16_t(row[size_t(x)]);
    }
    if (words && rows > px.GetHeight())   // rows below the image read as zeros
        std::fill(&samples16[size_t(px.GetHeight()) * size_t(W)], &samples16[size_t(rows) * size_t(W)], uint16_t(0));
    if (words)
        RollingBallEstimate16(samples16.get(), W, W, H, ballSize);
    else
        RollingBallEstimate(samples.data(), W, W, H, ballSize);
    for (int y = area.top; y < area.bottom; ++y) {
        px.GetRow(area.left, y, W, row.data());
        int32_t* r = row.data();
        if (words) {
            const uint16_t* ball = &samples16[size_t(y) * size_t(W)];
            for (int x = 0; x < W; ++x) {
                const uint32_t p = uint32_t(r[x]), b = ball[x];
                r[x] = p > b ? int32_t(p - b) : 0;
            }
        } else {
            const uint32_t* ball = &samples[size_t(y) * size_t(W)];
            for (int x = 0; x < W; ++x) {
                const uint32_t p = uint32_t(r[x]), b = ball[x];
                r[x] = p > b ? int32_t(p - b) : 0;
            }
        }
        px.PutRow(area.left, y, W, row.data());
    }
    return true;
}

MwRect LanesFilterArea(const MwRect& lanes, int width, int height)
{
    MwRect area = lanes;
    area.right = std::min(lanes.right + 1, width);
    area.bottom = std::min(lanes.bottom + 1, height);
    return area;
}

bool SubtractRollingBall(const CNoiseRollingBall& ball, CDib* image, bool invert, const MwRect& area)
{
    if (invert)
        InvertSamples(image);
    const bool done = RollingBallFilter(image, area, ball.ballSize);
    if (invert)
        InvertSamples(image);
    return done;
}

int GetMaxLaneWidth(CMwAnalyse& analysis)
{
    int32_t m = 0;
    const bool vertical = !analysis.frame.horizontal;
    for (auto& lane : analysis.lanes) {
        analysis.current = lane.get();
        const size_t n = std::min(lane->firstBorder.size(), lane->secondBorder.size());
        for (size_t i = 0; i < n; ++i) {
            const MwPoint& a = lane->firstBorder[i];
            const MwPoint& b = lane->secondBorder[i];
            m = std::max(m, vertical ? std::abs(b.x - a.x) : std::abs(b.y - a.y));
        }
    }
    return std::clamp(m / 2, 3, 150);
}

int GetDefaultBallSize(CMwAnalyse& analysis) { return int(int16_t(GetMaxLaneWidth(analysis)) * 1.3); }

int GetMaxRectSize(COdAnalyse& analysis)
{
    int32_t m = 0;
    for (size_t n = 1; n <= analysis.lanes.size(); ++n) {
        const MwRect r = analysis.rects.GetLaneRect(analysis, int(n));
        m = std::max(m, std::min(r.right - r.left, r.bottom - r.top));
    }
    return std::clamp(m / 2, 3, 150);
}

int GetDefaultBallSizeRects(COdAnalyse& analysis) { return int(int16_t(GetMaxRectSize(analysis)) * 1.3); }

} // namespace lanix
