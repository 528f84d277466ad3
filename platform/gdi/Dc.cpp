// The device context: state, mapping, clipping, shapes and text.
#include "platform/gdi/Dc.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DcPixels.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/Region.h"
#include "platform/gdi/SystemTables.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cmath>

using namespace oz::gdi;

// One level pushed by SaveDC. The drawing objects are plain pointers that are not owned, so they
// must outlive the saved level; the clipping region is a copy of its own.
struct CDC::State
{
    CPen* pen = nullptr;
    CBrush* brush = nullptr;
    CFont* font = nullptr;
    CBitmap* bitmap = nullptr;
    CPalette* palette = nullptr;
    COLORREF textColour = 0, bkColour = 0;
    int bkMode = OPAQUE, rop2 = R2_COPYPEN, fillMode = ALTERNATE, stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    CPoint brushOrg, position;
    int mapMode = MM_TEXT;
    CPoint windowOrg, viewportOrg;
    CSize windowExt, viewportExt;
    std::shared_ptr<CRgn> clip;
};

namespace {

// The product is formed in 128 bits and the result is clamped to the 32-bit range. 5 * 3 / 2 gives
// (15 + 1) / 2 = 8, and -5 * 3 / 2 gives -8. A zero divisor returns a unscaled.
int64_t MulDivRound(int64_t a, int64_t b, int64_t c)
{
    if (c == 0)
        return a;
    // Rounded to nearest, halves away from zero, without overflow.
    const __int128 n = __int128(a) * b;
    const __int128 half = (c > 0 ? c : -c) / 2;
    const __int128 q = (n >= 0 ? n + half : n - half) / c;
    return int64_t(std::clamp<__int128>(q, INT32_MIN, INT32_MAX));
}

CPen* DefaultPen() { return static_cast<CPen*>(GetStockObject(BLACK_PEN)); }
CBrush* DefaultBrush() { return static_cast<CBrush*>(GetStockObject(WHITE_BRUSH)); }
CFont* DefaultFont() { return static_cast<CFont*>(GetStockObject(SYSTEM_FONT)); }

} // namespace

// ---------------------------------------------------------------- making

CDC::CDC() : m_pen(DefaultPen()), m_brush(DefaultBrush()), m_font(DefaultFont()) {}

CDC::~CDC()
{
    // The painter has to end while its image still exists. Clearing the link then keeps the
    // bitmap's destructor from calling back into a context that is gone.
    EndPainter();
    if (m_bitmap && m_bitmap->m_selectedInto == this)
        m_bitmap->m_selectedInto = nullptr;
}

// Called from the bitmap's destructor. Saved levels that hold this bitmap lose it as well, and
// LoadState then keeps whatever bitmap is current. If it was the selected one, surface and size
// return to the default bitmap, or to nothing when there is none.
void CDC::BitmapDestroyed(CBitmap* bitmap)
{
    EndPainter();
    for (State& s : m_saved)
        if (s.bitmap == bitmap)
            s.bitmap = nullptr;
    if (m_bitmap != bitmap)
        return;
    m_bitmap = m_defaultBitmap.get();
    m_surface = m_bitmap ? &m_bitmap->m_image : nullptr;
    m_origin = {};
    m_size = m_bitmap ? CSize(m_bitmap->Width(), m_bitmap->Height()) : CSize();
}

// A painter keeps the surface and clip region it was begun with, so methods that change either
// call this first; the next GetPainter begins a new one.
void CDC::EndPainter()
{
    if (m_painter) {
        if (m_painter->isActive())
            m_painter->end();
        m_painter.reset();
    }
}

BOOL CDC::CreateCompatibleDC(CDC* dc)
{
    EndPainter();
    // Clears what an earlier use of this object left behind, so that the memory context starts
    // with the stock objects and no saved levels.
    DeleteDC();
    m_memory = true;
    if (dc)
        m_device = dc->m_device;
    m_defaultBitmap = std::make_unique<CBitmap>();
    // A 1 x 1 monochrome bitmap, so CreateCompatibleBitmap makes monochrome bitmaps from this
    // context until a colour one is selected.
    m_defaultBitmap->CreateBitmap(1, 1, 1, 1, nullptr);
    m_bitmap = m_defaultBitmap.get();
    m_bitmap->m_selectedInto = this;
    m_surface = &m_bitmap->m_image;
    m_origin = {};
    m_size = {1, 1};
    return 1;
}

