// Fuzz target of the audit journal reader and verifier, and of the reader of
// the folder's list of journals (inputs that begin as a list are the list).
// The journal, its head, list and lock files lie in a folder in memory: an
// append's syncs cost nothing.
#include "acquisition/records/AuditJournal.h"
#include "platform/testing/FuzzFolder.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = oz::fuzz::ScratchFolder();
    static const QString path = folder + QStringLiteral("/fuzz.journal");
    // The journal's first append registers it in the folder's list; later
    // inputs find it listed and leave the list alone, as appends in a lab do.
    // A list input replaces the list, so the next journal input starts again
    // with none (and registers once more).
    static bool listFromInput = false;
    const bool list = size >= 8 && std::memcmp(data, "OZJLIST1", 8) == 0;
    if (list || listFromInput)
        QFile::remove(list ? path : CAuditJournal::ListPath(folder));
    listFromInput = list;
    {
        QFile f(list ? CAuditJournal::ListPath(folder) : path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    CAuditJournal journal(path, QByteArray(32, 'k'));
    std::vector<SJournalRecord> records;
    (void)journal.ReadEntries(records);
    (void)journal.Verify();
    (void)CAuditJournal::ListedJournals(folder);
    // An append sets aside whatever unfinished or damaged end it finds.
    if (journal.Append("fuzz"))
        (void)journal.Verify();
    QFile::remove(journal.HeadPath());
    return 0;
}
