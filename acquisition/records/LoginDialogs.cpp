#include "acquisition/records/LoginDialogs.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Exceptions.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"

IMPLEMENT_DYNAMIC(CCFR21_LoginDlg, CDialog)
IMPLEMENT_DYNAMIC(CCFR21RenewPasswordDlg, CDialog)
IMPLEMENT_DYNAMIC(CCFR21_GetPasswordDlg, CDialog)

namespace {

void Tell(uint32_t number, const QString& text = QString())
{
    oz::CMessageBoxRequest box;
    box.text = text.isEmpty() ? RecordText(number) : text;
    box.type = MB_OK;
    box.textId = number;
    oz::ShowMessageBox(box);
}

bool LoadUsers(CCFR21_LoginUserList& list, const QString& folder, bool lock)
{
    try {
        return list.Load(folder, lock);
    } catch (const CException&) {
        return false;
    }
}

// The message of a counted check that failed.
void TellFailedCheck(const SPasswordCheck& check)
{
    if (check.result == kLoginUnreadable) {
        Tell(385);
        return;
    }
    Tell(376);
    if (check.deactivated)
        Tell(379);
}

} // namespace

// ---------------------------------------------------------------- login request

CCFR21_LoginDlg::CCFR21_LoginDlg(QString folder, CWnd* pParent) : CDialog(IDD, pParent), m_strFolder(std::move(folder))
{
}

void CCFR21_LoginDlg::GetCredentials(QString& name, QString& password) const
{
    name = m_strName;
    password = m_strPassword;
}

BOOL CCFR21_LoginDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_USER));
    combo->ResetContent();
    CCFR21_LoginUserList list;
    if (LoadUsers(list, m_strFolder, false))
        for (int i = 0; i < list.GetCount(); ++i)
            combo->AddString(list.GetAt(i)->m_strName);
    SetDlgItemText(IDC_USER, m_strPreset);
    return TRUE;
}

BOOL CCFR21_LoginDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == IDC_USER && HIWORD(wParam) == CBN_SELCHANGE) {
        GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CCFR21_LoginDlg::OnOK()
{
    m_strName = GetDlgItemText(IDC_USER).trimmed();
    m_strPassword = GetDlgItemText(IDC_PASSWORD);
    if (m_strName.isEmpty())
        return;
    if (RunRenewalCheck())
        EndDialog(IDOK);
}

bool CCFR21_LoginDlg::RunRenewalCheck()
{
    CCFR21_LoginUserList list;
    if (!LoadUsers(list, m_strFolder, false))
        return true;   // the login check reports it
    CCFR21_LoginUser* user = nullptr;
    bool active = false, needsRenewal = false, defineNew = false;
    int32_t minimum = 0;
    if (!list.GetUserInfo(m_strName, &user, &active, &needsRenewal, nullptr, &defineNew, nullptr, &minimum) ||
        !active || !(needsRenewal || defineNew))
        return true;   // nothing pending: the login check decides
    const QString name = user->m_strName;
    bool askOld = true;
    if (defineNew) {
        // A reset account: the one-time password typed here is checked first (counted).
        const SPasswordCheck check = CheckUserPassword(m_strFolder, name, m_strPassword, PasswordPurpose::Renewal);
        if (check.result != kLoginAccepted) {
            TellFailedCheck(check);
            SetDlgItemText(IDC_PASSWORD, QString());
            GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
            return false;
        }
        askOld = false;
    }
    for (;;) {
        CCFR21RenewPasswordDlg renew(askOld, minimum, name, m_strFolder, this);
        if (renew.DoModal() != IDOK) {
            CCFR21_ActivityLogList::Record(m_strFolder, name, kActRenewalNotDone);
            return false;
        }
        CCFR21_LoginUserList locked;
        if (!LoadUsers(locked, m_strFolder, true))
            continue;
        CCFR21_LoginUser* current = locked.FindUser(name);
        if (!current) {
            locked.ReleaseLock();
            continue;
        }
        if (!current->SetPassword(renew.GetNewPassword())) {
            locked.ReleaseLock();
            Tell(380);
            SetDlgItemText(IDC_PASSWORD, QString());
            CCFR21_ActivityLogList::Record(m_strFolder, name, kActRenewalNotDone, QStringLiteral("password in the history"));
            continue;
        }
        if (!locked.Save(m_strFolder, false)) {
            locked.ReleaseLock();
            continue;   // locked or changed by another program: asked again
        }
        locked.ReleaseLock();
        CCFR21_ActivityLogList::Record(m_strFolder, name, kActPasswordRenewed);
        m_strPassword = renew.GetNewPassword();
        SetDlgItemText(IDC_PASSWORD, m_strPassword);
        return true;
    }
}

// ---------------------------------------------------------------- renewal

CCFR21RenewPasswordDlg::CCFR21RenewPasswordDlg(bool askOld, int32_t minimumLength, QString name, QString folder,
                                               CWnd* pParent)
    : CDialog(IDD, pParent), m_bAskOld(askOld), m_nMinimumLength(minimumLength), m_strName(std::move(name)),
      m_strFolder(std::move(folder))
{
}

BOOL CCFR21RenewPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    GetDlgItem(IDC_OLD)->EnableWindow(m_bAskOld);
    UpdateOk();
    GotoDlgCtrl(GetDlgItem(m_bAskOld ? IDC_OLD : IDC_NEW));
    return FALSE;
}

