// The protocol bar's lens and white-light rows: the focus preset of the tray
// position and its delayed lens move, the zoom motor held and stepped, the
// white epi light's intensity and which rows a cabinet shows; the lighting,
// filter and aperture changes the bar sends the cabinet; the bar's label
// styling and button pictures.
#include "BarTestEnv.h"
#include "acquisition/protocols/bar/BarHooks.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/protocols/editor/LensAccess.h"
#include "acquisition/protocols/editor/ProtocolPages.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Exercises the exposure page inside a real protocol bar while every cabinet action is replaced by
// a hook that appends a short text to `calls`. SetUp installs the hooks and then opens the bar;
// Fill loads the page for a capture mode, and the tests press its controls or send it messages,
// including the timer messages, so nothing waits for real time. `mode`, `zoom` and `apertureTaken`
// are read at each hook call, so a test may change them midway. The tests use mode 0 for the live
// preview, 1 for a running exposure and 5 for stopped.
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
        // Tray position 2 uses index 1 in the tables of presets and limits, which is why the tests
        // read and write entry 1.
        env.cabinet.trayPosition = 2;
        env.home.m_pProtocol->SetName(QStringLiteral("Gel"));
        auto& lens = oz::protocols::LensAccess();
        lens.lensLimits = [this](int values[7]) {
            // Each index gets its own limit, so the displayed position tells which one was used:
            // index 1 gives 4100, index 5 gives 4500.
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
        // The two offsets differ so that a logged move shows whether the live preview's value was
        // asked for.
        lens.focusOffset = [](bool live) { return live ? 7 : 3; };
        lens.acquisitionMode = [this](CWnd*) { return mode; };
        // The flags are added as separate digits, so one number shows all the arguments: an
        // intensity of 150 for the low light, live, becomes 10150, and 120 for the high light, not
        // live, becomes 1120.
        lens.whiteLightLevel = [](CWnd*, bool high, bool live, CAcqProtocol& p, int position) {
            return p.GetWhiteLightIntensity(position) + (high ? 1000 : 0) + (live ? 10000 : 0);
        };
        lens.setEpiLight = [this](int level) { calls.push_back("epi " + std::to_string(level)); };
        lens.applyLighting = [this](CWnd*) { calls.push_back("lights"); };
        lens.applyFilterPosition = [this](CWnd*, int position) { calls.push_back("wheel " + std::to_string(position)); };
        lens.setHardwareBusy = [this](bool busy) { calls.push_back(busy ? "busy" : "idle"); };
        lens.selectAperture = [this](int index) {
            calls.push_back("aperture " + std::to_string(index));
            return apertureTaken;
        };
        lens.refreshLensPositions = [this] { calls.push_back("lens positions"); };
        // The hooks are in place by now, ready for whatever the page calls while the bar is being
        // created.
        ASSERT_TRUE(OpenProtocolBar(view, bar));
    }
    // The windows go first, while the hooks they may call still exist. The hooks hold a pointer to
    // this fixture and must not outlive it.
    void TearDown() override
    {
        CloseProtocolBar(view);
        oz::protocols::ResetLensAccess();
    }
    // Capture mode 1 is the one in which the lens rows can appear; with mode 2, the serial mode,
    // they stay hidden.
    CConfig_Exposure& Fill(int captureMode)
    {
        bar.FillExposurePage(captureMode);
        CConfig_Exposure* page = oz::protocols::BarExposurePage(&bar);
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Looks at the control's own style bit. IsWindowVisible would also need every parent to be
    // shown, which most tests do not arrange.
    static bool Shown(CWnd& page, int id) { return (page.GetDlgItem(id)->GetStyle() & WS_VISIBLE) != 0; }
    static void Click(CWnd& page, int id) { page.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // SetCurSel does not send a notification, so the selection change is sent by hand as the
    // parent would get it from a user's choice. The list is first filled up to the wanted item,
    // because an index past the end would clear the selection instead.
    static CComboBox& Choose(CWnd& page, int id, int item)
    {
        auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(id));
        EXPECT_NE(combo, nullptr);
        while (combo->GetCount() <= item)
            combo->AddString(QStringLiteral("item %1").arg(combo->GetCount()));
        combo->SetCurSel(item);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
        return *combo;
    }
    static bool Enabled(CWnd& page, int id) { return page.GetDlgItem(id)->IsWindowEnabled(); }
    CAcqProtocol& Protocol() { return *env.home.m_pProtocol; }

    CEditorScope env;
    CWnd view;
    CDlgModifProtocol bar;
    std::vector<std::string> calls;
    int zoom = 40;
    int mode = 0;
    bool apertureTaken = true;
};

} // namespace

