#include "analysis/od_colony/AutoCCExcluDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCExcluDlg, CFunctionDialog)

namespace {

using D = CAutoCCExcluDlg;

// The panel's five step buttons (" Help" is the fourth) and Back.
const SStepPageControls kControls{{1139, 1327, 1111, 1418, D::IDC_SAVE}, {0, 0, 0, 1, 1}, true, false};
constexpr UINT kButtons[3] = {D::IDC_ADD, D::IDC_DELETE, D::IDC_RESET};

} // namespace

CAutoCCExcluDlg::CAutoCCExcluDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent), m_pOwner(pParent)
{
}

void CAutoCCExcluDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    for (size_t i = 0; i < 3; ++i)
        DDX_Control(pDX, int(kButtons[i]), m_buttons[i]);
}

BOOL CAutoCCExcluDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    for (CButtonST& b : m_buttons)
        StyleNavigationLook(b);
    return TRUE;
}

void CAutoCCExcluDlg::Send(uint32_t lParam)
{
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->SendMessage(kNotify, WPARAM(uint32_t(m_nGroup) << 16 | m_nPage), LPARAM(lParam));
}

BOOL CAutoCCExcluDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (id) {
        case IDC_ADD: Send(5u << 16); return TRUE;
        case IDC_DELETE: Send(6u << 16); return TRUE;
        case IDC_RESET: Send(7u << 16); return TRUE;
        case IDC_SAVE:
            // Marks the template step done (and says so), or unmarks it.
            if (ToggleStepDone(4))
                Send(255u << 16 | 2u);
            return TRUE;
        default: break;
        }
        if (HandleStepCommand(*this, id, kControls))
            return TRUE;
    }
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
