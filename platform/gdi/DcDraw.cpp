// The device context: lines, shapes, regions, edges and pixels.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DcPixels.h"
#include "platform/gdi/SystemTables.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <cmath>
#include <utility>

using namespace oz::gdi;

// Draws lines, shapes, filled regions, edges and single pixels on a device context's 32-bit
// surface. Coordinates come in logical units, are mapped with LPtoDP to device pixels, and then
// mostly take one of two routes: a region filled span by span from a brush sampler, or a Qt
// painter for outlines and curves. Both routes stay inside the effective clip, honour a mix mode,
// reduce colours on a monochrome surface and end by reporting the touched box through
// CDCAccess::Changed. The context's origin is added last, when the surface itself is addressed, so
// clips and bounds are kept without it.
QRegion CDCAccess::ToQRegion(const CRgn& region)
{
    QRegion out;
    const std::vector<CRect> rects = region.GetRects();
    std::vector<QRect> q;
    q.reserve(rects.size());
    for (const CRect& r : rects)
        q.emplace_back(r.left, r.top, r.Width(), r.Height());
    // setRects takes the rectangles as they are and expects them sorted by row and then column
    // without overlaps, so the order GetRects delivers is relied on here.
    out.setRects(q.data(), int(q.size()));
    return out;
}

namespace {

// Fills a region (device pixels) with a brush through a mix mode.
void FillDeviceRegion(CDC& dc, const CRgn& region, const BrushSampler& brush, int rop2)
{
    // A null brush or a region that was never created draws nothing and reports no change.
    if (brush.brush.lbStyle == BS_NULL || !region.IsCreated())
        return;
    CRgn clip = CDCAccess::EffectiveClip(dc);
    clip.CombineRgn(&clip, &region, RGN_AND);
    const bool mono = CDCAccess::IsMono(dc);
    CRect box;
    // GetRgnBox answers ERROR (0) or NULLREGION (1) when there is nothing to fill, and the
    // comparison catches both.
    if (clip.GetRgnBox(&box) <= NULLREGION)
        return;
    if (brush.brush.lbStyle == BS_SOLID) {
        // One colour everywhere: whole runs at a time.
        const uint32_t colour = mono ? MonoPixel(Pixel(brush.brush.lbColor)) : Pixel(brush.brush.lbColor);
        // Spans are half open, x0 up to but not including x1, and row is indexed by the same x as
        // the clip, so no origin is added here.
        CDCAccess::ForEachSpan(dc, clip, box, [&](uint32_t* row, int x0, int x1, int) {
            MixRop2Span(rop2, colour, row + x0, x1 - x0);
        });
        CDCAccess::Changed(dc, box);
        return;
    }
    CDCAccess::ForEachSpan(dc, clip, box, [&](uint32_t* row, int x0, int x1, int y) {
        for (int x = x0; x < x1; ++x) {
            uint32_t p;
            // The sampler may decline a pixel, in which case the surface keeps what it had there.
            if (!brush.At(x, y, p))
                continue;
            if (mono)
                p = MonoPixel(p);
            row[x] = MixRop2(rop2, p, row[x]);
        }
    });
    CDCAccess::Changed(dc, box);
}

// The colour is a surface pixel rather than a COLORREF, so it is turned back with ColourOf for the
// brush. Going through a one-rectangle region gives the rectangle the same clipping, mixing and
// monochrome handling as any other fill.
void FillDeviceRect(CDC& dc, const CRect& rect, uint32_t colour, int rop2 = R2_COPYPEN)
{
    CRect r = rect;
    r.NormalizeRect();
    CRgn rgn;
    rgn.CreateRectRgnIndirect(&r);
    BrushSampler s;
    s.brush = LOGBRUSH{BS_SOLID, ColourOf(colour), 0};
    FillDeviceRegion(dc, rgn, s, rop2);
}

// Draws with Qt in device coordinates; with a mix mode other than copy, or on
// a monochrome surface, the drawing is made on a layer first and mixed in.
template <class Draw>
void PaintShape(CDC& dc, CRect bounds, int rop2, Draw draw)
{
    // The caller's draw functor works in device coordinates on either path; only the painter's
    // translation differs. Bounds must cover all that is drawn, since the layer path loses
    // whatever falls outside them.
    QImage* surface = CDCAccess::Surface(dc);
    if (!surface || surface->isNull())
        return;
    // Qt allows one active painter per image, so a painter still open on the surface has to end
    // before another is begun or the pixels are written directly.
    CDCAccess::EndPainter(dc);
    const CRgn clip = CDCAccess::EffectiveClip(dc);
    CRect box;
    clip.GetRgnBox(&box);
    bounds.NormalizeRect();
    // Cutting the bounds to the clip box keeps the layer no larger than the visible part. An empty
    // rectangle fails this test, which is why callers with flat shapes, such as a horizontal line,
    // inflate their bounds first.
    if (!bounds.IntersectRect(bounds, box))
        return;
    const CPoint origin = CDCAccess::Origin(dc);
    const bool mono = CDCAccess::IsMono(dc);
    if (rop2 == R2_COPYPEN && !mono) {
        QPainter p(surface);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.translate(origin.x, origin.y);
        // Set after the translation, because Qt reads a clip region in the painter's current
        // coordinates and so shifts it by the origin along with the drawing.
        p.setClipRegion(CDCAccess::ToQRegion(clip));
        draw(p);
    } else {
        QImage layer(bounds.Width(), bounds.Height(), QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return;
        // A new QImage holds undefined memory. Clearing it to transparent is what lets the mixing
        // loop tell drawn pixels from untouched ones.
        layer.fill(0);
        {
            // The enclosing block ends this painter before the layer's pixels are read.
            QPainter p(&layer);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.translate(-bounds.left, -bounds.top);
            draw(p);
        }
        CDCAccess::ForEachSpan(dc, clip, bounds, [&](uint32_t* row, int x0, int x1, int y) {
            // The row pointer is moved back by bounds.left so that both rows share one x: with
            // bounds.left at 40, x = 43 reads layer column 3.
            const auto* l = reinterpret_cast<const uint32_t*>(layer.constScanLine(y - bounds.top)) - bounds.left;
            for (int x = x0; x < x1; ++x) {
                uint32_t s = l[x];
                // Alpha zero means the shape did not touch this pixel, so gaps in a dashed line
                // leave the surface unmixed.
                if ((s >> 24) == 0)
                    continue;
                if (mono)
                    s = MonoPixel(s);
                row[x] = MixRop2(rop2, s, row[x]);
            }
        });
    }
    CDCAccess::Changed(dc, bounds);
}

// Width 0 is Qt's cosmetic pen, one pixel wide under any transform. Caps and joins are set because
// Qt would otherwise use square caps and bevel joins. Styles without a case of their own,
// PS_INSIDEFRAME among them, come out solid.
QPen QPenOf(const LOGPEN& pen, int deviceWidth)
{
    QPen q(QColor::fromRgb(Pixel(pen.lopnColor)));
    q.setWidth(deviceWidth <= 1 ? 0 : deviceWidth);
    q.setCapStyle(Qt::FlatCap);
    q.setJoinStyle(Qt::MiterJoin);
    switch (pen.lopnStyle) {
    case PS_DASH: q.setStyle(Qt::DashLine); break;
    case PS_DOT: q.setStyle(Qt::DotLine); break;
    case PS_DASHDOT: q.setStyle(Qt::DashDotLine); break;
    case PS_DASHDOTDOT: q.setStyle(Qt::DashDotDotLine); break;
    case PS_NULL: q.setStyle(Qt::NoPen); break;
    default: q.setStyle(Qt::SolidLine); break;
    }
    return q;
}

} // namespace

// The pen's width in device pixels (at least 1).
static int PenWidth(const CDC& dc)
{
    const CPen* pen = dc.GetCurrentPen();
    const int w = pen ? pen->GetLogPen().lopnWidth : 1;
    if (w <= 1)
        return 1;
    // Mapping two points and subtracting cancels the mapping's offset and leaves its horizontal
    // scale: a width of 3 at two pixels per unit gives 6. The absolute value covers a mirrored
    // axis, and the lower limit of 1 a scale that shrinks the pen away.
    POINT a{0, 0}, b{w, 0};
    dc.LPtoDP(&a);
    dc.LPtoDP(&b);
    return std::max(1, std::abs(b.x - a.x));
}

static bool HasPen(const CDC& dc)
{
    return dc.GetCurrentPen() && dc.GetCurrentPen()->GetLogPen().lopnStyle != PS_NULL;
}

// Reads the current pen without a null check, so it may be called only after HasPen has returned
// true.
static bool SolidPen(const CDC& dc)
{
    const int style = dc.GetCurrentPen()->GetLogPen().lopnStyle;
    return style == PS_SOLID || style == PS_INSIDEFRAME;
}

static CRect DeviceRect(const CDC& dc, int l, int t, int r, int b)
{
    CRect rect(l, t, r, b);
    dc.LPtoDP(&rect);
    // A mapping with a flipped axis swaps edges. Callers rely on left <= right and top <= bottom
    // when they inset the result or take its width.
    rect.NormalizeRect();
    return rect;
}

// A region in logical coordinates moved to device pixels (regions are not scaled).
static CRgn DeviceRegion(const CDC& dc, const CRgn& region)
{
    // The image of the logical origin is the whole offset to apply. The shift is made on a copy,
    // so the caller's region stays where it was.
    POINT zero{0, 0};
    dc.LPtoDP(&zero);
    CRgn out;
    out.CopyRgn(&region);
    out.OffsetRgn(zero.x, zero.y);
    return out;
}

// ---------------------------------------------------------------- lines

CPoint CDC::MoveTo(int x, int y) { return std::exchange(m_position, CPoint(x, y)); }

BOOL CDC::LineTo(int x, int y)
{
    // The old position is copied before it is overwritten. The new one is kept even if the pen is
    // null and nothing is drawn.
    POINT pts[2] = {m_position, {x, y}};
    m_position = {x, y};
    return Polyline(pts, 2);
}

BOOL CDC::Polyline(const POINT* points, int count)
{
    if (!points || count < 2)
        return 0;
    // Having no pen counts as success: there is simply nothing to stroke.
    if (!HasPen(*this))
        return 1;
    QPolygon poly;
    // Starts inside out, so the first point sets all four edges. Points (3,7) and (9,2) give
    // 3,2,9,7.
    CRect bounds(INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN);
    for (int i = 0; i < count; ++i) {
        POINT p = points[i];
        LPtoDP(&p);
        poly << QPoint(p.x, p.y);
        bounds.SetRect(std::min(bounds.left, p.x), std::min(bounds.top, p.y), std::max(bounds.right, p.x),
                       std::max(bounds.bottom, p.y));
    }
    const int w = PenWidth(*this);
    // Makes room for the pen's width and for the exclusive right and bottom edges. With a width of
    // 1 the box 3,2,9,7 becomes 1,0,11,9.
    bounds.InflateRect(w + 1, w + 1);
    const QPen pen = QPenOf(m_pen->GetLogPen(), w);
    PaintShape(*this, bounds, m_rop2, [&](QPainter& p) {
        p.setPen(pen);
        p.drawPolyline(poly);
    });
    return 1;
}

// ---------------------------------------------------------------- shapes

BOOL CDC::Polygon(const POINT* points, int count) { return PolyPolygon(points, &count, 1); }

BOOL CDC::PolyPolygon(const POINT* points, const int* counts, int polygons)
{
    if (!points || !counts || polygons <= 0)
        return 0;
    std::vector<POINT> device;
    // The polygons lie end to end in one array, so the index at runs on across them: with counts 3
    // and 4 the second polygon starts at point 3. A count below 2 rejects the whole call before
    // anything is drawn.
    for (int k = 0, at = 0; k < polygons; ++k) {
        if (counts[k] < 2)
            return 0;
        for (int i = 0; i < counts[k]; ++i, ++at) {
            POINT p = points[at];
            LPtoDP(&p);
            device.push_back(p);
        }
    }
    CRgn fill;
    // All polygons form one region, so overlaps and holes follow the fill mode. If no region can
    // be made, the outline is still drawn.
    if (fill.CreatePolyPolygonRgn(device.data(), counts, polygons, m_fillMode))
        FillDeviceRegion(*this, fill, SamplerOf(*this, m_brush), m_rop2);
    if (HasPen(*this)) {
        const int w = PenWidth(*this);
        const QPen pen = QPenOf(m_pen->GetLogPen(), w);
        CRect bounds;
        fill.GetRgnBox(&bounds);
        // Each vertex counts as one pixel because UnionRect ignores empty rectangles. This keeps
        // vertices in the bounds even where the fill region does not reach them.
        for (const POINT& p : device)
            bounds.UnionRect(bounds, CRect(p.x, p.y, p.x + 1, p.y + 1));
        bounds.InflateRect(w + 1, w + 1);
        // No brush is set on the painter, so drawPolygon only strokes, and it closes each outline
        // back to its first point.
        PaintShape(*this, bounds, m_rop2, [&](QPainter& p) {
            p.setPen(pen);
            size_t at = 0;
            for (int k = 0; k < polygons; ++k) {
                QPolygon poly;
                for (int i = 0; i < counts[k]; ++i, ++at)
                    poly << QPoint(device[at].x, device[at].y);
                p.drawPolygon(poly);
            }
        });
    }
    return 1;
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom)
{
    const CRect r = DeviceRect(*this, left, top, right, bottom);
    if (!HasPen(*this)) {
        // Without a pen the filled area loses its right column and bottom row.
        CRgn inside;
        inside.CreateRectRgn(r.left, r.top, r.right - 1, r.bottom - 1);
        FillDeviceRegion(*this, inside, SamplerOf(*this, m_brush), m_rop2);
        return 1;
    }
    // The frame is at most half the rectangle thick but at least one pixel. For 10 by 4 pixels and
    // a pen of 5 this is min(5, 5, 2) = 2.
    const int w = std::min({PenWidth(*this), std::max(1, r.Width() / 2), std::max(1, r.Height() / 2)});
    CRgn outer, inner;
    outer.CreateRectRgnIndirect(&r);
    inner.CreateRectRgn(r.left + w, r.top + w, r.right - w, r.bottom - w);
    // The interior and the frame do not overlap, so a mix mode such as XOR is applied once per
    // pixel and not twice along the border.
    FillDeviceRegion(*this, inner, SamplerOf(*this, m_brush), m_rop2);
    if (SolidPen(*this)) {
        CRgn frame;
        frame.CombineRgn(&outer, &inner, RGN_DIFF);
        BrushSampler pen;
        pen.brush = LOGBRUSH{BS_SOLID, m_pen->GetLogPen().lopnColor, 0};
        FillDeviceRegion(*this, frame, pen, m_rop2);
    } else {
        const QPen pen = QPenOf(m_pen->GetLogPen(), 1);
        PaintShape(*this, r, m_rop2, [&](QPainter& p) {
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
            // Qt strokes the right and bottom lines at x + width and y + height, so the size is
            // one less: for columns 10 to 19 the width passed is 9.
            p.drawRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1));
        });
    }
    return 1;
}

