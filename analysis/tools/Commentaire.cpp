/*
 * Keeps, draws, moves and archives the annotations laid over an image: texts in four layouts,
 * arrows and filled rectangles. Positions and frames are in image coordinates; drawing scales them
 * by the zoom and leaves the covered area in m_bounds, in drawn pixels. HitTest divides those
 * bounds by the zoom again, so it relies on an earlier Draw at the same zoom, and it sets the item
 * and offset that Drag then uses. The list owns its annotations and copies them deeply.
 */
#include "analysis/tools/Commentaire.h"

#include "analysis/app/SkinnedDialog.h"
#include "platform/core/Archive.h"
#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/DocView.h"
#include "platform/ui/WinMessages.h"
#include "platform/ui/Wnd.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lanix {

IMPLEMENT_DYNCREATE(CCommentaire, CObject)

namespace {

constexpr int kMaxDrawnHeight = 10000;   // pixels

// Converts toward zero, so -2.9 gives -2. NaN and infinities give 0 and larger values stop at the
// int limits, since converting them directly would be undefined.
int Trunc(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// A colour of the program's colour table; a missing table answers 0.
COLORREF ColourOf(uint32_t number, COLORREF fallback)
{
    const COLORREF c = ResourceColour(number);
    return c != 0 ? c : fallback;
}

bool HasDescender(QChar c)
{
    return c == u'j' || c == u'g' || c == u'y' || c == u'p' || c == u'q';
}

// The characters of a text; a CR starts a new line and the character after
// it (the LF) is skipped. An empty entry is a line break.
std::vector<QString> GlyphsOf(const QString& text)
{
    // A, CR, LF, B gives the three entries "A", "" and "B". An LF without a CR before it stays a
    // character of its own.
    std::vector<QString> glyphs;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            glyphs.emplace_back();
            ++i;
        } else {
            glyphs.emplace_back(text[i]);
        }
    }
    return glyphs;
}

// Asked only for the size estimate in GetArchiveSize; Serialize writes empty texts as well.
bool IsStored(const CCommentaire& c) { return !c.GetText().isEmpty() || c.GetKind() != 0; }

} // namespace

// ---------------------------------------------------------------- one annotation

CCommentaire::CCommentaire() : CCommentaire(QString()) {}

CCommentaire::CCommentaire(const QString& text, const COLORREF* colour, const uint8_t* orientation,
                           const LOGFONT* font, const POINT* position)
    : m_text(text)
{
    m_colour = m_secondColour = colour ? *colour : ColourOf(IDR_DEFAULT_COMMENT_COL, RGB(255, 255, 255));
    if (CWnd* main = AfxGetMainWnd())
        if (CFont* f = main->GetFont()) {
            m_logFont = f->GetLogFont();
            m_fontValid = 1;
        }
    if (font) {
        m_logFont = *font;
        m_fontValid = 1;
    }
    if (position)
        m_position = *position;
    // SetOrientation rebuilds the font itself, so each branch creates it once.
    if (orientation)
        SetOrientation(*orientation);
    else
        RecreateFont();
}

void CCommentaire::RecreateFont()
{
    m_font.DeleteObject();
    m_font.CreateFontIndirect(&m_logFont);
}

void CCommentaire::SetOrientation(uint8_t orientation)
{
    // Escapement is in tenths of a degree counterclockwise: 900 makes text run up, -900 down. The
    // stacked layout needs no rotation, since DrawText sets upright characters one below another.
    m_orientation = orientation;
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
    m_fontValid = 1;
    // The passed font carries its own angles; in a rotated layout they must be replaced by those
    // of the orientation.
    if (m_orientation == kUpward || m_orientation == kDownward)
        SetOrientation(m_orientation);
    else
        RecreateFont();
}

void CCommentaire::SetPosition(const CPoint& point, int size)
{
    m_position = point;
    if (!IsFramed())
        return;
    const CRect r = m_frame.GetRect();
    // Only the sign of size counts: a negative one keeps the frame's size, as Drag needs, and
    // others give 30 x 30. Point (100, 50) with size 0 makes a frame from (100, 50) to (130, 80).
    const int w = size < 0 ? r.Width() : 30, h = size < 0 ? r.Height() : 30;
    m_frame.SetTrackRect(RECT{point.x, point.y, point.x + w, point.y + h});
}

