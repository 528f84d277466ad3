#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdBackground.h"
#include "analysis/od_colony/OdRect.h"
#include "analysis/od_colony/RollingBall.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/gdi/Region.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lanix {

int ProfileSearch::ExtremeBetween(int start, int end) const
{
    if (start < 0)
        return 0;
    const int candidate = (start + end) / 2;
    if (candidate > n() - 1)
        return start;
    if (start >= end)
        return candidate;
    int best = candidate;
    for (int i = start; i < std::min(end, n()); ++i)
        if (Deeper(P[size_t(i)], P[size_t(best)]))
            best = i;
    return best;
}

int ProfileSearch::FindTurnForward(int start, int end) const
{
    if (start >= end)
        return start;
    for (int i = std::max(start, 0); i < end && i + 1 < n(); ++i)
        if (Deeper(P[size_t(i)], P[size_t(i + 1)]))
            return i;
    return start;
}

int ProfileSearch::FindTurnBackward(int low, int high) const
{
    if (high <= low)
        return high;
    for (int r = high; r >= low + 1; --r) {
        if (r > n() - 1)
            return low;
        if (r >= 1 && Deeper(P[size_t(r)], P[size_t(r - 1)]))
            return r;
    }
    return high;
}

int ProfileSearch::ExtremeIndex(int a, int b, bool fromStart) const
{
    const int candidate = fromStart ? a : b;
    int best = candidate;
    // A candidate past the profile has no value: any point of the range wins.
    uint32_t value = candidate >= 0 && candidate < n() ? P[size_t(candidate)]
                                                       : (light ? 0u : std::numeric_limits<uint32_t>::max());
    for (int i = std::max(a, 0); i < std::min(b, n()); ++i)
        if (Deeper(P[size_t(i)], value)) {
            best = i;
            value = P[size_t(i)];
        }
    return best;
}

int ProfileSearch::PeakBetween(int a, int b) const
{
    const int candidate = (a + b) / 2;
    if (candidate >= n() || candidate < 0)
        return -1;
    int best = candidate;
    for (int i = std::max(a, 0); i < std::min(b, n()); ++i)
        if (P[size_t(i)] > P[size_t(best)])
            best = i;
    return best;
}

int ProfileSearch::FitFlankEdge(int s, int e, bool atStart) const
{
    const int fallback = atStart ? s : e;
    if (s < 0 || s > n() - 1 || e > n() - 1)
        return fallback;
    double N = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int x = 0; x <= e - s && s + x <= n() - 1; ++x) {
        const double y = P[size_t(s + x)];
        N += 1;
        sx += x;
        sy += y;
        sxx += double(x) * x;
        sxy += x * y;
    }
    const double denominator = N * sxx - sx * sx;
    if (sxx == 0 || sx == 0 || N == 0 || denominator == 0)
        return fallback;
    const double k = (N * sxy - sx * sy) / denominator;
    if (k == 0)
        return fallback;
    const double c = (sy - k * sx) / N;
    const double v = P[size_t(atStart ? s : e)];
    return s + int(std::trunc((v - c) / k));
}

void ProfileSearch::TrimFlanks(int& s, int p, int& e) const
{
    if (!(s <= p && p <= e) || s < 0 || p > n() - 1)
        return;
    const int64_t peak = P[size_t(p)];
    if (p - s > 8 && P[size_t(s)] < P[size_t(p)]) {
        for (int64_t t = int64_t(P[size_t(s)]) + 1; t < peak; t += 2) {
            for (int m = 1; s + m <= p - 1; ++m) {
                if (int64_t(P[size_t(s + m - 1)]) > t && !(int64_t(P[size_t(s + m)]) > t)) {
                    if (p - (s + m) > 8)
                        s += m;
                    break;
                }
            }
        }
    }
    if (e <= n() - 1 && e - p > 8 && P[size_t(e)] < P[size_t(p)]) {
        for (int64_t t = int64_t(P[size_t(e)]) + 1; t < peak; t += 2) {
            for (int m = 1; e - m >= p + 1; ++m) {
                if (int64_t(P[size_t(e - m + 1)]) > t && !(int64_t(P[size_t(e - m)]) > t)) {
                    if ((e - m) - p > 8)
                        e -= m;
                    break;
                }
            }
        }
    }
}