BOOL CDC::Ellipse(int left, int top, int right, int bottom)
{
    const CRect r = DeviceRect(*this, left, top, right, bottom);
    if (!HasPen(*this)) {
        CRgn inside;
        inside.CreateEllipticRgn(r.left, r.top, r.right - 1, r.bottom - 1);
        FillDeviceRegion(*this, inside, SamplerOf(*this, m_brush), m_rop2);
        return 1;
    }
    const int w = PenWidth(*this);
    CRgn outer, inner;
    outer.CreateEllipticRgnIndirect(&r);
    inner.CreateEllipticRgn(r.left + w, r.top + w, r.right - w, r.bottom - w);
    // Limits the interior to the outer ellipse, so that the ring below is exactly the rest and no
    // pixel is mixed twice.
    inner.CombineRgn(&inner, &outer, RGN_AND);
    FillDeviceRegion(*this, inner, SamplerOf(*this, m_brush), m_rop2);
    CRgn ring;
    ring.CombineRgn(&outer, &inner, RGN_DIFF);
    BrushSampler pen;
    pen.brush = LOGBRUSH{BS_SOLID, m_pen->GetLogPen().lopnColor, 0};
    FillDeviceRegion(*this, ring, pen, m_rop2);
    return 1;
}

BOOL CDC::RoundRect(int left, int top, int right, int bottom, int width, int height)
{
    const CRect r = DeviceRect(*this, left, top, right, bottom);
    const QPen pen = HasPen(*this) ? QPenOf(m_pen->GetLogPen(), PenWidth(*this)) : QPen(Qt::NoPen);
    // A missing brush is treated as a null brush, leaving only the outline.
    const LOGBRUSH b = m_brush ? m_brush->GetLogBrush() : LOGBRUSH{BS_NULL, 0, 0};
    PaintShape(*this, r, m_rop2, [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(b.lbStyle == BS_NULL ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgb(Pixel(b.lbColor))));
        // Qt takes corner radii while the arguments are the full width and height of the corner
        // ellipse, hence the halves.
        p.drawRoundedRect(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), width / 2.0, height / 2.0);
    });
    return 1;
}