BOOL CDC::DeleteDC()
{
    EndPainter();
    // The link must go before m_defaultBitmap is reset: the bitmap's destructor would otherwise
    // call BitmapDestroyed in the middle of this teardown.
    if (m_bitmap && m_bitmap->m_selectedInto == this)
        m_bitmap->m_selectedInto = nullptr;
    m_surface = nullptr;
    m_bitmap = nullptr;
    m_defaultBitmap.reset();
    m_memory = false;
    m_pen = DefaultPen();
    m_brush = DefaultBrush();
    m_font = DefaultFont();
    m_palette = nullptr;
    m_clip.reset();
    ++m_clipGeneration;
    m_saved.clear();
    return 1;
}

// The surface is not owned and must stay alive until it is detached or replaced. origin is the
// pixel of the image where device point (0, 0) lies; ComputeClip and GetPainter both shift by it.
void CDC::AttachSurface(QImage* surface, CPoint origin, CSize size)
{
    EndPainter();
    m_surface = surface;
    m_origin = origin;
    m_size = size;
}

void CDC::DetachSurface()
{
    EndPainter();
    m_surface = nullptr;
    m_size = {};
}

void CDC::SetSystemClip(const CRgn* region)
{
    EndPainter();
    // The cached clip is keyed on this counter, so each change to either clip region has to raise
    // it.
    ++m_clipGeneration;
    if (!region) {
        m_systemClip.reset();
        return;
    }
    m_systemClip = std::make_unique<CRgn>();
    // Works on a copy, so the caller may change or drop its region afterwards.
    m_systemClip->CopyRgn(region);
}

void CDC::OnSurfaceChanged(const CRect&) {}

// ---------------------------------------------------------------- objects

CPen* CDC::SelectObject(CPen* pen)
{
    // A refused pen returns null and leaves the current one selected. The context stores only the
    // pointer, so a selected pen must outlive its use here.
    if (!pen || !pen->IsCreated())
        return nullptr;
    EndPainter();
    return std::exchange(m_pen, pen);
}

CBrush* CDC::SelectObject(CBrush* brush)
{
    if (!brush || !brush->IsCreated())
        return nullptr;
    EndPainter();
    return std::exchange(m_brush, brush);
}

CFont* CDC::SelectObject(CFont* font)
{
    if (!font || !font->IsCreated())
        return nullptr;
    EndPainter();
    return std::exchange(m_font, font);
}

CBitmap* CDC::SelectObject(CBitmap* bitmap)
{
    // Only memory contexts take bitmaps, and a bitmap that sits in another context is refused
    // because it can link back to just one.
    if (!m_memory || !bitmap || bitmap->IsNull() || (bitmap->m_selectedInto && bitmap->m_selectedInto != this))
        return nullptr;
    EndPainter();
    // This may change the pixel format of the caller's bitmap for good, not just for the time it
    // is selected.
    bitmap->MakeDrawable();
    CBitmap* old = m_bitmap;
    // The old link is cleared before the new one is set, so selecting the bitmap that is already
    // in place still leaves it linked.
    if (old && old->m_selectedInto == this)
        old->m_selectedInto = nullptr;
    bitmap->m_selectedInto = this;
    m_bitmap = bitmap;
    m_surface = &bitmap->m_image;
    m_origin = {};
    m_size = {bitmap->Width(), bitmap->Height()};
    return old;
}

int CDC::SelectObject(CRgn* region) { return SelectClipRgn(region); }

