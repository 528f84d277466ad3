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

namespace {

constexpr UINT kGroupBox = 1256;
constexpr int kColourRaise = 80;   // pixels the two colour choices move up

} // namespace

BOOL CFormResViewCCResult::OnInitDialog()
{
    m_bInitialising = true;
    CFormResViewDialog::OnInitDialog();
    for (int i = 0; i < 10; ++i)
        SetShow(i, true);
    CRect page;
    GetClientRect(&page);
    m_nInitialWidth = page.Width();
    const auto place = [this](CWnd& control) {
        CRect r;
        control.GetWindowRect(&r);
        ScreenToClient(&r);
        return r;
    };
    for (size_t i = 7; i <= 8; ++i)
        for (CWnd* control : {static_cast<CWnd*>(&m_checks[i]), static_cast<CWnd*>(&m_labels[i])}) {
            if (!control->GetSafeHwnd())
                continue;
            const CRect r = place(*control);
            control->MoveWindow(r.left, r.top - kColourRaise, r.Width(), r.Height());
        }
    for (size_t i = 0; i < 10; ++i) {
        const CRect check = m_checks[i].GetSafeHwnd() ? place(m_checks[i]) : CRect();
        const CRect label = m_labels[i].GetSafeHwnd() ? place(m_labels[i]) : CRect();
        m_leftPercent[i] = m_nInitialWidth > 0 ? check.left * 100 / m_nInitialWidth : 0;
        m_leftPercent[10 + i] = m_nInitialWidth > 0 ? label.left * 100 / m_nInitialWidth : 0;
        const bool colour = i == 7 || i == 8;
        if (!colour) {
            if (m_checks[i].GetSafeHwnd())
                m_checks[i].ShowWindow(SW_HIDE);
            if (m_labels[i].GetSafeHwnd())
                m_labels[i].ShowWindow(SW_HIDE);
        }
    }
    if (CWnd* box = GetDlgItem(int(kGroupBox)))
        box->ShowWindow(SW_HIDE);
    m_bInitialising = false;
    return TRUE;
}

void CFormResViewCCResult::OnSize(UINT nType, int cx, int cy)
{
    CFormResViewDialog::OnSize(nType, cx, cy);
    if (m_bInitialising || !GetSafeHwnd() || cx <= m_nInitialWidth)
        return;
    for (size_t i = 0; i < 20; ++i) {
        CWnd& control = i < 10 ? static_cast<CWnd&>(m_checks[i]) : static_cast<CWnd&>(m_labels[i - 10]);
        if (!control.GetSafeHwnd())
            continue;
        CRect r;
        control.GetWindowRect(&r);
        ScreenToClient(&r);
        control.MoveWindow(m_leftPercent[i] * cx / 100, r.top, r.Width(), r.Height());
    }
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
