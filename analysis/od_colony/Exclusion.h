#pragma once
// Exclusion zones of the colony analysis: polygons (winding rule) removed
// from the area of analysis before every detection.
#include "platform/gdi/Region.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;

namespace lanix {

class CRgnExclude
{
public:
    CRgnExclude() = default;
    // Copies the points; the region in image pixels follows from them.
    CRgnExclude(const POINT* points, int count);
    // Point count, then x and y of each point as ints; loading replaces the
    // points.
    void Serialize(CArchive& ar);
    const std::vector<POINT>& Points() const { return m_points; }
    // The polygon as a region, made on first use: a zone can span up to the
    // million rows a region may have, and rasterising that belongs to the
    // analysis that uses the zone, not to reading a file of zones.
    const CRgn& Region() const;

private:
    std::vector<POINT> m_points;
    mutable CRgn m_region;
    mutable bool m_built = false;
};

class CListExclude
{
public:
    // Zone count, then the zones; loading appends them in file order. Counts
    // that cannot be in the rest of the file are refused.
    void Serialize(CArchive& ar);
    void Add(std::unique_ptr<CRgnExclude> zone) { zones.push_back(std::move(zone)); }
    // Deletes the first zone (in list order) holding the point; false when none.
    bool DeleteAt(int x, int y);
    void DeleteAll() { zones.clear(); }
    // region = region minus every zone, in list order.
    void SubtractFrom(CRgn& region) const;

    std::vector<std::unique_ptr<CRgnExclude>> zones;
};

} // namespace lanix
