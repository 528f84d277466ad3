// The stretched copy against the per-pixel rule (inside: the sixteen weighted
// samples summed row by row, +0.5 and truncated; at the edges: the bilinear
// sample in extended precision; then the gain, the floor and the full-scale
// rule), on random images of every depth, odd sizes, enlarged and shrunk,
// on every instruction-set path; and the bilinear row kernel where its
// shortcut and the extended steps could part: exact values on whole and half
// numbers, values a hair from them.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/cpu/CpuPath.h"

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
        {Depth::Flagless16, 4095, 4095, 4, 17, 23, 9, 40, 1.0, 0}, {Depth::Bits10, 1023, 1023, 6, 30, 30, 31, 29, 2.0, 0},
        {Depth::Bits16, 65535, 65535, 0, 21, 17, 42, 34, 1.0, 0},   // doubled: fractions of a half or none
        // Halved, quartered and kept: whole steps of columns, fractions of a
        // half, sums in whole numbers; a third: fractions that are not.
        {Depth::Bits16, 65535, 65535, 0, 58, 44, 29, 22, 1.0, 0},   {Depth::Bits12, 4095, 4095, 4, 64, 52, 16, 13, 1.0, 0},
        {Depth::Bits16, 65535, 65535, 0, 37, 27, 37, 27, 1.0, 0},   {Depth::Bits14, 16383, 16383, 2, 45, 36, 15, 12, 1.0, 7},
        {Depth::Bits12, 4095, 4095, 4, 50, 40, 25, 20, 0.9, 0},
    };
    for (int path = 0; path < oz::cpu::kPathCount; ++path) {
        if (!oz::cpu::CanRun(oz::cpu::Path(path)))
            continue;
        oz::cpu::ForcedPath forced{oz::cpu::Path(path)};
        SCOPED_TRACE(oz::cpu::Name(oz::cpu::Path(path)));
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
}

TEST(StretchRows, BilinearKernelKeepsTheExtendedSteps)
{
    // Rows of pixels: levels, the column fraction, plus-half; one row
    // fraction per call.
    std::mt19937 rng(3);
    std::vector<int32_t> a, b, c, d;
    std::vector<double> fx;
    std::vector<uint8_t> half;
    auto add = [&](int32_t va, int32_t vb, int32_t vc, int32_t vd, double f, bool h) {
        a.push_back(va), b.push_back(vb), c.push_back(vc), d.push_back(vd), fx.push_back(f), half.push_back(h);
    };
    for (int i = 0; i < 4000; ++i) {
        const int32_t top = i % 3 == 0 ? 16777215 : i % 3 == 1 ? 65535 : 4095;
        auto level = [&] { return int32_t(rng() % uint32_t(top + 1)); };
        const double fractions[] = {0.0, 0.5, 0.25, 0.75, std::ldexp(double(rng() % 1024), -10),
                                    std::ldexp(double(rng() & 0xFFFFFFFFFFFFF), -52), 0.1, 1.0 / 3};
        const double f = fractions[i % 8];
        const bool h = (i / 8) % 2 == 1;
        if (i % 5 == 0)
            add(7, 7, 7, 7, f, h);   // flat: exact whole numbers
        else if (i % 5 == 1)
            add(10, 11, 11, 10, f, h);   // x.5 on a half fraction
        else
            add(level(), level(), level(), level(), f, h);
    }
    // A hair below and above whole and half numbers: fractions one unit in
    // the last place from a half.
    for (bool h : {false, true})
        for (double f : {std::nextafter(0.5, 0.0), std::nextafter(0.5, 1.0)}) {
            add(0, 1, 1, 0, f, h);
            add(100, 101, 101, 100, f, h);
            add(65534, 65535, 65535, 65534, f, h);
        }
    const int n = int(a.size());
    for (double fy : {0.0, 0.5, std::nextafter(0.5, 0.0), 0.3, std::ldexp(12345.0, -17)}) {
        std::vector<int64_t> want(static_cast<size_t>(n));
        for (int p = 0; p < n; ++p) {
            const long double f = fx[size_t(p)], y = fy;
            const long double top = (long double)a[size_t(p)] + f * ((long double)b[size_t(p)] - a[size_t(p)]);
            const long double v =
                top + y * (((long double)d[size_t(p)] + f * ((long double)c[size_t(p)] - d[size_t(p)])) - top);
            want[size_t(p)] = half[size_t(p)] ? int64_t(double(v) + 0.5) : int64_t(v);
        }
        for (int path = 0; path < oz::cpu::kPathCount; ++path) {
            if (!oz::cpu::CanRun(oz::cpu::Path(path)))
                continue;
            oz::cpu::ForcedPath forced{oz::cpu::Path(path)};
            std::vector<int64_t> got(static_cast<size_t>(n), -1);
            oz::dib::kernels::BilinearLongRow(a.data(), b.data(), c.data(), d.data(), fx.data(), fy, half.data(),
                                              got.data(), n);
            for (int p = 0; p < n; ++p)
                ASSERT_EQ(got[size_t(p)], want[size_t(p)]) << oz::cpu::Name(oz::cpu::Path(path)) << " fy " << fy
                                                           << " pixel " << p << " fx " << fx[size_t(p)];
        }
    }
}
