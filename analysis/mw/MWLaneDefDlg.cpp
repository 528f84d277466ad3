#include "analysis/mw/MWLaneDefDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWLaneDefDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1106, 1108, 1456, 1109, 1113}, {0, 0, 0, 1, 0}, false, true};

} // namespace

CMWLaneDefDlg::CMWLaneDefDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWLaneDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWLaneDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWLaneDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWLaneDefDlg::GetGelOrientation() const { return 255; }
void CMWLaneDefDlg::SetGelOrientation(uint8_t) {}
uint32_t CMWLaneDefDlg::GetLaneGap() const { return 0; }
void CMWLaneDefDlg::SetLaneGap(uint32_t) {}
int32_t CMWLaneDefDlg::GetLaneRotation() const { return 0; }
void CMWLaneDefDlg::SetLaneRotation(int32_t) {}
void CMWLaneDefDlg::SetLaneCountRange(int32_t, int32_t) {}
void CMWLaneDefDlg::SetLaneGapRange(int32_t, int32_t) {}
void CMWLaneDefDlg::SetLaneRotationRange(int32_t, int32_t) {}
void CMWLaneDefDlg::ShowRunTemplateButton(bool) {}

} // namespace lanix