// For a framed annotation the tracker's rectangle decides the place, and m_position may lag behind
// it; the list calls this before it reads GetPosition.
void CCommentaire::PositionFromFrame()
{
    if (IsFramed())
        m_position = m_frame.GetRect().TopLeft();
}

// m_bounds is not copied, so the copy must be drawn before it can be hit where the original was.
// m_extra is copied here although SerializeEx does not archive it.
void CCommentaire::CopyFrom(const CCommentaire& other)
{
    if (&other == this)
        return;
    m_text = other.m_text;
    m_colour = other.m_colour;
    m_secondColour = other.m_secondColour;
    m_orientation = other.m_orientation;
    m_logFont = other.m_logFont;
    m_fontValid = other.m_fontValid;
    RecreateFont();
    m_position = other.IsFramed() ? other.m_frame.GetRect().TopLeft() : other.m_position;
    m_kind = other.m_kind;
    m_direction = other.m_direction;
    m_extra = other.m_extra;
    // The frame goes with the copy, so that a copied arrow or rectangle
    // (an undo copy, an audit snapshot) keeps its place and size.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        const_cast<CKDAreaRectTracker&>(other.m_frame).Serialize(ar);
        ar.Close();
    }
    mem.SeekToBegin();
    CArchive ar(&mem, CArchive::load);
    m_frame.Serialize(ar);
}

// Writes or reads one record; both branches must keep the same field order, as the stream has no
// tags. Reading returns false for a version other than 1 or 2 with only the version byte consumed,
// so the next record cannot be found from there and the list throws.
bool CCommentaire::SerializeEx(CArchive& ar, int forceFont)
{
    LOGFONT& f = m_logFont;
    if (ar.IsStoring()) {
        ar << kRecordVersion << m_text << uint32_t(m_colour) << m_orientation << int32_t(m_position.x)
           << int32_t(m_position.y);
        ar << f.lfCharSet << f.lfClipPrecision << f.lfEscapement;
        ar.Write(f.lfFaceName.data(), f.lfFaceName.size());
        ar << f.lfHeight << f.lfItalic << f.lfOrientation << f.lfOutPrecision << f.lfPitchAndFamily << f.lfQuality
           << f.lfStrikeOut << f.lfUnderline << f.lfWeight << f.lfWidth;
        ar << m_fontValid << m_kind << m_direction << m_bounds.left << m_bounds.top << m_bounds.right
           << m_bounds.bottom;
        m_frame.Serialize(ar);
        ar << uint32_t(m_secondColour);
        return true;
    }
    uint8_t version = 0;
    ar >> version;
    if (version == 0 || version > 2)
        return false;
    uint32_t colour;
    ar >> m_text >> colour >> m_orientation >> m_position.x >> m_position.y;
    m_colour = colour;
    ar >> f.lfCharSet >> f.lfClipPrecision >> f.lfEscapement;
    ar.ReadExact(f.lfFaceName.data(), f.lfFaceName.size());
    ar >> f.lfHeight >> f.lfItalic >> f.lfOrientation >> f.lfOutPrecision >> f.lfPitchAndFamily >> f.lfQuality >>
        f.lfStrikeOut >> f.lfUnderline >> f.lfWeight >> f.lfWidth;
    ar >> m_fontValid >> m_kind >> m_direction >> m_bounds.left >> m_bounds.top >> m_bounds.right >> m_bounds.bottom;
    m_frame.Serialize(ar);
    // A version 1 record ends before the second colour, which then keeps the value the object had.
    if (version == 2) {
        ar >> colour;
        m_secondColour = colour;
    }
    if (forceFont)
        m_fontValid = 1;
    if (m_fontValid)
        RecreateFont();
    return true;
}

// ---------------------------------------------------------------- drawing

void CCommentaire::ArrowLine(const RECT& r, int32_t direction, POINT& tail, POINT& tip)
{
    // The direction numbers the tail's corner clockwise: 0 top left, 1 top right, 2 bottom right,
    // 3 bottom left. The tip is the opposite corner, and any other number gives the same line as
    // 0.
    switch (direction) {
    case 1: tail = {r.right, r.top}, tip = {r.left, r.bottom}; break;
    case 2: tail = {r.right, r.bottom}, tip = {r.left, r.top}; break;
    case 3: tail = {r.left, r.bottom}, tip = {r.right, r.top}; break;
    default: tail = {r.left, r.top}, tip = {r.right, r.bottom}; break;
    }
}

