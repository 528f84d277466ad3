// The drawing objects and the stock objects.
#include "platform/gdi/GdiObjects.h"

#include "platform/core/Codepage.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/SystemTables.h"

#include <QString>

#include <cmath>
#include <cstring>

QString LOGFONT::FaceName() const
{
    // The search for the terminator stops at the field's 32 bytes, so a name read from a record
    // that fills the field without a zero is still read within bounds.
    const auto* p = reinterpret_cast<const char*>(lfFaceName.data());
    return FromAnsi(QByteArrayView(p, qsizetype(strnlen(p, lfFaceName.size()))));
}

void LOGFONT::SetFaceName(const QString& face)
{
    // Clearing all 32 bytes first and copying at most 31 leaves a terminator in place. It also
    // removes the tail of a longer earlier name, which matters because LOGFONTs are compared and
    // cached by their whole contents.
    lfFaceName.fill(0);
    const QByteArray bytes = ToAnsi(face).left(31);
    std::memcpy(lfFaceName.data(), bytes.constData(), size_t(bytes.size()));
}

// Only the created flag is dropped; a pen, brush or font keeps its last description until it is
// made again. A second call returns 0, as does a call on a stock object.
BOOL CGdiObject::DeleteObject()
{
    if (m_stock || !m_created)
        return 0;
    m_created = false;
    return 1;
}

// ---------------------------------------------------------------- pens and brushes

BOOL CPen::CreatePen(int style, int width, COLORREF colour)
{
    return CreatePenIndirect(LOGPEN{style, width, colour});
}

// The checks come before any member is written, so a refused call leaves an existing pen as it
// was. A stock pen cannot be made over.
BOOL CPen::CreatePenIndirect(const LOGPEN& pen)
{
    if (m_stock || pen.lopnStyle < PS_SOLID || pen.lopnStyle > PS_INSIDEFRAME)
        return 0;
    m_pen = pen;
    // A negative width becomes 0, which LOGPEN counts as one pixel.
    if (m_pen.lopnWidth < 0)
        m_pen.lopnWidth = 0;
    m_created = true;
    return 1;
}

BOOL CBrush::CreateSolidBrush(COLORREF colour) { return CreateBrushIndirect(LOGBRUSH{BS_SOLID, colour, 0}); }

BOOL CBrush::CreateHatchBrush(int hatch, COLORREF colour)
{
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS)
        return 0;
    return CreateBrushIndirect(LOGBRUSH{BS_HATCHED, colour, hatch});
}

BOOL CBrush::CreateBrushIndirect(const LOGBRUSH& brush)
{
    // The style is unsigned, so this one upper bound also turns away a negative number converted
    // to it.
    if (m_stock || brush.lbStyle > BS_HATCHED)
        return 0;
    m_brush = brush;
    m_created = true;
    return 1;
}

// The colour is looked up once, now, and stored by value; a later change of the system colour does
// not reach this brush.
BOOL CBrush::CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }

// ---------------------------------------------------------------- fonts

BOOL CFont::CreateFontIndirect(const LOGFONT* font)
{
    // Nothing in the description itself is checked: height, weight and face are stored as given,
    // and a missing face is settled later by substitution.
    if (!font || m_stock)
        return 0;
    m_font = *font;
    m_created = true;
    return 1;
}

BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const QString& face)
{
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = italic;
    f.lfUnderline = underline;
    f.lfStrikeOut = strikeOut;
    f.lfCharSet = charSet;
    f.lfOutPrecision = outPrecision;
    f.lfClipPrecision = clipPrecision;
    f.lfQuality = quality;
    f.lfPitchAndFamily = pitchAndFamily;
    f.SetFaceName(face);
    return CreateFontIndirect(&f);
}

// The height field carries tenths of a point only as far as CreatePointFontIndirect, which turns
// it into pixels.
BOOL CFont::CreatePointFont(int pointSize, const QString& face)
{
    LOGFONT f;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfHeight = pointSize;
    f.SetFaceName(face);
    return CreatePointFontIndirect(&f);
}

BOOL CFont::CreatePointFontIndirect(const LOGFONT* font)
{
    if (!font)
        return 0;
    // Works on a copy, so the caller's description keeps its height in tenths of a point.
    LOGFONT f = *font;
    // Tenths of a point at 96 pixels an inch, as a character height.
    f.lfHeight = -int32_t(std::lround(std::abs(double(font->lfHeight)) * 96.0 / 720.0));
    return CreateFontIndirect(&f);
}

// Unlike the overload returning a reference, this one fails with 0 once the font has been deleted.
// On success it returns the number of bytes copied, 60.
int CFont::GetLogFont(LOGFONT* font) const
{
    if (!font || !m_created)
        return 0;
    *font = m_font;
    return int(sizeof(LOGFONT));
}

// ---------------------------------------------------------------- palettes

BOOL CPalette::CreatePalette(const std::vector<PALETTEENTRY>& entries)
{
    if (entries.empty() || entries.size() > 65536)
        return 0;
    // Replaces all earlier entries rather than adding to them; a refused list leaves them
    // untouched.
    m_entries = entries;
    m_created = true;
    return 1;
}

UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const
{
    if (start >= m_entries.size())
        return 0;
    // The check above keeps this subtraction from wrapping below zero. With 20 entries, start 18
    // and count 5 give 2.
    const UINT n = std::min<UINT>(count, UINT(m_entries.size()) - start);
    // With a null buffer nothing is copied, but the number of entries that would fit the request
    // is still returned.
    if (out)
        std::copy_n(m_entries.begin() + start, n, out);
    return n;
}

