#pragma once
// The spot separations of a lane and the separators of its profile: the
// separators made from the lane's spot ranges, the spot ranges taken back from
// the separators the user edited, and the band positions found again inside
// the spot ranges.
namespace lanix {

class CListSeparation;
class CMwAnalyse;
class CMwLaneParam;

// The list emptied and one separator per spot range of the lane, numbered
// from 1, moved by the lane origin (the image position of the lane
// rectangle's near edge); a spot whose flag is 0 gives a hatched separator
// (a spot without a flag counts as used).
void SeparatorsFromLane(CListSeparation& list, const CMwLaneParam& lane, int origin);

// The lane's spot ranges and flags from the separators, relative to the lane
// origin; a hatched separator gives flag 0. With clampAtOrigin a start before
// the origin becomes 0 and an end before it the start plus the gap.
void SpotLimitsFromSeparators(CListSeparation& list, CMwLaneParam& lane, int origin, bool clampAtOrigin, int gap);

// The current lane's band positions from its spot ranges: the highest profile
// value inside each range (a range whose middle lies beyond the profile gives
// none). Without force nothing changes when the lane already has one band per
// range; a lane without spot ranges loses its bands (the spot separation's
// own peak search, RecomputePeaks).
void UpdateBandPositions(CMwAnalyse& record, bool force);

// The separation threshold shown for a lane that has none stored: 152 on an
// 8-bit scale, shifted up by the grey depth of an image of that full scale
// (2432 for 12 bits, 38912 for 16), so it stays inside the image's scale.
int DefaultSeparationThreshold(int fullScale);

} // namespace lanix
