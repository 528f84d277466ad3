/*
 * Corrects an image of lanes by resampling its pixels, in two independent ways. The smiling part
 * edits two traced lines by mouse clicks and later stretches the pixel lines so that both traces
 * become straight; editing keeps the points sorted, which the interpolation relies on. The
 * migration part pairs neighbouring marker lanes and moves the k-th band of the second onto the
 * k-th band of the first, taking the image and the band positions of the lanes around them along.
 * CheckMarkerLanes tells beforehand whether the markers suit, and both Apply methods write into
 * the image they are given.
 */
#include "analysis/mw/MwCorrections.h"

#include "analysis/mw/MwAnalyse.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/core/Archive.h"

#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lanix {

// ---------------------------------------------------------------- smiling

void CMwSmilingCorrectionParam::Serialize(CArchive& ar)
{
    // Written in the form that carries the lines (version 1), which every
    // reader of this record understands; a version 2 record carries nothing.
    int32_t version = 1;
    if (ar.IsStoring()) {
        ar << version << dialogOpen << definingOrigin;
        SerializePointArray(ar, originLine);
        SerializePointArray(ar, endLine);
        ar << correctionApplied;
        return;
    }
    ar >> version;
    if (version >= 2)
        return;
    ar >> dialogOpen >> definingOrigin;
    SerializePointArray(ar, originLine);
    SerializePointArray(ar, endLine);
    ar >> correctionApplied;
    // The flag is read to keep the stream in step and then cleared, so a loaded analysis starts
    // with the dialog closed.
    dialogOpen = 0;
}

namespace {

// Interpolates a polyline sorted by x (byX) or by y. Beyond either end the end point's value
// holds, and an empty line gives 0. Example: between (10, 20) and (20, 27), x = 13 gives 20 +
// trunc(7 * 3 / 10) = 22.
int LineAt(const std::vector<MwPoint>& pts, int c, bool byX)
{
    if (pts.empty())
        return 0;
    auto ord = [&](const MwPoint& p) { return byX ? p.x : p.y; };
    auto val = [&](const MwPoint& p) { return byX ? p.y : p.x; };
    if (c <= ord(pts.front()))
        return val(pts.front());
    if (c >= ord(pts.back()))
        return val(pts.back());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const int o0 = ord(pts[i]), o1 = ord(pts[i + 1]);
        if (o0 <= c && c <= o1) {
            if (o0 == o1)
                return val(pts[i]);
            return val(pts[i]) + int(std::trunc(double(val(pts[i + 1]) - val(pts[i])) * (c - o0) / double(o1 - o0)));
        }
    }
    return val(pts.back());
}

} // namespace

int CMwSmilingCorrectionParam::PositionAt(int x, bool origin) const { return LineAt(origin ? originLine : endLine, x, true); }

int CMwSmilingCorrectionParam::PositionAtY(int y, bool origin) const
{
    return LineAt(origin ? originLine : endLine, y, false);
}

