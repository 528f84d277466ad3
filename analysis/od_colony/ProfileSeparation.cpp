/*
 * Draws and edits two things laid over a profile plot: a background line through movable points,
 * and a sorted row of numbered ranges called separations. Drawing also computes the handle
 * rectangles that the mouse functions test, so something can be hit only after it was drawn. A
 * press stores the scroll offsets and sets a dragging mark, moves with the left button held turn
 * mouse pixels back into positions, and a release clears the mark. Each list hands display
 * settings down to its elements and renews their drag limits from their neighbours.
 */
#include "analysis/od_colony/ProfileSeparation.h"

#include "analysis/app/SkinnedDialog.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

enum : uint32_t {
    DEF_BK_SUB_LINE_COLOR = 487,
    DEF_COLOR_REC_SEPARATION = 488,
    DEF_COLOR_TEXT_SEPARATION = 489,
    DEF_SEPARATION_GAP_COLOR = 490,
    DEF_COUL_PT_NOISE = 562,
    DEF_COL_SEPARATION = 574,
};

COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = ResourceColour(entry);
    // Black also reads as 0, so an entry that holds black gives the shipped colour too.
    return c ? c : shipped;   // a missing table answers 0
}

void SetCursorShape(HCURSOR cursor)
{
    if (cursor)
        CWnd::SetCursor(cursor);
}

QString ValueText(int value) { return QString::asprintf(" %d ", value); }

bool LeftDown(UINT flags) { return (flags & MK_LBUTTON) != 0; }

void Repaint(CWnd* owner, bool erase)
{
    // Without a window nothing is repainted, so the lists can be edited before one exists.
    if (owner && owner->GetSafeHwnd())
        owner->InvalidateRect(nullptr, erase ? TRUE : FALSE);
}

void RepaintArea(CWnd* owner, const CRect& area, bool erase)
{
    if (owner && owner->GetSafeHwnd())
        owner->InvalidateRect(&area, erase ? TRUE : FALSE);
}

CRect Inflated(CRect r, int d) { return CRect(r.left - d, r.top - d, r.right + d, r.bottom + d); }

CRect Bounding(POINT a, POINT b)
{
    // Sorts the corners, so a line that rises or falls gives a proper rectangle either way.
    return CRect(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y));
}

} // namespace

// ---------------------------------------------------------------- defined point

CDefinedPoint::CDefinedPoint() { SetPoint(0, 0); }

CDefinedPoint::CDefinedPoint(int px, int pv)
{
    // A default-constructed point has no pen and is drawn with whatever pen the device context
    // holds; this constructor gives the point its own.
    SetPoint(px, pv);
    pen = std::make_unique<CPen>(PS_SOLID, 1, TableColour(DEF_COUL_PT_NOISE, RGB(255, 128, 0)));
}

CDefinedPoint::~CDefinedPoint() = default;

void CDefinedPoint::SetPoint(int px, int pv)
{
    x = px;
    value = pv;
    // An empty rectangle contains no mouse position, so the point cannot be grabbed here until it
    // is drawn again.
    handle = CRect();
    dragCursor = LoadStandardCursor(IDC_SIZENS);
    normalCursor = LoadStandardCursor(IDC_ARROW);
    if (tooltip)
        tooltip->SetText(ValueText(value));
}

void CDefinedPoint::GetPoint(int& px, int& pv) const
{
    px = x;
    pv = value;
}

void CDefinedPoint::SetLimits(int low, int high)
{
    xMin = low;
    xMax = high;
}

// Reverses ScreenPoint for the height. With yBase 200, no scroll, valueMin 0 and scale 0.5, a
// mouse at y 150 gives 50 / 0.5 = 100. A scale of 0 gives valueMin.
int CDefinedPoint::ValueFromY(int screenY) const
{
    int v = valueMin;
    if (scale != 0.0f) {
        const double q = double(yBase - scrollY - screenY) / double(scale);
        // Limited to the int range before the conversion, since converting a larger double to int
        // is undefined.
        v = int(std::clamp(std::trunc(q), -2147483648.0, 2147483647.0)) + valueMin;
    }
    // The upper bound is raised to 0 if valueMax is negative, because clamp needs its bounds in
    // order.
    return std::clamp(v, 0, std::max(valueMax, 0));
}

POINT CDefinedPoint::ScreenPoint(int sx, int sy) const
{
    return {xOffset + x - sx, yBase - int(std::trunc(double(value - valueMin) * double(scale))) - sy};
}

// Takes over position, value, handle and drag state along with the scales, but not the pen,
// cursors or tooltip. Callers that want only the scales must set the others again afterwards.
void CDefinedPoint::CopyDisplay(const CDefinedPoint& from)
{
    x = from.x;
    value = from.value;
    handle = from.handle;
    xOffset = from.xOffset;
    yBase = from.yBase;
    valueMin = from.valueMin;
    scale = from.scale;
    valueMax = from.valueMax;
    scrollX = from.scrollX;
    scrollY = from.scrollY;
    xMin = from.xMin;
    xMax = from.xMax;
    dragging = from.dragging;
}

