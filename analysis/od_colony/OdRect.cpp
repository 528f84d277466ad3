#include "analysis/od_colony/OdRect.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/RollingBall.h"
#include "analysis/od_colony/SpotSeparation.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "platform/core/Archive.h"

#include <algorithm>
#include <memory>
#include <vector>
#include <stdexcept>

namespace lanix {

IMPLEMENT_DYNCREATE(CKDAutoDoRectTracker, CKDRectTracker)

// ---------------------------------------------------------------- grid tracker

void CKDAutoDoRectTracker::Serialize(CArchive& ar)
{
    CKDRectTracker::Serialize(ar);
    if (ar.IsStoring()) {
        ar << int16_t(rows) << int16_t(columns) << int16_t(firstSize) << int16_t(secondSize) << int16_t(autoOD);
        return;
    }
    int16_t r, c, s1, s2, kind;
    ar >> r >> c >> s1 >> s2 >> kind;
    rows = r;
    columns = c;
    firstSize = s1 == 0 ? 1 : s1;
    secondSize = firstSize >= s2 ? firstSize + 1 : s2;
    autoOD = uint8_t(kind);
}

bool CKDAutoDoRectTracker::CanSetCounts(int r, int c) const
{
    if (r <= 0 || c <= 0)
        return false;
    const int W = m_rect.Width(), H = m_rect.Height();
    if (autoOD) {
        const int h = std::max(H / r - 2, 1);
        const int w = std::max(W / c - 2, 1);
        return std::max(h, w) > 3;
    }
    const int h = H / (2 * r), w = W / (2 * c);
    if (h <= 0 || w <= 0)
        return false;
    return std::min(h, w) > 3;
}

bool CKDAutoDoRectTracker::CanSetSizes(int s2, int s1) const
{
    const int W = m_rect.Width(), H = m_rect.Height();
    if (autoOD) {
        const int cw = columns > 0 ? W / columns : 0;
        const int rh = rows > 0 ? H / rows : 0;
        return s2 <= std::max(cw - 2, 1) && s1 <= std::max(rh - 2, 1);
    }
    if (rows <= 0 || columns <= 0)
        return false;
    return s2 <= W / (2 * columns) && s1 <= H / (2 * rows);
}

void CKDAutoDoRectTracker::SetRowCount(int n)
{
    if (n < rows || CanSetCounts(n, columns))
        rows = n;
}

void CKDAutoDoRectTracker::SetColumnCount(int n)
{
    if (n < columns || CanSetCounts(rows, n))
        columns = n;
}

void CKDAutoDoRectTracker::SetInnerSize(int v)
{
    if (v < firstSize || CanSetSizes(secondSize, v))
        firstSize = v;
}

void CKDAutoDoRectTracker::SetOuterSize(int v)
{
    if (v < secondSize || CanSetSizes(v, firstSize))
        secondSize = v;
}

void CKDAutoDoRectTracker::RebuildGrid()
{
    const int L = m_rect.left, T = m_rect.top, R = m_rect.right, B = m_rect.bottom;
    const int W = R - L, H = B - T;
    const int cw = columns > 0 ? W / columns : 0;
    const int rh = rows > 0 ? H / rows : 0;
    rowPositions.clear();
    columnPositions.clear();
    if (autoOD) {
        const int lc = std::max(cw - 2, 1), lr = std::max(rh - 2, 1);
        sizeLimit = std::max(lc, lr);
        if (lc < secondSize) {
            secondSize = lc;
            if (lr < firstSize)
                firstSize = lr;
        }
        for (int i = 0; i < rows; ++i) {
            rowPositions.push_back(uint16_t(i == 0 ? T : T + rh * i + secondSize));
            rowPositions.push_back(uint16_t(i == rows - 1 ? B : T + rh * (i + 1) - secondSize));
        }
        for (int j = 0; j < columns; ++j) {
            columnPositions.push_back(uint16_t(j == 0 ? L : L + cw * j + firstSize));
            columnPositions.push_back(uint16_t(j == columns - 1 ? R : L + cw * (j + 1) - firstSize));
        }
        return;
    }
    for (int i = 0; i < rows; ++i)
        rowPositions.push_back(uint16_t(T + rh / 2 + 1 + rh * i));
    for (int j = 0; j < columns; ++j)
        columnPositions.push_back(uint16_t(L + cw / 2 + 1 + cw * j));
    const int a = columns > 0 ? W / (2 * columns) : 0;
    const int b = rows > 0 ? H / (2 * rows) : 0;
    sizeLimit = std::max(std::min(a, b), 1);
    if (sizeLimit < secondSize) {
        secondSize = sizeLimit;
        if (sizeLimit < firstSize)
            firstSize = sizeLimit;
    }
}

void CKDAutoDoRectTracker::ShiftGrid(int dx, int dy)
{
    for (uint16_t& v : rowPositions)
        v = uint16_t(v + dy);
    for (uint16_t& v : columnPositions)
        v = uint16_t(v + dx);
}

// ---------------------------------------------------------------- lane shapes

namespace {

bool IsEmpty(const MwRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

// A rectangle lane from the analysis' lane frame and its slant.
void RectBorders(const CKDMwRectTracker& t, CMwLaneParam& lane)
{
    const MwRect& r = t.rect;
    if (t.horizontal) {
        lane.firstBorder = {{r.left, r.top}, {r.right, r.top + t.slantY}};
        lane.secondBorder = {{r.left, r.bottom}, {r.right, r.bottom + t.slantY}};
    } else {
        lane.firstBorder = {{r.left, r.top}, {r.left + t.slantX, r.bottom}};
        lane.secondBorder = {{r.right, r.top}, {r.right + t.slantX, r.bottom}};
    }
}

void AppendLane(CMwAnalyse& analysis, std::unique_ptr<CMwLaneParam> lane)
{
    analysis.current = lane.get();
    analysis.lanes.push_back(std::move(lane));
}

// The next spot of a grid lane: starts one position later when it would
// start where the previous one ended; at least one position long.
void AppendSpot(CMwLaneParam& lane, int start, int end, int& previousEnd)
{
    if (start == previousEnd)
        ++start;
    start = std::max(start, 0);
    end = std::max(end, start + 1);
    lane.spotLimits.push_back(uint16_t(start));
    lane.spotLimits.push_back(uint16_t(end));
    lane.spotFlags.push_back(1);
    previousEnd = end;
}

} // namespace

void COdRectParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(2) << currentLane;
        SerializeIntArray(ar, selectedLanes);
        ar << gridOrientation << gridBuilt;
        grid.Serialize(ar);
        SerializeWordArray(ar, grid.columnPositions);
        SerializeWordArray(ar, grid.rowPositions);
        return;
    }
    int32_t version;
    ar >> version >> currentLane;
    SerializeIntArray(ar, selectedLanes);
    ar >> gridOrientation >> gridBuilt;
    grid.Serialize(ar);
    if (version >= 2) {
        SerializeWordArray(ar, grid.columnPositions);
        SerializeWordArray(ar, grid.rowPositions);
    } else {
        grid.RebuildGrid();
    }
    grid.lettersOnRows = gridOrientation;
    freeFormPoints.clear();
}

