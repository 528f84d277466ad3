// Fuzz target of the display-state block reader of series thumbnails.
#include "acquisition/hardware/series/Thumbnail.h"

#include "acquisition/image/MemFileBuffer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        CMemFileBuffer buffer;
        if (size)
            buffer.GetFile()->Write(data, size);
        ThumbnailPalette palette{};
        bool inverse = false;
        (void)ReadDisplayBlock(palette, buffer, inverse, GreyPalette());
    } catch (const CException&) {
    }
    return 0;
}
