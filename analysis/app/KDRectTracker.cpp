#include "analysis/app/KDRectTracker.h"

#include "analysis/app/SkinnedDialog.h"
#include "acquisition/ui/TrackerGeometry.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace lanix {

IMPLEMENT_DYNCREATE(CKDRectTracker, CObject)
IMPLEMENT_DYNCREATE(CKDAreaRectTracker, CKDRectTracker)

namespace geometry = oz::toolkit::tracker;

namespace {

int Clamp64(int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

} // namespace

CKDRectTracker::CKDRectTracker() : CKDRectTracker(false) {}

CKDRectTracker::CKDRectTracker(bool firstForm) : m_firstForm(firstForm)
{
    m_boundsWidth = m_boundsHeight = kMinBounds;
    if (firstForm)
        m_rect = CRect(3, 3, 15, 15);
    else
        SetTrackRect(RECT{3, 3, 15, 15});
}

void CKDRectTracker::LoadCursors()
{
    // Loaded on first use, so that trackers read from files need no screen.
    if (m_cursorArrow)
        return;
    m_cursorArrow = LoadStandardCursor(IDC_ARROW);
    m_cursorMove = m_firstForm ? m_cursorArrow : LoadStandardCursor(IDC_SIZEALL);
    m_cursorNWSE = LoadStandardCursor(IDC_SIZENWSE);
    m_cursorNESW = LoadStandardCursor(IDC_SIZENESW);
    m_cursorWE = LoadStandardCursor(IDC_SIZEWE);
    m_cursorNS = LoadStandardCursor(IDC_SIZENS);
}

void CKDRectTracker::SetCursorShape(HCURSOR cursor)
{
    if (cursor)
        CWnd::SetCursor(cursor);
}

// ---------------------------------------------------------------- geometry

void CKDRectTracker::SetBounds(int width, int height)
{
    m_boundsWidth = geometry::BoundsExtent(width);
    m_boundsHeight = geometry::BoundsExtent(height);
}

BOOL CKDRectTracker::SetTrackRect(const RECT& r)
{
    if (CRect(r).IsRectEmpty()) {
        m_rect.SetRectEmpty();
        return TRUE;
    }
    // This program's trackers refuse a left or top inside the margin.
    if (r.left <= 2 || r.top <= 2)
        return FALSE;
    m_rect = geometry::FitRect(r, m_boundsWidth, m_boundsHeight, m_offsetX, m_offsetY);
    UpdateHandles();
    return TRUE;
}

void CKDRectTracker::SetSquareRect(int l, int t, int r, int b, bool square)
{
    if (!square) {
        SetTrackRect(RECT{l, t, r, b});
        return;
    }
    const int64_t left = l < 4 ? kMargin : l;
    const int64_t top = std::max(t, kMargin);
    int64_t right = left + std::max<int64_t>(int64_t(r) - l, kMinSize);
    int64_t bottom = top + std::max<int64_t>(int64_t(b) - t, kMinSize);
    right = std::min<int64_t>(right, int64_t(m_boundsWidth) - kMargin);
    bottom = std::min<int64_t>(bottom, int64_t(m_boundsHeight) - kMargin);
    if (right - left != bottom - top) {
        const int64_t side = std::min(right - left, bottom - top);
        right = left + side - 1;
        bottom = top + side - 1;
    }
    m_rect = CRect(Clamp64(left), Clamp64(top), Clamp64(right), Clamp64(bottom));
}

void CKDRectTracker::SetOffsetX(int a)
{
    int64_t offset = a;
    if (m_rect.left + offset < kMargin)
        offset = int64_t(kMargin) - m_rect.left;
    if (m_rect.right + offset > int64_t(m_boundsWidth) - kMargin)
        offset = int64_t(m_boundsWidth) - m_rect.right - kMargin;
    m_offsetX = Clamp64(offset);
    UpdateHandles();
}

void CKDRectTracker::SetOffsetY(int a)
{
    int64_t offset = a;
    if (m_rect.top + offset < kMargin)
        offset = int64_t(kMargin) - m_rect.top;
    if (m_rect.bottom + offset > int64_t(m_boundsHeight) - kMargin)
        offset = int64_t(m_boundsHeight) - m_rect.bottom - kMargin;
    m_offsetY = Clamp64(offset);
    UpdateHandles();
}

void CKDRectTracker::GetCorners(POINT c[4]) const
{
    const CRect& r = m_rect;
    c[0] = {r.left, r.top};
    c[1] = {r.right, Clamp64(int64_t(r.top) + m_offsetY)};
    c[2] = {Clamp64(int64_t(r.right) + m_offsetX), Clamp64(int64_t(r.bottom) + m_offsetY)};
    c[3] = {Clamp64(int64_t(r.left) + m_offsetX), r.bottom};
}

std::array<POINT, 8> CKDRectTracker::HandlePositions() const
{
    const int64_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    const int64_t ox = m_offsetX, oy = m_offsetY;
    const int64_t p[8][2] = {
        {l, t},
        {l + (r - l) / 2, t + oy / 2},
        {r, t + oy},
        {l + ox / 2, t + (b - t) / 2},
        {r + ox / 2, t + (b - t) / 2 + oy},
        {l + ox, b},
        {l + (r - l) / 2 + ox, b + oy / 2},
        {r + ox, b + oy},
    };
    std::array<POINT, 8> out;
    for (size_t i = 0; i < 8; ++i)
        out[i] = {Clamp64(p[i][0]), Clamp64(p[i][1])};
    return out;
}

void CKDRectTracker::UpdateHandles()
{
    const auto positions = HandlePositions();
    for (size_t i = 0; i < 8; ++i)
        m_handles[i] = CRect(positions[i].x - kHandleHalf, positions[i].y - kHandleHalf,
                             positions[i].x + kHandleHalf, positions[i].y + kHandleHalf);
}

const CRect& CKDRectTracker::GetHandle(int index) const
{
    if (index < 0 || index >= 8)
        throw std::out_of_range("tracker handle index");
    return m_handles[size_t(index)];
}

void CKDRectTracker::GetBoundingRect(RECT& rect) const
{
    rect.left = m_offsetX < 0 ? Clamp64(int64_t(m_rect.left) + m_offsetX) : m_rect.left;
    rect.right = m_offsetX > 0 ? Clamp64(int64_t(m_rect.right) + m_offsetX) : m_rect.right;
    rect.top = m_offsetY < 0 ? Clamp64(int64_t(m_rect.top) + m_offsetY) : m_rect.top;
    rect.bottom = m_offsetY > 0 ? Clamp64(int64_t(m_rect.bottom) + m_offsetY) : m_rect.bottom;
}

// ---------------------------------------------------------------- mouse

BOOL CKDRectTracker::BeginDrag(CWnd* window, int x, int y)
{
    if (m_hitPart == kHitNothing)
        return FALSE;
    m_dragging = true;
    m_lastX = x, m_lastY = y;
    geometry::HoldMouse(window);
    return TRUE;
}

BOOL CKDRectTracker::EndDrag(CWnd* window, int x, int y)
{
    (void)window, (void)x, (void)y;
    m_dragging = false;
    m_hitPart = kHitNothing;
    geometry::LetMouseGo();
    return TRUE;
}

BOOL CKDRectTracker::Track(CWnd* window, int x, int y, bool square)
{
    (void)window;
    LoadCursors();
    const bool captured = CWnd::GetCapture() != nullptr;
    if (captured && m_hitPart >= 0 && m_hitPart < 8) {
        const int64_t dx = int64_t(x) - m_lastX, dy = int64_t(y) - m_lastY;
        const int64_t d = std::llabs(dy) < std::llabs(dx) ? dx : dy;
        const bool flatter = std::llabs(dy) < std::llabs(dx);
        int64_t l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
        HCURSOR cursor = nullptr;
        switch (m_hitPart) {
        case 0:
            square ? (l += d, t += d) : (l += dx, t += dy);
            cursor = m_cursorNWSE;
            break;
        case 1:
            t += dy;
            if (square)
                l += dy;
            cursor = m_cursorNS;
            break;
        case 2:
            if (!square)
                r += dx, t += dy;
            else if (flatter)
                r += dx, t -= dx;
            else
                r -= dy, t += dy;
            cursor = m_cursorNESW;
            break;
        case 3:
            l += dx;
            if (square)
                t += dx;
            cursor = m_cursorWE;
            break;
        case 4:
            r += dx;
            if (square)
                b += dx;
            cursor = m_cursorWE;
            break;
        case 5:
            if (!square)
                l += dx, b += dy;
            else if (flatter)
                l += dx, b -= dx;
            else
                l -= dy, b += dy;
            cursor = m_cursorNESW;
            break;
        case 6:
            b += dy;
            if (square)
                r += dy;
            cursor = m_cursorNS;
            break;
        default:
            square ? (r += d, b += d) : (r += dx, b += dy);
            cursor = m_cursorNWSE;
            break;
        }
        SetCursorShape(cursor);
        if (square) {
            SetSquareRect(Clamp64(l), Clamp64(t), Clamp64(r), Clamp64(b), square);
        } else {
            const RECT resized = geometry::ResizeByHandle(m_rect, m_hitPart, dx, dy, m_boundsWidth, m_boundsHeight);
            SetSquareRect(resized.left, resized.top, resized.right, resized.bottom, false);
        }
        m_lastX = x, m_lastY = y;
        return TRUE;
    }
    if (!captured || m_hitPart != kHitBody) {
        if (m_handlesShown) {
            const HCURSOR cursors[4] = {m_cursorNWSE, m_cursorNS, m_cursorNESW, m_cursorWE};
            for (int i : geometry::kHandleHitOrder)
                if (m_handles[size_t(i)].PtInRect(POINT{x, y})) {
                    SetCursorShape(cursors[geometry::kHandleCursorKind[i]]);
                    m_hitPart = i;
                    return FALSE;
                }
        }
        if (m_rect.PtInRect(POINT{x, y})) {
            SetCursorShape(m_cursorMove);
            m_hitPart = kHitBody;
        }
        return FALSE;
    }
    // Moving the body, kept 3 pixels inside the bounds.
    int64_t dx = int64_t(x) - m_lastX, dy = int64_t(y) - m_lastY;
    geometry::LimitMove(m_rect, m_boundsWidth, m_boundsHeight, dx, dy);
    SetSquareRect(Clamp64(m_rect.left + dx), Clamp64(m_rect.top + dy), Clamp64(m_rect.right + dx),
                  Clamp64(m_rect.bottom + dy), square);
    m_lastX = x, m_lastY = y;
    SetCursorShape(m_cursorMove);
    return TRUE;
}

// ---------------------------------------------------------------- view conversion and drawing

int CKDRectTracker::ImageToViewX(int x) const
{
    return geometry::ToView(x, !m_clip.IsRectEmpty(), m_clip.left, m_zoomX);
}

int CKDRectTracker::ImageToViewY(int y) const
{
    return geometry::ToView(y, !m_clip.IsRectEmpty(), m_clip.top, m_zoomY);
}

void CKDRectTracker::ImageToView(POINT& out, int x, int y) const
{
    out = {ImageToViewX(x), ImageToViewY(y)};
}

void CKDRectTracker::ImageRectToView(RECT& out, int left, int top, int right, int bottom) const
{
    out = {ImageToViewX(left), ImageToViewY(top), ImageToViewX(right), ImageToViewY(bottom)};
}

void CKDRectTracker::Draw(CDC* dc, const RECT* rect, bool handles, double zoomX, double zoomY, const RECT& clip)
{
    if (!dc)
        return;
    COLORREF colour = ResourceColour(DEF_LANE_COLOR);
    if (colour == 0)
        colour = RGB(73, 207, 80);   // a missing colour table answers 0
    CPen pen(PS_SOLID, 1, colour);
    CPen* oldPen = dc->SelectObject(&pen);
    if (zoomX != 1.0 || zoomY != 1.0) {
        DrawScaled(dc, handles, zoomX, zoomY, clip);
    } else if (rect) {
        const CRect saved = m_rect;
        SetTrackRect(*rect);
        DrawShape(dc, handles, 1.0, 1.0, RECT{0, 0, 0, 0});
        SetTrackRect(saved);
    } else {
        DrawShape(dc, handles, 1.0, 1.0, RECT{0, 0, 0, 0});
    }
    dc->SelectObject(oldPen);
}

void CKDRectTracker::DrawScaled(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip)
{
    DrawShape(dc, handles, zoomX, zoomY, clip);
}

void CKDRectTracker::SetZoom(double zoomX, double zoomY)
{
    m_zoomX = geometry::SaneZoom(zoomX);
    m_zoomY = geometry::SaneZoom(zoomY);
}

void CKDRectTracker::DrawShape(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip)
{
    SetZoom(zoomX, zoomY);
    m_clip = clip;
    m_handlesShown = handles;
    if (!dc)
        return;
    DrawOutline(dc);
    if (!m_handlesShown)
        return;
    const int hx = geometry::DrawnHandleHalf(m_zoomX);
    const int hy = geometry::DrawnHandleHalf(m_zoomY);
    const auto positions = HandlePositions();
    for (size_t i = 0; i < 8; ++i) {
        const POINT p = positions[i];
        m_handles[i] = CRect(p.x - hx, p.y - hy, p.x + hx, p.y + hy);
    }
    DrawHandles(dc);
}

void CKDRectTracker::DrawHandles(CDC* dc)
{
    if (!dc || !m_handlesShown)
        return;
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    for (const CRect& h : m_handles) {
        RECT v;
        ImageRectToView(v, h.left, h.top, h.right, h.bottom);
        dc->Rectangle(&v);
    }
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

void CKDRectTracker::DrawOutline(CDC* dc)
{
    if (!dc)
        return;
    POINT corners[4];
    GetCorners(corners);
    POINT line[5];
    for (int i = 0; i < 5; ++i)
        ImageToView(line[i], corners[i % 4].x, corners[i % 4].y);
    dc->Polyline(line, 5);
}

// ---------------------------------------------------------------- archive forms

void CKDRectTracker::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_boundsWidth) << int32_t(m_boundsHeight) << int32_t(m_rect.left) << int32_t(m_rect.top)
           << int32_t(m_rect.right) << int32_t(m_rect.bottom) << int16_t(m_offsetX) << int16_t(m_offsetY) << m_zoomX
           << m_zoomY;
        return;
    }
    int32_t w, h, l, t, r, b;
    int16_t ox, oy;
    double zx, zy;
    ar >> w >> h >> l >> t >> r >> b >> ox >> oy >> zx >> zy;
    SetBounds(w, h);
    m_offsetX = ox, m_offsetY = oy;
    m_zoomX = geometry::SaneZoom(zx);
    m_zoomY = geometry::SaneZoom(zy);
    SetTrackRect(RECT{l, t, r, b});
}

void CKDRectTracker::SerializeRect(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(m_boundsWidth) << int32_t(m_boundsHeight) << int32_t(m_rect.left) << int32_t(m_rect.top)
           << int32_t(m_rect.right) << int32_t(m_rect.bottom) << m_zoomX << m_zoomY;
        return;
    }
    int32_t w, h, l, t, r, b;
    double zx, zy;
    ar >> w >> h >> l >> t >> r >> b >> zx >> zy;
    SetBounds(w, h);
    m_rect = CRect(l, t, r, b);
    m_zoomX = geometry::SaneZoom(zx);
    m_zoomY = geometry::SaneZoom(zy);
}

} // namespace lanix
