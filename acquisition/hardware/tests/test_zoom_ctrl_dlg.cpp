// The lens control panel against the simulated cabinet: held run buttons
// drive the motors until release (also when the cabinet leaves meanwhile),
// step and list commands, the rows the optics use, and the crop control of
// camera type 13.
#include "CabinetRig.h"
#include "PanelTestSupport.h"
#include "RecordingHub.h"

#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"

#include <memory>

using oz::panel::WM_ACQUISITION_COMMAND;
using oz::test::CWindowDriver;

namespace {

// Lens positions in the middle of the simulated cabinet's travel (aperture, zoom, focus).
constexpr std::array<int, 3> kMiddle{1000, 900, 2000};

class LensTest : public CabinetTest
{
protected:
    void SetUp() override
    {
        CabinetTest::SetUp();
        oz::test::UseSourceResources();
        oz::toolkit::ResetEnv();
        SetPanelHost(&panelHost);
        ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("LensHost"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 300, 360,
                                    nullptr, 0));
    }
    void TearDown() override
    {
        panel.reset();
        parent.DestroyWindow();
        panelHost.m_pCarte = nullptr;
        carte.reset();
        SetPanelHost(nullptr);
        oz::res::SetResourcesFolder(QString());
        CabinetTest::TearDown();
    }
    // A facade over a camera of the block, with a cabinet when fw is given.
    void MakeCarte(const std::string& block, bool withCabinet = true, uint8_t statusByte2 = 0)
    {
        if (withCabinet) {
            cabinet = AddCabinet({5, 10, 'a'});
            if (statusByte2)
                cabinet->status[2] = statusByte2;
        }
        hub.block = block;
        carte = std::make_unique<CCarte>(&hub);
        panelHost.m_pCarte = carte.get();
    }
    void Open()
    {
        panel = std::make_unique<CZoomCtrlDlg>(&parent);
        ASSERT_TRUE(panel->CreateModeless(&parent));
        panel->ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&parent);
        parent.received.clear();
    }
    // The cabinet's lens positions (aperture, zoom, focus) after `ms` of simulated time.
    std::array<int, 3> PositionsAfter(uint64_t ms)
    {
        Advance(ms);
        cabinet->Advance(Now());
        return cabinet->positions;
    }
    static void Save(CWnd& w, const QString& name) { oz::test::SaveScreenshot(CWindowDriver::Capture(&w), name); }
    static CPoint Middle(CWnd& w)
    {
        CRect rc;
        w.GetClientRect(&rc);
        return rc.CenterPoint();
    }
    std::vector<std::pair<UINT, WPARAM>> Commands()
    {
        CWindowDriver::ProcessEvents();
        std::vector<std::pair<UINT, WPARAM>> out;
        for (const auto& r : parent.Only({WM_ACQUISITION_COMMAND, oz::panel::WM_PANEL_FUNCTION}))
            out.emplace_back(r.msg, r.w);
        parent.received.clear();
        return out;
    }
    static void ClickOn(CWnd& control)
    {
        CRect rc;
        control.GetClientRect(&rc);
        CWindowDriver::Click(&control, rc.CenterPoint());
    }
    std::vector<int> Visible(std::initializer_list<UINT> ids)
    {
        std::vector<int> out;
        for (UINT id : ids)
            out.push_back(panel->GetDlgItem(int(id))->IsWindowVisible() ? 1 : 0);
        return out;
    }

    oz::test::CServiceDoubles doubles;
    CTestPanelHost panelHost;
    oz::test::WindowRecorder parent;
    CRecordingHub hub;
    std::unique_ptr<CCarte> carte;
    std::unique_ptr<CZoomCtrlDlg> panel;
};

} // namespace

