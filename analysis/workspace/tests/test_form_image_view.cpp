// The analysis image pane: where the image control goes in the pane, which
// steps the panel may open, what each step notice of the five panel kinds
// does to the analysis and the frame, the words of the pane's commands and
// the audit record of every step move.
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgSelGreyLevel.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/workspace/tests/AnalysisProgramFixture.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AnalyseAuditTrace.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/view3d/Dlg3DViewSimple.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/tools/DetectParamType.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/GridModel.h"
#include "acquisition/image/DibOpen.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/ODCalibrationAssignValue.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "acquisition/image/BaseDib.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WindowDC.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdlib>
#include <functional>
#include <type_traits>
#include <memory>

#include <gtest/gtest.h>

namespace form_image_view_test {

using lanix::CAnalyse;
using lanix::CFormImageView;
using lanix::CGelmoraApp;
using lanix::CImageDoc;
using lanix::CImageSplitter;
using lanix::ImagePaneLayout;

// ---------------------------------------------------------------- pure rules

struct LayoutCase
{
    const char* what;
    int W, H, A, B;
    bool fit;
    ImagePaneLayout expected;
};

TEST(ImagePaneLayoutRules, PlaceTheControlAsTheImageAndThePaneAsk)
{
    const LayoutCase cases[] = {
        {"small image: its own size, centred", 64, 32, 400, 300, false, {168, 134, 64, 32}},
        {"small image in fit mode: the same", 64, 32, 400, 300, true, {168, 134, 64, 32}},
        {"fit, width limits: full width less 16, aspect kept", 800, 200, 400, 300, true, {8, 102, 384, 96}},
        {"fit, height limits: full height less 8, aspect kept", 200, 800, 400, 300, true, {163, 4, 73, 292}},
        {"too wide only: 8 from the left, 32 narrower, image height plus the bar", 800, 100, 400, 300, false,
         {8, 91, 368, 117}},
        {"too tall only: image width plus the bar, centred", 200, 800, 400, 300, false, {91, 4, 217, 292}},
        {"too wide and too tall: the whole area less the margins", 800, 800, 400, 300, false, {8, 4, 384, 292}},
    };
    for (const LayoutCase& c : cases) {
        const ImagePaneLayout r = lanix::ComputeImagePaneLayout(c.W, c.H, c.A, c.B, c.fit, 17, 17);
        EXPECT_EQ(r.x, c.expected.x) << c.what;
        EXPECT_EQ(r.y, c.expected.y) << c.what;
        EXPECT_EQ(r.w, c.expected.w) << c.what;
        EXPECT_EQ(r.h, c.expected.h) << c.what;
    }
}

TEST(ImagePaneLayoutRules, PrintedImageFillsThePageKeepingItsShape)
{
    struct Case
    {
        const char* what;
        int W, H, w, h, dpiX, dpiY;
        CSize expected;
    };
    const Case cases[] = {
        {"tall page, wide image: full width, height by the ratio", 1000, 1400, 400, 200, 300, 300, CSize(1000, 500)},
        {"tall page, nearly square wide image: full height", 1000, 1400, 300, 290, 300, 300, CSize(1000, 966)},
        {"tall page, tall image: full height", 1000, 1400, 200, 400, 300, 300, CSize(700, 1400)},
        {"tall page, slim image: full height, width by the ratio", 1000, 1400, 100, 1000, 300, 300,
         CSize(140, 1400)},
        {"wide page, wide image: full height", 1400, 1000, 300, 100, 300, 300, CSize(3000, 1000)},
        {"wide page, tall image: the resolutions' ratio", 1400, 1000, 100, 200, 600, 300, CSize(1000, 1000)},
        {"no image", 1000, 1400, 0, 0, 300, 300, CSize(0, 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lanix::ComputePrintSize(c.W, c.H, c.w, c.h, c.dpiX, c.dpiY), c.expected) << c.what;
}

TEST(ImagePaneLayoutRules, AClickHitsABandOfTheLaneUnderIt)
{
    // Two vertical lanes from y 10 to 110: x 0..20 and 30..50; bands at 20 and 60 along the frame.
    lanix::CMwAnalyse mw;
    mw.frame.horizontal = 0;
    mw.frame.rect = lanix::MwRect{0, 10, 50, 110};
    for (int left : {0, 30}) {
        auto lane = std::make_unique<lanix::CMwLaneParam>();
        lane->firstBorder = {{left, 10}, {left, 110}};
        lane->secondBorder = {{left + 20, 10}, {left + 20, 110}};
        lane->bandPositions = {20, 60};
        mw.lanes.push_back(std::move(lane));
    }
    struct Case
    {
        int x, y;
        bool hit;
        int lane, band;
    };
    const Case cases[] = {
        {10, 30, true, 1, 0},  {10, 33, true, 1, 0},  {10, 34, false, 0, 0}, {40, 68, true, 2, 1},
        {25, 30, false, 0, 0}, {10, 150, false, 0, 0}, {40, 27, true, 2, 0},
    };
    for (const Case& c : cases) {
        int lane = 0, band = 0;
        EXPECT_EQ(lanix::FindBandAt(mw, c.x, c.y, lane, band), c.hit) << c.x << "," << c.y;
        if (c.hit) {
            EXPECT_EQ(lane, c.lane) << c.x << "," << c.y;
            EXPECT_EQ(band, c.band) << c.x << "," << c.y;
        }
    }
}

TEST(ImagePaneLayoutRules, StepsThePanelMayOpen)
{
    struct Case
    {
        int group, step;
        bool mw, odDefined, odUndefined, colonies;
    };
    const Case cases[] = {
        {1, 0, true, true, true, true},     {1, 1, true, true, false, true},   {1, 2, true, true, false, true},
        {1, 3, true, false, false, false},  {1, 4, false, false, false, false}, {2, 0, true, true, false, true},
        {2, 2, true, true, false, true},    {2, 3, false, false, false, true}, {3, 4, true, true, false, true},
        {3, 5, false, true, false, true},   {4, 7, false, true, true, true},   {5, 9, true, false, false, false},
        {6, 0, true, false, false, false},  {0, 0, false, false, false, false}, {7, 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lanix::IsMwStepAvailableFor(c.group, c.step), c.mw) << c.group << "," << c.step;
        EXPECT_EQ(lanix::IsOdStepAvailableFor(c.group, c.step, true), c.odDefined) << c.group << "," << c.step;
        EXPECT_EQ(lanix::IsOdStepAvailableFor(c.group, c.step, false), c.odUndefined) << c.group << "," << c.step;
        EXPECT_EQ(lanix::IsColonyStepAvailableFor(c.group, c.step), c.colonies) << c.group << "," << c.step;
    }
}

// ---------------------------------------------------------------- the pane in the program

using lanix::test::Shot;
using lanix::test::SourceDir;

void PumpEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

class FormImageViewTest : public lanix::test::CAnalysisProgramTest
{
protected:
    // The program started on a 12-bit gel (64 x 32 pixels unless told), in the
    // analysis of the start kind (0 molecular weight, 1 optical density, 3 colonies).
    // The program started on a grey wedge of the given size, or on the given image.
    void StartOn(int kind, int width = 64, int height = 32, CDib* image = nullptr)
    {
        CDib wedge;
        if (!image)
            wedge.CreateGreyWedge(width, height, 12, false, true, true);
        CDib& dib = image ? *image : wedge;
        QString path = m_dir.path() + "/gel";
        ASSERT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        app = std::make_unique<CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-",    "-" + path, "-" + QString::number(kind), "-0", "-0", "-4095",
                            "-1",           "-PellixZorClass", "-1", "-0", "-0"};
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainFrame();
        PumpEvents();
    }
    // Switches the active document to another analysis (the main frame's modes).
    void SwitchTo(int mode)
    {
        frame->SendMessage(lanix::WM_ANALYSIS_MODE, WPARAM(mode), 0);
        PumpEvents();
    }
    CImageSplitter* Splitter() const { return dynamic_cast<CImageSplitter*>(frame->MDIGetActive()); }
    CFormImageView* Pane() const
    {
        CImageSplitter* s = Splitter();
        return s ? s->GetImageView() : nullptr;
    }
    CImageDoc* Doc() const
    {
        CFormImageView* pane = Pane();
        return pane ? pane->GetDocument() : nullptr;
    }
    // An optical-density analysis of a banded gel with two lanes added on
    // the lane page.
    // An optical-density analysis on a banded gel, its lanes still to define.
    CAnalyse* OdOnABandedGel();
    CAnalyse* TwoOdLanes();
    // The result table's 3-D buttons, the view each opens and its title.
    struct ThreeDButton
    {
        int button, mode;
        UINT title;
    };
    static constexpr ThreeDButton kThreeDButtons[] = {{lanix::CFormResViewDialogResults::IDC_HISTOGRAM_3D, 0, 219},
                                                      {lanix::CFormResViewDialogResults::IDC_PROFILE_3D, 1, 216},
                                                      {lanix::CFormResViewDialogResults::IDC_PROFILE_1D, 2, 218}};
    // Clicks a 3-D button of the table; the view it opened (checked for its
    // kind, title and visibility), or null.
    lanix::CDlg3DViewSimple* OpenThreeDView(lanix::CFormResViewDialogResults& table, const ThreeDButton& b)
    {
        table.SendMessage(WM_COMMAND, MAKEWPARAM(b.button, BN_CLICKED), 0);
        lanix::CDlg3DViewSimple* view = Pane()->GetThreeDView(b.mode);
        EXPECT_NE(view, nullptr) << b.mode;
        if (view) {
            EXPECT_EQ(view->GetMode(), b.mode);
            EXPECT_EQ(view->GetWindowText(), app->LoadText(b.title)) << b.mode;
            EXPECT_TRUE(view->GetStyle() & WS_VISIBLE) << b.mode;
        }
        return view;
    }

    oz::test::CServiceDoubles doubles;
};

TEST_F(FormImageViewTest, ASmallImageStaysCentredAtItsSizeThroughResizes)
{
    StartOn(0);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    // After the first paint (which switches fit-to-window once), the image at 100 %.
    oz::test::CWindowDriver::Capture(Splitter());
    PumpEvents();
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 100);
    ASSERT_FALSE(pane->ImageControl().IsFitToWindow());
    const int edge = GetSystemMetrics(SM_CXEDGE);
    for (const CSize size : {CSize(900, 700), CSize(500, 420), CSize(1200, 800)}) {
        frame->MoveWindow(0, 0, size.cx, size.cy);
        PumpEvents();
        const CRect area = pane->GetImageAreaRect();
        CRect control;
        pane->ImageControl().GetWindowRect(&control);
        pane->ScreenToClient(&control);
        EXPECT_EQ(control.Width(), 64 + 2 * edge) << size.cx;
        EXPECT_EQ(control.Height(), 32 + 2 * edge) << size.cx;
        EXPECT_EQ(control.left, (area.Width() - 64) / 2) << size.cx;
        EXPECT_EQ(control.top, (area.Height() - 32) / 2) << size.cx;
    }
    // A zoom that makes it wider than the pane: 8 pixels from the left edge.
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 300);
    frame->MoveWindow(0, 0, 600, 700);
    PumpEvents();
    const CRect area = pane->GetImageAreaRect();
    if (64 * 3 > area.Width() - 16) {
        CRect control;
        pane->ImageControl().GetWindowRect(&control);
        pane->ScreenToClient(&control);
        EXPECT_EQ(control.left, 8);
    }
}

struct StepCase
{
    int group, step;
    int split;      // the image column's share after the step
    int page, mode; // what the result pane is asked to show
};

