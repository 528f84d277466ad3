// The device context: text output, measuring and metrics.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/DcPixels.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/TextRun.h"

#include <QFontMetrics>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QString>
#include <QStringList>
#include <QTransform>

#include <cmath>

using namespace oz::gdi;

namespace {

// The font of a context at its mapping (heights scale with the vertical extent ratio).
LOGFONT DeviceFont(const CDC& dc)
{
    // With no font selected a default LOGFONT is scaled and mapped like a chosen one, so callers
    // need no null test of their own.
    LOGFONT f = dc.GetCurrentFont() ? dc.GetCurrentFont()->GetLogFont() : LOGFONT{};
    const CSize we = dc.GetWindowExt(), ve = dc.GetViewportExt();
    // Only the ratio of the vertical extents counts. Absolute values keep the sign of lfHeight
    // under a flipped axis: height -20 with window extent 100 and viewport extent 200 gives -40.
    // The zero test guards the division.
    if (we.cy != 0 && std::abs(ve.cy) != std::abs(we.cy))
        f.lfHeight = int32_t(std::lround(double(f.lfHeight) * std::abs(ve.cy) / std::abs(we.cy)));
    return f;
}

// Widths are kept per font and text: overlays write the same few texts
// (lane names, values) many times over on every repaint.
int TextWidth(const QFont& font, const QString& text)
{
    if (text.isEmpty())
        return 0;
    // Shared by every context and thread, so each access to the cache holds the mutex.
    static QMutex mutex;
    static QHash<QString, int> cache;
    // The properties that decide an advance (the font's own key costs more
    // to build than most measurements).
    QString key = font.family();
    // The top bit tells a point size from a pixel size, so the two cannot share a key: 20 pixels
    // gives 20, 10.5 points gives 0x8000 | 168. Sixteenths of a point keep fractional sizes apart.
    key += QChar(char16_t(font.pixelSize() > 0 ? font.pixelSize() & 0x7FFF : 0x8000 | (int(font.pointSizeF() * 16) & 0x7FFF)));
    key += QChar(char16_t(font.weight()));
    // Packed without overlap: italic in bit 0, kerning in bit 1, the style strategy from bit 2 up.
    // A further property that changes the advance has to join the key too, or stale widths are
    // returned for it.
    key += QChar(char16_t((font.italic() ? 1 : 0) | (font.kerning() ? 2 : 0) | (int(font.styleStrategy()) << 2)));
    key += QChar(char16_t(int(font.hintingPreference())));
    key += QChar(char16_t(font.stretch() & 0xFFFF));
    key += QChar(char16_t(int(font.letterSpacing() * 64) & 0xFFFF));
    key += QChar(0);
    key += text;
    {
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    // Measured outside the lock so that other threads are not held up. Two threads may measure the
    // same text at once; the second insert then merely replaces an equal value.
    const int width = QFontMetrics(font).horizontalAdvance(text);
    QMutexLocker lock(&mutex);
    // The cache is emptied as a whole at 8192 entries, which bounds its memory without tracking
    // use.
    if (cache.size() >= 8192)
        cache.clear();
    cache.insert(key, width);
    return width;
}

// Removes the prefix characters: "&x" underlines x, "&&" is one "&". The
// index of the underlined character is returned in underline (-1 for none).
QString StripPrefix(const QString& text, int& underline)
{
    QString out;
    underline = -1;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
            // The size of out before the character is appended is that character's index in the
            // result: "Save &As" gives "Save As" and 5. With several prefixes the last one wins.
            if (text[i] != u'&')
                underline = int(out.size());
        } else if (text[i] == u'&') {
            // A lone "&" at the very end has nothing to underline and is dropped.
            continue;
        }
        out += text[i];
    }
    return out;
}

