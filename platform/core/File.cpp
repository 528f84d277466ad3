/*
 * Reads and writes files through descriptors, with the same interface over a byte array in memory.
 * Open turns the flags into system flags and stores the descriptor in m_fd, where -1 means closed;
 * the transfer methods then loop until the whole request is done, the file ends or an error
 * becomes a CFileException. The methods for several buffers hand them to the system together only
 * for a plain CFile and otherwise go through the virtual Read and Write, so overrides still see
 * each transfer. CFileView maps an open file by its descriptor, and CMemFile keeps its own
 * position and grows its array as data is written.
 */
#include "platform/core/File.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#ifdef _WIN32
#include <io.h>
#define OZ_OPEN ::_open
#define OZ_CLOSE ::_close
// A call moves at most 1 << 30 bytes, which fits the unsigned count of this function. Read and
// Write loop over the rest, so a request of 3 GiB takes at least three calls.
#define OZ_READ(fd, p, n) ::_read(fd, p, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)))
#define OZ_WRITE(fd, p, n) ::_write(fd, p, static_cast<unsigned>(std::min<size_t>(n, 1u << 30)))
#define OZ_LSEEK ::_lseeki64
#define OZ_FSTAT ::_fstat64
#define OZ_STAT struct _stat64
#define OZ_FTRUNCATE(fd, n) ::_chsize_s(fd, n)
#define OZ_FSYNC ::_commit
#define OZ_BINARY O_BINARY
#else
#include <climits>
#include <sys/uio.h>
#include <unistd.h>
#define OZ_OPEN ::open
#define OZ_CLOSE ::close
#define OZ_READ(fd, p, n) ::read(fd, p, std::min<size_t>(n, 1u << 30))
#define OZ_WRITE(fd, p, n) ::write(fd, p, std::min<size_t>(n, 1u << 30))
#define OZ_LSEEK ::lseek
#define OZ_FSTAT ::fstat
#define OZ_STAT struct stat
#define OZ_FTRUNCATE(fd, n) ::ftruncate(fd, static_cast<off_t>(n))
#define OZ_FSYNC ::fsync
#define OZ_BINARY 0
#endif

CFile::CFile(const QString& path, unsigned flags)
{
    CFileException error;
    if (!Open(path, flags, &error))
        throw error;
}

CFile::~CFile()
{
    // In a destructor the call reaches CFile::Abort even for a derived object. An error while
    // closing is dropped here, so a caller who must hear of late write errors calls Close first.
    Abort();
}

