// Fuzz target of the KDI reader.
#include "acquisition/image/Kdi.h"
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
        CKdi kdi;
        if (kdi.ReadKdi(ar))
            (void)kdi.GetPixel(0, 0);
    } catch (const CException&) {
    }
    return 0;
}
