#include "analysis/mw/MWBandDetDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWBandDetDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CMWBandDetDlg::CMWBandDetDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWBandDetDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWBandDetDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWBandDetDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWBandDetDlg::GetCursorType() const { return 0; }
void CMWBandDetDlg::SetCursorType(uint8_t) {}
uint8_t CMWBandDetDlg::GetCursorSize() const { return 1; }
void CMWBandDetDlg::SetCursorSize(uint8_t) {}
void CMWBandDetDlg::SetLaneCount(int32_t) {}

} // namespace lanix