MwRect COdRectParam::GetBorderBox(const CMwLaneParam& lane)
{
    const auto& a = lane.firstBorder;
    const auto& b = lane.secondBorder;
    if (a.empty())
        return {};
    if (b.size() < a.size())
        throw std::invalid_argument("lane borders of unequal length");
    MwRect box{a[0].x, a[0].y, a[0].x, a[0].y};
    for (size_t i = 0; i < a.size(); ++i)
        for (const MwPoint& p : {a[i], b[i]}) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
    if (box.left < 0)
        return {};
    return box;
}

MwRect COdRectParam::GetLaneRect(CMwAnalyse& analysis, int n) const
{
    if (n == 0 || !analysis.SelectLane(n))
        return {};
    return GetBorderBox(*analysis.current);
}

int COdRectParam::HitTest(CMwAnalyse& analysis, MwPoint p) const
{
    for (int n = int(analysis.lanes.size()); n >= 1; --n) {
        const MwRect b = GetBorderBox(*analysis.Lane(n));
        if (p.x >= b.left - 3 && p.x < b.right + 3 && p.y >= b.top - 3 && p.y < b.bottom + 3)
            return n;
    }
    return 0;
}

void COdRectParam::SetOrientation(CMwAnalyse& analysis, int mode, const MwRect& box) const
{
    if (mode == Grid)
        analysis.frame.horizontal = gridOrientation ? 1 : 0;
    else
        analysis.frame.horizontal = box.Width() > box.Height() ? 1 : 0;
}

