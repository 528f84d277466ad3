// Spot separation: limits, gaps, peaks and the integration of spots.
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/od_colony/OdBackground.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lanix;

namespace {

CMwLaneParam& OneLane(CMwAnalyse& a)
{
    a.SetBackgroundPolarity(0, 0);
    a.lanes.push_back(std::make_unique<CMwLaneParam>());
    a.current = a.lanes.back().get();
    return *a.current;
}

std::vector<uint32_t> Peaks(int n, std::vector<std::pair<int, double>> peaks)
{
    std::vector<uint32_t> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double v = 10;
        for (auto [at, amp] : peaks)
            v += amp * std::exp(-(i - at) * (i - at) / 30.0);
        p[size_t(i)] = uint32_t(v);
    }
    return p;
}

} // namespace

TEST(SpotSeparation, Searches)
{
    const std::vector<uint32_t> P = {9, 5, 7, 3, 3, 8, 2, 9};
    const ProfileSearch dark{P, false}, light{P, true};
    EXPECT_EQ(dark.ExtremeBetween(0, 6), 3);   // the first deepest beats the midpoint
    EXPECT_EQ(dark.ExtremeBetween(-1, 6), 0);
    EXPECT_EQ(dark.ExtremeBetween(5, 5), 5);
    EXPECT_EQ(dark.ExtremeBetween(7, 12), 7);  // midpoint past the profile
    EXPECT_EQ(light.ExtremeBetween(1, 7), 5);
    EXPECT_EQ(dark.FindTurnForward(0, 7), 1);  // 5 < 7
    EXPECT_EQ(dark.FindTurnForward(3, 3), 3);
    EXPECT_EQ(dark.FindTurnBackward(0, 7), 6); // 2 < 8
    EXPECT_EQ(dark.FindTurnBackward(0, 9), 0); // beyond the profile
    EXPECT_EQ(dark.ExtremeIndex(0, 5, true), 3);
    EXPECT_EQ(dark.ExtremeIndex(2, 4, false), 4); // a tie keeps the candidate
    EXPECT_EQ(dark.PeakBetween(0, 7), 0);
    EXPECT_EQ(dark.PeakBetween(4, 7), 5);
    EXPECT_EQ(dark.PeakBetween(8, 12), -1);
}

TEST(SpotSeparation, LimitsFromPeaks)
{
    // One peak from detection: the end is mirrored about the peak.
    CMwAnalyse a;
    CMwLaneParam& lane = OneLane(a);
    lane.profile = Peaks(120, {{50, 200}});
    lane.bandPositions = {50};
    COdSeperationParam block;
    block.gap = 2;
    UpdateSeparations(block, a, true, 120);
    ASSERT_EQ(lane.spotLimits.size(), 2u);
    EXPECT_LT(lane.spotLimits[0], 50);
    EXPECT_EQ(lane.spotLimits[1], 100 - lane.spotLimits[0]);
    EXPECT_EQ(lane.spotFlags, (std::vector<uint16_t>{1}));

    // Three peaks: ordered, non-overlapping spots around each peak, starts
    // never past their peaks.
    CMwAnalyse b;
    CMwLaneParam& three = OneLane(b);
    three.profile = Peaks(200, {{40, 150}, {90, 220}, {140, 120}});
    three.bandPositions = {40, 90, 140};
    UpdateSeparations(block, b, false, 200);
    ASSERT_EQ(three.spotLimits.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LE(three.spotLimits[2 * i], three.bandPositions[i]) << i;
        EXPECT_GE(three.spotLimits[2 * i + 1], three.bandPositions[i]) << i;
        if (i > 0) {
            EXPECT_LT(three.spotLimits[2 * i - 1], three.spotLimits[2 * i]) << i;
        }
    }

    // A peak near the lane start: the valley snap range begins at 8, past the
    // start, and must not carry the start beyond the peak.
    CMwAnalyse c;
    CMwLaneParam& early = OneLane(c);
    early.profile = Peaks(80, {{5, 100}, {40, 100}});
    early.bandPositions = {5, 40};
    UpdateSeparations(block, c, false, 80);
    ASSERT_EQ(early.spotLimits.size(), 4u);
    EXPECT_LE(early.spotLimits[0], 5);

    // Overlapping limits give the same peak twice: the second spot starts at
    // that peak, and the snap range of the first spot's end (up to that start
    // - 1) lies before the end. The end must not be carried before its peak.
    CMwAnalyse d;
    CMwLaneParam& twice = OneLane(d);
    twice.profile = Peaks(100, {{30, 150}, {60, 150}});
    twice.spotLimits = {20, 40, 25, 45, 50, 70};
    RecomputePeaks(d, true);
    ASSERT_EQ(twice.bandPositions, (std::vector<uint16_t>{30, 30, 60}));
    UpdateSeparations(block, d, false, 100);
    ASSERT_EQ(twice.spotLimits.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LE(twice.spotLimits[2 * i], twice.bandPositions[i]) << i;
        EXPECT_GE(twice.spotLimits[2 * i + 1], twice.bandPositions[i]) << i;
    }
}

