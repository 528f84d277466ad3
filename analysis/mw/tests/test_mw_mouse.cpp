// The molecular-weight mouse beyond the lane frame: band editing by clicks
// on the image and in the profile pane, the profile cursor, band picking's
// cursor only while picking, marker values assigned in the profile plot.
#include "analysis/mw/MwAnalyse.h"

#include <gtest/gtest.h>

namespace mw_mouse_test {

using lanix::CMwAnalyse;
using lanix::MwPoint;
using lanix::MwRect;

// 300 x 200 image, frame (20, 20, 220, 180), four vertical lanes with gap 2
// (lane 2 spans x 71..119); bands at 30 and 80 below the frame's top.
void LayLanes(CMwAnalyse& a)
{
    a.SetImage(nullptr, 300, 200);
    a.frame.SetBounds(300, 200);
    a.frame.rect = MwRect{20, 20, 220, 180};
    a.frame.laneCount = 4;
    a.frame.laneGap = 2;
    ASSERT_EQ(a.frame.BuildLanes(a, true, true), 1);
    for (auto& lane : a.lanes)
        lane->bandPositions = {30, 80};
}

TEST(MwMouse, BandStepClicksEditTheLaneUnderTheMouse)
{
    struct Gesture
    {
        const char* what;
        POINT at;
        int result;
        std::vector<uint16_t> lane2;
        MwPoint logged;
    } gestures[] = {
        {"3 pixels beside a band removes it", {90, 20 + 33}, 1, {80}, {1, 0}},
        {"4 pixels beside a band adds one", {90, 20 + 34}, 1, {30, 34, 80}, {0, 1}},
        {"past the last band appends", {90, 20 + 120}, 1, {30, 80, 120}, {0, 2}},
        {"outside every lane changes nothing", {250, 20 + 50}, 0, {30, 80}, {-1, -1}},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        CMwAnalyse a;
        LayLanes(a);
        a.group = 1;
        a.step = 2;
        EXPECT_EQ(a.OnLButtonDown(g.at.x, g.at.y), g.result);
        EXPECT_EQ(a.lanes[1]->bandPositions, g.lane2);
        for (size_t i : {size_t(0), size_t(2), size_t(3)})
            EXPECT_EQ(a.lanes[i]->bandPositions, (std::vector<uint16_t>{30, 80}));
        if (g.result)
            EXPECT_EQ(a.lanes[1]->bandEditLog.back(), g.logged);
        else
            EXPECT_TRUE(a.lanes[1]->bandEditLog.empty());
    }
    // The same click in the marker step does nothing (values are assigned in the plot).
    CMwAnalyse a;
    LayLanes(a);
    a.group = 1;
    a.step = 3;
    EXPECT_EQ(a.OnLButtonDown(90, 20 + 33), 0);
    EXPECT_EQ(a.lanes[1]->bandPositions, (std::vector<uint16_t>{30, 80}));
}

TEST(MwMouse, ProfileCursorFollowsTheMouseOverTheLanesAndPickingOnlyWhenAsked)
{
    CMwAnalyse a;
    LayLanes(a);
    a.group = 1;
    a.step = 2;
    EXPECT_EQ(a.OnMouseMove(100, 60), 1);
    EXPECT_EQ(a.detection.cursorShown, 1);
    EXPECT_EQ(a.detection.cursorPoint, (MwPoint{101, 61}));
    EXPECT_EQ(a.OnMouseMove(260, 60), 1);   // leaving the lanes hides it
    EXPECT_EQ(a.detection.cursorShown, 0);
    EXPECT_EQ(a.OnMouseMove(270, 60), 0);   // already hidden

    // The calibration and normalisation steps show it only while picking.
    for (int step : {4, 5}) {
        SCOPED_TRACE(step);
        a.group = 3;
        a.step = uint8_t(step);
        a.SetPickMode(0);
        EXPECT_EQ(a.OnMouseMove(100, 60), 0);
        EXPECT_EQ(a.detection.cursorShown, 0);
        a.SetPickMode(1);
        EXPECT_EQ(a.OnMouseMove(100, 60), 1);
        EXPECT_EQ(a.detection.cursorShown, 1);
        a.SetPickMode(0);
    }
    // Moving over the pane with the square cursor hides the image's cursor;
    // with the arrow the image's cursor follows the pane's mouse.
    a.group = 1;
    a.step = 2;
    a.detection.editCursor.cursorType = lanix::CMwDetectParam::kSquareCursor;
    a.OnMouseMove(100, 60);
    EXPECT_NE(a.OnMouseMoveProfile(5, 5), 0);
    EXPECT_EQ(a.detection.cursorShown, 0);
    EXPECT_EQ(a.detection.mouseInPane, 1);
    a.detection.editCursor.cursorType = 0;
    a.detection.mouseInPane = 0;
    a.OnMouseMove(100, 60);
    a.OnMouseMoveProfile(5, 5);
    EXPECT_EQ(a.detection.cursorShown, 1);
    EXPECT_EQ(a.detection.mouseInPane, 1);
}

TEST(MwMouse, PaneClicksEditTheProfileUnderTheMouse)
{
    CMwAnalyse a;
    LayLanes(a);
    a.group = 1;
    a.step = 2;
    a.detection.paneLanes = {2, 4};
    a.detection.paneRects = {MwRect{10, 10, 60, 170}, MwRect{70, 10, 120, 170}};
    // Lane 4's profile: a click 3 pixels from its band at 80 lies within half the window of 8.
    EXPECT_EQ(a.OnLButtonDownProfile(90, 10 + 83), 1);
    EXPECT_EQ(a.lanes[3]->bandPositions, (std::vector<uint16_t>{30}));
    EXPECT_EQ(a.OnLButtonDownProfile(30, 10 + 50), 1);
    EXPECT_EQ(a.lanes[1]->bandPositions, (std::vector<uint16_t>{30, 50, 80}));
    EXPECT_EQ(a.OnLButtonDownProfile(65, 50), 0);   // between the graphs
    EXPECT_EQ(a.frame.horizontal, 0);
}

TEST(MwMouse, MarkerValuesAreAssignedInTheProfilePlot)
{
    CMwAnalyse a;
    LayLanes(a);
    a.group = 1;
    a.step = 3;
    a.marker.markerLane = 1;
    a.marker.SetValues({500, 200});
    a.marker.CheckAssignments(a, true);
    a.detection.paneOrigin = MwPoint{10, 40};
    a.textMetrics.tmHeight = 14;
    a.textMetrics.tmAveCharWidth = 7;
    // Vertical lanes: the value boxes stand right of the marker lane's strip.
    lanix::CMwMarkerParam::DisplayGeometry g;
    g.ox = 10;
    g.oy = 40;
    g.laneWidth = 49;
    g.laneHeight = 160;
    const MwRect first = a.marker.ComputeFirstBox(g);
    ASSERT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{1, 2}));
    // A click on the first box takes its band away; a click beside every box does nothing.
    EXPECT_EQ(a.OnLButtonDownProfile(first.left + 2, first.top + 2), 1);
    EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(a.OnLButtonDownProfile(first.left - 20, first.top + 2), 0);
    // The plot's moves are always taken in this step.
    EXPECT_EQ(a.OnMouseMoveProfile(first.left - 20, first.top + 2), 1);
    a.step = 4;
    EXPECT_EQ(a.OnMouseMoveProfile(first.left - 20, first.top + 2), 0);
}

} // namespace mw_mouse_test
