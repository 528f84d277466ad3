// The optical-density overlay on the image view: the lane frame or the
// plate grid, the outline being drawn, the lanes with their handles and
// names; and the reports of the result pane.
#include "analysis/od_colony/OdAnalyse.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/od_colony/OdCalibration.h"
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/MwDetect.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>

namespace lanix {

namespace {

// Colour-table entries of the overlay and their shipped colours.
enum : uint32_t {
    DEF_FRAME_COLOR = 459,
    DEF_GAM_RECT_COLOR = 515,
    DEF_GAM_LINE_COLOR = 516,
    DEF_CURVE_COL = 576,
    DEF_LANE_SMALL_RECT = 460,
    DEF_DOT_LINE_COLOR1 = 461,
    DEF_LANE_COLOR = 506,
    DEF_BAND_COLOR = 507,
    DEF_CUR_ODLANE_COLOR = 512,
    DEF_HIGHLIGHTED_BAND = 514,
};

// A result of 0 counts as missing, and black is 0 too, so a table entry of pure black also comes
// back as the shipped colour.
COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = ResourceColour(entry);
    return c ? c : shipped;   // a missing table answers 0
}

// The ends of a lane: its first and last pairs of facing border points.
bool EndPairs(const CMwLaneParam& lane, MwPoint& a0, MwPoint& b0, MwPoint& a1, MwPoint& b1)
{
    // The shorter border decides, so both index pairs stay valid when the borders differ in
    // length. With a single pair the start and the end of the lane are the same two points.
    const size_t n = std::min(lane.firstBorder.size(), lane.secondBorder.size());
    if (n == 0)
        return false;
    a0 = lane.firstBorder[0], b0 = lane.secondBorder[0];
    a1 = lane.firstBorder[n - 1], b1 = lane.secondBorder[n - 1];
    return true;
}

} // namespace

// The point is tested against the first four squares of LaneHandleRects, and what comes back is
// the border point the square belongs to, not a corner of the square. The corner argument is left
// untouched when nothing is hit.
bool COdAnalyse::CornerHandleAt(int n, int x, int y, MwPoint& corner) const
{
    const CMwLaneParam* lane = Lane(n);
    MwPoint a0, b0, a1, b1;
    if (!lane || !EndPairs(*lane, a0, b0, a1, b1))
        return false;
    const std::vector<CRect> squares = LaneHandleRects(n);
    // This order must match the order in which LaneHandleRects adds its corner squares, because
    // the index of the square hit picks the border point. The inner handles of a free-form lane
    // come after the first four and are not tested here.
    const MwPoint ends[4] = {a0, a1, b0, b1};
    for (size_t i = 0; i < 4 && i < squares.size(); ++i) {
        const CRect& r = squares[i];
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            corner = ends[i];
            return true;
        }
    }
    return false;
}

int COdAnalyse::CornerLaneAt(int x, int y, MwPoint& corner) const
{
    // The lane being edited first, then the lanes drawn last (on top) first.
    if (CornerHandleAt(rects.currentLane, x, y, corner))
        return rects.currentLane;
    // DrawLanes paints from lane 1 upwards, so counting down finds the lane that lies on top where
    // squares overlap. The current lane was already tried above and is skipped.
    for (int n = int(lanes.size()); n >= 1; --n)
        if (n != rects.currentLane && CornerHandleAt(n, x, y, corner))
            return n;
    return 0;
}