TEST_F(FormImageViewTest, MolecularWeightStepNoticesPrepareEachStep)
{
    StartOn(0, 480, 320);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    CAnalyse* a = Doc()->GetAnalyse();
    ASSERT_EQ(a->type, CAnalyse::MolecularWeight);
    const StepCase cases[] = {
        {1, 0, 100, 0, 1}, {1, 1, 50, 0, 3}, {1, 2, 50, 0, 1}, {1, 3, 100, 0, 1}, {2, 0, 50, 0, 0},
        {2, 1, 50, 1, 1},  {2, 2, 50, 1, 1}, {3, 0, 100, -2, 0}, {3, 1, 50, 0, 0}, {3, 2, 50, 2, 0},
        {3, 3, 51, 2, 0},  {3, 4, 50, 2, 0}, {6, 0, 100, 4, 1},  {1, 0, 100, 0, 1},
    };
    for (const StepCase& c : cases) {
        const int pageBefore = pane->GetResultPaneRequest().page;
        pane->SendMessage(lanix::WM_MW_STEP, WPARAM(c.group), LPARAM(c.step));
        EXPECT_EQ(a->mw->group, c.group);
        EXPECT_EQ(a->mw->step, c.step + 1) << "the record counts steps from 1";
        EXPECT_EQ(Splitter()->m_nImageColumnPercent, c.split) << c.group << "," << c.step;
        EXPECT_EQ(pane->GetResultPaneRequest().page, c.page == -2 ? pageBefore : c.page) << c.group << "," << c.step;
        EXPECT_EQ(pane->GetResultPaneRequest().mode, c.mode) << c.group << "," << c.step;
        EXPECT_FALSE(pane->IsSettingUpStep());
    }
    // The dendrogram step shows the block as the pane's display choice wrote
    // it: the dendrogram (with or without the lanes) as a picture, the
    // matrix as the grid; the pane's radio shows the same choice.
    struct DisplayCase
    {
        int32_t view, lanesBeside;
        int mode;
        uint8_t choice;
    };
    for (const DisplayCase& c : {DisplayCase{1, 0, 1, 0}, DisplayCase{1, 1, 1, 1}, DisplayCase{0, 1, 0, 2}}) {
        a->mw->firstMatching.view = c.view;
        a->mw->firstMatching.lanesBeside = c.lanesBeside;
        pane->SendMessage(lanix::WM_MW_STEP, 2, 1);
        EXPECT_EQ(pane->GetResultPaneRequest().mode, c.mode) << c.view << c.lanesBeside;
        ASSERT_NE(pane->GetResultView(), nullptr);
        EXPECT_EQ(pane->GetResultView()->GetDendroDisplay(), c.choice) << c.view << c.lanesBeside;
    }
    // The marker step turns molecular weights on, the distance step off.
    pane->SendMessage(lanix::WM_MW_STEP, 1, 2);
    EXPECT_EQ(a->mw->molecularWeightsOn, 1);
    pane->SendMessage(lanix::WM_MW_STEP, 1, 3);
    EXPECT_EQ(a->mw->molecularWeightsOn, 0);
    EXPECT_EQ(a->mw->rf.originLine, a->mw->FrameOrigin() + 2);
    pane->SendMessage(lanix::WM_MW_STEP, 1, 1);
    Shot(Splitter(), "lanix_analysis_mw.png");
}

TEST_F(FormImageViewTest, TheMatchingStepResetsAMasterLaneBeyondTheLanes)
{
    StartOn(0);
    CAnalyse* a = Doc()->GetAnalyse();
    const int lanes = int(a->mw->lanes.size());
    a->mw->secondMatching.master.markerLane = lanes + 5;
    a->mw->secondMatching.laneSelection.assign(1, 0);
    Pane()->SendMessage(lanix::WM_MW_STEP, 2, 2);
    EXPECT_EQ(a->mw->secondMatching.master.markerLane, 1);
    EXPECT_EQ(a->mw->secondMatching.laneSelection, std::vector<uint8_t>(size_t(lanes), 1));
    a->mw->results.laneFlags.clear();
    Pane()->SendMessage(lanix::WM_MW_STEP, 2, 0);
    EXPECT_EQ(a->mw->results.laneFlags.size(), size_t(lanes));
    EXPECT_EQ(Pane()->GetResultSelection(), CPoint(-1, -1));
}

TEST_F(FormImageViewTest, ProfileAndCalibrationDialogsTakeTheImageAreaOnTheirSteps)
{
    StartOn(0, 480, 320);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    pane->SendMessage(lanix::WM_MW_STEP, 3, 1);
    lanix::CNoiseSubtractDlg* profile = pane->GetNoiseDialog();
    ASSERT_NE(profile, nullptr);
    EXPECT_FALSE(pane->ImageControl().IsWindowVisible());
    EXPECT_TRUE(profile->IsWindowVisible());
    CRect placed;
    profile->GetWindowRect(&placed);
    pane->ScreenToClient(&placed);
    EXPECT_EQ(placed, pane->GetImageCoverRect());
    // The same step again keeps the dialog.
    pane->SendMessage(lanix::WM_MW_STEP, 3, 1);
    EXPECT_EQ(pane->GetNoiseDialog(), profile);
    // Calibration: the curve replaces the profile, over the same area.
    pane->SendMessage(lanix::WM_MW_STEP, 3, 3);
    EXPECT_EQ(pane->GetNoiseDialog(), nullptr);
    ASSERT_NE(pane->GetCalibrationDialog(), nullptr);
    EXPECT_TRUE(pane->GetCalibrationDialog()->IsWindowVisible());
    pane->GetCalibrationDialog()->GetWindowRect(&placed);
    pane->ScreenToClient(&placed);
    EXPECT_EQ(placed, pane->GetImageCoverRect());
    Shot(Splitter(), "lanix_analysis_mw_calibration.png");
    // Back to the lanes: the image returns and the dialogs go.
    pane->SendMessage(lanix::WM_MW_STEP, 1, 0);
    EXPECT_TRUE(pane->ImageControl().IsWindowVisible());
    EXPECT_EQ(pane->GetNoiseDialog(), nullptr);
    EXPECT_EQ(pane->GetCalibrationDialog(), nullptr);
}

TEST_F(FormImageViewTest, StepsRefillTheResultPaneAndMarkTheReport)
{
    StartOn(0, 480, 320);
    CFormImageView* pane = Pane();
    CAnalyse* a = Doc()->GetAnalyse();
    lanix::CFormResView* result = Splitter()->GetResultView();
    ASSERT_NE(result, nullptr);
    const int lanes = int(a->mw->lanes.size());
    ASSERT_GT(lanes, 0);
    // Band detection with no lane selected selects every lane and stores 1 to n.
    a->mw->detection.paneLanes.clear();
    pane->SendMessage(lanix::WM_MW_STEP, 1, 1);
    std::vector<uint16_t> all;
    for (int n = 1; n <= lanes; ++n)
        all.push_back(uint16_t(n));
    EXPECT_EQ(a->mw->detection.paneLanes, all);
    EXPECT_EQ(result->GetContent(), lanix::CFormResView::kDetection);
    ASSERT_EQ(result->GetDetectionLaneCount(), lanes);
    for (int i = 0; i < lanes; ++i)
        EXPECT_TRUE(result->IsDetectionLaneSelected(i)) << i;
    // The results step shows the band table in the grid.
    pane->SendMessage(lanix::WM_MW_STEP, 2, 0);
    EXPECT_EQ(result->GetContent(), lanix::CFormResView::kGrid);
    EXPECT_GE(result->Grid().GetRowCount(), 1) << "at least the title row of the band table";
    EXPECT_EQ(result->GetDockedDialog(), lanix::CFormResView::kEmptySlot);
    pane->SendMessage(lanix::WM_MW_STEP, 2, 1);
    EXPECT_EQ(result->GetDockedDialog(), lanix::CFormResView::kDendro);
    // The report step marks the document.
    EXPECT_EQ(Doc()->m_bReport, 0);
    pane->SendMessage(lanix::WM_MW_STEP, 6, 0);
    EXPECT_EQ(Doc()->m_bReport, 1);
    EXPECT_EQ(result->GetContent(), lanix::CFormResView::kPicture);
    EXPECT_EQ(result->GetDockedDialog(), lanix::CFormResView::kNoDialog);
}

TEST_F(FormImageViewTest, ColonyStepsLeaveTheImageUnmarked)
{
    StartOn(0);
    SwitchTo(7);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    CBaseDib* buffer = pane->GetDocument()->GetImage()->GetImage();
    pane->SendMessage(lanix::WM_COLONY_STEP, 1, 0);
    buffer = pane->GetDocument()->GetImage()->GetImage();
    EXPECT_FALSE(buffer->IsMarked()) << "the overlay marks the counted colonies, not every pixel of a window";
    pane->SendMessage(lanix::WM_COLONY_STEP, 2, 0);
    buffer = pane->GetDocument()->GetImage()->GetImage();
    EXPECT_FALSE(buffer->IsMarked()) << "counting by hand shows the image as it came";
}

TEST_F(FormImageViewTest, OpticalDensityAndColonyNoticesOfEveryPanelKind)
{
    StartOn(0, 480, 320);
    const StepCase odCases[] = {{1, 0, 100, 4, 1}, {1, 1, 100, 4, 0}, {1, 2, 50, 0, 0},
                                {2, 0, 50, 2, 0},  {2, 1, 51, 2, 0},  {2, 2, 51, 2, 0}, {4, 0, 100, 4, 1}};
    // Optical density on rectangles, free-form lanes and a plate grid: main-frame modes 3 to 5.
    for (int mode : {3, 4, 5}) {
        SwitchTo(mode);
        CFormImageView* pane = Pane();
        ASSERT_NE(pane, nullptr) << mode;
        CAnalyse* a = pane->GetDocument()->GetAnalyse();
        ASSERT_EQ(a->type, CAnalyse::OpticalDensity);
        EXPECT_EQ(a->odMode, mode - 3);
        for (const StepCase& c : odCases) {
            // The molecular-weight word reaches the optical-density handler too.
            pane->SendMessage(c.step % 2 ? lanix::WM_OD_STEP : lanix::WM_MW_STEP, WPARAM(c.group), LPARAM(c.step));
            EXPECT_EQ(a->od->group, c.group) << mode;
            EXPECT_EQ(a->od->step, c.step + 1) << mode;
            EXPECT_EQ(Splitter()->m_nImageColumnPercent, c.split) << mode << ": " << c.group << "," << c.step;
            EXPECT_EQ(pane->GetResultPaneRequest().page, c.page) << mode << ": " << c.group << "," << c.step;
            EXPECT_EQ(pane->GetResultPaneRequest().mode, c.mode) << mode << ": " << c.group << "," << c.step;
        }
        const char* names[] = {"lanix_analysis_od_rectangles.png", "lanix_analysis_od_free_form.png",
                               "lanix_analysis_od_grid.png"};
        pane->SendMessage(lanix::WM_OD_STEP, 1, 0);
        Shot(Splitter(), names[mode - 3]);
    }
    // Spot separation makes a lane beyond the rectangles lane 1.
    {
        CAnalyse* a = Doc()->GetAnalyse();
        a->od->rects.currentLane = 99;
        Pane()->SendMessage(lanix::WM_OD_STEP, 1, 2);
        EXPECT_EQ(a->od->rects.currentLane, 1);
    }
    SwitchTo(7);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    CAnalyse* a = pane->GetDocument()->GetAnalyse();
    ASSERT_EQ(a->type, CAnalyse::Colonies);
    const StepCase colonyCases[] = {{1, 0, 50, 3, 0}, {1, 2, 50, 3, 0}, {2, 0, 100, 3, 0}, {4, 0, 100, 4, 1}};
    for (const StepCase& c : colonyCases) {
        pane->SendMessage(c.step ? lanix::WM_COLONY_STEP : lanix::WM_MW_STEP, WPARAM(c.group), LPARAM(c.step));
        EXPECT_EQ(a->colonies->panelMode, c.group);
        EXPECT_EQ(a->colonies->page, c.step + 1);
        EXPECT_EQ(Splitter()->m_nImageColumnPercent, c.split) << c.group << "," << c.step;
        EXPECT_EQ(pane->GetResultPaneRequest().page, c.page) << c.group << "," << c.step;
    }
    pane->SendMessage(lanix::WM_COLONY_STEP, 1, 0);
    EXPECT_FALSE(pane->Toolbar().IsDisplayMwHidden()) << "the area steps show Display MW";
    pane->SendMessage(lanix::WM_COLONY_STEP, 2, 0);
    EXPECT_TRUE(pane->Toolbar().IsDisplayMwHidden());
    pane->SendMessage(lanix::WM_COLONY_STEP, 1, 0);
    Shot(Splitter(), "lanix_analysis_colonies.png");

    SwitchTo(1);
    auto* enh = dynamic_cast<lanix::CImageEnhSplitter*>(frame->MDIGetActive());
    ASSERT_NE(enh, nullptr);
    ASSERT_NE(enh->GetImageView(), nullptr);
    EXPECT_TRUE(enh->GetImageView()->Toolbar().IsDisplayMwHidden());
    Shot(enh, "lanix_analysis_enhancement.png");
}

