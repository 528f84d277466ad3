// The stretched copy against the per-pixel rule (inside: the sixteen weighted
// samples summed row by row, +0.5 and truncated; at the edges: the bilinear
// sample in extended precision; then the gain, the floor and the full-scale
// rule), on random images of every depth, odd sizes, enlarged and shrunk.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(StretchRows, EveryPixelFollowsTheRule)
{
    // top: the largest working value; full: the stretch's full scale; shift:
    // the sample shift of a 16-bit image (-1: 8 bits).
    struct Case { Depth depth; int top, full, shift, w, h, nw, nh; double gain; int floor; };
    const Case cases[] = {
        {Depth::Bits12, 4095, 4095, 4, 41, 29, 20, 14, 1.0, 0},     {Depth::Bits16, 65535, 65535, 0, 33, 37, 71, 45, 1.0, 0},
        {Depth::Bits14, 16383, 16383, 2, 64, 48, 32, 24, 1.3, 100}, {Depth::Bits8, 255, 255, -1, 25, 19, 52, 9, 0.8, 3},
        {Depth::Flagless16, 4095, 65535, 4, 17, 23, 9, 40, 1.0, 0}, {Depth::Bits10, 1023, 1023, 6, 30, 30, 31, 29, 2.0, 0},
    };
    std::mt19937 rng(12);
    for (const Case& c : cases) {
        std::vector<int> v(size_t(c.w) * c.h);
        for (int& x : v) {
            const unsigned r = rng() % 40;
            x = r == 0 ? c.top : r == 1 ? 0 : int(rng() % unsigned(c.top + 1));
        }
        CBaseDib source, target;
        MakeImage(source, c.depth, c.w, c.h, v);
        MakeImage(target, c.depth, c.nw, c.nh);
        if (c.depth == Depth::Bits8)
            target.CopyColorTable(&source);
        target.StretchFrom(source.GetHandle(), c.floor, nullptr, c.gain);
        const std::vector<int> got = Values(target);
        const double sx = double(c.nw) / c.w, sy = double(c.nh) / c.h;
        for (int i = 0; i < c.nh; ++i)
            for (int j = 0; j < c.nw; ++j) {
                const double y = (i - (c.nh / 2.0 + sy / 2)) / sy + c.h / 2.0;
                const double x = (j - (c.nw / 2.0 + sx / 2)) / sx + c.w / 2.0;
                const double fx = std::floor(x), fy = std::floor(y);
                const bool target = fx >= 1 && fx <= c.nw - 1 && fy >= 1 && fy <= c.nh - 1;
                int64_t t;
                if (target && fx > 0 && fx <= c.w - 3 && fy > 0 && fy <= c.h - 3) {
                    const int cx = int(fx), cy = int(fy);
                    double sum = 0;
                    for (int r = cy - 1; r <= cy + 2; ++r) {
                        const double wy = CBaseDib::CubicWeight(y - r);
                        for (int k = 0; k < 4; ++k)
                            sum += double(v[size_t(r) * c.w + cx - 1 + k]) * CBaseDib::CubicWeight(x - (cx - 1 + k)) * wy;
                    }
                    t = int64_t(sum + 0.5);
                } else {
                    // The edge: bilinear in extended precision on clamped samples,
                    // +0.5 in double inside the target's margin.
                    const double tx = std::trunc(x), ty = std::trunc(y);
                    const int ci = std::clamp(int(tx), -2, c.w + 1), ri = std::clamp(int(ty), -2, c.h + 1);
                    auto at = [&](int col, int row) {
                        return (long double)v[size_t(std::clamp(row, 0, c.h - 1)) * c.w + std::clamp(col, 0, c.w - 1)];
                    };
                    const long double ex = std::max(0.0L, (long double)x - (long double)tx);
                    const long double ey = std::max(0.0L, (long double)y - (long double)ty);
                    const long double a = at(ci, ri), b = at(ci + 1, ri), cc = at(ci + 1, ri + 1), d = at(ci, ri + 1);
                    const long double top = a + ex * (b - a);
                    const long double value = top + ey * ((d + ex * (cc - d)) - top);
                    t = target ? int64_t(double(value) + 0.5) : int64_t(value);
                }
                int64_t want = int64_t(double(t) * c.gain);
                want = std::max<int64_t>(want, c.floor);
                if (want >= c.full) {
                    const int px = std::clamp(int(x), 0, c.w - 1), py = std::clamp(int(y), 0, c.h - 1);
                    want = v[size_t(py) * c.w + px] >= c.full ? c.full : c.full - 1;
                }
                // Stored as SetPixelValue stores it (16 bits: shifted and kept to 16 bits).
                const int stored = c.shift < 0 ? std::clamp(int(want), 0, 255)
                                               : int(uint16_t(uint32_t(want) << c.shift)) >> c.shift;
                ASSERT_EQ(got[size_t(i) * c.nw + j], stored) << c.w << " x " << c.h << " to " << c.nw << " x " << c.nh
                                                          << " at " << j << "," << i;
            }
    }
}