// Replaces any earlier tooltip. Without an owner window the object exists but has no window of its
// own, which ShowTip checks for.
void CDefinedPoint::CreateToolTip(CWnd* owner)
{
    tooltip = std::make_unique<CKDToolTip>(GetSysColor(COLOR_INFOBK), GetSysColor(COLOR_INFOTEXT));
    if (owner && owner->GetSafeHwnd())
        tooltip->Create(owner);
    tooltip->SetText(ValueText(value));
    tooltip->Hide();
}

void CDefinedPoint::Draw(CDC* dc, int sx0, int sy0, const RECT& plot)
{
    const POINT s = ScreenPoint(sx0, sy0);
    const int left = std::max<int>(s.x - 5, plot.left), top = std::max<int>(s.y - 5, plot.top);
    // PtInRect leaves out a rectangle's right edge, so the mark ends one pixel before it.
    const int right = std::min<int>(s.x + 5, plot.right - 1);
    const int bottom = std::min({int(s.y + 5), int(plot.bottom), yBase + 5});
    const CRect area(plot);
    if (dc && left < right && area.PtInRect(POINT{left, top}) && area.PtInRect(POINT{right, bottom})) {
        CPen* oldPen = pen ? dc->SelectObject(pen.get()) : nullptr;
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        const int mx = (left + right) / 2, my = (top + bottom) / 2;
        dc->MoveTo(left, my);
        dc->LineTo(left + 4, my);
        dc->MoveTo(right, my);
        dc->LineTo(right - 4, my);
        dc->MoveTo(mx, top);
        dc->LineTo(mx, top + 4);
        dc->MoveTo(mx, bottom);
        dc->LineTo(mx, bottom - 4);
        dc->Ellipse(left + 1, top + 1, right - 1, bottom - 1);
        if (oldBrush)
            dc->SelectObject(oldBrush);
        if (oldPen)
            dc->SelectObject(oldPen);
    }
    // Set even when no mark was drawn and not cut to the plot: its centre is the point's true
    // place, which CBrokenLine::Draw joins with lines.
    handle = CRect(s.x - 5, s.y - 5, s.x + 5, s.y + 5);
}

void CDefinedPoint::Follow(int mx, int my)
{
    // A mouse below the base line counts as one on it.
    value = ValueFromY(std::min(my, yBase));
    // Neighbours at 10 and 13 give limits 12 and 11; taking the larger as upper bound keeps clamp
    // valid and holds the point at 12.
    x = std::clamp(scrollX + mx - xOffset, xMin, std::max(xMin, xMax));
    SetCursorShape(dragCursor);
    if (tooltip)
        tooltip->SetText(ValueText(value));
}

void CDefinedPoint::ShowTip(int mx, int my)
{
    if (!tooltip)
        return;
    tooltip->ShowAt(POINT{mx, my});
    // Shown without activation, so the tip does not take the focus from the plot during a drag.
    if (tooltip->GetSafeHwnd())
        tooltip->ShowWindow(SW_SHOWNOACTIVATE);
}

void CDefinedPoint::HideTip()
{
    if (tooltip)
        tooltip->Hide();
}

// TRUE only while the point is being dragged; hovering changes the cursor and the tip but answers
// FALSE.
BOOL CDefinedPoint::OnMouseMove(UINT flags, int mx, int my, CWnd*)
{
    if (dragging && LeftDown(flags)) {
        Follow(mx, my);
        ShowTip(mx + 10, handle.top - 20);
        return TRUE;
    }
    if (handle.PtInRect(POINT{mx, my})) {
        SetCursorShape(dragCursor);
        ShowTip(mx + 10, handle.top - 20);
    } else {
        HideTip();
    }
    // Also ends a drag whose button release never arrived: a move without the left button clears
    // the mark.
    dragging = 0;
    return FALSE;
}

BOOL CDefinedPoint::GrabLevel(UINT, int mx, int my, int sx, int sy)
{
    (void)mx;
    // Only the height is tested, so a level line can be grabbed anywhere along its length. The
    // lower edge counts as inside, unlike with PtInRect.
    if (my < handle.top || my > handle.bottom)
        return FALSE;
    scrollX = sx;
    scrollY = sy;
    SetCursorShape(dragCursor);
    dragging = 1;
    ShowTip(mx, handle.top - 20);
    return TRUE;
}

