#pragma once
// Colony records and the detection of one colour class: regions of a plate
// image whose values lie in an intensity window, labelled 4-connected,
// measured, and kept as colonies when plausible and centred inside the area of
// analysis.
#include "analysis/tools/AnalysisArchive.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class CArchive;
class CDib;
class CRgn;

namespace lanix {

// Measurements of one region.
struct ColonyStats
{
    int32_t centreX = 0;
    int32_t centreY = 0;
    uint32_t maximum = 0;
    uint32_t volume = 0;
    uint32_t area = 0;
    uint32_t perimeter = 0;
    double compacity = 0.0;
    double eccentricity = 0.0;
    double weightedX = 0.0;
    double weightedY = 0.0;
};

class CColonie
{
public:
    CColonie() = default;
    explicit CColonie(const ColonyStats& stats);

    int32_t number = 0;
    int32_t centreX = 0;
    int32_t centreY = 0;
    uint32_t maximum = 0;
    uint32_t volume = 0;
    uint32_t area = 0;
    uint32_t perimeter = 0;
    double compacity = 0.0;
    double eccentricity = 0.0;
    int32_t kept = 1;
    // Point pairs, each pair one horizontal segment of a row.
    std::vector<MwPoint> contour;
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The pixels its area counts, as runs of a row: y, first x, last x for
    // each run. Made by the detection, not stored with the record.
    std::vector<int32_t> runs;

    // The colony record of a parameter block of the version (1: the maximum
    // as one byte).
    void SerializeWithVersion(CArchive& ar, int version);
    // Whether a point is this colony's centre as a click or a remembered
    // centre finds it: within 4 pixels each way.
    bool IsNearCentre(int64_t x, int64_t y) const
    {
        return std::abs(centreX - x) < 5 && std::abs(centreY - y) < 5;
    }
};

struct ColonySummary
{
    int32_t count = 0;
    uint32_t minMaximum = 0, maxMaximum = 0;
    uint32_t minVolume = 0, maxVolume = 0;
    uint32_t minArea = 0, maxArea = 0;
    uint32_t minPerimeter = 0, maxPerimeter = 0;
    double minCompacity = 0.0, maxCompacity = 0.0;
    double minEccentricity = 0.0, maxEccentricity = 0.0;
    // The sums over the colonies of a large plate pass 32 bits.
    uint64_t sumVolume = 0, sumArea = 0;

    // Version 1 stores the range of the maximum as single bytes. The sums
    // are stored as 32-bit ints, the largest such int when they are larger.
    void SerializeWithVersion(CArchive& ar, int version);
};

// Filter limits: the summary layout; volume, area, perimeter, compacity and
// eccentricity ranges are applied.
ColonySummary DefaultFilterLimits();

class CListColonie
{
public:
    explicit CListColonie(uint8_t classTag = 0) : classTag(classTag) {}

    // Number = count + 1; the colony goes into the all summary, which is then
    // copied over the kept summary.
    void AppendColony(std::unique_ptr<CColonie> colony);
    // Empties the list and both summaries.
    void RemoveAll();
    static void AddToSummary(ColonySummary& summary, const CColonie& colony);
    // Takes a colony out of a summary: when none of its six measurements is
    // a minimum or maximum of the summary, the count and both sums shrink
    // (all three 0 when the count is 0 already); otherwise the summary is
    // rebuilt over the kept colonies of the list.
    void RemoveFromSummary(ColonySummary& summary, const CColonie& colony) const;
    // The first colony, in list order, less than 5 pixels from the point in
    // x and in y; null when none is.
    CColonie* FindNear(int x, int y) const;
    // Keeps the colonies within the limits (inclusive; the ratios compared as
    // truncated thousandths), numbers the kept ones from 1 and rebuilds the
    // kept summary; rejected colonies keep their numbers.
    void ApplyFilter(const ColonySummary& limits);
    static bool WithinLimits(const CColonie& colony, const ColonySummary& limits);
    int GetCount() const { return int(colonies.size()); }
    // The list record: class tag, both summaries, the colonies. Loading
    // appends the colonies and overwrites the summaries, except a sum that
    // the record could not hold, which is summed again over the colonies; a
    // count that cannot be in the rest of the file is refused
    // (CArchiveException).
    void SerializeWithVersion(CArchive& ar, int version);

    uint8_t classTag = 0;
    std::vector<std::unique_ptr<CColonie>> colonies;
    ColonySummary all;
    ColonySummary kept;
};

// The default windows of the two classes for an image of the full scale:
// green 100 .. 120, red 150 .. 175, shifted left by 2, 4, 6 or 8 bits for
// full scales 1023, 4095, 16383 and 65535.
struct ColonyWindows
{
    int32_t greenLow = 100, greenHigh = 120, redLow = 150, redHigh = 175;
};
ColonyWindows DefaultColonyWindows(int fullScale);

// Point arrays of the colony records: the archive's count form, then x and y
// of each point as ints.
void SerializeCountPointArray(CArchive& ar, std::vector<MwPoint>& points);

// A ratio rounded to three decimals (the ceiling on a tie).
double RoundTo3Decimals(double value);

// Detects the colonies of one class (values low <= v <= high, compared
// unsigned, the window truncated to integers) among the pixels of the region
// given (the area of analysis minus the exclusion zones): a pixel outside it
// belongs to no colony. They are appended to the list in the raster order of
// their first pixel. Regions touching the image border lose their border
// pixels; a region is a colony when its perimeter and area exceed 4, both
// ratios are positive and its centre of gravity lies in the region. A region
// of any size is filled as a whole. False when the image's pixels cannot be
// had.
bool DetectColonies(CDib& image, CListColonie& list, double low, double high, const CRgn& region);

} // namespace lanix
