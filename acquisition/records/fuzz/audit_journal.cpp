// Fuzz target of the audit journal reader and verifier, and of the reader of
// the folder's list of journals (inputs that begin as a list are the list).
#include "acquisition/records/AuditJournal.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/fuzz.journal");
    const bool list = size >= 8 && std::memcmp(data, "OZJLIST1", 8) == 0;
    QFile::remove(list ? path : CAuditJournal::ListPath(dir.path()));
    {
        QFile f(list ? CAuditJournal::ListPath(dir.path()) : path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    CAuditJournal journal(path, QByteArray(32, 'k'));
    std::vector<SJournalRecord> records;
    (void)journal.ReadEntries(records);
    (void)journal.Verify();
    (void)CAuditJournal::ListedJournals(dir.path());
    // An append sets aside whatever unfinished or damaged end it finds.
    if (journal.Append("fuzz"))
        (void)journal.Verify();
    QFile::remove(journal.HeadPath());
    return 0;
}
