// The optical-density analysis: its template body in every version, the
// template files and the mouse routing.
#include "analysis/od_colony/OdAnalyse.h"

#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/od_colony/RollingBall.h"

#include "platform/ui/Wnd.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

namespace {

// A grid analysis of a 400 x 300 image with one lane.
void Prepare(COdAnalyse& o)
{
    o.SetImage(nullptr, 400, 300);
    o.SetOdMode(2);
    o.frame.SetBounds(400, 300);
    o.frame.SetRect({10, 20, 110, 220});
    o.lanes.push_back(std::make_unique<CMwLaneParam>());
    CMwLaneParam& lane = *o.lanes.back();
    lane.firstBorder = {{10, 20}, {10, 220}};
    lane.secondBorder = {{40, 20}, {40, 220}};
    lane.bandPositions = {30, 90};
    lane.spotLimits = {20, 40, 80, 100};
    lane.spotFlags = {1, 1};
    lane.profile = {1, 2, 3};
    o.group = 1;
    o.step = 2;
    o.imageFileName = QStringLiteral("Gel.TIF");
    o.reference.mode = 2;
    o.reference.referenceLanes = {1};
    o.rects.currentLane = 1;
    o.rects.grid.SetBounds(400, 300);
    o.rects.grid.SetTrackRect(RECT{10, 10, 210, 110});
    o.rects.grid.columns = 2;
    o.rects.grid.secondSize = 3;
    o.rects.grid.RebuildGrid(); // columns 61 and 161, row 61
    // Baselines applied to the image the template was stored with.
    o.background.CreateValleys(1);
    o.background.valleys[0].points = {{30, 40}, {90, 50}};
    o.background.valleys[0].applied = 1;
    o.background.CreateValleys2(1);
    o.background.linears[0].points = {{30, 20}, {30, 20}};
    o.background.linears[0].applied = 1;
}

// The template as the format lays it out; the blocks of the lane analysis
// travel in their own forms.
QByteArray Expected(COdAnalyse& o, int version)
{
    Bytes b;
    b.i32(version).i16(2);
    b.i32(400).i32(300).i32(10).i32(20).i32(110).i32(220).i16(0).i16(0).f64(1.0).f64(1.0).i32(1).i32(2).u8(0);
    b.i32(1);
    b.b += Stored([&](CArchive& ar) { o.lanes[0]->SerializeLane(ar, false); });
    b.u8(1).u8(2).i32(0);
    b.b += Stored([&](CArchive& ar) {
        o.zoom.Serialize(ar);
        o.detection.Serialize(ar);
        o.marker.Serialize(ar);
        o.rf.Serialize(ar);
        o.smiling.Serialize(ar);
        o.migration.Serialize(ar);
        o.results.Serialize(ar);
        o.firstMatching.Serialize(ar);
        o.secondMatching.Serialize(ar);
        o.background.SerializeData(ar, true);
        o.separation.Serialize(ar);
        o.reference.Serialize(ar);
        o.calibration.Serialize(ar);
    });
    // Lane shapes: version 2, current lane 1, no selection, horizontal grid,
    // not built, the grid tracker, its positions.
    b.i32(2).i32(1).i32(0).i32(1).i32(0);
    b.i32(400).i32(300).i32(10).i32(10).i32(210).i32(110).i16(0).i16(0).f64(1.0).f64(1.0);
    b.i16(1).i16(2).i16(1).i16(3).i16(0);
    b.i32(2).i16(61).i16(161).i32(1).i16(61);
    if (version >= 3)
        b.i32(2).i16(61).i16(161).i32(1).i16(61);
    if (version >= 2)
        b.str("gel.tif");
    return b.b;
}

} // namespace

TEST(OdAnalyse, BodyThroughTheLaneAnalysis)
{
    // Code that holds the analysis as a lane analysis stores and loads the
    // optical-density body: the mode and the lane shapes come along.
    COdAnalyse o;
    Prepare(o);
    CMwAnalyse& base = o;
    const QByteArray own = Stored([&](CArchive& ar) { o.Serialize(ar); });
    const QByteArray lanesOnly = Stored([&](CArchive& ar) { o.CMwAnalyse::Serialize(ar); });
    ASSERT_GT(own.size(), lanesOnly.size());
    EXPECT_EQ(Stored([&](CArchive& ar) { base.Serialize(ar); }), own);
    COdAnalyse p;
    p.SetImage(nullptr, 400, 300);
    CMwAnalyse& loadedBase = p;
    Loaded(own, [&](CArchive& ar) { loadedBase.Serialize(ar); });
    EXPECT_EQ(p.odMode, 2);
    EXPECT_EQ(Stored([&](CArchive& ar) { p.Serialize(ar); }), own);
}

