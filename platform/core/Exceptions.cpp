/*
 * Turns numeric causes into exceptions with a readable message. Both constructors look up a fixed
 * text for the cause and append the file name when there is one, so what() points into a string
 * that the exception itself owns. CauseFromOsError works one step earlier: it folds the many errno
 * values into the few file causes, and the raw number can travel beside the cause in m_osError.
 */
#include "platform/core/Exceptions.h"

#include <cerrno>

namespace {

const char* archiveCauseText(int cause)
{
    switch (cause) {
    case CArchiveException::none: return "no error";
    case CArchiveException::readOnly: return "writing to an archive opened for loading";
    case CArchiveException::endOfFile: return "unexpected end of file";
    case CArchiveException::writeOnly: return "reading from an archive opened for storing";
    case CArchiveException::badIndex: return "bad index";
    case CArchiveException::badClass: return "bad class";
    case CArchiveException::badSchema: return "unknown format or version";
    // genericException has no case of its own and ends here with the unknown numbers. The result
    // is therefore never null, which withName relies on when it builds a std::string from it.
    default: return "malformed archive";
    }
}

const char* fileCauseText(int cause)
{
    switch (cause) {
    case CFileException::none: return "no error";
    case CFileException::fileNotFound: return "file not found";
    case CFileException::badPath: return "bad path";
    case CFileException::tooManyOpenFiles: return "too many open files";
    case CFileException::accessDenied: return "access denied";
    case CFileException::invalidFile: return "invalid file";
    case CFileException::removeCurrentDir: return "cannot remove the current folder";
    case CFileException::directoryFull: return "folder full";
    case CFileException::badSeek: return "bad seek";
    case CFileException::hardIO: return "input/output error";
    case CFileException::sharingViolation: return "sharing violation";
    case CFileException::lockViolation: return "lock violation";
    case CFileException::diskFull: return "disk full";
    case CFileException::endOfFile: return "end of file";
    default: return "file error";
    }
}

std::string withName(const char* text, const QString& name)
{
    std::string s(text);
    // With the name a.txt, fileNotFound gives "file not found: a.txt"; without a name the text
    // stands alone, with no trailing colon.
    if (!name.isEmpty())
        s += ": " + name.toStdString();
    return s;
}

} // namespace

CArchiveException::CArchiveException(int cause, const QString& fileName)
    : m_cause(cause), m_strFileName(fileName)
{
    m_what = withName(archiveCauseText(cause), fileName);
}

CFileException::CFileException(int cause, const QString& fileName, int osError)
    : m_cause(cause), m_strFileName(fileName), m_osError(osError)
{
    m_what = withName(fileCauseText(cause), fileName);
}

int CFileException::CauseFromOsError(int osError)
{
    switch (osError) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EBADF:
    case ETXTBSY: return accessDenied;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    // A file over the size limit shares the cause of a full disk; only m_osError still tells the
    // two apart.
    case EFBIG: return diskFull;
    case EIO: return hardIO;
    case ESPIPE: return badSeek;
    case EBUSY: return sharingViolation;
    default: return genericException;
    }
}
