// Fuzz target of the audit image archive (".CFR") and the actions list form.
#include "acquisition/records/AuditRecord.h"

#include "acquisition/image/BaseDib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (bool withImage : {false, true}) {
        try {
            CMemFile mem(bytes);
            CArchive ar(&mem, CArchive::load);
            CBaseDib image;
            CCFR21_ImageRecord record;
            record.Serialize(ar, withImage ? &image : nullptr);
        } catch (const CException&) {
        }
    }
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        CCFR21_ListAction list;
        list.SerializeActions(ar);
    } catch (const CException&) {
    }
    return 0;
}
