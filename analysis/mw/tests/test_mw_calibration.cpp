// Lane frame, marker calibration, value lists, results and reference lines.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/GridModel.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;

namespace {

void Frame(CMwAnalyse& a, MwRect r, int lanes, int gap = 2)
{
    a.SetImage(nullptr, 1000, 1000);
    a.frame.SetBounds(1000, 1000);
    a.frame.rect = r;
    a.frame.laneCount = lanes;
    a.frame.laneGap = gap;
}

std::vector<int> Xs(const CMwAnalyse& a, bool first)
{
    std::vector<int> xs;
    for (const auto& l : a.lanes)
        xs.push_back(first ? l->firstBorder[0].x : l->secondBorder[0].x);
    return xs;
}

CalibrationPoints Points(std::vector<double> x, std::vector<double> y) { return {std::move(x), std::move(y)}; }

} // namespace

TEST(MwLaneFrame, BuildAndRelayout)
{
    CMwAnalyse a;
    Frame(a, {100, 10, 200, 300}, 5);
    a.frame.BuildLanes(a, true, false);
    a.lanes.clear();
    EXPECT_EQ(a.frame.BuildLanes(a, true, false), 0); // pitch 20: 20 - 4 is not above 16
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_EQ(a.frame.BuildLanes(a, true, true), 1);
    EXPECT_EQ(Xs(a, true), (std::vector<int>{100, 121, 141, 161, 181}));
    EXPECT_EQ(Xs(a, false), (std::vector<int>{119, 139, 159, 179, 200}));
    EXPECT_EQ(a.current, a.lanes.back().get());

    a.lanes[1]->name = "B1";
    a.frame.laneCount = 4; // pitch 25
    EXPECT_EQ(a.frame.BuildLanes(a, true, false), 1);
    ASSERT_EQ(a.lanes.size(), 4u);
    EXPECT_EQ(a.lanes[3]->secondBorder[0].x, 200);
    EXPECT_EQ(a.lanes[1]->name, "B1"); // names follow the list order
    EXPECT_EQ(a.GetLaneName(2), "B1");

    // Dragging the frame too narrow puts the previous rectangle back.
    a.lanes[0]->bandPositions = {50};
    const MwRect before = a.frame.rect;
    a.frame.rect.right = 170;
    EXPECT_FALSE(a.frame.AcceptFrameMove(a, before));
    EXPECT_EQ(a.frame.rect, before);
    EXPECT_EQ(a.lanes[0]->bandPositions.size(), 1u);
    a.frame.rect.right = 260;
    EXPECT_TRUE(a.frame.AcceptFrameMove(a, before));
    EXPECT_TRUE(a.lanes[0]->bandPositions.empty()); // laid out anew: bands cleared
    EXPECT_EQ(a.lanes[3]->secondBorder[1], (MwPoint{260, 300}));
}

TEST(MwLaneFrame, FreeFormPoints)
{
    CMwAnalyse a;
    Frame(a, {100, 10, 300, 300}, 2);
    a.frame.freeForm = 1;
    a.frame.BuildLanes(a, true, false); // lanes 100..199 and 201..300
    CMwLaneParam& l0 = *a.lanes[0];
    // A click between the borders, away from the ends, inserts a point in both borders.
    EXPECT_TRUE(a.frame.OnLButtonDownPoints(150, 150, a));
    ASSERT_EQ(l0.firstBorder.size(), 3u);
    EXPECT_EQ(l0.firstBorder[1], (MwPoint{100, 150}));
    EXPECT_EQ(l0.secondBorder[1], (MwPoint{199, 150}));
    EXPECT_FALSE(a.frame.dragging);
    // Drag the new first-border point: stops 16 pixels before the second border.
    l0.bandPositions = {40};
    EXPECT_TRUE(a.frame.OnLButtonDownPoints(102, 150, a));
    EXPECT_EQ(a.frame.dragKind, 1);
    a.frame.OnMouseMovePoints(190, 150, a);
    EXPECT_EQ(l0.firstBorder[1].x, 199 - 16);
    a.frame.OnMouseMovePoints(130, 150, a);
    EXPECT_TRUE(a.frame.OnLButtonUpPoints(130, 150, a));
    EXPECT_EQ(l0.firstBorder[1].x, 130);
    EXPECT_TRUE(l0.bandPositions.empty()); // the lane changed shape
    // Dragging the second border into the next lane is undone on release.
    a.frame.OnLButtonDownPoints(195, 150, a);
    EXPECT_EQ(a.frame.dragKind, 2);
    a.frame.OnMouseMovePoints(260, 150, a);
    a.frame.OnLButtonUpPoints(260, 150, a);
    EXPECT_EQ(l0.secondBorder[1].x, 199);
    // The right button removes an intermediate point, never an end point.
    EXPECT_FALSE(a.frame.OnRButtonDownPoints(102, 12, a));
    EXPECT_TRUE(a.frame.OnRButtonDownPoints(132, 150, a));
    EXPECT_EQ(l0.firstBorder.size(), 2u);
}

