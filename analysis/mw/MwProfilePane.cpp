// The lane profile pane of the band page: each shown lane's sheet (titles,
// image strip, profile graph and band marks), the cursor mirrored from the
// image, the mouse over the pane, and the band lines of optical-density lanes.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/tools/AnalysisTexts.h"
#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DocView.h"
#include "platform/ui/Wnd.h"

#include <QCursor>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRect>

#include <algorithm>

namespace lanix {

namespace {

enum : uint32_t {
    DEF_BK_COLOR_STATICIMG = 472,
    DEF_COL_TITLE = 486,
    DEF_BAND_COLOR = 507,
    DEF_DOT_LINE_COLOR = 509,
    DEF_HIGHLIGHTED_BAND = 514,
};

constexpr int kGraphHeight = 128;   // the values' extent of a profile graph
constexpr int kStripMargin = 50;    // room for the titles above the strip
constexpr int kMarkerGraphRoom = 120; // the calibration graph left of vertical marker lanes

COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = AfxGetResourceColour(entry);
    return c ? c : shipped;
}

// The profile clamped to the pane's value range.
std::vector<int32_t> Clamped(const std::vector<uint32_t>& profile, int low, int high)
{
    std::vector<int32_t> out(profile.size());
    for (size_t i = 0; i < profile.size(); ++i)
        out[i] = std::clamp(int32_t(std::min<uint32_t>(profile[i], INT32_MAX)), low, high);
    return out;
}

// The lane's profile read again over its rectangle only (no smoothing), so
// that its position 0 is the rectangle's near edge like the band positions.
void ReadLaneProfile(CMwAnalyse& analysis, const CDibOpen* reader, const MwRect& r)
{
    if (!reader || !reader->IsOpen() || !analysis.current)
        return;
    if (analysis.frame.horizontal)
        CMwDetectParam::ExtractProfileH(analysis, *reader, r.left, r.top, r.right, r.bottom);
    else
        CMwDetectParam::ExtractProfileV(analysis, *reader, r.left, r.top, r.right, r.bottom);
}

// A square outline of the edit cursor's size: the pane's cursor for the
// square edit type.
HCURSOR SquareCursor(int size)
{
    static HCURSOR made[3] = {};
    const int k = std::clamp(size, 1, 3) - 1;
    if (!made[k]) {
        const int side = 8 * (k + 1) + 1;
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(0, 0, side - 1, side - 1);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(1, 1, side - 3, side - 3);
        p.end();
        made[k] = MakeCursor(QCursor(picture, side / 2, side / 2));
    }
    return made[k];
}

} // namespace

