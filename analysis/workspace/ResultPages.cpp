// The least forms of the result pane's pages of the later analysis steps:
// colony results.
#include "analysis/workspace/FormResViewCCResult.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CFormResViewCCResult, CFormResViewDialog)

// ================================================================ colony results

CFormResViewCCResult::CFormResViewCCResult(CWnd* pOwner) : CFormResViewDialog(IDD, pOwner) {}

void CFormResViewCCResult::DoDataExchange(CDataExchange* pDX)
{
    for (size_t i = 0; i < kChecks.size(); ++i) {
        DDX_Control(pDX, int(kChecks[i]), m_checks[i]);
        DDX_Control(pDX, int(kLabels[i]), m_labels[i]);
    }
}

BOOL CFormResViewCCResult::OnInitDialog()
{
    CFormResViewDialog::OnInitDialog();
    for (int i = 0; i < 10; ++i)
        SetShow(i, true);
    return TRUE;
}

bool CFormResViewCCResult::IsShow(int n) const
{
    return n >= 0 && n < 10 && m_checks[size_t(n)].GetSafeHwnd() && m_checks[size_t(n)].GetCheck() == BST_CHECKED;
}

void CFormResViewCCResult::SetShow(int n, bool on)
{
    if (n >= 0 && n < 10 && m_checks[size_t(n)].GetSafeHwnd())
        m_checks[size_t(n)].SetCheck(on ? BST_CHECKED : BST_UNCHECKED);
}

BOOL CFormResViewCCResult::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    for (int i = 0; i < 10; ++i) {
        if (id == kLabels[size_t(i)])
            SetShow(i, !IsShow(i));
        if (id == kLabels[size_t(i)] || id == kChecks[size_t(i)]) {
            Notify(WM_USER + 40, WPARAM(0x10000u + m_nPage), LPARAM(12u << 16 | 3u));
            return TRUE;
        }
    }
    return CFormResViewDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
