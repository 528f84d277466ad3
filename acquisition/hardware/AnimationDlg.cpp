#include "acquisition/hardware/AnimationDlg.h"

IMPLEMENT_DYNAMIC(CAnimationDlg, CDialog)

namespace {
// Preparing a movie fails here: there is no video playback in this layer.
constexpr long kNoPlayback = -1;
} // namespace

CAnimationDlg::CAnimationDlg(CWnd* pParent) : CDialog(IDD, pParent), m_pParentView(pParent) {}

CAnimationDlg::~CAnimationDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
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
    m_hr = kNoPlayback;
    CRect me;
    GetWindowRect(&me);
    SetWindowPos(nullptr, x, y, me.Width(), me.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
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
    if (m_hr >= 0)
        ShowWindow(SW_SHOW);
}
