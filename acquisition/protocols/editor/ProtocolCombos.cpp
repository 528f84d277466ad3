#include "acquisition/protocols/editor/ProtocolCombos.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/hardware/CabinetAccess.h"
#include "acquisition/protocols/editor/ProtocolHome.h"
#include "platform/ui/Controls.h"

namespace oz::protocols {

int SensitivityPosition(int32_t code, bool cameraType12)
{
    switch (code) {
    case 0: return 0;
    case 1: return cameraType12 ? 1 : 0;
    case 2: return cameraType12 ? 2 : 1;
    case 3: return cameraType12 ? 3 : 1;
    case 5: return cameraType12 ? 4 : 2;
    case 6: return cameraType12 ? 5 : -1;
    default: return -1;
    }
}

bool SensitivityFromPosition(int position, bool cameraType12, int32_t& code)
{
    static constexpr int32_t kType12[] = {0, 1, 2, 3, 5, 6};
    static constexpr int32_t kOther[] = {0, 3, 5};
    if (cameraType12) {
        if (position < 0 || position >= 6)
            return false;
        code = kType12[position];
        return true;
    }
    if (position < 0 || position >= 3)
        return false;
    code = kOther[position];
    return true;
}

int LightingPosition(int32_t code, const SLightingCabinet& c, int count)
{
    const bool L = c.lightingControl;
    const bool E = c.uvEpi;
    const int T = c.lightTable ? 1 : 0;
    if (code > 6 && !L && code != 9 && code != 10 && code != 11)
        code = 6;
    switch (code) {
    case 0: return 0;
    case 1:
    case 12:
    case 13: return (c.firmware28x && !c.lateFirmware) ? 2 : 3;
    case 2: return 1;
    case 3: return 2;
    case 4:
        if (L)
            return E ? 3 + T : 0;
        return E ? 5 : 0;
    case 5:
        if (L)
            return E ? 4 + T : 0;
        return E ? 4 : 0;
    case 6: return E ? 5 + T : 3 + T;
    case 7: return E ? 6 + T : 4 + T;
    case 8: return E ? 7 + T : 5 + T;
    case 9: return E ? 6 : 4;
    case 10: return (!L && E) ? 3 : count - 1;
    case 11:
        if (L)
            return -1;
        return E ? 7 : 5;
    default: return -1;
    }
}

SLightingCabinet CurrentLightingCabinet()
{
    CCabinetAccess& cab = ProtocolCabinet();
    SLightingCabinet c;
    c.lightingControl = cab.HasLightingControl();
    c.uvEpi = cab.HasUvEpiLights();
    const CAppHome* home = ProtocolHome();
    const int otherTable = home ? home->m_nOtherTableKind : 0;
    c.lightTable = cab.GetLightTableType() != 0 && otherTable != 1;
    c.firmware28x = cab.IsControllerFirmware28x();
    c.lateFirmware = cab.IsLateControllerFirmware();
    return c;
}

int MappedAperture(int value)
{
    if (value != 4 || !ProtocolCabinet().HasFixedLens())
        return value;
    const CAppHome* home = ProtocolHome();
    if (home && home->m_pProtocol && home->m_pProtocol->GetUserName() == QStringLiteral("Plexa Studio"))
        return 2;
    return value;
}

} // namespace oz::protocols

using oz::protocols::ProtocolCabinet;
using oz::protocols::ProtocolHome;

void SelectSensitivityComboItem(int32_t code, CComboBox& combo)
{
    const int position = oz::protocols::SensitivityPosition(code, ProtocolCabinet().IsCameraType12());
    if (position >= 0)
        combo.SetCurSel(position);
}

void GetSensitivityFromCombo(int32_t& code, const CComboBox& combo)
{
    oz::protocols::SensitivityFromPosition(combo.GetCurSel(), ProtocolCabinet().IsCameraType12(), code);
}

void SelectLightingComboItem(int32_t code, CComboBox& combo)
{
    const int position =
        oz::protocols::LightingPosition(code, oz::protocols::CurrentLightingCabinet(), combo.GetCount());
    if (position >= 0)
        combo.SetCurSel(position);
}

void ToggleExtendedResolution(CExposureSettings& group, CButton& box)
{
    group.extendedResolution = !group.extendedResolution;
    box.SetCheck(group.extendedResolution ? BST_CHECKED : BST_UNCHECKED);
}

void SelectFilterComboItem(int position, CComboBox& combo, bool fluorescenceOnly)
{
    const CAppHome* home = ProtocolHome();
    if (!home)
        return;
    combo.SetCurSel(home->m_filters.MapWheelPosition(position, fluorescenceOnly));
}

void SelectMappedComboItem(int value, CComboBox& combo)
{
    combo.SetCurSel(oz::protocols::MappedAperture(value));
}
