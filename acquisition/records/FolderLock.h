#pragma once
// A lock shared by processes, on this computer or on others that share the
// folder: the lock file is created exclusively and names its owner (host,
// process, time); on this computer a file lock is held on it as well. A lock
// whose owner is gone (same host, process no longer running) or that is
// older than the stale time is broken, and the breaker is told so.
#include <QString>

#include <cstdint>
#include <functional>

struct SLockOwner
{
    QString host;
    int64_t process = 0;
    int64_t timeMs = 0; // when the lock was taken, UTC milliseconds
    QString Describe() const;
};

class CFolderLock
{
public:
    struct Options
    {
        int32_t waitMs = 11000;     // how long to wait for a held lock
        int32_t staleSeconds = 300; // a lock older than this is broken
        int32_t pollMs = 50;
    };
    // Called when a stale lock was broken, with its owner.
    using BrokenHandler = std::function<void(const SLockOwner& owner)>;

    CFolderLock() = default;
    ~CFolderLock() { Release(); }
    CFolderLock(const CFolderLock&) = delete;
    CFolderLock& operator=(const CFolderLock&) = delete;

    bool Acquire(const QString& lockPath, const Options& options, const BrokenHandler& broken = {});
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

    // Whether the lock file is free now (missing, or stale).
    static bool IsFree(const QString& lockPath, const Options& options);
    static bool ReadOwner(const QString& lockPath, SLockOwner& owner);
    static QString HostName();

private:
    QString m_path;
    int m_fd = -1;
};
