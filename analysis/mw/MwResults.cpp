/*
 * Turns the band values of the lanes switched on in laneFlags into a grid, finds the band behind a
 * clicked cell, and converts a position between two reference lines into a value. In sequential
 * order a band's row is its index; in sorted order the rows are classes of similar values, rebuilt
 * into classValues at each fill. Cell lookup repeats the lane filter and text format of the fill,
 * so both must change together. Negative band values mean no value and get no cell.
 */
#include "analysis/mw/MwResults.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"

#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lanix {

QString FormatTableValue(double value) { return FormatDecimalLocale(Format73(value)); }

void CMwResultParam::Serialize(CArchive& ar)
{
    // Only streams of version 2 or later carry unitKind at the end; for an older one it stays 0
    // and nothing more is read.
    int32_t version = 2;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializeByteArray(ar, laneFlags);
    if (ar.IsStoring()) {
        ar << displayOrder << tolerance << unitKind;
        return;
    }
    ar >> displayOrder >> tolerance;
    unitKind = 0;
    if (version > 1)
        ar >> unitKind;
}

namespace {
constexpr int kResultColumnMargin = 12;   // pixels beside a result column's text

// The value as its "%7.3f" text reads back.
double Rounded3(double v) { return std::strtod(Format73(v).toLatin1().constData(), nullptr); }
bool SameText(double a, double b) { return Format73(a) == Format73(b); }

struct Window
{
    // Tolerance as a fraction of the class value: with t = 0.02 and c = 50, values from 49 to 51
    // pass.
    double t;
    bool Within(double v, double c) const { return (1 - t) * c <= v && v <= (1 + t) * c; }
};

// Indexes of the shown lanes: flag set and below the lane count.
std::vector<size_t> ShownLanes(const std::vector<uint8_t>& flags, size_t laneCount)
{
    std::vector<size_t> shown;
    for (size_t i = 0; i < flags.size() && i < laneCount; ++i)
        if (flags[i])
            shown.push_back(i);
    return shown;
}

// The class whose text equals v's, else the nearest (first of equal distances).
size_t ClassFor(const std::vector<double>& classes, double v, size_t from = 0)
{
    // Equal text beats distance. With from at or past the end, from itself comes back and is no
    // valid index, so callers check first.
    for (size_t k = from; k < classes.size(); ++k)
        if (SameText(classes[k], v))
            return k;
    size_t best = from;
    for (size_t k = from + 1; k < classes.size(); ++k)
        if (std::fabs(classes[k] - v) < std::fabs(classes[best] - v))
            best = k;
    return best;
}

} // namespace

