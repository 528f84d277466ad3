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
    // Without the caller's text its line takes no room: the question stands
    // at the top and the buttons and the window close up under it.
    CWnd* message = GetDlgItem(IDC_MESSAGE);
    CWnd* question = GetDlgItem(IDC_QUESTION);
    if (m_strMessage.isEmpty() && message && question) {
        const auto place = [this](CWnd& item) {
            CRect rc;
            item.GetWindowRect(&rc);
            ScreenToClient(&rc);
            return rc;
        };
        const CRect top = place(*message);
        const int freed = place(*question).top - top.top;
        message->ShowWindow(SW_HIDE);
        for (int id : {IDC_QUESTION, int(IDOK), int(IDCANCEL), IDC_CLOSE_ALL, IDC_ABORT})
            if (CWnd* item = GetDlgItem(id)) {
                const CRect rc = place(*item);
                item->MoveWindow(rc.left, rc.top - freed, rc.Width(), rc.Height());
            }
        CRect window;
        GetWindowRect(&window);
        SetWindowPos(nullptr, 0, 0, window.Width(), window.Height() - freed, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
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
