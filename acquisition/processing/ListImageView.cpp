#include "acquisition/processing/ListImageView.h"

#include "platform/ui/WinMessages.h"

namespace {
constexpr UINT kImageListNotice = WM_USER + 28;
}

IMPLEMENT_DYNAMIC(CListImageView, CDialog)

CListImageView::CListImageView(CWnd* pParent) : CDialog(IDD, pParent)
{
    Clear();
}

void CListImageView::Clear()
{
    m_images.fill(nullptr);
    for (auto& name : m_names)
        name.clear();
    m_count = 0;
}

void CListImageView::SetColours(COLORREF background, COLORREF highlight)
{
    m_background = background;
    m_highlight = highlight;
}

void CListImageView::AddImage(CBaseDib* pImage, const QString& name)
{
    if (m_count >= kMaxImages)
        return;
    m_images[size_t(m_count)] = pImage;
    m_names[size_t(m_count)] = name;
    ++m_count;
}

BOOL CListImageView::CreateList(CWnd* pOwner, int x, int y)
{
    if (m_count == 0)
        return FALSE;
    m_pOwner = pOwner;
    m_pParentWnd = pOwner;
    if (!GetSafeHwnd() && !CDialog::Create(IDD, pOwner))
        return FALSE;
    CRect me;
    GetWindowRect(&me);
    CPoint origin(x, y);
    if (pOwner && pOwner->GetSafeHwnd())
        pOwner->ClientToScreen(&origin);
    SetWindowPos(nullptr, origin.x, origin.y, me.Width(), me.Height(), SWP_NOZORDER | SWP_SHOWWINDOW);
    return TRUE;
}

BOOL CListImageView::OnInitDialog()
{
    CDialog::OnInitDialog();
    return TRUE;
}

void CListImageView::ChooseRow(int row)
{
    if (row < 0 || row >= m_count)
        return;
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(kImageListNotice, 1, LPARAM(row));
}

void CListImageView::OnCancel()
{
    DestroyWindow();
}

LRESULT CListImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE && LOWORD(wParam) == 0 && m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(kImageListNotice, 0, 0);
    return CDialog::WindowProc(message, wParam, lParam);
}