// Works as OnMouseMove does, but tests the height alone and shows the tip at the mouse, since the
// level has no single place to point at.
BOOL CDefinedPoint::OnMouseMoveLevel(UINT flags, int mx, int my, CWnd*)
{
    if (dragging && LeftDown(flags)) {
        Follow(mx, my);
        ShowTip(mx, handle.top - 20);
        return TRUE;
    }
    if (my >= handle.top && my <= handle.bottom) {
        SetCursorShape(dragCursor);
        ShowTip(mx, handle.top - 20);
    } else {
        HideTip();
    }
    dragging = 0;
    return FALSE;
}

// ---------------------------------------------------------------- background line

CBrokenLine::CBrokenLine() : penColour(TableColour(DEF_BK_SUB_LINE_COLOR, RGB(200, 0, 0))) {}

CBrokenLine::~CBrokenLine() { RemoveAll(); }

void CBrokenLine::RemoveAll()
{
    points.clear();
    cursor = 0;
}

// Starts a walk that GetNextPoint continues. The line has a single cursor, so two walks at once
// disturb each other. The points handed out still belong to the line.
BOOL CBrokenLine::GetFirstPoint(CDefinedPoint*& point)
{
    cursor = 0;
    return GetNextPoint(point);
}

BOOL CBrokenLine::GetNextPoint(CDefinedPoint*& point)
{
    if (cursor >= points.size())
        return FALSE;
    point = points[cursor++].get();
    return TRUE;
}

// An editable line runs through its points; otherwise the first point's value is a level drawn up
// to end. An editable line also uses end as the search distance for new points.
void CBrokenLine::SetMode(bool isEditable, int end)
{
    editable = isEditable ? 1 : 0;
    endX = end;
}

void CBrokenLine::SetEditable(bool isEditable) { editable = isEditable ? 1 : 0; }

BOOL CBrokenLine::AddPoint(std::unique_ptr<CDefinedPoint> point)
{
    // A level needs one point only, so further ones are refused and destroyed. Points are appended
    // as they come, neither sorted nor given new limits.
    if (!point || (!editable && !points.empty()))
        return FALSE;
    points.push_back(std::move(point));
    return TRUE;
}

void CBrokenLine::InsertPointAfter(std::unique_ptr<CDefinedPoint> point, int index)
{
    if (!editable || !point)
        return;
    // The index is the number of points that stay in front: 0 puts the new one first. Limits are
    // not renewed here, so UpdateLimits has to follow.
    const size_t at = size_t(std::clamp(index, 0, int(points.size())));
    points.insert(points.begin() + std::ptrdiff_t(at), std::move(point));
}

BOOL CBrokenLine::InsertPoint(std::unique_ptr<CDefinedPoint> point, CWnd* owner)
{
    if (!point || points.size() < 2)
        return FALSE;
    // The new point must lie strictly between two neighbours. With points at 0 and 100, one at 100
    // or beyond is refused.
    for (size_t i = 0; i + 1 < points.size(); ++i)
        if (points[i]->x < point->x && point->x < points[i + 1]->x) {
            // Drawn on the line's scales, at its own position and value.
            const int x = point->x, value = point->value;
            point->CopyDisplay(*points[i]);
            point->x = x;
            point->value = value;
            point->dragging = 0;
            point->handle = CRect();
            point->CreateToolTip(owner);
            points.insert(points.begin() + std::ptrdiff_t(i + 1), std::move(point));
            UpdateLimits();
            Repaint(owner, true);
            return TRUE;
        }
    return FALSE;
}

// A point added later has no scales until this is called again, except those inserted by
// InsertPoint or a mouse press, which copy them.
void CBrokenLine::SetDisplay(int xOffset, int yBase, int valueMin, float scale, int valueMax, CWnd* owner)
{
    for (auto& p : points) {
        p->xOffset = xOffset;
        p->yBase = yBase;
        p->valueMin = valueMin;
        p->scale = scale;
        p->valueMax = valueMax;
        p->CreateToolTip(owner);
    }
}

void CBrokenLine::UpdateLimits()
{
    // Only inner points get limits from here; the two ends keep what SetLimits gave them.
    if (!editable || points.size() < 3)
        return;
    // Two positions are kept free on each side: with points at 0, 50 and 100 the middle one may
    // move from 2 to 98.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        points[i]->SetLimits(points[i - 1]->x + 2, points[i + 1]->x - 2);
}

