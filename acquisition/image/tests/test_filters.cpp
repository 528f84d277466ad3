// Neighbourhood filters, defect and shading corrections.
#include "DibTestUtil.h"

#include "platform/messages/Messages.h"
#include "platform/testing/MessageRecorder.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using V = std::vector<int>;

namespace {

V RandomValues(size_t n, int maxValue, unsigned seed)
{
    // The seed comes from the caller, so each case has its own values but the same ones on each
    // run. maxValue itself can occur, which brings full-scale pixels into the tests.
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> d(0, maxValue);
    V v(n);
    for (int& x : v)
        x = d(gen);
    return v;
}

// The result is h wide and w high, so turning it back takes swapped sizes: Transpose(t, h, w).
V Transpose(const V& v, int w, int h)
{
    V t(v.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t[size_t(x) * h + y] = v[size_t(y) * w + x];
    return t;
}

// Reference: rows, then columns, each line through ConvolveLine, values
// limited to the full scale after each pass.
V ReferenceBlur(V v, int w, int h, double sx, double sy, int fs)
{
    auto pass = [&](V& img, int lw, int lh, double sigma) {
        int kr = 0;
        // The kernel is made for the length of the line, because a long kernel is cut according to
        // it; rows and columns may therefore get different kernels for one sigma. The block holds
        // kr weights followed by kr tail sums, hence kern + kr.
        CGlobalMemory k = MakeGaussianKernel(sigma, 0.01, lw, kr);
        CGlobalLock lock(k);
        const float* kern = reinterpret_cast<const float*>(lock.data());
        std::vector<int> out(static_cast<size_t>(lw));
        for (int y = 0; y < lh; ++y) {
            // The result goes to a separate line, since neighbours still to come need the
            // unfiltered values.
            ConvolveLine(&img[size_t(y) * lw], out.data(), kern, kern + kr, kr, lw);
            for (int x = 0; x < lw; ++x)
                img[size_t(y) * lw + x] = std::clamp(out[size_t(x)], 0, fs);
        }
    };
    if (sx > 0)
        pass(v, w, h, sx);
    // Columns are handled as rows of the transposed image, with w and h exchanged. A sigma of 0
    // leaves its direction out entirely.
    if (sy > 0) {
        V t = Transpose(v, w, h);
        pass(t, h, w, sy);
        v = Transpose(t, h, w);
    }
    return v;
}

} // namespace

TEST(GaussianKernel, RadiusNormalisationAndTails)
{
    int kr = 0;
    CGlobalMemory block = MakeGaussianKernel(1.0, 0.01, 100, kr);
    ASSERT_EQ(kr, 5);   // ceil(3.035) + 1
    // Five weights and five tail sums share one block.
    ASSERT_EQ(block.Size(), 2 * 5 * sizeof(float));
    CGlobalLock lock(block);
    const float* k = reinterpret_cast<const float*>(lock.data());
    const float* t = k + kr;
    // The kernel holds one half only: the centre counts once and each other weight twice, for both
    // sides.
    double sum = k[0];
    for (int i = 1; i < kr; ++i)
        sum += 2 * k[i];
    EXPECT_NEAR(sum, 1.0, 1e-6);
    // Tail i is the sum of all weights farther out than i. It stands for the part of the kernel
    // that hangs over the end of a line, so the last tail is 0.
    for (int i = 0; i < kr; ++i) {
        double rest = 0;
        for (int j = i + 1; j < kr; ++j)
            rest += k[j];
        EXPECT_NEAR(t[i], rest, 1e-6);
    }
    EXPECT_NEAR(t[kr - 1], 0.0, 1e-6);

    // Longer than the line: cut to 50 points and normalised by sigma x sqrt(2 pi).
    CGlobalMemory cut = MakeGaussianKernel(30.0, 0.01, 20, kr);
    EXPECT_EQ(kr, 50);
    CGlobalLock cutLock(cut);
    EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(cutLock.data())[0], float(1.0 / (30.0 * std::sqrt(2 * M_PI))));
}

