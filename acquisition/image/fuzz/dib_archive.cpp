// Fuzz entry over the image buffer's readers: the first byte chooses the
// archive form (current, older audit form, bits only) or the packed DIB read
// from a file; every input must end in an image, an empty image or an
// archive exception, and the pixel operations must then run safely.
#include "acquisition/image/BaseDib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t form = data[0];
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    CBaseDib dib;
    try {
        if (form % 4 == 3) {
            dib.ReadDIB(mem);
        } else {
            CArchive ar(&mem, CArchive::load);
            if (form % 4 == 0)
                dib.Serialize(ar);
            else if (form % 4 == 1)
                dib.SerializeV1(ar);
            else
                dib.SerializeBits(ar);
        }
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    // Whatever was read must be safe to work on.
    if (!dib.IsEmpty() && size_t(dib.GetWidth()) * size_t(dib.GetHeight()) <= 4096) {
        dib.GetPixel(0, 0);
        dib.Invert();
        dib.MedianBelow(1000);
        dib.GaussianBlur(1.0, 1.0, 0.01);
        CBaseDib copy;
        copy.Copy(&dib);
        double mn = 0, mx = 0;
        copy.GetMinMax(mn, mx, 0);
    }
    return 0;
}
