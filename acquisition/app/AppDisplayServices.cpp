/*
 * Answers the display code's questions from the current protocol, fetched again at each call, and
 * falls back to the base class's answer while there is none. Skin colours don't depend on the
 * protocol.
 */
#include "acquisition/app/AppDisplayServices.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/LanguageList.h"

static_assert(sizeof(SPaletteEntry) == 4, "the display reads the palette as 4-byte entries");

bool CAppDisplayServices::ShowSaturation() const
{
    const CAcqProtocol* protocol = m_home.m_pProtocol.get();
    return protocol ? protocol->GetShowSaturation() : CDisplayServices::ShowSaturation();
}

int32_t CAppDisplayServices::PaletteKind() const
{
    const CAcqProtocol* protocol = m_home.m_pProtocol.get();
    return protocol ? protocol->GetPaletteKind() : CDisplayServices::PaletteKind();
}

const uint8_t* CAppDisplayServices::Palette() const
{
    const CAcqProtocol* protocol = m_home.m_pProtocol.get();
    if (!protocol)
        return CDisplayServices::Palette();
    // Hands out the protocol's own storage, not a copy, so the pointer must not be kept beyond the
    // life of that protocol or a change of its palette.
    return reinterpret_cast<const uint8_t*>(protocol->GetPalette()->data());
}

int32_t CAppDisplayServices::DisplayRangePercent() const
{
    const CAcqProtocol* protocol = m_home.m_pProtocol.get();
    return protocol ? protocol->GetAutoRangePercent() : CDisplayServices::DisplayRangePercent();
}

uint32_t CAppDisplayServices::SkinColour(uint32_t number) const
{
    return AppResourceColour(number);
}
