/*
 * Keeps the marker values, pairs them with the bands of the marker lane and turns a band position
 * into a calibrated value. values and bandOfValue run in parallel: entry i of bandOfValue is the
 * 1-based number of the band that carries values[i], or 0 for none. Loading or setting values
 * clears bandOfValue, CheckAssignments builds it anew, and OnLButtonDown alters single entries.
 * CollectCalibrationPoints makes points of the pairs, and the static curve functions work on those
 * points alone. ComputeFirstBox has to run before ValueBox or a hit test, because both rest on the
 * stored firstBox.
 */
#include "analysis/mw/MwMarker.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/tools/AnalysisTexts.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace lanix {

namespace {

// The largest file read as a list of values (a few hundred lines at most).
constexpr qint64 kLargestValueFile = qint64(1) << 20;

} // namespace

void CMwMarkerParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The record is read in exactly the order it is written. The array and rectangle helpers
        // take the archive in either direction, so only the plain fields need the storing test.
        // fileRead, fileWritten and typedValues are not archived.
        ar << int32_t(1) << markerLane << assignmentMode;
    } else {
        int32_t version;
        ar >> version >> markerLane >> assignmentMode;
    }
    SerializeDoubleArray(ar, values);
    SerializeIntArray(ar, bandOfValue);
    SerializeRect(ar, firstBox);
    if (ar.IsStoring())
        ar << selectedValue;
    else
        ar >> selectedValue;
}

void CMwMarkerParam::SetValues(const std::vector<double>& newValues)
{
    values = newValues;
    // The old band numbers belong to the old values. The empty array no longer matches values in
    // size, which makes CheckAssignments build it anew even when no rebuild is asked for.
    bandOfValue.clear();
}

bool CMwMarkerParam::LoadValues(const QString& path, QString* error)
{
    const auto refuse = [&](const QString& why) {
        // Both arguments go in with one call, so a "%2" inside the path stays text and is not
        // replaced by the reason.
        if (error)
            *error = QStringLiteral("The values of %1 were not loaded: %2").arg(QDir::toNativeSeparators(path), why);
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(QStringLiteral("the file cannot be read."));
    // A list of values is a few lines; a large file is no such list.
    if (file.size() > kLargestValueFile)
        return refuse(QStringLiteral("the file is too large for a list of values (%1 bytes).").arg(file.size()));
    const QByteArray bytes = file.readAll();
    const QString fault = ValueListFault(bytes);
    if (!fault.isEmpty())
        return refuse(fault);
    // Members change only from here on, after the last check that can refuse the file.
    fileRead = path;
    typedValues = 0;
    bandOfValue.clear();
    values = ParseValues(bytes);
    return true;
}

bool CMwMarkerParam::LoadValuesOrTell(const QString& path)
{
    QString error;
    if (LoadValues(path, &error))
        return true;
    oz::CMessageBoxRequest box;
    box.text = error;
    // Without an application object the box is still shown, with an empty caption.
    CGelmoraApp* app = GetGelmoraApp();
    box.caption = app ? app->GetProductName() : QString();
    box.type = MB_OK | MB_ICONEXCLAMATION;
    oz::MessageBoxService().Show(box);
    return false;
}

namespace {

// The lines of a value list as the reading takes them: up to 1023
// characters, the line break included.
template <class Line> void ForEachLine(const QByteArray& bytes, Line line)
{
    qsizetype at = 0;
    for (int lineNo = 0; at < bytes.size(); ++lineNo) {
        const qsizetype end = bytes.indexOf('\n', at);
        // A step always moves on by at least one byte, so the loop ends. A line of 1500 bytes
        // arrives as pieces of 1023 and 477, each with its own lineNo, and a last line without a
        // break is handed over too. The callback returns false to stop.
        qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (next - at > 1023)
            next = at + 1023;
        if (!line(lineNo, bytes.mid(at, next - at)))
            return;
        at = next;
    }
}

// Where the value text of a line starts; -1 for a line that holds no value.
qsizetype ValueStart(const QByteArray& line)
{
    qsizetype start = 0;
    while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
        ++start;
    // An empty rest gives '\0', which is neither a digit nor a point, so a blank line ends as -1.
    // So does a sign: "-5" and "+5" hold no value here. The cast is needed because isdigit must
    // not be given a negative char.
    const char first = start < line.size() ? line[start] : '\0';
    return first == '.' || std::isdigit(static_cast<unsigned char>(first)) ? start : -1;
}

} // namespace

// Cuts the lines with the same ForEachLine as ParseValues, so both see the same pieces. The
// control code test covers the whole file, while the number test stops at the 0 that ends the
// list.
QString CMwMarkerParam::ValueListFault(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F)
            return QStringLiteral("the file is not text (byte %1 is the control code %2).").arg(i + 1).arg(int(c));
    }
    // Every line up to the list's end holds one number, written whole: a
    // line of anything else is a fault of the file, not a line to pass over.
    QString fault;
    bool value = false;
    ForEachLine(bytes, [&](int lineNo, const QByteArray& line) {
        const QByteArray text = line.trimmed();
        // A blank line is passed over but still counted, so the message names the line by its
        // place in the file.
        if (text.isEmpty())
            return true;
        const auto bad = [&](const char* why) {
            // The quoted text and the reason go in with one call, so a "%3" in the file's own line
            // is not replaced.
            fault = QStringLiteral("line %1 (\"%2\") is %3.")
                        .arg(lineNo + 1)
                        .arg(QString::fromLatin1(text.left(40)), QLatin1String(why));
            return false;
        };
        if (ValueStart(line) < 0)
            return bad(text.startsWith('-') ? "a negative value" : "not a number");
        char* end = nullptr;
        const double v = std::strtod(text.constData(), &end);
        // strtod stops at the first character it cannot use, and whatever is left over is a fault:
        // "12.5 x" is refused here, although ParseValues alone would read 12.5 from it.
        if (end != text.constData() + text.size())
            return bad("not a number");
        // A number too large for a double, such as 1e999, comes back as infinity.
        if (!std::isfinite(v))
            return bad("not a finite number");
        // Only a 0 on the very first line counts as a value.
        if (v == 0.0 && lineNo > 0)
            return false; // the list ends here
        value = true;
        return true;
    });
    // Reached without a fault by an empty file, by blank lines alone, or by a blank first line
    // followed by a 0.
    if (fault.isEmpty() && !value)
        fault = QStringLiteral("the file holds no value (one number a line).");
    return fault;
}

