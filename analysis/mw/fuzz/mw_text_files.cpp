// Reads value-list files and detection parameter files from arbitrary bytes.
#include "analysis/mw/MwMarker.h"
#include "analysis/tools/DetectParamType.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)lanix::CMwMarkerParam::ParseValues(bytes);
    lanix::CDetectParamType p;
    p.ParseFile(bytes);
    return 0;
}
