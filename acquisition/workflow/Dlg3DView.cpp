#include "acquisition/workflow/Dlg3DView.h"

IMPLEMENT_DYNAMIC(CDlg3DView, CBDialog)

namespace {
constexpr int kButtons[] = {1544, 1552, 1108, 1554, 1106, 1556, 1215};
constexpr int kReducedHidden[] = {1552, 1108, 1554, 1106, 1215};
} // namespace

CDlg3DView::CDlg3DView(CWnd* pParent, bool reduced)
    : CBDialog(IDD, pParent, 220), m_reduced(reduced), m_initialZoomPosition(reduced ? 1 : 2)
{
    SetBackgroundColors(RGB(0, 1, 2), RGB(0, 1, 2), true);
}

CDlg3DView::~CDlg3DView()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CDlg3DView::CreateView(CWnd* pView, const CRect& rect, CImageDoc* pImage)
{
    if (!pImage)
        return FALSE;
    if (!GetSafeHwnd()) {
        m_pParentWnd = pView;
        if (!CDialog::Create(IDD, pView))
            return FALSE;
    }
    m_pImage = pImage;
    SetPosition(rect);
    ShowButtons(true);
    ShowWindow(SW_SHOW);
    return TRUE;
}

void CDlg3DView::SetPosition(int left, int top, int right, int bottom)
{
    if (GetSafeHwnd())
        MoveWindow(left, top, right - left, bottom - top);
}

BOOL CDlg3DView::ShowImage(CImageDoc* pImage)
{
    if (!pImage)
        return FALSE;
    m_pImage = pImage;
    RedrawView();
    return TRUE;
}

void CDlg3DView::SetLivePreview(bool live, CImageDoc* pImage)
{
    m_live = live;
    if (pImage)
        m_pImage = pImage;
    RedrawView();
}

void CDlg3DView::FreezeForImage(bool freeze, CImageDoc* pImage)
{
    m_frozen = freeze;
    if (pImage)
        m_pImage = pImage;
}

void CDlg3DView::RedrawView()
{
    if (GetSafeHwnd())
        Invalidate();
}

void CDlg3DView::StopRotation()
{
    if (m_rotationTimer && GetSafeHwnd())
        KillTimer(m_rotationTimer);
    m_rotationTimer = 0;
}

void CDlg3DView::ShowButtons(bool show)
{
    m_buttonsHidden = !show;
    if (!GetSafeHwnd())
        return;
    for (int id : kButtons) {
        bool visible = show;
        if (m_reduced)
            for (int hidden : kReducedHidden)
                visible = visible && id != hidden;
        if (CWnd* w = GetDlgItem(id))
            w->ShowWindow(visible ? SW_SHOW : SW_HIDE);
    }
}

void CDlg3DView::PrintView(CDC* pDC, void* pPrintInfo)
{
    (void)pDC, (void)pPrintInfo;
    if (GetSafeHwnd())
        BringWindowToTop();
    ShowButtons(false);
}

void CDlg3DView::DrawToDC(CDC* pDC)
{
    (void)pDC;
    ShowButtons(true);
}

void CDlg3DView::EndPrinting()
{
    ShowButtons(true);
}

BOOL CDlg3DView::OnCopy()
{
    return m_pImage != nullptr;
}

void CDlg3DView::OnTimer(UINT_PTR nIDEvent)
{
    CBDialog::OnTimer(nIDEvent);
}

void CDlg3DView::OnDestroy()
{
    StopRotation();
    CBDialog::OnDestroy();
}
