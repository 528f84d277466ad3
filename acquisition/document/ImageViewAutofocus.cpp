// The autofocus of the image view: the focus motor moves in steps, the
// grey-level variance of a frame is measured after each step, the search
// follows the variance up, turns back when it falls, refines with small
// steps, stops on the best position and takes one confirmation exposure.
// It runs as mode 2 of the acquisition; the lens is driven through the
// facade, which hides whether the motor takes positions or timed runs.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/USB_Controller.h"

#include <cmath>

using namespace oz::acqview;
using oz::document::AcquisitionEnv;
using oz::document::ModesEnv;

namespace {

// Bytes of the search state.
enum { kDirection = 0, kFine = 1, kReversed = 2, kSettled = 3 };

// Measures closer than this are taken as unchanged.
constexpr double kUnchanged = 0.00001;

bool AbsoluteOptics(CCarte& carte, uint8_t& kind)
{
    return carte.IsOpticsReady(kind) && kind == 4;
}

// Moves the focus motor: 0 and 100 are the two ends of the travel, other
// values a relative step in the direction (1 or 0); fine halves the step.
void MoveFocusTo(CCarte& carte, int step, int direction, bool fine)
{
    carte.DriveFocus(uint8_t(std::clamp(step, 0, 255)), uint8_t(direction ? 1 : 0), uint8_t(fine ? 1 : 0));
}

int32_t PreviewExposureMs()
{
    CAcqProtocol* p = Protocol();
    return p ? p->GetPreviewSettings()->exposureTime : 40;
}

} // namespace

void CImageView::OnAutofocusCommand()
{
    if (m_acquisitionMode == oz::acq::kModeAutofocus) {
        // The search stops at its next measured frame.
        m_autofocusStopRequest = 1;
        return;
    }
    CAcqProtocol* p = Protocol();
    m_autoDisplayRange = 1;
    if (p) {
        m_savedBitDepthCode = p->GetBitDepthCode();
        p->SetBitDepthCode(1);
    }
    if (Facade().IsCameraType12())
        m_exposureAfterAutofocus = 0;
    ApplyAcquisitionSettings(false, true, false);
    NotifyAcquisitionMode(oz::acq::kModeAutofocus);
    m_autofocusStopRequest = 0;
    StartAutofocus();
}

void CImageView::StartAutofocus()
{
    CCarte& carte = Facade();
    bool open = false;
    if (carte.GetDoorOpen(open))
        m_doorOpen = open ? 1 : 0;
    SetAcquisitionMode(oz::acq::kModeAutofocus);
    m_frameCounter = 0;
    m_acquisitionKind = 2;
    carte.StopCapture(0);
    KillGuardTimer();
    m_autofocusResult = -1;
    const bool type12 = carte.IsCameraType12();
    if (!type12)
        StartProgress(5, 10, true);
    ShowWaitWindow(4);
    m_focusValues.clear();
    m_autofocusState[kDirection] = 1;
    m_autofocusState[kFine] = 0;
    m_autofocusState[kReversed] = 0;
    m_autofocusState[kSettled] = 0;
    m_exposureAfterAutofocus = 0;
    uint8_t kind = 0;
    const bool absolute = AbsoluteOptics(carte, kind);
    const bool fixed = carte.HasFixedLens();
    if (fixed || absolute) {
        // From the start end of the travel.
        MoveFocusTo(carte, 0, 0, false);
        m_autofocusState[kDirection] = 0;
        int step = 5;
        const int tray = TrayPosition(true);
        if (type12) {
            switch (tray) {
            case 1: step = fixed ? 15 : 25; break;
            case 2: step = 43; break;
            case 3: step = 55; break;
            case 4: step = 65; break;
            case 5:
                step = fixed ? 0
                             : (AcquisitionEnv().settingsWindowOpen() && ModesEnv().fastAutofocus() ? 55 : 80);
                break;
            default: break;
            }
        }
        ComputeAutofocusStart(kind, tray, step);
        MoveFocusTo(carte, step, m_autofocusState[kDirection], false);
    } else {
        // Timed optics search from the other end.
        MoveFocusTo(carte, 100, 0, false);
    }
    if (type12) {
        StartProgress(5, 10, true);
        oz::CWaitCursor wait;
        carte.StartExposure(10, false, this, 0);
    } else {
        carte.StartExposure(PreviewExposureMs(), false, this, 0);
    }
}

void CImageView::ComputeAutofocusStart(int opticsKind, int tray, int& step)
{
    CCarte& carte = Facade();
    const bool calibrating = AcquisitionEnv().settingsWindowOpen() && ModesEnv().calibrationFlag();
    if (tray == 1 || carte.HasFixedLens() || opticsKind != 4 || !carte.HasLightingControl() || !calibrating)
        return;
    int limits[7] = {0, 0, 0, 0, 0, 0, 0};
    CUSB_Controller* controller = carte.Board() ? carte.Board()->Controller() : nullptr;
    if (controller)
        controller->ReadLensLimits(limits);
    int p = limits[0];
    switch (tray) {
    case 2: p += 400; break;
    case 3: p += 700; break;
    case 4: p += 870; break;
    case 5: p += ModesEnv().fastAutofocus() ? 1250 : 1300; break;
    default: break;
    }
    m_autofocusState[kFine] = 1;
    step = FocusPercent(p);
}

