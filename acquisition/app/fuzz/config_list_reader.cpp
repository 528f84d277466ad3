// Fuzz target: the configuration list file reader ("UserConfigList_V2.lst").
#include "acquisition/app/UserConfigList.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CListUserConfig list;
    bool changed = false;
    try {
        CArchive ar(&mem, CArchive::load);
        list.SerializeList(ar, changed);
    } catch (const CException&) {
        if (list.GetCount() != 0)
            __builtin_trap(); // a refused file changes nothing
        return 0;
    }
    if (list.GetCount() == 0)
        __builtin_trap(); // a list is never empty
    QString name, file, user;
    int32_t avatar = 0;
    list.GetConfig(0, name, file, user, avatar);
    list.FindByName(name);
    return 0;
}