CGdiObject* CDC::SelectObject(CGdiObject* object)
{
    if (!object)
        return nullptr;
    switch (object->GetKind()) {
    case CGdiObject::Kind::Pen: return SelectObject(static_cast<CPen*>(object));
    case CGdiObject::Kind::Brush: return SelectObject(static_cast<CBrush*>(object));
    case CGdiObject::Kind::Font: return SelectObject(static_cast<CFont*>(object));
    case CGdiObject::Kind::Bitmap: return SelectObject(static_cast<CBitmap*>(object));
    case CGdiObject::Kind::Palette: return SelectPalette(static_cast<CPalette*>(object), 0);
    // The clip is stored as a copy, so there is no previous region object to hand back.
    case CGdiObject::Kind::Region: SelectClipRgn(static_cast<CRgn*>(object)); return nullptr;
    }
    return nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) { return SelectObject(GetStockObject(index)); }

// Unlike the other objects, a null palette is accepted and clears the selection.
CPalette* CDC::SelectPalette(CPalette* palette, BOOL) { return std::exchange(m_palette, palette); }

UINT CDC::RealizePalette() { return m_palette ? UINT(m_palette->GetEntryCount()) : 0; }

CBitmap* CDC::GetCurrentBitmap() const { return m_memory ? m_bitmap : nullptr; }

// ---------------------------------------------------------------- attributes

COLORREF CDC::SetTextColor(COLORREF colour) { return std::exchange(m_textColour, colour & 0xFFFFFF); }
// Keeps the low 24 bits, the colour itself, and drops any flag bits above them.
COLORREF CDC::SetBkColor(COLORREF colour) { return std::exchange(m_bkColour, colour & 0xFFFFFF); }

int CDC::SetBkMode(int mode)
{
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return std::exchange(m_bkMode, mode);
}

int CDC::SetROP2(int mode)
{
    if (mode < R2_BLACK || mode > R2_WHITE)
        return 0;
    return std::exchange(m_rop2, mode);
}

int CDC::SetPolyFillMode(int mode)
{
    if (mode != ALTERNATE && mode != WINDING)
        return 0;
    return std::exchange(m_fillMode, mode);
}

int CDC::SetStretchBltMode(int mode)
{
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return std::exchange(m_stretchMode, mode);
}

UINT CDC::SetTextAlign(UINT flags) { return std::exchange(m_textAlign, flags); }

CPoint CDC::SetBrushOrg(int x, int y) { return std::exchange(m_brushOrg, CPoint(x, y)); }

// ---------------------------------------------------------------- mapping

int CDC::SetMapMode(int mode)
{
    if (mode < MM_TEXT || mode > MM_ANISOTROPIC)
        return 0;
    const int old = m_mapMode;
    m_mapMode = mode;
    // In the metric, English and twips modes the window extent is the number of logical units in
    // one inch and the viewport extent is the pixels in one inch. At 96 pixels per inch, 254 units
    // of MM_LOMETRIC cover 96 pixels. The vertical extent is negative because y grows upwards in
    // these modes.
    const int lx = m_device.logPixelsX, ly = m_device.logPixelsY;
    switch (mode) {
    case MM_TEXT: m_windowExt = {1, 1}; m_viewportExt = {1, 1}; break;
    case MM_LOMETRIC: m_windowExt = {254, 254}; m_viewportExt = {lx, -ly}; break;
    case MM_HIMETRIC: m_windowExt = {2540, 2540}; m_viewportExt = {lx, -ly}; break;
    case MM_LOENGLISH: m_windowExt = {100, 100}; m_viewportExt = {lx, -ly}; break;
    case MM_HIENGLISH: m_windowExt = {1000, 1000}; m_viewportExt = {lx, -ly}; break;
    case MM_TWIPS: m_windowExt = {1440, 1440}; m_viewportExt = {lx, -ly}; break;
    case MM_ISOTROPIC: m_windowExt = {10, 10}; m_viewportExt = {10, 10}; break;   // extents kept after that
    // MM_ANISOTROPIC starts from the extents that were in force before.
    default: break;
    }
    return old;
}

CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(m_windowOrg, CPoint(x, y)); }
CPoint CDC::OffsetWindowOrg(int dx, int dy) { return SetWindowOrg(m_windowOrg.x + dx, m_windowOrg.y + dy); }
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(m_viewportOrg, CPoint(x, y)); }
CPoint CDC::OffsetViewportOrg(int dx, int dy) { return SetViewportOrg(m_viewportOrg.x + dx, m_viewportOrg.y + dy); }

