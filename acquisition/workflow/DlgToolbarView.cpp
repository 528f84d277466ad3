#include "acquisition/workflow/DlgToolbarView.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerKeys.h"
#include "platform/services/Services.h"
#include "platform/ui/WinMessages.h"

namespace {
constexpr UINT kImageToolCommand = WM_USER + 6;
constexpr UINT kImageProcessCommand = WM_USER + 5;
constexpr UINT kCompareCommand = 32773;
constexpr int kZoomStep = 25, kLargestStep = 200;
} // namespace

IMPLEMENT_DYNAMIC(CDlgToolbarView, CBDialog)

CDlgToolbarView::CDlgToolbarView(CWnd* pParent) : CBDialog(IDD, pParent, 220) {}

BOOL CDlgToolbarView::CreateBar(CWnd* pView, bool)
{
    m_pView = pView;
    m_pParentWnd = pView;
    return CDialog::Create(IDD, pView);
}

BOOL CDlgToolbarView::OnInitDialog()
{
    CBDialog::OnInitDialog();
    m_zoom = 100;
    ShowZoomText();
    LayoutButtons();
    return TRUE;
}

void CDlgToolbarView::PlaceInView(CWnd* pView, const CRect* pAbove)
{
    if (!pView || !GetSafeHwnd())
        return;
    CRect client, me;
    pView->GetClientRect(&client);
    GetWindowRect(&me);
    pView->ScreenToClient(&me);
    const int bottom = (pAbove && !pAbove->IsRectEmpty()) ? pAbove->top : client.bottom;
    const CRect want(0, bottom - me.Height(), client.Width(), bottom);
    if (want == me && IsWindowVisible())
        return;
    SetWindowPos(nullptr, want.left, want.top, want.Width(), want.Height(),
                 SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    ArrangeButtons();
    Invalidate();
}

void CDlgToolbarView::SetCompactMode()
{
    m_compact = 1;
    LayoutButtons();
}

void CDlgToolbarView::LayoutButtons()
{
    if (!GetSafeHwnd())
        return;
    auto show = [this](int id, bool visible) {
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    };
    show(IDC_IMAGE_DISPLAY, m_compact != 0);
    show(IDC_PRINT, false);
    show(IDC_SAVE_SCREEN, false);
    show(IDC_GLP, true);
    show(IDC_COMPARE, m_compact == 0);
    show(IDC_COPY, m_compact == 0);
    if (CWnd* glp = GetDlgItem(IDC_GLP)) {
        const QString caption = oz::toolkit::LoadText(436);
        if (!caption.isEmpty())
            glp->SetWindowText(caption);
    }
    ArrangeButtons();
}

void CDlgToolbarView::ArrangeButtons()
{
    if (!GetSafeHwnd())
        return;
    CRect client;
    GetClientRect(&client);
    auto sizeOf = [this](int id) {
        CRect r;
        if (CWnd* w = GetDlgItem(id))
            w->GetWindowRect(&r);
        return r.Size();
    };
    // The two zoom steps at the right edge, one above the other.
    int right = client.right - 10;
    const CSize step = sizeOf(IDC_ZOOM_UP);
    if (CWnd* w = GetDlgItem(IDC_ZOOM_UP))
        w->MoveWindow(right - step.cx, 0, step.cx, step.cy);
    if (CWnd* w = GetDlgItem(IDC_ZOOM_DOWN))
        w->MoveWindow(right - step.cx, step.cy, step.cx, step.cy);
    right -= step.cx;
    const int order[] = {IDC_ZOOM, IDC_AUTOFIT, IDC_IMAGE_DISPLAY, IDC_COPY, IDC_PRINT, IDC_SAVE_SCREEN, IDC_GLP, IDC_COMPARE};
    bool first = true;
    for (int id : order) {
        CWnd* w = GetDlgItem(id);
        if (!w || !(w->GetStyle() & WS_VISIBLE))
            continue;
        const CSize s = sizeOf(id);
        right -= first ? 0 : 10;
        first = false;
        w->MoveWindow(right - s.cx, (client.Height() - s.cy) / 2, s.cx, s.cy);
        right -= s.cx;
    }
    if (CWnd* w = GetDlgItem(IDC_3D)) {
        const CSize s = sizeOf(IDC_3D);
        CRect copy;
        if (m_compact) {
            if (CWnd* c = GetDlgItem(IDC_COPY)) {
                c->GetWindowRect(&copy);
                ScreenToClient(&copy);
                w->MoveWindow(copy.left, copy.top, s.cx, s.cy);
            }
        } else {
            w->MoveWindow(right - 20 - s.cx, (client.Height() - s.cy) / 2, s.cx, s.cy);
        }
    }
}

void CDlgToolbarView::EnableZoomEdit(bool enable)
{
    m_zoomEditEnabled = enable;
    m_autofitBitmap = enable ? 165 : 164;
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_ZOOM) : nullptr)
        w->EnableWindow(enable ? TRUE : FALSE);
}

