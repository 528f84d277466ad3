#include "acquisition/records/AuditJournal.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kFileMagic[8] = {'O', 'Z', 'A', 'U', 'D', 'J', 'N', 'L'};
constexpr uint32_t kFrameMagic = 0x314A5A4F; // "OZJ1"
constexpr uint32_t kEndMagic = 0x454A5A4F;   // "OZJE"
constexpr char kHeadMagic[8] = {'O', 'Z', 'J', 'H', 'E', 'A', 'D', '1'};
constexpr uint32_t kMaxPayload = 16u << 20;

int64_t g_crashAfter = -1;

void Put32(QByteArray& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char(v >> (8 * i) & 0xFF));
}
void Put64(QByteArray& b, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b.append(char(v >> (8 * i) & 0xFF));
}
uint32_t Get32(const char* p)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(p[i])) << (8 * i);
    return v;
}
uint64_t Get64(const char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(p[i])) << (8 * i);
    return v;
}

bool EnsureSodium()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool ReadAt(int fd, void* buffer, size_t n, uint64_t offset)
{
    auto* p = static_cast<char*>(buffer);
    while (n) {
        const ssize_t got = ::pread(fd, p, n, off_t(offset));
        if (got <= 0)
            return false;
        p += got, n -= size_t(got), offset += uint64_t(got);
    }
    return true;
}

bool WriteAt(int fd, const char* p, size_t n, uint64_t offset)
{
    while (n) {
        const ssize_t put = ::pwrite(fd, p, n, off_t(offset));
        if (put <= 0)
            return false;
        p += put, n -= size_t(put), offset += uint64_t(put);
    }
    return true;
}

// One parsed frame.
struct Frame
{
    uint64_t sequence = 0;
    int64_t timeMs = 0;
    Sha256 previous{};
    uint8_t kind = 0;
    uint8_t checkKind = 0;
    QByteArray content; // header and payload: what the check covers
    QByteArray check;
    QByteArray whole;
    uint32_t payloadSize = 0;
};

// Parses the frame at the start of bytes (at most size bytes); false when no complete frame is there.
bool ParseFrame(const char* p, uint64_t size, Frame& f)
{
    if (size < CAuditJournal::kFrameHeader + CAuditJournal::kFrameTrailer || Get32(p) != kFrameMagic)
        return false;
    const uint32_t len = Get32(p + 4);
    if (len > kMaxPayload)
        return false;
    const uint64_t total = uint64_t(CAuditJournal::kFrameHeader) + len + CAuditJournal::kFrameTrailer;
    if (total > size)
        return false;
    if (Get32(p + total - 8) != total || Get32(p + total - 4) != kEndMagic)
        return false;
    f.payloadSize = len;
    f.sequence = Get64(p + 8);
    f.timeMs = int64_t(Get64(p + 16));
    std::memcpy(f.previous.data(), p + 24, 32);
    f.checkKind = uint8_t(p[56]);
    f.kind = uint8_t(p[57]);
    f.content = QByteArray(p, qsizetype(CAuditJournal::kFrameHeader + len));
    f.check = QByteArray(p + CAuditJournal::kFrameHeader + len, 32);
    f.whole = QByteArray(p, qsizetype(total));
    return true;
}

struct Head
{
    uint64_t sequence = 0;
    Sha256 last{};
    uint64_t size = 0;
};

} // namespace

Sha256 Sha256Of(const QByteArray& bytes)
{
    EnsureSodium();
    Sha256 h;
    crypto_hash_sha256(h.data(), reinterpret_cast<const unsigned char*>(bytes.constData()),
                       static_cast<unsigned long long>(bytes.size()));
    return h;
}

CAuditJournal::CAuditJournal(const QString& path, const QByteArray& siteKey) : m_path(path), m_key(siteKey)
{
    EnsureSodium();
}

// ---- the folder's list of journals

