#include "acquisition/ui/RectTracker.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/ui/TrackerGeometry.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNCREATE(CKDRectTracker, CObject)
IMPLEMENT_DYNCREATE(CKDAreaRectTracker, CKDRectTracker)

namespace geometry = oz::toolkit::tracker;

namespace {

constexpr COLORREF kDefaultRectColour = RGB(73, 207, 80);
constexpr uint32_t kRectColourNumber = 391;

int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

int Clamp64(int64_t v)
{
    return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// x on the line from (x0, y0) to (x1, y1) at height y.
double Interpolate(double x0, double y0, double x1, double y1, double y)
{
    if (y1 == y0)
        return x0;
    return x0 + (x1 - x0) * (y - y0) / (y1 - y0);
}

bool Contains(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

CKDRectTracker::CKDRectTracker()
{
    SetRect(RECT{3, 3, 15, 15});
}

void CKDRectTracker::LoadCursors()
{
    // Loaded on first use, so that trackers read from files need no screen.
    if (m_cursorMove)
        return;
    m_cursorMove = LoadStandardCursor(IDC_SIZEALL);
    m_cursorSizeNWSE = LoadStandardCursor(IDC_SIZENWSE);
    m_cursorSizeNESW = LoadStandardCursor(IDC_SIZENESW);
    m_cursorSizeWE = LoadStandardCursor(IDC_SIZEWE);
    m_cursorSizeNS = LoadStandardCursor(IDC_SIZENS);
    m_cursorHand = LoadStandardCursor(IDC_HAND);
}

void CKDRectTracker::SetBounds(int width, int height)
{
    m_boundsWidth = geometry::BoundsExtent(width);
    m_boundsHeight = geometry::BoundsExtent(height);
}

void CKDRectTracker::SetRect(const RECT& rect)
{
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        m_rect = RECT{0, 0, 0, 0};
        return;
    }
    if (!m_editable) {
        m_rect = rect;
    } else {
        // This program's trackers take a left or top inside the margin.
        const RECT wanted{std::max<int>(rect.left, kMargin), std::max<int>(rect.top, kMargin),
                          Clamp64(int64_t(std::max<int>(rect.left, kMargin)) + (int64_t(rect.right) - rect.left)),
                          Clamp64(int64_t(std::max<int>(rect.top, kMargin)) + (int64_t(rect.bottom) - rect.top))};
        m_rect = geometry::FitRect(wanted, m_boundsWidth, m_boundsHeight, m_bottomShift, m_rightDrop);
    }
    UpdateHandles();
}

void CKDRectTracker::SetSquareRect(const RECT& rect, bool square)
{
    (void)square;
    SetRect(rect);
}

void CKDRectTracker::SetScale(double scale)
{
    if (scale == m_scale || !std::isfinite(scale) || scale <= 0.0)
        return;
    const double k = m_scale / scale;
    m_topShift = Trunc(k * m_topShift);
    m_bottomShift = Trunc(k * m_bottomShift);
    m_scale = scale;
}

void CKDRectTracker::GetExtendedRect(RECT& rect) const
{
    rect.left = Clamp64(std::min(int64_t(m_rect.left) + m_topShift, int64_t(m_rect.left) + m_bottomShift));
    rect.right = Clamp64(std::max(int64_t(m_rect.right) + m_topShift, int64_t(m_rect.right) + m_bottomShift));
    rect.top = m_rect.top;
    rect.bottom = m_rect.bottom;
}

void CKDRectTracker::GetCorners(POINT& tl, POINT& tr, POINT& bl, POINT& br) const
{
    tl = POINT{Clamp64(int64_t(m_rect.left) + m_topShift), m_rect.top};
    tr = POINT{Clamp64(int64_t(m_rect.right) + m_topShift), m_rect.top};
    bl = POINT{Clamp64(int64_t(m_rect.left) + m_bottomShift), m_rect.bottom};
    br = POINT{Clamp64(int64_t(m_rect.right) + m_bottomShift), m_rect.bottom};
}

void CKDRectTracker::CopyFrom(const CKDRectTracker& other)
{
    m_rect = other.m_rect;
    m_boundsWidth = other.m_boundsWidth;
    m_boundsHeight = other.m_boundsHeight;
    m_topShift = other.m_topShift;
    m_bottomShift = other.m_bottomShift;
    m_rightDrop = other.m_rightDrop;
    m_dragging = other.m_dragging;
    m_handles = other.m_handles;
}

std::array<CRect, 8> CKDRectTracker::MakeHandles(int ts, int bs, int hx, int hy) const
{
    const int64_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom, d = m_rightDrop;
    const int64_t c[8][2] = {
        {l + ts, t},
        {l + (r - l) / 2 + ts, t + d / 2},
        {r + ts, t + d},
        {l + (int64_t(ts) + bs) / 2, t + (b - t) / 2},
        {r + (int64_t(ts) + bs) / 2, t + d + (b - t) / 2},
        {l + bs, b},
        {l + (r - l) / 2 + bs, b + d / 2},
        {r + bs, b + d},
    };
    std::array<CRect, 8> handles;
    for (int i = 0; i < 8; ++i)
        handles[size_t(i)] = CRect(Clamp64(c[i][0] - hx), Clamp64(c[i][1] - hy), Clamp64(c[i][0] + hx),
                                   Clamp64(c[i][1] + hy));
    return handles;
}

void CKDRectTracker::UpdateHandles()
{
    m_handles = MakeHandles(m_topShift, m_bottomShift, kMargin, kMargin);
}

std::array<CRect, 8> CKDRectTracker::ScaledHandles() const
{
    const int half = Trunc(3 * m_scale);
    return MakeHandles(Trunc(m_topShift * m_scale), Trunc(m_bottomShift * m_scale), half, half);
}

void CKDRectTracker::SidesAt(int y, double& leftX, double& rightX) const
{
    const double ts = m_topShift * m_scale, bs = m_bottomShift * m_scale;
    leftX = Interpolate(double(m_rect.left) + ts, m_rect.top, double(m_rect.left) + bs, m_rect.bottom, y);
    rightX = Interpolate(double(m_rect.right) + ts, m_rect.top, double(m_rect.right) + bs, m_rect.bottom, y);
}

void CKDRectTracker::SetCursorShape(HCURSOR cursor)
{
    CWnd::SetCursor(cursor);
}

int CKDRectTracker::OnLButtonDown(CWnd* window, int x, int y)
{
    if (m_hitCode == kHitNothing)
        return 0;
    m_lastX = x;
    m_lastY = y;
    m_dragging = true;
    bool inside;
    if (m_skewMode) {
        const double ts = m_topShift * m_scale, bs = m_bottomShift * m_scale;
        const double y0 = double(m_rect.top) - 5, y1 = double(m_rect.bottom) + 5;
        const double lx = Interpolate(double(m_rect.left) + ts - 5, y0, double(m_rect.left) + bs - 5, y1, y);
        const double rx = Interpolate(double(m_rect.right) + ts + 5, y0, double(m_rect.right) + bs + 5, y1, y);
        inside = y > y0 && y < y1 && x >= lx && x <= rx;
    } else {
        inside = int64_t(x) >= int64_t(m_rect.left) - 5 && int64_t(x) < int64_t(m_rect.right) + 5
            && int64_t(y) >= int64_t(m_rect.top) - 5 && int64_t(y) < int64_t(m_rect.bottom) + 5;
    }
    if (!inside) {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_dragging = false;
        return 1;
    }
    geometry::HoldMouse(window);
    return 1;
}

int CKDRectTracker::OnMouseMove(CWnd* window, int x, int y)
{
    (void)window;
    LoadCursors();
    const bool captured = CWnd::GetCapture() != nullptr;
    if (captured && m_hitCode >= 0) {
        const int64_t dx = int64_t(x) - m_lastX, dy = int64_t(y) - m_lastY;
        HCURSOR cursor = nullptr;
        RECT r = m_rect;
        if (m_hitCode == kHitTopEdge) {
            m_topShift = Clamp64(m_topShift + dx), cursor = m_cursorHand;
        } else if (m_hitCode == kHitBottomEdge) {
            m_bottomShift = Clamp64(m_bottomShift + dx), cursor = m_cursorHand;
        } else if (m_hitCode < 8) {
            const HCURSOR cursors[4] = {m_cursorSizeNWSE, m_cursorSizeNS, m_cursorSizeNESW, m_cursorSizeWE};
            cursor = cursors[geometry::kHandleCursorKind[m_hitCode]];
            r = geometry::ResizeByHandle(m_rect, m_hitCode, dx, dy, m_boundsWidth, m_boundsHeight);
        }
        if (cursor)
            SetCursorShape(cursor);
        if (int64_t(r.right) - r.left > 5 && int64_t(r.bottom) - r.top > 5)
            SetRect(r);
        m_lastX = x;
        m_lastY = y;
        return 1;
    }
    if (captured && m_hitCode == kHitInside) {
        int64_t dx = int64_t(x) - m_lastX, dy = int64_t(y) - m_lastY;
        geometry::LimitMove(m_rect, m_boundsWidth, m_boundsHeight, dx, dy);
        RECT r{Clamp64(m_rect.left + dx), Clamp64(m_rect.top + dy), Clamp64(m_rect.right + dx),
               Clamp64(m_rect.bottom + dy)};
        if (m_skewMode) {
            const int64_t bs = Trunc(m_bottomShift * m_scale), ts = Trunc(m_topShift * m_scale);
            if (r.right + bs + 5 > m_boundsWidth || r.right + ts + 5 > m_boundsWidth || r.left + bs < 0
                || r.left + ts < 0)
                return 0;
        }
        SetRect(r);
        m_lastX = x;
        m_lastY = y;
        SetCursorShape(m_cursorMove);
        return 1;
    }
    if (m_editable) {
        const auto handles = ScaledHandles();
        for (int i : geometry::kHandleHitOrder) {
            if (m_skewMode && i == 1) {
                const int d = Trunc(5 * m_scale);
                const int by = m_rect.bottom, ty = m_rect.top;
                const bool nearBottom = y >= by - d && y <= by + d;
                if (nearBottom
                    && ((x > handles[5].right + d && x < handles[6].left - d)
                        || (x > handles[6].right + d && x < handles[7].right - d))) {
                    SetCursorShape(m_cursorHand);
                    m_hitCode = kHitBottomEdge;
                    return 0;
                }
                const bool nearTop = y >= ty - d && y <= ty + d;
                if (nearTop
                    && ((x > handles[0].right + d && x < handles[1].left - d)
                        || (x > handles[1].right + d && x < handles[2].right - d))) {
                    SetCursorShape(m_cursorHand);
                    m_hitCode = kHitTopEdge;
                    return 0;
                }
            }
            if (Contains(handles[size_t(i)], x, y)) {
                const HCURSOR cursors[4] = {m_cursorSizeNWSE, m_cursorSizeNS, m_cursorSizeNESW, m_cursorSizeWE};
                SetCursorShape(cursors[geometry::kHandleCursorKind[i]]);
                m_hitCode = i;
                return 0;
            }
        }
    }
    bool inside;
    if (m_skewMode) {
        double lx, rx;
        SidesAt(y, lx, rx);
        inside = y > m_rect.top && y < m_rect.bottom && x >= lx && x <= rx;
        if (!inside)
            return 1;
    } else {
        inside = Contains(CRect(m_rect), x, y);
        if (!inside)
            return 0;
    }
    SetCursorShape(m_cursorMove);
    m_hitCode = kHitInside;
    return 0;
}

int CKDRectTracker::OnLButtonUp(CWnd* window, int x, int y)
{
    (void)window, (void)x, (void)y;
    m_dragging = false;
    m_hitCode = kHitNothing;
    geometry::LetMouseGo();
    return 1;
}

POINT CKDRectTracker::ToView(int x, int y) const
{
    const bool clipped = !(m_viewClip.right <= m_viewClip.left || m_viewClip.bottom <= m_viewClip.top);
    return POINT{geometry::ToView(x, clipped, m_viewClip.left, m_viewScaleX),
                 geometry::ToView(y, clipped, m_viewClip.top, m_viewScaleY)};
}

void CKDRectTracker::DrawTracker(CDC* dc, bool editable, double scaleX, double scaleY, const RECT& clip)
{
    m_editable = editable;
    m_viewScaleX = geometry::SaneZoom(scaleX);
    m_viewScaleY = geometry::SaneZoom(scaleY);
    m_viewClip = clip;
    if (!dc)
        return;
    POINT tl, tr, bl, br;
    GetCorners(tl, tr, bl, br);
    tr.y = Clamp64(int64_t(tr.y) + m_rightDrop);
    br.y = Clamp64(int64_t(br.y) + m_rightDrop);
    const POINT pts[5] = {tl, tr, br, bl, tl};
    POINT p = ToView(pts[0].x, pts[0].y);
    dc->MoveTo(p.x, p.y);
    for (int i = 1; i < 5; ++i) {
        p = ToView(pts[i].x, pts[i].y);
        dc->LineTo(p.x, p.y);
    }
    if (!editable)
        return;
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    m_handles = MakeHandles(m_topShift, m_bottomShift, geometry::DrawnHandleHalf(m_viewScaleX),
                            geometry::DrawnHandleHalf(m_viewScaleY));
    for (const CRect& h : m_handles) {
        const POINT a = ToView(h.left, h.top), b = ToView(h.right, h.bottom);
        dc->Rectangle(a.x, a.y, b.x, b.y);
    }
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

void CKDRectTracker::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_boundsWidth) << int32_t(m_boundsHeight);
        ar << int32_t(m_rect.left) << int32_t(m_rect.top) << int32_t(m_rect.right) << int32_t(m_rect.bottom);
        ar << int16_t(m_bottomShift) << int16_t(m_rightDrop);
        ar << m_viewScaleX << m_viewScaleY;
        return;
    }
    // The stored bounds are those of the image the tracker was written
    // with; the rectangle is clamped into this tracker's own bounds.
    int32_t boundsWidth, boundsHeight;
    ar >> boundsWidth >> boundsHeight;
    int32_t l, t, r, b;
    ar >> l >> t >> r >> b;
    int16_t bottomShift, rightDrop;
    ar >> bottomShift >> rightDrop;
    double sx, sy;
    ar >> sx >> sy;
    m_bottomShift = bottomShift;
    m_rightDrop = rightDrop;
    m_viewScaleX = geometry::SaneZoom(sx);
    m_viewScaleY = geometry::SaneZoom(sy);
    SetRect(RECT{l, t, r, b});
}

