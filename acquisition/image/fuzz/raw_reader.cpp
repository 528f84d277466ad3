// Fuzz target of the raw camera-frame reader.
#include "acquisition/image/BaseDib.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        CBaseDib dib;
        if (dib.ReadRaw(mem))
            (void)dib.GetPixel(0, 0);
    } catch (const CException&) {
    }
    return 0;
}
