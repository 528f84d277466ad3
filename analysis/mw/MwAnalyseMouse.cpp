// The mouse on the molecular-weight overlay and on the profile plot: the step
// shown chooses the block that takes the event (the lane frame or the
// free-form borders, the smiling lines, the band editing, the reference lines,
// the marker values, the optical-density calibration points).
#include "analysis/mw/MwAnalyse.h"

#include "analysis/od_colony/OdCalibration.h"

#include "platform/ui/Wnd.h"

namespace lanix {

namespace {

bool LaneStep(const CMwAnalyse& a) { return a.group == 1 && a.step == 1; }
bool BandStep(const CMwAnalyse& a) { return a.group == 1 && a.step == 2; }
bool MarkerStep(const CMwAnalyse& a) { return a.group == 1 && a.step == 3; }
bool DistanceStep(const CMwAnalyse& a) { return a.group == 1 && a.step == 4; }
bool PickingStep(const CMwAnalyse& a) { return a.group == 3 && (a.step == 4 || a.step == 5); }
bool CalibrationStep(const CMwAnalyse& a) { return a.group == 3 && a.step == 4; }

// The frame is dragged inside the image analysed (a frame read from a file
// or laid before the image was known carries no bounds of its own).
void FitFrameBounds(CMwAnalyse& a)
{
    int w = 0, h = 0;
    a.GetImageSize(w, h);
    if (w > 0 && h > 0 && (a.frame.boundsWidth != w || a.frame.boundsHeight != h))
        a.frame.SetBounds(w, h);
}

} // namespace

int CMwAnalyse::OnLButtonDown(int x, int y)
{
    if (LaneStep(*this)) {
        if (smiling.dialogOpen) {
            smiling.OnLButtonDown(x, y, *this);
            return 0;
        }
        if (!frame.freeForm) {
            FitFrameBounds(*this);
            return frame.OnMouseDown(mouseWindow, x, y);
        }
        const int taken = frame.OnLButtonDownPoints(x, y, *this) ? 1 : 0;
        if (frame.dragging && mouseWindow)
            mouseWindow->SetCapture();
        return taken;
    }
    if (BandStep(*this)) {
        if (!detection.OnImageLButtonDown(x, y, *this))
            return 0;
        UpdateLaneProfiles();
        // The profile pane shows the band added or taken away at once, not
        // at the mouse's next move to another lane.
        if (detection.paneRedraw)
            detection.paneRedraw->RedrawProfilePane();
        return 1;
    }
    if (DistanceStep(*this))
        return rf.OnLButtonDown(x, y, *this);
    // Band picking in the calibration and normalisation steps is the image
    // view's (it keeps the band picked); nothing here to redraw.
    return 0;
}

int CMwAnalyse::OnLButtonUp(int x, int y)
{
    if (LaneStep(*this)) {
        if (!frame.freeForm)
            return frame.OnMouseUp(mouseWindow, x, y);
        const bool wasDragging = frame.dragging != 0;
        const int result = frame.OnLButtonUpPoints(x, y, *this) ? 1 : 0;
        if (wasDragging && CWnd::GetCapture())
            CWnd::ReleaseCapture();
        return result;
    }
    if (DistanceStep(*this)) {
        const bool ended = rf.dragState != 0;
        rf.OnLButtonUp();
        if (!ended)
            return 0;
        UpdateLaneProfiles();
        return 1;
    }
    return 0;
}

int CMwAnalyse::OnMouseMove(int x, int y)
{
    if (LaneStep(*this)) {
        if (smiling.dialogOpen)
            return 0;
        if (!frame.freeForm) {
            FitFrameBounds(*this);
            return frame.OnMouseMoveFrame(mouseWindow, x, y, *this);
        }
        if (frame.dragging && mouseWindow && !CWnd::GetCapture())
            mouseWindow->SetCapture();
        return frame.OnMouseMovePoints(x, y, *this) ? 1 : 0;
    }
    if (BandStep(*this))
        return detection.OnImageMouseMove(x, y, *this) ? 1 : 0;
    if (DistanceStep(*this)) {
        rf.OnMouseMove(x, y, *this);
        // The dragged line follows the mouse.
        return rf.dragState != 0 ? 1 : 0;
    }
    if (PickingStep(*this) && pickMode)
        return detection.OnImageMouseMove(x, y, *this) ? 1 : 0;
    return 0;
}

int CMwAnalyse::OnRButtonDown(int x, int y)
{
    if (LaneStep(*this) && frame.freeForm)
        return frame.OnRButtonDownPoints(x, y, *this) ? 1 : 0;
    return 0;
}

int CMwAnalyse::OnLButtonDownProfile(int x, int y)
{
    if (BandStep(*this))
        return detection.OnPaneLButtonDown(x, y, *this) ? 1 : 0;
    if (MarkerStep(*this)) {
        const CMwMarkerParam::DisplayGeometry g = CMwMarkerParam::GeometryOf(*this);
        if (marker.OnLButtonDown(x, y, *this, g) == CMwMarkerParam::Click::NotHandled)
            return 0;
        if (profileWindow && CWnd::GetCapture() == profileWindow)
            CWnd::ReleaseCapture();
        UpdateLaneProfiles();
        return 1;
    }
    if (CalibrationStep(*this)) {
        if (!TogglePointUse(calibration, x, y))
            return 0;
        ComputeValueRange(calibration);
        FitCurve(calibration);
        return 1;
    }
    return 0;
}

int CMwAnalyse::OnMouseMoveProfile(int x, int y)
{
    if (BandStep(*this))
        return detection.OnPaneMouseMove(profileWindow ? profileWindow : mouseWindow, x, y, *this);
    if (MarkerStep(*this)) {
        // A value chosen for assignment holds the mouse while it is over the
        // marker lane's strip.
        const bool wanted = marker.WantsCapture(x, y, CMwMarkerParam::GeometryOf(*this));
        if (profileWindow) {
            if (wanted && CWnd::GetCapture() != profileWindow)
                profileWindow->SetCapture();
            else if (!wanted && CWnd::GetCapture() == profileWindow)
                CWnd::ReleaseCapture();
        }
        return 1;
    }
    return 0;
}

} // namespace lanix