// TRUE means that a point was added. Grabbing a point or the level answers FALSE, although a drag
// has begun.
BOOL CBrokenLine::OnLButtonDown(UINT flags, int mx, int my, int sx, int sy, CWnd* owner)
{
    if (!editable) {
        if (!points.empty())
            armed = points.front()->GrabLevel(flags, mx, my, sx, sy) ? 1 : 0;
        return FALSE;
    }
    for (auto& p : points) {
        p->scrollX = sx;
        p->scrollY = sy;
        if (p->handle.PtInRect(POINT{mx, my})) {
            SetCursorShape(p->dragCursor);
            p->dragging = 1;
            p->ShowTip(mx + 10, p->handle.top - 20);
            return FALSE;
        }
    }
    if (points.empty())
        return FALSE;
    // A new point right after the nearest point more than 5 positions to
    // its left, when the next point lies more than 5 positions to its right.
    const CDefinedPoint& first = *points.front();
    // Reverses ScreenPoint for the position.
    const int X = sx + mx - first.xOffset;
    int best = endX;
    size_t chosen = points.size();
    for (size_t i = 0; i < points.size(); ++i) {
        const int d = X - points[i]->x;
        // Past the last point nothing is added: the line keeps its ends.
        const bool nextFar = i + 1 < points.size() && points[i + 1]->x > X + 5;
        // With points at 0, 50 and 100, endX 200 and X at 70, the point at 50 is chosen: it lies
        // 20 to the left and the next one is beyond 75. The point at 0 fails because 50 is not.
        if (d > 5 && d < best && nextFar) {
            chosen = i;
            best = d;
        }
    }
    if (chosen == points.size())
        return FALSE;
    // Built with the constructor that makes a pen. CopyDisplay then overwrites the position and
    // drag state, so both are set again below.
    auto point = std::make_unique<CDefinedPoint>(X, 0);
    point->CopyDisplay(first);
    point->x = X;
    point->value = first.ValueFromY(my);
    point->dragging = 0;
    point->CreateToolTip(owner);
    points.insert(points.begin() + std::ptrdiff_t(chosen + 1), std::move(point));
    UpdateLimits();
    Repaint(owner, false);
    return TRUE;
}

// Gives the point being moved, or null when there is none. The pointer stays owned by the line.
CDefinedPoint* CBrokenLine::OnMouseMove(UINT flags, int mx, int my, CWnd* owner)
{
    if (points.empty())
        return nullptr;
    if (!editable) {
        CDefinedPoint& p = *points.front();
        const CRect strip(p.handle.left, p.handle.top, p.xOffset + endX + 10, p.handle.bottom);
        const bool inStrip = mx >= strip.left && mx <= strip.right && my >= strip.top && my <= strip.bottom;
        // Once the level was grabbed, the drag goes on even when the mouse leaves the strip.
        if (!inStrip && !armed) {
            p.HideTip();
            return nullptr;
        }
        const BOOL moved = p.OnMouseMoveLevel(flags, mx, my, owner);
        if (!moved && !armed)
            return nullptr;
        RepaintArea(owner, CRect(strip.left, strip.top - 10, strip.right, strip.bottom), false);
        return &p;
    }
    CDefinedPoint* result = nullptr;
    size_t at = 0;
    // Each point sees the move, also after one has answered, so that the points the mouse has left
    // hide their tips.
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]->OnMouseMove(flags, mx, my, owner) && !result) {
            result = points[i].get();
            at = i;
        }
    if (result) {
        // The handle is still where it was last drawn, while ScreenPoint gives the new place.
        // Repainting the handle and both adjoining segments takes in the two.
        const POINT c = result->ScreenPoint(result->scrollX, result->scrollY);
        RepaintArea(owner, Inflated(result->handle, 5), true);
        if (at > 0)
            RepaintArea(owner, Inflated(Bounding(points[at - 1]->ScreenPoint(result->scrollX, result->scrollY), c), 5),
                        true);
        if (at + 1 < points.size())
            RepaintArea(owner, Inflated(Bounding(c, points[at + 1]->ScreenPoint(result->scrollX, result->scrollY)), 5),
                        true);
    }
    return result;
}

BOOL CBrokenLine::OnLButtonUp(CWnd* owner)
{
    for (auto& p : points)
        if (p->dragging) {
            p->dragging = 0;
            SetCursorShape(p->normalCursor);
            p->HideTip();
            // The neighbours' limits depend on where this point was dropped.
            UpdateLimits();
            Repaint(owner, false);
            armed = 0;
            return TRUE;
        }
    return FALSE;
}

BOOL CBrokenLine::OnRButtonDown(UINT, int mx, int my, CWnd* owner)
{
    if (!editable)
        return FALSE;
    // The first and last points cannot be deleted, so the line keeps its ends.
    for (size_t i = 1; i + 1 < points.size(); ++i)
        if (points[i]->handle.PtInRect(POINT{mx, my})) {
            points.erase(points.begin() + std::ptrdiff_t(i));
            UpdateLimits();
            Repaint(owner, true);
            return TRUE;
        }
    return FALSE;
}

