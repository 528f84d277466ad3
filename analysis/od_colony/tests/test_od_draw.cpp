// The optical-density overlay (lanes, handles, names, the lane being edited
// and the grid) on an offscreen picture, the spot result grid and the
// calibration graph of the result pane.
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/tools/GridModel.h"

#include "acquisition/app/Util.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace lanix;

namespace {

CMwLaneParam& AddLane(CMwAnalyse& a, std::vector<MwPoint> first, std::vector<MwPoint> second)
{
    a.lanes.push_back(std::make_unique<CMwLaneParam>());
    a.lanes.back()->firstBorder = std::move(first);
    a.lanes.back()->secondBorder = std::move(second);
    return *a.lanes.back();
}

// A black picture with a memory context drawing into it.
struct Picture
{
    explicit Picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFF000000u);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture() { dc.SelectObject(old); }
    void Save(const char* name)
    {
        if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
};

const COLORREF kLane = RGB(73, 207, 80), kCurrent = RGB(100, 255, 100), kHandle = RGB(50, 50, 255);
const COLORREF kWhite = RGB(255, 255, 255), kBlack = RGB(0, 0, 0);

} // namespace

TEST(OdDraw, HandleSquaresAndNamePlaces)
{
    COdAnalyse od;
    od.SetImage(nullptr, 300, 200);
    AddLane(od, {{20, 30}, {20, 130}}, {{50, 30}, {50, 130}});
    // 9 x 9 squares at the four ends, each lying inside the lane.
    EXPECT_EQ(od.LaneHandleRects(1),
              (std::vector<CRect>{{20, 30, 29, 39}, {20, 121, 29, 130}, {41, 30, 50, 39}, {41, 121, 50, 130}}));
    EXPECT_TRUE(od.LaneHandleRects(2).empty());
    // In the free-form lane mode the inner points get one too, 4 before and
    // 5 after the point along the border.
    AddLane(od, {{20, 30}, {20, 80}, {20, 130}}, {{50, 30}, {50, 80}, {50, 130}});
    od.frame.freeForm = 1;
    const std::vector<CRect> squares = od.LaneHandleRects(2);
    ASSERT_EQ(squares.size(), 6u);
    EXPECT_EQ(squares[4], CRect(20, 76, 29, 85));
    EXPECT_EQ(squares[5], CRect(41, 76, 50, 85));

    // Names: above a vertical lane's start, centred; below its end when the
    // text does not fit above; left of a horizontal lane, else after it.
    POINT at{};
    ASSERT_TRUE(od.LaneNamePosition(1, 14, 10, at));
    EXPECT_EQ(at.x, 28);
    EXPECT_EQ(at.y, 20);
    AddLane(od, {{20, 5}, {20, 130}}, {{50, 5}, {50, 130}});
    ASSERT_TRUE(od.LaneNamePosition(3, 14, 10, at));
    EXPECT_EQ(at.y, 130);
    AddLane(od, {{30, 60}, {230, 60}}, {{30, 80}, {230, 80}});
    ASSERT_TRUE(od.LaneNamePosition(4, 14, 10, at));
    EXPECT_EQ(at.x, 16);
    EXPECT_EQ(at.y, 65);
    ASSERT_TRUE(od.LaneNamePosition(4, 40, 10, at));
    EXPECT_EQ(at.x, 230);
    AddLane(od, {{30, 60}}, {{30, 80}});   // a single point: no name
    EXPECT_FALSE(od.LaneNamePosition(5, 14, 10, at));
}

