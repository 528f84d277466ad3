#pragma once
// Files: CFile (a file on disk, unbuffered; CArchive does the buffering) and
// CMemFile (a growable file in memory).
//
//   CFile f;
//   CFileException err;
//   if (!f.Open(path, CFile::modeCreate | CFile::modeWrite, &err)) ... err.m_cause
//   f.Write(data, n);           // throws CFileException (diskFull, accessDenied, ...)
//   f.Close();
//
// Read returns a short count at the end of the file and throws only on a
// real error. The share flags are accepted and have no effect.
#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <utility>

class CFileException;

class CFile {
public:
    enum OpenFlags : unsigned {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareExclusive = 0x0010,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,     // create, or truncate an existing file...
        modeNoTruncate = 0x2000, // ...unless this is given too
        typeBinary = 0x8000,
    };
    enum SeekPosition { begin = 0, current = 1, end = 2 };

    CFile() = default;
    // Opens or throws CFileException.
    CFile(const QString& path, unsigned flags);
    virtual ~CFile();
    CFile(const CFile&) = delete;
    CFile& operator=(const CFile&) = delete;

    // False with the cause in *error (when given) on failure.
    bool Open(const QString& path, unsigned flags, CFileException* error = nullptr);
    bool IsOpen() const { return m_fd >= 0; }

    virtual size_t Read(void* buffer, size_t count);
    // Reads the next bytes into several buffers in turn, on disk in one
    // system call where the system has one; the bytes read, short at the end
    // of the file.
    struct Part
    {
        void* buffer;
        size_t size;
    };
    size_t ReadParts(const Part* parts, size_t count);
    virtual void Write(const void* buffer, size_t count);
    // Writes several buffers in turn, on disk in one system call (per
    // IOV_MAX buffers) where the system has one; throws as Write does.
    struct ConstPart
    {
        const void* buffer;
        size_t size;
    };
    void WriteParts(const ConstPart* parts, size_t count);
    virtual uint64_t Seek(int64_t offset, SeekPosition from);
    void SeekToBegin() { Seek(0, begin); }
    uint64_t SeekToEnd() { return Seek(0, end); }
    virtual uint64_t GetPosition() const;
    virtual uint64_t GetLength() const;
    virtual void SetLength(uint64_t length);
    // Writes what the system holds for the file through to the disk.
    virtual void Flush();
    // Throws CFileException when the system reports a late write error.
    virtual void Close();
    // Closes without throwing.
    virtual void Abort();
    QString GetFilePath() const { return m_path; }
    // The name part of the path, with its extension.
    QString GetFileName() const;

protected:
    [[noreturn]] void ThrowOsError(int osError) const;
    // Before a large write at the file position: has the system set aside
    // the disk blocks of the whole write at once (the file's length
    // unchanged), instead of page by page as the data comes.
    void ReserveForWrite(uint64_t count);

    int m_fd = -1;
    QString m_path;

    friend class CFileView;
};

// A read-only view of a whole open file on disk in memory (a memory map),
// taken once: data() and size() stay valid while the view lives, also when
// the file is closed. The view is empty (data() null) for a file that is
// not on disk (a CMemFile), an empty file, or where the system cannot map
// it: the caller then reads the file as usual. The file must not be cut
// shorter while it is viewed.
class CFileView {
public:
    explicit CFileView(const CFile& file);
    ~CFileView();
    CFileView(const CFileView&) = delete;
    CFileView& operator=(const CFileView&) = delete;

    const uint8_t* data() const { return m_data; }
    uint64_t size() const { return m_size; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    const uint8_t* m_data = nullptr;
    uint64_t m_size = 0;
};

class CMemFile : public CFile {
public:
    CMemFile() = default;
    explicit CMemFile(QByteArray bytes) : m_data(std::move(bytes)) {}

    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    uint64_t Seek(int64_t offset, SeekPosition from) override;
    uint64_t GetPosition() const override { return m_pos; }
    uint64_t GetLength() const override { return static_cast<uint64_t>(m_data.size()); }
    void SetLength(uint64_t length) override;
    void Flush() override {}
    // Keeps the contents (Data() still gives them); the position goes to 0.
    void Close() override { m_pos = 0; }
    void Abort() override { m_pos = 0; }

    QByteArray Data() const { return m_data; }
    // Replaces the contents; the position goes to 0.
    void Attach(QByteArray bytes);
    // Hands the contents over and leaves the file empty.
    QByteArray Detach();

private:
    QByteArray m_data;
    uint64_t m_pos = 0;
};
