#include "analysis/od_colony/AutoCCDetectDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoCCDetectDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, false, true};

} // namespace

CAutoCCDetectDlg::CAutoCCDetectDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CAutoCCDetectDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CAutoCCDetectDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CAutoCCDetectDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CAutoCCDetectDlg::SetAreaShape(uint8_t, bool) {}
uint8_t CAutoCCDetectDlg::GetAreaShape(bool& square) const
{
    square = false;
    return 3;
}
void CAutoCCDetectDlg::SetThresholds(int32_t, int32_t, int32_t, int32_t) {}
void CAutoCCDetectDlg::GetThresholds(int32_t&, int32_t&, int32_t&, int32_t&) const {}
void CAutoCCDetectDlg::SetIntensityRange(bool, int32_t, int32_t) {}

} // namespace lanix
