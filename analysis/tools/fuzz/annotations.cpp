// Fuzz target: the analysis program's annotation list and record readers
// (analysis documents and the audit record's annotation snapshot).
#include "analysis/tools/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        lanix::CCommentaire one;
        try {
            CMemFile mem(bytes);
            CArchive ar(&mem, CArchive::load);
            one.SerializeEx(ar, int(size % 2));
        } catch (const CException&) {
        }
    }
    lanix::CListCommentaire list;
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        list.Serialize(ar, 0);
    } catch (const CException&) {
    }
    // What was read is copied, positioned and written back whole, within the size it asks for.
    lanix::CListCommentaire copy(list);
    copy.NextFreePosition();
    CMemFile out;
    CArchive store(&out, CArchive::store);
    copy.Serialize(store, 0);
    store.Close();
    if (out.GetLength() > copy.GetArchiveSize())
        __builtin_trap();
    return 0;
}
