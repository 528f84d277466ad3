// Fuzz target: the stored list of lane names.
#include "analysis/app/LaneName.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Loads a list of lane names from the input and, if that succeeds, stores the same list again; an
// archive exception ends the run as a normal result.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    lanix::COwningObList list;
    try {
        CArchive ar(&mem, CArchive::load);
        lanix::SerializeLaneNames(list, ar);
    } catch (const CException&) {
        return 0;
    }
    // Storing what was just loaded runs the writer on lists that came from arbitrary bytes.
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    lanix::SerializeLaneNames(list, ar);
    ar.Close();
    return 0;
}