namespace {

// The angle (Qt's sixteenths of a degree, counter-clockwise from three o'clock)
// of the ray from the centre of r through p.
int AngleOf(const CRect& r, POINT p)
{
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    // The y difference is negated because device y grows downwards. In a rectangle 0,0,100,100 the
    // point (50,0) gives atan2(50, 0), 90 degrees, which is 1440 sixteenths.
    return int(std::lround(std::atan2(-(p.y - cy), p.x - cx) * 180.0 / M_PI * 16.0));
}

} // namespace

BOOL CDC::Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    const CRect r = DeviceRect(*this, left, top, right, bottom);
    POINT a{x1, y1}, b{x2, y2};
    // The ray points go through the same mapping as the rectangle, so the angles are measured in
    // device pixels around the mapped centre.
    LPtoDP(&a);
    LPtoDP(&b);
    const int start = AngleOf(r, a);
    int span = AngleOf(r, b) - start;   // counter-clockwise from the first ray to the second
    // AngleOf answers within -180 to 180 degrees, so the difference can be negative. From 135 to
    // -135 degrees it is -4320, and a full turn of 5760 makes it 1440, the 90 degrees across the
    // left side. Equal rays give the whole ellipse.
    if (span <= 0)
        span += 360 * 16;
    const QPen pen = HasPen(*this) ? QPenOf(m_pen->GetLogPen(), PenWidth(*this)) : QPen(Qt::NoPen);
    const LOGBRUSH br = m_brush ? m_brush->GetLogBrush() : LOGBRUSH{BS_NULL, 0, 0};
    PaintShape(*this, r, m_rop2, [&](QPainter& p) {
        p.setPen(pen);
        p.setBrush(br.lbStyle == BS_NULL ? QBrush(Qt::NoBrush) : QBrush(QColor::fromRgb(Pixel(br.lbColor))));
        p.drawPie(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), start, span);
    });
    return 1;
}

