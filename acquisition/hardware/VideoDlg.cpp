/*
 * Turns clicks on the panel's buttons into messages to its parent window and shows what it is told
 * about a running series. Preview and start share one guarded path through PostGuarded, while
 * setup and catalogue are sent straight to the parent. SetProgressRange has to come before
 * ShowRemainingTime, which works with the span and step mode stored there. The two texts lie
 * transparent over the background, so new text goes through PaintStatics, which restores what lies
 * under it.
 */
#include "acquisition/hardware/VideoDlg.h"

#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/ui/ToolkitEnv.h"

#include <algorithm>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CVideoDlg, CBDialog)

using namespace oz::panel;

namespace {

COLORREF Skin(uint32_t number)
{
    return oz::toolkit::SkinColour(number);
}

} // namespace

CVideoDlg::CVideoDlg(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

CVideoDlg::~CVideoDlg()
{
    // The window goes while the control members and the font still exist; they are destroyed only
    // after this body.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CVideoDlg::CreateModeless(CWnd* pParent)
{
    if (!Create(IDD, pParent))
        return FALSE;
    StyleCapturePanel(*this, m_btnTitle, m_btnIcon, true, m_btnPreview, m_btnStart, m_btnSetup);
    StyleBitmapButton(m_btnCatalogue, 423, Skin(456), Skin(147));
    Invalidate();
    return TRUE;
}

void CVideoDlg::DoDataExchange(CDataExchange* pDX)
{
    CBDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_IMAGE_NUMBER, m_stImageNumber);
    DDX_Control(pDX, IDC_IMAGE_TIME, m_stImageTime);
    DDX_Control(pDX, IDC_PREVIEW, m_btnPreview);
    DDX_Control(pDX, IDC_START, m_btnStart);
    DDX_Control(pDX, IDC_SETUP, m_btnSetup);
    DDX_Control(pDX, IDC_CATALOGUE, m_btnCatalogue);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_TITLE, m_btnTitle);
    DDX_Control(pDX, IDC_ICON, m_btnIcon);
}

BOOL CVideoDlg::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_progress.SetBkColor(m_colour1);
    m_progress.ShowWindow(SW_HIDE);
    m_pFont = GiveArialFont(m_stImageNumber, 22);
    if (m_pFont)
        m_stImageTime.CWnd::SetFont(m_pFont.get(), TRUE);
    m_stImageNumber.SetTextColor(Skin(193));
    m_stImageTime.SetTextColor(Skin(193));
    return TRUE;
}

BOOL CVideoDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        CWnd* parent = GetParent();
        switch (LOWORD(wParam)) {
        case IDC_PREVIEW: PostGuarded(kCommandPreview); return TRUE;
        case IDC_START: PostGuarded(kCommandSeries); return TRUE;
        // SendMessage returns only after the parent has handled the request, and the setup and
        // catalogue buttons ignore the guard timer.
        case IDC_SETUP:
            if (parent)
                parent->SendMessage(WM_PANEL_FUNCTION, kPanelSetup, 0);
            return TRUE;
        case IDC_CATALOGUE:
            if (parent)
                parent->SendMessage(WM_PANEL_FUNCTION, kPanelCatalogue, 0);
            return TRUE;
        case IDC_TITLE: return TRUE;
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

void CVideoDlg::PostGuarded(WPARAM command)
{
    // One timer covers both commands: a click on start while the timer from a preview click still
    // runs is dropped, not queued.
    if (IsGuardTimerRunning())
        return;
    StartGuardTimer();
    PostToParent(*this, WM_ACQUISITION_COMMAND, command);
}

void CVideoDlg::SetMode(int mode)
{
    StyleStateButtons(mode, m_btnPreview, m_btnStart);
}

void CVideoDlg::ShowSeriesImage(int index)
{
    CPanelHost& host = PanelHost();
    const std::vector<int32_t> times = host.GetSerialExposureTimes();
    if (index < 0 || size_t(index) >= times.size())
        throw std::out_of_range("series image index outside the exposure list");
    const int32_t t = times[size_t(index)];
    // The time is in milliseconds: 83450 gives 1 minute, 23 seconds and a rest of 450.
    const int minutes = t / 60000, seconds = (t % 60000) / 1000, rest = t - minutes * 60000 - seconds * 1000;
    QString time;
    // The short form is passed no minutes, so 59999 can use it as 59 and 999, but 60000 cannot.
    if (host.GetAcquisitionKind() == 0 && minutes < 1)
        time = FormatNumbers(oz::toolkit::LoadText(288), {seconds, rest});
    else
        time = FormatMinutesSeconds(oz::toolkit::LoadText(286), minutes, seconds, rest, 3);
    m_stImageNumber.SetWindowText(FormatNumbers(oz::toolkit::LoadText(287), {index + 1, host.GetSerialImageCount()}));
    m_stImageTime.SetWindowText(time);
    PaintStatics();
}

void CVideoDlg::PaintStatics()
{
    for (CWnd* wnd : {static_cast<CWnd*>(&m_stImageNumber), static_cast<CWnd*>(&m_stImageTime)})
        if (wnd->GetSafeHwnd())
            RepaintOverBackground(*this, *wnd);
}

void CVideoDlg::SetProgressRange(int nMin, int nMax, bool bStepMode)
{
    m_progress.SetRange32(nMin, nMax);
    m_nProgressSpan = nMax - nMin;
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_bStepMode = bStepMode;
    m_progress.SetBitmap(0);
    m_progress.SetText(QString());
    m_progress.ShowWindow(SW_SHOW);
}

void CVideoDlg::ShowRemainingTime(int, int seconds)
{
    // Where the bar advances by StepIt, calls made while the panel is hidden are not made up
    // later.
    if (!IsWindowVisible())
        return;
    if (m_bStepMode) {
        m_progress.StepIt();
    } else {
        m_progress.SetText(FormatRemaining(seconds));
        // Here the position follows from the time left, not from the number of calls: with a range
        // of 0 to 120 and 30 seconds left it is 90.
        if (PanelHost().IsCameraType12())
            m_progress.SetPos(m_nProgressSpan - seconds);
        else
            m_progress.StepIt();
    }
    m_progress.Invalidate();
}

// Puts the catalogue button back to its off bitmap whatever bOn says, so SetCatalogueButtonState
// must follow if that button is to show as on.
void CVideoDlg::SetSetupButtonState(bool bOn)
{
    StyleCheckButton(m_btnSetup, bOn);
    const COLORREF key = Skin(147);
    m_btnCatalogue.SetBitmaps(423, key, 423, key);
    PaintStatics();
}

void CVideoDlg::SetCatalogueButtonState(bool bOn)
{
    const COLORREF key = Skin(147);
    const UINT bitmap = bOn ? 424 : 423;
    m_btnCatalogue.SetBitmaps(bitmap, key, bitmap, key);
    m_btnCatalogue.Invalidate();
    PaintStatics();
}

void CVideoDlg::ReleasePreviewButton()
{
    if (IsWindowVisible())
        m_btnPreview.Invalidate();
}

BOOL CVideoDlg::OnEraseBkgnd(CDC* pDC)
{
    // The base erase covers the texts and the icon, so it runs first and they are drawn again
    // after it.
    const BOOL result = CBDialog::OnEraseBkgnd(pDC);
    PaintStatics();
    if (m_btnIcon.GetSafeHwnd())
        m_btnIcon.Invalidate();
    return result;
}

void CVideoDlg::OnDestroy()
{
    CBDialog::OnDestroy();
}
