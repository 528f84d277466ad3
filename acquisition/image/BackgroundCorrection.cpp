// Background corrections of grey images: the rolling-ball subtraction and the
// automatic flat-field correction (division by a blurred copy, then a dither
// of the brightest levels).
#include "acquisition/image/BackgroundCorrection.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"
#include "acquisition/image/LevelKernels.h"
#include "platform/messages/Messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

using namespace oz::dib;

namespace {

constexpr UINT kSetPos = WM_USER + 2;
constexpr UINT kGetPos = WM_USER + 8;

void SetProgress(HWND window, int position)
{
    if (window)
        SendMessage(window, kSetPos, WPARAM(position), 0);
}

void AdvanceProgress(HWND window, int step)
{
    if (!window)
        return;
    const int position = int(SendMessage(window, kGetPos, 0, 0));
    SendMessage(window, kSetPos, WPARAM(std::min(100, position + step)), 0);
}

// Working values of a locked grey image, rows in storage order.
std::vector<int> ReadAll(const CBaseDib& dib, const Locked& lock)
{
    const int w = lock.width(), h = lock.height(), b = lock.bpp();
    std::vector<int> v(size_t(w) * size_t(h));
    for (int m = 0; m < h; ++m) {
        const uint8_t* row = lock.memRow(m);
        for (int x = 0; x < w; ++x)
            v[size_t(m) * size_t(w) + size_t(x)] = dib.ReadSample(row + size_t(x) * size_t(b), b);
    }
    return v;
}

bool IsGrey(const Locked& lock) { return lock.ok() && lock.layout().bitCount != 24; }

// The shift of ReadSample and SetPixelValue for 16-bit samples (4 without a depth flag).
int SampleShift(const CBaseDib& dib)
{
    return dib.Is16Bit() ? 0 : dib.Is14Bit() ? 2 : dib.Is10Bit() ? 6 : 4;
}

// Working values of storage row m, and the same written back, by the rules of
// ReadSample and SetPixelValue.
void GetRow(const CBaseDib& dib, const Locked& lock, int m, int32_t* out)
{
    ReadRow(lock.memRow(m), lock.bpp(), SampleShift(dib), lock.width(), out);
}

void PutRow(const CBaseDib& dib, const Locked& lock, int m, const int32_t* in)
{
    WriteRow(lock.memRow(m), lock.bpp(), SampleShift(dib), lock.width(), in);
}

// a[i] := (a[i - 1] + a[i] + a[i + 1]) / 3 over count values, each end
// standing in for its missing neighbour (SmoothLine3 on a copy).
void SmoothCopy3(const int32_t* in, int32_t* out, int count)
{
    if (count < 2) {
        if (count == 1)
            out[0] = (3 * in[0]) / 3;
        return;
    }
    out[0] = (in[0] + in[0] + in[1]) / 3;
    for (int i = 1; i < count - 1; ++i)
        out[i] = (in[i - 1] + in[i] + in[i + 1]) / 3;
    out[count - 1] = (in[count - 2] + in[count - 1] + in[count - 1]) / 3;
}

} // namespace

// ---------------------------------------------------------------- helpers

void BuildRollingBall(int ballRadius, int trimPercent, int shrink, int& width, std::vector<float>& heights)
{
    const double d = std::max(1.0, double(ballRadius) / double(std::max(shrink, 1)));
    const int trim = int(d * trimPercent) / 100;
    const int hw = std::max(0, int(std::floor(d + 0.5)) - trim);
    width = 2 * hw + 1;
    heights.assign(size_t(width) * size_t(width), 0.0f);
    for (int i = -hw; i <= hw; ++i)
        for (int j = -hw; j <= hw; ++j) {
            const double t = d * d - double(i) * i - double(j) * j;
            heights[size_t(i + hw) * size_t(width) + size_t(j + hw)] = t > 0 ? float(std::sqrt(t)) : 0.0f;
        }
}

void ChooseBallShrink(int ballRadius, int& shrink, int& trimPercent, int& width, std::vector<float>& heights)
{
    if (ballRadius <= 10) {
        shrink = 1;
        trimPercent = 24;
    } else if (ballRadius <= 30) {
        shrink = 2;
        trimPercent = 24;
    } else if (ballRadius <= 100) {
        shrink = 4;
        trimPercent = 32;
    } else {
        shrink = 8;
        trimPercent = 40;
    }
    BuildRollingBall(ballRadius, trimPercent, shrink, width, heights);
}