namespace {

struct Spots
{
    std::vector<int> start, end, peak;
    int count() const { return int(peak.size()); }
};

bool BalanceSpots(const ProfileSearch& q, Spots& sp, int L)
{
    bool changed = false;
    const int nb = sp.count();
    auto set = [&](int& field, int value) {
        if (field != value) {
            field = value;
            changed = true;
        }
    };
    for (int i = 0; i < nb; ++i) {
        const int s = sp.start[size_t(i)], p = sp.peak[size_t(i)], e = sp.end[size_t(i)];
        const int dl = p - s, dr = e - p;
        if (!(2 * dr < dl || 2 * dl < dr))
            continue;
        int w = (dl + dr) / 2;
        if (w <= 2)
            continue;
        if (w > 30)
            w /= 2;
        const int lo = p - w, hi = p + w;
        if (i == 0) {
            if (lo > 0)
                set(sp.start[0], q.ExtremeIndex(lo, p, true));
            if ((nb == 1 && hi < L) || (nb >= 2 && hi < sp.start[1]))
                set(sp.end[0], q.ExtremeIndex(p, hi, false));
        } else {
            const bool last = i == nb - 1;
            if (last && hi < L)
                set(sp.end[size_t(i)], q.ExtremeIndex(p, hi, false));
            if (sp.end[size_t(i - 1)] < lo)
                set(sp.start[size_t(i)], q.ExtremeIndex(lo, p, true));
            if (!last && hi < sp.start[size_t(i + 1)])
                set(sp.end[size_t(i)], q.ExtremeIndex(p, hi, false));
        }
    }
    return changed;
}

void SnapToValleys(const ProfileSearch& q, Spots& sp, int L)
{
    const int nb = sp.count();
    for (int i = 0; i < nb; ++i) {
        int& s = sp.start[size_t(i)];
        int& e = sp.end[size_t(i)];
        const int rs = i == 0 ? std::max(s - 8, 8) : sp.end[size_t(i - 1)] + 1;
        const int re = i == nb - 1 ? std::min(e + 8, L) : sp.start[size_t(i + 1)] - 1;
        // A range that begins after the start would move it past the range
        // (and past the peak): the start stays then. Likewise a range that
        // ends before the end (the next spot starts at or before it) would
        // move the end before the peak: the end stays then.
        const int snapped = q.ExtremeIndex(rs, s, true);
        if (snapped <= sp.peak[size_t(i)])
            s = snapped;
        const int snappedEnd = q.ExtremeIndex(e, re, false);
        if (snappedEnd >= sp.peak[size_t(i)])
            e = snappedEnd;
    }
}

void RefineEdges(const ProfileSearch& q, Spots& sp)
{
    const int nb = sp.count();
    for (int i = 0; i < nb; ++i) {
        int s = sp.start[size_t(i)], e = sp.end[size_t(i)];
        const int p = sp.peak[size_t(i)];
        q.TrimFlanks(s, p, e);
        const int x1 = q.FitFlankEdge(s, p, true);
        const int x2 = q.FitFlankEdge(p, e, false);
        int start = s < x1 && x1 < p ? x1 : s;
        int end = p < x2 && x2 < e ? x2 : e;
        if (p - start < 8 && i > 0) {
            const int previous = sp.end[size_t(i - 1)];
            const unsigned mid = (unsigned(start) + unsigned(previous)) / 2u;
            if (unsigned(previous) < mid)
                start = int(mid);
        }
        if (end - p < 8 && i < nb - 1) {
            const int next = sp.start[size_t(i + 1)];
            const unsigned mid = (unsigned(end) + unsigned(next)) / 2u;
            if (mid < unsigned(next))
                end = int(mid);
        }
        sp.start[size_t(i)] = start;
        sp.end[size_t(i)] = end;
    }
}

bool LimitsPairWithPeaks(const CMwLaneParam& lane) { return lane.spotLimits.size() == 2 * lane.bandPositions.size(); }

// The image column or row of the current lane's position 0: the near edge of
// its rectangle (an optical-density lane's own box, else the lane within the
// frame).
int LaneOrigin(CMwAnalyse& analysis)
{
    if (dynamic_cast<COdAnalyse*>(&analysis) && analysis.current) {
        const MwRect r = COdRectParam::GetBorderBox(*analysis.current);
        return r.right - r.left > r.bottom - r.top ? r.left : r.top;
    }
    const MwRect r = CMwDetectParam::GetLaneRect(analysis);
    return analysis.frame.horizontal ? r.left : r.top;
}

// The lane's profile from the lane's position 0 on, so that the searches read
// it at the positions the peaks and spot limits count (points before the
// image read as 0).
std::vector<uint32_t> ProfileAlongLane(const CMwLaneParam& lane, int origin)
{
    const int64_t shift = int64_t(origin) - lane.profileOrigin;
    if (shift == 0)
        return lane.profile;
    std::vector<uint32_t> along;
    const int64_t n = int64_t(lane.profile.size());
    for (int64_t i = shift; i < n; ++i)
        along.push_back(i < 0 ? 0u : lane.profile[size_t(i)]);
    return along;
}

} // namespace

