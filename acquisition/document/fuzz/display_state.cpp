// Reads a display-state block of an image file from arbitrary bytes into an
// image, in both layouts.
#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool made = false;
    static CImageDoc* doc = nullptr;
    if (!made) {
        made = true;
        doc = new CImageDoc("fuzz", false);
        doc->GetDib()->CreateGreyWedge(16, 16, 12, false, true, true);
    }
    CDisplayState state;
    (void)state.Read(data, size, size % 2 == 0);
    (void)doc->ReadDisplayStateBlock(data, size, size % 3 != 0);
    (void)doc->MakeDisplayStateBlock();
    return 0;
}
