/*
 * Holds one annotation of an image, a text, an arrow or a filled rectangle, and edits, stores and
 * draws it. Text and caret belong to the text form, while arrows and rectangles take their place
 * from the tracker m_frame; for those, m_position is a copy that is refreshed from the frame.
 * m_logFont describes the font and m_font is the object made from it, so a change to the first
 * needs RecreateFont. Draw works at a zoom and leaves the area it covered, in zoomed pixels, in
 * m_box. SerializeEx and the frame accessors depend on a fixed field order.
 */
#include "acquisition/workflow/Commentaire.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Wnd.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

IMPLEMENT_DYNCREATE(CCommentaire, CObject)

namespace {

constexpr double kArrowHeadAngle = 0.6108652381980153;   // 35 degrees
constexpr uint8_t kSymbolCharSet = 2;
constexpr int kMaxDrawnHeight = 10000;   // pixels

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. The clamp comes before the
// conversion because converting a double outside the int range is undefined; infinities and NaN
// give 0.
int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A colour of the program's colour table; a missing table answers 0.
COLORREF ColourOf(uint32_t number, COLORREF fallback)
{
    // A black table entry is 0 as well and so gives the fallback too.
    const COLORREF c = oz::toolkit::SkinColour(number);
    return c != 0 ? c : fallback;
}

// The letters that reach below the base line; the two layouts that run down the screen leave extra
// room after them.
bool HasDescender(QChar c)
{
    return c == u'j' || c == u'g' || c == u'y' || c == u'p' || c == u'q';
}

// The characters of a text: a CR ends a line (the LF after it belongs to it).
struct Glyph
{
    QString text;       // the character, empty for a line break
    int lastIndex = 0;  // index of its last character in the text
};

// Splits a text for drawing one character at a time. "a\r\nb" gives "a" with index 0, a break with
// index 2 (the LF) and "b" with index 3. An LF without a CR before it is an ordinary character.
std::vector<Glyph> GlyphsOf(const QString& text)
{
    std::vector<Glyph> glyphs;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            glyphs.push_back({QString(), i});
        } else {
            glyphs.push_back({QString(text[i]), i});
        }
    }
    return glyphs;
}

RECT Scaled(const RECT& r, double zoomX, double zoomY)
{
    return RECT{Trunc(r.left * zoomX), Trunc(r.top * zoomY), Trunc(r.right * zoomX), Trunc(r.bottom * zoomY)};
}

} // namespace

// Takes the text and shape colour from the program's colour table, with kDefaultColour when the
// table gives 0.
CCommentaire::CCommentaire()
{
    Init(ColourOf(IDR_DEFAULT_COMMENT_COL, kDefaultColour));
}

CCommentaire::CCommentaire(uint32_t colour)
{
    Init(colour);
}

void CCommentaire::Init(uint32_t colour)
{
    m_textColour = m_shapeColour = colour;
    // The face "Arial" as the caret font: height -20, normal weight, ANSI
    // character set, TrueType-only precision, non-antialiased, pitch and family 36.
    m_logFont.lfHeight = -20;
    m_logFont.lfWeight = 400;
    m_logFont.lfOutPrecision = 7;
    m_logFont.lfQuality = 3;
    m_logFont.lfPitchAndFamily = 36;
    m_logFont.SetFaceName(QStringLiteral("Arial"));
    // Has to be made before m_logFont is replaced below, so that the caret keeps this face
    // whatever font the annotation gets.
    m_caretFont.CreateFontIndirect(&m_logFont);
    // The annotation's own font is the main window's when it has one.
    if (CWnd* main = AfxGetMainWnd())
        if (CFont* font = main->GetFont())
            m_logFont = font->GetLogFont();
    m_fontSet = 1;
    RecreateFont();
}

// Call this after every change to m_logFont. The old font object is deleted first because m_font
// is used again for the new one.
void CCommentaire::RecreateFont()
{
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
}

void CCommentaire::SetText(const QString& text)
{
    // Uses the length of the old text, so m_text must be replaced last. A caret inside the old
    // text moves on by one, as after typing a character: "abc" with caret 1 becoming "aXbc" gives
    // 2. A caret at the old end goes to the new end, and a shorter text pulls it back to its
    // length.
    m_caret = m_caret < m_text.size() ? m_caret + 1 : int32_t(text.size());
    if (m_caret > text.size())
        m_caret = int32_t(text.size());
    m_text = text;
}

