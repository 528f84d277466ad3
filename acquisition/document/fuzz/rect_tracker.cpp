// Reads a rectangle tracker (both archive forms) from arbitrary bytes.
#include "acquisition/document/RectTracker.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (int form = 0; form < 2; ++form) {
        CMemFile mem(bytes);
        CKDAreaRectTracker tracker;
        tracker.SetBounds(200, 150);
        try {
            CArchive ar(&mem, CArchive::load);
            if (form == 0)
                tracker.Serialize(ar);
            else
                tracker.SerializeGeometry(ar);
        } catch (const CException&) {
            continue;
        }
        RECT r;
        tracker.GetExtendedRect(r);
        tracker.DrawTracker(nullptr, true, 2.0, 0.5, RECT{1, 1, 100, 100});
    }
    return 0;
}
