// Fuzz target: the protocol file reader.
#include "acquisition/app/AcqProtocol.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CAcqProtocol protocol;
    try {
        CArchive ar(&mem, CArchive::load);
        protocol.Serialize(ar);
    } catch (const CException&) {
        return 0; // a refused stream
    }
    // What was read is stored again without trouble.
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    protocol.Serialize(ar);
    ar.Close();
    return 0;
}