TEST(OdDraw, LanesHandlesNamesAndTheEditedLane)
{
    COdAnalyse od;
    od.SetImage(nullptr, 300, 200);
    od.frame.SetBounds(300, 200);
    AddLane(od, {{20, 30}, {20, 130}}, {{50, 30}, {50, 130}});
    AddLane(od, {{100, 30}, {100, 130}}, {{140, 30}, {140, 130}});
    // Spots: the second is not in use.
    od.lanes[0]->spotLimits = {10, 30, 40, 60};
    od.lanes[0]->spotFlags = {1, 0};
    const std::vector<CKDAutoDoRectTracker::Segment> spots = od.SpotLines(1);
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[1].from.x, 20);
    EXPECT_EQ(spots[1].from.y, 60);
    EXPECT_EQ(spots[1].to.x, 50);
    od.rects.currentLane = 1;
    od.group = 2;
    od.step = 1;
    {
        Picture p(300, 200);
        od.Draw(&p.dc, RECT{0, 0, 300, 200}, 1.0, 1.0, POINT{0, 0});
        p.Save("od_lanes.png");
        EXPECT_EQ(p.dc.GetPixel(20, 80), kLane);      // first border
        EXPECT_EQ(p.dc.GetPixel(120, 130), kLane);    // last pair joined across
        EXPECT_EQ(p.dc.GetPixel(20, 35), kHandle);    // handle square's edge
        EXPECT_EQ(p.dc.GetPixel(24, 34), kWhite);     // and its white inside
        EXPECT_EQ(p.dc.GetPixel(75, 80), kBlack);
        EXPECT_EQ(p.dc.GetPixel(35, 40), RGB(58, 247, 32));   // the spot's ends
        EXPECT_EQ(p.dc.GetPixel(35, 60), RGB(58, 247, 32));
        EXPECT_EQ(p.dc.GetPixel(35, 70), kBlack);
        // The name above the lane, black on white.
        TEXTMETRIC tm;
        CFont font;
        font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
        CFont* old = p.dc.SelectObject(&font);
        p.dc.GetTextMetrics(&tm);
        p.dc.SelectObject(old);
        POINT at;
        ASSERT_TRUE(od.LaneNamePosition(2, 2 * tm.tmAveCharWidth, tm.tmHeight, at));
        EXPECT_EQ(p.dc.GetPixel(at.x, at.y), kWhite);
    }
    // Editing the lanes: the current lane is shown by its outline in the
    // current-lane colour (with the frame), not as a lane; while it is
    // dragged its handles are left out too.
    od.group = 1;
    od.step = 1;
    od.dragFlag = 1;
    od.frame.SetRect({90, 20, 150, 140});
    {
        Picture p(300, 200);
        od.Draw(&p.dc, RECT{0, 0, 300, 200}, 1.0, 1.0, POINT{0, 0});
        p.Save("od_lanes_editing.png");
        EXPECT_EQ(p.dc.GetPixel(20, 80), kCurrent);
        EXPECT_EQ(p.dc.GetPixel(24, 34), kBlack);     // no handle
        EXPECT_EQ(p.dc.GetPixel(35, 40), kBlack);     // nor spots while lanes are laid out
        EXPECT_EQ(p.dc.GetPixel(90, 60), kCurrent);   // the frame
        EXPECT_EQ(p.dc.GetPixel(90, 80), kWhite);     // with the handle of its left side
        EXPECT_EQ(p.dc.GetPixel(150, 140), kWhite);   // and of its bottom-right corner
        EXPECT_EQ(p.dc.GetPixel(100, 80), kLane);
    }
    // At zoom 2 with the view starting at (10, 10).
    od.group = 2;
    {
        Picture p(300, 300);
        od.Draw(&p.dc, RECT{0, 0, 300, 300}, 2.0, 2.0, POINT{10, 10});
        EXPECT_EQ(p.dc.GetPixel(20, 160), kLane);     // (20, 90) of the image
        EXPECT_EQ(p.dc.GetPixel(40, 160), kBlack);
    }
    // A free-form outline being drawn: its points and the rubber line.
    od.SetOdMode(1);
    od.group = 1;
    od.rects.freeFormPoints = {{200, 20}, {260, 20}};
    od.lastMouse = {260, 100};
    {
        Picture p(300, 200);
        od.Draw(&p.dc, RECT{0, 0, 300, 200}, 1.0, 1.0, POINT{0, 0});
        EXPECT_EQ(p.dc.GetPixel(230, 20), kCurrent);
        EXPECT_EQ(p.dc.GetPixel(260, 60), kCurrent);
        EXPECT_EQ(p.dc.GetPixel(20, 80), kLane);      // every lane is drawn then
    }
    // The grid mode draws the plate.
    od.rects.freeFormPoints.clear();
    od.SetOdMode(2);
    od.rects.grid.SetBounds(300, 200);
    od.rects.grid.SetTrackRect(RECT{30, 30, 230, 130});
    od.rects.grid.columns = 2;
    od.rects.grid.secondSize = 20;
    od.rects.grid.firstSize = 10;
    od.rects.grid.RebuildGrid();   // wells at (81, 81) and (181, 81)
    {
        Picture p(300, 200);
        od.Draw(&p.dc, RECT{0, 0, 300, 200}, 1.0, 1.0, POINT{0, 0});
        p.Save("od_grid_overlay.png");
        EXPECT_EQ(p.dc.GetPixel(81, 71), RGB(255, 255, 0));   // inner circle's top
        // The overlay's rectangle in the view need not start at the view's
        // origin (the image control gives the grid's box): the same drawing,
        // the labels included.
        Picture q(300, 200);
        od.Draw(&q.dc, RECT{30, 30, 230, 130}, 1.0, 1.0, POINT{0, 0});
        int differing = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                differing += p.dc.GetPixel(x, y) != q.dc.GetPixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0);
    }
}

