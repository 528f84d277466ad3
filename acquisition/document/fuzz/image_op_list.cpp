// Reads an operation list from arbitrary bytes.
#include "acquisition/document/ImageOpList.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem;
    mem.Write(data, UINT(size));
    mem.SeekToBegin();
    CImageOpList list;
    try {
        CArchive ar(&mem, CArchive::load);
        list.Serialize(ar);
    } catch (const CException&) {
    }
    (void)list.SumValues(nullptr);
    return 0;
}
