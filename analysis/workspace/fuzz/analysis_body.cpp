// Reads an analysis body (version, type, typed analysis) from arbitrary bytes.
#include "analysis/workspace/Analyse.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    lanix::CAnalyse analysis;
    analysis.mw->SetImage(nullptr, 1024, 1024);
    try {
        CArchive ar(&mem, CArchive::load);
        analysis.Serialize(ar);
        analysis.GetBoundingRect();
        analysis.mw->group = 2;
        analysis.mw->step = 2;
        analysis.RecomputeMatching();
    } catch (const CException&) {
    }
    return 0;
}
