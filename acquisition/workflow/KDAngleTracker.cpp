#include "acquisition/workflow/KDAngleTracker.h"

#include "platform/gdi/Dc.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>
#include <numbers>

IMPLEMENT_DYNCREATE(CKDAngleTracker, CObject)

CKDAngleTracker::CKDAngleTracker() = default;
CKDAngleTracker::~CKDAngleTracker() = default;

void CKDAngleTracker::Init(int x, int y)
{
    m_centre = CPoint(x, y);
    m_start = m_centre;
    m_end = CPoint(0, 0);
    ComputeEndPoints();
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

// The angle of the line from the centre to the end point, against the
// reference axis, limited to the tracker's limit.
void CKDAngleTracker::ComputeAngle()
{
    const double dx = m_end.x - m_centre.x;
    const double dy = m_centre.y - m_end.y;   // up on screen is positive
    if (dx == 0 && dy == 0)
        return;
    double a = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    if (!m_horizontalReference)
        a -= 90.0;
    while (a > 90.0)
        a -= 180.0;
    while (a < -90.0)
        a += 180.0;
    m_angle = std::clamp(a, -m_limit, m_limit);
}

// End points and handles at one eighth of the bounds' diagonal on each side
// of the centre, along the angle.
void CKDAngleTracker::ComputeEndPoints()
{
    const double diag = std::hypot(double(m_bounds.Width()), double(m_bounds.Height()));
    const double r = diag / 8.0;
    double a = m_angle * std::numbers::pi / 180.0;
    if (!m_horizontalReference)
        a += std::numbers::pi / 2.0;
    const int dx = int(std::lround(r * std::cos(a)));
    const int dy = int(std::lround(r * std::sin(a)));
    m_end = CPoint(m_centre.x + dx, m_centre.y - dy);
    m_start = CPoint(m_centre.x - dx, m_centre.y + dy);
    m_handleA = m_end;
    m_handleB = m_start;
}

int CKDAngleTracker::HitTest(int x, int y) const
{
    const int s = int(m_scale * 5.0);
    auto near = [](int a, int b, int d) { return std::abs(a - b) <= d; };
    if (near(x, m_centre.x, 10) && near(y, m_centre.y, 10))
        return 1;
    if (near(x, m_handleA.x, s) && near(y, m_handleA.y, s))
        return 4;
    if (near(x, m_handleB.x, s) && near(y, m_handleB.y, s))
        return 5;
    if (near(x, m_centre.x, 10) && y >= m_bounds.top && y <= m_bounds.bottom)
        return 3;
    if (near(y, m_centre.y, 10) && x >= m_bounds.left && x <= m_bounds.right)
        return 2;
    return 0;
}

int CKDAngleTracker::OnLButtonDown(CWnd* pWnd, int x, int y)
{
    m_dragCode = uint8_t(HitTest(x, y));
    if (m_dragCode == 0)
        return 0;
    m_dragging = 1;
    if (pWnd && pWnd->GetSafeHwnd())
        pWnd->SetCapture();
    return 1;
}

int CKDAngleTracker::OnMouseMove(int x, int y)
{
    if (!m_dragging)
        return 0;
    x = std::clamp(x, int(m_bounds.left), int(m_bounds.right));
    y = std::clamp(y, int(m_bounds.top), int(m_bounds.bottom));
    switch (m_dragCode) {
    case 1: m_centre = CPoint(x, y); ComputeEndPoints(); break;
    case 3: m_centre.x = x; ComputeEndPoints(); break;
    case 2: m_centre.y = y; ComputeEndPoints(); break;
    case 4:
    case 5:
        m_end = m_dragCode == 4 ? CPoint(x, y) : CPoint(2 * m_centre.x - x, 2 * m_centre.y - y);
        ComputeAngle();
        ComputeEndPoints();
        if (m_pNotify && m_pNotify->GetSafeHwnd())
            m_pNotify->SendMessage(WM_SHOWWINDOW, 0, 0);
        break;
    default: break;
    }
    return 1;
}

int CKDAngleTracker::OnLButtonUp(CWnd* pWnd, int x, int y)
{
    (void)x, (void)y;
    if (!m_dragging)
        return 0;
    m_dragging = 0;
    m_dragCode = 0;
    if (pWnd && pWnd->GetSafeHwnd())
        CWnd::ReleaseCapture();
    return 1;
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
    if (!pDC || m_bounds.Width() <= 0 || bounds.Width() <= 0)
        return;
    const double sx = double(bounds.Width()) / m_bounds.Width();
    const double sy = m_bounds.Height() > 0 ? double(bounds.Height()) / m_bounds.Height() : sx;
    auto map = [&](CPoint p) {
        return CPoint(centre.x + int(std::lround((p.x - m_centre.x) * sx)),
                      centre.y + int(std::lround((p.y - m_centre.y) * sy)));
    };
    CPen reference(PS_SOLID, 2, RGB(255, 50, 50));
    CPen line(PS_SOLID, 1, RGB(50, 255, 50));
    CPen* old = pDC->SelectObject(&reference);
    if (m_horizontalReference) {
        pDC->MoveTo(bounds.left, centre.y);
        pDC->LineTo(bounds.right, centre.y);
    } else {
        pDC->MoveTo(centre.x, bounds.top);
        pDC->LineTo(centre.x, bounds.bottom);
    }
    pDC->SelectObject(&line);
    const CPoint a = map(m_start), b = map(m_end);
    pDC->MoveTo(a.x, a.y);
    pDC->LineTo(b.x, b.y);
    pDC->SelectObject(old);
}
