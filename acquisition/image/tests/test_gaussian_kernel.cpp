// The Gaussian kernel and its tail weights, step by step as the blur's rule
// builds them: double arithmetic over float tables.
#include "acquisition/image/BaseDib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Both tables have one entry per distance from the centre: k holds the weights of one side, t the
// weight lying beyond that distance on one side.
struct Tables
{
    std::vector<float> k, t;
};

Tables ReferenceKernel(double sigma, double accuracy, int longest)
{
    // Needs a positive sigma and an accuracy between 0 and 1. The limit is raised to at least 50,
    // so a longest of 20 still allows 50 entries.
    int kRadius = int(std::ceil(sigma * std::sqrt(-2.0 * std::log(accuracy)))) + 1;
    longest = std::max(longest, 50);
    kRadius = std::min(kRadius, longest);
    Tables T;
    T.k.resize(size_t(kRadius));
    T.t.resize(size_t(kRadius));
    for (int i = 0; i < kRadius; ++i)
        T.k[size_t(i)] = float(std::exp(-0.5 * i * i / sigma / sigma));
    if (kRadius < longest && kRadius > 3) {
        double slope = 1.7e308;
        int r = kRadius;
        // Walks inwards while the line from (kRadius, 0) to the root of the weight gets flatter.
        // For sigma 3.7 and radius 13 the slopes are 0.072, 0.055, 0.054, then 0.057 at r = 9,
        // which stops it.
        while (r > kRadius / 2) {
            --r;
            const double a = std::sqrt(double(T.k[size_t(r)])) / double(kRadius - r);
            if (!(a < slope))
                break;
            slope = a;
        }
        // Entry r + 1 gave the slope and keeps its value; the entries outside it, 11 and 12 in
        // that example, follow a parabola falling to 0 at kRadius.
        for (int r1 = r + 2; r1 < kRadius; ++r1)
            T.k[size_t(r1)] = float(double((kRadius - r1) * (kRadius - r1)) * slope * slope);
    }
    double sum = 0;
    if (kRadius < longest) {
        sum = T.k[0];
        for (int i = 1; i < kRadius; ++i)
            sum += 2.0 * double(T.k[size_t(i)]);
    } else {
        // A cut kernel lacks its outer weights, so it is divided by the area of the whole Gaussian
        // and its last tail stays above 0.
        sum = sigma * std::sqrt(2.0 * 3.14159265358979323846);
    }
    // Must read k[0] before the loop normalises it. Half the total plus half the centre, less the
    // centre, leaves one side's weight.
    double rest = 0.5 + 0.5 * double(T.k[0]) / sum;
    for (int i = 0; i < kRadius; ++i) {
        T.k[size_t(i)] = float(double(T.k[size_t(i)]) / sum);
        // Subtracts the weight already rounded to float; the exact comparison below depends on
        // that.
        rest = rest - double(T.k[size_t(i)]);
        T.t[size_t(i)] = float(rest);
    }
    return T;
}

Tables Built(double sigma, double accuracy, int longest)
{
    int kr = 0;
    CGlobalMemory block = MakeGaussianKernel(sigma, accuracy, longest, kr);
    // The block holds kr weights followed by kr tails; both are copied out while the lock is held.
    CGlobalLock lock(block);
    const float* p = reinterpret_cast<const float*>(lock.data());
    return {std::vector<float>(p, p + kr), std::vector<float>(p + kr, p + 2 * kr)};
}

} // namespace

TEST(GaussianKernelTables, SecondTailOfSigmaHalf)
{
    const Tables T = Built(0.5, 0.01, 100);
    ASSERT_EQ(T.t.size(), 3u);   // ceil(0.5 x 3.035) + 1
    // Only the last weight lies beyond entry 1: exp(-8) / 1.27134 = 0.00026386.
    EXPECT_NEAR(T.t[1], 0.00026386243, 2e-11);
}

TEST(GaussianKernelTables, EveryWeightAndTailAsTheRuleComputesThem)
{
    // Kernels with and without the edge correction, and one cut to the line.
    struct Case { double sigma, accuracy; int longest; };
    // Sigma 30 asks for 93 entries and is cut to 50; sigma 12 needs 44 and fits, as its limit of
    // 40 becomes 50.
    const Case cases[] = {{0.5, 0.01, 100}, {1.0, 0.01, 100}, {2.0, 0.01, 100}, {2.5, 0.001, 80},
                          {3.7, 0.01, 200},  {7.3, 0.05, 300}, {30.0, 0.01, 20}, {12.0, 0.002, 40}};
    for (const Case& c : cases) {
        const Tables want = ReferenceKernel(c.sigma, c.accuracy, c.longest);
        const Tables got = Built(c.sigma, c.accuracy, c.longest);
        EXPECT_EQ(got.k, want.k) << c.sigma << " " << c.accuracy;
        EXPECT_EQ(got.t, want.t) << c.sigma << " " << c.accuracy;
    }
}