TEST(SpotSeparation, GapPeaksAndWidths)
{
    CMwAnalyse a;
    CMwLaneParam& lane = OneLane(a);
    lane.profile = Peaks(100, {{20, 100}, {40, 100}, {60, 100}});
    lane.bandPositions = {20, 40, 60};
    COdSeperationParam block;
    block.gap = 4;
    struct Case { std::vector<uint16_t> limits, expected; };
    const Case cases[] = {
        // Touching spots: the end moves back by half the shortfall, the start
        // follows at the gap.
        {{10, 30, 30, 50, 52, 70}, {10, 28, 32, 49, 53, 70}},
        // Spots far apart move together around the middle.
        {{10, 24, 36, 50, 54, 70}, {10, 28, 32, 50, 54, 70}},
        // An end that cannot move back past its peak stays; the start is
        // bounded by the next peak.
        {{10, 21, 21, 50, 54, 70}, {10, 21, 25, 50, 54, 70}},
    };
    for (const auto& c : cases) {
        lane.spotLimits = c.limits;
        EnforceGap(block, a);
        EXPECT_EQ(lane.spotLimits, c.expected);
    }
    block.gap = 0;
    lane.spotLimits = {10, 30, 30, 50, 52, 70};
    EnforceGap(block, a);
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{10, 30, 30, 50, 52, 70}));

    // Peaks rebuilt from the limits (forced), gap limits and spot widths.
    lane.spotLimits = {10, 30, 32, 50, 52, 70};
    RecomputePeaks(a, true);
    EXPECT_EQ(lane.bandPositions, (std::vector<uint16_t>{20, 40, 60}));
    EXPECT_EQ(GetGapLimit(a), 18);
    EXPECT_FALSE(IsGapValid(a, 18));
    EXPECT_TRUE(IsGapValid(a, 17));
    EXPECT_EQ(GetMinSpotWidth(a), 18);
    lane.spotLimits.clear();
    RecomputePeaks(a, false);
    EXPECT_TRUE(lane.bandPositions.empty());
    EXPECT_EQ(GetGapLimit(a), 998);
}

TEST(SpotSeparation, RectangularLaneVolumesArePlainSums)
{
    // Vertical and horizontal rectangular lanes: each spot's volume, height
    // and area are the plain sums over its positions and the whole lane
    // width, first and last row and column included.
    auto value = [](int x, int y) { return (x * 7 + y * 13) % 50 + 10; };
    auto image = mwtest::MakeImage(60, 60, 8, value);
    for (bool horizontal : {false, true}) {
        for (uint8_t subtract : {0, 1}) {
            CMwAnalyse a;
            CMwLaneParam& lane = OneLane(a);
            a.frame.horizontal = horizontal ? 1 : 0;
            a.frame.rect = {5, 8, 50, 48};
            // Lane columns 10 .. 20 and rows 8 .. 48 (vertical), or rows 10 .. 20
            // and columns 5 .. 50 (horizontal).
            if (!horizontal) {
                lane.firstBorder = {{10, 8}, {10, 48}};
                lane.secondBorder = {{20, 8}, {20, 48}};
            } else {
                lane.firstBorder = {{5, 10}, {50, 10}};
                lane.secondBorder = {{5, 20}, {50, 20}};
            }
            lane.bandPositions = {5, 20, 35};
            lane.spotLimits = {0, 10, 15, 25, 30, 40};
            lane.spotFlags = {1, 0, 1};
            lane.backgroundLevel = subtract ? 25 : 0;
            lane.backgroundSubtraction = subtract;
            COdSeperationParam block;
            SeparateLanes(block, *image, a, false);
            ASSERT_EQ(lane.spotVolumes.size(), 3u);
            const int origin = horizontal ? 5 : 8;
            for (size_t s = 0; s < 3; ++s) {
                uint32_t volume = 0, height = 0, area = 0;
                if (lane.spotFlags[s])
                    for (int j = lane.spotLimits[2 * s]; j <= lane.spotLimits[2 * s + 1]; ++j)
                        for (int k = 10; k <= 20; ++k) {
                            const int v = horizontal ? value(origin + j, k) : value(k, origin + j);
                            if (v < lane.backgroundLevel)
                                continue;
                            const uint32_t x = uint32_t(subtract ? v - lane.backgroundLevel : v);
                            volume += x;
                            height = std::max(height, x);
                            ++area;
                        }
                EXPECT_EQ(lane.spotVolumes[s], volume) << horizontal << " " << s;
                EXPECT_EQ(lane.spotMaxima[s], height) << horizontal << " " << s;
                EXPECT_EQ(lane.spotPixelCounts[s], area) << horizontal << " " << s;
            }
            if (!subtract) {
                EXPECT_EQ(lane.spotPixelCounts[0], 11u * 11u);
            }
        }
    }
}

