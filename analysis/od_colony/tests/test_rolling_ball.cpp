// Rolling-ball background subtraction: the fast estimate against the passes
// run one by one, and the subtraction on images.
#include "analysis/od_colony/RollingBall.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "acquisition/image/IntBuffer.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/OdBlocks.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace lanix;

namespace {

std::vector<uint32_t> Fast(const std::vector<uint32_t>& in, int bw, int bh, int w, int h, int n)
{
    std::vector<uint32_t> s = in;
    RollingBallEstimate(s.data(), bw, w, h, n);
    (void)bh;
    return s;
}

std::vector<uint32_t> Direct(const std::vector<uint32_t>& in, int bw, int bh, int w, int h, int n)
{
    CIntBuffer b(static_cast<uint16_t>(bw), static_cast<uint16_t>(bh));
    EXPECT_TRUE(b.Lock());
    std::memcpy(b.GetData(), in.data(), in.size() * 4);
    RollingBallEstimateDirect(b, w, h, n);
    std::vector<uint32_t> out(in.size());
    std::memcpy(out.data(), b.GetData(), in.size() * 4);
    b.Unlock();
    return out;
}

} // namespace

TEST(RollingBall, FastEstimateEqualsPassByPass)
{
    // Region sizes from the smallest accepted up, ball sizes from 1 to beyond
    // the region; samples with the top bit set check the unsigned compares.
    struct Case { int w, h, n; bool wide; };
    const Case cases[] = {{3, 2, 1, false}, {3, 2, 4, true},  {3, 3, 1, false}, {5, 4, 2, true},
                          {17, 9, 3, false}, {40, 31, 1, true}, {40, 31, 5, false}, {33, 60, 12, true},
                          {9, 7, 40, false}, {64, 3, 2, true},  {70, 70, 7, false}, {23, 5, -1, false}};
    std::mt19937 rng(11);
    for (const auto& c : cases) {
        // The buffer has one column and one row more than the region.
        const int bw = c.w + 1, bh = c.h + 1;
        std::vector<uint32_t> in(size_t(bw) * size_t(bh));
        for (auto& v : in)
            v = c.wide ? uint32_t(rng()) : rng() % 4096;
        const auto direct = Direct(in, bw, bh, c.w, c.h, c.n);
        const auto fast = Fast(in, bw, bh, c.w, c.h, c.n);
        // The fast form leaves the buffer's last row alone as the direct one does.
        EXPECT_EQ(fast, direct) << c.w << "x" << c.h << " N=" << c.n;
    }
}

TEST(RollingBall, WordEstimateEqualsPassByPassOnEveryPath)
{
    // Random 16-bit samples (the extremes included), regions narrower and
    // wider than the 64 columns taken down the rows at once, with a narrower
    // last strip, and ball sizes up to beyond the region.
    struct Case { int w, h, n; };
    const Case cases[] = {{3, 2, 1},   {3, 2, 4},    {5, 4, 2},   {17, 9, 3},   {63, 20, 2},  {64, 33, 5},
                          {65, 7, 1},  {130, 41, 6}, {129, 90, 50}, {200, 3, 9}, {70, 70, 0}, {150, 60, 25}};
    std::mt19937 rng(29);
    for (const auto& c : cases) {
        const int bw = c.w + 1, bh = c.h + 1;
        std::vector<uint32_t> in(size_t(bw) * size_t(bh));
        for (auto& v : in)
            v = rng() % 8 == 0 ? (rng() % 2 ? 65535u : 0u) : rng() % 65536;
        const auto direct = Direct(in, bw, bh, c.w, c.h, c.n);
        for (int p = 0; p < oz::cpu::kPathCount; ++p) {
            if (!oz::cpu::CanRun(oz::cpu::Path(p)))
                continue;
            oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
            std::vector<uint16_t> words(in.begin(), in.end());
            RollingBallEstimate16(words.data(), bw, c.w, c.h, c.n);
            EXPECT_TRUE(std::equal(words.begin(), words.end(), direct.begin()))
                << c.w << "x" << c.h << " N=" << c.n << " " << oz::cpu::Name(oz::cpu::Path(p));
        }
    }
}

