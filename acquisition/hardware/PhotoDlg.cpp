#include "acquisition/hardware/PhotoDlg.h"

#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/ui/SpinEdits.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/ui/WinMessages.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CPhotoDlg, CBDialog)

using namespace oz::panel;

namespace {

constexpr int kStepMs = 40;
constexpr UINT kTransparentColour = 147, kTitleColour = 226, kTimeColour = 193;

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

} // namespace

CPhotoDlg::CPhotoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CPhotoDlg::~CPhotoDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CPhotoDlg::CreateModeless(CWnd* pParent)
{
    if (!Create(IDD, pParent))
        return FALSE;
    StyleCapturePanel(*this, m_btnTitle, m_btnIcon, false, m_btnPreview, m_btnStart, m_btnSetup);
    Invalidate();
    return TRUE;
}

void CPhotoDlg::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_Control(pDX, IDC_TITLE_TIME, m_stTime);
    DDX_Control(pDX, IDC_PREVIEW, m_btnPreview);
    DDX_Control(pDX, IDC_START, m_btnStart);
    DDX_Control(pDX, IDC_SETUP, m_btnSetup);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_MINUTES, m_edMinutes);
    DDX_Control(pDX, IDC_SECONDS, m_edSeconds);
    DDX_Control(pDX, IDC_TENTHS, m_edTenths);
    DDX_Control(pDX, IDC_SPIN_MINUTES, m_spinMinutes);
    DDX_Control(pDX, IDC_SPIN_SECONDS, m_spinSeconds);
    DDX_Control(pDX, IDC_SPIN_TENTHS, m_spinTenths);
    DDX_Control(pDX, IDC_TITLE, m_btnTitle);
    DDX_Control(pDX, IDC_ICON, m_btnIcon);
    DDX_Control(pDX, IDC_UV_PROGRESS, m_uvProgress);
    DDX_Control(pDX, IDC_UV_TIME, m_btnUvTime);
    DDX_Control(pDX, IDC_UV_CHECK, m_chkUv);
}

BOOL CPhotoDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_pTitleFont = GiveArialFont(m_stTime, 22);
    m_stTime.SetTextColor(Skin(kTimeColour));
    InitSlider();
    m_progress.SetBkColor(m_colour1);
    // The time edits take the slider's place in time-entry mode.
    CRect slider;
    m_slider.GetWindowRect(&slider);
    ScreenToClient(&slider);
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_edMinutes, &m_spinMinutes, &m_edSeconds, &m_spinSeconds,
                                                  &m_edTenths, &m_spinTenths}) {
        CRect rc;
        wnd->GetWindowRect(&rc);
        ScreenToClient(&rc);
        wnd->MoveWindow(rc.left, slider.top, rc.Width(), rc.Height());
    }
    UpdateControls(TRUE);
    m_bEditsReady = true;
    m_progress.ShowWindow(SW_HIDE);
    EnableTimeEdits(TRUE);
    ShowUvActivation(5);
    m_spinTenths.SetRange32(0, 9);
    return TRUE;
}

bool CPhotoDlg::IsSliderMode() const
{
    CPanelHost& host = PanelHost();
    if (host.GetAcquisitionKind() != 0)
        return false;
    return !host.IsCameraType12() || host.GetExposureMode() == 0;
}

void CPhotoDlg::ShowTimeEdits(int nCmdShow)
{
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_edMinutes, &m_spinMinutes, &m_edSeconds, &m_spinSeconds,
                                                  &m_edTenths, &m_spinTenths})
        wnd->ShowWindow(nCmdShow);
}

void CPhotoDlg::EnableTimeEdits(BOOL bEnable)
{
    for (CWnd* wnd : std::initializer_list<CWnd*>{&m_edMinutes, &m_spinMinutes, &m_edSeconds, &m_spinSeconds,
                                                  &m_edTenths, &m_spinTenths})
        wnd->EnableWindow(bEnable);
}