TEST_F(FormImageViewTest, ANoticeBeforeTheInitialUpdateOfALoadedAnalysisDoesNothing)
{
    StartOn(0);
    CImageDoc* doc = Doc();
    CAnalyse* a = doc->GetAnalyse();
    a->mw->group = 1;
    a->mw->step = 1;
    doc->m_bLoadedFromAnalysisFile = 1;
    // A pane whose initial update has not run yet.
    std::unique_ptr<CFormImageView> early(
        static_cast<CFormImageView*>(RUNTIME_CLASS(CFormImageView)->CreateObject()));
    early->m_pDocument = doc;
    early->OnMwStep(2, 1);
    early->OnOdStep(2, 1);
    early->OnColonyStep(2, 1);
    EXPECT_EQ(a->mw->group, 1);
    EXPECT_EQ(a->mw->step, 1);
    // Once ready, the same word runs.
    Pane()->SendMessage(lanix::WM_MW_STEP, 2, 1);
    EXPECT_EQ(a->mw->group, 2);
    doc->m_bLoadedFromAnalysisFile = 0;
    early->m_pDocument = nullptr;
}

TEST_F(FormImageViewTest, InTheAuditModeEveryStepMoveLogsTheChangesMade)
{
    StartOn(0);
    CImageDoc* doc = Doc();
    lanix::AnalyseAuditEnv().auditMode = [] { return true; };
    const QString journal = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(journal));
    lanix::AnalyseAuditEnv().auditFolder = [journal] { return journal; };
    CAnalyse* a = doc->GetAnalyse();
    CCFR21_ListAction& actions = doc->GetAuditRecord().GetActionList();
    Pane()->SendMessage(lanix::WM_MW_STEP, 1, 0);
    const int before = actions.GetCount();
    a->mw->frame.laneGap += 4;
    Pane()->SendMessage(lanix::WM_MW_STEP, 1, 1);
    EXPECT_GT(actions.GetCount(), before) << "the changed lane gap is logged when the step moves";
    const int after = actions.GetCount();
    Pane()->SendMessage(lanix::WM_MW_STEP, 1, 2);
    EXPECT_EQ(actions.GetCount(), after) << "a move with no change logs nothing";
}

TEST_F(FormImageViewTest, CommandWordsOfThePane)
{
    StartOn(0);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    // Print without a printer (the default printer service knows none): text 377.
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpPrint, 1);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpPrint, 0);
    EXPECT_EQ(doubles.boxes->Count(377), 2);

    // Zoom switches fit-to-window off and applies the percent.
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 200);
    EXPECT_FALSE(pane->ImageControl().IsFitToWindow());
    EXPECT_DOUBLE_EQ(pane->ImageControl().GetZoom(), 2.0);
    const bool fit = pane->ImageControl().IsFitToWindow();
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpFitToWindow, 0);
    EXPECT_NE(pane->ImageControl().IsFitToWindow(), fit);

    // Optimal display opens the display-range dialog; a second press, or
    // the strip's tools hidden, closes it.
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpOptimalDisplay, 0);
    ASSERT_NE(pane->GetGreyLevelDialog(), nullptr);
    EXPECT_NE(pane->GetGreyLevelDialog()->GetSafeHwnd(), nullptr);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpOptimalDisplay, 0);
    EXPECT_EQ(pane->GetGreyLevelDialog(), nullptr);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpOptimalDisplay, 0);
    ASSERT_NE(pane->GetGreyLevelDialog(), nullptr);
    pane->SendMessage(lanix::WM_DISPLAY_CHANGE, 1, 0); // optimal range applied, the dialog stays
    EXPECT_NE(pane->GetGreyLevelDialog(), nullptr);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpToolsHidden, 0);
    EXPECT_EQ(pane->GetGreyLevelDialog(), nullptr);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpToolsHidden, 0); // nothing open: nothing happens
    EXPECT_EQ(pane->GetGreyLevelDialog(), nullptr);
    // A colour image has no display range: text 174, nothing opens.
    CDib colour;
    colour.CreateImage(0, 24, 255, 16, 16);
    pane->GetDocument()->SetImage(colour);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpOptimalDisplay, 0);
    EXPECT_EQ(doubles.boxes->Count(174), 1);
    EXPECT_EQ(pane->GetGreyLevelDialog(), nullptr);

    // A result selection with row 0xFFFF clears the selection.
    pane->SendMessage(lanix::WM_RESULT_SELECTION, 0x0002FFFF, 0);
    EXPECT_EQ(pane->GetResultSelection(), CPoint(-1, -1));
    // Page actions of groups without handlers yet and unknown words are
    // taken and answered with 0 (the lane page's group 1 has its handlers).
    for (UINT word : {UINT(lanix::WM_MW_PAGE_ACTION), UINT(lanix::WM_OD_PAGE_ACTION), UINT(lanix::WM_COLONY_PAGE_ACTION),
                      UINT(lanix::WM_RESULT_TOOLBAR), lanix::WM_ENHANCEMENT})
        EXPECT_EQ(pane->SendMessage(word, word == UINT(lanix::WM_MW_PAGE_ACTION) ? 0x40002 : 0x20002, 0x50001), 0);
    // (the molecular-weight group 2 has its handlers too: group 4 stands for a group without any)
    EXPECT_EQ(pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, 1, 0), 0);
}

TEST_F(FormImageViewTest, SaveScreenAddsTheExtensionAndWritesABitmap)
{
    StartOn(0);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    const QString typed = m_dir.path() + "/screen";
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    dialogs->ChooseFile(typed);
    const auto previous = oz::InstallCommonDialogService(dialogs);
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpSaveScreen, 0);
    oz::InstallCommonDialogService(previous);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests.front().open);
    QFile file(typed + ".Bmp");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.read(2), QByteArray("BM"));
}

TEST_F(FormImageViewTest, ClosingTheLastWindowDropsThePaletteFilesAndTellsTheMainFrame)
{
    StartOn(0);
    CImageDoc* doc = Doc();
    ASSERT_NE(doc, nullptr);
    QStringList files;
    for (int n = 0; n <= 2; ++n) {   // the last step's file is number 2
        const QFileInfo design(doc->PseudoColorFile(n));
        files << design.filePath() << design.dir().filePath("userdef_" + design.fileName());
    }
    const QString kept = QFileInfo(doc->PseudoColorFile(3)).filePath(); // beyond the count
    for (const QString& path : files + QStringList{kept}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    }
    doc->SetPseudoColorCount(2);
    doc->m_bClearPaletteFiles = 1;
    frame->SendMessage(lanix::WM_ANALYSIS_MODE, 0, 0); // closes the window and its document
    PumpEvents();
    EXPECT_TRUE(frame->HasNoActiveChild());
    for (const QString& path : files)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(QFile::exists(kept));
    EXPECT_NE(frame->GetSafeHwnd(), nullptr) << "the program stays; the main frame decides";
}

// The shared dialog toolkit paints with this program's colours (the panel's
// tabs among them), falls back on its own table for numbers this program
// lacks, and gets its own lookup back when the program ends.
TEST_F(FormImageViewTest, TheToolkitPaintsWithTheProgramsColours)
{
    StartOn(0);
    EXPECT_EQ(oz::toolkit::SkinColour(541), RGB(0, 128, 255)) << "the active tab";
    EXPECT_EQ(oz::toolkit::SkinColour(449), RGB(253, 253, 251)) << "the active tab's text";
    EXPECT_EQ(oz::toolkit::SkinColour(103), RGB(0, 255, 104)) << "a number only the toolkit's table has";
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    const QImage shot = oz::test::CWindowDriver::Capture(panel);
    int active = 0;
    for (int y = 0; y < std::min(shot.height(), 40); ++y)
        for (int x = 0; x < shot.width(); ++x)
            active += shot.pixel(x, y) == qRgb(0, 128, 255) ? 1 : 0;
    EXPECT_GT(active, 100) << "the current tab stands out in the active colour";
    app.reset();
    EXPECT_EQ(oz::toolkit::SkinColour(449), RGB(0, 1, 2)) << "the toolkit's own table again";
}

// The calibration band assignment run for the calibration pages: the block
// sees the edited pairs while the dialog is open; Cancel gives it back the
// pairs it had, OK keeps the edited ones; the result table is told after.
TEST_F(FormImageViewTest, CalibrationAssignmentKeepsOrDropsTheEditedPairs)
{
    StartOn(1);
    ASSERT_NE(Pane(), nullptr);
    CAnalyse* analyse = Doc()->GetAnalyse();
    ASSERT_NE(analyse, nullptr);
    auto& od = *analyse->od;
    for (int lane = 0; lane < 2; ++lane) {
        auto l = std::make_unique<lanix::CMwLaneParam>();
        l->spotVolumes = {100u, 200u, 300u};
        od.lanes.push_back(std::move(l));
    }
    od.calibration.knownValues.values = {1.0, 2.0};
    od.calibration.assignmentLanes = {1};
    od.calibration.assignmentSpots = {3};
    od.calibration.assignmentValues = {2};
    for (int button : {IDCANCEL, IDOK}) {
        std::vector<uint16_t> seenWhileOpen;
        QTimer script;
        script.setInterval(5);
        QObject::connect(&script, &QTimer::timeout, [&] {
            auto* d = lanixtest::TopModalDialog<lanix::CODCalibrationAssignValue>();
            if (!d)
                return;
            script.stop();
            d->OnValueCell(2, 0, false);   // value 1 to lane 2, spot 1
            d->OnBandCell(2, 1);
            seenWhileOpen = od.calibration.assignmentLanes;
            d->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
        });
        script.start();
        Pane()->RunCalibrationAssignment(false, Doc());
        EXPECT_EQ(seenWhileOpen, (std::vector<uint16_t>{1, 2})) << button;
        if (button == IDCANCEL) {
            EXPECT_EQ(od.calibration.assignmentLanes, (std::vector<uint16_t>{1}));
            EXPECT_EQ(od.calibration.assignmentValues, (std::vector<uint16_t>{2}));
        } else {
            EXPECT_EQ(od.calibration.assignmentLanes, (std::vector<uint16_t>{1, 2}));
            EXPECT_EQ(od.calibration.assignmentSpots, (std::vector<uint16_t>{3, 1}));
            EXPECT_EQ(od.calibration.assignmentValues, (std::vector<uint16_t>{2, 1}));
        }
        EXPECT_EQ(od.pickFlag, 0);
    }
}

