// Reads colony analysis records, colony templates and area tracker records
// (both forms) from arbitrary bytes.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

namespace {

template <class F> void Read(const uint8_t* data, size_t size, F read)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        CArchive ar(&mem, CArchive::load);
        read(ar);
    } catch (const CException&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Read(data, size, [](CArchive& ar) {
        lanix::CColCntAnalyse analysis;
        analysis.SetImage(nullptr, 1024, 1024);
        analysis.Serialize(ar);
    });
    Read(data, size, [](CArchive& ar) {
        lanix::CColCntAnalyse analysis;
        analysis.SetImage(nullptr, 1024, 1024);
        analysis.SerializeTemplate(ar);
    });
    Read(data, size, [](CArchive& ar) {
        lanix::CKDColonyRectTracker tracker;
        tracker.Serialize(ar);
    });
    Read(data, size, [](CArchive& ar) {
        lanix::CKDColonyRectTracker tracker;
        tracker.SerializeOld(ar);
    });
    return 0;
}