TEST(OdAnalyse, TemplateBodyEveryVersion)
{
    COdAnalyse o;
    Prepare(o);
    const QByteArray v3 = Expected(o, 3);
    EXPECT_EQ(Stored([&](CArchive& ar) { EXPECT_EQ(o.SerializeTemplate(ar, 0), 1); }), v3);
    EXPECT_EQ(o.parametersRead, 1);

    // Older versions rebuild the grid and its lanes from the image.
    auto image = mwtest::MakeImage(400, 300, 8, [](int x, int y) { return (x + y) % 200; });
    for (int version : {3, 2, 1}) {
        COdAnalyse p;
        p.SetImage(image.get(), 400, 300);
        p.group = 2;
        int result = -1;
        Loaded(Expected(o, version), [&](CArchive& ar) { result = p.SerializeTemplate(ar, 0); });
        ASSERT_EQ(result, 1) << version;
        EXPECT_EQ(p.odMode, 2);
        EXPECT_EQ(p.templateGroup, 1);
        EXPECT_EQ(p.templateStep, 2);
        EXPECT_EQ(p.group, 2); // the live step stays
        ASSERT_EQ(p.lanes.size(), 1u);
        // The spot data goes to the template copies; the live lane loses its
        // band marks, values and profile.
        ASSERT_EQ(p.templateLanes.size(), 1u);
        EXPECT_EQ(p.templateLanes[0]->spotLimits, (std::vector<uint16_t>{20, 40, 80, 100}));
        EXPECT_EQ(p.templateLanes[0]->bandPositions, (std::vector<uint16_t>{30, 90}));
        if (version == 3) {
            EXPECT_TRUE(p.lanes[0]->profile.empty());
        } else
            EXPECT_EQ(p.lanes[0]->firstBorder, (std::vector<MwPoint>{{10, 60}, {210, 60}}));
        EXPECT_EQ(p.rects.grid.columnPositions, (std::vector<uint16_t>{61, 161}));
        EXPECT_EQ(p.templateImageName, version >= 2 ? QStringLiteral("gel.tif") : QString());
        // Ball size: half the lane's smaller side.
        EXPECT_EQ(p.background.rollingBall.ballSize, 15);
        // The baselines are kept but count as not applied to this image.
        ASSERT_EQ(p.background.valleys.size(), 1u);
        EXPECT_EQ(p.background.valleys[0].points, o.background.valleys[0].points);
        EXPECT_EQ(p.background.valleys[0].applied, 0);
        EXPECT_EQ(p.background.linears[0].applied, 0);
        EXPECT_FALSE(p.background.HasValleys());
    }

    // Refused: a frame or lanes beyond a smaller image, a hostile lane count,
    // a short file.
    COdAnalyse small;
    small.SetImage(nullptr, 100, 300);
    int result = -1;
    Loaded(v3, [&](CArchive& ar) { result = small.SerializeTemplate(ar, 0); });
    EXPECT_EQ(result, 0);
    QByteArray hostile = v3;
    hostile.replace(6 + 53, 4, Bytes().i32(0x7fffffff).b);
    QByteArray shortFile = v3.left(v3.size() - 5);
    for (const QByteArray& bad : {hostile, shortFile}) {
        COdAnalyse p;
        p.SetImage(nullptr, 400, 300);
        Loaded(bad, [&](CArchive& ar) { result = p.SerializeTemplate(ar, 0); });
        EXPECT_EQ(result, 0);
    }
}