void CPhotoDlg::UpdateControls(BOOL bShowSlider)
{
    CPanelHost& host = PanelHost();
    if (!IsSliderMode()) {
        m_slider.ShowWindow(SW_HIDE);
        ShowTimeEdits(SW_SHOW);
        ShowExposureTime(host.GetExposureTime());
        m_nLastSliderValue = 0;
    } else {
        m_slider.ShowWindow(bShowSlider ? SW_SHOW : SW_HIDE);
        ShowTimeEdits(SW_HIDE);
        SetExposureSlider(host.GetExposureTime());
    }
}

void CPhotoDlg::LayoutControls(BOOL bShow)
{
    CPanelHost& host = PanelHost();
    if (!host.IsMultipleImaging()) {
        m_btnPreview.ShowWindow(SW_SHOW);
        m_btnStart.ShowWindow(SW_SHOW);
        m_btnSetup.ShowWindow(SW_SHOW);
        const bool slider = IsSliderMode();
        m_slider.ShowWindow(slider ? SW_SHOW : SW_HIDE);
        ShowTimeEdits(slider ? SW_HIDE : SW_SHOW);
        return;
    }
    m_btnPreview.ShowWindow(SW_HIDE);
    m_btnSetup.ShowWindow(SW_HIDE);
    if (bShow) {
        m_btnStart.ShowWindow(SW_SHOW);
        const bool edits = host.GetAcquisitionKind() != 0 || host.GetExposureMode() != 0;
        m_slider.ShowWindow(edits ? SW_HIDE : SW_SHOW);
        ShowTimeEdits(edits ? SW_SHOW : SW_HIDE);
    } else {
        m_btnStart.ShowWindow(SW_HIDE);
        m_slider.ShowWindow(SW_HIDE);
        ShowTimeEdits(SW_HIDE);
    }
}

void CPhotoDlg::InitSlider()
{
    CPanelHost& host = PanelHost();
    m_slider.SetBitmapChannel(213, 214, TRUE, Skin(kTransparentColour));
    m_slider.SetBitmapThumb(215, 216, TRUE, CBitmapSlider::kKeyFromPixel);
    m_slider.DrawFocusRect(FALSE);
    const bool type12 = host.IsCameraType12();
    const int mode = host.GetExposureMode(), kind = host.GetAcquisitionKind();
    const bool wide = IsWideBinning(host.GetBinningCode());
    if (type12 && mode == 1) {
        if (!wide && kind == 0 && host.GetExposureTime() > kLongNarrowMs)
            host.SetExposureTime(kLongNarrowMs);
        ShowSliderTime(host.GetExposureTime());
        return;
    }
    int maximum = 100;
    if (mode == 1) {
        maximum = wide ? 6000 : 1500;
        // 1500 steps of 40 ms: the longest time this slider reaches is one minute.
        if (!wide && kind == 0 && host.GetExposureTime() > 1500 * kStepMs)
            host.SetExposureTime(1500 * kStepMs);
    }
    m_slider.SetRange(0, maximum);
    m_slider.SetPos(m_nLastSliderValue);
    m_slider.SetMargin(2, 0, 2, 0);
}

void CPhotoDlg::SetExposureSlider(int32_t ms)
{
    m_nSliderExposure = ms;
    InitSlider();
    const int maximum = PanelHost().GetExposureMode() == 1 ? 6000 : 100;
    const int position = std::clamp(ms / kStepMs, 0, maximum);
    m_slider.SetPos(position);
    if (IsSliderMode())
        ShowSliderTime(position);
    else
        ShowSliderTime(ms);
    ShowUvActivation(5);
}

void CPhotoDlg::ShowSliderTime(int value)
{
    QString text;
    if (IsSliderMode()) {
        value = std::max(value, 1);
        if (value == m_nLastSliderValue)
            return;
        m_nLastSliderValue = value;
        const int t = value * kStepMs, s = t / 1000, r = t - s * 1000;
        if (s < 60)
            text = FormatNumbers(oz::toolkit::LoadText(288), {s, r});
        else
            text = FormatMinutesSeconds(oz::toolkit::LoadText(286), s / 60, s - 60 * (s / 60), r, 3);
    } else {
        int minutes = 0, seconds = 0, tenths = 0;
        SplitExposureTime(value, minutes, seconds, tenths);
        text = FormatMinutesSeconds(oz::toolkit::LoadText(286), minutes, seconds, tenths, 1);
    }
    m_stTime.SetWindowText(text);
    PaintUnder(m_stTime);
}

