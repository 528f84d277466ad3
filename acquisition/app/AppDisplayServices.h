#pragma once
// The display mapping's view of the application: the current protocol's
// display choices and the skin colours of the current language.
#include "acquisition/image/DisplayServices.h"

class CAppHome;

class CAppDisplayServices final : public CDisplayServices
{
public:
    explicit CAppDisplayServices(const CAppHome& home) : m_home(home) {}

    bool ShowSaturation() const override;
    int32_t PaletteKind() const override;
    const uint8_t* Palette() const override;
    int32_t DisplayRangePercent() const override;
    uint32_t SkinColour(uint32_t number) const override;

private:
    const CAppHome& m_home;
};
