// Fuzz target of the image-file library's readers (TIFF, PNG, JPEG and the
// formats of Qt's image readers) and its packed-DIB conversion.
#include "acquisition/image/ImageFileLibrary.h"
#include "platform/core/GlobalMemory.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int handle = imagelib::ReadImageBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (handle >= 0) {
        int w = 0, h = 0, bits = 0;
        CGlobalMemory block = imagelib::ImageToPackedDib(handle, w, h, bits);
        imagelib::ReleaseImage(handle);
    }
    return 0;
}