// The optical-density and colony pages' actions as their notices reach the
// window (wParam group << 16 | page, lParam code << 16 | sender kind).
TEST_F(FormImageViewTest, OpticalDensityPageActionsChangeTheLanesAndTheGrid)
{
    StartOn(0, 480, 320);
    const auto od = [this](int group, int code) {
        return Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(group << 16 | 1), LPARAM(code << 16));
    };
    // Rectangles: "New lane" twice adds two lanes and their list entries.
    SwitchTo(3);
    CAnalyse* a = Doc()->GetAnalyse();
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    const size_t before = a->od->lanes.size();
    panel->ClearLaneEntries();
    EXPECT_EQ(od(1, 0), 0) << "the optical-density words answer 0";
    od(1, 0);
    EXPECT_EQ(a->od->lanes.size(), before + 2);
    EXPECT_EQ(panel->GetLaneEntryCount(), 2);
    // The lane added last is shown selected, as the picture shows it.
    EXPECT_EQ(a->od->rects.selectedLanes, (std::vector<int32_t>{int32_t(before + 2)}));
    // Selecting the first entry alone and "Delete " leaves one lane less and the list rebuilt.
    panel->SelectLaneEntry(int32_t(before + 1), false);
    panel->SelectLaneEntry(0, true);
    od(1, 4);
    EXPECT_EQ(a->od->rects.selectedLanes, (std::vector<int32_t>{1}));
    od(1, 6);
    EXPECT_EQ(a->od->lanes.size(), before + 1);
    EXPECT_EQ(panel->GetLaneEntryCount(), int32_t(before + 1));
    Shot(Splitter(), "lanix_od_lane_actions.png");

    // Plate grid: "Reset definitions" on a microtitration plate.
    SwitchTo(5);
    a = Doc()->GetAnalyse();
    panel = Pane()->GetFunctionsView();
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    // The grid's frame as the user drew it over the plate.
    a->od->rects.grid.SetBounds(480, 320);
    a->od->rects.grid.SetTrackRect(RECT{20, 20, 460, 300});
    panel->SetGridKind(1);
    panel->SetGridRows(4);
    od(1, 56);
    od(1, 65);
    EXPECT_EQ(panel->GetGridRows(), 1);
    EXPECT_EQ(panel->GetGridColumns(), 2);
    EXPECT_EQ(a->od->rects.grid.GetRowCount(), 1);
    EXPECT_EQ(a->od->rects.grid.GetColumnCount(), 2);
    EXPECT_EQ(a->od->rects.grid.GetInnerSize(), 1);
    EXPECT_EQ(a->od->rects.grid.GetOuterSize(), 3);
    // A plate across the image: one lane per row, one spot per well.
    ASSERT_EQ(a->od->lanes.size(), 1u);
    const size_t twoWells = a->od->lanes[0]->spotLimits.size();
    // Three columns typed: taken and the lanes rebuilt.
    panel->SetGridColumns(3);
    od(1, 58);
    EXPECT_EQ(a->od->rects.grid.GetColumnCount(), 3);
    EXPECT_EQ(a->od->rects.grid.columnPositions.size(), 3u);
    ASSERT_EQ(a->od->lanes.size(), 1u);
    EXPECT_GT(a->od->lanes[0]->spotLimits.size(), twoWells);
    // The wells are drawn over the image while the grid is defined (the
    // grid's yellow), the image fitted to the pane.
    ASSERT_TRUE(Pane()->ImageControl().IsFitToWindow());
    Pane()->ImageControl().Invalidate(TRUE);
    const QImage shown = oz::test::CWindowDriver::Capture(&Pane()->ImageControl());
    int yellow = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            yellow += shown.pixel(x, y) == qRgb(255, 255, 0) ? 1 : 0;
    EXPECT_GE(yellow, 9) << "the three wells' inner circles";
    Shot(Splitter(), "lanix_od_grid_actions.png");
}

TEST_F(FormImageViewTest, ColonyPageActionsToggleTheModesAndTakeTheFilters)
{
    StartOn(0, 480, 320);
    SwitchTo(7);
    CAnalyse* a = Doc()->GetAnalyse();
    ASSERT_NE(a->colonies, nullptr);
    Pane()->SendMessage(lanix::WM_COLONY_STEP, 1, 1);
    const auto colony = [this](int code) {
        return Pane()->SendMessage(lanix::WM_COLONY_PAGE_ACTION, WPARAM(1 << 16 | 2), LPARAM(code << 16));
    };
    const int32_t numbers = a->colonies->showNumbers;
    colony(13);
    EXPECT_NE(a->colonies->showNumbers, numbers);
    colony(3);
    EXPECT_EQ(a->colonies->selectionMode, 1);
    colony(3);
    EXPECT_EQ(a->colonies->selectionMode, 0);
    colony(6);
    EXPECT_EQ(a->colonies->exclusionDeleting, 1);
    colony(7);
    EXPECT_EQ(a->colonies->exclusionDeleting, 0) << "Reset area(s) ends both exclusion modes";
    // The filter page's values become the analysis' limits.
    lanix::SColonyFilterValues values;
    values.whole = {1, 500, 2, 300, 3, 90};
    values.real = {0.0, 2.0, 0.0, 1.0};
    lanix::SColonyFilterValues ranges;
    ranges.whole = {0, 100000, 0, 100000, 0, 100000};
    ranges.real = {0.0, 10.0, 0.0, 10.0};
    Pane()->GetFunctionsView()->SetFilterRanges(ranges);
    Pane()->GetFunctionsView()->SetFilterValues(values);
    colony(2);
    EXPECT_EQ(a->colonies->filterLimits.maxVolume, 500u);
    EXPECT_EQ(a->colonies->filterLimits.minPerimeter, 3u);
}

// 24 well-separated discs of radius 8 at 2000 on a background of 100, 12 bits.
std::unique_ptr<CDib> DiscPlate()
{
    auto plate = std::make_unique<CDib>();
    plate->CreateImage(0, 16, 4095, 480, 320);
    CDibOpen px(plate.get(), false);
    px.Open();
    std::vector<int32_t> row(480, 0);
    for (int y = 0; y < 320; ++y) {
        for (int x = 0; x < 480; ++x) {
            const int dx = (x - 50) % 60 - (x >= 50 && (x - 50) % 60 > 30 ? 60 : 0);
            const int dy = (y - 50) % 60 - (y >= 50 && (y - 50) % 60 > 30 ? 60 : 0);
            const bool inGrid = x >= 40 && x <= 360 && y >= 40 && y <= 240;
            row[size_t(x)] = inGrid && dx * dx + dy * dy <= 64 ? 2000 : 100;
        }
        px.PutRow(0, y, 480, row.data());
    }
    return plate;
}

// Answers the next modal dialog of the kind: the edit runs on it, then the
// button is clicked. The timer runs while the returned pointer lives.
template <class Dialog>
std::shared_ptr<QTimer> AnswerModal(std::function<void(Dialog*)> edit, int button)
{
    auto script = std::make_shared<QTimer>();
    script->setInterval(5);
    QObject::connect(script.get(), &QTimer::timeout, [timer = script.get(), edit, button] {
        auto* d = lanixtest::TopModalDialog<Dialog>();
        if (!d)
            return;
        timer->stop();
        if (edit)
            edit(d);
        d->SendMessage(WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    });
    script->start();
    return script;
}

// The optical-density detection parameters: the dialog's values taken on OK,
// saved to a ".DTP" file and loaded back; the lane name dialog closes clean.
TEST_F(FormImageViewTest, OpticalDensityDetectionParametersAreEditedSavedAndLoaded)
{
    StartOn(0, 480, 320);
    SwitchTo(3);
    CAnalyse* a = Doc()->GetAnalyse();
    const auto od = [this](int code) {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(code << 16));
    };
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    od(0);
    {
        auto script = AnswerModal<lanix::CMWDetectParamDlg>(
            [](lanix::CMWDetectParamDlg* d) { d->SetValues(50, 3, 7, 9, 1); }, IDOK);
        od(69);
    }
    const lanix::CDetectParamType& p = a->od->detection.odParams;
    EXPECT_EQ(p.sensitivity, 50);
    EXPECT_EQ(p.slope, 3);
    EXPECT_EQ(p.width, 7);
    EXPECT_EQ(p.height, 9);
    EXPECT_EQ(Pane()->GetDetectParamDialog(), nullptr);

    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    const auto previous = oz::InstallCommonDialogService(dialogs);
    dialogs->ChooseFile(m_dir.path() + "/od");
    od(70);
    EXPECT_TRUE(QFile::exists(m_dir.path() + "/od.DTP"));
    a->od->detection.odParams.sensitivity = 1;
    dialogs->ChooseFile(m_dir.path() + "/od.DTP");
    od(71);
    oz::InstallCommonDialogService(previous);
    EXPECT_EQ(p.sensitivity, 50);

    {
        auto script = AnswerModal<lanix::CMWLaneNameDlg>(nullptr, IDCANCEL);
        od(73);
    }
    EXPECT_EQ(Pane()->GetLaneNameDialog(), nullptr);
    EXPECT_EQ(a->od->lanes.size(), 1u);
}

// The parameter dialog of an optical-density analysis loads and saves the
// optical-density value set, the one it shows; the molecular-weight set of
// the record stays as it was.
TEST_F(FormImageViewTest, DetectionParameterFilesOfAnOpticalDensityAnalysisUseItsOwnValueSet)
{
    StartOn(0, 480, 320);
    SwitchTo(3);
    CAnalyse* a = Doc()->GetAnalyse();
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(0));
    lanix::CDetectParamType stored;
    stored.sensitivity = 77;
    stored.slope = 5;
    stored.width = 6;
    stored.height = 8;
    stored.filter = 1;
    ASSERT_TRUE(stored.SaveFile(m_dir.path() + "/stored.DTP"));
    a->mw->detection.mwParams.sensitivity = 11;
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    const auto previous = oz::InstallCommonDialogService(dialogs);
    dialogs->ChooseFile(m_dir.path() + "/stored.DTP").ChooseFile(m_dir.path() + "/typed");
    int32_t shownSensitivity = 0, shownSlope = 0;
    const auto script = AnswerModal<lanix::CMWDetectParamDlg>(
        [&](lanix::CMWDetectParamDlg* d) {
            d->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CMWDetectParamDlg::IDC_LOAD, BN_CLICKED), 0);
            int32_t width = 0, height = 0;
            uint8_t filter = 0;
            d->GetValues(shownSensitivity, shownSlope, width, height, filter);
            d->SetValues(60, 2, 9, 4, 0);
            d->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CMWDetectParamDlg::IDC_SAVE, BN_CLICKED), 0);
        },
        IDCANCEL);
    Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(69 << 16));
    oz::InstallCommonDialogService(previous);
    EXPECT_EQ(shownSensitivity, 77) << "the loaded file is shown";
    EXPECT_EQ(shownSlope, 5);
    // Save keeps the dialog's values in the set it edits, and writes them.
    const lanix::CDetectParamType& od = a->od->detection.odParams;
    EXPECT_EQ(od.sensitivity, 60);
    EXPECT_EQ(od.width, 9);
    lanix::CDetectParamType written;
    ASSERT_TRUE(written.LoadFile(m_dir.path() + "/typed.DTP"));
    EXPECT_EQ(written.sensitivity, 60);
    EXPECT_EQ(written.height, 4);
    EXPECT_EQ(a->mw->detection.mwParams.sensitivity, 11) << "the molecular-weight set is not touched";
    EXPECT_EQ(Pane()->GetDetectParamDialog(), nullptr);
}

