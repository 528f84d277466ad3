// Fuzz target: the pseudo-colour design reader (".psd" files and working copies).
#include "acquisition/processing/Gradient.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CMemFile mem(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    CGradient design;
    try {
        CArchive ar(&mem, CArchive::load);
        design.Serialize(ar);
    } catch (const CException&) {
        // A refused stream is an expected result, so CException ends the run quietly; an exception
        // of another type still escapes and counts as a failure.
        return 0;
    }
    // The flat end is not part of the stored form, so the parity of the input size chooses it.
    design.SetFlatEnd(size % 2 == 1);
    uint8_t table[768];
    design.FillColourTable(table, 256);
    CMemFile out;
    CArchive ar(&out, CArchive::store);
    design.Serialize(ar);
    ar.Close();
    return 0;
}
