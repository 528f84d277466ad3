// The marker page's report drawings beside the marker lane: the boxes of the
// marker values joined to the bands that carry them, and the calibration
// graph (the curve through the marker points, its range and the lane's name).
#include "analysis/mw/MwMarker.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/MwPens.h"
#include "analysis/tools/AnalysisTexts.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

enum : uint32_t {
    // The first colour serves values with a band and also the texts of the calibration graph; the
    // other two mark a value without a band and the value selected in manual mode.
    DEF_MARKER_VAL_COLOR = 510,
    DEF_MK_VAL_FREE = 572,
    DEF_MK_VAL_MANUAL = 573,
};

enum : uint32_t {
    kTextMaxi = 189,
    kTextMini = 191,
    // This text holds a "%s" that DrawCalibrationCurve replaces by the lane's name.
    kTextMarkerLane = 365,
};

// Saves what a drawing changes in the context and puts it back.
struct ContextState
{
    // Needs a context that is not null, so the drawings test dc before they make one. The null
    // brush leaves rectangles unfilled, and the transparent mode keeps text from painting over its
    // background.
    explicit ContextState(CDC* c) : dc(c)
    {
        mode = dc->SetBkMode(TRANSPARENT);
        text = dc->GetTextColor();
        align = dc->GetTextAlign();
        brush = dc->SelectStockObject(NULL_BRUSH);
        pen = dc->SelectStockObject(BLACK_PEN);
    }
    ~ContextState()
    {
        // Selecting a stock object returned the one selected before; it goes back only if there
        // was one.
        if (pen)
            dc->SelectObject(pen);
        if (brush)
            dc->SelectObject(brush);
        dc->SetTextAlign(align);
        dc->SetTextColor(text);
        dc->SetBkMode(mode);
    }
    CDC* dc;
    int mode = 0;
    COLORREF text = 0;
    UINT align = 0;
    CGdiObject* brush = nullptr;
    CGdiObject* pen = nullptr;
};

} // namespace

CMwMarkerParam::DisplayGeometry CMwMarkerParam::GeometryOf(CMwAnalyse& a, const TEXTMETRIC* tm)
{
    DisplayGeometry g;
    g.ox = a.detection.paneOrigin.x;
    g.oy = a.detection.paneOrigin.y;
    g.horizontal = a.frame.horizontal != 0;
    const TEXTMETRIC& metrics = tm ? *tm : a.textMetrics;
    // Metrics without a height are not used, and the defaults of DisplayGeometry, 14 and 7, stay
    // in force. The width is kept at 1 or more.
    if (metrics.tmHeight > 0) {
        g.charHeight = metrics.tmHeight;
        g.charWidth = std::max(1, int(metrics.tmAveCharWidth));
    }
    // SelectLane changes the analysis's current lane, so it is kept and put back. If the marker
    // lane cannot be selected, width and height stay 0. topLimit is not set here; DrawMarkerValues
    // fills it in.
    CMwLaneParam* keep = a.current;
    if (a.SelectLane(a.marker.markerLane)) {
        const MwRect r = CMwDetectParam::GetLaneRect(a);
        g.laneWidth = r.Width();
        g.laneHeight = r.Height();
    }
    a.current = keep;
    return g;
}

