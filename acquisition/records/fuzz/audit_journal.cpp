// Fuzz target of the audit journal reader and verifier. The journal, its head
// and lock files lie in a folder in memory: an append's syncs cost nothing.
#include "acquisition/records/AuditJournal.h"
#include "platform/testing/FuzzFolder.h"

#include <QFile>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = oz::fuzz::ScratchFolder() + QStringLiteral("/fuzz.journal");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    CAuditJournal journal(path, QByteArray(32, 'k'));
    std::vector<SJournalRecord> records;
    (void)journal.ReadEntries(records);
    (void)journal.Verify();
    // An append sets aside whatever unfinished or damaged end it finds.
    if (journal.Append("fuzz"))
        (void)journal.Verify();
    QFile::remove(journal.HeadPath());
    return 0;
}