TEST(OdAnalyse, TemplateFilesAndModes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        COdAnalyse o;
        Prepare(o);
        o.workingFolder = dir.path();
        EXPECT_EQ(o.templateName, QStringLiteral("od_template_auto.ar"));
        o.SetOdMode(7); // stored, the name stays
        EXPECT_EQ(o.odMode, 7);
        EXPECT_EQ(o.templateName, QStringLiteral("od_template_auto.ar"));
        o.SetOdMode(2);
    } // saved on destruction
    ASSERT_TRUE(QFileInfo::exists(dir.filePath("od_template_auto.ar")));
    EXPECT_EQ(COdAnalyse().ReadWriteTemplateFile(dir.filePath("missing.ar"), true, 0), 0);

    // The same image: loaded, results kept.
    COdAnalyse same;
    same.SetImage(nullptr, 400, 300);
    same.SetOdMode(2);
    same.workingFolder = dir.path();
    same.imageFileName = QStringLiteral("gel.tif");
    int32_t loaded = 0;
    same.LoadTemplate(loaded, false);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(same.rects.grid.GetRect(), CRect(10, 10, 210, 110));
    EXPECT_EQ(same.reference.mode, 2);
    EXPECT_EQ(same.reference.referenceLanes, (std::vector<uint16_t>{1}));
    // Loaded already: nothing happens unless forced.
    same.reference.mode = 3;
    same.LoadTemplate(loaded, false);
    EXPECT_EQ(same.reference.mode, 3);
    same.templateName = QStringLiteral("mw_template.ar"); // no save on destruction

    // Another image: the quantification results are reset.
    COdAnalyse other;
    other.SetImage(nullptr, 400, 300);
    other.SetOdMode(2);
    other.workingFolder = dir.path();
    other.imageFileName = QStringLiteral("other.tif");
    loaded = 0;
    other.LoadTemplate(loaded, false);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(other.reference.mode, 1);
    EXPECT_TRUE(other.reference.referenceLanes.empty());
    other.workingFolder.clear();

    // An image too small for the template: refused, empty, with a default plate
    // from (10, 10) to half the image.
    COdAnalyse small;
    small.SetImage(nullptr, 100, 80);
    small.SetOdMode(2);
    small.workingFolder = dir.path();
    loaded = 0;
    small.LoadTemplate(loaded, false);
    EXPECT_EQ(loaded, 0);
    EXPECT_TRUE(small.lanes.empty());
    EXPECT_TRUE(small.templateLanes.empty());
    EXPECT_EQ(small.rects.grid.GetRect(), CRect(10, 10, 50, 40));
    EXPECT_EQ(small.rects.grid.rows, 1);
    EXPECT_EQ(small.rects.grid.columns, 2);
    small.workingFolder.clear(); // nothing to save
    small.SetOdMode(0);
}

