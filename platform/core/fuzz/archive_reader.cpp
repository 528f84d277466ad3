// Fuzz entry over the archive reader: the first byte chooses the order in which
// numbers, texts, counts and arrays are read from the rest; every input must
// end in a value or a CArchiveException.
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t plan = data[0];
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1)));
    CArchive ar(&mem, CArchive::load, 64 + (plan & 0x3F));
    try {
        for (int step = 0; step < 64; ++step) {
            switch ((plan + step * ((plan >> 6) + 1)) % 8) {
            case 0: { uint8_t v; ar >> v; break; }
            case 1: { int16_t v; ar >> v; break; }
            case 2: { uint32_t v; ar >> v; break; }
            case 3: { double v; float f; ar >> v >> f; break; }
            case 4: { QString s; ar >> s; break; }
            case 5: { const uint32_t n = ar.ReadCount(); ar.CheckCount(n, 2); break; }
            case 6: ar.ReadStringArray(); break;
            default: ar.ReadIntArray(); break;
            }
        }
    } catch (const CArchiveException&) {
    }
    return 0;
}