MwPoint CMwDetectParam::DrawLaneProfileSheet(CDC* dc, CMwAnalyse& analysis, CDibOpen* reader, int laneNumber,
                                             bool markerMode, MwPoint origin, const TEXTMETRIC& metrics,
                                             CPen* bandPen)
{
    if (markerMode)
        laneNumber = analysis.marker.markerLane;
    if (laneNumber < 1 || laneNumber > int(analysis.lanes.size()))
        laneNumber = 1;
    if (!dc || !analysis.SelectLane(laneNumber) || !analysis.current)
        return origin;
    CMwLaneParam& lane = *analysis.current;
    const MwRect r = GetLaneRect(analysis);
    const bool horizontal = analysis.frame.horizontal != 0;
    const int length = std::max(1, horizontal ? r.Width() + 1 : r.Height() + 1);
    const int across = std::max(1, horizontal ? r.Height() + 1 : r.Width() + 1);
    const int charWidth = std::max(1, int(metrics.tmAveCharWidth));
    const int textHeight = std::max(1, int(metrics.tmHeight));
    // The value axis' labels sit left of a horizontal graph.
    const int axisRoom = 5 * charWidth + 14;
    int margin = std::max(kStripMargin, 2 * textHeight + 12);
    int left = horizontal ? axisRoom : 10;
    // The marker page leaves room for the value boxes above horizontal lanes
    // and for the calibration graph left of vertical ones; the strip of a
    // vertical marker lane stands right of its profile graph.
    int stripShift = 0;
    if (markerMode) {
        if (horizontal)
            margin = std::max(margin, 13 * textHeight + 2 * int(analysis.marker.values.size()) + 20);
        else
            left = std::max(left, kMarkerGraphRoom);
        stripShift = horizontal ? 0 : kGraphHeight;
    }
    paneOrigin = MwPoint{origin.x + left, origin.y + margin};
    const bool showImage = markerMode || showLaneImage;
    const int sx = paneOrigin.x + stripShift;
    const MwRect strip = horizontal ? MwRect{sx, paneOrigin.y, sx + length, paneOrigin.y + across}
                                    : MwRect{sx, paneOrigin.y, sx + across, paneOrigin.y + length};

    CPen defaultBand(PS_SOLID, 1, TableColour(DEF_BAND_COLOR, RGB(58, 247, 32)));
    CPen dotLine(PS_SOLID, 1, TableColour(DEF_DOT_LINE_COLOR, RGB(0, 252, 30)));
    CPen* oldPen = dc->SelectObject(bandPen ? bandPen : &defaultBand);

    auto toPane = [&](const MwPoint& p) { return CPoint(paneOrigin.x + p.x - r.left, paneOrigin.y + p.y - r.top); };
    if (showImage) {
        // A reader without a display of its own paints from its image's.
        const QRect to(strip.left, strip.top, strip.Width(), strip.Height());
        const QRect from(r.left, r.top, strip.Width(), strip.Height());
        if (reader && !reader->Paint(dc, to, from, true, false) && reader->GetOwner())
            reader->GetOwner()->PaintRect(dc, to, from, true);
        for (const std::vector<MwPoint>* border : {&lane.firstBorder, &lane.secondBorder}) {
            for (size_t i = 0; i < border->size(); ++i) {
                const CPoint p = toPane((*border)[i]);
                if (i == 0)
                    dc->MoveTo(p);
                else
                    dc->LineTo(p);
            }
        }
    }

    // The titles.
    const COLORREF oldText = dc->SetTextColor(TableColour(DEF_COL_TITLE, RGB(255, 255, 255)));
    const COLORREF background = TableColour(DEF_BK_COLOR_STATICIMG, RGB(18, 18, 18));
    const COLORREF oldBk = dc->SetBkColor(background);
    const int oldMode = dc->SetBkMode(OPAQUE);
    const int titleX = horizontal ? paneOrigin.x : origin.x + 10;
    if (markerMode) {
        dc->TextOut(titleX, origin.y + 10, LoadText(372));
    } else if (showLaneImage || showProfile) {
        dc->TextOut(titleX, paneOrigin.y - 40,
                    QStringLiteral("%1 %2").arg(LoadText(370), analysis.GetLaneName(laneNumber)));
        const int count = int(lane.bandPositions.size());
        const QString bands = horizontal ? QString::asprintf("%3d ", count) + LoadText(371)
                                         : QString::asprintf("%d ", count) + LoadText(371);
        const int blank = horizontal ? strip.Width() : std::max(120, strip.Width());
        dc->FillSolidRect(titleX, paneOrigin.y - 20, blank, textHeight, background);
        dc->TextOut(titleX, paneOrigin.y - 20, bands);
    }
    dc->SetBkMode(oldMode);
    dc->SetBkColor(oldBk);
    dc->SetTextColor(oldText);

    // A line across a box (the strip, the graph) at every band.
    auto markBands = [&](const MwRect& box) {
        for (uint16_t q : lane.bandPositions) {
            if (horizontal) {
                dc->MoveTo(box.left + q, box.top);
                dc->LineTo(box.left + q, box.bottom);
            } else {
                dc->MoveTo(box.left, box.top + q);
                dc->LineTo(box.right, box.top + q);
            }
        }
    };
    if (showImage)
        markBands(strip);

    // The graph below (right of) the strip; on the marker page the
    // calibration graph follows 134 pixels below a horizontal strip, and a
    // vertical strip stands right of the graph.
    const int gap = !showImage ? 0 : markerMode ? 4 : 10;
    const MwRect graph = markerMode && !horizontal
                             ? MwRect{paneOrigin.x, strip.top, paneOrigin.x + kGraphHeight, strip.top + length}
                         : horizontal
                             ? MwRect{strip.left, (showImage ? strip.bottom : paneOrigin.y) + gap, strip.left + length,
                                      (showImage ? strip.bottom : paneOrigin.y) + gap + kGraphHeight}
                             : MwRect{(showImage ? strip.right : paneOrigin.x) + gap, strip.top,
                                      (showImage ? strip.right : paneOrigin.x) + gap + kGraphHeight, strip.top + length};
    currentPaneRect = graph;
    int low = profileMin, high = profileMax;
    if (high <= low) {
        low = 0;
        // The displayed image of a grey gel is 8-bit whatever the gel's depth.
        high = reader && reader->IsOpen() && reader->GetBitCount() == 16 ? reader->GetFullScale() : 255;
    }
    if (markerMode || showProfile) {
        CDibOpen::TextMetrics tm;
        tm.averageCharWidth = charWidth;
        tm.height = textHeight;
        CDibOpen* graphs = reader;
        CDibOpen none(nullptr, false);
        if (!graphs)
            graphs = &none;
        auto drawProfile = [&](const std::vector<uint32_t>& profile, bool framed) {
            const std::vector<int32_t> values = Clamped(profile, low, high);
            const int count = std::min<int>(int(values.size()), length);
            if (count <= 0)
                return;
            if (horizontal)
                graphs->DrawProfileGraph(dc, count, values.data(), graph.left, graph.top, tm, framed, low, high,
                                         kGraphHeight, false, framed, !framed);
            else
                graphs->DrawHistogramGraph(dc, count, values.data(), graph.left, graph.top, low, high, false, framed,
                                           !framed);
        };
        ReadLaneProfile(analysis, reader, r);
        drawProfile(lane.profile, true);
        if (overlayLanes && !markerMode) {
            paneLanes.erase(std::remove_if(paneLanes.begin(), paneLanes.end(),
                                           [&](uint16_t n) { return n < 1 || n > analysis.lanes.size(); }),
                            paneLanes.end());
            for (uint16_t n : paneLanes) {
                if (n == laneNumber || !analysis.SelectLane(n))
                    continue;
                ReadLaneProfile(analysis, reader, GetLaneRect(analysis));
                drawProfile(analysis.current->profile, false);
            }
            analysis.SelectLane(laneNumber);
            drawProfile(lane.profile, false);
        }
    }
    dc->SelectObject(&dotLine);
    markBands(graph);
    dc->SelectObject(oldPen);
    return MwPoint{std::max(graph.right, strip.right) + 10, std::max(graph.bottom, strip.bottom) + 10};
}