// Finds the neighbours a new point would get in the line being defined. Past an end the click
// stands in for the missing neighbour, and for an empty line it is both, which gives IsValidPoint
// a segment of no length to walk.
void CMwSmilingCorrectionParam::FindSegment(const CMwAnalyse& analysis, int x, int y, MwPoint& before,
                                            MwPoint& after) const
{
    const bool h = analysis.frame.horizontal != 0;
    const auto& line = Current();
    const MwPoint click{x, y};
    auto ord = [&](const MwPoint& p) { return h ? p.y : p.x; };
    if (line.empty()) {
        before = after = click;
        return;
    }
    if (ord(click) < ord(line.front())) {
        before = click;
        after = line.front();
        return;
    }
    if (ord(click) > ord(line.back())) {
        before = line.back();
        after = click;
        return;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (ord(line[i]) <= ord(click) && ord(click) <= ord(line[i + 1])) {
            before = line[i];
            after = line[i + 1];
            return;
        }
    before = after = line.back();
}

// Keeps the two traces from crossing. With definingOrigin set, the allowed region runs from the
// top or left edge of the lanes' rectangle to endLine; otherwise it runs from originLine to the
// bottom or right edge. While the other line is empty the whole rectangle is allowed.
bool CMwSmilingCorrectionParam::IsValidPoint(int x, int y, const CMwAnalyse& analysis, const MwPoint* before,
                                             const MwPoint* after) const
{
    const bool h = analysis.frame.horizontal != 0;
    const MwRect R = CMwDetectParam::GetLanesRect(analysis);
    const auto& other = definingOrigin ? endLine : originLine;
    QPolygon region;
    if (other.empty()) {
        region << QPoint(R.left, R.top) << QPoint(R.right, R.top) << QPoint(R.right, R.bottom)
               << QPoint(R.left, R.bottom);
    } else if (!h) {
        const int edge = definingOrigin ? R.top : R.bottom;
        region << QPoint(R.left, other.front().y);
        for (const MwPoint& p : other)
            region << QPoint(p.x, p.y);
        region << QPoint(R.right, other.back().y) << QPoint(R.right, edge) << QPoint(R.left, edge);
    } else {
        const int edge = definingOrigin ? R.left : R.right;
        region << QPoint(other.front().x, R.top);
        for (const MwPoint& p : other)
            region << QPoint(p.x, p.y);
        region << QPoint(other.back().x, R.bottom) << QPoint(edge, R.bottom) << QPoint(edge, R.top);
    }
    auto inside = [&](int px, int py) { return region.containsPoint(QPoint(px, py), Qt::WindingFill); };
    auto ord = [&](const MwPoint& p) { return h ? p.y : p.x; };
    auto oth = [&](const MwPoint& p) { return h ? p.x : p.y; };
    // Walks from one end to the other (larger end excluded), the other
    // coordinate computed from the reference point.
    auto walk = [&](const MwPoint& u, const MwPoint& v, const MwPoint& ref) {
        // Also takes the zero-length segments from FindSegment, and guards the division below.
        if (ord(u) == ord(v))
            return true;
        const double slope = double(oth(v) - oth(u)) / double(ord(v) - ord(u));
        const int t0 = std::min(ord(u), ord(v)), t1 = std::max(ord(u), ord(v));
        // Tests each step, since a segment with both ends in the region can still cut a bend of
        // the other line.
        for (int t = t0; t < t1; ++t) {
            const int s = int(std::trunc(slope * (t - ord(ref)) + oth(ref)));
            if (!(h ? inside(s, t) : inside(t, s)))
                return false;
        }
        return true;
    };
    const MwPoint pt{x, y};
    if (before && after)
        return walk(*before, *after, *before);
    MwPoint b, a;
    FindSegment(analysis, x, y, b, a);
    // When the point goes past the last one, or is the first of an empty line, neither walk tests
    // the point itself, hence the separate inside check.
    return walk(b, pt, b) && walk(pt, a, a) && inside(x, y);
}

// Toggles a point and answers whether the line changed. A click within 4 pixels of a point removes
// it if the segment joining its neighbours stays in the region; otherwise the click is tried as a
// new point.
bool CMwSmilingCorrectionParam::ClickPoint(const CMwAnalyse& analysis, int x, int y)
{
    const bool h = analysis.frame.horizontal != 0;
    auto& line = Current();
    for (size_t i = 0; i < line.size(); ++i) {
        const MwPoint p = line[i];
        if (x < p.x - 4 || x > p.x + 4 || y < p.y - 4 || y > p.y + 4)
            continue;
        // An end point stands in for its missing neighbour, so the existing segment is tested; a
        // lone point can always be removed.
        const MwPoint prev = i == 0 ? p : line[i - 1];
        const MwPoint next = i + 1 == line.size() ? p : line[i + 1];
        if (IsValidPoint(x, y, analysis, &prev, &next)) {
            line.erase(line.begin() + std::ptrdiff_t(i));
            return true;
        }
    }
    if (!IsValidPoint(x, y, analysis, nullptr, nullptr))
        return false;
    const MwPoint pt{x, y};
    auto ord = [&](const MwPoint& p) { return h ? p.y : p.x; };
    // Insertion keeps the ordinates strictly ascending, as LineAt and FindSegment need. With
    // points at 10 and 20, a click at 15 goes between them, while one at exactly 20 is refused at
    // the end.
    if (line.empty() || ord(pt) > ord(line.back())) {
        line.push_back(pt);
        return true;
    }
    if (ord(pt) < ord(line.front())) {
        line.insert(line.begin(), pt);
        return true;
    }
    for (size_t i = 0; i + 1 < line.size(); ++i)
        if (ord(line[i]) < ord(pt) && ord(pt) < ord(line[i + 1])) {
            line.insert(line.begin() + std::ptrdiff_t(i + 1), pt);
            return true;
        }
    return false;
}

bool CMwSmilingCorrectionParam::OnLButtonDown(int x, int y, const CMwAnalyse& analysis)
{
    const MwRect R = CMwDetectParam::GetLanesRect(analysis);
    if (x < R.left || x > R.right || y < R.top || y > R.bottom)
        return false;
    return ClickPoint(analysis, x, y);
}

void CMwSmilingCorrectionParam::FreeBuffers()
{
    originLine.clear();
    endLine.clear();
}

// One point outside discards both lines, as Apply needs the pair.
void CMwSmilingCorrectionParam::DropIfOutside(const MwRect& r)
{
    for (const auto* line : {&originLine, &endLine})
        for (const MwPoint& p : *line)
            if (p.x < r.left || p.x >= r.right || p.y < r.top || p.y >= r.bottom) {
                // The loops still refer to the vectors just cleared, so the method must leave
                // here.
                FreeBuffers();
                return;
            }
}

namespace {

// The part of a rectangle that lies in the image (inclusive edges).
MwRect InsideImage(const MwRect& r, const CDibOpen& pixels)
{
    // A rectangle wholly outside the image comes back with right < left or bottom < top, which the
    // smiling correction tests for.
    return {std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, int(pixels.GetWidth()) - 1),
            std::min(r.bottom, int(pixels.GetHeight()) - 1)};
}

// Resamples src (m values) to n values with the image buffers' resampler;
// a single source value fills the destination.
void ResampleInto(const int32_t* src, int m, int n, std::vector<int32_t>& out)
{
    // Sized for the larger count because ResampleArray reads m values and leaves n in the same
    // buffer; callers take the first n.
    out.assign(size_t(std::max(m, n)), 0);
    if (m <= 0 || n <= 0)
        return;
    if (m == 1) {
        std::fill(out.begin(), out.begin() + n, src[0]);
        return;
    }
    if (n == 1) {
        out[0] = src[m - 1];
        return;
    }
    std::copy(src, src + m, out.begin());
    ResampleArray(m, n, out.data());
}

} // namespace