void CBrokenLine::Draw(CDC* dc, int sx, int sy, int plotLeft, int plotTop, int plotRight, int plotBottom)
{
    if (!dc || points.empty())
        return;
    const RECT plot{plotLeft, plotTop, plotRight, plotBottom};
    CPen linePen(PS_SOLID, 1, penColour);
    CPen* oldPen = dc->SelectObject(&linePen);
    if (editable) {
        // Must come before the segments, which join the handle centres computed here.
        for (auto& p : points)
            p->Draw(dc, sx, sy, plot);
        dc->SelectObject(&linePen);
        // Segments between the handle centres, nothing outside the plot.
        const int saved = dc->SaveDC();
        dc->IntersectClipRect(&plot);
        for (size_t i = 1; i < points.size(); ++i) {
            dc->MoveTo(points[i - 1]->handle.CenterPoint());
            dc->LineTo(points[i]->handle.CenterPoint());
        }
        dc->RestoreDC(saved);
    } else {
        CDefinedPoint& p = *points.front();
        p.Draw(dc, sx, sy, plot);
        // A temporary second handle shows the level's right end. It is not stored, so only the
        // first point can be dragged.
        CDefinedPoint end;
        end.CopyDisplay(p);
        end.x = endX;
        end.pen = std::make_unique<CPen>(PS_SOLID, 1, TableColour(DEF_COUL_PT_NOISE, RGB(255, 128, 0)));
        end.Draw(dc, sx, sy, plot);
        dc->SelectObject(&linePen);
        const POINT a = p.handle.CenterPoint(), b = end.handle.CenterPoint();
        if (b.y >= plotTop && b.y <= plotBottom) {
            dc->MoveTo(a);
            dc->LineTo(std::min<int>(b.x, plotRight), b.y);
        }
    }
    // The caller's pen goes back before linePen is destroyed; a pen that is still selected must
    // not be deleted.
    dc->SelectObject(oldPen);
}

// ---------------------------------------------------------------- separation

CSeparation::CSeparation(int s, int e, int n, bool h)
    : start(s), end(e), hatched(h ? 1 : 0), number(n),
      barBrush(TableColour(DEF_COLOR_REC_SEPARATION, RGB(100, 100, 200))), hatchPen(PS_SOLID, 1, RGB(85, 85, 85)),
      boundaryPen(PS_SOLID, 1, TableColour(DEF_COL_SEPARATION, RGB(254, 127, 0)))
{
    dragCursor = LoadStandardCursor(IDC_SIZEWE);
    normalCursor = LoadStandardCursor(IDC_ARROW);
}

CSeparation::~CSeparation() = default;

void CSeparation::GetRange(int& s, int& e, uint8_t& h) const
{
    s = start;
    e = end;
    h = hatched;
}

void CSeparation::GetRects(CRect& b, CRect& sh, CRect& eh) const
{
    b = bar;
    sh = startHandle;
    eh = endHandle;
}

void CSeparation::GetBoundaryRects(CRect& s, CRect& e) const
{
    s = startBoundary;
    e = endBoundary;
}

// The full height from the start handle down to the foot of the bar, used for toggling and for
// FindAt.
CRect CSeparation::Column() const { return CRect(bar.left, startHandle.top, bar.right, bar.bottom); }

BOOL CSeparation::OnLButtonDown(UINT, int mx, int my, int sx, int sy, bool toggle)
{
    scrollX = sx;
    scrollY = sy;
    const POINT p{mx, my};
    if (toggle) {
        // In toggle mode a click anywhere in the column switches the hatching and starts no drag.
        if (!Column().PtInRect(p))
            return FALSE;
        hatched = hatched ? 0 : 1;
        return TRUE;
    }
    // The position under the mouse; the bar's own ends are its edges too:
    // taken there, the bar is stretched rather than moved.
    const int P = sx - xOffset + mx;
    // Drag modes: 1 moves the whole bar, 2 the start, 3 the end. The end handle is tested first,
    // so it wins where the two handles overlap on a narrow bar.
    uint8_t mode = 0;
    if (endHandle.PtInRect(p))
        mode = 3;
    else if (startHandle.PtInRect(p))
        mode = 2;
    else if (bar.PtInRect(p)) {
        // A quarter of the bar, at least 1 and at most gap + 2. For 100 to 140 with gap 3 that is
        // 5: from 135 on the end is taken, up to 105 the start, and between them the bar.
        const int edge = std::clamp((end - start) / 4, 1, gap + 2);
        mode = P >= end - edge ? 3 : P <= start + edge ? 2 : 1;
    }
    if (!mode)
        return FALSE;
    SetCursorShape(dragCursor);
    dragging = 1;
    dragMode = mode;
    return TRUE;
}

// Tried by the list only after the ordinary press found nothing. The marks are empty unless the
// last drawing had a gap brush.
BOOL CSeparation::GrabGapMark(int mx, int my, int sx, int sy)
{
    const POINT p{mx, my};
    const uint8_t mode = endMark.PtInRect(p) ? 3 : startMark.PtInRect(p) ? 2 : 0;
    if (!mode)
        return FALSE;
    scrollX = sx;
    scrollY = sy;
    SetCursorShape(dragCursor);
    dragging = 1;
    dragMode = mode;
    return TRUE;
}