const CMessageMap* CPhotoDlg::GetMessageMap() const
{
    static const TMessageMap<CPhotoDlg> map({
        {CBitmapSlider::WM_BITMAPSLIDER_MOVING, &CPhotoDlg::OnSliderMoving},
        {CBitmapSlider::WM_BITMAPSLIDER_MOVED, &CPhotoDlg::OnSliderMoved},
    }, CBDialog::GetMessageMap());
    return &map;
}

LRESULT CPhotoDlg::OnSliderMoving(WPARAM wParam, LPARAM lParam)
{
    if (wParam == IDC_SLIDER)
        ShowSliderTime(std::max(int(lParam), 1));
    return 0;
}

LRESULT CPhotoDlg::OnSliderMoved(WPARAM wParam, LPARAM lParam)
{
    if (wParam != IDC_SLIDER)
        return 0;
    CPanelHost& host = PanelHost();
    const int position = std::max(int(lParam), 1);
    ShowSliderTime(position);
    host.SetExposureTime(position * kStepMs);
    m_nSliderExposure = host.GetExposureTime();
    if (host.IsCameraType12()) {
        if (m_nPreviewTimer)
            KillTimer(m_nPreviewTimer);
        m_nPreviewTimer = SetTimer(kPreviewRestartTimer, kPreviewRestartMs);
    } else if (!host.IsCameraAbsent()) {
        PostToParent(WM_ACQUISITION_COMMAND, kCommandApplyExposure);
    }
    return 0;
}

void CPhotoDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kPreviewRestartTimer && m_nPreviewTimer) {
        KillTimer(m_nPreviewTimer);
        m_nPreviewTimer = 0;
        if (!PanelHost().IsCameraAbsent())
            PostToParent(WM_ACQUISITION_COMMAND, kCommandApplyExposure);
        return;
    }
    CBDialog::OnTimer(nIDEvent);
}

BOOL CPhotoDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_CHAR) {
        const WPARAM c = pMsg->wParam;
        if (c != 8 && c != 46 && !(c >= '0' && c <= '9'))
            return TRUE;
    }
    return CBDialog::PreTranslateMessage(pMsg);
}

BOOL CPhotoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_PREVIEW: OnPreview(); return TRUE;
        case IDC_START: OnStartExposure(); return TRUE;
        case IDC_SETUP: PostToParent(WM_PANEL_FUNCTION, kPanelSetup); return TRUE;
        case IDC_TITLE: return TRUE;
        case IDC_UV_CHECK: OnUvCheck(); return TRUE;
        default: break;
        }
    } else if (code == EN_CHANGE && (id == IDC_MINUTES || id == IDC_SECONDS || id == IDC_TENTHS)) {
        OnEditChange();
        return TRUE;
    }
    return CBDialog::OnCommand(wParam, lParam);
}

LRESULT CPhotoDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The time spins write no number of their own into their edits.
    if (oz::toolkit::StepSpinEdit(*this, message, wParam, lParam,
                                  {{IDC_SPIN_MINUTES, IDC_MINUTES}, {IDC_SPIN_SECONDS, IDC_SECONDS},
                                   {IDC_SPIN_TENTHS, IDC_TENTHS}}))
        return 0;
    return CBDialog::WindowProc(message, wParam, lParam);
}

