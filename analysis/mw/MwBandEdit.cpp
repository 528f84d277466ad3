// Band marks on the image, the profile cursor and the manual band editing
// by clicks on the image or in the lane profile pane.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DocView.h"

#include <QPolygon>

#include <algorithm>
#include <cstdlib>

namespace lanix {

namespace {

enum : uint32_t { DEF_BAND_COLOR = 507, DEF_HIGHLIGHTED_BAND = 514, DEF_MK_LANE = 540 };

// A zero from the lookup selects the shipped colour, so an entry of pure black also falls back to
// it.
COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = AfxGetResourceColour(entry);
    return c ? c : shipped;
}

// The right and bottom edges are outside, so rectangles that share an edge never both claim the
// same point.
bool Inside(const MwRect& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Kind 0 is an insertion and 1 a removal. The index is the band's place at the moment of that
// edit, so entries make sense only when taken in order.
void Log(CMwLaneParam& lane, int kind, int index) { lane.bandEditLog.push_back(MwPoint{kind, index}); }

// The caller picks `at` so that the positions stay ascending, and has already checked that c fits
// 16 bits.
void InsertBand(CMwLaneParam& lane, size_t at, int c)
{
    lane.bandPositions.insert(lane.bandPositions.begin() + std::ptrdiff_t(at), uint16_t(c));
    // The values run parallel to the positions, so a new band gets the placeholder -1: values {50,
    // 30} with an insertion at 1 become {50, -1, 30}. An empty value list stays empty.
    if (at <= lane.bandValues.size() && !lane.bandValues.empty())
        lane.bandValues.insert(lane.bandValues.begin() + std::ptrdiff_t(at), -1.0);
    Log(lane, 0, int(at));
}

void RemoveBand(CMwLaneParam& lane, size_t at)
{
    lane.bandPositions.erase(lane.bandPositions.begin() + std::ptrdiff_t(at));
    // The value list may be empty or shorter than the positions, hence its own bounds check.
    if (at < lane.bandValues.size())
        lane.bandValues.erase(lane.bandValues.begin() + std::ptrdiff_t(at));
    Log(lane, 1, int(at));
}

} // namespace

// Finds the band mark under an image point: first the lane whose outline holds the point, then its
// first band within 3 pixels along the lane. The lane comes back counted from 1 and the band from
// 0; both are left untouched when nothing is found.
bool CMwDetectParam::FindBand(const CMwAnalyse& analysis, int x, int y, int& lane, int& band)
{
    const bool horizontal = analysis.frame.horizontal != 0;
    const int along = horizontal ? x : y;
    for (int n = 1; n <= int(analysis.lanes.size()); ++n) {
        const std::vector<MwPoint> outline = analysis.GetLaneRegion(n);
        // Even-odd test of the point against the outline.
        bool inside = false;
        for (size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
            const MwPoint& a = outline[i];
            const MwPoint& b = outline[j];
            // The first condition holds only when the edge's ends differ in y, which also keeps
            // the division from meeting zero.
            if ((a.y > y) != (b.y > y) && x < double(b.x - a.x) * (y - a.y) / double(b.y - a.y) + a.x)
                inside = !inside;
        }
        if (!inside)
            continue;
        const std::vector<uint16_t>& bands = analysis.lanes[size_t(n - 1)]->bandPositions;
        for (size_t k = 0; k < bands.size(); ++k) {
            // Band positions are offsets along the lane, so the frame's origin is added before
            // comparing with the image coordinate.
            if (std::abs(analysis.FrameOrigin() + int(bands[k]) - along) <= 3) {
                lane = n;
                band = int(k);
                return true;
            }
        }
    }
    return false;
}

// The two lists are read as pairs, up to the shorter one. The caller in DrawLaneBands passes both
// lane and band counted from 1.
bool CMwDetectParam::IsMatchedBand(const CMwAnalyse& analysis, int lane, int band)
{
    const auto& lanes = analysis.calibration.assignmentLanes;
    const auto& spots = analysis.calibration.assignmentSpots;
    for (size_t k = 0; k < lanes.size() && k < spots.size(); ++k)
        if (lanes[k] == lane && spots[k] == band)
            return true;
    return false;
}

// Removes a band lying near c, or else inserts one at c in sorted order; true means the lane
// changed. With bands 100 and 200 and a tolerance of 3, not strict, a click at 103 removes 100,
// while 104 inserts a band between them. With a strict tolerance of 4 the results are the same.
bool CMwDetectParam::ToggleBand(CMwLaneParam& lane, int c, int tolerance, bool strict)
{
    // Positions are stored in 16 bits; anything outside that range would wrap to another place.
    if (c < 0 || c > 0xFFFF)
        return false;
    std::vector<uint16_t>& b = lane.bandPositions;
    auto near = [&](size_t i) {
        const int d = std::abs(int(b[i]) - c);
        return strict ? d < tolerance : d <= tolerance;
    };
    if (b.empty()) {
        InsertBand(lane, 0, c);
        return true;
    }
    // Both ends are settled before the loop, which then only has to deal with a c between the
    // first and last band.
    if (near(0)) {
        RemoveBand(lane, 0);
        return true;
    }
    if (c < b[0]) {
        InsertBand(lane, 0, c);
        return true;
    }
    const size_t last = b.size() - 1;
    if (near(last)) {
        RemoveBand(lane, last);
        return true;
    }
    if (c > b[last]) {
        InsertBand(lane, b.size(), c);
        return true;
    }
    for (size_t k = 0; k + 1 < b.size(); ++k) {
        if (near(k)) {
            RemoveBand(lane, k);
            return true;
        }
        if (near(k + 1)) {
            RemoveBand(lane, k + 1);
            return true;
        }
        if (b[k] < c && c < b[k + 1]) {
            InsertBand(lane, k + 1, c);
            return true;
        }
    }
    return false;
}

// Tests a point against the lane's outline, drawn in by the margin and without the gap on the
// second border's side. laneIndex counts from 0, and the lane is selected in the analysis as a
// side effect, so callers that need the earlier current lane must save it.
bool CMwDetectParam::HitLane(int x, int y, CMwAnalyse& analysis, int laneIndex, int margin)
{
    if (!analysis.SelectLane(laneIndex + 1) || !analysis.current)
        return false;
    const CMwLaneParam& lane = *analysis.current;
    if (lane.firstBorder.empty() || lane.secondBorder.empty())
        return false;
    const bool horizontal = analysis.frame.horizontal != 0;
    const int gap = analysis.frame.laneGap;
    QPolygon polygon;
    auto add = [&](const MwPoint& p, int across, size_t i, size_t n) {
        // Across the lane inwards by `across`, the ends b inwards along it.
        int along = 0;
        if (margin > 0 && n > 1)
            along = i == 0 ? margin : i + 1 == n ? -margin : 0;
        // Only the two end points of a border move along the lane; the points between them shift
        // across it alone.
        polygon << (horizontal ? QPoint(p.x + along, p.y + across) : QPoint(p.x + across, p.y + along));
    };
    const size_t n1 = lane.firstBorder.size(), n2 = lane.secondBorder.size();
    for (size_t i = 0; i < n1; ++i)
        add(lane.firstBorder[i], 2 * margin, i, n1);
    // The second border is walked backwards so that the polygon runs around the lane instead of
    // crossing itself. With a gap of 4 and no margin, a second border at 60 closes the polygon at
    // 56.
    for (size_t i = n2; i-- > 0;)
        add(lane.secondBorder[i], -gap - 2 * margin, i, n2);
    return polygon.containsPoint(QPoint(x, y), Qt::OddEvenFill);
}

int CMwDetectParam::OnImageLButtonDown(int x, int y, CMwAnalyse& analysis)
{
    lanesRect = GetLanesRect(analysis);
    if (!Inside(lanesRect, x, y))
        return 0;
    const bool horizontal = analysis.frame.horizontal != 0;
    // Band positions count from the frame's left or top edge, not from the image's.
    const int c = horizontal ? x - analysis.frame.rect.left : y - analysis.frame.rect.top;
    for (size_t i = 0; i < analysis.lanes.size(); ++i) {
        if (!HitLane(x, y, analysis, int(i), 0))
            continue;
        // A click up to and including 3 pixels from a band removes it. If nothing changes here,
        // the search goes on to the next lane.
        if (ToggleBand(*analysis.lanes[i], c, 3, false))
            return 1;
    }
    return 0;
}

// Turns a click on a lane's profile sheet into a band edit. The pane may run the other way from
// the image, so the frame takes the pane's orientation for the duration; the cursor's lane, the
// current lane and the orientation are put back on the single way out, which is why the loop
// breaks rather than returns.
int CMwDetectParam::OnPaneLButtonDown(int x, int y, CMwAnalyse& analysis)
{
    const int32_t savedLane = editCursor.lane;
    CMwLaneParam* savedCurrent = analysis.current;
    const uint8_t savedOrientation = analysis.frame.horizontal;
    analysis.frame.horizontal = uint8_t(paneHorizontal ? 1 : 0);
    const bool square = editCursor.cursorType == kSquareCursor;
    // The window is 8, 16 or 24 places wide for square sizes 1, 2 and 3; smaller sizes count as 1
    // and larger ones give 24. Other cursor types use 8.
    const int h = square ? (editCursor.cursorSize > 3 ? 24 : 8 * std::max<int>(1, editCursor.cursorSize)) : 8;
    const bool light = analysis.lightBackground != 0;
    int changed = 0;
    size_t j = 0;
    for (uint16_t number : paneLanes) {
        CMwLaneParam* lane = analysis.Lane(number);
        if (!lane)
            continue;
        // The rectangles are stored one per sheet drawn, so a number without a lane must not use
        // up a slot.
        const size_t slot = j++;
        if (slot >= paneRects.size())
            break;
        editCursor.lane = number;
        currentPaneRect = paneRects[slot];
        if (!Inside(currentPaneRect, x, y))
            continue;
        // One pixel on the sheet is one place in the profile, so the offset serves as both profile
        // index and band position.
        int c = paneHorizontal ? x - currentPaneRect.left : y - currentPaneRect.top;
        if (square) {
            // The profile's extreme inside the window (the first such place).
            int best = -1;
            int64_t bestValue = 0;
            // For h = 8 and c = 50 this looks at places 46 to 53. Places off the profile are
            // skipped, and if none remain c stays where the click was.
            for (int p = c - h / 2; p < c + h / 2; ++p) {
                if (p < 0 || p >= int(lane->profile.size()))
                    continue;
                const int64_t v = lane->profile[size_t(p)];
                // On a light background the lowest value wins, otherwise the highest. The strict
                // comparison keeps the first of equal places.
                if (best < 0 || (light ? v < bestValue : v > bestValue)) {
                    best = p;
                    bestValue = v;
                }
            }
            if (best >= 0)
                c = best;
        }
        // The tolerance follows the window: with h = 8, a band less than 4 places from c is
        // removed instead of a second one being added beside it.
        if (ToggleBand(*lane, c, h / 2, true)) {
            changed = 1;
            break;
        }
    }
    editCursor.lane = savedLane;
    analysis.current = savedCurrent;
    analysis.frame.horizontal = savedOrientation;
    return changed;
}

// Returns true when the image's cursor needs redrawing: on each move inside the lanes, and once on
// leaving them, since cursorShown is cleared then.
bool CMwDetectParam::OnImageMouseMove(int x, int y, CMwAnalyse& analysis)
{
    lanesRect = GetLanesRect(analysis);
    bool moved = false;
    if (Inside(lanesRect, x, y)) {
        previousCursorPoint = cursorPoint;
        cursorPoint = MwPoint{x + 1, y + 1};
        cursorShown = 1;
        moved = true;
    } else if (cursorShown) {
        cursorShown = 0;
        moved = true;
    }
    // The pane mirrors the cursor unless the mouse is over the pane itself.
    if (moved && cursorShown && !mouseInPane && paneRedraw)
        paneRedraw->RedrawLaneProfile(PaneMirrorStrip());
    // The flag is cleared on each image move, so once set it holds back the mirroring for one move
    // only.
    mouseInPane = 0;
    return moved;
}

void CMwDetectParam::DrawCursor(CDC* dc, const CMwAnalyse& analysis) const
{
    if (!dc || !cursorShown)
        return;
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc->SelectObject(&red);
    // The two lines leave one pixel free between them. As OnImageMouseMove stores the place plus
    // 1, a mouse at x = 50 gives lines at 50 and 52.
    for (int d : {-1, 1}) {
        if (analysis.frame.horizontal) {
            const CPoint a = analysis.zoom.ImageToView(cursorPoint.x + d, lanesRect.top);
            const CPoint b = analysis.zoom.ImageToView(cursorPoint.x + d, lanesRect.bottom);
            dc->MoveTo(a);
            dc->LineTo(b);
        } else {
            const CPoint a = analysis.zoom.ImageToView(lanesRect.left, cursorPoint.y + d);
            const CPoint b = analysis.zoom.ImageToView(lanesRect.right, cursorPoint.y + d);
            dc->MoveTo(a);
            dc->LineTo(b);
        }
    }
    // The old pen goes back before `red` is destroyed, because a GDI object must not be deleted
    // while selected.
    dc->SelectObject(old);
}

// Draws each band as a line from border to border, with its value beside it if asked. laneIndex
// counts from 0, whereas Lane, the marker lane and IsMatchedBand count from 1.
void CMwDetectParam::DrawLaneBands(CDC* dc, CMwAnalyse& analysis, int laneIndex, bool withLabels) const
{
    CMwLaneParam* lane = analysis.Lane(laneIndex + 1);
    if (!dc || !lane || lane->bandPositions.empty())
        return;
    const bool marker = laneIndex + 1 == analysis.marker.markerLane;
    CPen normal(PS_SOLID, 1, marker ? TableColour(DEF_MK_LANE, RGB(200, 0, 0)) : TableColour(DEF_BAND_COLOR, RGB(58, 247, 32)));
    CPen thin(PS_SOLID, 1, TableColour(DEF_HIGHLIGHTED_BAND, RGB(255, 153, 51)));
    CPen wide(PS_SOLID, 2, TableColour(DEF_HIGHLIGHTED_BAND, RGB(255, 153, 51)));
    CFont font;
    font.CreateFont(labelFontHeight, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
    CPen* oldPen = dc->SelectObject(&normal);
    CFont* oldFont = dc->SelectObject(&font);
    const COLORREF oldText = dc->SetTextColor(RGB(10, 255, 10));
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    const bool horizontal = analysis.frame.horizontal != 0;
    const MwRect& frame = analysis.frame.rect;
    for (size_t i = 0; i < lane->bandPositions.size(); ++i) {
        const int q = lane->bandPositions[i];
        // The selected bands and the assignment spots hold numbers from 1, but highlightedBand is
        // compared with the index from 0.
        const int number = int(i) + 1;
        CPen* pen = &normal;
        if (analysis.group == 2 && analysis.step == 1 && laneIndex == highlightedLane && int(i) == highlightedBand)
            pen = &thin;
        else if (analysis.group == 3 && analysis.step == 5 &&
                 std::find(lane->selectedBands.begin(), lane->selectedBands.end(), uint16_t(number)) !=
                     lane->selectedBands.end())
            pen = &wide;
        else if (analysis.group == 3 && analysis.step == 4 && IsMatchedBand(analysis, laneIndex + 1, number))
            pen = &wide;
        dc->SelectObject(pen);
        CPoint a, b;
        if (horizontal) {
            const int x = frame.left + q;
            a = analysis.zoom.ImageToView(x, BorderYAt(*lane, x, true));
            b = analysis.zoom.ImageToView(x, BorderYAt(*lane, x, false));
        } else {
            const int y = frame.top + q;
            a = analysis.zoom.ImageToView(BorderXAt(*lane, y, true), y);
            b = analysis.zoom.ImageToView(BorderXAt(*lane, y, false), y);
        }
        dc->MoveTo(a);
        dc->LineTo(b);
        // Values of zero or less get no label, which covers the -1 that InsertBand gives a new
        // band.
        if (!withLabels || !showMolecularWeights || i >= lane->bandValues.size() || lane->bandValues[i] <= 0)
            continue;
        const QString text = QString::asprintf("%7.3f", lane->bandValues[i]).trimmed();
        const CSize extent = dc->GetTextExtent(text);
        if (horizontal)
            dc->TextOut(a.x, i % 2 == 0 ? a.y : b.y - extent.cy, text);
        else
            dc->TextOut(i % 2 == 0 ? a.x : b.x - extent.cx, a.y - extent.cy, text);
    }
    dc->SetBkMode(oldMode);
    dc->SetTextColor(oldText);
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

} // namespace lanix
