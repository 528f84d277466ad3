/*
 * Writes the new contents under a temporary name in the target's own folder and swaps them in with
 * one rename. A failure while writing, flushing, closing or renaming lands in one failure record
 * and one cleanup branch, which reports it against the target's path and not the temporary one.
 * Only a completed rename leads on to the folder sync and to true.
 */
#include "platform/core/SafeSave.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::filesystem::path toPath(const QString& s)
{
#ifdef _WIN32
    return std::filesystem::path(s.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(s).toStdString());
#endif
}

// Makes the rename itself durable; best effort.
void syncFolder(const QString& folder)
{
#ifndef _WIN32
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    (void)folder;
#endif
}

} // namespace

bool SaveFileSafely(const QString& path, const std::function<void(CFile&)>& write, CFileException* error)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    CFileException failure(CFileException::none, path);

    // A fresh name beside the target, so that the rename stays on one disk.
    QString temp;
    CFile file;
    // Only a name already taken uses up a try; a failed Open returns at once, since another random
    // name would hardly cure a missing or read-only folder.
    for (int attempt = 0; attempt < 8 && temp.isEmpty(); ++attempt) {
        const QString candidate = QDir(folder).filePath(
            QStringLiteral(".%1.%2.tmp").arg(target.fileName()).arg(QRandomGenerator::global()->generate64(), 16, 16, QChar('0')));
        // modeCreate truncates, so a name in use is passed over before Open could empty that file.
        if (QFileInfo::exists(candidate))
            continue;
        if (!file.Open(candidate, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &failure)) {
            if (error)
                *error = CFileException(failure.m_cause, path, failure.m_osError);
            return false;
        }
        temp = candidate;
    }
    if (temp.isEmpty()) {
        if (error)
            *error = CFileException(CFileException::genericException, path);
        return false;
    }
    // The new file keeps the permissions of the one it replaces.
    if (target.exists())
        QFile::setPermissions(temp, QFile::permissions(path));

    bool ok = false;
    try {
        write(file);
        // Flush and Close come before the rename, so that an error on the last bytes still finds
        // the old file in place.
        file.Flush();
        file.Close();
        std::error_code ec;
        std::filesystem::rename(toPath(temp), toPath(path), ec);
        if (ec) {
            const int os = ec.value();
            failure = CFileException(CFileException::CauseFromOsError(os), path, os);
        } else {
            ok = true;
        }
    } catch (const CFileException& e) {
        failure = e;
    } catch (const CArchiveException& e) {
        failure = CFileException(e.m_cause == CArchiveException::endOfFile ? CFileException::endOfFile
                                                                          : CFileException::genericException,
                                 path);
    } catch (...) {
        failure = CFileException(CFileException::genericException, path);
    }
    if (!ok) {
        // Abort comes before the removal, since some platforms refuse to delete an open file.
        file.Abort();
        QFile::remove(temp);
        // A cause of none is turned into genericException, so that false never arrives with an
        // error that says nothing failed.
        if (error)
            *error = CFileException(failure.m_cause == CFileException::none ? int(CFileException::genericException)
                                                                            : failure.m_cause,
                                    path, failure.m_osError);
        return false;
    }
    syncFolder(folder);
    if (error)
        *error = CFileException(CFileException::none, path);
    return true;
}
