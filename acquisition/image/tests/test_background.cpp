// Background corrections: the rolling ball (ball, exact small cases, a
// synthetic gel on a sloped background, progress) and the automatic correction.
#include "acquisition/image/BackgroundCorrection.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/messages/Messages.h"
#include "platform/testing/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(RollingBall, BallAndShrinkChoice)
{
    int shrink, trim, width;
    std::vector<float> ball;
    ChooseBallShrink(25, shrink, trim, width, ball);
    EXPECT_EQ(shrink, 2);
    EXPECT_EQ(trim, 24);
    EXPECT_EQ(width, 21);   // d = 12.5, trim 3, half width 13 - 3
    EXPECT_FLOAT_EQ(ball[size_t(10 * 21 + 10)], 12.5f);
    EXPECT_FLOAT_EQ(ball[size_t(10 * 21 + 10 + 5)], float(std::sqrt(12.5 * 12.5 - 25)));
    for (int r : {5, 10}) {
        ChooseBallShrink(r, shrink, trim, width, ball);
        EXPECT_EQ(shrink, 1);
        EXPECT_EQ(trim, 24);
    }
    ChooseBallShrink(100, shrink, trim, width, ball);
    EXPECT_EQ(shrink, 4);
    EXPECT_EQ(trim, 32);
    ChooseBallShrink(101, shrink, trim, width, ball);
    EXPECT_EQ(shrink, 8);
    EXPECT_EQ(trim, 40);
    // The corners of a ball lie outside the sphere: height 0.
    BuildRollingBall(5, 0, 1, width, ball);
    EXPECT_EQ(width, 11);
    EXPECT_EQ(ball[0], 0.0f);

    std::vector<int> idx;
    std::vector<float> w;
    MakeInterpolationTables(8, 2, 4, idx, w);
    EXPECT_EQ(idx, (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(w[0], 1.375f);   // extrapolates near the ends
    EXPECT_FLOAT_EQ(w[2], 0.875f);
    int line[4] = {3, 6, 9, 30};
    SmoothLine3(line, 4);
    EXPECT_EQ(std::vector<int>(line, line + 4), (std::vector<int>{4, 6, 15, 23}));
}

TEST(RollingBall, ExactSmallCases)
{
    // A flat image minus its background is 0 everywhere.
    for (Depth d : {Depth::Bits8, Depth::Bits12, Depth::Bits16}) {
        CBaseDib flat;
        MakeImage(flat, d, 12, 9, std::vector<int>(108, 200));
        flat.SubtractRollingBall(1, true, nullptr);
        EXPECT_EQ(Values(flat), std::vector<int>(108, 0));
    }
    // A one-pixel spike on a flat row keeps its height above the level; the
    // level becomes 0 (radius 1: ball radius 5, no shrink, half width 4).
    CBaseDib spike;
    MakeImage(spike, Depth::Bits8, 7, 1, {10, 10, 10, 100, 10, 10, 10});
    spike.SubtractRollingBall(1, false, nullptr);
    EXPECT_EQ(Values(spike), (std::vector<int>{0, 0, 0, 90, 0, 0, 0}));
    // A 3 x 3 bright spot on a 12-bit flat image, smaller than the ball.
    CBaseDib spot;
    std::vector<int> v(400, 1000);
    for (int y = 9; y < 12; ++y)
        for (int x = 9; x < 12; ++x)
            v[size_t(y * 20 + x)] = 3000;
    MakeImage(spot, Depth::Bits12, 20, 20, v);
    spot.SubtractRollingBall(2, false, nullptr);
    const std::vector<int> r = Values(spot);
    EXPECT_EQ(r[size_t(10 * 20 + 10)], 2000);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[size_t(5 * 20 + 5)], 0);
    // Three-point smoothing of the background copy only.
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 3, 1, {0, 90, 0});
    img.SmoothThreePoint(img);
    EXPECT_EQ(Values(img), (std::vector<int>{30, 30, 30}));
}