std::vector<CRect> COdAnalyse::LaneHandleRects(int n) const
{
    std::vector<CRect> squares;
    const CMwLaneParam* lane = Lane(n);
    MwPoint a0, b0, a1, b1;
    if (!lane || !EndPairs(*lane, a0, b0, a1, b1))
        return squares;
    // The lane's middle tells on which side of each point its inside lies.
    const int cx2 = a0.x + b0.x + a1.x + b1.x, cy2 = a0.y + b0.y + a1.y + b1.y;
    // The sums hold four corner points, so they are compared with four times the coordinate and no
    // division rounds the middle. For corners (10,20), (10,40), (110,20) and (110,40) the sums are
    // 240 and 120: the point (10,20) gets the square 10 to 19 by 20 to 29, while (110,40) gets 101
    // to 110 by 31 to 40.
    auto inward = [&](const MwPoint& p, int& x0, int& y0, int& x1, int& y1) {
        if (cx2 >= 4 * p.x)
            x0 = p.x, x1 = p.x + 9;
        else
            x0 = p.x - 9, x1 = p.x;
        if (cy2 >= 4 * p.y)
            y0 = p.y, y1 = p.y + 9;
        else
            y0 = p.y - 9, y1 = p.y;
    };
    // The corner squares are added before any inner ones; CornerHandleAt relies on these four
    // places.
    for (const MwPoint& p : {a0, a1, b0, b1}) {
        int x0, y0, x1, y1;
        inward(p, x0, y0, x1, y1);
        squares.emplace_back(x0, y0, x1, y1);
    }
    if (frame.freeForm) {
        const MwRect box = COdRectParam::GetBorderBox(*lane);
        const bool horizontal = box.Width() > box.Height();
        // Each border is walked over its own length without its two ends, which already have
        // corner squares. Across the lane the square keeps the inward side; only the range along
        // the lane is replaced, so a point at x 50 of a horizontal lane gets 46 to 55.
        for (const auto* border : {&lane->firstBorder, &lane->secondBorder})
            for (size_t i = 1; i + 1 < border->size(); ++i) {
                const MwPoint& p = (*border)[i];
                int x0, y0, x1, y1;
                inward(p, x0, y0, x1, y1);
                // Centred on the point along the border: 4 before, 5 after.
                if (horizontal)
                    x0 = p.x - 4, x1 = p.x + 5;
                else
                    y0 = p.y - 4, y1 = p.y + 5;
                squares.emplace_back(x0, y0, x1, y1);
            }
    }
    return squares;
}

namespace {

// The result is in the same units as the lane's points and the text size, so it works for image
// and view coordinates alike; DrawLanes uses it both ways. A lane whose box is as wide as it is
// high counts as vertical.
bool NamePosition(const CMwLaneParam& lane, int tw, int th, POINT& at)
{
    MwPoint a0, b0, a1, b1;
    if (lane.firstBorder.size() < 2 || !EndPairs(lane, a0, b0, a1, b1))
        return false;
    const MwRect box = COdRectParam::GetBorderBox(lane);
    if (box.Width() > box.Height()) {
        // The name goes before the start only if it fits with room to spare. With the start at x
        // 50, a 30-pixel text is placed at x 20, while a 60-pixel text would begin left of 0 and
        // goes after the lane's end instead.
        const int x = std::min(a0.x, b0.x);
        if (tw < x)
            at = {x - tw, (a0.y + b0.y) / 2 - th / 2};
        else
            at = {std::max(a1.x, b1.x), (a1.y + b1.y) / 2 - th / 2};
    } else {
        const int y = std::min(a0.y, b0.y);
        if (th < y)
            at = {(a0.x + b0.x) / 2 - tw / 2, y - th};
        else
            at = {(a1.x + b1.x) / 2 - tw / 2, std::max(a1.y, b1.y)};
    }
    return true;
}

} // namespace

bool COdAnalyse::LaneNamePosition(int n, int tw, int th, POINT& at) const
{
    const CMwLaneParam* lane = Lane(n);
    return lane && NamePosition(*lane, tw, th, at);
}