CSize CDC::SetWindowExt(int cx, int cy)
{
    const CSize old = m_windowExt;
    // The extents are fixed in the other modes. Zero is refused because LPtoDP divides by the
    // window extent and DPtoLP by the viewport extent.
    if ((m_mapMode == MM_ISOTROPIC || m_mapMode == MM_ANISOTROPIC) && cx != 0 && cy != 0)
        m_windowExt = {cx, cy};
    return old;
}

CSize CDC::SetViewportExt(int cx, int cy)
{
    const CSize old = m_viewportExt;
    if ((m_mapMode != MM_ISOTROPIC && m_mapMode != MM_ANISOTROPIC) || cx == 0 || cy == 0)
        return old;
    m_viewportExt = {cx, cy};
    if (m_mapMode == MM_ISOTROPIC) {
        // One logical unit is as wide as it is high: the axis that would stretch more is shrunk.
        const double sx = std::abs(double(cx) / m_windowExt.cx), sy = std::abs(double(cy) / m_windowExt.cy);
        // With a window of 10 x 10 and a viewport of 200 x 100 the scales are 20 and 10, so the
        // width shrinks to 10 * 100 / 10 = 100. The sign given for the axis is kept. SetWindowExt
        // does not repeat this step, so in MM_ISOTROPIC the window extent has to be set first.
        if (sx > sy)
            m_viewportExt.cx = int32_t(std::lround(std::abs(double(m_windowExt.cx) * cy / m_windowExt.cy))) * (cx < 0 ? -1 : 1);
        else if (sy > sx)
            m_viewportExt.cy = int32_t(std::lround(std::abs(double(m_windowExt.cy) * cx / m_windowExt.cx))) * (cy < 0 ? -1 : 1);
    }
    return old;
}

void CDC::LPtoDP(POINT* points, int count) const
{
    for (int i = 0; points && i < count; ++i) {
        // Subtracts the window origin, scales, then adds the viewport origin. With origins 10 and
        // 5 and extents 100 and 50, x = 30 becomes 20 * 50 / 100 + 5 = 15.
        points[i].x = int32_t(MulDivRound(int64_t(points[i].x) - m_windowOrg.x, m_viewportExt.cx, m_windowExt.cx) + m_viewportOrg.x);
        points[i].y = int32_t(MulDivRound(int64_t(points[i].y) - m_windowOrg.y, m_viewportExt.cy, m_windowExt.cy) + m_viewportOrg.y);
    }
}

void CDC::LPtoDP(RECT* rect) const
{
    // Reads the rectangle as two points, left-top and right-bottom. A negative extent can swap its
    // edges, so callers that need them in order normalise afterwards.
    if (rect)
        LPtoDP(reinterpret_cast<POINT*>(rect), 2);
}

void CDC::DPtoLP(POINT* points, int count) const
{
    // The inverse of LPtoDP, but each direction rounds, so a round trip need not return the same
    // point when the scale is not 1.
    for (int i = 0; points && i < count; ++i) {
        points[i].x = int32_t(MulDivRound(int64_t(points[i].x) - m_viewportOrg.x, m_windowExt.cx, m_viewportExt.cx) + m_windowOrg.x);
        points[i].y = int32_t(MulDivRound(int64_t(points[i].y) - m_viewportOrg.y, m_windowExt.cy, m_viewportExt.cy) + m_windowOrg.y);
    }
}

void CDC::DPtoLP(RECT* rect) const
{
    if (rect)
        DPtoLP(reinterpret_cast<POINT*>(rect), 2);
}

// ---------------------------------------------------------------- clipping

struct CDC::ClipCache
{
    // The values the region was computed from, followed by the region. The surface pointer serves
    // only for comparison.
    const QImage* surface = nullptr;
    int width = 0, height = 0;
    CPoint origin;
    CSize size;
    uint64_t generation = 0;
    CRgn region;
};

