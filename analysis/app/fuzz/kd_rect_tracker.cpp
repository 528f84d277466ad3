// Fuzz target: the analysis program's rectangle tracker records (the full
// record with its slant offsets and the short one), read from analysis files.
#include "analysis/app/KDRectTracker.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    lanix::CKDAreaRectTracker full, shortForm;
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        full.Serialize(ar);
        shortForm.SerializeRect(ar);
    } catch (const CException&) {
    }
    // Whatever was read keeps the tracker inside its bounds and can be drawn and stored.
    const CRect r = full.GetRect();
    if (!r.IsRectNull()
        && (r.left < 3 || r.top < 3 || r.right > full.GetBoundsWidth() - 3 || r.bottom > full.GetBoundsHeight() - 3))
        __builtin_trap();
    full.DrawShape(nullptr, true, full.GetZoomX(), full.GetZoomY(), RECT{});
    CMemFile out;
    CArchive store(&out, CArchive::store);
    full.Serialize(store);
    shortForm.SerializeRect(store);
    store.Close();
    return 0;
}
