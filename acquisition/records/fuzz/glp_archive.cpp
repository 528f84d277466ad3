// Fuzz target of the GLP record's archive form (the records of version-1 analysis files).
#include "acquisition/records/Glp.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CGLP glp;
    try {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        CArchive ar(&mem, CArchive::load);
        glp.Serialize(ar);
    } catch (const CException&) {
        return 0;
    }
    // What was read is written again in full.
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    glp.Serialize(ar);
    ar.Close();
    return 0;
}