// The limits come in pairs, start then end, with one flag for each pair. Limits {5, 12, 20, 30}
// with flags {1, 0} give two lines, at 5 and 12 from the start of the box, both with spot number
// 1. An odd limit left at the end is ignored.
std::vector<CKDAutoDoRectTracker::Segment> COdAnalyse::SpotLines(int n, std::vector<int>* spots) const
{
    std::vector<CKDAutoDoRectTracker::Segment> lines;
    const CMwLaneParam* lane = Lane(n);
    if (!lane || lane->firstBorder.empty() || lane->secondBorder.empty())
        return lines;
    const MwRect box = COdRectParam::GetBorderBox(*lane);
    const bool horizontal = box.Width() > box.Height();
    const int length = horizontal ? box.Width() : box.Height();
    for (size_t i = 0; i + 1 < lane->spotLimits.size(); i += 2) {
        // A spot without a flag of its own counts as unused, so a flag list that is too short does
        // not lead to a read past its end.
        if (i / 2 >= lane->spotFlags.size() || !lane->spotFlags[i / 2])
            continue;
        for (size_t k : {i, i + 1}) {
            // One number is added for each line, in step with the lines, so both lists share their
            // index. The list is appended to and not cleared; the caller has to pass it empty.
            if (spots)
                spots->push_back(int(i / 2 + 1));
            // A limit beyond the lane's box is drawn at the far end of the box instead of outside
            // the lane.
            const int p = std::min<int>(lane->spotLimits[k], length);
            if (horizontal) {
                const int x = box.left + p;
                lines.push_back({{x, CMwDetectParam::BorderYAt(*lane, x, true)},
                                 {x, CMwDetectParam::BorderYAt(*lane, x, false)}});
            } else {
                const int y = box.top + p;
                lines.push_back({{CMwDetectParam::BorderXAt(*lane, y, true), y},
                                 {CMwDetectParam::BorderXAt(*lane, y, false), y}});
            }
        }
    }
    return lines;
}

void COdAnalyse::Draw(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset)
{
    if (!dc)
        return;
    // The zoom block must be filled before anything is drawn: toView here, the conversions in
    // DrawLanes and the handle squares all go through it.
    zoom.m_zoomX = zoomX;
    zoom.m_zoomY = zoomY;
    // The part of the image shown, in image pixels: from the offset to the
    // overlay's far edge.
    const double zx = zoomX > 0 ? zoomX : 1.0, zy = zoomY > 0 ? zoomY : 1.0;
    // With a view 800 pixels wide, zoom 2 and offset 100, the range shown is 100 to 500. The far
    // edge lies at least one image pixel beyond the offset, so the rectangle is not empty even for
    // a view of size zero. A zoom of zero or less counts as 1 for this rectangle only.
    zoom.m_cropRect = {offset.x, offset.y, offset.x + std::max(int(view.right / zx), 1),
                       offset.y + std::max(int(view.bottom / zy), 1)};
    const RECT clip = zoom.m_cropRect;
    auto toView = [&](int x, int y) { return POINT(zoom.ImageToView(x, y)); };

    CFont font;
    font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
    CFont* oldFont = dc->SelectObject(&font);
    CPen current(PS_SOLID, 2, TableColour(DEF_CUR_ODLANE_COLOR, RGB(100, 255, 100)));
    dc->SelectObject(&current);
    dc->SelectStockObject(NULL_BRUSH);

    const bool editing = group == 1 && step == 1;
    bool trackerShown = false;
    if (editing) {
        if (odMode == COdRectParam::Grid) {
            rects.grid.Draw(dc, true, zoomX, zoomY, clip);
        } else if (DrawingOutline()) {
            const auto& p = rects.freeFormPoints;
            std::vector<POINT> line;
            for (const MwPoint& q : p)
                line.push_back(toView(q.x, q.y));
            // The outline ends at the mouse, so the next side follows the pointer. At least one
            // point has been set in this branch, which gives Polyline the two points it needs.
            line.push_back(toView(lastMouse.x, lastMouse.y));
            dc->Polyline(line.data(), int(line.size()));
        } else {
            // The lane frame (its slant included) while lanes exist, unless
            // its lanes are edited point by point; and the current lane's outline.
            const MwRect& r = frame.rect;
            // The test for a drag comes first on purpose: while the mouse drags, LoadLaneTracker
            // is not called, so the tracker's moving rectangle is not reset from the frame.
            if (r.Width() > 0 && r.Height() > 0 && !lanes.empty() && !frame.freeForm &&
                odMode == COdRectParam::Rectangles && (laneTracker.IsDragging() || LoadLaneTracker())) {
                // The rectangle with the handles that move and resize it.
                laneTracker.DrawShape(dc, true, zoomX, zoomY, clip);
                trackerShown = true;
            } else if (r.Width() > 0 && r.Height() > 0 && !lanes.empty() && !frame.freeForm) {
                // The slants shear the rectangle: slantX moves the bottom edge sideways and slantY
                // moves the right edge down. A frame from (10,20) to (110,220) with slants 15 and
                // 5 has the corners (10,20), (110,25), (125,225) and (25,220). The first corner is
                // repeated to close the line.
                const POINT corners[5] = {toView(r.left, r.top), toView(r.right, r.top + frame.slantY),
                                          toView(r.right + frame.slantX, r.bottom + frame.slantY),
                                          toView(r.left + frame.slantX, r.bottom), toView(r.left, r.top)};
                dc->Polyline(corners, 5);
            }
            if (const CMwLaneParam* lane = Lane(rects.currentLane); lane && !lane->firstBorder.empty()) {
                std::vector<POINT> outline;
                for (const MwPoint& q : lane->firstBorder)
                    outline.push_back(toView(q.x, q.y));
                // The second border is followed backwards, so the line goes round the lane instead
                // of crossing it from the end of one border to the start of the other.
                for (auto it = lane->secondBorder.rbegin(); it != lane->secondBorder.rend(); ++it)
                    outline.push_back(toView(it->x, it->y));
                outline.push_back(outline.front());
                dc->Polyline(outline.data(), int(outline.size()));
            }
        }
    } else if (odMode == COdRectParam::Grid) {
        rects.grid.Draw(dc, false, zoomX, zoomY, clip);
    }

    CPen lanePen(PS_SOLID, 1, TableColour(DEF_LANE_COLOR, RGB(73, 207, 80)));
    // DrawLanes draws the borders with whatever pen is selected, so the lane pen has to be in
    // place before the call.
    dc->SelectObject(&lanePen);
    if (odMode == COdRectParam::Grid)
        rects.grid.Draw(dc, true, zoomX, zoomY, clip);
    else
        DrawLanes(dc);
    if (trackerShown) {
        // A lane's name stands above its top edge, where the tracker's top
        // handle is: the handles come again over the names, to be seen
        // where they are taken.
        dc->SelectObject(&current);
        laneTracker.DrawHandles(dc);
    }

    // The local font and pens are destroyed on return and must not be selected in the device
    // context by then. The caller gets its font back, but the pen and brush become the stock black
    // and white ones, whatever was selected before.
    dc->SelectObject(oldFont);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(WHITE_BRUSH);
}

