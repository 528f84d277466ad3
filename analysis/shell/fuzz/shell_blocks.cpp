// The dialog font file and the palette-and-display block of image files.
#include "analysis/shell/DialogFont.h"
#include "analysis/shell/PaletteBlock.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LOGFONT font;
    (void)lanix::ReadDialogFontBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), font);
    (void)lanix::ReadPaletteBlock(data, size);
    return 0;
}