bool COdRectParam::SelectRect(CMwAnalyse& analysis, int mode)
{
    const MwRect box = GetLaneRect(analysis, currentLane);
    if (IsEmpty(box))
        return false;
    // The frame shows the lane as it is stored: choosing a lane changes nothing.
    analysis.frame.rect = box;
    SetOrientation(analysis, mode, box);
    return true;
}

bool COdRectParam::SelectAt(CMwAnalyse& analysis, int mode, MwPoint point)
{
    const int n = HitTest(analysis, point);
    if (n == 0)
        return false;
    currentLane = n;
    return SelectRect(analysis, mode);
}

void COdRectParam::UpdateLaneFromTracker(CMwAnalyse& analysis, int mode)
{
    if (currentLane == 0 || !analysis.SelectLane(currentLane))
        return;
    CMwLaneParam& lane = *analysis.current;
    const MwRect tracker = analysis.frame.rect;
    SetOrientation(analysis, mode, tracker);
    if (mode == Rectangles) {
        RectBorders(analysis.frame, lane);
        return;
    }
    const MwRect box = GetBorderBox(lane);
    const int dx = tracker.left - box.left, dy = tracker.top - box.top;
    for (auto* border : {&lane.firstBorder, &lane.secondBorder})
        for (MwPoint& p : *border) {
            p.x += dx;
            p.y += dy;
        }
}

MwRect COdRectParam::GetAllLanesRect(CMwAnalyse& analysis, int mode) const
{
    if (mode == Grid) {
        const CRect& r = grid.GetRect();
        return {r.left, r.top, r.right + grid.GetOffsetX(), r.bottom + grid.GetOffsetY()};
    }
    if (analysis.lanes.empty())
        return {};
    MwRect all = GetBorderBox(*analysis.lanes.front());
    for (const auto& lane : analysis.lanes) {
        const MwRect b = GetBorderBox(*lane);
        all.left = std::min(all.left, b.left);
        all.top = std::min(all.top, b.top);
        all.right = std::max(all.right, b.right);
        all.bottom = std::max(all.bottom, b.bottom);
    }
    return all;
}

bool COdRectParam::CloseFreeForm(CMwAnalyse& analysis, int mode)
{
    if (freeFormPoints.size() < 3)
        return false;
    std::vector<MwPoint> p = freeFormPoints;
    if (p.size() % 2)
        p.push_back({p.back().x + 1, p.back().y + 1});
    const size_t half = p.size() / 2;
    auto lane = std::make_unique<CMwLaneParam>();
    lane->firstBorder.assign(p.begin(), p.begin() + std::ptrdiff_t(half));
    lane->secondBorder.assign(p.rbegin(), p.rbegin() + std::ptrdiff_t(half));
    AppendLane(analysis, std::move(lane));
    freeFormPoints.clear();
    currentLane = int32_t(analysis.lanes.size());
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    analysis.frame.SetBounds(w, h);
    analysis.frame.laneCount = 1;
    analysis.frame.slantX = analysis.frame.slantY = 0;
    SelectRect(analysis, mode);
    return true;
}