// Draws one run of text. (x, y) is the reference point in device pixels;
// the text's top-left corner is (dx, dy) from it along the text's own axes,
// which are turned counter-clockwise by the font's escapement (tenths of a degree).
void DrawRun(CDC& dc, const LOGFONT& lf, int x, int y, const QString& text, const CRect* clipTo, int underline,
             int dx = 0, int dy = 0)
{
    const QFont font = QFontOf(lf);
    const TEXTMETRIC tm = MetricsOf(lf);
    const int width = TextWidth(font, text);
    QTransform turn;
    turn.translate(x, y);
    // Qt turns clockwise for positive angles while escapement counts counter-clockwise, hence the
    // minus: 900 becomes -90 degrees. The translation comes first, so the turn is about the
    // reference point.
    if (lf.lfEscapement % 3600 != 0)
        turn.rotate(-lf.lfEscapement / 10.0);
    const QRect box = turn.mapRect(QRect(dx, dy, width, tm.tmHeight));
    // QRect's right and bottom are the last pixels inside, CRect's are one past them. For turned
    // text the box is the upright rectangle around it.
    CRect bounds(box.left(), box.top(), box.right() + 1, box.bottom() + 1);
    if (clipTo)
        bounds.IntersectRect(bounds, *clipTo);
    const bool mono = CDCAccess::IsMono(dc);
    uint32_t ink = Pixel(CDCAccess::TextColour(dc)), paper = Pixel(CDCAccess::BkColour(dc));
    // A monochrome surface takes only black or white, so both colours are reduced by brightness:
    // pure red weighs 255 * 30 = 7650, below 12800, and becomes black.
    if (mono) {
        ink = MonoPixel(ink);
        paper = MonoPixel(paper);
    }
    const bool opaque = CDCAccess::BkMode(dc) == OPAQUE;
    QImage* surface = CDCAccess::Surface(dc);
    if (!surface || bounds.IsRectEmpty())
        return;
    // Qt allows one active painter on an image, so the context's own must end before p is opened
    // below.
    CDCAccess::EndPainter(dc);
    CRgn clip = CDCAccess::EffectiveClip(dc);
    if (clipTo) {
        CRgn r;
        r.CreateRectRgnIndirect(clipTo);
        clip.CombineRgn(&clip, &r, RGN_AND);
    }
    const CPoint origin = CDCAccess::Origin(dc);
    CDC::TextRun run;
    run.font = font;
    run.colour = QColor::fromRgb(ink);
    run.transform = turn;
    run.clip = CDCAccess::ToQRegion(clip);
    run.baseline = QPoint(dx, dy + tm.tmAscent);
    run.text = text;
    // The index is checked against the text because DrawText may have shortened the line for an
    // ellipsis after the index was found.
    if (underline >= 0 && underline < text.size())
        run.underline = QRect(dx + TextWidth(font, text.left(underline)), dy + tm.tmAscent + 1,
                              TextWidth(font, text.mid(underline, 1)), 1);
    if (!run.clip.intersects(box))
        return;   // wholly clipped away
    QPainter p(surface);
    p.translate(origin.x, origin.y);
    // The clip is set after the move to the origin but before the turn, so it is read in device
    // coordinates and stays upright while the text rotates.
    p.setClipRegion(run.clip);
    p.setTransform(turn, true);
    // The background goes onto the surface before the run is offered, so it is there whether or
    // not the run is taken.
    if (opaque)
        p.fillRect(QRect(dx, dy, width, tm.tmHeight), QColor::fromRgb(paper));
    // When the run is taken, no glyphs are painted here; the surface has changed only if the
    // background was filled, and only then is a change reported.
    if (CDCAccess::TakeTextRun(dc, run)) {
        p.end();
        if (opaque)
            CDCAccess::Changed(dc, bounds);
        return;
    }
    p.setFont(font);
    p.setPen(QColor::fromRgb(ink));
    p.drawText(QPoint(dx, dy + tm.tmAscent), text);
    if (underline >= 0 && underline < text.size()) {
        const int ux = dx + TextWidth(font, text.left(underline));
        const int uw = TextWidth(font, text.mid(underline, 1));
        p.fillRect(QRect(ux, dy + tm.tmAscent + 1, uw, 1), QColor::fromRgb(ink));
    }
    p.end();
    CDCAccess::Changed(dc, bounds);
}