// The result table's view buttons: each of the three 3-D views opens on the
// document placed on the main frame, draws the lanes chosen in the table,
// and goes when its button comes again or when the user closes it; "Show
// Image" shows and hides the result pane's picture.
TEST_F(FormImageViewTest, TheResultTableOpensAndClosesTheThreeDViewsAndShowsTheImage)
{
    TwoOdLanes();
    Pane()->SendMessage(lanix::WM_OD_STEP, 2, 0);
    PumpEvents();
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    result->ShowResultListDialog();
    lanix::CFormResViewDialogResults* table = result->ResultListDialog();
    ASSERT_TRUE(table && table->GetSafeHwnd());
    const auto click = [table](int id) { table->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    CRect mainFrame;
    frame->GetWindowRect(&mainFrame);
    for (const ThreeDButton& c : kThreeDButtons) {
        lanix::CDlg3DViewSimple* view = OpenThreeDView(*table, c);
        ASSERT_NE(view, nullptr) << c.mode;
        CRect placed;
        view->GetWindowRect(&placed);
        EXPECT_EQ(placed, lanix::CDlg3DViewSimple::Placement(c.mode, mainFrame, GetSystemMetrics(SM_CYCAPTION)))
            << c.mode;
    }
    EXPECT_EQ(Pane()->GetThreeDView(0)->TypeList().GetCurSel(), 0) << "the histogram opens on the volumes";
    // The views draw the lanes chosen in the table.
    ASSERT_EQ(table->LaneList().GetCount(), 2);
    table->LaneList().SetSel(0, TRUE);
    table->LaneList().SetSel(1, FALSE);
    EXPECT_TRUE(Pane()->GetThreeDView(1)->IsLaneSelected(0));
    EXPECT_FALSE(Pane()->GetThreeDView(1)->IsLaneSelected(1));

    // The same button again deletes its view; the others stay. (Events are
    // let through only with no 3-D view on the screen: the offscreen
    // platform cannot show a rendering surface.)
    click(lanix::CFormResViewDialogResults::IDC_PROFILE_3D);
    EXPECT_EQ(Pane()->GetThreeDView(1), nullptr);
    EXPECT_NE(Pane()->GetThreeDView(0), nullptr);
    click(lanix::CFormResViewDialogResults::IDC_HISTOGRAM_3D);
    EXPECT_EQ(Pane()->GetThreeDView(0), nullptr);
    // The close box: the view tells the pane, which deletes it.
    Pane()->GetThreeDView(2)->SendMessage(WM_CLOSE);
    EXPECT_FALSE(Pane()->GetThreeDView(2)->GetStyle() & WS_VISIBLE);
    PumpEvents();
    EXPECT_EQ(Pane()->GetThreeDView(2), nullptr);

    // "Show Image": the picture follows the button's state.
    CWnd& picture = result->Picture();
    ASSERT_TRUE(picture.GetSafeHwnd());
    const bool before = (picture.GetStyle() & WS_VISIBLE) != 0;
    click(lanix::CFormResViewDialogResults::IDC_SHOW_IMAGE);
    const bool checked = table->ShowImageButton().GetCheck() == BST_CHECKED;
    EXPECT_EQ((picture.GetStyle() & WS_VISIBLE) != 0, checked);
    click(lanix::CFormResViewDialogResults::IDC_SHOW_IMAGE);
    EXPECT_EQ((picture.GetStyle() & WS_VISIBLE) != 0, !checked);
    EXPECT_NE(checked, before);
    // A view still open goes with the window (its rendering child first).
    click(lanix::CFormResViewDialogResults::IDC_PROFILE_1D);
    EXPECT_NE(Pane()->GetThreeDView(2), nullptr);
}

// The calibration's range list loaded from a ".Gam" file, the range editor
// cancelled without a change, and one quantity given to every lane.
TEST_F(FormImageViewTest, CalibrationRangeAndQuantityActionsReachTheOpticalDensityBlocks)
{
    StartOn(0, 480, 320);
    SwitchTo(3);
    CAnalyse* a = Doc()->GetAnalyse();
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    for (int n = 0; n < 2; ++n)
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(0));
    const auto reference = [this](int code) {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(2 << 16 | 1), LPARAM(code << 16));
    };
    auto& values = a->od->calibration.knownValues;
    values.SetValues({1.0, 2.5, 4.0});
    const QString range = m_dir.path() + "/range.Gam";
    ASSERT_TRUE(values.SaveValues(range));
    values.SetValues({});
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    const auto previous = oz::InstallCommonDialogService(dialogs);
    dialogs->ChooseFile(range);
    reference(42);
    oz::InstallCommonDialogService(previous);
    EXPECT_EQ(values.values, (std::vector<double>{1.0, 2.5, 4.0}));

    QTimer script;
    script.setInterval(5);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (auto* d = lanixtest::TopModalDialog<lanix::CValuEditorDlg>()) {
            script.stop();
            d->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        }
    });
    script.start();
    reference(40);
    EXPECT_EQ(Pane()->GetValueEditorDialog(), nullptr);
    EXPECT_EQ(values.values, (std::vector<double>{1.0, 2.5, 4.0}));

    for (auto& lane : a->od->lanes)
        lane->referenceQuantity = 5.0;
    reference(77);   // the pages that give the quantity are never created: 0
    EXPECT_EQ(a->od->reference.mode, 4);
    for (const auto& lane : a->od->lanes)
        EXPECT_EQ(lane->referenceQuantity, 0.0);
    EXPECT_EQ(a->od->reference.quantities[1], 0.0);
}

// The result pane's colony choices become the analysis' display flags; the
// filter page's manual separation and "Reset filtering" wait while the
// page's action buttons are open.
TEST_F(FormImageViewTest, ColonyChoicesAndFilterPageButtonsReachTheAnalysisAsThePageAllows)
{
    std::unique_ptr<CDib> plate = DiscPlate();
    StartOn(0, 480, 320, plate.get());
    SwitchTo(7);
    CAnalyse* a = Doc()->GetAnalyse();
    Pane()->SendMessage(lanix::WM_COLONY_STEP, 1, 1);
    const auto colony = [this](int code) {
        Pane()->SendMessage(lanix::WM_COLONY_PAGE_ACTION, WPARAM(1 << 16 | 2), LPARAM(code << 16));
    };
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    result->ShowColonyResultDialog();
    const bool values[7] = {true, false, true, false, true, false, true};
    const bool colours[3] = {false, true, false};
    result->SetColonyOptions(values);
    result->SetColonyColourOptions(colours);
    colony(12);
    EXPECT_EQ(a->colonies->display.flags, (std::array<int32_t, 10>{1, 0, 1, 0, 1, 0, 1, 0, 1, 0}));

    lanix::CFunctionDialog* filter = Pane()->GetFunctionsView()->GetPage(15);
    ASSERT_NE(filter, nullptr);
    // "Delete / add colony" open: manual separation and "Reset filtering" do nothing.
    filter->SetActionActive(0, true);
    a->colonies->greenLow = 1500;
    a->colonies->greenHigh = 2500;
    a->colonies->filterLimits.maxVolume = 77;
    colony(4);
    EXPECT_EQ(a->colonies->cutLineMode, 0);
    colony(8);
    EXPECT_EQ(a->colonies->filterLimits.maxVolume, 77u);
    // Closed: both are carried out ("Reset filtering" gives the ranges found).
    filter->SetActionActive(0, false);
    colony(4);
    EXPECT_EQ(a->colonies->cutLineMode, 1);
    colony(8);
    EXPECT_NE(a->colonies->filterLimits.maxVolume, 77u);
}

// A gel of a dark background with bright bands, 12 bits in 16-bit samples.
std::unique_ptr<CDib> BandedGel(int w, int h)
{
    auto gel = std::make_unique<CDib>();
    gel->CreateImage(0, 16, 4095, w, h);
    CDibOpen px(gel.get(), false);
    px.Open();
    std::vector<int32_t> row(size_t(w), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = 200 + ((y % 60 > 20 && y % 60 < 35) ? 3000 : 0);
        px.PutRow(0, y, w, row.data());
    }
    return gel;
}

// Every analysis of the document that reads the image follows its new buffer.
void FollowImage(CImageDoc& doc)
{
    CAnalyse* a = doc.GetAnalyse();
    CDib* image = doc.GetImage();
    const int w = image->GetWidth(), h = image->GetHeight();
    if (a->mw && a->mw->Image())
        a->mw->SetImage(image, w, h);
    if (a->od && a->od->Image())
        a->od->SetImage(image, w, h);
    if (a->colonies && a->colonies->Image())
        a->colonies->SetImage(image, w, h);
    doc.UpdateAllViews(nullptr);
}

CAnalyse* FormImageViewTest::OdOnABandedGel()
{
    StartOn(0, 480, 320);
    SwitchTo(3);
    CImageDoc* doc = Doc();
    CAnalyse* a = doc->GetAnalyse();
    doc->SetImage(*BandedGel(480, 320));
    a->od->SetImage(doc->GetImage(), 480, 320);
    FollowImage(*doc);
    return a;
}

CAnalyse* FormImageViewTest::TwoOdLanes()
{
    CAnalyse* a = OdOnABandedGel();
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    for (int n = 0; n < 2; ++n)
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(0));
    return a;
}

// "New lane" detects the lane just added on its own rectangle, and the spot
// separation step integrates the spots of every lane (the volumes that the
// result table shows).
TEST_F(FormImageViewTest, NewOpticalDensityLanesAreDetectedAndTheirSpotsIntegrated)
{
    StartOn(0, 480, 320);
    SwitchTo(3);
    CImageDoc* doc = Doc();
    CAnalyse* a = doc->GetAnalyse();
    doc->SetImage(*BandedGel(480, 320));
    FollowImage(*doc);
    a->od->SetImage(doc->GetImage(), 480, 320);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    for (int n = 0; n < 2; ++n)
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(0));
    ASSERT_EQ(a->od->lanes.size(), 2u);
    // The bands of each lane, measured from its rectangle's top, lie on the
    // gel's bands (rows 21 to 34 of every 60); the two rectangles start 10 apart.
    for (int n = 1; n <= 2; ++n) {
        const lanix::MwRect r = a->od->rects.GetLaneRect(*a->od, n);
        const auto& bands = a->od->lanes[size_t(n - 1)]->bandPositions;
        ASSERT_FALSE(bands.empty()) << "lane " << n;
        for (uint16_t p : bands)
            EXPECT_TRUE((r.top + p) % 60 > 20 && (r.top + p) % 60 < 35) << "lane " << n << " band at " << p;
    }
    EXPECT_NE(a->od->lanes[0]->bandPositions.front(), a->od->lanes[1]->bandPositions.front());
    for (const auto& lane : a->od->lanes)
        EXPECT_TRUE(lane->spotVolumes.empty());
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 2);
    for (const auto& lane : a->od->lanes) {
        ASSERT_EQ(lane->spotVolumes.size(), lane->bandPositions.size());
        for (uint32_t v : lane->spotVolumes)
            EXPECT_GT(v, 0u);
    }
}

// Two lanes added by the page on a banded gel, the background subtracted,
// restored and subtracted again, every lane in the result table: the saved
// and reopened analysis reads the same table.
TEST_F(FormImageViewTest, AScriptedOpticalDensitySessionReadsTheSameTableAfterSavingAndReopening)
{
    CAnalyse* a = TwoOdLanes();
    CImageDoc* doc = Doc();
    const auto od = [this](int group, int code) {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(group << 16 | 1), LPARAM(code << 16));
    };
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_GE(a->od->lanes.size(), 2u);
    // Background: the rolling ball subtracted over the lanes, then restored and subtracted again.
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 1);
    ASSERT_NE(a->od->background.keptImage, nullptr);
    panel->SetNoiseMethod(1);
    od(1, 10);
    EXPECT_EQ(a->od->background.subtracted, 1);
    od(1, 14);
    od(1, 14);
    EXPECT_EQ(a->od->background.subtracted, 0) << "Restore image twice leaves the image unprocessed";
    od(1, 10);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 2);
    Pane()->SendMessage(lanix::WM_OD_STEP, 2, 0);
    od(2, 49);
    EXPECT_EQ(a->od->separation.tableLanes.size(), a->od->lanes.size()) << "Select all lanes";
    lanix::CGridModel before;
    lanix::FillResultTable(a->od->separation, before, *a->od);
    ASSERT_GT(before.Rows(), 1);
    Shot(Splitter(), "lanix_od_session.png");

    const QString path = m_dir.path() + "/session.ANA";
    ASSERT_TRUE(doc->SaveAnalysisFile(path));
    CImageDoc back;
    ASSERT_TRUE(back.LoadAnalysisFile(path));
    ASSERT_NE(back.GetAnalyse(), nullptr);
    ASSERT_NE(back.GetAnalyse()->od, nullptr);
    lanix::CGridModel after;
    lanix::FillResultTable(back.GetAnalyse()->od->separation, after, *back.GetAnalyse()->od);
    ASSERT_EQ(after.Rows(), before.Rows());
    ASSERT_EQ(after.Columns(), before.Columns());
    for (int r = 0; r < before.Rows(); ++r)
        for (int c = 0; c < before.Columns(); ++c)
            EXPECT_EQ(after.At(r, c).text, before.At(r, c).text) << r << "," << c;
}

