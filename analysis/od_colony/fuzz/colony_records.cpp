// Reads colony list records of both versions and exclusion lists from
// arbitrary bytes.
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/Exclusion.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int version : {1, 2}) {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        try {
            CArchive ar(&mem, CArchive::load);
            lanix::CListColonie list;
            list.SerializeWithVersion(ar, version);
            lanix::CColonie colony;
            colony.SerializeWithVersion(ar, version);
        } catch (const CException&) {
        }
    }
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        CArchive ar(&mem, CArchive::load);
        lanix::CListExclude zones;
        zones.Serialize(ar);
    } catch (const CException&) {
    }
    return 0;
}
