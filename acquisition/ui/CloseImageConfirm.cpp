#include "acquisition/ui/CloseImageConfirm.h"

#include "acquisition/ui/ToolkitEnv.h"

IMPLEMENT_DYNAMIC(CCloseImageConfirm, CDialog)

CCloseImageConfirm::CCloseImageConfirm(CWnd* pParent) : CDialog(IDD, pParent) {}

BOOL CCloseImageConfirm::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(QStringLiteral("Acquisition software"));
    SetDlgItemText(IDC_QUESTION, m_strQuestion);
    SetDlgItemText(IDC_MESSAGE, m_strMessage);
    if (m_bClosingAll)
        SetDlgItemText(IDC_ABORT, oz::toolkit::LoadText(629));   // "Abort"
    return TRUE;
}

BOOL CCloseImageConfirm::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case IDOK: m_nAnswer = kSave; OnOK(); return TRUE;
        case IDCANCEL: m_nAnswer = kCloseWithoutSaving; OnCancel(); return TRUE;   // also Escape and the close box
        case IDC_CLOSE_ALL: m_nAnswer = kCloseAllWithoutSaving; OnCancel(); return TRUE;
        case IDC_ABORT: m_nAnswer = kAbort; OnCancel(); return TRUE;
        default: break;
        }
    }
    return CDialog::OnCommand(wParam, lParam);
}