TEST_F(BarLens, FocusButtonsChangeThePresetWithinTheCalibrationAndMoveTheLensLater)
{
    CConfig_Exposure& page = Fill(1);
    ASSERT_TRUE(Shown(page, CConfig_Exposure::IDC_FOCUS_UP80));
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_FOCUS_VALUE)->GetWindowText(), QStringLiteral("Pos: 4100"));

    // 80 up and 10 down leave a preset of 70. The display subtracts it from the limit for this
    // tray position: 4100 - 70 = 4030.
    Click(page, CConfig_Exposure::IDC_FOCUS_UP80);
    Click(page, CConfig_Exposure::IDC_FOCUS_DOWN10);
    EXPECT_EQ(Protocol().GetFocusPreset(1), 70);
    EXPECT_EQ(page.GetDlgItem(CConfig_Exposure::IDC_FOCUS_VALUE)->GetWindowText(), QStringLiteral("Pos: 4030"));
    EXPECT_TRUE(page.IsFocusMovePending());
    EXPECT_TRUE(calls.empty()) << "the lens moves when the timer fires";
    EXPECT_EQ(page.GetDlgItem(1178)->GetWindowText(), QStringLiteral("Gel - Fluorescence *"));

    // The live preview runs: one move with the preview's focus offset.
    page.SendMessage(WM_TIMER, CConfig_Exposure::kFocusMoveTimer, 0);
    // The parts are lighting 10 not in use, preset 70 and the live offset 7. Two clicks gave a
    // single move, since both waited for the same timer.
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
    // The lighting is set before the page is filled, because it decides which position the page
    // takes: 6 instead of 5. That selects index 5 for both limit and preset, so the display is
    // 4500 - 20 = 4480.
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
    // A preset other than 0 makes the refocusing move after the zoom recognisable in the log.
    Protocol().SetFocusPreset(1, 30);
    page.SendMessage(CConfig_Exposure::WM_ZOOM_ARROW, 1, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"run 1"}));
    // A value of 0 is the release. The motor stops before the focus move is sent, and the zoom
    // percentage read from the lens, 40, becomes the stored preset.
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
    // The live preview takes its light from the preview settings, where lighting 2 selects the low
    // white light. The exposure settings are changed separately further down.
    Protocol().GetPreviewSettings()->lighting = 2;

    // The starting intensity is read rather than assumed, so the check shows that the ignored
    // message left it unchanged.
    const int32_t before = Protocol().GetWhiteLightIntensity(1);
    lighting->SetCurSel(0);   // no white epi light: ignored
    page.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CConfig_Exposure::IDC_WHITE_SLIDER, 50);
    EXPECT_EQ(Protocol().GetWhiteLightIntensity(1), before);
    EXPECT_TRUE(calls.empty());

    lighting->SetCurSel(1);
    page.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVING, CConfig_Exposure::IDC_WHITE_SLIDER, 50);
    // The slider runs against the stored value: position 50 is kept as 200 - 50 = 150, while the
    // label shows the position itself.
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
    // 100 is the one setting where the stored intensity and the slider position agree, as 200 -
    // 100 = 100.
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
    // The flags before the expected rows are lighting control, fixed lens and early controller. An
    // early controller loses focus and white light but keeps the zoom; a cabinet without a fixed
    // lens loses only the zoom; serial mode or missing lighting control hides all three rows.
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
        // The two kinds of lens are set as opposites, so a case has one or the other.
        env.cabinet.motorizedZoom = !c.fixed;
        env.cabinet.firmware28x = c.early;
        // The same page is filled again for each case, so a row must also come back after having
        // been hidden: the zoom row is shown, hidden and shown again over the first three cases.
        CConfig_Exposure& page = Fill(c.captureMode);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_FOCUS_UP10), c.focus);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_ZOOM_STEP0), c.zoom);
        EXPECT_EQ(Shown(page, CConfig_Exposure::IDC_WHITE_SLIDER), c.white);
    }
}