void COdRectParam::DeleteLane(CMwAnalyse& analysis, int mode, int n)
{
    CMwLaneParam* lane = analysis.Lane(n);
    if (!lane)
        return;
    if (analysis.current == lane)
        analysis.current = nullptr;
    analysis.lanes.erase(analysis.lanes.begin() + (n - 1));
    // Every per-lane record of the analysis loses the deleted lane's entries;
    // the entries of the lanes after it follow their lanes' new numbers.
    const int count = int(analysis.lanes.size());
    analysis.background.LaneDeleted(n, count);
    analysis.separation.LaneDeleted(n, count);
    analysis.reference.LaneDeleted(n);
    analysis.calibration.LaneDeleted(n);
    if (count < currentLane)
        currentLane = std::max(count - 1, 0);
    SelectRect(analysis, mode);
}

void COdRectParam::CopyLane(CMwAnalyse& analysis, int mode, int n)
{
    const CMwLaneParam* source = analysis.Lane(n);
    if (!source)
        return;
    const int32_t saved = currentLane;
    if (mode == Rectangles) {
        CKDMwRectTracker& t = analysis.frame;
        MwRect r = t.rect;
        if (t.horizontal) {
            r.top += 10;
            r.bottom += 10;
        } else {
            r.left += 10;
            r.right += 10;
        }
        t.SetRect(r);
        AddTrackerLane(analysis, mode);
    } else {
        auto lane = std::make_unique<CMwLaneParam>();
        lane->firstBorder = source->firstBorder;
        lane->secondBorder = source->secondBorder;
        AppendLane(analysis, std::move(lane));
    }
    currentLane = saved;
    SelectRect(analysis, mode);
}

void COdRectParam::AddDefaultLane(CMwAnalyse& analysis, int mode)
{
    int w = 0, h = 0;
    analysis.GetImageSize(w, h);
    CKDMwRectTracker& t = analysis.frame;
    t.SetBounds(w, h);
    const int k = currentLane;
    t.SetRect({10 * k + 10, 10 * k + 10, 10 * k + 40, 10 * k + 10 + std::min(h, 200)});
    t.laneCount = 1;
    t.horizontal = mode == Grid ? (gridOrientation ? 1 : 0) : 0;
    t.slantX = t.slantY = 0;
    AddTrackerLane(analysis, mode);
}

void COdRectParam::AddTrackerLane(CMwAnalyse& analysis, int)
{
    auto lane = std::make_unique<CMwLaneParam>();
    RectBorders(analysis.frame, *lane);
    AppendLane(analysis, std::move(lane));
    currentLane = int32_t(analysis.lanes.size());
}