// Gives the outer ends of the head's two strokes, which Draw joins to the tip. The slope of the
// line chooses among four shapes: almost upright, steep, almost level and flat. hx and hy grow
// with the zoom; the offsets of 5 and 10 pixels do not.
void CCommentaire::ArrowHead(const RECT& r, int32_t direction, int hx, int hy, POINT& first, POINT& second)
{
    POINT tail, tip;
    ArrowLine(r, direction, tail, tip);
    const double w = double(r.right) - r.left, h = double(r.bottom) - r.top;
    // Which way the arrow runs from its tail to its tip.
    const int sx = tip.x >= tail.x ? 1 : -1, sy = tip.y >= tail.y ? 1 : -1;
    const bool down = direction == 0 || direction == 1, right = direction == 0 || direction == 3;
    const bool steep = h != 0 && (w == 0 || w / h <= 1.0);
    const double slope = w != 0 ? std::abs(h / w) : 0.0;
    if (steep && (w == 0 || slope > 6.66)) {
        // Within about 8.5 degrees of upright the line's slant is ignored: a 10 x 100 box in
        // direction 0 with its tip at (50, 200) and a 10 x 10 head gives (55, 190) and (45, 190).
        const int dy = down ? -hy : hy;
        first = {tip.x + (down ? hx / 2 : -hx / 2), tip.y + dy};
        second = {tip.x - (down ? hx / 2 : -hx / 2), tip.y + dy};
    } else if (steep) {
        // The head's base on the line, ratio x hx back from the tip sideways
        // (which is hx back along the height).
        const double ratio = w / h;
        // A 50 x 100 box in direction 0 with its tip at (50, 100) and hx 10 has ratio 0.5, so the
        // base is (45, 90) and the ends are (40, 90) and (50, 90). Directions 1 and 3 set the ends
        // a further hy back.
        const int bx = Trunc(tip.x - sx * ratio * hx), by = tip.y - sy * hx;
        if (direction == 1)
            first = {bx - 5, by - hy}, second = {bx + 10, by - hy};
        else if (direction == 3)
            first = {bx - 5, by + hy}, second = {bx + 5, by + hy};
        else
            first = {bx - 5, by}, second = {bx + 5, by};
    } else if (w == 0 || slope < 0.15) {
        const int dx = right ? -hx : hx;
        first = {tip.x + dx, tip.y - hy / 2};
        second = {tip.x + dx, tip.y + hy / 2};
    } else {
        // The base hy back from the tip along the height.
        const double ratio = w / h;
        // The slope is at least 0.15 here, so h is not 0. A 200 x 100 box in direction 0 with its
        // tip at (200, 100) and hy 10 gives the base (180, 90) and the ends (180, 85) and (180,
        // 95).
        const int bx = Trunc(tip.x - sx * ratio * hy), by = tip.y - sy * hy;
        first = {bx, by - 5};
        second = {bx, by + 5};
    }
}

