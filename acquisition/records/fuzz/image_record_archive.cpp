// Fuzz target of the image record's archive form (".STB" and record blocks).
#include "acquisition/records/ImageRecord.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        CArchive ar(&mem, CArchive::load);
        CImageRecord record;
        if (record.Serialize(ar))
            (void)record.MemoryForm();
    } catch (const CException&) {
    }
    return 0;
}
