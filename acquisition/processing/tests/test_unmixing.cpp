/*
 * Checks the unmixing of two or three channel images against a slow, plain reference computed in
 * doubles. Scene builds channel values from known spectra; the same values go to ComputeReference
 * directly and to UnmixImages through MakeImage, so both sides must start from equal numbers.
 * Further tests cover the refused inputs, the condition limit of the solver, the singular values,
 * and how result planes are stored in images.
 */
#include "acquisition/processing/SpectralUnmixing.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

// ---------------------------------------------------------------- a reference in plain doubles

using Matrix = std::vector<std::vector<double>>;

// Inverts by formula, without pivoting, so it shares no method with an elimination. It handles
// sizes 2 and 3 only, takes anything but 2 as 3, and needs a determinant other than 0.
Matrix ReferenceInverse(const Matrix& m)
{
    const size_t n = m.size();
    Matrix inv(n, std::vector<double>(n));
    if (n == 2) {
        // For {{0.4, 0.05}, {0.5, 1.0}} the determinant is 0.4 - 0.025 = 0.375, so the first
        // element of the inverse is 1 / 0.375, about 2.667.
        const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        inv = {{m[1][1] / det, -m[0][1] / det}, {-m[1][0] / det, m[0][0] / det}};
        return inv;
    }
    // 3 x 3 by cofactors.
    const auto c = [&](size_t r, size_t k) {
        // Taking the next two rows and columns cyclically builds the cofactor's sign in. For r =
        // 0, k = 1 this gives m[1][2] * m[2][0] - m[1][0] * m[2][2], already negated, so no
        // separate sign factor is needed.
        const size_t r0 = (r + 1) % 3, r1 = (r + 2) % 3, k0 = (k + 1) % 3, k1 = (k + 2) % 3;
        return m[r0][k0] * m[r1][k1] - m[r0][k1] * m[r1][k0];
    };
    const double det = m[0][0] * c(0, 0) + m[0][1] * c(0, 1) + m[0][2] * c(0, 2);
    // The indices are swapped on storing, because the inverse is the transposed cofactor matrix
    // over the determinant.
    for (size_t r = 0; r < 3; ++r)
        for (size_t k = 0; k < 3; ++k)
            inv[k][r] = c(r, k) / det;
    return inv;
}

struct Reference
{
    // Element [i][k] of the matrix belongs to channel i and area k; the inverse has the channels
    // as its columns.
    Matrix matrix, inverse;
    std::vector<double> low, high;
    std::vector<std::vector<double>> planes;
    // Count how often each clamp took effect, so the test can prove that its scenes reach both.
    int raisedToLow = 0, loweredToOwn = 0;
};