namespace {

constexpr char kListMagic[8] = {'O', 'Z', 'J', 'L', 'I', 'S', 'T', '1'};
constexpr uint32_t kHeaderKeyed = 1;  // header flag: begun with the site key
constexpr uint32_t kHeaderListed = 2; // header flag: named in the folder's list of journals
constexpr qsizetype kMaxList = 1 << 20;

// The list as read: magic, check kind (1 byte), count (4), then each name as
// its length (2) and UTF-8 bytes, then the check over all of that (32).
struct JournalList
{
    bool exists = false;
    bool parsed = false; // the layout is whole (the check is not looked at here)
    uint8_t kind = 0;
    QStringList names;
    QByteArray content, check;
};

JournalList ReadList(const QString& path)
{
    JournalList list;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        list.exists = QFileInfo::exists(path);
        return list;
    }
    list.exists = true;
    // At most one byte past the limit, and no more than the file holds: a
    // read of the limit itself would take a megabyte for every look at a list
    // of a few names.
    const QByteArray all = f.read(std::min<qint64>(f.size(), kMaxList) + 1);
    if (all.size() > kMaxList || all.size() < 8 + 1 + 4 + 32 || std::memcmp(all.constData(), kListMagic, 8) != 0)
        return list;
    const qsizetype end = all.size() - 32;
    list.kind = uint8_t(all[8]);
    const uint32_t count = Get32(all.constData() + 9);
    qsizetype at = 13;
    for (uint32_t i = 0; i < count; ++i) {
        if (at + 2 > end)
            return list;
        const qsizetype n = qsizetype(uint8_t(all[at])) | qsizetype(uint8_t(all[at + 1])) << 8;
        if (at + 2 + n > end)
            return list;
        list.names << QString::fromUtf8(all.constData() + at + 2, n);
        at += 2 + n;
    }
    if (at != end)
        return list;
    list.content = all.left(end);
    list.check = all.mid(end);
    list.parsed = true;
    return list;
}

QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }
QString NameOf(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

QString CAuditJournal::ListPath(const QString& folder) { return folder + QStringLiteral("/AuditJournals.list"); }

QStringList CAuditJournal::ListedJournals(const QString& folder)
{
    const JournalList list = ReadList(ListPath(folder));
    return list.parsed ? list.names : QStringList();
}

CAuditJournal::ListState CAuditJournal::CheckList(const QString& folder, QStringList* names) const
{
    const JournalList list = ReadList(ListPath(folder));
    if (names)
        *names = list.names;
    if (!list.exists)
        return ListState::Missing;
    if (!list.parsed)
        return ListState::Changed;
    // The verifier's key decides the kind of check; the kind byte itself is covered by it.
    if (m_key.isEmpty()) {
        if (list.kind == 1)
            return ListState::Unchecked; // kept with a key this computer lacks
        return list.kind == 0 && Check(list.content, 0) == list.check ? ListState::Valid : ListState::Changed;
    }
    if (list.kind == 1)
        return Check(list.content, 1) == list.check ? ListState::Valid : ListState::Changed;
    return list.kind == 0 && Check(list.content, 0) == list.check ? ListState::Plain : ListState::Changed;
}

bool CAuditJournal::IsKnown() const
{
    return m_required || QFileInfo::exists(HeadPath()) || ListedJournals(FolderOf(m_path)).contains(NameOf(m_path));
}

bool CAuditJournal::EnterInList(bool* rewritten, QString* error)
{
    *rewritten = false;
    const QString folder = FolderOf(m_path);
    const QString name = NameOf(m_path);
    QStringList names;
    ListState state = CheckList(folder, &names);
    if ((state == ListState::Valid && names.contains(name)) || state == ListState::Changed || state == ListState::Unchecked)
        return true; // listed already, or a list this computer may not write: left for verification to report
    CFolderLock lock;
    if (!lock.Acquire(ListPath(folder) + QStringLiteral(".lock"), m_lockOptions)) {
        if (error)
            *error = QStringLiteral("the list of journals %1 stays locked").arg(ListPath(folder));
        return false;
    }
    state = CheckList(folder, &names);
    if ((state == ListState::Valid && names.contains(name)) || state == ListState::Changed || state == ListState::Unchecked)
        return true;
    *rewritten = state == ListState::Missing;
    if (state == ListState::Missing)
        names.clear();
    if (!names.contains(name))
        names << name;
    const uint8_t kind = m_key.isEmpty() ? 0 : 1;
    QByteArray b(kListMagic, 8);
    b.append(char(kind));
    Put32(b, uint32_t(names.size()));
    for (const QString& n : names) {
        const QByteArray u = n.toUtf8().left(0xFFFF);
        b.append(char(u.size() & 0xFF));
        b.append(char(u.size() >> 8 & 0xFF));
        b.append(u);
    }
    b.append(Check(b, kind));
    CFileException fe;
    if (!SaveFileSafely(ListPath(folder), [&](CFile& file) { file.Write(b.constData(), size_t(b.size())); }, &fe)) {
        if (error)
            *error = QStringLiteral("the list of journals %1 cannot be written").arg(ListPath(folder));
        return false;
    }
    return true;
}

void CAuditJournal::SetCrashAfterBytesForTest(int64_t bytes) { g_crashAfter = bytes; }

bool CAuditJournal::Exists() const { return QFileInfo::exists(m_path); }

QByteArray CAuditJournal::Check(const QByteArray& content, uint8_t checkKind) const
{
    QByteArray out(32, '\0');
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    const auto* in = reinterpret_cast<const unsigned char*>(content.constData());
    if (checkKind == 1) {
        crypto_auth_hmacsha256_state st;
        crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(m_key.constData()),
                                    size_t(m_key.size()));
        crypto_auth_hmacsha256_update(&st, in, static_cast<unsigned long long>(content.size()));
        crypto_auth_hmacsha256_final(&st, o);
    } else {
        crypto_hash_sha256(o, in, static_cast<unsigned long long>(content.size()));
    }
    return out;
}

