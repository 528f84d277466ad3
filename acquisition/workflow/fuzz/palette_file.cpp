// Fuzz target: the 3-D view's palette file (colour table, default-shown flag,
// preset index); a file that reads writes back to the same 773 bytes.
#include "acquisition/workflow/Dlg3DView.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto file = CDlg3DView::ReadPaletteFile(bytes)) {
        const QByteArray again = CDlg3DView::WritePaletteFile(*file);
        if (again.size() != 773 || CDlg3DView::ReadPaletteFile(again)->presetIndex != file->presetIndex)
            std::abort();
    }
    return 0;
}
