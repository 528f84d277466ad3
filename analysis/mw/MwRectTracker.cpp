/*
 * Lays out lanes inside a frame rectangle and edits them with the mouse, in two ways. While the
 * frame is edited, LoadFamily copies this class's rectangle, bounds and slants into the base
 * tracker, Track moves the base rectangle, StoreFamily copies it back, and RelayoutLanes cuts
 * every lane anew from it. The Points methods instead drag, insert or remove single border points
 * of a lane and leave the frame alone. A point drag runs from button down over the moves to button
 * up, joined by the drag fields. In both ways a result that does not fit is undone from values
 * saved beforehand.
 */
#include "analysis/mw/MwRectTracker.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"

#include "acquisition/ui/TrackerGeometry.h"
#include "analysis/app/SkinnedDialog.h"
#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QPolygon>
#include <QRegion>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cmath>

namespace lanix {

IMPLEMENT_DYNCREATE(CKDMwRectTracker, CKDAreaRectTracker)

void CKDMwRectTracker::SetBounds(int width, int height)
{
    // The present rectangle is not refitted here; that happens at the next SetRect or LoadFamily,
    // which read these bounds.
    boundsWidth = oz::toolkit::tracker::BoundsExtent(width);
    boundsHeight = oz::toolkit::tracker::BoundsExtent(height);
}

void CKDMwRectTracker::SetRect(const MwRect& r)
{
    // Edges may come in either order, but Fitted returns a rectangle with crossed edges unchanged,
    // so they are sorted first.
    MwRect f = r;
    if (f.left > f.right)
        std::swap(f.left, f.right);
    if (f.top > f.bottom)
        std::swap(f.top, f.bottom);
    rect = Fitted(f);
}

MwRect CKDMwRectTracker::Fitted(const MwRect& f) const
{
    // Unknown bounds (a frame laid before its image is known) keep the
    // rectangle as it is; known ones keep it inside them as the family does.
    if (boundsWidth <= 0 || boundsHeight <= 0 || f.right <= f.left || f.bottom <= f.top)
        return f;
    // In 64 bits: a rectangle read from a file may span more than an int.
    const auto saturated = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    const int64_t left = std::max(f.left, kMargin), top = std::max(f.top, kMargin);
    // A left or top edge short of the margin is moved onto it and the opposite edge is rebuilt
    // from the old width or height, so the frame shifts without shrinking before FitRect sees it.
    const RECT wanted{saturated(left), saturated(top), saturated(left + (int64_t(f.right) - f.left)),
                      saturated(top + (int64_t(f.bottom) - f.top))};
    const RECT fitted = oz::toolkit::tracker::FitRect(wanted, oz::toolkit::tracker::BoundsExtent(boundsWidth),
                                                      oz::toolkit::tracker::BoundsExtent(boundsHeight), slantX,
                                                      slantY);
    return MwRect{fitted.left, fitted.top, fitted.right, fitted.bottom};
}

void CKDMwRectTracker::Serialize(CArchive& ar)
{
    // The fields carry no tags, so writing and reading must keep the same order.
    if (ar.IsStoring()) {
        ar << boundsWidth << boundsHeight << rect.left << rect.top << rect.right << rect.bottom << slantX << slantY
           << zoomX << zoomY << laneCount << laneGap << horizontal;
        return;
    }
    MwRect r;
    ar >> boundsWidth >> boundsHeight >> r.left >> r.top >> r.right >> r.bottom >> slantX >> slantY >> zoomX >> zoomY
        >> laneCount >> laneGap >> horizontal;
    // SetRect has to come after the bounds and slants are read, because Fitted uses them; it also
    // sorts edges that were stored crossed.
    SetRect(r);
}

bool CKDMwRectTracker::IsTooSmall() const
{
    const int n = laneCount;
    const double across = horizontal ? double(rect.bottom - rect.top) : double(rect.right - rect.left);
    const int along = horizontal ? rect.right - rect.left : rect.bottom - rect.top;
    if (n < 1)
        return along <= 15;
    // Each lane's share of the frame must exceed two gaps by more than 16 pixels. With 3 lanes and
    // a gap of 10, a frame 108 across gives 36 - 20 = 16 and is too small, while 109 passes.
    const double p = across / n;
    return p - 2.0 * laneGap <= 16.0 || along <= 15;
}

// Gives lane i two straight borders of two points each, start and end. The caller must ensure
// laneCount is at least 1, as it is the divisor here.
void CKDMwRectTracker::LaneBorders(int i, MwPoint first[2], MwPoint second[2]) const
{
    const int n = laneCount;
    const int g = laneGap;
    const int L = horizontal ? rect.top : rect.left;
    const int R = horizontal ? rect.bottom : rect.right;
    const double p = double(R - L) / n;
    // Half a gap is taken off each side facing a neighbour, while the outermost borders stay on
    // the frame. For a frame from 0 to 300, 3 lanes and a gap of 10, the lanes are 0 to 95, 105 to
    // 195 and 205 to 300.
    const int a = i == 0 ? L : L + int(std::trunc(i * p + g / 2.0));
    int b = i == n - 1 ? R : L + int(std::trunc((i + 1) * p - g / 2.0));
    // A forced build can have a gap wider than the lane's share, which would cross the borders;
    // this keeps every lane at least one pixel wide.
    b = std::max(b, a + 1);
    if (!horizontal) {
        // The slant shifts only the far end of each border, and by the same amount for both, so
        // the lane becomes a parallelogram of constant width.
        const int o = slantX;
        first[0] = {a, rect.top};
        first[1] = {a + o, rect.bottom};
        second[0] = {b, rect.top};
        second[1] = {b + o, rect.bottom};
    } else {
        const int o = slantY;
        first[0] = {rect.left, a};
        first[1] = {rect.right, a + o};
        second[0] = {rect.left, b};
        second[1] = {rect.right, b + o};
    }
}

int CKDMwRectTracker::BuildLanes(CMwAnalyse& analysis, bool replace, bool force)
{
    // Tested before anything is deleted, so a refusal leaves the existing lanes as they were.
    if (IsTooSmall() && !force)
        return 0;
    QStringList names;
    // Names are saved by position before the lanes go and are handed out again below; lanes beyond
    // the old count keep their default name. Without replace the list stays empty and the new
    // lanes are added after the old ones.
    if (replace) {
        for (const auto& lane : analysis.lanes)
            names.append(lane->name);
        analysis.DeleteAllLanes();
    }
    if (laneCount < 1)
        return 1;
    for (int i = 0; i < laneCount; ++i) {
        auto lane = std::make_unique<CMwLaneParam>();
        MwPoint f[2], s[2];
        LaneBorders(i, f, s);
        lane->firstBorder.assign(f, f + 2);
        lane->secondBorder.assign(s, s + 2);
        if (i < names.size())
            lane->name = names[i];
        // The pointer stays valid after the move below, since only ownership passes to the vector.
        // After the loop the last lane built is the current one.
        analysis.current = lane.get();
        analysis.lanes.push_back(std::move(lane));
    }
    return 1;
}

// Recuts existing lanes in place, keeping the objects and their names. Bands and band marks are
// dropped because they belong to the old borders, and points inserted by hand vanish as each
// border returns to two points.
int CKDMwRectTracker::RelayoutLanes(CMwAnalyse& analysis)
{
    if (IsTooSmall())
        return 0;
    const int n = std::min<int>(laneCount, int(analysis.lanes.size()));
    for (int i = 0; i < n; ++i) {
        CMwLaneParam& lane = *analysis.lanes[size_t(i)];
        lane.ClearBands();
        lane.ClearBandMarks();
        MwPoint f[2], s[2];
        LaneBorders(i, f, s);
        lane.firstBorder.assign(f, f + 2);
        lane.secondBorder.assign(s, s + 2);
    }
    return 1;
}

// Expects rect to hold the new frame already. RelayoutLanes refuses before touching any lane, so
// putting back the rectangle alone undoes the move.
bool CKDMwRectTracker::AcceptFrameMove(CMwAnalyse& analysis, const MwRect& previous)
{
    if (RelayoutLanes(analysis))
        return true;
    rect = previous;
    return false;
}

void CKDMwRectTracker::LoadFamily()
{
    const int w = oz::toolkit::tracker::BoundsExtent(boundsWidth), h = oz::toolkit::tracker::BoundsExtent(boundsHeight);
    rect = Fitted(rect);
    const CRect r(rect.left, rect.top, rect.right, rect.bottom);
    if (m_rect == r && m_boundsWidth == w && m_boundsHeight == h && m_offsetX == slantX && m_offsetY == slantY)
        return;   // the handles keep the size of their last drawing
    m_boundsWidth = w;
    m_boundsHeight = h;
    m_rect = r;
    m_offsetX = slantX;
    m_offsetY = slantY;
    UpdateHandles();
}

void CKDMwRectTracker::StoreFamily()
{
    // Only the rectangle travels back; bounds and slants are owned by this class and overwrite the
    // base's copies at the next LoadFamily.
    rect = {int32_t(m_rect.left), int32_t(m_rect.top), int32_t(m_rect.right), int32_t(m_rect.bottom)};
}

BOOL CKDMwRectTracker::OnMouseDown(CWnd* view, int x, int y)
{
    LoadFamily();
    // The part under the point, as hovering would have found it.
    if (!m_dragging)
        CKDRectTracker::Track(nullptr, x, y, false);
    return BeginDrag(view, x, y);
}

BOOL CKDMwRectTracker::OnMouseUp(CWnd* view, int x, int y) { return EndDrag(view, x, y); }

BOOL CKDMwRectTracker::OnMouseMoveFrame(CWnd* view, int x, int y, CMwAnalyse& analysis)
{
    LoadFamily();
    const MwRect previous = rect;
    // Track can change these, so they are saved first; a refused move must restore them with the
    // rectangle, or the next move would start from a position the frame never took.
    const int lastX = m_lastX, lastY = m_lastY, hit = m_hitPart;
    const BOOL moved = Track(view, x, y, false);
    if (!moved)
        return moved;
    StoreFamily();
    // An unchanged rectangle must not reach RelayoutLanes, which would wipe the bands on a mere
    // hover.
    if (rect == previous || RelayoutLanes(analysis))
        return moved;
    // The lanes would not fit: the frame stays where it was.
    rect = previous;
    m_rect = CRect(previous.left, previous.top, previous.right, previous.bottom);
    m_lastX = lastX, m_lastY = lastY, m_hitPart = hit;
    UpdateHandles();
    return moved;
}

void CKDMwRectTracker::Draw(CDC* dc, double zx, double zy, const RECT& clip)
{
    if (!dc || freeForm)
        return;
    LoadFamily();
    COLORREF colour = ResourceColour(DEF_LANE_COLOR);
    if (colour == 0)
        colour = RGB(73, 207, 80);   // a missing colour table answers 0
    CPen pen(PS_SOLID, 1, colour);
    CPen* oldPen = dc->SelectObject(&pen);
    DrawShape(dc, true, zx, zy, clip);
    // The old pen goes back before the local one is destroyed at the end of the method, as a pen
    // must not be deleted while selected.
    dc->SelectObject(oldPen);
    zoomX = m_zoomX;
    zoomY = m_zoomY;
}

namespace {

// Free-form editing works in (along, across) = (y, x) for vertical lanes;
// horizontal lanes swap the roles.
struct Axes
{
    // Make reverses Across and Along: with horizontal lanes the point x 40, y 12 has across 12 and
    // along 40, and Make(12, 40) returns it.
    bool horizontal;
    int Across(const MwPoint& p) const { return horizontal ? p.y : p.x; }
    int Along(const MwPoint& p) const { return horizontal ? p.x : p.y; }
    MwPoint Make(int across, int along) const { return horizontal ? MwPoint{along, across} : MwPoint{across, along}; }
};

// Left and top count as inside, right and bottom do not, so a box from x to x + 9 is nine pixels
// wide.
bool InBox(int x, int y, int l, int t, int r, int b) { return x >= l && x < r && y >= t && y < b; }

// Handle hit of point i of a lane: 1 first border, 2 second border, 3 the
// space between, 0 none. Coordinates in (across, along).
// The handle square of point i of a border in (across, along): from the
// point inwards across the lane, and along it below the first point, around
// an intermediate one and above the last one.
void HandleBox(const Axes& ax, const CMwLaneParam& lane, size_t i, bool first, int& l, int& t, int& r, int& b)
{
    // Needs a border that is not empty, since size() - 1 would wrap round, and an index valid for
    // both borders.
    const size_t last = lane.firstBorder.size() - 1;
    const MwPoint& p = first ? lane.firstBorder[i] : lane.secondBorder[i];
    const int x = ax.Across(p), y = ax.Along(p);
    // Both squares include the border's own pixel: a first border at 100 covers 100 to 108, a
    // second at 200 covers 192 to 200.
    l = first ? x : x - 8;
    r = first ? x + 9 : x + 1;
    if (i == 0) {
        t = y; b = y + 9;
    } else if (i == last) {
        t = y - 8; b = y + 1;
    } else {
        t = y - 4; b = y + 4;
    }
}

int HitHandle(const Axes& ax, const CMwLaneParam& lane, size_t i, int cx, int cy)
{
    const int fx = ax.Across(lane.firstBorder[i]), fy = ax.Along(lane.firstBorder[i]);
    const int sx = ax.Across(lane.secondBorder[i]), sy = ax.Along(lane.secondBorder[i]);
    int l, t, r, b;
    HandleBox(ax, lane, i, true, l, t, r, b);
    if (InBox(cx, cy, l, t, r, b))
        return 1;
    HandleBox(ax, lane, i, false, l, t, r, b);
    if (InBox(cx, cy, l, t, r, b))
        return 2;
    // Tested last, so the border handles win where the boxes touch. In a lane 16 pixels wide this
    // box is empty and only the handles can be grabbed.
    if (InBox(cx, cy, fx + 8, fy - 4, sx - 8, sy + 4))
        return 3;
    return 0;
}

int InterpAcross(const Axes& ax, const MwPoint& a, const MwPoint& b, int along)
{
    // Linear interpolation along the segment: from across 100 at along 0 to across 120 at along
    // 200, along 50 gives 105. Two points at the same along would divide by zero, so their
    // midpoint is used.
    const int ya = ax.Along(a), yb = ax.Along(b);
    if (ya == yb)
        return (ax.Across(a) + ax.Across(b)) / 2;
    return ax.Across(a) + int(std::trunc(double(ax.Across(b) - ax.Across(a)) * (along - ya) / double(yb - ya)));
}

} // namespace

MwRect CKDMwRectTracker::HandleSquare(const CMwLaneParam& lane, size_t i, bool first) const
{
    // Uses the same HandleBox as the hit test, so the square returned is the one that reacts to a
    // click; right and bottom are exclusive.
    const Axes ax{horizontal != 0};
    int l = 0, t = 0, r = 0, b = 0;
    HandleBox(ax, lane, i, first, l, t, r, b);
    const MwPoint a = ax.Make(l, t), z = ax.Make(r, b);
    return MwRect{std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
}

bool CKDMwRectTracker::OnLButtonDownPoints(int x, int y, CMwAnalyse& analysis)
{
    const Axes ax{horizontal != 0};
    const MwPoint click{x, y};
    const int cx = ax.Across(click), cy = ax.Along(click);
    for (size_t l = 0; l < analysis.lanes.size(); ++l) {
        CMwLaneParam& lane = *analysis.lanes[l];
        const size_t count = std::min(lane.firstBorder.size(), lane.secondBorder.size());
        if (count < 2)
            continue;
        // All handles of a lane are tried before its segments, so a click on a handle starts a
        // drag and does not insert a point.
        for (size_t i = 0; i < count; ++i) {
            const int kind = HitHandle(ax, lane, i, cx, cy);
            if (kind == 0)
                continue;
            analysis.current = &lane;
            dragLane = int32_t(l);
            dragPoint = int32_t(i);
            dragKind = uint8_t(kind);
            // The pair as it was at the press, which OnLButtonUpPoints puts back if the drop is
            // refused.
            dragStartFirst = lane.firstBorder[i];
            dragStartSecond = lane.secondBorder[i];
            dragPrevious = click;
            dragging = 1;
            return true;
        }
        for (size_t j = 0; j + 1 < count; ++j) {
            const int x1 = InterpAcross(ax, lane.firstBorder[j], lane.firstBorder[j + 1], cy);
            const int x2 = InterpAcross(ax, lane.secondBorder[j], lane.secondBorder[j + 1], cy);
            // The click must lie strictly between the borders and more than 4 pixels from both
            // ends of the segment, which keeps a new point out of its neighbours' middle grab
            // zones.
            if (cx > x1 && cx < x2 && cy > ax.Along(lane.firstBorder[j]) + 4
                && cy < ax.Along(lane.firstBorder[j + 1]) - 4) {
                // Both borders get a point at the same index and the same along, because the other
                // methods treat equal indices as a pair. True is returned without starting a drag;
                // moving the new point takes another press.
                lane.firstBorder.insert(lane.firstBorder.begin() + std::ptrdiff_t(j + 1), ax.Make(x1, cy));
                lane.secondBorder.insert(lane.secondBorder.begin() + std::ptrdiff_t(j + 1), ax.Make(x2, cy));
                return true;
            }
        }
    }
    return false;
}

bool CKDMwRectTracker::OnMouseMovePoints(int x, int y, CMwAnalyse& analysis)
{
    if (!dragging || dragLane < 0 || size_t(dragLane) >= analysis.lanes.size())
        return false;
    CMwLaneParam& lane = *analysis.lanes[size_t(dragLane)];
    // A negative dragPoint becomes a huge value in the cast and is turned away here as well.
    if (size_t(dragPoint) >= lane.firstBorder.size() || size_t(dragPoint) >= lane.secondBorder.size())
        return false;
    const Axes ax{horizontal != 0};
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    x = std::min(x, w - 2);
    y = std::min(y, h - 2);
    const MwPoint mouse{x, y};
    const int limit = horizontal ? h : w; // across extent of the image
    MwPoint& f = lane.firstBorder[size_t(dragPoint)];
    MwPoint& s = lane.secondBorder[size_t(dragPoint)];
    int fa = ax.Across(f), sa = ax.Across(s);
    const int m = ax.Across(mouse);
    if (dragKind == 1) {
        // The first border stays at least 16 pixels before the second: with the second at 150, a
        // mouse at 140 gives 134. The clamp to 0 comes last and so takes precedence.
        fa = std::max(std::min(m, sa - 16), 0);
    } else if (dragKind == 2) {
        sa = std::min(std::max(m, fa + 16), limit);
    } else if (dragKind == 3) {
        // The pair moves by the step since the last event. The leading border is clamped first and
        // the other keeps 16 pixels from it, so the lane narrows at the image edge: borders 5 and
        // 55 with a step of -20 become 0 and 35.
        const int d = m - ax.Across(dragPrevious);
        if (d < 0) {
            fa = std::max(fa + d, 0);
            sa = std::max(sa + d, fa + 16);
        } else if (d > 0) {
            sa = std::min(sa + d, limit);
            fa = std::min(fa + d, sa - 16);
        }
    }
    // Only the across value changes, so points keep their order along the lane, which the segment
    // search on a click depends on.
    f = ax.Make(fa, ax.Along(f));
    s = ax.Make(sa, ax.Along(s));
    dragPrevious = mouse;
    return true;
}

bool CKDMwRectTracker::OnLButtonUpPoints(int x, int y, CMwAnalyse& analysis)
{
    if (!dragging)
        return false;
    // Cleared before the index checks, so the drag ends even if its lane or point no longer
    // exists.
    dragging = 0;
    if (dragLane < 0 || size_t(dragLane) >= analysis.lanes.size())
        return true;
    const Axes ax{horizontal != 0};
    CMwLaneParam& lane = *analysis.lanes[size_t(dragLane)];
    const size_t i = size_t(dragPoint);
    if (i >= lane.firstBorder.size() || i >= lane.secondBorder.size())
        return true;
    // A single lane has no neighbour to run into, so its drop is accepted without the region test.
    bool inside = analysis.lanes.size() < 2;
    if (!inside) {
        int w = 0, h = 0;
        analysis.GetImageSize(w, h);
        const int acrossEnd = (horizontal ? h : w) - 1;
        const int alongStart = horizontal ? rect.left : rect.top;
        const int alongEnd = horizontal ? rect.right : rect.bottom;
        // The allowed area: between the previous lane's second border and the
        // next lane's first border, the ends stretched one pixel beyond the frame.
        auto stretched = [&](const std::vector<MwPoint>& border) {
            // Works on a copy, so the neighbour's real border is not stretched.
            std::vector<MwPoint> pts = border;
            if (!pts.empty()) {
                pts.front() = ax.Make(ax.Across(pts.front()), ax.Along(pts.front()) - 1);
                pts.back() = ax.Make(ax.Across(pts.back()), ax.Along(pts.back()) + 1);
            }
            return pts;
        };
        std::vector<MwPoint> left, right;
        // An outermost lane has no neighbour on one side, so the image edge takes that place.
        if (dragLane == 0)
            left = {ax.Make(0, alongStart - 1), ax.Make(0, alongEnd + 1)};
        else
            left = stretched(analysis.lanes[size_t(dragLane) - 1]->secondBorder);
        if (size_t(dragLane) + 1 == analysis.lanes.size())
            right = {ax.Make(acrossEnd, alongStart - 1), ax.Make(acrossEnd, alongEnd + 1)};
        else
            right = stretched(analysis.lanes[size_t(dragLane) + 1]->firstBorder);
        QPolygon poly;
        for (const MwPoint& p : left)
            poly << QPoint(p.x, p.y);
        // The right side is walked backwards so that the outline runs round the area instead of
        // crossing itself.
        for (auto it = right.rbegin(); it != right.rend(); ++it)
            poly << QPoint(it->x, it->y);
        const QRegion region(poly, Qt::WindingFill);
        inside = region.contains(QPoint(lane.firstBorder[i].x, lane.firstBorder[i].y))
            && region.contains(QPoint(lane.secondBorder[i].x, lane.secondBorder[i].y));
    }
    if (inside) {
        // Accepted borders make the old bands stale. In the other branch the borders return to
        // their starting points, so the bands still match and are kept.
        lane.ClearBands();
    } else {
        lane.firstBorder[i] = dragStartFirst;
        lane.secondBorder[i] = dragStartSecond;
    }
    return true;
}

bool CKDMwRectTracker::OnRButtonDownPoints(int x, int y, CMwAnalyse& analysis)
{
    const Axes ax{horizontal != 0};
    const MwPoint click{x, y};
    const int cx = ax.Across(click), cy = ax.Along(click);
    for (const auto& lanePtr : analysis.lanes) {
        CMwLaneParam& lane = *lanePtr;
        const size_t count = std::min(lane.firstBorder.size(), lane.secondBorder.size());
        // Starts at 1 and stops before the last index, so end points cannot be removed and a
        // border never drops below two points.
        for (size_t i = 1; i + 1 < count; ++i) {
            const int kind = HitHandle(ax, lane, i, cx, cy);
            // A hit between the borders, kind 3, removes nothing. The point goes from both borders
            // at once so that the indices stay paired, and the return follows directly because the
            // erase has shifted the later points.
            if (kind == 1 || kind == 2) {
                lane.firstBorder.erase(lane.firstBorder.begin() + std::ptrdiff_t(i));
                lane.secondBorder.erase(lane.secondBorder.begin() + std::ptrdiff_t(i));
                return true;
            }
        }
    }
    return false;
}

} // namespace lanix