TEST_F(BarLens, AFilterChangeDuringAnAcquisitionLocksTheCombosUntilTheWheelHasTurned)
{
    env.cabinet.slotCount = 6;
    mode = 1;
    CConfig_Exposure& page = Fill(1);
    page.EnableControls(false, false, false);
    // Entries from filling the page are dropped, so the exact list below holds only what the
    // filter choice caused.
    calls.clear();
    Choose(page, 1148, 2);
    // The wheel position is taken from the protocol, since the item chosen in the list need not
    // have the same number.
    const int position = Protocol().GetExposureSettings()->filterPosition;
    EXPECT_EQ(calls, (std::vector<std::string>{"wheel " + std::to_string(position), "busy"}));
    EXPECT_TRUE(page.IsFilterWaitPending());
    // Aperture, lighting and filter are locked together, so no second change can be sent while the
    // wheel is turning.
    for (int id : {1150, 1146, 1148})
        EXPECT_FALSE(Enabled(page, id)) << id;

    // The controller still moves the wheel: nothing changes at this tick.
    env.cabinet.controllerIdle = false;
    // The timer only looks whether the controller is idle. While it is not, the wait goes on and
    // the controls stay locked; the first tick that finds it idle releases them and ends the busy
    // state.
    page.SendMessage(WM_TIMER, CConfig_Exposure::kFilterWaitTimer, 0);
    EXPECT_TRUE(page.IsFilterWaitPending());
    EXPECT_FALSE(Enabled(page, 1148));
    env.cabinet.controllerIdle = true;
    page.SendMessage(WM_TIMER, CConfig_Exposure::kFilterWaitTimer, 0);
    EXPECT_FALSE(page.IsFilterWaitPending());
    EXPECT_EQ(calls.back(), "idle");
    for (int id : {1150, 1146, 1148})
        EXPECT_TRUE(Enabled(page, id)) << id;

    // Stopped: the choice is stored only, the wheel turns at the next acquisition.
    mode = 5;
    calls.clear();
    Choose(page, 1148, 1);
    EXPECT_TRUE(calls.empty());
    EXPECT_FALSE(page.IsFilterWaitPending());
}

TEST_F(BarLens, LightingAndApertureChangesReachTheCabinet)
{
    CConfig_Exposure& page = Fill(1);
    calls.clear();
    // The lighting goes out at once, without a timer, because the mode is still the live preview.
    Choose(page, 1146, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"lights"}));

    // A running exposure with a controller asks the lens, and a refusal restores the old aperture.
    // Without that, camera 13 is still sent the change, even when stopped, while camera 12 only
    // stores it. The lens positions are read again only after a change accepted through the
    // controller during an exposure.
    struct SCase {
        const char* name;
        int mode;
        bool controller, taken;
        int cameraType;
        std::vector<std::string> calls;
        int kept;          // the aperture left in the protocol
        bool refresh;      // the lens positions are read again later
    } const cases[] = {
        {"exposure with a controller", 1, true, true, 12, {"aperture 3"}, 3, true},
        {"the lens refuses", 1, true, false, 12, {"aperture 3"}, 1, false},
        {"no controller, camera 13", 1, false, true, 13, {"aperture 3"}, 3, false},
        {"no controller, other camera", 1, false, true, 12, {}, 3, false},
        {"stopped, camera 13", 5, true, true, 13, {"aperture 3"}, 3, false},
        {"stopped, other camera", 5, true, true, 12, {}, 3, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        mode = c.mode;
        env.cabinet.controller = c.controller;
        env.cabinet.cameraType = c.cameraType;
        apertureTaken = c.taken;
        // The protocol and the list both start at 1, the value a refusal has to bring back.
        Protocol().GetExposureSettings()->aperture = 1;
        dynamic_cast<CComboBox*>(page.GetDlgItem(1150))->SetCurSel(1);
        // Firing the timer clears a refresh left pending by an earlier case, which would otherwise
        // be taken for this one's. The log is emptied afterwards because the refresh itself writes
        // to it.
        page.SendMessage(WM_TIMER, CConfig_Exposure::kLensRefreshTimer, 0);
        calls.clear();
        CComboBox& combo = Choose(page, 1150, 3);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(int(Protocol().GetExposureSettings()->aperture), c.kept);
        // The list must agree with the protocol: after a refusal it shows 1 again and not the
        // chosen 3.
        EXPECT_EQ(combo.GetCurSel(), c.kept);
        EXPECT_EQ(page.IsLensRefreshPending(), c.refresh);
        if (c.refresh) {
            calls.clear();
            page.SendMessage(WM_TIMER, CConfig_Exposure::kLensRefreshTimer, 0);
            EXPECT_EQ(calls, (std::vector<std::string>{"lens positions"}));
            EXPECT_FALSE(page.IsLensRefreshPending());
        }
    }
}

