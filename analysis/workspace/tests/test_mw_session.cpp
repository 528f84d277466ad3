// A scripted molecular-weight session in the analysis program: lanes laid on
// a synthetic gel, bands detected, marker values set, results read, the lanes
// compared (dendrogram) and matched with a master lane; saved to an analysis
// file and opened again, the analysis gives the same result grids and the
// same drawings.
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/workspace/tests/AnalysisProgramFixture.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/tools/GridModel.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

namespace mw_session_test {

using lanix::CAnalyse;
using lanix::CFormImageView;
using lanix::CGridModel;
using lanix::CImageDoc;
using lanix::CMwAnalyse;

using lanix::test::Shot;
using lanix::test::SourceDir;

void SavePicture(const QImage& image, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        image.save(QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

void PumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

constexpr int kWidth = 480, kHeight = 320;
// Four vertical lanes 110 pixels apart from x = 20; bands (rows below the
// frame's top at y = 20) of each lane: lane 1 is the marker.
const std::vector<std::vector<int>> kBands = {{40, 90, 150, 220}, {40, 150, 220}, {90, 150}, {40, 90, 150, 220}};

// A dark 12-bit gel with bright bands, 5 rows thick, inside each lane.
std::unique_ptr<CDib> SyntheticGel()
{
    auto gel = std::make_unique<CDib>();
    gel->CreateImage(0, 16, 4095, kWidth, kHeight);
    CDibOpen px(gel.get(), false);
    px.Open();
    std::vector<int32_t> row(static_cast<size_t>(kWidth));
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int v = 200;
            const int lane = (x - 20) / 110, inLane = (x - 20) % 110;
            if (x >= 20 && lane < 4 && inLane > 10 && inLane < 100)
                for (int b : kBands[size_t(lane)]) {
                    const int d = std::abs(y - 20 - b);
                    if (d <= 4)
                        v = std::max(v, 3200 - 500 * d);
                }
            row[size_t(x)] = v;
        }
        px.PutRow(0, y, kWidth, row.data());
    }
    return gel;
}

// What a drawing leaves on a picture of the given size and ground.
template <class Draw> QImage Drawn(int w, int h, uint32_t ground, Draw draw)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(ground);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    draw(dc);
    dc.SelectObject(old);
    return bitmap.m_image.copy();
}

// The overlay of an analysis on a black picture of the gel's size.
QImage Overlay(CMwAnalyse& a)
{
    return Drawn(kWidth, kHeight, 0xFF000000u,
                 [&](CDC& dc) { a.Draw(&dc, RECT{0, 0, kWidth, kHeight}, 1.0, 1.0, POINT{0, 0}); });
}

// The report of the step shown, on a white picture.
QImage Report(CMwAnalyse& a, SIZE& size)
{
    return Drawn(900, 600, 0xFFFFFFFFu, [&](CDC& dc) { size = a.DrawReport(&dc, POINT{0, 0}); });
}

std::vector<QString> Texts(const CGridModel& g)
{
    std::vector<QString> out;
    for (int r = 0; r < g.Rows(); ++r)
        for (int c = 0; c < g.Columns(); ++c)
            out.push_back(g.At(r, c).text);
    return out;
}

std::vector<QString> Grid(CMwAnalyse& a, int group, int step)
{
    a.group = uint8_t(group);
    a.step = uint8_t(step);
    CGridModel grid;
    a.FillResultGrid(nullptr, grid);
    return Texts(grid);
}

class MwSessionTest : public lanix::test::CAnalysisProgramTest
{
protected:
    // The program started in the molecular-weight analysis of the synthetic gel.
    void Start()
    {
        const std::unique_ptr<CDib> gel = SyntheticGel();
        QString path = m_dir.path() + "/gel";
        ASSERT_EQ(gel->SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        app = std::make_unique<lanix::CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-",    "-" + path, "-0", "-0", "-0", "-4095",
                            "-1",           "-PellixZorClass", "-1", "-0", "-0"};
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        PumpEvents();
    }
    CFormImageView* Pane() const
    {
        auto* s = dynamic_cast<lanix::CImageSplitter*>(frame->MDIGetActive());
        return s ? s->GetImageView() : nullptr;
    }
    void Step(int group, int step)
    {
        Pane()->SendMessage(lanix::WM_MW_STEP, WPARAM(group), LPARAM(step));
        PumpEvents();
    }

    oz::test::CServiceDoubles doubles;
};

