// The colony overlay on the image view: the area of analysis, the kept
// colonies' contours with their numbers, the centre marks of the selection
// and cut-line tools, the cut line, the exclusion zones (hatched inside the
// area only) and the marks of manual counting.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/od_colony/Exclusion.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/Region.h"

#include <utility>
#include <vector>

namespace lanix {

namespace {

enum : uint32_t {
    DEF_COL_LOW_COLONY_DETECT = 519,
    DEF_COL_HIGH_COLONY_DETECT = 520,
    DEF_FRAME_CC_COLOR = 523,
    DEF_COL_HIGH_COLONY_NUM = 580,
    DEF_COL_LOW_COLONY_NUM = 581,
};

COLORREF TableColour(uint32_t entry, COLORREF shipped)
{
    const COLORREF c = ResourceColour(entry);
    return c ? c : shipped;
}

} // namespace

std::vector<CColCntAnalyse::OverlaySegment> CColCntAnalyse::ContourSegments(const CListColonie& list) const
{
    std::vector<OverlaySegment> out;
    for (const auto& c : list.colonies) {
        if (!c->kept)
            continue;
        for (size_t k = 0; k + 1 < c->contour.size(); k += 2) {
            const CPoint a = zoom.ImageToView(c->contour[k].x, c->contour[k].y);
            const CPoint b = zoom.ImageToView(c->contour[k + 1].x, c->contour[k + 1].y);
            out.push_back({POINT{a.x, a.y}, POINT{b.x, b.y}});
        }
    }
    return out;
}

void CColCntAnalyse::DrawOverlay(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset)
{
    if (!dc)
        return;
    zoom.m_zoomX = zoomX;
    zoom.m_zoomY = zoomY;
    zoom.m_cropRect = {offset.x, offset.y, offset.x + std::max<int>(view.right - view.left, 1),
                       offset.y + std::max<int>(view.bottom - view.top, 1)};
    const RECT clip = zoom.m_cropRect;
    CFont font;
    font.CreateFont(-14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, QStringLiteral("Arial"));
    CFont* oldFont = dc->SelectObject(&font);
    CPen frame(PS_SOLID, 1, TableColour(DEF_FRAME_CC_COLOR, RGB(86, 183, 220)));
    dc->SelectObject(&frame);
    dc->SelectStockObject(NULL_BRUSH);
    const auto toView = [&](int x, int y) {
        const CPoint p = zoom.ImageToView(x, y);
        return POINT{p.x, p.y};
    };

    if (panelMode == ManualCounting) {
        drawingMode = 2;
        // Manual marks: an X over each kept mark in its class colour, its
        // ends 4 image pixels from the mark both ways.
        CPen green(PS_SOLID, 2, TableColour(DEF_COL_LOW_COLONY_DETECT, RGB(0, 250, 16)));
        CPen red(PS_SOLID, 2, TableColour(DEF_COL_HIGH_COLONY_DETECT, RGB(205, 16, 41)));
        for (const auto& c : manualList.colonies) {
            if (!c->kept)
                continue;
            dc->SelectObject(c->maximum == RedClass ? &red : &green);
            const int x = c->centreX, y = c->centreY;
            for (const auto& [from, to] : {std::pair{toView(x - 4, y - 4), toView(x + 4, y + 4)},
                                           std::pair{toView(x + 4, y - 4), toView(x - 4, y + 4)}}) {
                dc->MoveTo(from.x, from.y);
                dc->LineTo(to.x, to.y);
            }
        }
    } else {
        drawingMode = 1;
        const bool trackingOnly = (area.buttonDown != 0) || area.IsDrawing();
        if (!trackingOnly) {
            dc->SetBkMode(TRANSPARENT);
            // Contours and numbers of both classes.
            struct ClassLook
            {
                const CListColonie* list;
                COLORREF pen, number, centre;
            };
            const ClassLook looks[] = {
                {&greenList, TableColour(DEF_COL_LOW_COLONY_DETECT, RGB(0, 250, 16)),
                 TableColour(DEF_COL_LOW_COLONY_NUM, RGB(0, 0, 236)), RGB(255, 0, 255)},
                {&redList, TableColour(DEF_COL_HIGH_COLONY_DETECT, RGB(205, 16, 41)),
                 TableColour(DEF_COL_HIGH_COLONY_NUM, RGB(255, 184, 113)), RGB(0, 255, 255)}};
            for (const ClassLook& look : looks) {
                // A counted colony is painted over its counted pixels in its
                // class colour; one read from a file without them shows its
                // contour.
                CPen pen(PS_SOLID, 2, look.pen);
                dc->SelectObject(&pen);
                for (const auto& c : look.list->colonies) {
                    if (!c->kept)
                        continue;
                    if (c->runs.empty()) {
                        for (size_t k = 0; k + 1 < c->contour.size(); k += 2) {
                            const POINT a = toView(c->contour[k].x, c->contour[k].y);
                            const POINT b = toView(c->contour[k + 1].x, c->contour[k + 1].y);
                            dc->MoveTo(a.x, a.y);
                            dc->LineTo(b.x, b.y);
                        }
                        continue;
                    }
                    for (size_t k = 0; k + 2 < c->runs.size(); k += 3) {
                        const int y = c->runs[k], x0 = c->runs[k + 1], x1 = c->runs[k + 2];
                        const CRect r = zoom.ImageRectToView(RECT{x0, y, x1 + 1, y + 1});
                        if (!r.IsRectEmpty())
                            dc->FillSolidRect(&r, look.pen);
                    }
                }
                if (showNumbers) {
                    dc->SetTextColor(look.number);
                    int n = 0;
                    for (const auto& c : look.list->colonies) {
                        if (!c->kept)
                            continue;
                        const POINT p = toView(c->centreX, c->centreY);
                        dc->TextOut(p.x, p.y, QString::number(++n));
                    }
                }
                dc->SelectObject(&frame);
            }
            if (selectionMode || cutLineMode) {
                for (const ClassLook& look : looks) {
                    CPen centre(PS_SOLID, 1, look.centre);
                    dc->SelectObject(&centre);
                    for (const auto& c : look.list->colonies) {
                        if (!c->kept)
                            continue;
                        dc->MoveTo(toView(c->centreX - 3, c->centreY).x, toView(c->centreX - 3, c->centreY).y);
                        dc->LineTo(toView(c->centreX + 3, c->centreY).x, toView(c->centreX + 3, c->centreY).y);
                        dc->MoveTo(toView(c->centreX, c->centreY - 3).x, toView(c->centreX, c->centreY - 3).y);
                        dc->LineTo(toView(c->centreX, c->centreY + 3).x, toView(c->centreX, c->centreY + 3).y);
                    }
                    dc->SelectObject(&frame);
                }
            }
            if (cutLineActive) {
                CPen cut(PS_SOLID, 1, RGB(0, 0, 255));
                dc->SelectObject(&cut);
                const POINT a = toView(cutLineStart.x, cutLineStart.y), b = toView(cutLineEnd.x, cutLineEnd.y);
                dc->MoveTo(a.x, a.y);
                dc->LineTo(b.x, b.y);
                dc->SelectObject(&frame);
            }
            DrawExclusions(dc);
        }
        // The area of analysis, with its handles on the detection page.
        if (area.shape == CKDColonyRectTracker::Polygon) {
            std::vector<POINT> line;
            for (const POINT& q : area.IsDrawing() ? area.vertices : area.polygon)
                line.push_back(toView(q.x, q.y));
            if (!area.IsDrawing() && !line.empty())
                line.push_back(line.front());
            else if (area.IsDrawing())
                line.push_back(toView(area.rubber.x, area.rubber.y));
            if (line.size() >= 2)
                dc->Polyline(line.data(), int(line.size()));
        } else {
            const CRect box = zoom.ImageRectToView(area.GetRect());
            if (area.shape == CKDColonyRectTracker::Ellipse)
                dc->Ellipse(box.left, box.top, box.right, box.bottom);
            area.DrawShape(dc, page == AreaPage, zoomX, zoomY, clip);
        }
    }
    dc->SelectObject(oldFont);
    dc->SelectStockObject(BLACK_PEN);
    dc->SelectStockObject(WHITE_BRUSH);
}

void CColCntAnalyse::DrawExclusions(CDC* dc)
{
    const auto toView = [&](int x, int y) {
        const CPoint p = zoom.ImageToView(x, y);
        return POINT{p.x, p.y};
    };
    if (exclusionEditing && exclusionTracker && exclusionTracker->IsDrawing()) {
        std::vector<POINT> line;
        for (const POINT& q : exclusionTracker->vertices)
            line.push_back(toView(q.x, q.y));
        line.push_back(toView(exclusionTracker->rubber.x, exclusionTracker->rubber.y));
        if (line.size() >= 2)
            dc->Polyline(line.data(), int(line.size()));
    }
    if (exclusions.zones.empty())
        return;
    // Zones are shown inside the area of analysis only.
    CRgn areaView;
    const RECT view = zoom.m_cropRect;
    if (!CreateAreaRegion(areaView, zoom.m_zoomX, zoom.m_zoomY, view))
        return;
    CBrush hatch;
    hatch.CreateHatchBrush(HS_DIAGCROSS, RGB(200, 0, 200));
    CBrush solid(RGB(200, 0, 200));
    dc->SetBkMode(TRANSPARENT);
    for (const auto& zone : exclusions.zones) {
        std::vector<POINT> points;
        for (const POINT& q : zone->Points())
            points.push_back(toView(q.x, q.y));
        if (points.size() < 3)
            continue;
        CRgn zoneView, inside;
        zoneView.CreatePolygonRgn(points.data(), int(points.size()), WINDING);
        inside.CreateRectRgn(0, 0, 0, 0);
        inside.CombineRgn(&zoneView, &areaView, RGN_AND);
        dc->FillRgn(&inside, &hatch);
        dc->FrameRgn(&inside, &solid, 1, 1);
    }
}

} // namespace lanix