BOOL CDC::Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2)
{
    if (!HasPen(*this))
        return 1;
    const CRect r = DeviceRect(*this, left, top, right, bottom);
    POINT a{x1, y1}, b{x2, y2};
    LPtoDP(&a);
    LPtoDP(&b);
    const int start = AngleOf(r, a);
    int span = AngleOf(r, b) - start;
    // The same wrap as in Pie, so two points on one ray draw the complete ellipse.
    if (span <= 0)
        span += 360 * 16;
    const QPen pen = QPenOf(m_pen->GetLogPen(), PenWidth(*this));
    PaintShape(*this, r, m_rop2, [&](QPainter& p) {
        p.setPen(pen);
        p.drawArc(QRect(r.left, r.top, r.Width() - 1, r.Height() - 1), start, span);
    });
    return 1;
}

// ---------------------------------------------------------------- rectangles and regions

void CDC::FillRect(const RECT* rect, CBrush* brush)
{
    if (!rect || !brush)
        return;
    const CRect d = DeviceRect(*this, rect->left, rect->top, rect->right, rect->bottom);
    CRgn r;
    r.CreateRectRgnIndirect(&d);
    // Always copies; the context's own mix mode does not affect this call.
    FillDeviceRegion(*this, r, SamplerOf(*this, brush), R2_COPYPEN);
}

