// The automatic-exposure panel, the area prompt and the polarity dialog.
#include "PanelTestSupport.h"

#include "acquisition/hardware/AutoExpoAreaDefinition.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/AutoPosNEgDlg.h"

using oz::panel::WM_ACQUISITION_COMMAND;
using oz::panel::WM_PANEL_FUNCTION;
using oz::test::CWindowDriver;

TEST_F(PanelTest, AutoExposurePanelCommandsAndGuard)
{
    CAutoExpoDlg panel;
    ASSERT_TRUE(panel.CreateModeless(&parent));
    panel.ShowWindow(SW_SHOW);
    CWindowDriver::Prepare(&parent);
    ClickOn(panel.m_btnStart);
    ClickOn(panel.m_btnStart);   // within the second: swallowed
    ClickOn(panel.m_btnPreview);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 4}}));
    doubles.clock->Advance(1000);
    ClickOn(panel.m_btnPreview);
    EXPECT_EQ(Commands(), (std::vector<Command>{{WM_ACQUISITION_COMMAND, 0}}));
    // Set-up is sent: the parent has it before the click's handling ends.
    panel.SendMessage(WM_COMMAND, MAKEWPARAM(CAutoExpoDlg::IDC_SETUP, BN_CLICKED), 0);
    ASSERT_EQ(parent.Count(WM_PANEL_FUNCTION), 1);
    EXPECT_EQ(parent.Positions(WM_PANEL_FUNCTION), std::vector<int>{6});
    parent.received.clear();
    // A multiple-image protocol hides the three buttons.
    host.m_bMultipleImaging = true;
    panel.ShowMetaControls();
    EXPECT_FALSE(panel.m_btnStart.IsWindowVisible());
    host.m_bMultipleImaging = false;
    panel.ShowMetaControls();
    EXPECT_TRUE(panel.m_btnSetup.IsWindowVisible());
}

TEST_F(PanelTest, AutoExposureTimeTexts)
{
    CAutoExpoDlg panel;
    ASSERT_TRUE(panel.CreateModeless(&parent));
    struct Row
    {
        bool type13;
        int kind, mode;
        int32_t ms;
        bool clamped;
        const char* text;
    } const rows[] = {
        {false, 0, 1, 300000, true, "4 min 0.0 sec "},
        {false, 0, 0, 300000, true, "0 min 4.0 sec "},
        {false, 0, 0, -7, true, "0 min 0.1 sec "},      // 0 ms: tenths 1 when all three are 0
        {false, 0, 0, 300000, false, "5 min 0.0 sec "},
        {false, 1, 0, 61040, false, "1 min 1.0 sec "},
        {true, 0, 0, 0, true, "0 min 0.040 sec "},       // milliseconds of at least 40
        {true, 0, 0, 1, true, "0 min 0.040 sec "},
        {true, 0, 1, 61040, true, "1 min 1.040 sec "},   // never "1.40"
        {true, 1, 0, 2500, true, "0 min 2.5 sec "},
    };
    for (const Row& row : rows) {
        host.type13 = row.type13;
        host.m_nKind = row.kind;
        host.m_nExposureMode = row.mode;
        if (row.clamped)
            panel.SetExposureClamped(row.ms);
        else
            panel.SetExposureTime(row.ms);
        EXPECT_EQ(panel.m_stTime.GetWindowText(), QString::fromLatin1(row.text)) << row.ms;
    }
    // Progress: in step mode one step a call; otherwise the time left on the bar.
    panel.ShowWindow(SW_SHOW);
    panel.SetProgressRange(0, 10, true);
    panel.ShowRemainingTime(0, 99);
    EXPECT_EQ(panel.m_progress.GetPos(), 1);
    EXPECT_TRUE(panel.m_progress.GetText().isEmpty());
    panel.SetProgressRange(0, 60, false);
    host.type12 = true;
    panel.ShowRemainingTime(0, 0);
    EXPECT_FALSE(panel.m_progress.IsWindowVisible()) << "camera type 12 hides the bar at 0:00";
    EXPECT_EQ(panel.m_progress.GetPos(), 60);
    panel.SetMode(1);
    panel.SetExposureClamped(2000);
    panel.SetProgressRange(0, 60, false);
    panel.ShowRemainingTime(0, 45);
    Save(panel, QStringLiteral("auto_exposure_panel"));
}