// Expects the zoom block, the lane pen and the font to be set by the caller, as Draw does. Each
// lane is finished with its borders, spots, handles and name before the next begins, so later
// lanes cover earlier ones.
void COdAnalyse::DrawLanes(CDC* dc)
{
    if (!dc)
        return;
    auto toView = [&](const MwPoint& p) { return POINT(zoom.ImageToView(p.x, p.y)); };
    const bool editing = group == 1 && step == 1;
    CPen dotted(PS_DOT, 1, TableColour(DEF_DOT_LINE_COLOR1, RGB(50, 255, 50)));
    CPen small(PS_SOLID, 1, TableColour(DEF_LANE_SMALL_RECT, RGB(50, 50, 255)));
    CPen band(PS_SOLID, 1, TableColour(DEF_BAND_COLOR, RGB(58, 247, 32)));
    CPen assigned(PS_SOLID, 2, TableColour(DEF_HIGHLIGHTED_BAND, RGB(255, 153, 51)));
    // On the calibration step the spots paired with a known value stand out.
    const bool calibrating = group == 2 && step == 2;
    TEXTMETRIC tm;
    // The metrics belong to the font selected at this moment; the size of the names is worked out
    // from them.
    dc->GetTextMetrics(&tm);

    for (int n = 1; n <= int(lanes.size()); ++n) {
        const CMwLaneParam& lane = *lanes[size_t(n - 1)];
        const size_t count = std::min(lane.firstBorder.size(), lane.secondBorder.size());
        const bool isCurrent = n == rects.currentLane;
        // Borders; the frame shows the current lane while it is edited.
        if (count > 0 && !(isCurrent && editing && !DrawingOutline())) {
            const auto& a = lane.firstBorder;
            const auto& b = lane.secondBorder;
            dc->MoveTo(toView(a[0]));
            dc->LineTo(toView(b[0]));
            for (size_t i = 1; i < count; ++i) {
                // Both sides are drawn in one loop, and the device context keeps only one current
                // position, so each piece needs its own MoveTo.
                dc->MoveTo(toView(a[i - 1]));
                dc->LineTo(toView(a[i]));
                dc->MoveTo(toView(b[i - 1]));
                dc->LineTo(toView(b[i]));
            }
            dc->MoveTo(toView(a[count - 1]));
            dc->LineTo(toView(b[count - 1]));
            if (frame.freeForm && count > 2) {
                CPen* old = dc->SelectObject(&dotted);
                for (size_t i = 1; i + 1 < count; ++i) {
                    dc->MoveTo(toView(a[i]));
                    dc->LineTo(toView(b[i]));
                }
                dc->SelectObject(old);
            }
            // The spots, once the lanes are laid out.
            if (!(group == 1 && (step == 1 || step == 2))) {
                CPen* old = dc->SelectObject(&band);
                std::vector<int> spots;
                // The spot numbers run in step with the lines, so spots[k] tells which spot line k
                // belongs to. Both lines of a spot therefore get the same pen.
                const auto lines = SpotLines(n, &spots);
                for (size_t k = 0; k < lines.size(); ++k) {
                    const auto& s = lines[k];
                    dc->SelectObject(calibrating && CMwDetectParam::IsMatchedBand(*this, n, spots[k]) ? &assigned : &band);
                    dc->MoveTo(toView(MwPoint{int(s.from.x), int(s.from.y)}));
                    dc->LineTo(toView(MwPoint{int(s.to.x), int(s.to.y)}));
                }
                dc->SelectObject(old);
            }
        }

        // Handles and name, not while the current lane is dragged.
        if (isCurrent && dragFlag && editing)
            continue;
        if (odMode == COdRectParam::Rectangles) {
            CPen* oldPen = dc->SelectObject(&small);
            // The handles are filled with white, unlike the rest of the overlay, for which Draw
            // selects the empty brush so that the image shows through.
            CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
            // These are the same squares that CornerHandleAt tests, so a change of their size or
            // place moves the picture and the mouse target together.
            for (const CRect& r : LaneHandleRects(n)) {
                const CRect v = zoom.ImageRectToView(r);
                dc->Rectangle(&v);
            }
            dc->SelectObject(oldPen);
            if (oldBrush)
                dc->SelectObject(oldBrush);
        }
        if (lane.firstBorder.size() < 2)
            continue;
        const QString name = GetLaneName(n) + QLatin1Char(' ');
        // The width is an estimate, the number of characters times the average character width: 7
        // characters of 6 pixels give 42. The space added to the name is counted too and keeps the
        // text off the lane when it stands to the left.
        const int tw = int(name.size()) * tm.tmAveCharWidth, th = tm.tmHeight;
        const MwRect box = COdRectParam::GetBorderBox(lane);
        const bool horizontal = box.Width() > box.Height();
        // IsMarkerLane counts lanes from 0, unlike GetLaneName and the loop here. A vertical
        // marker lane is always highlighted, a horizontal one only while correctionUndone is 0.
        const bool standard = migration.IsMarkerLane(n - 1) && (!horizontal || migration.correctionUndone == 0);
        POINT at;
        if (odMode == COdRectParam::FreeForm) {
            // The anchor goes into the view first; the text is placed there.
            CMwLaneParam viewLane;
            for (const MwPoint& p : lane.firstBorder) {
                const POINT v = toView(p);
                viewLane.firstBorder.push_back({int(v.x), int(v.y)});
            }
            for (const MwPoint& p : lane.secondBorder) {
                const POINT v = toView(p);
                viewLane.secondBorder.push_back({int(v.x), int(v.y)});
            }
            if (!NamePosition(viewLane, tw, th, at))
                continue;
        } else {
            if (!LaneNamePosition(n, tw, th, at))
                continue;
            at = toView({int(at.x), int(at.y)});
        }
        const COLORREF oldText = dc->SetTextColor(standard ? RGB(255, 255, 255) : RGB(0, 0, 0));
        const COLORREF oldBack = dc->SetBkColor(standard ? RGB(20, 20, 255) : RGB(255, 255, 255));
        // In opaque mode the background colour fills the box behind the letters, which keeps the
        // name readable on any image and shows the marker colour.
        const int oldMode = dc->SetBkMode(OPAQUE);
        dc->TextOut(at.x, at.y, name);
        dc->SetBkMode(oldMode);
        dc->SetBkColor(oldBack);
        dc->SetTextColor(oldText);
    }
}

