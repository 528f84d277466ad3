// The molecular-weight report of the result pane and its result grid: the
// lanes turned for the profile pane and put back through the scratch file,
// the sheets' layout, the dendrogram and band matrix drawn, the grid of each
// step.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwMatching.h"
#include "analysis/mw/MwPens.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/tools/GridModel.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace mw_report_test {

using lanix::CGridModel;
using lanix::CMwAnalyse;
using lanix::MwPoint;
using lanix::MwRect;

// Three vertical lanes of a 400 x 300 gel, bands in each.
void LayLanes(CMwAnalyse& a, const QString& folder)
{
    a.workingFolder = folder;
    a.frame.laneGap = 4;
    ASSERT_TRUE(mwtest::LayFrameLanes(a, MwRect{30, 20, 330, 280}, 3));
    for (size_t i = 0; i < a.lanes.size(); ++i) {
        a.lanes[i]->bandPositions = {uint16_t(40 + 10 * i), 120, 200};
        a.lanes[i]->name = QStringLiteral("L%1").arg(i + 1);
    }
}

std::vector<std::vector<MwPoint>> Borders(const CMwAnalyse& a)
{
    std::vector<std::vector<MwPoint>> out;
    for (const auto& lane : a.lanes) {
        out.push_back(lane->firstBorder);
        out.push_back(lane->secondBorder);
    }
    return out;
}

// A white picture with a memory context drawing into it.
struct Picture
{
    Picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(0xFFFFFFFFu);
        bitmap.Attach(image);
        dc.CreateCompatibleDC(nullptr);
        old = dc.SelectObject(&bitmap);
    }
    ~Picture() { dc.SelectObject(old); }
    void Fill(COLORREF colour) { dc.FillSolidRect(0, 0, bitmap.m_image.width(), bitmap.m_image.height(), colour); }
    void Save(const char* name)
    {
        if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
            bitmap.m_image.save(QString::fromUtf8(folder) + QLatin1Char('/') + QLatin1String(name));
    }
    int Count(COLORREF colour, const MwRect& r)
    {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += dc.GetPixel(x, y) == colour ? 1 : 0;
        return n;
    }
    CBitmap bitmap;
    CDC dc;
    CBitmap* old = nullptr;
};

TEST(MwReport, TurnedLanesComeBackFromTheScratchFileWithTheirOwnData)
{
    QTemporaryDir dir;
    CMwAnalyse a;
    LayLanes(a, dir.path());
    const auto before = Borders(a);
    const MwRect frame = a.frame.rect;

    ASSERT_EQ(a.SaveLaneBorders(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("ANA_MW_PROFILE.tmp")));
    a.TransposeLanes();
    EXPECT_EQ(a.frame.rect, (MwRect{frame.top, frame.left, frame.bottom, frame.right}));
    EXPECT_EQ(a.lanes[1]->firstBorder[0], (MwPoint{before[2][0].y, before[2][0].x}));
    // The lanes' other data is theirs while turned, and stays.
    a.lanes[0]->bandPositions = {77};
    a.lanes[2]->name = QStringLiteral("renamed");
    ASSERT_EQ(a.RestoreLaneBorders(), 1);
    EXPECT_EQ(Borders(a), before);
    EXPECT_EQ(a.frame.rect, frame);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{77}));
    EXPECT_EQ(a.lanes[2]->name, QStringLiteral("renamed"));

    // A lane added since keeps its points; a missing or damaged file changes nothing.
    ASSERT_EQ(a.SaveLaneBorders(), 1);
    a.lanes.push_back(std::make_unique<lanix::CMwLaneParam>());
    a.lanes.back()->firstBorder = {{1, 2}, {1, 9}};
    a.TransposeLanes();
    ASSERT_EQ(a.RestoreLaneBorders(), 1);
    EXPECT_EQ(a.lanes.back()->firstBorder, (std::vector<MwPoint>{{2, 1}, {9, 1}}));
    a.lanes.pop_back();

    QFile cut(dir.filePath("ANA_MW_PROFILE.tmp"));
    ASSERT_TRUE(cut.open(QIODevice::ReadWrite));
    ASSERT_TRUE(cut.resize(40));
    cut.close();
    a.TransposeLanes();
    const auto turned = Borders(a);
    EXPECT_EQ(a.RestoreLaneBorders(), 0);
    EXPECT_EQ(Borders(a), turned);
    QFile::remove(dir.filePath("ANA_MW_PROFILE.tmp"));
    EXPECT_EQ(a.RestoreLaneBorders(), 0);
}

