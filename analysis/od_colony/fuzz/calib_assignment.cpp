// Reads ".Cld" calibration assignment lists from arbitrary bytes.
#include "analysis/od_colony/CalibCurveElement.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        CArchive ar(&mem, CArchive::load);
        std::vector<lanix::CCalibCurveElement> list;
        lanix::SerializeCalibAssignment(ar, list);
    } catch (const CException&) {
    }
    return 0;
}
