#pragma once
// CDC: a device context. It draws onto a surface, a 32-bit QImage: a window's
// retained client image (the window contexts of platform/ui attach it), the
// bitmap selected into a memory context, or a printer page. The context keeps
// its own state (selected objects, colours, modes, mapping, clipping) and
// draws with the platform's pixel rules: pixel operations (blits, raster
// operations, mix modes, regions) are our own loops, shapes and text go
// through a QPainter opened on the surface while needed (GetPainter gives it
// to code that draws with Qt directly).
#include "platform/gdi/GdiObjects.h"

#include <memory>
#include <vector>

class CBitmap;
class CRgn;
class QImage;
class QPainter;
class QPaintDevice;
class QString;

class CDC
{
public:
    CDC();
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // ------------------------------------------------------------ making
    // Makes this a memory context compatible with dc (or the screen when
    // null): its default bitmap is 1 x 1 monochrome until a bitmap is selected.
    BOOL CreateCompatibleDC(CDC* dc);
    // Releases the surface and the selected objects (the context can be made again).
    BOOL DeleteDC();
    bool IsMemoryDC() const { return m_memory; }
    // True for a printer context (and a recording context playing to one).
    virtual BOOL IsPrinting() const { return m_printing; }
    // The surface drawn on (null when the context has none).
    QImage* GetSurface() const { return m_surface; }