TEST(RollingBall, SyntheticGelOnASlopedBackground)
{
    // 16-bit (12 significant bits) gel: background 300 + 2 x column + 1 x row,
    // four lanes of horizontal bands 600 high, 6 rows thick, 14 columns wide.
    const int W = 160, H = 120;
    std::vector<int> bg(size_t(W * H)), gel(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            bg[size_t(y * W + x)] = 300 + 2 * x + y;
            const bool lane = (x % 40) >= 13 && (x % 40) < 27;
            const bool band = (y % 30) >= 12 && (y % 30) < 18;
            gel[size_t(y * W + x)] = bg[size_t(y * W + x)] + (lane && band ? 600 : 0);
        }
    CBaseDib img;
    MakeImage(img, Depth::Bits12, W, H, gel);
    oz::test::ProgressBarRecorder bar;
    img.SubtractRollingBall(4, true, bar.GetSafeHwnd());   // ball radius 20: shrink 2
    const std::vector<int> out = Values(img);
    // Away from the image border: the background is gone to within 20 levels
    // (3 % of the band height) and the bands keep at least 90 % of their height.
    int worstBackground = 0, weakestBand = 1 << 30;
    for (int y = 8; y < H - 8; ++y)
        for (int x = 8; x < W - 8; ++x) {
            const int v = out[size_t(y * W + x)];
            const bool lane = (x % 40) >= 15 && (x % 40) < 25;
            const bool band = (y % 30) >= 13 && (y % 30) < 17;
            const bool clear = (x % 40) < 10 || (x % 40) >= 30 || (y % 30) < 8 || (y % 30) >= 22;
            if (lane && band)
                weakestBand = std::min(weakestBand, v);
            else if (clear)
                worstBackground = std::max(worstBackground, v);
        }
    EXPECT_LE(worstBackground, 20);
    EXPECT_GE(weakestBand, 540);
    // Progress: positions 2, 4, 10, 15, then steps of the ball, 80 and 100, never backwards.
    ASSERT_GE(bar.positions.size(), 8u);
    EXPECT_EQ(std::vector<int>(bar.positions.begin(), bar.positions.begin() + 4), (std::vector<int>{2, 4, 10, 15}));
    EXPECT_EQ(bar.positions.back(), 100);
    EXPECT_EQ(bar.positions[bar.positions.size() - 2], 80);
    for (int pos : bar.positions)
        EXPECT_LE(pos, 100);
}

TEST(RollingBall, EmptyAndColourImagesAreLeftAlone)
{
    CBaseDib empty;
    empty.SubtractRollingBall(3, true, nullptr);
    empty.AutoCorrect(3, false, nullptr);
    EXPECT_TRUE(empty.IsEmpty());
    CBaseDib colour;
    MakeImage(colour, Depth::Bits24, 2, 2, {1, 2, 3, 4});
    colour.SubtractRollingBall(1, false, nullptr);
    EXPECT_EQ(Values(colour), (std::vector<int>{1, 2, 3, 4}));
}

