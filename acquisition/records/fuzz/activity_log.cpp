// Fuzz target of the older activity log form and the activity journal entry form.
#include "acquisition/records/ActivityLog.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        CCFR21_ActivityLogList list;
        list.Serialize(ar);
    } catch (const CException&) {
    }
    CCFR21_ActivityLog entry;
    (void)entry.ReadJournalForm(bytes);
    return 0;
}
