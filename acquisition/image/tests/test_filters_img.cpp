// Image filters on integer buffers and profiles.
#include "acquisition/image/ImageFilters.h"
#include "acquisition/image/IntBuffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Locks the buffer before asking for its data pointer, then copies width x height values, so the
// rows are taken as lying end to end without padding. The copy lets a test compare results after
// the buffer has changed again.
std::vector<int32_t> Contents(CIntBuffer& b)
{
    b.Lock();
    return std::vector<int32_t>(b.GetData(), b.GetData() + size_t(b.GetWidth()) * b.GetHeight());
}

// Writes as many values as the vector holds without checking the buffer's size, so callers must
// pass exactly width x height of them, 25 for the 5 x 5 buffer here.
void Set(CIntBuffer& b, const std::vector<int32_t>& values)
{
    b.Lock();
    std::copy(values.begin(), values.end(), b.GetData());
}

TEST(ImageFilters, ErodeDilateAndMeanOnABuffer)
{
    CIntBuffer b(5, 5);
    std::vector<int32_t> spot(25, 0);
    spot[12] = 9;   // centre
    Set(b, spot);
    // Every 3 x 3 neighbourhood holds at least one 0, so the minimum removes the single 9
    // everywhere.
    CFilter::Erode3x3Buffer(b, 0, 0, 5, 5);
    EXPECT_EQ(Contents(b), std::vector<int32_t>(25, 0));

    Set(b, spot);
    CFilter::Dilate3x3Buffer(b, 0, 0, 5, 5);
    const std::vector<int32_t> grown{0, 0, 0, 0, 0,   //
                                     9, 9, 9, 9, 9,   // the ends copy their neighbour's result
                                     9, 9, 9, 9, 9,   //
                                     9, 9, 9, 9, 9,   //
                                     0, 0, 0, 0, 0};
    EXPECT_EQ(Contents(b), grown);

    // A spot on the top row: the top row is never written.
    std::vector<int32_t> top(25, 0);
    top[2] = 9;
    Set(b, top);
    CFilter::Dilate3x3Buffer(b, 0, 0, 5, 5);
    const std::vector<int32_t> fromTop = Contents(b);
    EXPECT_EQ(std::vector<int32_t>(fromTop.begin(), fromTop.begin() + 5), (std::vector<int32_t>{0, 0, 9, 0, 0}));
    EXPECT_EQ(fromTop[6], 9);
    // Row 2 stays 0 although row 1 has just become 9: each row must be computed from the
    // unfiltered rows, or the spot would run down the image.
    EXPECT_EQ(fromTop[11], 0);

    // The bottom row is filtered with itself as the row below; the mean
    // keeps its end columns.
    std::vector<int32_t> ramp(25);
    // Rows hold 0, 9, 18, 27 and 36, so a mean in row 1 is (0 + 9 + 18) / 3 = 9.
    for (int i = 0; i < 25; ++i)
        ramp[size_t(i)] = (i / 5) * 9;
    Set(b, ramp);
    CFilter::Mean3x3Buffer(b, 0, 0, 5, 5);
    const std::vector<int32_t> mean = Contents(b);
    EXPECT_EQ(mean[1 * 5 + 2], 9);
    EXPECT_EQ(mean[4 * 5 + 2], (27 + 36 + 36) / 3);
    EXPECT_EQ(mean[4 * 5 + 0], 36);

    // Too small a rectangle is left alone.
    Set(b, spot);
    CFilter::Dilate3x3Buffer(b, 0, 0, 2, 5);
    EXPECT_EQ(Contents(b), spot);
}

TEST(ImageFilters, WeightedKernels)
{
    // With only the centre set, the result shows the centre's share of the weights: 75 x 62 / 87 =
    // 53 after integer division.
    const int32_t zero[3] = {0, 0, 0};
    const int32_t centre[3] = {0, 62, 0};
    const int32_t* rows[3] = {zero, centre, zero};
    EXPECT_EQ(CFilter::WeightedMean3x3(rows, true), 50);
    EXPECT_EQ(CFilter::WeightedMean3x3(rows, false), 75 * 62 / 87);
    const int32_t full[3] = {0, 65535, 0};
    const int32_t* saturated[3] = {zero, full, zero};
    // Weighting alone would give 65535 x 75 / 87 = 56495; a full-scale centre has to come through
    // unchanged.
    EXPECT_EQ(CFilter::WeightedMean3x3(saturated, false), 65535);
    const int32_t nine[3] = {1, 2, 3};
    const int32_t* equal[3] = {nine, nine, nine};
    EXPECT_EQ(CFilter::EqualMean3x3(equal), 2);
}

TEST(ImageFilters, Profiles)
{
    std::vector<uint32_t> flat(10, 40);
    CFilter::TopHatProfile(flat, 2);
    EXPECT_EQ(flat, std::vector<uint32_t>(10, 0));

    std::vector<uint32_t> peak{10, 10, 10, 10, 50, 60, 50, 10, 10, 10, 10};
    // The three raised entries do not fill the window of five, so the background under them is 10
    // and the peak keeps 60 - 10 = 50.
    CFilter::TopHatProfile(peak, 2);   // narrower than 2n + 1 = 5
    EXPECT_EQ(peak[5], 50u);
    EXPECT_EQ(peak[4], 40u);
    EXPECT_EQ(peak[0], 0u);

    std::vector<uint32_t> values{3, 1, 4, 1, 5};
    CFilter::RunningMinimum3(5, values.data());
    EXPECT_EQ(values, (std::vector<uint32_t>{1, 1, 1, 1, 1}));
    // The filter works in place, so the input has to be set again before the maximum; at each end
    // the window covers just two entries.
    values = {3, 1, 4, 1, 5};
    CFilter::RunningMaximum3(5, values.data());
    EXPECT_EQ(values, (std::vector<uint32_t>{3, 4, 4, 5, 5}));

    std::vector<uint32_t> profile{0, 3, 6, 9, 12, 15};
    SmoothProfile(profile, 2);
    // The window shrinks at the ends and the divisor with it. The sums need the original entries:
    // with entries 3 and 4 already smoothed to 9 and 10, this would be 11, not 12.
    EXPECT_EQ(profile[5], (9u + 12 + 15) / 3);   // the last three entries
    EXPECT_EQ(profile[0], (0u + 3 + 6) / 3);
    EXPECT_EQ(profile[2], (0u + 3 + 6 + 9 + 12) / 5);
}

} // namespace