void CCommentaire::SetOrientation(uint8_t orientation)
{
    m_orientation = orientation;
    // The angles are in tenths of a degree, so 900 is a quarter turn. Horizontal and stacked texts
    // both use upright characters.
    if (orientation == kUpward)
        m_logFont.lfEscapement = 900, m_logFont.lfOrientation = -900;
    else if (orientation == kDownward)
        m_logFont.lfEscapement = -900, m_logFont.lfOrientation = 900;
    else
        m_logFont.lfEscapement = 0, m_logFont.lfOrientation = 0;
    RecreateFont();
}

void CCommentaire::SetFont(const LOGFONT& font)
{
    m_logFont = font;
    // The new description brings its own angles. For the two rotated orientations they are
    // overwritten, or the text would lose its direction.
    if (m_orientation == kUpward || m_orientation == kDownward)
        SetOrientation(m_orientation);
    m_fontSet = 1;
    RecreateFont();
}

// The caret counts the characters before it, so it ranges from 0 to the length of the text, both
// included.
void CCommentaire::CaretLeft()
{
    m_caret = std::max(m_caret - 1, 0);
}

void CCommentaire::CaretRight()
{
    m_caret = std::min(m_caret + 1, int32_t(m_text.size()));
}

// For a framed annotation the frame decides, and m_position is brought up to date on the way; that
// is why the method is not const.
CPoint CCommentaire::GetPosition()
{
    if (IsFramed())
        m_position = CRect(m_frame.GetRect()).TopLeft();
    return m_position;
}

// A negative size moves the frame and keeps its width and height. Any other size makes it a
// square: point (10, 20) with size 50 gives the rectangle 10, 20, 60, 70. Without a frame the size
// has no effect.
void CCommentaire::SetPosition(const CPoint& point, int size)
{
    m_position = point;
    if (!IsFramed())
        return;
    if (size < 0) {
        const CRect r(m_frame.GetRect());
        m_frame.SetRect(RECT{point.x, point.y, point.x + r.Width(), point.y + r.Height()});
    } else {
        m_frame.SetRect(RECT{point.x, point.y, point.x + size, point.y + size});
    }
}

// Reads the tracker's values through its archive form: the tracker is stored into memory and the
// fields are loaded again one by one. Their order here must match the order in which the tracker's
// Serialize writes them.
SAnnotationFrame CCommentaire::GetFrame() const
{
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        const_cast<CKDAreaRectTracker&>(m_frame).Serialize(ar);
        // Closing flushes the archive's buffer, so the bytes are in mem before it is rewound.
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    SAnnotationFrame f;
    ar >> f.boundWidth >> f.boundHeight >> f.left >> f.top >> f.right >> f.bottom >> f.offsetX >> f.offsetY >>
        f.zoomX >> f.zoomY;
    return f;
}

void CCommentaire::SetFrame(const SAnnotationFrame& f)
{
    // The geometry form takes bounds, rectangle and scales as they are.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        // The offsets are not part of the geometry form; they are set separately after the load.
        ar << f.boundWidth << f.boundHeight << f.left << f.top << f.right << f.bottom << f.zoomX << f.zoomY;
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    m_frame.SerializeGeometry(ar);
    int top, bottom;
    m_frame.GetOffsets(top, bottom);
    m_frame.SetOffsets(top, f.offsetX);
}

void CCommentaire::CopyFrom(const CCommentaire& other)
{
    if (&other == this)
        return;
    m_fontSet = other.m_fontSet;
    m_text = other.m_text;
    m_textColour = other.m_textColour;
    m_shapeColour = other.m_shapeColour;
    m_orientation = other.m_orientation;
    m_logFont = other.m_logFont;
    RecreateFont();
    m_position = other.m_position;
    m_selected = other.m_selected;
    m_kind = other.m_kind;
    m_direction = other.m_direction;
    m_box = other.m_box;
    // The caret is not copied. This object keeps its own and pulls it back to the end of a shorter
    // text.
    m_caret = std::min(m_caret, int32_t(m_text.size()));
    m_frame.CopyStyle(other.m_frame);
    // A framed annotation takes its position from its own frame again, replacing the one copied
    // above.
    if (IsFramed())
        m_position = CRect(m_frame.GetRect()).TopLeft();
}

// ---------------------------------------------------------------- archive form