// The computation written out plainly: the channel values as read from the
// images, the average built image by image with truncation, interior means,
// the inverse by formula and the clamps per pixel.
Reference ComputeReference(const std::vector<std::vector<double>>& channels, const std::vector<RECT>& areas,
                           int width, int fullScale, int floor)
{
    const size_t n = channels.size(), pixels = channels[0].size();
    std::vector<double> average(pixels, 0.0);
    // Truncating after each image differs from truncating the final mean: two channels of 5 give
    // trunc(2.5) = 2, then trunc(2.5 + 2) = 4, not 5. The result can therefore depend on the order
    // of the images.
    for (const auto& c : channels)
        for (size_t p = 0; p < pixels; ++p)
            average[p] = std::clamp(std::trunc(c[p] * (1.0 / double(n)) + average[p]), 0.0, double(fullScale));
    // Leaves out a rim of one pixel. As right and bottom are exclusive, the last row used is
    // bottom - 2: top 3 and bottom 21 give rows 4 to 19. The area must be at least 3 x 3,
    // otherwise the count is 0 and the division fails.
    const auto mean = [&](const std::vector<double>& plane, const RECT& r) {
        double sum = 0;
        int count = 0;
        for (int y = r.top + 1; y <= r.bottom - 2; ++y)
            for (int x = r.left + 1; x <= r.right - 2; ++x, ++count)
                sum += plane[size_t(y * width + x)];
        return sum / count;
    };
    Reference ref;
    ref.matrix.assign(n, std::vector<double>(n));
    for (size_t k = 0; k < n; ++k) {
        // The lower bound of 1 keeps a dark area from dividing by a value near 0. One divisor
        // serves the whole column, so the ratios between channels are kept.
        const double d = std::max(mean(average, areas[k]), 1.0);
        for (size_t i = 0; i < n; ++i)
            ref.matrix[i][k] = mean(channels[i], areas[k]) / d;
    }
    ref.inverse = ReferenceInverse(ref.matrix);
    for (const auto& c : channels) {
        // 65536 is above every 16-bit value, so the first value over the floor replaces it; if
        // none is over the floor it stays. The maximum takes all values, also those at or below
        // the floor.
        double lo = 65536, hi = 0;
        for (double v : c) {
            hi = std::max(hi, v);
            if (v > floor)
                lo = std::min(lo, v);
        }
        ref.low.push_back(lo);
        ref.high.push_back(hi);
    }
    ref.planes.assign(n, std::vector<double>(pixels));
    for (size_t p = 0; p < pixels; ++p)
        for (size_t j = 0; j < n; ++j) {
            double e = 0;
            for (size_t k = 0; k < n; ++k)
                e += ref.inverse[j][k] * channels[k][p];
            // The order of the clamps matters where the channel's own value is below its low
            // limit. With own value 1, low 2 and e = 5, the result drops to 1 and is then raised
            // to 2, and both counters go up. The low limit wins.
            if (e > channels[j][p]) {
                e = channels[j][p];
                ++ref.loweredToOwn;
            }
            if (e < ref.low[j]) {
                e = ref.low[j];
                ++ref.raisedToLow;
            }
            ref.planes[j][p] = e;
        }
    return ref;
}

// ---------------------------------------------------------------- synthetic channel images

std::unique_ptr<CBaseDib> MakeImage(int bits, int width, int height, const std::vector<double>& values)
{
    auto dib = std::make_unique<CBaseDib>();
    dib->Create(bits, 0, width, height);
    // The 16-bit images hold 12-bit data, matching the full scale of 4095 used by the scenes.
    if (bits == 16)
        dib->Set12Bit();
    dib->SetFromDoubles(values.data(), values.size());
    return dib;
}