namespace {

bool ReadHead(const QString& path, Head& head, QByteArray& content, QByteArray& check)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    // One byte more than a head holds, to tell a longer file from a head.
    std::array<char, 8 + 8 + 32 + 8 + 1 + 32 + 1> b{};
    if (f.read(b.data(), qint64(b.size())) != qint64(b.size() - 1) || std::memcmp(b.data(), kHeadMagic, 8) != 0)
        return false;
    head.sequence = Get64(b.data() + 8);
    std::memcpy(head.last.data(), b.data() + 16, head.last.size());
    head.size = Get64(b.data() + 48);
    content = QByteArray(b.data(), 57);
    check = QByteArray(b.data() + 57, 32);
    return true;
}

} // namespace

bool CAuditJournal::Append(const QByteArray& payload, QString* error, uint64_t* sequence)
{
    m_findings.clear();
    if (payload.size() > qsizetype(kMaxPayload)) {
        if (error)
            *error = QStringLiteral("entry too large");
        return false;
    }
    return AppendUnderLock(&payload, error, sequence);
}

bool CAuditJournal::Prepare(QString* error)
{
    m_findings.clear();
    if (!Exists() && !IsKnown())
        return true;
    return AppendUnderLock(nullptr, error, nullptr);
}

bool CAuditJournal::AppendUnderLock(const QByteArray* payload, QString* error, uint64_t* sequence)
{
    std::vector<SLockOwner> broken;
    CFolderLock lock;
    if (!lock.Acquire(LockPath(), m_lockOptions, [&](const SLockOwner& o) { broken.push_back(o); })) {
        if (error) {
            // A lock that cannot even be made says more about the folder than about other writers.
            const QFileInfo folder(QFileInfo(m_path).absolutePath());
            const QString why = !folder.isDir()       ? QStringLiteral("the folder does not exist")
                                : !folder.isWritable() ? QStringLiteral("access denied")
                                                       : QStringLiteral("it stays locked");
            *error = QStringLiteral("the journal %1 cannot be written: %2").arg(m_path, why);
        }
        return false;
    }
    // A journal that the configuration requires, whose head file is there or
    // that the folder's list names was there before: found missing, it is
    // started again with a note that stays a finding.
    m_missing = !Exists() && IsKnown();
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0664);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("the journal %1 cannot be opened: %2").arg(m_path, QString::fromLocal8Bit(strerror(errno)));
        return false;
    }
    ::flock(fd, LOCK_EX); // where the file system has file locks
    bool ok = true;
    for (const SLockOwner& o : broken)
        ok = ok && AppendLocked(fd, QStringLiteral("stale lock broken (%1)").arg(o.Describe()).toUtf8(), 1, error, nullptr);
    ok = ok && AppendLocked(fd, payload ? *payload : QByteArray(), payload ? 0 : kNotesOnly, error, sequence);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok;
}

