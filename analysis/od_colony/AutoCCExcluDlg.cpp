#include "analysis/od_colony/AutoCCExcluDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCExcluDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CAutoCCExcluDlg::CAutoCCExcluDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CAutoCCExcluDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CAutoCCExcluDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CAutoCCExcluDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

} // namespace lanix
