// The 3 x 3 median kernel's tie rule where ties and the extreme levels meet:
// squares of a few levels at the bottom and at the top of the range, and long
// rows mixing squares with and without ties, on every instruction-set path,
// against the rule written out.
#include "MedianReference.h"

#include "acquisition/image/RowKernels.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

TEST(MedianTies, ExtremeLevelsAmongTies)
{
    std::mt19937 gen(21);
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        if (!oz::cpu::CanRun(oz::cpu::Path(p)))
            continue;
        oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
        for (int base : {0, 65532, 30000}) {
            const int n = 257;
            std::uniform_int_distribution<int> d(0, 3);
            std::vector<int16_t> rows[3];
            for (auto& r : rows) {
                r.resize(size_t(n));
                for (auto& v : r)
                    v = int16_t(base + d(gen) - 32768);
            }
            std::vector<int16_t> out(static_cast<size_t>(n));
            oz::dib::kernels::Median3Row(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), n);
            for (int x = 1; x < n - 1; ++x) {
                auto at = [&](int r, int xx) { return rows[r][size_t(xx)] + 32768; };
                const int nb[8] = {at(0, x - 1), at(0, x),     at(0, x + 1), at(1, x - 1),
                                   at(1, x + 1), at(2, x - 1), at(2, x),     at(2, x + 1)};
                ASSERT_EQ(out[size_t(x)] + 32768, ScalarMedian(nb, at(1, x)))
                    << "base " << base << " x " << x << " path " << oz::cpu::Name(oz::cpu::Path(p));
            }
        }
    }
}

TEST(MedianTies, LongRowsMixingFlatAndNoisyStretches)
{
    // Rows long enough for many blocks of lanes, stretches of few levels (a
    // tie in nearly every square) and of many alternating, and a length that
    // leaves a last partial lane; both the medians and the stored choice of
    // the median below a level (levels none, some and every), with shifts.
    std::mt19937 gen(5);
    const int n = 3 * 1024 + 37;
    std::vector<int16_t> rows[3];
    for (auto& r : rows) {
        r.resize(size_t(n));
        for (int x = 0; x < n; ++x) {
            const bool flat = (x / 1500) % 2 == 0;
            r[size_t(x)] = int16_t((flat ? 2000 + int(gen() % 3) : int(gen() % 4096)) - 32768);
        }
    }
    auto at = [&](int r, int xx) { return rows[r][size_t(xx)] + 32768; };
    std::vector<int> expected(static_cast<size_t>(n));
    for (int x = 1; x < n - 1; ++x) {
        const int nb[8] = {at(0, x - 1), at(0, x),     at(0, x + 1), at(1, x - 1),
                           at(1, x + 1), at(2, x - 1), at(2, x),     at(2, x + 1)};
        expected[size_t(x)] = ScalarMedian(nb, at(1, x));
    }
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        if (!oz::cpu::CanRun(oz::cpu::Path(p)))
            continue;
        oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
        SCOPED_TRACE(oz::cpu::Name(oz::cpu::Path(p)));
        std::vector<int16_t> out(static_cast<size_t>(n));
        oz::dib::kernels::Median3Row(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), n);
        for (int x = 1; x < n - 1; ++x)
            ASSERT_EQ(out[size_t(x)] + 32768, expected[size_t(x)]) << "x " << x;
        for (int level : {0, 2001, 3000, 65535, 65536}) {
            for (int shift : {0, 4}) {
                std::vector<uint16_t> dst(static_cast<size_t>(n), 0xABCD);
                oz::dib::kernels::Median3RowBelow(rows[0].data(), rows[1].data(), rows[2].data(), dst.data(), n,
                                                  shift, level);
                EXPECT_EQ(dst[0], 0xABCD);
                EXPECT_EQ(dst[size_t(n - 1)], 0xABCD);
                for (int x = 1; x < n - 1; ++x) {
                    const int m = expected[size_t(x)];
                    ASSERT_EQ(dst[size_t(x)], uint16_t((m < level ? m : at(1, x)) << shift))
                        << "x " << x << " level " << level << " shift " << shift;
                }
            }
        }
    }
}