bool CCommentaire::SerializeEx(CArchive& ar, int forceFont)
{
    // The order and width of the fields are the file format, so storing and loading must change
    // together, with a new version number. Loading returns false for an unknown version, after one
    // byte and before any member has changed.
    LOGFONT& f = m_logFont;
    if (ar.IsStoring()) {
        const CPoint p = GetPosition();
        ar << kRecordVersion << m_text << m_textColour << m_orientation << p.x << p.y;
        ar << f.lfCharSet << f.lfClipPrecision << f.lfEscapement;
        // The face name goes out as its whole fixed-size array without a length, and loading reads
        // exactly as many bytes.
        ar.Write(f.lfFaceName.data(), f.lfFaceName.size());
        ar << f.lfHeight << f.lfItalic << f.lfOrientation << f.lfOutPrecision << f.lfPitchAndFamily << f.lfQuality
           << f.lfStrikeOut << f.lfUnderline << f.lfWeight << f.lfWidth;
        ar << m_fontSet << m_kind << m_direction << m_box.left << m_box.top << m_box.right << m_box.bottom;
        m_frame.Serialize(ar);
        ar << m_shapeColour;
        return true;
    }
    uint8_t version = 0;
    ar >> version;
    if (version != 1 && version != 2)
        return false;
    ar >> m_text >> m_textColour >> m_orientation >> m_position.x >> m_position.y;
    ar >> f.lfCharSet >> f.lfClipPrecision >> f.lfEscapement;
    ar.ReadExact(f.lfFaceName.data(), f.lfFaceName.size());
    ar >> f.lfHeight >> f.lfItalic >> f.lfOrientation >> f.lfOutPrecision >> f.lfPitchAndFamily >> f.lfQuality >>
        f.lfStrikeOut >> f.lfUnderline >> f.lfWeight >> f.lfWidth;
    ar >> m_fontSet >> m_kind >> m_direction >> m_box.left >> m_box.top >> m_box.right >> m_box.bottom;
    // The frame keeps the bounds it was stored with (the image's size), so
    // that its rectangle is clamped into them and not into a new tracker's
    // small default bounds.
    uint8_t frame[44];
    // The frame's record is taken out as raw bytes because its bounds, the first two integers,
    // must be set before the rest is read. The same bytes are then replayed to the tracker from
    // memory.
    ar.ReadExact(frame, sizeof frame);
    int32_t bounds[2];
    std::memcpy(bounds, frame, sizeof bounds);
    m_frame.SetBounds(bounds[0], bounds[1]);
    {
        CMemFile mem(QByteArray(reinterpret_cast<const char*>(frame), qsizetype(sizeof frame)));
        CArchive frameArchive(&mem, CArchive::load);
        m_frame.Serialize(frameArchive);
    }
    // Version 1 ends with the frame; m_shapeColour then keeps the value it had before the load.
    if (version == 2)
        ar >> m_shapeColour;
    if (forceFont == 1)
        m_fontSet = 1;
    // With m_fontSet at 0 the description is loaded but m_font stays the object it was.
    if (m_fontSet)
        RecreateFont();
    m_caret = int32_t(m_text.size());
    return true;
}

// ---------------------------------------------------------------- geometry

void CCommentaire::ArrowEnds(const RECT& b, int32_t direction, POINT& tail, POINT& tip)
{
    // Places the arrow in its box: codes 0 to 3 are the diagonals, 4 to 7 go up, right, down and
    // left through the middle. In the box 0, 0, 100, 40, code 5 runs from (0, 20) to (100, 20).
    // Code 0 and every unknown code take the default, down and right.
    const int mx = b.left + (b.right - b.left) / 2, my = b.top + (b.bottom - b.top) / 2;
    switch (direction) {
    case 1: tail = {b.right, b.top}, tip = {b.left, b.bottom}; break;
    case 2: tail = {b.right, b.bottom}, tip = {b.left, b.top}; break;
    case 3: tail = {b.left, b.bottom}, tip = {b.right, b.top}; break;
    case 4: tail = {mx, b.bottom}, tip = {mx, b.top}; break;
    case 5: tail = {b.left, my}, tip = {b.right, my}; break;
    case 6: tail = {mx, b.top}, tip = {mx, b.bottom}; break;
    case 7: tail = {b.right, my}, tip = {b.left, my}; break;
    default: tail = {b.left, b.top}, tip = {b.right, b.bottom}; break;
    }
}

