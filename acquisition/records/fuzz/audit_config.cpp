// Fuzz target of the machine's audit configuration: the input up to its first
// zero byte is the audit.ini of the system configuration folder, the rest the
// site key file, which a configuration names as "site.key" (the folder of the
// files is the working folder).
#include "acquisition/records/AuditConfig.h"

#include "platform/settings/Folders.h"
#include "platform/testing/FuzzFolder.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

bool WriteFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(reinterpret_cast<const char*>(data), qsizetype(size)) == qsizetype(size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString root = oz::fuzz::ScratchFolder();
        SetFoldersRoot(root);
        QDir().mkpath(GetFixedFolder(FixedFolder::SystemConfig));
        QDir::setCurrent(GetFixedFolder(FixedFolder::SystemConfig));
        return GetFixedFolder(FixedFolder::SystemConfig);
    }();
    const uint8_t* end = data + size;
    const uint8_t* split = std::find(data, end, uint8_t(0));
    if (!WriteFile(SAuditConfig::ConfigPath(), data, size_t(split - data)))
        return 0;
    const uint8_t* key = split == end ? end : split + 1;
    if (!WriteFile(folder + QStringLiteral("/site.key"), key, size_t(end - key)))
        return 0;
    const SAuditConfig config = SAuditConfig::Load();
    if (!config.siteKey.isEmpty() && config.siteKey.size() < 16)
        __builtin_trap(); // a key shorter than 16 bytes is never used
    return 0;
}