    // ------------------------------------------------------------ objects
    // Each returns the object selected before (null when none, or on failure).
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);
    CFont* SelectObject(CFont* font);
    // Memory contexts only: the context then draws into the bitmap. Refused
    // for a bitmap selected into another context.
    CBitmap* SelectObject(CBitmap* bitmap);
    // Selects a copy of the region as the clipping region; returns its kind.
    int SelectObject(CRgn* region);
    CGdiObject* SelectObject(CGdiObject* object);
    CGdiObject* SelectStockObject(int index);
    CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
    UINT RealizePalette();
    CPen* GetCurrentPen() const { return m_pen; }
    CBrush* GetCurrentBrush() const { return m_brush; }
    CFont* GetCurrentFont() const { return m_font; }
    CBitmap* GetCurrentBitmap() const;
    CPalette* GetCurrentPalette() const { return m_palette; }

    // ------------------------------------------------------------ attributes
    COLORREF SetTextColor(COLORREF colour);
    COLORREF GetTextColor() const { return m_textColour; }
    COLORREF SetBkColor(COLORREF colour);
    COLORREF GetBkColor() const { return m_bkColour; }
    int SetBkMode(int mode);
    int GetBkMode() const { return m_bkMode; }
    int SetROP2(int mode);
    int GetROP2() const { return m_rop2; }
    int SetPolyFillMode(int mode);
    int GetPolyFillMode() const { return m_fillMode; }
    int SetStretchBltMode(int mode);
    int GetStretchBltMode() const { return m_stretchMode; }
    UINT SetTextAlign(UINT flags);
    UINT GetTextAlign() const { return m_textAlign; }
    CPoint SetBrushOrg(int x, int y);
    CPoint GetBrushOrg() const { return m_brushOrg; }

    // ------------------------------------------------------------ mapping
    // device = (logical - window origin) * viewport extent / window extent + viewport origin
    int SetMapMode(int mode);
    int GetMapMode() const { return m_mapMode; }
    CPoint SetWindowOrg(int x, int y);
    CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
    CPoint GetWindowOrg() const { return m_windowOrg; }
    CPoint OffsetWindowOrg(int dx, int dy);
    CPoint SetViewportOrg(int x, int y);
    CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
    CPoint GetViewportOrg() const { return m_viewportOrg; }
    CPoint OffsetViewportOrg(int dx, int dy);
    // Extents are kept for MM_ISOTROPIC and MM_ANISOTROPIC only.
    CSize SetWindowExt(int cx, int cy);
    CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
    CSize GetWindowExt() const { return m_windowExt; }
    CSize SetViewportExt(int cx, int cy);
    CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
    CSize GetViewportExt() const { return m_viewportExt; }
    void LPtoDP(POINT* points, int count = 1) const;
    void LPtoDP(RECT* rect) const;
    void DPtoLP(POINT* points, int count = 1) const;
    void DPtoLP(RECT* rect) const;

    // ------------------------------------------------------------ clipping
    // The clipping region is kept in device pixels; the functions take
    // logical coordinates and return the kind of the resulting region.
    int GetClipBox(RECT* rect) const;   // logical coordinates
    int SelectClipRgn(CRgn* region);    // null: no clipping region
    int SelectClipRgn(CRgn* region, int mode);
    int IntersectClipRect(int left, int top, int right, int bottom);
    int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
    int ExcludeClipRect(int left, int top, int right, int bottom);
    int ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
    int OffsetClipRgn(int dx, int dy);
    BOOL PtVisible(int x, int y) const;
    BOOL RectVisible(const RECT* rect) const;

    // ------------------------------------------------------------ state
    // Saves the whole state (objects, colours, modes, mapping, clipping);
    // returns its level (1, 2, ...), 0 on failure. RestoreDC(n) goes back to
    // level n (dropping the later ones), RestoreDC(-k) k levels back.
    int SaveDC();
    BOOL RestoreDC(int saved);

    // ------------------------------------------------------------ lines and shapes
    // Lines exclude their end point; shapes are outlined with the pen inside
    // [left, right) x [top, bottom) and filled with the brush; the mix mode
    // (SetROP2) applies to both.
    CPoint MoveTo(int x, int y);
    CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
    CPoint GetCurrentPosition() const { return m_position; }
    BOOL Polyline(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    BOOL PolyPolygon(const POINT* points, const int* counts, int polygons);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    BOOL Pie(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    BOOL Arc(int left, int top, int right, int bottom, int x1, int y1, int x2, int y2);
    void FillRect(const RECT* rect, CBrush* brush);
    void FillSolidRect(const RECT* rect, COLORREF colour);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF colour);
    void FrameRect(const RECT* rect, CBrush* brush);
    void InvertRect(const RECT* rect);
    BOOL FillRgn(CRgn* region, CBrush* brush);
    BOOL PaintRgn(CRgn* region);   // with the selected brush
    BOOL FrameRgn(CRgn* region, CBrush* brush, int width, int height);
    BOOL InvertRgn(CRgn* region);
    // Top and left lines in topLeft, bottom and right lines in bottomRight,
    // one pixel wide, inside the rectangle.
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
    // The dotted focus frame, drawn by XOR (a second call removes it).
    void DrawFocusRect(const RECT* rect);
    // The classic 3-D edges in the system colours; BF_ADJUST shrinks rect by them.
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
    COLORREF GetPixel(int x, int y) const;
    COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }
    COLORREF SetPixel(int x, int y, COLORREF colour);
    BOOL SetPixelV(int x, int y, COLORREF colour) { return SetPixel(x, y, colour) != CLR_INVALID; }

    // ------------------------------------------------------------ blits
    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop);
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    // Copies the source except its pixels of the key colour.
    BOOL TransparentBlt(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                        int srcHeight, UINT keyColour);
    BOOL AlphaBlend(int x, int y, int width, int height, CDC* source, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, BLENDFUNCTION blend);

    // ------------------------------------------------------------ text
    BOOL TextOut(int x, int y, const QString& text);
    // Returns the height of the text drawn (with DT_CALCRECT: measures only
    // and sets rect's right and bottom); 0 on failure.
    int DrawText(const QString& text, RECT* rect, UINT format);
    CSize GetTextExtent(const QString& text) const;
    CSize GetOutputTextExtent(const QString& text) const { return GetTextExtent(text); }
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    QString GetTextFace() const;

    // ------------------------------------------------------------ device
    int GetDeviceCaps(int index) const;

    // ------------------------------------------------------------ documents (printer contexts)
    virtual int StartDoc(const QString& documentName);
    virtual int StartPage();
    virtual int EndPage();
    virtual int EndDoc();
    virtual int AbortDoc();

    // The painter on the surface with the context's mapping and clipping (null
    // when there is no surface). It stays valid until the next drawing call of
    // this context.
    virtual QPainter* GetPainter();

    // One run of text (TextRun.h).
    struct TextRun;

