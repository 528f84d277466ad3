// Fuzz target: the annotation record reader (the default style file "CommentFnt").
#include "acquisition/workflow/Commentaire.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CCommentaire note;
    try {
        CArchive ar(&mem, CArchive::load);
        if (!note.SerializeEx(ar, size % 2 ? 1 : 0))
            return 0;
    } catch (const CException&) {
        return 0;
    }
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    note.SerializeEx(ar, 0);
    ar.Close();
    return 0;
}