TEST(MwReport, ProfileSheetsFollowThePaneAndLeaveTheLanesAsTheyWere)
{
    mwtest::InstallTexts();
    QTemporaryDir dir;
    CMwAnalyse a;
    LayLanes(a, dir.path());
    a.group = 1;
    a.step = 2;
    a.detection.paneLanes = {1, 3};
    const auto before = Borders(a);
    Picture p(600, 400);
    for (int pane : {0, 1}) {
        SCOPED_TRACE(pane);
        a.detection.paneHorizontal = pane;
        a.current = a.lanes[1].get();
        const SIZE size = a.DrawReport(&p.dc, POINT{0, 0});
        // One rectangle for each lane shown, laid one after the other across the pane.
        ASSERT_EQ(a.detection.paneRects.size(), 2u);
        const MwRect& r1 = a.detection.paneRects[0];
        const MwRect& r3 = a.detection.paneRects[1];
        if (pane) {
            EXPECT_GT(r3.top, r1.bottom);
            EXPECT_GT(size.cy, r3.bottom);
        } else {
            EXPECT_GT(r3.left, r1.right);
            EXPECT_GT(size.cx, r3.right);
        }
        EXPECT_EQ(Borders(a), before);
        EXPECT_EQ(a.frame.horizontal, 0);
        EXPECT_EQ(a.current, a.lanes[1].get());
        EXPECT_EQ(a.detection.paneSize, (MwPoint{int(size.cx), int(size.cy)}));
        p.Save(pane ? "mw_report_sheets_horizontal.png" : "mw_report_sheets_vertical.png");
    }
}

TEST(MwReport, MatchingDrawingsAndTheirSizes)
{
    mwtest::InstallTexts();
    QTemporaryDir dir;
    CMwAnalyse a;
    LayLanes(a, dir.path());
    a.rf.originLine = 0;
    a.rf.frontLine = 1000;
    a.rf.originValue = 0;
    a.rf.frontValue = 1000;
    a.group = 2;
    Picture p(900, 500);

    // No drawing: the least size, and 10 more for the matching with a master.
    a.step = 3;
    SIZE size = a.DrawReport(&p.dc, POINT{0, 0});
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 11);

    // The dendrogram of the three lanes on its white frame.
    a.step = 2;
    a.firstMatching.laneSelection = {1, 1, 1};
    a.firstMatching.lanesBeside = 0;
    a.firstMatching.Compute(a, false);
    ASSERT_NE(a.firstMatching.valid, 0);
    size = a.DrawReport(&p.dc, POINT{0, 0});
    EXPECT_EQ(MwPoint(size.cx, size.cy), a.firstMatching.dendrogram.extent);
    const int* L = a.firstMatching.dendrogram.layout;
    // Frame from x = 50, its top at y = 50 + 25; the tree is drawn in black inside it.
    EXPECT_EQ(p.dc.GetPixel(50 + 5, 50 + 25 + 3), RGB(255, 255, 255));
    EXPECT_EQ(p.dc.GetPixel(50, 50 + 40), RGB(0, 0, 0));
    EXPECT_GT(p.Count(RGB(0, 0, 0), MwRect{L[7], L[4], L[12] + 1, L[6]}), 20);
    p.Save("mw_report_dendrogram.png");

    // The band matrix of the matching with master lane 1: grey strips with
    // the matched bands in their own colour.
    Picture m(900, 500);
    lanix::CMwDendroParam& master = mwtest::ComputeBandMatrix(a);
    size = a.DrawReport(&m.dc, POINT{0, 0});
    const lanix::MatchingDrawing layout =
        master.Layout(a, 50, 50, a.textMetrics.tmHeight, a.textMetrics.tmAveCharWidth, a.textMetrics.tmHeight);
    ASSERT_EQ(layout.strips.size(), 3u);
    EXPECT_EQ(MwPoint(size.cx, size.cy - 10), layout.size);
    const MwRect s = layout.strips[1].rect;
    EXPECT_GT(m.Count(RGB(96, 96, 96), s), s.Width() * s.Height() / 2);
    EXPECT_EQ(m.dc.GetPixel(s.left - 1, s.top + 5), RGB(255, 255, 255));   // only the master strip has a red ring
    EXPECT_EQ(m.dc.GetPixel(layout.strips[0].rect.left - 1, layout.strips[0].rect.top + 5), RGB(255, 0, 0));
    m.Save("mw_report_band_matrix.png");
}

