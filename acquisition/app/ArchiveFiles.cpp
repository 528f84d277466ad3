/*
 * Runs a caller's function over a loading or storing archive and turns archive and file exceptions
 * into false plus a message. Reading opens the file directly, while writing goes through
 * SaveFileSafely, which supplies the file to write to. Cause codes are mapped to texts in one
 * place for each exception type, with a general text for unlisted causes.
 */
#include "acquisition/app/ArchiveFiles.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

void WriteFlag(CArchive& ar, bool value)
{
    ar << uint8_t(value ? 1 : 0);
}

bool ReadFlag(CArchive& ar)
{
    uint8_t v = 0;
    ar >> v;
    return v != 0;
}

QString DescribeArchiveError(int cause, const QString& path)
{
    switch (cause) {
    case CArchiveException::endOfFile: return QStringLiteral("%1: the file ends early or holds a count beyond its size").arg(path);
    case CArchiveException::badIndex: return QStringLiteral("%1: the file holds a count beyond what the record can take").arg(path);
    case CArchiveException::badSchema: return QStringLiteral("%1: the file holds a form this program does not know").arg(path);
    default: return QStringLiteral("%1: the file is damaged").arg(path);
    }
}

QString DescribeFileError(int cause, const QString& path)
{
    switch (cause) {
    case CFileException::fileNotFound: return QStringLiteral("%1: the file does not exist").arg(path);
    case CFileException::accessDenied: return QStringLiteral("%1: access denied").arg(path);
    case CFileException::diskFull: return QStringLiteral("%1: the disk is full").arg(path);
    case CFileException::badPath: return QStringLiteral("%1: the path is not valid").arg(path);
    default: return QStringLiteral("%1: the file cannot be read or written").arg(path);
    }
}

// Only archive and file exceptions are turned into a message; others pass to the caller. After a
// failure the callback may already have filled part of its target, so callers that need all or
// nothing should read into a temporary.
bool ReadArchiveFile(const QString& path, const std::function<void(CArchive&)>& read, QString* error)
{
    CFile file;
    CFileException fe;
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary | CFile::shareDenyWrite, &fe)) {
        if (error)
            *error = DescribeFileError(fe.m_cause, path);
        return false;
    }
    try {
        CArchive ar(&file, CArchive::load);
        read(ar);
        ar.Close();
        file.Abort();
        return true;
    } catch (const CArchiveException& e) {
        if (error)
            *error = DescribeArchiveError(e.m_cause, path);
    } catch (const CFileException& e) {
        if (error)
            *error = DescribeFileError(e.m_cause, path);
    }
    // Unwinding has already destroyed the archive here, so nothing still uses the file when it is
    // given up.
    file.Abort();
    return false;
}

bool WriteArchiveFile(const QString& path, const std::function<void(CArchive&)>& write, QString* error)
{
    CFileException fe;
    // Stays -1 unless an archive exception occurs; fe has room for file causes only.
    int archiveCause = -1;
    const bool ok = SaveFileSafely(
        path,
        [&](CFile& file) {
            try {
                CArchive ar(&file, CArchive::store);
                write(ar);
                ar.Close();
            } catch (const CArchiveException& e) {
                archiveCause = e.m_cause;
                // The cause is noted and the exception passed on, so that SaveFileSafely learns
                // that the writing failed.
                throw;
            }
        },
        &fe);
    if (!ok && error)
        *error = archiveCause >= 0 ? DescribeArchiveError(archiveCause, path) : DescribeFileError(fe.m_cause, path);
    return ok;
}