TEST(GaussianKernel, ConvolveLineWithEndValues)
{
    // Centre 0.5 and 0.25 on each side add up to 1. The first tail is the 0.25 that falls outside
    // at an end pixel.
    const float kern[2] = {0.5f, 0.25f};
    const float tails[2] = {0.25f, 0.0f};
    int out[4];
    const int a[4] = {0, 100, 0, 0};
    ConvolveLine(a, out, kern, tails, 2, 4);
    EXPECT_EQ(V(out, out + 4), (V{25, 50, 25, 0}));
    const int b[4] = {100, 0, 0, 40};
    // The end values are continued beyond the line. Pixel 0 gets 0.5 x 100 + 0.25 x 100 = 75 and
    // pixel 3 gets 0.5 x 40 + 0.25 x 40 = 30; the pixels between see just their neighbours, 25 and
    // 10.
    ConvolveLine(b, out, kern, tails, 2, 4);
    EXPECT_EQ(V(out, out + 4), (V{75, 25, 10, 30}));
    const int one[1] = {7};
    // A line of one pixel is both ends at once: 3.5 + 1.75 + 1.75 = 7.
    ConvolveLine(one, out, kern, tails, 2, 1);
    EXPECT_EQ(out[0], 7);

    // Against the rule written out plainly: centre, end-value tails, then the pairs.
    for (int length : {3, 9, 40, 200}) {
        int kr = 0;
        CGlobalMemory block = MakeGaussianKernel(2.5, 0.01, length, kr);
        CGlobalLock lock(block);
        const float* k = reinterpret_cast<const float*>(lock.data());
        const float* t = k + kr;
        const V in = RandomValues(size_t(length), 65535, unsigned(length));
        std::vector<int> got(static_cast<size_t>(length));
        ConvolveLine(in.data(), got.data(), k, t, kr, length);
        for (int i = 0; i < length; ++i) {
            // The sum is kept in float and in this order of additions, since the comparison below
            // is exact and another order could round to another level.
            float r = float(in[size_t(i)]) * k[0];
            if (i < kr)
                r += t[i] * float(in[0]);
            // The two conditions differ only where i + kr equals length. The tail used there would
            // be the last one, which is about 0.
            if ((i < kr && i + kr > length) || (i >= kr && i + kr >= length))
                r += t[length - 1 - i] * float(in[size_t(length - 1)]);
            for (int j = 1; j < kr; ++j) {
                // Both neighbours at distance j are added as integers and multiplied once. A
                // neighbour outside the line adds nothing, as the tails already cover it.
                int v = 0;
                if (i - j >= 0)
                    v += in[size_t(i - j)];
                if (i + j < length)
                    v += in[size_t(i + j)];
                r += k[j] * float(v);
            }
            ASSERT_EQ(got[size_t(i)], int(r)) << length << " " << i;
        }
    }
}

TEST(GaussianBlur, MatchesLineByLineConvolution)
{
    struct Case { Depth d; int w, h, fs; double sx, sy; };
    for (const Case& c : {Case{Depth::Bits12, 37, 23, 4095, 2.0, 3.0}, Case{Depth::Bits8, 7, 5, 255, 1.5, 1.5},
                          Case{Depth::Bits16, 60, 70, 65535, 0.0, 4.0}, Case{Depth::Flagless16, 3, 90, 4095, 9.0, 0.0},
                          Case{Depth::Bits10, 1, 1, 1023, 2.0, 2.0}, Case{Depth::Bits14, 80, 2, 16383, 1.0, 1.0}}) {
        // The cases include a direction with sigma 0, a single pixel and lines shorter than the
        // kernel, such as width 3 with sigma 9. Values go up to the full scale of each case, 4095
        // for Flagless16.
        const V v = RandomValues(size_t(c.w) * c.h, c.fs, unsigned(c.w * 7 + c.h));
        CBaseDib dib;
        MakeImage(dib, c.d, c.w, c.h, v);
        dib.GaussianBlur(c.sx, c.sy, 0.01);
        EXPECT_EQ(Values(dib), ReferenceBlur(v, c.w, c.h, c.sx, c.sy, c.fs)) << c.w << "x" << c.h;
    }
}