TEST_F(MwSessionTest, ASessionSavedAndOpenedAgainGivesTheSameResultsAndDrawings)
{
    Start();
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    frame->MoveWindow(0, 0, 1400, 1000);
    PumpEvents();
    CImageDoc* doc = pane->GetDocument();
    CAnalyse* analyse = doc->GetAnalyse();
    ASSERT_EQ(analyse->type, CAnalyse::MolecularWeight);
    CMwAnalyse& mw = *analyse->mw;
    mw.workingFolder = m_dir.path();

    // Lanes: the frame over the four lanes of the gel.
    Step(1, 0);
    mw.frame.rect = lanix::MwRect{20, 20, 460, 300};
    mw.frame.laneCount = 4;
    mw.frame.laneGap = 8;
    ASSERT_EQ(mw.frame.BuildLanes(mw, true, true), 1);
    Shot(frame, "lanix_mw_session_lanes.png");

    // Band detection finds each lane's bands where the gel has them.
    Step(1, 1);
    ASSERT_EQ(mw.lanes.size(), 4u);
    for (size_t i = 0; i < kBands.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(mw.lanes[i]->bandPositions.size(), kBands[i].size());
        for (size_t b = 0; b < kBands[i].size(); ++b)
            EXPECT_NEAR(mw.lanes[i]->bandPositions[b], kBands[i][b], 2);
    }
    Shot(frame, "lanix_mw_session_bands.png");

    // Marker values on lane 1: every band gets a molecular weight.
    mw.marker.markerLane = 1;
    mw.marker.SetValues({100.0, 50.0, 25.0, 10.0});
    mw.marker.CheckAssignments(mw, true);
    Step(1, 2);
    EXPECT_EQ(mw.molecularWeightsOn, 1);
    mw.detection.showMolecularWeights = 1;
    ASSERT_EQ(mw.lanes[3]->bandValues.size(), 4u);
    EXPECT_NEAR(mw.lanes[3]->bandValues[1], 50.0, 1.0);
    EXPECT_NEAR(mw.lanes[2]->bandValues[0], 50.0, 1.0);
    Shot(frame, "lanix_mw_session_marker.png");

    // Results, the dendrogram of all lanes, the matching with lane 1.
    Step(2, 0);
    Shot(frame, "lanix_mw_session_results.png");
    Step(2, 1);
    analyse->RecomputeMatching();
    ASSERT_NE(mw.firstMatching.valid, 0);
    Shot(frame, "lanix_mw_session_dendrogram.png");
    Step(2, 2);
    analyse->RecomputeMatching();
    Shot(frame, "lanix_mw_session_matching.png");

    const std::vector<QString> results = Grid(mw, 2, 1);
    ASSERT_FALSE(results.empty());
    const std::vector<QString> similarities = Grid(mw, 2, 2);
    ASSERT_EQ(similarities.size(), 25u);   // four lanes and their heads
    const std::vector<QString> matching = Grid(mw, 2, 3);
    mw.group = 1;
    mw.step = 3;
    const QImage overlay = Overlay(mw);
    SavePicture(overlay, "lanix_mw_session_overlay.png");
    mw.group = 2;
    mw.step = 2;
    SIZE dendroSize{};
    const QImage dendrogram = Report(mw, dendroSize);
    SavePicture(dendrogram, "lanix_mw_session_dendrogram_report.png");
    EXPECT_GT(dendroSize.cx, 100);

    // Saved and opened again.
    const QString path = m_dir.path() + "/session.ANA";
    ASSERT_TRUE(doc->SaveAnalysisFile(path));
    CImageDoc back;
    ASSERT_TRUE(back.LoadAnalysisFile(path));
    ASSERT_NE(back.GetAnalyse(), nullptr);
    ASSERT_EQ(back.GetAnalyse()->type, CAnalyse::MolecularWeight);
    CMwAnalyse& reopened = *back.GetAnalyse()->mw;
    reopened.SetImage(nullptr, kWidth, kHeight);
    reopened.workingFolder = m_dir.path();
    EXPECT_EQ(Grid(reopened, 2, 1), results);
    // The similarities are not stored: the window computes them again when
    // it shows the page.
    for (int step : {2, 3}) {
        reopened.group = 2;
        reopened.step = uint8_t(step);
        back.GetAnalyse()->RecomputeMatching();
    }
    EXPECT_EQ(Grid(reopened, 2, 2), similarities);
    EXPECT_EQ(Grid(reopened, 2, 3), matching);
    reopened.group = 1;
    reopened.step = 3;
    EXPECT_TRUE(Overlay(reopened) == overlay);
    reopened.group = 2;
    reopened.step = 2;
    SIZE size{};
    EXPECT_TRUE(Report(reopened, size) == dendrogram);
    EXPECT_EQ(size.cx, dendroSize.cx);
    EXPECT_EQ(size.cy, dendroSize.cy);
}

TEST_F(MwSessionTest, TheDendrogramPageShowsTheDisplayTheBlockKeeps)
{
    Start();
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    CMwAnalyse& mw = *pane->GetDocument()->GetAnalyse()->mw;
    lanix::CFormResView* result = pane->GetResultView();
    ASSERT_NE(result, nullptr);
    struct Case
    {
        int view, beside;
        uint8_t choice;
    } cases[] = {{1, 1, 1}, {1, 0, 0}, {0, 1, 2}, {0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.view << "," << c.beside);
        mw.firstMatching.view = c.view;
        mw.firstMatching.lanesBeside = c.beside;
        Step(2, 1);
        EXPECT_EQ(result->GetDendroDisplay(), c.choice);
        Step(2, 0);
    }
}

} // namespace mw_session_test