// Gives the ends of the two head lines, each turned 35 degrees from the shaft and 15 pixels long
// at zoom 1. The length follows zoomX alone. For a tail at (0, 20) and a tip at (100, 20) they end
// at (87, 28) and (87, 11). When tail and tip coincide, atan2 gives 0 and the head points right.
void CCommentaire::ArrowHead(const POINT& tail, const POINT& tip, double zoomX, POINT& left, POINT& right)
{
    const double a = std::atan2(double(tip.y) - tail.y, double(tip.x) - tail.x);
    const int length = Trunc(15.0 * zoomX);
    left = {Trunc(tip.x - length * std::cos(a - kArrowHeadAngle)), Trunc(tip.y - length * std::sin(a - kArrowHeadAngle))};
    right = {Trunc(tip.x - length * std::cos(a + kArrowHeadAngle)), Trunc(tip.y - length * std::sin(a + kArrowHeadAngle))};
}

int32_t CCommentaire::NextDirection(int32_t direction)
{
    // Clockwise: down-right, down, down-left, left, up-left, up, up-right, right.
    static constexpr int32_t kNext[8] = {6, 7, 4, 5, 3, 0, 1, 2};
    // In codes the round is 0, 6, 1, 7, 2, 4, 3, 5 and back to 0, an eighth of a turn each. A code
    // outside 0 to 7 starts again at 0, which is also how ArrowEnds draws it.
    return direction >= 0 && direction < 8 ? kNext[direction] : 0;
}

// Offers a mouse press to the tracker when it falls on the rectangle or on one of the handles,
// which are tested separately because they can reach beyond the rectangle. True means that the
// tracker took the press.
bool CCommentaire::HitFrame(CWnd* owner, const CPoint& point)
{
    if (!IsFramed())
        return false;
    bool on = CRect(m_frame.GetRect()).PtInRect(point);
    for (const CRect& h : m_frame.GetHandles())
        on = on || h.PtInRect(point);
    return on && m_frame.OnLButtonDown(owner, point.x, point.y) != 0;
}

bool CCommentaire::TrackFrame(CWnd* owner, const CPoint& point, double scale)
{
    if (!IsFramed())
        return false;
    // The scale must be set before the move, so that this move is already handled with it.
    m_frame.SetScale(scale);
    const bool own = m_frame.OnMouseMove(owner, point.x, point.y) != 0;
    m_position = CRect(m_frame.GetRect()).TopLeft();
    return own;
}

// Turns the arrow one step when the point lies in its frame; false leaves the direction alone, so
// the caller can use the click otherwise.
bool CCommentaire::RotateArrowAt(const CPoint& point)
{
    if (m_kind != kArrow || !CRect(m_frame.GetRect()).PtInRect(point))
        return false;
    m_direction = NextDirection(m_direction);
    return true;
}

// ---------------------------------------------------------------- drawing

