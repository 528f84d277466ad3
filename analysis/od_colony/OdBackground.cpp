/*
 * Takes the background of each lane away from the image by lowering the lane's pixels to a
 * baseline. SubtractBackground and SubtractBackgroundRects differ only in the callback that gives
 * a lane's area; SubtractLanes does the shared loop and, for light backgrounds, the inversion
 * around it. For each lane SubtractLaneBaseline spreads the valley points into one value per
 * position with BuildBaseline, takes the lane's shape from LaneMask and rewrites the area row by
 * row. LaneProfileFloor goes the other way and derives such points from the pixels. The lane at
 * work is shared through analysis.current and noise.currentLane, both set before the callback
 * runs.
 */
#include "analysis/od_colony/OdBackground.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "analysis/mw/MwLane.h"
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/RollingBall.h"

#include "acquisition/image/Dib.h"
#include "acquisition/image/DibOpen.h"
#include "acquisition/image/IntBuffer.h"
#include "platform/gdi/Region.h"

#include <algorithm>

namespace lanix {

std::vector<MwPoint> LaneProfileFloor(const CDibOpen& image, const MwRect& area, bool alongY)
{
    // The area is clipped to the image first, and start below uses the clipped edge, so the
    // returned positions stay image coordinates.
    const int left = std::max(area.left, 0), top = std::max(area.top, 0);
    const int right = std::min<int>(area.right, image.GetWidth()), bottom = std::min<int>(area.bottom, image.GetHeight());
    const int w = right - left, h = bottom - top;
    if (!image.IsOpen() || w <= 0 || h <= 0)
        return {};
    // 64-bit sums, because a long row or column of high grey levels could overflow 32 bits.
    std::vector<int64_t> sums(size_t(alongY ? h : w), 0);
    std::vector<int32_t> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        image.GetRow(left, top + y, w, row.data());
        for (int x = 0; x < w; ++x)
            sums[size_t(alongY ? y : x)] += row[size_t(x)];
    }
    const int64_t across = alongY ? w : h;
    const int start = alongY ? top : left;
    // Lower hull, in position order: a point stays while the turn is to the left.
    std::vector<MwPoint> floor;
    for (size_t i = 0; i < sums.size(); ++i) {
        const MwPoint p{start + int32_t(i), int32_t(sums[i] / across)};
        while (floor.size() >= 2) {
            const MwPoint& a = floor[floor.size() - 2];
            const MwPoint& b = floor.back();
            // Positive when p lies above the line from a through b, so b stays. For (0,10),
            // (1,12), (2,10) it is 1*0 - 2*2 = -4 and the peak at 1 is dropped. Zero drops b too,
            // so points on a straight line leave only its ends.
            const int64_t cross = int64_t(b.x - a.x) * (p.y - a.y) - int64_t(b.y - a.y) * (p.x - a.x);
            if (cross > 0)
                break;
            floor.pop_back();
        }
        floor.push_back(p);
    }
    return floor;
}

void BuildBaseline(const CNoiseValley& valley, int offset, int n, int32_t* out)
{
    const auto& p = valley.points;
    int i = 0;
    for (size_t j = 0; j + 1 < p.size(); ++j) {
        const int32_t x0 = std::max(p[j].x - offset, 0), y0 = p[j].y;
        const int32_t x1 = std::max(p[j + 1].x - offset, 0), y1 = p[j + 1].y;
        // i runs on across segments, so a shared end point is filled once, by the earlier segment.
        // With offset 10, points (10,100) and (14,108) give 100, 102, 104, 106, 108. Two points
        // held at the same position would divide by zero, hence the separate case.
        for (; i <= x1 && i < n; ++i)
            out[i] = x0 == x1 ? y0 : int32_t(y0 + int64_t(y1 - y0) * (i - x0) / (x1 - x0));
    }
    for (; i < n; ++i)
        out[i] = i > 0 ? out[i - 1] : 0;
}

std::vector<uint8_t> LaneMask(const CMwLaneParam& lane, const MwRect& area, int w, int h)
{
    std::vector<uint8_t> mask(size_t(std::max(w, 0)) * size_t(std::max(h, 0)), 0);
    std::vector<POINT> polygon;
    for (const MwPoint& p : lane.firstBorder)
        polygon.push_back({std::max(p.x - area.left, 0), std::max(p.y - area.top, 0)});
    // Walking the second border backwards closes the ring; in forward order the two borders would
    // cross over.
    for (auto it = lane.secondBorder.rbegin(); it != lane.secondBorder.rend(); ++it)
        polygon.push_back({std::max(it->x - area.left, 0), std::max(it->y - area.top, 0)});
    if (polygon.empty() || mask.empty())
        return mask;
    auto mark = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < w && y < h)
            mask[size_t(y) * size_t(w) + size_t(x)] = 1;
    };
    // The outline is drawn on its own because a GDI region leaves out the pixels on its right and
    // bottom edges. The modulo joins the last point to the first.
    for (size_t k = 0; k < polygon.size(); ++k) {
        const POINT& a = polygon[k];
        const POINT& b = polygon[(k + 1) % polygon.size()];
        ForEachLinePoint(int(a.x), int(a.y), int(b.x), int(b.y), mark);
    }
    CRgn region;
    if (polygon.size() >= 3 && region.CreatePolygonRgn(polygon.data(), int(polygon.size()), WINDING)) {
        for (const CRect& r : region.GetRects())
            for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, h); ++y)
                for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, w); ++x)
                    mask[size_t(y) * size_t(w) + size_t(x)] = 1;
    }
    return mask;
}

