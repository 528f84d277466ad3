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
//          payload, and kept as the old actions file.
// Then the archive is opened and the folder's actions are loaded.
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "platform/testing/FuzzFolder.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        SetAuditConfig(SAuditConfig{}); // chain-only journals, no folder required
        return oz::fuzz::ScratchFolder();
    }();
    if (size < 1)
        return 0;
    QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(name);
    const uint8_t mode = data[0];
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const QString path = folder + QStringLiteral("/image.arc");
    if (mode & 8) {
        CAuditJournal journal(CCFR21_ListAction::JournalPath(folder));
        (void)journal.Append(rest);
        (void)WriteAll(CCFR21_ListAction::LegacyPath(folder), rest);
    }
    if (mode & 1) {
        CCFR21_ImageRecord record;
        record.SetImageBlockName(QStringLiteral("first"));
        if (!record.SaveArchive(path, nullptr, folder, QStringLiteral("fuzz")))
            return 0;
        if (mode & 2) {
            const QByteArray first = ReadAll(path);
            record.SetImageBlockName(QStringLiteral("second"));
            (void)record.SaveArchive(path, nullptr, folder, QStringLiteral("fuzz"));
            (void)WriteAll(path, first);
        }
        QByteArray bytes = ReadAll(path);
        for (qsizetype i = 0; i + 2 < rest.size() && !bytes.isEmpty(); i += 3) {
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