void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection)
{
    const MwRect r = CMwDetectParam::GetLaneRect(analysis);
    UpdateSeparations(block, analysis, fromDetection, analysis.frame.horizontal ? r.Width() : r.Height(),
                      analysis.frame.horizontal ? r.left : r.top);
}

void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection, int L)
{
    UpdateSeparations(block, analysis, fromDetection, L, LaneOrigin(analysis));
}

void UpdateSeparations(COdSeperationParam& block, CMwAnalyse& analysis, bool fromDetection, int L, int origin)
{
    CMwLaneParam* lane = analysis.current;
    if (!lane)
        return;
    lane->ClearBandMarks();
    const auto& B = lane->bandPositions;
    const int nb = int(B.size());
    if (nb == 0)
        return;
    const std::vector<uint32_t> along = ProfileAlongLane(*lane, origin);
    const ProfileSearch q{along, analysis.IsLightBackground()};
    const int h = block.gap / 2 ? block.gap / 2 : 1;
    Spots sp;
    sp.start.resize(size_t(nb));
    sp.end.resize(size_t(nb));
    for (int b : B)
        sp.peak.push_back(b);
    if (fromDetection) {
        sp.start[0] = 0;
    } else {
        const int d = B[0] <= 8 ? B[0] - 1 : 8;
        sp.start[0] = q.FindTurnBackward(q.ExtremeBetween(d, B[0]), B[0]);
    }
    for (int i = 0; i + 1 < nb; ++i) {
        const int bi = B[size_t(i)], bn = B[size_t(i + 1)];
        const int m = q.ExtremeBetween(bi + 1, bn);
        int k;
        if (block.gap == 0) {
            sp.end[size_t(i)] = q.FindTurnForward(bi + 1, m);
            k = m;
        } else {
            int j = m - h;
            if (j <= bi)
                j = m - 1;
            if (j <= bi)
                j = bi;
            sp.end[size_t(i)] = q.FindTurnForward(bi + 1, j);
            k = j + h;
            if (bn <= k)
                k = j + 1;
            if (bn <= k)
                k = bn;
        }
        sp.start[size_t(i + 1)] = q.FindTurnBackward(k + 1, bn);
    }
    const int bl = B[size_t(nb - 1)];
    sp.end[size_t(nb - 1)] = fromDetection ? L - 8 : q.FindTurnForward(bl + 1, q.ExtremeBetween(bl + 1, L - 8));

    for (int pass = 0; pass < 3 && BalanceSpots(q, sp, L); ++pass) {
    }
    SnapToValleys(q, sp, L);
    BalanceSpots(q, sp, L);
    RefineEdges(q, sp);
    // The last spot is made symmetric about its peak, its end mirrored from
    // its start, where the spot rises out of the background. A last spot
    // that touches the spot before it starts at their valley instead, on the
    // flank that both share, and the mirror would cut its own far flank
    // short: it keeps the end found where that flank meets the background.
    const int last = nb - 1;
    const bool touching = last > 0 && sp.start[size_t(last)] - sp.end[size_t(last - 1)] <= std::max(block.gap, 1) + 1;
    if (!touching)
        sp.end[size_t(last)] = uint16_t(2 * sp.peak[size_t(last)] - sp.start[size_t(last)]);

    for (int i = 0; i < nb; ++i) {
        lane->spotLimits.push_back(uint16_t(sp.start[size_t(i)]));
        lane->spotLimits.push_back(uint16_t(sp.end[size_t(i)]));
        lane->spotFlags.push_back(1);
    }
}