bool CFile::Open(const QString& path, unsigned flags, CFileException* error)
{
    // An earlier file is closed before the new one is tried. If the new open fails, the object
    // stays closed while m_path still holds the earlier path.
    Abort();
    int oflags = OZ_BINARY;
    // modeReadWrite wins when modeWrite is given as well. modeRead is 0 and cannot be tested for,
    // so reading is what remains when neither bit is set.
    if (flags & modeReadWrite)
        oflags |= O_RDWR;
    else if (flags & modeWrite)
        oflags |= O_WRONLY;
    else
        oflags |= O_RDONLY;
    // modeCreate | modeWrite ends as O_WRONLY | O_CREAT | O_TRUNC. modeNoTruncate matters only
    // together with modeCreate, since nothing is truncated without it.
    if (flags & modeCreate) {
        oflags |= O_CREAT;
        if (!(flags & modeNoTruncate))
            oflags |= O_TRUNC;
    }
#ifdef O_CLOEXEC
    oflags |= O_CLOEXEC;
#endif
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    int osError = 0;
    if (path.isEmpty()) {
        osError = ENOENT;
    } else {
        do {
            fd = OZ_OPEN(name.constData(), oflags, 0666);
        } while (fd < 0 && errno == EINTR);
        osError = fd < 0 ? errno : 0;
    }
    if (fd >= 0) {
        // Opening a folder succeeds for reading on some systems; it is no file.
        OZ_STAT st;
        if (OZ_FSTAT(fd, &st) == 0 && (st.st_mode & S_IFMT) == S_IFDIR) {
            OZ_CLOSE(fd);
            fd = -1;
            // The error is set by hand because the open itself succeeded and left no errno.
            // CauseFromOsError makes accessDenied of it.
            osError = EISDIR;
        }
    }
    if (fd < 0) {
        if (error)
            *error = CFileException(CFileException::CauseFromOsError(osError), path, osError);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void CFile::ThrowOsError(int osError) const
{
    throw CFileException(CFileException::CauseFromOsError(osError), m_path, osError);
}

QString CFile::GetFileName() const
{
    return m_path.isEmpty() ? QString() : QFileInfo(m_path).fileName();
}

size_t CFile::Read(void* buffer, size_t count)
{
    // A count below the request means the end of the file, because short reads are continued and
    // interrupted ones repeated. If an error comes after some bytes, the exception hides how many
    // arrived, though the file position has already moved past them.
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    auto* p = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const auto r = OZ_READ(m_fd, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        if (r == 0)
            break;
        done += static_cast<size_t>(r);
    }
    return done;
}

CFileView::CFileView(const CFile& file)
{
#ifndef _WIN32
    // The type must be exactly CFile: a derived class may present other contents than the bytes
    // behind the descriptor.
    if (file.m_fd < 0 || typeid(file) != typeid(CFile))
        return;
    struct stat st;
    // Only a regular file with at least one byte goes on, as mmap refuses a length of 0. The last
    // test keeps the cast to size_t from cutting off a large size where size_t is 32 bits wide.
    if (::fstat(file.m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        uint64_t(st.st_size) > uint64_t(std::numeric_limits<size_t>::max()))
        return;
    void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, file.m_fd, 0);
    // MAP_FAILED is not a null pointer. Storing it would make the view claim to hold data and have
    // the destructor unmap an address that was never mapped.
    if (p == MAP_FAILED)
        return;
    m_data = static_cast<const uint8_t*>(p);
    m_size = uint64_t(st.st_size);
#else
    (void)file;
#endif
}

CFileView::~CFileView()
{
#ifndef _WIN32
    if (m_data)
        ::munmap(const_cast<uint8_t*>(m_data), size_t(m_size));
#endif
}

size_t CFile::ReadParts(const Part* parts, size_t count)
{
    size_t total = 0;
#ifndef _WIN32
    // A derived class takes the loop at the end instead, so that its own Read supplies the data.
    if (m_fd >= 0 && typeid(*this) == typeid(CFile)) {
        // readv, at most IOV_MAX parts a call, resumed inside a part after a short read.
        size_t next = 0, into = 0;   // the part and the bytes of it already read
        std::vector<iovec> io;
        while (next < count) {
            io.clear();
            for (size_t i = next; i < count && io.size() < size_t(IOV_MAX); ++i) {
                const size_t skip = i == next ? into : 0;
                io.push_back({static_cast<char*>(parts[i].buffer) + skip, parts[i].size - skip});
            }
            const ssize_t r = ::readv(m_fd, io.data(), int(io.size()));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ThrowOsError(errno);
            }
            // Either the file has ended or the parts still to fill are all of size 0; in both
            // cases the total is complete.
            if (r == 0)
                break;
            total += size_t(r);
            size_t left = size_t(r);
            // Steps over the parts that this call filled. With parts of 4, 0 and 6 bytes and r =
            // 7, the first takes 4, the empty one takes 0 and 3 are left, fewer than 6: next
            // becomes 2 and into 3, so the following call starts at byte 3 of the third part.
            while (next < count && left >= parts[next].size - into) {
                left -= parts[next].size - into;
                ++next;
                into = 0;
            }
            into += left;
        }
        return total;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        const size_t n = Read(parts[i].buffer, parts[i].size);
        total += n;
        // A part that is not full means the end of the file, so the later buffers stay untouched.
        if (n < parts[i].size)
            break;
    }
    return total;
}

void CFile::ReserveForWrite(uint64_t count)
{
#ifdef __linux__
    constexpr uint64_t kLargeWrite = uint64_t(1) << 20;
    if (count < kLargeWrite)
        return;
    // An offset of 0 from the current position only asks where the file stands; the reservation
    // has to start there, where the data will go.
    const off_t at = ::lseek(m_fd, 0, SEEK_CUR);
    if (at < 0)
        return;   // a pipe or a device: nothing to set aside
    // Where nothing is set aside (a file system without reservations, a
    // special file, or less room than the whole write would take before
    // compression) the write goes on as usual and finds its own room, or
    // reports a full disk itself.
    int r;
    // The result is not checked after the loop, because the reservation is optional.
    // FALLOC_FL_KEEP_SIZE leaves the length alone, so GetLength does not count blocks that are set
    // aside but not yet written.
    do
        r = ::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, at, off_t(count));
    while (r < 0 && errno == EINTR);
#else
    (void)count;
#endif
}

