#include "acquisition/records/LoginState.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/settings/Folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <map>
#include <mutex>

namespace {

QString AlertsPath(const QString& folder) { return folder + QStringLiteral("/AuditAlerts.pending"); }

std::function<void()> g_beforeUsersSave;

// Accounts deactivated while this program runs, with the mark of the moment:
// a session whose login came before that mark holds no right any more.
std::mutex g_deactivationMutex;
uint64_t g_deactivationClock = 0;
std::map<QString, uint64_t> g_deactivated;

QString AccountKey(const QString& folder, const QString& name)
{
    return QDir::cleanPath(folder) + QLatin1Char('\n') + name.toCaseFolded();
}

uint64_t NextMark()
{
    std::lock_guard lock(g_deactivationMutex);
    return ++g_deactivationClock;
}

void NoteAccountDeactivated(const QString& folder, const QString& name)
{
    std::lock_guard lock(g_deactivationMutex);
    g_deactivated[AccountKey(folder, name)] = ++g_deactivationClock;
}

bool DeactivatedSince(const QString& folder, const QString& name, uint64_t mark)
{
    std::lock_guard lock(g_deactivationMutex);
    const auto it = g_deactivated.find(AccountKey(folder, name));
    return it != g_deactivated.end() && it->second > mark;
}

int32_t ActivityCodeOf(PasswordPurpose purpose, int32_t result)
{
    if (purpose == PasswordPurpose::Login)
        return result;
    if (purpose == PasswordPurpose::Renewal)
        return result == kLoginAccepted ? kActOldPasswordConfirmed : kActWrongPassword;
    return result == kLoginAccepted ? kActPasswordCheckPassed : kActPasswordCheckFailed;
}

QString PurposeText(PasswordPurpose purpose)
{
    switch (purpose) {
    case PasswordPurpose::Login: return QStringLiteral("login");
    case PasswordPurpose::Renewal: return QStringLiteral("password renewal");
    case PasswordPurpose::AdministratorPrompt: return QStringLiteral("administrator prompt");
    case PasswordPurpose::Signing: return QStringLiteral("signature");
    }
    return QString();
}

} // namespace

void SetBeforeUsersSaveHookForTest(std::function<void()> hook) { g_beforeUsersSave = std::move(hook); }

// ---- alerts

void RaiseAuditAlert(const QString& folder, const QString& text)
{
    if (folder.isEmpty())
        return;
    CFolderLock lock;
    const bool locked = lock.Acquire(AlertsPath(folder) + QStringLiteral(".lock"), AuditLockOptions());
    QStringList alerts = PendingAuditAlerts(folder);
    alerts << QStringLiteral("%1  %2").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate), text);
    SaveFileSafely(AlertsPath(folder), [&](CFile& f) {
        const QByteArray bytes = alerts.join(QLatin1Char('\n')).toUtf8() + '\n';
        f.Write(bytes.constData(), size_t(bytes.size()));
    });
    (void)locked;
}

void AlertJournalFindings(const QString& folder, const QString& journalPath, const QStringList& findings)
{
    for (const QString& f : findings)
        RaiseAuditAlert(folder, QStringLiteral("%1: %2").arg(QFileInfo(journalPath).fileName(), f));
}

