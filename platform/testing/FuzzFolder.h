#pragma once
// For fuzz targets whose reader takes a path: one scratch folder for the whole
// run, in memory (/dev/shm) where the system has it, so that writing the input
// to a file, the reader's own writes and their syncs cost no disk time. The
// folder is removed when the program ends.
#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace oz::fuzz {

inline const QString& ScratchFolder()
{
    static const QTemporaryDir dir = [] {
        const QString shm = QStringLiteral("/dev/shm");
        if (QDir(shm).exists()) {
            QTemporaryDir inMemory(shm + QStringLiteral("/oz-fuzz-XXXXXX"));
            if (inMemory.isValid())
                return inMemory;
        }
        return QTemporaryDir();
    }();
    static const QString path = dir.path();
    return path;
}

} // namespace oz::fuzz