void MakeInterpolationTables(int targetLength, int smallLength, int factor, std::vector<int>& indices,
                             std::vector<float>& weights)
{
    factor = std::max(factor, 1);
    indices.assign(size_t(std::max(targetLength, 0)), 0);
    weights.assign(size_t(std::max(targetLength, 0)), 1.0f);
    for (int x = 0; x < targetLength; ++x) {
        int index = (x - factor / 2) / factor;
        if (index > smallLength - 2)
            index = smallLength - 2;
        index = std::max(index, 0);   // a single-pixel line has no second pixel
        indices[size_t(x)] = index;
        weights[size_t(x)] = float(1.0 - ((x + 0.5) / factor - (index + 0.5)));
    }
}

void SmoothLine3(int* values, int count)
{
    if (!values || count < 1)
        return;
    int previous = values[0];
    for (int i = 0; i < count; ++i) {
        const int own = values[i];
        const int next = i + 1 < count ? values[i + 1] : own;
        values[i] = (previous + own + next) / 3;
        previous = own;
    }
}

// ---------------------------------------------------------------- rolling ball

void CBaseDib::StepProgress(HWND progress, int step)
{
    if (!progress)
        return;
    AdvanceProgress(progress, step);
    std::this_thread::sleep_for(std::chrono::milliseconds(220));
}

void CBaseDib::SmoothThreePoint(CBaseDib& image)
{
    Locked lock(image);
    if (!IsGrey(lock))
        return;
    const int w = lock.width(), h = lock.height();
    if (w < 1 || h < 1)
        return;
    // Rows first, then columns, streamed: the row means of storage rows
    // m - 1, m and m + 1 give the column mean of row m, which is written once
    // row m + 1 has been read.
    std::vector<int32_t> raw(static_cast<size_t>(w)), rows(3 * size_t(w)), out(static_cast<size_t>(w));
    auto meanOf = [&](int m) { return &rows[size_t(m % 3) * size_t(w)]; };
    auto load = [&](int m) {
        GetRow(image, lock, m, raw.data());
        SmoothCopy3(raw.data(), meanOf(m), w);
    };
    load(0);
    if (h > 1)
        load(1);
    for (int m = 0; m < h; ++m) {
        const int32_t* up = meanOf(m > 0 ? m - 1 : 0);
        const int32_t* own = meanOf(m);
        const int32_t* down = meanOf(m + 1 < h ? m + 1 : m);
        for (int x = 0; x < w; ++x)
            out[size_t(x)] = (up[x] + own[x] + down[x]) / 3;
        if (m + 2 < h) {
            // Row m - 1's means are no longer needed; row m + 2 takes their place.
            PutRow(image, lock, m, out.data());
            load(m + 2);
        } else {
            PutRow(image, lock, m, out.data());
        }
    }
}

void CBaseDib::ShrinkByMinimum(const CBaseDib& source, int levels, int factor)
{
    if (&source == this || factor < 1)
        return;
    Locked src(source);
    if (!IsGrey(src))
        return;
    const int w = src.width(), h = src.height();
    const int nw = (w + factor - 1) / factor, nh = (h + factor - 1) / factor;
    const bool eight = levels == 256;
    if (!Create(eight ? 8 : 16, 0, nw, nh))
        return;
    m_b10Bit = levels == 1024;
    m_b12Bit = levels == 4096;
    m_b14Bit = levels == 16384;
    m_b16Bit = levels == 65536;
    Locked dst(*this);
    if (!dst.ok())
        return;
    // Block minima, one row of blocks at a time.
    std::vector<int32_t> row(static_cast<size_t>(w)), out(static_cast<size_t>(nw));
    for (int n = 0; n < nh; ++n) {
        std::fill(out.begin(), out.end(), 65536);
        for (int m = n * factor; m < std::min(h, (n + 1) * factor); ++m) {
            GetRow(source, src, m, row.data());
            for (int x = 0; x < w; ++x) {
                int32_t& o = out[size_t(x / factor)];
                o = std::min(o, row[size_t(x)]);
            }
        }
        PutRow(*this, dst, n, out.data());
    }
}

