#include "analysis/mw/MwDetect.h"

#include "analysis/mw/MwAnalyse.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/ImageFilters.h"
#include "acquisition/image/ImportImage.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace lanix {

void CMwDetectParam::Serialize(CArchive& ar)
{
    int32_t version = 4;
    if (ar.IsStoring())
        ar << version;
    else
        ar >> version;
    mwParams.Serialize(ar);
    editCursor.Serialize(ar);
    // The profile cursor follows the mouse on its page only: a file keeps
    // none (it holds what an analysis that never showed one holds), and one
    // read from an older file is not shown.
    if (ar.IsStoring()) {
        MwPoint none{};
        ar << int32_t(0);
        SerializePoint(ar, none);
        SerializePoint(ar, none);
    } else {
        ar >> cursorShown;
        SerializePoint(ar, cursorPoint);
        SerializePoint(ar, previousCursorPoint);
        cursorShown = 0;
    }
    SerializeRect(ar, lanesRect);
    SerializePoint(ar, paneOrigin);
    SerializeRect(ar, currentPaneRect);
    if (ar.IsStoring())
        ar << profileMin << profileMax << showMolecularWeights << labelFontHeight;
    else
        ar >> profileMin >> profileMax >> showMolecularWeights >> labelFontHeight;
    if (version > 1)
        odParams.Serialize(ar);
    if (version > 2) {
        if (ar.IsStoring())
            ar << showProfile << showLaneImage << paneHorizontal << overlayLanes;
        else
            ar >> showProfile >> showLaneImage >> paneHorizontal >> overlayLanes;
        SerializeWordArray(ar, paneLanes);
    }
    if (version > 3) {
        if (ar.IsStoring())
            ar << mouseInPane;
        else
            ar >> mouseInPane;
    }
}

// ---- geometry

namespace {

int BorderAt(const std::vector<MwPoint>& pts, int t, bool alongY)
{
    if (pts.empty())
        return 0;
    auto along = [&](const MwPoint& p) { return alongY ? p.y : p.x; };
    auto across = [&](const MwPoint& p) { return alongY ? p.x : p.y; };
    if (t <= along(pts.front()))
        return across(pts.front());
    if (t >= along(pts.back()))
        return across(pts.back());
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const int a0 = along(pts[i]), a1 = along(pts[i + 1]);
        if (a0 <= t && t <= a1) {
            if (a0 == a1)
                return across(pts[i]);
            return across(pts[i]) + int(std::trunc(double(across(pts[i + 1]) - across(pts[i])) * (t - a0) / (a1 - a0)));
        }
    }
    return 0;
}

} // namespace

int CMwDetectParam::BorderXAt(const CMwLaneParam& lane, int y, bool first)
{
    return BorderAt(first ? lane.firstBorder : lane.secondBorder, y, true);
}

int CMwDetectParam::BorderYAt(const CMwLaneParam& lane, int x, bool first)
{
    return BorderAt(first ? lane.firstBorder : lane.secondBorder, x, false);
}

MwRect CMwDetectParam::GetLaneRect(const CMwAnalyse& analysis)
{
    MwRect r = analysis.frame.rect;
    const CMwLaneParam* lane = analysis.current;
    if (!lane || lane->firstBorder.empty() || lane->secondBorder.empty())
        return r;
    if (!analysis.frame.horizontal) {
        r.left = INT32_MAX;
        r.right = INT32_MIN;
        for (const MwPoint& p : lane->firstBorder)
            r.left = std::min(r.left, p.x);
        for (const MwPoint& p : lane->secondBorder)
            r.right = std::max(r.right, p.x);
    } else {
        r.top = INT32_MAX;
        r.bottom = INT32_MIN;
        for (const MwPoint& p : lane->firstBorder)
            r.top = std::min(r.top, p.y);
        for (const MwPoint& p : lane->secondBorder)
            r.bottom = std::max(r.bottom, p.y);
    }
    return r;
}