// Fluorophore f shines alone in block f (a band of columns), all of them
// together in the last band; channel c sees fluorophore f with weight
// spectra[c][f], over a noisy background.
std::vector<std::vector<double>> Scene(const Matrix& spectra, int width, int height, int fullScale, bool even)
{
    const size_t n = spectra.size();
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(0.0, fullScale / 40.0);
    // One band for each fluorophore and one for the mixture. With width 64 and two channels a band
    // has 21 columns, and the mixture also gets the one left over.
    const int band = width / int(n + 1);
    std::vector<std::vector<double>> channels(n, std::vector<double>(size_t(width * height)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::vector<double> amount(n, 0.0);
            // Column 63 gives 63 / 21 = 3, which is held at 2, the mixture's block.
            const size_t block = size_t(std::min(x / band, int(n)));
            for (size_t f = 0; f < n; ++f)
                amount[f] = (block == f || block == n) ? fullScale * (0.35 + 0.1 * double(f)) : 0.0;
            for (size_t c = 0; c < n; ++c) {
                double v = noise(random);
                for (size_t f = 0; f < n; ++f)
                    v += spectra[c][f] * amount[f];
                // Whole numbers within the full scale pass into an image unchanged, so the
                // reference and the images see the same values.
                v = std::min(std::trunc(v), double(fullScale));
                // Used for the 12-bit scene: odd values drop to the even one below, for example
                // 4095 to 4094.
                if (even)
                    v = 2 * std::trunc(v / 2);
                channels[c][size_t(y * width + x)] = v;
            }
        }
    return channels;
}

struct SceneCase
{
    const char* name;
    int bits;
    int fullScale;
    Matrix spectra;
};

TEST(Unmixing, MatchesADoublePrecisionReference)
{
    const SceneCase cases[] = {
        {"two channels, 8 bit", 8, 255, {{0.4, 0.05}, {0.5, 1.0}}},
        {"three channels, 8 bit", 8, 255, {{1.0, 0.3, 0.1}, {0.2, 0.9, 0.25}, {0.05, 0.3, 0.8}}},
        {"two channels, 12 bit", 16, 4095, {{0.45, 0.1}, {0.5, 1.0}}},
    };
    const int width = 64, height = 24;
    int raisedToLow = 0, loweredToOwn = 0;
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t n = c.spectra.size();
        const auto channels = Scene(c.spectra, width, height, c.fullScale, c.bits == 16);
        std::vector<std::unique_ptr<CBaseDib>> images;
        std::vector<const CBaseDib*> pointers;
        for (const auto& values : channels) {
            images.push_back(MakeImage(c.bits, width, height, values));
            pointers.push_back(images.back().get());
        }
        const int band = width / int(n + 1);
        std::vector<RECT> areas;
        // Each area stays one column inside its own band, so it sees a single fluorophore. With
        // bands of 21 the columns are 1 to 19 and 22 to 40.
        for (size_t f = 0; f < n; ++f)
            areas.push_back(RECT{int(f) * band + 1, 3, int(f + 1) * band - 1, height - 3});

        // The floor comes from the tested code itself; its values are checked separately by
        // NoiseFloorByDepth.
        const int floor = UnmixNoiseFloor(c.bits == 8 ? 256 : 4096);
        const Reference ref = ComputeReference(channels, areas, width, c.fullScale, floor);
        const CUnmixResult r = UnmixImages(pointers, areas);
        // The status and channel count must hold before the arrays below may be indexed, so these
        // stop the test.
        ASSERT_EQ(r.status, CUnmixResult::Unmixed);
        ASSERT_EQ(r.channels, int(n));
        EXPECT_EQ(r.solve.rank, int(n));
        EXPECT_LT(r.solve.condition, 40.0);
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(r.low[i], ref.low[i]);
            EXPECT_EQ(r.high[i], ref.high[i]);
            for (size_t k = 0; k < n; ++k) {
                // The results are flat arrays stored row by row. The inverse gets a wider
                // tolerance than the matrix, because inverting magnifies rounding errors.
                EXPECT_NEAR(r.matrix[i * n + k], ref.matrix[i][k], 1e-12);
                EXPECT_NEAR(r.inverse[i * n + k], ref.inverse[i][k], 1e-9);
            }
        }
        ASSERT_EQ(r.planes.size(), n * channels[0].size());
        // The tolerance is relative for large values and an absolute 1e-7 for values below 1.
        for (size_t j = 0; j < n; ++j)
            for (size_t p = 0; p < channels[0].size(); ++p)
                ASSERT_NEAR(r.Plane(int(j))[p], ref.planes[j][p], 1e-7 * std::max(1.0, std::fabs(ref.planes[j][p])))
                    << "channel " << j << " pixel " << p;
        raisedToLow += ref.raisedToLow;
        loweredToOwn += ref.loweredToOwn;
    }
    // The scenes exercise both limits: negative amounts and amounts above the channel's own value.
    EXPECT_GT(raisedToLow, 0);
    EXPECT_GT(loweredToOwn, 0);
}

