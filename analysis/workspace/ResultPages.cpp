// The least forms of the result pane's pages of the later analysis steps:
// colony results.
#include "analysis/workspace/FormResViewCCResult.h"

#include "analysis/app/SkinnedDialog.h"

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
constexpr size_t kGreen = 7, kRed = 8, kSummary = 9;
constexpr int kSummaryGap = 24;   // pixels between "Show red colonies" and "Summary"
constexpr uint32_t DEF_SOFT_SN_COLOR = 451;   // the labels' text, light on the page's blue band

} // namespace

BOOL CFormResViewCCResult::OnInitDialog()
{
    m_bInitialising = true;
    CFormResViewDialog::OnInitDialog();
    for (int i = 0; i < 10; ++i)
        SetShow(i, true);
    for (auto& label : m_labels)
        if (label.GetSafeHwnd())
            label.SetTextColor(ResourceColour(DEF_SOFT_SN_COLOR));
    CRect page;
    GetClientRect(&page);
    m_nInitWidth = page.Width();
    for (size_t i : {kGreen, kRed})
        for (CWnd* control : {static_cast<CWnd*>(&m_checks[i]), static_cast<CWnd*>(&m_labels[i])}) {
            if (!control->GetSafeHwnd())
                continue;
            const CRect r(ControlRect(*control));
            control->MoveWindow(r.left, r.top - kColourRaise, r.Width(), r.Height());
        }
    // "Summary" stands beside the colour choices: without it the table lists
    // each colony.
    if (m_checks[kSummary].GetSafeHwnd() && m_labels[kSummary].GetSafeHwnd() && m_checks[kRed].GetSafeHwnd() &&
        m_labels[kRed].GetSafeHwnd()) {
        const CRect redCheck(ControlRect(m_checks[kRed])), redLabel(ControlRect(m_labels[kRed]));
        const CRect check(ControlRect(m_checks[kSummary])), label(ControlRect(m_labels[kSummary]));
        const int left = redLabel.right + kSummaryGap;
        m_checks[kSummary].MoveWindow(left, redCheck.top, check.Width(), check.Height());
        m_labels[kSummary].MoveWindow(left + (label.left - check.left), redLabel.top, label.Width(), label.Height());
    }
    m_places.clear();
    m_firstPlaces.clear();
    for (const auto* ids : {&kChecks, &kLabels})
        for (UINT id : *ids)
            if (CWnd* w = GetDlgItem(int(id))) {
                const int left = int(ControlRect(*w).left);
                m_places.push_back({id, m_nInitWidth > 0 ? left * 100 / m_nInitWidth : 0, -1});
                m_firstPlaces.push_back({id, left, -1});
            }
    HideOtherChoices();
    m_bInitialising = false;
    return TRUE;
}

void CFormResViewCCResult::HideOtherChoices()
{
    for (size_t i = 0; i < 10; ++i) {
        if (i == kGreen || i == kRed || i == kSummary)
            continue;
        for (CWnd* control : {static_cast<CWnd*>(&m_checks[i]), static_cast<CWnd*>(&m_labels[i])})
            if (control->GetSafeHwnd() && (control->GetStyle() & WS_VISIBLE))
                control->ShowWindow(SW_HIDE);
    }
    if (CWnd* box = GetDlgItem(int(kGroupBox)); box && (box->GetStyle() & WS_VISIBLE))
        box->ShowWindow(SW_HIDE);
}

void CFormResViewCCResult::OnSize(UINT nType, int cx, int cy)
{
    if (!m_bInitialising && GetSafeHwnd()) {
        if (cx > m_nInitWidth)
            MoveToPlaces(m_places, cx);
        else
            MoveToPlaces(m_firstPlaces, 100);   // the pixel places as shares of 100
    }
    // The base shows every titled child inside the display area again: the
    // labels and the group box of the hidden choices among them.
    CFormResViewDialog::OnSize(nType, cx, cy);
    if (!m_bInitialising && GetSafeHwnd())
        HideOtherChoices();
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