void EnforceGap(const COdSeperationParam& block, CMwAnalyse& analysis)
{
    CMwLaneParam* lane = analysis.current;
    if (analysis.lanes.empty() || !lane || lane->bandPositions.size() < 2 || block.gap == 0 ||
        !LimitsPairWithPeaks(*lane))
        return;
    auto& S = lane->spotLimits;
    const auto& B = lane->bandPositions;
    const int g = block.gap;
    for (size_t i = 1; i < B.size(); ++i) {
        const int d = S[2 * i - 1], s = S[2 * i];
        const int diff = s - d;
        if (diff < g) {
            const int nd = d - (g - diff) / 2;
            const int from = nd > B[i - 1] ? nd : d;
            if (nd > B[i - 1])
                S[2 * i - 1] = uint16_t(nd);
            S[2 * i] = uint16_t(from + g < B[i] ? from + g : B[i] - 1);
        } else if (diff > g) {
            const int moved = d + (diff - g) / 2;
            S[2 * i - 1] = uint16_t(moved);
            S[2 * i] = uint16_t(moved + g);
        }
    }
}

void RecomputePeaks(CMwAnalyse& analysis, bool force)
{
    CMwLaneParam* lane = analysis.current;
    if (analysis.lanes.empty() || !lane)
        return;
    if (lane->spotLimits.empty()) {
        lane->bandPositions.clear();
        return;
    }
    if (!force && LimitsPairWithPeaks(*lane))
        return;
    const std::vector<uint32_t> along = ProfileAlongLane(*lane, LaneOrigin(analysis));
    const ProfileSearch q{along, analysis.IsLightBackground()};
    lane->bandPositions.clear();
    for (size_t i = 0; i + 1 < lane->spotLimits.size(); i += 2) {
        const int p = q.PeakBetween(lane->spotLimits[i], lane->spotLimits[i + 1]);
        if (p != -1)
            lane->bandPositions.push_back(uint16_t(p));
    }
}

void EnforceGapOtherLanes(const COdSeperationParam& block, CMwAnalyse& analysis)
{
    CMwLaneParam* const saved = analysis.current;
    for (const auto& lane : analysis.lanes) {
        if (lane.get() == saved)
            continue;
        analysis.current = lane.get();
        EnforceGap(block, analysis);
    }
    analysis.current = saved;
}

void RecomputePeaksAllLanes(CMwAnalyse& analysis)
{
    for (const auto& lane : analysis.lanes) {
        analysis.current = lane.get();
        RecomputePeaks(analysis, false);
    }
}

void ApplyReferenceLane(const COdSeperationParam& block, CMwAnalyse& analysis)
{
    const CMwLaneParam* source = analysis.Lane(block.lane);
    if (!source)
        return;
    const int32_t threshold = source->backgroundLevel;
    const uint8_t subtraction = source->backgroundSubtraction;
    for (const auto& lane : analysis.lanes) {
        lane->backgroundLevel = threshold;
        lane->backgroundSubtraction = subtraction;
    }
}