TEST(GaussianBlur, DirectionsAndFlatImages)
{
    const V v = RandomValues(8 * 6, 255, 11);
    CBaseDib dib, rows, cols;
    MakeImage(dib, Depth::Bits8, 8, 6, v);
    dib.GaussianBlur(0, 0, 0.01);   // both sigmas 0: nothing
    EXPECT_EQ(Values(dib), v);
    rows.Copy(&dib);
    cols.Copy(&dib);
    // The last argument picks the direction, true for rows and false for columns. The final check
    // makes sure that the two results differ, since otherwise an ignored flag could go unnoticed.
    rows.BlurLines(1.0, 0.01, true);
    cols.BlurLines(1.0, 0.01, false);
    EXPECT_EQ(Values(rows), ReferenceBlur(v, 8, 6, 1.0, 0, 255));
    EXPECT_EQ(Values(cols), ReferenceBlur(v, 8, 6, 0, 1.0, 255));
    EXPECT_NE(Values(rows), Values(cols));

    // Every pass truncates a float sum whose weights add up to 1 only within
    // float precision: a flat image may lose at most one level per pass.
    for (int level : {0, 1, 100, 255}) {
        MakeImage(dib, Depth::Bits8, 20, 9, V(180, level));
        dib.GaussianBlur(2.0, 2.0, 0.01);
        // GaussianBlur makes two passes here, hence the allowance of two levels downwards and none
        // upwards.
        for (int p : Values(dib)) {
            EXPECT_LE(p, level);
            EXPECT_GE(p, std::max(0, level - 2));
        }
    }
    for (int level : {4095, 1000, 7}) {
        MakeImage(dib, Depth::Bits12, 15, 11, V(165, level));
        dib.GaussianBlur(1.0, 3.0, 0.01);
        for (int p : Values(dib)) {
            EXPECT_LE(p, level);
            EXPECT_GE(p, level - 2);
        }
    }
}

TEST(UnsharpMask, SharpensWithoutSaturating)
{
    // Reference: a copy blurred, then (u - w b) / (1 - w) limited below full scale.
    const V v = RandomValues(30 * 20, 4095, 3);
    CBaseDib dib, blurred;
    MakeImage(dib, Depth::Bits12, 30, 20, v);
    // UnsharpMask works in place, so the blurred copy for the reference has to be made beforehand,
    // with the same accuracy of 0.01.
    blurred.Copy(&dib);
    blurred.GaussianBlur(3.0, 3.0, 0.01);
    const V b = Values(blurred);
    dib.UnsharpMask(3.0, 0.2f);
    V expected(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const float r = (float(v[i]) - 0.2f * float(b[i])) / (1.0f - 0.2f);
        // Sharpening may not create saturation. A pixel of 4000 with a blurred value of 2000 gives
        // (4000 - 400) / 0.8 = 4500 and is held at 4094; a pixel that was 4095 already may stay
        // there.
        expected[i] = std::clamp(int(r), 0, v[i] < 4095 ? 4094 : 4095);
    }
    EXPECT_EQ(Values(dib), expected);

    // The same rule at 8 bits: a lone 254 is pushed beyond the scale and stops at 254, while a
    // lone 255 remains 255.
    MakeImage(dib, Depth::Bits8, 5, 1, {0, 0, 254, 0, 0});
    dib.UnsharpMask(1.0, 0.2f);
    EXPECT_LE(dib.GetPixel(2, 0), 254);
    EXPECT_GT(dib.GetPixel(2, 0), 250);
    MakeImage(dib, Depth::Bits8, 5, 1, {0, 0, 255, 0, 0});
    dib.UnsharpMask(1.0, 0.2f);
    EXPECT_EQ(dib.GetPixel(2, 0), 255);
    MakeImage(dib, Depth::Bits16, 9, 9, V(81, 30000));
    dib.UnsharpMask(10.0, 0.2f);
    // The blurred copy of a flat image may be up to two levels too low. That adds at most 2 x 0.2
    // / 0.8 = 0.5 and is lost in the truncation.
    EXPECT_EQ(Values(dib), V(81, 30000));
    dib.UnsharpMask(1.0, 1.0f);   // weight 1 would divide by zero: nothing
    EXPECT_EQ(Values(dib), V(81, 30000));
}

