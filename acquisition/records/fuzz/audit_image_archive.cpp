// Fuzz target of the audit image archive's check as a whole and of the actions
// journal's payloads. The first byte of the input picks what is on disk:
//   bit 0  the archive as the record saves it (hash journalled, hash trailer
//          written), the rest of the input being edits to it, three bytes
//          each (position low, position high, value); without it the archive
//          is the rest of the input as it stands;
//   bit 1  a second save of the record with other contents, the first save's
//          bytes then put back (a rolled-back archive);
//   bit 2  the archive read under another name (a moved copy);
//   bit 3  the rest of the input also appended to the actions journal as one
//          payload, and kept as the old actions file;
//   bit 4  the folder starts empty: the first append makes and lists the
//          journal; without it the folder starts with an actions journal
//          made, listed and holding one record at set-up, its files put back
//          byte for byte (as a lab's folder has one, and without making and
//          listing a journal for every input).
// The record's saves are input-independent: with bit 3 or 4 they are made
// for the input (after its payload, or into the empty folder), otherwise the
// input starts from the folder as set-up's saves left it.
// Then the archive is opened and the folder's actions are loaded.
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "platform/testing/FuzzFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly | QIODevice::Unbuffered) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct SFolderImage {
    QString folder;
    std::vector<std::pair<std::string, QByteArray>> files;

    QByteArray File(const char* name) const
    {
        for (const auto& [n, bytes] : files)
            if (n == name)
                return bytes;
        return QByteArray();
    }
};

void RestoreFolder(const SFolderImage& image, bool empty);

SFolderImage Capture(const QString& folder)
{
    SFolderImage made;
    made.folder = folder;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name))
        made.files.emplace_back(QFile::encodeName(name).toStdString(), ReadAll(dir.filePath(name)));
    return made;
}

// The folders an input starts from: the listed journal alone, and after the
// record's saves (once, twice with the first archive put back), made once.
struct SStartingFolders {
    SFolderImage start, saved, rolledBack;
};

void SaveRecord(const QString& folder, bool rolledBack)
{
    const QString path = folder + QStringLiteral("/image.arc");
    CCFR21_ImageRecord record;
    record.SetImageBlockName(QStringLiteral("first"));
    if (!record.SaveArchive(path, nullptr, folder, QStringLiteral("fuzz")))
        return;
    if (rolledBack) {
        const QByteArray first = ReadAll(path);
        record.SetImageBlockName(QStringLiteral("second"));
        (void)record.SaveArchive(path, nullptr, folder, QStringLiteral("fuzz"));
        (void)WriteAll(path, first);
    }
}

const SStartingFolders& StartingFolders()
{
    static const SStartingFolders folders = [] {
        SetAuditConfig(SAuditConfig{}); // chain-only journals, no folder required
        // A fixed time zone: every time stamp would otherwise look at the
        // zone file again.
        qputenv("TZ", "UTC");
        SStartingFolders made;
        const QString folder = oz::fuzz::ScratchFolder();
        (void)CAuditJournal(CCFR21_ListAction::JournalPath(folder)).Append("set-up");
        made.start = Capture(folder);
        SaveRecord(folder, false);
        made.saved = Capture(folder);
        RestoreFolder(made.start, false);
        SaveRecord(folder, true);
        made.rolledBack = Capture(folder);
        RestoreFolder(made.start, false);
        return made;
    }();
    return folders;
}

// Puts the folder back as set-up left it (files added since removed, the
// starting files written again), or empties it. Plain system calls: the
// restoring is the target's own cost, kept small beside the code under test.
void RestoreFolder(const SFolderImage& image, bool empty)
{
    const std::string folder = QFile::encodeName(image.folder).toStdString();
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        std::vector<std::string> extra;
        alignas(8) char buffer[4096];
        for (;;) {
            const long got = ::syscall(SYS_getdents64, dir, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (long at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                const std::string name = entry->d_name;
                at += entry->d_reclen;
                if (name == "." || name == "..")
                    continue;
                const bool known = !empty && std::any_of(image.files.begin(), image.files.end(),
                                                         [&](const auto& f) { return f.first == name; });
                if (!known)
                    extra.push_back(name);
            }
        }
        ::close(dir);
        for (const std::string& name : extra)
            ::unlink((folder + '/' + name).c_str());
    }
    if (empty)
        return;
    for (const auto& [name, bytes] : image.files) {
        const std::string path = folder + '/' + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        (void)!::write(fd, bytes.constData(), size_t(bytes.size()));
        ::close(fd);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SStartingFolders& folders = StartingFolders();
    const QString& folder = folders.start.folder;
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    // An empty folder, or a payload journalled before the saves, makes the
    // saves for this input; otherwise the input starts from the folder as
    // the saves leave it.
    const bool empty = (mode & 16) != 0, saveHere = empty || (mode & 8);
    const SFolderImage& from = saveHere || !(mode & 1) ? folders.start
        : (mode & 2)                                   ? folders.rolledBack
                                                       : folders.saved;
    RestoreFolder(from, empty);
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = folder + QStringLiteral("/image.arc");
    if (mode & 8) {
        CAuditJournal journal(CCFR21_ListAction::JournalPath(folder));
        (void)journal.Append(rest);
        (void)WriteAll(CCFR21_ListAction::LegacyPath(folder), rest);
    }
    if (mode & 1) {
        QByteArray bytes;
        if (saveHere) {
            SaveRecord(folder, (mode & 2) != 0);
            bytes = ReadAll(path);
        } else {
            bytes = from.File("image.arc");
        }
        if (bytes.isEmpty())
            return 0;
        for (qsizetype i = 0; i + 2 < rest.size(); i += 3) {
            const qsizetype at = (uint8_t(rest[i]) | (uint8_t(rest[i + 1]) << 8)) % bytes.size();
            bytes[at] = rest[i + 2];
        }
        (void)WriteAll(path, bytes);
    } else {
        (void)WriteAll(path, rest);
    }
    QString opened = path;
    if (mode & 4) {
        opened = folder + QStringLiteral("/moved.arc");
        (void)QFile::copy(path, opened);
    }
    CCFR21_ImageRecord reader;
    (void)reader.OpenArchive(opened, nullptr, folder);
    CCFR21_ListAction actions;
    (void)CCFR21_ListAction::LoadActionsFile(folder, actions);
    return 0;
}
