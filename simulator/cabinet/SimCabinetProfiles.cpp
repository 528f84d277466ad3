/*
 * Builds a list of cabinet set-ups once and turns an entry into a live simulated cabinet. An entry
 * starts from the defaults of SCabinetProfile and changes the one or two fields it is about.
 * Lookups hand out pointers into that shared list. MakeCabinet writes the profile's lens, wheel
 * and light board into the status block of a new cabinet, and AttachProfile gives that cabinet to
 * a bridge.
 */
#include "simulator/cabinet/SimCabinetProfiles.h"

#include "simulator/cabinet/SimUsbBridge.h"

#include <utility>

namespace simcabinet {

namespace {

// The profile keeps the pointer, not a copy of the text, so the name must outlive the list; the
// callers here pass string literals.
SCabinetProfile Named(const char* name)
{
    SCabinetProfile p;
    p.name = name;
    return p;
}

SCabinetProfile Board(const char* name, uint8_t type)
{
    SCabinetProfile p = Named(name);
    p.lightBoard = type;
    return p;
}

std::vector<SCabinetProfile> BuildProfiles()
{
    std::vector<SCabinetProfile> list;
    list.push_back(Named("darkroom"));
    SCabinetProfile none = Named("no-controller");
    none.controller = false;
    list.push_back(none);
    const char* boards[] = {"board-0", "board-1", "board-2", "board-3", "board-4", "board-5", "board-6", "board-7"};
    // The array index is the board type, so the names must stay in order.
    for (uint8_t type = 0; type < 8; ++type)
        list.push_back(Board(boards[type], type));
    SCabinetProfile oneSlot = Named("slots-1");
    oneSlot.wheelKind = 0;
    list.push_back(oneSlot);
    SCabinetProfile fourSlots = Named("slots-4");
    fourSlots.wheelKind = 1;
    list.push_back(fourSlots);
    SCabinetProfile sixSlots = Named("slots-6");
    sixSlots.wheelKind = 2;
    list.push_back(sixSlots);
    const std::pair<const char*, int> cameras[] = {{"camera-1", 1}, {"camera-12", 12}, {"camera-13", 13}};
    for (const auto& [name, type] : cameras) {
        SCabinetProfile p = Named(name);
        p.cameraType = type;
        list.push_back(p);
    }
    // Firmware 4 with the fixed lens of optics kind 9: the controller lets
    // the acquisition bar move the focus and the zoom and set the white light.
    SCabinetProfile lens = Named("fixed-lens");
    lens.firmware = SFirmware{4, 0, 'a'};
    lens.lensCode = 0x89;
    list.push_back(lens);
    return list;
}

} // namespace

const std::vector<SCabinetProfile>& CabinetProfiles()
{
    // Built on the first call and not changed afterwards, so references and the pointers from
    // FindCabinetProfile stay valid while the program runs.
    static const std::vector<SCabinetProfile> list = BuildProfiles();
    return list;
}

const SCabinetProfile* FindCabinetProfile(std::string_view name)
{
    for (const SCabinetProfile& p : CabinetProfiles())
        if (name == p.name)
            return &p;
    return nullptr;
}

std::shared_ptr<CSimCabinet> MakeCabinet(const SCabinetProfile& profile)
{
    // AttachProfile relies on this null to leave the bridge without a cabinet.
    if (!profile.controller)
        return nullptr;
    auto cabinet = std::make_shared<CSimCabinet>(profile.firmware);
    // The camera type has no place in the cabinet; a caller that needs it reads it from the
    // profile.
    cabinet->status[2] = profile.lensCode;
    cabinet->status[3] = profile.wheelKind;
    cabinet->status[4] = profile.lightBoard;  // where firmware 3 and 4 report it
    cabinet->status[11] = profile.lightBoard; // where later firmware reports it
    return cabinet;
}

void AttachProfile(CSimUsbBridge& bridge, const SCabinetProfile& profile)
{
    if (auto cabinet = MakeCabinet(profile))
        bridge.Attach(std::move(cabinet));
}

} // namespace simcabinet
