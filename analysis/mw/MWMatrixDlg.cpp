#include "analysis/mw/MWMatrixDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWMatrixDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CMWMatrixDlg::CMWMatrixDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWMatrixDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWMatrixDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWMatrixDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWMatrixDlg::GetMethod() const { return 0; }
void CMWMatrixDlg::SetMethod(uint8_t) {}
void CMWMatrixDlg::AddMethodName(const QString&) {}
double CMWMatrixDlg::GetTolerance() const { return 0.0; }
void CMWMatrixDlg::SetTolerance(double) {}
uint8_t CMWMatrixDlg::GetToleranceTarget() const { return 255; }
void CMWMatrixDlg::SetToleranceTarget(uint8_t) {}
uint8_t CMWMatrixDlg::GetCoefficient() const { return 255; }
void CMWMatrixDlg::SetCoefficient(uint8_t) {}
void CMWMatrixDlg::AddCompareLane(const QString&) {}
void CMWMatrixDlg::ClearCompareLanes() {}
void CMWMatrixDlg::SetCompareLane(int32_t) {}
int32_t CMWMatrixDlg::GetCompareLane() const { return 0; }

} // namespace lanix
