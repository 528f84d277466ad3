#include "acquisition/records/LoginUsers.h"

#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"

#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QFileInfo>
#include <QThread>

#include <sodium.h>

#include <map>
#include <mutex>
#include <sys/stat.h>

namespace {

// Character offsets of the reversible password forms of older records.
constexpr int32_t kOffsetOlder = 65;    // record versions 1 to 6
constexpr int32_t kOffsetV7 = 123;      // record version 7
constexpr int32_t kOffsetHistoryV7 = 47; // history entries of record version 7

std::mutex g_paramMutex;
uint64_t g_ops = 0, g_mem = 0;

bool EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString ReadCodedText(CArchive& ar, int32_t offset)
{
    int32_t n;
    ar >> n;
    if (n < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(n), 4);
    QByteArray bytes;
    for (int32_t i = 0; i < n; ++i) {
        int32_t c;
        ar >> c;
        bytes.append(char(uint8_t(uint32_t(c) - uint32_t(offset)))); // the low byte, whatever the stored value
    }
    return FromAnsi(bytes);
}

QByteArray HashOrEmpty(const QString& text) { return text.isEmpty() ? QByteArray() : passwords::Hash(text); }

} // namespace

// ---- hashing

void passwords::SetParameters(uint64_t ops, uint64_t memoryBytes)
{
    std::lock_guard lock(g_paramMutex);
    g_ops = ops;
    g_mem = memoryBytes;
}

static void Parameters(uint64_t& ops, size_t& mem)
{
    std::lock_guard lock(g_paramMutex);
    ops = g_ops ? g_ops : AuditConfig().passwordOps ? AuditConfig().passwordOps : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    mem = size_t(g_mem ? g_mem : AuditConfig().passwordMemory ? AuditConfig().passwordMemory
                                                              : crypto_pwhash_MEMLIMIT_INTERACTIVE);
    ops = std::max<uint64_t>(ops, crypto_pwhash_OPSLIMIT_MIN);
    mem = std::max<size_t>(mem, crypto_pwhash_MEMLIMIT_MIN);
}

QByteArray passwords::Hash(const QString& text)
{
    EnsureSodium();
    uint64_t ops;
    size_t mem;
    Parameters(ops, mem);
    QByteArray utf8 = text.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()), ops, mem,
                                         crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw std::bad_alloc(); // out of memory for the hash
    return QByteArray(out);
}

bool passwords::Verify(const QByteArray& hash, const QString& text)
{
    EnsureSodium();
    if (hash.isEmpty())
        return false;
    QByteArray utf8 = text.toUtf8();
    const QByteArray terminated = hash + '\0';
    const bool ok = crypto_pwhash_str_verify(terminated.constData(), utf8.constData(),
                                             static_cast<unsigned long long>(utf8.size()))
        == 0;
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    return ok;
}

bool passwords::NeedsRehash(const QByteArray& hash)
{
    EnsureSodium();
    uint64_t ops;
    size_t mem;
    Parameters(ops, mem);
    const QByteArray terminated = hash + '\0';
    return crypto_pwhash_str_needs_rehash(terminated.constData(), ops, mem) != 0;
}

// ---- user

bool CCFR21_LoginUser::IsInHistory(const QString& text) const
{
    bool found = false;
    for (const QByteArray& h : m_history)
        found = passwords::Verify(h, text) || found; // every entry is checked
    return found;
}

bool CCFR21_LoginUser::SetPassword(const QString& text)
{
    if (IsInHistory(text))
        return false;
    m_password = passwords::Hash(text);
    m_passwordTime = QDateTime::currentSecsSinceEpoch();
    m_bRenewalRequested = 0;
    m_bDefineNew = 0;
    if (!m_history.empty()) {
        m_history.pop_back();
        m_history.insert(m_history.begin(), m_password);
    }
    return true;
}

void CCFR21_LoginUser::SetOneTimePassword(const QString& secret)
{
    m_password = passwords::Hash(secret);
    m_passwordTime = QDateTime::currentSecsSinceEpoch();
    if (!m_history.empty()) {
        m_history.pop_back();
        m_history.insert(m_history.begin(), m_password);
    }
    m_bDefineNew = 1;
    m_bRenewalRequested = 1;
    m_bActive = 1;
}