void COdRectParam::BuildGridLanes(CMwAnalyse& analysis, CDib* image, bool force)
{
    if (gridBuilt && !force)
        return;
    analysis.DeleteAllLanes();
    const int32_t saved = currentLane ? currentLane : 1;

    const CRect& rc = grid.GetRect();
    const int L = rc.left, T = rc.top, R = rc.right, B = rc.bottom;
    const int dx = grid.GetOffsetX(), dy = grid.GetOffsetY();
    const int w = grid.firstSize;
    const bool horizontal = gridOrientation != 0;
    std::unique_ptr<CDib> inverted;
    CDib* source = image;
    if (source && analysis.IsLightBackground()) {
        inverted = std::make_unique<CDib>();
        inverted->CopyFrom(*image);
        source = InvertSamples(inverted.get()) ? inverted.get() : nullptr;
    }
    std::unique_ptr<CDibOpen> pixels;
    if (source) {
        pixels = std::make_unique<CDibOpen>(source, false);
        if (!pixels->Open())
            pixels.reset();
    }
    if (pixels && R > L && B > T) {
        const auto& rows = grid.rowPositions;
        const auto& cols = grid.columnPositions;
        const bool farEdgeInside = horizontal ? B < pixels->GetHeight() : R < pixels->GetWidth();
        analysis.frame.horizontal = horizontal ? 1 : 0;
        auto finish = [&](std::unique_ptr<CMwLaneParam> lane) {
            AppendLane(analysis, std::move(lane));
            if (farEdgeInside) {
                const MwRect box = GetBorderBox(*analysis.current);
                if (horizontal)
                    CMwDetectParam::ExtractProfileH(analysis, *pixels, box.left, box.top, box.right, box.bottom);
                else
                    CMwDetectParam::ExtractProfileV(analysis, *pixels, box.left, box.top, box.right, box.bottom);
            }
        };
        if (grid.autoOD) {
            const auto& lanePos = horizontal ? rows : cols;
            const auto& spotPos = horizontal ? cols : rows;
            for (size_t k = 0; k + 1 < lanePos.size(); k += 2) {
                const int s = lanePos[k], e = lanePos[k + 1];
                auto lane = std::make_unique<CMwLaneParam>();
                int a, b, m;
                if (horizontal) {
                    a = (s - T) * dx / (B - T);
                    b = (e - T) * dx / (B - T);
                    lane->firstBorder = {{L + a, s}, {R + a, s + dy}};
                    lane->secondBorder = {{L + b, e}, {R + b, e + dy}};
                    m = L + (a + b) / 2;
                } else {
                    a = (s - L) * dy / (R - L);
                    b = (e - L) * dy / (R - L);
                    lane->firstBorder = {{s, T + a}, {s + dx, B + a}};
                    lane->secondBorder = {{e, T + b}, {e + dx, B + b}};
                    m = T + (a + b) / 2;
                }
                int previousEnd = -1;
                for (size_t j = 0; j + 1 < spotPos.size(); j += 2)
                    AppendSpot(*lane, spotPos[j] - m, spotPos[j + 1] - m, previousEnd);
                finish(std::move(lane));
            }
        } else if (!rows.empty() && !cols.empty()) {
            const auto& lanePos = horizontal ? rows : cols;
            const auto& spotPos = horizontal ? cols : rows;
            for (uint16_t centre : lanePos) {
                const int c = centre;
                auto lane = std::make_unique<CMwLaneParam>();
                int origin;
                if (horizontal) {
                    const int a = (c - rows.front()) * dx / (B - T);
                    const int g = dy * (cols.back() - cols.front()) / (R - L);
                    lane->firstBorder = {{a + L, c - w}, {a + R, c - w + g}};
                    lane->secondBorder = {{a + L, c + w}, {a + R, c + w + g}};
                    origin = L;
                } else {
                    const int a = (c - cols.front()) * dy / (R - L);
                    const int g = dx * (rows.back() - rows.front()) / (B - T);
                    lane->firstBorder = {{c - w, a + T}, {c - w + g, a + B}};
                    lane->secondBorder = {{c + w, a + T}, {c + w + g, a + B}};
                    origin = T;
                }
                int previousEnd = -1;
                for (uint16_t p : spotPos)
                    AppendSpot(*lane, p - origin - w, p - origin + w, previousEnd);
                finish(std::move(lane));
            }
        }
        pixels.reset();
        if (image) {
            // Each lane's spots are measured inside its own box, peaks taken
            // from the spot limits.
            for (size_t n = 0; n < analysis.lanes.size(); ++n) {
                analysis.current = analysis.lanes[n].get();
                analysis.frame.rect = GetBorderBox(*analysis.current);
                RecomputePeaks(analysis, true);
                SeparateLanes(analysis.separation, *image, analysis, false);
            }
        }
        gridBuilt = 1;
    }
    pixels.reset();
    inverted.reset();
    currentLane = saved;
    SelectRect(analysis, Grid);
}

} // namespace lanix