MwPoint CMwMarkerParam::DrawMarkerValues(CDC* dc, CMwAnalyse& analysis, int topLimit, int bottomLimit,
                                         CPen* oddPen, CPen* evenPen, const TEXTMETRIC& tm)
{
    const CMwLaneParam* lane = analysis.Lane(markerLane);
    if (!dc || values.empty() || !lane)
        return MwPoint{0, 0};
    DisplayGeometry g = GeometryOf(analysis, &tm);
    g.topLimit = topLimit;
    const int count = int(values.size());
    const int H = g.charHeight, W = g.charWidth;
    // Besides placing the drawing, this stores firstBox, so later clicks are tested against the
    // boxes as last drawn.
    const MwRect first = ComputeFirstBox(g);

    const COLORREF assigned = MwTableColour(DEF_MARKER_VAL_COLOR, RGB(137, 195, 215));
    const COLORREF unassigned = MwTableColour(DEF_MK_VAL_FREE, RGB(255, 128, 0));
    const COLORREF picked = MwTableColour(DEF_MK_VAL_MANUAL, RGB(255, 127, 1));
    ContextState state(dc);
    for (int k = 0; k < count; ++k) {
        const bool hasBand = HasBand(size_t(k), *lane);
        // HasBand is asked first because bandOfValue may be shorter than values or hold 0.
        const int position = hasBand ? lane->bandPositions[size_t(bandOfValue[size_t(k)] - 1)] : 0;
        COLORREF colour = hasBand ? assigned : unassigned;
        // The selected value's colour replaces the one chosen by its band.
        if (assignmentMode == 1 && selectedValue == k + 1)
            colour = picked;
        dc->SetTextColor(colour);
        // The first box takes evenPen and the next oddPen. With a null pen, the one selected
        // before stays in use.
        if (CPen* pen = k % 2 == 0 ? evenPen : oddPen)
            dc->SelectObject(pen);
        if (g.horizontal) {
            // The same step as in ValueBox, where it is the box width W + 4 plus 10.
            const int dx = k * (W + 14);
            const MwRect box{first.left + dx, first.top, first.right + dx, first.bottom};
            dc->Rectangle(box.left, box.top, box.right, box.bottom);
            // Written downwards, one character a line.
            const QString text = FormatDecimalLocale(QString::asprintf("%11.3f", values[size_t(k)]));
            // Eleven characters need 11 * H, which fits the box height of 12 * H - 1.
            for (qsizetype i = 0; i < text.size(); ++i)
                dc->TextOut(box.left + 1, box.top + int(i) * H, QString(text[i]));
            if (hasBand) {
                // Joins the middle of the box's lower edge to the band in the lane below.
                dc->MoveTo((box.left + box.right) / 2, box.bottom);
                dc->LineTo(g.ox + position, g.oy + 1);
            }
        } else {
            const int top = first.top + k * (H + 3);
            dc->Rectangle(first.left, top - 1, first.right, top + H + 1);
            // Right alignment puts the decimals of all boxes under each other, one character width
            // inside the right edge.
            dc->SetTextAlign(TA_RIGHT | TA_TOP);
            dc->TextOut(first.right - W, top, FormatDecimalLocale(QString::asprintf("%7.3f", values[size_t(k)])));
            dc->SetTextAlign(TA_LEFT | TA_TOP);
            if (hasBand) {
                // The lane ends at ox + 128 + laneWidth and the boxes start 60 pixels further
                // right, so the line crosses that gap from the band to the middle of its box.
                dc->MoveTo(g.ox + g.laneWidth + 128, g.oy + position);
                dc->LineTo(first.left, top + H / 2);
            }
        }
    }
    // The extent covers the boxes as well as the lane, whichever reaches further.
    if (g.horizontal)
        return MwPoint{std::max(g.ox + count * (W + 14), g.ox + g.laneWidth), std::max(int(first.bottom), bottomLimit)};
    return MwPoint{std::max(int(first.right), 7 * W + 400),
                   std::max(int(first.top) + count * (H + 3), g.oy + g.laneHeight)};
}