TEST_F(LensTest, HeldRunButtonsDriveTheirMotorUntilRelease)
{
    MakeCarte("NOVIX_KD_1");
    Open();
    ASSERT_TRUE(carte->HasMotorizedLens());
    // Through the window system: the press runs the focus motor, the release
    // stops it; the click itself sends nothing.
    cabinet->positions = {2000, 2000, 2000};
    CWindowDriver::Press(&panel->m_btnFocusRun1, Middle(panel->m_btnFocusRun1));
    const auto running = PositionsAfter(500);
    EXPECT_NE(running[2], 2000) << "the focus motor runs while the button is held";
    EXPECT_EQ(running[0], 2000);
    EXPECT_EQ(running[1], 2000);
    CWindowDriver::Release(&panel->m_btnFocusRun1, Middle(panel->m_btnFocusRun1));
    const int stopped = PositionsAfter(0)[2];
    EXPECT_EQ(PositionsAfter(2000)[2], stopped) << "released: the motor stands";
    EXPECT_TRUE(Commands().empty());

    // Every run button: its axis only (from the middle of each travel), the pair's two buttons opposite ways.
    struct Row
    {
        UINT first, second;
        int axis;   // aperture, zoom, focus
    } const rows[] = {
        {CZoomCtrlDlg::IDC_FOCUS_RUN1, CZoomCtrlDlg::IDC_FOCUS_RUN2, 2},
        {CZoomCtrlDlg::IDC_ZOOM_RUN1, CZoomCtrlDlg::IDC_ZOOM_RUN2, 1},
        {CZoomCtrlDlg::IDC_APERTURE_RUN1, CZoomCtrlDlg::IDC_APERTURE_RUN2, 0},
    };
    for (const Row& row : rows) {
        int moved[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            cabinet->positions = kMiddle;
            panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, k == 0 ? row.first : row.second, 0);
            const auto held = PositionsAfter(400);
            panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, k == 0 ? row.first : row.second, 1);
            const auto after = PositionsAfter(1000);
            moved[k] = held[size_t(row.axis)] - kMiddle[size_t(row.axis)];
            EXPECT_NE(moved[k], 0) << row.first << " " << k;
            EXPECT_EQ(after[size_t(row.axis)], PositionsAfter(0)[size_t(row.axis)]);
            for (int other = 0; other < 3; ++other)
                if (other != row.axis) {
                    EXPECT_EQ(held[size_t(other)], kMiddle[size_t(other)]) << row.first << " axis " << other;
                }
        }
        EXPECT_LT(moved[0] * moved[1], 0) << "the two run buttons of a row turn opposite ways";
    }
}

TEST_F(LensTest, UnpluggingTheCabinetWhileAButtonIsHeldNeitherHangsNorCrashes)
{
    MakeCarte("NOVIX_KD_1");
    Open();
    CWindowDriver::Press(&panel->m_btnFocusRun2, Middle(panel->m_btnFocusRun2));
    PositionsAfter(300);
    cabinet->plugged = false;
    CWindowDriver::Release(&panel->m_btnFocusRun2, Middle(panel->m_btnFocusRun2));
    // The panel goes on answering: a step, a list choice and the refresh after them.
    ClickOn(panel->m_btnFocusStep1);
    panel->m_cbAperture.SetCurSel(2);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_APERTURE_LIST, CBN_SELCHANGE), 0);
    doubles.clock->Advance(6000);
    CWindowDriver::Press(&panel->m_btnFocusRun1, Middle(panel->m_btnFocusRun1));
    CWindowDriver::Release(&panel->m_btnFocusRun1, Middle(panel->m_btnFocusRun1));
    EXPECT_FALSE(panel->m_bRefreshing);
    EXPECT_TRUE(panel->IsWindowVisible());
}

