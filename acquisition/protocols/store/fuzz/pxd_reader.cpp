// Fuzz target: the store's definition file reader (".PXD").
#include "acquisition/protocols/store/PlexaStudioDef.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    auto def = std::make_unique<CPlexaStudioDef>();
    try {
        CArchive ar(&mem, CArchive::load);
        def->Serialize(ar);
    } catch (const CException&) {
        // Refusing malformed input with a CException is a normal outcome; an exception of another
        // type is not caught here.
        return 0;
    }
    // Whatever the file names, the protocol file stays a plain file name.
    const QString file = oz::store::ProtocolFileName(def->GetProtocol().GetName());
    if (file.contains(QLatin1Char('/')) || file.contains(QLatin1Char('\\')) || file.startsWith(QLatin1Char('.')))
        __builtin_trap();
    CListPlexaStudioDef list;
    // The move leaves def null, so the name check has to come before it.
    list.AddSorted(std::move(def));
    // An empty name has an empty key, which sorts first unless the read name is empty too; equal
    // keys keep their order.
    list.AddSorted(std::make_unique<CPlexaStudioDef>());
    CPlexaStudioDef* first = nullptr;
    if (!list.GetAt(0, first) || !first || list.GetCount() != 2)
        __builtin_trap();
    return 0;
}
