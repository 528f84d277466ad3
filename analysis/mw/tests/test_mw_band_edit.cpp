// Manual band editing: the add-or-remove rule with its edit log, the lane a
// click on the image hits, clicks in the lane profile pane (with the square
// cursor's snap to the profile's extreme), the profile cursor, the lane
// profile sheet with its mirrored cursor, and the optical-density band lines.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"
#include "platform/gdi/GdiObjects.h"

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

namespace {

// Records what the detection asks the window to redraw.
struct RedrawLog : lanix::CMwPaneRedraw
{
    void RedrawLaneProfile(const lanix::MwRect& strip) override { strips.push_back(strip); }
    void RedrawProfilePane() override { ++panes; }
    void RedrawImagePane() override { ++images; }
    std::vector<lanix::MwRect> strips;
    int panes = 0;
    int images = 0;
};

const COLORREF kRed = RGB(255, 0, 0), kDotLine = RGB(0, 252, 30), kHighlight = RGB(255, 153, 51);

} // namespace

TEST(MwBandEdit, ProfileSheetShowsTheLaneItsGraphAndBands)
{
    mwtest::InstallTexts();
    // A dark gel with one bright row 50 pixels below the frame's top.
    auto gel = mwtest::MakeImage(300, 300, 8, [](int, int y) { return y == 70 ? 200 : 20; });
    ASSERT_TRUE(gel);
    CMwAnalyse a;
    ThreeLanes(a);
    a.SetImage(gel.get(), 300, 300);
    a.lanes[1]->bandPositions = Bands({50, 120});
    a.lanes[1]->profile.assign(3, 7);   // stale: the sheet reads it again
    a.detection.paneLanes = {1, 2, 9};  // lane 9 no longer exists
    a.detection.overlayLanes = 1;
    CDibOpen reader(gel.get(), false);
    ASSERT_TRUE(reader.Open());
    mwtest::Canvas pane(700, 400, 0xFF606060u);   // the tests' graph colours are black
    TEXTMETRIC tm;
    tm.tmHeight = 14;
    tm.tmAveCharWidth = 6;
    const lanix::MwPoint extent =
        a.detection.DrawLaneProfileSheet(&pane.dc, a, &reader, 2, false, lanix::MwPoint{0, 0}, tm, nullptr);
    pane.Save("mw_profile_sheet.png");
    reader.Close();

    const lanix::MwRect graph = a.detection.currentPaneRect;
    const lanix::MwPoint o = a.detection.paneOrigin;
    EXPECT_GE(o.y, 50) << "room for the titles above the strip";
    EXPECT_EQ(graph.Height(), 201) << "along the lane frame's height";
    EXPECT_EQ(graph.Width(), 128);
    EXPECT_GT(graph.left, o.x) << "the graph right of the strip";
    EXPECT_EQ(extent, (lanix::MwPoint{graph.right + 10, graph.bottom + 10}));
    ASSERT_EQ(a.lanes[1]->profile.size(), 201u) << "read again over the lane rectangle";
    EXPECT_EQ(a.lanes[1]->profile[50], 200u) << "position 0 is the rectangle's top";
    EXPECT_EQ(a.lanes[1]->profile[49], 20u);
    EXPECT_EQ(a.detection.paneLanes, (std::vector<uint16_t>{1, 2})) << "a lane that no longer exists is dropped";
    EXPECT_EQ(a.current, a.lanes[1].get()) << "the sheet's lane stays current";
    // A line across the graph at each band, and the titles above the strip.
    for (int q : {50, 120})
        EXPECT_GT(pane.Count(graph.left, graph.top + q, graph.right, graph.top + q + 1, kDotLine), 100) << q;
    EXPECT_GT(pane.Count(0, o.y - 40, 300, o.y - 40 + 14, RGB(255, 255, 255)), 20) << "the title";
    EXPECT_GT(pane.Count(graph.left, graph.top, graph.right, graph.bottom, RGB(0, 0, 0)), 128) << "the profile";
}