// The calibration step's curve page: each curve type chosen on it gives the
// fit the calibration block makes on its own, and the page shows the graph
// the analysis draws, its highest point at the plot's top right.
TEST_F(FormImageViewTest, TheCalibrationCurvePageFitsAsTheAnalysisAndShowsItsGraph)
{
    CAnalyse* a = TwoOdLanes();
    // The panel on the calibration step, as the user chooses it.
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    panel->SelectOdTab(2);
    panel->SelectStep(1, true, true);
    PumpEvents();
    Pane()->SendMessage(lanix::WM_OD_STEP, 2, 1);
    lanix::CCalibrationCurveDlg* page = Pane()->GetCalibrationDialog();
    ASSERT_NE(page, nullptr);
    lanix::COdCalibParam& c = a->od->calibration;
    const lanix::COdCalibParam points = [&] {
        lanix::COdCalibParam p;
        p.knownValues.values = {1.0, 2.0, 4.0, 7.0};
        p.rawValues = {100, 220, 390, 610};
        p.usedFlags = {1, 1, 1, 1};
        p.reversedOrder = 0;
        lanix::ComputeInputRange(p);
        lanix::ComputeValueRange(p);
        return p;
    }();
    for (uint8_t type : {lanix::kCurveLinear, lanix::kCurveSmooth, lanix::kCurveLogarithmic}) {
        SCOPED_TRACE(int(type));
        c = points;
        c.curveType = lanix::kCurveExperimental;
        page->SetCurveType(type);
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(2 << 16 | 2), LPARAM(45 << 16));
        ASSERT_EQ(Pane()->GetCalibrationDialog(), page);
        lanix::COdCalibParam alone = points;
        alone.curveType = type;
        lanix::FitCurve(alone);
        EXPECT_EQ(c.curveType, type);
        EXPECT_EQ(c.coefficientCount, alone.coefficientCount);
        for (int i = 0; i < 6; ++i)
            EXPECT_DOUBLE_EQ(c.coefficients[i], alone.coefficients[i]) << i;
        EXPECT_DOUBLE_EQ(c.slope, alone.slope);
        EXPECT_DOUBLE_EQ(c.intercept, alone.intercept);

        // The page's picture is the analysis's own drawing of the graph for
        // the new fit, drawn by the action and kept by the page's painting.
        (void)oz::test::CWindowDriver::Capture(page);
        CDC* canvas = page->GraphControl().GetCanvas();
        ASSERT_NE(canvas, nullptr);
        int w = 0, h = 0;
        page->GraphControl().GetImageSize(w, h);
        QImage expected(w, h, QImage::Format_RGB32);
        // On the page's background (its colour table's entry 484).
        const COLORREF back = lanix::ResourceColour(484) ? lanix::ResourceColour(484) : RGB(18, 18, 18);
        expected.fill(qRgb(GetRValue(back), GetGValue(back), GetBValue(back)));
        CBitmap bitmap;
        bitmap.Attach(expected);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        CBitmap* old = dc.SelectObject(&bitmap);
        int rw = w, rh = h;
        a->od->GetReportSize(&dc, 1.0, rw, rh);
        // The colour table's points and curve (515, 576), shipped colours without a table.
        const auto colour = [](uint32_t entry, COLORREF shipped) {
            const COLORREF c = lanix::ResourceColour(entry);
            return c ? c : shipped;
        };
        const COLORREF pointColour = colour(515, RGB(0, 255, 0)), curveColour = colour(576, RGB(254, 127, 1));
        int differing = 0, used = 0, curve = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF shown = canvas->GetPixel(x, y);
                differing += shown != dc.GetPixel(x, y) ? 1 : 0;
                used += shown == pointColour ? 1 : 0;
                curve += shown == curveColour ? 1 : 0;
            }
        dc.SelectObject(old);
        EXPECT_EQ(differing, 0);
        EXPECT_GT(used, 0) << "the points";
        EXPECT_GT(curve, 0) << "the curve";
        // The point of the highest value and volume: at the plot's top right.
        EXPECT_EQ(canvas->GetPixel(c.graphRect.right - 4, c.graphRect.top - 2), pointColour);
    }
    Shot(page, "lanix_od_calibration_curve.png");
}

// The program opened on a plate of discs: the threshold action counts every
// disc, the filters keep them, and the saved analysis reads the same table.
TEST_F(FormImageViewTest, AScriptedColonySessionCountsEveryDiscOfAPlate)
{
    std::unique_ptr<CDib> plate = DiscPlate();
    // The plate comes as the program's image (the document keeps its copy as
    // received, to which the threshold action goes back).
    StartOn(0, 480, 320, plate.get());
    SwitchTo(7);
    CImageDoc* doc = Doc();
    CAnalyse* a = doc->GetAnalyse();
    Pane()->SendMessage(lanix::WM_COLONY_STEP, 1, 0);
    // The new analysis counts on the document's image, its windows set for 12 bits.
    EXPECT_EQ(a->colonies->Image(), doc->GetImage());
    EXPECT_EQ(a->colonies->greenLow, 100 << 4);
    EXPECT_EQ(a->colonies->redHigh, 175 << 4);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    const auto colony = [this](int page, int code) {
        Pane()->SendMessage(lanix::WM_COLONY_PAGE_ACTION, WPARAM(1 << 16 | page), LPARAM(code << 16));
    };
    // Rectangular area, then a green window around the discs' value.
    panel->SetAreaShape(1, false);
    colony(1, 0);
    EXPECT_EQ(a->colonies->area.shape, 1);
    panel->SetThresholds(1500, 2500, 3000, 3500);
    colony(1, 1);
    const auto kept = [](const lanix::CListColonie& list) {
        int n = 0;
        for (const auto& c : list.colonies)
            n += c->kept ? 1 : 0;
        return n;
    };
    EXPECT_EQ(kept(a->colonies->greenList), 24);
    EXPECT_EQ(kept(a->colonies->redList), 0);
    // The filter page's ranges keep every colony; "Reset area(s)" changes nothing.
    colony(2, 2);
    EXPECT_EQ(kept(a->colonies->greenList), 24);
    colony(3, 7);
    EXPECT_EQ(kept(a->colonies->greenList), 24);
    Shot(Splitter(), "lanix_colony_session.png");
    // The summary grid shows every header and value whole.
    {
        CGridCtrl& grid = Pane()->GetResultView()->Grid();
        ASSERT_EQ(grid.GetColumnCount(), 7);
        CClientDC dc(&grid);
        for (int r = 0; r < grid.GetRowCount(); ++r)
            for (int c = 0; c < grid.GetColumnCount(); ++c) {
                CFont font;
                font.CreateFontIndirect(grid.GetItemFont(r, c));
                CFont* old = dc.SelectObject(&font);
                const int needed = dc.GetTextExtent(grid.GetItemText(r, c)).cx + 4;
                dc.SelectObject(old);
                EXPECT_GE(grid.GetColumnWidth(c), needed) << qPrintable(grid.GetItemText(r, c));
            }
    }

    lanix::CGridModel before;
    a->colonies->FillColonyGrid(before);
    const QString saved = m_dir.path() + "/plate.ANA";
    ASSERT_TRUE(doc->SaveAnalysisFile(saved));
    CImageDoc back;
    ASSERT_TRUE(back.LoadAnalysisFile(saved));
    lanix::CGridModel after;
    back.GetAnalyse()->colonies->FillColonyGrid(after);
    ASSERT_EQ(after.Rows(), before.Rows());
    for (int r = 0; r < before.Rows(); ++r)
        for (int c = 0; c < before.Columns(); ++c)
            EXPECT_EQ(after.At(r, c).text, before.At(r, c).text) << r << "," << c;
}

// (added for the molecular-weight overlay and mouse)
// The window's mouse messages at 100 % on a 480 x 320 gel: the lane frame
// dragged by its body lays the lanes out anew; in the calibration step a
// click picks the band under it (lane and band from 1, 0 and 0 for none).
TEST_F(FormImageViewTest, MouseOnTheGelDragsTheLaneFrameAndPicksBands)
{
    StartOn(0, 480, 320);
    CFormImageView* pane = Pane();
    ASSERT_NE(pane, nullptr);
    frame->MoveWindow(0, 0, 1400, 1000);
    oz::test::CWindowDriver::Capture(Splitter());
    PumpEvents();
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 100);
    PumpEvents();
    ASSERT_FALSE(pane->ImageControl().IsFitToWindow());
    CAnalyse* a = Doc()->GetAnalyse();
    ASSERT_EQ(a->type, CAnalyse::MolecularWeight);
    pane->SendMessage(lanix::WM_MW_STEP, 1, 0);
    ASSERT_EQ(a->mw->step, 1);
    a->mw->frame.rect = lanix::MwRect{20, 20, 270, 220};
    a->mw->frame.laneCount = 5;
    a->mw->frame.laneGap = 2;
    a->mw->frame.BuildLanes(*a->mw, true, true);
    // Image point -> pane point, where the image control stands now.
    auto at = [&](int x, int y) {
        CRect inner;   // screen coordinates
        pane->ImageControl().GetInnerRect(inner);
        pane->ScreenToClient(&inner);
        return MAKELPARAM(inner.left + x, inner.top + y);
    };

    pane->SendMessage(WM_MOUSEMOVE, 0, at(100, 100));
    pane->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(100, 100));
    pane->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(130, 110));
    pane->SendMessage(WM_LBUTTONUP, 0, at(130, 110));
    EXPECT_EQ(a->mw->frame.rect, (lanix::MwRect{50, 30, 300, 230}));
    ASSERT_EQ(a->mw->lanes.size(), 5u);
    EXPECT_EQ(a->mw->lanes[0]->firstBorder[0], (lanix::MwPoint{50, 30}));
    EXPECT_EQ(a->mw->lanes[4]->secondBorder[1], (lanix::MwPoint{300, 230}));
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    // A press and release without moving leaves the frame.
    pane->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(140, 120));
    pane->SendMessage(WM_LBUTTONUP, 0, at(140, 120));
    EXPECT_EQ(a->mw->frame.rect, (lanix::MwRect{50, 30, 300, 230}));
    Shot(Splitter(), "lanix_analysis_mw_frame.png");
    pane->SendMessage(lanix::WM_MW_STEP, 1, 1);
    PumpEvents();
    Shot(Splitter(), "lanix_analysis_mw_overlay.png");
    pane->SendMessage(lanix::WM_IMAGE_TOOLBAR, lanix::kOpZoom, 100);
    PumpEvents();

    // Band picking: lane 2's second band lies at 30 + 90 = 120.
    a->mw->group = 3;
    a->mw->step = 4;
    a->mw->lanes[1]->bandPositions = {40, 90};
    a->mw->lanes[1]->bandValues = {5.0, 2.0};
    int lane = -1, band = -1;
    pane->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(125, 122));
    pane->SendMessage(WM_LBUTTONUP, 0, at(125, 122));
    ASSERT_TRUE(pane->ImageControl().GetPickedItem(lane, band));
    EXPECT_EQ(lane, 2);
    EXPECT_EQ(band, 2);
    pane->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(125, 126));
    pane->ImageControl().GetPickedItem(lane, band);
    EXPECT_EQ(lane, 0);
    EXPECT_EQ(band, 0);
}

