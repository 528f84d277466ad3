// The exposure panel: its commands to the parent and the one-second guard,
// the slider (40 ms steps, release rules), the time edits (character filter,
// corrections, limits), the time texts and the slider ranges.
#include "PanelTestSupport.h"

#include "acquisition/hardware/PhotoDlg.h"

using oz::panel::WM_ACQUISITION_COMMAND;
using oz::panel::WM_PANEL_FUNCTION;
using oz::test::CWindowDriver;

namespace {

class PhotoTest : public PanelTest
{
protected:
    void Open()
    {
        ASSERT_TRUE(panel.CreateModeless(&parent));
        panel.ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&parent);
        Commands();
    }
    QString Time() const { return panel.m_stTime.GetWindowText(); }
    QString Edits() const
    {
        return panel.m_edMinutes.GetWindowText() + u'|' + panel.m_edSeconds.GetWindowText() + u'|'
               + panel.m_edTenths.GetWindowText();
    }
    void Release(int position) { panel.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, CPhotoDlg::IDC_SLIDER, position); }

    CPhotoDlg panel;
};

} // namespace

TEST_F(PhotoTest, ButtonsPostTheirCommandsAndTheGuardSwallowsASecondClick)
{
    Open();
    ClickOn(panel.m_btnPreview);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 0}}));
    // Start within the same second as Preview: one guard for both.
    ClickOn(panel.m_btnStart);
    EXPECT_TRUE(Commands().empty());
    doubles.clock->Advance(1000);
    host.m_nExposureMs = 0;
    panel.m_nSliderExposure = 480;
    ClickOn(panel.m_btnStart);
    ClickOn(panel.m_btnStart);   // a double click starts one exposure
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 1}}));
    EXPECT_EQ(host.m_nExposureMs, 480) << "kind 0: the slider's time becomes the protocol's";
    // A real double click (press, release, double-click message) as well.
    doubles.clock->Advance(1000);
    CRect start;
    panel.m_btnStart.GetClientRect(&start);
    CWindowDriver::DoubleClick(&panel.m_btnStart, start.CenterPoint());
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 1}}));
    // Set-up has no guard; the title does nothing.
    ClickOn(panel.m_btnSetup);
    ClickOn(panel.m_btnSetup);
    ClickOn(panel.m_btnTitle);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_PANEL_FUNCTION, 6}, {WM_PANEL_FUNCTION, 6}}));
    // Kind 1: Start takes the three edits as they stand.
    doubles.clock->Advance(1000);
    host.m_nKind = 1;
    panel.UpdateControls(TRUE);
    panel.m_edMinutes.SetWindowText(QStringLiteral("2"));
    panel.m_edSeconds.SetWindowText(QStringLiteral("3"));
    panel.m_edTenths.SetWindowText(QStringLiteral("4"));
    panel.OnStartExposure();
    EXPECT_EQ(host.m_nExposureMs, 123400);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 1}}));
}

// The view takes the live preview's command only while it is stopped or
// previewing: while an exposure, series, automatic exposure or autofocus
// runs the Preview button is greyed and a click on it posts nothing; once
// stopped it acts again.
TEST_F(PhotoTest, PreviewIsGreyedWhileAnotherAcquisitionRuns)
{
    Open();
    for (int mode : {1, 2, 3, 4}) {
        SCOPED_TRACE(mode);
        doubles.clock->Advance(1000);
        panel.SetMode(mode);
        EXPECT_FALSE(panel.m_btnPreview.IsWindowEnabled());
        ClickOn(panel.m_btnPreview);
        EXPECT_TRUE(Commands().empty());
    }
    for (int mode : {5, 0}) {
        SCOPED_TRACE(mode);
        doubles.clock->Advance(1000);
        panel.SetMode(mode);
        EXPECT_TRUE(panel.m_btnPreview.IsWindowEnabled());
        ClickOn(panel.m_btnPreview);
        EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 0}}));
    }
}

