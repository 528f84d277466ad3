// The protocol bar's lens and white-light rows: the focus preset of the tray
// position and its delayed lens move, the zoom motor held and stepped, the
// white epi light's intensity and which rows a cabinet shows.
#include "BarTestEnv.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QString>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class BarLens : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraReady = true;
        env.cabinet.cameraType = 12;
        env.cabinet.lightBoard = true;
        env.cabinet.lightingControl = true;
        env.cabinet.fixedLens = true;
        env.cabinet.trayPosition = 2;
        env.home.m_pProtocol->SetName(QStringLiteral("Gel"));
        auto& lens = oz::protocols::LensAccess();
        lens.lensLimits = [this](int values[7]) {
            for (int i = 0; i < 7; ++i)
                values[i] = 4000 + 100 * i;
            return true;
        };
        lens.focusCalibration = [](int& low, int& high) {
            low = 3000, high = 5000;
            return true;
        };
        lens.moveLensToPreset = [this](bool lighting10, int preset, int offset) {
            calls.push_back("move " + std::to_string(lighting10) + " " + std::to_string(preset) + " " +
                            std::to_string(offset));
        };
        lens.runZoomMotor = [this](bool direction) { calls.push_back("run " + std::to_string(direction)); };
        lens.stopZoomMotor = [this] { calls.push_back("stop"); };
        lens.stepZoom = [this](bool direction) { calls.push_back("step " + std::to_string(direction)); };
        lens.zoomPercent = [this] { return zoom; };
        lens.focusOffset = [](bool live) { return live ? 7 : 3; };
        lens.acquisitionMode = [this](CWnd*) { return mode; };
        lens.whiteLightLevel = [](CWnd*, bool high, bool live, CAcqProtocol& p, int position) {
            return p.GetWhiteLightIntensity(position) + (high ? 1000 : 0) + (live ? 10000 : 0);
        };
        lens.setEpiLight = [this](int level) { calls.push_back("epi " + std::to_string(level)); };
        ASSERT_TRUE(OpenProtocolBar(view, bar));
    }
    void TearDown() override
    {
        CloseProtocolBar(view);
        oz::protocols::ResetLensAccess();
    }
    CConfig_Exposure& Fill(int captureMode)
    {
        bar.FillExposurePage(captureMode);
        CConfig_Exposure* page = oz::protocols::BarExposurePage(&bar);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    static bool Shown(CWnd& page, int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    static void Click(CWnd& page, int id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    CAcqProtocol& Protocol() { return *env.home.m_pProtocol; }

    CEditorScope env;
    CWnd view;
    CDlgModifProtocol bar;
    std::vector<std::string> calls;
    int zoom = 40;
    int mode = 0;
};

} // namespace

TEST_F(BarLens, FocusButtonsChangeThePresetWithinTheCalibrationAndMoveTheLensLater)
{
    CConfig_Exposure& page = Fill(1);
    ASSERT_TRUE(Shown(page, CConfig_Exposure::IDC_FOCUS_UP80));
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_FOCUS_VALUE)->GetWindowText(), QStringLiteral("Pos: 4100"));

    Click(page, CConfig_Exposure::IDC_FOCUS_UP80);
    Click(page, CConfig_Exposure::IDC_FOCUS_DOWN10);
    EXPECT_EQ(Protocol().GetFocusPreset(1), 70);
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_FOCUS_VALUE)->GetWindowText(), QStringLiteral("Pos: 4030"));
    EXPECT_TRUE(page.IsFocusMovePending());
    EXPECT_TRUE(calls.empty()) << "the lens moves when the timer fires";
    EXPECT_EQ(page.GetDlgItem(1178)->GetWindowText(), QStringLiteral("Gel - Fluorescence *"));

    // The live preview runs: one move with the preview's focus offset.
    page.SendMessage(WM_TIMER, CConfig_Exposure::kFocusMoveTimer, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"move 0 70 7"}));
    EXPECT_FALSE(page.IsFocusMovePending());

    // Past the calibration (4100 - 1200 < 3000): preset and display stay.
    Protocol().SetFocusPreset(1, 1100);
    EXPECT_FALSE(page.ChangeFocusPreset(1180));
    EXPECT_EQ(Protocol().GetFocusPreset(1), 1100);
    EXPECT_TRUE(page.ChangeFocusPreset(1100));
    Click(page, CConfig_Exposure::IDC_FOCUS_RESET);
    EXPECT_EQ(Protocol().GetFocusPreset(1), 0);

    // Stopped: the timer moves nothing.
    mode = 5;
    calls.clear();
    page.SendMessage(WM_TIMER, CConfig_Exposure::kFocusMoveTimer, 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BarLens, TrayFiveWithLightingTenUsesTheConversionScreensPresets)
{
    env.cabinet.trayPosition = 5;
    Protocol().GetExposureSettings()->lighting = 10;
    Protocol().SetFocusPreset(5, 20);
    CConfig_Exposure& page = Fill(1);
    EXPECT_EQ(page.GetTrayPosition(), 6);
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_FOCUS_VALUE)->GetWindowText(), QStringLiteral("Pos: 4480"));
}

