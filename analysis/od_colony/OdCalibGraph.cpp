// The calibration graph of the result pane: volumes upwards, known values
// to the right, the calibration points with their numbers and the fitted
// curve.
#include "analysis/od_colony/OdCalibration.h"

#include "analysis/app/SkinnedDialog.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

enum : uint32_t { DEF_BK_COLOR_STATICIMG = 472, DEF_COL_TITLE = 486, DEF_FOND_CURVE = 577 };

// A resource colour of 0 counts as not set, so an entry of pure black also gives the shipped
// colour.
COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = ResourceColour(entry);
    return c ? c : shipped;
}

QString CurveTitle(int type)
{
    switch (type) {
    case kCurveExperimental: return QStringLiteral("Calibration - Experimental curve");
    case kCurveLinear: return QStringLiteral("Calibration - Linear curve");
    case kCurveSmooth: return QStringLiteral("Calibration - Smooth curve");
    case kCurveLogarithmic: return QStringLiteral("Calibration - Logarithmic curve");
    default: return {};
    }
}

int TextWidth(CDC* dc, const QString& text) { return dc->GetTextExtent(text).cx; }

} // namespace

// Looks for pairs of used points that contradict each other and returns the first message found,
// or an empty string. DrawGraph draws the experimental curve only when it is empty.
QString ConsistencyMessage(const COdCalibParam& c)
{
    const auto& known = c.knownValues.values;
    const size_t n = std::min(c.rawValues.size(), c.usedFlags.size());
    // Gives false, with v untouched, when the point has no known value paired with it; such points
    // cannot contradict others.
    auto value = [&](size_t j, double& v) {
        const int k = PairedValueIndex(c, int(j), true);
        if (k < 0 || size_t(k) >= known.size())
            return false;
        v = known[size_t(k)];
        return true;
    };
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            double va, vb;
            // The order of the tests matters: va and vb have no value until both calls have
            // succeeded. Volumes 500 and 500 with values 1.0 and 2.0 give this error.
            if (c.usedFlags[a] && c.usedFlags[b] && c.rawValues[a] == c.rawValues[b] && value(a, va) &&
                value(b, vb) && va != vb)
                return QStringLiteral("Error : One volume corresponds to several O.D.values!");
        }
    // Reached only when no volume has two values, so the first kind of error takes precedence when
    // both occur.
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b) {
            double va, vb;
            if (c.usedFlags[a] && c.usedFlags[b] && value(a, va) && value(b, vb) && va == vb &&
                c.rawValues[a] != c.rawValues[b])
                return QStringLiteral("Error : One O.D.value corresponds to several volumes!");
        }
    return {};
}