BOOL CSeparation::OnMouseMove(UINT flags, int mx, int my, CWnd*, bool toggle)
{
    if (dragging && LeftDown(flags)) {
        SetCursorShape(dragCursor);
        const int P = scrollX - xOffset + mx, g = gap;
        // The start stays a gap away from the left neighbour and from its own end: with lower
        // limit 50, end 100 and gap 3 it runs from 53 to 97. The end follows the same rule on its
        // side.
        if (dragMode == 2) {
            if (lowerLimit + g < P && P < end - g)
                start = P;
            else if (P <= lowerLimit + g)
                start = lowerLimit + g;
            else
                start = end - g;
        } else if (dragMode == 3) {
            if (start + g < P && P < upperLimit - g)
                end = P;
            else if (P <= start + g)
                end = start + g;
            else
                end = upperLimit - g;
        } else if (dragMode == 1 && !toggle) {
            // The bar is centred on the mouse: 100 to 140 dragged to 150 becomes 130 to 170. At a
            // limit it stops there and keeps its length.
            const int h = (end - start) / 2;
            if (lowerLimit + g < P - h && P + h < upperLimit - g) {
                start = P - h;
                end = P + h;
            } else if (P - h <= lowerLimit + g) {
                start = lowerLimit + g;
                end = start + 2 * h;
            } else {
                end = upperLimit - g;
                start = end - 2 * h;
            }
        }
        return TRUE;
    }
    // Hovering answers TRUE as well, so the caller has to look at dragging to know whether
    // anything changed.
    const POINT p{mx, my};
    if (bar.PtInRect(p) || startHandle.PtInRect(p) || endHandle.PtInRect(p) ||
        (!toggle && (startMark.PtInRect(p) || endMark.PtInRect(p)))) {
        if (!toggle)
            SetCursorShape(dragCursor);
        return TRUE;
    }
    dragging = 0;
    return FALSE;
}

// Computes the hit rectangles even without a device context; only the drawing is then left out.
void CSeparation::Draw(CDC* dc, int sx0, int, int plotLeft, int plotTop, int plotRight, int plotBottom,
                       int bottomMargin, CBrush* gapBrush)
{
    const int sx = start - sx0 + xOffset, ex = end - sx0 + xOffset, B = plotBottom - bottomMargin;
    const QString label = QString::number(number);
    CRect b(sx, B - 12, ex + 1, B);
    // Cuts the bar to the plot. The maximum with 0 keeps the bounds of the clamp below in order.
    b.left = std::max({int(b.left), 0, plotLeft});
    b.right = std::clamp<int>(b.right, 0, std::max(plotRight, 0));
    if (dc && hatched && plotTop + 11 < plotBottom - 2) {
        CPen* old = dc->SelectObject(&hatchPen);
        for (int y = plotTop + 10; y <= plotBottom - 4; y += 2)
            for (int x = b.left; x < b.right - 1; x += 2) {
                dc->MoveTo(x, y + 2);
                dc->LineTo(x + 2, y);
            }
        dc->SelectObject(old);
    }
    const bool shown = b.left < b.right && b.top < b.bottom;
    if (shown)
        bar = b;
    startHandle = CRect(std::max(sx - gap, 0), plotTop + 1, sx + gap + 5, b.top);
    // Begins 10 pixels lower than the start handle, as the end's boundary line below does, which
    // tells the two ends apart.
    endHandle = CRect(std::max(ex - gap, 0), plotTop + 11, ex + gap + 5, b.top);
    // Emptied first, so that marks from an earlier drawing cannot be grabbed when this one has
    // none.
    startMark = endMark = CRect();
    if (shown && gapBrush) {
        startMark = CRect(std::max<int>(b.left - gap / 2, plotLeft), b.top, b.left + 1, b.bottom + 1);
        endMark = CRect(b.right, b.top, std::min<int>(b.right + gap / 2 + 1, plotRight), b.bottom + 1);
    }
    if (!dc)
        return;
    if (shown) {
        CBrush* old = dc->SelectObject(&barBrush);
        dc->Rectangle(&b);
        dc->SelectObject(old);
        if (gapBrush) {
            dc->FillRect(&startMark, gapBrush);
            dc->FillRect(&endMark, gapBrush);
        }
    }
    const int width = dc->GetTextExtent(label).cx;
    // The number is left out when the bar is too narrow for it.
    if (width < b.Width())
        dc->TextOut(b.left + (b.Width() - width) / 2, b.top, label);
    CPen* old = dc->SelectObject(&boundaryPen);
    auto boundary = [&](int x, int top) {
        if (x >= 0 && plotLeft < x && x < plotRight) {
            dc->MoveTo(x, B - 1);
            dc->LineTo(x, top);
        }
    };
    boundary(sx, plotTop + 1);
    boundary(ex, plotTop + 11);
    dc->SelectObject(old);
}

