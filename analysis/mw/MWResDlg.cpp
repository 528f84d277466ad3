#include "analysis/mw/MWResDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWResDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CMWResDlg::CMWResDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWResDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWResDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWResDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWResDlg::GetDisplayOrder() const { return 255; }
void CMWResDlg::SetDisplayOrder(uint8_t) {}
float CMWResDlg::GetTolerance() const { return 255.0f; }
void CMWResDlg::SetTolerance(float) {}

} // namespace lanix