MwRect CMwDetectParam::PaneMirrorStrip() const
{
    if (!cursorShown)
        return MwRect{};
    if (paneHorizontal) {
        const int x = paneOrigin.x + cursorPoint.x - lanesRect.left;
        return MwRect{x - 3, 0, x + 3, paneSize.y};
    }
    const int y = paneOrigin.y + cursorPoint.y - lanesRect.top;
    return MwRect{0, y - 3, paneSize.x, y + 3};
}

void CMwDetectParam::DrawPaneCursor(CDC* dc, const CMwAnalyse& analysis, int width, int height)
{
    paneSize = MwPoint{width, height};
    paneArea = MwRect{0, 0, width, height};
    if (mouseInPane || !cursorShown) {
        cursorMarkSize = paneHorizontal ? MwPoint{3, height} : MwPoint{width, 3};
        return;
    }
    if (!dc)
        return;
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc->SelectObject(&red);
    size_t j = 0;
    for (uint16_t number : paneLanes) {
        if (!analysis.Lane(number))
            continue;
        if (j >= paneRects.size())
            break;
        currentPaneRect = paneRects[j++];
        for (int d : {-1, 1}) {
            if (paneHorizontal) {
                const int x = paneOrigin.x + cursorPoint.x - lanesRect.left + d;
                dc->MoveTo(x, currentPaneRect.top);
                dc->LineTo(x, currentPaneRect.bottom);
            } else {
                const int y = paneOrigin.y + cursorPoint.y - lanesRect.top + d;
                dc->MoveTo(currentPaneRect.left, y);
                dc->LineTo(currentPaneRect.right, y);
            }
        }
    }
    dc->SelectObject(old);
}