MwPoint CMwMarkerParam::DrawCalibrationCurve(CDC* dc, CMwAnalyse& analysis, int rightLimit, int bottomLimit,
                                             CPen* pen, const TEXTMETRIC& tm)
{
    const CMwLaneParam* lane = analysis.Lane(markerLane);
    if (!dc || !lane)
        return MwPoint{0, 0};
    const DisplayGeometry g = GeometryOf(analysis, &tm);
    const int ox = g.ox, oy = g.oy, lw = g.laneWidth, lh = g.laneHeight;
    const bool horizontal = g.horizontal;

    // The graph box, white in a black outline, over a frame one pixel larger.
    const MwRect box = horizontal ? MwRect{ox, oy + lh + 134, ox + lw, oy + lh + 134 + 101}
                                  : MwRect{ox - 110, oy, ox - 6, oy + lh};
    const MwRect outer = horizontal ? MwRect{box.left - 1, box.top - 1, box.right + 1, box.bottom + 1}
                                    : MwRect{ox - 109, oy - 1, ox - 5, oy + lh + 1};
    ContextState state(dc);
    CBrush white(RGB(255, 255, 255));
    CPen black(PS_SOLID, 1, RGB(0, 0, 0));
    dc->SelectObject(&white);
    dc->SelectObject(&black);
    dc->Rectangle(outer.left, outer.top, outer.right, outer.bottom);
    dc->Rectangle(box.left, box.top, box.right, box.bottom);
    dc->SelectStockObject(NULL_BRUSH);
    // The texts below the graph count in the extent, which is what the
    // report's scrolling is given.
    const int line = int(tm.tmHeight + tm.tmExternalLeading);
    const int textBottom = box.bottom + 15 + 3 * line + int(tm.tmHeight);
    const MwPoint size = horizontal ? MwPoint{std::max(ox + lw, rightLimit), std::max(box.top + 162, bottomLimit)}
                                    : MwPoint{std::max(ox - 5, rightLimit),
                                              std::max({oy + lh + 1, textBottom, bottomLimit})};

    CalibrationPoints points;
    double scale = CollectCalibrationPoints(lane, points);
    const int n = points.Count();
    // The spline needs four points. With fewer, the empty box stays and its full extent is still
    // returned.
    if (n < 4)
        return size;
    const std::vector<double>& x = points.x;
    const std::vector<double>& y = points.y;
    const double frontAtZero = FrontLineAtZero(points);
    // The front line often starts above the largest marker, and the scale has to hold it: with a
    // largest value of 50 and a front line that starts at 70, the scale is 70.
    scale = std::max(scale, frontAtZero);
    // The scale is a divisor in the mapping below.
    if (!(scale > 0.0))
        return size;

    // Values grow to the right over 100 pixels (vertical lanes), or upwards
    // inside the box (horizontal lanes).
    const int areaBottom = box.bottom - 2;
    const int areaHeight = box.Height() - 3;
    // Maps a position and a value to a pixel. In vertical lanes with a scale of 200, the value 50
    // has the share 0.25 and lands at ox - 109 + 25 = ox - 84.
    auto at = [&](double p, double v) {
        const double share = v / scale;
        if (horizontal)
            return CPoint(ox + int(std::lround(p)), areaBottom - int(std::lround(share * areaHeight)));
        return CPoint(ox - 109 + int(std::lround(share * 100.0)), oy + int(std::lround(p)));
    };
    auto plotted = [&](double v) { return v >= 0.0 && v <= scale; };

    // The cubic of a window of four points over one interval, position by
    // position (the curve as computed, without the monotone guard).
    auto plotInterval = [&](size_t window, int k) {
        const double* wx = &x[window];
        const double* wy = &y[window];
        // SplineValue divides by the length of the interval.
        if (wx[k] == wx[k - 1])
            return;
        bool drawing = false;
        // Both ends are included, so an interval starts on the pixel row or column where the one
        // before it ended.
        for (int p = int(std::trunc(wx[k - 1])); p <= int(std::trunc(wx[k])); ++p) {
            const double v = SplineValue(wx, wy, k, p);
            if (!plotted(v)) {
                // Lifts the pen where the curve leaves the scale, so that no line is drawn across
                // the gap when it comes back.
                drawing = false;
                continue;
            }
            const CPoint q = at(p, v);
            if (drawing) {
                dc->LineTo(q);
            } else {
                dc->MoveTo(q);
                // MoveTo draws nothing, so the pixel keeps a single point visible.
                dc->SetPixel(q.x, q.y, RGB(0, 0, 0));
            }
            drawing = true;
        }
    };
    // A front line that is negative at position 0 is left out.
    if (frontAtZero >= 0.0) {
        dc->MoveTo(at(0.0, frontAtZero));
        dc->LineTo(at(x[0], y[0]));
    }
    // Uses the same windows as CalibratedValueAt: the first interval of each window, then the last
    // two intervals from the final window.
    for (size_t i = 0; i + 4 <= size_t(n); ++i)
        plotInterval(i, 1);
    plotInterval(size_t(n - 4), 2);
    plotInterval(size_t(n - 4), 3);
    int rearEnd = 0;
    double rearValue = 0.0;
    RearLineEnd(points, horizontal ? lw : lh, rearEnd, rearValue);
    double lowest = y[size_t(n - 1)];
    // Drawn only if the line reaches beyond the last marker. The first whole position at or below
    // 0 can have a slightly negative value, so it is raised to 0 to end on the axis.
    if (rearEnd > int(std::trunc(x[size_t(n - 1)]))) {
        lowest = std::max(rearValue, 0.0);
        dc->MoveTo(at(x[size_t(n - 1)], y[size_t(n - 1)]));
        dc->LineTo(at(rearEnd, lowest));
    }

    if (pen)
        dc->SelectObject(pen);
    // LineTo leaves out its end pixel, so the arms from -5 to +6 cover eleven pixels and the cross
    // is centred on its point.
    for (int i = 0; i < n; ++i) {
        const CPoint c = at(x[size_t(i)], y[size_t(i)]);
        dc->MoveTo(c.x - 5, c.y - 5);
        dc->LineTo(c.x + 6, c.y + 6);
        dc->MoveTo(c.x - 5, c.y + 5);
        dc->LineTo(c.x + 6, c.y - 6);
    }

    dc->SetTextColor(MwTableColour(DEF_MARKER_VAL_COLOR, RGB(137, 195, 215)));
    const int left = box.left, top = box.bottom + 15;
    // This is the top of the scale, which can be the front line's value at position 0 instead of a
    // marker value.
    const QString maxi = QStringLiteral("%1 = %2").arg(LoadText(kTextMaxi), QString::asprintf("%7.3f", scale));
    const QString mini = QString::asprintf("%7.3f", lowest);
    const QString name = LoadText(kTextMarkerLane).replace(QStringLiteral("%s"), analysis.GetLaneName(markerLane));
    dc->TextOut(left, top, maxi);
    if (horizontal) {
        dc->TextOut(left, top + line, QStringLiteral("%1 = %2").arg(LoadText(kTextMini), mini));
        dc->TextOut(left, top + line + 15, name);
    } else {
        dc->TextOut(left, top + line, LoadText(kTextMini) + QStringLiteral(" = "));
        dc->SetTextAlign(TA_RIGHT | TA_TOP);
        // Right-aligned to the end of the line above, so the two numbers stand under each other.
        dc->TextOut(left + int(dc->GetTextExtent(maxi).cx), top + line, mini);
        dc->SetTextAlign(TA_LEFT | TA_TOP);
        dc->TextOut(left, top + 3 * line, name);
    }
    return size;
}

} // namespace lanix
