#pragma once
// The paste of the clipboard hand-over block into a displayed image. The
// hand-over record itself (its block, its clipboard format, the image and
// GLP records it carries) belongs to the image-record services; CDib only
// needs this narrow view of it. The application installs the implementation
// once those services exist; with none installed every paste fails.
#include <cstdint>

class CImageRecord;
class CImportImage;
struct HWND__;
using HWND = HWND__*;

class CHandOverPaste
{
public:
    // The optional display values of a block (the display window and gamma).
    struct DisplayWindow
    {
        int32_t low = 0;
        int32_t high = 0;
        float gamma = 1.0f;
    };

    virtual ~CHandOverPaste() = default;

    // Pastes the hand-over block found on the clipboard (opened for window)
    // into target, fills record and the outputs: the hand-over flag, the depth
    // byte (255 for blocks without one), the display palette kind, the
    // sharpen byte and the inverted flag; outputs the block does not carry
    // keep the values they came with. When the block carried the optional
    // display values, *window receives them and hasWindow is set; otherwise
    // hasWindow is cleared and *window is left alone. False when the
    // clipboard held no hand-over block (nothing changed).
    virtual bool Paste(HWND owner, uint8_t& handOverFlag, CImportImage& target, CImageRecord* record,
                       uint8_t& depth, uint8_t& paletteKind, uint8_t& sharpen, uint8_t& inverted,
                       bool& hasWindow, DisplayWindow& window) = 0;
};

// Installs the paste (null: none, every paste fails); returns the previous
// one. The caller keeps the object alive while it is installed.
CHandOverPaste* InstallHandOverPaste(CHandOverPaste* paste);
CHandOverPaste* InstalledHandOverPaste();