// Recomputes the region only when something it depends on has changed. Width and height are
// compared besides the pointer, because an image can be replaced by one of another size at the
// same address. The reference returned holds only until the next rebuild.
const CRgn& CDCAccess::CachedClip(const CDC& dc)
{
    auto& cache = dc.m_clipCache;
    const int w = dc.m_surface ? dc.m_surface->width() : 0, h = dc.m_surface ? dc.m_surface->height() : 0;
    if (!cache || cache->surface != dc.m_surface || cache->width != w || cache->height != h ||
        !(cache->origin == dc.m_origin) || !(cache->size == dc.m_size) || cache->generation != dc.m_clipGeneration) {
        auto next = std::make_unique<CDC::ClipCache>();
        next->surface = dc.m_surface;
        next->width = w;
        next->height = h;
        next->origin = dc.m_origin;
        next->size = dc.m_size;
        next->generation = dc.m_clipGeneration;
        next->region = ComputeClip(dc);
        cache = std::move(next);
    }
    return cache->region;
}

CRgn CDCAccess::EffectiveClip(const CDC& dc)
{
    CRgn copy;
    copy.CopyRgn(&CachedClip(dc));
    return copy;
}

// Works in device pixels and intersects up to four areas: the device size, the surface, the system
// clip and the selected clip. Without a surface the result is empty, so nothing counts as visible.
CRgn CDCAccess::ComputeClip(const CDC& dc)
{
    CRgn clip;
    clip.CreateRectRgn(0, 0, dc.m_size.cx, dc.m_size.cy);
    if (dc.m_surface) {
        // The surface itself bounds the area.
        CRgn image;
        // An image of 100 x 50 with origin (10, 20) covers device pixels from (-10, -20) to (90,
        // 30).
        image.CreateRectRgn(-dc.m_origin.x, -dc.m_origin.y, dc.m_surface->width() - dc.m_origin.x,
                            dc.m_surface->height() - dc.m_origin.y);
        clip.CombineRgn(&clip, &image, RGN_AND);
    } else {
        clip.SetRectRgn(0, 0, 0, 0);
    }
    if (dc.m_systemClip)
        clip.CombineRgn(&clip, dc.m_systemClip.get(), RGN_AND);
    if (dc.m_clip)
        clip.CombineRgn(&clip, dc.m_clip.get(), RGN_AND);
    return clip;
}

int CDC::GetClipBox(RECT* rect) const
{
    if (!rect)
        return ERROR;
    const CRgn clip = CDCAccess::EffectiveClip(*this);
    const int kind = clip.GetRgnBox(rect);
    DPtoLP(rect);
    // Where y grows upwards the conversion to logical units leaves top below bottom, so the edges
    // are put back in order.
    CRect r(*rect);
    r.NormalizeRect();
    *rect = r;
    return kind;
}

int CDC::SelectClipRgn(CRgn* region) { return SelectClipRgn(region, RGN_COPY); }

int CDC::SelectClipRgn(CRgn* region, int mode)
{
    EndPainter();
    ++m_clipGeneration;
    if (!region) {
        // A null region can only mean removing the clip; there is nothing to combine in the other
        // modes.
        if (mode != RGN_COPY)
            return ERROR;
        m_clip.reset();
        return CDCAccess::EffectiveClip(*this).GetKind();
    }
    if (!region->IsCreated())
        return ERROR;
    // The region is given in device pixels; without a clipping region the
    // whole device area is combined with it.
    if (mode == RGN_COPY) {
        auto next = std::make_unique<CRgn>();
        next->CopyRgn(region);
        m_clip = std::move(next);
    } else {
        CRgn base;
        if (m_clip)
            base.CopyRgn(m_clip.get());
        else
            base.CreateRectRgn(0, 0, m_size.cx, m_size.cy);
        auto next = std::make_unique<CRgn>();
        // The combination is built aside, so an error leaves the current clip as it was.
        if (next->CombineRgn(&base, region, mode) == ERROR)
            return ERROR;
        m_clip = std::move(next);
    }
    return CDCAccess::EffectiveClip(*this).GetKind();
}

