// The plate grid's drawing (lines or wells, labels, gap handles) and its
// row, column and gap-edge drags. All geometry is in image pixels; the base
// tracker converts it into the view when drawing.
#include "analysis/od_colony/OdRect.h"

#include "analysis/app/Util.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>

namespace lanix {

namespace {

// The shear of the frame: a point at height y moves right by sx(y), a point
// at x moves down by sy(x).
struct Shear
{
    int L, T, R, B, ox, oy;
    int sx(int y) const { return B - T ? (y - T) * ox / (B - T) : 0; }
    int sy(int x) const { return R - L ? (x - L) * oy / (R - L) : 0; }
};

Shear ShearOf(const CRect& r, int ox, int oy) { return {r.left, r.top, r.right, r.bottom, ox, oy}; }

int Stagger(const std::vector<uint16_t>& p)
{
    const size_t n = p.size() / 2;
    if (n < 2)
        return 0;
    const int first = int(p[1]) - int(p[0]);
    const int last = int(p[2 * n - 1]) - int(p[2 * n - 2]);
    return std::max(last - first, 0);
}

} // namespace

int CKDAutoDoRectTracker::RowStagger() const { return autoOD ? Stagger(rowPositions) : 0; }

int CKDAutoDoRectTracker::ColumnStagger() const { return autoOD ? Stagger(columnPositions) : 0; }

std::vector<CKDAutoDoRectTracker::Segment> CKDAutoDoRectTracker::GridLines() const
{
    std::vector<Segment> lines;
    if (!autoOD)
        return lines;
    const Shear q = ShearOf(m_rect, m_offsetX, m_offsetY);
    const int sr = RowStagger(), sc = ColumnStagger();
    for (size_t k = 0; k < rowPositions.size() / 2 * 2; ++k) {
        const int e = rowPositions[k], s = std::min(int(k / 2), sr), d = q.sx(e);
        lines.push_back({{q.L + d, std::min(e + s, q.B)}, {q.R + d, std::min(e + q.oy + s, q.B + q.oy)}});
    }
    for (size_t k = 0; k < columnPositions.size() / 2 * 2; ++k) {
        const int e = columnPositions[k], s = std::min(int(k / 2), sc), d = q.sy(e);
        lines.push_back({{std::min(e + s, q.R), q.T + d}, {std::min(e + q.ox + s, q.R + q.ox), q.B + d}});
    }
    return lines;
}

std::vector<CRect> CKDAutoDoRectTracker::WellBoxes(int radius) const
{
    std::vector<CRect> boxes;
    const Shear q = ShearOf(m_rect, m_offsetX, m_offsetY);
    for (uint16_t row : rowPositions)
        for (uint16_t column : columnPositions) {
            const int cx = column + q.sx(row), cy = row + q.sy(column);
            boxes.emplace_back(cx - radius, cy - radius, cx + radius + 1, cy + radius);
        }
    return boxes;
}

QString CKDAutoDoRectTracker::RowLabel(int i) const
{
    if (lettersOnRows)
        return QString::asprintf("%2s ", CUtil::ColumnLetters(i + 1).toLatin1().constData());
    return QString::asprintf("%2d ", i + 1);
}

QString CKDAutoDoRectTracker::ColumnLabel(int j) const
{
    if (lettersOnRows)
        return QString::asprintf("%2d ", j + 1);
    return QString::asprintf("%2s ", CUtil::ColumnLetters(j + 1).toLatin1().constData());
}

void CKDAutoDoRectTracker::LayoutLabels(int charWidth, int textHeight)
{
    const Shear q = ShearOf(m_rect, m_offsetX, m_offsetY);
    const int th = textHeight;
    const int sr = RowStagger(), sc = ColumnStagger();
    const size_t nRows = autoOD ? rowPositions.size() / 2 : rowPositions.size();
    const size_t nColumns = autoOD ? columnPositions.size() / 2 : columnPositions.size();
    rowLabelRects.assign(nRows, CRect());
    columnLabelRects.assign(nColumns, CRect());
    for (size_t i = 0; i < nRows; ++i) {
        const int w = int(RowLabel(int(i)).size()) * charWidth;
        const int y0 = autoOD ? (rowPositions[2 * i] + rowPositions[2 * i + 1]) / 2 : rowPositions[i];
        const int d = autoOD ? q.sx(y0) : (q.B - q.T ? (y0 - rowPositions[0]) * q.ox / (q.B - q.T) : 0);
        int x, y;
        if (w < q.L && w < q.L + q.ox) {
            x = q.L - w + d;
            y = y0 - th / 2;
        } else {
            x = q.R + d;
            y = y0 + q.oy - th / 2;
        }
        if (autoOD)
            y += std::min(int(i), sr);
        rowLabelRects[i] = CRect(x, y, x + w, y + th);
    }
    for (size_t j = 0; j < nColumns; ++j) {
        const int w = int(ColumnLabel(int(j)).size()) * charWidth;
        const int x0 = autoOD ? (columnPositions[2 * j] + columnPositions[2 * j + 1]) / 2 : columnPositions[j];
        const int d = autoOD ? q.sy(x0) : (q.R - q.L ? (x0 - columnPositions[0]) * q.oy / (q.R - q.L) : 0);
        int x, y;
        if (th < q.T && th < q.T + q.oy) {
            y = q.T - th + d;
            x = x0 - w / 2;
        } else {
            y = q.B + 2 + d;
            x = x0 + q.ox - w / 2;
        }
        if (autoOD)
            x += std::min(int(j), sc);
        columnLabelRects[j] = CRect(x, y, x + w, y + th);
    }
}

void CKDAutoDoRectTracker::LayoutGapHandles(std::vector<Segment>* joins)
{
    rowGapRects.clear();
    columnGapRects.clear();
    if (!autoOD)
        return;
    const Shear q = ShearOf(m_rect, m_offsetX, m_offsetY);
    // The first edge of the first row (column) and the last edge of the last
    // one lie on the frame: their handles are placed but not drawn.
    const size_t nr = rowPositions.size(), nc = columnPositions.size();
    for (size_t k = 0; k < nr; ++k) {
        const int e = rowPositions[k], d = q.sx(e);
        Segment join;
        if (q.L >= 19 && q.L + q.ox >= 19) {
            rowGapRects.emplace_back(q.L - 18 + d, e - 3, q.L - 12 + d, e + 3);
            join = {{q.L - 12 + d, e}, {q.L + d, e}};
        } else {
            rowGapRects.emplace_back(q.R + 18 + d, e + q.oy - 3, q.R + 24 + d, e + q.oy + 3);
            join = {{q.R + 18 + d, e + q.oy}, {q.R + d, e + q.oy}};
        }
        if (joins && k > 0 && k + 1 < nr)
            joins->push_back(join);
    }
    for (size_t k = 0; k < nc; ++k) {
        const int e = columnPositions[k], d = q.sy(e);
        Segment join;
        if (q.T >= 19 && q.T + q.oy >= 19) {
            columnGapRects.emplace_back(e - 3, q.T - 18 + d, e + 3, q.T - 12 + d);
            join = {{e, q.T - 12 + d}, {e, q.T + d}};
        } else {
            columnGapRects.emplace_back(e + q.ox - 3, q.B + 18 + d, e + q.ox + 3, q.B + 24 + d);
            join = {{e + q.ox, q.B + 18 + d}, {e + q.ox, q.B + d}};
        }
        if (joins && k > 0 && k + 1 < nc)
            joins->push_back(join);
    }
}

void CKDAutoDoRectTracker::Draw(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip)
{
    DrawScaled(dc, handles, zoomX, zoomY, clip);
    if (!dc)
        return;
    auto line = [&](const Segment& s) {
        POINT a, b;
        ImageToView(a, s.from.x, s.from.y);
        ImageToView(b, s.to.x, s.to.y);
        dc->MoveTo(a);
        dc->LineTo(b);
    };
    auto box = [&](const CRect& r, bool ellipse) {
        RECT v;
        ImageRectToView(v, r.left, r.top, r.right, r.bottom);
        if (ellipse)
            dc->Ellipse(&v);
        else
            dc->Rectangle(&v);
    };
    CPen pen(PS_SOLID, 1, RGB(255, 255, 0));
    if (autoOD) {
        for (const Segment& s : GridLines())
            line(s);
    } else {
        for (const CRect& r : WellBoxes(secondSize))
            box(r, true);
        CPen* old = dc->SelectObject(&pen);
        for (const CRect& r : WellBoxes(firstSize))
            box(r, true);
        dc->SelectObject(old);
    }

    // Labels: rows white on red, columns white on blue.
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    LayoutLabels(tm.tmAveCharWidth, tm.tmHeight);
    const COLORREF oldText = dc->SetTextColor(RGB(255, 255, 255));
    const COLORREF oldBack = dc->GetBkColor();
    const int oldMode = dc->SetBkMode(OPAQUE);
    auto label = [&](const CRect& r, const QString& text) {
        POINT p;
        ImageToView(p, r.left, r.top);
        dc->TextOut(p.x, p.y, text);
    };
    dc->SetBkColor(RGB(255, 0, 0));
    for (size_t i = 0; i < rowLabelRects.size(); ++i)
        label(rowLabelRects[i], RowLabel(int(i)));
    dc->SetBkColor(RGB(0, 0, 255));
    for (size_t j = 0; j < columnLabelRects.size(); ++j)
        label(columnLabelRects[j], ColumnLabel(int(j)));
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);