protected:
    // For the window and printer contexts: draw onto surface (not owned),
    // whose pixel origin (the context's device point 0, 0) is at origin and
    // whose drawable area is size pixels from there; all drawing is clipped to it.
    void AttachSurface(QImage* surface, CPoint origin, CSize size);
    void DetachSurface();
    // A clipping region in device pixels that limits all drawing besides the
    // selected clipping (a paint context's update region); null for none.
    void SetSystemClip(const CRgn* region);
    // Called after a drawing call changed pixels of the surface, with the
    // changed area in device pixels (a window context schedules a repaint).
    virtual void OnSurfaceChanged(const CRect& deviceArea);
    void SetPrinting(bool printing) { m_printing = printing; }
    // Text kept apart from the pixels: a context that writes real text into
    // a document (a printer) takes each run instead of having its glyphs
    // drawn into the surface (an opaque background is still painted there).
    // The default takes nothing.
    virtual bool TakeTextRun(const TextRun& run);

    // The capabilities a context reports: screen (96 pixels an inch, 32 bits)
    // unless a derived context sets its own.
    struct DeviceInfo
    {
        int technology = DT_RASDISPLAY;
        int logPixelsX = 96, logPixelsY = 96;
        int horzRes = 1024, vertRes = 768;   // pixels
        int offsetX = 0, offsetY = 0;        // printable area's offset on the paper
        int paperWidth = 1024, paperHeight = 768;
    };
    void SetDeviceInfo(const DeviceInfo& info) { m_device = info; }
    const DeviceInfo& GetDeviceInfo() const { return m_device; }

private:
    struct State;
    friend struct CDCAccess;
    friend class CBitmap;
    void BitmapDestroyed(CBitmap* bitmap);
    State SaveState() const;
    void LoadState(const State& state);
    void EndPainter();

    QImage* m_surface = nullptr;
    CPoint m_origin;
    CSize m_size;
    bool m_memory = false;
    bool m_printing = false;
    DeviceInfo m_device;

    CPen* m_pen = nullptr;
    CBrush* m_brush = nullptr;
    CFont* m_font = nullptr;
    CBitmap* m_bitmap = nullptr;
    CPalette* m_palette = nullptr;
    std::unique_ptr<CBitmap> m_defaultBitmap;

    COLORREF m_textColour = 0;
    COLORREF m_bkColour = 0xFFFFFF;
    int m_bkMode = OPAQUE;
    int m_rop2 = R2_COPYPEN;
    int m_fillMode = ALTERNATE;
    int m_stretchMode = BLACKONWHITE;
    UINT m_textAlign = 0;
    CPoint m_brushOrg;
    CPoint m_position;

    int m_mapMode = MM_TEXT;
    CPoint m_windowOrg, m_viewportOrg;
    CSize m_windowExt{1, 1}, m_viewportExt{1, 1};

    std::unique_ptr<CRgn> m_clip;         // device pixels; null: none
    std::unique_ptr<CRgn> m_systemClip;   // device pixels; null: none
    uint64_t m_clipGeneration = 0;        // counts changes of the two
    struct ClipCache;
    mutable std::unique_ptr<ClipCache> m_clipCache;
    std::vector<State> m_saved;

    std::unique_ptr<QPainter> m_painter;
};

// A device context drawing on any Qt paint device (a widget, a picture, an
// image). On a 32-bit image it is a full context; on other devices only its
// painter (GetPainter) draws. A memory context made by CreateCompatibleDC()
// keeps its own copy of the bitmap it is given.
class CPainterDC : public CDC
{
public:
    CPainterDC();
    explicit CPainterDC(QPaintDevice* device);
    ~CPainterDC() override;

    QPainter* GetPainter() override;
    using CDC::CreateCompatibleDC;
    // Makes this an empty memory context.
    bool CreateCompatibleDC() { return CDC::CreateCompatibleDC(nullptr) != 0; }
    // Selects a copy of the bitmap into a memory context (the previous one is dropped).
    bool SelectBitmap(const CBitmap& bitmap);

private:
    QPaintDevice* m_device = nullptr;
    std::unique_ptr<QPainter> m_devicePainter;
    std::unique_ptr<CBitmap> m_ownBitmap;
};
