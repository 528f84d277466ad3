#include "analysis/od_colony/AutoCCFilterDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCFilterDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CAutoCCFilterDlg::CAutoCCFilterDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CAutoCCFilterDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CAutoCCFilterDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CAutoCCFilterDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CAutoCCFilterDlg::SetFilterRanges(const SColonyFilterValues&) {}
void CAutoCCFilterDlg::SetFilterValues(const SColonyFilterValues&) {}
void CAutoCCFilterDlg::GetFilters(SColonyFilterValues&) const {}

} // namespace lanix