// On the calibration step the spots paired with a known value are drawn
// with the wide highlight pen, the others as usual; other steps draw every
// spot alike.
TEST(OdDraw, TheCalibrationStepMarksTheSpotsPairedWithAValue)
{
    COdAnalyse od;
    od.SetImage(nullptr, 300, 200);
    AddLane(od, {{20, 30}, {20, 130}}, {{50, 30}, {50, 130}});
    AddLane(od, {{100, 30}, {100, 130}}, {{140, 30}, {140, 130}});
    for (const auto& lane : od.lanes) {
        lane->spotLimits = {10, 30, 40, 60};
        lane->spotFlags = {1, 1};
    }
    // Lane B's second spot holds known value 1.
    od.calibration.assignmentLanes = {2};
    od.calibration.assignmentSpots = {2};
    od.calibration.assignmentValues = {1};
    const COLORREF kSpot = RGB(58, 247, 32), kAssigned = RGB(255, 153, 51);
    for (const uint8_t step : {uint8_t(2), uint8_t(1)}) {
        od.group = 2;
        od.step = step;
        Picture p(300, 200);
        od.Draw(&p.dc, RECT{0, 0, 300, 200}, 1.0, 1.0, POINT{0, 0});
        p.Save(step == 2 ? "od_calibration_marks.png" : "od_reference_marks.png");
        const COLORREF paired = step == 2 ? kAssigned : kSpot;
        EXPECT_EQ(p.dc.GetPixel(120, 70), paired) << "step " << int(step) << ": the paired spot's start";
        EXPECT_EQ(p.dc.GetPixel(120, 90), paired) << "and its end";
        EXPECT_EQ(p.dc.GetPixel(120, 40), kSpot) << "the lane's other spot";
        EXPECT_EQ(p.dc.GetPixel(35, 70), kSpot) << "the same spot of the other lane";
    }
}

TEST(OdDraw, SpotResultGrid)
{
    CMwAnalyse a;
    CMwLaneParam& one = AddLane(a, {{0, 0}, {0, 10}}, {{5, 0}, {5, 10}});
    one.spotVolumes = {100, 2000, 30};
    one.spotMaxima = {10, 20, 30};
    one.spotPixelCounts = {5, 6, 7};
    one.spotQuantities = {0.5, 1.25, 0.0};
    one.spotFlags = {1, 0, 1};
    COdSeperationParam& s = a.separation;
    s.tableLanes = {1, 3};
    s.showHeight = 0;
    s.showMwRf = 0;

    // One lane: the table of the first listed lane; an unused spot's row
    // stays empty, a quantity of 0 shows nothing.
    CGridModel grid;
    FillResultTable(s, grid, a);
    ASSERT_EQ(grid.Rows(), 4);
    ASSERT_EQ(grid.Columns(), 4);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.headerGroupSize, 0);
    EXPECT_EQ(grid.At(0, 0).text, QStringLiteral("Number"));
    EXPECT_EQ(grid.At(0, 1).text, QStringLiteral("Vol. %"));
    EXPECT_EQ(grid.At(0, 2).text, QStringLiteral("Volume"));
    EXPECT_EQ(grid.At(0, 3).text, QStringLiteral("Area"));
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("No 1"));
    EXPECT_EQ(grid.At(1, 1).text, ::CUtil::FormatDecimalLocale(QStringLiteral("0.500")));
    EXPECT_EQ(grid.At(1, 2).text, QStringLiteral("100"));
    EXPECT_EQ(grid.At(1, 2).align, CGridModel::Align::Right);
    EXPECT_TRUE(grid.At(2, 2).text.isEmpty());
    EXPECT_TRUE(grid.At(3, 1).text.isEmpty());
    EXPECT_EQ(grid.At(3, 3).text, QStringLiteral("7"));

    // Two lanes side by side; the entry naming no lane is dropped.
    CMwLaneParam& two = AddLane(a, {{10, 0}, {10, 10}}, {{15, 0}, {15, 10}});
    two.spotVolumes = {7};
    two.spotFlags = {1};
    s.tableLanes = {2, 5, 1};
    FillResultTable(s, grid, a);
    EXPECT_EQ(s.tableLanes, (std::vector<uint16_t>{2, 1}));
    ASSERT_EQ(grid.Rows(), 5);       // two header rows and 3 spots
    ASSERT_EQ(grid.Columns(), 7);    // label and 3 per lane
    EXPECT_EQ(grid.headerGroupSize, 3);
    EXPECT_EQ(grid.At(0, 2).text, QStringLiteral("Lane B"));   // block column trunc(3 / 2.5) = 1
    EXPECT_EQ(grid.At(0, 5).text, QStringLiteral("Lane A"));
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("Number"));
    EXPECT_EQ(grid.At(1, 4).text, QStringLiteral("Vol. %"));
    EXPECT_EQ(grid.At(4, 0).text, QStringLiteral("No 3"));
    EXPECT_EQ(grid.At(2, 2).text, QStringLiteral("7"));
    EXPECT_TRUE(grid.At(3, 2).text.isEmpty());   // beyond lane B's spots
    EXPECT_EQ(grid.At(3, 2).background, std::optional<uint32_t>(503));
    EXPECT_EQ(grid.At(0, 4).background, std::optional<uint32_t>(504));
    EXPECT_EQ(grid.At(4, 5).text, QStringLiteral("30"));

    // Numbers that need 9 characters or more lose their decimals.
    EXPECT_EQ(SpotValueText(12.5), ::CUtil::FormatDecimalLocale(QStringLiteral("12.500")));
    EXPECT_EQ(SpotValueText(123456.7), ::CUtil::FormatDecimalLocale(QStringLiteral("  123457")));
    EXPECT_TRUE(SpotValueText(0.0).isEmpty());
    EXPECT_TRUE(SpotValueText(-1.0).isEmpty());
}

