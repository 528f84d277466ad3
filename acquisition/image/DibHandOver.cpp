// The displayed image taken from the clipboard hand-over block.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/HandOverPaste.h"
#include "acquisition/image/ImportImage.h"

#include <algorithm>

namespace {

// Fills a displayed image from the clipboard hand-over block by way of a single shared paste
// handler, held in g_paste. PasteHandOver runs that handler on the import image. It then settles
// the window levels, gamma and sample depth, and only after that builds the display picture,
// because the mapping reads those values. With no handler, or one that fails, a plain grey picture
// takes the image's place.
CHandOverPaste* g_paste = nullptr;

// Window levels are kept as 16-bit values. A level outside them (a negative
// low of an 8-bit window, say) is held at the nearest end rather than wrapped
// round, which would put low above high.
int32_t Level16(int32_t level) { return std::clamp<int32_t>(level, 0, 65535); }

} // namespace

// Hands back the handler it replaces, so a caller can put it back later. Nothing is deleted here,
// and installing null makes PasteHandOver take its grey fallback.
CHandOverPaste* InstallHandOverPaste(CHandOverPaste* paste)
{
    CHandOverPaste* previous = g_paste;
    g_paste = paste;
    return previous;
}

CHandOverPaste* InstalledHandOverPaste() { return g_paste; }

const CGlobalMemory* CDib::PasteHandOver(HWND owner, uint8_t* handOverFlag, CImageRecord* record,
                                         uint8_t* paletteKind, uint8_t* inverted)
{
    CImportImage* image = InstallImport();

    uint8_t ownFlag = 0, ownKind = 0, ownInverted = 0;
    uint8_t& flag = handOverFlag ? *handOverFlag : ownFlag;
    uint8_t& kind = paletteKind ? *paletteKind : ownKind;
    uint8_t& inv = inverted ? *inverted : ownInverted;
    uint8_t depth = 255;
    bool hasWindow = false;
    CHandOverPaste::DisplayWindow window;

    CHandOverPaste* paste = InstalledHandOverPaste();
    const bool pasted =
        paste && paste->Paste(owner, flag, *image, record, depth, kind, m_bSharpenDisplay, inv, hasWindow, window);
    if (!pasted) {
        // A handler may have set hasWindow before it failed; clearing it sends the grey picture
        // down the SetDepthFromData branch.
        hasWindow = false;
        image->CreateGrey(8, 200, 200, 255);
    }

    if (hasWindow) {
        m_nLow = Level16(window.low);
        m_nHigh = Level16(window.high);
        m_fGamma = window.gamma;
        if (depth == 10)
            image->Set10Bit();
        else if (depth == 12)
            image->Set12Bit();
        else if (depth == 14)
            image->Set14Bit();
        else if (depth == 16)
            image->Set16Bit();
    } else {
        m_fGamma = 1.0f;
        // The levels pass through 16-bit locals and are stored back after the call, so both
        // members end up within 0 to 65535.
        uint16_t low = uint16_t(Level16(m_nLow));
        uint16_t high = uint16_t(Level16(m_nHigh));
        image->SetDepthFromData(low, high, depth);
        m_nLow = low;
        m_nHigh = high;
    }
    m_nSourceKind = kImportSource;

    if (image->GetBitCount() != 16) {
        RebuildDisplay(kind == 2, true);
    } else {
        m_pDisplay = std::make_unique<CBaseDib>();
        m_pDisplay->CreateDisplayFrom(image, false, m_bShowSaturation != 0, false);
        if (!m_pDisplay->IsEmpty())
            image->MapToDisplay(m_pDisplay.get(), 0, m_nHigh, true, m_fGamma, m_bShowSaturation != 0, false);
    }
    return image->IsEmpty() ? nullptr : &image->GetHandle();
}
