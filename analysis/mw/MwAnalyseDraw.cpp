// The molecular-weight overlay on the image view: the step's own marks (the
// lane frame, the smiling lines, the reference lines, the profile cursor),
// the lane outlines with their band marks, the border handles and the lane
// labels.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwPens.h"

#include "analysis/app/LaneName.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/app/Util.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace lanix {

namespace {

// The screen pixels between the view's edge and an image coordinate: the
// room a label drawn before the lanes has.
int ViewRoom(int at, int shownFrom, double zoom) { return int((at - shownFrom) * zoom); }

// Colour-table entries of the analysis's pens.
enum : uint32_t {
    // The numbers are keys into the colour table, looked up through MwTableColour, so they must
    // match the table's entries.
    DEF_FRAME_COLOR = 459,
    DEF_LANE_SMALL_RECT = 460,
    DEF_DOT_LINE_COLOR1 = 461,
    DEF_DOT_LINE_COLOR2 = 462,
    DEF_LANE_COLOR = 506,
    DEF_BAND_COLOR = 507,
    DEF_SMILING_CROSS_COLOR = 511,
    DEF_CUR_ODLANE_COLOR = 512,
    DEF_GAM_RECT_COLOR = 515,
    DEF_GAM_LINE_COLOR = 516,
    DEF_MK_VAL_ODD = 570,
    DEF_MK_VAL_EVEN = 571,
    DEF_CURVE_COL = 576,
};

// The frame's bounding rectangle, its slant included.
MwRect FrameBounds(const CKDMwRectTracker& f)
{
    // The slant widens the box on one side only, across the lanes. For a vertical frame from 10 to
    // 250, a slantX of 30 moves the right edge to 280 and one of -5 moves the left edge to 5.
    MwRect r = f.rect;
    if (f.horizontal)
        r.bottom += std::max<int>(f.slantY, 0), r.top += std::min<int>(f.slantY, 0);
    else
        r.right += std::max<int>(f.slantX, 0), r.left += std::min<int>(f.slantX, 0);
    return r;
}

void Line(CDC* dc, const CZoomAnalyseParam& zoom, int x0, int y0, int x1, int y1)
{
    // Both ends are image coordinates and pass through the zoom, and the line takes the pen the
    // caller has selected.
    dc->MoveTo(zoom.ImageToView(x0, y0));
    dc->LineTo(zoom.ImageToView(x1, y1));
}

void DrawSmilingLines(CDC* dc, const CMwAnalyse& a, MwPens& pens)
{
    const std::array<std::pair<const std::vector<MwPoint>*, CPen*>, 2> lines{
        {{&a.smiling.originLine, &pens[3]}, {&a.smiling.endLine, &pens[4]}}};
    for (const auto& [points, pen] : lines) {
        CPen* old = dc->SelectObject(pen);
        // A line needs two points, so after the first click there is only the cross drawn below.
        for (size_t i = 1; i < points->size(); ++i)
            Line(dc, a.zoom, (*points)[i - 1].x, (*points)[i - 1].y, (*points)[i].x, (*points)[i].y);
        dc->SelectObject(&pens[10]);
        for (const MwPoint& p : *points) {
            // The arms run from -3 to +4 because LineTo leaves out its last pixel; at zoom 1 the
            // cross then reaches 3 pixels to each side. The lengths are image pixels and grow with
            // the zoom.
            Line(dc, a.zoom, p.x - 3, p.y - 3, p.x + 4, p.y + 4);
            Line(dc, a.zoom, p.x - 3, p.y + 3, p.x + 4, p.y - 4);
        }
        dc->SelectObject(old);
    }
}

// The two reference lines across the whole image.
void DrawRfLines(CDC* dc, const CMwAnalyse& a, CPen& pen)
{
    int w = 0, h = 0;
    a.GetImageSize(w, h);
    CPen* old = dc->SelectObject(&pen);
    // Both positions are measured along the lanes, so they are x for horizontal lanes and y for
    // vertical ones.
    for (int p : {a.rf.originLine, a.rf.frontLine}) {
        if (a.frame.horizontal)
            Line(dc, a.zoom, p, 0, p, h);
        else
            Line(dc, a.zoom, 0, p, w, p);
    }
    dc->SelectObject(old);
}

// The profile cursor: two red lines across the lanes around the cursor point.
void DrawProfileCursor(CDC* dc, const CMwAnalyse& a)
{
    const CMwDetectParam& d = a.detection;
    if (!d.cursorShown)
        return;
    const MwRect r = CMwDetectParam::GetLanesRect(a);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0));
    CPen* old = dc->SelectObject(&red);
    // The two lines leave the cursor's own position free between them: a cursor at x 100 gives
    // lines at 99 and 101.
    for (int k : {-1, 1}) {
        if (a.frame.horizontal)
            Line(dc, a.zoom, d.cursorPoint.x + k, r.top, d.cursorPoint.x + k, r.bottom);
        else
            Line(dc, a.zoom, r.left, d.cursorPoint.y + k, r.right, d.cursorPoint.y + k);
    }
    // The local pen must leave the device context before it is destroyed at the end of the
    // function.
    dc->SelectObject(old);
}


} // namespace

