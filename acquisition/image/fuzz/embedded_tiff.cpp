// Fuzz target of the 8-bit TIFF put in front of a 16-bit image when the image
// is saved with one: any bytes as that file, read as the image is written.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibRect.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/testing/FuzzFolder.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = oz::fuzz::ScratchFolder() + QStringLiteral("/front.tif");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    CBaseDib image;
    image.Create(16, 0, 9, 7);
    image.Set12Bit(true);
    try {
        CMemFile mem;
        CArchive ar(&mem, CArchive::store);
        DibRect rect;
        if (image.WriteTiff(ar, rect, nullptr, nullptr, nullptr, path, false))
            ar.Close();
    } catch (const CException&) {
    }
    return 0;
}
