// Fuzz target of the small files the programs read from a shared audit folder:
// a lock file's owner (host, process, time) as a lock is tested for being free
// or stale, and the list of alerts pending for the next administrator.
#include "acquisition/records/FolderLock.h"
#include "acquisition/records/LoginState.h"
#include "platform/testing/FuzzFolder.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = oz::fuzz::ScratchFolder();
    static const QString lockPath = folder + QStringLiteral("/fuzz.lock");
    for (const QString& path : {lockPath, folder + QStringLiteral("/AuditAlerts.pending")}) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    SLockOwner owner;
    if (CFolderLock::ReadOwner(lockPath, owner))
        (void)owner.Describe();
    (void)CFolderLock::IsFree(lockPath, CFolderLock::Options{});
    (void)PendingAuditAlerts(folder).join(QLatin1Char(';'));
    return 0;
}