// The separation step's lane profile: choosing a lane makes its separators
// from its spots, and separators the user took away leave the lane's spots.
TEST_F(FormImageViewTest, SeparationProfileActionsGoBetweenSpotsAndSeparators)
{
    CAnalyse* a = OdOnABandedGel();
    const auto od = [this](int code) {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(code << 16));
    };
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 0);
    od(0);
    ASSERT_GE(a->od->lanes.size(), 1u);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 2);
    // The panel shows the separation page as the actions arrive.
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    panel->m_nTab = 1;
    panel->m_nStep = 2;
    lanix::CNoiseSubtractDlg* dialog = Pane()->GetNoiseDialog();
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
    lanix::CMwLaneParam& lane = *a->od->lanes[0];
    lane.spotLimits = {5, 20, 30, 50};
    lane.spotFlags = {1, 0};
    dialog->SetSeparationGapRange(0, 100);
    dialog->SelectLane(1, false);
    od(24);   // the lane chosen on the separation page's profile
    lanix::CListSeparation& list = dialog->Viewer().GetSeparationList();
    ASSERT_EQ(list.GetCount(), 2);
    lanix::CSeparation* second = nullptr;
    ASSERT_TRUE(list.GetAt(2, second));
    const lanix::MwRect r = a->od->rects.GetLaneRect(*a->od, 1);
    const int origin = r.Width() > r.Height() ? r.left : r.top;
    EXPECT_EQ(second->start, origin + 30) << "at the lane origin";
    EXPECT_EQ(second->hatched, 1) << "an unused spot";
    // The user takes the first separator away (released in the viewer).
    int s = 0, e = 0;
    uint8_t h = 0;
    ASSERT_TRUE(list.RemoveAt(1, s, e, h));
    od(23);
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{30, 50}));
    EXPECT_EQ(lane.spotFlags, (std::vector<uint16_t>{0}));
    EXPECT_EQ(lane.bandPositions.size(), 1u) << "the band found again inside the spot left";
}

} // namespace form_image_view_test

namespace form_image_view_test {

// An optical-density analysis of a banded gel with two lanes added on the
// lane page.
class OdProfileTest : public FormImageViewTest
{
};

// The separation step's lane profile dialog gets its lane from the analysis:
// on entering the step (the current lane) and when the user picks another
// lane in the dialog's lane box.
TEST_F(OdProfileTest, SeparationProfileDialogShowsTheLaneOnStepEntryAndLaneChoice)
{
    CAnalyse* a = TwoOdLanes();
    ASSERT_EQ(a->od->lanes.size(), 2u);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 2);
    lanix::CNoiseSubtractDlg* dialog = Pane()->GetNoiseDialog();
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
    const int entered = a->od->rects.currentLane;
    EXPECT_TRUE(dialog->HasProfileImage()) << "the current lane shown on entering the step";
    EXPECT_EQ(dialog->GetSelectedLane(), entered);
    EXPECT_TRUE(dialog->GetTitle().endsWith(QStringLiteral("Lane ") + a->od->GetLaneName(entered))) << dialog->GetTitle().toStdString();

    // The user picks the other lane in the dialog's lane box.
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    panel->m_nTab = 1;
    panel->m_nStep = 2;
    const int chosen = entered == 2 ? 1 : 2;
    auto* box = dynamic_cast<CComboBox*>(dialog->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX)));
    ASSERT_NE(box, nullptr);
    box->SetCurSel(chosen - 1);
    dialog->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CNoiseSubtractDlg::IDC_LANE_BOX, CBN_SELCHANGE),
                        LPARAM(box->GetSafeHwnd()));
    EXPECT_EQ(a->od->rects.currentLane, chosen) << "the chosen lane becomes the analysis' lane";
    EXPECT_EQ(a->od->background.currentLane, chosen);
    EXPECT_TRUE(dialog->GetTitle().endsWith(QStringLiteral("Lane ") + a->od->GetLaneName(chosen))) << dialog->GetTitle().toStdString();
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(Splitter(), QString::fromLocal8Bit(out) + "/lanix_separation_profile_lane.png");
    // "Modify the spot separations" makes the profile over the image one
    // that edits separations.
    ASSERT_FALSE(dialog->IsSeparationMode());
    panel->ResetSpotMode();
    dialog = Pane()->GetNoiseDialog();
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
    EXPECT_TRUE(dialog->IsSeparationMode());
    // The new dialog lists the lanes and shows the separation lane at once,
    // without waiting for a pick in its lane box.
    EXPECT_TRUE(dialog->HasProfileImage()) << "the separation lane shown on the mode change";
    EXPECT_EQ(dialog->GetSelectedLane(), a->od->separation.lane);
    EXPECT_EQ(a->od->rects.currentLane, a->od->separation.lane);
    EXPECT_TRUE(dialog->GetTitle().endsWith(QStringLiteral("Lane ") + a->od->GetLaneName(a->od->separation.lane)))
        << dialog->GetTitle().toStdString();
    // A stored lane beyond the lanes is held within them.
    a->od->separation.lane = 7;
    Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 3), LPARAM(19 << 16 | 2));
    ASSERT_EQ(Pane()->GetNoiseDialog(), dialog);
    EXPECT_EQ(a->od->separation.lane, 2);
    EXPECT_EQ(dialog->GetSelectedLane(), 2);
    EXPECT_EQ(a->od->rects.currentLane, 2);
}

// The background step's lane profile in the result pane: a profile method
// shows the current lane, and a lane the user picks there becomes the
// background's lane with its profile shown.
TEST_F(OdProfileTest, BackgroundProfileShowsTheLaneChosenInItsLaneBox)
{
    const auto od = [this](int code) {
        Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16 | 1), LPARAM(code << 16 | 2));
    };
    CAnalyse* a = TwoOdLanes();
    const int count = int(a->od->lanes.size());
    ASSERT_GE(count, 2);
    Pane()->SendMessage(lanix::WM_OD_STEP, 1, 1);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    panel->SetNoiseMethod(3);
    od(11);   // the linear method chosen
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    lanix::CNoiseSubtractDlg* profile = result->NoiseDialog();
    ASSERT_TRUE(profile && profile->GetSafeHwnd());
    EXPECT_TRUE(profile->HasProfileImage()) << "the current lane shown";
    const int first = std::max(1, a->od->rects.currentLane);
    EXPECT_EQ(a->od->background.currentLane, first);

    auto* box = dynamic_cast<CComboBox*>(profile->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), count);
    const int chosen = first == 2 ? 1 : 2;
    box->SetCurSel(chosen - 1);
    profile->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CNoiseSubtractDlg::IDC_LANE_BOX, CBN_SELCHANGE),
                         LPARAM(box->GetSafeHwnd()));
    EXPECT_EQ(a->od->background.currentLane, chosen) << "the background's lane";
    EXPECT_EQ(a->od->rects.currentLane, chosen);
    EXPECT_TRUE(profile->GetTitle().endsWith(QStringLiteral("Linear - Lane ") + a->od->GetLaneName(chosen)))
        << profile->GetTitle().toStdString();
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(Splitter(), QString::fromLocal8Bit(out) + "/lanix_background_profile_lane.png");
    // The line the pane asked for lies on the chosen lane's profile: "Subtract
    // noise" takes it into that lane's linear background.
    int x = 0, level = 0;
    EXPECT_TRUE(profile->GetFirstPoint(x, level));
    Pane()->SendMessage(lanix::WM_OD_PAGE_ACTION, WPARAM(1 << 16), LPARAM(17 << 16 | 6));
    EXPECT_EQ(a->od->background.linears[size_t(chosen - 1)].points.size(), 2u);
    // The lane never given a line takes the one it is offered, so that its
    // background is off as well.
    EXPECT_EQ(a->od->background.linears[size_t(first - 1)].points.size(), 2u) << "the first lane takes its offered line";
}

} // namespace form_image_view_test

namespace form_image_view_test {

// A molecular-weight analysis of a banded gel: four vertical lanes over the
// frame, the gel's image kept for background subtraction.
class MwQuantificationTest : public FormImageViewTest
{
protected:
    CAnalyse* FourMwLanes()
    {
        StartOn(0, 480, 320);
        CImageDoc* doc = Doc();
        CAnalyse* a = doc->GetAnalyse();
        doc->SetImage(*BandedGel(480, 320));
        a->mw->SetImage(doc->GetImage(), 480, 320);
        FollowImage(*doc);
        a->mw->frame.rect = lanix::MwRect{40, 20, 440, 300};
        a->mw->frame.laneCount = 4;
        a->mw->frame.laneGap = 4;
        a->mw->frame.BuildLanes(*a->mw, true, true);
        return a;
    }
    // A request of the group 3 pages or dialogs, as the panel or the result
    // pane passes it on; the panel shows the page of the record's step.
    void Group3(int code, int sub = 0)
    {
        ShowRecordsPage();
        Pane()->SendMessage(lanix::WM_MW_PAGE_ACTION, WPARAM(3 << 16 | 1), LPARAM(code << 16 | sub));
    }
    void ShowRecordsPage()
    {
        lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
        CAnalyse* a = Doc()->GetAnalyse();
        ASSERT_TRUE(panel && a->mw);
        panel->m_nTab = a->mw->group;
        panel->m_nStep = uint8_t(a->mw->step - 1);
    }
};

// The background page's requests act on the molecular-weight record: the
// suggested ball size, its upper bound, the subtraction and "Restore image".
TEST_F(MwQuantificationTest, BackgroundRequestsSubtractAndRestoreTheLaneImage)
{
    CAnalyse* a = FourMwLanes();
    ASSERT_EQ(a->mw->lanes.size(), 4u);
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 0);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(a->mw->background.keptImage);
    const int suggested = lanix::GetMaxLaneWidth(*a->mw);
    const int most = lanix::GetDefaultBallSize(*a->mw);
    ASSERT_GT(most, suggested);

    panel->SetNoiseMethod(1);
    Group3(11);   // the rolling ball chosen
    EXPECT_EQ(a->mw->background.method, 1);
    Group3(12);   // the suggested ball size
    EXPECT_EQ(a->mw->background.rollingBall.ballSize, suggested);
    EXPECT_EQ(panel->GetBallSize(), suggested);

    // The spin's timer: a size above the bound is brought down to it.
    panel->SetBallSize(most + 20);
    Group3(13);
    EXPECT_EQ(a->mw->background.rollingBall.ballSize, most);
    EXPECT_EQ(panel->GetBallSize(), most);
    panel->SetBallSize(suggested);
    Group3(13);
    EXPECT_EQ(a->mw->background.rollingBall.ballSize, suggested);

    // A sample of the document's image as it stands.
    const auto sample = [this](int x, int y) {
        CDibOpen px(Doc()->GetImage(), false);
        px.Open();
        int32_t v = -1;
        px.GetRow(x, y, 1, &v);
        return v;
    };
    Group3(10);   // "Do Rolling ball"
    EXPECT_EQ(a->mw->background.subtracted, 1);
    EXPECT_LT(sample(200, 30), 3200) << "the background taken off the band";

    // "Restore image" twice: the kept image back, the subtraction undone.
    for (int i = 0; i < 2; ++i) {
        Group3(14);
        EXPECT_EQ(a->mw->background.subtracted, 0);
        EXPECT_EQ(sample(200, 100), 200);
        EXPECT_EQ(sample(200, 30), 3200);
    }
}

