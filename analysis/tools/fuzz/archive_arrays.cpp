// Reads the array forms of the analysis records from arbitrary bytes.
#include "analysis/tools/AnalysisArchive.h"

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
        std::vector<lanix::MwPoint> p;
        std::vector<double> d;
        std::vector<int32_t> i;
        QStringList s;
        std::vector<uint16_t> w;
        lanix::SerializePointArray(ar, p);
        lanix::SerializeDoubleArray(ar, d);
        lanix::SerializeIntArray(ar, i);
        lanix::SerializeStringArray(ar, s);
        lanix::SerializeWordArray(ar, w);
    } catch (const CException&) {
    }
    return 0;
}