QString StripPrefixCopy(const QString& text, UINT format)
{
    // Used for measuring while breaking lines: prefix characters take no room on screen, yet must
    // stay in the lines because DrawText strips them later to find the underlines.
    if (format & DT_NOPREFIX)
        return text;
    int ignored;
    return StripPrefix(text, ignored);
}

// Lines of a text for DrawText: broken at line ends (unless single-line) and,
// with word breaks, at blanks so that each fits the width.
QStringList Lines(const QString& text, UINT format, const QFont& font, int width)
{
    QString t = text;
    if (format & DT_EXPANDTABS)
        t.replace(u'\t', QStringLiteral("        "));
    if (format & DT_SINGLELINE) {
        // The pair is replaced before the single characters, otherwise "\r\n" would become two
        // blanks.
        t.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        t.replace(u'\n', u' ');
        t.replace(u'\r', u' ');
        return {t};
    }
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList paragraphs = t.split(u'\n');
    if (!(format & DT_WORDBREAK))
        return paragraphs;
    QStringList out;
    for (const QString& para : paragraphs) {
        const QStringList words = para.split(u' ');
        QString line;
        for (const QString& w : words) {
            const QString candidate = line.isEmpty() ? w : line + u' ' + w;
            // A word wider than the whole width is not split; it stands on a line of its own. If
            // "one two" fits and "one two three" does not, the lines are "one two" and "three".
            if (!line.isEmpty() && TextWidth(font, StripPrefixCopy(candidate, format)) > width) {
                out << line;
                line = w;
            } else {
                line = candidate;
            }
        }
        // Runs for an empty paragraph too, so blank lines keep their height.
        out << line;
    }
    return out;
}

} // namespace

BOOL CDC::TextOut(int x, int y, const QString& text)
{
    const LOGFONT lf = DeviceFont(*this);
    const QFont font = QFontOf(lf);
    const TEXTMETRIC tm = MetricsOf(lf);
    POINT p{x, y};
    // With TA_UPDATECP the x and y arguments are ignored and the text continues from the current
    // position.
    if (m_textAlign & TA_UPDATECP)
        p = m_position;
    LPtoDP(&p);
    // The alignment places the text around the reference point along its own axes.
    const int width = TextWidth(font, text);
    // The alignment values share bits (TA_CENTER contains TA_RIGHT, TA_BASELINE contains
    // TA_BOTTOM), so the field is masked with the wider value and compared whole instead of
    // testing single bits.
    const UINT h = m_textAlign & TA_CENTER;
    const int dx = h == TA_CENTER ? -width / 2 : h == TA_RIGHT ? -width : 0;
    const UINT v = m_textAlign & TA_BASELINE;
    const int dy = v == TA_BASELINE ? -tm.tmAscent : v == TA_BOTTOM ? -tm.tmHeight : 0;
    DrawRun(*this, lf, p.x, p.y, text, nullptr, -1, dx, dy);
    if (m_textAlign & TA_UPDATECP) {
        // The current position moves to the end of the text along the baseline.
        const double a = lf.lfEscapement / 10.0 * M_PI / 180.0;
        const int advance = h == TA_CENTER ? 0 : h == TA_RIGHT ? -width : width;
        // Device y grows downwards, so the sine is subtracted: 50 pixels at escapement 900 end 50
        // pixels above the start. The result goes back to logical units, in which m_position is
        // kept.
        POINT end{p.x + int(std::lround(advance * std::cos(a))), p.y - int(std::lround(advance * std::sin(a)))};
        DPtoLP(&end);
        m_position = end;
    }
    return 1;
}