// Works in three passes: merge sorted values into rows, add rows for bands a lane cannot place in
// order, then split rows that two bands of one lane share. Rows fall with molecular weights on and
// rise otherwise; s turns the widened tolerance test to match.
void CMwResultParam::BuildClassValues(CMwAnalyse& analysis)
{
    classValues.clear();
    const Window win{tolerance / 100.0};
    const bool mw = analysis.molecularWeightsOn != 0;
    const double s = mw ? 1.0 : -1.0;
    const auto gelOrder = [mw](std::vector<double>& v) {
        if (mw)
            std::sort(v.begin(), v.end(), std::greater<double>());
        else
            std::sort(v.begin(), v.end());
    };
    const std::vector<size_t> shown = ShownLanes(laneFlags, analysis.lanes.size());
    std::vector<double> all;
    for (size_t i : shown)
        for (double v : analysis.lanes[i]->bandValues)
            if (v >= 0)
                all.push_back(Rounded3(v));
    gelOrder(all);
    for (size_t i = 0; i < all.size(); ++i) {
        const double v = all[i];
        // Each value is compared with its sorted neighbour, not with the last row, so close values
        // chain. At 2 percent with weights on, 100, 97 and 95 give the single row 100: 97 * 1.02 =
        // 98.94 lies in 98 to 102, and 95 * 1.02 = 96.9 lies in 95.06 to 98.94.
        if (i == 0 || !(win.Within(v, all[i - 1]) || win.Within((1 + s * win.t) * v, all[i - 1])))
            classValues.push_back(v);
    }
    // No lane has two bands on one row.
    const CMwLaneParam* lastLane = nullptr;
    size_t lastBand = SIZE_MAX;
    for (size_t li : shown) {
        const CMwLaneParam& lane = *analysis.lanes[li];
        for (int guard = 0; guard < 10000; ++guard) {
            size_t j = 0, k = 0;
            const auto& b = lane.bandValues;
            while (j < b.size() && k < classValues.size()) {
                const double v = b[j] < 0 ? b[j] : Rounded3(b[j]);
                // Bands and rows advance together, so one row serves one band of the lane; a band
                // without a value still uses up a row.
                if (v < 0 || win.Within(v, classValues[k]) || win.Within(v * (1 + s * win.t), classValues[k])) {
                    ++j;
                    ++k;
                } else {
                    ++k;
                }
            }
            // Stop when every band found a row, when the stuck band has no value, or when the band
            // that just got a row is stuck again, which would add the same value over and over.
            if (j >= b.size() || b[j] < 0 || (lastLane == &lane && lastBand == j))
                break;
            classValues.push_back(Rounded3(b[j]));
            lastLane = &lane;
            lastBand = j;
            gelOrder(classValues);
        }
    }
    // Collisions: the farther of two values on one row gets a row of its own.
    int lastCollisionRow = -1;
    for (size_t li : shown) {
        const CMwLaneParam& lane = *analysis.lanes[li];
        for (int guard = 0; guard < 10000; ++guard) {
            std::vector<double> cell(classValues.size(), -1.0);
            std::vector<uint8_t> taken(classValues.size(), 0);
            bool restart = false;
            for (double raw : lane.bandValues) {
                if (raw < 0 || classValues.empty())
                    continue;
                const double v = Rounded3(raw);
                const size_t k = ClassFor(classValues, v);
                if (!taken[k]) {
                    taken[k] = 1;
                    cell[k] = v;
                    continue;
                }
                const double c = classValues[k];
                // With weights on, if row 50 already holds 49.8 and 49.2 arrives, 49.2 is 0.8 away
                // against 0.2, so it gets a new row after 50.
                const double moved = std::fabs(v - c) > std::fabs(cell[k] - c) ? v : cell[k];
                // Next to the class, on the side that keeps gel order.
                const bool before = mw ? moved > c : moved < c;
                classValues.insert(classValues.begin() + std::ptrdiff_t(before ? k : k + 1), moved);
                // A repeated collision on the same row index ends the work on the lane, as two
                // bands of equal text would collide there on every round.
                const bool sameRow = int(k) == lastCollisionRow;
                lastCollisionRow = int(k);
                restart = !sameRow;
                break;
            }
            if (!restart)
                break;
        }
    }
}

void CMwResultParam::FillResultTable(CGridModel& grid, CMwAnalyse& analysis)
{
    grid.Clear();
    const std::vector<size_t> shown = ShownLanes(laneFlags, analysis.lanes.size());
    const int n = int(shown.size());
    if (analysis.lanes.empty() || n == 0)
        return;
    int d = CMwDetectParam::GetMaxBandCount(analysis);
    analysis.UpdateLaneProfiles();
    classValues.clear();
    const bool sorted = displayOrder == 1;
    if (sorted) {
        BuildClassValues(analysis);
        // Two bands with equal text make the collision pass insert that text again beside its row;
        // neighbours that read alike are reduced to one here.
        std::vector<double> kept;
        for (double v : classValues)
            if (kept.empty() || !SameText(v, kept.back()))
                kept.push_back(v);
        classValues = kept;
        d = int(classValues.size());
        if (d == 0)
            return;
    }
    const int columns = n + (sorted ? 2 : 1);
    grid.SetShape(d + 1, columns, 1, 1);
    grid.fixedBackground = 473;
    grid.SetText(0, 0, QString(), CGridModel::Align::Centre);
    int column = 1;
    if (sorted)
        grid.SetText(0, column++, LoadText(310), CGridModel::Align::Centre);
    const QString laneText = LoadText(179);
    for (size_t li : shown) {
        if (column >= columns)
            break;
        grid.SetText(0, column++, laneText + QStringLiteral(" %1").arg(analysis.GetLaneName(int(li) + 1), 3),
                     CGridModel::Align::Centre);
    }
    for (int r = 1; r <= d; ++r)
        grid.SetText(r, 0, QStringLiteral("No %1").arg(r), CGridModel::Align::Centre);
    if (sorted)
        for (int r = 1; r <= d; ++r) {
            const double v = classValues[size_t(r - 1)];
            CGridModel::Cell& c = grid.At(r, 1);
            c.align = CGridModel::Align::Right;
            if (v >= 0) {
                c.text = FormatTableValue(v);
                c.value = v;
            }
        }
    column = sorted ? 2 : 1;
    for (size_t li : shown) {
        if (column >= columns)
            break;
        const CMwLaneParam& lane = *analysis.lanes[li];
        if (int(li) + 1 == analysis.marker.markerLane)
            for (int r = 1; r <= d; ++r)
                grid.At(r, column).background = 513;
        auto put = [&](int row, double v) {
            CGridModel::Cell& c = grid.At(row, column);
            c.text = FormatTableValue(v);
            c.value = v;
            c.align = CGridModel::Align::Right;
        };
        if (!sorted) {
            for (size_t b = 0; b < lane.bandValues.size() && int(b) < d; ++b)
                if (lane.bandValues[b] >= 0)
                    put(int(b) + 1, lane.bandValues[b]);
        } else {
            // The search starts below the previous band's row, so no band overwrites another of
            // its lane. With classes 100, 50 and 49, bands 50 and 49 land in rows 2 and 3.
            size_t from = 0;
            for (double v : lane.bandValues) {
                if (v < 0)
                    continue;
                if (from >= classValues.size())
                    continue; // no row left after the previous band's row
                const size_t k = ClassFor(classValues, v, from);
                put(int(k) + 1, v);
                from = k + 1;
            }
        }
        ++column;
    }
    // Each column as wide as its widest text, the lane names of the header
    // whole.
    for (int c = 1; c < columns; ++c)
        grid.columnFits.push_back({c, kResultColumnMargin, QString()});
}