void CBaseDib::EnlargeBilinear(const CBaseDib& small, CBaseDib& target, int factor)
{
    if (&small == &target)
        return;
    const int full = target.FilterFullScale();
    Locked s(small);
    Locked t(target);
    if (!IsGrey(s) || !IsGrey(t))
        return;
    const int sw = s.width(), sh = s.height(), tw = t.width(), th = t.height();
    if (sw < 1 || sh < 1)
        return;
    std::vector<int> ix, iy;
    std::vector<float> wx, wy;
    MakeInterpolationTables(tw, sw, factor, ix, wx);
    MakeInterpolationTables(th, sh, factor, iy, wy);
    const std::vector<int> v = ReadAll(small, s);
    auto at = [&](int x, int r) { return float(v[size_t(std::min(r, sh - 1)) * size_t(sw) + size_t(std::min(x, sw - 1))]); };
    std::vector<float> line0(static_cast<size_t>(tw)), line1(static_cast<size_t>(tw));
    auto makeLine = [&](int r, std::vector<float>& line) {
        for (int x = 0; x < tw; ++x) {
            const float w = wx[size_t(x)];
            line[size_t(x)] = w * at(ix[size_t(x)], r) + (1 - w) * at(ix[size_t(x)] + 1, r);
        }
    };
    int current = -1;
    std::vector<int32_t> out(static_cast<size_t>(tw));
    for (int y = 0; y < th; ++y) {
        const int r = iy[size_t(y)];
        if (r != current) {
            makeLine(r, line0);
            makeLine(r + 1, line1);
            current = r;
        }
        const float w = wy[size_t(y)];
        const float v = 1 - w;
        const float fullF = float(full);
        for (int x = 0; x < tw; ++x) {
            // trunc then clamp to [0, full] of a float sum: the same as the clamp
            // of its double; a NaN gives 0 either way.
            const float value = w * line0[size_t(x)] + v * line1[size_t(x)];
            const float held = value >= 0.0f ? (value < fullF ? value : fullF) : 0.0f;
            out[size_t(x)] = int32_t(held);
        }
        PutRow(target, t, y, out.data());
    }
}

void CBaseDib::RollBall(CBaseDib& image, int ballWidth, const float* ball, HWND progress)
{
    Locked lock(image);
    if (!IsGrey(lock) || !ball || ballWidth < 1)
        return;
    const int W = lock.width(), H = lock.height(), w = ballWidth, hw = w / 2;
    if (W < 1 || H < 1)
        return;
    // The ball stands at every position (x, y), -hw <= x < W + hw and likewise
    // y, as low as the pixels under it allow:
    //   z(x, y) = min(6553600, min over the pixels p under it of p - ball),
    // and each pixel gets the highest ball surface above it, z + ball,
    // truncated (0 when none is above 0). Both are minima and maxima of the
    // same float differences and sums in any order, so they run a whole row
    // of positions at a time:
    //   z row y from source rows y - hw .. y + hw (columns padded with +inf),
    //   output row p from the z rows p - hw .. p + hw.
    const int zw = W + 2 * hw;        // positions of a row: x + hw
    const int sw = W + 4 * hw;        // padded source row: x + 2 hw
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> sources(size_t(w) * size_t(sw), inf), zs(size_t(w) * size_t(zw));
    std::vector<float> top(static_cast<size_t>(W));
    std::vector<int32_t> raw(static_cast<size_t>(W)), out(static_cast<size_t>(W));
    auto sourceRow = [&](int m) { return &sources[size_t(m % w) * size_t(sw)]; };
    auto zRow = [&](int y) { return &zs[size_t((y + hw) % w) * size_t(zw)]; };
    // Output rows are written only after every source row they could touch
    // has been read: row p is final once z row p + hw exists, which read
    // source rows up to p + 2 hw.
    const int every = std::max(1, (H + 2 * hw) / 60);
    for (int y = -hw; y < H + hw; ++y) {
        if (y + hw < H) {
            GetRow(image, lock, y + hw, raw.data());
            float* line = sourceRow(y + hw) + 2 * hw;
            for (int x = 0; x < W; ++x)
                line[x] = float(raw[size_t(x)]);
        }
        float* z = zRow(y);
        std::fill(z, z + zw, 6553600.0f);
        const int y0 = std::max(y - hw, 0), y1 = std::min(y + hw, H - 1);
        for (int yp = y0; yp <= y1; ++yp) {
            const float* line = sourceRow(yp);
            oz::dib::kernels::ErodeBallRow(z, line, &ball[size_t(yp - y + hw) * size_t(w)], w, zw);
        }
        const int p = y - hw;   // the output row this position row completes
        if (p >= 0) {
            std::fill(top.begin(), top.end(), -inf);
            for (int r = 0; r < w; ++r) {
                oz::dib::kernels::DilateBallRow(top.data(), zRow(p + hw - r) + 2 * hw, &ball[size_t(r) * size_t(w)],
                                                w, W);
            }
            for (int x = 0; x < W; ++x)
                out[size_t(x)] = top[size_t(x)] > 0.0f ? int32_t(top[size_t(x)]) : 0;
            // The source row p was read into the ring and is not read again
            // (z rows from here on need source rows from p + 1).
            PutRow(image, lock, p, out.data());
        }
        if (progress && y % every == 0)
            AdvanceProgress(progress, 1);
    }
}

