// Fuzz target: the programmed series file reader (".Vpm").
#include "acquisition/protocols/editor/ProgrammedSeries.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

// Feeds arbitrary bytes to the series reader and traps when a refused load alters the object, or
// an accepted one breaks the limits or does not survive a store and reload. This helper works on
// its own copy, and closes the archive before taking the bytes so that buffered data has reached
// the memory file.
QByteArray StoredSeries(SProgrammedSeries s)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    s.Serialize(ar);
    ar.Close();
    return mem.Data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    SProgrammedSeries series;
    // A half-finished load that ends in an exception shows up as a difference from these values.
    series.exposureTimes = {500, 700};
    series.waitTimes = {0, 1000};
    series.imageCount = 2;
    const SProgrammedSeries before = series;
    try {
        CArchive ar(&mem, CArchive::load);
        series.Serialize(ar);
    } catch (const CException&) {
        if (!(series == before))
            __builtin_trap(); // a refused file changes nothing
        return 0;
    }
    if (series.imageCount < 1 || series.imageCount > SProgrammedSeries::kMaxImages
        || series.exposureTimes.size() > size_t(SProgrammedSeries::kMaxImages)
        || series.waitTimes.size() > size_t(SProgrammedSeries::kMaxImages) || (series.mode != 1 && series.mode != 2))
        __builtin_trap();
    // This second pass stands outside the try block: an exception here escapes and ends the run as
    // a failure.
    const QByteArray once = StoredSeries(series);
    CMemFile again(once);
    SProgrammedSeries copy;
    CArchive ar(&again, CArchive::load);
    copy.Serialize(ar);
    if (!(copy == series))
        __builtin_trap();
    return 0;
}