void ApplyReferenceLane2(const COdSeperationParam& block, CMwAnalyse& analysis)
{
    const CMwLaneParam* source = analysis.Lane(block.lane);
    if (!source)
        return;
    const bool everySpot = source->referenceSpots.size() == source->spotVolumes.size();
    for (const auto& lane : analysis.lanes) {
        if (lane.get() == source)
            continue;
        lane->referenceVolume = source->referenceVolume;
        lane->referenceQuantity = source->referenceQuantity;
        lane->referenceSpots.clear();
        const size_t spots = lane->spotVolumes.size();
        if (everySpot) {
            for (size_t i = 0; i < spots; ++i)
                lane->referenceSpots.push_back(uint16_t(i));
        } else {
            for (uint16_t i : source->referenceSpots)
                if (i < spots)
                    lane->referenceSpots.push_back(i);
        }
    }
}

void CopyLayoutToAllLanes(const COdSeperationParam& block, CMwAnalyse& analysis)
{
    const CMwLaneParam* source = analysis.Lane(block.lane);
    if (!source || source->spotLimits.empty())
        return;
    const MwRect box = COdRectParam::GetBorderBox(*source);
    for (const auto& lane : analysis.lanes) {
        if (lane.get() == source)
            continue;
        lane->backgroundLevel = source->backgroundLevel;
        lane->referenceVolume = source->referenceVolume;
        lane->backgroundSubtraction = source->backgroundSubtraction;
        lane->referenceQuantity = source->referenceQuantity;
        lane->referenceSpots = source->referenceSpots;
        const MwRect own = COdRectParam::GetBorderBox(*lane);
        if (own.Width() != box.Width() || own.Height() != box.Height())
            continue;
        lane->ClearBandMarks();
        lane->ClearSpotResults();
        lane->ClearBands();
        lane->spotLimits = source->spotLimits;
        for (size_t i = 0; i < source->bandPositions.size(); ++i) {
            lane->bandPositions.push_back(source->bandPositions[i]);
            // A source without a flag for this peak gives an unused spot.
            lane->spotFlags.push_back(i < source->spotFlags.size() ? source->spotFlags[i] : 0);
        }
    }
}

void ResetThresholds(CMwAnalyse& analysis)
{
    for (const auto& lane : analysis.lanes) {
        analysis.current = lane.get();
        lane->backgroundLevel = 0;
    }
}

int GetGapLimit(CMwAnalyse& analysis)
{
    const CMwLaneParam* lane = analysis.current;
    if (!lane || lane->bandPositions.size() < 2)
        return 998;
    int smallest = std::numeric_limits<int>::max();
    for (size_t i = 1; i < lane->bandPositions.size(); ++i)
        smallest = std::min(smallest, int(lane->bandPositions[i]) - int(lane->bandPositions[i - 1]));
    return smallest - 2;
}

bool IsGapValid(CMwAnalyse& analysis, int gap) { return !analysis.lanes.empty() && gap < GetGapLimit(analysis); }

int GetMinSpotWidth(CMwAnalyse& analysis)
{
    const CMwLaneParam* lane = analysis.current;
    int smallest = 1000;
    if (!lane)
        return smallest;
    for (size_t i = 0; i + 1 < lane->spotLimits.size(); i += 2)
        if (lane->spotLimits[i] < lane->spotLimits[i + 1])
            smallest = std::min(smallest, int(lane->spotLimits[i + 1]) - int(lane->spotLimits[i]));
    return smallest;
}