TEST_F(PanelTest, AreaPromptReportsTheAreaByButtonAndByEscape)
{
    CAutoExpoAreaDefinition prompt(&parent);
    ASSERT_TRUE(prompt.Create(&parent));
    prompt.ShowWindow(SW_SHOW);
    CWindowDriver::Prepare(&prompt);
    ClickOn(*prompt.GetDlgItem(IDOK));
    CWindowDriver::Key(&prompt, Qt::Key_Escape);
    prompt.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);   // the close box
    EXPECT_EQ(Commands(), (std::vector<Command>(3, {WM_ACQUISITION_COMMAND, 8})));
    EXPECT_TRUE(prompt.IsWindowVisible()) << "the view destroys the prompt, not the prompt itself";
    prompt.DestroyWindow();
}

TEST_F(PanelTest, PolarityDialogKindsLabelsAndTolerance)
{
    CAutoPosNEgDlg dlg(&parent);
    dlg.SetResult(1, 0.5f);
    dlg.m_bSwapLabels = true;
    ASSERT_TRUE(dlg.Create(CAutoPosNEgDlg::IDD, &parent));
    // Swapped labels: the second radio reads "Black bands ..." and still means kind 1.
    EXPECT_EQ(dlg.GetDlgItemText(CAutoPosNEgDlg::IDC_WHITE_LABEL), QStringLiteral("Black bands on light background"));
    EXPECT_EQ(dlg.GetCheckedRadioButton(CAutoPosNEgDlg::IDC_AUTOMATIC, CAutoPosNEgDlg::IDC_BLACK_BANDS),
              int(CAutoPosNEgDlg::IDC_WHITE_BANDS));
    EXPECT_FALSE(dlg.GetDlgItem(CAutoPosNEgDlg::IDC_TOLERANCE)->IsWindowEnabled());
    // A click on a label chooses its kind.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CAutoPosNEgDlg::IDC_AUTOMATIC_LABEL, BN_CLICKED), 0);
    EXPECT_EQ(dlg.GetKind(), 0);
    EXPECT_TRUE(dlg.GetDlgItem(CAutoPosNEgDlg::IDC_TOLERANCE)->IsWindowEnabled());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CAutoPosNEgDlg::IDC_BLACK_BANDS, BN_CLICKED), 0);
    EXPECT_EQ(dlg.GetKind(), 2);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CAutoPosNEgDlg::IDC_AUTOMATIC, BN_CLICKED), 0);
    dlg.ShowWindow(SW_SHOW);
    Save(dlg, QStringLiteral("polarity_dialog"));

    CWnd* edit = dlg.GetDlgItem(CAutoPosNEgDlg::IDC_TOLERANCE);
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(CAutoPosNEgDlg::IDC_TOLERANCE_SPIN));
    ASSERT_TRUE(spin);
    struct Row
    {
        const char* typed;
        int spin;
        const char* shown;
        float value;
    } const rows[] = {
        {"12", 0, "10.00", 10.0f},  {"0.125", 0, " 0.12", 0.12f}, {"0.29", 0, " 0.29", 0.29f},
        {"0.50", +1, " 0.60", 0.6f}, {"0.05", -1, " 0.00", 0.0f}, {"-3", 0, " 0.00", 0.0f},
        {"abc", 0, " 0.00", 0.0f},
    };
    for (const Row& row : rows) {
        edit->SetWindowText(QString::fromLatin1(row.typed));   // typing: EN_CHANGE
        if (row.spin)
            spin->Step(row.spin);
        EXPECT_EQ(edit->GetWindowText(), QString::fromLatin1(row.shown)) << row.typed;
        EXPECT_FLOAT_EQ(dlg.GetValue(), row.value) << row.typed;
    }
    dlg.DestroyWindow();
}