namespace {

// The drawing state of both reports: the 14-pixel font, the frame pen and
// no brush; afterwards the font again and the stock pen and brush.
class ReportState
{
public:
    explicit ReportState(CDC* dc)
        : m_dc(dc), m_pen(PS_SOLID, 1, TableColour(DEF_FRAME_COLOR, RGB(91, 121, 200)))
    {
        m_font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
        m_oldFont = dc->SelectObject(&m_font);
        // The metrics must be read after the font is selected, or they would describe the caller's
        // font.
        dc->GetTextMetrics(&metrics);
        dc->SelectObject(&m_pen);
        dc->SelectStockObject(NULL_BRUSH);
    }
    // The body runs before the members are destroyed, so the font and the pen are out of the
    // device context when they are deleted. The object must not outlive the device context it was
    // given.
    ~ReportState()
    {
        m_dc->SelectObject(m_oldFont);
        m_dc->SelectStockObject(BLACK_PEN);
        m_dc->SelectStockObject(WHITE_BRUSH);
    }
    // A copy would restore the device context a second time and hold the same old font, so copying
    // is ruled out.
    ReportState(const ReportState&) = delete;
    ReportState& operator=(const ReportState&) = delete;
    TEXTMETRIC metrics;

private:
    CDC* m_dc;
    CFont m_font;
    CPen m_pen;
    CFont* m_oldFont = nullptr;
};

} // namespace

