/*
 * Gives drawing code its value types and flag numbers. The structs hold the coordinates, and the
 * classes derived from them add no data, so a CRect passes wherever a RECT is expected and a RECT
 * converts back implicitly. Rectangle arithmetic rests on the exclusive right and bottom edges, so
 * sizes are plain differences. IntersectRect and UnionRect write into the object they are called
 * on and set it to zeros when nothing is left. The colour helpers translate between red-lowest
 * COLORREF values and the blue-lowest order of 32-bit pixels.
 */
#pragma once
// The plain types of drawing: colours (COLORREF), points, sizes, rectangles,
// and the constants of the drawing calls. No Qt here: every window, dialog and
// control header includes this one.
#include <algorithm>
#include <cstdint>

using BOOL = int;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;

// ---------------------------------------------------------------- colours

// A colour as red + 256 green + 65536 blue; the top byte is 0 for a plain
// colour (other values are special, such as 0xFF000000 for "automatic").
using COLORREF = uint32_t;

// Each channel is cut to its low 8 bits, not clamped: 256 becomes 0 and -1 becomes 255. RGB(255,
// 128, 0) gives 0x000080FF.
constexpr COLORREF RGB(int r, int g, int b)
{
    return COLORREF(uint8_t(r)) | (COLORREF(uint8_t(g)) << 8) | (COLORREF(uint8_t(b)) << 16);
}
// The three getters ignore the top byte, so a special value such as 0xFF000000 reads as black;
// test for it before splitting a colour.
constexpr BYTE GetRValue(COLORREF c) { return BYTE(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return BYTE((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return BYTE((c >> 16) & 0xFF); }
// The same colour as an opaque 0xAARRGGBB pixel value (QRgb) and back.
constexpr uint32_t ColorRefToRgb(COLORREF c)
{
    // Red and blue change places and alpha is forced to 255: 0x000080FF becomes 0xFFFF8000. The
    // input's top byte is lost, so CLR_INVALID comes out as opaque white.
    return 0xFF000000u | (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
}
// The alpha is dropped without scaling the channels, so a half-transparent premultiplied pixel
// gives its darkened colour.
constexpr COLORREF RgbToColorRef(uint32_t rgb) { return RGB(int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF)); }
// RGB() leaves the top byte 0, so none of its results can equal this value.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

// ---------------------------------------------------------------- geometry

struct POINT
{
    int32_t x = 0;
    int32_t y = 0;
};

struct SIZE
{
    int32_t cx = 0;
    int32_t cy = 0;
};

// Right and bottom are exclusive: a rectangle covers left <= x < right,
// top <= y < bottom.
struct RECT
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

class CPoint : public POINT
{
public:
    constexpr CPoint() = default;
    constexpr CPoint(int32_t px, int32_t py) : POINT{px, py} {}
    // Not explicit, so a POINT can be the right operand of + and -; the left one must already be a
    // CPoint because they are members.
    constexpr CPoint(POINT p) : POINT(p) {}
    void Offset(int32_t dx, int32_t dy) { x += dx; y += dy; }
    constexpr bool operator==(const CPoint& o) const { return x == o.x && y == o.y; }
    constexpr CPoint operator+(const CPoint& o) const { return {x + o.x, y + o.y}; }
    constexpr CPoint operator-(const CPoint& o) const { return {x - o.x, y - o.y}; }
    CPoint& operator+=(const CPoint& o) { x += o.x; y += o.y; return *this; }
    CPoint& operator-=(const CPoint& o) { x -= o.x; y -= o.y; return *this; }
};

class CSize : public SIZE
{
public:
    constexpr CSize() = default;
    constexpr CSize(int32_t w, int32_t h) : SIZE{w, h} {}
    constexpr CSize(SIZE s) : SIZE(s) {}
    constexpr bool operator==(const CSize& o) const { return cx == o.cx && cy == o.cy; }
};

class CRect : public RECT
{
public:
    constexpr CRect() = default;
    constexpr CRect(int32_t l, int32_t t, int32_t r, int32_t b) : RECT{l, t, r, b} {}
    constexpr CRect(RECT r) : RECT(r) {}
    // A corner of 10, 20 with size 30 x 5 gives 10, 20, 40, 25, which covers columns 10 to 39 and
    // rows 20 to 24.
    constexpr CRect(CPoint topLeft, CSize size) : RECT{topLeft.x, topLeft.y, topLeft.x + size.cx, topLeft.y + size.cy} {}
    constexpr CRect(CPoint topLeft, CPoint bottomRight) : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

    // Negative when the edges are swapped; call NormalizeRect first if the corners may come in
    // either order.
    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    constexpr CSize Size() const { return {Width(), Height()}; }
    constexpr CPoint TopLeft() const { return {left, top}; }
    constexpr CPoint BottomRight() const { return {right, bottom}; }
    // The division rounds toward zero: the centre of 0 to 5 is 2, that of -5 to 0 is -2. The sum
    // of the two edges must fit in 32 bits.
    constexpr CPoint CenterPoint() const { return {(left + right) / 2, (top + bottom) / 2}; }
    // Empty: no pixel inside (width or height 0 or negative).
    constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
    // Stricter than IsRectEmpty: 5, 5, 5, 5 is empty but not null.
    constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    // Two rectangles that share an edge never both contain a point on it. A rectangle with swapped
    // edges contains nothing.
    constexpr bool PtInRect(POINT p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) { left = l; top = t; right = r; bottom = b; }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int32_t dx, int32_t dy) { left += dx; right += dx; top += dy; bottom += dy; }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // Both sides move, so the width grows by 2 * dx: 10 to 20 inflated by 3 becomes 7 to 23.
    // Negative amounts shrink it and can push right below left; the edges are not put back in
    // order here.
    void InflateRect(int32_t dx, int32_t dy) { left -= dx; right += dx; top -= dy; bottom += dy; }
    void InflateRect(int32_t l, int32_t t, int32_t r, int32_t b) { left -= l; top -= t; right += r; bottom += b; }
    void DeflateRect(int32_t dx, int32_t dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int32_t l, int32_t t, int32_t r, int32_t b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect()
    {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // The overlap of two rectangles; false (and an empty rectangle) when none.
    bool IntersectRect(const RECT& a, const RECT& b)
    {
        // The four edges are computed before SetRect stores the first, so a or b may be this
        // rectangle itself.
        SetRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom));
        // Rectangles that merely touch do not overlap: 0 to 10 with 10 to 20 gives 10 to 10, which
        // is empty. Distant ones give crossed edges, also caught here.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // The smallest rectangle holding both (an empty one counts for nothing).
    bool UnionRect(const RECT& a, const RECT& b)
    {
        // An empty rectangle has to be left out by hand: taking minimum and maximum of a zeroed
        // one and 50 to 60 would stretch the result to 0 to 60.
        const CRect ra(a), rb(b);
        if (ra.IsRectEmpty())
            *this = rb;
        else if (rb.IsRectEmpty())
            *this = ra;
        else
            SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom));
        // Reached only when both inputs were empty; the copied edges may still be non-zero, so
        // they are cleared.
        if (IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        return true;
    }
    // Edges are compared, not the pixels covered: two empty rectangles at different places differ.
    constexpr bool operator==(const CRect& o) const
    {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// ---------------------------------------------------------------- constants

// Raster operations of the blits (destination = f(pattern, source, destination)).
constexpr DWORD SRCCOPY = 0x00CC0020;
// Bits 16 to 23 are the truth table of f, with 0xF0 for the pattern, 0xCC for the source and 0xAA
// for the destination: here 0xCC | 0xAA = 0xEE, for SRCAND 0xCC & 0xAA = 0x88.
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// Mix modes of pens and brushes (SetROP2).
enum : int {
    // Order fixes the values, from 1 to 16. Each value less one is a truth table with pen 1100 and
    // destination 1010: R2_MASKPEN is 1000 binary, 8, plus one, 9.
    R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN, R2_NOTMASKPEN,
    R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT, R2_MERGEPEN, R2_WHITE
};

// Stretch modes.
enum : int { BLACKONWHITE = 1, WHITEONBLACK = 2, COLORONCOLOR = 3, HALFTONE = 4 };
// Second names for the same numbers, so a switch cannot have cases for both names of a mode.
constexpr int STRETCH_ANDSCANS = BLACKONWHITE, STRETCH_ORSCANS = WHITEONBLACK, STRETCH_DELETESCANS = COLORONCOLOR,
              STRETCH_HALFTONE = HALFTONE;

// Background modes and polygon fill modes.
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int { ALTERNATE = 1, WINDING = 2 };

// Mapping modes.
enum : int { MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC, MM_ANISOTROPIC };

// Alpha blending.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
// Callers fill this by position, as PlayEnhMetaFile does, so the field order must stay. The
// defaults mean full strength with the source's own alpha ignored.
struct BLENDFUNCTION
{
    BYTE BlendOp = AC_SRC_OVER;
    BYTE BlendFlags = 0;
    BYTE SourceConstantAlpha = 255;
    BYTE AlphaFormat = 0;
};

// Text drawing (DrawText).
constexpr UINT DT_TOP = 0x0000, DT_LEFT = 0x0000, DT_CENTER = 0x0001, DT_RIGHT = 0x0002, DT_VCENTER = 0x0004,
               DT_BOTTOM = 0x0008, DT_WORDBREAK = 0x0010, DT_SINGLELINE = 0x0020, DT_EXPANDTABS = 0x0040,
               DT_NOCLIP = 0x0100, DT_CALCRECT = 0x0400, DT_NOPREFIX = 0x0800, DT_PATH_ELLIPSIS = 0x4000,
               DT_END_ELLIPSIS = 0x8000, DT_WORD_ELLIPSIS = 0x40000;
// Text alignment (SetTextAlign, TextOut).
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
               TA_BOTTOM = 8, TA_BASELINE = 24;

// Edges (DrawEdge).
constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4, BDR_SUNKENINNER = 0x8;
// One outer and one inner border each: EDGE_ETCHED is 0x2 | 0x4 = 0x6, EDGE_BUMP is 0x1 | 0x8 =
// 0x9.
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER, EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
               EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER, EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8, BF_RECT = 0xF, BF_MIDDLE = 0x800,
               BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;

// Pens, brushes and hatches.
enum : int { PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5, PS_INSIDEFRAME = 6 };
// BS_NULL and BS_HOLLOW are one value under two names.
enum : UINT { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int { HS_HORIZONTAL = 0, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS, HS_DIAGCROSS };

// Region results and combine modes.
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
// CRgn::CombineRgn checks its mode as a range from RGN_AND to RGN_DIFF after handling RGN_COPY, so
// those four must stay consecutive.
enum : int { RGN_AND = 1, RGN_OR = 2, RGN_XOR = 3, RGN_DIFF = 4, RGN_COPY = 5 };

// Device capabilities (GetDeviceCaps).
enum : int {
    HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, NUMCOLORS = 24,
    // On a printer the PHYSICAL sizes cover the whole sheet and the offsets lead to its printable
    // part, whose size is HORZRES by VERTRES.
    RASTERCAPS = 38, LOGPIXELSX = 88, LOGPIXELSY = 90, SIZEPALETTE = 104, PHYSICALWIDTH = 110,
    PHYSICALHEIGHT = 111, PHYSICALOFFSETX = 112, PHYSICALOFFSETY = 113, TECHNOLOGY = 2
};
// Answers to TECHNOLOGY, not text flags, despite the shared prefix: DT_RASPRINTER and DT_RIGHT are
// both 2.
enum : int { DT_RASDISPLAY = 1, DT_RASPRINTER = 2, DT_METAFILE = 5 };
// Bits of the RASTERCAPS answer; test them with &, not ==.
constexpr int RC_BITBLT = 1, RC_STRETCHBLT = 0x800, RC_PALETTE = 0x100, RC_DI_BITMAP = 0x80, RC_STRETCHDIB = 0x2000;

// Font weights, character sets, precisions, qualities, pitches and families.
enum : int { FW_DONTCARE = 0, FW_THIN = 100, FW_LIGHT = 300, FW_NORMAL = 400, FW_MEDIUM = 500, FW_SEMIBOLD = 600,
             FW_BOLD = 700, FW_HEAVY = 900 };
enum : BYTE { ANSI_CHARSET = 0, DEFAULT_CHARSET = 1, SYMBOL_CHARSET = 2, OEM_CHARSET = 255 };
enum : BYTE { OUT_DEFAULT_PRECIS = 0, OUT_TT_PRECIS = 4, OUT_TT_ONLY_PRECIS = 7 };
enum : BYTE { CLIP_DEFAULT_PRECIS = 0 };
enum : BYTE { DEFAULT_QUALITY = 0, DRAFT_QUALITY = 1, PROOF_QUALITY = 2, NONANTIALIASED_QUALITY = 3,
              ANTIALIASED_QUALITY = 4 };
// Pitch uses the low two bits and family the high four, so both fit one byte: FIXED_PITCH |
// FF_MODERN is 0x31.
enum : BYTE { DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2, FF_DONTCARE = 0, FF_ROMAN = 0x10,
              FF_SWISS = 0x20, FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50 };
