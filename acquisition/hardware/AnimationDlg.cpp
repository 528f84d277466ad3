#include "acquisition/hardware/AnimationDlg.h"

#include "acquisition/ui/BaseDialog.h"
#include "platform/media/MediaGraph.h"

IMPLEMENT_DYNAMIC(CAnimationDlg, CDialog)

CAnimationDlg::CAnimationDlg(CWnd* pParent) : CDialog(IDD, pParent), m_pParentView(pParent) {}

CAnimationDlg::~CAnimationDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// WM_USER + 1 is also the dialog's default-button message, which the dialog
// layer answers before the message table: the graph's notification is taken
// here first.
LRESULT CAnimationDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GRAPH_NOTIFY)
        return OnGraphNotify(wParam, lParam);
    return CDialog::WindowProc(message, wParam, lParam);
}

BOOL CAnimationDlg::CreateWithText(const QString& path, int x, int y)
{
    // A pop-up without a parent.
    if (!GetSafeHwnd() && !CDialog::Create(IDD, nullptr))
        return FALSE;
    ShowWindow(SW_HIDE);
    m_x = x;
    m_y = y;
    m_path = path.left(kMaxPath);

    // Each step runs only when the one before worked; the last result is kept.
    m_graph = std::make_unique<oz::media::CMediaGraph>();
    int width = 0, height = 0;
    m_hr = m_graph->RenderFile(m_path);
    if (m_hr >= 0)
        m_hr = m_graph->SetNotifyWindow(GetSafeHwnd(), WM_GRAPH_NOTIFY, 0);
    if (m_hr >= 0)
        m_hr = m_graph->GetVideoSize(width, height);
    if (m_hr >= 0)
        m_hr = m_graph->SetVideoWindow(this, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                                       CRect(0, 0, width, height));
    if (m_hr >= 0)
        SetWindowPos(nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    SetTimer(kStartTimer, kStartMs);
    return TRUE;
}

void CAnimationDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kStartTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    KillTimer(kStartTimer);
    if (m_hr >= 0 && m_graph) {
        ShowWindow(SW_SHOW);
        m_hr = m_graph->Run();
    }
}

LRESULT CAnimationDlg::OnGraphNotify(WPARAM, LPARAM)
{
    if (!m_graph)
        return 0;
    bool complete = false;
    oz::media::MediaEvent event;
    while (m_graph->GetEvent(event)) {
        if (event.code == oz::media::kEventComplete)
            complete = true;
        m_graph->FreeEventParams(event);
    }
    if (complete) {
        m_hr = m_graph->SetCurrentPosition(0);
        if (m_hr < 0) {
            m_graph->Stop();
            m_hr = m_graph->Run();
        }
        DestroyWindow();
    }
    return 0;
}

void CAnimationDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    (void)nFlags;
    DragByCaption(*this, *this, point);
}

void CAnimationDlg::OnDestroy()
{
    KillTimer(kStartTimer);
    // Nothing plays on once the pop-up is gone.
    if (m_graph)
        m_graph->Stop();
    CDialog::OnDestroy();
}