COLORREF MwTableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = ResourceColour(entry);
    // Black is also 0, so a black entry in the table can't be told from a missing one and gives
    // the shipped colour too.
    return c ? c : shipped;   // a missing table answers 0
}

MwPens::MwPens()
{
    struct Kind
    {
        int style;
        int width;
        uint32_t entry;
        COLORREF shipped;
    };
    // The drawing functions pick pens by number, so the position of a row decides which marks it
    // colours. Moving a row recolours the overlay, and a new one also needs the array sizes and
    // the loop below changed.
    static constexpr Kind kinds[13] = {
        {PS_SOLID, 1, DEF_FRAME_COLOR, RGB(91, 121, 200)},         {PS_SOLID, 1, DEF_LANE_SMALL_RECT, RGB(50, 50, 255)},
        {PS_DOT, 1, DEF_DOT_LINE_COLOR1, RGB(50, 255, 50)},        {PS_DOT, 1, DEF_DOT_LINE_COLOR2, RGB(255, 255, 50)},
        {PS_SOLID, 1, DEF_LANE_COLOR, RGB(73, 207, 80)},           {PS_SOLID, 1, DEF_BAND_COLOR, RGB(58, 247, 32)},
        {PS_SOLID, 1, DEF_GAM_RECT_COLOR, RGB(0, 255, 0)},         {PS_SOLID, 1, DEF_GAM_LINE_COLOR, RGB(255, 0, 0)},
        {PS_SOLID, 2, DEF_CUR_ODLANE_COLOR, RGB(100, 255, 100)},   {PS_SOLID, 2, DEF_SMILING_CROSS_COLOR, RGB(219, 36, 36)},
        {PS_SOLID, 1, DEF_MK_VAL_ODD, RGB(0, 252, 1)},             {PS_SOLID, 1, DEF_MK_VAL_EVEN, RGB(137, 194, 214)},
        {PS_SOLID, 1, DEF_CURVE_COL, RGB(254, 127, 1)},
    };
    for (int i = 0; i < 13; ++i)
        pens[i].CreatePen(kinds[i].style, kinds[i].width, MwTableColour(kinds[i].entry, kinds[i].shipped));
}

void MakeMwLabelFont(CFont& font, int index)
{
    // Indexes 1 to 8 give heights 10 to 24 in steps of 2, and any other index gives 14, the same
    // as index 3.
    const int height = index >= 1 && index <= 8 ? 8 + 2 * index : 14;
    font.CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 36, QStringLiteral("Arial"));
}