TEST_F(BarLens, TheFirstFillStylesTheLabelsAndPutsPicturesOnTheLensButtons)
{
    CConfig_Exposure& page = Fill(1);
    for (int id : {1178, 1145, 1118, 1414, 1415, 1457, 1418}) {
        SCOPED_TRACE(id);
        // The cast succeeds only if the window found under this identifier belongs to a styled
        // label object, so it proves that the plain control was replaced.
        EXPECT_NE(dynamic_cast<CTransparentStatic*>(page.GetDlgItem(id)), nullptr);
    }
    for (int id : {1452, 1127, 1128, 1453, 1129, 1130, 1454, 1455}) {
        SCOPED_TRACE(id);
        auto* button = dynamic_cast<CButtonST*>(page.GetDlgItem(id));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->HasOverlayIcon());
        EXPECT_TRUE(button->GetWindowText().isEmpty()) << "the picture replaces the text";
    }
    // The title is drawn in the bar's text colour over its dark background.
    const QImage shot = oz::test::CWindowDriver::Capture(&page);
    CRect title;
    page.GetDlgItem(1178)->GetWindowRect(&title);
    // The capture has its origin at the page's corner, whereas the window rectangle is in screen
    // coordinates, so the title is converted before its pixels are read.
    page.ScreenToClient(&title);
    const COLORREF colour = oz::toolkit::SkinColour(451);
    int textPixels = 0;
    for (int y = title.top; y < title.bottom; ++y)
        for (int x = title.left; x < title.right; ++x) {
            const QColor p = shot.pixelColor(x, y);
            // Each channel may differ by less than 40 from the skin's text colour, which leaves
            // room for smoothed glyph edges. A pixel counts as 1 only if all three channels fit.
            textPixels += std::abs(p.red() - int(GetRValue(colour))) < 40 &&
                          std::abs(p.green() - int(GetGValue(colour))) < 40 &&
                          std::abs(p.blue() - int(GetBValue(colour))) < 40;
        }
    // More than 20 matching pixels are asked for, so a few stray ones do not pass for a drawn
    // title.
    EXPECT_GT(textPixels, 20);
    // A zoom arrow of the toolkit kind runs the motor while held.
    calls.clear();
    // This part uses mouse presses instead of messages sent to the page, so the bar and its
    // parents must really be visible first.
    bar.ShowWindow(SW_SHOW);
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&view));
    ASSERT_TRUE(page.GetDlgItem(1455)->IsWindowVisible());
    oz::test::CWindowDriver::Press(page.GetDlgItem(1455), CPoint(4, 4));
    oz::test::CWindowDriver::Release(page.GetDlgItem(1455), CPoint(4, 4));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "run 1");
    // Pressing starts the motor and releasing stops it, in this order. The front of the log is
    // checked instead of the whole, as the release also refocuses.
    EXPECT_EQ(calls[1], "stop");
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        oz::test::CWindowDriver::SaveCapture(&bar, captures + QStringLiteral("/bar-styled.png"));
}

TEST_F(BarLens, WithoutAFixedLensTheZoomButtonsStayHidden)
{
    env.cabinet.fixedLens = false;
    // The motorised zoom is switched on to show that it does not bring the buttons back; it is the
    // fixed lens that decides.
    env.cabinet.motorizedZoom = true;
    CConfig_Exposure& page = Fill(1);
    for (int id : {1454, 1129, 1130, 1455})
        EXPECT_FALSE(Shown(page, id)) << id;
    EXPECT_TRUE(Shown(page, CConfig_Exposure::IDC_FOCUS_UP80));
}

TEST_F(BarLens, ASensitivityChosenInTheBarSetsTheCapturePanelsExposureUpAgain)
{
    // Added after the bar was opened, so it works only if the page looks up the hook when it needs
    // it. The text records which form the panel was asked to show, and the time.
    oz::protocols::LensAccess().showCapturePanelExposure = [this](bool slider, int32_t ms) {
        calls.push_back(std::string(slider ? "slider " : "edits ") + std::to_string(ms));
    };
    const struct
    {
        int32_t kind;
        std::vector<std::string> expected;   // the panel shows the stored time only for kind 0
    } cases[] = {{0, {"stored"}}, {1, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The kind and the time are stored before the page is filled, so that it starts each case
        // from them.
        Protocol().SetAcquisitionKind(c.kind);
        Protocol().SetExposureTime(2000);
        CConfig_Exposure& page = Fill(1);
        calls.clear();
        auto* slider = page.GetDlgItem(1126);
        ASSERT_NE(slider, nullptr);
        // Whether the panel gets the slider or the edit form follows from what the page itself
        // shows, so the expected text is built from that: "slider 2000" or "edits 2000".
        const std::string form = (slider->GetStyle() & WS_VISIBLE) ? "slider " : "edits ";
        Choose(page, 1149, 1);
        std::vector<std::string> expected;
        for (const auto& e : c.expected)
            expected.push_back(e == "stored" ? form + "2000" : e);
        // For kind 1 the expected list is empty: the choice must not touch the panel, though the
        // sensitivity is still stored.
        EXPECT_EQ(calls, expected);
        EXPECT_NE(Protocol().GetExposureSettings()->sensitivity, 0) << "the new binning is stored";
    }
}