TEST(SpotSeparation, SlantedLaneCountsThePixelsTheBackgroundSubtractionReduces)
{
    // A slanted lane whose borders start above its rectangle (rows 10 .. 30):
    // the outline is held to the rectangle's edges, for the integration as
    // for the background subtraction, so a spot over the whole lane counts
    // exactly the pixels that a flat baseline of 1 clears on an image of ones.
    auto image = mwtest::MakeImage(40, 40, 8, [](int, int) { return 1; });
    CMwAnalyse a;
    CMwLaneParam& lane = OneLane(a);
    a.SetImage(image.get(), 40, 40);
    a.frame.horizontal = 0;
    a.frame.rect = {0, 10, 39, 30};
    lane.firstBorder = {{5, 0}, {20, 35}};
    lane.secondBorder = {{15, 0}, {30, 35}};
    lane.bandPositions = {10};
    lane.spotLimits = {0, 20};
    lane.spotFlags = {1};
    COdSeperationParam block;
    SeparateLanes(block, *image, a, false);
    ASSERT_EQ(lane.spotPixelCounts.size(), 1u);

    COdNoiseParam noise;
    noise.method = 2;
    noise.CreateValleys(1);
    noise.valleys[0].points = {{0, 1}, {39, 1}};
    SubtractBackground(noise, image.get(), a);
    uint32_t cleared = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            if (mwtest::PixelAt(*image, x, y) == 0)
                ++cleared;
    EXPECT_EQ(cleared, 239u);
    EXPECT_EQ(lane.spotPixelCounts[0], cleared);
    EXPECT_EQ(lane.spotVolumes[0], cleared);
}

