#pragma once
// The drawing objects: pens, brushes, fonts (LOGFONT, TEXTMETRIC), palettes
// and the stock objects. A device context keeps the objects selected into it
// by pointer and reads their description when it draws; selection returns the
// previously selected object. Bitmaps are in Bitmap.h, regions in Region.h.
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <memory>
#include <vector>

class QString;

// The font description (the platform's 60-byte form: a record may store it
// as it stands).
struct LOGFONT
{
    int32_t lfHeight = 0;        // < 0: character height in pixels; > 0: cell height; 0: default
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::array<uint8_t, 32> lfFaceName{};   // Windows-1252, zero-terminated

    QString FaceName() const;
    void SetFaceName(const QString& face);   // cut to 31 bytes
    bool operator==(const LOGFONT&) const = default;
};
static_assert(sizeof(LOGFONT) == 60, "the font description is the platform's 60 bytes, without padding");

// The metrics of a font as a device context gives them (pixels).
struct TEXTMETRIC
{
    int32_t tmHeight = 0;            // ascent + descent
    int32_t tmAscent = 0;
    int32_t tmDescent = 0;
    int32_t tmInternalLeading = 0;   // height - em size
    int32_t tmExternalLeading = 0;
    int32_t tmAveCharWidth = 0;
    int32_t tmMaxCharWidth = 0;
    int32_t tmWeight = 0;
    int32_t tmOverhang = 0;
    int32_t tmDigitizedAspectX = 96;
    int32_t tmDigitizedAspectY = 96;
    uint8_t tmFirstChar = 0x20;
    uint8_t tmLastChar = 0xFF;
    uint8_t tmDefaultChar = 0x1F;
    uint8_t tmBreakChar = 0x20;
    uint8_t tmItalic = 0;
    uint8_t tmUnderlined = 0;
    uint8_t tmStruckOut = 0;
    uint8_t tmPitchAndFamily = 0;
    uint8_t tmCharSet = 0;
};

struct LOGPEN
{
    int32_t lopnStyle = PS_SOLID;
    int32_t lopnWidth = 1;   // pixels; 0 means 1
    COLORREF lopnColor = 0;
};

struct LOGBRUSH
{
    UINT lbStyle = BS_SOLID;
    COLORREF lbColor = 0;
    int32_t lbHatch = 0;
};

struct PALETTEENTRY
{
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
};

// The base of the drawing objects. An object is made by one of its Create...
// calls and emptied by DeleteObject (it can then be made again); it cannot be
// copied (select the same object into several contexts instead).
class CGdiObject
{
public:
    enum class Kind { Pen, Brush, Font, Bitmap, Palette, Region };

    explicit CGdiObject(Kind kind) : m_kind(kind) {}
    virtual ~CGdiObject() = default;
    CGdiObject(const CGdiObject&) = delete;
    CGdiObject& operator=(const CGdiObject&) = delete;

    Kind GetKind() const { return m_kind; }
    // True once the object was made (a stock object always is).
    bool IsCreated() const { return m_created; }
    bool GetSafeHandle() const { return m_created; }
    virtual BOOL DeleteObject();
    bool IsStockObject() const { return m_stock; }

protected:
    friend CGdiObject* GetStockObject(int index);
    Kind m_kind;
    bool m_created = false;
    bool m_stock = false;
};

class CPen : public CGdiObject
{
public:
    CPen() : CGdiObject(Kind::Pen) {}
    CPen(int style, int width, COLORREF colour) : CPen() { CreatePen(style, width, colour); }
    BOOL CreatePen(int style, int width, COLORREF colour);
    BOOL CreatePenIndirect(const LOGPEN& pen);
    const LOGPEN& GetLogPen() const { return m_pen; }

private:
    LOGPEN m_pen;
};

class CBrush : public CGdiObject
{
public:
    CBrush() : CGdiObject(Kind::Brush) {}
    explicit CBrush(COLORREF colour) : CBrush() { CreateSolidBrush(colour); }
    BOOL CreateSolidBrush(COLORREF colour);
    BOOL CreateHatchBrush(int hatch, COLORREF colour);
    BOOL CreateBrushIndirect(const LOGBRUSH& brush);
    // A brush of a system colour (GetSysColor).
    BOOL CreateSysColorBrush(int index);
    const LOGBRUSH& GetLogBrush() const { return m_brush; }

private:
    LOGBRUSH m_brush;
};

class CFont : public CGdiObject
{
public:
    CFont() : CGdiObject(Kind::Font) {}
    BOOL CreateFontIndirect(const LOGFONT* font);
    BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                    BYTE pitchAndFamily, const QString& face);
    // A font of pointSize tenths of a point (80 = 8 points) at the screen's 96
    // pixels an inch: character height -(pointSize * 96 / 720), rounded.
    BOOL CreatePointFont(int pointSize, const QString& face);
    BOOL CreatePointFontIndirect(const LOGFONT* font);
    const LOGFONT& GetLogFont() const { return m_font; }
    int GetLogFont(LOGFONT* font) const;

private:
    LOGFONT m_font;
};

// A logical palette: its entries. Images keep one beside their colour table.
class CPalette : public CGdiObject
{
public:
    CPalette() : CGdiObject(Kind::Palette) {}
    BOOL CreatePalette(const std::vector<PALETTEENTRY>& entries);
    int GetEntryCount() const { return int(m_entries.size()); }
    UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
    UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in);
    // The index of the entry nearest to a colour (0 for an empty palette).
    UINT GetNearestPaletteIndex(COLORREF colour) const;
    BOOL DeleteObject() override;
    // True when the object holds palette entries.
    bool HasEntries() const { return !m_entries.empty(); }

    std::vector<PALETTEENTRY> m_entries;
};

// Stock objects: made once, never deleted (DeleteObject on them does nothing).
enum : int {
    WHITE_BRUSH = 0, LTGRAY_BRUSH = 1, GRAY_BRUSH = 2, DKGRAY_BRUSH = 3, BLACK_BRUSH = 4, NULL_BRUSH = 5,
    HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN = 6, BLACK_PEN = 7, NULL_PEN = 8, OEM_FIXED_FONT = 10,
    ANSI_FIXED_FONT = 11, ANSI_VAR_FONT = 12, SYSTEM_FONT = 13, DEVICE_DEFAULT_FONT = 14, DEFAULT_PALETTE = 15,
    SYSTEM_FIXED_FONT = 16, DEFAULT_GUI_FONT = 17
};
// The stock object of that index; null for an unknown index.
CGdiObject* GetStockObject(int index);