void CBaseDib::RollingBallBackground(CBaseDib& background, int /*ballRadius*/, int shrink, int ballWidth,
                                     const float* ball, HWND progress)
{
    CBaseDib small;
    CBaseDib* surface = &background;
    if (shrink > 1) {
        small.ShrinkByMinimum(background, background.FilterFullScale() + 1, shrink);
        if (small.IsEmpty())
            return;
        surface = &small;
    }
    AdvanceProgress(progress, 3);
    RollBall(*surface, ballWidth, ball, progress);
    AdvanceProgress(progress, 2);
    if (shrink > 1)
        EnlargeBilinear(small, background, shrink);
}

void CBaseDib::SubtractBackground(const CBaseDib& background)
{
    if (&background == this)
        return;
    Locked a(*this);
    Locked b(background);
    if (!IsGrey(a) || !IsGrey(b) || a.width() != b.width() || a.height() != b.height())
        return;
    std::vector<int32_t> v(static_cast<size_t>(a.width())), bg(static_cast<size_t>(a.width()));
    for (int m = 0; m < a.height(); ++m) {
        GetRow(*this, a, m, v.data());
        GetRow(background, b, m, bg.data());
        for (int x = 0; x < a.width(); ++x)
            v[size_t(x)] = std::max(0, v[size_t(x)] - bg[size_t(x)]);
        PutRow(*this, a, m, v.data());
    }
}

void CBaseDib::SubtractRollingBall(int radius, bool preSmooth, HWND progress)
{
    {
        Locked lock(*this);
        if (!IsGrey(lock))
            return;
    }
    SetProgress(progress, 2);
    CBaseDib background;
    background.Copy(this);
    SetProgress(progress, 4);
    {
        Locked lock(background);
        if (!IsGrey(lock))
            return;
    }
    if (preSmooth)
        SmoothThreePoint(background);
    SetProgress(progress, 10);
    const int ballRadius = 5 * radius;
    int shrink = 1, trim = 24, width = 1;
    std::vector<float> ball;
    ChooseBallShrink(ballRadius, shrink, trim, width, ball);
    SetProgress(progress, 15);
    RollingBallBackground(background, ballRadius, shrink, width, ball.data(), progress);
    SetProgress(progress, 80);
    SubtractBackground(background);
    SetProgress(progress, 100);
}

// ---------------------------------------------------------------- automatic correction