namespace {

CRgn DeviceRectRegion(const CDC& dc, int left, int top, int right, int bottom)
{
    // Clip regions are held in device pixels, so the logical corners are converted first and then
    // put in order for mappings that flip an axis.
    CRect r(left, top, right, bottom);
    dc.LPtoDP(&r);
    r.NormalizeRect();
    CRgn rgn;
    rgn.CreateRectRgnIndirect(&r);
    return rgn;
}

} // namespace

int CDC::IntersectClipRect(int left, int top, int right, int bottom)
{
    CRgn r = DeviceRectRegion(*this, left, top, right, bottom);
    return SelectClipRgn(&r, RGN_AND);
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom)
{
    CRgn r = DeviceRectRegion(*this, left, top, right, bottom);
    return SelectClipRgn(&r, RGN_DIFF);
}

int CDC::OffsetClipRgn(int dx, int dy)
{
    EndPainter();
    ++m_clipGeneration;
    if (m_clip) {
        POINT d{dx, dy};
        // A logical offset as device pixels.
        POINT zero{0, 0};
        // Mapping the offset and the zero point and taking the difference cancels both origins.
        // With a viewport origin of 5 and a scale of 1, an offset of 3 maps to 8 and zero to 5,
        // which leaves 3.
        LPtoDP(&d);
        LPtoDP(&zero);
        m_clip->OffsetRgn(d.x - zero.x, d.y - zero.y);
    }
    return CDCAccess::EffectiveClip(*this).GetKind();
}

BOOL CDC::PtVisible(int x, int y) const
{
    POINT p{x, y};
    LPtoDP(&p);
    // Tests against the cached region itself, so no region is copied for each point.
    return CDCAccess::CachedClip(*this).PtInRegion(p);
}

BOOL CDC::RectVisible(const RECT* rect) const
{
    if (!rect)
        return 0;
    CRect r(*rect);
    LPtoDP(&r);
    r.NormalizeRect();
    return CDCAccess::EffectiveClip(*this).RectInRegion(&r);
}

// ---------------------------------------------------------------- state

CDC::State CDC::SaveState() const
{
    State s;
    s.pen = m_pen;
    s.brush = m_brush;
    s.font = m_font;
    s.bitmap = m_bitmap;
    s.palette = m_palette;
    s.textColour = m_textColour;
    s.bkColour = m_bkColour;
    s.bkMode = m_bkMode;
    s.rop2 = m_rop2;
    s.fillMode = m_fillMode;
    s.stretchMode = m_stretchMode;
    s.textAlign = m_textAlign;
    s.brushOrg = m_brushOrg;
    s.position = m_position;
    s.mapMode = m_mapMode;
    s.windowOrg = m_windowOrg;
    s.viewportOrg = m_viewportOrg;
    s.windowExt = m_windowExt;
    s.viewportExt = m_viewportExt;
    // OffsetClipRgn moves m_clip in place, so the saved level needs its own copy to stay where it
    // was.
    if (m_clip) {
        s.clip = std::make_shared<CRgn>();
        s.clip->CopyRgn(m_clip.get());
    }
    return s;
}

void CDC::LoadState(const State& s)
{
    m_pen = s.pen;
    m_brush = s.brush;
    m_font = s.font;
    // Goes through SelectObject so that the surface, the size and the bitmap's link back change
    // together. A level without a bitmap keeps the current one.
    if (m_memory && s.bitmap && s.bitmap != m_bitmap)
        SelectObject(s.bitmap);
    m_palette = s.palette;
    m_textColour = s.textColour;
    m_bkColour = s.bkColour;
    m_bkMode = s.bkMode;
    m_rop2 = s.rop2;
    m_fillMode = s.fillMode;
    m_stretchMode = s.stretchMode;
    m_textAlign = s.textAlign;
    m_brushOrg = s.brushOrg;
    m_position = s.position;
    m_mapMode = s.mapMode;
    m_windowOrg = s.windowOrg;
    m_viewportOrg = s.viewportOrg;
    m_windowExt = s.windowExt;
    m_viewportExt = s.viewportExt;
    m_clip.reset();
    ++m_clipGeneration;
    if (s.clip) {
        m_clip = std::make_unique<CRgn>();
        m_clip->CopyRgn(s.clip.get());
    }
}