TEST_F(LensTest, StepButtonsListsAndAutoFocus)
{
    MakeCarte("NOVIX_KD_1");
    Open();
    cabinet->positions = {2000, 2000, 2000};
    ClickOn(panel->m_btnFocusStep1);
    const int down = PositionsAfter(3000)[2] - 2000;
    ClickOn(panel->m_btnFocusStep2);
    const int up = PositionsAfter(3000)[2] - 2000 - down;
    EXPECT_NE(down, 0);
    EXPECT_LT(down * up, 0) << "the two step buttons step opposite ways";
    // A connected controller needs no refresh after a step.
    EXPECT_FALSE(doubles.clock->IsTimerRunning(panel->GetSafeHwnd(), CZoomCtrlDlg::kShortRefresh));

    // An aperture preset: remembered, the long refresh 5.5 s later.
    ASSERT_GT(panel->m_cbAperture.GetCount(), 3);
    PositionsAfter(20000);   // the steps' moves have ended
    ClickOn(panel->m_btnApertureNext);
    EXPECT_EQ(panel->m_cbAperture.GetCurSel(), 1);
    EXPECT_EQ(panelHost.m_nRememberedAperture, panel->m_cbAperture.GetCurSel());
    EXPECT_TRUE(doubles.clock->IsTimerRunning(panel->GetSafeHwnd(), CZoomCtrlDlg::kLongRefresh));
    doubles.clock->Advance(5500);
    EXPECT_FALSE(doubles.clock->IsTimerRunning(panel->GetSafeHwnd(), CZoomCtrlDlg::kLongRefresh));

    ClickOn(panel->m_btnAutoFocus);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 2}}));
    Save(*panel, QStringLiteral("lens_panel"));
}

TEST_F(LensTest, WithoutAControllerAListChoiceWaitsByTheDistance)
{
    MakeCarte("NOVIX_KD_1", false);
    Open();
    for (const char* text : {"1x", "2x", "3x", "4x"})
        panel->m_cbZoom.AddString(QString::fromLatin1(text));
    panel->m_cbZoom.SetCurSel(2);
    const uint64_t slept = doubles.clock->slept;
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_ZOOM_LIST, CBN_SELCHANGE), 0);
    EXPECT_EQ(doubles.clock->slept - slept, 700u) << "350 ms per entry";
    EXPECT_EQ(panel->m_nZoomSelection, 2);
    const HWND hwnd = panel->GetSafeHwnd();
    doubles.clock->Advance(1699);
    EXPECT_TRUE(doubles.clock->IsTimerRunning(hwnd, CZoomCtrlDlg::kShortRefresh));
    // A step is refused while the refresh is pending.
    const uint64_t before = doubles.clock->slept;
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_FOCUS_STEP1, BN_CLICKED), 0);
    doubles.clock->Advance(1);
    EXPECT_FALSE(doubles.clock->IsTimerRunning(hwnd, CZoomCtrlDlg::kShortRefresh));
    EXPECT_EQ(doubles.clock->slept - before, 50u) << "the refresh waits 50 ms without a controller";
    // The next-zoom button moves one entry: one more wait of 350 ms.
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_ZOOM_NEXT, BN_CLICKED), 0);
    EXPECT_EQ(panel->m_cbZoom.GetCurSel(), 3);
    // While refreshing, a choice is put back.
    panel->m_bRefreshing = true;
    panel->m_cbZoom.SetCurSel(0);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_ZOOM_LIST, CBN_SELCHANGE), 0);
    EXPECT_EQ(panel->m_cbZoom.GetCurSel(), 3);
    panel->m_bRefreshing = false;
}