void CDlgToolbarView::SetZoom(bool enable, int percent)
{
    EnableZoomEdit(enable);
    m_zoom = percent;
    ShowZoomText();
}

void CDlgToolbarView::ShowZoomText()
{
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_ZOOM) : nullptr)
        w->SetWindowText(QStringLiteral("%1 %").arg(m_zoom));
}

void CDlgToolbarView::SetImageDisplayState(bool pressed)
{
    m_imageDisplayPressed = pressed;
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_IMAGE_DISPLAY) : nullptr)
        w->Invalidate();
}

void CDlgToolbarView::Set3DButtonState(bool on)
{
    m_3dOn = on;
    if (CWnd* w = GetSafeHwnd() ? GetDlgItem(IDC_3D) : nullptr)
        w->Invalidate();
}

BOOL CDlgToolbarView::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = int(LOWORD(wParam));
    const int code = int(HIWORD(wParam));
    CWnd* view = m_pView ? m_pView : GetParent();
    auto tool = [&](WPARAM command, LPARAM param = 0) {
        if (view)
            view->SendMessage(kImageToolCommand, command, param);
        return TRUE;
    };
    if (code == 0 || code == BN_CLICKED) {
        switch (id) {
        case IDC_3D: return tool(13);
        case IDC_COMPARE:
            if (CWnd* top = GetTopLevelParent())
                top->PostMessage(WM_COMMAND, kCompareCommand, 0);
            return TRUE;
        case IDC_GLP: return tool(12);
        case IDC_SAVE_SCREEN: return tool(9);
        case IDC_PRINT: return tool(2);
        case IDC_COPY: return tool(8);
        case IDC_AUTOFIT: return tool(0);
        case IDC_ZOOM_UP: StepZoom(true); return TRUE;
        case IDC_ZOOM_DOWN: StepZoom(false); return TRUE;
        case IDC_IMAGE_DISPLAY: return tool(4);
        case IDC_HELP_BUTTON: return tool(5);
        case IDCANCEL: return tool(6);
        default: break;
        }
    }
    return CBDialog::OnCommand(wParam, lParam);
}

// The zoom steps through the multiples of 25 from 25 to 200; a fitted image
// first leaves its fitting (Autofit) and steps from the zoom the view shows.
void CDlgToolbarView::StepZoom(bool up)
{
    CWnd* view = m_pView ? m_pView : GetParent();
    if (!m_zoomEditEnabled) {
        if (view)
            view->SendMessage(kImageToolCommand, 0, 0);
        if (!m_zoomEditEnabled)
            return;
    }
    int z = m_zoom;
    if (up) {
        const int next = z + kZoomStep;
        if (next > kLargestStep)
            return;
        z = next / kZoomStep * kZoomStep;
    } else {
        if (z - kZoomStep <= 24)
            return;
        z = z % kZoomStep != 0 ? z / kZoomStep * kZoomStep : z - kZoomStep;
    }
    m_zoom = z;
    ShowZoomText();
    if (view)
        view->SendMessage(kImageToolCommand, 7, LPARAM(z));
}

// The space bar presses nothing; the arrows move the image's area tracker.
BOOL CDlgToolbarView::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN) {
        if (pMsg->wParam == VK_SPACE)
            return TRUE;
    }
    oz::toolkit::PostTrackerMoveForKey(*pMsg, GetParent(), kImageProcessCommand);
    return CBDialog::PreTranslateMessage(pMsg);
}
