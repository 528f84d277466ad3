#pragma once
// Inside the drawing library only: access to a context's surface, its
// effective clipping and the pixel rules shared by the drawing files.
#include "platform/gdi/Dc.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/Bitmap.h"

#include <QImage>
#include <QRegion>

#include <cstring>

struct CDCAccess
{
    // The pixels drawing may touch, in device coordinates: the device area,
    // the system clipping and the selected clipping.
    static CRgn EffectiveClip(const CDC& dc);
    // The same, kept by the context until its clipping, surface or area changes.
    static const CRgn& CachedClip(const CDC& dc);
    static CRgn ComputeClip(const CDC& dc);
    static QRegion ToQRegion(const CRgn& region);
    // The pixels a blit may read from a source: its device area on its
    // surface (its clipping does not limit reading).
    static CRect ReadableArea(const CDC& dc)
    {
        if (!dc.m_surface)
            return {};
        CRect area;
        area.IntersectRect(CRect(0, 0, dc.m_size.cx, dc.m_size.cy),
                           CRect(-dc.m_origin.x, -dc.m_origin.y, dc.m_surface->width() - dc.m_origin.x,
                                 dc.m_surface->height() - dc.m_origin.y));
        return area;
    }
    static CPoint Origin(const CDC& dc) { return dc.m_origin; }
    static QImage* Surface(const CDC& dc) { return dc.m_surface; }
    static bool IsMono(const CDC& dc) { return dc.m_memory && dc.m_bitmap && dc.m_bitmap->IsMonochrome(); }
    static void EndPainter(CDC& dc) { dc.EndPainter(); }
    static bool TakeTextRun(CDC& dc, const CDC::TextRun& run) { return dc.TakeTextRun(run); }
    static void Changed(CDC& dc, const CRect& deviceArea)
    {
        if (!deviceArea.IsRectEmpty())
            dc.OnSurfaceChanged(deviceArea);
    }
    static int Rop2(const CDC& dc) { return dc.m_rop2; }
    static int StretchMode(const CDC& dc) { return dc.m_stretchMode; }
    static COLORREF TextColour(const CDC& dc) { return dc.m_textColour; }
    static COLORREF BkColour(const CDC& dc) { return dc.m_bkColour; }
    static int BkMode(const CDC& dc) { return dc.m_bkMode; }
    static CBrush* Brush(const CDC& dc) { return dc.m_brush; }
    static CPoint BrushOrg(const CDC& dc) { return dc.m_brushOrg; }

    // Calls fn(row, x0, x1, y) for each run of pixels of the device
    // rectangle inside the clipping region, where row[x] is the pixel at
    // device x of row y. Nothing for a surface that is not 32-bit.
    template <class Fn>
    static void ForEachSpan(CDC& dc, const CRgn& clip, const CRect& rect, Fn&& fn)
    {
        QImage* s = dc.m_surface;
        if (!s || s->depth() != 32)
            return;
        dc.EndPainter();
        for (const CRect& c : clip.GetRects()) {
            CRect r;
            if (!r.IntersectRect(c, rect))
                continue;
            for (int y = r.top; y < r.bottom; ++y) {
                auto* row = reinterpret_cast<uint32_t*>(s->scanLine(y + dc.m_origin.y)) + dc.m_origin.x;
                fn(row, r.left, r.right, y);
            }
        }
    }
};