void CCommentaire::Draw(CDC* dc, double zoomX, double zoomY)
{
    if (!dc)
        return;
    const bool zoomed = zoomX != 1.0 || zoomY != 1.0;
    const CPoint p = IsFramed() ? m_frame.GetRect().TopLeft() : m_position;
    const int x = zoomed ? Trunc(p.x * zoomX) : p.x, y = zoomed ? Trunc(p.y * zoomY) : p.y;
    if (IsFramed()) {
        const CRect f = m_frame.GetRect();
        CRect r(Trunc(f.left * zoomX), Trunc(f.top * zoomY), Trunc(f.right * zoomX), Trunc(f.bottom * zoomY));
        // PtInRect in HitTest and the slopes in ArrowHead need left <= right and top <= bottom.
        r.NormalizeRect();
        m_bounds = r;
        if (m_kind == kArrow) {
            CPen pen(PS_SOLID, 1, m_secondColour);
            CPen* old = dc->SelectObject(&pen);
            POINT tail, tip, first, second;
            ArrowLine(r, m_direction, tail, tip);
            ArrowHead(r, m_direction, Trunc(10 * zoomX), Trunc(10 * zoomY), first, second);
            dc->MoveTo(tail.x, tail.y);
            dc->LineTo(tip.x, tip.y);
            dc->MoveTo(tip.x, tip.y);
            dc->LineTo(first.x, first.y);
            dc->MoveTo(tip.x, tip.y);
            dc->LineTo(second.x, second.y);
            dc->SelectObject(old);
        } else {
            CPen pen(PS_SOLID, 1, m_secondColour);
            CBrush brush(m_secondColour);
            CPen* oldPen = dc->SelectObject(&pen);
            CBrush* oldBrush = dc->SelectObject(&brush);
            dc->Rectangle(&r);
            dc->SelectObject(oldBrush);
            dc->SelectObject(oldPen);
        }
        return;
    }
    // A temporary font at the zoom, the annotation's own at zoom 1. A height
    // no screen can show (from a damaged file) is drawn at the largest one
    // that can be, the stored description left as it is.
    CFont zoomedFont;
    CFont* font = &m_font;
    // Horizontal text scales with zoomX, the other layouts with zoomY; a height of -12 at zoom 2.5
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
    dc->SetTextColor(m_colour);
    DrawText(dc, x, y);
    // Uses the pen and brush the caller selected: the list's Draw picks a null pen when frames are
    // off, and a hollow brush that leaves the text visible. DrawText must run first, as it sets
    // m_bounds.
    dc->Rectangle(&m_bounds);
    dc->SelectObject(oldFont);
}

// Places the characters one at a time and derives m_bounds from the positions reached.
// GetTextExtent gives unrotated sizes, so in the upward and downward layouts a character's width
// moves the vertical position.
void CCommentaire::DrawText(CDC* dc, int x0, int y0)
{
    TEXTMETRIC tm;
    dc->GetTextMetrics(&tm);
    const int a = tm.tmAveCharWidth / 2, height = tm.tmHeight;
    const std::vector<QString> glyphs = GlyphsOf(m_text);
    switch (m_orientation) {
    default:
    case kHorizontal: {
        int cx = x0, cy = y0, tallest = 0, farthest = x0;
        for (const QString& g : glyphs) {
            if (g.isEmpty()) {
                // tallest covers the whole text so far and is not reset per line; a break before
                // the first character therefore moves down by 0.
                cx = x0, cy += tallest;
                continue;
            }
            dc->TextOut(cx, cy, g);
            const CSize s = dc->GetTextExtent(g);
            cx += s.cx;
            tallest = std::max(tallest, int(s.cy));
            farthest = std::max(farthest, cx);
        }
        m_bounds = RECT{x0 - a, y0, std::max(x0, farthest + a), std::max(y0 + 10, cy + tallest)};
        break;
    }
    case kStacked: {
        int cx = x0, cy = y0, widest = 0, lowest = y0;
        if (glyphs.empty())
            widest = dc->GetTextExtent(QStringLiteral("f")).cx;
        for (const QString& g : glyphs) {
            if (g.isEmpty()) {
                cx += widest, cy = y0;
                continue;
            }
            dc->TextOut(cx, cy, g);
            const CSize s = dc->GetTextExtent(g);
            widest = std::max(widest, int(s.cx));
            // Characters are set closer than their full height: at height 20 and descent 4 an "a"
            // advances 14 and a "g" 18.
            cy += Trunc(0.7 * s.cy) + (HasDescender(g[0]) ? tm.tmDescent : 0);
            lowest = std::max(lowest, cy);
        }
        m_bounds = RECT{x0 - a / 2, y0, cx + widest + a, std::max(y0, lowest + height / 2)};
        break;
    }
    case kUpward: {
        int xs = x0;
        // Keeps a single character 2 pixels or more from the left edge: x0 5 and height 16 give xs
        // 18, so the character starts at 2.
        if (m_text.size() == 1)
            xs = std::max(xs, int(dc->GetTextExtent(m_text).cy) + 2);
        int cx = xs, cy = y0, highest = y0;
        for (const QString& g : glyphs) {
            if (g.isEmpty()) {
                cx += tm.tmAscent, cy = y0;
                continue;
            }
            const CSize s = dc->GetTextExtent(g);
            // Text turned upward extends to the right of its origin, so starting at cx - s.cy
            // makes cx the right edge of the column.
            dc->TextOut(cx - s.cy, cy, g);
            cy -= s.cx;
            highest = std::min(highest, cy);
        }
        m_bounds = RECT{xs - tm.tmAscent - 4, std::min(highest - 4, y0 - 2 * a), cx, y0};
        break;
    }
    case kDownward: {
        int cx = x0, cy = y0, widest = 0, lowest = y0;
        if (glyphs.empty())
            widest = dc->GetTextExtent(QStringLiteral("f")).cx;
        for (const QString& g : glyphs) {
            if (g.isEmpty()) {
                cx -= a + widest, cy = y0;
                continue;
            }
            dc->TextOut(cx, cy, g);
            const CSize s = dc->GetTextExtent(g);
            widest = std::max(widest, int(s.cx));
            cy += s.cx + (HasDescender(g[0]) ? tm.tmDescent : 0);
            lowest = std::max(lowest, cy);
        }
        m_bounds = RECT{cx - 2 * a - widest, y0 - height / 4, x0 + a, std::max(y0, lowest + height / 4)};
        break;
    }
    }
}

