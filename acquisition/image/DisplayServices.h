#pragma once
// What the display mapping needs from the rest of the program: the current
// acquisition protocol's display choices and the skin colours. The
// application installs its own implementation (over the protocol record and
// the colour table); without one the defaults below apply.
#include <cstdint>

class CDisplayServices
{
public:
    virtual ~CDisplayServices() = default;
    // The protocol's show-saturation flag.
    virtual bool ShowSaturation() const { return false; }
    // The protocol's palette kind (0 grey ... 7).
    virtual int32_t PaletteKind() const { return 0; }
    // The protocol's palette: 256 entries of blue, green, red, reserved
    // (1024 bytes), or null for the grey ramp.
    virtual const uint8_t* Palette() const { return nullptr; }
    // The protocol's display-range percent (used as a count of sampled pixels).
    virtual int32_t DisplayRangePercent() const { return 50; }
    // A skin colour as a COLORREF (red in the low byte).
    virtual uint32_t SkinColour(uint32_t number) const;
};

// The installed services (the defaults when none is installed). The caller
// keeps the object alive while it is installed; null restores the defaults.
void InstallDisplayServices(const CDisplayServices* services);
const CDisplayServices& DisplayServices();
