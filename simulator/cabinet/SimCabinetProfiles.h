// Named set-ups of a simulated cabinet: the controller's firmware, its lens,
// its filter wheel and its lighting board, and the type of the camera that
// sits on it. Tests walk the list to see the program under every cabinet it
// must handle; a profile without a controller leaves the bridge empty.
#pragma once

#include "simulator/cabinet/SimCabinet.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace simcabinet {

class CSimUsbBridge;

struct SCabinetProfile {
    const char* name = "";
    bool controller = true;      // false: nothing behind the bridge
    SFirmware firmware{5, 10, 'a'};
    uint8_t lensCode = 0x87;     // status byte 2: 0x87 motorised zoom (firmware 4 and later), 0x89 a fixed lens
    uint8_t wheelKind = 2;       // status byte 3: 0 no wheel (one slot), 1 four slots, 2 six slots
    uint8_t lightBoard = 6;      // lighting board type 0 (none) to 7
    int cameraType = 12;         // the camera's type (1, 3, 12, 13, ...)
};

// Every profile, the fully equipped darkroom first.
const std::vector<SCabinetProfile>& CabinetProfiles();
// The profile of that name, or null.
const SCabinetProfile* FindCabinetProfile(std::string_view name);
// A cabinet set up as the profile says (null for a profile without controller).
std::shared_ptr<CSimCabinet> MakeCabinet(const SCabinetProfile& profile);
// Attaches the profile's cabinet, if it has one, to the bridge.
void AttachProfile(CSimUsbBridge& bridge, const SCabinetProfile& profile);

} // namespace simcabinet