// ---------------------------------------------------------------- the list

CListCommentaire::CListCommentaire()
{
    m_framePen.CreatePen(PS_SOLID, 1, ColourOf(DEF_TEXT_SURRND_COLOR_NORMAL, RGB(255, 255, 0)));
    m_selectionPen.CreatePen(PS_SOLID, 1, ColourOf(DEF_TEXT_SURRND_COLOR_HIGH, RGB(0, 255, 0)));
}

CListCommentaire::~CListCommentaire() = default;

CListCommentaire::CListCommentaire(const CListCommentaire& other) : CListCommentaire()
{
    Copy(other);
}

CListCommentaire& CListCommentaire::operator=(const CListCommentaire& other)
{
    if (this != &other)
        Copy(other);
    return *this;
}

void CListCommentaire::Add(std::unique_ptr<CCommentaire> annotation)
{
    if (annotation)
        m_items.push_back(std::move(annotation));
}

void CListCommentaire::Remove(CCommentaire* annotation)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& p) { return p.get() == annotation; });
    if (it == m_items.end())
        return;
    // Drag would otherwise use the pointer after its annotation is destroyed.
    if (m_pDragged == annotation)
        m_pDragged = nullptr;
    m_items.erase(it);
}

void CListCommentaire::RemoveAll()
{
    m_items.clear();
    m_pDragged = nullptr;
}

CCommentaire* CListCommentaire::GetLast() const
{
    return m_items.empty() ? nullptr : m_items.back().get();
}

void CListCommentaire::Copy(const CListCommentaire& other)
{
    // All copies are made before the old items go, so an exception while copying leaves this list
    // as it was. Pointers to the old items are invalid afterwards.
    std::vector<std::unique_ptr<CCommentaire>> copies;
    for (const auto& c : other.m_items) {
        auto copy = std::make_unique<CCommentaire>();
        copy->CopyFrom(*c);
        copies.push_back(std::move(copy));
    }
    RemoveAll();
    m_items = std::move(copies);
}

void CListCommentaire::Draw(CDC* dc, bool showFrames, CCommentaire* selected, double zoomX, double zoomY)
{
    if (!dc)
        return;
    // Shows only around texts; arrows and rectangles select their own pen in CCommentaire::Draw.
    CGdiObject* oldPen = showFrames ? static_cast<CGdiObject*>(dc->SelectObject(&m_framePen))
                                    : dc->SelectStockObject(NULL_PEN);
    CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    for (const auto& c : m_items)
        c->Draw(dc, zoomX, zoomY);
    if (showFrames && selected) {
        dc->SelectObject(&m_selectionPen);
        selected->Draw(dc, zoomX, zoomY);
    }
    dc->SetBkMode(oldMode);
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
}