TEST(MwMarker, SplineGuardsAndOuterLines)
{
    const CalibrationPoints p = Points({10, 40, 70, 100}, {200, 100, 50, 25});
    EXPECT_DOUBLE_EQ(CMwMarkerParam::CalibratedValueAt(40, 1000, p), 100.0);
    EXPECT_NEAR(CMwMarkerParam::CalibratedValueAt(120, 1000, p), 25.0 / 3.0, 1e-9);
    EXPECT_NEAR(CMwMarkerParam::CalibratedValueAt(0, 1000, p), 700.0 / 3.0, 1e-9);
    EXPECT_NEAR(CMwMarkerParam::CalibratedValueAt(130, 1000, p), 0.0, 1e-9);
    EXPECT_LT(CMwMarkerParam::CalibratedValueAt(140, 1000, p), 0.0);
    for (int i = 0; i < 4; ++i) // every marker position gives its value
        EXPECT_DOUBLE_EQ(CMwMarkerParam::CalibratedValueAt(int(p.x[size_t(i)]), 1000, p), p.y[size_t(i)]);

    // Inside: the natural spline of each four-point window, where it stays between its values.
    const double x[4] = {10, 40, 70, 100}, y[4] = {200, 100, 50, 25};
    for (int pos : {20, 55, 85}) {
        const int k = pos < 40 ? 1 : pos < 70 ? 2 : 3;
        const double s = CMwMarkerParam::SplineValue(x, y, k, pos);
        EXPECT_DOUBLE_EQ(CMwMarkerParam::CalibratedValueAt(pos, 1000, p), s) << pos;
        EXPECT_LT(s, y[k - 1]);
        EXPECT_GT(s, y[k]);
    }
    // The natural spline's slopes: the interpolant of a straight line is that line.
    const double ly[4] = {400, 300, 200, 100};
    EXPECT_NEAR(CMwMarkerParam::SplineValue(x, ly, 2, 55), 250.0, 1e-9);

    // A rising pair gives the straight line on that interval.
    const CalibrationPoints r = Points({10, 40, 70, 100}, {200, 100, 150, 25});
    EXPECT_DOUBLE_EQ(CMwMarkerParam::CalibratedValueAt(55, 1000, r), 125.0);
    // The rear line stops at the lane end; the front line below 0 gives no value.
    const CalibrationPoints f = Points({10, 40, 70, 100}, {20, 100, 40, 30});
    EXPECT_LT(CMwMarkerParam::CalibratedValueAt(0, 1000, f), 0.0);
}

TEST(MwMarker, AssignmentsDuplicatesAndRepairs)
{
    CMwAnalyse a;
    Frame(a, {0, 0, 300, 300}, 2);
    a.frame.BuildLanes(a, true, true);
    a.lanes[0]->bandPositions = {5, 5, 7};
    a.marker.markerLane = 1;
    a.marker.SetValues({500, 400, 300, 200, 100});
    a.marker.CheckAssignments(a, true);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{5, 7}));
    EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{1, 2, 0, 0, 0}));
    a.lanes[0]->bandPositions = {5, 7, 9};
    a.marker.CheckAssignments(a, true);
    EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{1, 2, 3, 0, 0}));
    a.marker.assignmentMode = 1;
    a.marker.CheckAssignments(a, true);
    EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{0, 0, 0, 0, 0}));

    // Manual picking keeps the values in the order of their bands.
    a.marker.bandOfValue = {1, 0, 3, 0, 0};
    a.marker.selectedValue = 2;
    EXPECT_TRUE(a.marker.CanAssignBand(a, 1));
    EXPECT_FALSE(a.marker.CanAssignBand(a, 0)); // taken
    a.lanes[0]->bandPositions = {5, 7, 9, 11};
    a.marker.bandOfValue = {2, 0, 3, 0, 0};
    EXPECT_FALSE(a.marker.CanAssignBand(a, 0)); // before the band of the value before it
    a.marker.selectedValue = 4;
    EXPECT_TRUE(a.marker.CanAssignBand(a, 3));

    // Repairs of rising values.
    CMwLaneParam lane;
    lane.bandPositions = {10, 20, 30, 40};
    lane.bandValues = {100, 90, 95, 80};
    std::vector<double> w = {100, 90, 95, 80};
    CMwMarkerParam m;
    m.EnforceDecreasingValues(lane, w);
    EXPECT_EQ(w, (std::vector<double>{100, 90, 95, 80})); // only tested
    EXPECT_DOUBLE_EQ(lane.bandValues[2], 80.0);           // line through the two values before it
    std::vector<double> two = {10, 20};
    lane.bandValues = {10, 20};
    m.EnforceDecreasingValues(lane, two);
    EXPECT_EQ(two[1], 0.0);
}