TEST(MwBandEdit, PaneCursorMirrorsTheImageCursor)
{
    CMwAnalyse a;
    ThreeLanes(a);
    lanix::CMwDetectParam& d = a.detection;
    RedrawLog log;
    d.paneRedraw = &log;
    d.paneLanes = {1, 3};
    d.paneRects = {{20, 60, 148, 261}, {200, 60, 328, 261}};
    d.paneOrigin = {10, 60};
    d.paneSize = {400, 300};
    ASSERT_TRUE(d.OnImageMouseMove(100, 119, a));
    const int mirror = 60 + 120 - d.lanesRect.top;
    ASSERT_EQ(log.strips.size(), 1u) << "the pane redraws the strip under the mirrored cursor";
    EXPECT_EQ(log.strips[0], (lanix::MwRect{0, mirror - 3, 400, mirror + 3}));

    mwtest::Canvas pane(400, 300);
    d.DrawPaneCursor(&pane.dc, a, 400, 300);
    EXPECT_EQ(d.paneArea, (lanix::MwRect{0, 0, 400, 300}));
    for (int x : {20, 200}) {
        EXPECT_EQ(pane.Count(x, mirror - 1, x + 128, mirror, kRed), 128) << x;
        EXPECT_EQ(pane.Count(x, mirror + 1, x + 128, mirror + 2, kRed), 128) << x;
    }
    EXPECT_EQ(pane.Count(150, 0, 200, 300, kRed), 0) << "only across the graphs";

    // The mouse over the pane: the pane's mirror goes, the image cursor
    // follows the mouse along the lanes (arrow type).
    EXPECT_EQ(d.OnPaneMouseMove(nullptr, 50, 60 + 30, a), 1);
    EXPECT_EQ(log.panes, 1);
    EXPECT_EQ(log.images, 1);
    EXPECT_EQ(d.mouseInPane, 1);
    EXPECT_EQ(d.cursorPoint, (lanix::MwPoint{d.lanesRect.left + 2, d.lanesRect.top + 31}));
    EXPECT_EQ(log.strips.size(), 1u) << "no mirror while the mouse is over the pane";
    EXPECT_EQ(d.OnPaneMouseMove(nullptr, 50, 95, a), 0) << "already in the pane";
    mwtest::Canvas again(400, 300);
    d.DrawPaneCursor(&again.dc, a, 400, 300);
    EXPECT_EQ(again.Count(0, 0, 400, 300, kRed), 0);
    EXPECT_EQ(d.cursorMarkSize, (lanix::MwPoint{400, 3}));
    // The square type leaves the image cursor where it was.
    d.editCursor.cursorType = CMwDetectParam::kSquareCursor;
    const lanix::MwPoint before = d.cursorPoint;
    d.OnPaneMouseMove(nullptr, 50, 200, a);
    EXPECT_EQ(d.cursorPoint, before);
    EXPECT_EQ(d.cursorShown, 0);
}

TEST(MwBandEdit, TheBandPageTakesTheMouse)
{
    CMwAnalyse a;
    ThreeLanes(a);
    const int lane1Middle = (a.lanes[0]->firstBorder.front().x + a.lanes[0]->secondBorder.front().x - 10) / 2;
    a.group = 1;
    a.step = 2;
    EXPECT_EQ(a.OnMouseMove(lane1Middle, 90), 1);
    EXPECT_EQ(a.detection.cursorShown, 1);
    EXPECT_EQ(a.OnLButtonDown(lane1Middle, 90), 1);
    EXPECT_EQ(a.lanes[0]->bandPositions, Bands({70}));
    a.detection.paneLanes = {1};
    a.detection.paneRects = {{0, 0, 128, 201}};
    a.detection.paneHorizontal = 0;
    EXPECT_EQ(a.OnLButtonDownProfile(60, 71), 1) << "closer than 4 to the band removes it";
    EXPECT_TRUE(a.lanes[0]->bandPositions.empty());
    EXPECT_EQ(a.OnMouseMoveProfile(60, 30), 1) << "from the image: the pane loses its mirror";
    EXPECT_EQ(a.detection.mouseInPane, 1);
    a.step = 3;
    EXPECT_EQ(a.OnLButtonDown(lane1Middle, 90), 0) << "the marker page takes no image clicks";
}

TEST(MwBandEdit, TheCurrentMatchIsHighlighted)
{
    CMwAnalyse a;
    ThreeLanes(a);
    a.lanes[1]->bandPositions = Bands({40, 80});
    a.calibration.assignmentLanes = {2};
    a.calibration.assignmentSpots = {2};
    a.group = 3;
    a.step = 4;
    mwtest::Canvas picture(300, 300);
    a.detection.DrawLaneBands(&picture.dc, a, 1, false);
    const int x = (a.lanes[1]->firstBorder.front().x + a.lanes[1]->secondBorder.front().x) / 2;
    EXPECT_EQ(picture.Count(x, 20 + 40 - 2, x + 1, 20 + 40 + 3, kHighlight), 0) << "band 1 is not matched";
    EXPECT_EQ(picture.Count(x, 20 + 80 - 2, x + 1, 20 + 80 + 3, kHighlight), 2) << "band 2: a 2-pixel pen";
}

TEST(MwBandEdit, OpticalDensityBandLinesStayInsideTheLane)
{
    CMwAnalyse a;
    ThreeLanes(a);
    a.lanes[0]->bandPositions = Bands({10, 50});
    const lanix::MwRect rect{40, 20, 100, 220};
    mwtest::Canvas box(300, 300);
    a.detection.DrawOdBands(&box.dc, a, 1, true, rect, {}, nullptr);
    const COLORREF band = RGB(58, 247, 32);
    EXPECT_GE(box.Count(40, 30, 100, 31, band), 59) << "a line across the rectangle";
    // A triangle: the line at 50 below the top runs only inside it.
    const std::vector<lanix::MwPoint> triangle{{40, 20}, {100, 20}, {40, 220}};
    mwtest::Canvas shaped(300, 300);
    a.detection.DrawOdBands(&shaped.dc, a, 1, true, rect, triangle, nullptr);
    const int inside = shaped.Count(40, 70, 100, 71, band);
    EXPECT_GT(inside, 35);
    EXPECT_LT(inside, 50);
    EXPECT_EQ(shaped.Count(90, 70, 100, 71, band), 0) << "outside the outline";
}
