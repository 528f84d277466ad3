#include "analysis/mw/MWDendroDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CMWDendroDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, true, true};

} // namespace

CMWDendroDlg::CMWDendroDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CMWDendroDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CMWDendroDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CMWDendroDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CMWDendroDlg::GetMethod() const { return 0; }
void CMWDendroDlg::SetMethod(uint8_t) {}
void CMWDendroDlg::AddMethodName(const QString&) {}
double CMWDendroDlg::GetTolerance() const { return 0.0; }
void CMWDendroDlg::SetTolerance(double) {}
uint8_t CMWDendroDlg::GetToleranceTarget() const { return 255; }
void CMWDendroDlg::SetToleranceTarget(uint8_t) {}
uint8_t CMWDendroDlg::GetCoefficient() const { return 255; }
void CMWDendroDlg::SetCoefficient(uint8_t) {}

} // namespace lanix