// Draws the whole graph at origin and returns the size of the plot, or 0 x 0 without a device or a
// usable range. It also changes c: graphRect, the ranges and, for fitted curve types, whatever
// FitCurve sets. Each pen may be null; without curvePen the experimental line is left out.
SIZE DrawGraph(COdCalibParam& c, CDC* dc, POINT origin, int width, const TEXTMETRIC& tm, CPen* usedPen,
               CPen* excludedPen, CPen* curvePen)
{
    if (!dc)
        return {0, 0};
    const int x0 = origin.x, y0 = origin.y, h = tm.tmHeight, cw = tm.tmAveCharWidth;
    auto text = [&](int x, int y, const QString& t) { dc->TextOut(x, y, t); };
    auto line = [&](int xa, int ya, int xb, int yb) {
        dc->MoveTo(xa, ya);
        dc->LineTo(xb, yb);
    };

    // Title, plot frame and axes.
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(TableColour(DEF_COL_TITLE, RGB(255, 255, 255)));
    const COLORREF oldBack = dc->SetBkColor(TableColour(DEF_BK_COLOR_STATICIMG, RGB(18, 18, 18)));
    const QString title = CurveTitle(c.curveType);
    text(x0 + (width - TextWidth(dc, title)) / 2, y0 + 20, title);
    // The left margin grows with the font to make room for the tick labels, while the right edge
    // is fixed. With characters 6 wide and 16 high the plot starts 135 right of and 81 below the
    // origin, and is 290 by 150.
    const int left = x0 + 75 + 10 * cw, top = y0 + 65 + h, right = x0 + 425, bottom = top + 150;
    c.graphRect = {left, top, right, bottom};
    {
        // The block makes the brush end only after the previous one is selected again; GDI must
        // not lose a brush that is still selected.
        CBrush back(TableColour(DEF_FOND_CURVE, RGB(96, 96, 96)));
        CBrush* oldBrush = dc->SelectObject(&back);
        dc->Rectangle(x0 + 65, y0 + 50, right + 15 * cw + 12, bottom + 3 * h);
        dc->Rectangle(x0 + 66, y0 + 51, right + 15 * cw + 13, bottom + 3 * h + 1);
        dc->SelectObject(oldBrush);
    }
    line(left, top - 12, left, bottom);
    line(left, top - 12, left - 5, top - 2);
    line(left, top - 12, left + 5, top - 2);
    const QString volume = QStringLiteral("Volume");
    text(left - 2 - TextWidth(dc, volume), top - h - 12, volume);
    line(left, bottom, right + 12, bottom);
    line(right + 2, bottom - 5, right + 12, bottom);
    line(right + 2, bottom + 5, right + 12, bottom);
    text(right + 12, bottom - h / 2, QStringLiteral("Q. value"));

    // Every return from here on goes through finish, so the caller's colours and background mode
    // are restored on each path.
    auto finish = [&](SIZE size) {
        dc->SetBkColor(oldBack);
        dc->SetTextColor(oldText);
        dc->SetBkMode(oldMode);
        return size;
    };
    // Both ranges are worked out anew before they are read below, since ticks, points and curve
    // are all scaled by them.
    ComputeInputRange(c);
    ComputeValueRange(c);
    // The limits are unsigned, so they are converted before subtracting; otherwise a maximum below
    // the minimum would wrap to a huge range.
    const double rawMin = c.rawMinimum, rawRange = double(c.rawMaximum) - double(c.rawMinimum);
    const double valueRange = c.valueMaximum - c.valueMinimum;
    // Both ranges are divisors in px and py. On this exit the title, frame and axes are already
    // drawn and stay without ticks.
    if (rawRange == 0 || valueRange == 0 || c.valueMinimum <= 0)
        return finish({0, 0});

    // Ticks.
    for (int i = 0; i <= 5; ++i) {
        const int y = bottom - (bottom - top) * i / 5;
        line(left - 5, y, left, y);
        // Multiplying in 64 bits keeps large volumes from overflowing. For 1000 to 6000, tick 2 is
        // 1000 + 5000 * 2 / 5 = 3000.
        const int64_t v = int64_t(c.rawMinimum) + (int64_t(c.rawMaximum) - int64_t(c.rawMinimum)) * i / 5;
        const QString t = QString::asprintf("%lld ", static_cast<long long>(v));
        text(left - 7 - TextWidth(dc, t), y - h / 2, t);
    }
    for (int i = 0; i <= 5; ++i) {
        const int x = left + (right - left) * i / 5;
        line(x, bottom, x, bottom + 5);
        const double v = c.valueMinimum + valueRange * i / 5;
        QString t = QString::asprintf("%5.3f", v);
        // Long labels lose their decimals so that neighbours do not run together: 1234.567 has
        // eight characters and stays, 12345.678 becomes 12346.
        if (t.size() > 8)
            t = QString::asprintf("%8.0f", v);
        text(x - TextWidth(dc, t) / 2, bottom + 6, t);
    }

    // Points, numbered beside a short leader.
    auto px = [&](double value) { return int(left + (value - c.valueMinimum) / valueRange * (right - left)); };
    // Screen y grows downwards, so larger volumes are taken off bottom. With volumes 1000 to 5000
    // and the plot from 150 to 300, a volume of 2000 lands at 300 - 0.25 * 150 = 262.5, cut to
    // 262.
    auto py = [&](double vol) { return int(bottom - (vol - rawMin) / rawRange * (bottom - top)); };
    const auto& known = c.knownValues.values;
    struct Plotted
    {
        int x, y;
        size_t j;
    };
    std::vector<Plotted> points;
    for (size_t j = 0; j < known.size() && j < c.rawValues.size() && j < c.usedFlags.size(); ++j) {
        const int k = PairedValueIndex(c, int(j), false);
        if (k < 0 || size_t(k) >= known.size())
            continue;
        // j is kept with the point because points without a value are skipped: the flag and the
        // printed number must still be those of the original entry.
        points.push_back({px(known[size_t(k)]), py(double(c.rawValues[j])), j});
    }
    // Compares the first and last plotted points, with the y difference reversed for the screen.
    // From (100,300) to (200,200) the product is 100 * 100, so the curve rises and the numbers go
    // to the upper left, away from it; otherwise they go to the upper right.
    const bool rising = points.size() < 2 || (points.back().x - points.front().x) * (points.front().y - points.back().y) >= 0;
    // With the null brush the point squares are outlines only and do not cover what lies beneath.
    CGdiObject* oldBrush = dc->SelectStockObject(NULL_BRUSH);
    CPen* oldPen = nullptr;
    for (const Plotted& p : points) {
        CPen* pen = c.usedFlags[p.j] ? usedPen : excludedPen;
        CPen* previous = pen ? dc->SelectObject(pen) : nullptr;
        // Only the first pen selected hands back the device's own pen; later calls return one of
        // the pens passed in. The same test recurs below so that the right one is restored at the
        // end.
        if (!oldPen)
            oldPen = previous;
        dc->Rectangle(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
        const QString number = QString::number(p.j + 1);
        // On the volume axis a number to the left would fall among the tick labels, so it goes to
        // the right without a leader.
        if (p.x == left) {
            text(p.x + 4, p.y - h - 4, number);
        } else if (rising) {
            line(p.x - 12, p.y - 12, p.x - 3, p.y - 3);
            text(p.x - 12 - TextWidth(dc, number), p.y - h - 12, number);
        } else {
            line(p.x + 12, p.y - 12, p.x + 3, p.y - 3);
            text(p.x + 12, p.y - h - 12, number);
        }
    }
    const QString message = c.curveType == kCurveExperimental ? ConsistencyMessage(c) : QString();
    if (c.curveType == kCurveExperimental && message.isEmpty() && curvePen) {
        std::vector<POINT> used;
        for (const Plotted& p : points)
            if (c.usedFlags[p.j])
                used.push_back({p.x, p.y});
        // Joined from left to right by value; points at the same x keep the order of their
        // entries.
        std::stable_sort(used.begin(), used.end(), [](const POINT& a, const POINT& b) { return a.x < b.x; });
        CPen* previous = dc->SelectObject(curvePen);
        if (!oldPen)
            oldPen = previous;
        if (used.size() >= 2)
            dc->Polyline(used.data(), int(used.size()));
    }
    // Legend.
    const int mid = left + (right - left) / 2 - 100;
    if (usedPen) {
        CPen* previous = dc->SelectObject(usedPen);
        if (!oldPen)
            oldPen = previous;
    }
    // The legend squares are as large as the point squares and use the same pens.
    dc->Rectangle(mid - 4, bottom + 56, mid + 4, bottom + 64);
    text(mid + 6, bottom + 52, QStringLiteral("Selected"));
    if (excludedPen)
        dc->SelectObject(excludedPen);
    dc->Rectangle(mid + 116, bottom + 56, mid + 124, bottom + 64);
    text(mid + 126, bottom + 52, QStringLiteral("Unselected"));

    // The curve, fitted again.
    if (curvePen) {
        CPen* previous = dc->SelectObject(curvePen);
        if (!oldPen)
            oldPen = previous;
    }
    switch (c.curveType) {
    case kCurveExperimental:
        // The experimental line has been drawn already, so only the error text remains to be shown
        // here.
        if (!message.isEmpty()) {
            dc->SetTextColor(RGB(255, 0, 0));
            text(left + 20, y0 + 55, message);
        }
        break;
    case kCurveLinear: {
        // The fit is relative: it takes a volume counted from rawMinimum and gives a value counted
        // from valueMinimum, which is why both minimums are added back before px and py.
        FitCurve(c);
        // The first and the last whole volume whose fitted value lies in
        // the value range, joined.
        auto fitted = [&](double d) { return c.intercept + c.slope * d; };
        auto inside = [&](double d) {
            const double f = fitted(d);
            return f >= 0 && f <= valueRange;
        };
        double lo = 0, hi = rawRange;
        if (c.slope != 0) {
            // These are the volumes at which the line meets the two ends of the value range. With
            // intercept -1, slope 0.5 and a value range of 9 they are 2 and 20. A falling line
            // swaps them, hence min and max.
            const double a = -c.intercept / c.slope, b = (valueRange - c.intercept) / c.slope;
            lo = std::max(lo, std::ceil(std::min(a, b)));
            hi = std::min(hi, std::floor(std::max(a, b)));
            // Rounding at the bounds: step to the neighbour that fits.
            if (lo > 0 && inside(lo - 1))
                lo -= 1;
            else if (lo <= hi && !inside(lo))
                lo += 1;
            if (hi < rawRange && inside(hi + 1))
                hi += 1;
            else if (lo <= hi && !inside(hi))
                hi -= 1;
        } else if (!inside(0)) {
            // A level line outside the value range has no visible part; lo above hi marks the
            // interval as empty and the test below draws nothing.
            lo = 1, hi = 0;
        }
        if (lo <= hi && inside(lo) && inside(hi))
            line(px(c.valueMinimum + fitted(lo)), py(rawMin + lo), px(c.valueMinimum + fitted(hi)), py(rawMin + hi));
        break;
    }
    case kCurveSmooth:
    case kCurveLogarithmic: {
        FitCurve(c);
        // Fewer than two coefficients describe no curve, only a constant or nothing at all.
        if (c.curveType == kCurveSmooth && c.coefficientCount < 2)
            break;
        bool previousIn = false;
        POINT previousPoint{};
        // The curve is drawn as up to 20 straight pieces between 21 evenly spaced volumes.
        for (int i = 0; i <= 20; ++i) {
            const double x = rawRange * i / 20;
            double v;
            bool in;
            if (c.curveType == kCurveSmooth) {
                v = 0;
                // Evaluates the polynomial from the highest power down. Coefficients 1, 2, 3 at x
                // = 2 give 3, then 3 * 2 + 2 = 8, then 8 * 2 + 1 = 17.
                for (int k = c.coefficientCount - 1; k >= 0; --k)
                    v = v * x + c.coefficients[k];
                in = v >= 0 && v <= valueRange;
            } else {
                // The exponential is never negative, so only the upper end of the range needs
                // testing.
                v = std::exp(c.intercept + c.slope * x);
                in = c.valueMinimum + v <= c.valueMaximum;
            }
            const POINT p{px(c.valueMinimum + v), py(rawMin + x)};
            // A piece is drawn only when both its ends are in range, so the curve stops at the
            // last sample inside the plot.
            if (in && previousIn)
                line(previousPoint.x, previousPoint.y, p.x, p.y);
            previousIn = in;
            previousPoint = p;
        }
        break;
    }
    default:
        break;
    }
    // The pens belong to the caller, who may delete them after this call, so none may stay
    // selected.
    if (oldPen)
        dc->SelectObject(oldPen);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    return finish({right - left, bottom - top});
}

} // namespace lanix
