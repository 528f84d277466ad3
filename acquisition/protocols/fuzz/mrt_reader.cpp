// Fuzz target: the multiple-image protocol file reader (".mrt").
#include "acquisition/protocols/MetaProtocol.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/settings/Folders.h"

#include <QDir>

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

QByteArray Stored(CMetaProtocol p)
{
    CMemFile mem;
    CArchive ar(&mem, CArchive::store);
    p.Serialize(ar);
    ar.Close();
    return mem.Data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Delivered protocols are re-rooted into the working folder: keep it in a scratch place.
    static const bool rooted = [] {
        SetFoldersRoot(QDir::tempPath() + QStringLiteral("/oz_fuzz_mrt_reader"));
        return true;
    }();
    (void)rooted;
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CMetaProtocol meta;
    meta.SetName(QStringLiteral("before"));
    const QByteArray before = Stored(meta);
    try {
        CArchive ar(&mem, CArchive::load);
        meta.Serialize(ar);
    } catch (const CException&) {
        if (Stored(meta) != before)
            __builtin_trap(); // a refused file changes nothing
        return 0;
    }
    if (meta.GetImageCount() > CMetaProtocol::kMaxImages
        || meta.GetPostProcessRecord().roles.size() > size_t(CMetaProtocol::kMaxImages))
        __builtin_trap();
    // What was read is written and read back the same.
    const QByteArray once = Stored(meta);
    CMemFile again(once);
    CMetaProtocol copy;
    CArchive ar(&again, CArchive::load);
    copy.Serialize(ar);
    if (Stored(copy) != once)
        __builtin_trap();
    QString file;
    int32_t mode = 0;
    for (int i = 0; i <= meta.GetImageCount(); ++i)
        meta.GetItem(i, file, mode);
    meta.AddImage(QStringLiteral("x.prt"));
    meta.SetPostProcess(meta.GetPostProcess());
    meta.SetPostProcessParam(0, 1);
    CMetaProtocol::GetExposureModeText(mode);
    return 0;
}