namespace {

// Every pixel of the lane outline and of its winding polygon, once, read
// along the lane axis; the spots take the pixels at their positions.
void IntegrateLane(CDibOpen& pixels, CMwLaneParam& lane, const MwRect& R, bool horizontal)
{
    if (lane.bandPositions.empty())
        return;
    const int w = R.right - R.left + 1, h = R.bottom - R.top + 1;
    if (w < 1 || h < 1)
        return;
    const size_t peaks = lane.bandPositions.size();
    lane.ClearSpotResults();
    lane.spotVolumes.assign(peaks, 0);
    lane.spotMaxima.assign(peaks, 0);
    lane.spotPixelCounts.assign(peaks, 0);
    if (lane.firstBorder.empty() && lane.secondBorder.empty())
        return;
    // The same pixels as the background subtraction takes for the lane.
    const std::vector<uint8_t> mask = LaneMask(lane, R, w, h);

    const uint32_t threshold = uint32_t(lane.backgroundLevel);
    const bool subtract = lane.backgroundSubtraction != 0;
    const int lines = horizontal ? h : w, length = horizontal ? w : h;
    std::vector<int32_t> line(static_cast<size_t>(length));
    for (int i = 0; i < lines; ++i) {
        if (horizontal)
            pixels.GetRow(R.left, R.top + i, w, line.data());
        else
            pixels.GetColumn(R.left + i, R.top, h, line.data());
        for (size_t s = 0; s < peaks; ++s) {
            if (s >= lane.spotFlags.size() || !lane.spotFlags[s] || 2 * s + 1 >= lane.spotLimits.size())
                continue;
            const int a = std::max<int>(lane.spotLimits[2 * s], 0);
            const int b = std::min<int>(lane.spotLimits[2 * s + 1], length - 1);
            for (int j = a; j <= b; ++j) {
                if (!mask[horizontal ? size_t(i) * size_t(w) + size_t(j) : size_t(j) * size_t(w) + size_t(i)])
                    continue;
                const uint32_t x = uint32_t(line[size_t(j)]);
                if (x < threshold)
                    continue;
                const uint32_t v = subtract ? x - threshold : x;
                lane.spotVolumes[s] += v;
                lane.spotMaxima[s] = std::max(lane.spotMaxima[s], v);
                ++lane.spotPixelCounts[s];
            }
        }
    }
}

} // namespace

namespace {

// The image to integrate: the document's, or an inverted copy on a light
// background (null when that copy cannot be made).
CDib* IntegrationSource(CDib& image, CMwAnalyse& analysis, std::unique_ptr<CDib>& inverted)
{
    if (!analysis.IsLightBackground())
        return &image;
    inverted = std::make_unique<CDib>();
    inverted->CopyFrom(image);
    return InvertSamples(inverted.get()) ? inverted.get() : nullptr;
}

} // namespace

void SeparateLanes(COdSeperationParam& block, CDib& image, CMwAnalyse& analysis, bool allLanes)
{
    std::unique_ptr<CDib> inverted;
    CDib* source = IntegrationSource(image, analysis, inverted);
    if (!source)
        return;
    CDibOpen pixels(source, false);
    if (!pixels.Open())
        return;
    const bool horizontal = analysis.frame.horizontal != 0;
    if (!allLanes) {
        if (analysis.current)
            IntegrateLane(pixels, *analysis.current, CMwDetectParam::GetLaneRect(analysis), horizontal);
        return;
    }
    const int32_t saved = block.lane;
    for (size_t n = 0; n < analysis.lanes.size(); ++n) {
        analysis.current = analysis.lanes[n].get();
        block.lane = int32_t(n + 1);
        IntegrateLane(pixels, *analysis.current, CMwDetectParam::GetLaneRect(analysis), horizontal);
    }
    block.lane = saved;
}

void SeparateRects(COdSeperationParam& block, CDib& image, COdAnalyse& analysis, bool allLanes)
{
    std::unique_ptr<CDib> inverted;
    CDib* source = IntegrationSource(image, analysis, inverted);
    if (!source)
        return;
    CDibOpen pixels(source, false);
    if (!pixels.Open())
        return;
    // Rectangle n into the lane frame (lane n current); false without one.
    auto select = [&](int n) {
        analysis.rects.currentLane = n;
        return analysis.rects.SelectRect(analysis, analysis.odMode) && analysis.current;
    };
    auto integrate = [&] {
        IntegrateLane(pixels, *analysis.current, analysis.frame.rect, analysis.frame.horizontal != 0);
    };
    if (!allLanes) {
        if (select(block.lane))
            integrate();
    } else {
        const int32_t saved = block.lane;
        for (size_t n = 0; n < analysis.lanes.size(); ++n) {
            block.lane = int32_t(n + 1);
            if (select(block.lane))
                integrate();
        }
        block.lane = saved;
    }
    // The frame shows the block's lane again.
    select(block.lane);
}

} // namespace lanix