TEST(AutoCorrect, FlatAndSlopedImages)
{
    // A flat 8-bit image becomes the target level (L / 2); inverted before and after.
    CBaseDib flat;
    MakeImage(flat, Depth::Bits8, 40, 30, std::vector<int>(1200, 100));
    flat.AutoCorrect(5, false, nullptr);
    EXPECT_EQ(Values(flat), std::vector<int>(1200, 128));
    MakeImage(flat, Depth::Bits8, 40, 30, std::vector<int>(1200, 100));
    flat.AutoCorrect(5, true, nullptr);
    EXPECT_EQ(Values(flat), std::vector<int>(1200, 127));

    // Dark pixels (at most L / 128) keep their value.
    CBaseDib dark;
    std::vector<int> d(1200, 100);
    d[0] = 2;
    MakeImage(dark, Depth::Bits8, 40, 30, d);
    dark.AutoCorrect(5, false, nullptr);
    EXPECT_EQ(Values(dark)[0], 2);

    // Uneven illumination (60 to 180 across) is flattened around the target.
    CBaseDib slope;
    std::vector<int> s(size_t(64 * 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            s[size_t(y * 64 + x)] = 60 + 120 * x / 63;
    MakeImage(slope, Depth::Bits8, 64, 48, s);
    slope.AutoCorrect(3, false, nullptr);
    const std::vector<int> out = Values(slope);
    for (int y = 8; y < 40; ++y)
        for (int x = 8; x < 56; ++x)
            EXPECT_NEAR(out[size_t(y * 64 + x)], 128, 6) << x << "," << y;

    // 12-bit flat image: the target 2048.
    CBaseDib deep;
    MakeImage(deep, Depth::Bits12, 30, 20, std::vector<int>(600, 1000));
    deep.AutoCorrect(4, false, nullptr);
    EXPECT_EQ(Values(deep), std::vector<int>(600, 2048));
}

TEST(AutoCorrect, SaturationDitherAndProgress)
{
    SeedRandom(11);
    CBaseDib img;
    std::vector<int> v;
    for (int i = 0; i < 256; ++i)
        v.push_back(i);
    MakeImage(img, Depth::Bits8, 16, 16, v);
    img.DitherSaturation();
    const std::vector<int> out = Values(img);
    for (int i = 0; i < 256; ++i) {
        if (i <= 205) {
            EXPECT_EQ(out[size_t(i)], i);
        } else if (i <= 214) {
            EXPECT_TRUE(out[size_t(i)] >= 195 && out[size_t(i)] <= 204) << i;
        } else
            EXPECT_TRUE(out[size_t(i)] >= 205 && out[size_t(i)] <= 213) << i;
    }

    // The progress steps of the correction end at 100.
    CBaseDib flat;
    MakeImage(flat, Depth::Bits8, 20, 20, std::vector<int>(400, 90));
    oz::test::ProgressBarRecorder bar;
    flat.AutoCorrect(2, false, bar.GetSafeHwnd());
    EXPECT_EQ(bar.positions.front(), 5);
    EXPECT_EQ(bar.positions.back(), 100);
}

TEST(AutoCorrect, DiscMeanAndRatioMap)
{
    // Disc mean of radius 1 (the 3 x 3 cross without corners, 5 points) with
    // edges extended from next to the border.
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 3, 3, {0, 0, 0, 0, 50, 0, 0, 0, 0});
    int r = 1;
    img.DiscMeanPadded(r, false);
    EXPECT_EQ(r, 1);
    // Radius 1 without adjustments is the whole 3 x 3 square (9 points). The
    // padding copies the image without its last column and repeats the column
    // before it, so the centre sees the 50 twice.
    EXPECT_EQ(img.GetPixel(1, 1), 11);
    EXPECT_EQ(img.GetPixel(0, 1), 5);
    // Scaled by width: 2408 / 600 = 4, radius 9 becomes 2.
    CBaseDib wide;
    MakeImage(wide, Depth::Bits8, 600, 2);
    r = 9;
    wide.DiscMeanPadded(r, true);
    EXPECT_EQ(r, 2);

    CBaseDib g, b;
    MakeImage(g, Depth::Bits8, 2, 1, {100, 100});
    MakeImage(b, Depth::Bits8, 2, 1, {50, 12});
    CGlobalMemory map = g.RatioMap(b);
    ASSERT_EQ(map.Size(), 8u);
    CBaseDib target;
    MakeImage(target, Depth::Bits8, 2, 1, {90, 90});
    target.ScaleByRatioMap(map, 100);
    EXPECT_EQ(Values(target), (std::vector<int>{200, 0}));   // 100 x 2, 100 x 0.001
}
