#pragma once
// The users of the audit mode, kept in "UserDefinition.C21" of the audit
// folder, with the lock files that guard it. Passwords and their history are
// held only as self-describing Argon2id hash strings, each with its own salt;
// older files (record versions 1 to 7) are read, converted and rewritten at
// once. Users are identified without regard to case.
#include "acquisition/records/FolderLock.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;

// Password hashing (Argon2id through the hashing library).
namespace passwords {
// The parameters of new hashes: 0 takes the configured or interactive level.
void SetParameters(uint64_t ops, uint64_t memoryBytes);
QByteArray Hash(const QString& text);
// Constant-time verification against a stored hash; false for an empty hash.
bool Verify(const QByteArray& hash, const QString& text);
bool NeedsRehash(const QByteArray& hash);
} // namespace passwords

class CCFR21_LoginUser
{
public:
    virtual ~CCFR21_LoginUser() = default;

    bool VerifyPassword(const QString& text) const { return passwords::Verify(m_password, text); }
    bool IsInHistory(const QString& text) const;
    // False (nothing changed) when the text is in the history.
    bool SetPassword(const QString& text);
    // An administrator's reset: the user logs in once with this temporary
    // secret and must then define a password of their own (the secret goes
    // into the history, so it cannot be kept). The account is active again.
    void SetOneTimePassword(const QString& secret);
    bool IsPasswordCurrent() const;
    // Record form: version 8 written; 1 to 8 read. Sets *legacy for 1 to 7.
    void SerializeRecord(CArchive& ar, bool first = false, bool* legacy = nullptr);

    QString m_strName;
    QByteArray m_password; // hash string
    uint8_t m_bActive = 1;
    int32_t m_nRenewalPeriod = 90;
    uint8_t m_bNoExpiry = 0;
    uint8_t m_bRenewalRequested = 1;
    uint8_t m_bDefineNew = 0;
    int32_t m_nInactivity = 30;
    int32_t m_nRemainingAttempts = 3;
    int32_t m_nMinimumLength = 4;
    QString m_strNameA;
    QString m_strNameB;
    int32_t m_nRole = 0;
    int64_t m_passwordTime = 0;
    std::vector<QByteArray> m_history; // newest first; its length is the depth
};

class CCFR21_LoginUserList
{
public:
    CCFR21_LoginUserList() = default;
    ~CCFR21_LoginUserList();
    CCFR21_LoginUserList(const CCFR21_LoginUserList&) = delete;
    CCFR21_LoginUserList& operator=(const CCFR21_LoginUserList&) = delete;

    // Reads the folder's users file; with lock, takes the users lock and keeps
    // it (ReleaseLock or the destructor frees it). False for an empty folder,
    // a missing file, a lock that stays taken or duplicate user ids. A file of
    // older records is rewritten at once (under the lock) and the conversion
    // recorded in the activity log.
    bool Load(const QString& folder, bool lock);
    // Writes the list (safe save); false with ChangedElsewhere when another
    // program wrote the file after this list read it.
    bool Save(const QString& folder, bool lock);
    void ReleaseLock();
    bool ChangedElsewhere() const { return m_bChangedElsewhere; }

    CCFR21_LoginUser* FindUser(const QString& name);
    // Refuses a name already present (without regard to case) or an empty one.
    bool AddUser(std::unique_ptr<CCFR21_LoginUser> user);
    bool GetUserInfo(const QString& name, CCFR21_LoginUser** user = nullptr, bool* active = nullptr,
                     bool* needsRenewal = nullptr, int32_t* inactivity = nullptr, bool* defineNew = nullptr,
                     int32_t* role = nullptr, int32_t* minimumLength = nullptr);
    CCFR21_LoginUser* GetAt(int index);
    int GetCount() const { return int(m_users.size()); }
    bool VerifyAdministratorPassword(const QString& text) const;
    void RemoveAll() { m_users.clear(); }

    // The whole file form (list version 3 written; 1 to 3 read).
    void Serialize(CArchive& ar, bool* legacy = nullptr);

    static QString FilePath(const QString& folder);
    static QString LockPath(const QString& folder);

    int32_t m_nHistoryDepth = 3;
    int32_t m_nAttempts = 3;
    int32_t m_nMinimumLength = 4;
    int32_t m_nInactivity = 30;
    int32_t m_nRenewalPeriod = 90;

private:
    struct Stamp
    {
        int64_t mtimeNs = -1;
        int64_t size = -1;
        uint64_t inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp StampOf(const QString& path);
    bool TakeLock(const QString& folder);

    std::vector<std::unique_ptr<CCFR21_LoginUser>> m_users;
    Stamp m_stamp;
    bool m_bChangedElsewhere = false;
    CFolderLock m_lock;
};

// The lock operations of the audit folder. Acquire gives true when the lock
// was NOT obtained (it stayed taken).
bool AcquireUsersLock(const QString& folder);
void ReleaseUsersLock(const QString& folder);
bool WaitUsersUnlocked(const QString& folder);
CFolderLock::Options AuditLockOptions();
