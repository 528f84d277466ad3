#pragma once
// Valley-to-valley and linear backgrounds: a baseline along each lane's
// profile axis, subtracted from every pixel of the lane (clamped at 0).
#include "analysis/od_colony/OdBlocks.h"

#include <cstdint>
#include <vector>

class CDibOpen;

namespace lanix {

class CMwAnalyse;
class CMwLaneParam;
class COdAnalyse;

// The line under a lane's mean profile, touching it from below at its
// valleys (the lower hull): the mean of the image's pixels across the area at
// each position along it (rows top .. bottom - 1 when alongY, else columns
// left .. right - 1, as the lane's profile shows them), as positions along
// the lane and grey levels, the first and last position included; empty
// when the area holds no pixel of the image.
std::vector<MwPoint> LaneProfileFloor(const CDibOpen& image, const MwRect& area, bool alongY);

// Baseline values b[0 .. n - 1] of the valley's points (at least two) taken
// relative to offset: each segment is filled with integer interpolation up to
// its end, positions after the last point repeat the last value.
void BuildBaseline(const CNoiseValley& valley, int offset, int n, int32_t* out);

// The pixels of one lane inside area, w x h of them row by row (1: in the
// lane): the polygon of its first border and its reversed second border,
// each point taken relative to the area's top-left corner and held at 0,
// with its outline and the pixels inside it (winding rule). The background
// subtraction and the integration of spots both take the lane from here.
std::vector<uint8_t> LaneMask(const CMwLaneParam& lane, const MwRect& area, int w, int h);

// Subtracts the valley's baseline from the pixels of one lane inside area:
// the lane is the polygon of its first border and its reversed second border
// with its outline, and every one of its pixels is reduced exactly once.
// Sets the applied flag. Horizontal lanes take the baseline along the
// columns, vertical lanes along the rows.
void SubtractLaneBaseline(CDibOpen& pixels, const CMwLaneParam& lane, CNoiseValley& valley, const MwRect& area,
                          bool horizontalLanes);

// The baselines of all lanes of a lane analysis from the method's list
// (method 2 the valley list, otherwise the linear list); lanes whose valley
// has fewer than two points are left alone. A light-background image is
// inverted (with the levels) around the subtraction.
void SubtractBackground(COdNoiseParam& noise, CDib* image, CMwAnalyse& analysis);

// The same for an optical-density analysis: each lane's area is its
// rectangle, selected into the lane frame in turn (a lane without one is
// skipped); the current rectangle is selected again afterwards.
void SubtractBackgroundRects(COdNoiseParam& noise, CDib* image, COdAnalyse& analysis);

} // namespace lanix