TEST(OdDraw, CalibrationGraph)
{
    COdCalibParam c;
    c.knownValues.values = {1.0, 2.0, 3.0};
    c.rawValues = {100, 200, 300};
    c.usedFlags = {1, 0, 1};
    c.curveType = kCurveLinear;
    c.reversedOrder = 0;
    Picture p(700, 400);
    CPen used(PS_SOLID, 1, RGB(0, 255, 0)), excluded(PS_SOLID, 1, RGB(255, 0, 0)), curve(PS_SOLID, 1, RGB(254, 127, 1));
    TEXTMETRIC tm;
    p.dc.GetTextMetrics(&tm);
    const SIZE size = DrawGraph(c, &p.dc, POINT{0, 0}, 600, tm, &used, &excluded, &curve);
    p.Save("od_calibration_graph.png");
    const int left = 75 + 10 * tm.tmAveCharWidth, top = 65 + tm.tmHeight;
    EXPECT_EQ(size.cx, 425 - left);
    EXPECT_EQ(size.cy, 150);
    EXPECT_EQ(c.graphRect.left, left);
    EXPECT_EQ(c.graphRect.bottom, top + 150);
    // Point 1 at the plot's bottom-left corner, point 2 (excluded) in the
    // middle, point 3 at the top-right corner.
    const int midX = left + (425 - left) / 2, midY = top + 75;
    EXPECT_EQ(p.dc.GetPixel(midX - 4, midY), RGB(255, 0, 0));
    EXPECT_EQ(p.dc.GetPixel(425 - 4, top - 2), RGB(0, 255, 0));
    // The fitted line through points 1 and 3 crosses the middle.
    int crossing = 0;
    for (int y = midY - 1; y <= midY + 1; ++y)
        crossing += p.dc.GetPixel(midX, y) == RGB(254, 127, 1);
    EXPECT_EQ(crossing, 1);
    // A click on point 2's square takes it in again.
    EXPECT_TRUE(TogglePointUse(c, midX, midY));
    EXPECT_EQ(c.usedFlags[1], 1);

    // Experimental data with one volume for two values: the message instead
    // of a curve.
    c.curveType = kCurveExperimental;
    c.rawValues = {100, 100, 300};
    EXPECT_EQ(ConsistencyMessage(c), QStringLiteral("Error : One volume corresponds to several O.D.values!"));
    c.rawValues = {100, 200, 300};
    c.knownValues.values = {1.0, 3.0, 3.0};
    EXPECT_EQ(ConsistencyMessage(c), QStringLiteral("Error : One O.D.value corresponds to several volumes!"));
    c.knownValues.values = {1.0, 2.0, 3.0};
    EXPECT_TRUE(ConsistencyMessage(c).isEmpty());

    // A value minimum of 0: frame and axes only, size 0.
    c.knownValues.values = {0.0, 2.0, 3.0};
    const SIZE none = DrawGraph(c, &p.dc, POINT{0, 0}, 600, tm, &used, &excluded, &curve);
    EXPECT_EQ(none.cx, 0);
    EXPECT_EQ(none.cy, 0);
}
