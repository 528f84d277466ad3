#include "analysis/mw/MWMkValDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWMkValDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CMWMkValDlg::CMWMkValDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWMkValDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWMkValDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWMkValDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWMkValDlg::GetAssignmentMode() const { return 255; }
void CMWMkValDlg::SetAssignmentMode(uint8_t) {}
void CMWMkValDlg::SetLaneCount(int32_t) {}

} // namespace lanix
