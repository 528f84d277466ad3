// Fuzz target of the settings store's file form: any bytes as the settings
// file, then the reads a program makes (numbers, texts and binary values, of
// sections and entries named in any case).
#include "platform/settings/SettingsStore.h"
#include "platform/testing/FuzzFolder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString path = oz::fuzz::ScratchFolder() + QStringLiteral("/fuzz.ini");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    const CSettingsStore store = CSettingsStore::OpenFile(path);
    for (const QString& section : {QStringLiteral("Settings"), QStringLiteral("Camera\\Exposure"), QStringLiteral("a/b")}) {
        (void)store.GetProfileInt(section, QStringLiteral("Count"), -1);
        (void)store.GetProfileString(section, QStringLiteral("Name"), QStringLiteral("none"));
        QByteArray bytes;
        (void)store.GetProfileBinary(section, QStringLiteral("Block"), bytes);
    }
    return 0;
}