TEST_F(BarLens, HoldingAZoomArrowRunsTheMotorUntilReleasedThenStoresAndRefocusesOnce)
{
    CConfig_Exposure& page = Fill(1);
    ASSERT_TRUE(Shown(page, CConfig_Exposure::IDC_ZOOM_RUN1));
    Protocol().SetFocusPreset(1, 30);
    page.SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 1, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"run 1"}));
    page.SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"run 1", "stop", "move 0 30 7"}));
    EXPECT_EQ(Protocol().GetZoomPreset(1), 40);
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_ZOOM_VALUE)->GetWindowText(), QStringLiteral("40 % "));

    // A step of the other direction; a lens position that cannot be read keeps the preset.
    zoom = -1;
    calls.clear();
    Click(page, CConfig_Exposure::IDC_ZOOM_STEP1);
    EXPECT_EQ(calls, (std::vector<std::string>{"step 1", "move 0 30 7"}));
    EXPECT_EQ(Protocol().GetZoomPreset(1), 40);

    // A busy controller ignores the arrows and the steps.
    env.cabinet.controllerIdle = false;
    calls.clear();
    page.SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 2, 0);
    Click(page, CConfig_Exposure::IDC_ZOOM_STEP0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(BarLens, TheWhiteLightSliderStoresTwoHundredLessItsPositionOnlyForTheWhiteEpiLights)
{
    CConfig_Exposure& page = Fill(1);
    ASSERT_TRUE(Shown(page, CConfig_Exposure::IDC_WHITE_SLIDER));
    auto* lighting = dynamic_cast<CComboBox*>(page.GetDlgItem(1146));
    ASSERT_NE(lighting, nullptr);
    ASSERT_GE(lighting->GetCount(), 3);
    Protocol().GetPreviewSettings()->lighting = 2;

    const int32_t before = Protocol().GetWhiteLightIntensity(1);
    lighting->SetCurSel(0);   // no white epi light: ignored
    page.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CConfig_Exposure::IDC_WHITE_SLIDER, 50);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), before);
    EXPECT_TRUE(calls.empty());

    lighting->SetCurSel(1);
    page.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVING, CConfig_Exposure::IDC_WHITE_SLIDER, 50);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), 150);
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_WHITE_VALUE)->GetWindowText(), QStringLiteral("50 %"));
    EXPECT_TRUE(calls.empty()) << "moving sends nothing yet";
    page.SendMessage(WM_TIMER, CConfig_Exposure::kWhiteLightTimer, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"epi 10150"})) << "the preview's low white light, live";

    // The exposure runs: its own group (lighting 3, the high light), not live.
    mode = 1;
    Protocol().GetExposureSettings()->lighting = 3;
    calls.clear();
    page.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CConfig_Exposure::IDC_WHITE_SLIDER, 80);
    EXPECT_EQ(calls, (std::vector<std::string>{"epi 1120"}));

    Click(page, CConfig_Exposure::IDC_WHITE_RESET);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), 100);
    auto* slider = dynamic_cast<CBitmapSlider*>(page.GetDlgItem(CConfig_Exposure::IDC_WHITE_SLIDER));
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->GetPos(), 100);
    // The row as it is seen: the slider (as wide as its channel), its value and "Reset" side by side.
    int right = 0;
    for (int id : {CConfig_Exposure::IDC_WHITE_LABEL, CConfig_Exposure::IDC_WHITE_SLIDER,
                   CConfig_Exposure::IDC_WHITE_VALUE, CConfig_Exposure::IDC_WHITE_RESET}) {
        CRect r;
        page.GetDlgItem(id)->GetWindowRect(&r);
        EXPECT_GE(r.left, right) << id << " overlaps the control before it";
        right = r.right;
    }
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_WHITE_VALUE)->GetWindowText(), QStringLiteral("100 %"));
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        oz::test::CWindowDriver::SaveCapture(&bar, captures + QStringLiteral("/bar-lens.png"));
}

TEST_F(BarLens, WhichRowsACabinetShows)
{
    struct SCase {
        const char* name;
        int captureMode;
        bool control, fixed, early;
        bool focus, zoom, white;
    } const cases[] = {
        {"fixed lens", 1, true, true, false, true, true, true},
        {"motorised zoom only", 1, true, false, false, true, false, true},
        {"controller 2.80", 1, true, true, true, false, true, false},
        {"serial mode", 2, true, true, false, false, false, false},
        {"no lighting control", 1, false, true, false, false, false, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        env.cabinet.lightingControl = c.control;
        env.cabinet.fixedLens = c.fixed;
        env.cabinet.motorizedZoom = !c.fixed;
        env.cabinet.firmware28x = c.early;
        CConfig_Exposure& page = Fill(c.captureMode);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_FOCUS_UP10), c.focus);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_ZOOM_STEP0), c.zoom);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_WHITE_SLIDER), c.white);
    }
}
