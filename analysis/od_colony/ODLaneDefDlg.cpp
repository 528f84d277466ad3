#include "analysis/od_colony/ODLaneDefDlg.h"

#include "analysis/workspace/StepPageControls.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CODLaneDefDlg, CFunctionDialog)

namespace {

const SStepPageControls kControls{{1110, 1112, 1115, 1116, 1120}, {0, 0, 0, 1, 1}, false, true};

} // namespace

CODLaneDefDlg::CODLaneDefDlg(uint8_t page, bool freeForm, CWnd* pParent) : CFunctionDialog(IDD, page, pParent), m_bFreeForm(freeForm) {}

void CODLaneDefDlg::DoDataExchange(CDataExchange* pDX)
{
    CFunctionDialog::DoDataExchange(pDX);
    ExchangeStepControls(*this, pDX, kControls);
}

BOOL CODLaneDefDlg::OnInitDialog()
{
    CFunctionDialog::OnInitDialog();
    InitStepControls(*this, kControls);
    return TRUE;
}

BOOL CODLaneDefDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED && HandleStepCommand(*this, LOWORD(wParam), kControls))
        return TRUE;
    return CFunctionDialog::OnCommand(wParam, lParam);
}

void CODLaneDefDlg::AddLaneEntry(const QString&) {}
int32_t CODLaneDefDlg::GetSelectedEntries(int32_t, int32_t*) const { return 0; }
int32_t CODLaneDefDlg::GetEntryCount() const { return 0; }
void CODLaneDefDlg::SelectEntry(int32_t, bool) {}
void CODLaneDefDlg::ClearEntries() {}
void CODLaneDefDlg::ShowTemplateButton(bool) {}

} // namespace lanix
