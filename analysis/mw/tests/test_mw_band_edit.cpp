// Manual band editing: the add-or-remove rule with its edit log, the lane a
// click on the image hits, clicks in the lane profile pane (with the square
// cursor's snap to the profile's extreme) and the profile cursor.
#include "analysis/mw/MwAnalyse.h"

#include <gtest/gtest.h>

using lanix::CMwAnalyse;
using lanix::CMwDetectParam;
using lanix::CMwLaneParam;

namespace {

std::vector<uint16_t> Bands(std::initializer_list<int> positions)
{
    std::vector<uint16_t> b;
    for (int p : positions)
        b.push_back(uint16_t(p));
    return b;
}

// Three vertical lanes of a frame (30, 20)-(210, 220) with a lane gap of 10.
void ThreeLanes(CMwAnalyse& a)
{
    a.SetImage(nullptr, 300, 300);
    a.frame.SetBounds(300, 300);
    a.frame.SetRect({30, 20, 210, 220});
    a.frame.laneCount = 3;
    a.frame.laneGap = 10;
    ASSERT_EQ(a.frame.BuildLanes(a, true, false), 1);
    ASSERT_EQ(a.lanes.size(), 3u);
}

} // namespace

TEST(MwBandEdit, AddOrRemoveWithItsLog)
{
    struct Case
    {
        std::vector<uint16_t> before;
        int click;
        std::vector<uint16_t> after;
        lanix::MwPoint log;
    } cases[] = {
        {{}, 40, Bands({40}), {0, 0}},
        {Bands({40, 80}), 43, Bands({80}), {1, 0}},            // within 3 of the first
        {Bands({40, 80}), 36, Bands({36, 40, 80}), {0, 0}},    // 4 away: a new first band
        {Bands({40, 80}), 77, Bands({40}), {1, 1}},            // within 3 of the last
        {Bands({40, 80}), 90, Bands({40, 80, 90}), {0, 2}},
        {Bands({40, 60, 80}), 58, Bands({40, 80}), {1, 1}},    // an inner band
        {Bands({40, 60, 80}), 70, Bands({40, 60, 70, 80}), {0, 2}},
    };
    for (const Case& c : cases) {
        CMwLaneParam lane;
        lane.bandPositions = c.before;
        EXPECT_TRUE(CMwDetectParam::ToggleBand(lane, c.click, 3, false)) << c.click;
        EXPECT_EQ(lane.bandPositions, c.after) << c.click;
        ASSERT_EQ(lane.bandEditLog.size(), 1u);
        EXPECT_EQ(lane.bandEditLog[0], c.log) << c.click;
    }
}

TEST(MwBandEdit, BandValuesFollowTheirBands)
{
    CMwLaneParam lane;
    lane.bandPositions = Bands({40, 80});
    lane.bandValues = {50.0, 20.0};
    CMwDetectParam::ToggleBand(lane, 60, 3, false);
    EXPECT_EQ(lane.bandValues, (std::vector<double>{50.0, -1.0, 20.0})) << "the new band has no value";
    CMwDetectParam::ToggleBand(lane, 40, 3, false);
    EXPECT_EQ(lane.bandValues, (std::vector<double>{-1.0, 20.0}));
}

TEST(MwBandEdit, AClickOnTheImageEditsTheLaneUnderIt)
{
    CMwAnalyse a;
    ThreeLanes(a);
    const auto& first = a.lanes[0]->firstBorder;
    const auto& second = a.lanes[1]->secondBorder;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const int lane2Middle = (a.lanes[1]->firstBorder.front().x + a.lanes[1]->secondBorder.front().x - 10) / 2;
    EXPECT_EQ(a.detection.OnImageLButtonDown(lane2Middle, 20 + 50, a), 1);
    EXPECT_TRUE(a.lanes[0]->bandPositions.empty());
    EXPECT_EQ(a.lanes[1]->bandPositions, Bands({50})) << "relative to the frame's top";
    EXPECT_EQ(a.detection.OnImageLButtonDown(lane2Middle, 20 + 52, a), 1);
    EXPECT_TRUE(a.lanes[1]->bandPositions.empty()) << "a second click near it removes it";
    // The lane gap beside the second border belongs to no lane.
    const int inGap = a.lanes[0]->secondBorder.front().x - 3;
    EXPECT_EQ(a.detection.OnImageLButtonDown(inGap, 100, a), 0);
    EXPECT_EQ(a.detection.OnImageLButtonDown(5, 100, a), 0) << "outside the lanes";
    EXPECT_FALSE(CMwDetectParam::HitLane(lane2Middle, 100, a, 0, 0));
    EXPECT_TRUE(CMwDetectParam::HitLane(lane2Middle, 100, a, 1, 0));
    EXPECT_EQ(a.current, a.lanes[1].get());
}

TEST(MwBandEdit, PaneClicksSnapWithTheSquareCursor)
{
    CMwAnalyse a;
    ThreeLanes(a);
    CMwLaneParam& lane = *a.lanes[1];
    lane.profile.assign(200, 10);
    lane.profile[104] = 90;   // a bright peak
    lane.profile[98] = 2;     // a dark dip
    a.detection.paneLanes = {2};
    a.detection.paneRects = {{100, 10, 300, 110}};
    a.detection.paneHorizontal = 1;
    a.detection.editCursor.cursorType = CMwDetectParam::kSquareCursor;
    a.detection.editCursor.cursorSize = 2;   // window of 16
    a.detection.editCursor.lane = 3;
    EXPECT_EQ(a.detection.OnPaneLButtonDown(100 + 100, 50, a), 1);
    EXPECT_EQ(lane.bandPositions, Bands({104})) << "the largest value on a dark background";
    EXPECT_EQ(a.detection.editCursor.lane, 3) << "restored";
    lane.bandPositions.clear();
    a.lightBackground = 1;
    EXPECT_EQ(a.detection.OnPaneLButtonDown(100 + 100, 50, a), 1);
    EXPECT_EQ(lane.bandPositions, Bands({98})) << "the smallest on a light one";
    // Closer than half the window removes it.
    EXPECT_EQ(a.detection.OnPaneLButtonDown(100 + 95, 50, a), 1);
    EXPECT_TRUE(lane.bandPositions.empty());
    // Outside every graph nothing happens.
    EXPECT_EQ(a.detection.OnPaneLButtonDown(50, 50, a), 0);
}

TEST(MwBandEdit, ProfileCursorShownOverTheLanesOnly)
{
    CMwAnalyse a;
    ThreeLanes(a);
    EXPECT_TRUE(a.detection.OnImageMouseMove(100, 60, a));
    EXPECT_EQ(a.detection.cursorShown, 1);
    EXPECT_EQ(a.detection.cursorPoint, (lanix::MwPoint{101, 61}));
    EXPECT_TRUE(a.detection.OnImageMouseMove(100, 280, a)) << "leaving hides it";
    EXPECT_EQ(a.detection.cursorShown, 0);
    EXPECT_FALSE(a.detection.OnImageMouseMove(100, 290, a));
}