    if (!autoOD)
        return;
    std::vector<Segment> joins;
    LayoutGapHandles(&joins);
    CPen* old = dc->SelectObject(&pen);
    for (const auto* rects : {&rowGapRects, &columnGapRects})
        for (size_t k = 1; k + 1 < rects->size(); ++k)
            box((*rects)[k], false);
    for (const Segment& s : joins)
        line(s);
    dc->SelectObject(old);
}

// ---------------------------------------------------------------- mouse

BOOL CKDAutoDoRectTracker::OnLButtonDown(CWnd* window, int x, int y)
{
    const POINT p{x, y};
    auto hit = [&](const std::vector<CRect>& rects, size_t first, size_t end, int kind) {
        for (size_t i = first; i < end && i < rects.size(); ++i)
            if (rects[i].PtInRect(p)) {
                dragKind = kind;
                dragIndex = int32_t(i);
                m_lastX = x;
                m_lastY = y;
                return true;
            }
        return false;
    };
    // The frame's handles come first: the labels stand against the frame, and
    // a press on a corner resizes the grid by that corner.
    if (m_handlesShown)
        for (int i : oz::toolkit::tracker::kHandleHitOrder)
            if (m_handles[size_t(i)].PtInRect(p)) {
                m_hitPart = i;
                return BeginDrag(window, x, y);
            }
    if (hit(rowLabelRects, 0, rowLabelRects.size(), 1) || hit(columnLabelRects, 0, columnLabelRects.size(), 2))
        return TRUE;
    // The outer edges of the grid stay on the frame.
    if (autoOD && (hit(rowGapRects, 1, rowGapRects.size() - std::min<size_t>(rowGapRects.size(), 1), 3) ||
                   hit(columnGapRects, 1, columnGapRects.size() - std::min<size_t>(columnGapRects.size(), 1), 4)))
        return TRUE;
    return BeginDrag(window, x, y);
}