void CDC::FillSolidRect(const RECT* rect, COLORREF colour)
{
    if (!rect)
        return;
    // As the class library does it, through the background colour (which keeps it).
    SetBkColor(colour);
    const CRect r = DeviceRect(*this, rect->left, rect->top, rect->right, rect->bottom);
    FillDeviceRect(*this, r, CDCAccess::IsMono(*this) ? MonoPixel(Pixel(colour)) : Pixel(colour));
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF colour)
{
    const CRect r(x, y, x + cx, y + cy);
    FillSolidRect(&r, colour);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush)
{
    if (!rect || !brush)
        return;
    const CRect r = DeviceRect(*this, rect->left, rect->top, rect->right, rect->bottom);
    if (r.IsRectEmpty())
        return;
    CRgn outer, inner;
    outer.CreateRectRgnIndirect(&r);
    inner.CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    // The inset is made in device pixels, so the border is one pixel thick whatever the mapping's
    // scale. Outer is overwritten with the result.
    outer.CombineRgn(&outer, &inner, RGN_DIFF);
    FillDeviceRegion(*this, outer, SamplerOf(*this, brush), R2_COPYPEN);
}

void CDC::InvertRect(const RECT* rect)
{
    if (!rect)
        return;
    // R2_NOT inverts the destination and ignores the source, so the colour passed is only a
    // filler.
    FillDeviceRect(*this, DeviceRect(*this, rect->left, rect->top, rect->right, rect->bottom), 0xFF000000u, R2_NOT);
}

