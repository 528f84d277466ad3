// The row kernels against plain scalar rules, and the 3 x 3 median operations
// that use them, as the optimised build computes them.
#include "DibTestUtil.h"

#include "acquisition/image/RowKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

using V = std::vector<int>;

namespace {

// The tie-aware median of a 3 x 3 square: the values above the centre c
// (a of them) and below it (b); h = (a + b) / 2.
int ScalarMedian(const int (&nb)[8], int c)
{
    std::vector<int> upper, lower;
    for (int v : nb) {
        if (v > c)
            upper.push_back(v);
        else if (v < c)
            lower.push_back(v);
    }
    std::sort(upper.begin(), upper.end());
    std::sort(lower.begin(), lower.end());
    const int a = int(upper.size()), b = int(lower.size()), h = (a + b) / 2;
    if (h < a)
        return upper[size_t(a - h - 1)];
    if (h < b)
        return lower[size_t(h)];
    return c;
}

} // namespace

TEST(RowKernels, MedianOfHandPickedSquares)
{
    // Rows of a square (top, middle, bottom) and its median.
    struct Case {
        int rows[3][3];
        int median;
    };
    const Case cases[] = {
        {{{65, 51, 41}, {60, 58, 31}, {51, 58, 39}}, 51},   // five below, two above, one tie
        {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, 5},
        {{{9, 9, 9}, {9, 0, 9}, {9, 9, 9}}, 9},
        {{{0, 0, 0}, {0, 9, 0}, {0, 0, 0}}, 0},
        {{{5, 9, 5}, {9, 5, 9}, {5, 9, 5}}, 9},              // ties with the centre do not count
        {{{0, 65535, 0}, {65535, 0, 65535}, {0, 65535, 0}}, 65535},
        {{{7, 7, 7}, {7, 7, 7}, {7, 7, 7}}, 7},
    };
    for (const Case& k : cases) {
        int16_t rows[3][3], out[3] = {};
        for (int r = 0; r < 3; ++r)
            for (int x = 0; x < 3; ++x)
                rows[r][x] = int16_t(k.rows[r][x] - 32768);
        oz::dib::kernels::Median3Row(rows[0], rows[1], rows[2], out, 3);
        EXPECT_EQ(out[1] + 32768, k.median) << k.rows[1][1];
    }
}

TEST(RowKernels, MedianRowMatchesTheScalarRule)
{
    std::mt19937 gen(7);
    for (int spread : {3, 40, 65535}) {
        for (int n : {3, 4, 17, 64, 131}) {
            std::uniform_int_distribution<int> d(0, spread);
            std::vector<int16_t> rows[3];
            for (auto& r : rows) {
                r.resize(size_t(n));
                for (auto& v : r)
                    v = int16_t(d(gen) - 32768);
            }
            std::vector<int16_t> out(static_cast<size_t>(n));
            oz::dib::kernels::Median3Row(rows[0].data(), rows[1].data(), rows[2].data(), out.data(), n);
            for (int x = 1; x < n - 1; ++x) {
                auto at = [&](int r, int xx) { return rows[r][size_t(xx)] + 32768; };
                const int nb[8] = {at(0, x - 1), at(0, x), at(0, x + 1), at(1, x - 1),
                                   at(1, x + 1), at(2, x - 1), at(2, x), at(2, x + 1)};
                ASSERT_EQ(out[size_t(x)] + 32768, ScalarMedian(nb, at(1, x))) << spread << " n" << n << " x" << x;
            }
        }
    }
}

TEST(RowKernels, MedianOperationsOnThe8And16BitExample)
{
    const V square{65, 51, 41, 60, 58, 31, 51, 58, 39};
    for (Depth d : {Depth::Bits8, Depth::Bits16}) {
        CBaseDib dib;
        MakeImage(dib, d, 3, 3, square);
        dib.MedianBelow(INT_MAX);
        EXPECT_EQ(dib.GetPixel(1, 1), 51);
        MakeImage(dib, d, 3, 3, square);
        dib.RemoveOutliers(1, true, 0, nullptr, false, -1);   // 58 lies above its median: kept
        EXPECT_EQ(dib.GetPixel(1, 1), 58);
        MakeImage(dib, d, 3, 3, square);
        dib.RemoveOutliers(1, false, 0, nullptr, false, -1);
        EXPECT_EQ(dib.GetPixel(1, 1), 51);
    }
}