void CBaseDib::DiscMeanPadded(int& radius, bool scaleByWidth)
{
    Locked probe(*this);
    if (!IsGrey(probe))
        return;
    const int width = probe.width(), height = probe.height();
    if (scaleByWidth && width > 0) {
        const int divisor = 2408 / width;
        if (divisor > 0)
            radius = radius / divisor;
    }
    const int r = std::max(radius, 0);
    // The disc without the radius adjustments of the sigma filter.
    const int r2 = int(double(r) * r) + 1;
    const int R = int(std::sqrt(r2 + 1e-10));
    std::vector<int> half(size_t(2 * R + 1));
    int n = 0;
    for (int dy = -R; dy <= R; ++dy) {
        const double t = double(r2) - double(dy) * dy + 1e-10;
        half[size_t(dy + R)] = t > 0 ? int(std::sqrt(t)) : 0;
        n += 2 * half[size_t(dy + R)] + 1;
    }
    CBaseDib padded;
    if (!padded.Create(probe.layout().bitCount, 0, width + 2 * R, height + 2 * R))
        return;
    padded.CopyColorTable(this);
    padded.CopyDepthFlags(*this);
    padded.PasteScaled(m_hDib, R, R, width + R, height + R, true, true);
    Locked p(padded);
    if (!IsGrey(p))
        return;
    const int pw = p.width();
    // The edge extension leaves the padded image's last column empty (it
    // fills R columns from column width + R - 1): give it its left neighbour,
    // so the disc at the right edge does not average in zeros.
    if (pw >= 2)
        for (int y = 0; y < p.height(); ++y)
            std::memcpy(p.row(y) + size_t(pw - 1) * size_t(p.bpp()), p.row(y) + size_t(pw - 2) * size_t(p.bpp()),
                        size_t(p.bpp()));
    // Working values of P, rows from the top.
    std::vector<int> pv(size_t(pw) * size_t(p.height()));
    for (int y = 0; y < p.height(); ++y) {
        const uint8_t* row = p.row(y);
        for (int x = 0; x < pw; ++x)
            pv[size_t(y) * size_t(pw) + size_t(x)] = padded.ReadSample(row + size_t(x) * size_t(p.bpp()), p.bpp());
    }
    // Disc rows as offsets in P, moved down by one padded row per image row.
    // Along a row the disc moves by one column: each of its rows gains the
    // sample right of it and loses its leftmost one (the same integer sum).
    const int b = probe.bpp();
    for (int y = 0; y < height; ++y) {
        uint8_t* row = probe.row(y);
        const int* centre = pv.data() + size_t(y + R) * size_t(pw) + size_t(R);   // disc centre at x = 0
        int64_t sum = 0;
        for (int dy = -R; dy <= R; ++dy) {
            const int* line = centre + std::ptrdiff_t(dy) * pw;
            const int hw = half[size_t(dy + R)];
            for (int dx = -hw; dx <= hw; ++dx)
                sum += line[dx];
        }
        for (int x = 0; x < width; ++x) {
            if (x > 0)
                for (int dy = -R; dy <= R; ++dy) {
                    const int* line = centre + std::ptrdiff_t(dy) * pw + x;
                    const int hw = half[size_t(dy + R)];
                    sum += line[hw] - line[-hw - 1];
                }
            SetPixelValue(row + size_t(x) * size_t(b), b, int(sum / n));
        }
    }
}

CGlobalMemory CBaseDib::RatioMap(const CBaseDib& background) const
{
    Locked g(*this);
    Locked b(background);
    if (!IsGrey(g) || !IsGrey(b) || g.width() != b.width() || g.height() != b.height())
        return {};
    const int w = g.width(), h = g.height();
    CGlobalMemory map = CGlobalMemory::Alloc(size_t(w) * size_t(h) * sizeof(float));
    if (!map)
        return {};
    CGlobalLock lock(map);
    if (!lock.data())
        return {};
    for (int y = 0; y < h; ++y) {
        const uint8_t* gr = g.row(y);
        const uint8_t* br = b.row(y);
        for (int x = 0; x < w; ++x) {
            const int gv = ReadSample(gr + size_t(x) * size_t(g.bpp()), g.bpp());
            const int bv = background.ReadSample(br + size_t(x) * size_t(b.bpp()), b.bpp());
            const float ratio = bv < 13 ? 0.001f : float(gv) / float(bv);
            std::memcpy(lock.data() + (size_t(y) * size_t(w) + size_t(x)) * sizeof(float), &ratio, sizeof(float));
        }
    }
    return map;
}

