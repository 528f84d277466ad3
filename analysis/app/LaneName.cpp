#include "analysis/app/LaneName.h"

#include "platform/core/Archive.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace lanix {

IMPLEMENT_DYNCREATE(CLaneName, CObject)

// ---------------------------------------------------------------- CLaneName

CLaneName::~CLaneName() = default;

void CLaneName::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << uint8_t(1) << m_name << m_orientation;
        return;
    }
    uint8_t version;
    QString name;
    uint8_t orientation;
    ar >> version >> name >> orientation;
    m_name = name;
    m_orientation = orientation;
}

// ---------------------------------------------------------------- the list

void COwningObList::RemoveAll()
{
    m_items.clear();
    m_cursor = 0;
}

CObject* COwningObList::GetAt(int index) const
{
    return index >= 0 && size_t(index) < m_items.size() ? m_items[size_t(index)].get() : nullptr;
}

CObject* COwningObList::GetHead()
{
    m_cursor = 0;
    return GetAt(0);
}

CObject* COwningObList::GetNext()
{
    if (m_cursor < m_items.size())
        ++m_cursor;
    return m_cursor < m_items.size() ? m_items[m_cursor].get() : nullptr;
}

bool AddLaneName(COwningObList& list, const QString& name, uint8_t orientation)
{
    std::unique_ptr<CLaneName> lane(new (std::nothrow) CLaneName);
    if (!lane)
        return false;
    lane->SetName(name);
    lane->SetOrientation(orientation);
    list.AddTail(std::move(lane));
    return true;
}

void SerializeLaneNames(COwningObList& list, CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << int32_t(list.GetCount());
        for (int i = 0; i < list.GetCount(); ++i) {
            auto* lane = DYNAMIC_DOWNCAST(CLaneName, list.GetAt(i));
            if (lane) {
                lane->Serialize(ar);
            } else {
                CLaneName empty; // keeps the count true for an element of another kind
                empty.Serialize(ar);
            }
        }
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version > 1) {
        list.RemoveAll();
        return;
    }
    int32_t count = 0;
    ar >> count;
    COwningObList loaded;
    if (count > 0) {
        ar.CheckCount(uint64_t(count), 3); // every name takes at least three bytes
        for (int32_t i = 0; i < count; ++i) {
            auto lane = std::make_unique<CLaneName>();
            lane->Serialize(ar);
            loaded.AddTail(std::move(lane));
        }
    }
    list = std::move(loaded);
}

bool GetObListItem(const COwningObList& list, int n, CObject*& item)
{
    item = nullptr;
    if (n < 0 || n > list.GetCount())
        return false;
    if (n > 0)
        item = list.GetAt(n - 1);
    return true;
}

bool GetFirstListItem(COwningObList& list, CObject*& item)
{
    item = list.GetHead();
    return item != nullptr;
}

int GetObListCount(const COwningObList& list)
{
    return list.GetCount();
}

void DestroyOwningObList(std::unique_ptr<COwningObList>& list)
{
    if (list)
        list->RemoveAll();
    list.reset();
}

// ---------------------------------------------------------------- drawing