TEST(MwReport, LaneStripsBesideTheDendrogramComeFromTheImageGiven)
{
    mwtest::InstallTexts();
    QTemporaryDir dir;
    CMwAnalyse a;
    a.workingFolder = dir.path();
    // Three horizontal lanes of a mid-grey gel.
    const std::unique_ptr<CDib> gel = mwtest::MakeImage(400, 300, 8, [](int, int) { return 128; });
    ASSERT_NE(gel, nullptr);
    gel->RebuildDisplay(false, false);
    a.SetImage(nullptr, 400, 300);
    a.frame.SetBounds(400, 300);
    a.frame.rect = MwRect{20, 30, 380, 270};
    a.frame.horizontal = 1;
    a.frame.laneCount = 3;
    ASSERT_EQ(a.frame.BuildLanes(a, true, true), 1);
    for (size_t i = 0; i < a.lanes.size(); ++i)
        a.lanes[i]->bandPositions = {uint16_t(40 + 10 * i), 120, 200};
    a.rf.frontLine = 1000;
    a.rf.frontValue = 1000;
    a.group = 2;
    a.step = 2;
    a.firstMatching.laneSelection = {1, 1, 1};
    a.firstMatching.lanesBeside = 1;
    a.firstMatching.Compute(a, false);
    ASSERT_NE(a.firstMatching.valid, 0);
    Picture without(900, 500), with(900, 500);
    a.DrawReport(&without.dc, POINT{0, 0});
    a.reportImage = gel.get();
    a.DrawReport(&with.dc, POINT{0, 0});
    a.reportImage = nullptr;
    const lanix::MatchingDrawing layout = a.firstMatching.Layout(a, 20, 50, a.textMetrics.tmHeight,
                                                                 a.textMetrics.tmAveCharWidth, a.textMetrics.tmHeight);
    ASSERT_EQ(layout.strips.size(), 3u);
    const MwRect s = layout.strips[0].rect;
    const MwRect inside{s.left + 2, s.top + 2, s.right - 2, s.bottom - 2};
    const int area = inside.Width() * inside.Height();
    EXPECT_EQ(without.Count(RGB(255, 255, 255), inside), area);
    EXPECT_EQ(with.Count(RGB(128, 128, 128), inside), area);
    with.Save("mw_report_dendrogram_strips.png");
}

// The dendrogram's scale: each end label keeps a blank between itself and
// its neighbour ("100%" used to run into "90%"), with and without the lane
// strips, in homology and distance display.
TEST(MwReport, DendrogramScaleLabelsAreKeptApart)
{
    mwtest::InstallTexts();
    QTemporaryDir dir;
    CMwAnalyse a;
    LayLanes(a, dir.path());
    a.rf.frontLine = 1000;
    a.rf.frontValue = 1000;
    a.group = 2;
    a.step = 2;
    a.firstMatching.laneSelection = {1, 1, 1};
    a.firstMatching.Compute(a, false);
    ASSERT_NE(a.firstMatching.valid, 0);
    CFont font;
    lanix::MakeMwLabelFont(font, 0);
    for (const uint8_t beside : {0, 1})
        for (const uint8_t distance : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "beside " << int(beside) << " distance " << int(distance));
            a.firstMatching.lanesBeside = beside;
            a.firstMatching.distanceDisplay = distance;
            Picture p(1000, 400);
            a.DrawReport(&p.dc, POINT{0, 0});
            CFont* old = p.dc.SelectObject(&font);
            const int blank = int(p.dc.GetTextExtent(QStringLiteral(" ")).cx);
            const TEXTMETRIC tm = a.textMetrics;
            const lanix::DendroDrawing d = a.firstMatching.dendrogram.Layout(beside ? 20 : 50, 50, tm.tmHeight,
                                                                             tm.tmAveCharWidth, tm.tmHeight,
                                                                             beside != 0, &a);
            ASSERT_EQ(d.scaleLabels.size(), 11u);
            const std::vector<lanix::DendroDrawing::Text> drawn = lanix::CKDDendro::SpacedScaleLabels(&p.dc, d);
            ASSERT_EQ(drawn.size(), d.scaleLabels.size());
            std::vector<int> ends;
            for (const auto& t : drawn)
                ends.push_back(t.at.x + int(p.dc.GetTextExtent(t.text).cx));
            p.dc.SelectObject(old);
            const int top = drawn[0].at.y, bottom = top + tm.tmHeight;
            for (size_t k = 0; k < drawn.size(); ++k) {
                SCOPED_TRACE(drawn[k].text.toStdString());
                EXPECT_EQ(drawn[k].text, d.scaleLabels[k].text);
                EXPECT_GT(drawn[k].at.x, d.frame.left);
                EXPECT_LT(ends[k], d.frame.right);
                if (k > 1 && k + 2 < drawn.size()) {
                    EXPECT_EQ(drawn[k].at.x, d.scaleLabels[k].at.x) << "the inner labels stay where they are laid";
                }
                if (k + 1 < drawn.size()) {
                    EXPECT_LE(ends[k] + blank, drawn[k + 1].at.x);
                }
                // Each label is drawn where it is said to be, with nothing in
                // the blank after it.
                EXPECT_LT(p.Count(RGB(255, 255, 255), MwRect{drawn[k].at.x, top, ends[k], bottom}),
                          (ends[k] - drawn[k].at.x) * tm.tmHeight);
                const int clear = std::min(ends[k] + blank, d.frame.right);
                EXPECT_EQ(p.Count(RGB(255, 255, 255), MwRect{ends[k], top, clear, bottom}),
                          (clear - ends[k]) * tm.tmHeight);
            }
            p.Save(beside ? "mw_report_dendrogram_scale_beside.png" : "mw_report_dendrogram_scale.png");
        }
}