std::vector<double> CMwMarkerParam::ParseValues(const QByteArray& bytes)
{
    std::vector<double> out;
    ForEachLine(bytes, [&](int lineNo, const QByteArray& line) {
        const qsizetype start = ValueStart(line);
        if (start < 0)
            return true;
        const double v = std::strtod(line.mid(start).constData(), nullptr);
        if (v == 0.0 && lineNo > 0)
            return false;
        out.push_back(v);
        return true;
    });
    return out;
}

bool CMwMarkerParam::SaveValues(const QString& path)
{
    QByteArray text;
    for (double v : values)
        text += Format73Trimmed(v).toLatin1() + "\r\n";
    if (!SaveFileSafely(path, [&](CFile& f) { f.Write(text.constData(), size_t(text.size())); }))
        return false;
    // Set only after the save succeeded; a failed one leaves both members as they were.
    fileWritten = path;
    typedValues = 0;
    return true;
}

int CMwMarkerParam::RemoveDuplicateBands(CMwAnalyse& analysis)
{
    CMwLaneParam* lane = analysis.current;
    if (!lane)
        return 0;
    auto& pos = lane->bandPositions;
    // Only neighbours are compared, so equal positions have to stand side by side. i stays put
    // after an erase because the next band has moved into its place: 10, 10, 10, 20 becomes 10,
    // 20.
    for (size_t i = 1; i < pos.size();) {
        if (pos[i] == pos[i - 1])
            pos.erase(pos.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
    return int(pos.size());
}

void CMwMarkerParam::CheckAssignments(CMwAnalyse& analysis, bool rebuild)
{
    // The lane is selected before RemoveDuplicateBands, which works on the current lane. Without
    // values, lane or bands the assignments stay as they are.
    if (values.empty() || !analysis.SelectLane(markerLane))
        return;
    const int n = RemoveDuplicateBands(analysis);
    if (n == 0)
        return;
    // An array of the right size is kept, manual choices included, and only numbers above the band
    // count are reset: with 5 bands left, 1 3 6 becomes 1 3 0.
    if (!rebuild && bandOfValue.size() == values.size()) {
        for (int32_t& b : bandOfValue)
            if (b > n)
                b = 0;
        return;
    }
    // In mode 0 value i goes to band i + 1 until one side runs out, so 4 values on 3 bands give 1
    // 2 3 0. In another mode the values start without bands.
    bandOfValue.assign(values.size(), 0);
    if (assignmentMode == 0)
        for (size_t i = 0; i < values.size() && int(i) < n; ++i)
            bandOfValue[i] = int32_t(i + 1);
}

int CMwMarkerParam::CountAssignedValues() const
{
    // bandOfValue can be shorter than values, for instance empty right after SetValues, so only
    // the common part is counted.
    const size_t n = std::min(values.size(), bandOfValue.size());
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        if (bandOfValue[i] > 0)
            ++count;
    return count;
}

bool CMwMarkerParam::HasBand(size_t i, const CMwLaneParam& lane) const
{
    if (i >= values.size() || i >= bandOfValue.size())
        return false;
    const int b = bandOfValue[i];
    // A number above the lane's band count is treated like 0. A true result therefore means that
    // bandOfValue[i] - 1 is a valid index into bandPositions.
    return b >= 1 && size_t(b) <= lane.bandPositions.size();
}

bool CMwMarkerParam::TakesPart(size_t i, const CMwLaneParam& lane) const
{
    return HasBand(i, lane) && values[i] != 0.0;
}

double CMwMarkerParam::CollectCalibrationPoints(const CMwLaneParam* lane, CalibrationPoints& points) const
{
    points.x.clear();
    points.y.clear();
    double largest = 0.0;
    if (!lane)
        return largest;
    // The points keep the order of values, so x rises only as far as the band numbers and the
    // lane's positions rise with it.
    for (size_t i = 0; i < values.size(); ++i) {
        if (!TakesPart(i, *lane))
            continue;
        points.x.push_back(double(lane->bandPositions[size_t(bandOfValue[i] - 1)]));
        points.y.push_back(values[i]);
        largest = std::max(largest, values[i]);
    }
    return largest;
}

namespace {

// Slopes of the natural cubic spline through four points.
void SplineSlopes(const double x[4], const double y[4], double s[4])
{
    double h[3], d[3];
    for (int k = 0; k < 3; ++k) {
        h[k] = x[k + 1] - x[k];
        // Two points at one position get slope 0 here instead of a division by 0.
        d[k] = h[k] != 0.0 ? (y[k + 1] - y[k]) / h[k] : 0.0;
    }
    // Tridiagonal system, rows: [2 1 | 3d0], [h1 2(h0+h1) h0 | 3(h1 d0 + h0 d1)],
    // [h2 2(h1+h2) h1 | 3(h2 d1 + h1 d2)], [1 2 | 3 d2].
    double a[4] = {0, h[1], h[2], 1};            // sub-diagonal
    double b[4] = {2, 2 * (h[0] + h[1]), 2 * (h[1] + h[2]), 2};
    double c[4] = {1, h[0], h[1], 0};            // super-diagonal
    double r[4] = {3 * d[0], 3 * (h[1] * d[0] + h[0] * d[1]), 3 * (h[2] * d[1] + h[1] * d[2]), 3 * d[2]};
    // Elimination runs down the rows, then the slopes are solved from the last one back. A zero
    // pivot ends the elimination, and its row gets slope 0. For points on one straight line each
    // slope comes out as the slope of that line.
    for (int i = 1; i < 4; ++i) {
        if (b[i - 1] == 0.0)
            break;
        const double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        r[i] -= m * r[i - 1];
    }
    s[3] = b[3] != 0.0 ? r[3] / b[3] : 0.0;
    for (int i = 2; i >= 0; --i)
        s[i] = b[i] != 0.0 ? (r[i] - c[i] * s[i + 1]) / b[i] : 0.0;
}

struct LineEnd
{
    int position;
    double value;
};

// Divides by xb - xa, so callers test for equal positions first.
double LineAt(double xa, double ya, double xb, double yb, double q) { return ya + (q - xa) * (yb - ya) / (xb - xa); }

// The first whole position from q0 to q1 where the line is 0 or below; else
// q0 (front use) or q1 (rear use) with the line's value there.
LineEnd ScanLine(double xa, double ya, double xb, double yb, int q0, int q1, bool rear)
{
    // No line can be drawn through one position. The -1 makes CalibratedValueAt return a negative
    // value in front of the markers, and the position makes it return the last marker's value
    // behind them.
    if (xa == xb)
        return {int(std::trunc(xa)), -1.0};
    // With the points (100, 50) and (200, 10), a rear scan from 200 meets 0 at 225. In a lane of
    // length 220 it ends there instead, with the value 2.
    for (int q = q0; q <= q1; ++q) {
        const double v = LineAt(xa, ya, xb, yb, q);
        if (v <= 0.0)
            return {q, v};
    }
    const int q = rear ? q1 : q0;
    return {q, LineAt(xa, ya, xb, yb, q)};
}

} // namespace

double CMwMarkerParam::FrontLineAtZero(const CalibrationPoints& pts)
{
    if (pts.Count() < 2)
        return -1.0;
    // Without a slope the first point's value stands for the whole line.
    if (pts.x[0] == pts.x[1])
        return pts.y[0];
    return LineAt(pts.x[0], pts.y[0], pts.x[1], pts.y[1], 0.0);
}

void CMwMarkerParam::RearLineEnd(const CalibrationPoints& pts, int laneLength, int& position, double& value)
{
    const size_t n = size_t(pts.Count());
    position = 0;
    value = 0.0;
    if (n < 2)
        return;
    const LineEnd e = ScanLine(pts.x[n - 2], pts.y[n - 2], pts.x[n - 1], pts.y[n - 1], int(std::trunc(pts.x[n - 1])),
                               laneLength, true);
    position = e.position;
    value = e.value;
}

double CMwMarkerParam::SplineValue(const double x[4], const double y[4], int k, double p)
{
    double s[4];
    SplineSlopes(x, y, s);
    // h must not be 0 because t divides by it, so callers test the interval first. t runs from 0
    // to 1 across the interval, and the last term of the result vanishes at both ends, which makes
    // the curve pass through the points.
    const double h = x[k] - x[k - 1];
    const double t = (p - x[k - 1]) / h;
    const double u = 1.0 - t;
    const double d = (y[k] - y[k - 1]) / std::max(h, 1.0);
    return u * y[k - 1] + t * y[k] + h * (u * u * t * (s[k - 1] - d) - u * t * t * (s[k] - d));
}

double CMwMarkerParam::CalibratedValueAt(int p, int laneLength, const CalibrationPoints& pts)
{
    const int n = pts.Count();
    if (n < 4)
        return -1.0;
    const auto& x = pts.x;
    const auto& y = pts.y;
    auto tx = [&](int i) { return int(std::trunc(x[size_t(i)])); };
    // A front line that drops below 0 between position 0 and the first marker gives its negative
    // value for the whole stretch. Otherwise the line is followed: the points (100, 50) and (200,
    // 10) give 50 + (-50) * (-40) / 100 = 70 at p = 50.
    if (p < tx(0)) {
        const LineEnd e = ScanLine(x[0], y[0], x[1], y[1], 0, tx(0), false);
        if (e.value < 0.0)
            return e.value;
        if (tx(1) == tx(0))
            return y[0];
        return y[0] + (p - x[0]) * (y[1] - y[0]) / (x[1] - x[0]);
    }
    // The line runs from the last marker to where ScanLine stopped. If the last two points are
    // (100, 50) and (200, 10), the scan stops at 225 with 0, and p = 210 gives 10 + 10 * (0 - 10)
    // / 25 = 6. A stop at the last marker leaves no stretch to divide by.
    if (p > tx(n - 1)) {
        const LineEnd e = ScanLine(x[size_t(n - 2)], y[size_t(n - 2)], x[size_t(n - 1)], y[size_t(n - 1)], tx(n - 1),
                                   laneLength, true);
        if (e.position == tx(n - 1))
            return y[size_t(n - 1)];
        return y[size_t(n - 1)] + (p - x[size_t(n - 1)]) * (e.value - y[size_t(n - 1)]) / (e.position - x[size_t(n - 1)]);
    }
    // An interval is read from the window of four points that starts with it, so k is 1. The last
    // two intervals have no such window and share the final one: with 6 points, windows 0, 1 and 2
    // serve the first three intervals, then window 2 serves the others with k = 2 and k = 3.
    int first = -1, k = 1;
    for (int i = 0; i <= n - 4; ++i)
        if (tx(i) <= p && p <= tx(i + 1)) {
            first = i;
            break;
        }
    if (first < 0) {
        first = n - 4;
        k = (p < x[size_t(n - 3)] || p > x[size_t(n - 2)]) ? 3 : 2;
    }
    const double* wx = &x[size_t(first)];
    const double* wy = &y[size_t(first)];
    const double h = wx[k] - wx[k - 1];
    if (h == 0.0)
        return wy[k - 1];
    const double s = SplineValue(wx, wy, k, p);
    // The spline counts only where it lies strictly between the two markers of a falling interval.
    // Where it overshoots, or where the values do not fall, the straight line between the markers
    // is used.
    if (wy[k] < s && s < wy[k - 1])
        return s;
    return wy[k - 1] + (p - wx[k - 1]) * (wy[k] - wy[k - 1]) / h;
}

void CMwMarkerParam::CorrectMarkerLaneValues(CMwLaneParam& lane) const
{
    auto& c = lane.bandValues;
    const size_t n = c.size();
    if (lane.bandPositions.empty() || n < 2)
        return;
    if (n == 2) {
        if (c[1] > c[0])
            c[1] = 0.0;
        return;
    }
    // i stops before the first rise. The correction runs only if the values rise after at least
    // one step without a rise; with no rise, or one at the first step, the lane is left alone.
    size_t i = 0;
    while (i + 1 < n && !(c[i + 1] > c[i]))
        ++i;
    if (!(i > 0 && i < n - 1))
        return;
    for (size_t j = 0; j < n && j < lane.bandPositions.size(); ++j) {
        size_t r = 0;
        bool found = false;
        for (size_t v = 1; v < values.size(); ++v) {
            if (!TakesPart(v, lane))
                continue;
            // The search takes the first marker that is not above the band's value, which relies
            // on values being listed from large to small. A band exactly on a marker value needs
            // no correction, so found stays false.
            if (values[v] <= c[j]) {
                found = values[v] < c[j];
                r = v;
                if (!found)
                    r = 0;
                break;
            }
        }
        if (!found)
            continue;
        // The lower marker is the nearest value before r that has a band,
        // whether it takes part in calibration or not (a value of 0 does not).
        size_t l = r;
        bool haveL = false;
        while (l > 0) {
            --l;
            if (HasBand(l, lane)) {
                haveL = true;
                break;
            }
        }
        if (!haveL)
            continue; // no lower marker: the band keeps its value
        const double pl = lane.bandPositions[size_t(bandOfValue[l] - 1)];
        const double pr = lane.bandPositions[size_t(bandOfValue[r] - 1)];
        if (pr == pl)
            continue;
        // Interpolates by position between the two markers: with 50 at 100 and 30 at 140, a band
        // at 120 becomes 50 + 20 * (-20) / 40 = 40.
        c[j] = values[l] + (lane.bandPositions[j] - pl) * (values[r] - values[l]) / (pr - pl);
    }
}

void CMwMarkerParam::EnforceDecreasingValues(CMwLaneParam& lane, std::vector<double>& w) const
{
    const size_t n = w.size();
    if (lane.bandPositions.empty() || n < 2)
        return;
    if (n == 2) {
        if (w[1] > w[0])
            w[1] = 0.0;
        return;
    }
    auto& c = lane.bandValues;
    const auto& pos = lane.bandPositions;
    // Starts at 2 because a correction needs two bands before it. w only tells where a rise is;
    // the lane's own values are changed.
    for (size_t i = 2; i < n; ++i) {
        if (!(w[i] > w[i - 1]) || i >= c.size() || i >= pos.size())
            continue;
        const double span = double(pos[i - 1]) - double(pos[i - 2]);
        if (span == 0.0)
            continue;
        // Extends the line through the two bands before: positions 100, 120, 140 with values 50
        // and 40 give 50 + (-10) * 40 / 20 = 30. Bands corrected earlier in the loop feed the
        // later ones.
        c[i] = c[i - 2] + (c[i - 1] - c[i - 2]) * (double(pos[i]) - pos[i - 2]) / span;
    }
}

bool CMwMarkerParam::CanAssignBand(const CMwAnalyse& analysis, int band) const
{
    const int wanted = band + 1;
    for (int32_t b : bandOfValue)
        if (b == wanted)
            return false;
    const int sel = selectedValue - 1;
    if (sel < 0 || size_t(sel) >= bandOfValue.size())
        return false;
    // Band numbers have to rise with the value index, so the nearest assigned value on either side
    // sets the limit. If value 1 has band 2 and value 4 has band 5, value 3 may take band 3 or 4.
    for (int i = sel - 1; i >= 0; --i)
        if (bandOfValue[size_t(i)] > 0) {
            if (!(wanted > bandOfValue[size_t(i)]))
                return false;
            break;
        }
    for (size_t i = size_t(sel) + 1; i < bandOfValue.size(); ++i)
        if (bandOfValue[i] > 0) {
            if (!(wanted < bandOfValue[i]))
                return false;
            break;
        }
    (void)analysis;
    return true;
}


MwRect CMwMarkerParam::ComputeFirstBox(const DisplayGeometry& g)
{
    const int count = int(values.size());
    const int H = g.charHeight, W = g.charWidth;
    if (g.horizontal) {
        // The bottom edge works out as oy - 2 * count, and the box is 12 * H - 1 high.
        firstBox = {g.ox, g.oy - 2 * (count + 6 * H) + 1, g.ox + W + 4, g.oy + 12 * H - 2 * (count + 6 * H)};
    } else {
        const int left = g.ox + g.laneWidth + 188;
        int top = g.oy;
        // A column taller than the lane is moved up to end at the lane's lower edge, but not above
        // topLimit + 1. With 20 values, H = 14 and a lane of 300, it needs 340 and starts 40 above
        // oy.
        if (count * (H + 3) > g.laneHeight)
            top = std::max(g.topLimit + 1, g.oy + g.laneHeight - count * (H + 3));
        firstBox = {left, top, left + 15 * W, top + H};
    }
    return firstBox;
}

MwRect CMwMarkerParam::ValueBox(const DisplayGeometry& g, int k) const
{
    MwRect r = firstBox;
    if (g.horizontal) {
        // These steps have to match DrawMarkerValues: the first box is W + 4 wide, which makes W +
        // 14 here, and H + 3 downwards.
        const int dx = k * (r.Width() + 10);
        r.left += dx;
        r.right += dx;
    } else {
        const int dy = k * (r.Height() + 3) + 1;
        r.top += dy;
        r.bottom += dy;
    }
    return r;
}

CMwMarkerParam::Click CMwMarkerParam::OnLButtonDown(int x, int y, const CMwAnalyse& analysis,
                                                   const DisplayGeometry& g)
{
    const CMwLaneParam* lane = analysis.Lane(markerLane);
    if (bandOfValue.empty() || !lane)
        return Click::NotHandled;
    auto inside = [&](const MwRect& r) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; };
    const int count = int(std::min(values.size(), bandOfValue.size()));
    for (int k = 0; k < count; ++k) {
        if (!inside(ValueBox(g, k)))
            continue;
        // A click on an assigned value frees it in either mode. On a free value, mode 1 only
        // selects it and waits for a click on a band, while the other branch gives it the band of
        // its own number at once.
        if (bandOfValue[size_t(k)] > 0) {
            bandOfValue[size_t(k)] = 0;
            selectedValue = 0;
        } else if (assignmentMode == 1) {
            selectedValue = k + 1;
        } else {
            bandOfValue[size_t(k)] = k + 1;
        }
        return Click::Handled;
    }
    if (assignmentMode != 1 || selectedValue <= 0)
        return Click::NotHandled;
    for (size_t b = 0; b < lane->bandPositions.size(); ++b) {
        const int p = lane->bandPositions[b];
        // The strip reaches two pixels to each side of the band, from p - 2 to p + 2, as the far
        // edge is exclusive. Where strips overlap, the band with the lower index gets the click.
        const MwRect strip = g.horizontal
            ? MwRect{g.ox + p - 2, g.oy, g.ox + p + 3, g.oy + g.laneHeight}
            : MwRect{g.ox + 128, g.oy + p - 2, g.ox + 128 + g.laneWidth, g.oy + p + 3};
        if (!inside(strip))
            continue;
        Click result = Click::Handled;
        if (CanAssignBand(analysis, int(b)) && size_t(selectedValue) <= bandOfValue.size())
            bandOfValue[size_t(selectedValue - 1)] = int32_t(b + 1);
        else
            result = Click::HandledWithBeep;
        // The selection ends even when the band was refused, so the value has to be clicked again.
        selectedValue = 0;
        return result;
    }
    return Click::NotHandled;
}

bool CMwMarkerParam::WantsCapture(int x, int y, const DisplayGeometry& g) const
{
    if (assignmentMode != 1 || selectedValue <= 0)
        return false;
    // The same lane area as the band strips in OnLButtonDown, which begin 128 pixels right of ox
    // when the lanes are vertical.
    const int left = g.horizontal ? g.ox : g.ox + 128;
    return left <= x && x < left + g.laneWidth && g.oy <= y && y < g.oy + g.laneHeight;
}

} // namespace lanix
