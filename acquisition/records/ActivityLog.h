#pragma once
// The activity log: every login, failed login, logout, password renewal,
// change of the audit mode and every event of the audit trail's own
// upkeep. Entries are appended to the journal "LogActivity.journal" of the
// audit folder; an older "LogActivity.C21" is still read.
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;

// Event codes.
enum ActivityCode : int32_t {
    kActLogin = 0,
    kActLogout = 1,
    kActWrongPassword = 2,
    kActUnknownUser = 3,
    kActUserInactive = 4,
    kActPasswordRenewed = 5,
    kActRenewalNotDone = 6,
    kActOldPasswordConfirmed = 7,
    kActModeOn = 8,
    kActModeOff = 9,
    kActModeOnRefused = 10,
    kActModeOffRefused = 11,
    kActUsersFileUnreadable = 12,
    // Events of the trail's own upkeep (detail says more).
    kActUsersFileConverted = 20,
    kActStaleLockBroken = 21,
    kActAccountDeactivated = 22,
    kActRightRefused = 23,
    kActStartUp = 24,
    kActConfigurationChanged = 25,
    kActPasswordRehashed = 26,
    kActPasswordCheckFailed = 27,
    kActPasswordCheckPassed = 28,
    kActAlertsAcknowledged = 29,
    kActSessionLocked = 30,
    // The administrator's edits of the users file (audit-users).
    kActUsersFileCreated = 31,
    kActUserAdded = 32,
    kActUserDeactivated = 33,
    kActUserReset = 34,
    kActPolicyChanged = 35,
};

class CCFR21_ActivityLog
{
public:
    CCFR21_ActivityLog();
    // Fills the station itself.
    CCFR21_ActivityLog(const QString& user, int64_t time, int32_t code, const QString& software,
                       const QString& version, const QString& detail = QString());
    virtual ~CCFR21_ActivityLog() = default;

    // The older file's entry form (version 2 written; 1 read).
    void SerializeEntry(CArchive& ar);
    // The journal's entry form.
    QByteArray JournalForm() const;
    bool ReadJournalForm(const QByteArray& bytes);

    QString m_strUser;
    QString m_strSoftware;
    QString m_strVersion;
    int32_t m_nCode = 0;
    QString m_strStation;
    int64_t m_time = 0;
    QString m_strDetail; // journal only: what the event was about
};

class CCFR21_ActivityLogList
{
public:
    void AddEntry(const CCFR21_ActivityLog& entry) { m_entries.push_back(entry); }
    const std::vector<CCFR21_ActivityLog>& Entries() const { return m_entries; }
    void RemoveAll() { m_entries.clear(); }

    // Reads the older file (when there is one) and the journal of the folder,
    // in that order. False for an empty folder or when neither exists;
    // a damaged older file raises CArchiveException. (The lock flag is kept
    // for callers; reading needs no lock.)
    bool Load(const QString& folder, bool lock = false);
    // The older file's whole form.
    void Serialize(CArchive& ar);

    // Appends one entry to the journal. False when the folder is empty or the
    // journal cannot be written: the event is then not recorded, and callers
    // refuse what they were about to do.
    static bool AppendEntry(const QString& folder, const CCFR21_ActivityLog& entry, QString* error = nullptr);
    // The same with the process's identity and the current time.
    static bool Record(const QString& folder, const QString& user, int32_t code, const QString& detail = QString());
    // A refused right (0 modify, 1 approve, 2 review, ...), naming the operation when given.
    static bool RecordRightRefused(const QString& folder, const QString& user, int right, const QString& operation);

    static QString LegacyPath(const QString& folder);
    static QString JournalPath(const QString& folder);

private:
    std::vector<CCFR21_ActivityLog> m_entries;
};