void SubtractLaneBaseline(CDibOpen& pixels, const CMwLaneParam& lane, CNoiseValley& valley, const MwRect& area,
                          bool horizontalLanes)
{
    // Both edges of the area count as part of it here: left 0 and right 9 make 10 columns.
    const int w = area.right - area.left + 1, h = area.bottom - area.top + 1;
    if (w < 1 || h < 1 || valley.points.size() < 2)
        return;
    std::vector<int32_t> baseline(size_t(horizontalLanes ? w : h));
    BuildBaseline(valley, horizontalLanes ? area.left : area.top, int(baseline.size()), baseline.data());

    if (lane.firstBorder.empty() && lane.secondBorder.empty())
        return;
    const std::vector<uint8_t> mask = LaneMask(lane, area, w, h);
    std::vector<int32_t> row(static_cast<size_t>(w));
    for (int i = 0; i < h; ++i) {
        pixels.GetRow(area.left, area.top + i, w, row.data());
        const uint8_t* m = &mask[size_t(i) * size_t(w)];
        for (int c = 0; c < w; ++c) {
            if (!m[c])
                continue;
            const uint32_t p = uint32_t(row[size_t(c)]);
            const uint32_t b = uint32_t(baseline[size_t(horizontalLanes ? c : i)]);
            // The comparison comes before the unsigned subtraction, which would otherwise wrap: 50
            // over a baseline of 80 gives 0, not a huge level.
            row[size_t(c)] = p > b ? int32_t(p - b) : 0;
        }
        pixels.PutRow(area.left, area.top + i, w, row.data());
    }
    valley.applied = 1;
}

namespace {

// The lane-by-lane subtraction; area selects lane n's area (false: skip it).
template <class Area> void SubtractLanes(COdNoiseParam& noise, CDib* image, CMwAnalyse& analysis, Area area)
{
    // Light images are inverted so that the same downward subtraction works for them; the
    // inversion at the end brings the original sense back.
    const bool light = analysis.IsLightBackground();
    if (light)
        InvertSamples(image);
    const int full = image->GetFullScale();
    // pixels lives only inside this if, so the pixel access has ended before the image is inverted
    // back.
    if (CDibOpen pixels(image, false); pixels.Open()) {
        const int32_t saved = noise.currentLane;
        auto& list = noise.method == 2 ? noise.valleys : noise.linears;
        for (size_t n = 0; n < analysis.lanes.size(); ++n) {
            analysis.current = analysis.lanes[n].get();
            noise.currentLane = int32_t(n + 1);
            MwRect rect;
            // The callback runs before the valley is checked, so a lane's area is chosen even when
            // there is nothing to subtract for it.
            if (!area(int(n + 1), rect) || n >= list.size() || list[n].points.size() < 2)
                continue;
            CNoiseValley& valley = list[n];
            // The valley points must follow the inverted levels. With a full scale of 255 a point
            // at 200 becomes 55, and the second flip returns it to 200, so the stored points end
            // unchanged.
            auto flip = [&] {
                for (MwPoint& p : valley.points)
                    p.y = full - p.y;
            };
            if (light)
                flip();
            SubtractLaneBaseline(pixels, *analysis.current, valley, rect, analysis.frame.horizontal != 0);
            if (light)
                flip();
        }
        noise.currentLane = saved;
    }
    if (light)
        InvertSamples(image);
}

} // namespace

void SubtractBackground(COdNoiseParam& noise, CDib* image, CMwAnalyse& analysis)
{
    if (!image)
        return;
    SubtractLanes(noise, image, analysis, [&](int, MwRect& rect) {
        rect = CMwDetectParam::GetLaneRect(analysis);
        return true;
    });
    if (analysis.IsLightBackground())
        image->RebuildDisplay(false, image->GetSharpenDisplay());
}

void SubtractBackgroundRects(COdNoiseParam& noise, CDib* image, COdAnalyse& analysis)
{
    if (!image)
        return;
    SubtractLanes(noise, image, analysis, [&](int n, MwRect& rect) {
        // SelectRect works on the lane set here and its result is read from the frame, so the
        // number has to be set first.
        analysis.rects.currentLane = n;
        if (!analysis.rects.SelectRect(analysis, analysis.odMode))
            return false;
        rect = analysis.frame.rect;
        return true;
    });
    // SubtractLanes leaves noise.currentLane as it found it, so this selects the rectangle of the
    // lane that was current before the loop.
    analysis.rects.currentLane = noise.currentLane;
    analysis.rects.SelectRect(analysis, analysis.odMode);
}

} // namespace lanix
