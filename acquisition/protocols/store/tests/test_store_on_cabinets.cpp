// The store's hardware requirements met or not by the simulated cabinets,
// through the real camera facade over the simulated controller.
#include "StoreTestEnv.h"

#include "acquisition/protocols/editor/tests/SimCabinetEnv.h"
#include "acquisition/protocols/store/PlexaStudioDef.h"

#include <gtest/gtest.h>

TEST(StoreOnSimulatedCabinets, RequirementsFollowTheCabinet)
{
    struct SCase
    {
        const char* profile;
        int light, filter, optics;
        int array, reason; // the first unmet requirement (-1: all met) and its text
    };
    const SCase cases[] = {
        // The full darkroom: a light table, the complete epi module, a motorised lens.
        {"darkroom", 1, 0, 0, -1, 0},
        {"darkroom", 7, 0, 0, -1, 0},
        {"darkroom", 8, 0, 0, 0, 814},  // no UV epi lights on lighting board 6
        {"darkroom", 0, 0, 2, 2, 812},  // no fixed lens
        {"darkroom", 0, 0, 3, -1, 0},
        // Lighting board 5 carries the UV epi lights.
        {"board-5", 8, 0, 0, -1, 0},
        {"board-5", 9, 0, 0, -1, 0},
        // The fixed lens.
        {"fixed-lens", 0, 0, 2, -1, 0},
        {"fixed-lens", 0, 0, 3, 2, 0},
        // Nothing behind the bridge: only what needs nothing.
        {"no-controller", 0, 0, 0, -1, 0},
        {"no-controller", 1, 0, 0, 0, 794},
        {"no-controller", 7, 0, 0, 0, 800},
        {"no-controller", 0, 0, 3, -1, 0},
        {"no-controller", 0, 2, 0, 1, 802},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + std::to_string(c.light) + " " + std::to_string(c.filter) + " " +
                     std::to_string(c.optics));
        const simcabinet::SCabinetProfile* profile = simcabinet::FindCabinetProfile(c.profile);
        ASSERT_NE(profile, nullptr);
        CProfileCabinet cabinet(*profile);
        cabinet.carte->ConnectController();
        cabinet.carte->DetectEpiModule(); // as the program does at start-up
        SDefinitionFixture f;
        f.light = c.light, f.filter = c.filter, f.optics = c.optics;
        CPlexaStudioDef def;
        ReadDefinition(f, def);
        const auto unmet = oz::store::FirstUnmetRequirement(def, *cabinet.carte);
        EXPECT_EQ(unmet.array, c.array);
        EXPECT_EQ(unmet.reasonText, c.reason);
    }
}
