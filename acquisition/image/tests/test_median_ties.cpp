// The 3 x 3 median kernel's tie rule where ties and the extreme levels meet:
// squares of a few levels at the bottom and at the top of the range, on every
// instruction-set path, against the rule written out.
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