int CImageView::FocusPercent(int position)
{
    int low = 0, high = 0;
    if (!Facade().GetFocusCalibration(low, high) || high == low)
        return 0;
    return std::clamp((position - low) * 100 / (high - low), 0, 100);
}

void CImageView::FineFocusStep(int direction)
{
    CCarte& carte = Facade();
    const int step = carte.IsLensDriveKind1() ? 4 : 2;
    MoveFocusTo(carte, step, direction == 1, carte.HasMotorizedZoom());
}

double CImageView::MeasureFocus()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0 || doc->GetCurrentImageNumber() < 1)
        return 0.0;
    int32_t width = 0, height = 0;
    Facade().GetFrameSize(width, height);
    return doc->MeasureCurrentDisplay(0, 0, width, height, true);
}

void CImageView::OnAutofocusFrame()
{
    CCarte& carte = Facade();
    const bool type12 = carte.IsCameraType12();
    // Frames taken while the motor moved are dropped.
    if (++m_frameCounter < (type12 ? 4 : 2))
        return;
    m_frameCounter = 0;
    TakeFrame(false);
    if (m_acquisitionMode != oz::acq::kModeAutofocus)
        return;
    if (m_autofocusStopRequest) {
        StopAcquisition(false);
        if (AcquisitionEnv().settingsWindowOpen()) {
            SwitchOffLights();
            AcquisitionEnv().updateLensCalibration(0, 3);
        }
        return;
    }
    if (m_exposureAfterAutofocus) {
        // A confirmation exposure left running is stopped; the search goes on.
        StopAcquisition(false);
        SetAcquisitionMode(oz::acq::kModeAutofocus);
    }
    const double v = MeasureFocus();
    uint8_t kind = 0;
    const bool absolute = AbsoluteOptics(carte, kind);
    const bool fixed = carte.HasFixedLens();
    const int tray = TrayPosition(true);
    uint8_t& direction = m_autofocusState[kDirection];
    uint8_t& fine = m_autofocusState[kFine];
    uint8_t& reversed = m_autofocusState[kReversed];
    uint8_t& settled = m_autofocusState[kSettled];
    int step = 5;
    if (type12) {
        if (tray == 5 && fine)
            step = 2;
        if (fixed)
            step = (tray == 0 || tray == 1) ? 50 : 20;
    }
    m_focusValues.push_back(v);
    const size_t n = m_focusValues.size();
    bool goOn = true;
    if (n == 1) {
        MoveFocusTo(carte, step, direction, absolute && fine);
    } else {
        const double prev = m_focusValues[n - 2];
        const double now = m_focusValues[n - 1];
        if (now > prev) {
            // Sharper.
            if (absolute)
                m_autofocusResult = carte.GetFocusPosition();
            if (fine)
                FineFocusStep(direction);
            else
                MoveFocusTo(carte, step, direction, false);
        } else if (std::fabs(prev - now) < kUnchanged) {
            if (fine || settled) {
                if (fine) {
                    reversed = 0;
                    FineFocusStep(direction ? 0 : 1);
                }
                goOn = false;
            } else {
                // Unchanged: back by half the travel once; the next unchanged measure ends.
                MoveFocusTo(carte, 50, reversed ? direction : !direction, false);
                reversed = 0;
                settled = 1;
            }
        } else if (fine) {
            // Blurred in fine mode: one small step back and the end.
            reversed = 0;
            FineFocusStep(direction ? 0 : 1);
            goOn = false;
        } else if (direction == 1) {
            if (n > 2) {
                direction = 0;
                reversed = 1;
            }
            if (absolute || !carte.IsLensDriveKind1())
                MoveFocusTo(carte, 2 * step, direction, false);
            else
                MoveFocusTo(carte, step, direction, false);
        } else {
            // Past the best position searching with direction 0: the search
            // starts again in fine mode.
            direction = 1;
            fine = 1;
            m_focusValues.clear();
            if (absolute) {
                const int s = (type12 && tray == 5) ? step * 3 / 2 : 2 * step;
                MoveFocusTo(carte, s, 1, false);
                direction = 0;
            }
        }
    }
    const int32_t pe = PreviewExposureMs();
    if (goOn) {
        carte.StartExposure(type12 ? 10 : pe, false, this, 0);
        return;
    }
    if (absolute && m_autofocusResult >= 0)
        carte.MoveFocusToPosition(m_autofocusResult);
    // The controller keeps the focus found for the sample tray.
    carte.ApplyTrayPosition(AcquisitionEnv().settingsWindowOpen() && ModesEnv().fastAutofocus() ? 1 : 0);
    StartFocusCheckExposure(pe);
}

void CImageView::StartFocusCheckExposure(int32_t exposureMs)
{
    m_exposureAfterAutofocus = 1;
    if (CAcqProtocol* p = Protocol(); p && p->GetBitDepthCode() != m_savedBitDepthCode)
        p->SetBitDepthCode(m_savedBitDepthCode);
    ApplyAcquisitionSettings(false, true, false);
    SetAcquisitionMode(oz::acq::kModeExposure);
    Facade().StartExposure(exposureMs, false, this, 0);
}
