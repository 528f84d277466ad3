// Mouse editing of the colony analysis: the area of analysis on the first
// page, colony rejection and the cut line on the filter page, exclusion zones
// on the third page, and the marks of the manual counting.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "platform/gdi/Region.h"

#include <cstdlib>

namespace lanix {

bool CColCntAnalyse::OnExclusionMouseDown(CWnd* window, int x, int y)
{
    if (!exclusionEditing) {
        exclusionTracker.reset();
        return false;
    }
    if (!exclusionTracker) {
        exclusionTracker = std::make_unique<CKDColonyRectTracker>();
        exclusionTracker->shape = CKDColonyRectTracker::Polygon;
        exclusionTracker->StartPolygon();
        exclusionTracker->square = 0;
        exclusionTracker->SetBounds(area.GetBoundsWidth(), area.GetBoundsHeight());
    }
    return exclusionTracker->OnLButtonDown(window, x, y);
}

bool CColCntAnalyse::ToggleColonyAt(int x, int y)
{
    CRgn region;
    if (!CreateAreaRegion(region) || !region.PtInRegion(x, y))
        return false;
    for (CListColonie* list : {&greenList, &redList})
        if (CColonie* c = list->FindNear(x, y)) {
            ToggleColony(*list, *c);
            return true;
        }
    return false;
}

bool CColCntAnalyse::OnLButtonDown(CWnd* window, int x, int y)
{
    if (panelMode == ManualCounting) {
        return ManualClick(x, y, GreenClass);
    }
    if (panelMode != AutomaticCounting)
        return false;
    switch (page) {
    case AreaPage:
        return area.OnLButtonDown(window, x, y);
    case FilterPage: {
        if (exclusionEditing)
            return OnExclusionMouseDown(window, x, y);
        bool used = false;
        if (selectionMode && ToggleColonyAt(x, y)) {
            Redraw();
            used = true;
        }
        if (cutLineMode) {
            const bool begins = !cutLineActive;
            CutLineClick(x, y);
            cutLinePressed = begins && cutLineActive;
            Redraw();
            if (refreshFilterPage)
                refreshFilterPage();
            used = true;
        }
        return used;
    }
    case ExclusionPage:
        if (exclusionEditing)
            return OnExclusionMouseDown(window, x, y);
        if (!exclusionDeleting)
            return false;
        DeleteExclusionAt(x, y);
        ApplyFilters(1);
        Redraw();
        exclusionDeleting = 0;
        return true;
    default:
        return false;
    }
}

bool CColCntAnalyse::OnLButtonUp(CWnd* window, int x, int y)
{
    if (panelMode == AutomaticCounting && page == FilterPage) {
        const bool pressed = cutLinePressed;
        cutLinePressed = false;
        // A line drawn by dragging ends where the button comes up; a click
        // (up where it went down) leaves the line for the second click.
        constexpr int kDragLength = 3;
        if (!pressed || !cutLineMode || !cutLineActive ||
            (std::abs(x - cutLineStart.x) <= kDragLength && std::abs(y - cutLineStart.y) <= kDragLength))
            return false;
        CutLineClick(x, y);
        Redraw();
        if (refreshFilterPage)
            refreshFilterPage();
        return true;
    }
    if (panelMode != AutomaticCounting || page != AreaPage)
        return false;
    area.OnLButtonUp(window, x, y);
    ApplyFilters(1);
    if (refreshFilterPage)
        refreshFilterPage();
    Redraw();
    return true;
}

bool CColCntAnalyse::OnMouseMove(CWnd* window, int x, int y)
{
    if (panelMode != AutomaticCounting)
        return false;
    switch (page) {
    case AreaPage:
        return area.OnMouseMove(window, x, y);
    case FilterPage:
        if (!cutLineActive)
            return false;
        cutLineEnd = {x, y};
        return true;
    case ExclusionPage:
        if (!exclusionEditing) {
            exclusionTracker.reset();
            return false;
        }
        return exclusionTracker && exclusionTracker->OnMouseMove(window, x, y);
    default:
        return false;
    }
}

bool CColCntAnalyse::OnRButtonDown(CWnd*, int x, int y)
{
    if (panelMode != ManualCounting)
        return false;
    return ManualClick(x, y, RedClass);
}

bool CColCntAnalyse::ManualClick(int x, int y, int colourClass)
{
    AddManualColony(x, y, colourClass);
    Redraw();
    if (updateColonyCounts) {
        int32_t g = 0, r = 0;
        CountColoniesByColour(g, r);
        updateColonyCounts(g, r);
    }
    return true;
}

} // namespace lanix