// column and row come in as the clicked cell and are overwritten with the result. The column
// counts shown lanes only: with flags 1, 0, 1 in sequential order, column 2 is lane index 2.
void CMwResultParam::FindCellBand(CMwAnalyse& analysis, int& column, int& row, const QString& cellText) const
{
    const int band = row - 1;
    const std::vector<size_t> shown = ShownLanes(laneFlags, analysis.lanes.size());
    auto none = [&] { column = row = -1; };
    const bool sorted = displayOrder == 1;
    const int nth = sorted ? column - 1 : column;
    if ((sorted && column < 2) || nth < 1 || size_t(nth) > shown.size())
        return none();
    const size_t li = shown[size_t(nth - 1)];
    const CMwLaneParam& lane = *analysis.lanes[li];
    column = int(li);
    if (!sorted) {
        if (band < 0 || size_t(band) >= lane.bandValues.size() || lane.bandValues[size_t(band)] < 0)
            return none();
        row = band;
        return;
    }
    // A sorted row is a class, not a band index, so the band is found by the text the fill wrote;
    // of two bands with the same text the first is reported.
    for (size_t b = 0; b < lane.bandValues.size(); ++b)
        if (lane.bandValues[b] >= 0 && FormatTableValue(lane.bandValues[b]) == cellText.trimmed()) {
            row = int(b);
            return;
        }
    none();
}

void CMwRfParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << originLine << frontLine << originValue << frontValue << dragState;
    } else {
        int32_t version;
        ar >> version >> originLine >> frontLine >> originValue >> frontValue >> dragState;
    }
}

double CMwRfParam::RfValueAt(double p) const
{
    // Straight line through two reference points: with lines at 10 and 110 and values 0 and 1,
    // position 60 gives 0.5, and 120 gives 1.1, which is outside and answers -1. Coinciding lines
    // would divide by zero, so they answer originValue.
    if (frontLine == originLine)
        return originValue;
    const double r = originValue + (p - originLine) * (frontValue - originValue) / double(frontLine - originLine);
    return originValue <= r && r <= frontValue ? r : -1.0;
}

int CMwRfParam::OnLButtonDown(int x, int y, const CMwAnalyse& analysis)
{
    const bool h = analysis.frame.horizontal != 0;
    const int q = h ? x : y;
    // A press takes a line from up to 7 pixels away. Odd states drag the origin line, even ones
    // the front line.
    if (originLine - 8 < q && q < originLine + 8 && q < frontLine - 8)
        dragState = h ? 3 : 1;
    else if (frontLine - 8 < q && q < frontLine + 8 && q > originLine + 8)
        dragState = h ? 4 : 2;
    return 1;
}

int CMwRfParam::OnMouseMove(int x, int y, const CMwAnalyse& analysis)
{
    int w = 0, hgt = 0;
    analysis.GetImageSize(w, hgt);
    x = std::clamp(x, 2, std::max(2, w - 2));
    y = std::clamp(y, 2, std::max(2, hgt - 2));
    const int q = analysis.frame.horizontal ? x : y;
    // The lines stay at least 8 pixels apart and in order: with the front at 200, the origin stops
    // at 192.
    if (dragState == 1 || dragState == 3)
        originLine = std::min(q, frontLine - 8);
    else if (dragState == 2 || dragState == 4)
        frontLine = std::max(q, originLine + 8);
    return 0;
}

} // namespace lanix