void CFile::Write(const void* buffer, size_t count)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    ReserveForWrite(count);
    const auto* p = static_cast<const char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const auto r = OZ_WRITE(m_fd, p + done, count - done);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            ThrowOsError(errno);
        }
        // Bytes are still waiting here, so a result of 0 means no progress. Going round again
        // could loop forever; it is reported as a full disk instead.
        if (r == 0)
            throw CFileException(CFileException::diskFull, m_path, ENOSPC);
        done += static_cast<size_t>(r);
    }
}

void CFile::WriteParts(const ConstPart* parts, size_t count)
{
#ifndef _WIN32
    if (m_fd >= 0 && typeid(*this) == typeid(CFile)) {
        // writev, at most IOV_MAX parts a call, resumed inside a part after a short write.
        uint64_t total = 0;
        for (size_t i = 0; i < count; ++i)
            total += parts[i].size;
        // One reservation covers the sum of the parts, so many small parts can together reach the
        // size at which ReserveForWrite acts.
        ReserveForWrite(total);
        size_t next = 0, into = 0;   // the part and the bytes of it already written
        std::vector<iovec> io;
        while (next < count) {
            io.clear();
            for (size_t i = next; i < count && io.size() < size_t(IOV_MAX); ++i) {
                const size_t skip = i == next ? into : 0;
                if (parts[i].size > skip)
                    io.push_back({const_cast<char*>(static_cast<const char*>(parts[i].buffer)) + skip,
                                  parts[i].size - skip});
            }
            // Empty parts are left out above, so nothing gathered means that only empty ones
            // remain and the work is done. Calling writev without buffers could give 0, which
            // would be mistaken for a full disk below.
            if (io.empty())
                return;
            const ssize_t r = ::writev(m_fd, io.data(), int(io.size()));
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                ThrowOsError(errno);
            }
            if (r == 0)
                throw CFileException(CFileException::diskFull, m_path, ENOSPC);
            size_t left = size_t(r);
            // The same stepping as in ReadParts; it also passes empty parts that were never handed
            // to writev, as they need 0 bytes.
            while (next < count && left >= parts[next].size - into) {
                left -= parts[next].size - into;
                ++next;
                into = 0;
            }
            into += left;
        }
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i)
        if (parts[i].size)
            Write(parts[i].buffer, parts[i].size);
}

uint64_t CFile::Seek(int64_t offset, SeekPosition from)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    const int whence = from == begin ? SEEK_SET : from == current ? SEEK_CUR : SEEK_END;
    const auto r = OZ_LSEEK(m_fd, offset, whence);
    if (r < 0)
        throw CFileException(CFileException::badSeek, m_path, errno);
    return static_cast<uint64_t>(r);
}

uint64_t CFile::GetPosition() const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    const auto r = OZ_LSEEK(m_fd, 0, SEEK_CUR);
    if (r < 0)
        throw CFileException(CFileException::badSeek, m_path, errno);
    return static_cast<uint64_t>(r);
}

uint64_t CFile::GetLength() const
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    OZ_STAT st;
    if (OZ_FSTAT(m_fd, &st) != 0)
        ThrowOsError(errno);
    return static_cast<uint64_t>(st.st_size);
}