// Moves the origin trace to a1, its smallest coordinate along the lanes, and the end trace to a2,
// its largest. Every pixel line is cut at its own trace positions c1 and c2, and the three parts
// are resampled separately. Example: with start 0, end 99, a1 = 10 and a2 = 80, a line with c1 =
// 14 and c2 = 76 has 0..14 squeezed into 0..10, 14..76 stretched over 10..80 and 76..99 squeezed
// into 80..99.
void CMwSmilingCorrectionParam::Apply(const CMwAnalyse& analysis, CDib& image) const
{
    if (originLine.size() < 2 || endLine.size() < 2)
        return;
    CDibOpen pixels(&image, false);
    if (!pixels.Open())
        return;
    const bool h = analysis.frame.horizontal != 0;
    const MwRect R = InsideImage(CMwDetectParam::GetLanesRect(analysis), pixels);
    if (R.right < R.left || R.bottom < R.top)
        return;
    const int start = h ? R.left : R.top, end = h ? R.right : R.bottom;
    const int lo = h ? R.top : R.left, hi = h ? R.bottom : R.right;
    int a1 = INT32_MAX, a2 = INT32_MIN;
    for (const MwPoint& p : originLine)
        a1 = std::min(a1, h ? p.x : p.y);
    for (const MwPoint& p : endLine)
        a2 = std::max(a2, h ? p.x : p.y);
    a1 = std::min(a1, end);
    a2 = std::max(a2, start);
    const int len = end - start + 1;
    if (len < 1)
        return;
    std::vector<int32_t> line(static_cast<size_t>(len)), out(static_cast<size_t>(len)), part;
    for (int t = lo + 1; t < hi; ++t) {
        // A line whose traces cross or leave the rectangle is skipped below, since its parts would
        // have no usable length.
        const int c1 = h ? PositionAtY(t, true) : PositionAt(t, true);
        const int c2 = h ? PositionAtY(t, false) : PositionAt(t, false);
        // Source parts [start, c1], [c1, c2], [c2, end] onto [start, a1], [a1, a2], [a2, end].
        if (!(start <= c1 && c1 <= c2 && c2 <= end) || !(start <= a1 && a1 <= a2 && a2 <= end))
            continue;
        if (h)
            pixels.GetRow(start, t, len, line.data());
        else
            pixels.GetColumn(t, start, len, line.data());
        out = line;
        // Neighbouring parts share their border pixel, so no part is empty; in out, the later
        // part's value stays there.
        const int bounds[3][4] = {{start, c1, start, a1}, {c1, c2, a1, a2}, {c2, end, a2, end}};
        for (const auto& b : bounds) {
            const int m = b[1] - b[0] + 1, n = b[3] - b[2] + 1;
            ResampleInto(&line[size_t(b[0] - start)], m, n, part);
            std::copy(part.begin(), part.begin() + n, out.begin() + (b[2] - start));
        }
        if (h)
            pixels.PutRow(start, t, len, out.data());
        else
            pixels.PutColumn(t, start, len, out.data());
    }
    // The three-point median along every row of the rectangle.
    const int width = R.right - R.left + 1;
    if (width >= 1) {
        std::vector<int32_t> row(static_cast<size_t>(width));
        for (int y = R.top; y <= R.bottom; ++y) {
            pixels.GetRow(R.left, y, width, row.data());
            MedianFilter3(width, row.data());
            pixels.PutRow(R.left, y, width, row.data());
        }
    }
    pixels.Close();
}

