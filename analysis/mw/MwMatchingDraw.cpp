// The drawings of a matching block in the result pane: the dendrogram with
// the lanes' image strips beside it, or the band matrix of the compared
// lanes with the matched bands joined.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwMatching.h"
#include "analysis/mw/MwPens.h"

#include "acquisition/image/Dib.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QRect>

#include <algorithm>

namespace lanix {

namespace {

// Keys for MwTableColour; each use passes an RGB value along with the key.
enum : uint32_t {
    DEF_FRAME_COLOR = 459,
    DEF_COUL_CURVE = 470,
    DEF_COL_TITLE = 486,
    DEF_MARK_SEL_ITEM = 492,
    IDR_DEF_STD_TEXTCOLOR = 526,
    DEF_FOND_CURVE = 577,
    DEF_COUL_MATCH = 578,
};

void Line(CDC* dc, MwPoint a, MwPoint b)
{
    dc->MoveTo(a.x, a.y);
    dc->LineTo(b.x, b.y);
}

void Line(CDC* dc, const DendroDrawing::Line& l) { Line(dc, l.from, l.to); }

void Text(CDC* dc, const DendroDrawing::Text& t) { dc->TextOut(t.at.x, t.at.y, t.text); }

} // namespace

// The "100%" that starts at the scale's left end would otherwise run into the
// label of the next tick, which starts 8 pixels before its tick, and the end
// label at the right into the one before it or over the frame's edge.
std::vector<DendroDrawing::Text> CKDDendro::SpacedScaleLabels(CDC* dc, const DendroDrawing& d)
{
    // Works on a copy, so the layout keeps its own positions. Fewer than three labels are returned
    // unchanged, since the code below reaches back to labels[n - 3].
    std::vector<DendroDrawing::Text> labels = d.scaleLabels;
    const size_t n = labels.size();
    if (!dc || n < 3)
        return labels;
    auto width = [&](const DendroDrawing::Text& t) { return int(dc->GetTextExtent(t.text).cx); };
    const int blank = std::max(1, int(dc->GetTextExtent(QStringLiteral(" ")).cx));
    // Left end: out to the frame's edge, then its neighbour inwards.
    DendroDrawing::Text& first = labels[0];
    // Example: a label 30 wide at 100, its neighbour at 120, a blank of 4 and the frame at 80 give
    // 120 - 4 - 30 = 86. With the frame at 90 the label stops at 92 and the neighbour moves to
    // 126.
    first.at.x = std::max(d.frame.left + 2, std::min(first.at.x, labels[1].at.x - blank - width(first)));
    labels[1].at.x = std::max(labels[1].at.x, first.at.x + width(first) + blank);
    // Right end likewise, also drawn inside the frame, the neighbour staying
    // clear of the label before it.
    DendroDrawing::Text& last = labels[n - 1];
    DendroDrawing::Text& before = labels[n - 2];
    last.at.x = std::min(d.frame.right - 2 - width(last), std::max(last.at.x, before.at.x + width(before) + blank));
    const int farthest = labels[n - 3].at.x + width(labels[n - 3]) + blank;
    // Where space is short, the distance to the label before counts for more than the distance to
    // the last one.
    before.at.x = std::max(farthest, std::min(before.at.x, last.at.x - blank - width(before)));
    return labels;
}

// Takes all positions from Layout and draws back to front: ground, frame, title, scale, labels,
// tree, dots. The mode, text colour and pen of the DC are put back at the end.
void CKDDendro::Draw(CDC* dc, int x, int y, const TEXTMETRIC& tm, bool beside, const CMwAnalyse* names)
{
    if (!dc || n == 0)
        return;
    const int rowText = int(dc->GetTextExtent(QStringLiteral("AZFf123456987")).cy);
    const DendroDrawing d = Layout(x, y, tm.tmHeight, tm.tmAveCharWidth, rowText, beside, names);
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->GetTextColor();

    // The frame: white inside, outlined one pixel further.
    dc->FillSolidRect(d.frame.left, d.frame.top, d.frame.right - d.frame.left, d.frame.bottom - d.frame.top,
                      RGB(255, 255, 255));
    // With the null brush the rectangle only outlines and leaves the white fill intact. GDI
    // excludes the right and bottom coordinates, hence the + 1.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&black);
    dc->Rectangle(d.frame.left, d.frame.top, d.frame.right + 1, d.frame.bottom + 1);

    // The title reads on a white ground in blue, else in the standard text colour.
    const bool white = (dc->GetPixel(d.title.at.x + (d.frame.left >= 200 ? 100 : 0), d.title.at.y) & 0xFFFFFF) == 0xFFFFFF;
    dc->SetTextColor(white ? RGB(49, 74, 144) : MwTableColour(IDR_DEF_STD_TEXTCOLOR, RGB(254, 255, 253)));
    Text(dc, d.title);

    dc->SetTextColor(RGB(0, 0, 0));
    for (const auto& l : d.scale)
        Line(dc, l);
    for (const auto& t : SpacedScaleLabels(dc, d))
        Text(dc, t);
    for (const auto& t : d.labels)
        Text(dc, t);
    for (const auto& l : d.tree)
        Line(dc, l);
    CBrush dotBrush(RGB(0, 0, 0));
    dc->SelectObject(&dotBrush);
    for (const MwRect& r : d.dots)
        dc->Ellipse(r.left, r.top, r.right, r.bottom);

    // The local pen and brush are about to be destroyed, so the earlier objects are selected again
    // first.
    dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    dc->SetTextColor(oldText);
    dc->SetBkMode(oldMode);
}

// Both views take their positions from Layout, with the origin already added to them. view 1 draws
// the tree and then the strips; any other view draws the band matrix.
MwPoint CMwDendroParam::Draw(CDC* dc, CMwAnalyse& analysis, int x, int y, MwPoint origin, const TEXTMETRIC& tm,
                             CPen* pen, CDib* image, CDib* turnedImage)
{
    if (!dc || !valid)
        return MwPoint{0, 0};
    const int h = tm.tmHeight, w = tm.tmAveCharWidth;
    const int ox = x + origin.x, oy = y + origin.y;
    if (view == 1) {
        dendrogram.SetDistanceDisplay(distanceDisplay != 0);
        dendrogram.Draw(dc, ox, oy, tm, lanesBeside != 0, &analysis);
        if (lanesBeside) {
            // The same sample text as in CKDDendro::Draw: both must get the same row height, or
            // the strips would not line up with their leaves.
            const int rowText = int(dc->GetTextExtent(QStringLiteral("AZFf123456987")).cy);
            const MatchingDrawing layout = Layout(analysis, ox, oy, h, w, rowText);
            CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
            CPen* oldPen = pen ? dc->SelectObject(pen) : nullptr;
            const bool horizontal = analysis.frame.horizontal != 0;
            // For vertical lanes the strip's source has x and y exchanged and therefore fits only
            // the turned image. Without an image just the outlines are drawn.
            CDib* source = horizontal ? image : turnedImage;
            for (const auto& s : layout.strips) {
                const MwRect& r = s.rect;
                if (source)
                    source->PaintRect(dc, QRect(r.left, r.top, r.Width(), r.Height()),
                                      QRect(s.source.left, s.source.top, s.source.Width(), s.source.Height()),
                                      false);
                dc->Rectangle(r.left, r.top, r.right, r.bottom);
            }
            if (oldPen)
                dc->SelectObject(oldPen);
            if (oldBrush)
                dc->SelectObject(oldBrush);
        }
        // This view returns with the stock black pen selected, whichever pen was there before.
        dc->SelectStockObject(BLACK_PEN);
        return dendrogram.extent;
    }

    // The band matrix.
    const MatchingDrawing layout = Layout(analysis, ox, oy, h, w, h);
    // Layout gives no strips when the values have no spread; front() below relies on this check.
    if (layout.strips.empty())
        return MwPoint{0, 0};
    CPen framePen(PS_SOLID, 1, MwTableColour(DEF_FRAME_COLOR, RGB(91, 121, 200)));
    CPen unmatchedPen(PS_SOLID, 1, MwTableColour(DEF_COUL_MATCH, RGB(63, 168, 254)));
    CPen matchedPen(PS_SOLID, 1, MwTableColour(DEF_COUL_CURVE, RGB(255, 128, 0)));
    CPen masterPen(PS_SOLID, 1, MwTableColour(DEF_MARK_SEL_ITEM, RGB(255, 0, 0)));
    CPen dotted(PS_DOT, 1, RGB(0, 255, 255));
    CBrush grey(MwTableColour(DEF_FOND_CURVE, RGB(96, 96, 96)));
    CBrush* oldBrush = dc->SelectObject(&grey);
    // Fetched before the first pen of this function is selected, so it is the caller's pen.
    CPen* oldPen = dc->GetCurrentPen();
    const MwRect& first = layout.strips.front().rect;
    dc->Rectangle(first.left, first.top, first.right, first.bottom);
    const COLORREF oldText = dc->SetTextColor(MwTableColour(DEF_COL_TITLE, RGB(255, 255, 255)));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    for (const auto& s : layout.strips) {
        const MwRect& r = s.rect;
        dc->SelectObject(&framePen);
        dc->Rectangle(r.left, r.top, r.right, r.bottom);
        // The master strip gets a second outline one pixel further out. The null brush keeps it
        // from filling over the strip, and grey is selected again for the strips that follow.
        if (s.master) {
            dc->SelectStockObject(NULL_BRUSH);
            dc->SelectObject(&masterPen);
            dc->Rectangle(r.left - 1, r.top - 1, r.right + 1, r.bottom + 1);
            dc->SelectObject(&grey);
        }
    }
    // Bands come after all the strips, whose grey fill would otherwise cover them.
    for (const auto& b : layout.bands) {
        dc->SelectObject(b.matched ? &matchedPen : &unmatchedPen);
        Line(dc, b.line);
    }
    for (const auto& t : layout.names)
        Text(dc, t);
    // The transparent mode must still be on here: GDI fills the gaps of a dotted pen with the
    // background colour in opaque mode.
    dc->SelectObject(&dotted);
    for (const auto& l : layout.dotted)
        Line(dc, l);
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    // Selects the earlier objects again before the local pens and the brush go out of scope.
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    return layout.size;
}

} // namespace lanix