BOOL CDC::FillRgn(CRgn* region, CBrush* brush)
{
    if (!region || !region->IsCreated() || !brush)
        return 0;
    FillDeviceRegion(*this, DeviceRegion(*this, *region), SamplerOf(*this, brush), R2_COPYPEN);
    return 1;
}

BOOL CDC::PaintRgn(CRgn* region)
{
    if (!region || !region->IsCreated())
        return 0;
    // Unlike FillRgn, this uses the context's selected brush and its current mix mode.
    FillDeviceRegion(*this, DeviceRegion(*this, *region), SamplerOf(*this, m_brush), m_rop2);
    return 1;
}

BOOL CDC::FrameRgn(CRgn* region, CBrush* brush, int width, int height)
{
    if (!region || !region->IsCreated() || !brush || width < 1 || height < 1)
        return 0;
    const CRgn r = DeviceRegion(*this, *region);
    // The frame: the pixels of the region less than width (height) pixels
    // from its outside horizontally (vertically).
    CRgn inner;
    // A pixel stays in the interior only if the region also covers the pixels width to its left
    // and right and height above and below. For a row of columns 0 to 9 and a width of 2, the
    // shifted copies leave 2 to 7, so the frame is 0, 1, 8 and 9.
    inner.CopyRgn(&r);
    for (const auto& [dx, dy] : {std::pair{width, 0}, std::pair{-width, 0}, std::pair{0, height}, std::pair{0, -height}}) {
        CRgn moved;
        moved.CopyRgn(&r);
        moved.OffsetRgn(dx, dy);
        inner.CombineRgn(&inner, &moved, RGN_AND);
    }
    CRgn frame;
    frame.CombineRgn(&r, &inner, RGN_DIFF);
    FillDeviceRegion(*this, frame, SamplerOf(*this, brush), R2_COPYPEN);
    return 1;
}

