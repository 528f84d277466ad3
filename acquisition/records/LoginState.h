#pragma once
// Login state of the audit mode: who is logged in, with which rights, and the
// inactivity countdown; the password check that every prompt goes through
// (counted toward the lockout); and the main frame's session logic (login
// loop, rights test, inactivity) as a headless class whose questions go
// through an installable prompt interface.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

enum LoginResult : int32_t {
    kLoginAccepted = 0,
    kLoginWrongPassword = 2,
    kLoginUnknownUser = 3,
    kLoginInactive = 4,
    kLoginUnreadable = 12,
};

// Why a password is checked; each check counts toward the lockout.
enum class PasswordPurpose { Login, Renewal, AdministratorPrompt, Signing };

struct SPasswordCheck
{
    int32_t result = kLoginUnreadable;
    QString attemptsText; // " n/m " when an attempt was counted
    bool deactivated = false;
    QString name; // the user's id as the users file spells it
    int32_t role = 0;
    int32_t inactivity = 0;
};

// Checks a password against the folder's users file under the users lock,
// counts a failed attempt (deactivating the account, with an alert, when they
// run out), resets the count on success, re-hashes a password whose
// parameters are out of date, and records the check in the activity log.
SPasswordCheck CheckUserPassword(const QString& folder, const QString& name, const QString& password,
                                 PasswordPurpose purpose);

// Tests: called between reading and writing the users file in CheckUserPassword.
void SetBeforeUsersSaveHookForTest(std::function<void()> hook);

// Records the audit mode and folder in force in the activity log and raises
// an alert when they differ from the last run's on this computer. False when
// the record could not be written.
bool RecordAuditStartUp();

// Alerts for the next administrator login (kept in the audit folder).
void RaiseAuditAlert(const QString& folder, const QString& text);
QStringList PendingAuditAlerts(const QString& folder);
// Raises an alert for each fault an append found in a journal of the folder
// (CAuditJournal::Findings), naming the journal.
void AlertJournalFindings(const QString& folder, const QString& journalPath, const QStringList& findings);
void AcknowledgeAuditAlerts(const QString& folder, const QString& administrator);

class CCFR21_LoginState
{
public:
    int32_t Login(const QString& folder, const QString& name, const QString& password, const QString& software,
                  const QString& version, QString* attemptsText = nullptr, bool* deactivated = nullptr);
    void Logout(const QString& software, const QString& version, const QString& detail = QString());
    QString GetUserName() const { return m_strUser; }
    QString GetFolder() const { return m_strFolder; }
    bool GetUserFullName(QString& textB, QString& textA) const;

    bool HasUser() const { return !m_strUser.isEmpty(); }
    // False once the user's account was deactivated after this login (in this
    // program): the session then keeps its user for the records but holds no right.
    bool HasRights() const;
    bool CanModify() const { return HasRights() && m_nRole != 3; }
    bool CanApprove() const { return HasRights() && (m_nRole == 1 || m_nRole == 4); }
    bool CanReview() const { return HasRights() && (m_nRole == 2 || m_nRole == 4); }
    bool IsAdministrator() const { return HasRights() && m_nRole == 4; }
    // Rights by the main frame's numbers 0 to 4; false for any other.
    bool HasRight(int right) const;
    int32_t GetRole() const { return m_nRole; }

    int32_t DecrementInactivityCounter() { return --m_nCountdown; }
    int32_t GetCountdown() const { return m_nCountdown; }
    void RestartCountdown() { m_nCountdown = m_nCountdownStart; }
    void SetMinuteTicks(bool on) { m_bMinuteTicks = on ? 1 : 0; }
    bool HasMinuteTicks() const { return m_bMinuteTicks != 0; }

private:
    int32_t m_nRole = 0;
    QString m_strUser;
    QString m_strFolder;
    int32_t m_nCountdown = -1;
    int32_t m_nCountdownStart = -1;
    uint8_t m_bMinuteTicks = 1;
    uint64_t m_loginMark = 0; // when the login was accepted, on the clock of deactivations
};

// The questions the session asks the user; the login dialogs answer them.
class CAuditPrompts
{
public:
    virtual ~CAuditPrompts() = default;
    // The login request: false when it was cancelled.
    virtual bool AskCredentials(QString& name, QString& password) = 0;
    // A message box of a numbered text (already filled in).
    virtual void Tell(uint32_t textNumber, const QString& text) = 0;
    // Shown to an administrator who logs in while alerts are pending.
    virtual void ShowAlerts(const QStringList& /*alerts*/) {}
};

class CAuditSession
{
public:
    explicit CAuditSession(CAuditPrompts& prompts);

    bool IsModeOn() const;
    QString Folder() const;
    // Records the audit mode and folder in force and raises an alert when
    // they differ from the last run's. False when the record could not be written.
    bool StartUp();

    // Shows the login request until a login is accepted (true) or cancelled.
    bool RunLoginLoop();
    // The rights test of every protected operation: true when the mode is off;
    // otherwise (after a login when askLogin is set and nobody is logged in)
    // the right of the logged-in user. Refusals are recorded.
    bool CheckUserRight(int right, bool askLogin, const QString& operation = QString());
    // A password prompt for signing or for the administrator; counted toward the lockout.
    bool ConfirmPassword(const QString& password, PasswordPurpose purpose);

    // User input restarts the inactivity countdown.
    void NoteUserInput();
    // The inactivity timer's tick. busy: a modal dialog is open or an
    // acquisition runs (the session is then locked at the first idle tick).
    void OnInactivityTick(bool busy);
    bool IsTimerRunning() const { return m_bTimerRunning; }
    int TimerPeriodMs() const { return m_state.HasMinuteTicks() ? 60000 : 1000; }
    // Closing the program logs the user out.
    void Close();
    // Makes the audited operations of the image records test their rights
    // through this session (CheckUserRight without a login prompt); the
    // destructor removes it.
    void InstallAsRightsGate();
    ~CAuditSession();

    CCFR21_LoginState& State() { return m_state; }

private:
    CAuditPrompts& m_prompts;
    CCFR21_LoginState m_state;
    bool m_bInLoop = false;
    bool m_bTimerRunning = false;
    bool m_bGate = false;
};
