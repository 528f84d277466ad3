// The streamed rolling-ball subtraction against a straightforward whole-image
// form of the same rule (working values in vectors, the ball rolled position
// by position), on random images of every grey depth, odd sizes and several
// ball radii.
#include "acquisition/image/BackgroundCorrection.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using Plane = std::vector<int>;

// Rows are smoothed first, then columns, so the second pass works on the results of the first.
// Each column is copied out and back because SmoothLine3 gets a pointer to consecutive samples.
void Smooth(Plane& v, int w, int h)
{
    for (int y = 0; y < h; ++y)
        SmoothLine3(&v[size_t(y) * w], w);
    std::vector<int> column(static_cast<size_t>(h));
    for (int x = 0; x < w; ++x) {
        for (int y = 0; y < h; ++y)
            column[size_t(y)] = v[size_t(y) * w + x];
        SmoothLine3(column.data(), h);
        for (int y = 0; y < h; ++y)
            v[size_t(y) * w + x] = column[size_t(y)];
    }
}

// Gives each f x f block its smallest sample. The sizes round up, so a strip narrower than f at
// the end still gets a block: 23 columns at f = 2 make 12, the last from a single column.
Plane Shrink(const Plane& v, int w, int h, int f, int& nw, int& nh)
{
    nw = (w + f - 1) / f;
    nh = (h + f - 1) / f;
    // 65536 lies above the largest 16-bit grey, so the first sample of a block replaces it.
    Plane out(size_t(nw) * nh, 65536);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int& o = out[size_t(y / f) * nw + x / f];
            o = std::min(o, v[size_t(y) * w + x]);
        }
    return out;
}

// For each centre the first pair of loops finds the greatest height z at which the ball stays
// under the samples it covers, and the second raises the background to the ball's surface there. w
// must be odd: offsets into ball run from 0 to 2 * hw, which is w - 1 only then.
Plane Roll(const Plane& v, int W, int H, int w, const float* ball)
{
    const int hw = w / 2;
    Plane out(size_t(W) * H, 0);
    // The centre goes up to hw beyond the edges, so that positions where just the ball's rim lies
    // over the picture count too; each still covers at least one sample.
    for (int y = -hw; y < H + hw; ++y)
        for (int x = -hw; x < W + hw; ++x) {
            float z = 6553600.0f;
            for (int yp = std::max(y - hw, 0); yp <= std::min(y + hw, H - 1); ++yp)
                for (int xp = std::max(x - hw, 0); xp <= std::min(x + hw, W - 1); ++xp)
                    z = std::min(z, float(v[size_t(yp) * W + xp]) - ball[(yp - y + hw) * w + (xp - x + hw)]);
            for (int yp = std::max(y - hw, 0); yp <= std::min(y + hw, H - 1); ++yp)
                for (int xp = std::max(x - hw, 0); xp <= std::min(x + hw, W - 1); ++xp) {
                    const float raised = z + ball[(yp - y + hw) * w + (xp - x + hw)];
                    int& o = out[size_t(yp) * W + xp];
                    // The order of positions does not change the result although the fraction is
                    // cut off: 10.7 and 10.3 leave 10 either way round. As out starts at 0, the
                    // background cannot become negative.
                    if (raised > float(o))
                        o = int(raised);
                }
        }
    return out;
}

Plane Enlarge(const Plane& small, int sw, int sh, int tw, int th, int factor, int full)
{
    std::vector<int> ix, iy;
    std::vector<float> wx, wy;
    MakeInterpolationTables(tw, sw, factor, ix, wx);
    MakeInterpolationTables(th, sh, factor, iy, wy);
    // Indices are held to the last column and row, because the blends below also ask for the
    // sample after the one the tables name.
    auto at = [&](int x, int r) { return float(small[size_t(std::min(r, sh - 1)) * sw + std::min(x, sw - 1)]); };
    auto line = [&](int x, int r) {
        const float w = wx[size_t(x)];
        return w * at(ix[size_t(x)], r) + (1 - w) * at(ix[size_t(x)] + 1, r);
    };
    Plane out(size_t(tw) * th);
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
            const float w = wy[size_t(y)];
            const double value = double(w * line(x, iy[size_t(y)]) + (1 - w) * line(x, iy[size_t(y)] + 1));
            const double t = std::trunc(value);
            // The negated test sends a NaN to 0 along with negative values; what lies above full
            // is cut to full.
            out[size_t(y) * tw + x] = !(t >= 0) ? 0 : t > full ? full : int(t);
        }
    return out;
}