bool CCFR21_LoginUser::IsPasswordCurrent() const
{
    if (m_bDefineNew || m_bRenewalRequested)
        return false;
    if (m_nRenewalPeriod == 0)
        return true;
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    if (m_passwordTime > now)
        return false; // a time in the future counts as expired
    return (now - m_passwordTime) / 86400 < m_nRenewalPeriod;
}

void CCFR21_LoginUser::SerializeRecord(CArchive& ar, bool first, bool* legacy)
{
    if (ar.IsStoring()) {
        ar << int32_t(8) << m_strName << QString::fromLatin1(m_password) << m_bActive
           << int32_t(uint32_t(m_passwordTime)) << m_nRenewalPeriod << m_bRenewalRequested << m_nInactivity
           << int32_t(m_history.size());
        for (const QByteArray& h : m_history)
            ar << QString::fromLatin1(h);
        ar << m_nRemainingAttempts << int32_t(first ? 4 : m_nRole) << m_bDefineNew << m_bNoExpiry << m_nMinimumLength
           << m_strNameA << m_strNameB;
        return;
    }
    // Defaults before the record is read.
    m_history.assign(3, QByteArray());
    m_nRemainingAttempts = 3;
    m_nRole = first ? 4 : 0;
    m_nRenewalPeriod = 90;
    m_nMinimumLength = 4;
    m_nInactivity = 30;
    m_bRenewalRequested = 1;
    m_bDefineNew = 0;
    int32_t version, time;
    ar >> version >> m_strName;
    if (version >= 8) {
        QString hash;
        ar >> hash >> m_bActive >> time >> m_nRenewalPeriod >> m_bRenewalRequested >> m_nInactivity;
        m_password = hash.toLatin1();
        int32_t n;
        ar >> n;
        if (n < 0)
            throw CArchiveException(CArchiveException::badIndex);
        ar.CheckCount(uint64_t(n), 1);
        m_history.clear();
        for (int32_t i = 0; i < n; ++i) {
            QString h;
            ar >> h;
            m_history.push_back(h.toLatin1());
        }
        ar >> m_nRemainingAttempts >> m_nRole >> m_bDefineNew >> m_bNoExpiry >> m_nMinimumLength >> m_strNameA
            >> m_strNameB;
        m_passwordTime = int64_t(uint32_t(time));
        if (legacy)
            *legacy = false;
        return;
    }
    if (legacy)
        *legacy = true;
    const QString password = ReadCodedText(ar, version == 7 ? kOffsetV7 : kOffsetOlder);
    ar >> m_bActive >> time >> m_nRenewalPeriod;
    m_passwordTime = int64_t(uint32_t(time));
    m_bNoExpiry = m_nRenewalPeriod == 0 ? 1 : 0;
    if (m_nRenewalPeriod == 0)
        m_nMinimumLength = 4;
    ar >> m_bRenewalRequested >> m_nInactivity;
    m_password = HashOrEmpty(password);
    if (version <= 1) {
        m_history.assign(3, QByteArray());
        m_nRemainingAttempts = 3;
        return;
    }
    QStringList history;
    if (version <= 6) {
        history = ar.ReadStringArray();
    } else {
        int32_t n;
        ar >> n;
        if (n < 0)
            throw CArchiveException(CArchiveException::badIndex);
        ar.CheckCount(uint64_t(n), 4);
        for (int32_t i = 0; i < n; ++i)
            history << ReadCodedText(ar, kOffsetHistoryV7);
    }
    m_history.clear();
    for (const QString& h : history)
        m_history.push_back(HashOrEmpty(h));
    ar >> m_nRemainingAttempts;
    if (version >= 3)
        ar >> m_nRole;
    if (version >= 4)
        ar >> m_bDefineNew;
    if (version >= 5)
        ar >> m_bNoExpiry >> m_nMinimumLength;
    if (version >= 6)
        ar >> m_strNameA >> m_strNameB;
}