TEST(OdAnalyse, MouseRouting)
{
    COdAnalyse o;
    o.SetImage(nullptr, 400, 300);
    o.SetOdMode(1);
    o.group = 1;
    o.step = 1;
    // Drawing an outline: clicks add points, moves set the rubber line's end.
    o.rects.freeFormPoints = {{10, 10}};
    EXPECT_EQ(o.OnLButtonDown(50, 12), 0);
    EXPECT_EQ(o.rects.freeFormPoints.size(), 2u);
    EXPECT_EQ(o.dragFlag, 1);
    EXPECT_EQ(o.OnMouseMove(70, 30), 1);
    EXPECT_EQ(o.lastMouse, (MwPoint{70, 30}));
    EXPECT_EQ(o.OnLButtonUp(70, 30), 0);
    EXPECT_EQ(o.dragFlag, 0);
    o.rects.freeFormPoints.push_back({90, 60});
    ASSERT_TRUE(o.rects.CloseFreeForm(o, o.odMode));

    // Spot picking: a hit reports lane and spot, a miss (0, 0); the current
    // lane stays.
    o.SetOdMode(0);
    o.rects.AddDefaultLane(o, 0); // lane 2: x 20..50, y 20..220
    o.lanes[1]->spotLimits = {0, 40, 50, 90};
    o.rects.currentLane = 1;
    o.group = 2;
    o.step = 2;
    o.SetSpotPicking(1);
    int lane = -1, spot = -1;
    ASSERT_TRUE(o.HitTestSpot(30, 85, lane, spot));
    EXPECT_EQ(lane, 2);
    EXPECT_EQ(spot, 2);
    EXPECT_EQ(o.rects.currentLane, 1);
    EXPECT_EQ(o.OnLButtonDown(30, 25), 0);
    EXPECT_EQ(o.lastSpotHit, (MwPoint{2, 1}));
    EXPECT_EQ(o.OnLButtonDown(300, 250), 0);
    EXPECT_EQ(o.lastSpotHit, (MwPoint{0, 0}));
    EXPECT_FALSE(o.HitTestSpot(300, 250, lane, spot));
    // Outside its step the routing takes nothing.
    o.SetSpotPicking(0);
    o.lastSpotHit = {5, 5};
    EXPECT_EQ(o.OnLButtonDown(30, 25), 0);
    EXPECT_EQ(o.lastSpotHit, (MwPoint{5, 5}));
    EXPECT_EQ(o.OnMouseMove(30, 25), 0);

    // Dragging a rectangle lane by its body moves it with the frame, by a
    // handle resizes it; the tracker holds the view's mouse capture.
    CWnd view;
    ASSERT_TRUE(view.CreateEx(0, QStringLiteral("OdLaneHost"), QString(), WS_POPUP, 0, 0, 100, 100, nullptr, 0));
    o.group = 1;
    o.step = 1;
    EXPECT_EQ(o.OnLButtonDown(&view, 30, 100), 1);
    EXPECT_EQ(o.rects.currentLane, 2);
    EXPECT_EQ(CWnd::GetCapture(), &view);
    EXPECT_EQ(o.OnMouseMove(&view, 35, 110), 1);
    EXPECT_EQ(o.frame.rect, (MwRect{25, 30, 55, 230})); // the view follows the drag
    EXPECT_EQ(o.OnLButtonUp(&view, 35, 110), 1);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(o.lanes[1]->firstBorder, (std::vector<MwPoint>{{25, 30}, {25, 230}}));
    EXPECT_EQ(o.background.rollingBall.ballSize, 0);
    // The bottom-right handle.
    EXPECT_EQ(o.OnLButtonDown(&view, 55, 230), 1);
    EXPECT_EQ(o.OnMouseMove(&view, 65, 240), 1);
    EXPECT_EQ(o.OnLButtonUp(&view, 65, 240), 1);
    EXPECT_EQ(o.lanes[1]->firstBorder, (std::vector<MwPoint>{{25, 30}, {25, 240}}));
    EXPECT_EQ(o.lanes[1]->secondBorder, (std::vector<MwPoint>{{65, 30}, {65, 240}}));
    // A click without a move changes nothing; a press beside every lane
    // starts no drag.
    EXPECT_EQ(o.OnLButtonDown(&view, 45, 150), 1);
    EXPECT_EQ(o.OnLButtonUp(&view, 45, 150), 0);
    EXPECT_EQ(o.OnLButtonDown(&view, 300, 280), 0);
    EXPECT_EQ(o.OnMouseMove(&view, 310, 290), 0);
    EXPECT_EQ(o.OnLButtonUp(&view, 310, 290), 0);
    EXPECT_EQ(o.lanes[1]->secondBorder, (std::vector<MwPoint>{{65, 30}, {65, 240}}));
    view.DestroyWindow();
    EXPECT_TRUE(o.LanesInsideImage());
    o.lanes[1]->secondBorder[1].y = 301;
    EXPECT_FALSE(o.LanesInsideImage());
}

TEST(OdAnalyse, RunningTheTemplate)
{
    COdAnalyse o;
    Prepare(o);
    const QByteArray bytes = Stored([&](CArchive& ar) { o.SerializeTemplate(ar, 0); });
    COdAnalyse p;
    p.SetImage(nullptr, 400, 300);
    Loaded(bytes, [&](CArchive& ar) { ASSERT_EQ(p.SerializeTemplate(ar, 0), 1); });
    p.lanes.push_back(std::make_unique<CMwLaneParam>()); // a lane without a copy
    p.lanes[1]->spotLimits = {1, 2};
    p.lanes[0]->spotLimits.clear();
    p.group = 2;
    p.step = 0;
    p.RestoreTemplateState();
    EXPECT_EQ(p.group, 1);
    EXPECT_EQ(p.step, 2);
    EXPECT_EQ(p.lanes[0]->spotLimits, (std::vector<uint16_t>{20, 40, 80, 100}));
    EXPECT_EQ(p.lanes[0]->bandPositions, (std::vector<uint16_t>{30, 90}));
    EXPECT_EQ(p.lanes[1]->spotLimits, (std::vector<uint16_t>{1, 2}));
    // Without a template read nothing is restored.
    COdAnalyse q;
    q.group = 2;
    q.RestoreTemplateState();
    EXPECT_EQ(q.group, 2);
    p.SetOdMode(0);
    q.SetOdMode(0);
}