void CKDRectTracker::SerializeGeometry(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_boundsWidth) << int32_t(m_boundsHeight);
        ar << int32_t(m_rect.left) << int32_t(m_rect.top) << int32_t(m_rect.right) << int32_t(m_rect.bottom);
        ar << m_viewScaleX << m_viewScaleY;
        return;
    }
    int32_t w, h, l, t, r, b;
    double sx, sy;
    ar >> w >> h >> l >> t >> r >> b >> sx >> sy;
    SetBounds(w, h);
    m_rect = RECT{l, t, r, b};
    m_viewScaleX = geometry::SaneZoom(sx);
    m_viewScaleY = geometry::SaneZoom(sy);
    UpdateHandles();
}

CKDAreaRectTracker::CKDAreaRectTracker()
{
    COLORREF colour = kDefaultRectColour;
    if (oz::toolkit::Env().skinColour)
        colour = oz::toolkit::SkinColour(kRectColourNumber);
    m_pen.CreatePen(PS_SOLID, 1, colour);
}

void CKDAreaRectTracker::SetPenColor(COLORREF colour)
{
    m_pen.DeleteObject();
    m_pen.CreatePen(PS_SOLID, 1, colour);
}

void CKDAreaRectTracker::CopyStyle(const CKDAreaRectTracker& other)
{
    m_pen.DeleteObject();
    m_pen.CreatePenIndirect(other.m_pen.GetLogPen());
    CopyFrom(other);
}

void CKDAreaRectTracker::Draw(CDC* dc, const RECT* displayRect, bool editable, double scaleX, double scaleY,
                              const RECT& clip)
{
    CPen* oldPen = dc ? dc->SelectObject(&m_pen) : nullptr;
    if (scaleX != 1.0 || scaleY != 1.0) {
        DrawTracker(dc, editable, scaleX, scaleY, clip);
    } else if (displayRect) {
        const RECT saved = m_rect;
        SetRect(*displayRect);
        DrawTracker(dc, editable, 1.0, 1.0, RECT{0, 0, 0, 0});
        SetRect(saved);
    } else {
        DrawTracker(dc, editable, 1.0, 1.0, RECT{0, 0, 0, 0});
    }
    if (dc && oldPen)
        dc->SelectObject(oldPen);
}
