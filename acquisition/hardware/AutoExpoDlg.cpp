/*
 * Turns clicks on the side panel into messages to its parent and shows the state that the setters
 * bring back. Both exposure setters end in ShowExposureTime, which picks the text format from the
 * acquisition kind and camera type. For progress, SetProgressRange has to come before
 * ShowRemainingTime, because it stores the span and the step mode that each tick reads. Preview
 * and Start share one guard timer, so a click on either can block the other for a while.
 */
#include "acquisition/hardware/AutoExpoDlg.h"

#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/ui/ToolkitEnv.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CAutoExpoDlg, CBDialog)

using namespace oz::panel;

namespace {

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

} // namespace

CAutoExpoDlg::CAutoExpoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CAutoExpoDlg::~CAutoExpoDlg()
{
    // The window has to go while the control members still exist: they are destroyed before the
    // base class destructor runs.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CAutoExpoDlg::CreateModeless(CWnd* pParent)
{
    if (!Create(IDD, pParent))
        return FALSE;
    // Styling works on the button members, so it waits until Create has attached them to their
    // windows through DoDataExchange.
    StyleCapturePanel(*this, m_btnTitle, m_btnIcon, true, m_btnPreview, m_btnStart, m_btnSetup);
    Invalidate();
    return TRUE;
}

void CAutoExpoDlg::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TIME, m_stTime);
    DDX_Control(pDX, IDC_EMPTY_LINE, m_stEmptyLine);
    DDX_Control(pDX, IDC_PREVIEW, m_btnPreview);
    DDX_Control(pDX, IDC_START, m_btnStart);
    DDX_Control(pDX, IDC_SETUP, m_btnSetup);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_TITLE, m_btnTitle);
    DDX_Control(pDX, IDC_ICON, m_btnIcon);
}

BOOL CAutoExpoDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    // The panel keeps the font, because a window does not own the font that is set on it.
    m_pTimeFont = GiveArialFont(m_stTime, 22);
    m_stTime.SetTextColor(Skin(193));
    m_progress.SetBkColor(m_colour1);
    m_progress.ShowWindow(SW_HIDE);
    // Nothing ever writes the empty line: it takes no room on the painted background.
    m_stEmptyLine.ShowWindow(SW_HIDE);
    return TRUE;
}

BOOL CAutoExpoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDC_PREVIEW: PostGuarded(kCommandPreview); return TRUE;
        case IDC_START: PostGuarded(kCommandAutoExposure); return TRUE;
        case IDC_SETUP:
            // Sent: the set-up panel is open before the click's handling ends.
            if (CWnd* parent = GetParent())
                parent->SendMessage(WM_PANEL_FUNCTION, kPanelSetup, 0);
            return TRUE;
        // The title is a button only for its looks: its click is swallowed here.
        case IDC_TITLE: return TRUE;
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CAutoExpoDlg::PostGuarded(WPARAM command)
{
    // A click that comes while the timer runs is dropped, not queued, so a double click posts one
    // command.
    if (IsGuardTimerRunning())
        return;
    StartGuardTimer();
    PostToParent(*this, WM_ACQUISITION_COMMAND, command);
}

void CAutoExpoDlg::SetMode(int mode)
{
    StyleStateButtons(mode, m_btnPreview, m_btnStart);
    m_stTime.ShowWindow(mode == 0 ? SW_HIDE : SW_SHOW);
    Invalidate();
}

void CAutoExpoDlg::ShowMetaControls()
{
    const int show = PanelHost().IsMultipleImaging() ? SW_HIDE : SW_SHOW;
    m_btnPreview.ShowWindow(show);
    m_btnStart.ShowWindow(show);
    m_btnSetup.ShowWindow(show);
}

void CAutoExpoDlg::ShowExposureTime(int32_t ms)
{
    CPanelHost& host = PanelHost();
    int minutes = 0, seconds = 0, fraction = 0;
    QString text;
    if (host.GetAcquisitionKind() == 0 && host.IsCameraType13()) {
        SplitExposureTimeMs(std::max(ms, 1), minutes, seconds, fraction);
        text = FormatMinutesSeconds(oz::toolkit::LoadText(855), minutes, seconds, fraction, 3);
    } else {
        // With acquisition kind 0 a time below 1 ms is shown as 1 ms; the other kinds pass ms on
        // unchanged, so 0 stays 0.
        SplitExposureTime(host.GetAcquisitionKind() == 0 ? std::max(ms, 1) : ms, minutes, seconds, fraction);
        text = FormatMinutesSeconds(oz::toolkit::LoadText(286), minutes, seconds, fraction, 1);
    }
    m_stTime.SetWindowText(text);
    RepaintOverBackground(*this, m_stTime);
}

void CAutoExpoDlg::SetExposureClamped(int32_t ms)
{
    // 5000 ms is shown as 4000 outside exposure mode 1 and as 5000 in it. A negative time becomes
    // 0, which ShowExposureTime still raises to 1 for acquisition kind 0.
    const int32_t limit = PanelHost().GetExposureMode() == 1 ? 240000 : 4000;
    ShowExposureTime(std::clamp(ms, 0, limit));
}

void CAutoExpoDlg::SetExposureTime(int32_t ms)
{
    ShowExposureTime(ms);
}

void CAutoExpoDlg::SetProgressRange(int nMin, int nMax, bool bStepMode)
{
    m_progress.SetRange32(nMin, nMax);
    // Kept for camera type 12, whose bar position is worked out from the time left.
    m_nProgressSpan = nMax - nMin;
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_bStepMode = bStepMode;
    m_progress.SetBitmap(0);
    m_progress.SetText(QString());
    m_progress.ShowWindow(SW_SHOW);
}

void CAutoExpoDlg::ShowRemainingTime(int, int seconds)
{
    // A hidden panel drops the tick, and the step that belongs to it is not made up later.
    if (!IsWindowVisible())
        return;
    if (m_bStepMode) {
        m_progress.StepIt();
        m_progress.Invalidate();
        return;
    }
    const int shown = std::max(seconds, 0);
    m_progress.SetText(FormatRemaining(seconds));
    // Camera type 12 sets the position from the time left: with a range of 0 to 30 and 12 seconds
    // left it is 18, so a lost tick corrects itself. Other cameras advance one step per call, so
    // their bar counts calls, not seconds.
    if (PanelHost().IsCameraType12()) {
        if (shown == 0)
            m_progress.ShowWindow(SW_HIDE);
        m_progress.SetPos(m_nProgressSpan - seconds);
    } else {
        m_progress.StepIt();
    }
    m_progress.Invalidate();
}

void CAutoExpoDlg::ReleasePreviewButton()
{
    if (IsWindowVisible())
        m_btnPreview.Invalidate();
}

void CAutoExpoDlg::SetSetupButtonState(bool bOn)
{
    StyleCheckButton(m_btnSetup, bOn);
}

BOOL CAutoExpoDlg::OnEraseBkgnd(CDC* pDC)
{
    const BOOL result = CBDialog::OnEraseBkgnd(pDC);
    // The background has just been painted over the time and the icon, so both are drawn again.
    // The handle tests cover an erase that arrives before the controls are attached.
    if (m_stTime.GetSafeHwnd())
        RepaintOverBackground(*this, m_stTime);
    if (m_btnIcon.GetSafeHwnd())
        m_btnIcon.Invalidate();
    return result;
}

void CAutoExpoDlg::OnDestroy()
{
    CBDialog::OnDestroy();
}