void CCommentaire::Draw(CDC* dc, double zoomX, double zoomY, bool drawFrame, bool showCaret)
{
    if (!dc)
        return;
    const CPoint position = GetPosition();
    const bool zoomed = zoomX != 1.0 || zoomY != 1.0;
    int x = position.x, y = position.y;
    // The stored position stays unzoomed; the zoomed one lives for this drawing only, so repeated
    // drawing adds up no rounding.
    if (zoomed)
        x = Trunc(position.x * zoomX), y = Trunc(position.y * zoomY);

    if (m_kind == kArrow) {
        CPen pen(PS_SOLID, 2, m_shapeColour);
        CPen* oldPen = dc->SelectObject(&pen);
        if (drawFrame)
            m_frame.Draw(dc, nullptr, true, zoomX, zoomY, RECT{0, 0, 0, 0});
        CRect box(Scaled(m_frame.GetRect(), zoomX, zoomY));
        // ArrowEnds reads the box as left to right and top to bottom, so a frame pulled across
        // itself is put in order first; otherwise the arrow would point the wrong way.
        box.NormalizeRect();
        m_box = box;
        POINT tail, tip, left, right;
        ArrowEnds(box, m_direction, tail, tip);
        ArrowHead(tail, tip, zoomX, left, right);
        // The lines go through the painter to be antialiased. A context without one gets no arrow,
        // though m_box is set all the same. save and restore keep the hint and the pen from
        // reaching later drawing.
        if (QPainter* p = dc->GetPainter()) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing, true);
            QPen line(QColor(GetRValue(m_shapeColour), GetGValue(m_shapeColour), GetBValue(m_shapeColour)), 2.0);
            line.setCapStyle(Qt::FlatCap);
            p->setPen(line);
            p->drawLine(QPointF(tail.x, tail.y), QPointF(tip.x, tip.y));
            p->drawLine(QPointF(tip.x, tip.y), QPointF(left.x, left.y));
            p->drawLine(QPointF(tip.x, tip.y), QPointF(right.x, right.y));
            p->restore();
        }
        // The local pen is destroyed on return, so the earlier one has to be selected again before
        // that.
        dc->SelectObject(oldPen);
        return;
    }
    if (m_kind == kRectangle) {
        CPen pen(PS_SOLID, 1, m_shapeColour);
        CBrush brush(m_shapeColour);
        CPen* oldPen = dc->SelectObject(&pen);
        CBrush* oldBrush = dc->SelectObject(&brush);
        if (drawFrame)
            m_frame.Draw(dc, nullptr, true, zoomX, zoomY, RECT{0, 0, 0, 0});
        // Selected a second time so that the outline gets this pen whatever the frame's drawing
        // left in the context.
        dc->SelectObject(&pen);
        m_box = Scaled(m_frame.GetRect(), zoomX, zoomY);
        dc->Rectangle(&m_box);
        dc->SelectObject(oldBrush);
        dc->SelectObject(oldPen);
        return;
    }

    // A text: a temporary font at the zoom, the stored one at zoom 1. A
    // height no screen can show (from a damaged file) is drawn at the largest
    // one that can be, the stored description left as it is.
    CFont zoomedFont;
    CFont* font = &m_font;
    // The height follows zoomX for horizontal text and zoomY for the others: -20 at zoom 1.5
    // becomes -30.
    const int height = zoomed ? Trunc(m_logFont.lfHeight * (m_orientation == kHorizontal ? zoomX : zoomY))
                              : m_logFont.lfHeight;
    if (zoomed || height < -kMaxDrawnHeight || height > kMaxDrawnHeight) {
        LOGFONT lf = m_logFont;
        lf.lfHeight = std::clamp(height, -kMaxDrawnHeight, kMaxDrawnHeight);
        zoomedFont.CreateFontIndirect(&lf);
        font = &zoomedFont;
    }
    CFont* oldFont = dc->SelectObject(font);
    dc->SetTextColor(m_textColour);
    DrawText(dc, x, y, showCaret);
    // Needs the m_box that DrawText has just computed. Outline and filling come from the pen and
    // brush the caller selected.
    dc->Rectangle(&m_box);
    dc->SelectObject(oldFont);
}

