// Reads the molecular-weight analysis's stored forms from arbitrary bytes:
// the first byte chooses the full form or the parameter form.
#include "analysis/mw/MwAnalyse.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)));
    lanix::CMwAnalyse analysis;
    analysis.SetImage(nullptr, 2048, 2048);
    try {
        CArchive ar(&mem, CArchive::load);
        if (data[0] & 1)
            analysis.SerializeParameters(ar);
        else
            analysis.Serialize(ar);
        // What was read must be usable.
        analysis.UpdateLaneProfiles();
        analysis.firstMatching.Compute(analysis, false);
        analysis.secondMatching.Compute(analysis, true);
    } catch (const CException&) {
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