BOOL CDC::InvertRgn(CRgn* region)
{
    if (!region || !region->IsCreated())
        return 0;
    BrushSampler s;
    // The style must not be BS_NULL, or FillDeviceRegion would return at once. The colour does not
    // matter under R2_NOT.
    s.brush = LOGBRUSH{BS_SOLID, 0, 0};
    FillDeviceRegion(*this, DeviceRegion(*this, *region), s, R2_NOT);
    return 1;
}

// ---------------------------------------------------------------- edges and frames

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight)
{
    // The top and left lines stop one short, so the top right and bottom left corners take the
    // second colour. Since FillSolidRect sets the background colour, the context is left with
    // bottomRight as its background.
    FillSolidRect(x, y, cx - 1, 1, topLeft);
    FillSolidRect(x, y, 1, cy - 1, topLeft);
    FillSolidRect(x + cx - 1, y, 1, cy, bottomRight);
    FillSolidRect(x, y + cy - 1, cx, 1, bottomRight);
}

void CDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight)
{
    if (rect)
        Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft, bottomRight);
}

void CDC::DrawFocusRect(const RECT* rect)
{
    if (!rect)
        return;
    const CRect r = DeviceRect(*this, rect->left, rect->top, rect->right, rect->bottom);
    if (r.IsRectEmpty())
        return;
    // Every other pixel of the one-pixel frame, inverted (so drawing twice removes it).
    CRgn outer, inner;
    outer.CreateRectRgnIndirect(&r);
    inner.CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
    outer.CombineRgn(&outer, &inner, RGN_DIFF);
    CRgn clip = CDCAccess::EffectiveClip(*this);
    clip.CombineRgn(&clip, &outer, RGN_AND);
    CDCAccess::ForEachSpan(*this, clip, r, [&](uint32_t* row, int x0, int x1, int y) {
        // The parity test uses the context's pixel coordinates, not the rectangle's corner, so a
        // second call with the same rectangle hits the same pixels. Only the 24 colour bits are
        // inverted; alpha is forced to opaque.
        for (int x = x0; x < x1; ++x)
            if (((x + y) & 1) == 0)
                row[x] = 0xFF000000u | (~row[x] & 0xFFFFFF);
    });
    CDCAccess::Changed(*this, r);
}