QStringList PendingAuditAlerts(const QString& folder)
{
    QFile f(AlertsPath(folder));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void AcknowledgeAuditAlerts(const QString& folder, const QString& administrator)
{
    const QStringList alerts = PendingAuditAlerts(folder);
    if (alerts.isEmpty())
        return;
    if (CCFR21_ActivityLogList::Record(folder, administrator, kActAlertsAcknowledged, alerts.join(QStringLiteral("; "))))
        QFile::remove(AlertsPath(folder));
}

// ---- the counted password check

SPasswordCheck CheckUserPassword(const QString& folder, const QString& name, const QString& password,
                                 PasswordPurpose purpose)
{
    SPasswordCheck check;
    check.name = name;
    auto record = [&](int32_t code, const QString& detail = QString()) {
        return CCFR21_ActivityLogList::Record(folder, check.name, code, detail);
    };
    CCFR21_LoginUserList list;
    bool loaded = false;
    try {
        loaded = list.Load(folder, true);
    } catch (const CException&) {
        loaded = false;
    }
    if (!loaded) {
        record(purpose == PasswordPurpose::Login ? kActUsersFileUnreadable : kActPasswordCheckFailed,
               PurposeText(purpose) + QStringLiteral(": users file not readable"));
        return check;
    }
    CCFR21_LoginUser* user = nullptr;
    bool needsRenewal = false, defineNew = false;
    int32_t role = 0;
    if (!list.GetUserInfo(name, &user, nullptr, &needsRenewal, &check.inactivity, &defineNew, &role)) {
        check.result = kLoginUnknownUser;
        record(purpose == PasswordPurpose::Login ? kActUnknownUser : kActPasswordCheckFailed,
               PurposeText(purpose) + QStringLiteral(": unknown user"));
        return check;
    }
    check.name = user->m_strName;
    check.role = role;
    const bool verified = !password.isEmpty() && user->VerifyPassword(password);
    const bool active = user->m_bActive != 0;
    // What the check changes in the user's record: applied to the list just
    // read and, when another program wrote the file meanwhile, to the file as
    // it is then (never the values read before).
    enum class Change { None, Reset, Count } change = Change::None;
    QByteArray newHash, newHistoryHash;
    if (verified) {
        check.result = active ? kLoginAccepted : kLoginInactive;
        if (active) {
            // Audit before commit: an accepted check that cannot be recorded is refused.
            if (!record(ActivityCodeOf(purpose, kLoginAccepted), PurposeText(purpose))) {
                check.result = kLoginUnreadable;
                return check;
            }
            if (passwords::NeedsRehash(user->m_password)) {
                newHash = passwords::Hash(password);
                if (!user->m_history.empty() && passwords::Verify(user->m_history.front(), password))
                    newHistoryHash = passwords::Hash(password);
                record(kActPasswordRehashed, QStringLiteral("password hash parameters raised"));
            }
            if (user->m_nRemainingAttempts != list.m_nAttempts || !newHash.isEmpty())
                change = Change::Reset;
        } else {
            record(ActivityCodeOf(purpose, kLoginInactive), PurposeText(purpose));
        }
    } else if (!active) {
        check.result = kLoginInactive;
        record(ActivityCodeOf(purpose, kLoginInactive), PurposeText(purpose));
    } else {
        check.result = kLoginWrongPassword;
        if (password.isEmpty() && needsRenewal && defineNew && purpose == PasswordPurpose::Login) {
            record(kActWrongPassword, QStringLiteral("login: a new password is to be defined"));
        } else {
            change = Change::Count;
            check.attemptsText =
                QStringLiteral(" %1/%2 ").arg(list.m_nAttempts - user->m_nRemainingAttempts + 1).arg(list.m_nAttempts);
            record(ActivityCodeOf(purpose, kLoginWrongPassword),
                   PurposeText(purpose) + QStringLiteral(", attempt") + check.attemptsText);
        }
    }
    if (change == Change::None)
        return check;
    bool deactivationRecorded = false;
    const QByteArray hashRead = user->m_password;
    auto apply = [&](CCFR21_LoginUserList& l, CCFR21_LoginUser& u) {
        if (change == Change::Reset) {
            u.m_nRemainingAttempts = l.m_nAttempts;
            if (!newHash.isEmpty() && u.m_password == hashRead) { // only the hash it was made from
                u.m_password = newHash;
                if (!newHistoryHash.isEmpty() && !u.m_history.empty())
                    u.m_history.front() = newHistoryHash;
            }
            return;
        }
        --u.m_nRemainingAttempts;
        if (u.m_nRemainingAttempts < 1) {
            u.m_bActive = 0;
            u.m_nRemainingAttempts = l.m_nAttempts;
            check.deactivated = true;
            if (!deactivationRecorded) {
                deactivationRecorded = true;
                const QString what = QStringLiteral("account %1 deactivated after %2 failed password checks")
                                         .arg(check.name)
                                         .arg(l.m_nAttempts);
                record(kActAccountDeactivated, what);
                RaiseAuditAlert(folder, what);
                NoteAccountDeactivated(folder, check.name); // its sessions lose their rights at once
            }
        }
    };
    apply(list, *user);
    if (g_beforeUsersSave)
        g_beforeUsersSave();
    bool saved = list.Save(folder, true);
    for (int tries = 0; !saved && list.ChangedElsewhere() && tries < 5; ++tries) {
        list.RemoveAll();
        try {
            if (!list.Load(folder, true))
                break;
        } catch (const CException&) {
            break;
        }
        user = list.FindUser(check.name);
        if (!user)
            break;
        check.deactivated = false;
        apply(list, *user);
        saved = list.Save(folder, true);
    }
    return check;
}

// ---- login state

int32_t CCFR21_LoginState::Login(const QString& folder, const QString& name, const QString& password,
                                 const QString& software, const QString& version, QString* attemptsText,
                                 bool* deactivated)
{
    m_strFolder = folder;
    if (!software.isEmpty() || !version.isEmpty())
        SetAuditIdentity(software, version);
    const SPasswordCheck check = CheckUserPassword(folder, name, password, PasswordPurpose::Login);
    if (attemptsText)
        *attemptsText = check.attemptsText;
    if (deactivated)
        *deactivated = check.deactivated;
    if (check.result == kLoginAccepted) {
        m_loginMark = NextMark();
        m_nRole = check.role;
        m_nCountdownStart = check.inactivity;
        m_nCountdown = check.inactivity;
        m_strUser = check.name;
    }
    return check.result;
}

void CCFR21_LoginState::Logout(const QString& software, const QString& version, const QString& detail)
{
    if (!HasUser())
        return;
    if (!software.isEmpty() || !version.isEmpty())
        SetAuditIdentity(software, version);
    m_nCountdown = -1;
    m_nCountdownStart = -1;
    CCFR21_ActivityLogList::Record(m_strFolder, m_strUser, kActLogout, detail);
    m_strUser.clear();
}

bool CCFR21_LoginState::GetUserFullName(QString& textB, QString& textA) const
{
    CCFR21_LoginUserList list;
    try {
        if (!list.Load(m_strFolder, false))
            return false;
    } catch (const CException&) {
        return false;
    }
    CCFR21_LoginUser* user = list.FindUser(m_strUser);
    if (!user || m_strUser.isEmpty())
        return false;
    textB = user->m_strNameB;
    textA = user->m_strNameA;
    return true;
}

bool CCFR21_LoginState::HasRights() const
{
    return HasUser() && !DeactivatedSince(m_strFolder, m_strUser, m_loginMark);
}

bool CCFR21_LoginState::HasRight(int right) const
{
    switch (right) {
    case 0: return CanModify();
    case 1: return CanApprove();
    case 2: return CanReview();
    case 3: return HasRights();
    case 4: return IsAdministrator();
    default: return false;
    }
}

// ---- session

CAuditSession::CAuditSession(CAuditPrompts& prompts) : m_prompts(prompts) {}

CAuditSession::~CAuditSession()
{
    if (m_bGate)
        SetAuditRightsGate(nullptr);
}

void CAuditSession::InstallAsRightsGate()
{
    m_bGate = true;
    SetAuditRightsGate([this](int right, const QString& operation) { return CheckUserRight(right, false, operation); });
}

bool CAuditSession::IsModeOn() const { return AuditConfig().active; }
QString CAuditSession::Folder() const { return AuditConfig().folder; }

bool CAuditSession::StartUp() { return RecordAuditStartUp(); }

bool RecordAuditStartUp()
{
    const SAuditConfig& c = AuditConfig();
    const QString stateFile = GetFixedFolder(FixedFolder::AppData) + QStringLiteral("/Kestrane Dornak/audit-last-run.ini");
    QDir().mkpath(GetFixedFolder(FixedFolder::AppData) + QStringLiteral("/Kestrane Dornak"));
    QSettings last(stateFile, QSettings::IniFormat);
    const bool known = last.contains(QStringLiteral("Active"));
    const bool lastActive = last.value(QStringLiteral("Active")).toBool();
    const QString lastFolder = last.value(QStringLiteral("Folder")).toString();
    const QString now = QStringLiteral("audit mode %1, folder %2, %3")
                            .arg(c.active ? QStringLiteral("on") : QStringLiteral("off"), c.folder,
                                 c.siteKey.isEmpty() ? QStringLiteral("no site key") : QStringLiteral("site key set"));
    bool ok = true;
    if (!c.folder.isEmpty()) {
        ok = CCFR21_ActivityLogList::Record(c.folder, QString(), kActStartUp, now);
        // The actions journal is looked at now, not only at the next action: a
        // missing or damaged one is reported, and one begun before the site
        // key was configured takes the key.
        CAuditJournal actions(CCFR21_ListAction::JournalPath(c.folder), c.siteKey);
        actions.SetLockOptions(AuditLockOptions());
        actions.SetRequired(IsJournalRequired(actions.Path()));
        ok = actions.Prepare() && ok;
        AlertJournalFindings(c.folder, actions.Path(), actions.Findings());
        if (known && (lastActive != c.active || lastFolder != c.folder)) {
            const QString what = QStringLiteral("audit configuration changed since the last run (was: mode %1, folder %2; now: %3)")
                                     .arg(lastActive ? QStringLiteral("on") : QStringLiteral("off"), lastFolder, now);
            ok = CCFR21_ActivityLogList::Record(c.folder, QString(), kActConfigurationChanged, what) && ok;
            RaiseAuditAlert(c.folder, what);
        }
    }
    last.setValue(QStringLiteral("Active"), c.active);
    last.setValue(QStringLiteral("Folder"), c.folder);
    last.sync();
    return ok;
}

bool CAuditSession::RunLoginLoop()
{
    if (m_bInLoop)
        return false;
    m_bInLoop = true;
    bool accepted = false;
    for (;;) {
        QString name, password;
        if (!m_prompts.AskCredentials(name, password))
            break;
        m_state.Logout(QString(), QString());
        m_state.SetMinuteTicks(true);
        m_bTimerRunning = false;
        QString attempts;
        bool deactivated = false;
        const int32_t result =
            m_state.Login(Folder(), name, password, AuditSoftware(), AuditVersion(), &attempts, &deactivated);
        password.fill(QLatin1Char(' '));
        if (result == kLoginAccepted) {
            m_state.SetMinuteTicks(true);
            m_bTimerRunning = true;
            if (m_state.IsAdministrator()) {
                const QStringList alerts = PendingAuditAlerts(Folder());
                if (!alerts.isEmpty()) {
                    m_prompts.ShowAlerts(alerts);
                    AcknowledgeAuditAlerts(Folder(), m_state.GetUserName());
                }
            }
            accepted = true;
            break;
        }
        switch (result) {
        case kLoginWrongPassword:
            if (!attempts.isEmpty())
                m_prompts.Tell(384, RecordText(384).replace(QStringLiteral("%s"), attempts));
            if (deactivated)
                m_prompts.Tell(379, RecordText(379));
            break;
        case kLoginUnknownUser: m_prompts.Tell(382, RecordText(382)); break;
        case kLoginInactive: m_prompts.Tell(383, RecordText(383)); break;
        default: m_prompts.Tell(385, RecordText(385)); break;
        }
    }
    m_bInLoop = false;
    return accepted;
}

bool CAuditSession::CheckUserRight(int right, bool askLogin, const QString& operation)
{
    if (!IsModeOn())
        return true;
    if (askLogin && !m_state.HasUser())
        RunLoginLoop();
    if (m_state.HasRight(right))
        return true;
    CCFR21_ActivityLogList::RecordRightRefused(Folder(), m_state.GetUserName(), right, operation);
    return false;
}

bool CAuditSession::ConfirmPassword(const QString& password, PasswordPurpose purpose)
{
    QString name = m_state.GetUserName();
    if (purpose == PasswordPurpose::AdministratorPrompt) {
        CCFR21_LoginUserList list;
        try {
            if (!list.Load(Folder(), false) || !list.GetAt(0))
                return false;
        } catch (const CException&) {
            return false;
        }
        name = list.GetAt(0)->m_strName;
    }
    if (name.isEmpty())
        return false;
    return CheckUserPassword(Folder(), name, password, purpose).result == kLoginAccepted;
}

void CAuditSession::NoteUserInput()
{
    if (!m_state.HasUser())
        return;
    m_state.RestartCountdown();
    m_state.SetMinuteTicks(true);
}

void CAuditSession::OnInactivityTick(bool busy)
{
    if (!m_bTimerRunning || !m_state.HasUser())
        return;
    const int32_t left = m_state.DecrementInactivityCounter();
    if (left > 0)
        return;
    if (busy) {
        m_state.SetMinuteTicks(false); // tick every second until the session can be locked
        return;
    }
    m_state.Logout(QString(), QString(), QStringLiteral("inactivity"));
    CCFR21_ActivityLogList::Record(Folder(), QString(), kActSessionLocked, QStringLiteral("session locked after inactivity"));
    m_bTimerRunning = false;
    RunLoginLoop();
}

void CAuditSession::Close()
{
    if (IsModeOn())
        m_state.Logout(QString(), QString(), QStringLiteral("program closed"));
    m_bTimerRunning = false;
}