TEST(SigmaFilter, OutliersFlatAndSaturatedAreas)
{
    CBaseDib dib;
    const V spot{10, 10, 10, 10, 200, 10, 10, 10, 10};
    MakeImage(dib, Depth::Bits8, 3, 3, spot);
    // 5 percent of 9 pixels is less than one, so the centre alone satisfies the minimum count and
    // the mean of its range is its own value.
    dib.SigmaFilter(1, 1.0, 0.05f, true);   // the centre is always within its own range
    EXPECT_EQ(Values(dib), spot);
    // Now 5 pixels are needed and only the centre lies in its range, so the pixel counts as an
    // outlier and takes the mean of its 8 neighbours.
    dib.SigmaFilter(1, 1.0, 0.5f, true);    // minimum count 5: the mean of the others
    EXPECT_EQ(dib.GetPixel(1, 1), 10);
    MakeImage(dib, Depth::Bits8, 3, 3, spot);
    dib.SigmaFilter(1, 1.0, 0.5f, false);   // the plain mean
    EXPECT_EQ(dib.GetPixel(1, 1), 280 / 9);

    MakeImage(dib, Depth::Bits8, 3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0});
    dib.SigmaFilter(1, 1.0, 0.5f, true);
    EXPECT_EQ(dib.GetPixel(1, 1), 0);
    // Saturated in a saturated area: stays, though its range holds too few points.
    MakeImage(dib, Depth::Flagless16, 3, 3, {4095, 4095, 4095, 4095, 4095, 4095, 4095, 4095, 3000});
    // A range of width 0 holds the eight pixels at 4095, one short of the nine required. Replacing
    // the centre by its neighbours' mean would give (7 x 4095 + 3000) / 8 = 3958.
    dib.SigmaFilter(1, 0.0, 1.0f, true);
    EXPECT_EQ(dib.GetPixel(1, 1), 4095);

    for (double radius : {1.0, 1.6, 2.0, 2.6, 4.0}) {
        MakeImage(dib, Depth::Bits14, 12, 9, V(108, 9000));
        dib.SigmaFilter(radius, 0.6, 0.1f, true);
        EXPECT_EQ(Values(dib), V(108, 9000)) << radius;
    }
    // Incremental sums along a row agree with whole sums: a ramp keeps its values.
    V ramp;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 11; ++x)
            ramp.push_back(100 + 10 * x);
    MakeImage(dib, Depth::Bits12, 11, 7, ramp);
    dib.SigmaFilter(2, 2.0, 0.05f, true);
    V mid = Values(dib);
    // Only columns 3 to 7 are checked. A disc of radius 2 around them stays inside the image, so
    // higher and lower values balance and the mean equals the centre.
    for (int y = 0; y < 7; ++y)
        for (int x = 3; x < 8; ++x)
            EXPECT_EQ(mid[size_t(y) * 11 + x], 100 + 10 * x) << x << "," << y;   // symmetric discs
}