// The size is found by drawing: DrawGraph paints at the origin and returns the extent. Without a
// device context, or on another step, the size stays 1 x 1. The zoom argument is ignored.
void COdAnalyse::GetReportSize(CDC* dc, double, int& width, int& height)
{
    width = height = 1;
    if (!dc)
        return;
    ReportState state(dc);
    if (group != 2 || step != 2)
        return;
    CPen used(PS_SOLID, 1, TableColour(DEF_GAM_RECT_COLOR, RGB(0, 255, 0)));
    CPen excluded(PS_SOLID, 1, TableColour(DEF_GAM_LINE_COLOR, RGB(255, 0, 0)));
    CPen curve(PS_SOLID, 1, TableColour(DEF_CURVE_COL, RGB(254, 127, 1)));
    // The pane spans the graph's background.
    const int paneWidth = 425 + 15 * state.metrics.tmAveCharWidth + 12;
    // The width follows the font: with an average character width of 7 the pane is 425 + 105 + 12
    // = 542 pixels wide.
    const SIZE size = DrawGraph(calibration, dc, POINT{0, 0}, paneWidth, state.metrics, &used, &excluded, &curve);
    width = size.cx;
    height = size.cy;
}

void COdAnalyse::GetResultTableSize(CDC* dc, CGridModel& grid, int& width, int& height)
{
    width = height = 1;
    // The state is held by a pointer because it exists only when there is a device context. It
    // lives until the method returns, so its font and pen stay selected while the table is filled.
    std::unique_ptr<ReportState> state;
    if (dc)
        state = std::make_unique<ReportState>(dc);
    // The table goes into the grid, with or without a device context, and the size stays 1 x 1. In
    // other groups the grid is left as it was.
    if (group == 1 || group == 2)
        FillResultTable(separation, grid, *this);
}

} // namespace lanix
