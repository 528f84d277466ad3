// Fuzz target: the filter list file reader ("FilterList.lst").
#include "acquisition/app/FilterList.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CListFilter list;
    bool ok = true;
    try {
        CArchive ar(&mem, CArchive::load);
        list.SerializeList(ar, ok);
    } catch (const CException&) {
        if (list.GetCount() != 0)
            __builtin_trap(); // a refused file adds nothing
        return 0;
    }
    list.GetFilterName(1);
    list.MapWheelPosition(4, true);
    list.MapListIndex(1, true);
    return 0;
}
