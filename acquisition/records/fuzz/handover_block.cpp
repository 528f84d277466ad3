// Fuzz target of the clipboard hand-over block reader (every version).
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"

#include "acquisition/image/BaseDib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CKDDataExchange exchange(0);
    CBaseDib image;
    CImageRecord record;
    uint8_t flag = 0, depth = 0, kind = 0, sharpen = 0, inverted = 0;
    if (exchange.ReadBlock(data, size, flag, image, record, depth, kind, sharpen, inverted))
        (void)record.GetMemorySize();
    CImageRecord memory;
    (void)memory.ReadFromMemory(data, size);
    return 0;
}
