#include "analysis/tools/AutoODGridDefDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CAutoODGridDefDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, false, true};

} // namespace

CAutoODGridDefDlg::CAutoODGridDefDlg(uint8_t page, CWnd* pParent) : CFunctionDialog(IDD, page, pParent) {}

void CAutoODGridDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CAutoODGridDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CAutoODGridDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

uint8_t CAutoODGridDefDlg::GetGridKind() const { return 0; }
void CAutoODGridDefDlg::SetGridKind(uint8_t) {}
void CAutoODGridDefDlg::ShowGridKindControls() {}
void CAutoODGridDefDlg::ShowTemplateButton(bool) {}
int32_t CAutoODGridDefDlg::GetColumns() const { return 1; }
void CAutoODGridDefDlg::SetColumns(int32_t) {}
int32_t CAutoODGridDefDlg::GetRowRotation() const { return 1; }
void CAutoODGridDefDlg::SetRowRotation(int32_t) {}
int32_t CAutoODGridDefDlg::GetColumnRotation() const { return 1; }
void CAutoODGridDefDlg::SetColumnRotation(int32_t) {}
int32_t CAutoODGridDefDlg::GetRowGap() const { return 1; }
void CAutoODGridDefDlg::SetRowGap(int32_t) {}
int32_t CAutoODGridDefDlg::GetColumnGap() const { return 1; }
void CAutoODGridDefDlg::SetColumnGap(int32_t) {}
int32_t CAutoODGridDefDlg::GetInnerCircle() const { return 1; }
void CAutoODGridDefDlg::SetInnerCircle(int32_t) {}
int32_t CAutoODGridDefDlg::GetOuterCircle() const { return 1; }
void CAutoODGridDefDlg::SetOuterCircle(int32_t) {}

} // namespace lanix
