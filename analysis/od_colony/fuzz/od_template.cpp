// Reads optical-density templates and lane-shape blocks from arbitrary bytes.
#include "analysis/od_colony/OdAnalyse.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int lanesOnly : {0, 1}) {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        lanix::COdAnalyse analysis;
        analysis.SetImage(nullptr, 1024, 1024);
        analysis.SerializeTemplate(ar, lanesOnly); // archive errors give 0
    }
    CMemFile mem(bytes);
    try {
        CArchive ar(&mem, CArchive::load);
        lanix::COdRectParam rects;
        rects.Serialize(ar);
    } catch (const CException&) {
    }
    return 0;
}
