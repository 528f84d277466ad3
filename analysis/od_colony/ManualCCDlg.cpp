#include "analysis/od_colony/ManualCCDlg.h"

#include "analysis/workspace/StepPageControls.h"
#include "platform/resources/Resources.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CManualCCDlg, CFunctionDialog)

namespace {

// The three first action buttons stay unavailable; " Help" and " Save
// analysis/Template".
const SStepPageControls kControls{{1139, 1327, 1111, 1422, 1113}, {0, 0, 0, 1, 1}, false, false};

} // namespace

CManualCCDlg::CManualCCDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CManualCCDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
    DDX_Control(pDX, int(IDC_MOUSE), m_mouse);
}

BOOL CManualCCDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    HideUncaptionedActions(*this, kControls);
    m_mouse.SetFlat(TRUE, FALSE);
    m_mouse.DrawBorder(FALSE, FALSE);
    const QImage mouse = oz::res::LoadIconResource(kMouseIcon);
    if (!mouse.isNull()) {
        CRect box;
        m_mouse.GetClientRect(&box);
        m_mouse.SetOverlayIcon(mouse, box.Width(), box.Height());
    }
    return TRUE;
}

BOOL CManualCCDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == IDC_RESET) {
        if (CWnd* owner = GetParent())
            owner->SendMessage(kNotify, WPARAM(uint32_t(GetNotifyGroup()) << 16 | m_nPage), LPARAM(11u << 16));
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && LOWORD(wParam) == 1113) {
        // Marks the template step done and saves the analysis, or unmarks it.
        if (ToggleStepDone(4))
            if (CWnd* owner = GetParent())
                owner->SendMessage(kNotify, WPARAM(uint32_t(GetNotifyGroup()) << 16 | m_nPage), LPARAM(255u << 16 | 2u));
        return TRUE;
    }
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CManualCCDlg::SetCount(int32_t green) { SetPageControlText(this, IDC_GREEN_COUNT, QString::number(green)); }

} // namespace lanix