// The result pane's lane profile in the background step: a lane chosen in
// its lane box becomes the background's lane, and the pane's line request
// brings that lane's line; "Subtract noise" takes the line into the lane.
TEST_F(MwQuantificationTest, TheResultPanesProfileFollowsTheLaneChosenInItsLaneBox)
{
    CAnalyse* a = FourMwLanes();
    frame->MoveWindow(0, 0, 1400, 1000);
    PumpEvents();
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 0);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    panel->SetNoiseMethod(3);
    Group3(11);   // the linear method
    ASSERT_EQ(a->mw->background.method, 3);
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    lanix::CNoiseSubtractDlg* profile = result->NoiseDialog();
    ASSERT_TRUE(profile && profile->GetSafeHwnd());
    auto* box = dynamic_cast<CComboBox*>(profile->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX)));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetCount(), 4);
    box->SetCurSel(2);
    profile->SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CNoiseSubtractDlg::IDC_LANE_BOX, CBN_SELCHANGE),
                         LPARAM(box->GetSafeHwnd()));
    EXPECT_EQ(a->mw->background.currentLane, 3);
    EXPECT_TRUE(profile->HasProfileImage());
    EXPECT_TRUE(profile->GetTitle().endsWith(QStringLiteral("Lane ") + a->mw->GetLaneName(3)))
        << profile->GetTitle().toStdString();
    int x = 0, level = 0;
    ASSERT_TRUE(profile->GetFirstPoint(x, level)) << "the line the pane asked for (request 16)";
    // "Subtract noise" through the result pane, as the dialog sends it.
    result->SendMessage(lanix::CNoiseSubtractDlg::kProfileNotice, 0, LPARAM(17 << 16 | 6));
    ASSERT_EQ(a->mw->background.linears.size(), 4u);
    EXPECT_EQ(a->mw->background.linears[2].points.size(), 2u);
    EXPECT_EQ(a->mw->background.linears[0].points.size(), 2u) << "the other lanes take their offered lines";
    EXPECT_EQ(a->mw->background.subtracted, 1);
    lanix::test::Shot(Splitter(), "lanix_mw_background_profile.png");
    // The lane box names the lanes; the title and the profile-kind labels fit the pane.
    EXPECT_EQ(box->GetCurSel(), 2);
    EXPECT_EQ(box->GetLBText(2), a->mw->GetLaneName(3));
    CRect client;
    profile->GetClientRect(&client);
    for (int id : {int(lanix::CNoiseSubtractDlg::IDC_TITLE), int(lanix::CNoiseSubtractDlg::IDC_AVERAGE_LABEL),
                   int(lanix::CNoiseSubtractDlg::IDC_FULL_LABEL)}) {
        CWnd* label = profile->GetDlgItem(id);
        ASSERT_NE(label, nullptr) << id;
        EXPECT_TRUE(label->IsWindowVisible()) << id;
        EXPECT_FALSE(label->GetWindowText().isEmpty()) << id;
        CRect r;
        label->GetWindowRect(&r);
        profile->ScreenToClient(&r);
        EXPECT_LE(r.right, client.right) << id;
    }
    // On a pane narrower than the dialog's template the title still shows.
    frame->MoveWindow(0, 0, 796, 780);
    PumpEvents();
    profile->GetClientRect(&client);
    ASSERT_LT(client.Width(), 500);
    CWnd* title = profile->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_TITLE));
    EXPECT_TRUE(title->IsWindowVisible());
    CRect r;
    title->GetWindowRect(&r);
    profile->ScreenToClient(&r);
    EXPECT_LE(r.right, client.right);
}

// In the audit mode a background subtraction through the molecular-weight
// pages is logged when the step moves on.
TEST_F(MwQuantificationTest, InTheAuditModeASubtractionIsLoggedWhenTheStepMoves)
{
    CAnalyse* a = FourMwLanes();
    lanix::AnalyseAuditEnv().auditMode = [] { return true; };
    const QString journal = m_dir.path() + "/audit";
    ASSERT_TRUE(QDir().mkpath(journal));
    lanix::AnalyseAuditEnv().auditFolder = [journal] { return journal; };
    CCFR21_ListAction& actions = Doc()->GetAuditRecord().GetActionList();
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 0);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    panel->SetNoiseMethod(1);
    Group3(11);
    Group3(12);
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 1);
    const int before = actions.GetCount();
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 0);
    Group3(10);
    ASSERT_EQ(a->mw->background.subtracted, 1);
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 1);
    EXPECT_GT(actions.GetCount(), before) << "the subtraction logged as the step moved";
}

// The separation step's profile over the image: the lane chosen makes its
// separators from the lane's spots at the lane's top edge, separators the
// user edited give the spots back, and a gap the lanes cannot take snaps back.
TEST_F(MwQuantificationTest, SeparationRequestsGoBetweenTheLanesSpotsAndTheSeparators)
{
    CAnalyse* a = FourMwLanes();
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 1);
    lanix::CNoiseSubtractDlg* dialog = Pane()->GetNoiseDialog();
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
    EXPECT_TRUE(dialog->HasProfileImage()) << "the current lane shown on entering the step";
    EXPECT_EQ(dialog->GetSelectedLane(), a->mw->separation.lane);
    EXPECT_EQ(dialog->GetSeparationGap(), a->mw->separation.gap) << "the stored gap";
    lanix::CMwLaneParam& lane = *a->mw->lanes[1];
    lane.spotLimits = {5, 20, 30, 50};
    lane.spotFlags = {1, 0};
    a->mw->separation.gap = 3;
    dialog->SetSeparationGapRange(0, 100);
    dialog->SelectLane(2, false);
    Group3(24, 1);
    EXPECT_EQ(a->mw->separation.lane, 2);
    EXPECT_EQ(a->mw->separation.tableLanes, (std::vector<uint16_t>{2}));
    {
    lanix::CListSeparation& list = dialog->Viewer().GetSeparationList();
    ASSERT_EQ(list.GetCount(), 2);
    lanix::CSeparation* second = nullptr;
    ASSERT_TRUE(list.GetAt(2, second));
    EXPECT_EQ(second->start, 20 + 30) << "offset by the lane's top edge";
    EXPECT_EQ(second->hatched, 1);
    EXPECT_TRUE(dialog->HasProfileImage());
    }

    // "Modify the spot separations" on the page: the profile over the image
    // edits the lane's separations and shows the current lane's separators.
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    ShowRecordsPage();
    panel->ResetSpotMode();
    dialog = Pane()->GetNoiseDialog();
    ASSERT_TRUE(dialog && dialog->GetSafeHwnd());
    EXPECT_TRUE(dialog->IsSeparationMode());
    EXPECT_TRUE(dialog->IsWindowVisible());
    EXPECT_EQ(dialog->GetTitle(), QStringLiteral("Spot separation - Lane ") + a->mw->GetLaneName(2));
    EXPECT_EQ(dialog->Viewer().GetSeparationList().GetCount(), 2);
    lanix::test::Shot(Splitter(), "lanix_mw_separation_profile.png");
    lanix::CListSeparation& list = dialog->Viewer().GetSeparationList();

    int s = 0, e = 0;
    uint8_t h = 0;
    ASSERT_TRUE(list.RemoveAt(1, s, e, h));
    Group3(23);
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{30, 50}));
    EXPECT_EQ(lane.spotFlags, (std::vector<uint16_t>{0}));

    // A gap wider than the lane's bands allow is refused: the dialog shows
    // the stored gap again.
    const int gap = a->mw->separation.gap;
    lane.bandPositions = {10, 40};
    ASSERT_TRUE(dialog->SetSeparationGap(40));
    Group3(68, 1);
    EXPECT_EQ(a->mw->separation.gap, gap);
    EXPECT_EQ(dialog->GetSeparationGap(), gap);
}

// A request of a lane, band, marker or result page first brings the record
// and the panes in line with the page the panel shows: coming from the
// separation step, the profile over the image gives way to the image.
TEST_F(MwQuantificationTest, LaneAndResultPageRequestsFirstTakeThePanelsStep)
{
    CAnalyse* a = FourMwLanes();
    struct Case
    {
        uint8_t group, page;
        int code;
    };
    // Codes that change nothing themselves: cursor size, and a repaint.
    for (const Case& c : {Case{1, 1, 7}, Case{2, 0, 36}}) {
        Pane()->SendMessage(lanix::WM_MW_STEP, 3, 1);
        ASSERT_TRUE(Pane()->GetNoiseDialog()) << int(c.group);
        lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
        ASSERT_NE(panel, nullptr);
        panel->m_nTab = c.group;
        panel->m_nStep = c.page;
        Pane()->SendMessage(lanix::WM_MW_PAGE_ACTION, WPARAM(uint32_t(c.group) << 16 | (c.page + 1u)),
                            LPARAM(c.code << 16));
        EXPECT_EQ(a->mw->group, c.group);
        EXPECT_EQ(a->mw->step, c.page + 1);
        EXPECT_EQ(Pane()->GetNoiseDialog(), nullptr) << int(c.group);
        EXPECT_TRUE(Pane()->ImageControl().GetStyle() & WS_VISIBLE) << int(c.group);
    }
}

// In the distance variant the distance page stands in for the marker page;
// its requests give the record step number 4, the other pages theirs.
TEST_F(FormImageViewTest, TheDistancePagesRequestsCountAsStepFour)
{
    StartOn(2, 480, 320);
    CAnalyse* a = Doc()->GetAnalyse();
    ASSERT_TRUE(a && a->mw);
    lanix::CFunctionsFormView* panel = Pane()->GetFunctionsView();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->IsDistanceMode());
    panel->m_nTab = 1;
    for (const auto& [page, step] : {std::pair{2, 4}, std::pair{1, 2}}) {
        panel->m_nStep = uint8_t(page);
        Pane()->SendMessage(lanix::WM_MW_PAGE_ACTION, WPARAM(1 << 16 | (page + 1)), LPARAM(43 << 16));
        EXPECT_EQ(a->mw->step, step) << page;
    }
}

// The result table's "Show Image" and 3-D buttons on the molecular-weight
// side: each 3-D button opens its view over the image pane and closes it
// again; "Show Image" shows the result pane's picture while it is checked.
TEST_F(MwQuantificationTest, TheResultTableOpensAndClosesTheThreeDViewsAndShowsTheImage)
{
    FourMwLanes();
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 3);
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    lanix::CFormResViewDialogResults* table = result->ResultListDialog();
    ASSERT_TRUE(table && table->GetSafeHwnd());
    ShowRecordsPage();
    const auto click = [table](int id) { table->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); };
    // (No events while a view is open: the offscreen platform cannot show a
    // rendering surface.)
    for (const ThreeDButton& c : kThreeDButtons) {
        ASSERT_NE(OpenThreeDView(*table, c), nullptr) << c.mode;
        click(c.button);
        EXPECT_EQ(Pane()->GetThreeDView(c.mode), nullptr) << c.mode;
    }
    CWnd& picture = result->Picture();
    ASSERT_TRUE(picture.GetSafeHwnd());
    for (int i = 0; i < 2; ++i) {
        click(lanix::CFormResViewDialogResults::IDC_SHOW_IMAGE);
        const bool checked = table->ShowImageButton().GetCheck() == BST_CHECKED;
        EXPECT_EQ((picture.GetStyle() & WS_VISIBLE) != 0, checked) << i;
    }
}

// The result table's requests of the molecular-weight pages: "Select all
// lanes" also fills the calibration lanes on the calibration step, "Unselect
// all lanes" empties them, and on the reference step the reference lanes.
TEST_F(MwQuantificationTest, ResultTableAndReferenceRequestsReachTheMolecularWeightBlocks)
{
    CAnalyse* a = FourMwLanes();
    a->mw->separation.tableLanes = {2};
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 3);
    ASSERT_EQ(a->mw->step, 4);
    // The table's lane list names every lane and selects those it shows.
    lanix::CFormResView* result = Pane()->GetResultView();
    ASSERT_NE(result, nullptr);
    lanix::CFormResViewDialogResults* table = result->ResultListDialog();
    ASSERT_TRUE(table && table->GetSafeHwnd());
    ASSERT_EQ(table->LaneList().GetCount(), 4);
    QString entry;
    table->LaneList().GetText(1, entry);
    EXPECT_TRUE(entry.contains(a->mw->GetLaneName(2))) << entry.toStdString();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(table->LaneList().GetSel(i) > 0, i == 1) << i;
    Group3(49);
    const std::vector<uint16_t> all{1, 2, 3, 4};
    EXPECT_EQ(a->mw->separation.tableLanes, all);
    EXPECT_EQ(a->mw->calibration.referenceLanes, all);
    for (int i = 0; i < 4; ++i)
        EXPECT_GT(table->LaneList().GetSel(i), 0) << i;
    Group3(50);
    EXPECT_TRUE(a->mw->separation.tableLanes.empty());
    EXPECT_TRUE(a->mw->calibration.referenceLanes.empty());

    // On the volume reference step the selection feeds the reference lanes.
    Pane()->SendMessage(lanix::WM_MW_STEP, 3, 2);
    Group3(49);
    EXPECT_EQ(a->mw->reference.referenceLanes, all);
}

} // namespace form_image_view_test
