#pragma once
// The exceptions of archives and files. Both carry a cause (m_cause, one of
// the enum values of their class) and the name of the file concerned when
// known. Catch them by reference: `catch (const CFileException& e)`.
#include <QString>

#include <exception>
#include <string>

class CException : public std::exception {
public:
    CException() = default;
    const char* what() const noexcept override { return m_what.c_str(); }

protected:
    std::string m_what; // filled by the derived classes
};

class CArchiveException : public CException {
public:
    enum {
        none,
        genericException,
        readOnly,   // writing to an archive that loads
        endOfFile,  // reading past the end, or a count or length beyond what is left
        writeOnly,  // reading from an archive that stores
        badIndex,
        badClass,
        badSchema,  // a form or version the reader does not know
    };
    explicit CArchiveException(int cause = none, const QString& fileName = QString());

    int m_cause;
    QString m_strFileName;
};

class CFileException : public CException {
public:
    enum {
        none,
        genericException,
        fileNotFound,
        badPath,
        tooManyOpenFiles,
        accessDenied,
        invalidFile,
        removeCurrentDir,
        directoryFull,
        badSeek,
        hardIO,
        sharingViolation,
        lockViolation,
        diskFull,
        endOfFile,
    };
    explicit CFileException(int cause = none, const QString& fileName = QString(), int osError = 0);

    // Cause for an operating-system error number (errno).
    static int CauseFromOsError(int osError);

    int m_cause;
    QString m_strFileName;
    int m_osError; // the errno behind the cause, 0 when none
};
