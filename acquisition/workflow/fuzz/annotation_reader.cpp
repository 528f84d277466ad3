// Fuzz target: the annotation readers: one record (the default style file
// "CommentFnt") and a whole list (TIFF files, audit archives, text
// templates), in both record versions and the older text-object form.
#include "acquisition/workflow/ListCommentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const int forceFont = size % 2 ? 1 : 0;
    {
        CMemFile mem(bytes);
        CCommentaire note;
        try {
            CArchive ar(&mem, CArchive::load);
            if (note.SerializeEx(ar, forceFont)) {
                CMemFile out;
                CArchive store(&out, CArchive::store);
                note.SerializeEx(store, 0);
                store.Close();
            }
        } catch (const CException&) {
        }
    }
    CListCommentaire list;
    try {
        CMemFile mem(bytes);
        CArchive ar(&mem, CArchive::load);
        list.Serialize(ar, forceFont);
    } catch (const CException&) {
    }
    // Whatever was read is written back whole, in a block of the size it asks for.
    CMemFile out;
    CArchive store(&out, CArchive::store);
    list.Serialize(store, 0);
    store.Close();
    if (out.GetLength() > list.GetStorageSize())
        __builtin_trap();
    return 0;
}