namespace {

int Truncated(double v)
{
    if (!(v == v))
        return 0;
    return int(std::clamp(std::trunc(v), double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// The characters that are drawn, with a break for every carriage return (the
// character after it, the line feed, is not drawn).
struct Token
{
    QChar ch;
    bool lineBreak = false;
};

std::vector<Token> Tokens(const QString& text)
{
    std::vector<Token> tokens;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            tokens.push_back({QChar(), true});
            ++i;
        } else {
            tokens.push_back({text[i], false});
        }
    }
    return tokens;
}

bool HasDescender(QChar c)
{
    return c == u'j' || c == u'g' || c == u'y' || c == u'p' || c == u'q';
}

// The advance of a character turned upwards: wider for the letters whose
// turned glyphs would otherwise touch.
int AdjustedWidth(QChar c, int width)
{
    static const QString plusTwo = QStringLiteral("AVWi");
    static const QString plusOne = QStringLiteral("BKMPSUbdefgmopqsuvx");
    if (plusTwo.contains(c))
        return width + 2;
    if (plusOne.contains(c))
        return width + 1;
    return width;
}

} // namespace

void DrawLaneLabels(CDC* dc, bool align, const QString& text, int orientation, int x, int y, COLORREF colour,
                    CFont* font, double zx, double zy, const RECT& clip, int scaleCount, bool transparent)
{
    if (!dc)
        return;
    LOGFONT lf{};
    if (font)
        font->GetLogFont(&lf);
    if (orientation == kLabelUpward) {
        lf.lfEscapement = 900;
        lf.lfOrientation = -900;
    } else if (orientation == kLabelDownward) {
        lf.lfEscapement = -900;
        lf.lfOrientation = -900;
    } else {
        lf.lfEscapement = 0;
        lf.lfOrientation = 0;
    }
    if (scaleCount > 1)
        lf.lfHeight = Truncated(float(lf.lfHeight) * (float(scaleCount) * 0.6667f));
    const bool zoomed = zx != 1.0 || zy != 1.0;
    if (zoomed) {
        if (orientation == kLabelHorizontal && zx > 1.0)
            lf.lfHeight = Truncated(lf.lfHeight * zx);
        else if (zy > 1.0)
            lf.lfHeight = Truncated(lf.lfHeight * zy);
    }

    const int h = lf.lfHeight;
    if (clip.right > clip.left && clip.bottom > clip.top) {
        x = std::max(x - clip.left, h);
        y = std::max(y - clip.top, h);
        if (x > clip.right)
            x = clip.right - 2 * h;
        if (y > clip.bottom)
            y = clip.bottom - 2 * h;
    }
    if (zoomed) {
        x = Truncated(x * zx);
        y = Truncated(y * zy);
    }

    CFont drawFont;
    drawFont.CreateFontIndirect(&lf);
    CFont* oldFont = dc->SelectObject(&drawFont);
    const COLORREF oldColour = dc->SetTextColor(colour);
    const int oldMode = transparent ? dc->SetBkMode(TRANSPARENT) : 0;

    TEXTMETRIC tm{};
    dc->GetTextMetrics(&tm);
    const std::vector<Token> tokens = Tokens(text);
    const auto extent = [&](QChar c) { return dc->GetTextExtent(QString(c)); };
    // The characters are placed first and drawn after: on an opaque
    // background each one's cell is filled a pixel wider all round before
    // any is drawn, so that a narrow letter keeps paper on both sides of its
    // stroke (a bare "I" cell reads as "[" once its stroke meets the edge).
    struct SPlaced
    {
        int x, y;
        QChar ch;
    };
    std::vector<SPlaced> placed;
    const auto draw = [&](int px, int py, QChar c) { placed.push_back({px, py, c}); };

    switch (orientation) {
    case kLabelHorizontal: {
        int cx = align ? x : x - dc->GetTextExtent(text).cx;
        int cy = y, tallest = 0;
        for (const Token& t : tokens) {
            if (t.lineBreak) {
                cx = x;
                cy += tallest;
                continue;
            }
            const CSize e = extent(t.ch);
            tallest = std::max<int>(tallest, e.cy);
            draw(cx, cy, t.ch);
            cx += e.cx;
        }
    } break;
    case kLabelVertical: {
        int cx = x - tm.tmAveCharWidth / 2;
        int cy = y, widest = 0;
        if (!align)
            for (const Token& t : tokens)
                if (!t.lineBreak)
                    cy -= extent(t.ch).cy + (HasDescender(t.ch) ? tm.tmDescent : 0);
        for (const Token& t : tokens) {
            if (t.lineBreak) {
                cx += widest;
                cy = y;
                continue;
            }
            const CSize e = extent(t.ch);
            widest = std::max<int>(widest, e.cx);
            draw(cx, cy, t.ch);
            cy += HasDescender(t.ch) ? e.cy - 3 + tm.tmDescent : e.cy;
        }
    } break;
    case kLabelUpward: {
        int cx = x - tm.tmAveCharWidth / 2;
        int cy = y, largestAscent = 0;
        if (align) {
            if (text.size() == 1) {
                const int height = extent(text[0]).cy + 2;
                if (cx <= height)
                    cx = height;
            }
            for (const Token& t : tokens)
                if (!t.lineBreak)
                    cy += AdjustedWidth(t.ch, extent(t.ch).cx);
        }
        for (const Token& t : tokens) {
            if (t.lineBreak) {
                cx += largestAscent;
                cy = y;
                continue;
            }
            largestAscent = std::max<int>(largestAscent, tm.tmAscent);
            draw(cx, cy, t.ch);
            cy -= AdjustedWidth(t.ch, extent(t.ch).cx);
        }
    } break;
    case kLabelDownward: {
        int cx = x - tm.tmAveCharWidth;
        if (text.size() == 1) {
            const int height = extent(text[0]).cy + 2;
            if (cx <= height)
                cx = height;
        }
        const CSize whole = dc->GetTextExtent(text);
        int drawX = cx + 2 * whole.cy;
        int cy = align ? y + int(text.size()) + whole.cx : y;
        int largestAscent = 0;
        for (auto t = tokens.rbegin(); t != tokens.rend(); ++t) {
            if (t->lineBreak) {
                drawX += largestAscent;
                cy = y;
                continue;
            }
            const CSize e = extent(t->ch);
            largestAscent = std::max<int>(largestAscent, tm.tmAscent);
            cy -= e.cx + 1;
            draw(drawX - e.cy, cy, t->ch);
        }
    } break;
    default:
        break;
    }

    if (dc->GetBkMode() == OPAQUE) {
        const COLORREF paper = dc->GetBkColor();
        for (const SPlaced& p : placed) {
            const CSize e = extent(p.ch);
            // The cell along the text's own axes: turned up, it rises from
            // the point; turned down, it hangs to the left of it.
            CRect cell(p.x, p.y, p.x + e.cx, p.y + e.cy);
            if (orientation == kLabelUpward)
                cell = CRect(p.x, p.y - e.cx, p.x + e.cy, p.y);
            else if (orientation == kLabelDownward)
                cell = CRect(p.x - e.cy, p.y, p.x, p.y + e.cx);
            cell.InflateRect(1, 1);
            dc->FillSolidRect(&cell, paper);
        }
        dc->SetBkColor(paper);
    }
    for (const SPlaced& p : placed)
        dc->TextOut(p.x, p.y, QString(p.ch));

    if (transparent)
        dc->SetBkMode(oldMode);
    dc->SetTextColor(oldColour);
    dc->SelectObject(oldFont);
}

} // namespace lanix