// -------------------------------------------------------------- migration

CMwMigrationCorrectionParam::CMwMigrationCorrectionParam() = default;
// Defined here, where CDib is a complete type, so that unique_ptr can delete the kept image.
CMwMigrationCorrectionParam::~CMwMigrationCorrectionParam() = default;

// Keeps the indices ascending and unique, because Apply pairs neighbouring entries: adding 3 to
// {1, 5} gives {1, 3, 5}.
void CMwMigrationCorrectionParam::SetMarkerLane(int lane, bool selected)
{
    const uint16_t v = uint16_t(lane);
    auto it = std::find(markerLanes.begin(), markerLanes.end(), v);
    if (!selected) {
        if (it != markerLanes.end())
            markerLanes.erase(it);
        return;
    }
    if (it != markerLanes.end())
        return;
    markerLanes.insert(std::upper_bound(markerLanes.begin(), markerLanes.end(), v), v);
}

bool CMwMigrationCorrectionParam::IsMarkerLane(int lane) const
{
    return std::find(markerLanes.begin(), markerLanes.end(), uint16_t(lane)) != markerLanes.end();
}

// The stored indices count from 0, while Lane is asked for index + 1. All markers need as many
// bands as the first, since Apply pairs the k-th band of one with the k-th of the next.
int CMwMigrationCorrectionParam::CheckMarkerLanes(const CMwAnalyse& analysis) const
{
    if (markerLanes.size() < 2)
        return 181;
    const CMwLaneParam* first = analysis.Lane(markerLanes.front() + 1);
    if (!first || first->bandPositions.empty())
        return 183;
    for (uint16_t m : markerLanes) {
        const CMwLaneParam* lane = analysis.Lane(m + 1);
        if (!lane || lane->bandPositions.size() != first->bandPositions.size())
            return 185;
    }
    return 0;
}