void CSeparation::DrawBoundaries(CDC* dc, int sx0, int, int left, int top, int right, int bottom, int bottomMargin)
{
    // xOffset is not added here, unlike in Draw. The lines use the pen the caller has selected.
    const int sx = start - sx0, ex = end - sx0, Y = bottom - 2 - bottomMargin;
    // Stored before the test of dc, so the rectangles for GetBoundaryRects are renewed without any
    // drawing.
    startBoundary = CRect(sx - 1, top - 1, sx + 5, Y + 1);
    endBoundary = CRect(ex - 2, top - 1, ex + 5, Y + 1);
    if (!dc)
        return;
    for (int x : {sx, ex})
        if (x >= 0 && left < x && x < right) {
            dc->MoveTo(x, Y);
            dc->LineTo(x, top - 2);
        }
}

// ---------------------------------------------------------------- separation list

CListSeparation::~CListSeparation() = default;

BOOL CListSeparation::AddSorted(std::unique_ptr<CSeparation> s)
{
    if (!s)
        return FALSE;
    // A new separation is shown and dragged as the others are: the list's
    // display offset and gap, and the neighbours' limits.
    s->gap = gap;
    s->xOffset = xOffset;
    auto& list = separations;
    const auto place = [&]() -> std::ptrdiff_t {
        if (list.empty() || s->end < list[0]->start)
            return 0;
        // Beside a single separation, one that overlaps or touches it is refused, and destroyed
        // with the parameter.
        if (list.size() == 1)
            return s->start > list[0]->end ? 1 : -1;
        for (size_t i = 0; i + 1 < list.size(); ++i)
            if (list[i]->end < s->start && s->end < list[i + 1]->start)
                return std::ptrdiff_t(i + 1);
        return std::ptrdiff_t(list.size());
    }();
    if (place < 0)
        return FALSE;
    list.insert(list.begin() + place, std::move(s));
    UpdateLimits();
    return TRUE;
}

BOOL CListSeparation::AddSeparation(int start, int end, int index, bool hatched)
{
    // A separation spans at least 3 positions: 10 to 12 is refused, 10 to 13 taken.
    if (!(start + 2 < end))
        return FALSE;
    // One that is not taken leaves the numbers as they are.
    if (!AddSorted(std::make_unique<CSeparation>(start, end, index, hatched)))
        return FALSE;
    // Index counts from 1 and p from 0, so the loop starts just behind the new one. Inserted as
    // number 2 of three, it turns the old 2 and 3 into 3 and 4.
    for (size_t p = size_t(std::max(index, 0)); p < separations.size(); ++p)   // places above index
        separations[p]->number += 1;
    CSeparation* at = nullptr;
    return GetAt(index, at) && at->start == start && at->end == end && at->hatched == (hatched ? 1 : 0);
}

// The index is the number of separations that stay in front. Neither order nor overlap is checked
// and the others are not renumbered, so the caller must see to both.
void CListSeparation::InsertAfter(std::unique_ptr<CSeparation> s, int index)
{
    if (!s)
        return;
    const size_t at = size_t(std::clamp(index, 0, int(separations.size())));
    s->gap = gap;
    s->xOffset = xOffset;
    separations.insert(separations.begin() + std::ptrdiff_t(at), std::move(s));
    UpdateLimits();
}

BOOL CListSeparation::RemoveAt(int index, int& start, int& end, uint8_t& hatched)
{
    if (index < 1 || index > int(separations.size()))
        return FALSE;
    // The range is read first because erasing destroys the separation. The outputs stay untouched
    // when the index is out of range.
    separations[size_t(index - 1)]->GetRange(start, end, hatched);
    separations.erase(separations.begin() + (index - 1));
    for (size_t p = size_t(index - 1); p < separations.size(); ++p)
        separations[p]->number -= 1;
    UpdateLimits();
    return TRUE;
}

BOOL CListSeparation::GetAt(int index, CSeparation*& s) const
{
    if (index < 1 || index > int(separations.size()))
        return FALSE;
    // The list keeps ownership; the pointer is valid until the separation is removed.
    s = separations[size_t(index - 1)].get();
    return TRUE;
}

BOOL CListSeparation::GetFirst(CSeparation*& s)
{
    // One cursor serves the whole list, so walks cannot be nested.
    cursor = 0;
    return GetNext(s);
}

BOOL CListSeparation::GetNext(CSeparation*& s)
{
    if (cursor >= separations.size())
        return FALSE;
    s = separations[cursor++].get();
    return TRUE;
}