namespace {

// Moves row (column) i of a grid by delta between the frame edges lo and hi.
void DragCells(std::vector<uint16_t>& p, bool autoOD, int i, int delta, int lo, int hi, int radius)
{
    if (autoOD) {
        const int n = int(p.size() / 2);
        if (n <= 1 || i < 0 || i >= n)
            return;
        int t = p[size_t(2 * i)], b = p[size_t(2 * i + 1)];
        if (i == 0) {
            const int nt = p[2];
            b += delta;
            b = std::max(b, t + 1);
            b = std::min(b, nt - 1);
        } else if (i == n - 1) {
            const int pb = p[size_t(2 * i - 1)];
            t += delta;
            t = std::max(t, pb + 1);
            t = std::min(t, b - 1);
        } else {
            const int pb = p[size_t(2 * i - 1)], nt = p[size_t(2 * i + 2)];
            t += delta;
            b += delta;
            t = std::max(t, pb + 1);
            t = std::min(t, nt - 2);
            b = std::max(b, pb + 2);
            b = std::min(b, nt - 1);
        }
        p[size_t(2 * i)] = uint16_t(t);
        p[size_t(2 * i + 1)] = uint16_t(b);
        return;
    }
    // Plate: the well keeps its outer circle inside the frame and clear of
    // its neighbours' circles.
    const int n = int(p.size());
    if (i < 0 || i >= n)
        return;
    int c = p[size_t(i)] + delta;
    if (i == 0)
        c = std::max(c, lo + radius);
    else
        c = std::max(c, p[size_t(i - 1)] + 2 * radius);
    if (i == n - 1)
        c = std::min(c, hi - radius);
    else
        c = std::min(c, p[size_t(i + 1)] - 2 * radius);
    p[size_t(i)] = uint16_t(c);
}

// Moves one inner edge: at least 1 after the previous edge, 2 before the next.
void DragEdge(std::vector<uint16_t>& p, int k, int delta)
{
    if (k < 1 || k + 1 >= int(p.size()))
        return;
    int e = p[size_t(k)] + delta;
    e = std::max(e, p[size_t(k - 1)] + 1);
    e = std::min(e, p[size_t(k + 1)] - 2);
    p[size_t(k)] = uint16_t(e);
}

} // namespace

void CKDAutoDoRectTracker::DragRow(int i, int delta)
{
    DragCells(rowPositions, autoOD != 0, i, delta, m_rect.top, m_rect.bottom, secondSize);
}

void CKDAutoDoRectTracker::DragColumn(int j, int delta)
{
    DragCells(columnPositions, autoOD != 0, j, delta, m_rect.left, m_rect.right, secondSize);
}

BOOL CKDAutoDoRectTracker::OnMouseMove(CWnd* window, int x, int y)
{
    if (dragKind) {
        const int dx = x - m_lastX, dy = y - m_lastY;
        switch (dragKind) {
        case 1: DragRow(dragIndex, dy); break;
        case 2: DragColumn(dragIndex, dx); break;
        case 3: DragEdge(rowPositions, dragIndex, dy); break;
        default: DragEdge(columnPositions, dragIndex, dx); break;
        }
        m_lastX = x;
        m_lastY = y;
        return TRUE;
    }
    const CRect before = m_rect;
    const BOOL changed = Track(window, x, y, false);
    if (changed) {
        if (m_rect.Width() == before.Width() && m_rect.Height() == before.Height())
            ShiftGrid(m_rect.left - before.left, m_rect.top - before.top);
        else
            RebuildGrid();
    }
    return changed;
}

BOOL CKDAutoDoRectTracker::OnLButtonUp(CWnd* window, int x, int y)
{
    if (dragKind) {
        dragKind = 0;
        return TRUE;
    }
    return EndDrag(window, x, y);
}

} // namespace lanix