TEST_F(PhotoTest, SliderReleaseStoresItsTimeAndAppliesItToThePreview)
{
    Open();
    // Position 0 stores 40 ms (position 1); a present camera gets command 6 at once.
    Release(0);
    EXPECT_EQ(host.m_nExposureMs, 40);
    EXPECT_EQ(panel.m_nSliderExposure, 40);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 6}}));
    // No camera: stored, nothing posted.
    host.absent = true;
    Release(25);
    EXPECT_EQ(host.m_nExposureMs, 1000);
    EXPECT_TRUE(Commands().empty());
    // Camera type 12: the preview restarts 1600 ms after the last release.
    host.absent = false;
    host.type12 = true;
    Release(10);
    doubles.clock->Advance(1000);
    Release(12);
    doubles.clock->Advance(1599);
    EXPECT_TRUE(Commands().empty());
    doubles.clock->Advance(1);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 6}}));
    doubles.clock->Advance(5000);
    EXPECT_TRUE(Commands().empty()) << "the restart timer runs once";
    EXPECT_EQ(host.m_nExposureMs, 480);
    // Another control's notification is not the slider's.
    panel.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVED, 1200, 50);
    EXPECT_EQ(host.m_nExposureMs, 480);
}

TEST_F(PhotoTest, SliderTimeTextsKeepTheirLeadingZeros)
{
    Open();
    struct Row
    {
        int position;
        const char* text;
    } const rows[] = {
        {1526, "1 min 1.040 sec "},   // 61.04 s: the milliseconds after the point keep their zeros
        {1499, "59 sec 960 msec"},
        {1, "00 sec 040 msec"},
        {0, "00 sec 040 msec"},       // at least one step
        {1502, "1 min 0.080 sec "},
        {3000, "2 min 0.000 sec "},
    };
    host.m_nExposureMode = 1;   // long exposures: up to 6000 steps
    panel.InitSlider();
    for (const Row& row : rows) {
        panel.SendMessage(CBitmapSlider::WM_BITMAPSLIDER_MOVING, CPhotoDlg::IDC_SLIDER, row.position);
        EXPECT_EQ(Time(), QString::fromLatin1(row.text)) << row.position;
    }
}

TEST_F(PhotoTest, TimeEditsIgnoreLettersCorrectAndKeepTheLimits)
{
    host.m_nKind = 1;   // chemiluminescence: the panel shows the three edits
    host.m_nExposureMs = 5000;
    Open();
    EXPECT_FALSE(panel.m_slider.IsWindowVisible());
    EXPECT_TRUE(panel.m_edMinutes.IsWindowVisible());
    EXPECT_EQ(Edits(), QStringLiteral("0|5|0"));

    // Letters and signs never reach the edits; digits, the point and backspace do.
    panel.m_edMinutes.SetWindowText(QString());
    CWindowDriver::Type(&panel.m_edMinutes, QStringLiteral("a1-b2x"));
    EXPECT_EQ(panel.m_edMinutes.GetWindowText(), QStringLiteral("12"));
    EXPECT_EQ(host.m_nExposureMs, 12 * 60000 + 5000);

    struct Row
    {
        const char* what;
        CEdit CPhotoDlg::*edit;
        const char* typed;
        const char* start;   // minutes|seconds|tenths before
        const char* shown;
        int32_t stored;
    } const rows[] = {
        {"tenths keep their last digit", &CPhotoDlg::m_edTenths, "12", "0|5|0", "0|5|2", 5200},
        {"seconds keep their last two", &CPhotoDlg::m_edSeconds, "125", "1|0|0", "1|25|0", 85000},
        {"seconds above 59 become 59", &CPhotoDlg::m_edSeconds, "75", "1|0|0", "1|59|0", 119000},
        {"nothing stores the shortest time", &CPhotoDlg::m_edSeconds, "0", "0|3|0", "0|0|1", 100},
        {"more than two hours store two hours", &CPhotoDlg::m_edMinutes, "121", "0|0|5", "120|0|0", 7200000},
    };
    for (const Row& row : rows) {
        const QStringList start = QString::fromLatin1(row.start).split(u'|');
        panel.ShowExposureTime(((start[0].toInt() * 60 + start[1].toInt()) * 10 + start[2].toInt()) * 100);
        (panel.*row.edit).SetWindowText(QString::fromLatin1(row.typed));
        EXPECT_EQ(Edits(), QString::fromLatin1(row.shown)) << row.what;
        EXPECT_EQ(host.m_nExposureMs, row.stored) << row.what;
    }
    EXPECT_TRUE(Commands().empty());
}

