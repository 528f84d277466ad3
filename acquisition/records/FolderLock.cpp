#include "acquisition/records/FolderLock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

int64_t NowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// A random part for the names of a lock's side files, which the process id
// alone does not keep apart between threads and hosts. The system's source of
// randomness is opened once a thread, not at every lock taken.
uint64_t RandomSuffix()
{
    thread_local std::mt19937_64 engine = [] {
        std::random_device rd;
        std::seed_seq seed{rd(), rd(), rd(), rd()};
        return std::mt19937_64(seed);
    }();
    return engine();
}

bool OwnerGone(const SLockOwner& owner)
{
    if (owner.host != CFolderLock::HostName() || owner.process <= 0)
        return false;
    if (owner.process == int64_t(::getpid()))
        return false;
    return ::kill(pid_t(owner.process), 0) != 0 && errno == ESRCH;
}

// On this computer the owner holds a file lock on the lock file while it
// lives: a lock file of this computer that can be file-locked has no owner
// (this also covers a process number used again by another program).
bool FileLockFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

bool IsStale(const QString& path, const SLockOwner& owner, bool known, int32_t staleSeconds)
{
    if (known && OwnerGone(owner))
        return true;
    if (known && owner.host == CFolderLock::HostName() && owner.process != int64_t(::getpid()) && FileLockFree(path))
        return true;
    // Compared as "taken before now less the stale time": the time read from
    // the file may be anything, and its distance from now need not fit.
    const int64_t taken = known ? owner.timeMs : QFileInfo(path).lastModified().toMSecsSinceEpoch();
    return taken < NowMs() - int64_t(staleSeconds) * 1000;
}

bool IsReleasedLegacyLock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != 1)
        return false;
    return f.read(1) == QByteArray(1, '\0');
}

// A one-byte lock file holding 1: an older program holds it while it writes.
bool IsHeldLegacyLock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != 1)
        return false;
    return f.read(1) == QByteArray(1, '\1');
}

// Creates the lock file with its owner already written: the owner goes into a
// file of its own, which is then linked under the lock's name (the link fails
// when the lock exists). A process killed on the way leaves no lock without
// an owner. Where the file system has no links, the lock file is created
// exclusively and the owner written after. The file lock is taken before the
// lock file appears, so from then on it has a living owner.
int CreateWithOwner(const QByteArray& native)
{
    const QByteArray text = CFolderLock::HostName().toUtf8() + '\n' + QByteArray::number(qint64(::getpid())) + '\n'
        + QByteArray::number(qint64(NowMs())) + '\n';
    auto writeOwner = [&](int fd) {
        return ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
    };
    const QByteArray temporary =
        native + ".new." + QByteArray::number(qint64(::getpid())) + '.' + QByteArray::number(RandomSuffix());
    int fd = ::open(temporary.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0664);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX | LOCK_NB); // where the file system has file locks
    if (!writeOwner(fd)) {
        ::close(fd);
        ::unlink(temporary.constData());
        errno = EIO;
        return -1;
    }
    const int linked = ::link(temporary.constData(), native.constData());
    const int linkError = errno;
    ::unlink(temporary.constData());
    if (linked == 0)
        return fd;
    ::close(fd);
    if (linkError != EPERM && linkError != EOPNOTSUPP && linkError != ENOSYS) {
        errno = linkError;
        return -1;
    }
    // No links here: create the lock exclusively and write the owner into it.
    fd = ::open(native.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0664);
    if (fd < 0)
        return -1;
    ::flock(fd, LOCK_EX | LOCK_NB);
    if (!writeOwner(fd)) {
        ::close(fd);
        ::unlink(native.constData());
        errno = EIO;
        return -1;
    }
    return fd;
}

} // namespace

QString SLockOwner::Describe() const
{
    return QStringLiteral("%1, process %2, since %3")
        .arg(host)
        .arg(process)
        .arg(QDateTime::fromMSecsSinceEpoch(timeMs, Qt::UTC).toString(Qt::ISODate));
}

QString CFolderLock::HostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QStringLiteral("unknown") : name;
}

bool CFolderLock::ReadOwner(const QString& lockPath, SLockOwner& owner)
{
    QFile f(lockPath);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = f.read(1024).split('\n');
    if (lines.size() < 3)
        return false;
    bool okPid = false, okTime = false;
    owner.host = QString::fromUtf8(lines[0]);
    owner.process = lines[1].toLongLong(&okPid);
    owner.timeMs = lines[2].toLongLong(&okTime);
    return okPid && okTime && !owner.host.isEmpty();
}

bool CFolderLock::IsFree(const QString& lockPath, const Options& options)
{
    if (!QFileInfo::exists(lockPath) || IsReleasedLegacyLock(lockPath))
        return true;
    SLockOwner owner;
    const bool known = ReadOwner(lockPath, owner);
    if (!known && !IsHeldLegacyLock(lockPath)
        && NowMs() - QFileInfo(lockPath).lastModified().toMSecsSinceEpoch() >= 2000)
        return true; // left by a process that died creating it
    return IsStale(lockPath, owner, known, options.staleSeconds);
}

bool CFolderLock::Acquire(const QString& lockPath, const Options& options, const BrokenHandler& broken)
{
    Release();
    const QByteArray native = QFile::encodeName(lockPath);
    const int64_t deadline = NowMs() + options.waitMs;
    for (;;) {
        const int fd = CreateWithOwner(native);
        if (fd >= 0) {
            m_fd = fd;
            m_path = lockPath;
            return true;
        }
        if (errno != EEXIST)
            return false;
        if (IsReleasedLegacyLock(lockPath)) {
            // A one-byte lock file holding 0, left by an older program: free.
            ::unlink(native.constData());
            continue;
        }
        SLockOwner owner;
        const bool known = ReadOwner(lockPath, owner);
        // A lock file still being written has no owner yet: give it a moment. Locks
        // are created with their owner, so one that stays without an owner was
        // left by a process that died creating it; only the one-byte lock of an
        // older program keeps the stale time.
        const bool young = !known && NowMs() - QFileInfo(lockPath).lastModified().toMSecsSinceEpoch() < 2000;
        const bool ownerless = !known && !IsHeldLegacyLock(lockPath);
        if (!young && (ownerless || IsStale(lockPath, owner, known, options.staleSeconds))) {
            // Break it by renaming: of several breakers exactly one succeeds.
            const QByteArray aside = native + ".broken." + QByteArray::number(qint64(::getpid())) + '.'
                + QByteArray::number(RandomSuffix());
            if (::rename(native.constData(), aside.constData()) == 0) {
                SLockOwner seen;
                const bool seenKnown = ReadOwner(QFile::decodeName(aside), seen);
                const bool same = seenKnown == known
                    && (!known || (seen.host == owner.host && seen.process == owner.process
                                   && seen.timeMs == owner.timeMs));
                if (!same) {
                    // Another breaker was quicker and this is a fresh lock: put it back.
                    ::link(aside.constData(), native.constData());
                    ::unlink(aside.constData());
                    continue;
                }
                ::unlink(aside.constData());
                if (broken)
                    broken(known ? owner : SLockOwner{QStringLiteral("unknown"), 0, 0});
            }
            continue;
        }
        if (NowMs() >= deadline)
            return false;
        QThread::msleep(unsigned(options.pollMs));
    }
}

void CFolderLock::Release()
{
    if (m_fd < 0)
        return;
    ::unlink(QFile::encodeName(m_path).constData());
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}
