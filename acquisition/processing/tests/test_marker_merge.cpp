// The marker merge and subtraction of two images against sums computed here.
#include "acquisition/image/tests/DibTestUtil.h"
#include "acquisition/processing/MarkerMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using oz::processing::MergeMarkerSignal;
using oz::processing::MergeStatus;

namespace {

// Largest sample value of a grey depth, used both for test pixels and as the clamp. Anything but 8
// and 12 bits falls through to 65535, so it suits the grey depths alone.
int FullScaleOf(Depth d)
{
    switch (d) {
    case Depth::Bits8: return 255;
    case Depth::Bits12: return 4095;
    default: return 65535;
    }
}

// The marker's product is stored as a sample first, then the signal's is
// added or subtracted; both truncated, the sum clamped.
std::vector<int> ReferenceMerge(const std::vector<int>& marker, const std::vector<int>& signal, int full, bool add,
                                int blend, bool reverse)
{
    // The blend runs from 0 to 200 and at least one weight is always 1: at 37 the marker counts
    // fully and the signal 0.37, at 150 the marker 0.5 and the signal fully, at 100 both fully.
    const double wm = std::min(1.0, (200 - blend) / 100.0), ws = std::min(1.0, blend / 100.0);
    std::vector<int> out;
    for (size_t i = 0; i < marker.size(); ++i) {
        // Reversal comes before the weighting, within the depth's own scale: an 8-bit 0 enters the
        // sum as 255.
        const int m = reverse ? full - marker[i] : marker[i];
        const double first = std::trunc(m * wm);
        // The signal's product keeps its fraction until the sum is cut. For marker 85, signal 63
        // and blend 37 the difference is 85 - 23.31 = 61.69, giving 61; cutting the product first
        // would give 62.
        const double sum = add ? first + signal[i] * ws : first - signal[i] * ws;
        out.push_back(std::clamp(int(std::trunc(sum)), 0, full));
    }
    return out;
}

} // namespace

TEST(MarkerMerge, WeightedSumsAndDifferencesAtEachDepth)
{
    for (Depth d : {Depth::Bits8, Depth::Bits12, Depth::Bits16}) {
        const int full = FullScaleOf(d);
        // Pairs with the signal's values by position. At blend 100, full - 7 plus 9 passes the
        // full scale by 2 and full / 2 minus full / 2 + 3 falls 3 below zero, so both clamps are
        // met narrowly as well as by the extreme pairs.
        const std::vector<int> marker{0, full / 3, full / 2, full - 7, full, 1};
        const std::vector<int> signal{full, full / 4, full / 2 + 3, 9, full, 0};
        for (bool add : {true, false})
            for (int blend : {0, 37, 100, 150, 200})
                for (bool reverse : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << "full " << full << " add " << add << " b " << blend
                                                      << " reverse " << reverse);
                    CBaseDib m, s, result;
                    MakeImage(m, d, 3, 2, marker);
                    MakeImage(s, d, 3, 2, signal);
                    // Taken before the merge, so that the comparison afterwards covers the
                    // marker's whole block.
                    const std::vector<uint8_t> markerBytes = BlockBytes(m);
                    ASSERT_EQ(MergeMarkerSignal(m, s, add, blend, reverse, result), MergeStatus::Built);
                    EXPECT_EQ(Values(result), ReferenceMerge(marker, signal, full, add, blend, reverse));
                    EXPECT_EQ(BlockBytes(m), markerBytes) << "the marker itself is not changed";
                    // Checked apart from the samples, because equal values could also sit in an
                    // image that reports another number of levels.
                    EXPECT_EQ(result.GetNumLevels(), m.GetNumLevels());
                }
    }
}

TEST(MarkerMerge, EdgeBlendsGiveOneImageOrItsClampedDifference)
{
    CBaseDib m, s, result;
    // 4000 + 200 = 4200 has to be held at 4095, while 100 + 0 passes unclamped.
    MakeImage(m, Depth::Bits12, 2, 1, {4000, 100});
    MakeImage(s, Depth::Bits12, 2, 1, {200, 0});
    // b = 100: both at full weight, clamped at the full scale.
    ASSERT_EQ(MergeMarkerSignal(m, s, true, 100, false, result), MergeStatus::Built);
    EXPECT_EQ(Values(result), (std::vector<int>{4095, 100}));
    // b = 200 subtracting: no marker; 0 wherever the signal is not 0.
    ASSERT_EQ(MergeMarkerSignal(m, s, false, 200, false, result), MergeStatus::Built);
    EXPECT_EQ(Values(result), (std::vector<int>{0, 0}));
}

TEST(MarkerMerge, RefusesColourAndOtherDepthsLeavingTheResult)
{
    CBaseDib m12, s8, colour, result;
    MakeImage(m12, Depth::Bits12, 2, 2, {1, 2, 3, 4});
    MakeImage(s8, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    MakeImage(colour, Depth::Bits24, 2, 2);
    // The single pixel of 77 shows at the end whether a refused call resized or overwrote the
    // result.
    MakeImage(result, Depth::Bits8, 1, 1, {77});
    EXPECT_EQ(MergeMarkerSignal(m12, s8, true, 100, false, result), MergeStatus::OtherDepth);
    // The depths differ here too, yet the colour image is what must be reported, whichever
    // argument it is.
    EXPECT_EQ(MergeMarkerSignal(colour, s8, true, 100, false, result), MergeStatus::ColourImage);
    EXPECT_EQ(MergeMarkerSignal(s8, colour, true, 100, false, result), MergeStatus::ColourImage);
    EXPECT_EQ(Values(result), (std::vector<int>{77}));
}

TEST(MarkerMerge, OtherSizesAreResampledToTheSmallerImage)
{
    // A uniform 8 x 6 marker over a 4 x 3 signal: the marker is stretched.
    CBaseDib m, s, result;
    // Uniform images keep their value under resampling, so the expected sum is known without
    // knowing the interpolation: 20000 x 0.5 + 1000, with 1 left for rounding.
    MakeImage(m, Depth::Bits16, 8, 6, std::vector<int>(48, 20000));
    MakeImage(s, Depth::Bits16, 4, 3, std::vector<int>(12, 1000));
    ASSERT_EQ(MergeMarkerSignal(m, s, true, 150, false, result), MergeStatus::Built);
    ASSERT_EQ(result.GetWidth(), 4);
    ASSERT_EQ(result.GetHeight(), 3);
    for (int v : Values(result))
        EXPECT_NEAR(v, 10000 + 1000, 1);
    // The other way round: the signal is stretched to the marker.
    ASSERT_EQ(MergeMarkerSignal(s, m, false, 50, false, result), MergeStatus::Built);
    ASSERT_EQ(result.GetWidth(), 4);
    for (int v : Values(result))
        EXPECT_EQ(v, 0) << "1000 - 20000 x 0.5 clamps at 0";
    // Other width-to-height ratios: cut to the smaller width and height.
    CBaseDib wide, square;
    MakeImage(wide, Depth::Bits8, 10, 5, std::vector<int>(50, 40));
    MakeImage(square, Depth::Bits8, 6, 6, std::vector<int>(36, 2));
    ASSERT_EQ(MergeMarkerSignal(wide, square, true, 100, false, result), MergeStatus::Built);
    // Width and height are chosen separately, min(10, 6) and min(5, 6), so the result has a size
    // that neither input has.
    EXPECT_EQ(result.GetWidth(), 6);
    EXPECT_EQ(result.GetHeight(), 5);
}