int CMwDetectParam::OnPaneMouseMove(CWnd*, int x, int y, CMwAnalyse& analysis)
{
    // Coming from the image with its cursor shown: the pane loses the mirror.
    const int redraw = !mouseInPane && cursorShown ? 1 : 0;
    if (redraw && paneRedraw)
        paneRedraw->RedrawProfilePane();
    mouseInPane = 1;
    cursorShown = 0;
    if (editCursor.cursorType == kSquareCursor) {
        CWnd::SetCursor(SquareCursor(editCursor.cursorSize));
        return redraw;
    }
    CWnd::SetCursor(LoadStandardCursor(paneHorizontal ? IDC_SIZEWE : IDC_SIZENS));
    lanesRect = GetLanesRect(analysis);
    const int ix = paneHorizontal ? lanesRect.left + x - paneOrigin.x : lanesRect.left + 1;
    const int iy = paneHorizontal ? lanesRect.top + 1 : lanesRect.top + y - paneOrigin.y;
    OnImageMouseMove(ix, iy, analysis);
    // The image shows the cursor; the pane keeps the mouse.
    mouseInPane = 1;
    if (paneRedraw)
        paneRedraw->RedrawImagePane();
    return redraw;
}

void CMwDetectParam::DrawOdBands(CDC* dc, CMwAnalyse& analysis, int laneNumber, bool withBandList,
                                 const MwRect& laneRect, const std::vector<MwPoint>& region, CPen* bandPen) const
{
    CMwLaneParam* lane = analysis.Lane(laneNumber);
    if (!dc || !lane)
        return;
    const bool vertical = laneRect.Height() >= laneRect.Width();
    const int length = vertical ? laneRect.Height() : laneRect.Width();
    std::vector<int> marks;
    if (withBandList) {
        for (uint16_t q : lane->bandPositions)
            marks.push_back(q);
    } else {
        for (uint16_t q : lane->spotLimits)
            marks.push_back(std::min<int>(q, std::max(0, length)));
    }
    CPen normal(PS_SOLID, 1, TableColour(DEF_BAND_COLOR, RGB(58, 247, 32)));
    CPen wide(PS_SOLID, 2, TableColour(DEF_HIGHLIGHTED_BAND, RGB(255, 153, 51)));
    CPen* base = bandPen ? bandPen : &normal;
    auto highlighted = [&](size_t i) {
        const uint16_t number = uint16_t(i + 1);
        if (analysis.group == 2 && analysis.step == 3)
            return std::find(lane->selectedBands.begin(), lane->selectedBands.end(), number) != lane->selectedBands.end();
        return analysis.group == 2 && analysis.step == 2 && IsMatchedBand(analysis, laneNumber, number);
    };
    auto view = [&](int x, int y) { return analysis.zoom.ImageToView(x, y); };
    CPen* old = dc->SelectObject(base);
    const bool shaped = region.size() > 2;
    QPolygon polygon;
    for (const MwPoint& p : region)
        polygon << QPoint(p.x, p.y);
    if (!shaped) {
        dc->SelectObject(base);
        const CPoint a = view(laneRect.left, laneRect.top), b = view(laneRect.right, laneRect.bottom);
        CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
        dc->Rectangle(a.x, a.y, b.x, b.y);
        if (oldBrush)
            dc->SelectObject(oldBrush);
    }
    for (size_t i = 0; i < marks.size(); ++i) {
        dc->SelectObject(highlighted(i) ? &wide : base);
        const int at = (vertical ? laneRect.top : laneRect.left) + marks[i];
        if (!shaped) {
            const CPoint a = vertical ? view(laneRect.left, at) : view(at, laneRect.top);
            const CPoint b = vertical ? view(laneRect.right, at) : view(at, laneRect.bottom);
            dc->MoveTo(a);
            dc->LineTo(b);
            continue;
        }
        // The row (column) cut into its runs inside the lane's outline.
        const int from = vertical ? laneRect.left : laneRect.top;
        const int to = vertical ? laneRect.right : laneRect.bottom;
        int start = -1;
        for (int s = from; s <= to + 1; ++s) {
            const bool in = s <= to && polygon.containsPoint(vertical ? QPoint(s, at) : QPoint(at, s), Qt::OddEvenFill);
            if (in && start < 0)
                start = s;
            if (!in && start >= 0) {
                const int mid = (start + s - 1) / 2;
                if (polygon.containsPoint(vertical ? QPoint(mid, at) : QPoint(at, mid), Qt::OddEvenFill)) {
                    dc->MoveTo(vertical ? view(start, at) : view(at, start));
                    dc->LineTo(vertical ? view(s - 1, at) : view(at, s - 1));
                }
                start = -1;
            }
        }
    }
    dc->SelectObject(old);
}

} // namespace lanix
