// Fuzz target of the older GLP side-file reader (".STA") and the GLP memory form.
#include "acquisition/records/Glp.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/fuzz");
    {
        QFile f(base + QStringLiteral(".STA"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), qsizetype(size));
    }
    CGLP glp;
    glp.ReadSideFile(base);
    (void)glp.GetMemorySize();
    CGLP memory;
    (void)memory.ReadFromMemory(data, size);
    return 0;
}