void CBaseDib::ScaleByRatioMap(CGlobalMemory& ratioMap, int targetLevel)
{
    const int levels = FilterFullScale() + 1;
    Locked lock(*this);
    if (!IsGrey(lock) || ratioMap.IsNull())
        return;
    const int w = lock.width(), h = lock.height(), b = lock.bpp();
    if (ratioMap.Size() < size_t(w) * size_t(h) * sizeof(float))
        return;
    CGlobalLock map(ratioMap);
    if (!map.data())
        return;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = lock.row(y);
        for (int x = 0; x < w; ++x) {
            float ratio;
            std::memcpy(&ratio, map.data() + (size_t(y) * size_t(w) + size_t(x)) * sizeof(float), sizeof(float));
            uint8_t* p = row + size_t(x) * size_t(b);
            if (ratio == 0 || ReadSample(p, b) <= levels / 128)
                continue;
            const double v = double(targetLevel) * double(ratio);
            SetPixelValue(p, b, std::min(levels - 1, ClampToInt(v, 0, levels - 1)));
        }
    }
}

void CBaseDib::DitherSaturation()
{
    const int levels = FilterFullScale() + 1;
    int low, middle, high;
    switch (levels) {
    case 256: low = 195; middle = 205; high = 214; break;
    case 1024: low = 781; middle = 820; high = 859; break;
    case 4096: low = 3125; middle = 3281; high = 3437; break;
    case 16384: low = 12500; middle = 13125; high = 13750; break;
    default: low = 50000; middle = 52500; high = 55000; break;
    }
    Locked lock(*this);
    if (!IsGrey(lock))
        return;
    const int b = lock.bpp();
    for (int y = 0; y < lock.height(); ++y) {
        uint8_t* row = lock.row(y);
        for (int x = 0; x < lock.width(); ++x) {
            uint8_t* p = row + size_t(x) * size_t(b);
            const int s = ReadSample(p, b);
            if (s <= middle)
                continue;
            const double u = RandomInt() / 32768.0;
            const int v = s <= high ? low + int(u * (middle - low)) : middle + int(u * (high - middle));
            SetPixelValue(p, b, v);
        }
    }
}

void CBaseDib::AutoCorrect(int radius, bool invert, HWND progress)
{
    {
        Locked lock(*this);
        if (!IsGrey(lock))
            return;
    }
    if (invert)
        Invert();
    double minimum = 0, maximum = 0;
    GetLevelRange(minimum, maximum);
    double top = maximum;
    if (m_b14Bit)
        top *= 4;
    else if (m_b12Bit)
        top *= 16;
    else if (m_b10Bit)
        top *= 64;
    else if (!m_b16Bit) {
        int colours = 0;
        if (uint8_t* p = Lock()) {
            colours = DIBNumColors(p);
            Unlock();
        }
        switch (colours) {
        case 256: top *= 256; break;
        case 1024: top *= 64; break;
        case 4096: top *= 16; break;
        case 16384: top *= 4; break;
        default: break;
        }
    }
    if (top < 20000)
        ScaleByPercent(200);
    StepProgress(progress, 5);
    const int levels = FilterFullScale() + 1;
    const int target = levels / 2;
    const int width = GetWidth(), height = GetHeight();
    const int s = width / 512;

    CBaseDib grey;
    if (GetBitCount() == 16) {
        grey.CreateGreyRamp8(width, height);
        grey.m_bInverted = m_bInverted;
        grey.m_nPolarityMode = m_nPolarityMode;
        grey.m_fPolarityLevel = m_fPolarityLevel;
        grey.CreateDisplayPalette(false, false);
        MapToDisplay(&grey, 0, levels - 1, true, 1.0f, false, false);
        if (s < 2)
            StepProgress(progress, 10);
    } else {
        grey.Copy(this);
    }
    StepProgress(progress, 10);

    CBaseDib background;
    if (s < 2) {
        background.Copy(&grey);
    } else {
        background.ShrinkByMinimum(grey, 256, s);
        StepProgress(progress, 10);
    }
    StepProgress(progress, 10);

    CBaseDib mean;
    mean.Copy(&background);
    StepProgress(progress, 10);
    int r = radius;
    mean.DiscMeanPadded(r, true);
    StepProgress(progress, 10);

    if (s < 2) {
        background.Copy(&mean);
    } else {
        background.CreateDisplayWithAppPalette(this);
        EnlargeBilinear(mean, background, s);
    }
    StepProgress(progress, 20);

    CGlobalMemory ratio = grey.RatioMap(background);
    StepProgress(progress, 25);
    ScaleByRatioMap(ratio, target);
    StepProgress(progress, 25);
    ratio.Free();

    DitherSaturation();
    StepProgress(progress, 20);
    if (invert)
        Invert();
}