void CMwAnalyse::Draw(CDC* dc, const RECT& viewRect, double zoomX, double zoomY, POINT offset, bool printed)
{
    if (!dc)
        return;
    // The zoom and the part shown are kept in the record, where DrawLaneOverlay and later calls of
    // DrawLanes find them.
    zoom.m_zoomX = zoomX;
    zoom.m_zoomY = zoomY;
    // The part of the image shown, in image pixels: from the offset to the
    // overlay's far edge (labels are kept inside it).
    const double zx = zoomX > 0 ? zoomX : 1.0, zy = zoomY > 0 ? zoomY : 1.0;
    // With offset 100, a view 400 wide and zoom 2, the part shown runs from 100 to 300. It is at
    // least 1 pixel in each direction, so it is never empty for DrawLaneOverlay.
    zoom.m_cropRect = {offset.x, offset.y, offset.x + std::max(int(viewRect.right / zx), 1),
                       offset.y + std::max(int(viewRect.bottom / zy), 1)};
    MwPens pens;
    CFont labelFont;
    MakeMwLabelFont(labelFont, 0);
    CFont firstFont;
    // The first lane's font index decides the label font for all lanes; an index outside 1 to 8
    // keeps the default.
    const int firstIndex = lanes.empty() ? 0 : lanes.front()->labelFont;
    CFont* chosen = &labelFont;
    if (firstIndex >= 1 && firstIndex <= 8) {
        MakeMwLabelFont(firstFont, firstIndex);
        chosen = &firstFont;
    }
    CFont* oldFont = dc->SelectObject(chosen);
    // The metrics are measured with the label font selected, because DrawLaneOverlay uses them to
    // judge the room a label needs.
    dc->GetTextMetrics(&textMetrics);
    dc->SelectObject(&pens[1]);
    dc->SelectStockObject(NULL_BRUSH);

    // In the lane step the smiling lines take the frame's place while their dialog is open.
    // Otherwise the frame appears only when its box, slant included, equals the box around the
    // lanes; once the lanes have been shaped away from it, it no longer describes them.
    if (group == 1 && step == 1) {
        if (smiling.dialogOpen)
            DrawSmilingLines(dc, *this, pens);
        else if (FrameBounds(frame) == CMwDetectParam::GetLanesRect(*this))
            frame.Draw(dc, zoomX, zoomY, zoom.m_cropRect);
    } else if ((group == 1 && step == 2) || (group == 3 && (step == 4 || step == 5))) {
        if (!printed)
            DrawProfileCursor(dc, *this);
    } else if (group == 1 && step == 4) {
        DrawRfLines(dc, *this, pens[3]);
    }

    // The lane outlines are drawn with whatever pen is selected, so this must come after the marks
    // of the step.
    dc->SelectObject(&pens[5]);
    DrawLaneOverlay(*this, dc, pens);

    // The font, pens and brush are replaced before the local objects are destroyed, since a GDI
    // object must not be deleted while it is selected.
    dc->SelectObject(oldFont);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(WHITE_BRUSH);
}

void CMwAnalyse::DrawLanes(CDC* dc)
{
    // Unlike Draw, this sets neither zoom nor font nor outline pen: the caller selects the last
    // two, and the zoom is the one the record already holds.
    MwPens pens;
    DrawLaneOverlay(*this, dc, pens);
}