TEST(FilterWithCopy, EdgesFloorAndBorders)
{
    const float box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    V v(25, 100);
    v[12] = 50;
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 5, 5, v);
    // true divides the result by the sum of the kernel, false takes the sum as it is. The last
    // argument is the floor for the results.
    dib.FilterWithCopy(true, box, 3, 3, 40);
    EXPECT_EQ(dib.GetPixel(2, 2), 50);    // an edge of 50 >= 37 keeps its value
    EXPECT_EQ(dib.GetPixel(1, 1), 94);    // (8 x 100 + 50) / 9
    EXPECT_EQ(dib.GetPixel(0, 0), 100);   // border: filtered with clamped coordinates
    EXPECT_EQ(dib.GetPixel(0, 1), 100);

    // Floor and limit per depth.
    MakeImage(dib, Depth::Bits12, 3, 3, V(9, 0));
    // Unscaled and on zeros the filter gives 0, raised to 40. The floor is stated for 12 bits,
    // where it applies unchanged; the 10-bit case below uses a quarter of it.
    dib.FilterWithCopy(false, box, 3, 3, 40);
    EXPECT_EQ(Values(dib), V(9, 40));
    MakeImage(dib, Depth::Bits14, 3, 3, V(9, 10000));
    dib.FilterWithCopy(false, box, 3, 3, 40);   // 9 x 10000 cut to 16383
    EXPECT_EQ(Values(dib), V(9, 16383));
    const float zero[9] = {1, 1, 1, 1, -8, 1, 1, 1, 1};
    MakeImage(dib, Depth::Bits10, 3, 3, {5, 5, 5, 5, 7, 5, 5, 5, 5});
    // The centre gives 8 x 5 - 8 x 7 = -16, far below the floor.
    dib.FilterWithCopy(true, zero, 3, 3, 16);   // sum 0: scale 1; floor 16 / 4
    EXPECT_EQ(dib.GetPixel(1, 1), 4);
    EXPECT_EQ(dib.GetPixel(0, 0), 4);   // 0 raised to the floor
    const float even[4] = {1, 1, 1, 1};
    MakeImage(dib, Depth::Bits8, 3, 3, V(9, 3));
    dib.FilterWithCopy(true, even, 2, 2, 0);   // even sizes: nothing
    EXPECT_EQ(Values(dib), V(9, 3));
}

TEST(Median, SelectionAndTies)
{
    int a[] = {9, 1, 8, 2, 7, 3};
    // The rank counts from 0: rank 0 is the smallest value, and rank 4 of 1, 2, 3, 7, 8, 9 is 8.
    EXPECT_EQ(FindNthLowest(a, 6, 0), 1);
    int b[] = {9, 1, 8, 2, 7, 3};
    EXPECT_EQ(FindNthLowest(b, 6, 4), 8);
    int c[] = {5, 5, 5, 5};
    EXPECT_EQ(FindNthLowest(c, 4, 2), 5);

    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 3, 3, {5, 9, 5, 9, 5, 9, 5, 9, 5});
    uint8_t* p = dib.Lock();
    int upper[9], lower[9];
    // Five of the nine values are 5, so an ordinary median would be 5. The rule used here looks at
    // what lies above and below the centre: four 9s above and nothing below give 9. Row comes
    // before column in the arguments, and the last one is the row length in bytes, 3 padded to 4.
    EXPECT_EQ(dib.GetMedian(FindDIBBits(p), 1, 1, 1, upper, lower, 3, 3, 1, 4), 9);   // not 5
    EXPECT_EQ(dib.GetMedian(FindDIBBits(p), 0, 0, 1, upper, lower, 3, 3, 1, 4), 9);   // cut square of 4
    EXPECT_EQ(dib.GetMedian(FindDIBBits(p), 1, 1, 0, upper, lower, 3, 3, 1, 4), 5);
    dib.Unlock();
    // The limit of 256 lies above any 8-bit median, so no pixel is left out.
    dib.MedianBelow(256);
    EXPECT_EQ(dib.GetPixel(1, 1), 9);
}