// Low and high bound the first separation on the left and the last one on the right, where no
// neighbour does.
void CListSeparation::SetDisplay(int offset, int low, int high)
{
    xOffset = offset;
    minPosition = low;
    maxPosition = high;
    for (auto& s : separations)
        s->xOffset = offset;
    UpdateLimits();
}

void CListSeparation::SetGap(int value)
{
    gap = value;
    for (auto& s : separations)
        s->gap = value;
    UpdateLimits();
}

// Must run after every change of order or range. For 10 to 20 and 40 to 60 within 0 to 100, the
// first gets limits 0 and 40, the second 20 and 100; the gap is kept by the drag itself.
void CListSeparation::UpdateLimits()
{
    for (size_t i = 0; i < separations.size(); ++i) {
        separations[i]->lowerLimit = i == 0 ? minPosition : separations[i - 1]->end;
        separations[i]->upperLimit = i + 1 < separations.size() ? separations[i + 1]->start : maxPosition;
    }
}

BOOL CListSeparation::OnLButtonDown(UINT flags, int x, int y, int sx, int sy, CWnd* owner, bool toggle)
{
    for (auto& s : separations)
        if (s->OnLButtonDown(flags, x, y, sx, sy, toggle)) {
            // Only toggling changes the picture at once; a drag repaints as it moves.
            if (toggle)
                Repaint(owner, false);
            return TRUE;
        }
    // The marks drawn at a bar's ends are that end's too; a neighbour's bar
    // or handle, tested above, keeps the pixels a mark shares with it.
    if (!toggle)
        for (auto& s : separations)
            if (s->GrabGapMark(x, y, sx, sy))
                return TRUE;
    return FALSE;
}

BOOL CListSeparation::OnLButtonUp(CWnd* owner)
{
    for (auto& s : separations)
        if (s->dragging) {
            s->dragging = 0;
            s->dragMode = 0;
            SetCursorShape(s->normalCursor);
            // The neighbours may now move up to the new ends.
            UpdateLimits();
            Repaint(owner, false);
            return TRUE;
        }
    return FALSE;
}

// Gives the separation that is dragged or merely under the mouse, and null when there is neither.
CSeparation* CListSeparation::OnMouseMove(UINT flags, int x, int y, CWnd* owner, bool toggle)
{
    for (auto& s : separations)
        if (s->OnMouseMove(flags, x, y, owner, toggle)) {
            if (s->dragging) {
                // The bar with its gap marks and the handles above it.
                CRect area(std::min(s->startHandle.left, s->bar.left - s->gap), s->startHandle.top,
                           std::max(s->endHandle.right, s->bar.right + s->gap + 1), s->bar.bottom + 1);
                RepaintArea(owner, area, true);
            }
            return s.get();
        }
    return nullptr;
}

// Finds the number a separation inserted at screen position x would get. With start handles
// beginning at 50 and 120, x 80 gives 2 and x 200 gives 3. It answers TRUE in every case and
// relies on the last drawing.
BOOL CListSeparation::FindInsertIndex(int x, int& index) const
{
    for (size_t i = 0; i < separations.size(); ++i)
        if (separations[i]->startHandle.left > x) {
            index = int(i + 1);
            return TRUE;
        }
    index = int(separations.size()) + 1;
    return TRUE;
}

BOOL CListSeparation::FindAt(int x, int y, int& index) const
{
    for (size_t i = 0; i < separations.size(); ++i)
        if (separations[i]->Column().PtInRect(POINT{x, y})) {
            index = int(i + 1);
            return TRUE;
        }
    // On a miss the index is one past the last, which GetAt refuses.
    index = int(separations.size()) + 1;
    return FALSE;
}

void CListSeparation::Draw(CDC* dc, int sx, int sy, int plotLeft, int plotTop, int plotRight, int plotBottom,
                           int bottomMargin)
{
    if (!dc)
        return;
    // Restoring this state at the end also takes the local font out of the device context before
    // it is destroyed.
    const int saved = dc->SaveDC();
    CFont font;
    font.CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, FF_SWISS, QStringLiteral("Arial"));
    dc->SelectObject(&font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(TableColour(DEF_COLOR_TEXT_SEPARATION, RGB(220, 220, 220)));
    CBrush gapBrush(TableColour(DEF_SEPARATION_GAP_COLOR, RGB(255, 109, 100)));
    for (auto& s : separations)
        s->Draw(dc, sx, sy, plotLeft, plotTop, plotRight, plotBottom, bottomMargin, &gapBrush);
    dc->RestoreDC(saved);
}

void CListSeparation::DrawBoundaries(CDC* dc, int sx, int sy, int left, int top, int right, int bottom,
                                     int bottomMargin)
{
    // Passed on even when dc is null, because each separation still renews its boundary
    // rectangles.
    for (auto& s : separations)
        s->DrawBoundaries(dc, sx, sy, left, top, right, bottom, bottomMargin);
}

} // namespace lanix
