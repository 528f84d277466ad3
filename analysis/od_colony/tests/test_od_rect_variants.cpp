// Background subtraction and spot integration of an optical-density
// analysis, each lane taken in its own rectangle and orientation.
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/ui/Wnd.h"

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
    // The first border is the left or upper side and the second the opposite one; both list their
    // points in the direction the lane runs, so the border's direction tells a vertical lane from
    // a horizontal one.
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
    // A flat image of 100 makes each result pixel equal to 100 minus the background at that spot,
    // so a mistake in axis or offset shows directly.
    auto image = mwtest::MakeImage(60, 60, 8, [](int, int) { return 100; });
    COdAnalyse od;
    TwoRectangles(od, image.get());
    COdNoiseParam& noise = od.background;
    noise.method = 2;
    noise.CreateValleys(2);
    // Each point pairs a position with a level. This profile is a constant 10 over the whole image
    // side, so the vertical lane must drop to 90.
    noise.valleys[0].points = {{0, 10}, {60, 10}};
    // Along the columns of the horizontal lane: x - 30.
    noise.valleys[1].points = {{30, 0}, {55, 25}};
    // The second lane is chosen beforehand, so the checks after the call can tell that the
    // selection and the frame still belong to it.
    noise.currentLane = 2;
    SubtractBackgroundRects(noise, image.get(), od);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) {
            // Both edges of a rectangle count as inside. In the second lane the background grows
            // with x: column 30 keeps 100, column 40 gives 90 and column 55 gives 75. Pixels
            // outside both lanes must stay untouched.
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
    // Without its first border the lane has no box, although its second border and its background
    // line are still there.
    empty.lanes[0]->firstBorder.clear();
    empty.background.method = 3;
    empty.background.CreateValleys2(2);
    // Both ends lie at level 40, so the line is flat and a treated pixel goes from 100 to 60.
    empty.background.linears[0].points = {{0, 40}, {0, 40}};
    empty.background.linears[1].points = {{0, 40}, {0, 40}};
    SubtractBackgroundRects(empty.background, flat.get(), empty);
    EXPECT_EQ(mwtest::PixelAt(*flat, 15, 15), 100);
    EXPECT_EQ(mwtest::PixelAt(*flat, 40, 44), 60);
    // The skipped lane is not marked as applied, so its flag agrees with its unchanged pixels.
    EXPECT_EQ(empty.background.linears[0].applied, 0);
}

TEST(OdRectVariants, SpotVolumesOfRectanglesArePlainSums)
{
    // Different factors for x and y make a sum over swapped axes come out differently. The values
    // run from 10 to 59 and fit an 8-bit pixel.
    auto value = [](int x, int y) { return (x * 7 + y * 13) % 50 + 10; };
    auto image = mwtest::MakeImage(60, 60, 8, value);
    COdAnalyse od;
    TwoRectangles(od, image.get());
    for (auto& lane : od.lanes) {
        lane->bandPositions = {3, 12};
        // Limits are pairs of first and last position, both included and counted from the start of
        // the rectangle. 0 to 6 is 7 positions: rows 5 to 11 in the first lane, columns 30 to 36
        // in the second.
        lane->spotLimits = {0, 6, 9, 15};
        lane->spotFlags = {1, 1};
    }
    COdSeperationParam& block = od.separation;
    // Lane numbers start at 1 while the vector starts at 0, so this names od.lanes[0].
    block.lane = 1;
    // The block's lane only.
    SeparateRects(block, *image, od, false);
    EXPECT_EQ(od.lanes[0]->spotVolumes.size(), 2u);
    EXPECT_TRUE(od.lanes[1]->spotVolumes.empty());
    // Every lane, the second along the columns from its rectangle's left.
    SeparateRects(block, *image, od, true);
    // Going through all the lanes must not leave the last one selected: block, current lane and
    // frame are all at lane 1 afterwards.
    EXPECT_EQ(block.lane, 1);
    EXPECT_EQ(od.rects.currentLane, 1);
    EXPECT_EQ(od.frame.rect.left, 10);
    for (size_t n = 0; n < 2; ++n) {
        const CMwLaneParam& lane = *od.lanes[n];
        ASSERT_EQ(lane.spotVolumes.size(), 2u);
        for (size_t s = 0; s < 2; ++s) {
            // The area is counted along with the volume: 7 * 11 = 77 pixels per spot in the first
            // lane and 7 * 9 = 63 in the second.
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
    // The second rectangle 12 rows high, the tracker's smallest.
    od.lanes[1]->secondBorder = {{30, 52}, {55, 52}};
    od.group = 1;
    od.step = 1;
    // The separation block stays on lane 1 while the mouse edits lane 2. The two selections are
    // separate, and measuring the edited lane must not make them equal.
    od.separation.lane = 1;
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, QStringLiteral("OdLaneHost"), QString(), WS_POPUP, 0, 0, 60, 60, nullptr, 0));
    // The second rectangle moved by one pixel each way.
    ASSERT_TRUE(od.OnLButtonDown(&view, 40, 44));
    EXPECT_EQ(od.rects.currentLane, 2);
    EXPECT_TRUE(od.OnMouseMove(&view, 41, 45));
    EXPECT_TRUE(od.OnLButtonUp(&view, 41, 45));
    view.DestroyWindow();
    EXPECT_EQ(od.rects.currentLane, 2);
    EXPECT_EQ(od.frame.rect.left, 31);
    EXPECT_EQ(od.frame.rect.top, 41);
    EXPECT_EQ(od.separation.lane, 1);
    ASSERT_EQ(od.lanes[1]->spotVolumes.size(), 1u);
    // Rows 41 to 53 are 13 with both edges counted, so the volume is 20 * 7 * 13 = 1820.
    EXPECT_EQ(od.lanes[1]->spotVolumes[0], 20u * 7u * 13u);   // 7 positions across 13 rows
}