// ---- list

CCFR21_LoginUserList::~CCFR21_LoginUserList() = default;

QString CCFR21_LoginUserList::FilePath(const QString& folder) { return folder + QStringLiteral("/UserDefinition.C21"); }
QString CCFR21_LoginUserList::LockPath(const QString& folder) { return folder + QStringLiteral("/_UserDefinition.C21"); }

CFolderLock::Options AuditLockOptions()
{
    CFolderLock::Options o;
    o.staleSeconds = AuditConfig().lockStaleSeconds;
    o.waitMs = AuditConfig().lockWaitMs;
    return o;
}

CCFR21_LoginUserList::Stamp CCFR21_LoginUserList::StampOf(const QString& path)
{
    struct stat st {};
    Stamp s;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
        s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        s.size = int64_t(st.st_size);
        s.inode = uint64_t(st.st_ino);
    }
    return s;
}

bool CCFR21_LoginUserList::TakeLock(const QString& folder)
{
    if (m_lock.IsHeld())
        return true;
    return m_lock.Acquire(LockPath(folder), AuditLockOptions(), [&](const SLockOwner& owner) {
        CCFR21_ActivityLogList::Record(folder, QString(), kActStaleLockBroken,
                                       QStringLiteral("users file lock of %1").arg(owner.Describe()));
    });
}

void CCFR21_LoginUserList::ReleaseLock() { m_lock.Release(); }

void CCFR21_LoginUserList::Serialize(CArchive& ar, bool* legacy)
{
    if (ar.IsStoring()) {
        ar << int32_t(3) << int32_t(m_users.size());
        for (size_t i = 0; i < m_users.size(); ++i)
            m_users[i]->SerializeRecord(ar, i == 0);
        ar << m_nHistoryDepth << m_nAttempts << m_nMinimumLength << m_nInactivity << m_nRenewalPeriod;
        return;
    }
    m_users.clear();
    int32_t version, count;
    ar >> version >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 8);
    bool anyLegacy = false;
    for (int32_t i = 0; i < count; ++i) {
        auto user = std::make_unique<CCFR21_LoginUser>();
        bool old = false;
        user->SerializeRecord(ar, i == 0, &old);
        anyLegacy = anyLegacy || old;
        m_users.push_back(std::move(user));
    }
    if (version >= 2)
        ar >> m_nHistoryDepth >> m_nAttempts;
    if (version >= 3)
        ar >> m_nMinimumLength >> m_nInactivity >> m_nRenewalPeriod;
    if (legacy)
        *legacy = anyLegacy || version < 3;
}