MwRect CMwDetectParam::GetLanesRect(const CMwAnalyse& analysis)
{
    MwRect r = analysis.frame.rect;
    if (analysis.lanes.empty())
        return r;
    const CMwLaneParam& first = *analysis.lanes.front();
    const size_t lastIndex = std::min(analysis.lanes.size(), size_t(std::max(analysis.frame.laneCount, 1))) - 1;
    const CMwLaneParam& last = *analysis.lanes[lastIndex];
    if (first.firstBorder.empty() || last.secondBorder.empty())
        return r;
    if (!analysis.frame.horizontal) {
        r.left = INT32_MAX;
        r.right = INT32_MIN;
        for (const MwPoint& p : first.firstBorder) {
            r.left = std::min(r.left, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
        for (const MwPoint& p : last.secondBorder) {
            r.right = std::max(r.right, p.x);
            r.bottom = std::max(r.bottom, p.y);
        }
    } else {
        r.top = INT32_MAX;
        r.bottom = INT32_MIN;
        for (const MwPoint& p : first.firstBorder) {
            r.top = std::min(r.top, p.y);
            r.right = std::max(r.right, p.x);
        }
        for (const MwPoint& p : last.secondBorder) {
            r.bottom = std::max(r.bottom, p.y);
            r.right = std::max(r.right, p.x);
        }
    }
    return r;
}

void CMwDetectParam::ClearAllBands(CMwAnalyse& analysis)
{
    for (auto& lane : analysis.lanes) {
        lane->bandPositions.clear();
        lane->bandLimits.clear();
        lane->bandValues.clear();
        lane->bandEditLog.clear();
    }
    bandsDetected = 0;
}

void CMwDetectParam::ClearAllBandsSettingAside(CMwAnalyse& analysis)
{
    SetAsideBands kept;
    kept.bandsDetected = bandsDetected;
    for (auto& lane : analysis.lanes)
        kept.lanes.push_back({lane->firstBorder, lane->secondBorder, lane->bandPositions, lane->bandLimits, lane->bandValues, lane->bandEditLog});
    setAside = std::move(kept);
    ClearAllBands(analysis);
}

bool CMwDetectParam::RestoreSetAside(CMwAnalyse& analysis)
{
    if (!setAside)
        return false;
    SetAsideBands kept = std::move(*setAside);
    setAside.reset();
    // The same lanes, none of them with bands since.
    if (kept.lanes.size() != analysis.lanes.size())
        return false;
    for (size_t i = 0; i < kept.lanes.size(); ++i) {
        const CMwLaneParam& lane = *analysis.lanes[i];
        if (kept.lanes[i].firstBorder != lane.firstBorder || kept.lanes[i].secondBorder != lane.secondBorder ||
            !lane.bandPositions.empty() || !lane.bandEditLog.empty())
            return false;
    }
    for (size_t i = 0; i < kept.lanes.size(); ++i) {
        CMwLaneParam& lane = *analysis.lanes[i];
        lane.bandPositions = std::move(kept.lanes[i].positions);
        lane.bandLimits = std::move(kept.lanes[i].limits);
        lane.bandValues = std::move(kept.lanes[i].values);
        lane.bandEditLog = std::move(kept.lanes[i].editLog);
    }
    bandsDetected = kept.bandsDetected;
    return true;
}

int CMwDetectParam::GetMaxBandCount(CMwAnalyse& analysis)
{
    int most = 0;
    for (auto& lane : analysis.lanes) {
        analysis.current = lane.get();
        most = std::max(most, int(lane->bandPositions.size()));
    }
    return most;
}

// ---- profiles

namespace {

uint32_t SampledMean(const int32_t* v, int n)
{
    const int s = n <= 32 ? 1 : 16;
    int64_t sum = 0;
    int count = 0;
    for (int i = 0; i < n; i += s) {
        sum += v[i];
        ++count;
    }
    return count ? uint32_t(sum / count) : 0u;
}

} // namespace

void CMwDetectParam::ExtractProfileV(CMwAnalyse& analysis, const CDibOpen& pixels, int left, int top, int right,
                                     int bottom)
{
    CMwLaneParam& lane = *analysis.current;
    lane.profile.clear();
    lane.profileOrigin = top;
    std::vector<int32_t> buffer;
    for (int y = top; y <= bottom; ++y) {
        const int x1 = BorderXAt(lane, y, true);
        const int x2 = BorderXAt(lane, y, false);
        const int64_t n = x2 < x1 ? 2 : int64_t(x2) - x1 + 1;
        // A run that leaves the image reads as zeros.
        if (x1 < 0 || x1 + n > pixels.GetWidth() || y < 0 || y >= pixels.GetHeight()) {
            lane.profile.push_back(0);
            continue;
        }
        if (buffer.size() < size_t(n))
            buffer.resize(size_t(n));
        pixels.GetRow(x1, y, int(n), buffer.data());
        lane.profile.push_back(SampledMean(buffer.data(), int(n)));
    }
}

void CMwDetectParam::ExtractProfileH(CMwAnalyse& analysis, const CDibOpen& pixels, int left, int top, int right,
                                     int bottom)
{
    CMwLaneParam& lane = *analysis.current;
    lane.profile.clear();
    lane.profileOrigin = left;
    std::vector<int32_t> buffer;
    for (int x = left; x <= right; ++x) {
        const int y1 = BorderYAt(lane, x, true);
        const int y2 = BorderYAt(lane, x, false);
        const int64_t n = y2 < y1 ? 2 : int64_t(y2) - y1 + 1;
        if (y1 < 0 || y1 + n > pixels.GetHeight() || x < 0 || x >= pixels.GetWidth()) {
            lane.profile.push_back(0);
            continue;
        }
        if (buffer.size() < size_t(n))
            buffer.resize(size_t(n));
        pixels.GetColumn(x, y1, int(n), buffer.data());
        lane.profile.push_back(SampledMean(buffer.data(), int(n)));
    }
}

// ---- peak search

namespace {

// Step 2 of the search, fed the candidates in their order: runs of
// candidates (neighbours in the list at most 2 apart) and the highest member
// of each run, the later one of equal values. A window's candidates come as
// groups (its positions above the threshold, each at most 2 from the next):
// inside a group the run goes on, so only the group's first and last
// position and its highest one (the later of equal values) count.
//
// A member at a position already in the list is left out: in step 3 every
// later entry at the same position is absorbed by the first one's pass (or
// by the pass that reaches the first one) without changing anything else,
// so the merged list is the same without them.
struct CandidateRuns
{
    const uint32_t* p;
    std::vector<int> members;
    std::vector<uint8_t> listed;
    int last = 0, best = 0;
    bool open = false;

    explicit CandidateRuns(const std::vector<uint32_t>& profile) : p(profile.data()), listed(profile.size(), 0) {}

    void AddGroup(int first, int lastOfGroup, int highest)
    {
        if (open && std::abs(first - last) <= 2) {
            best = p[highest] >= p[best] ? highest : best;
        } else {
            if (open)
                Close();
            best = highest;
            open = true;
        }
        last = lastOfGroup;
    }
    std::vector<int> Finish()
    {
        if (open)
            Close();
        open = false;
        return std::move(members);
    }

private:
    void Close()
    {
        if (!listed[size_t(best)]) {
            listed[size_t(best)] = 1;
            members.push_back(best);
        }
    }
};

// The positions of a range above a threshold, found by jumps: from a
// position at or below it to the next higher value (everything between is no
// higher), and through a group to the next lower pair of neighbours (the
// pairs between are no lower).
class AboveScan
{
public:
    // A jump kept: from a position to where it ended, and the largest value
    // (least pair) it passed.
    struct Skip
    {
        int from = -1, to = -1;
        uint32_t bound = 0;
    };

    AboveScan(const std::vector<uint32_t>& profile, int from, int to) : m_p(profile.data()), m_from(from)
    {
        // Both jumps found from the right, each by the jumps already found.
        const int n = std::max(to - from + 1, 0);
        const uint32_t* v = m_p + from;
        m_higher.resize(size_t(n));
        m_pair.resize(size_t(n));
        m_lower.resize(size_t(n));
        for (int i = 0; i < n; ++i)
            m_pair[size_t(i)] = i + 1 < n ? std::max(v[i], v[i + 1]) : v[i];
        for (int i = n - 1; i >= 0; --i) {
            int k = i + 1;
            while (k < n && v[k] <= v[i])
                k = m_higher[size_t(k)];
            m_higher[size_t(i)] = k;
            k = i + 1;
            while (k < n && m_pair[size_t(k)] >= m_pair[size_t(i)])
                k = m_lower[size_t(k)];
            m_lower[size_t(i)] = k;
        }
    }

    // The first position of x .. y with a value above t; y + 1 for none.
    // The jumps end where the first value above t from x lies: a jump
    // already taken from a position at or before x whose skipped values are
    // none above t (the largest is kept) goes on from its end.
    int NextAbove(int x, int y, uint32_t t, Skip& memo) const
    {
        int c = x;
        uint32_t most = 0;
        if (memo.from >= 0 && memo.from <= x && x < memo.to && memo.bound <= t) {
            c = memo.to;
            most = memo.bound;
        }
        while (c <= y && m_p[c] <= t) {
            most = std::max(most, m_p[c]);
            c = m_from + m_higher[size_t(c - m_from)];
        }
        memo = {x, c, most};
        return c <= y ? c : y + 1;
    }

    // Feeds the candidates of the window k0 .. k1 (the positions above t) to
    // the runs, group by group: a group ends before the first pair of
    // neighbours both at or below t, or at the window's end. The next
    // window's groups mostly start and end where this one's do: each group's
    // jumps are kept for it (by its place in the window).
    void AddWindow(CandidateRuns& runs, int k0, int k1, uint32_t t)
    {
        size_t group = 0;
        for (int s = NextAbove(k0, k1, t, m_above[0]); s <= k1; ++group) {
            const size_t slot = std::min(group, kSlots - 1);
            const int y = EndOfGroup(s + 1, k1, t, m_below[slot]);
            const int last = y <= k1 - 1 ? y - 1 : k1 == s || m_p[k1] > t ? k1 : k1 - 1;
            runs.AddGroup(s, last, Highest(s, last));
            s = NextAbove(last + 3, k1, t, m_above[std::min(group + 1, kSlots - 1)]);
        }
    }

private:
    // The first position at or after y0 whose pair is at or below t (up to
    // k1 - 1; past it when none), by the jumps to lower pairs; a walk already
    // taken from at or before y0 whose passed pairs are all above t (the
    // least is kept) goes on from its end.
    int EndOfGroup(int y0, int k1, uint32_t t, Skip& memo) const
    {
        int y = y0;
        uint32_t least = UINT32_MAX;
        if (memo.from >= 0 && memo.from <= y0 && y0 < memo.to && memo.bound > t) {
            y = memo.to;
            least = memo.bound;
        }
        while (y <= k1 - 1 && m_pair[size_t(y - m_from)] > t) {
            least = std::min(least, m_pair[size_t(y - m_from)]);
            y = m_from + m_lower[size_t(y - m_from)];
        }
        memo = {y0, y, least};
        return y;
    }

    // The position of the largest value of s .. e, the later one of equal
    // values (values at or below the threshold are never the largest); the
    // last group's answer is kept, as the next window often has the same.
    int Highest(int s, int e)
    {
        if (s == m_lastStart && e == m_lastEnd)
            return m_lastHighest;
        int highest = s;
        uint32_t most = m_p[s];
        for (int x = s + 1; x <= e; ++x) {
            const uint32_t v = m_p[x];
            highest = v >= most ? x : highest;
            most = std::max(most, v);
        }
        m_lastStart = s;
        m_lastEnd = e;
        m_lastHighest = highest;
        return highest;
    }

    const uint32_t* m_p;
    int m_from;
    // From the range's start (its length: none): the next position with a
    // higher value, and the next with a lower pair.
    std::vector<int> m_higher;
    std::vector<uint32_t> m_pair;   // the larger of a position's and its right neighbour's value
    std::vector<int> m_lower;
    static constexpr size_t kSlots = 4;
    Skip m_above[kSlots], m_below[kSlots];
    int m_lastStart = -1, m_lastEnd = -1, m_lastHighest = 0;
};

// Step 3: members within 2 of each other merged into the highest. Zero
// entries are empty.
std::vector<int> MergeNearMembers(std::vector<int> members, const std::vector<uint32_t>& p)
{
    for (size_t a = 0; a < members.size(); ++a) {
        const int e = members[a];
        if (e == 0)
            continue;
        size_t best = a;
        for (size_t b = a + 1; b < members.size(); ++b) {
            if (members[b] == 0 || std::abs(members[b] - e) > 2)
                continue;
            if (p[size_t(members[b])] > p[size_t(members[best])]) {
                members[best] = 0;
                best = b;
            } else {
                members[b] = 0;
            }
        }
        if (best != a)
            members[a] = 0;
    }
    std::vector<int> peaks;
    for (int m : members)
        if (m != 0)
            peaks.push_back(m);
    return peaks;
}

// For each position i of from .. to, the largest of p over i - r .. i + r
// held to from .. to (running maxima over blocks of 2r + 1): where it is not
// above a threshold, no value of that window is.
std::vector<uint32_t> WindowMaxima(const std::vector<uint32_t>& p, int from, int to, int r)
{
    const int n = to - from + 1;
    std::vector<uint32_t> out(static_cast<size_t>(std::max(n, 0)));
    if (n <= 0)
        return out;
    r = std::clamp(r, 0, n - 1);
    const int k = 2 * r + 1, total = n + 2 * r;
    std::vector<uint32_t> pad(static_cast<size_t>(total), 0), pre(pad.size()), suf(pad.size());
    std::copy(p.begin() + from, p.begin() + to + 1, pad.begin() + r);
    for (int b = 0; b < total; b += k) {
        const int e = std::min(b + k, total);
        pre[size_t(b)] = pad[size_t(b)];
        for (int t = b + 1; t < e; ++t)
            pre[size_t(t)] = std::max(pre[size_t(t - 1)], pad[size_t(t)]);
        suf[size_t(e - 1)] = pad[size_t(e - 1)];
        for (int t = e - 2; t >= b; --t)
            suf[size_t(t)] = std::max(suf[size_t(t + 1)], pad[size_t(t)]);
    }
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = std::max(suf[size_t(i)], pre[size_t(i + 2 * r)]);
    return out;
}

// The position of the smallest value from from up to to, the first one from
// the left. A peak list out of order gives an empty range (from > to): the
// limit is then the range's bound from, the neighbouring peak.
size_t SmallestFromLeft(const std::vector<uint32_t>& p, int from, int to)
{
    if (from > to)
        return size_t(from);
    int best = from;
    for (int k = from + 1; k <= to; ++k)
        if (p[size_t(k)] < p[size_t(best)])
            best = k;
    return size_t(best);
}

// The same from the right end from down to to, the first one from the
// right; an empty range (from < to) gives its bound from.
size_t SmallestFromRight(const std::vector<uint32_t>& p, int from, int to)
{
    if (from < to)
        return size_t(from);
    int best = from;
    for (int k = from - 1; k >= to; --k)
        if (p[size_t(k)] < p[size_t(best)])
            best = k;
    return size_t(best);
}

} // namespace

void CMwDetectParam::FindPeaks(CMwLaneParam& lane, int w, int slope, int height)
{
    lane.bandPositions.clear();
    lane.bandLimits.clear();
    lane.bandValues.clear();
    const auto& p = lane.profile;
    const int n = int(p.size());
    if (n == 0)
        return;
    CandidateRuns runs(p);
    AboveScan scan(p, 0, n - 1);
    const uint32_t s = uint32_t(slope);
    const std::vector<uint32_t> top = WindowMaxima(p, 0, n - 1, 2 * w);
    for (int j = 0; j < n; ++j) {
        const int lo = std::max(j - 2 * w - 2, 0), hi = std::min(j + 2 * w + 2, n - 1);
        // Above both ends is above the higher one; a window whose largest
        // value is not above it gives no candidate.
        const uint32_t t = std::max(p[size_t(lo)] + s, p[size_t(hi)] + s);
        if (top[size_t(j)] <= t)
            continue;
        scan.AddWindow(runs, std::max(j - 2 * w, 0), std::min(j + 2 * w, n - 1), t);
    }
    std::vector<int> M = MergeNearMembers(runs.Finish(), p);
    int prev = 0;
    for (size_t i = 0; i < M.size(); ++i) {
        if (M[i] == 0)
            continue;
        const int leftBound = i == 0 ? 0 : M[i - 1];
        const int rightBound = i + 1 < M.size() ? M[i + 1] : n - 1;
        const size_t ll = SmallestFromLeft(p, leftBound, M[i] - 1);
        const size_t rl = SmallestFromRight(p, rightBound, M[i] + 1);
        const uint32_t h = std::min(p[ll], p[rl]);
        if (p[size_t(M[i])] > h + uint32_t(height) && M[i] > prev + 8) {
            lane.bandPositions.push_back(uint16_t(M[i]));
            lane.bandLimits.push_back(uint16_t(ll));
            lane.bandLimits.push_back(uint16_t(rl));
            prev = M[i];
        } else {
            M[i] = 0;
        }
    }
}

void CMwDetectParam::FindPeaksInGap(CMwLaneParam& lane, int a, int b, int origin, int w, int height)
{
    const auto& p = lane.profile;
    const int A = a + 1, B = std::min(b - 1, int(p.size()) - 1);
    if (A < 0 || B <= A)
        return;
    CandidateRuns runs(p);
    AboveScan scan(p, A, B);
    const std::vector<uint32_t> top = WindowMaxima(p, A, B, 2 * w);
    for (int j = A; j <= B - 1; ++j) {
        const int lo = std::max(j - 2 * w - 2, A), hi = std::min(j + 2 * w + 2, B);
        const uint32_t t = std::max(p[size_t(lo)] + 8u, p[size_t(hi)] + 8u);
        if (top[size_t(j - A)] <= t)
            continue;
        scan.AddWindow(runs, std::max(j - 2 * w, A), std::min(j + 2 * w, B), t);
    }
    std::vector<int> M = MergeNearMembers(runs.Finish(), p);
    int prev = 0;
    for (size_t i = 0; i < M.size(); ++i) {
        if (M[i] == 0)
            continue;
        // A rejected peak before this one is 0: its left limit is then
        // searched from position 0, before the gap.
        const int leftBound = i == 0 ? A : M[i - 1];
        const int rightBound = i + 1 < M.size() ? M[i + 1] : B;
        const size_t ll = SmallestFromLeft(p, leftBound, M[i] - 1);
        const size_t rl = SmallestFromRight(p, rightBound, M[i] + 1);
        const uint32_t h = std::min(p[ll], p[rl]);
        if (p[size_t(M[i])] <= h + uint32_t(height / 2)) {
            M[i] = 0;
            continue;
        }
        const int pk = M[i];
        if (int(ll) < pk && pk < int(rl) && int(ll) > a + 16 && int(rl) < b - 16 && pk > prev + 16) {
            lane.bandPositions.push_back(uint16_t(pk - origin));
            lane.bandLimits.push_back(uint16_t(ll));
            lane.bandLimits.push_back(uint16_t(rl));
            prev = pk;
        }
    }
}

void CMwDetectParam::RefineBands(CMwAnalyse& analysis, int w, int height)
{
    CMwLaneParam& lane = *analysis.current;
    const std::vector<uint16_t> copy = lane.bandPositions;
    const int origin = analysis.FrameOrigin();
    for (size_t i = 0; i + 1 < copy.size(); ++i) {
        const int a = copy[i], b = copy[i + 1];
        if (b - a > 8)
            FindPeaksInGap(lane, a + origin, b + origin, origin, w, height);
    }
}

void CMwDetectParam::SortBands(CMwLaneParam& lane)
{
    // The exchange sort of the original gives the same order as any sort.
    std::sort(lane.bandPositions.begin(), lane.bandPositions.end());
    std::sort(lane.bandLimits.begin(), lane.bandLimits.end());
}

void CMwDetectParam::ClipBandsToLane(CMwAnalyse& analysis, const MwRect& r)
{
    CMwLaneParam& lane = *analysis.current;
    const bool h = analysis.frame.horizontal != 0;
    const int start = h ? r.left : r.top;
    const int end = h ? r.right : r.bottom;
    std::vector<uint16_t> kept;
    for (uint16_t e : lane.bandPositions)
        if (start + 8 < e && e < end - 8)
            kept.push_back(uint16_t(e - start));
    lane.bandPositions = std::move(kept);
}

int CMwDetectParam::BandValue(const CMwAnalyse& analysis, const CDibOpen& pixels, int position, bool presenceTest,
                              int height)
{
    const CMwLaneParam& lane = *analysis.current;
    const bool h = analysis.frame.horizontal != 0;
    int32_t buf[17];
    const int c = h ? (BorderYAt(lane, position, true) + BorderYAt(lane, position, false)) / 2
                    : (BorderXAt(lane, position, true) + BorderXAt(lane, position, false)) / 2;
    if (presenceTest) {
        int counting = 0;
        const int t0 = std::max(position - 8, 0);
        // Each of the 17 runs across the band is judged by its samples 0, 8
        // and 15: along a vertical lane, where every run lies inside the
        // image, those three rows are read across the runs instead of each
        // run down its column.
        if (!h && c - 8 >= 0 && c + 8 < pixels.GetWidth() && t0 + 16 <= pixels.GetHeight()) {
            int32_t first[17], middle[17], last[17];
            pixels.GetRow(c - 8, t0, 17, first);
            pixels.GetRow(c - 8, t0 + 8, 17, middle);
            pixels.GetRow(c - 8, t0 + 15, 17, last);
            for (int i = 0; i < 17; ++i)
                if (middle[i] > std::min(first[i], last[i]) + height)
                    ++counting;
        } else {
            for (int a = c - 8; a <= c + 8; ++a) {
                if (h)
                    pixels.GetRow(t0, a, 16, buf);
                else
                    pixels.GetColumn(a, t0, 16, buf);
                if (buf[8] > std::min(buf[0], buf[15]) + height)
                    ++counting;
            }
        }
        if (counting < 10)
            return 0;
    }
    if (h)
        pixels.GetColumn(position, c - 8, 16, buf);
    else
        pixels.GetRow(c - 8, position, 16, buf);
    int64_t sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += buf[i];
    return int(sum / 16);
}

void CMwDetectParam::FilterBandsByContrast(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& rect,
                                           int sensitivity, int height)
{
    CMwLaneParam& lane = *analysis.current;
    const bool h = analysis.frame.horizontal != 0;
    const int origin = h ? rect.left : rect.top;
    const int farEdge = h ? rect.right : rect.bottom;
    const double f = sensitivity < 100 ? sensitivity : 400;
    std::vector<uint16_t> kept;
    for (size_t i = 0; i < lane.bandPositions.size(); ++i) {
        const int g = lane.bandPositions[i] + origin;
        if (g > farEdge)
            continue;
        const int v = BandValue(analysis, pixels, g, true, height);
        const int l = 2 * i < lane.bandLimits.size() ? BandValue(analysis, pixels, lane.bandLimits[2 * i], false, height) : 0;
        const int r = 2 * i + 1 < lane.bandLimits.size() ? BandValue(analysis, pixels, lane.bandLimits[2 * i + 1], false, height) : 0;
        if (2.0 - f / 100.0 < double(v) / double((l + r) / 2 + 1))
            kept.push_back(lane.bandPositions[i]);
    }
    lane.bandPositions = std::move(kept);
}

void CMwDetectParam::SettleBands(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& r) const
{
    CMwLaneParam& lane = *analysis.current;
    const bool h = analysis.frame.horizontal != 0;
    const std::vector<uint16_t> copy = lane.bandPositions;
    lane.bandPositions.clear();
    const int start = h ? r.left : r.top;
    const int centre = h ? r.top + (r.bottom - r.top) / 2 : r.left + (r.right - r.left) / 2;
    const int across0 = h ? r.top : r.left;
    const int acrossN = h ? r.bottom - r.top : r.right - r.left;
    // A row that leaves the image reads as zeros: no band would stay.
    const bool rowInside = across0 >= 0 && int64_t(across0) + acrossN <= (h ? pixels.GetHeight() : pixels.GetWidth());
    std::vector<int32_t> line(rowInside ? size_t(std::max(acrossN, 1)) : size_t(1));
    for (uint16_t q : copy) {
        const int t = start + q;
        int32_t v[16];
        if (h)
            pixels.GetRow(t - 8, centre, 16, v);
        else
            pixels.GetColumn(centre, t - 8, 16, v);
        int idx = 8;
        while (idx > 0 && v[idx - 1] > v[idx])
            --idx;
        while (idx < 15 && v[idx + 1] > v[idx])
            ++idx;
        const int settled = t - 8 + idx - start;
        if (mwParams.filter && (acrossN <= 0 || !rowInside))
            continue;
        if (mwParams.filter && acrossN > 0) {
            if (h)
                pixels.GetColumn(t, across0, acrossN, line.data());
            else
                pixels.GetRow(across0, t, acrossN, line.data());
            const int32_t most = *std::max_element(line.begin(), line.begin() + acrossN);
            int above = 0;
            for (int i = 0; i < acrossN; ++i)
                if (line[size_t(i)] > most / 2)
                    ++above;
            if (!(above > acrossN / 4))
                continue;
        }
        lane.bandPositions.push_back(uint16_t(std::max(settled, 0)));
    }
}

// ---- drivers

namespace {

// The profile rectangle of the current lane: the lane's width (height) over
// the whole image along it, less the last 8 rows (columns).
MwRect MwProfileRect(const CMwAnalyse& analysis, const MwRect& laneRect)
{
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    if (!analysis.frame.horizontal)
        return {laneRect.left, 0, laneRect.right, h - 8};
    return {0, laneRect.top, w - 8, laneRect.bottom};
}

// The steps after the profile's extraction.
void DetectOnProfile(const CMwDetectParam& d, CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& laneRect,
                     const MwRect& profileRect)
{
    CMwLaneParam& lane = *analysis.current;
    int width = CMwDetectParam::SearchWidth(d.mwParams);
    int height = CMwDetectParam::SearchHeight(d.mwParams);
    if (d.mwParams.filter) {
        SmoothProfile(lane.profile, 2);
        height /= 2;
        width += 10;
    }
    CMwDetectParam::FindPeaks(lane, width, d.mwParams.slope, height);
    CMwDetectParam::FilterBandsByContrast(analysis, pixels, profileRect, d.mwParams.sensitivity, height);
    CMwDetectParam::SortBands(lane);
    CMwDetectParam::ClipBandsToLane(analysis, laneRect);
    CMwDetectParam::RefineBands(analysis, width, height);
    CMwDetectParam::SortBands(lane);
    d.SettleBands(analysis, pixels, laneRect);
}

// Told of the copy's rows as they are made: image rows up to last (top
// down), in the copy's bits of the given row stride, width and height.
class CopyRows
{
public:
    virtual ~CopyRows() = default;
    virtual void Made(const uint8_t* bits, size_t stride, int width, int height, int last) = 0;
};

// The copy's rows are made in bands of this many, each told to `rows` (when
// given) while it is still in the cache.
constexpr int kCopyBand = 16;

// A vertical lane's border read at rising rows: where its points rise down
// the lane, the segment of a row is found by going on from the last one
// rather than searched from the first, and gives the same column as
// BorderAt; other lists are searched as BorderAt searches them.
//
// Inside a segment the column a.x + trunc(dx (y - a.y) / dy) is carried from
// row to row in whole numbers (quotient and remainder of |dx| (y - a.y) by
// dy). Where every coordinate lies within +-2^15, the double quotient is
// never nearer an integer than half its last place unless it is one, so its
// truncation is the exact one: the same column.
class BorderWalk
{
public:
    explicit BorderWalk(const std::vector<MwPoint>& points) : m_pts(points)
    {
        for (size_t i = 0; i + 1 < points.size(); ++i)
            m_rising = m_rising && points[i].y <= points[i + 1].y;
        for (const MwPoint& p : points)
            m_small = m_small && std::abs(p.x) < 32768 && std::abs(p.y) < 32768;
    }

    // The border's column at row y, y not below the last call's.
    int At(int y)
    {
        if (!m_rising || m_pts.empty())
            return BorderAt(m_pts, y, true);
        if (y <= m_pts.front().y)
            return m_pts.front().x;
        if (y >= m_pts.back().y)
            return m_pts.back().x;
        while (m_pts[m_i + 1].y < y)
            ++m_i;
        const MwPoint& a = m_pts[m_i];
        const MwPoint& b = m_pts[m_i + 1];
        if (a.y == b.y)
            return a.x;
        if (!m_small)
            return a.x + int(std::trunc(double(b.x - a.x) * (y - a.y) / (b.y - a.y)));
        if (m_segment != m_i || y != m_row + 1) {
            // A new segment (or rows skipped): the quotient afresh.
            m_segment = m_i;
            m_den = b.y - a.y;
            const int dx = std::abs(b.x - a.x);
            m_negative = b.x < a.x;
            m_whole = dx / m_den;
            m_part = dx % m_den;
            const int64_t n = int64_t(dx) * (y - a.y);
            m_quotient = int(n / m_den);
            m_remainder = int(n % m_den);
        } else {
            m_quotient += m_whole;
            m_remainder += m_part;
            if (m_remainder >= m_den) {
                m_remainder -= m_den;
                ++m_quotient;
            }
        }
        m_row = y;
        return m_negative ? a.x - m_quotient : a.x + m_quotient;
    }

private:
    const std::vector<MwPoint>& m_pts;
    size_t m_i = 0;
    bool m_rising = true;
    bool m_small = true;
    // The segment being walked, its last row and column steps.
    size_t m_segment = SIZE_MAX;
    int m_row = 0, m_den = 1, m_whole = 0, m_part = 0, m_quotient = 0, m_remainder = 0;
    bool m_negative = false;
};

// The profiles of several vertical lanes (rows top .. bottom each), as
// ExtractProfileV makes them, read row by row across all of them as the
// detection copy's rows are made: the image passes once through the cache
// instead of once per lane, and the copy's rows are read while they are
// still in it.
class VerticalProfiles
{
public:
    VerticalProfiles(const std::vector<CMwLaneParam*>& lanes, int top, int bottom)
        : m_lanes(lanes), m_next(top), m_bottom(bottom)
    {
        for (CMwLaneParam* lane : lanes) {
            m_first.emplace_back(lane->firstBorder);
            m_second.emplace_back(lane->secondBorder);
        }
    }

    // Rows from the next one up to last (at most the bottom row) of an 8-bit
    // block of the given height (rows bottom-up) and width.
    void Rows8(const uint8_t* bits, size_t stride, int width, int height, int last)
    {
        Begin();
        for (; m_next <= std::min(last, m_bottom); ++m_next) {
            const int y = m_next;
            const uint8_t* row = y >= 0 && y < height ? bits + size_t(height - 1 - y) * stride : nullptr;
            for (size_t l = 0; l < m_lanes.size(); ++l) {
                const int x1 = m_first[l].At(y);
                const int x2 = m_second[l].At(y);
                const int64_t n = x2 < x1 ? 2 : int64_t(x2) - x1 + 1;
                // A run that leaves the image reads as zeros.
                if (!row || x1 < 0 || x1 + n > width) {
                    m_lanes[l]->profile.push_back(0);
                    continue;
                }
                // The samples SampledMean takes: every one of a short run,
                // else every 16th.
                const uint8_t* r = row + x1;
                const int count = int(n), step = count <= 32 ? 1 : 16;
                uint32_t sum = 0;
                int taken = 0;
                for (int i = 0; i < count; i += step, ++taken)
                    sum += r[i];
                m_lanes[l]->profile.push_back(sum / uint32_t(taken));
            }
        }
    }

    // The same through the reader, for copies of any depth.
    void Rows(const CDibOpen& pixels, int last)
    {
        Begin();
        for (; m_next <= std::min(last, m_bottom); ++m_next) {
            const int y = m_next;
            for (size_t l = 0; l < m_lanes.size(); ++l) {
                const int x1 = m_first[l].At(y);
                const int x2 = m_second[l].At(y);
                const int64_t n = x2 < x1 ? 2 : int64_t(x2) - x1 + 1;
                if (x1 < 0 || x1 + n > pixels.GetWidth() || y < 0 || y >= pixels.GetHeight()) {
                    m_lanes[l]->profile.push_back(0);
                    continue;
                }
                if (m_buffer.size() < size_t(n))
                    m_buffer.resize(size_t(n));
                pixels.GetRow(x1, y, int(n), m_buffer.data());
                m_lanes[l]->profile.push_back(SampledMean(m_buffer.data(), int(n)));
            }
        }
    }

private:
    // The lanes' profiles are cleared when the first rows come (a copy that
    // cannot be made leaves them as they were).
    void Begin()
    {
        if (m_begun)
            return;
        m_begun = true;
        for (CMwLaneParam* lane : m_lanes) {
            lane->profile.clear();
            lane->profileOrigin = m_next;
            lane->profile.reserve(size_t(std::max(m_bottom - m_next + 1, 0)));
        }
    }

    const std::vector<CMwLaneParam*>& m_lanes;
    std::vector<BorderWalk> m_first, m_second;
    std::vector<int32_t> m_buffer;
    int m_next, m_bottom;
    bool m_begun = false;
};

// Hands the copy's rows to the profiles as they are made.
class ProfilesOfCopy : public CopyRows
{
public:
    explicit ProfilesOfCopy(VerticalProfiles& profiles) : m_profiles(profiles) {}
    void Made(const uint8_t* bits, size_t stride, int width, int height, int last) override
    {
        m_profiles.Rows8(bits, stride, width, height, last);
    }

private:
    VerticalProfiles& m_profiles;
};

} // namespace

void CMwDetectParam::DetectMwLane(CMwAnalyse& analysis, const CDibOpen& pixels)
{
    const MwRect laneRect = GetLaneRect(analysis);
    const MwRect profileRect = MwProfileRect(analysis, laneRect);
    if (!analysis.frame.horizontal)
        ExtractProfileV(analysis, pixels, profileRect.left, profileRect.top, profileRect.right, profileRect.bottom);
    else
        ExtractProfileH(analysis, pixels, profileRect.left, profileRect.top, profileRect.right, profileRect.bottom);
    DetectOnProfile(*this, analysis, pixels, laneRect, profileRect);
}

namespace {

std::unique_ptr<CDib> MakeDetectionCopy(CDib& image, bool invert, CopyRows* rows)
{
    CDibOpen source(&image, false);
    if (!source.Open())
        return nullptr;
    const int w = source.GetWidth(), h = source.GetHeight();
    const int bits = source.GetBitCount();
    const size_t inStride = (size_t(std::max(w, 0)) * size_t(bits) + 31) / 32 * 4;
    // Detection copies one image again and again: a 16-bit image copied
    // whole at once is spread at the last copy's range while its own range
    // is read in the same pass, and spread again only where the two differ.
    // Otherwise (a copy handed on band by band, or no range to expect) its
    // range is read first.
    thread_local uint16_t lastLow = 0, lastHigh = 0;
    const bool expect = bits == 16 && !rows && lastHigh > lastLow;
    uint16_t low = 0, high = 0;
    if (bits == 16 && !expect)
        WordRangeOfRows(source.GetBits(), inStride, w, h, low, high);
    // Detection reads the copy's samples only: it gets no display image.
    // Grey rows are written whole below (padding included), so they need no
    // clearing first.
    const bool grey = bits == 8 || bits == 16;
    auto copy = std::make_unique<CDib>();
    if (w < 1 || h < 1 || !copy->NewImportImage() ||
        !(grey ? CreateGrey8ForWriting(*copy->GetImportImage(), w, h) : copy->GetImportImage()->Create(8, 0, w, h) != nullptr))
        return nullptr;
    CDibOpen target(copy.get(), false);
    if (!target.Open())
        return nullptr;
    const size_t outStride = (size_t(w) + 3) / 4 * 4;
    const uint8_t* in = source.GetBits();
    uint8_t* out = target.GetBits();
    uint8_t table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = uint8_t(invert ? 255 - v : v);
    std::vector<int32_t> row(grey ? size_t(0) : size_t(w));
    if (expect) {
        for (int m = 0; m < h; ++m)
            std::memset(out + size_t(m) * outStride + size_t(w), 0, outStride - size_t(w));
        SpreadWordRowsMeasured(in, inStride, out, outStride, w, h, lastLow, lastHigh, invert, low, high);
        if (low == lastLow && high == lastHigh)
            return copy;
        if (high <= low)
            for (int m = 0; m < h; ++m)
                std::memset(out + size_t(m) * outStride, table[0], size_t(w));
        else
            SpreadWordRows(in, inStride, out, outStride, w, h, low, high, invert);
        lastLow = low;
        lastHigh = high;
        return copy;
    }
    if (bits == 16) {
        lastLow = low;
        lastHigh = high;
    }
    // Image rows y0 .. y1 are the block's rows h - 1 - y1 .. h - 1 - y0 (rows
    // lie bottom-up in both blocks).
    for (int y0 = 0; y0 < h; y0 += kCopyBand) {
        const int y1 = std::min(y0 + kCopyBand, h) - 1;
        const int m0 = h - 1 - y1, count = y1 - y0 + 1;
        if (grey) {
            for (int m = m0; m < m0 + count; ++m)
                std::memset(out + size_t(m) * outStride + size_t(w), 0, outStride - size_t(w));
            if (bits == 8) {
                for (int m = m0; m < m0 + count; ++m) {
                    const uint8_t* r = in + size_t(m) * inStride;
                    uint8_t* o = out + size_t(m) * outStride;
                    for (int x = 0; x < w; ++x)
                        o[x] = table[r[x]];
                }
            } else if (high <= low) {
                // One level (or none): every sample is the range's bottom.
                for (int m = m0; m < m0 + count; ++m)
                    std::memset(out + size_t(m) * outStride, table[0], size_t(w));
            } else {
                // Every sample spread as (v - lo) x 255 / (hi - lo); the
                // samples' significant shift does not change a linear spread
                // between the extremes.
                SpreadWordRows(in + size_t(m0) * inStride, inStride, out + size_t(m0) * outStride, outStride, w,
                               count, low, high, invert);
            }
        } else {
            // Colour: the mean of the three channels.
            for (int y = y0; y <= y1; ++y) {
                source.GetRow(0, y, w, row.data());
                for (int x = 0; x < w; ++x) {
                    const int32_t v = row[size_t(x)];
                    const int g = ((v & 0xFF) + ((v >> 8) & 0xFF) + ((v >> 16) & 0xFF)) / 3;
                    row[size_t(x)] = invert ? 255 - g : g;
                }
                target.PutRow(0, y, w, row.data());
            }
        }
        if (rows)
            rows->Made(out, outStride, w, h, y1);
    }
    return copy;
}

} // namespace

// Inverted when asked so that bands are brighter than the background; the
// thresholds are grey levels of this copy.
std::unique_ptr<CDib> DetectionCopy(CDib& image, bool invert)
{
    return MakeDetectionCopy(image, invert, nullptr);
}

void CMwDetectParam::DetectMwLanes(CDib& image, CMwAnalyse& analysis, bool force)
{
    if (analysis.frame.horizontal) {
        auto copy = DetectionCopy(image, analysis.IsLightBackground());
        if (!copy)
            return;
        CDibOpen pixels(copy.get(), false);
        if (!pixels.Open())
            return;
        for (auto& lane : analysis.lanes) {
            analysis.current = lane.get();
            if (force || lane->bandPositions.empty())
                DetectMwLane(analysis, pixels);
            lane->bandEditLog.clear();
        }
        pixels.Close();
        return;
    }
    // Vertical lanes: every profile first, in one pass over the rows (each
    // lane's profile spans the same rows) while the copy is made, then each
    // lane's search.
    std::vector<CMwLaneParam*> detected;
    for (auto& lane : analysis.lanes)
        if (force || lane->bandPositions.empty())
            detected.push_back(lane.get());
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    VerticalProfiles profiles(detected, 0, h - 8);
    ProfilesOfCopy rows(profiles);
    auto copy = MakeDetectionCopy(image, analysis.IsLightBackground(), &rows);
    if (!copy)
        return;
    CDibOpen pixels(copy.get(), false);
    if (!pixels.Open())
        return;
    // Rows below the copy's (an analysis of another size) read as zeros.
    profiles.Rows(pixels, h - 8);
    for (auto& lane : analysis.lanes) {
        analysis.current = lane.get();
        if (force || lane->bandPositions.empty()) {
            const MwRect laneRect = GetLaneRect(analysis);
            DetectOnProfile(*this, analysis, pixels, laneRect, MwProfileRect(analysis, laneRect));
        }
        lane->bandEditLog.clear();
    }
    pixels.Close();
}

CMwDetectParam::LaneSearch CMwDetectParam::FindLanes(CDib& image, CMwAnalyse& analysis) const
{
    LaneSearch found;
    // Gaps between lanes and the margins are the bright parts of this copy.
    auto copy = DetectionCopy(image, !analysis.IsLightBackground());
    if (!copy)
        return found;
    CDibOpen pixels(copy.get(), false);
    if (!pixels.Open())
        return found;
    const int width = int(pixels.GetWidth()), height = int(pixels.GetHeight());
    MwRect f = analysis.frame.rect;
    f.left = std::clamp(f.left, 0, width);
    f.right = std::clamp(f.right, 0, width);
    f.top = std::clamp(f.top, 0, height);
    f.bottom = std::clamp(f.bottom, 0, height);
    const bool h = analysis.frame.horizontal != 0;
    const int along0 = h ? f.left : f.top, along1 = h ? f.right : f.bottom;
    const int across0 = h ? f.top : f.left, E = h ? f.Height() : f.Width();
    const int S = (along1 - along0) / 32;
    found.opened = true;
    if (S <= 0 || E < 3)
        return found;
    // The cross profile: at each place across the lanes, the darkest of the
    // means of 32-pixel strips along them. A gap stays bright in every
    // strip; a lane is dark in the strips that cross its bands, whichever
    // those are (a mean over the whole length would fade sparse bands).
    std::vector<int> cross(static_cast<size_t>(E), std::numeric_limits<int>::max());
    std::vector<int32_t> run(32);
    for (int k = 0; k < S; ++k)
        for (int i = 0; i < E; ++i) {
            const int at = along0 + 32 * k;
            if (h)
                pixels.GetRow(at, across0 + i, 32, run.data());
            else
                pixels.GetColumn(across0 + i, at, 32, run.data());
            int64_t sum = 0;
            for (int32_t v : run)
                sum += v;
            cross[size_t(i)] = std::min(cross[size_t(i)], int(sum / 32));
        }
    pixels.Close();
    // Depth below the local background: the brightest value within a
    // quarter of the frame, so that a background sloping across the gel
    // counts no lane. A place belongs to a lane when it lies deeper than a
    // quarter of the deepest lane and than the detection's height.
    const int reach = std::max(8, E / 4);
    std::vector<int> depth(static_cast<size_t>(E));
    int deepest = 0;
    for (int i = 0; i < E; ++i) {
        int top = 0;
        for (int j = std::max(0, i - reach); j <= std::min(E - 1, i + reach); ++j)
            top = std::max(top, cross[size_t(j)]);
        depth[size_t(i)] = top - cross[size_t(i)];
        deepest = std::max(deepest, depth[size_t(i)]);
    }
    const int threshold = std::max(deepest / 4, SearchHeight(mwParams));
    if (deepest <= threshold)
        return found;
    // Runs of lane places; a break of one place does not split a lane and a
    // run of fewer than three places is no lane.
    std::vector<std::pair<int, int>> lanes;   // [begin, end) across the frame
    for (int i = 0; i < E;) {
        if (depth[size_t(i)] <= threshold) {
            ++i;
            continue;
        }
        int j = i;
        while (j < E && depth[size_t(j)] > threshold)
            ++j;
        if (!lanes.empty() && i - lanes.back().second <= 1)
            lanes.back().second = j;
        else
            lanes.push_back({i, j});
        i = j;
    }
    std::erase_if(lanes, [](const std::pair<int, int>& r) { return r.second - r.first < 3; });
    if (lanes.empty())
        return found;
    found.count = int(lanes.size());
    found.first = across0 + lanes.front().first;
    found.last = across0 + lanes.back().second;
    int gaps = 0;
    for (size_t i = 1; i < lanes.size(); ++i)
        gaps += lanes[i].first - lanes[i - 1].second;
    found.gap = lanes.size() > 1 ? int(std::lround(double(gaps) / double(lanes.size() - 1))) : 0;
    return found;
}

int CMwDetectParam::EstimateLaneCount(CDib& image, CMwAnalyse& analysis)
{
    if (analysis.lanes.empty())
        return 1;
    const LaneSearch found = FindLanes(image, analysis);
    return found.opened ? found.count : 1;
}


namespace {

// One spot over the lane: separations m and length - m around its middle.
void SingleSpot(CMwLaneParam& lane, int length, int m)
{
    lane.bandPositions.clear();
    lane.spotLimits.clear();
    lane.spotFlags.clear();
    lane.spotLimits.push_back(uint16_t(std::max(m, 0)));
    lane.bandPositions.push_back(uint16_t(std::max(length / 2, 0)));
    lane.spotLimits.push_back(uint16_t(std::max(length - m, 0)));
    lane.spotFlags.push_back(1);
}

} // namespace

void CMwDetectParam::ComputeOdLaneProfile(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& rect)
{
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    if (rect.Width() > rect.Height())
        ExtractProfileH(analysis, pixels, 0, rect.top, w - 8, rect.bottom);
    else
        ExtractProfileV(analysis, pixels, rect.left, 0, rect.right, h - 8);
    if (odParams.filter)
        SmoothProfile(analysis.current->profile, 2);
}

void CMwDetectParam::DetectOdLane(CMwAnalyse& analysis, const CDibOpen& pixels, const MwRect& rect, bool freeForm)
{
    CMwLaneParam& lane = *analysis.current;
    const bool horizontal = rect.Width() > rect.Height();
    const int length = horizontal ? rect.Width() : rect.Height();
    if (freeForm) {
        const int m = rect.Width() < 32 || rect.Height() < 32 ? 0 : 8;
        SingleSpot(lane, length, m);
        ComputeOdLaneProfile(analysis, pixels, rect);
        return;
    }
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    MwRect profileRect;
    if (horizontal) {
        profileRect = {0, rect.top, w - 8, std::min(rect.bottom, h - 8)};
        ExtractProfileH(analysis, pixels, profileRect.left, profileRect.top, profileRect.right, profileRect.bottom);
    } else {
        profileRect = {rect.left, 0, std::min(rect.right, w - 8), h - 8};
        ExtractProfileV(analysis, pixels, profileRect.left, profileRect.top, profileRect.right, profileRect.bottom);
    }
    if (odParams.filter)
        SmoothProfile(lane.profile, 2);
    const int width = SearchWidth(odParams), height = SearchHeight(odParams);
    FindPeaks(lane, width, odParams.slope, height);
    FilterBandsByContrast(analysis, pixels, profileRect, odParams.sensitivity, height);
    SortBands(lane);
    ClipBandsToLane(analysis, rect);
    RefineBands(analysis, width, height);
    SortBands(lane);
    SettleBands(analysis, pixels, rect);
    ComputeOdLaneProfile(analysis, pixels, rect);
    if (lane.bandPositions.empty())
        SingleSpot(lane, length, 8);
}

void CMwDetectParam::DetectOdLanes(CDib& image, CMwAnalyse& analysis, const std::vector<MwRect>& rects,
                                   bool allLanes, bool freeForm)
{
    if (odParams.sensitivity == 100)
        odParams.sensitivity = 96;
    auto copy = DetectionCopy(image, analysis.IsLightBackground());
    if (!copy)
        return;
    CDibOpen pixels(copy.get(), false);
    if (!pixels.Open())
        return;
    CMwLaneParam* const keep = analysis.current;
    if (!allLanes) {
        for (size_t i = 0; i < analysis.lanes.size() && i < rects.size(); ++i) {
            analysis.current = analysis.lanes[i].get();
            DetectOdLane(analysis, pixels, rects[i], freeForm);
        }
    } else if (keep) {
        for (size_t i = 0; i < analysis.lanes.size() && i < rects.size(); ++i)
            if (analysis.lanes[i].get() == keep)
                DetectOdLane(analysis, pixels, rects[i], freeForm);
    }
    analysis.current = keep;
    pixels.Close();
}

} // namespace lanix