TEST(MwMarker, MarkerLaneRepairTakesTheNearestValueWithABand)
{
    // The first value is 0 (no calibration point) but has band 1; the values
    // rise between bands 4 and 5. Band 1 lies before the first point, on the
    // front line at 216.67; its lower marker is value 0 at band 1, so the
    // repair gives 0. Band 5 (60) takes the line between 100 and 50: 0.
    CMwLaneParam lane;
    lane.bandPositions = {5, 10, 40, 70, 100, 130};
    CMwMarkerParam m;
    m.values = {0, 200, 100, 50, 60, 10};
    m.bandOfValue = {1, 2, 3, 4, 5, 6};
    CalibrationPoints points;
    m.CollectCalibrationPoints(&lane, points);
    ASSERT_EQ(points.Count(), 5);
    for (uint16_t p : lane.bandPositions)
        lane.bandValues.push_back(CMwMarkerParam::CalibratedValueAt(p, 1000, points));
    EXPECT_NEAR(lane.bandValues[0], 216.67, 0.01);
    m.CorrectMarkerLaneValues(lane);
    const std::vector<double> expected = {0, 200, 100, 50, 0, 10};
    ASSERT_EQ(lane.bandValues.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(lane.bandValues[i], expected[i], 1e-9) << i;
}

TEST(MwMarker, ValueListFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("m.Mk");
    struct Case
    {
        QByteArray text;
        std::vector<double> values;
    } cases[] = {
        {"250.000\r\n100.000\r\n0\r\n50.000\r\n", {250, 100}},
        {"0\r\n100\r\n", {0, 100}},
        {"  12.5\r\n\r\n.5\r\n0\r\nnot read\r\n", {12.5, 0.5}},
        {"100\n50\n0\n25\n", {100, 50}},
    };
    for (const Case& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text);
        f.close();
        CMwMarkerParam m;
        m.bandOfValue = {1};
        ASSERT_TRUE(m.LoadValues(path));
        EXPECT_EQ(m.values, c.values) << c.text.constData();
        EXPECT_TRUE(m.bandOfValue.empty());
        EXPECT_EQ(m.typedValues, 0);
    }
    CMwMarkerParam m;
    m.values = {250, 10, 1.5};
    EXPECT_FALSE(m.LoadValues(dir.filePath("none.Mk")));
    EXPECT_EQ(m.values.size(), 3u);
    ASSERT_TRUE(m.SaveValues(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("250.000\r\n10.000\r\n1.500\r\n"));
    EXPECT_EQ(m.fileWritten, path);
}

TEST(MwAnalyseValues, NamesValuesAndProfiles)
{
    mwtest::InstallTexts();
    CMwAnalyse a;
    Frame(a, {0, 100, 600, 400}, 30);
    a.frame.laneGap = 0;
    a.frame.BuildLanes(a, true, true);
    EXPECT_EQ(a.GetLaneName(27), "AA");
    EXPECT_EQ(a.GetLaneName(0), "Master");
    EXPECT_EQ(a.GetLaneName(31), "AE"); // no such lane

    // Relative mobility: the reference lines at image positions.
    a.molecularWeightsOn = 0;
    a.rf.originLine = 110;
    a.rf.frontLine = 310;
    a.lanes[0]->bandPositions = {60, 5};
    a.current = a.lanes[0].get();
    a.ComputeLaneValues();
    EXPECT_EQ(a.lanes[0]->bandValues, (std::vector<double>{0.25, -1}));

    // Molecular weights with fewer than four usable points: nothing.
    a.molecularWeightsOn = 1;
    a.marker.markerLane = 2;
    a.lanes[1]->bandPositions = {10, 40, 70};
    a.marker.SetValues({200, 100, 50, 25});
    a.marker.CheckAssignments(a, true);
    a.UpdateLaneProfiles();
    EXPECT_TRUE(a.lanes[0]->bandValues.empty());
    a.lanes[1]->bandPositions = {10, 40, 70, 100};
    a.marker.CheckAssignments(a, true);
    a.UpdateLaneProfiles();
    EXPECT_NEAR(a.lanes[0]->bandValues[0], 75.0, 25.0);
    EXPECT_EQ(a.lanes[1]->bandValues, (std::vector<double>{200, 100, 50, 25}));
}

TEST(MwResults, ReferenceLines)
{
    CMwRfParam rf;
    rf.originLine = 10;
    rf.frontLine = 210;
    EXPECT_DOUBLE_EQ(rf.RfValueAt(60), 0.25);
    EXPECT_EQ(rf.RfValueAt(5), -1);
    rf.originValue = 2;
    rf.frontValue = 1;
    EXPECT_EQ(rf.RfValueAt(60), -1);
    CMwAnalyse a;
    Frame(a, {0, 0, 500, 500}, 2);
    rf.OnLButtonDown(50, 12, a);
    EXPECT_EQ(rf.dragState, 1);
    rf.OnMouseMove(50, 400, a);
    EXPECT_EQ(rf.originLine, 202); // stops 8 pixels before the front line
    rf.OnLButtonUp();
    EXPECT_EQ(rf.dragState, 0);
}

namespace {

// An analysis whose lanes carry the given values (molecular weights on).
void LanesWithValues(CMwAnalyse& a, const std::vector<std::vector<double>>& values)
{
    Frame(a, {0, 0, 900, 500}, int(values.size()));
    a.frame.BuildLanes(a, true, true);
    a.molecularWeightsOn = 1;
    a.marker.markerLane = 99; // no calibration: the stored values stay
    for (size_t i = 0; i < values.size(); ++i) {
        a.lanes[i]->bandValues = values[i];
        a.lanes[i]->bandPositions.assign(values[i].size(), 1);
    }
    a.results.laneFlags.assign(values.size(), 1);
}

std::vector<QString> Column(const CGridModel& g, int c)
{
    std::vector<QString> out;
    for (int r = 1; r < g.Rows(); ++r)
        out.push_back(g.At(r, c).text);
    return out;
}

} // namespace

TEST(MwResults, SequentialAndSortedTables)
{
    mwtest::InstallTexts();
    {
        // Relative mobilities equal to the band positions; the marker lane is shaded all the same.
        CMwAnalyse a;
        LanesWithValues(a, {{3, 2, 1}, {5, 4, 3, 2, 1}});
        a.molecularWeightsOn = 0;
        a.rf = {0, 1000, 0.0, 1000.0, 0};
        for (auto& lane : a.lanes) {
            lane->bandPositions.clear();
            for (double v : lane->bandValues)
                lane->bandPositions.push_back(uint16_t(v));
        }
        a.marker.markerLane = 1;
        CGridModel g;
        a.results.FillResultTable(g, a);
        EXPECT_EQ(g.Rows(), 6);
        EXPECT_EQ(g.Columns(), 3);
        EXPECT_EQ(g.At(0, 1).text, "Lane   A");
        EXPECT_EQ(g.At(2, 0).text, "No 2");
        EXPECT_EQ(g.At(1, 1).value, 3.0);
        EXPECT_TRUE(g.At(4, 1).text.isEmpty());
        EXPECT_EQ(g.At(5, 1).background, 513u); // the marker lane is shaded
        int col = 1, row = 2;
        a.results.FindCellBand(a, col, row, g.At(2, 1).text);
        EXPECT_EQ(col, 0);
        EXPECT_EQ(row, 1);
        col = 1, row = 5;
        a.results.FindCellBand(a, col, row, QString());
        EXPECT_EQ(col, -1);
    }
    struct Case
    {
        double tolerance;
        std::vector<std::vector<double>> lanes;
        std::vector<double> rows;
    } cases[] = {
        {0, {{100.0004}, {100.0001}}, {100}},
        {5, {{1000}, {960}, {850}}, {1000, 850}},
        {5, {{1000}, {960}, {920}}, {1000}},
        {5, {{1000, 980}, {990}}, {1000, 980}}, // two bands of one lane on one row: the farther moves
        {0, {{500, 300}, {400}, {300, 100}}, {500, 400, 300, 100}},
    };
    for (const Case& c : cases) {
        CMwAnalyse a;
        LanesWithValues(a, c.lanes);
        a.results.displayOrder = 1;
        a.results.tolerance = c.tolerance;
        CGridModel g;
        a.results.FillResultTable(g, a);
        ASSERT_EQ(g.Rows(), int(c.rows.size()) + 1) << c.tolerance;
        EXPECT_EQ(g.Columns(), int(c.lanes.size()) + 2);
        EXPECT_EQ(g.At(0, 1).text, "Reference");
        for (size_t r = 0; r < c.rows.size(); ++r)
            EXPECT_NEAR(*g.At(int(r) + 1, 1).value, c.rows[r], 1e-9) << c.tolerance << " row " << r;
        // Every band with a value is shown once.
        for (size_t l = 0; l < c.lanes.size(); ++l) {
            int shown = 0;
            for (const QString& t : Column(g, int(l) + 2))
                shown += t.isEmpty() ? 0 : 1;
            EXPECT_EQ(shown, int(c.lanes[l].size()));
        }
    }
}

TEST(MwMarker, AssignmentWithTheMouse)
{
    CMwAnalyse a;
    Frame(a, {0, 0, 300, 300}, 2);
    a.frame.BuildLanes(a, true, true);
    a.lanes[0]->bandPositions = {20, 60, 100, 140};
    CMwMarkerParam& m = a.marker;
    m.SetValues({500, 400, 300});
    m.CheckAssignments(a, true);
    CMwMarkerParam::DisplayGeometry g;
    g.ox = 50;
    g.oy = 40;
    g.laneWidth = 40;
    g.laneHeight = 280;
    g.charHeight = 14;
    g.charWidth = 7;
    EXPECT_EQ(m.ComputeFirstBox(g), (MwRect{50 + 40 + 188, 40, 50 + 40 + 188 + 105, 54}));
    const MwRect second = m.ValueBox(g, 1);
    EXPECT_EQ(second.top, 40 + 17 + 1);

    // Automatic mode: a click on an assigned box takes its band away, a second gives band k + 1.
    EXPECT_EQ(m.OnLButtonDown(second.left + 1, second.top + 1, a, g), CMwMarkerParam::Click::Handled);
    EXPECT_EQ(m.bandOfValue, (std::vector<int32_t>{1, 0, 3}));
    m.OnLButtonDown(second.left + 1, second.top + 1, a, g);
    EXPECT_EQ(m.bandOfValue, (std::vector<int32_t>{1, 2, 3}));

    // Manual mode: pick a value, then a band on the lane strip.
    m.assignmentMode = 1;
    m.CheckAssignments(a, true);
    const MwRect third = m.ValueBox(g, 2);
    m.OnLButtonDown(third.left + 1, third.top + 1, a, g);
    EXPECT_EQ(m.selectedValue, 3);
    EXPECT_TRUE(m.WantsCapture(50 + 128 + 5, 40 + 100, g));
    EXPECT_EQ(m.OnLButtonDown(50 + 128 + 5, 40 + 100 + 2, a, g), CMwMarkerParam::Click::Handled);
    EXPECT_EQ(m.bandOfValue, (std::vector<int32_t>{0, 0, 3}));
    EXPECT_EQ(m.selectedValue, 0);
    // A band before the band of an earlier assigned value beeps and assigns nothing.
    m.bandOfValue = {3, 0, 0};
    const MwRect second2 = m.ValueBox(g, 1);
    m.OnLButtonDown(second2.left + 1, second2.top + 1, a, g);
    EXPECT_EQ(m.OnLButtonDown(50 + 128 + 5, 40 + 20, a, g), CMwMarkerParam::Click::HandledWithBeep);
    EXPECT_EQ(m.bandOfValue, (std::vector<int32_t>{3, 0, 0}));
    EXPECT_EQ(m.OnLButtonDown(5, 5, a, g), CMwMarkerParam::Click::NotHandled);
    EXPECT_EQ(a.GetLaneRegion(1).size(), 4u);
    EXPECT_TRUE(a.GetLaneRegion(3).empty());
}