TEST(RollingBall, SubtractionOnImages)
{
    for (int bits : {8, 16}) {
        // A bright band on a sloped background.
        std::mt19937 rng(3);
        auto value = [&](int x, int y) {
            int v = 20 + x / 4 + y / 3 + int(rng() % 5);
            if (y >= 20 && y < 26 && x > 10 && x < 50)
                v += 100;
            return bits == 8 ? v : v * 97;
        };
        auto image = mwtest::MakeImage(64, 48, bits, value);
        ASSERT_TRUE(image);
        auto before = mwtest::MakeImage(64, 48, bits, [&](int x, int y) { return mwtest::PixelAt(*image, x, y); });
        const MwRect area{5, 10, 60, 40};
        const int N = 4;
        // The expected result from the passes on a buffer of the area's columns
        // and rows 0 .. bottom.
        const int bw = area.right - area.left + 1, bh = area.bottom + 1;
        std::vector<uint32_t> buf(size_t(bw) * size_t(bh));
        for (int y = 0; y < bh; ++y)
            for (int x = 0; x < bw; ++x)
                buf[size_t(y * bw + x)] = uint32_t(mwtest::PixelAt(*image, area.left + x, y));
        const auto bg = Direct(buf, bw, bh, bw - 1, area.bottom, N);
        ASSERT_TRUE(RollingBallFilter(image.get(), area, N));
        int zeros = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const int p = mwtest::PixelAt(*before, x, y);
                const int got = mwtest::PixelAt(*image, x, y);
                if (x >= area.left && x < area.right && y >= area.top && y < area.bottom) {
                    const int b = int(bg[size_t(y * bw + x - area.left)]);
                    EXPECT_EQ(got, p > b ? p - b : 0) << x << "," << y;
                    zeros += got == 0;
                } else {
                    EXPECT_EQ(got, p) << "outside the area " << x << "," << y;
                }
            }
        EXPECT_GT(zeros, 0); // samples below the estimate clamp at 0
        EXPECT_GT(mwtest::PixelAt(*image, 30, 23), (bits == 8 ? 60 : 60 * 97)); // the band stays
    }
}

TEST(RollingBall, FirstRowAndRefusals)
{
    auto image = mwtest::MakeImage(20, 12, 8, [](int x, int y) { return 50 + x + 3 * y; });
    // From row 0 the first row is subtracted from itself.
    ASSERT_TRUE(RollingBallFilter(image.get(), MwRect{2, 0, 18, 10}, 2));
    for (int x = 2; x < 18; ++x)
        EXPECT_EQ(mwtest::PixelAt(*image, x, 0), 0);
    EXPECT_EQ(mwtest::PixelAt(*image, 18, 0), 68);
    EXPECT_EQ(mwtest::PixelAt(*image, 5, 10), 85);

    // Refused areas leave the image alone.
    auto fresh = mwtest::MakeImage(20, 12, 8, [](int x, int y) { return 50 + x + 3 * y; });
    const MwRect refused[] = {{0, 0, 19, 11}, {0, 0, 2, 11}, {0, 0, 19, 1}, {-1, 0, 10, 10}, {0, 0, 21, 10},
                              {0, 0, 10, 13}, {0, 8, 10, 5}};
    EXPECT_FALSE(RollingBallFilter(fresh.get(), refused[0], 0)) << "ball size 0";
    for (size_t i = 1; i < std::size(refused); ++i)
        EXPECT_FALSE(RollingBallFilter(fresh.get(), refused[i], 3)) << i;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(mwtest::PixelAt(*fresh, x, y), 50 + x + 3 * y);
}