void CFile::SetLength(uint64_t length)
{
    if (m_fd < 0)
        throw CFileException(CFileException::invalidFile, m_path);
    // The system calls take a signed length, so a larger value would turn negative in the
    // conversion.
    if (length > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        throw CFileException(CFileException::badSeek, m_path);
    int r;
    do {
        r = OZ_FTRUNCATE(m_fd, length);
    } while (r != 0 && errno == EINTR);
    // The test is for nonzero, not for negative: ftruncate fails with -1, but _chsize_s returns a
    // positive error number.
    if (r != 0)
        ThrowOsError(errno);
}

void CFile::Flush()
{
    if (m_fd < 0)
        return;
    if (OZ_FSYNC(m_fd) != 0) {
        // Kept in a local so that all the comparisons and the exception use the same number.
        const int e = errno;
        // Devices and pipes cannot be synchronised; that is no write error.
        if (e != EINVAL && e != EROFS && e != EINTR
#ifdef ENOTSUP
            && e != ENOTSUP
#endif
        )
            ThrowOsError(e);
    }
}

void CFile::Close()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    // Cleared before the close, so that an exception below leaves the object closed and the
    // destructor does not close the same number again, which might by then belong to another file.
    m_fd = -1;
    if (OZ_CLOSE(fd) != 0 && errno != EINTR)
        ThrowOsError(errno);
}

void CFile::Abort()
{
    if (m_fd >= 0)
        OZ_CLOSE(m_fd);
    m_fd = -1;
}

// ---------------------------------------------------------------- CMemFile

size_t CMemFile::Read(void* buffer, size_t count)
{
    const auto size = static_cast<uint64_t>(m_data.size());
    // Seek allows a position past the end. Leaving here first keeps size - m_pos from wrapping
    // round to a huge count.
    if (m_pos >= size || count == 0)
        return 0;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(count, size - m_pos));
    std::memcpy(buffer, m_data.constData() + m_pos, n);
    m_pos += n;
    return n;
}

void CMemFile::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return;
    const uint64_t endPos = m_pos + count;
    // The first test catches a sum that wrapped past 64 bits; the second keeps the size within
    // qsizetype for the casts below.
    if (endPos < m_pos || endPos > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max() / 2))
        throw CFileException(CFileException::diskFull);
    // With 10 bytes held and the position at 15, writing 5 gives endPos 20: the array grows to 20,
    // bytes 10 to 14 become zero and 15 to 19 take the data. m_pos moves only at the end, so a
    // failed growth leaves the position where it was.
    if (endPos > static_cast<uint64_t>(m_data.size())) {
        const qsizetype old = m_data.size();
        try {
            m_data.resize(static_cast<qsizetype>(endPos));
        } catch (const std::bad_alloc&) {
            throw CFileException(CFileException::diskFull);
        }
        // A gap left by a seek past the end reads as zeros.
        if (static_cast<uint64_t>(old) < m_pos)
            std::memset(m_data.data() + old, 0, static_cast<size_t>(m_pos - static_cast<uint64_t>(old)));
    }
    std::memcpy(m_data.data() + m_pos, buffer, count);
    m_pos = endPos;
}

uint64_t CMemFile::Seek(int64_t offset, SeekPosition from)
{
    const int64_t base = from == begin ? 0
        : from == current              ? static_cast<int64_t>(m_pos)
                                       : static_cast<int64_t>(m_data.size());
    // The upper bound is tested by subtraction, since base + offset itself could overflow a signed
    // number. Positions beyond the end are accepted and do not grow the array; the next Write
    // does.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
        throw CFileException(CFileException::badSeek);
    m_pos = static_cast<uint64_t>(base + offset);
    return m_pos;
}

void CMemFile::SetLength(uint64_t length)
{
    if (length > static_cast<uint64_t>(std::numeric_limits<qsizetype>::max() / 2))
        throw CFileException(CFileException::diskFull);
    try {
        const qsizetype old = m_data.size();
        m_data.resize(static_cast<qsizetype>(length));
        if (m_data.size() > old)
            std::memset(m_data.data() + old, 0, static_cast<size_t>(m_data.size() - old));
    } catch (const std::bad_alloc&) {
        throw CFileException(CFileException::diskFull);
    }
    // A cut pulls the position back to the new end. CFile::SetLength does not do this: on disk the
    // position stays where it was.
    if (m_pos > length)
        m_pos = length;
}

void CMemFile::Attach(QByteArray bytes)
{
    m_data = std::move(bytes);
    m_pos = 0;
}

QByteArray CMemFile::Detach()
{
    QByteArray out = std::move(m_data);
    m_data = QByteArray();
    m_pos = 0;
    return out;
}