bool CAuditJournal::AppendLocked(int fd, const QByteArray& payload, uint8_t kind, QString* error, uint64_t* sequence)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("the journal %1 cannot be written: %2").arg(m_path, why);
        return false;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(QStringLiteral("no status"));
    uint64_t size = uint64_t(st.st_size);
    QByteArray header(kHeaderSize, '\0');
    if (size < kHeaderSize && size != 0) {
        // A header cut short by a crash while the journal was created: start it again
        // (nothing was ever confirmed in it).
        QByteArray start(qsizetype(size), '\0');
        const bool prefix = ReadAt(fd, start.data(), size, 0)
            && std::memcmp(start.constData(), kFileMagic, std::min<size_t>(size, 8)) == 0;
        if (!prefix || QFileInfo::exists(HeadPath()) || ::ftruncate(fd, 0) != 0)
            return fail(QStringLiteral("not a journal"));
        size = 0;
    }
    if (size < kHeaderSize) {
        std::memcpy(header.data(), kFileMagic, 8);
        QByteArray tail;
        Put32(tail, 1);
        Put32(tail, (m_key.isEmpty() ? 0 : kHeaderKeyed) | kHeaderListed);
        header.replace(8, 8, tail);
        randombytes_buf(header.data() + 16, 16);
        if (!WriteAt(fd, header.constData(), kHeaderSize, 0) || ::fsync(fd) != 0)
            return fail(QStringLiteral("header"));
        size = kHeaderSize;
    } else if (!ReadAt(fd, header.data(), kHeaderSize, 0) || std::memcmp(header.constData(), kFileMagic, 8) != 0) {
        return fail(QStringLiteral("not a journal"));
    }
    const uint32_t headerFlags = Get32(header.constData() + 12);
    const bool headerKeyed = (headerFlags & kHeaderKeyed) != 0;
    const QString lacksKey = QStringLiteral("it is kept with a site key that this computer lacks");
    if (headerKeyed && m_key.isEmpty()) {
        // Records without the keyed check would weaken a keyed journal.
        return fail(lacksKey);
    }
    // The folder's list names every journal made in it (and those of older
    // versions once they are written to), so that one deleted together with
    // its head file is still found. The journal's header is on the disk first:
    // a crash in between leaves a journal without records that the next
    // append enters.
    bool listRewritten = false;
    {
        QString listError;
        if (!EnterInList(&listRewritten, &listError))
            return fail(listError);
    }
    const bool listLost = listRewritten && (headerFlags & kHeaderListed) && size > kHeaderSize;

    // The last complete record: read from the end, so the cost does not grow with the journal.
    Sha256 previous = Sha256Of(header);
    uint64_t lastSequence = 0;
    uint64_t validEnd = kHeaderSize;
    bool lastKeyed = false;
    bool keyedWithoutKey = false; // a keyed record that this computer cannot check
    auto frameEndingAt = [&](uint64_t end, Frame& f) {
        if (end < kHeaderSize + kFrameHeader + kFrameTrailer)
            return false;
        char trailer[8];
        if (!ReadAt(fd, trailer, 8, end - 8) || Get32(trailer + 4) != kEndMagic)
            return false;
        const uint32_t total = Get32(trailer);
        if (total < kFrameHeader + kFrameTrailer || total > end - kHeaderSize || total > kMaxPayload + 100)
            return false;
        QByteArray bytes(qsizetype(total), '\0');
        if (!ReadAt(fd, bytes.data(), total, end - total))
            return false;
        if (!ParseFrame(bytes.constData(), total, f))
            return false;
        if (f.checkKind == 1 && m_key.isEmpty()) {
            keyedWithoutKey = true;
            return false;
        }
        // A plain check counts only where no key is due: never in a journal started with the key.
        return (f.checkKind == 1 || (f.checkKind == 0 && !headerKeyed)) && Check(f.content, f.checkKind) == f.check;
    };
    QString recovered;
    if (size > kHeaderSize) {
        Frame f;
        uint64_t end = size;
        if (!frameEndingAt(end, f)) {
            if (keyedWithoutKey)
                return fail(lacksKey);
            // An interrupted append (or damage): find the last whole record by its end marker.
            QByteArray all(qsizetype(size), '\0');
            if (!ReadAt(fd, all.data(), size, 0))
                return fail(QStringLiteral("read"));
            end = 0;
            for (qsizetype at = all.size() - 4; at >= qsizetype(kHeaderSize); --at) {
                if (Get32(all.constData() + at) == kEndMagic && frameEndingAt(uint64_t(at) + 4, f)) {
                    end = uint64_t(at) + 4;
                    break;
                }
                if (keyedWithoutKey)
                    return fail(lacksKey);
            }
            if (end == 0)
                end = kHeaderSize;
            recovered = QStringLiteral("%1 bytes of an unfinished record after offset %2 set aside")
                            .arg(size - end)
                            .arg(end);
            // Keep the discarded bytes beside the journal for inspection.
            QFile aside(m_path + QStringLiteral(".recovered.%1").arg(QDateTime::currentMSecsSinceEpoch()));
            if (aside.open(QIODevice::WriteOnly))
                aside.write(all.mid(qsizetype(end)));
            if (::ftruncate(fd, off_t(end)) != 0)
                return fail(QStringLiteral("truncate"));
        }
        if (end > kHeaderSize) {
            previous = Sha256Of(f.whole);
            lastSequence = f.sequence;
            lastKeyed = f.checkKind == 1;
        }
        validEnd = end;
    }
    auto addFinding = [&](const QString& text) {
        recovered += (recovered.isEmpty() ? QString() : QStringLiteral("; ")) + text;
    };
    // What the head file confirmed: records it confirmed that are gone keep
    // their numbers free; records after its end were never confirmed.
    Head head;
    QByteArray headContent, headCheck;
    const bool headRead = ReadHead(HeadPath(), head, headContent, headCheck);
    if (headRead && head.sequence > lastSequence) {
        addFinding(QStringLiteral("records %1 to %2 confirmed earlier are missing").arg(lastSequence + 1).arg(head.sequence));
        lastSequence = head.sequence;
    } else if (headRead && head.sequence < lastSequence) {
        addFinding(head.sequence + 1 == lastSequence
                       ? QStringLiteral("record %1 follows the end the head file confirmed (an interrupted append, or "
                                        "a record added afterwards)")
                             .arg(lastSequence)
                       : QStringLiteral("records %1 to %2 follow the end the head file confirmed (records added "
                                        "afterwards)")
                             .arg(head.sequence + 1)
                             .arg(lastSequence));
    } else if (!headRead && lastSequence > 0) {
        addFinding(QStringLiteral("the head file that confirms records 1 to %1 is missing or damaged").arg(lastSequence));
    }
    if (!recovered.isEmpty())
        m_findings << recovered;
    // The first record with the key in a journal begun without it says so.
    QString keyNote;
    if (!m_key.isEmpty() && !headerKeyed && lastSequence > 0 && !lastKeyed)
        keyNote = QStringLiteral("the site key is in use from here on; the records before were written without it");

    auto writeFrame = [&](const QByteArray& body, uint8_t frameKind, uint64_t* seqOut) {
        const uint8_t checkKind = m_key.isEmpty() ? 0 : 1;
        QByteArray frame;
        Put32(frame, kFrameMagic);
        Put32(frame, uint32_t(body.size()));
        Put64(frame, lastSequence + 1);
        Put64(frame, uint64_t(QDateTime::currentMSecsSinceEpoch()));
        frame.append(reinterpret_cast<const char*>(previous.data()), 32);
        frame.append(char(checkKind));
        frame.append(char(frameKind));
        frame.append(2, '\0');
        frame.append(body);
        frame.append(Check(frame, checkKind));
        Put32(frame, uint32_t(frame.size() + 8));
        Put32(frame, kEndMagic);
        size_t n = size_t(frame.size());
        if (g_crashAfter >= 0 && int64_t(n) > g_crashAfter) {
            WriteAt(fd, frame.constData(), size_t(g_crashAfter), validEnd);
            ::fsync(fd);
            ::_exit(3); // the process dies in the middle of the append
        }
        if (!WriteAt(fd, frame.constData(), n, validEnd) || ::fdatasync(fd) != 0) {
            if (::ftruncate(fd, off_t(validEnd)) != 0) {
                // The half-written record stays; the next append sets it aside.
            }
            return false;
        }
        validEnd += n;
        ++lastSequence;
        previous = Sha256Of(frame);
        if (seqOut)
            *seqOut = lastSequence;
        return true;
    };
    if (m_missing) {
        const QString lost = QStringLiteral("the journal was missing (deleted) and is started again");
        if (!writeFrame(lost.toUtf8(), SJournalRecord::Lost, nullptr))
            return fail(QString::fromLocal8Bit(strerror(errno)));
        m_findings.prepend(lost);
        m_missing = false;
    }
    if (listLost) {
        const QString lost = QStringLiteral("the folder's list of journals was missing (deleted) and is written again: "
                                            "journals it named may be gone");
        if (!writeFrame(lost.toUtf8(), SJournalRecord::Lost, nullptr))
            return fail(QString::fromLocal8Bit(strerror(errno)));
        m_findings.prepend(lost);
    }
    if (!recovered.isEmpty() && !writeFrame(recovered.toUtf8(), 1, nullptr))
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (!keyNote.isEmpty() && !writeFrame(keyNote.toUtf8(), 1, nullptr))
        return fail(QString::fromLocal8Bit(strerror(errno)));
    if (kind == kNotesOnly) {
        if (recovered.isEmpty() && keyNote.isEmpty() && m_findings.isEmpty())
            return true;
    } else if (!writeFrame(payload, kind, sequence)) {
        return fail(QString::fromLocal8Bit(strerror(errno)));
    }

    // Confirm the new end in the head file.
    QByteArray h(kHeadMagic, 8);
    Put64(h, lastSequence);
    h.append(reinterpret_cast<const char*>(previous.data()), 32);
    Put64(h, validEnd);
    h.append(char(m_key.isEmpty() ? 0 : 1));
    h.append(Check(h, m_key.isEmpty() ? 0 : 1));
    CFileException fe;
    SaveFileSafely(
        HeadPath(), [&](CFile& file) { file.Write(h.constData(), size_t(h.size())); }, &fe);
    // A head file that could not be written only weakens the check of the end; the record is in.
    return true;
}

