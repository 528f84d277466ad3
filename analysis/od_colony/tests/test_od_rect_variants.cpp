// Background subtraction and spot integration of an optical-density
// analysis, each lane taken in its own rectangle and orientation.
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include <gtest/gtest.h>

using namespace lanix;

namespace {

// A vertical lane over columns 10 .. 20 and rows 5 .. 30 and a horizontal
// one over columns 30 .. 55 and rows 40 .. 48.
void TwoRectangles(COdAnalyse& od, CDib* image)
{
    od.SetImage(image, 60, 60);
    od.SetBackgroundPolarity(0, 0);
    od.frame.SetBounds(60, 60);
    for (auto [a, b] : {std::pair<std::vector<MwPoint>, std::vector<MwPoint>>{{{10, 5}, {10, 30}}, {{20, 5}, {20, 30}}},
                        {{{30, 40}, {55, 40}}, {{30, 48}, {55, 48}}}}) {
        od.lanes.push_back(std::make_unique<CMwLaneParam>());
        od.lanes.back()->firstBorder = a;
        od.lanes.back()->secondBorder = b;
    }
}

} // namespace

TEST(OdRectVariants, BackgroundAlongEachRectanglesOwnAxis)
{
    auto image = mwtest::MakeImage(60, 60, 8, [](int, int) { return 100; });
    COdAnalyse od;
    TwoRectangles(od, image.get());
    COdNoiseParam& noise = od.background;
    noise.method = 2;
    noise.CreateValleys(2);
    noise.valleys[0].points = {{0, 10}, {60, 10}};
    // Along the columns of the horizontal lane: x - 30.
    noise.valleys[1].points = {{30, 0}, {55, 25}};
    noise.currentLane = 2;
    SubtractBackgroundRects(noise, image.get(), od);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            int expected = 100;
            if (x >= 10 && x <= 20 && y >= 5 && y <= 30)
                expected = 90;
            else if (x >= 30 && x <= 55 && y >= 40 && y <= 48)
                expected = 100 - (x - 30);
            ASSERT_EQ(mwtest::PixelAt(*image, x, y), expected) << x << "," << y;
        }
    EXPECT_EQ(noise.valleys[0].applied, 1);
    EXPECT_EQ(noise.valleys[1].applied, 1);
    // The current lane's rectangle is in the frame again.
    EXPECT_EQ(noise.currentLane, 2);
    EXPECT_EQ(od.rects.currentLane, 2);
    EXPECT_EQ(od.frame.rect.left, 30);
    EXPECT_EQ(od.frame.rect.bottom, 48);
    EXPECT_EQ(od.frame.horizontal, 1);

    // A lane without a rectangle is left alone.
    auto flat = mwtest::MakeImage(60, 60, 8, [](int, int) { return 100; });
    COdAnalyse empty;
    TwoRectangles(empty, flat.get());
    empty.lanes[0]->firstBorder.clear();
    empty.background.method = 3;
    empty.background.CreateValleys2(2);
    empty.background.linears[0].points = {{0, 40}, {0, 40}};
    empty.background.linears[1].points = {{0, 40}, {0, 40}};
    SubtractBackgroundRects(empty.background, flat.get(), empty);
    EXPECT_EQ(mwtest::PixelAt(*flat, 15, 15), 100);
    EXPECT_EQ(mwtest::PixelAt(*flat, 40, 44), 60);
    EXPECT_EQ(empty.background.linears[0].applied, 0);
}

TEST(OdRectVariants, SpotVolumesOfRectanglesArePlainSums)
{
    auto value = [](int x, int y) { return (x * 7 + y * 13) % 50 + 10; };
    auto image = mwtest::MakeImage(60, 60, 8, value);
    COdAnalyse od;
    TwoRectangles(od, image.get());
    for (auto& lane : od.lanes) {
        lane->bandPositions = {3, 12};
        lane->spotLimits = {0, 6, 9, 15};
        lane->spotFlags = {1, 1};
    }
    COdSeperationParam& block = od.separation;
    block.lane = 1;
    // The block's lane only.
    SeparateRects(block, *image, od, false);
    EXPECT_EQ(od.lanes[0]->spotVolumes.size(), 2u);
    EXPECT_TRUE(od.lanes[1]->spotVolumes.empty());
    // Every lane, the second along the columns from its rectangle's left.
    SeparateRects(block, *image, od, true);
    EXPECT_EQ(block.lane, 1);
    EXPECT_EQ(od.rects.currentLane, 1);
    EXPECT_EQ(od.frame.rect.left, 10);
    for (size_t n = 0; n < 2; ++n) {
        const CMwLaneParam& lane = *od.lanes[n];
        ASSERT_EQ(lane.spotVolumes.size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            uint32_t volume = 0, area = 0;
            for (int j = lane.spotLimits[2 * s]; j <= lane.spotLimits[2 * s + 1]; ++j) {
                if (n == 0)
                    for (int x = 10; x <= 20; ++x)
                        volume += uint32_t(value(x, 5 + j)), ++area;
                else
                    for (int y = 40; y <= 48; ++y)
                        volume += uint32_t(value(30 + j, y)), ++area;
            }
            EXPECT_EQ(lane.spotVolumes[s], volume) << n << " " << s;
            EXPECT_EQ(lane.spotPixelCounts[s], area) << n << " " << s;
        }
    }
}

TEST(OdRectVariants, EditedRectangleStaysCurrentWhileSpotsAreMeasured)
{
    auto image = mwtest::MakeImage(60, 60, 8, [](int, int) { return 20; });
    COdAnalyse od;
    TwoRectangles(od, image.get());
    for (auto& lane : od.lanes) {
        lane->bandPositions = {3};
        lane->spotLimits = {0, 6};
        lane->spotFlags = {1};
    }
    od.group = 1;
    od.step = 1;
    od.separation.lane = 1;
    // The second rectangle moved by one pixel each way.
    ASSERT_TRUE(od.OnLButtonDown(40, 44));
    EXPECT_EQ(od.rects.currentLane, 2);
    EXPECT_TRUE(od.OnMouseMove(41, 45));
    EXPECT_TRUE(od.OnLButtonUp(41, 45));
    EXPECT_EQ(od.rects.currentLane, 2);
    EXPECT_EQ(od.frame.rect.left, 31);
    EXPECT_EQ(od.frame.rect.top, 41);
    EXPECT_EQ(od.separation.lane, 1);
    ASSERT_EQ(od.lanes[1]->spotVolumes.size(), 1u);
    EXPECT_EQ(od.lanes[1]->spotVolumes[0], 20u * 7u * 9u);   // 7 positions across 9 rows
}
