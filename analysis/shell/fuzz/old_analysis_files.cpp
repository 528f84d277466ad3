// Fuzz target: the side files of the older molecular-weight and
// optical-density analyses and the older colony file.
#include "acquisition/image/Dib.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/shell/LoadOldData.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The image size the header must name, taken from the header itself so
    // that the records behind it are reached.
    const int width = size >= 10 ? data[6] | data[7] << 8 : 0;
    const int height = size >= 10 ? data[8] | data[9] << 8 : 0;
    {
        lanix::CMwAnalyse mw;
        mw.SetImage(nullptr, width, height);
        (void)lanix::CLoadOldData::ReadMwSide(bytes, width, height, mw);
    }
    {
        lanix::COdAnalyse od;
        od.SetImage(nullptr, width, height);
        (void)lanix::CLoadOldData::ReadOdSide(bytes, width, height, od);
    }
    lanix::CColCntAnalyse colonies;
    CDib image;
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        lanix::CLoadOldData::ReadColonyArchive(ar, colonies, image);
    } catch (const CException&) {
    }
    return 0;
}