TEST(Median, FastPathAgreesWithTheSquareRule)
{
    // Many ties (values 0..4) and few (0..4095); 8 and 16 bits; radius 1 and 2.
    for (int maxValue : {4, 300, 4095}) {
        for (Depth d : {Depth::Bits8, Depth::Bits12}) {
            // Eight-bit images cannot hold the larger ranges, so the values are limited to 255
            // there.
            const int fs = d == Depth::Bits8 ? std::min(maxValue, 255) : maxValue;
            const int w = 141, h = 29;
            const V v = RandomValues(size_t(w) * h, fs, unsigned(maxValue + int(d)));
            CBaseDib dib, copy;
            MakeImage(dib, d, w, h, v);
            // The reference medians are read from this untouched copy; the filters run on a
            // separate one.
            copy.Copy(&dib);
            for (int radius : {1, 2}) {
                V expected(v.size());
                uint8_t* p = copy.Lock();
                const int bpp = d == Depth::Bits8 ? 1 : 2;
                // 25 is the number of pixels in the largest square, radius 2.
                std::vector<int> upper(25), lower(25);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        expected[size_t(y) * w + x] = copy.GetMedian(FindDIBBits(p), y, x, radius, upper.data(),
                                                                     lower.data(), w, h, bpp, int(Stride(bpp * 8, w)));
                copy.Unlock();
                CBaseDib work;
                work.Copy(&dib);
                // Both calls are set up so that their limits exclude nothing: any median is below
                // INT_MAX and any difference is above INT_MIN. Each pixel must therefore equal the
                // plain median of its square.
                if (radius == 1)
                    work.MedianBelow(INT_MAX);
                else
                    work.RemoveOutliers(2, false, INT_MIN, nullptr, false, -1);
                EXPECT_EQ(Values(work), expected) << maxValue << " r" << radius;
            }
        }
    }
}

TEST(Median, RemoveOutliersAndMedianBelow)
{
    CBaseDib dib;
    const V v{10, 10, 10, 10, 90, 10, 10, 10, 0};
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    dib.RemoveOutliers(0, false, 0, nullptr, false, -1);   // radius 0 changes nothing
    EXPECT_EQ(Values(dib), v);
    // In the bright direction the 0 in the corner stays, since it lies below its median and not
    // above it.
    dib.RemoveOutliers(1, false, 50, nullptr, false, -1);   // bright: 90 - 10 > 50
    EXPECT_EQ(Values(dib), (V{10, 10, 10, 10, 10, 10, 10, 10, 0}));
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    // Dark: the 0 lies 10 below its median; the tie rule gives the 10s beside
    // the 90 a median of 90 where they have no smaller neighbour.
    dib.RemoveOutliers(1, true, 5, nullptr, false, -1);
    // The two 10s that touch the 0 have a smaller neighbour as well as the larger 90, so they keep
    // 10, and the 0 itself rises to 10.
    EXPECT_EQ(Values(dib), (V{90, 90, 90, 90, 90, 10, 90, 10, 10}));
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    dib.RemoveOutliers(1, false, 50, nullptr, true, 90);    // only below 90: the 90 is skipped
    EXPECT_EQ(Values(dib), v);
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    dib.MedianBelow(10);   // medians of 10 are not below 10
    EXPECT_EQ(Values(dib), v);
    // One higher and the medians of 10 qualify, which replaces both the 90 and the 0. The 10s
    // whose median is 90 are over the limit and stay.
    dib.MedianBelow(11);
    EXPECT_EQ(Values(dib), (V{10, 10, 10, 10, 10, 10, 10, 10, 10}));

    // Flat images stay, one-row and one-pixel images too.
    MakeImage(dib, Depth::Bits16, 6, 1, V(6, 777));
    dib.MedianBelow(INT_MAX);
    dib.RemoveOutliers(3, true, 0, nullptr, false, -1);
    EXPECT_EQ(Values(dib), V(6, 777));
    MakeImage(dib, Depth::Bits8, 1, 1, {5});
    dib.MedianBelow(255);
    EXPECT_EQ(Values(dib), V{5});

    oz::test::ProgressBarRecorder bar;
    MakeImage(dib, Depth::Bits8, 4, 3, V(12, 1));
    dib.RemoveOutliers(1, false, 0, bar.GetSafeHwnd(), false, -1);
    // One position per row, 100 x y / 3, sent before the row is finished, so 100 is not reached.
    // The 16-bit image must report the same.
    EXPECT_EQ(bar.positions, (V{0, 33, 66}));
    bar.positions.clear();
    MakeImage(dib, Depth::Bits16, 4, 3, V(12, 1));
    dib.RemoveOutliers(1, false, 0, bar.GetSafeHwnd(), false, -1);
    EXPECT_EQ(bar.positions, (V{0, 33, 66}));
}

