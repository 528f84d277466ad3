#pragma once
// Spot separation of lane profiles: spot limits around the peaks of a lane,
// the gap between neighbouring spots, and the integration of every spot
// (volume, height, area) inside the lane outline.
#include "analysis/od_colony/OdBlocks.h"

#include <cstdint>
#include <vector>

class CDib;

namespace lanix {

class CMwAnalyse;

// The searches over a profile; deeper means smaller on a dark background and
// greater on a light one. Ranges are cut to the profile.
struct ProfileSearch
{
    const std::vector<uint32_t>& P;
    bool light;
    int n() const { return int(P.size()); }
    bool Deeper(uint32_t a, uint32_t b) const { return light ? a > b : a < b; }
    int ExtremeBetween(int start, int end) const;
    int FindTurnForward(int start, int end) const;
    int FindTurnBackward(int low, int high) const;
    int ExtremeIndex(int a, int b, bool fromStart) const;
    int PeakBetween(int a, int b) const;
    int FitFlankEdge(int s, int e, bool atStart) const;
    void TrimFlanks(int& s, int p, int& e) const;
};

// Spot limits and used flags of the current lane from its peaks and profile.
// laneLength: the lane rectangle's extent along the lane axis.
void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection, int laneLength);
void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection);
void EnforceGap(const COdSeperationParam& block, CMwAnalyse& analysis);
void RecomputePeaks(CMwAnalyse& analysis, bool force);
int GetGapLimit(CMwAnalyse& analysis);
bool IsGapValid(CMwAnalyse& analysis, int gap);
int GetMinSpotWidth(CMwAnalyse& analysis);

// Volume, height and area of the used spots of the current lane (or of every
// lane, the block's lane number running along) inside each lane's outline;
// every pixel of a lane counts once. Light backgrounds work on an inverted
// copy.
void SeparateLanes(COdSeperationParam& block, CDib& image, CMwAnalyse& analysis, bool allLanes);

} // namespace lanix