TEST(OdRectVariants, BallSizeSuggestionsOfRectangles)
{
    COdAnalyse od;
    // No image is needed here, since the suggestions depend on the lane borders alone.
    TwoRectangles(od, nullptr);
    od.current = od.lanes[0].get();
    // Smaller sides 10 and 8: half of 10.
    EXPECT_EQ(GetMaxRectSize(od), 5);
    // The call has a side effect: it leaves the last lane current, although the first was current
    // before. Callers that need their lane must set it again.
    EXPECT_EQ(od.current, od.lanes[1].get());
    // The expected defaults fit 1.3 times the size above with the fraction dropped: 6.5 gives 6,
    // 3.9 gives 3 and 150 gives 195.
    EXPECT_EQ(GetDefaultBallSizeRects(od), 6);
    // Clamped to 3 .. 150.
    od.lanes[0]->secondBorder = {{14, 5}, {14, 30}};
    od.lanes[1]->secondBorder = {{30, 42}, {55, 42}};
    EXPECT_EQ(GetMaxRectSize(od), 3);
    EXPECT_EQ(GetDefaultBallSizeRects(od), 3);
    // A rectangle of 400 by 900 has a smaller side of 400; its half, 200, is cut to 150.
    od.lanes[1]->firstBorder = {{0, 0}, {400, 0}};
    od.lanes[1]->secondBorder = {{0, 900}, {400, 900}};
    EXPECT_EQ(GetMaxRectSize(od), 150);
    EXPECT_EQ(GetDefaultBallSizeRects(od), 195);
}

TEST(OdRectVariants, RunningTheTemplateRebuildsTheDisplay)
{
    // Method 1 takes its ball size and method 3 its lines. Both sets are filled in for either run,
    // so only the method differs.
    for (int16_t method : {1, 3}) {
        auto image = mwtest::MakeImage(60, 60, 8, [](int, int) { return 100; });
        COdAnalyse od;
        TwoRectangles(od, image.get());
        od.parametersRead = 1;
        od.background.method = method;
        od.background.rollingBall.ballSize = 2;
        od.background.CreateValleys2(2);
        od.background.linears[0].points = {{0, 30}, {0, 30}};
        od.background.linears[1].points = {{0, 30}, {0, 30}};
        od.background.subtracted = 1;
        int updates = 0;
        od.updateViews = [&] { ++updates; };
        // The old pointer is only compared, never read, because the call replaces the display
        // image.
        const void* before = image->GetDisplayImage();
        od.RestoreTemplateState();
        EXPECT_NE(image->GetDisplayImage(), before) << method;
        EXPECT_NE(image->GetDisplayImage(), nullptr) << method;
        EXPECT_EQ(updates, 1) << method;
        ASSERT_NE(od.background.keptImage, nullptr);
        // The kept image holds the pixels from before the subtraction, 100, while the working
        // image has 100 - 30 = 70 with the lines.
        EXPECT_EQ(mwtest::PixelAt(*od.background.keptImage, 15, 15), 100);
        if (method == 3) {
            EXPECT_EQ(mwtest::PixelAt(*image, 15, 15), 70);
        }
    }
}

TEST(OdRectVariants, ThresholdAndSpotLayoutToAllLanes)
{
    auto image = mwtest::MakeImage(60, 60, 8, [](int, int) { return 20; });
    COdAnalyse od;
    od.SetImage(image.get(), 60, 60);
    od.SetBackgroundPolarity(0, 0);
    od.frame.SetBounds(60, 60);
    for (int left : {10, 30}) {
        od.lanes.push_back(std::make_unique<CMwLaneParam>());
        od.lanes.back()->firstBorder = {{left, 5}, {left, 30}};
        od.lanes.back()->secondBorder = {{left + 10, 5}, {left + 10, 30}};
    }
    CMwLaneParam& source = *od.lanes[0];
    CMwLaneParam& other = *od.lanes[1];
    source.bandPositions = {3, 12};
    source.spotLimits = {0, 6, 9, 15};
    source.spotFlags = {1, 1};
    // The other lane starts with a single spot, so the first call can show that a threshold
    // travels without the layout, and the second that the layout replaces it.
    other.bandPositions = {1};
    other.spotLimits = {0, 2};
    other.spotFlags = {1};
    od.separation.lane = 1;

    // A threshold above every pixel: nothing counts in either lane.
    source.backgroundLevel = 25;
    od.ApplyThresholdToAllLanes();
    EXPECT_EQ(other.backgroundLevel, 25);
    // One zero per spot: the lane still has its own single spot, while the source lane has two.
    EXPECT_EQ(other.spotVolumes, (std::vector<uint32_t>{0}));
    EXPECT_EQ(source.spotVolumes, (std::vector<uint32_t>{0, 0}));

    // The layout with a subtracted threshold of 10: both spots of 7 rows
    // across 11 columns in the other lane too.
    source.backgroundLevel = 10;
    source.backgroundSubtraction = 1;
    od.ApplySpotLayoutToAllLanes();
    EXPECT_EQ(other.spotLimits, source.spotLimits);
    EXPECT_EQ(other.bandPositions, source.bandPositions);
    EXPECT_EQ(other.backgroundSubtraction, 1);
    // Each pixel counts 20 - 10 = 10, so a spot holds 10 * 7 * 11 = 770.
    EXPECT_EQ(other.spotVolumes, (std::vector<uint32_t>{770, 770}));
    EXPECT_EQ(source.spotVolumes, (std::vector<uint32_t>{770, 770}));
    EXPECT_EQ(od.rects.currentLane, 1);
}