TEST_F(LensTest, TheRowsFollowTheOptics)
{
    const std::initializer_list<UINT> focusRow = {CZoomCtrlDlg::IDC_FOCUS_LABEL, CZoomCtrlDlg::IDC_FOCUS_RUN1,
                                                  CZoomCtrlDlg::IDC_FOCUS_STEP1, CZoomCtrlDlg::IDC_FOCUS_STEP2,
                                                  CZoomCtrlDlg::IDC_FOCUS_RUN2, CZoomCtrlDlg::IDC_AUTOFOCUS};
    // Optics kind 4 on firmware that manages the lights: no focus row, no Auto Focus.
    MakeCarte("NOVIX_KD_1", true, 0x88);
    uint8_t kind = 0;
    ASSERT_TRUE(carte->IsOpticsReady(kind));
    ASSERT_EQ(kind, 4);
    ASSERT_TRUE(carte->HasLightingControl());
    Open();
    EXPECT_EQ(Visible(focusRow), std::vector<int>(6, 0));
    EXPECT_TRUE(panel->m_cbAperture.IsWindowVisible());
    panel.reset();
    cabinet->plugged = false;

    // Another kind: the focus row and Auto Focus show.
    MakeCarte("NOVIX_KD_1");
    Open();
    EXPECT_EQ(Visible(focusRow), std::vector<int>(6, 1));
    panel.reset();

    // No motorised lens on a camera other than type 13: nothing shows.
    panelHost.m_pCarte = nullptr;
    Open();
    for (CWnd* child = panel->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        EXPECT_FALSE(child->IsWindowVisible()) << child->GetDlgCtrlID();
}

TEST_F(LensTest, CropControlOfCameraType13)
{
    MakeCarte("CMOS_CAMERA5MEGA", false);
    ASSERT_TRUE(carte->IsCameraType13());
    panelHost.m_nZoomChoice = 3;
    Open();
    EXPECT_TRUE(panel->m_sliderCrop.IsWindowVisible());
    EXPECT_EQ(panel->m_sliderCrop.GetPos(), 3);
    EXPECT_EQ(carte->GetCropStep(), 3);
    EXPECT_EQ(panelHost.m_nCurrentCropStep, 3);
    EXPECT_EQ(panel->m_stCropText.GetWindowText(), QStringLiteral("1.4"));
    EXPECT_EQ(Visible({CZoomCtrlDlg::IDC_FOCUS_LABEL, CZoomCtrlDlg::IDC_AUTOFOCUS, CZoomCtrlDlg::IDC_APERTURE_LIST,
                       CZoomCtrlDlg::IDC_ZOOM_LIST, CZoomCtrlDlg::IDC_ZOOM_LABEL}),
              (std::vector<int>{0, 0, 0, 0, 1}));
    Save(*panel, QStringLiteral("crop_panel"));

    // Holding the first zoom run button zooms out every 500 ms until released.
    carte->SetCropStep(10);
    panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, CZoomCtrlDlg::IDC_ZOOM_RUN1, 0);
    doubles.clock->Advance(1500);
    EXPECT_EQ(carte->GetCropStep(), 7);
    panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, CZoomCtrlDlg::IDC_ZOOM_RUN1, 1);
    doubles.clock->Advance(2000);
    EXPECT_EQ(carte->GetCropStep(), 7);
    // The second focus run button raises the focus level the same way; steps step once.
    panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, CZoomCtrlDlg::IDC_FOCUS_RUN2, 0);
    doubles.clock->Advance(1000);
    panel->SendMessage(oz::panel::WM_ZOOM_BUTTON, CZoomCtrlDlg::IDC_FOCUS_RUN2, 1);
    EXPECT_EQ(carte->Board()->m_nFocusLevel, 3);
    panel->SendMessage(WM_COMMAND, MAKEWPARAM(CZoomCtrlDlg::IDC_ZOOM_STEP2, BN_CLICKED), 0);
    EXPECT_EQ(carte->GetCropStep(), 8);

    // The slider: moving shows the step's text, the release sets the step everywhere.
    panel->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVING, CZoomCtrlDlg::IDC_CROP_SLIDER, 5);
    EXPECT_EQ(panel->m_stCropText.GetWindowText(), QStringLiteral("1.8"));
    panel->SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CZoomCtrlDlg::IDC_CROP_SLIDER, 5);
    EXPECT_EQ(carte->GetCropStep(), 5);
    EXPECT_EQ(panelHost.m_nZoomChoice, 5);
    EXPECT_EQ(panelHost.m_cropStepNotices, std::vector<bool>{true}) << "5 differs from the current step 3";
    EXPECT_EQ(panelHost.m_nSetupFlags, 1);
    panel->RefreshPanels(9, true);
    EXPECT_EQ(panel->m_sliderCrop.GetPos(), 9);
    EXPECT_EQ(panelHost.m_cropStepNotices.size(), 1u);
}
