// The lane profile pane's sheets, its cursor and its mouse moves: for now
// only the layout the report and the pane's editing rely on (the sheet's
// graph rectangle and extent, the pane's size and the cursor state); the
// strip, titles and curves are not drawn yet.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"

namespace lanix {

MwPoint CMwDetectParam::DrawLaneProfileSheet(CDC*, CMwAnalyse& analysis, CDibOpen*, int laneNumber,
                                             bool markerMode, MwPoint origin, const TEXTMETRIC&, CPen*)
{
    int number = markerMode ? analysis.marker.markerLane : laneNumber;
    if (number < 1 || number > int(analysis.lanes.size()))
        number = 1;
    if (!analysis.SelectLane(number))
        return MwPoint{0, 0};
    const MwRect r = GetLaneRect(analysis);
    // The graph stands where the lane's strip would, 50 pixels in from the origin.
    const int left = origin.x + 50, top = origin.y + 50;
    currentPaneRect = MwRect{left, top, left + r.Width(), top + r.Height()};
    paneOrigin = MwPoint{left, top};
    return MwPoint{currentPaneRect.right + 10, currentPaneRect.bottom + 10};
}

void CMwDetectParam::DrawPaneCursor(CDC*, const CMwAnalyse&, int width, int height)
{
    paneSize = MwPoint{width, height};
    paneArea = MwRect{0, 0, width, height};
    cursorMarkSize = paneHorizontal ? MwPoint{3, height} : MwPoint{width, 3};
}

int CMwDetectParam::OnPaneMouseMove(CWnd*, int, int, CMwAnalyse&)
{
    mouseInPane = 1;
    cursorShown = 0;
    return 1;
}

} // namespace lanix
