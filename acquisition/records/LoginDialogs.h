#pragma once
// The dialogs of the audit mode: the login request (with the renewal of a
// password that must be changed or defined), the renewal itself and the
// password prompt; and the session's prompts answered by them.
//
// Every typed password is checked once, when the user confirms it, and
// counts toward the lockout. A user whose password an administrator reset
// logs in with the one-time password the administrator gave (it is the
// account's password until the user defines a new one), never by name alone.
#include "acquisition/records/LoginState.h"

#include "platform/ui/Dialog.h"

#include <functional>

class CCFR21_LoginDlg : public CDialog
{
    DECLARE_DYNAMIC(CCFR21_LoginDlg)

public:
    static constexpr UINT IDD = 246;
    static constexpr int IDC_USER = 1225, IDC_PASSWORD = 1226, IDC_HIDDEN = 1227;

    // folder: the audit folder whose users file lists the names.
    explicit CCFR21_LoginDlg(QString folder, CWnd* pParent = nullptr);
    void GetCredentials(QString& name, QString& password) const;

    QString m_strPreset;   // shown in the user box when the dialog opens

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // OK, also by Enter in the name or password field (the default button):
    // the renewal check, then the dialog closes unless a renewal is pending.
    void OnOK() override;

private:
    // False while a required renewal is not done (the dialog stays open).
    bool RunRenewalCheck();

    QString m_strFolder;
    QString m_strName;
    QString m_strPassword;
};

class CCFR21RenewPasswordDlg : public CDialog
{
    DECLARE_DYNAMIC(CCFR21RenewPasswordDlg)

public:
    static constexpr UINT IDD = 247;
    static constexpr int IDC_OLD = 1228, IDC_NEW = 1229, IDC_CONFIRM = 1230;

    // askOld: the old password is asked (and checked on OK through the audit
    // folder, counted toward the lockout); otherwise it was checked before.
    CCFR21RenewPasswordDlg(bool askOld, int32_t minimumLength, QString name, QString folder, CWnd* pParent = nullptr);
    QString GetNewPassword() const { return m_strNew; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    // Enter moves on to the next password field first.
    BOOL PreTranslateMessage(MSG* pMsg) override;

private:
    void UpdateOk();

    bool m_bAskOld;
    int32_t m_nMinimumLength;
    QString m_strName;
    QString m_strFolder;
    QString m_strNew;
};

class CCFR21_GetPasswordDlg : public CDialog
{
    DECLARE_DYNAMIC(CCFR21_GetPasswordDlg)

public:
    static constexpr UINT IDD = 422;
    static constexpr int IDC_PASSWORD = 1226;
    using Check = std::function<bool(const QString&)>;

    // check: a counted verification (CountedPasswordCheck).
    CCFR21_GetPasswordDlg(Check check, CWnd* pParent = nullptr);
    QString m_strCaption;   // empty: the template's caption

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    Check m_check;
};

// A check for the password prompt that goes through CheckUserPassword (counted).
CCFR21_GetPasswordDlg::Check CountedPasswordCheck(const QString& folder, const QString& name, PasswordPurpose purpose);

// The session's prompts answered by the dialogs.
class CAuditDialogPrompts : public CAuditPrompts
{
public:
    explicit CAuditDialogPrompts(std::function<QString()> folder, std::function<CWnd*()> owner = {});
    bool AskCredentials(QString& name, QString& password) override;
    void Tell(uint32_t textNumber, const QString& text) override;
    void ShowAlerts(const QStringList& alerts) override;

private:
    std::function<QString()> m_folder;
    std::function<CWnd*()> m_owner;
};
