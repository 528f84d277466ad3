#include "acquisition/hardware/AnimationDlg.h"

IMPLEMENT_DYNAMIC(CAnimationDlg, CDialog)

namespace {
constexpr int kMaxPath = 259;
}

CAnimationDlg::CAnimationDlg(CWnd* pParent) : CDialog(IDD, pParent), m_pParentView(pParent) {}

BOOL CAnimationDlg::CreateWithText(const QString& path, int x, int y)
{
    if (path.isEmpty() || path.size() > kMaxPath)
        return FALSE;
    m_path = path;
    m_x = x;
    m_y = y;
    if (!GetSafeHwnd() && !CDialog::Create(IDD, m_pParentView))
        return FALSE;
    CRect me;
    GetWindowRect(&me);
    SetWindowPos(nullptr, x, y, me.Width(), me.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
