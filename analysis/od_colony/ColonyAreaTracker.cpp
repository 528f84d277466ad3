#include "analysis/od_colony/ColonyAreaTracker.h"

#include "analysis/tools/AnalysisArchive.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/gdi/Region.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNCREATE(CKDColonyRectTracker, CKDRectTracker)

namespace {

void IoPoint(CArchive& ar, POINT& p)
{
    int32_t x = p.x, y = p.y;
    ArchiveValue(ar, x);
    ArchiveValue(ar, y);
    p.x = x;
    p.y = y;
}

} // namespace

void CKDColonyRectTracker::SerializeFields(CArchive& ar, bool stopOnOtherVersion)
{
    int32_t version = 1;
    ArchiveValue(ar, version);
    if (ar.IsLoading() && stopOnOtherVersion && version != 1)
        return;
    int32_t count = int32_t(polygon.size());
    ArchiveValue(ar, count);
    if (ar.IsLoading()) {
        if (count < 0)
            throw CArchiveException(CArchiveException::badIndex);
        ar.CheckCount(uint64_t(count), 8);
    }
    ArchiveValue(ar, shape);
    ArchiveValue(ar, buttonDown);
    ArchiveValue(ar, drawing);
    IoPoint(ar, rubber);
    int32_t b[4] = {polygonBounds.left, polygonBounds.top, polygonBounds.right, polygonBounds.bottom};
    for (int32_t& v : b)
        ArchiveValue(ar, v);
    polygonBounds = {b[0], b[1], b[2], b[3]};
    ArchiveValue(ar, square);
    if (ar.IsStoring()) {
        ar.WriteCount(uint32_t(vertices.size()));
        for (POINT& p : vertices)
            IoPoint(ar, p);
        for (POINT& p : polygon)
            IoPoint(ar, p);
        return;
    }
    vertices.assign(ar.ReadCount(8), POINT{0, 0});
    for (POINT& p : vertices)
        IoPoint(ar, p);
    ar.CheckCount(uint64_t(count), 8);
    polygon.assign(size_t(count), POINT{0, 0});
    for (POINT& p : polygon)
        IoPoint(ar, p);
}

void CKDColonyRectTracker::Serialize(CArchive& ar)
{
    CKDRectTracker::Serialize(ar);
    SerializeFields(ar, false);
    if (ar.IsLoading()) {
        m_offsetX = m_offsetY = 0;
        UpdateHandles();
    }
}

void CKDColonyRectTracker::SerializeOld(CArchive& ar)
{
    int32_t w = m_boundsWidth, h = m_boundsHeight;
    int32_t r[4] = {m_rect.left, m_rect.top, m_rect.right, m_rect.bottom};
    ArchiveValue(ar, w);
    ArchiveValue(ar, h);
    for (int32_t& v : r)
        ArchiveValue(ar, v);
    if (ar.IsLoading()) {
        SetBounds(w, h);
        // The rectangle lies in the image it was drawn on; one outside (its
        // width or height then perhaps beyond an int) is a damaged record.
        const auto inside = [](int32_t v, int limit) { return v >= 0 && v <= limit; };
        if (!inside(r[0], m_boundsWidth) || !inside(r[2], m_boundsWidth) || !inside(r[1], m_boundsHeight) ||
            !inside(r[3], m_boundsHeight))
            throw CArchiveException(CArchiveException::badIndex);
        m_rect = CRect(r[0], r[1], r[2], r[3]);
    }
    SerializeFields(ar, true);
}

void CKDColonyRectTracker::StartPolygon()
{
    drawing = 1;
    vertices.clear();
    polygon.clear();
}

bool CKDColonyRectTracker::ClosePolygon(bool accept)
{
    if (shape != Polygon)
        return false;
    drawing = 0;
    if (accept && vertices.size() >= 3) {
        polygon = std::move(vertices);
        vertices.clear();
        RECT b{polygon[0].x, polygon[0].y, polygon[0].x, polygon[0].y};
        for (const POINT& p : polygon) {
            b.left = std::min(b.left, p.x);
            b.top = std::min(b.top, p.y);
            b.right = std::max(b.right, p.x);
            b.bottom = std::max(b.bottom, p.y);
        }
        polygonBounds = b;
        return true;
    }
    vertices.clear();
    return false;
}

bool CKDColonyRectTracker::OnLButtonDown(CWnd* window, int x, int y)
{
    buttonDown = 1;
    if (shape != Polygon)
        return BeginDrag(window, x, y) != FALSE;
    if (!drawing)
        return false;
    rubber = {x, y};
    vertices.push_back({x, y});
    return true;
}

bool CKDColonyRectTracker::OnMouseMove(CWnd* window, int x, int y)
{
    if (shape != Polygon)
        return Track(window, x, y, square != 0) != FALSE;
    if (!drawing || x > m_boundsWidth || y > m_boundsHeight)
        return false;
    rubber = {x, y};
    return true;
}

void CKDColonyRectTracker::OnLButtonUp(CWnd* window, int x, int y)
{
    buttonDown = 0;
    if (shape != Polygon)
        EndDrag(window, x, y);
}

void CKDColonyRectTracker::ApplySquare()
{
    SetSquareRect(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom, square != 0);
}

void CKDColonyRectTracker::GetBoundingRect(RECT& rect) const
{
    CKDRectTracker::GetBoundingRect(rect);
    if (shape != Polygon)
        return;
    rect.left = std::min(rect.left, polygonBounds.left);
    rect.top = std::min(rect.top, polygonBounds.top);
    rect.right = std::max(rect.right, polygonBounds.right);
    rect.bottom = std::max(rect.bottom, polygonBounds.bottom);
}

bool CKDColonyRectTracker::CreateRegion(CRgn& region) const
{
    region.DeleteObject();
    switch (shape) {
    case Ellipse:
        return region.CreateEllipticRgn(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom) != FALSE;
    case Rectangle:
        return region.CreateRectRgn(m_rect.left, m_rect.top, m_rect.right, m_rect.bottom) != FALSE;
    default:
        if (polygon.empty())
            return false;
        if (!region.CreatePolygonRgn(polygon.data(), int(polygon.size()), WINDING))
            region.CreateRectRgn(0, 0, 0, 0); // fewer than three points: an empty area
        return true;
    }
}

void CKDColonyRectTracker::Reset(uint8_t newShape, bool squareOn, const RECT& rect)
{
    shape = newShape;
    square = squareOn ? 1 : 0;
    m_offsetX = m_offsetY = 0;
    SetSquareRect(rect.left, rect.top, rect.right, rect.bottom, squareOn);
    UpdateHandles();
}

} // namespace lanix