// The time spins step the number their edit shows, typed or not, and the
// time follows; each stops at its end.
TEST_F(PhotoTest, TheTimeSpinsStepTheirEditsAndTheTime)
{
    host.m_nKind = 1;
    host.m_nExposureMs = 5000;
    Open();
    const auto clickArrow = [](CSpinButtonCtrl& spin, bool up, int times) {
        CRect rc;
        spin.GetClientRect(&rc);
        const CPoint at(rc.Width() / 2, up ? rc.Height() / 4 : rc.Height() * 3 / 4);
        for (int i = 0; i < times; ++i)
            CWindowDriver::Click(&spin, at);
    };
    clickArrow(panel.m_spinSeconds, true, 2);
    EXPECT_EQ(Edits(), QStringLiteral("0|7|0"));
    EXPECT_EQ(host.m_nExposureMs, 7000);
    clickArrow(panel.m_spinTenths, true, 12);
    EXPECT_EQ(Edits(), QStringLiteral("0|7|9")) << "the tenths stop at 9";
    EXPECT_EQ(host.m_nExposureMs, 7900);
    panel.m_edMinutes.SetWindowText(QString());
    CWindowDriver::Type(&panel.m_edMinutes, QStringLiteral("3"));
    clickArrow(panel.m_spinMinutes, false, 1);
    EXPECT_EQ(Edits(), QStringLiteral("2|7|9")) << "a step starts from the typed number";
    EXPECT_EQ(host.m_nExposureMs, (2 * 60 + 7) * 1000 + 900);
    clickArrow(panel.m_spinMinutes, false, 4);
    EXPECT_EQ(Edits(), QStringLiteral("0|7|9")) << "the minutes stop at 0";
}

TEST_F(PhotoTest, LongExposuresOfTheCooledCameraHaveTheirOwnLimits)
{
    host.type12 = true;
    host.m_nExposureMode = 1;
    host.m_nExposureMs = 1000;
    Open();
    ASSERT_FALSE(panel.IsSliderMode()) << "camera type 12 with long exposures: time entry";
    struct Row
    {
        int binning;
        int32_t stored;
    } const rows[] = {{0, 240000}, {1, 240000}, {3, 240000}, {2, 60000}, {4, 60000}};
    for (const Row& row : rows) {
        host.m_nBinningCode = row.binning;
        panel.ShowExposureTime(1000);
        panel.m_edMinutes.SetWindowText(QStringLiteral("4"));
        panel.m_edTenths.SetWindowText(QStringLiteral("1"));   // 4 min 0.1 s
        EXPECT_EQ(host.m_nExposureMs, row.stored) << row.binning;
    }
    // The title reads the time in minutes, seconds and tenths.
    EXPECT_EQ(Time(), QStringLiteral("1 min 0.0 sec "));
}