TEST(DefectCorrections, HotSpotsAndIsolatedPixels)
{
    V v(25, 100);
    v[12] = 1000;
    CBaseDib dib;
    MakeImage(dib, Depth::Bits12, 5, 5, v);
    dib.RemoveHotSpots(1);
    EXPECT_EQ(Values(dib), V(25, 100));
    MakeImage(dib, Depth::Bits12, 5, 5, V(25, 100));
    dib.RemoveHotSpots(1);   // nothing is flagged in a flat image
    EXPECT_EQ(Values(dib), V(25, 100));
    // A spot of 400 or less with mx - mn >= 200 around it: the candidate is
    // the plain sum of the dark values (4 x 20), not their mean.
    V low(25, 20);
    low[7] = 230;    // (2, 1)
    low[12] = 380;   // the centre: 1.5 x 230 < 380
    MakeImage(dib, Depth::Bits12, 5, 5, low);
    dib.RemoveHotSpots(1);
    // The candidate 4 x 20 = 80 replaces the 380, while the neighbour of 230 stays.
    low[12] = 80;
    EXPECT_EQ(Values(dib), low);

    struct Case { int centre, neighbour, result; };
    // With neighbours at 0 a centre of 80 is kept and 90 is removed. A removed pixel becomes 9,
    // not the neighbours' 0, and 250 among neighbours at 100 is no isolated pixel.
    for (const Case& c : {Case{200, 0, 9}, Case{90, 0, 9}, Case{80, 0, 80}, Case{19, 0, 19}, Case{250, 100, 250},
                          Case{99, 0, 9}}) {
        V img(9, c.neighbour);
        img[4] = c.centre;
        MakeImage(dib, Depth::Bits8, 3, 3, img);
        dib.RemoveIsolatedPixels(1);
        EXPECT_EQ(dib.GetPixel(1, 1), c.result) << c.centre;
        EXPECT_EQ(dib.GetPixel(0, 0), c.neighbour);
    }
    V spread(9, 0);
    // A centre of 99 among zeros was replaced above. One neighbour of 15 is enough to keep it.
    spread[0] = 15;   // mx - mn > 10 with a centre below 100
    spread[4] = 99;
    MakeImage(dib, Depth::Bits8, 3, 3, spread);
    dib.RemoveIsolatedPixels(1);
    EXPECT_EQ(dib.GetPixel(1, 1), 99);
    MakeImage(dib, Depth::Bits8, 1, 1, {200});
    dib.RemoveIsolatedPixels(1);
    EXPECT_EQ(dib.GetPixel(0, 0), 200);
}

TEST(DefectCorrections, PeronaMalik)
{
    CBaseDib dib;
    for (Depth d : {Depth::Bits8, Depth::Bits16}) {
        V v(9, 0);
        v[4] = 5;
        MakeImage(dib, d, 3, 3, v);
        // Each neighbour gives 100 / 125 x -5 = -4. Corners count half, so the change is 0.4 x (-8
        // - 16) = -9.6, and 5 - 9.6 is cut to 0 instead of wrapping round.
        dib.DiffuseBelow(10, 0.4, 1, 100, nullptr);
        EXPECT_EQ(dib.GetPixel(1, 1), 0);   // would drop below 0
    }
    // 8 neighbours at 20 around 10: each g d = 100/200 x 10 = 5; 0.4 x (0.5 x 20 + 20) = 12.
    V v(9, 20);
    v[4] = 10;
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    dib.DiffuseBelow(10, 0.4, 1, 100, nullptr);
    EXPECT_EQ(dib.GetPixel(1, 1), 22);
    // The corner lies below the level and has a neighbour of 10, yet keeps its 20: the border is
    // not changed.
    EXPECT_EQ(dib.GetPixel(0, 0), 20);
    MakeImage(dib, Depth::Bits12, 3, 3, v);
    dib.DiffuseBelow(10, 0.4, 1, 10, nullptr);   // exactly at the level: unchanged
    EXPECT_EQ(dib.GetPixel(1, 1), 10);
    // The counterpart works on values above its level, and 10 is above 9, so the result is again
    // 22.
    dib.DiffuseAbove(10, 0.4, 1, 9, nullptr);
    EXPECT_EQ(dib.GetPixel(1, 1), 22);
    MakeImage(dib, Depth::Bits8, 6, 5, V(30, 42));
    dib.DiffuseBelow(10, 0.4, 3, 250, nullptr);
    EXPECT_EQ(Values(dib), V(30, 42));
    dib.DiffuseBelow(0, 0.4, 1, 250, nullptr);   // k = 0 on a flat image: no 0 / 0
    EXPECT_EQ(Values(dib), V(30, 42));
    dib.DiffuseNone(10, 0.4, 1, 2, 3, 4);
    EXPECT_EQ(Values(dib), V(30, 42));

    oz::test::ProgressBarRecorder bar;
    // The bar is already at 95 when the filter starts. Its two rounds move on from there and end
    // at 100.
    bar.position = 95;
    dib.DiffuseBelow(10, 0.4, 2, 250, bar.GetSafeHwnd());
    EXPECT_EQ(bar.positions, (V{99, 100}));
}