Plane FlipRows(const Plane& v, int w, int h)
{
    Plane out(v.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(&v[size_t(h - 1 - y) * w], w, &out[size_t(y) * w]);
    return out;
}

// On the rows in storage order (bottom row first), as the image holds them:
// the shrink blocks start at the bottom row.
Plane Reference(const Plane& picture, int W, int H, int radius, bool smooth, int full)
{
    const Plane image = FlipRows(picture, W, H);
    Plane bg = image;
    if (smooth)
        Smooth(bg, W, H);
    int shrink = 1, trim = 0, width = 1;
    std::vector<float> ball;
    // The ball is chosen for five times the radius. With a shrink of 1 it rolls over the full-size
    // rows and no enlarging is needed.
    ChooseBallShrink(5 * radius, shrink, trim, width, ball);
    if (shrink > 1) {
        int nw = 0, nh = 0;
        const Plane shrunk = Shrink(bg, W, H, shrink, nw, nh);
        const Plane small = Roll(shrunk, nw, nh, width, ball.data());
        bg = Enlarge(small, nw, nh, W, H, shrink, full);
    } else {
        bg = Roll(bg, W, H, width, ball.data());
    }
    Plane out(image.size());
    // The background comes off the unsmoothed rows, since smoothing touches bg alone. It can
    // therefore exceed a pixel: 40 - 55 gives 0.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::max(0, image[i] - bg[i]);
    return FlipRows(out, W, H);
}

} // namespace

TEST(RollingBallRows, SameAsTheWholeImageRule)
{
    struct Case { Depth depth; int full; int w, h, radius; bool smooth; };
    // The last three cases are the extremes: a single column, a single row, and a radius larger
    // than the picture.
    const Case cases[] = {
        {Depth::Bits8, 255, 23, 17, 1, true},       {Depth::Bits12, 4095, 41, 29, 2, true},
        {Depth::Bits12, 4095, 37, 45, 4, false},    {Depth::Bits14, 16383, 61, 33, 8, true},
        {Depth::Bits16, 65535, 53, 47, 13, true},   {Depth::Flagless16, 4095, 35, 27, 3, true},
        {Depth::Bits10, 1023, 70, 66, 25, false},   {Depth::Bits12, 4095, 1, 9, 1, true},
        {Depth::Bits16, 65535, 12, 1, 5, true},     {Depth::Bits12, 4095, 5, 4, 30, true},
    };
    std::mt19937 rng(17);
    for (const Case& c : cases) {
        // Noise on a slope with a few bright bands, some pixels at 0 and at full scale.
        Plane v(size_t(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                // With 12 bits this is 511, plus about 10 per column and 20 per row, plus noise
                // from 0 to 255.
                int level = c.full / 8 + (x + 2 * y) * c.full / 400 + int(rng() % unsigned(c.full / 16 + 1));
                if ((x / 5) % 3 == 1 && (y / 4) % 2 == 0)
                    level += c.full / 3;
                const unsigned r = rng() % 50;
                level = r == 0 ? 0 : r == 1 ? c.full : std::min(level, c.full);
                v[size_t(y) * c.w + x] = level;
            }
        // Worked out once per case, outside the forced paths, so that all paths are held to the
        // same values.
        const Plane want = Reference(v, c.w, c.h, c.radius, c.smooth, c.full);
        for (int p = 0; p < oz::cpu::kPathCount; ++p) {   // every instruction-set path the processor runs
            if (!oz::cpu::CanRun(oz::cpu::Path(p)))
                continue;
            // The path stays forced until the end of this loop pass, so the object must outlive
            // the subtraction below.
            oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
            CBaseDib img;
            MakeImage(img, c.depth, c.w, c.h, v);
            img.SubtractRollingBall(c.radius, c.smooth, nullptr);
            ASSERT_EQ(Values(img), want) << c.w << " x " << c.h << " radius " << c.radius << " full " << c.full
                                         << " path " << oz::cpu::Name(oz::cpu::Path(p));
        }
    }
}

TEST(RollingBallRows, SmoothingOfEveryShape)
{
    std::mt19937 rng(4);
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{1, 5}, std::pair{6, 1}, std::pair{2, 2}, std::pair{9, 7}}) {
        Plane v(size_t(w) * h);
        for (int& x : v)
            x = int(rng() % 4096);
        CBaseDib img;
        MakeImage(img, Depth::Bits12, w, h, v);
        img.SmoothThreePoint(img);
        // v may be smoothed only after MakeImage has taken the raw values from it; in the other
        // order the image would be smoothed twice.
        Smooth(v, w, h);
        EXPECT_EQ(Values(img), v) << w << " x " << h;
    }
}