TEST(RollingBall, InvertTwiceRestores)
{
    auto image = mwtest::MakeImage(9, 4, 16, [](int x, int y) { return x * 1000 + y; });
    ASSERT_TRUE(InvertSamples(image.get()));
    EXPECT_EQ(mwtest::PixelAt(*image, 2, 1), image->GetFullScale() - 2001);
    ASSERT_TRUE(InvertSamples(image.get()));
    EXPECT_EQ(mwtest::PixelAt(*image, 2, 1), 2001);
}

TEST(RollingBall, BlockSubtractionAndSuggestions)
{
    // Dark bands on a light ground: inverted, filtered, inverted back, so the
    // band is what stays apart from the ground.
    auto image = mwtest::MakeImage(30, 30, 8, [](int x, int y) { return y >= 12 && y < 15 && x > 5 ? 40 : 200; });
    CNoiseRollingBall ball;
    ball.ballSize = 3;
    ASSERT_TRUE(SubtractRollingBall(ball, image.get(), true, MwRect{0, 0, 29, 29}));
    EXPECT_EQ(mwtest::PixelAt(*image, 15, 20), 255);
    EXPECT_EQ(mwtest::PixelAt(*image, 15, 13), 255 - 160);
    // A failed filter still inverts back.
    ball.ballSize = 0;
    EXPECT_FALSE(SubtractRollingBall(ball, image.get(), true, MwRect{0, 0, 29, 29}));
    EXPECT_EQ(mwtest::PixelAt(*image, 15, 20), 255);

    // Half the widest lane, clamped to 3 .. 150; the default 1.3 times that.
    struct Case { int width; bool horizontal; int half, ball; };
    const Case cases[] = {{40, false, 20, 26}, {4, false, 3, 3}, {500, true, 150, 195}, {61, true, 30, 39}};
    for (const auto& c : cases) {
        CMwAnalyse a;
        a.frame.horizontal = c.horizontal ? 1 : 0;
        for (int w : {c.width / 2, c.width}) {
            auto lane = std::make_unique<CMwLaneParam>();
            lane->firstBorder = c.horizontal ? std::vector<MwPoint>{{10, 10}, {90, 10}}
                                             : std::vector<MwPoint>{{10, 10}, {10, 90}};
            lane->secondBorder = c.horizontal ? std::vector<MwPoint>{{10, 10 + w / 2}, {90, 10 + w}}
                                              : std::vector<MwPoint>{{10 + w, 10}, {10 + w / 2, 90}};
            a.lanes.push_back(std::move(lane));
        }
        EXPECT_EQ(GetMaxLaneWidth(a), c.half) << c.width;
        EXPECT_EQ(GetDefaultBallSize(a), c.ball) << c.width;
        EXPECT_EQ(a.current, a.lanes.back().get());
    }
}

TEST(RollingBall, TwoRowImageSeesZerosBelowItsLastRow)
{
    // A region of two rows reads the row below it: below the image's last
    // row that row is zeros, for 16-bit as for 8-bit samples.
    for (int bits : {8, 16}) {
        auto image = mwtest::MakeImage(21, 2, bits, [&](int x, int y) { return (40 + 7 * x + 13 * y) * (bits == 8 ? 1 : 150); });
        ASSERT_TRUE(image);
        auto before = mwtest::MakeImage(21, 2, bits, [&](int x, int y) { return mwtest::PixelAt(*image, x, y); });
        const MwRect area{0, 0, 20, 2};
        const int bw = 21, bh = 3;
        std::vector<uint32_t> buf(size_t(bw) * size_t(bh), 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < bw; ++x)
                buf[size_t(y * bw + x)] = uint32_t(mwtest::PixelAt(*image, x, y));
        const auto bg = Direct(buf, bw, bh, bw - 1, area.bottom, 1);
        ASSERT_TRUE(RollingBallFilter(image.get(), area, 1));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 20; ++x) {
                const int p = mwtest::PixelAt(*before, x, y), b = int(bg[size_t(y * bw + x)]);
                EXPECT_EQ(mwtest::PixelAt(*image, x, y), p > b ? p - b : 0) << bits << ": " << x << "," << y;
            }
    }
}
