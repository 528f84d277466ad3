#include "analysis/workspace/SeparationActions.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/ProfileSeparation.h"
#include "analysis/od_colony/SpotSeparation.h"

#include <algorithm>
#include <bit>

namespace lanix {

void SeparatorsFromLane(CListSeparation& list, const CMwLaneParam& lane, int origin)
{
    list.separations.clear();
    list.cursor = 0;
    const size_t spots = lane.spotLimits.size() / 2;
    for (size_t i = 0; i < spots; ++i) {
        const int start = int(lane.spotLimits[2 * i]) + origin, end = int(lane.spotLimits[2 * i + 1]) + origin;
        const bool hatched = i < lane.spotFlags.size() && lane.spotFlags[i] == 0;
        list.AddSeparation(start, end, list.GetCount() + 1, hatched);
    }
}

void SpotLimitsFromSeparators(CListSeparation& list, CMwLaneParam& lane, int origin, bool clampAtOrigin, int gap)
{
    lane.ClearBandMarks();
    for (int i = 1; i <= list.GetCount(); ++i) {
        CSeparation* s = nullptr;
        if (!list.GetAt(i, s) || !s)
            continue;
        int start = s->start - origin, end = s->end - origin;
        if (clampAtOrigin) {
            if (start < 0)
                start = 0;
            if (end < 0)
                end = start + gap;
        }
        lane.spotLimits.push_back(uint16_t(std::clamp(start, 0, 0xFFFF)));
        lane.spotLimits.push_back(uint16_t(std::clamp(end, 0, 0xFFFF)));
        lane.spotFlags.push_back(s->hatched ? 0 : 1);
    }
}

void UpdateBandPositions(CMwAnalyse& record, bool force) { RecomputePeaks(record, force); }

int DefaultSeparationThreshold(int fullScale)
{
    const int depth = std::max(8, int(std::bit_width(uint32_t(std::max(fullScale, 1)))));
    return 152 << (std::min(depth, 16) - 8);
}

} // namespace lanix
