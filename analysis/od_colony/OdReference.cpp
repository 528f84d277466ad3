// Quantities of spots by proportion to reference spots of known quantity.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/OdBlocks.h"

#include <cstdint>

namespace lanix {

namespace {

// Sum of the volumes of the chosen spots that exist and are in use.
uint64_t ReferenceSum(const CMwLaneParam& lane, const std::vector<uint16_t>& spots)
{
    // An index past the end of the volumes or flags, or one of a spot that is switched off, adds
    // nothing. An index listed twice counts twice.
    uint64_t sum = 0;
    for (uint16_t c : spots)
        if (c < lane.spotVolumes.size() && c < lane.spotFlags.size() && lane.spotFlags[c])
            sum += lane.spotVolumes[c];
    return sum;
}

// Shares the quantity out by volume: with quantity 50 and sum 200, a spot of volume 100 gets 25.
// Entries are appended, so they match the spot indices only when the list was empty before. The
// sum must not be 0.
void AppendQuantities(CMwLaneParam& target, double quantity, uint64_t sum)
{
    for (size_t i = 0; i < target.spotVolumes.size(); ++i) {
        // An unused spot still gets an entry, -1, which keeps the later entries in step with their
        // spots.
        if (i < target.spotFlags.size() && target.spotFlags[i])
            target.spotQuantities.push_back(quantity * (double(target.spotVolumes[i]) / double(sum)));
        else
            target.spotQuantities.push_back(-1.0);
    }
}

} // namespace

// Returns 0 once quantities were appended and 1 when none could be computed; the lane's quantities
// are then untouched.
int COdReferenceParam::ComputeLaneValues(CMwAnalyse& analysis)
{
    CMwLaneParam* lane = analysis.current;
    if (!lane)
        return 1;
    switch (mode) {
    case 1: {
        CMwLaneParam* ref = analysis.Lane(referenceLane);
        if (!ref || ref->referenceSpots.empty() || !(ref->referenceQuantity > 0.0))
            return 1;
        const uint64_t sum = ReferenceSum(*ref, ref->referenceSpots);
        ref->referenceVolume = int32_t(uint32_t(sum));
        if (sum == 0)
            return 1;
        AppendQuantities(*lane, ref->referenceQuantity, sum);
        return 0;
    }
    case 2:
    case 4: {
        const auto& spots = mode == 2 ? lane->referenceSpots : lane->selectedBands;
        const double q = lane->referenceQuantity;
        // Mode 2 refuses only a quantity of 0, mode 4 anything not above 0.
        if (spots.empty() || (mode == 2 ? q == 0.0 : !(q > 0.0)))
            return 1;
        const uint64_t sum = ReferenceSum(*lane, spots);
        lane->referenceVolume = int32_t(uint32_t(sum));
        if (sum == 0)
            return 1;
        AppendQuantities(*lane, q, sum);
        return 0;
    }
    default:
        return 1;
    }
}

namespace {

int MostReferences(CMwAnalyse& analysis, int count)
{
    // The search moves the analysis' current lane, so it is put back at the end.
    CMwLaneParam* const saved = analysis.current;
    int best = 1;
    size_t most = 0;
    for (int n = 1; n <= count; ++n) {
        if (!analysis.SelectLane(n))
            continue;
        // On a tie the lowest lane number wins; lane 1 is the answer when no lane has references.
        if (analysis.current->referenceSpots.size() > most) {
            most = analysis.current->referenceSpots.size();
            best = n;
        }
    }
    analysis.current = saved;
    return best;
}

} // namespace

int COdReferenceParam::GetLaneWithMostReferences(CMwAnalyse& analysis)
{
    return MostReferences(analysis, int(analysis.lanes.size()));
}

int COdReferenceParam::GetLaneWithMostReferencesOfFrame(CMwAnalyse& analysis)
{
    return MostReferences(analysis, analysis.frame.laneCount);
}

void COdReferenceParam::SetQuantityForAllLanes(CMwAnalyse& analysis, double quantity)
{
    for (auto& lane : analysis.lanes)
        lane->referenceQuantity = quantity;
}

} // namespace lanix
