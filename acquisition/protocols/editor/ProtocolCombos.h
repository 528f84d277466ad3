#pragma once
// The mappings between the codes of a protocol's exposure groups and the
// positions of the combo boxes that show them. Positions refer to the item
// order the application's fillers give for this camera and cabinet. A
// select operation that has no position for a code leaves the combo as it
// is; a read operation that has no code for a position leaves the code.

#include <cstdint>

class CButton;
class CComboBox;
struct CExposureSettings;

namespace oz::protocols {

// -1 where the selection stays unchanged.
int SensitivityPosition(int32_t code, bool cameraType12);
// False (code untouched) for a position without a code.
bool SensitivityFromPosition(int position, bool cameraType12, int32_t& code);

struct SLightingCabinet
{
    bool lightingControl = false; // the controller manages the lighting
    bool uvEpi = false;           // UV epi lights
    bool lightTable = false;      // a light table that is not the mouse pad
    bool firmware28x = false;     // controller firmware 2.80 or 2.81
    bool lateFirmware = false;    // later than 2.81e
};
// -1 where the selection stays unchanged; count: the items of the combo.
int LightingPosition(int32_t code, const SLightingCabinet& cabinet, int count);
// What the cabinet in use answers (the other-table setting of the application included).
SLightingCabinet CurrentLightingCabinet();

// The aperture index as shown: with a fixed lens and the current protocol's
// user "Plexa Studio", 4 is shown as 2.
int MappedAperture(int value);

} // namespace oz::protocols

void SelectSensitivityComboItem(int32_t code, CComboBox& combo);
void GetSensitivityFromCombo(int32_t& code, const CComboBox& combo);
void SelectLightingComboItem(int32_t code, CComboBox& combo);
void ToggleExtendedResolution(CExposureSettings& group, CButton& box);
void SelectFilterComboItem(int position, CComboBox& combo, bool fluorescenceOnly);
void SelectMappedComboItem(int value, CComboBox& combo);