void CPhotoDlg::OnEditChange()
{
    if (!m_edMinutes.GetSafeHwnd() || !m_edSeconds.GetSafeHwnd() || !m_edTenths.GetSafeHwnd())
        return;
    CPanelHost& host = PanelHost();
    int m = m_edMinutes.GetWindowText().toInt();
    int s = m_edSeconds.GetWindowText().toInt();
    int t = m_edTenths.GetWindowText().toInt();
    bool corrected = false;
    if (t > 9) {
        t %= 10;
        corrected = true;
    }
    if (s > 59) {
        s = std::min(QString::number(s).right(2).toInt(), 59);
        corrected = true;
    }
    const int64_t total = ((int64_t(m) * 60 + s) * 10 + t) * 100;
    if (m_bEditsReady) {
        if (total < 100) {
            host.SetExposureTime(100);
            ShowExposureTime(100);
            return;
        }
        int32_t limit = kMaxExposureMs;
        if (host.IsCameraType12() && host.GetAcquisitionKind() == 0 && host.GetExposureMode() == 1)
            limit = IsWideBinning(host.GetBinningCode()) ? kLongWideMs : kLongNarrowMs;
        if (total > limit) {
            host.SetExposureTime(limit);
            ShowExposureTime(limit);
            return;
        }
    }
    const int32_t ms = int32_t(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    host.SetExposureTime(ms);
    if (m_bEditsReady && corrected) {
        ShowExposureTime(ms);
    } else {
        m_nSliderExposure = ms;
        ShowSliderTime(IsSliderMode() ? ms / kStepMs : ms);
    }
}

void CPhotoDlg::ShowExposureTime(int32_t ms)
{
    ShowUvActivation(5);
    int minutes = 0, seconds = 0, tenths = 0;
    SplitExposureTime(ms, minutes, seconds, tenths);
    m_bEditsReady = false;
    m_edTenths.SetWindowText(QString::number(tenths));
    m_edSeconds.SetWindowText(QString::number(seconds));
    m_edMinutes.SetWindowText(QString::number(minutes));
    m_spinMinutes.SetBuddy(&m_edMinutes);
    m_spinMinutes.SetRange32(0, 120);
    m_spinMinutes.SetPos32(minutes);
    m_spinSeconds.SetBuddy(&m_edSeconds);
    m_spinSeconds.SetRange32(0, 59);
    m_spinSeconds.SetPos32(seconds);
    m_spinTenths.SetBuddy(&m_edTenths);
    m_spinTenths.SetRange32(0, 9);
    m_spinTenths.SetPos32(tenths);
    m_bEditsReady = true;
    ShowSliderTime(IsSliderMode() ? ms / kStepMs : ms);
    m_edTenths.SetSel(1, 1);
    m_edSeconds.SetSel(2, 2);
}

void CPhotoDlg::OnPreview()
{
    if (IsGuardTimerRunning())
        return;
    StartGuardTimer();
    PostToParent(WM_ACQUISITION_COMMAND, kCommandPreview);
}

void CPhotoDlg::OnStartExposure()
{
    if (IsGuardTimerRunning())
        return;
    StartGuardTimer();
    CPanelHost& host = PanelHost();
    if (host.GetAcquisitionKind() != 0) {
        const int64_t ms = int64_t(m_edMinutes.GetWindowText().toInt()) * 60000
                           + int64_t(m_edSeconds.GetWindowText().toInt()) * 1000
                           + int64_t(m_edTenths.GetWindowText().toInt()) * 100;
        host.SetExposureTime(int32_t(std::clamp<int64_t>(ms, INT32_MIN, INT32_MAX)));
    } else {
        host.SetExposureTime(m_nSliderExposure);
    }
    PostToParent(WM_ACQUISITION_COMMAND, kCommandExposure);
}

void CPhotoDlg::PostToParent(UINT message, WPARAM wParam)
{
    oz::panel::PostToParent(*this, message, wParam);
}

void CPhotoDlg::SetMode(int mode)
{
    StyleStateButtons(mode, m_btnPreview, m_btnStart);
    m_stTime.ShowWindow(mode == 0 ? SW_HIDE : SW_SHOW);
    m_slider.Enable(mode != 0);
    ShowUvActivation(mode);
    Invalidate();
}

void CPhotoDlg::SetProgressRange(int nMin, int nMax, bool bStepMode)
{
    m_progress.SetRange32(nMin, nMax);
    m_nProgressSpan = nMax - nMin;
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_progress.SetBitmap(0);
    m_progress.SetText(QString());
    m_progress.ShowWindow(SW_SHOW);
    m_bStepMode = bStepMode;
    EnableTimeEdits(FALSE);
}

void CPhotoDlg::ShowRemainingTime(int, int seconds)
{
    if (!IsWindowVisible())
        return;
    if (m_bStepMode) {
        m_progress.StepIt();
        m_progress.Invalidate();
        return;
    }
    const int shown = std::max(seconds, 0);
    const QString text = FormatRemaining(seconds);
    if (PanelHost().IsCameraType12()) {
        if (shown / 60 == 0 && shown % 60 == 0)
            m_progress.ShowWindow(SW_HIDE);
        m_progress.SetText(text);
        m_progress.SetPos(m_nProgressSpan - seconds);
    } else {
        m_progress.SetText(text);
        m_progress.StepIt();
    }
    m_progress.Invalidate();
}

void CPhotoDlg::HideProgress()
{
    m_progress.ShowWindow(SW_HIDE);
    EnableTimeEdits(TRUE);
    m_uvProgress.ShowWindow(SW_HIDE);
}

void CPhotoDlg::ShowUvActivation(int mode)
{
    if (!m_btnUvTime.GetSafeHwnd() || !m_chkUv.GetSafeHwnd())
        return;
    CPanelHost& host = PanelHost();
    const int seconds = host.GetUvActivation() / 1000;
    if (host.IsWhiteLightAllowed() && host.GetAcquisitionKind() != 1 && seconds != 0) {
        StyleButton(m_btnUvTime, Skin(kTitleColour), 0, 0, 12);
        m_btnUvTime.ShowWindow(SW_SHOW);
        m_chkUv.ShowWindow(SW_SHOW);
        m_chkUv.SetCheck(host.IsUvActivationOn() ? BST_CHECKED : BST_UNCHECKED);
        m_chkUv.EnableWindow(mode == 5);
        m_btnUvTime.SetWindowText(oz::toolkit::LoadText(843) + u' ' + FormatRemaining(seconds));
    } else {
        m_btnUvTime.ShowWindow(SW_HIDE);
        m_chkUv.ShowWindow(SW_HIDE);
    }
}

void CPhotoDlg::OnUvCheck()
{
    CPanelHost& host = PanelHost();
    host.SetUvActivationOn(!host.IsUvActivationOn());
    m_chkUv.SetCheck(host.IsUvActivationOn() ? BST_CHECKED : BST_UNCHECKED);
}

void CPhotoDlg::ShowCountdown(int32_t ms)
{
    if (ms == -1) {
        m_uvProgress.ShowWindow(SW_HIDE);
        return;
    }
    m_nCountdown = ms / 1000;
    m_uvProgress.SetRange32(0, m_nCountdown);
    m_uvProgress.SetStep(1);
    m_uvProgress.SetPos(0);
    m_uvProgress.SetBitmap(0);
    m_uvProgress.SetText(QString());
    m_uvProgress.ShowWindow(SW_SHOW);
}

void CPhotoDlg::OnCountdownTimer()
{
    --m_nCountdown;
    m_uvProgress.SetText(FormatRemaining(m_nCountdown));
    m_uvProgress.StepIt();
    Invalidate();
}

void CPhotoDlg::ReleasePreviewButton()
{
    if (IsWindowVisible())
        m_btnPreview.Invalidate();
}

void CPhotoDlg::SetSetupButtonState(bool bOn)
{
    Invalidate();
    StyleCheckButton(m_btnSetup, bOn);
}

void CPhotoDlg::PaintUnder(CWnd& child)
{
    RepaintOverBackground(*this, child);
}

BOOL CPhotoDlg::OnEraseBkgnd(CDC* pDC)
{
    const BOOL result = CBDialog::OnEraseBkgnd(pDC);
    if (m_stTime.GetSafeHwnd())
        PaintUnder(m_stTime);
    if (m_btnIcon.GetSafeHwnd())
        m_btnIcon.Invalidate();
    return result;
}

void CPhotoDlg::OnDestroy()
{
    if (m_nPreviewTimer) {
        KillTimer(m_nPreviewTimer);
        m_nPreviewTimer = 0;
    }
    CBDialog::OnDestroy();
}