int CDC::SaveDC()
{
    EndPainter();
    m_saved.push_back(SaveState());
    // Levels count from 1, so the number returned can be passed straight to RestoreDC.
    return int(m_saved.size());
}

BOOL CDC::RestoreDC(int saved)
{
    const int levels = int(m_saved.size());
    // Negative numbers count back from the latest: with three levels saved, -1 is level 3 and -3
    // is level 1. Zero gives levels + 1 when treated as a positive level would not, so it simply
    // fails the range check below.
    const int target = saved < 0 ? levels + saved + 1 : saved;   // the level to go back to
    if (levels == 0 || target < 1 || target > levels)
        return 0;
    EndPainter();
    // The level is copied out first because the resize destroys it, together with any saved after
    // it.
    const State state = m_saved[size_t(target - 1)];
    m_saved.resize(size_t(target - 1));
    LoadState(state);
    return 1;
}

// ---------------------------------------------------------------- device

int CDC::GetDeviceCaps(int index) const
{
    const DeviceInfo& d = m_device;
    const bool screen = d.technology == DT_RASDISPLAY;
    const int horzRes = screen ? GetSystemMetrics(SM_CXSCREEN) : d.horzRes;
    const int vertRes = screen ? GetSystemMetrics(SM_CYSCREEN) : d.vertRes;
    switch (index) {
    case TECHNOLOGY: return d.technology;
    case HORZRES: return horzRes;
    case VERTRES: return vertRes;
    // Pixels become millimetres through the resolution: 1920 pixels at 96 per inch are 1920 * 25.4
    // / 96 = 508.
    case HORZSIZE: return int(std::lround(horzRes * 25.4 / d.logPixelsX));
    case VERTSIZE: return int(std::lround(vertRes * 25.4 / d.logPixelsY));
    case LOGPIXELSX: return d.logPixelsX;
    case LOGPIXELSY: return d.logPixelsY;
    // Answers from the flag, since a monochrome bitmap made drawable has 32-bit pixels.
    case BITSPIXEL: return m_bitmap && m_bitmap->IsMonochrome() ? 1 : 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case SIZEPALETTE: return 0;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP | RC_STRETCHDIB;
    case PHYSICALWIDTH: return screen ? 0 : d.paperWidth;
    case PHYSICALHEIGHT: return screen ? 0 : d.paperHeight;
    case PHYSICALOFFSETX: return screen ? 0 : d.offsetX;
    case PHYSICALOFFSETY: return screen ? 0 : d.offsetY;
    default: return 0;
    }
}

// ---------------------------------------------------------------- documents

int CDC::StartDoc(const QString&) { return -1; }
int CDC::StartPage() { return -1; }
int CDC::EndPage() { return -1; }
int CDC::EndDoc() { return -1; }
int CDC::AbortDoc() { return -1; }

// ---------------------------------------------------------------- painter

QPainter* CDC::GetPainter()
{
    // Callers must expect null: there may be no surface, or begin may refuse it. A refused painter
    // is dropped, so the next call tries again.
    if (!m_surface || m_surface->isNull())
        return nullptr;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_surface)) {
            m_painter.reset();
            return nullptr;
        }
        m_painter->translate(m_origin.x, m_origin.y);
        const CRgn clip = CDCAccess::EffectiveClip(*this);
        // The region is in device pixels, so it is set while only the shift to the surface origin
        // applies; after the scaling below, QPainter would take it as logical units.
        m_painter->setClipRegion(CDCAccess::ToQRegion(clip));
        // Logical coordinates on top of the device's.
        m_painter->translate(m_viewportOrg.x, m_viewportOrg.y);
        m_painter->scale(double(m_viewportExt.cx) / m_windowExt.cx, double(m_viewportExt.cy) / m_windowExt.cy);
        // QPainter applies the transform added last to a point first, so a point is moved by the
        // window origin, scaled, then moved by the viewport origin, as in LPtoDP but without
        // rounding.
        m_painter->translate(-m_windowOrg.x, -m_windowOrg.y);
    }
    return m_painter.get();
}