bool CCFR21_LoginUserList::Load(const QString& folder, bool lock)
{
    if (folder.isEmpty())
        return false;
    if (!lock && !m_lock.IsHeld() && !WaitUsersUnlocked(folder))
        return false;
    const QString path = FilePath(folder);
    if (!QFileInfo::exists(path))
        return false;
    if (lock && !TakeLock(folder))
        return false;
    m_stamp = StampOf(path);
    bool legacy = false;
    {
        CFile file(path, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        Serialize(ar, &legacy);
    }
    for (size_t i = 0; i < m_users.size(); ++i)
        for (size_t j = i + 1; j < m_users.size(); ++j)
            if (m_users[i]->m_strName.compare(m_users[j]->m_strName, Qt::CaseInsensitive) == 0) {
                m_users.clear();
                if (lock)
                    ReleaseLock();
                return false; // two users with one id: whom a login names is unclear
            }
    if (legacy) {
        // Converted at once: only hashes are kept from here on.
        const bool hadLock = m_lock.IsHeld();
        if (hadLock || TakeLock(folder)) {
            if (StampOf(path) == m_stamp
                && CCFR21_ActivityLogList::Record(folder, m_users.empty() ? QString() : m_users[0]->m_strName,
                                                  kActUsersFileConverted,
                                                  QStringLiteral("users file of older records rewritten with password hashes")))
                Save(folder, false);
            if (!hadLock)
                ReleaseLock();
        }
    }
    return true;
}

bool CCFR21_LoginUserList::Save(const QString& folder, bool lock)
{
    if (folder.isEmpty())
        return false;
    m_bChangedElsewhere = false;
    const QString path = FilePath(folder);
    if (QFileInfo::exists(path) && !(StampOf(path) == m_stamp)) {
        m_bChangedElsewhere = true;
        return false;
    }
    const bool takeHere = lock && !m_lock.IsHeld();
    if (takeHere && !TakeLock(folder))
        return false;
    const bool saved = SaveFileSafely(path, [&](CFile& file) {
        CArchive ar(&file, CArchive::store);
        Serialize(ar);
        ar.Close();
    });
    if (takeHere)
        ReleaseLock();
    if (saved)
        m_stamp = StampOf(path);
    return saved;
}

CCFR21_LoginUser* CCFR21_LoginUserList::FindUser(const QString& name)
{
    for (auto& u : m_users)
        if (u->m_strName.compare(name, Qt::CaseInsensitive) == 0)
            return u.get();
    return nullptr;
}

bool CCFR21_LoginUserList::AddUser(std::unique_ptr<CCFR21_LoginUser> user)
{
    if (!user || user->m_strName.trimmed().isEmpty() || FindUser(user->m_strName))
        return false;
    m_users.push_back(std::move(user));
    return true;
}

bool CCFR21_LoginUserList::GetUserInfo(const QString& name, CCFR21_LoginUser** user, bool* active,
                                       bool* needsRenewal, int32_t* inactivity, bool* defineNew, int32_t* role,
                                       int32_t* minimumLength)
{
    CCFR21_LoginUser* u = FindUser(name);
    if (!u)
        return false;
    if (user)
        *user = u;
    if (active)
        *active = u->m_bActive != 0;
    if (needsRenewal)
        *needsRenewal = u->m_bRenewalRequested || !u->IsPasswordCurrent();
    if (inactivity)
        *inactivity = u->m_nInactivity;
    if (defineNew)
        *defineNew = u->m_bDefineNew != 0;
    if (role)
        *role = u == m_users.front().get() ? 4 : u->m_nRole;
    if (minimumLength)
        *minimumLength = u->m_nMinimumLength;
    return true;
}

CCFR21_LoginUser* CCFR21_LoginUserList::GetAt(int index)
{
    return index >= 0 && size_t(index) < m_users.size() ? m_users[size_t(index)].get() : nullptr;
}

bool CCFR21_LoginUserList::VerifyAdministratorPassword(const QString& text) const
{
    return !m_users.empty() && m_users.front()->VerifyPassword(text);
}

// ---- lock operations

namespace {
std::mutex g_locksMutex;
std::map<QString, std::unique_ptr<CFolderLock>> g_locks;
} // namespace

bool AcquireUsersLock(const QString& folder)
{
    if (folder.isEmpty())
        return true;
    std::lock_guard guard(g_locksMutex);
    auto& lock = g_locks[folder];
    if (!lock)
        lock = std::make_unique<CFolderLock>();
    if (lock->IsHeld())
        return false;
    return !lock->Acquire(CCFR21_LoginUserList::LockPath(folder), AuditLockOptions(), [&](const SLockOwner& owner) {
        CCFR21_ActivityLogList::Record(folder, QString(), kActStaleLockBroken,
                                       QStringLiteral("users file lock of %1").arg(owner.Describe()));
    });
}

void ReleaseUsersLock(const QString& folder)
{
    std::lock_guard guard(g_locksMutex);
    auto it = g_locks.find(folder);
    if (it != g_locks.end())
        it->second->Release();
}

bool WaitUsersUnlocked(const QString& folder)
{
    const CFolderLock::Options o = AuditLockOptions();
    const QString path = CCFR21_LoginUserList::LockPath(folder);
    const qint64 deadline = QDateTime::currentMSecsSinceEpoch() + o.waitMs;
    for (;;) {
        if (CFolderLock::IsFree(path, o))
            return true;
        if (QDateTime::currentMSecsSinceEpoch() >= deadline)
            return false;
        QThread::msleep(unsigned(o.pollMs));
    }
}
