// Fuzz target of the TIFF reader: the 16-bit test and the reader with all
// three private blocks, on any bytes.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/MemFileBuffer.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        CMemFile mem(bytes);
        (void)CBaseDib::IsTiff16(mem);
    }
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        CBaseDib dib;
        CMemFileBuffer b6, b7, b8;
        int maximum = 0;
        if (dib.ReadTiff(ar, maximum, &b6, &b7, &b8))
            (void)dib.GetPixel(0, 0);
    } catch (const CException&) {
    }
    return 0;
}
