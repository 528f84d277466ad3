#pragma once
// What the protocol pages read of the lens and do with it: the seven lens
// reference values (one per sample position), the focus range of the lens
// calibration, the lens and zoom motor moves and the white epi light of the
// protocol bar, and the state of the image view the bar belongs to. The
// program answers through the cabinet's controller and the image view;
// tests install their own answers.
#include <cstdint>
#include <functional>

class CAcqProtocol;
class CWnd;

namespace oz::protocols {

struct CLensAccess
{
    // False when the controller cannot give them.
    std::function<bool(int values[7])> lensLimits;
    std::function<bool(int& low, int& high)> focusCalibration;
    // Moves the focus to the position's reference less the preset, corrected
    // by the offset (lighting10: the exposure group's lighting code is 10).
    std::function<void(bool lighting10, int preset, int offset)> moveLensToPreset;
    std::function<void(bool direction)> runZoomMotor;
    std::function<void()> stopZoomMotor;
    std::function<void(bool direction)> stepZoom;
    // The zoom of the lens's present position in percent, -1 when unreadable.
    std::function<int()> zoomPercent;
    // The application's focus offset (livePreview: for the live preview).
    std::function<int(bool livePreview)> focusOffset;
    // The acquisition mode of the image view a page sits in (5: stopped or
    // no view; 0 live preview, 1 exposure).
    std::function<int(CWnd* page)> acquisitionMode;
    // The white epi light level (0 to 255) of the high or low white light for
    // a protocol and sample position, live preview or exposure.
    std::function<int(CWnd* page, bool high, bool live, CAcqProtocol& protocol, int position)> whiteLightLevel;
    std::function<void(int level)> setEpiLight;

    // What the bar sends the cabinet while the user changes the exposure
    // group during an acquisition: the view's lights for the group's code,
    // the filter wheel to a position (without waiting for it), the aperture
    // on the lens (false when the lens refused it) and the lens positions
    // read again.
    std::function<void(CWnd* page)> applyLighting;
    std::function<void(CWnd* page, int position)> applyFilterPosition;
    std::function<bool(int index)> selectAperture;
    std::function<void()> refreshLensPositions;
    // Set while the filter wheel turns for a change made in the bar.
    std::function<void(bool busy)> setHardwareBusy;
    // The capture panel's exposure dialog set up again for the protocol and
    // showing the exposure time (ms): on its slider, or in its time edits.
    std::function<void(bool slider, int32_t ms)> showCapturePanelExposure;
};
// The hardware-busy flag as the cabinet's answers keep it.
bool IsHardwareBusy();
CLensAccess& LensAccess();
// Back to the cabinet's answers.
void ResetLensAccess();

} // namespace oz::protocols
