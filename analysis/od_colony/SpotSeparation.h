#pragma once
// Spot separation of lane profiles: spot limits around the peaks of a lane,
// the gap between neighbouring spots, and the integration of every spot
// (volume, height, area) inside the lane outline.
#include "analysis/od_colony/OdBlocks.h"

#include <QString>

#include <cstdint>
#include <vector>

class CDib;

namespace lanix {

class CGridModel;
class CMwAnalyse;
class COdAnalyse;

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
// laneLength: the lane rectangle's extent along the lane axis; origin: the
// image column or row of its near edge, where the lane's positions count
// from (without it, the lane's own rectangle's).
void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection, int laneLength,
                       int origin);
void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection, int laneLength);
void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection);
void EnforceGap(const COdSeperationParam& block, CMwAnalyse& analysis);
void RecomputePeaks(CMwAnalyse& analysis, bool force);
// EnforceGap on every lane but the current one, which stays current.
void EnforceGapOtherLanes(const COdSeperationParam& block, CMwAnalyse& analysis);
// RecomputePeaks without force on every lane, each current in turn (the last
// one stays current).
void RecomputePeaksAllLanes(CMwAnalyse& analysis);
int GetGapLimit(CMwAnalyse& analysis);
bool IsGapValid(CMwAnalyse& analysis, int gap);
int GetMinSpotWidth(CMwAnalyse& analysis);

// Copies from the lane named by the block's lane number (nothing when it
// names no lane). ApplyReferenceLane: every lane, the source included, takes
// its threshold and threshold subtraction. ApplyReferenceLane2: every other
// lane takes its reference volume sum and quantity, and all of its own spots
// as references when every spot of the source is one, else the source's
// reference spots that it has. CopyLayoutToAllLanes (nothing when the source
// has no spot limits): every other lane takes its threshold, threshold
// subtraction and reference choice, and, when its box has the source's width
// and height, its spot layout (limits, peaks and used flags; the spot values
// and band values are cleared).
void ApplyReferenceLane(const COdSeperationParam& block, CMwAnalyse& analysis);
void ApplyReferenceLane2(const COdSeperationParam& block, CMwAnalyse& analysis);
void CopyLayoutToAllLanes(const COdSeperationParam& block, CMwAnalyse& analysis);
// Threshold 0 on every lane, each current in turn (the last one stays current).
void ResetThresholds(CMwAnalyse& analysis);

// Volume, height and area of the used spots of the current lane (or of every
// lane, the block's lane number running along) inside each lane's outline;
// every pixel of a lane counts once. Light backgrounds work on an inverted
// copy.
void SeparateLanes(COdSeperationParam& block, CDib& image, CMwAnalyse& analysis, bool allLanes);
// The same inside the lane rectangles of an optical-density analysis: with
// all lanes each rectangle in turn, else the one of the block's lane number;
// that rectangle is the current one afterwards.
void SeparateRects(COdSeperationParam& block, CDib& image, COdAnalyse& analysis, bool allLanes);

// The result grid of the block's table lanes: with one lane in the analysis
// the spot table of the first listed lane, with more the lanes side by side
// (list entries that name no lane are dropped). Columns by the show flags:
// quantity, volume, height, area, MW-RF.
void FillResultTable(COdSeperationParam& block, CGridModel& grid, CMwAnalyse& analysis);
// A quantity or MW-RF cell: "%5.3f" with the user's separators, "%8.0f"
// when that is 9 characters or longer, empty when the value is not above 0.
QString SpotValueText(double value);

} // namespace lanix