TEST(DefectCorrections, RadialShading)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 5, 5, V(25, 100));
    uint8_t* p = dib.Lock();
    dib.SetPixelValue(PixelAt(p, 4, 2), 1, 20);
    dib.SetPixelValue(PixelAt(p, 3, 3), 1, 5);
    dib.Unlock();
    CBaseDib halved;
    // The copy is taken before the correction, so the second run starts from the same pixels.
    halved.Copy(&dib);
    // The gain grows with the squared distance from the centre, 1 + 10 x r^2 / 8 for this size: 11
    // in the corner and 6 at (4, 2). The left column and the top row are left out, though their
    // corners lie just as far away.
    dib.CorrectRadialShading(10, 0, 0);
    EXPECT_EQ(dib.GetPixel(2, 2), 100);   // the centre
    EXPECT_EQ(dib.GetPixel(3, 3), 5);     // at the floor
    EXPECT_EQ(dib.GetPixel(0, 4), 100);   // left column
    EXPECT_EQ(dib.GetPixel(4, 0), 100);   // top row
    EXPECT_EQ(dib.GetPixel(4, 4), 255);   // gain 11, cut to 255
    EXPECT_EQ(dib.GetPixel(4, 2), 77);    // 20 x 6 x (0.00018 x 20 + 0.64)
    // Any non-zero third argument would not be visible at this size by itself, but the result
    // drops from 77.2 to 38.6, cut to 38.
    halved.CorrectRadialShading(10, 0, 1e-12);
    EXPECT_EQ(halved.GetPixel(4, 2), 38);  // the low-level factor halved

    // 12 bits: floor 80 and no low-level factor.
    MakeImage(dib, Depth::Bits12, 5, 5, V(25, 80));
    p = dib.Lock();
    dib.SetPixelValue(PixelAt(p, 4, 2), 2, 81);
    dib.Unlock();
    dib.CorrectRadialShading(1, 0, 0);
    // A value of 80 is at the floor and stays, although the gain in this corner would be 2. One
    // level more, 81, is corrected.
    EXPECT_EQ(dib.GetPixel(4, 4), 80);
    EXPECT_EQ(dib.GetPixel(4, 2), 121);   // 81 x 1.5
}

TEST(Filters, EmptyImagesAreLeftAlone)
{
    // The image holds no block, so each filter has to return before locking or measuring anything,
    // and none may create a block on the way.
    CBaseDib empty;
    const float k[1] = {1};
    empty.GaussianBlur(1, 1, 0.01);
    empty.UnsharpMask(10, 0.2f);
    empty.SigmaFilter(2, 1, 0.05f, true);
    empty.FilterWithCopy(true, k, 1, 1, 0);
    empty.RemoveOutliers(1, true, 0, nullptr, false, -1);
    empty.MedianBelow(5);
    empty.RemoveHotSpots(2);
    empty.RemoveIsolatedPixels(1);
    empty.DiffuseBelow(10, 0.4, 2, 100, nullptr);
    empty.CorrectRadialShading(1, 1, 1);
    EXPECT_TRUE(empty.IsEmpty());
}