TEST(MwReport, ResultGridOfEachStep)
{
    mwtest::InstallTexts();
    QTemporaryDir dir;
    CMwAnalyse a;
    LayLanes(a, dir.path());
    a.firstMatching.laneSelection = {1, 1, 1};
    a.firstMatching.Compute(a, false);
    a.results.laneFlags = {1, 1, 1};
    Picture p(10, 10);
    struct Case
    {
        int group, step;
        bool filled;
    } cases[] = {{1, 1, false}, {1, 2, false}, {2, 1, true}, {2, 2, true}, {2, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.group << "," << c.step);
        a.group = uint8_t(c.group);
        a.step = uint8_t(c.step);
        CGridModel grid;
        const SIZE size = a.FillResultGrid(&p.dc, grid);
        EXPECT_EQ(size.cx, 1);
        EXPECT_EQ(size.cy, 1);
        EXPECT_EQ(grid.Rows() > 0, c.filled);
    }
    // The similarity grid is the first block's on the dendrogram page.
    a.group = 2;
    a.step = 2;
    CGridModel grid;
    a.FillResultGrid(nullptr, grid);
    EXPECT_EQ(grid.Rows(), 4);
}

// The marker page: the profile sheet of the marker lane, the value boxes
// joined to their bands and the calibration graph, each where the marker's
// mouse handling looks for them.
TEST(MwReport, MarkerPageDrawsTheValueBoxesAndTheCalibrationGraphAtTheirPlaces)
{
    mwtest::InstallTexts();
    const std::unique_ptr<CDib> gel = mwtest::MakeImage(400, 300, 8, [](int, int) { return 128; });
    ASSERT_NE(gel, nullptr);
    gel->RebuildDisplay(false, false);
    const COLORREF dark = RGB(18, 18, 18), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    lanix::MwPens pens;
    const COLORREF evenPen = pens[11].GetLogPen().lopnColor, oddPen = pens[12].GetLogPen().lopnColor;
    const COLORREF bandPen = pens[6].GetLogPen().lopnColor, crossPen = pens[1].GetLogPen().lopnColor;
    const COLORREF assignedText = RGB(137, 195, 215), freeText = RGB(255, 128, 0), pickedText = RGB(255, 127, 1);
    const std::vector<uint16_t> bands{10, 40, 70, 100};

    for (const bool horizontal : {false, true}) {
        SCOPED_TRACE(horizontal ? "horizontal lanes" : "vertical lanes");
        QTemporaryDir dir;
        CMwAnalyse a;
        a.workingFolder = dir.path();
        ASSERT_TRUE(mwtest::LayFrameLanes(a, horizontal ? MwRect{20, 30, 380, 190} : MwRect{30, 20, 330, 280}, 3,
                                          horizontal));
        a.reportImage = gel.get();
        a.lanes[0]->bandPositions = bands;
        a.group = 1;
        a.step = 3;
        a.marker.markerLane = 1;
        a.marker.SetValues({200, 100, 50, 25, 12});
        a.marker.CheckAssignments(a, true);
        ASSERT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{1, 2, 3, 4, 0}));

        Picture p(900, 700);
        p.Fill(dark);
        const SIZE size = a.DrawReport(&p.dc, POINT{0, 0});
        const TEXTMETRIC tm = a.textMetrics;
        const int H = tm.tmHeight, W = tm.tmAveCharWidth, line = H + tm.tmExternalLeading;
        const lanix::CMwMarkerParam::DisplayGeometry g = lanix::CMwMarkerParam::GeometryOf(a);
        const int ox = g.ox, oy = g.oy, lw = g.laneWidth, lh = g.laneHeight;
        ASSERT_GT(lw, 0);
        ASSERT_GT(lh, 0);
        p.Save(horizontal ? "mw_report_marker_horizontal.png" : "mw_report_marker_vertical.png");

        // The value boxes: a row above horizontal lanes, a column right of vertical ones.
        const MwRect first = horizontal ? MwRect{ox, oy - 2 * (5 + 6 * H) + 1, ox + W + 4, oy + 12 * H - 2 * (5 + 6 * H)}
                                        : MwRect{ox + lw + 188, oy, ox + lw + 188 + 15 * W, oy + H};
        EXPECT_EQ(a.marker.firstBox, first);
        EXPECT_GE(first.top, 0) << "the boxes stay inside the report";
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const MwRect box = horizontal ? MwRect{first.left + k * (W + 14), first.top, first.right + k * (W + 14), first.bottom}
                                          : MwRect{first.left, first.top + k * (H + 3) - 1, first.right,
                                                   first.top + k * (H + 3) + H + 1};
            // The outlines take the two pens in turn.
            EXPECT_EQ(p.dc.GetPixel(box.left, box.top + 4), k % 2 == 0 ? evenPen : oddPen);
            const MwRect inside{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
            EXPECT_EQ(p.Count(assignedText, inside) > 0, k < 4);
            EXPECT_EQ(p.Count(freeText, inside) > 0, k == 4);
            // An assigned value is joined to its band.
            const MwRect joint = horizontal ? MwRect{(box.left + box.right) / 2 - 1, box.bottom, (box.left + box.right) / 2 + 2, box.bottom + 3}
                                            : MwRect{box.left - 4, box.top + H / 2 - 2, box.left, box.top + H / 2 + 4};
            EXPECT_EQ(p.Count(k % 2 == 0 ? evenPen : oddPen, joint) > 0, k < 4);
        }
        // The marker lane's strip, its band lines where the band hit test looks.
        for (int q : bands) {
            const int x = horizontal ? ox + q : ox + 128 + lw / 2;
            const int y = horizontal ? oy + lh / 2 : oy + q;
            EXPECT_EQ(p.dc.GetPixel(x, y), bandPen) << q;
            EXPECT_EQ(p.dc.GetPixel(horizontal ? x + 3 : x, horizontal ? y : y + 3), RGB(128, 128, 128)) << q;
        }

        // The calibration graph: white in its outline, the curve in black, a
        // cross at every marker point, the texts below it.
        const MwRect graph = horizontal ? MwRect{ox, oy + lh + 134, ox + lw, oy + lh + 235} : MwRect{ox - 110, oy, ox - 6, oy + lh};
        EXPECT_GE(graph.left, 0);
        EXPECT_EQ(p.dc.GetPixel(graph.left, graph.bottom - 3), black);
        EXPECT_EQ(p.dc.GetPixel(graph.left - 2, graph.bottom - 3), dark);
        EXPECT_EQ(p.dc.GetPixel(graph.right - 1, graph.bottom - 5), black);
        EXPECT_EQ(p.dc.GetPixel(graph.right - 10, graph.bottom - 5), white);
        const double scale = 200 + 10 * 100 / 30.0;   // the front line at position 0
        auto plotted = [&](double position, double value) {
            if (horizontal)
                return CPoint(ox + int(std::lround(position)), graph.bottom - 2 - int(std::lround(value / scale * 98)));
            return CPoint(ox - 109 + int(std::lround(value / scale * 100)), oy + int(std::lround(position)));
        };
        const double x4[4] = {10, 40, 70, 100}, y4[4] = {200, 100, 50, 25};
        for (int i = 0; i < 4; ++i) {
            const CPoint c = plotted(x4[i], y4[i]);
            EXPECT_EQ(p.dc.GetPixel(c.x + 3, c.y + 3), crossPen) << i;
            EXPECT_EQ(p.dc.GetPixel(c.x - 3, c.y + 3), crossPen) << i;
        }
        auto near = [&](const CPoint& c) { return p.Count(black, MwRect{c.x - 1, c.y - 1, c.x + 2, c.y + 2}); };
        EXPECT_GT(near(plotted(55, lanix::CMwMarkerParam::SplineValue(x4, y4, 2, 55))), 0);
        EXPECT_GT(near(plotted(3, 200 + 7 * 100 / 30.0)), 0);
        EXPECT_GT(near(plotted(120, 25 - 20 * 25 / 30.0)), 0);   // the rear line down to 0 at 130
        EXPECT_EQ(near(plotted(140, 3)), 0);
        const MwRect texts{graph.left, graph.bottom + 15, graph.left + 300, graph.bottom + 15 + 3 * line + H};
        EXPECT_GT(p.Count(assignedText, texts), 0);
        EXPECT_GE(size.cx, horizontal ? graph.right : first.right);
        EXPECT_GE(size.cy, horizontal ? graph.top + 162 : oy + lh);
        const int lastLine = graph.bottom + 15 + (horizontal ? line + 15 : 3 * line) + H;
        EXPECT_GE(size.cy, lastLine) << "the texts are inside the report's extent";

        // Manual assignment on the drawing: the picked value shows in its own
        // colour, and a click on its band on the strip gives it the band.
        a.marker.assignmentMode = 1;
        a.marker.CheckAssignments(a, true);
        Picture m(900, 700);
        m.Fill(dark);
        a.DrawReport(&m.dc, POINT{0, 0});
        const MwRect second = a.marker.ValueBox(g, 1);
        EXPECT_EQ(a.OnLButtonDownProfile(second.left + 2, second.top + 2), 1);
        EXPECT_EQ(a.marker.selectedValue, 2);
        a.DrawReport(&m.dc, POINT{0, 0});
        EXPECT_GT(m.Count(pickedText, MwRect{second.left + 1, second.top, second.right - 1, second.bottom - 1}), 0);
        EXPECT_EQ(a.OnLButtonDownProfile(horizontal ? ox + 40 : ox + 128 + lw / 2, horizontal ? oy + lh / 2 : oy + 40), 1);
        EXPECT_EQ(a.marker.bandOfValue, (std::vector<int32_t>{0, 2, 0, 0, 0}));

        // With fewer than four points only the empty graph; without a marker lane nothing.
        Picture few(900, 700);
        few.Fill(dark);
        a.marker.SetValues({200, 100, 50});
        a.marker.assignmentMode = 0;
        a.marker.CheckAssignments(a, true);
        a.DrawReport(&few.dc, POINT{0, 0});
        few.Save(horizontal ? "mw_report_marker_few_h.png" : "mw_report_marker_few_v.png");
        const lanix::CMwMarkerParam::DisplayGeometry f = lanix::CMwMarkerParam::GeometryOf(a);
        const MwRect empty = horizontal ? MwRect{f.ox, f.oy + lh + 134, f.ox + lw, f.oy + lh + 235}
                                        : MwRect{f.ox - 110, f.oy, f.ox - 6, f.oy + lh};
        const MwRect inner{empty.left + 1, empty.top + 1, empty.right - 2, empty.bottom - 1};
        EXPECT_EQ(few.Count(white, inner), inner.Width() * inner.Height());
        EXPECT_EQ(few.Count(assignedText, MwRect{empty.left, empty.bottom + 15, empty.left + 300, empty.bottom + 15 + 3 * line + H}), 0);
        a.marker.markerLane = 9;
        EXPECT_EQ(a.marker.DrawMarkerValues(&few.dc, a, 0, 0, &pens[12], &pens[11], tm), (MwPoint{0, 0}));
        EXPECT_EQ(a.marker.DrawCalibrationCurve(&few.dc, a, 0, 0, &pens[1], tm), (MwPoint{0, 0}));
        a.marker.markerLane = 1;
        a.marker.SetValues({});
        EXPECT_EQ(a.marker.DrawMarkerValues(&few.dc, a, 0, 0, &pens[12], &pens[11], tm), (MwPoint{0, 0}));
        a.reportImage = nullptr;
    }
}

} // namespace mw_report_test
