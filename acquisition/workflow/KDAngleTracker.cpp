/*
 * Turns mouse positions into a rotation angle and draws that angle as a tilted line with two
 * handles. HitTest names the part under the pointer, OnLButtonDown keeps that code for the drag,
 * and OnMouseMove then moves the centre or measures the angle and notifies the window. Stored
 * points are in image pixels, while Draw works out its own in view coordinates from the stored
 * angle. Set the centre and the bounds before SetAngle, since neither Init nor SetBounds
 * recomputes the line.
 */
#include "acquisition/workflow/KDAngleTracker.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNCREATE(CKDAngleTracker, CObject)

namespace {

// The angle factors as the tracker has always used them.
constexpr double kTwoPi = 6.28318;
// LineThrough converts with the same kTwoPi, so the two directions cancel out and the rounded
// constant adds no drift between an angle and its points.
constexpr double kDegreesPerRadian = 360.0 / kTwoPi;

int Trunc(double v)
{
    // Converting a double that is not finite or does not fit an int is undefined, so the first
    // becomes 0 and the second the nearest limit.
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A colour of the program's colour table; a missing table answers 0.
COLORREF ColourOf(uint32_t number, COLORREF fallback)
{
    const COLORREF c = oz::toolkit::SkinColour(number);
    return c != 0 ? c : fallback;
}

// The 64-bit parameters keep the difference of two far apart int coordinates from overflowing; a
// distance of exactly d still counts as near.
bool Near(int64_t a, int64_t b, int64_t d) { return a - b <= d && b - a <= d; }

// A point at a radius along an angle, for one reference axis: the end
// formula, or the start formula when reversed.
CPoint Along(double radians, bool horizontal, int radius, CPoint c, bool reversed)
{
    // The offset is truncated before the sign is applied, so the start and end points mirror each
    // other exactly about the centre.
    const int s = reversed ? -1 : 1;
    if (horizontal)
        return CPoint(c.x + s * Trunc(radius * std::cos(radians)), c.y - s * Trunc(radius * std::sin(radians)));
    return CPoint(c.x + s * Trunc(radius * std::sin(radians)), c.y + s * Trunc(radius * std::cos(radians)));
}

// A small arrowhead of two 5-pixel strokes at p, pointing along (ux, uy).
void ArrowheadAt(CDC* dc, CPoint p, double ux, double uy)
{
    // Backward and sideways parts are equal, so each stroke lies at 45 degrees and is 5 long
    // before truncation. Pointing up, (0, -1), the strokes end at (-3, 3) and (3, 3) from p.
    const double k = 5.0 / std::sqrt(2.0);
    for (int side : {-1, 1}) {
        dc->MoveTo(p.x, p.y);
        dc->LineTo(p.x + Trunc(k * (-ux + side * -uy)), p.y + Trunc(k * (-uy + side * ux)));
    }
}

} // namespace

CKDAngleTracker::CKDAngleTracker()
{
    m_linePen.CreatePen(PS_SOLID, 1, ColourOf(DEF_COL_PEN_ROTANGLE, RGB(50, 255, 50)));
    m_referencePen.CreatePen(PS_SOLID, 2, ColourOf(DEF_COL_PEN_REFANGLE, RGB(255, 50, 50)));
    m_arcPen.CreatePen(PS_SOLID, 1, ColourOf(DEF_COL_PEN_VISUANGLE, RGB(50, 255, 50)));
}

CKDAngleTracker::~CKDAngleTracker() = default;

void CKDAngleTracker::Init(int x, int y)
{
    m_centre = CPoint(x, y);
    m_start = m_centre;
    m_end = CPoint(0, 0);
}

void CKDAngleTracker::SetBounds(int left, int top, int right, int bottom)
{
    m_bounds = CRect(left, top, right, bottom);
}

CRect CKDAngleTracker::GetRect(CPoint* pCentre) const
{
    if (pCentre)
        *pCentre = m_centre;
    return m_bounds;
}

void CKDAngleTracker::SetAngle(double degrees)
{
    // An equal angle returns without recomputing the ends and handles. The limit is applied in
    // ComputeAngle, not to an angle set directly.
    if (degrees == m_angle)
        return;
    m_angle = degrees;
    ComputeEndPoints();
}

void CKDAngleTracker::SetHorizontalReference(bool horizontal)
{
    m_horizontalReference = horizontal ? 1 : 0;
    ComputeAngle();
}

void CKDAngleTracker::ComputeAngle(int x, int y)
{
    // Measured against |dx| or |dy| and negated on the far side, so both halves of a line give one
    // angle. With centre (100, 100) and the horizontal axis, (200, 90) and (0, 110) both give
    // about 5.7 degrees. A point with no distance along the reference axis gives 0.
    const double dx = double(x) - m_centre.x, dy = double(y) - m_centre.y;
    double angle = 0.0;
    if (m_horizontalReference && dx != 0) {
        angle = -std::atan2(dy, std::abs(dx)) * kDegreesPerRadian;
        if (x < m_centre.x)
            angle = -angle;
    } else if (dy != 0) {
        angle = std::atan2(dx, std::abs(dy)) * kDegreesPerRadian;
        if (y < m_centre.y)
            angle = -angle;
    }
    m_angle = angle;
    // Clamping moves the angle off the measured point, so the ends and handles are rebuilt to
    // match the limit.
    if (m_angle > m_limit || m_angle < -m_limit) {
        m_angle = m_angle > m_limit ? m_limit : -m_limit;
        ComputeEndPoints();
    }
}

void CKDAngleTracker::LineThrough(double angle, bool horizontal, const RECT& bounds, CPoint c, CPoint& start,
                                  CPoint& end, CPoint& handleA, CPoint& handleB)
{
    const double t = angle * kTwoPi / 360.0;
    const int64_t w = int64_t(bounds.right) - bounds.left, h = int64_t(bounds.bottom) - bounds.top;
    // The radius is the diagonal of the bounds, so the line reaches their edge from any centre
    // inside. Bounds of 800 x 600 give radius 1000 and handles 125 from the centre; empty bounds
    // fall back to 100 for both.
    int radius = Trunc(std::sqrt(double(w) * double(w) + double(h) * double(h)));
    if (radius == 0)
        radius = 100;
    const int64_t w8 = w / 8, h8 = h / 8;
    int handle = Trunc(std::sqrt(double(w8) * double(w8) + double(h8) * double(h8)));
    if (handle == 0)
        handle = 100;
    end = Along(t, horizontal, radius, c, false);
    start = Along(t, horizontal, radius, c, true);
    handleB = Along(t, horizontal, handle, c, false);
    handleA = Along(t, horizontal, handle, c, true);
}

void CKDAngleTracker::ComputeEndPoints()
{
    LineThrough(m_angle, m_horizontalReference != 0, m_bounds, m_centre, m_start, m_end, m_handleA, m_handleB);
}

int CKDAngleTracker::HitTest(int x, int y) const
{
    // Five screen pixels in image pixels: at scale 2 the handles react within 10. The order
    // decides overlaps: the bands cross at the centre, and near angle 0 the handles lie on one of
    // them, so both are tested before the bands.
    const int s = Trunc(m_scale * 5.0);
    if (Near(x, m_centre.x, 10) && Near(y, m_centre.y, 10))
        return kHitCentre;
    if (Near(x, m_handleA.x, s) && Near(y, m_handleA.y, s))
        return kHitHandleA;
    if (Near(x, m_handleB.x, s) && Near(y, m_handleB.y, s))
        return kHitHandleB;
    if (Near(x, m_centre.x, 10) && y >= m_bounds.top && y <= m_bounds.bottom)
        return kHitCentreX;
    if (Near(y, m_centre.y, 10) && x >= m_bounds.left && x <= m_bounds.right)
        return kHitCentreY;
    return kHitNothing;
}

void CKDAngleTracker::SetCursorFor(int hit)
{
    if (hit == kHitNothing)
        return;
    if (!m_cursorAll) {
        m_cursorAll = LoadStandardCursor(IDC_SIZEALL);
        m_cursorWE = LoadStandardCursor(IDC_SIZEWE);
        m_cursorNS = LoadStandardCursor(IDC_SIZENS);
    }
    CWnd::SetCursor(hit == kHitCentreX ? m_cursorWE : hit == kHitCentreY ? m_cursorNS : m_cursorAll);
}

void CKDAngleTracker::Notify()
{
    if (m_pNotify)
        m_pNotify->SendMessage(WM_SHOWWINDOW, 0, 0);
}

int CKDAngleTracker::OnLButtonDown(CWnd* pWnd, int x, int y)
{
    m_dragCode = uint8_t(HitTest(x, y));
    if (m_dragCode == kHitNothing)
        return 0;
    m_dragging = 1;
    switch (m_dragCode) {
    case kHitCentre: m_centre = CPoint(x, y); break;
    case kHitCentreY: m_centre.y = y; break;
    case kHitCentreX: m_centre.x = x; break;
    default: break;
    }
    // The codes up to kHitCentreX are the centre drags and the higher ones the handles;
    // renumbering them breaks this test.
    if (m_dragCode <= kHitCentreX) {
        m_end = CPoint(x, y);
    } else {
        ComputeAngle(x, y);
        Notify();
    }
    if (pWnd && !CWnd::GetCapture())
        pWnd->SetCapture();
    return 1;
}

int CKDAngleTracker::OnMouseMove(CWnd* pWnd, int x, int y)
{
    (void)pWnd;
    SetCursorFor(HitTest(x, y));
    if (!m_dragging)
        return 0;
    switch (m_dragCode) {
    case kHitCentre: m_centre = CPoint(x, y); break;
    case kHitCentreY: m_centre.y = y; break;
    case kHitCentreX: m_centre.x = x; break;
    default: break;
    }
    if (m_dragCode <= kHitCentreX) {
        m_start = m_centre;   // the line follows at the next drawing
    } else {
        ComputeAngle(x, y);
        Notify();
    }
    return 1;
}

int CKDAngleTracker::OnLButtonUp(CWnd* pWnd, int x, int y)
{
    (void)pWnd;
    SetCursorFor(HitTest(x, y));
    const int was = m_dragging;
    m_dragging = 0;
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
    m_dragCode = 0;
    return was;
}

void CKDAngleTracker::GetLinePoints(CPoint* pPoints, int& count) const
{
    count = 2;
    if (pPoints) {
        pPoints[0] = m_start;
        pPoints[1] = m_end;
    }
}

void CKDAngleTracker::Draw(CDC* pDC, const CRect& bounds, CPoint centre) const
{
    if (!pDC)
        return;
    const bool horizontal = m_horizontalReference != 0;
    CPoint start, end, handleA, handleB;
    // Worked out from the passed bounds and centre, so the stored image-pixel points do not mix
    // with view coordinates.
    LineThrough(m_angle, horizontal, bounds, centre, start, end, handleA, handleB);

    CPen* oldPen = pDC->SelectObject(const_cast<CPen*>(&m_referencePen));
    CGdiObject* oldBrush = pDC->SelectStockObject(HOLLOW_BRUSH);
    pDC->Rectangle(centre.x - 10, centre.y - 10, centre.x + 10, centre.y + 10);
    pDC->MoveTo(centre.x, bounds.top);
    pDC->LineTo(centre.x, bounds.bottom);
    pDC->MoveTo(bounds.left, centre.y);
    pDC->LineTo(bounds.right, centre.y);

    pDC->SelectObject(const_cast<CPen*>(&m_linePen));
    pDC->MoveTo(start.x, start.y);
    pDC->LineTo(end.x, end.y);
    for (const CPoint& h : {handleA, handleB})
        pDC->Rectangle(h.x - 5, h.y - 5, h.x + 5, h.y + 5);

    // At angle 0 both radials coincide and GDI's Arc would draw the whole ellipse.
    if (m_angle != 0.0) {
        pDC->SelectObject(const_cast<CPen*>(&m_arcPen));
        const int rx = bounds.Width() / 4, ry = bounds.Height() / 4;
        const CRect ellipse(centre.x - rx, centre.y - ry, centre.x + rx, centre.y + ry);
        // The reference axis on the end side and on the start side.
        const CPoint axisEnd = horizontal ? CPoint(centre.x + rx, centre.y) : CPoint(centre.x, centre.y + ry);
        const CPoint axisStart = horizontal ? CPoint(centre.x - rx, centre.y) : CPoint(centre.x, centre.y - ry);
        // A negative angle swaps the radials; otherwise the arc would cover the rest of the
        // ellipse instead of the wedge.
        const bool positive = m_angle > 0;
        // Arcs run counter-clockwise from their first radial to their second.
        for (const auto& [axis, line] : {std::pair{axisEnd, end}, std::pair{axisStart, start}}) {
            if (positive)
                pDC->Arc(ellipse.left, ellipse.top, ellipse.right, ellipse.bottom, axis.x, axis.y, line.x, line.y);
            else
                pDC->Arc(ellipse.left, ellipse.top, ellipse.right, ellipse.bottom, line.x, line.y, axis.x, axis.y);
            // The arc leaves the axis at right angles to it, turning towards the line.
            const double dx = axis.x - centre.x, dy = axis.y - centre.y;
            // At least 1, so bounds under 4 pixels wide or high do not cause a division by zero.
            const double length = std::max(std::hypot(dx, dy), 1.0);
            const double turn = positive ? 1.0 : -1.0;   // counter-clockwise on screen: (dy, -dx)
            ArrowheadAt(pDC, axis, turn * dy / length, -turn * dx / length);
        }
    }
    if (oldBrush)
        pDC->SelectObject(oldBrush);
    pDC->SelectObject(oldPen);
}

void CKDAngleTracker::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << m_value1 << m_value2 << int32_t(m_centre.x) << int32_t(m_centre.y) << int32_t(m_end.x)
           << int32_t(m_end.y) << int16_t(m_horizontalReference ? 1 : 0);
        return;
    }
    // Read into locals first, so an archive that throws midway leaves the tracker unchanged.
    int32_t v1, v2, cx, cy, ex, ey;
    int16_t reference;
    ar >> v1 >> v2 >> cx >> cy >> ex >> ey >> reference;
    m_value1 = v1, m_value2 = v2;
    m_centre = CPoint(cx, cy);
    m_end = CPoint(ex, ey);
    m_horizontalReference = reference == 1 ? 1 : 0;
    // The angle is not stored, so it is measured last, once centre, end point and axis are in
    // place.
    ComputeAngle();
}
