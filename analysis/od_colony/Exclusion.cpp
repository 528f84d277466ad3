#include "analysis/od_colony/Exclusion.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

namespace lanix {

CRgnExclude::CRgnExclude(const POINT* points, int count) : m_points(points, points + std::max(count, 0)) {}

const CRgn& CRgnExclude::Region() const
{
    if (!m_built) {
        // Fewer than three points make no region: such a zone excludes nothing.
        if (m_points.size() >= 3)
            m_region.CreatePolygonRgn(m_points.data(), int(m_points.size()), WINDING);
        m_built = true;
    }
    return m_region;
}

void CRgnExclude::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_points.size());
        for (const POINT& p : m_points)
            ar << int32_t(p.x) << int32_t(p.y);
        return;
    }
    int32_t count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 8);
    m_points.resize(size_t(count));
    for (POINT& p : m_points) {
        int32_t x = 0, y = 0;
        ar >> x >> y;
        p.x = x;
        p.y = y;
    }
    m_region.DeleteObject();
    m_built = false;
}

void CListExclude::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(zones.size());
        for (auto& z : zones)
            z->Serialize(ar);
        return;
    }
    int32_t count = 0;
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), 4);
    for (int32_t i = 0; i < count; ++i) {
        auto zone = std::make_unique<CRgnExclude>();
        zone->Serialize(ar);
        zones.push_back(std::move(zone));
    }
}

bool CListExclude::DeleteAt(int x, int y)
{
    for (auto it = zones.begin(); it != zones.end(); ++it)
        if ((*it)->Region().GetKind() != ERROR && (*it)->Region().PtInRegion(x, y)) {
            zones.erase(it);
            return true;
        }
    return false;
}

void CListExclude::SubtractFrom(CRgn& region) const
{
    for (const auto& z : zones)
        if (z->Region().GetKind() != ERROR)
            region.CombineRgn(&region, &z->Region(), RGN_DIFF);
}

} // namespace lanix
