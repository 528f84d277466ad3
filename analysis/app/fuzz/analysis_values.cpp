// Fuzz target: the analysis program's archive serialisers and zoom record.
#include "analysis/app/Util.h"
#include "analysis/app/ZoomAnalyseParam.h"

#include "acquisition/image/Dib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Loads the records one after another from a single archive over the input, so each one starts
// where the one before it stopped and an early failure ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    lanix::CZoomAnalyseParam zoom;
    std::vector<uint32_t> dwords;
    std::vector<uint16_t> words;
    std::vector<uint8_t> bytes;
    std::unique_ptr<CDib> image;
    RECT rect{};
    int64_t wide = 0;
    try {
        CArchive ar(&mem, CArchive::load);
        zoom.Serialize(ar);
        lanix::CUtil::SerializeRect(ar, rect);
        lanix::CUtil::SerializeInt64(ar, wide);
        lanix::CUtil::SerializeDWordArray(ar, dwords);
        lanix::CUtil::SerializeWordArray(ar, words);
        lanix::CUtil::SerializeByteArray(ar, bytes);
        lanix::CUtil::SerializeDibPointer(ar, image);
    } catch (const CException&) {
        // A refused input is a normal result. Only CException is caught, so an exception of
        // another kind escapes and counts as a finding.
        return 0;
    }
    // Reached only when every load succeeded; the image may still be null here, if its presence
    // flag was 0.
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    zoom.Serialize(ar);
    lanix::CUtil::SerializeDWordArray(ar, dwords);
    lanix::CUtil::SerializeDibPointer(ar, image);
    ar.Close();
    return 0;
}
