// Fuzz target: the reader of the analysis program's ini file.
#include "analysis/app/IniFile.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

// Uses the input as the ini text itself, without a file, and searches it under two named sections
// and an empty section name.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const char* section : {"File Excel", "General", ""}) {
        const QStringList keys = lanix::CIniFile::KeysOf(text, QString::fromLatin1(section));
        lanix::CIniFile::FindValue(text, QStringLiteral("SEPERATOR"), QString::fromLatin1(section));
        // back() needs a non-empty list; looking up a listed key takes the search to a key known
        // to be there.
        if (!keys.isEmpty())
            lanix::CIniFile::FindValue(text, keys.back(), QString::fromLatin1(section));
    }
    return 0;
}