// Works in two passes, first the outlines and bands, then the handles and labels, so that the
// labels lie on top. As side effects the current lane ends on the last lane, and lanes without a
// name may receive one.
void DrawLaneOverlay(CMwAnalyse& an, CDC* dc, MwPens& pens)
{
    if (!dc || an.lanes.empty())
        return;
    // The caller's font is fetched before another one is selected below, because the labels are
    // drawn with it.
    CFont* drawFont = dc->GetCurrentFont();
    const CMwLaneParam* markerLaneRecord = an.Lane(an.marker.markerLane);
    // Tells the band drawing whether the marker lane has values at all, and is the same for every
    // lane of this pass.
    const bool markerValues = markerLaneRecord && !markerLaneRecord->bandValues.empty();
    const CZoomAnalyseParam& zoom = an.zoom;
    auto toView = [&](const MwPoint& p) { return POINT(zoom.ImageToView(p.x, p.y)); };

    // Lanes wholly outside the part of the image shown are left out; the
    // margin keeps the value labels written beside a lane's marks.
    const double zx = zoom.m_zoomX > 0 ? zoom.m_zoomX : 1.0, zy = zoom.m_zoomY > 0 ? zoom.m_zoomY : 1.0;
    const RECT& shown = zoom.m_cropRect;
    // When no part has been set yet the crop is empty, and then every lane is drawn.
    const bool cull = shown.right > shown.left && shown.bottom > shown.top;
    // The margin is 200 screen pixels turned into image pixels: at zoom 2 that is 101.
    const int marginX = int(200 / zx) + 1, marginY = int(200 / zy) + 1;
    auto visible = [&](const CMwLaneParam& lane) {
        if (!cull)
            return true;
        // The limits start reversed, so a lane without points keeps left above right and counts as
        // not visible.
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (const auto* border : {&lane.firstBorder, &lane.secondBorder})
            for (const MwPoint& p : *border) {
                left = std::min(left, p.x), right = std::max(right, p.x);
                top = std::min(top, p.y), bottom = std::max(bottom, p.y);
            }
        return left <= right && right + marginX >= shown.left && left - marginX <= shown.right &&
               bottom + marginY >= shown.top && top - marginY <= shown.bottom;
    };

    for (size_t l = 0; l < an.lanes.size(); ++l) {
        CMwLaneParam& lane = *an.lanes[l];
        an.current = &lane;
        if (!visible(lane))
            continue;
        const auto& a = lane.firstBorder;
        const auto& b = lane.secondBorder;
        // Borders of unequal length are drawn as far as both have points, so no index runs past
        // the shorter one.
        const size_t count = std::min(a.size(), b.size());
        for (size_t i = 0; i < count; ++i) {
            // The first pair of points gives the line that closes the lane at its start. The sides
            // are drawn from the second pair on.
            if (i == 0) {
                dc->MoveTo(toView(a[0]));
                dc->LineTo(toView(b[0]));
                continue;
            }
            dc->MoveTo(toView(a[i - 1]));
            dc->LineTo(toView(a[i]));
            dc->MoveTo(toView(b[i - 1]));
            dc->LineTo(toView(b[i]));
            // The last pair closes the lane at its far end. Pairs in between are joined only in
            // free form, with another pen, to show which points belong together.
            if (i == count - 1) {
                dc->MoveTo(toView(a[i]));
                dc->LineTo(toView(b[i]));
            } else if (an.frame.freeForm) {
                CPen* old = dc->SelectObject(&pens[3]);
                dc->MoveTo(toView(a[i]));
                dc->LineTo(toView(b[i]));
                // The outline pen must return here, since the next sides of the lane are drawn
                // with it.
                dc->SelectObject(old);
            }
        }
        an.detection.DrawLaneBands(dc, an, int(l), markerValues);
    }

    // While a regular frame is being set, handles and labels are both left out. Handles therefore
    // appear only in the lane step with free form, and labels in that case and in all other steps.
    const bool laneStep = an.group == 1 && an.step == 1;
    if (!an.frame.freeForm && laneStep)
        return;

    CPen* oldPen = dc->SelectObject(&pens[2]);
    CGdiObject* oldBrush = dc->SelectStockObject(WHITE_BRUSH);
    CFont lastFont;
    MakeMwLabelFont(lastFont, std::min<int>(an.lanes.back()->labelFont, 8));
    CFont* oldFont = dc->SelectObject(&lastFont);

    // The sizes come from the record's last measurement, not from the font just selected, and
    // serve as an estimate of the room needed.
    const int tw = an.textMetrics.tmAveCharWidth, th = an.textMetrics.tmHeight;
    // Counts only lanes that get a label, so a lane skipped for lack of border points uses up no
    // letter.
    int number = 1;
    int placement = -1;   // decided on the first labelled lane: 1 before / above, 0 after / below
    for (size_t l = 0; l < an.lanes.size(); ++l) {
        CMwLaneParam& lane = *an.lanes[l];
        an.current = &lane;
        const auto& a = lane.firstBorder;
        const auto& b = lane.secondBorder;
        if (laneStep) {
            // The squares a press takes the borders' points by.
            const size_t count = std::min(a.size(), b.size());
            for (size_t i = 0; i < count; ++i)
                for (bool first : {true, false}) {
                    // The squares are asked from the frame itself, the same source that defines
                    // their place, and are then converted to view coordinates.
                    const MwRect h = an.frame.HandleSquare(lane, i, first);
                    const CRect v = zoom.ImageRectToView(RECT{h.left, h.top, h.right, h.bottom});
                    dc->Rectangle(&v);
                }
        }
        if (a.size() <= 1 || b.empty())
            continue;
        // The letters are written into the lane and not just drawn, so GetLaneName returns this
        // name from now on.
        if (lane.name.isEmpty())
            lane.name = CUtil::ColumnLetters(number);
        const int laneIndex = number - 1;
        ++number;
        const QString& text = lane.name;
        const int chars = int(text.size());
        const bool horizontal = an.frame.horizontal != 0;
        // Marker lanes are told apart by index from 0, hence number - 1. Horizontal lanes lose the
        // highlight once the migration correction is undone, while vertical ones keep it.
        const bool markerLane =
            an.migration.IsMarkerLane(laneIndex) && (!horizontal || an.migration.correctionUndone == 0);
        const COLORREF textColour = markerLane && !horizontal ? RGB(255, 255, 255) : RGB(0, 0, 0);
        const COLORREF back = markerLane ? RGB(20, 20, 255) : RGB(255, 255, 255);
        const MwPoint& a0 = a.front();
        const MwPoint& b0 = b.front();
        // The far end is the last pair both borders have, as in the outlines: with 5 and 4 points
        // it is index 3.
        const MwPoint& a1 = a[std::min(a.size(), b.size()) - 1];
        const MwPoint& b1 = b[std::min(a.size(), b.size()) - 1];
        int x, y, orientation;
        // Before the lanes when the label has the room there on the screen,
        // else after them when it has it there, else inside the lanes at
        // their start: never cut by the edge of the picture.
        if (horizontal) {
            // The side is chosen on the first labelled lane and kept for the rest, so the labels
            // line up; 2 means inside the lanes. Two characters of width 7 need 16 pixels, so a
            // lane starting at 30 in a view from 10 at zoom 1 has 20 and is labelled before its
            // start.
            const int startX = std::min(a0.x, b0.x), endX = std::max(a1.x, b1.x);
            if (placement < 0)
                placement = chars * tw + 2 < ViewRoom(startX, shown.left, zoom.m_zoomX)          ? 1
                            : chars * tw + 2 < ViewRoom(shown.right, endX, zoom.m_zoomX) ? 0
                                                                                             : 2;
            if (placement == 1)
                x = startX, y = (a0.y + b0.y - th) / 2;
            else if (placement == 0)
                x = endX, y = (a1.y + b1.y) / 2 - th / 2;
            else
                x = startX + 2, y = (a0.y + b0.y - th) / 2;
            orientation = kLabelHorizontal;
        } else {
            // Here each character counts with a full text height, since the label may run along
            // the lane. Two characters of height 14 need 30 pixels above the lanes, or else below
            // them.
            const int startY = std::min(a0.y, b0.y), endY = std::max(a1.y, b1.y);
            if (placement < 0)
                placement = chars * th + 2 < ViewRoom(startY, shown.top, zoom.m_zoomY)            ? 1
                            : chars * th + 2 < ViewRoom(shown.bottom, endY, zoom.m_zoomY) ? 0
                                                                                              : 2;
            if (placement == 1)
                x = (a0.x + b0.x) / 2, y = startY;
            else if (placement == 0)
                x = (a1.x + b1.x) / 2, y = endY;
            else
                x = (a0.x + b0.x) / 2, y = startY + 2;
            // Vertical lanes each keep their own label direction, whereas horizontal lanes use the
            // same one throughout.
            orientation = lane.labelOrientation;
        }
        const COLORREF oldBack = dc->SetBkColor(back);
        // The filled background keeps the label readable over the outlines and bands, and for a
        // marker lane it carries the highlight. Colour and mode are put back after each label.
        const int oldMode = dc->SetBkMode(OPAQUE);
        DrawLaneLabels(dc, placement != 1, text, orientation, x, y, textColour, drawFont, zoom.m_zoomX, zoom.m_zoomY,
                       zoom.m_cropRect, 1, false);
        dc->SetBkMode(oldMode);
        dc->SetBkColor(oldBack);
    }
    // The font made here is taken out of the device context before it is destroyed on return, and
    // the caller gets back its own font, brush and pen.
    dc->SelectObject(oldFont);
    if (oldBrush)
        dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
}

} // namespace lanix