BOOL CDC::DrawEdge(RECT* rect, UINT edge, UINT flags)
{
    if (!rect)
        return 0;
    // A working copy that shrinks as each ring is drawn. The caller's rectangle changes only with
    // BF_ADJUST.
    CRect r(*rect);
    // Draws one ring and steps r inside it. The top and left lines give up their last pixel only
    // when the right or bottom side is drawn too, so shared corners take the br colour.
    auto lines = [&](COLORREF tl, COLORREF br) {
        if (flags & BF_TOP) FillDeviceRect(*this, DeviceRect(*this, r.left, r.top, r.right - ((flags & BF_RIGHT) ? 1 : 0), r.top + 1), Pixel(tl));
        if (flags & BF_LEFT) FillDeviceRect(*this, DeviceRect(*this, r.left, r.top, r.left + 1, r.bottom - ((flags & BF_BOTTOM) ? 1 : 0)), Pixel(tl));
        if (flags & BF_RIGHT) FillDeviceRect(*this, DeviceRect(*this, r.right - 1, r.top, r.right, r.bottom), Pixel(br));
        if (flags & BF_BOTTOM) FillDeviceRect(*this, DeviceRect(*this, r.left, r.bottom - 1, r.right, r.bottom), Pixel(br));
        // Only the sides that were drawn move in. With all four sides, 0,0,20,20 becomes 1,1,19,19
        // after the outer ring and 2,2,18,18 after the inner one.
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    const UINT outer = edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER), inner = edge & (BDR_RAISEDINNER | BDR_SUNKENINNER);
    // Flat and monochrome edges use one colour for a whole ring, so raised and sunken look the
    // same; BF_MONO wins if both flags are set.
    if (flags & (BF_FLAT | BF_MONO)) {
        const COLORREF c = (flags & BF_MONO) ? GetSysColor(COLOR_WINDOWFRAME) : GetSysColor(COLOR_BTNSHADOW);
        if (outer)
            lines(c, c);
        if (inner)
            lines((flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE),
                  (flags & BF_MONO) ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_BTNFACE));
    } else {
        if (outer == BDR_RAISEDOUTER)
            lines(GetSysColor((flags & BF_SOFT) ? COLOR_BTNHIGHLIGHT : COLOR_3DLIGHT), GetSysColor(COLOR_3DDKSHADOW));
        else if (outer == BDR_SUNKENOUTER)
            lines(GetSysColor((flags & BF_SOFT) ? COLOR_3DDKSHADOW : COLOR_BTNSHADOW), GetSysColor(COLOR_BTNHIGHLIGHT));
        if (inner == BDR_RAISEDINNER)
            lines(GetSysColor((flags & BF_SOFT) ? COLOR_3DLIGHT : COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW));
        else if (inner == BDR_SUNKENINNER)
            lines(GetSysColor((flags & BF_SOFT) ? COLOR_BTNSHADOW : COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT));
    }
    // Runs after the rings, so it fills just what they left of r.
    if (flags & BF_MIDDLE)
        FillDeviceRect(*this, DeviceRect(*this, r.left, r.top, r.right, r.bottom), Pixel(GetSysColor(COLOR_BTNFACE)));
    if (flags & BF_ADJUST)
        *rect = r;
    return 1;
}

// ---------------------------------------------------------------- pixels

COLORREF CDC::GetPixel(int x, int y) const
{
    POINT p{x, y};
    LPtoDP(&p);
    const QImage* s = m_surface;
    // The clip test comes before any memory access and uses context pixels; m_origin is added only
    // to find the pixel on the surface. Rows are read as 32-bit values, hence the depth check.
    if (!s || s->depth() != 32 || !CDCAccess::CachedClip(*this).PtInRegion(p))
        return CLR_INVALID;
    const auto* row = reinterpret_cast<const uint32_t*>(s->constScanLine(p.y + m_origin.y));
    return ColourOf(row[p.x + m_origin.x]);
}

COLORREF CDC::SetPixel(int x, int y, COLORREF colour)
{
    POINT p{x, y};
    LPtoDP(&p);
    if (!m_surface || m_surface->depth() != 32 || !CDCAccess::CachedClip(*this).PtInRegion(p))
        return CLR_INVALID;
    uint32_t v = Pixel(colour);
    if (CDCAccess::IsMono(*this))
        v = MonoPixel(v);
    // An open painter has to end before the surface memory is written directly.
    EndPainter();
    // The value is stored as it is, without regard to the mix mode.
    reinterpret_cast<uint32_t*>(m_surface->scanLine(p.y + m_origin.y))[p.x + m_origin.x] = v;
    const CRect one(p.x, p.y, p.x + 1, p.y + 1);
    CDCAccess::Changed(*this, one);
    // Returns the colour actually stored, which on a monochrome surface can differ from the one
    // asked for.
    return ColourOf(v);
}