// The copy is owned here and replaces an earlier one; Clear and DeleteImage drop it.
void CMwMigrationCorrectionParam::KeepImage(const CDib& image)
{
    keptImage = std::make_unique<CDib>();
    keptImage->CopyFrom(image);
}

void CMwMigrationCorrectionParam::DeleteImage() { keptImage.reset(); }

void CMwMigrationCorrectionParam::Clear()
{
    markerLanes.clear();
    DeleteImage();
}

// The order of the fields is the stored format. The kept image is not part of the record.
void CMwMigrationCorrectionParam::Serialize(CArchive& ar)
{
    int32_t version = 1;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    SerializeWordArray(ar, markerLanes);
    if (ar.IsStoring())
        ar << dialogOpen << correctionUndone;
    else
        ar >> dialogOpen >> correctionUndone;
}

namespace {

// (along, across) geometry of the lanes of an analysis.
struct Geometry
{
    // Along runs down a lane (x when horizontal, else y) and across runs from lane to lane, so the
    // correction is written once for both orientations.
    bool horizontal;
    MwRect R;
    int alongStart() const { return horizontal ? R.left : R.top; }
    int alongEnd() const { return horizontal ? R.right : R.bottom; }
    int acrossStart() const { return horizontal ? R.top : R.left; }
    int acrossEnd() const { return horizontal ? R.bottom : R.right; }
    int Along(const MwPoint& p) const { return horizontal ? p.x : p.y; }
    int Across(const MwPoint& p) const { return horizontal ? p.y : p.x; }
    int BorderAt(const CMwLaneParam& lane, bool first, int along) const
    {
        return horizontal ? CMwDetectParam::BorderYAt(lane, along, first) : CMwDetectParam::BorderXAt(lane, along, first);
    }
};

struct AP
{
    int along;
    int across;
};

// The line extends beyond both points, so it also serves lanes outside the markers. Multiplying
// before dividing keeps the fraction: from along 100 at across 10 to along 110 at across 40,
// across 25 gives 100 + 10 * 15 / 30 = 105.
int LineAlong(const AP& a, const AP& b, int across)
{
    if (a.across == b.across)
        return a.along;
    return a.along + (b.along - a.along) * (across - a.across) / (b.across - a.across);
}

// Where the band line a-b crosses a border, walking along it from a point.
AP Crossing(const Geometry& g, const CMwLaneParam& lane, bool first, int fromAlong, const AP& a, const AP& b)
{
    // Steps forward while the distance between border and band line does not grow, and stops at
    // the first increase. The start must therefore lie before the crossing. The walk ends at the
    // border's last point at the latest, and an empty border yields the start position.
    const auto& border = first ? lane.firstBorder : lane.secondBorder;
    const int last = border.empty() ? fromAlong : g.Along(border.back());
    int u = fromAlong;
    int c = g.BorderAt(lane, first, u);
    int dist = std::abs(u - LineAlong(a, b, c));
    while (u < last) {
        const int c2 = g.BorderAt(lane, first, u + 1);
        const int d2 = std::abs(u + 1 - LineAlong(a, b, c2));
        if (d2 > dist)
            break;
        ++u;
        c = c2;
        dist = d2;
    }
    return {u, c};
}

} // namespace