TEST(SpotSeparation, CopiesBetweenLanes)
{
    // Three vertical lanes: lanes 1 and 2 of one size, lane 3 wider.
    auto make = [](CMwAnalyse& a) {
        a.SetBackgroundPolarity(0, 0);
        const int lefts[] = {10, 40, 70}, widths[] = {20, 20, 25};
        for (int i = 0; i < 3; ++i) {
            auto lane = std::make_unique<CMwLaneParam>();
            lane->firstBorder = {{lefts[i], 5}, {lefts[i], 105}};
            lane->secondBorder = {{lefts[i] + widths[i], 5}, {lefts[i] + widths[i], 105}};
            lane->bandPositions = {uint16_t(20 + i), uint16_t(60 + i)};
            lane->spotLimits = {uint16_t(10 + i), uint16_t(30 + i), uint16_t(50 + i), uint16_t(70 + i)};
            lane->spotFlags = {1, 1};
            lane->spotVolumes = {5, 6};
            lane->spotMaxima = {1, 1};
            lane->spotPixelCounts = {2, 2};
            lane->bandValues = {0.5, 0.25};
            a.lanes.push_back(std::move(lane));
        }
        a.current = a.lanes[0].get();
        CMwLaneParam& source = *a.lanes[1];
        source.backgroundLevel = 40;
        source.backgroundSubtraction = 1;
        source.referenceVolume = 900;
        source.referenceQuantity = 2.5;
        source.referenceSpots = {1};
        source.bandPositions = {25, 75, 90};
        source.spotLimits = {15, 35, 65, 85, 88, 95};
        source.spotFlags = {1, 0}; // no flag for the third peak
        source.spotVolumes = {7, 8, 9};
    };
    COdSeperationParam block;
    EXPECT_EQ(block.lane, 0);
    block.lane = 2;

    // The threshold to every lane; the current lane stays.
    {
        CMwAnalyse a;
        make(a);
        ApplyReferenceLane(block, a);
        for (const auto& lane : a.lanes) {
            EXPECT_EQ(lane->backgroundLevel, 40);
            EXPECT_EQ(lane->backgroundSubtraction, 1);
        }
        EXPECT_EQ(a.current, a.lanes[0].get());
    }
    // The reference choice: the source's spot numbers that a lane has; all of
    // a lane's spots when every spot of the source is a reference.
    {
        CMwAnalyse a;
        make(a);
        a.lanes[2]->spotVolumes = {1};
        ApplyReferenceLane2(block, a);
        EXPECT_EQ(a.lanes[0]->referenceSpots, (std::vector<uint16_t>{1}));
        EXPECT_TRUE(a.lanes[2]->referenceSpots.empty());
        EXPECT_EQ(a.lanes[0]->referenceVolume, 900);
        EXPECT_EQ(a.lanes[2]->referenceQuantity, 2.5);
        a.lanes[1]->referenceSpots = {0, 1, 2};
        a.lanes[0]->spotVolumes = {1, 2, 3, 4};
        ApplyReferenceLane2(block, a);
        EXPECT_EQ(a.lanes[0]->referenceSpots, (std::vector<uint16_t>{0, 1, 2, 3}));
        EXPECT_EQ(a.lanes[2]->referenceSpots, (std::vector<uint16_t>{0}));
        EXPECT_EQ(a.lanes[1]->referenceSpots, (std::vector<uint16_t>{0, 1, 2}));
    }
    // The layout: settings to every other lane, limits, peaks and flags only
    // to lanes of the source's size, whose values are cleared.
    {
        CMwAnalyse a;
        make(a);
        CopyLayoutToAllLanes(block, a);
        const CMwLaneParam& same = *a.lanes[0];
        EXPECT_EQ(same.spotLimits, a.lanes[1]->spotLimits);
        EXPECT_EQ(same.bandPositions, (std::vector<uint16_t>{25, 75, 90}));
        EXPECT_EQ(same.spotFlags, (std::vector<uint16_t>{1, 0, 0}));
        EXPECT_TRUE(same.spotVolumes.empty());
        EXPECT_TRUE(same.spotMaxima.empty());
        EXPECT_TRUE(same.bandValues.empty());
        EXPECT_EQ(same.backgroundLevel, 40);
        EXPECT_EQ(same.referenceSpots, (std::vector<uint16_t>{1}));
        const CMwLaneParam& wider = *a.lanes[2];
        EXPECT_EQ(wider.spotLimits, (std::vector<uint16_t>{12, 32, 52, 72}));
        EXPECT_EQ(wider.spotVolumes, (std::vector<uint32_t>{5, 6}));
        EXPECT_EQ(wider.backgroundSubtraction, 1);
        EXPECT_EQ(wider.referenceQuantity, 2.5);
        EXPECT_EQ(a.lanes[1]->spotVolumes, (std::vector<uint32_t>{7, 8, 9}));
    }
    // Nothing without a source lane or without its limits.
    for (int32_t lane : {0, 4, 2}) {
        CMwAnalyse a;
        make(a);
        a.lanes[1]->spotLimits.clear();
        COdSeperationParam other;
        other.lane = lane;
        CopyLayoutToAllLanes(other, a);
        ApplyReferenceLane(other, a);
        EXPECT_EQ(a.lanes[0]->spotLimits, (std::vector<uint16_t>{10, 30, 50, 70})) << lane;
        EXPECT_EQ(a.lanes[0]->backgroundLevel, lane == 2 ? 40 : 0) << lane;
    }
}

