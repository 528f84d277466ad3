// Fuzz target of the 16-bit BMP readers and the BMP tests.
#include "acquisition/image/ImportImage.h"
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
        (void)CImportImage::IsBmp16(mem);
        (void)CImportImage::IsBmp24(mem);
        (void)CImportImage::IsBmp32(mem);
    } catch (const CException&) {
    }
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        CImportImage image;
        if (image.ReadBmp16(ar))
            (void)image.GetPixel(0, 0);
    } catch (const CException&) {
    }
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        CBaseDib dib;
        if (dib.ReadBmp16Into(ar))
            (void)dib.GetPixel(0, 0);
    } catch (const CException&) {
    }
    return 0;
}
