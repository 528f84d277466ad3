/*
 * Accepts OK only when the caller's check passes the typed text; with no check installed, OK is
 * refused, counted, and the field is emptied and focused again.
 */
#include "acquisition/app/DlgPassword.h"

#include "platform/services/Services.h"

IMPLEMENT_DYNAMIC(CDlgPassword, CDialog)

CDlgPassword::CDlgPassword(CWnd* pParent) : CDialog(IDD, pParent) {}

void CDlgPassword::OnOK()
{
    const QString typed = GetDlgItemText(int(IDC_CODE));
    if (m_checkCode && m_checkCode(typed)) {
        EndDialog(IDOK);
        return;
    }
    ++m_nWrongAttempts;
    AfxMessageBox(376, MB_OK);   // "Incorrect password"
    SetDlgItemText(int(IDC_CODE), QString());
    if (CWnd* edit = GetDlgItem(int(IDC_CODE)))
        GotoDlgCtrl(edit);
}