TEST(SpotSeparation, EveryLaneOperations)
{
    CMwAnalyse a;
    a.SetBackgroundPolarity(0, 0);
    for (int i = 0; i < 3; ++i) {
        auto lane = std::make_unique<CMwLaneParam>();
        lane->profile = Peaks(100, {{20, 100}, {40, 100}});
        lane->bandPositions = {20, 40};
        lane->spotLimits = {10, 30, 30, 50};
        lane->backgroundLevel = 30 + i;
        a.lanes.push_back(std::move(lane));
    }
    a.current = a.lanes[1].get();
    COdSeperationParam block;
    block.gap = 4;
    // The gap on every lane but the current one, which stays current.
    EnforceGapOtherLanes(block, a);
    EXPECT_EQ(a.current, a.lanes[1].get());
    EXPECT_EQ(a.lanes[0]->spotLimits, (std::vector<uint16_t>{10, 28, 32, 50}));
    EXPECT_EQ(a.lanes[1]->spotLimits, (std::vector<uint16_t>{10, 30, 30, 50}));
    EXPECT_EQ(a.lanes[2]->spotLimits, (std::vector<uint16_t>{10, 28, 32, 50}));

    // Peaks rebuilt only where the limits no longer pair with them.
    a.lanes[0]->spotLimits = {10, 30};
    a.lanes[2]->bandPositions = {1, 2};
    RecomputePeaksAllLanes(a);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{20}));
    EXPECT_EQ(a.lanes[2]->bandPositions, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(a.current, a.lanes[2].get());

    a.current = a.lanes[0].get();
    ResetThresholds(a);
    for (const auto& lane : a.lanes)
        EXPECT_EQ(lane->backgroundLevel, 0);
    EXPECT_EQ(a.current, a.lanes[2].get());
}

TEST(SpotSeparation, TouchingPairInALaneBelowTheImageTopIsSplitAtItsValley)
{
    // A lane from row 100 to 560 of the image; its profile, as detection
    // reads it, runs from the image's top. A lone band, then a strong band
    // with a weaker one 15 rows under it (spread 4 rows) over no background.
    constexpr int kTop = 100, kLength = 460;
    struct Band { int row; double amplitude; };
    const Band bands[] = {{200, 6000}, {400, 12000}, {415, 6000}};
    const auto own = [](const Band& b, int row) { return b.amplitude * std::exp(-(row - b.row) * (row - b.row) / 32.0); };
    CMwAnalyse a;
    CMwLaneParam& lane = OneLane(a);
    a.frame.horizontal = 0;
    a.frame.rect = {0, kTop, 60, kTop + kLength};
    for (int row = 0; row < 800 - 7; ++row) {
        double v = 0;
        for (const Band& b : bands)
            v += own(b, row);
        lane.profile.push_back(uint32_t(std::lround(v)));
    }
    for (const Band& b : bands)
        lane.bandPositions.push_back(uint16_t(b.row - kTop));
    COdSeperationParam block;
    block.gap = 2;

    const auto check = [&](const char* how) {
        ASSERT_EQ(lane.spotLimits.size(), 6u) << how;
        // The pair is split at its valley, the deepest row between the peaks.
        int valley = 400;
        for (int row = 400; row < 415; ++row)
            if (lane.profile[size_t(row)] < lane.profile[size_t(valley)])
                valley = row;
        EXPECT_NEAR(lane.spotLimits[3] + kTop, valley, 1) << how;
        EXPECT_NEAR(lane.spotLimits[4] + kTop, valley, 1) << how;
        for (size_t i = 0; i < 3; ++i) {
            double read = 0, truth = 0;
            for (int p = lane.spotLimits[2 * i]; p <= lane.spotLimits[2 * i + 1]; ++p)
                read += lane.profile[size_t(p + kTop)];
            for (int row = 0; row < 800; ++row)
                truth += own(bands[i], row);
            EXPECT_NEAR(read, truth, truth * 0.05) << how << ": the band at row " << bands[i].row;
        }
    };
    UpdateSeparations(block, a, true, kLength, kTop);
    check("from detection");
    // The lane's own rectangle gives the same origin.
    UpdateSeparations(block, a, false);
    check("from the lane's rectangle");

    // The peaks found again from the spots are the bands' rows.
    RecomputePeaks(a, true);
    EXPECT_EQ(lane.bandPositions, (std::vector<uint16_t>{100, 300, 315}));
}