// Checks that bad input returns a status with no planes and an unsolved matrix. Of these refusals
// only the rank one carries a message text.
TEST(Unmixing, RefusalsComeBackAsResults)
{
    const int width = 40, height = 20;
    const auto channels = Scene({{1.0, 0.3}, {0.25, 0.9}}, width, height, 255, false);
    std::vector<std::unique_ptr<CBaseDib>> images;
    // The two channels are repeated to get four images of equal size and depth, so that case is
    // refused for its count alone.
    for (int i = 0; i < 4; ++i)
        images.push_back(MakeImage(8, width, height, channels[size_t(i % 2)]));
    // With width 40 the bands have 13 columns, so these areas lie in the first and second band.
    const RECT left{1, 2, 12, 18}, right{14, 2, 26, 18};

    struct Case
    {
        const char* what;
        std::vector<const CBaseDib*> images;
        std::vector<RECT> areas;
        CUnmixResult::Status status;
        uint32_t textId;
    };
    // One image differs in width only and the other in depth only, so each mismatch is tested by
    // itself.
    auto other = MakeImage(8, width + 2, height, std::vector<double>(size_t((width + 2) * height), 10.0));
    auto deeper = MakeImage(16, width, height, channels[1]);
    // Using one area twice makes two equal matrix columns, so the rank is 1 instead of 2. The last
    // area ends at column 45 of an image 40 wide.
    const Case cases[] = {
        {"one image", {images[0].get()}, {left}, CUnmixResult::TooFewImages, 0},
        {"four channels", {images[0].get(), images[1].get(), images[2].get(), images[3].get()},
         {left, right, left, right}, CUnmixResult::TooManyChannels, 0},
        {"another size", {images[0].get(), other.get()}, {left, right}, CUnmixResult::ImagesDiffer, 0},
        {"another depth", {images[0].get(), deeper.get()}, {left, right}, CUnmixResult::ImagesDiffer, 0},
        {"same mixture in both areas", {images[0].get(), images[1].get()}, {left, left}, CUnmixResult::RankTooLow,
         kTextUnmixRankTooLow},
        {"no area", {images[0].get(), images[1].get()}, {left, RECT{}}, CUnmixResult::BadArea, 0},
        {"area leaving the image", {images[0].get(), images[1].get()}, {left, RECT{30, 2, 45, 18}},
         CUnmixResult::BadArea, 0},
    };
    for (const Case& c : cases) {
        const CUnmixResult r = UnmixImages(c.images, c.areas);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.solve.textId, c.textId) << c.what;
        EXPECT_FALSE(r.solve.solved) << c.what;
        EXPECT_TRUE(r.planes.empty()) << c.what;
    }
}

TEST(Unmixing, ConditionNumberLimitIsForty)
{
    struct Case
    {
        double matrix[4];
        bool solved;
        double condition;
    };
    // Solving (1 + x) / (1 - x) = c gives x = (c - 1) / (c + 1), so 39.9 needs 38.9 / 40.9. This
    // tests the limit on matrices that are not diagonal.
    const double near399 = 38.9 / 40.9, near401 = 39.1 / 41.1; // [[1, x], [x, 1]]: (1 + x) / (1 - x)
    // A diagonal matrix has the ratio of its entries as condition number. Exactly 40 is already
    // refused, so the limit itself is excluded.
    const Case cases[] = {
        {{39.9, 0, 0, 1}, true, 39.9},
        {{40.0, 0, 0, 1}, false, 40.0},
        {{1, near399, near399, 1}, true, 39.9},
        {{1, near401, near401, 1}, false, 40.1},
    };
    for (const Case& c : cases) {
        double inverse[4] = {};
        const CUnmixSolve s = SolveMixingMatrix(c.matrix, inverse, 2);
        EXPECT_EQ(s.solved, c.solved) << c.condition;
        EXPECT_NEAR(s.condition, c.condition, 1e-9);
        // A refused matrix still reports its condition number, along with the id of the text to
        // show.
        EXPECT_EQ(s.textId, c.solved ? 0u : kTextUnmixIllConditioned);
        if (c.solved) {
            // M x Minv = I
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    EXPECT_NEAR(c.matrix[i * 2] * inverse[j] + c.matrix[i * 2 + 1] * inverse[2 + j], i == j ? 1 : 0,
                                1e-12);
        }
    }
    const QString text = QStringLiteral("ill conditioned with a value of %5.3f this means");
    EXPECT_EQ(FormatUnmixConditionText(text, 40.0), QStringLiteral("ill conditioned with a value of 40.000 this means"));
}

