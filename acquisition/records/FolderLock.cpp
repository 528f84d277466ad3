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
    const int64_t taken = known ? owner.timeMs : QFileInfo(path).lastModified().toMSecsSinceEpoch();
    return NowMs() - taken > int64_t(staleSeconds) * 1000;
}

bool IsReleasedLegacyLock(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != 1)
        return false;
    return f.read(1) == QByteArray(1, '\0');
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
    return IsStale(lockPath, owner, known, options.staleSeconds);
}

bool CFolderLock::Acquire(const QString& lockPath, const Options& options, const BrokenHandler& broken)
{
    Release();
    const QByteArray native = QFile::encodeName(lockPath);
    const int64_t deadline = NowMs() + options.waitMs;
    for (;;) {
        const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0664);
        if (fd >= 0) {
            // The file lock first: from now on the lock file has a living owner.
            ::flock(fd, LOCK_EX | LOCK_NB); // where the file system has file locks
            const QByteArray text = HostName().toUtf8() + '\n' + QByteArray::number(qint64(::getpid())) + '\n'
                + QByteArray::number(qint64(NowMs())) + '\n';
            const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size() && ::fsync(fd) == 0;
            if (!written) {
                ::close(fd);
                ::unlink(native.constData());
                return false;
            }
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
        // A lock file still being written has no owner yet: give it a moment.
        const bool young = !known && NowMs() - QFileInfo(lockPath).lastModified().toMSecsSinceEpoch() < 2000;
        if (!young && IsStale(lockPath, owner, known, options.staleSeconds)) {
            // Break it by renaming: of several breakers exactly one succeeds.
            std::random_device rd;
            const QByteArray aside = native + ".broken." + QByteArray::number(qint64(::getpid())) + '.'
                + QByteArray::number(rd());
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