TEST_F(PhotoTest, SliderRangesFollowTheExposureModeAndBinning)
{
    Open();
    struct Row
    {
        int mode, binning, kind;
        int32_t exposure;
        int maximum;
        int32_t stored;
    } const rows[] = {
        {0, 2, 0, 5000, 100, 5000},
        {1, 0, 0, 200000, 6000, 200000},
        // 1500 steps of 40 ms: the time is capped at one minute, the slider's own end.
        {1, 2, 0, 200000, 1500, 60000},
        {1, 2, 0, 30000, 1500, 30000},
    };
    for (const Row& row : rows) {
        host.m_nExposureMode = row.mode;
        host.m_nBinningCode = row.binning;
        host.m_nKind = row.kind;
        host.m_nExposureMs = row.exposure;
        panel.InitSlider();
        EXPECT_EQ(panel.m_slider.GetRangeMax(), row.maximum) << row.mode << row.binning;
        EXPECT_EQ(host.m_nExposureMs, row.stored) << row.mode << row.binning;
    }
    // The slider shows the protocol's time at exposure / 40.
    host.m_nExposureMode = 0;
    panel.SetExposureSlider(2000);
    EXPECT_EQ(panel.m_slider.GetPos(), 50);
    panel.SetExposureSlider(60000);
    EXPECT_EQ(panel.m_slider.GetPos(), 100);
}

TEST_F(PhotoTest, ProgressUvActivationAndLook)
{
    host.m_nUvActivationMs = 150000;
    host.m_bUvActivation = true;
    Open();
    EXPECT_TRUE(panel.m_btnUvTime.IsWindowVisible());
    EXPECT_EQ(panel.m_btnUvTime.GetWindowText(), QStringLiteral(" UV Activation 02 min 30 sec"));
    EXPECT_EQ(panel.m_chkUv.GetCheck(), BST_CHECKED);
    EXPECT_TRUE(panel.m_chkUv.IsWindowEnabled()) << "mode 5 at opening";
    ClickOn(panel.m_chkUv);
    EXPECT_FALSE(host.m_bUvActivation);
    EXPECT_EQ(panel.m_chkUv.GetCheck(), BST_UNCHECKED);
    panel.SetMode(1);
    EXPECT_FALSE(panel.m_chkUv.IsWindowEnabled());
    EXPECT_EQ(panel.m_btnStart.GetWindowText(), QStringLiteral("           Stop           exposure"));
    // Chemiluminescence has no UV activation; nor has a lighting test that fails.
    host.m_nKind = 1;
    panel.ShowUvActivation(5);
    EXPECT_FALSE(panel.m_btnUvTime.IsWindowVisible());
    host.m_nKind = 0;
    host.whiteLight = 0;
    panel.ShowUvActivation(5);
    EXPECT_FALSE(panel.m_chkUv.IsWindowVisible());

    // Progress: the time left on the bar, a step per second.
    panel.SetProgressRange(0, 90, false);
    EXPECT_FALSE(panel.m_edMinutes.IsWindowEnabled());
    panel.ShowRemainingTime(0, 75);
    EXPECT_EQ(panel.m_progress.GetText(), QStringLiteral("01 min 15 sec"));
    EXPECT_EQ(panel.m_progress.GetPos(), 1);
    panel.ShowRemainingTime(0, -3);
    EXPECT_EQ(panel.m_progress.GetText(), QStringLiteral("00 min 00 sec"));
    // Camera type 12: the position is the span minus the seconds left.
    host.type12 = true;
    panel.ShowRemainingTime(0, 30);
    EXPECT_EQ(panel.m_progress.GetPos(), 60);
    panel.ShowCountdown(30000);
    panel.OnCountdownTimer();
    EXPECT_EQ(panel.m_uvProgress.GetText(), QStringLiteral("00 min 29 sec"));
    EXPECT_EQ(panel.m_uvProgress.GetPos(), 1);
    Save(panel, QStringLiteral("exposure_panel_progress"));
    panel.HideProgress();
    EXPECT_FALSE(panel.m_progress.IsWindowVisible());
    EXPECT_FALSE(panel.m_uvProgress.IsWindowVisible());
    EXPECT_TRUE(panel.m_edMinutes.IsWindowEnabled());
}