int CDC::DrawText(const QString& text, RECT* rect, UINT format)
{
    if (!rect)
        return 0;
    const LOGFONT lf = DeviceFont(*this);
    const QFont font = QFontOf(lf);
    const TEXTMETRIC tm = MetricsOf(lf);
    CRect r(*rect);
    LPtoDP(&r);
    // A mapping with a flipped axis swaps the edges; the widths and alignment below need left <=
    // right and top <= bottom.
    r.NormalizeRect();
    QStringList lines = Lines(text, format, font, r.Width());
    std::vector<int> underlines(size_t(lines.size()), -1);
    for (int i = 0; i < lines.size(); ++i)
        if (!(format & DT_NOPREFIX))
            lines[i] = StripPrefix(lines[i], underlines[size_t(i)]);
    if (format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))
        for (QString& line : lines)
            if (TextWidth(font, line) > r.Width()) {
                // Characters go from the end until the rest and the dots fit. A rectangle narrower
                // than the dots still gets "...". The three ellipsis flags are treated alike.
                while (!line.isEmpty() && TextWidth(font, line + QStringLiteral("...")) > r.Width())
                    line.chop(1);
                line += QStringLiteral("...");
            }
    const int height = int(lines.size()) * tm.tmHeight;
    // Measures only: nothing is drawn, and just right and bottom of the caller's rectangle are
    // changed.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const QString& line : lines)
            widest = std::max(widest, TextWidth(font, line));
        CRect out(r.left, r.top, r.left + widest, r.top + height);
        DPtoLP(&out);
        rect->right = out.right;
        rect->bottom = out.bottom;
        return std::abs(out.bottom - out.top);
    }
    int y = r.top;
    // Vertical alignment applies to single-line text only; otherwise the lines start at the top.
    if (format & DT_SINGLELINE) {
        if (format & DT_BOTTOM)
            y = r.bottom - height;
        else if (format & DT_VCENTER)
            y = r.top + (r.Height() - height) / 2;
    }
    const CRect* clipTo = (format & DT_NOCLIP) ? nullptr : &r;
    for (int i = 0; i < lines.size(); ++i, y += tm.tmHeight) {
        const int w = TextWidth(font, lines[i]);
        int x = r.left;
        if (format & DT_CENTER)
            x = r.left + (r.Width() - w) / 2;
        else if (format & DT_RIGHT)
            x = r.right - w;
        DrawRun(*this, lf, x, y, lines[i], clipTo, underlines[size_t(i)]);
    }
    // The difference of two converted points cancels the origins and leaves a logical height: 32
    // pixels at two pixels per unit answer 16.
    POINT a{0, 0}, b{0, height};
    DPtoLP(&a);
    DPtoLP(&b);
    return std::abs(b.y - a.y);
}

CSize CDC::GetTextExtent(const QString& text) const
{
    const LOGFONT lf = DeviceFont(*this);
    const int w = TextWidth(QFontOf(lf), text);
    const int h = MetricsOf(lf).tmHeight;
    // Converted as two points for the same reason as in DrawText, so the extent is in logical
    // units whatever the origins. Prefix characters and line ends get no special treatment here.
    POINT a{0, 0}, b{w, h};
    DPtoLP(&a);
    DPtoLP(&b);
    return {std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

BOOL CDC::GetTextMetrics(TEXTMETRIC* metrics) const
{
    if (!metrics)
        return 0;
    *metrics = MetricsOf(DeviceFont(*this));
    return 1;
}

// The base context takes no run, so DrawRun paints the text itself. An override that answers true
// becomes responsible for showing the run.
bool CDC::TakeTextRun(const TextRun&) { return false; }

void CDC::TextRun::Draw(QPainter& painter) const
{
    painter.save();
    // Set before the transform, as in DrawRun, so the clip is not turned with the text. A clip the
    // painter already has is narrowed, not replaced. The opaque background is not part of the run.
    painter.setClipRegion(clip, painter.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    painter.setTransform(transform, true);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(baseline, text);
    if (!underline.isEmpty())
        painter.fillRect(underline, colour);
    painter.restore();
}

// The name requested in the logical font, empty when no font is selected.
QString CDC::GetTextFace() const { return m_font ? m_font->GetLogFont().FaceName() : QString(); }
