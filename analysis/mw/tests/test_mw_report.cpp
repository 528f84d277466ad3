// The molecular-weight report of the result pane and its result grid: the
// lanes turned for the profile pane and put back through the scratch file,
// the sheets' layout, the dendrogram and band matrix drawn, the grid of each
// step.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/tests/MwTestSupport.h"
#include "analysis/tools/GridModel.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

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
    a.SetImage(nullptr, 400, 300);
    a.frame.SetBounds(400, 300);
    a.frame.rect = MwRect{30, 20, 330, 280};
    a.frame.laneCount = 3;
    a.frame.laneGap = 4;
    ASSERT_EQ(a.frame.BuildLanes(a, true, true), 1);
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
    a.step = 3;
    lanix::CMwDendroParam& master = a.secondMatching;
    master.laneSelection = {1, 1, 1};
    master.master.markerLane = 1;
    master.view = 0;
    master.lanesBeside = 0;
    master.Compute(a, true);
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

} // namespace mw_report_test