// Overwrites entries in place and never grows the palette: what would run past the end is cut off,
// and the return value tells how many were stored.
UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in)
{
    if (!in || start >= m_entries.size())
        return 0;
    const UINT n = std::min<UINT>(count, UINT(m_entries.size()) - start);
    std::copy_n(in, n, m_entries.begin() + start);
    return n;
}

// Compares squared distances in red, green and blue, which order the same as true distances
// without a root. The largest, 3 * 255 * 255 = 195075, fits an int easily. In the stock palette
// RGB(130, 130, 130) gives entry 12, at distance 12.
UINT CPalette::GetNearestPaletteIndex(COLORREF colour) const
{
    UINT best = 0;
    int bestDistance = INT32_MAX;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const int dr = m_entries[i].peRed - GetRValue(colour), dg = m_entries[i].peGreen - GetGValue(colour),
                  db = m_entries[i].peBlue - GetBValue(colour);
        const int d = dr * dr + dg * dg + db * db;
        // Strictly less, so among equally near entries the lowest index wins.
        if (d < bestDistance) {
            bestDistance = d;
            best = UINT(i);
        }
    }
    return best;
}

BOOL CPalette::DeleteObject()
{
    m_entries.clear();
    return CGdiObject::DeleteObject();
}

// ---------------------------------------------------------------- stock objects

namespace {

// Brushes and pens stand in the order of their index constants, because GetStockObject computes
// their array positions from the index. Reordering either array would hand out the wrong object.
struct StockObjects
{
    CBrush brushes[6];
    CPen pens[3];
    CFont fonts[6];   // OEM fixed, ANSI fixed, ANSI variable, system, device default, system fixed
    CFont guiFont;
    CPalette palette;

    StockObjects()
    {
        const COLORREF greys[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128), RGB(64, 64, 64),
                                   RGB(0, 0, 0)};
        for (int i = 0; i < 5; ++i)
            brushes[i].CreateSolidBrush(greys[i]);
        brushes[5].CreateBrushIndirect(LOGBRUSH{BS_NULL, 0, 0});
        pens[0].CreatePen(PS_SOLID, 0, RGB(255, 255, 255));
        pens[1].CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        pens[2].CreatePen(PS_NULL, 0, 0);
        // Fields not set here keep LOGFONT's zero defaults. A positive height is a cell height,
        // leading included; the negative one for guiFont is the character height alone.
        auto font = [](CFont& f, int height, BYTE pitch, const char* face) {
            LOGFONT lf;
            lf.lfHeight = height;
            lf.lfWeight = FW_NORMAL;
            lf.lfPitchAndFamily = pitch;
            lf.SetFaceName(QString::fromLatin1(face));
            f.CreateFontIndirect(&lf);
        };
        font(fonts[0], 12, FIXED_PITCH | FF_MODERN, "Courier New");
        font(fonts[1], 12, FIXED_PITCH | FF_MODERN, "Courier New");
        font(fonts[2], 12, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        font(fonts[3], 16, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        font(fonts[4], 16, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        font(fonts[5], 16, FIXED_PITCH | FF_MODERN, "Courier New");
        font(guiFont, -11, VARIABLE_PITCH | FF_SWISS, "MS Shell Dlg");
        std::vector<PALETTEENTRY> entries(20);
        const uint8_t base[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                     {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                     {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                     {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                     {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
        for (int i = 0; i < 20; ++i)
            entries[size_t(i)] = {base[i][0], base[i][1], base[i][2], 0};
        palette.CreatePalette(entries);
    }
};

} // namespace

CGdiObject* GetStockObject(int index)
{
    // Built on the first call; the language runs a local static's initializer once even when
    // several threads arrive together.
    static StockObjects* stock = [] {
        auto* s = new StockObjects;   // never freed: contexts may hold them until the end
        std::vector<CGdiObject*> all{&s->guiFont, &s->palette};
        for (auto& b : s->brushes)
            all.push_back(&b);
        for (auto& p : s->pens)
            all.push_back(&p);
        for (auto& f : s->fonts)
            all.push_back(&f);
        // The flag is set only after construction, since the Create calls of pens, brushes and
        // fonts refuse a stock object and would have left these empty.
        for (CGdiObject* o : all)
            o->m_stock = true;
        return s;
    }();
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH)
        return &stock->brushes[index];
    // Pens start at index 6, so BLACK_PEN (7) is pens[1]. Index 9 belongs to no range and falls
    // through to null.
    if (index >= WHITE_PEN && index <= NULL_PEN)
        return &stock->pens[index - WHITE_PEN];
    // The fonts are matched one by one because DEFAULT_PALETTE (15) lies between their indices.
    switch (index) {
    case OEM_FIXED_FONT: return &stock->fonts[0];
    case ANSI_FIXED_FONT: return &stock->fonts[1];
    case ANSI_VAR_FONT: return &stock->fonts[2];
    case SYSTEM_FONT: return &stock->fonts[3];
    case DEVICE_DEFAULT_FONT: return &stock->fonts[4];
    case SYSTEM_FIXED_FONT: return &stock->fonts[5];
    case DEFAULT_GUI_FONT: return &stock->guiFont;
    case DEFAULT_PALETTE: return &stock->palette;
    default: return nullptr;
    }
}