void CCFR21RenewPasswordDlg::UpdateOk()
{
    const bool ready = (!m_bAskOld || !GetDlgItemText(IDC_OLD).isEmpty()) && !GetDlgItemText(IDC_NEW).isEmpty() &&
                       !GetDlgItemText(IDC_CONFIRM).isEmpty();
    GetDlgItem(IDOK)->EnableWindow(ready);
}

BOOL CCFR21RenewPasswordDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const int id = LOWORD(wParam);
    if (HIWORD(wParam) == EN_CHANGE && (id == IDC_OLD || id == IDC_NEW || id == IDC_CONFIRM)) {
        UpdateOk();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

BOOL CCFR21RenewPasswordDlg::PreTranslateMessage(MSG* pMsg)
{
    if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
        CWnd* focus = CWnd::GetFocus();
        const int id = focus && focus->GetParent() == this ? focus->GetDlgCtrlID() : 0;
        const int next = id == IDC_OLD ? IDC_NEW : id == IDC_NEW ? IDC_CONFIRM : 0;
        if (next && GetDlgItem(next) && GetDlgItem(next)->IsWindowEnabled())
            GotoDlgCtrl(GetDlgItem(next));
    }
    return CDialog::PreTranslateMessage(pMsg);
}

void CCFR21RenewPasswordDlg::OnOK()
{
    if (!GetDlgItem(IDOK)->IsWindowEnabled())
        return;
    const QString fresh = GetDlgItemText(IDC_NEW);
    if (fresh != GetDlgItemText(IDC_CONFIRM)) {
        Tell(381);
        return;
    }
    if (fresh.size() < m_nMinimumLength) {
        Tell(420);
        return;
    }
    if (m_bAskOld) {
        // The old password is checked once, here, and counted.
        const SPasswordCheck check =
            CheckUserPassword(m_strFolder, m_strName, GetDlgItemText(IDC_OLD), PasswordPurpose::Renewal);
        if (check.result != kLoginAccepted) {
            TellFailedCheck(check);
            SetDlgItemText(IDC_OLD, QString());
            GotoDlgCtrl(GetDlgItem(IDC_OLD));
            if (check.deactivated || check.result == kLoginInactive)
                EndDialog(IDCANCEL);
            return;
        }
    }
    m_strNew = fresh;
    EndDialog(IDOK);
}

// ---------------------------------------------------------------- password prompt

CCFR21_GetPasswordDlg::CCFR21_GetPasswordDlg(Check check, CWnd* pParent) : CDialog(IDD, pParent), m_check(std::move(check))
{
}

BOOL CCFR21_GetPasswordDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (!m_strCaption.isEmpty())
        SetWindowText(m_strCaption);
    return TRUE;
}

void CCFR21_GetPasswordDlg::OnOK()
{
    if (!m_check || !m_check(GetDlgItemText(IDC_PASSWORD))) {
        SetDlgItemText(IDC_PASSWORD, QString());
        Tell(376);
        GotoDlgCtrl(GetDlgItem(IDC_PASSWORD));
        return;
    }
    EndDialog(IDOK);
}

CCFR21_GetPasswordDlg::Check CountedPasswordCheck(const QString& folder, const QString& name, PasswordPurpose purpose)
{
    return [folder, name, purpose](const QString& text) {
        return CheckUserPassword(folder, name, text, purpose).result == kLoginAccepted;
    };
}

// ---------------------------------------------------------------- the session's prompts

CAuditDialogPrompts::CAuditDialogPrompts(std::function<QString()> folder, std::function<CWnd*()> owner)
    : m_folder(std::move(folder)), m_owner(std::move(owner))
{
}

bool CAuditDialogPrompts::AskCredentials(QString& name, QString& password)
{
    CCFR21_LoginDlg dlg(m_folder ? m_folder() : QString(), m_owner ? m_owner() : nullptr);
    dlg.m_strPreset = name;
    if (dlg.DoModal() != IDOK)
        return false;
    dlg.GetCredentials(name, password);
    return true;
}

void CAuditDialogPrompts::Tell(uint32_t textNumber, const QString& text) { ::Tell(textNumber, text); }

void CAuditDialogPrompts::ShowAlerts(const QStringList& alerts)
{
    if (!alerts.isEmpty())
        ::Tell(0, alerts.join(QLatin1Char('\n')));
}