// Works through the ascending markers pair by pair: first the image is warped in strips between
// band lines, then the band lists follow. The lists must change last, because the warp and the
// mapping both read the old positions of the two markers.
bool CMwMigrationCorrectionParam::Apply(CMwAnalyse& analysis, CDib& image)
{
    if (markerLanes.size() < 2 || markerLanes.front() >= analysis.lanes.size())
        return false;
    const Geometry g{analysis.frame.horizontal != 0, CMwDetectParam::GetLanesRect(analysis)};
    const int laneCount = int(analysis.lanes.size());
    for (size_t pi = 0; pi + 1 < markerLanes.size(); ++pi) {
        const int ia = markerLanes[pi], ib = markerLanes[pi + 1];
        if (ia >= laneCount || ib >= laneCount)
            return false;
        // The first pair reaches out to lane 0 and the last pair to the last lane. With 6 lanes,
        // markers 1, 2 and 4 give the ranges 0..2 and 2..5.
        const int S = pi == 0 ? 0 : ia;
        const int E = pi + 2 == markerLanes.size() ? laneCount - 1 : ib;
        const CMwLaneParam& a = *analysis.lanes[size_t(ia)];
        const CMwLaneParam& b = *analysis.lanes[size_t(ib)];
        const CMwLaneParam& s = *analysis.lanes[size_t(S)];
        const CMwLaneParam& e = *analysis.lanes[size_t(E)];
        const size_t n = a.bandPositions.size();
        if (b.bandPositions.size() != n || a.firstBorder.empty() || b.secondBorder.empty() || s.firstBorder.empty()
            || e.secondBorder.empty())
            return false;

        // ---- image warp, reading from a copy of the lanes' rectangle
        {
            CDibOpen pixels(&image, false);
            if (!pixels.Open())
                return false;
            const MwRect inside = InsideImage(g.R, pixels);
            if (!(inside == g.R))
                return false; // lanes beyond the image cannot be corrected
            const int alongLen = g.alongEnd() - g.alongStart() + 1;
            const int acrossLen = g.acrossEnd() - g.acrossStart() + 1;
            if (alongLen < 1 || acrossLen < 1)
                return false;
            // One run of alongLen values per across position. Strips are written while later ones
            // are still to be read, and a written strip can cover the source of the next, so the
            // sources come from this copy.
            std::vector<int32_t> copy(size_t(alongLen) * size_t(acrossLen));
            for (int t = 0; t < acrossLen; ++t) {
                int32_t* dst = &copy[size_t(t) * size_t(alongLen)];
                if (g.horizontal)
                    pixels.GetRow(g.alongStart(), g.acrossStart() + t, alongLen, dst);
                else
                    pixels.GetColumn(g.acrossStart() + t, g.alongStart(), alongLen, dst);
            }
            AP A{g.alongStart(), g.Across(a.firstBorder.front())};
            AP B{g.alongStart(), g.Across(b.secondBorder.front())};
            AP crossS{g.Along(s.firstBorder.front()), g.Across(s.firstBorder.front())};
            AP crossE{g.Along(e.secondBorder.front()), g.Across(e.secondBorder.front())};
            std::vector<int32_t> work;
            // Strip k lies between band line k - 1 (A, B) and band line k (A2, B2); the first
            // begins at the rectangle's start and strip n ends at its end.
            for (size_t k = 0; k <= n; ++k) {
                AP A2, B2;
                int rangeStart = g.acrossStart(), rangeEnd = g.acrossEnd();
                if (k < n) {
                    const int aa = g.alongStart() + a.bandPositions[k];
                    const int ba = g.alongStart() + b.bandPositions[k];
                    A2 = {aa, g.BorderAt(a, true, aa)};
                    B2 = {ba, g.BorderAt(b, false, ba)};
                    // Past the first pair, the strip begins at marker a's own first border instead
                    // of the rectangle's edge. The search resumes at the last crossing, so it
                    // moves forward from strip to strip.
                    if (S != 0) {
                        crossS = Crossing(g, s, true, crossS.along, A2, B2);
                        rangeStart = std::clamp(crossS.across, std::min(A2.across, B2.across), std::max(A2.across, B2.across));
                    }
                    if (E != laneCount - 1) {
                        crossE = Crossing(g, e, false, crossE.along, A2, B2);
                        rangeEnd = std::clamp(crossE.across, std::min(A2.across, B2.across), std::max(A2.across, B2.across));
                    }
                } else {
                    A2 = {g.alongEnd(), g.Across(a.firstBorder.back())};
                    B2 = {g.alongEnd(), g.Across(b.secondBorder.back())};
                    if (S != 0)
                        rangeStart = g.Across(s.firstBorder.back());
                    if (E != laneCount - 1)
                        rangeEnd = g.Across(e.secondBorder.back());
                }
                // The destination takes its place and length from marker a, whatever line t is.
                // With bands at 40 and 60 in a and 44 and 68 in b, a line halfway between them has
                // its pixels 42..64 resampled into 40..60.
                const int destLen = A2.along - A.along + 1;
                for (int t = rangeStart; t <= rangeEnd; ++t) {
                    const int p = LineAlong(A, B, t);
                    const int q = LineAlong(A2, B2, t);
                    // Extended beyond the markers, the band lines can leave the rectangle. The
                    // copy is indexed with p and t, so such lines are skipped and keep their
                    // pixels.
                    if (q < p || p < g.alongStart() || q > g.alongEnd() || t < g.acrossStart() || t > g.acrossEnd()
                        || destLen < 1)
                        continue;
                    const int32_t* src = &copy[size_t(t - g.acrossStart()) * size_t(alongLen) + size_t(p - g.alongStart())];
                    ResampleInto(src, q - p + 1, destLen, work);
                    if (g.horizontal)
                        pixels.PutRow(A.along, t, destLen, work.data());
                    else
                        pixels.PutColumn(t, A.along, destLen, work.data());
                }
                A = A2;
                B = B2;
            }
            pixels.Close();
        }

        // ---- band positions of the lanes between the markers follow the image
        for (int li = S; li <= E; ++li) {
            if (li == ia || li == ib)
                continue;
            CMwLaneParam& L = *analysis.lanes[size_t(li)];
            if (L.firstBorder.empty())
                continue;
            // c holds where each band line crosses this lane's first border before the correction,
            // r where that line lies afterwards. The last entry, the rectangle's end, does not
            // move.
            std::vector<int> c(n + 1), r(n + 1);
            bool before = false;
            for (size_t k = 0; k <= n; ++k) {
                if (k == n) {
                    c[k] = r[k] = g.alongEnd();
                    continue;
                }
                const int aa = g.alongStart() + a.bandPositions[k];
                const int ba = g.alongStart() + b.bandPositions[k];
                const AP A2{aa, g.BorderAt(a, true, aa)};
                const AP B2{ba, g.BorderAt(b, true, ba)};
                c[k] = Crossing(g, L, true, g.Along(L.firstBorder.front()), A2, B2).along;
                r[k] = aa;
                if (c[k] < g.alongStart())
                    before = true;
            }
            if (before)
                continue;
            std::vector<uint16_t> moved;
            // Maps each band linearly within its interval. With start 0, c = {42, 64, 99} and r =
            // {40, 60, 99}, a band at 53 moves to 40 + 11 * 20 / 22 = 50.
            for (uint16_t pos : L.bandPositions) {
                const int f = g.alongStart() + pos;
                int prevC = g.alongStart(), prevR = g.alongStart();
                for (size_t k = 0; k <= n; ++k) {
                    if (f <= c[k]) {
                        const int span = c[k] - prevC;
                        const int mapped = span > 0 ? prevR + (f - prevC) * (r[k] - prevR) / span : r[k];
                        const int v = mapped - g.alongStart();
                        // Keeps the list strictly ascending: bands that land on the same position
                        // become one.
                        if (v >= 0 && (moved.empty() || v > moved.back()))
                            moved.push_back(uint16_t(v));
                        break;
                    }
                    prevC = c[k];
                    prevR = r[k];
                }
            }
            if (!moved.empty())
                L.bandPositions = moved;
        }
        // The second marker takes over the first one's positions and then leads the next pair, so
        // all markers end up aligned with the first marker lane.
        analysis.lanes[size_t(ib)]->bandPositions = a.bandPositions;
    }
    return true;
}

} // namespace lanix