// Draws the text glyph by glyph from (x0, y0) in the selected font and sets m_box to the area it
// takes. The caret is an underscore drawn behind the glyph that precedes it. The metrics are read
// once and hold for all glyphs, so the font must be selected before the call.
void CCommentaire::DrawText(CDC* dc, int x0, int y0, bool showCaret)
{
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const int halfHeight = tm.tmHeight / 2, halfWidth = tm.tmAveCharWidth / 2;
    const std::vector<Glyph> glyphs = GlyphsOf(m_text);
    const bool symbolFont = m_logFont.lfCharSet == kSymbolCharSet;
    auto caret = [&](int cx, int cy) {
        // In a symbol font the underscore's code may show another sign, so the caret is drawn in
        // m_caretFont there.
        CFont* old = symbolFont ? dc->SelectObject(&m_caretFont) : nullptr;
        dc->TextOut(cx, cy, QStringLiteral("_"));
        if (old)
            dc->SelectObject(old);
    };
    const bool caretAfter = showCaret && m_caret > 0;
    auto caretHere = [&](const Glyph& g) { return caretAfter && g.lastIndex == m_caret - 1; };
    // A CR LF counts as one break: the caret after its CR is after the LF too.
    auto caretAtBreak = [&](const Glyph& g) {
        // In "a\r\nb" the break has index 2, so caret 2 (after the CR) and caret 3 (after the LF)
        // both put the caret at the start of the second line.
        return caretAfter && g.text.isEmpty() && (g.lastIndex == m_caret - 1 || g.lastIndex - 1 == m_caret - 1);
    };

    switch (m_orientation) {
    default:
    case kHorizontal: {
        int cx = x0, cy = y0, tallest = 0, rightmost = x0;
        for (const Glyph& g : glyphs) {
            if (g.text.isEmpty()) {
                cx = x0, cy += tallest;
                if (caretAtBreak(g))
                    caret(cx, cy);
                continue;
            }
            dc->TextOut(cx, cy, g.text);
            const CSize s = dc->GetTextExtent(g.text);
            cx += s.cx;
            tallest = std::max(tallest, int(s.cy));
            rightmost = std::max(rightmost, cx);
            if (caretHere(g))
                caret(cx, cy);
        }
        if (showCaret && m_caret == 0)
            caret(x0, cy);
        // Half an average character is added on both sides, and the box is at least 10 high, so an
        // empty text still has an area. At (50, 60) with an average width of 8 it is 46, 60, 54,
        // 70.
        m_box = RECT{x0 - halfWidth, y0, std::max(x0, rightmost + halfWidth), std::max(y0 + 10, cy + tallest)};
        break;
    }
    // Upright characters below one another; a line break starts a new column to the right, as far
    // away as the widest character so far.
    case kStacked: {
        int cx = x0, cy = y0, widest = 0, lowest = y0, lastHeight = 0;
        // An empty text borrows the width of an "f" so that its box does not collapse.
        if (glyphs.empty())
            widest = dc->GetTextExtent(QStringLiteral("f")).cx;
        if (showCaret && m_caret == 0)
            caret(x0, y0);
        for (const Glyph& g : glyphs) {
            if (g.text.isEmpty()) {
                cx += widest, cy = y0;
                if (caretAtBreak(g))
                    caret(cx, cy);
                continue;
            }
            dc->TextOut(cx, cy, g.text);
            const CSize s = dc->GetTextExtent(g.text);
            widest = std::max(widest, int(s.cx));
            lastHeight = s.cy;
            // Characters move closer than their full height: with a height of 20 the step is 14,
            // and a descent of 4 makes it 18 after a "g".
            cy += Trunc(0.7 * s.cy);
            if (HasDescender(g.text[0]))
                cy += tm.tmDescent;
            lowest = std::max(lowest, cy);
            if (caretHere(g))
                caret(cx, cy - lastHeight * 5 / 8);
        }
        m_box = RECT{x0 - halfWidth / 2, y0, halfWidth + cx + widest, std::max(y0, lowest + halfHeight)};
        break;
    }
    // The text runs up the screen, so y falls by each character's width, and a break starts the
    // next column one ascent to the right.
    case kUpward: {
        int xs = x0;
        // Each glyph is drawn its height to the left of cx. A single character near the left
        // border is moved right so that it does not start at a negative x.
        if (m_text.size() == 1)
            xs = std::max(xs, int(dc->GetTextExtent(m_text).cy) + 2);
        if (glyphs.empty() && xs < tm.tmAscent)
            xs += tm.tmAscent;
        int cx = xs, cy = y0, highest = y0;
        bool first = true;
        for (const Glyph& g : glyphs) {
            if (g.text.isEmpty()) {
                cx += tm.tmAscent, cy = y0;
                continue;
            }
            const CSize s = dc->GetTextExtent(g.text);
            dc->TextOut(cx - s.cy, cy, g.text);
            cy -= s.cx;
            highest = std::min(highest, cy);
            // The caret is placed once, at the first character drawn, whose width stands for all
            // of them: width 10 and caret 3 put it at y0 - 20.
            if (first && showCaret)
                caret(cx - s.cy, cy - (m_caret - 2) * s.cx);
            first = false;
        }
        // y0 is the bottom edge here; the box reaches at least four half character widths above
        // it, even for an empty text.
        m_box = RECT{xs - tm.tmAscent - 4, std::min(highest - 4, y0 - 4 * halfWidth), glyphs.empty() ? cx - 2 : cx,
                     y0};
        break;
    }
    // The text runs down the screen, so y grows by each character's width, and a break starts the
    // next column to the left.
    case kDownward: {
        int cx = x0, cy = y0, widest = 0, lowest = y0;
        if (glyphs.empty())
            widest = dc->GetTextExtent(QStringLiteral("f")).cx;
        if (showCaret && m_caret == 0)
            caret(x0, y0);
        for (const Glyph& g : glyphs) {
            if (g.text.isEmpty()) {
                cx -= halfWidth + widest, cy = y0;
                if (caretAtBreak(g))
                    caret(cx, cy);
                continue;
            }
            dc->TextOut(cx, cy, g.text);
            const CSize s = dc->GetTextExtent(g.text);
            widest = std::max(widest, int(s.cx));
            cy += s.cx;
            if (HasDescender(g.text[0]))
                cy += tm.tmDescent;
            lowest = std::max(lowest, cy);
            if (caretHere(g))
                caret(cx, cy);
        }
        // The columns grow leftwards, so the left edge follows the last column while the right
        // edge stays near x0.
        m_box = RECT{cx - 2 * halfWidth - widest, y0, x0 + halfWidth, std::max(y0, lowest + halfHeight / 2)};
        break;
    }
    }
}