TEST(Unmixing, SingularValuesAndPivotedInverse)
{
    // Singular values: their squares sum to the squared Frobenius norm and
    // their product is |det|.
    const double m[9] = {0, 1, 2, 1, 0, 3, 4, -3, 8}; // zero first pivot
    std::vector<double> s;
    ASSERT_TRUE(ComputeSingularValues(m, 3, 3, s));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_GE(s[0], s[1]);
    EXPECT_GE(s[1], s[2]);
    double frobenius = 0;
    for (double v : m)
        frobenius += v * v;
    EXPECT_NEAR(s[0] * s[0] + s[1] * s[1] + s[2] * s[2], frobenius, 1e-10);
    const double det = 0 * (0 * 8 - 3 * -3) - 1 * (1 * 8 - 3 * 4) + 2 * (1 * -3 - 0 * 4); // -2
    EXPECT_NEAR(s[0] * s[1] * s[2], std::fabs(det), 1e-10);
    // Singular values are never negative, so -2 comes back as 2, in descending order.
    const double diagonal[9] = {3, 0, 0, 0, -2, 0, 0, 0, 1};
    ASSERT_TRUE(ComputeSingularValues(diagonal, 3, 3, s));
    EXPECT_EQ(s, (std::vector<double>{3, 2, 1}));
    // A NaN makes the computation report failure, and the solver then gives no message text.
    const double notFinite[4] = {1, NAN, 0, 1};
    EXPECT_FALSE(ComputeSingularValues(notFinite, 2, 2, s));
    double inverse[4];
    EXPECT_EQ(SolveMixingMatrix(notFinite, inverse, 2).textId, 0u);

    // Well-conditioned 3 x 3 with a zero first pivot, against the cofactor inverse.
    const double w[9] = {0, 1, 0.2, 1, 0.1, 0.3, 0.2, 0.3, 1};
    double inv[9];
    const CUnmixSolve r = SolveMixingMatrix(w, inv, 3);
    ASSERT_TRUE(r.solved);
    const Matrix ref = ReferenceInverse({{w[0], w[1], w[2]}, {w[3], w[4], w[5]}, {w[6], w[7], w[8]}});
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(inv[i * 3 + j], ref[size_t(i)][size_t(j)], 1e-12);
}

TEST(Unmixing, ResultImagesTakeTheValuesAndTheirWindow)
{
    // 8 bit: each value truncated toward zero and kept to the byte; the window 0..255.
    CDib eight;
    eight.CreateImage(0, 8, 255, 4, 2);
    // The last value shows that large input is held at 255: cutting 65536 down to its low byte
    // would give 0.
    const double values[8] = {-5.0, 0.9, 12.7, 254.99, 300.0, 100.0, 7.5, 65536.0};
    StoreUnmixedPlane(eight, values, false);
    const int expected[8] = {0, 0, 12, 254, 255, 100, 7, 255};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(eight.GetImage()->GetPixel(i % 4, i / 4), expected[i]) << i;
    EXPECT_EQ(eight.GetLow(), 0);
    EXPECT_EQ(eight.GetHigh(), 255);

    // 12 bit: the automatic window of the values, not the full range.
    CDib twelve;
    twelve.CreateImage(0, 16, 4095, 64, 64);
    std::vector<double> plane(64 * 64);
    // The values run from 1000.75 to 1999.75 and repeat. Pixel 5 holds 1005.75 and must read 1005,
    // as rounding would give 1006.
    for (size_t p = 0; p < plane.size(); ++p)
        plane[p] = 1000.0 + double(p % 1000) + 0.75;
    StoreUnmixedPlane(twelve, plane.data(), false);
    EXPECT_EQ(twelve.GetImage()->GetPixel(5, 0), 1005);
    // The window has to lie within the stored values, 1000 to 1999, and must not be empty.
    EXPECT_GE(twelve.GetLow(), 1000);
    EXPECT_LE(twelve.GetHigh(), 1999);
    EXPECT_LT(twelve.GetLow(), twelve.GetHigh());
}

TEST(Unmixing, NoiseFloorByDepth)
{
    // The expected floors equal 300 * levels / 65536 with the fraction dropped: 4096 levels give
    // 18.75, so 18. A level count of 0 gets the same floor as 65536.
    const std::pair<int, int> cases[] = {{256, 1}, {1024, 4}, {4096, 18}, {16384, 75}, {65536, 300}, {0, 300}};
    for (const auto& [levels, floor] : cases)
        EXPECT_EQ(UnmixNoiseFloor(levels), floor) << levels;
}

} // namespace
