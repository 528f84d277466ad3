/*
 * Keeps a selection rectangle that can be dragged, resized and slanted over an image, and draws it
 * with its eight grab handles. A hover through OnMouseMove records in m_hitCode what lies under
 * the pointer, OnLButtonDown starts a drag from that code, further moves change the rectangle or
 * its shifts, and OnLButtonUp clears the code. Most changes pass through SetRect, which clamps an
 * editable rectangle into the bounds and rebuilds the handles. DrawTracker sets the editable flag
 * that both SetRect and the hover test read, so drawing affects later input. The derived class
 * adds a pen and drawing at a substitute rectangle.
 */
#include "acquisition/document/RectTracker.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>

IMPLEMENT_DYNCREATE(CKDRectTracker, CObject)
IMPLEMENT_DYNCREATE(CKDAreaRectTracker, CKDRectTracker)

namespace {

constexpr COLORREF kDefaultRectColour = RGB(73, 207, 80);
// Number of the colour asked of the skin; kDefaultRectColour serves when the toolkit has no skin
// colour hook.
constexpr uint32_t kRectColourNumber = 391;

// Converts towards zero, as a cast does, but gives 0 for NaN and infinity and clamps to the int
// range, because casting a double outside that range is undefined behaviour.
int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// Replaces zero, negative, non-finite and very large scales by 1.0. DrawTracker divides by the
// result and archives may hold any double, so a scale must pass through here before it is stored.
double SaneScale(double v)
{
    return std::isfinite(v) && v > 0.0 && v < 1e6 ? v : 1.0;
}

// x on the line from (x0, y0) to (x1, y1) at height y.
double Interpolate(double x0, double y0, double x1, double y1, double y)
{
    // A side without height has no slope to follow; this also avoids dividing by zero.
    if (y1 == y0)
        return x0;
    return x0 + (x1 - x0) * (y - y0) / (y1 - y0);
}

// The right and bottom edges are excluded, so a box from 10 to 16 takes x from 10 to 15.
bool Contains(const CRect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

} // namespace

CKDRectTracker::CKDRectTracker()
{
    m_cursorMove = LoadStandardCursor(IDC_SIZEALL);
    m_cursorSizeNWSE = LoadStandardCursor(IDC_SIZENWSE);
    m_cursorSizeNESW = LoadStandardCursor(IDC_SIZENESW);
    m_cursorSizeWE = LoadStandardCursor(IDC_SIZEWE);
    m_cursorSizeNS = LoadStandardCursor(IDC_SIZENS);
    m_cursorHand = LoadStandardCursor(IDC_HAND);
    SetRect(RECT{3, 3, 15, 15});
}

void CKDRectTracker::SetBounds(int width, int height)
{
    // A smaller size is raised to kMinBounds. The present rectangle is not clamped again here;
    // that waits for the next SetRect, so callers can change the bounds for a while and put them
    // back.
    m_boundsWidth = std::max(width, kMinBounds);
    m_boundsHeight = std::max(height, kMinBounds);
}

void CKDRectTracker::SetRect(const RECT& rect)
{
    // An empty or inverted rectangle is stored as all zeros, whatever its position was.
    if (rect.right <= rect.left || rect.bottom <= rect.top) {
        m_rect = RECT{0, 0, 0, 0};
        return;
    }
    // A tracker that is not editable keeps the rectangle exactly as given, even outside the
    // bounds.
    if (!m_editable) {
        m_rect = rect;
    } else {
        // Measured in 64 bits, since the difference of two extreme 32-bit coordinates does not fit
        // an int.
        const int64_t width = int64_t(rect.right) - rect.left;
        const int64_t height = int64_t(rect.bottom) - rect.top;
        int left = std::max<int>(rect.left, kMargin);
        int top = std::max<int>(rect.top, kMargin);
        // The slanted bottom-left corner must also stay inside. With a bottom shift of -20, left
        // is pushed to kMargin + 20, which puts that corner exactly on kMargin.
        if (int64_t(left) + m_bottomShift < kMargin)
            left = kMargin - m_bottomShift;
        if (int64_t(top) + m_rightDrop < kMargin)
            top = kMargin - m_rightDrop;
        // The far edges are counted from the corrected left and top, so a rectangle pushed inwards
        // keeps its size, or grows to kMinSize, before the far bounds cut it.
        int64_t right = left + std::max<int64_t>(width, kMinSize);
        int64_t bottom = top + std::max<int64_t>(height, kMinSize);
        if (right > m_boundsWidth - kMargin)
            right = m_boundsWidth - kMargin;
        if (bottom > m_boundsHeight - kMargin)
            bottom = m_boundsHeight - kMargin;
        // The same for the shifted right corner: with a positive bottom shift the right edge stops
        // that much earlier.
        if (right + m_bottomShift > m_boundsWidth - kMargin)
            right = int64_t(m_boundsWidth) - m_bottomShift - kMargin;
        if (bottom + m_rightDrop > m_boundsHeight - kMargin)
            bottom = int64_t(m_boundsHeight) - m_rightDrop - kMargin;
        m_rect = RECT{left, top, int(right), int(bottom)};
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
    // The shifts are stored divided by the scale, so that shift times scale stays the same on a
    // change. A shift of 10 at scale 1 becomes 5 at scale 2, and 5 * 2 is again 10.
    const double k = m_scale / scale;
    m_topShift = Trunc(k * m_topShift);
    m_bottomShift = Trunc(k * m_bottomShift);
    m_scale = scale;
}

void CKDRectTracker::GetExtendedRect(RECT& rect) const
{
    // The slanted outline reaches as far as the more extreme of its two shifts. With sides at 100
    // and 200, a top shift of -10 and a bottom shift of 5, the result runs from 90 to 205.
    rect.left = std::min(m_rect.left + m_topShift, m_rect.left + m_bottomShift);
    rect.right = std::max(m_rect.right + m_topShift, m_rect.right + m_bottomShift);
    rect.top = m_rect.top;
    rect.bottom = m_rect.bottom;
}

// Applies the horizontal shifts only. The drop of the right side is not included; DrawTracker adds
// it to the two right corners itself.
void CKDRectTracker::GetCorners(POINT& tl, POINT& tr, POINT& bl, POINT& br) const
{
    tl = POINT{m_rect.left + m_topShift, m_rect.top};
    tr = POINT{m_rect.right + m_topShift, m_rect.top};
    bl = POINT{m_rect.left + m_bottomShift, m_rect.bottom};
    br = POINT{m_rect.right + m_bottomShift, m_rect.bottom};
}

// Takes over the geometry, bounds, handles and drag flag as they are, without clamping. The scale,
// the editable flag and the view settings of this tracker stay its own.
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
    const RECT& r = m_rect;
    const int d = m_rightDrop;
    // The order is part of the contract: 0 to 2 run along the top from left to right, 3 and 4 are
    // the left and right middles, 5 to 7 run along the bottom. OnMouseMove uses the index as hit
    // code and picks the moving edges from it. The middles of the sides take the mean of both
    // shifts, so shifts of 0 and 20 place them at 10.
    const POINT c[8] = {
        {r.left + ts, r.top},
        {r.left + (r.right - r.left) / 2 + ts, r.top + d / 2},
        {r.right + ts, r.top + d},
        {r.left + (ts + bs) / 2, r.top + (r.bottom - r.top) / 2},
        {r.right + (ts + bs) / 2, r.top + d + (r.bottom - r.top) / 2},
        {r.left + bs, r.bottom},
        {r.left + (r.right - r.left) / 2 + bs, r.bottom + d / 2},
        {r.right + bs, r.bottom + d},
    };
    std::array<CRect, 8> handles;
    for (int i = 0; i < 8; ++i)
        handles[size_t(i)] = CRect(c[i].x - hx, c[i].y - hy, c[i].x + hx, c[i].y + hy);
    return handles;
}

void CKDRectTracker::UpdateHandles()
{
    m_handles = MakeHandles(m_topShift, m_bottomShift, kMargin, kMargin);
}

// The boxes used for hit testing, as opposed to m_handles. Their shifts and half size follow
// m_scale: at scale 1 a handle reaches 3 to each side of its centre.
std::array<CRect, 8> CKDRectTracker::ScaledHandles() const
{
    const int half = Trunc(3 * m_scale);
    return MakeHandles(Trunc(m_topShift * m_scale), Trunc(m_bottomShift * m_scale), half, half);
}

// Gives the x of both slanted sides at height y, with the same scaled shifts as the hit handles,
// so that the interior test follows the slant.
void CKDRectTracker::SidesAt(int y, double& leftX, double& rightX) const
{
    const double ts = m_topShift * m_scale, bs = m_bottomShift * m_scale;
    leftX = Interpolate(m_rect.left + ts, m_rect.top, m_rect.left + bs, m_rect.bottom, y);
    rightX = Interpolate(m_rect.right + ts, m_rect.top, m_rect.right + bs, m_rect.bottom, y);
}

void CKDRectTracker::SetCursorShape(HCURSOR cursor)
{
    CWnd::SetCursor(cursor);
}

int CKDRectTracker::OnLButtonDown(CWnd* window, int x, int y)
{
    // The hit code comes from an earlier hover in OnMouseMove; without one there is nothing to
    // grab and the click is left to the caller with 0.
    if (m_hitCode == kHitNothing)
        return 0;
    m_lastX = x;
    m_lastY = y;
    m_dragging = true;
    bool inside;
    if (m_skewMode) {
        const double ts = m_topShift * m_scale, bs = m_bottomShift * m_scale;
        // The outline is widened by 5 on every side, so that a press on the outer half of a handle
        // still counts. In skew mode the widened sides are slanted as well.
        const double y0 = m_rect.top - 5, y1 = m_rect.bottom + 5;
        const double lx = Interpolate(m_rect.left + ts - 5, y0, m_rect.left + bs - 5, y1, y);
        const double rx = Interpolate(m_rect.right + ts + 5, y0, m_rect.right + bs + 5, y1, y);
        inside = y > y0 && y < y1 && x >= lx && x <= rx;
    } else {
        inside = x >= m_rect.left - 5 && x < m_rect.right + 5 && y >= m_rect.top - 5 && y < m_rect.bottom + 5;
    }
    // The hover code may stem from an earlier position, so a press outside the widened outline
    // ends any capture and starts no drag.
    if (!inside) {
        if (CWnd::GetCapture())
            CWnd::ReleaseCapture();
        m_dragging = false;
        return 1;
    }
    // The capture is what OnMouseMove takes as the sign of a drag, and it keeps the moves coming
    // when the pointer leaves the window.
    if (!CWnd::GetCapture() && window)
        window->SetCapture();
    return 1;
}

int CKDRectTracker::OnMouseMove(CWnd* window, int x, int y)
{
    (void)window;
    const bool captured = CWnd::GetCapture() != nullptr;
    // Dragging a handle or a slanted edge. Each event applies the distance since the previous one,
    // and the edges that move follow from the handle order in MakeHandles.
    if (captured && m_hitCode >= 0) {
        const int dx = x - m_lastX, dy = y - m_lastY;
        RECT r = m_rect;
        HCURSOR cursor = nullptr;
        switch (m_hitCode) {
        case 0: r.left += dx, r.top += dy, cursor = m_cursorSizeNWSE; break;
        case 1: r.top += dy, cursor = m_cursorSizeNS; break;
        case 2: r.right += dx, r.top += dy, cursor = m_cursorSizeNESW; break;
        case 3: r.left += dx, cursor = m_cursorSizeWE; break;
        case 4: r.right += dx, cursor = m_cursorSizeWE; break;
        case 5: r.left += dx, r.bottom += dy, cursor = m_cursorSizeNESW; break;
        case 6: r.bottom += dy, cursor = m_cursorSizeNS; break;
        case 7: r.right += dx, r.bottom += dy, cursor = m_cursorSizeNWSE; break;
        case kHitTopEdge: m_topShift += dx, cursor = m_cursorHand; break;
        case kHitBottomEdge: m_bottomShift += dx, cursor = m_cursorHand; break;
        default: break;
        }
        if (cursor)
            SetCursorShape(cursor);
        // A size of 5 or less in either direction is refused, which also keeps a handle from
        // crossing to the opposite side. For the edge codes r is unchanged, but SetRect still
        // clamps for the new shift and rebuilds the handles.
        if (r.right - r.left > 5 && r.bottom - r.top > 5)
            SetRect(r);
        m_lastX = x;
        m_lastY = y;
        return 1;
    }
    if (captured && m_hitCode == kHitInside) {
        // Moving the whole rectangle: the distance is shortened at the bounds instead of cutting
        // the edges, so the size is kept.
        int dx = x - m_lastX, dy = y - m_lastY;
        if (m_rect.left + dx < kMargin)
            dx = kMargin - m_rect.left;
        if (m_rect.right + dx > m_boundsWidth - kMargin)
            dx = m_boundsWidth - kMargin - m_rect.right;
        if (m_rect.top + dy < kMargin)
            dy = kMargin - m_rect.top;
        if (m_rect.bottom + dy > m_boundsHeight - kMargin)
            dy = m_boundsHeight - kMargin - m_rect.bottom;
        RECT r{m_rect.left + dx, m_rect.top + dy, m_rect.right + dx, m_rect.bottom + dy};
        // In skew mode the four slanted corners must stay inside too, otherwise the move is
        // refused. The last position is then not advanced, so the next event measures from the old
        // point and catches up.
        if (m_skewMode) {
            const int bs = Trunc(m_bottomShift * m_scale), ts = Trunc(m_topShift * m_scale);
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
    // No drag is running: find what lies under the pointer, set the cursor and store the code for
    // the next press. An editable tracker tests its handles before the interior.
    if (m_editable) {
        const auto handles = ScaledHandles();
        static constexpr int kOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
        for (int i : kOrder) {
            // The slanting edges are tested after handle 0 and before the others. They count only
            // between handles, at least d away from them, so that they do not take a handle's
            // place; at scale 1, d is 5.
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
                // Opposite handles share a cursor, so the eight handles need four shapes.
                static const int kCursorKind[8] = {0, 1, 2, 3, 3, 2, 1, 0};
                const HCURSOR cursors[4] = {m_cursorSizeNWSE, m_cursorSizeNS, m_cursorSizeNESW, m_cursorSizeWE};
                SetCursorShape(cursors[kCursorKind[i]]);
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
        // The hit code is left as it was here; OnLButtonDown tests the position again.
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
    // Without this reset the next press would reuse the code of the finished drag before any
    // hover.
    m_hitCode = kHitNothing;
    if (CWnd::GetCapture())
        CWnd::ReleaseCapture();
    return 1;
}

POINT CKDRectTracker::ToView(int x, int y) const
{
    int64_t vx = x, vy = y;
    // An empty clip means no offset. Otherwise the clip's origin is subtracted before scaling, and
    // points to its left or above stick to its edge: with a clip left of 100 and a scale of 0.5, x
    // = 150 gives 25 and x = 80 gives 0.
    if (!(m_viewClip.right <= m_viewClip.left || m_viewClip.bottom <= m_viewClip.top)) {
        vx = std::max<int64_t>(vx - m_viewClip.left, 0);
        vy = std::max<int64_t>(vy - m_viewClip.top, 0);
    }
    if (m_viewScaleX != 1.0)
        vx = Trunc(double(vx) * m_viewScaleX);
    if (m_viewScaleY != 1.0)
        vy = Trunc(double(vy) * m_viewScaleY);
    return POINT{int(vx), int(vy)};
}

void CKDRectTracker::DrawTracker(CDC* dc, bool editable, double scaleX, double scaleY, const RECT& clip)
{
    // These are recorded even without a context, since SetRect, OnMouseMove and Serialize use them
    // afterwards.
    m_editable = editable;
    m_viewScaleX = SaneScale(scaleX);
    m_viewScaleY = SaneScale(scaleY);
    m_viewClip = clip;
    if (!dc)
        return;
    POINT tl, tr, bl, br;
    GetCorners(tl, tr, bl, br);
    tr.y += m_rightDrop;
    br.y += m_rightDrop;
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
    // The half size is set in image units so that it comes out near 3 pixels: at a view scale of
    // 0.5 it is 6, drawn as 3. It never falls below 3 units, so at scale 2 it is drawn as 6.
    m_handles = MakeHandles(m_topShift, m_bottomShift, std::max(3, Trunc(3 / m_viewScaleX)),
                            std::max(3, Trunc(3 / m_viewScaleY)));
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
        // The order and widths here are the archive format: 32-bit bounds and rectangle, 16-bit
        // shift and drop, then two doubles. The reading half below must match it. The top shift is
        // not part of the record.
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
    // The shift and the drop go in before SetRect, whose clamping and handles depend on them.
    m_bottomShift = bottomShift;
    m_rightDrop = rightDrop;
    m_viewScaleX = SaneScale(sx);
    m_viewScaleY = SaneScale(sy);
    SetRect(RECT{l, t, r, b});
}

// A record without the shift and the drop. Unlike Serialize, reading adopts the stored bounds and
// sets the rectangle directly, without clamping.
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
    m_viewScaleX = SaneScale(sx);
    m_viewScaleY = SaneScale(sy);
    // The rectangle was set past SetRect, so the handles have to be rebuilt here.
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
    // A new pen is made from the other's description, so each tracker owns and deletes its own.
    m_pen.CreatePenIndirect(other.m_pen.GetLogPen());
    CopyFrom(other);
}

// With a scale other than 1 the rectangle is drawn through scale and clip, and displayRect is
// ignored. At scale 1 a displayRect, already in view coordinates, takes the rectangle's place for
// this drawing.
void CKDAreaRectTracker::Draw(CDC* dc, const RECT* displayRect, bool editable, double scaleX, double scaleY,
                              const RECT& clip)
{
    CPen* oldPen = dc ? dc->SelectObject(&m_pen) : nullptr;
    if (scaleX != 1.0 || scaleY != 1.0) {
        DrawTracker(dc, editable, scaleX, scaleY, clip);
    } else if (displayRect) {
        const RECT saved = m_rect;
        // SetRect clamps into the present bounds if the tracker is editable, so the caller has to
        // give bounds that fit the display rectangle. Afterwards the saved rectangle goes back the
        // same way, which also rebuilds its handles.
        SetRect(*displayRect);
        DrawTracker(dc, editable, 1.0, 1.0, RECT{0, 0, 0, 0});
        SetRect(saved);
    } else {
        DrawTracker(dc, editable, 1.0, 1.0, RECT{0, 0, 0, 0});
    }
    if (dc && oldPen)
        dc->SelectObject(oldPen);
}