namespace oz::gdi {

// A colour as the surface's pixel value and back.
inline uint32_t Pixel(COLORREF c) { return ColorRefToRgb(c); }
inline COLORREF ColourOf(uint32_t pixel) { return RgbToColorRef(pixel); }
// The black or white a colour becomes on a monochrome surface.
inline uint32_t MonoPixel(uint32_t rgb)
{
    const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return (r * 30 + g * 59 + b * 11) >= 128 * 100 ? 0xFFFFFFFFu : 0xFF000000u;
}
// The mix of a pen (or brush) colour with a destination colour (R2_ modes).
inline uint32_t MixRop2(int mode, uint32_t pen, uint32_t dst)
{
    const unsigned code = unsigned(mode - 1) & 15;   // bit (pen << 1 | dst) of the table
    uint32_t r = 0;
    if (code & 1) r |= ~pen & ~dst;
    if (code & 2) r |= ~pen & dst;
    if (code & 4) r |= pen & ~dst;
    if (code & 8) r |= pen & dst;
    return 0xFF000000u | (r & 0xFFFFFF);
}
// MixRop2 of one colour over n pixels of a row, eight pixels at a time (the
// same result as the single-pixel mix, pixel for pixel).
inline void MixRop2Span(int mode, uint32_t pen, uint32_t* row, int n)
{
    typedef uint32_t Pixels __attribute__((vector_size(32)));
    const unsigned code = unsigned(mode - 1) & 15;
    int x = 0;
    if (code == 12) {   // the pen's colour whatever lies below
        const uint32_t v = MixRop2(mode, pen, 0);
        const Pixels fill = Pixels{} + v;
        for (; x + 8 <= n; x += 8)
            std::memcpy(row + x, &fill, sizeof fill);
        for (; x < n; ++x)
            row[x] = v;
        return;
    }
    const Pixels p = Pixels{} + pen;
    for (; x + 8 <= n; x += 8) {
        Pixels d;
        std::memcpy(&d, row + x, sizeof d);
        Pixels r = Pixels{};
        if (code & 1) r |= ~p & ~d;
        if (code & 2) r |= ~p & d;
        if (code & 4) r |= p & ~d;
        if (code & 8) r |= p & d;
        r = (r & 0xFFFFFFu) | 0xFF000000u;
        std::memcpy(row + x, &r, sizeof r);
    }
    for (; x < n; ++x)
        row[x] = MixRop2(mode, pen, row[x]);
}
// The ternary raster operation of a blit (the code's byte is the table over
// pattern, source and destination bits).
// (T: a pixel, or a vector of pixels mixed lane by lane.)
template <class T>
inline T Rop3(unsigned code, T p, T s, T d)
{
    switch (code) {
    case 0xCC: return s;
    case 0xEE: return s | d;
    case 0x88: return s & d;
    case 0x66: return s ^ d;
    case 0x44: return s & ~d;
    case 0x33: return ~s;
    case 0x11: return ~(s | d);
    case 0xC0: return p & s;
    case 0xBB: return ~s | d;
    case 0xF0: return p;
    case 0x5A: return p ^ d;
    case 0x55: return ~d;
    case 0x00: return T{};
    case 0xFF: return ~T{};
    default: break;
    }
    T r = T{};
    for (unsigned i = 0; i < 8; ++i)
        if (code >> i & 1)
            r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return r;
}

// The brush colour at a device pixel: solid, hatched (the hatch lines in the
// brush colour, the gaps in the background colour when the mode is opaque);
// false where nothing is drawn.
struct BrushSampler
{
    LOGBRUSH brush;
    CPoint org;
    uint32_t background = 0;
    bool opaque = true;

    bool At(int x, int y, uint32_t& out) const
    {
        if (brush.lbStyle == BS_NULL)
            return false;
        if (brush.lbStyle == BS_SOLID) {
            out = Pixel(brush.lbColor);
            return true;
        }
        const int u = ((x - org.x) % 8 + 8) % 8, v = ((y - org.y) % 8 + 8) % 8;
        bool line = false;
        switch (brush.lbHatch) {
        case HS_HORIZONTAL: line = v == 7; break;
        case HS_VERTICAL: line = u == 7; break;
        case HS_FDIAGONAL: line = u == v; break;
        case HS_BDIAGONAL: line = u + v == 7; break;
        case HS_CROSS: line = u == 7 || v == 7; break;
        default: line = u == v || u + v == 7; break;
        }
        if (line) {
            out = Pixel(brush.lbColor);
            return true;
        }
        if (!opaque)
            return false;
        out = background;
        return true;
    }
};

inline BrushSampler SamplerOf(const CDC& dc, const CBrush* brush)
{
    BrushSampler s;
    if (brush)
        s.brush = brush->GetLogBrush();
    else
        s.brush.lbStyle = BS_NULL;
    s.org = CDCAccess::BrushOrg(dc);
    s.background = Pixel(CDCAccess::BkColour(dc));
    s.opaque = CDCAccess::BkMode(dc) == OPAQUE;
    return s;
}

} // namespace oz::gdi