// Searches from the last drawn annotation to the first, so the topmost one wins. Dividing by the
// zoom brings the bounds back to image coordinates: a left edge at 150 with zoom 1.5 is 100. A hit
// becomes the item for Drag; a miss clears it.
CCommentaire* CListCommentaire::HitTest(const CPoint& point, double zoomX, double zoomY)
{
    m_pDragged = nullptr;
    for (size_t i = m_items.size(); i-- > 0;) {
        CCommentaire* c = m_items[i].get();
        const RECT& b = c->GetBoundingRect();
        const CRect image(Trunc(b.left / zoomX), Trunc(b.top / zoomY), Trunc(b.right / zoomX), Trunc(b.bottom / zoomY));
        if (!image.PtInRect(point))
            continue;
        c->PositionFromFrame();
        m_pDragged = c;
        m_dragOffset = point - c->GetPosition();
        // A text left empty elsewhere is dropped (arrows and rectangles have
        // no text and stay).
        if (m_items.size() >= 2)
            for (const auto& other : m_items)
                if (other.get() != c && other->GetKind() == CCommentaire::kText && other->GetText().isEmpty()) {
                    // Remove erases from m_items and invalidates the loop's iterators, hence the
                    // break: at most one empty text goes per hit. c stays valid, since only the
                    // owning pointers move, but a caller's pointer to the removed text does not.
                    Remove(other.get());
                    break;
                }
        return c;
    }
    return nullptr;
}

bool CListCommentaire::Drag(UINT flags, const CPoint& point)
{
    if (!(flags & MK_LBUTTON) || !m_pDragged)
        return false;
    // The offset keeps the grabbed spot under the mouse: an annotation at (100, 50) hit at (105,
    // 52) goes to (120, 60) when the point is (125, 62).
    m_pDragged->SetPosition(point - m_dragOffset, -1);
    return true;
}

CPoint CListCommentaire::NextFreePosition()
{
    CPoint candidate(20, 20);
    // One pass in list order: an annotation exactly on the candidate moves it on, so items at (20,
    // 20) and (30, 30), in that order, lead to (40, 40).
    for (const auto& c : m_items) {
        c->PositionFromFrame();
        if (c->GetPosition() == candidate)
            candidate += CPoint(10, 10);
    }
    return candidate;
}

uint32_t CListCommentaire::GetArchiveSize() const
{
    if (m_items.empty())
        return 2048;
    uint64_t estimate = 8;
    for (const auto& c : m_items) {
        if (!IsStored(*c))
            continue;
        uint64_t b = uint64_t(ToAnsi(c->GetText()).size()) + 144;
        // A text of 5 bytes gives 149, which becomes (9 + 2) * 16 = 176; an exact multiple such as
        // 144 stays.
        if (b % 16 != 0)
            b = (b / 16 + 2) * 16;
        estimate += b;
    }
    // Every annotation is written, each record 147 bytes and its text with
    // its length prefix: a buffer sized from the rule of thumb must still
    // take what is written.
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        const_cast<CListCommentaire*>(this)->Serialize(ar, 0);
        ar.Close();
    }
    const uint64_t needed = std::max<uint64_t>(estimate, mem.GetLength());
    // Rounds up to blocks of 2048 with at least 16 bytes to spare: 184 gives 2048, 2040 gives
    // 4096. The upper limit keeps the cast from wrapping.
    return uint32_t(std::min<uint64_t>(((needed + 16) / 2048 + 1) * 2048, UINT32_MAX));
}

void CListCommentaire::Serialize(CArchive& ar, int forceFont)
{
    (void)forceFont;   // the records of a list are read with their own font flags
    if (ar.IsStoring()) {
        ar << int32_t(1000) << int32_t(m_items.size());
        for (const auto& c : m_items)
            c->SerializeEx(ar, 0);
        return;
    }
    int32_t marker, count;
    ar >> marker;
    if (marker > 1000)
        throw CArchiveException(CArchiveException::badSchema);
    ar >> count;
    if (count < 0)
        throw CArchiveException(CArchiveException::badIndex);
    ar.CheckCount(uint64_t(count), kMinRecordBytes);
    // Records are collected apart first, so a bad one throws without changing m_items.
    std::vector<std::unique_ptr<CCommentaire>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto c = std::make_unique<CCommentaire>();
        if (!c->SerializeEx(ar, 0))
            throw CArchiveException(CArchiveException::badSchema);
        read.push_back(std::move(c));
    }
    // Appends to what the list already holds; a caller who wants only the archive's annotations
    // must call RemoveAll first.
    for (auto& c : read)
        m_items.push_back(std::move(c));
}

} // namespace lanix