bool CAuditJournal::ReadEntries(std::vector<SJournalRecord>& out, QString* error) const
{
    out.clear();
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (error)
            *error = QStringLiteral("the journal %1 cannot be opened: %2").arg(m_path, f.errorString());
        return false;
    }
    const QByteArray all = f.readAll();
    if (all.size() < qsizetype(kHeaderSize) || std::memcmp(all.constData(), kFileMagic, 8) != 0) {
        if (error)
            *error = QStringLiteral("%1 is not a journal").arg(m_path);
        return false;
    }
    uint64_t at = kHeaderSize;
    while (at < uint64_t(all.size())) {
        Frame fr;
        if (!ParseFrame(all.constData() + at, uint64_t(all.size()) - at, fr)) {
            // Damaged bytes: go on with the next whole record, if there is one (Verify names the damage).
            const qsizetype next = all.indexOf(QByteArray("OZJ1"), qsizetype(at) + 1);
            if (next < 0)
                break;
            at = uint64_t(next);
            continue;
        }
        if (fr.kind == SJournalRecord::Entry)
            out.push_back({fr.sequence, fr.timeMs, SJournalRecord::Entry, fr.content.mid(kFrameHeader), at});
        at += uint64_t(fr.whole.size());
    }
    return true;
}

SJournalReport CAuditJournal::Verify() const
{
    SJournalReport report;
    auto add = [&](SJournalFinding::Kind kind, uint64_t seq, uint64_t offset, const QString& text) {
        report.findings.push_back({kind, seq, offset, text});
        if (kind == SJournalFinding::Unconfirmed && report.status == SJournalReport::Intact)
            report.status = SJournalReport::Unconfirmed;
        else if (kind != SJournalFinding::Noted && kind != SJournalFinding::Unconfirmed)
            report.status = SJournalReport::Tampered;
        report.ok = report.status == SJournalReport::Intact;
    };
    QFile f(m_path);
    if (!Exists()) {
        if (IsKnown())
            add(SJournalFinding::Deleted, 0, 0, QStringLiteral("the journal is missing (deleted)"));
        else
            add(SJournalFinding::Unreadable, 0, 0, QStringLiteral("the journal does not exist"));
        return report;
    }
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        add(SJournalFinding::Unreadable, 0, 0, QStringLiteral("the journal cannot be opened"));
        return report;
    }
    const QByteArray all = f.readAll();
    if (all.size() < qsizetype(kHeaderSize) || std::memcmp(all.constData(), kFileMagic, 8) != 0) {
        add(SJournalFinding::Unreadable, 0, 0, QStringLiteral("not a journal"));
        return report;
    }
    const uint32_t headerFlags = Get32(all.constData() + 12);
    const bool headerKeyed = (headerFlags & kHeaderKeyed) != 0;
    const bool haveKey = !m_key.isEmpty();
    bool keyedSeen = headerKeyed; // from here on every record must carry the keyed check
    uint64_t keyedRecords = 0;
    Sha256 previous = Sha256Of(all.left(kHeaderSize));
    uint64_t expected = 1;
    std::map<uint64_t, uint64_t> seen; // sequence -> offset
    struct Gap
    {
        size_t finding;
        uint64_t first, last;
    };
    std::vector<Gap> gaps;
    uint64_t at = kHeaderSize;
    while (at < uint64_t(all.size())) {
        Frame fr;
        if (!ParseFrame(all.constData() + at, uint64_t(all.size()) - at, fr)) {
            // Is there a later whole record? Then these bytes are damage, else an unfinished append.
            const qsizetype next = all.indexOf(QByteArray("OZJ1"), qsizetype(at) + 1);
            Frame later;
            if (next > 0 && ParseFrame(all.constData() + next, uint64_t(all.size() - next), later)) {
                add(SJournalFinding::Unreadable, 0, at,
                    QStringLiteral("%1 bytes at offset %2 are no record").arg(uint64_t(next) - at).arg(at));
                at = uint64_t(next);
                continue;
            }
            add(SJournalFinding::Incomplete, 0, at,
                QStringLiteral("an unfinished record at offset %1 (an append was interrupted)").arg(at));
            break;
        }
        ++report.records;
        const uint64_t seq = fr.sequence;
        bool authentic = true;
        if (fr.checkKind == 1) {
            keyedSeen = true;
            ++keyedRecords;
            if (haveKey && Check(fr.content, 1) != fr.check) {
                add(SJournalFinding::Changed, seq, at, QStringLiteral("record %1 was changed (keyed check fails)").arg(seq));
                authentic = false;
            }
        } else if (fr.checkKind == 0) {
            if (keyedSeen)
                add(SJournalFinding::NotKeyed, seq, at, QStringLiteral("record %1 lacks the keyed check").arg(seq));
            else
                ++report.unkeyed;
            if (Check(fr.content, 0) != fr.check) {
                add(SJournalFinding::Changed, seq, at, QStringLiteral("record %1 was changed (check fails)").arg(seq));
                authentic = false;
            }
        } else {
            add(SJournalFinding::Changed, seq, at, QStringLiteral("record %1 has a check of no known kind").arg(seq));
            authentic = false;
        }
        const bool linked = fr.previous == previous;
        if (seen.count(seq)) {
            add(SJournalFinding::Inserted, seq, at,
                QStringLiteral("record %1 appears again at offset %2 (inserted or copied)").arg(seq).arg(at));
        } else if (seq < expected) {
            add(SJournalFinding::Reordered, seq, at,
                QStringLiteral("record %1 stands after record %2 (reordered)").arg(seq).arg(expected - 1));
        } else if (seq > expected) {
            gaps.push_back({report.findings.size(), expected, seq - 1});
            add(SJournalFinding::Deleted, expected, at,
                expected + 1 == seq ? QStringLiteral("record %1 is missing (deleted)").arg(expected)
                                    : QStringLiteral("records %1 to %2 are missing (deleted)").arg(expected).arg(seq - 1));
        } else if (!linked && authentic) {
            add(SJournalFinding::Changed, seq, at,
                QStringLiteral("the chain breaks before record %1 (a record before it was changed, inserted or removed)")
                    .arg(seq));
        }
        if (fr.kind == SJournalRecord::Lost)
            add(SJournalFinding::Deleted, seq, at,
                QStringLiteral("record %1 notes: %2; what was there before is lost")
                    .arg(seq)
                    .arg(QString::fromUtf8(fr.content.mid(kFrameHeader))));
        else if (fr.kind == SJournalRecord::Note)
            add(SJournalFinding::Noted, seq, at,
                QStringLiteral("record %1 notes: %2").arg(seq).arg(QString::fromUtf8(fr.content.mid(kFrameHeader))));
        seen[seq] = at;
        if (seq >= expected)
            expected = seq + 1;
        previous = Sha256Of(fr.whole);
        at += uint64_t(fr.whole.size());
    }
    // Gaps whose records turned up later were a change of order, not a deletion.
    for (const Gap& g : gaps) {
        bool all = true;
        for (uint64_t q = g.first; q <= g.last && all; ++q)
            all = seen.count(q) != 0;
        if (all) {
            SJournalFinding& f = report.findings[g.finding];
            f.kind = SJournalFinding::Reordered;
            f.text = QStringLiteral("records %1 to %2 stand after record %3 (reordered)").arg(g.first).arg(g.last).arg(g.last + 1);
        }
    }
    // The end confirmed by the head file.
    Head head;
    QByteArray headContent, headCheck;
    const uint64_t last = expected - 1;
    if (!ReadHead(HeadPath(), head, headContent, headCheck)) {
        if (report.records)
            add(SJournalFinding::Truncated, 0, 0, QStringLiteral("the head file is missing or damaged"));
    } else {
        // The kind of check the head file must carry follows from the key and
        // the records, never from the file; its kind byte is under the check.
        const uint8_t headKind = uint8_t(headContent[56]);
        const uint8_t dueKind = haveKey || keyedSeen ? 1 : 0;
        if (headKind != dueKind && dueKind == 1)
            add(SJournalFinding::NotKeyed, 0, 0, QStringLiteral("the head file lacks the keyed check"));
        else if (headKind != dueKind)
            add(SJournalFinding::Changed, 0, 0, QStringLiteral("the head file was changed (its kind of check)"));
        else if ((dueKind == 0 || haveKey) && Check(headContent, headKind) != headCheck)
            add(SJournalFinding::Changed, 0, 0, QStringLiteral("the head file was changed"));
        if (head.sequence > last)
            add(SJournalFinding::Truncated, last + 1, uint64_t(all.size()),
                QStringLiteral("records %1 to %2 are missing at the end (truncated)").arg(last + 1).arg(head.sequence));
        else if (head.sequence == last && head.last != previous)
            add(SJournalFinding::Changed, last, 0,
                QStringLiteral("the last record %1 is not the one the head file confirms").arg(last));
        else if (head.sequence < last)
            add(SJournalFinding::Unconfirmed, head.sequence + 1, 0,
                head.sequence + 1 == last
                    ? QStringLiteral("record %1 follows the end the head file confirms (an interrupted append, or a "
                                     "record added afterwards): not verified")
                          .arg(last)
                    : QStringLiteral("records %1 to %2 follow the end the head file confirms: not verified")
                          .arg(head.sequence + 1)
                          .arg(last));
    }
    // The folder's list of journals: a journal made since the list exists must
    // be named in it, and the list must carry the check the key gives. (A
    // journal without records may have been cut off by a crash before it was
    // entered in the list; its next append enters it.)
    QStringList listed;
    const ListState list = CheckList(FolderOf(m_path), &listed);
    const bool listedJournal = (headerFlags & kHeaderListed) != 0 && report.records > 0;
    if (list == ListState::Missing && listedJournal)
        add(SJournalFinding::Deleted, 0, 0, QStringLiteral("the folder's list of journals is missing (deleted)"));
    else if (list == ListState::Changed)
        add(SJournalFinding::Changed, 0, 0, QStringLiteral("the folder's list of journals was changed"));
    else if (list == ListState::Plain)
        add(SJournalFinding::NotKeyed, 0, 0, QStringLiteral("the folder's list of journals lacks the keyed check"));
    else if (list != ListState::Missing && listedJournal && !listed.contains(NameOf(m_path)))
        add(SJournalFinding::Changed, 0, 0,
            QStringLiteral("the folder's list of journals does not name this journal (the list was changed or replaced)"));
    // With the site key every journal must carry keyed checks: one rebuilt
    // with plain checks by someone without the key is not taken for intact.
    if (haveKey && report.records > 0 && keyedRecords == 0)
        add(SJournalFinding::NotKeyed, 0, 0,
            QStringLiteral("no record carries the keyed check although a site key is configured"));
    report.keyed = keyedSeen;
    report.keyChecked = keyedSeen && haveKey;
    return report;
}

QString SJournalReport::Describe() const
{
    QString text = status == Intact        ? QStringLiteral("intact: %1 records").arg(records)
        : status == Unconfirmed            ? QStringLiteral("NOT VERIFIED: %1 records").arg(records)
                                           : QStringLiteral("NOT INTACT: %1 records").arg(records);
    if (!keyed)
        text += QStringLiteral(", hash chain only");
    else if (unkeyed == 0)
        text += keyChecked ? QStringLiteral(", keyed checks verified") : QStringLiteral(", keyed checks not verified (no key)");
    else
        text += QStringLiteral(", records 1 to %1 unkeyed (hash chain only, written before the site key was used), "
                               "the keyed checks of the later records %2")
                    .arg(unkeyed)
                    .arg(keyChecked ? QStringLiteral("verified") : QStringLiteral("not verified (no key)"));
    text += QLatin1Char('\n');
    for (const SJournalFinding& f : findings)
        text += QStringLiteral("  %1\n").arg(f.text);
    return text;
}
