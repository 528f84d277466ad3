// The clock-driven side of the image view: its acquisition timers, the
// progress of a running exposure, the darkroom checks that keep the lights
// safe when the door opens or closes, the frame watchdog, and the
// acquisition steps of the initial update (camera, lights, cooling wait).
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/hardware/AnimationDlg.h"

#include <QDir>
#include <QFileInfo>

using namespace oz::acqview;
using oz::document::AcquisitionEnv;

namespace {

// The introduction movie, when the current folder holds one, in the view's
// animation window a third of the way across the screen.
void PlayIntroMovie(CImageView& view)
{
    const QString movie = QDir::current().filePath(QStringLiteral("testAVI1.avi"));
    if (!QFileInfo::exists(movie))
        return;
    RECT screen{};
    oz::ScreenService().ScreenRect(screen);
    const int width = screen.right - screen.left, height = screen.bottom - screen.top;
    if (view.m_animationDlg)
        view.m_animationDlg->CreateWithText(movie, screen.left + width / 3, screen.top + height / 4);
}

// The control form's buttons take their background again at their next
// paint and the capture panels release their preview buttons, unless the
// program is closing its images.
void ResetPanelButtons(CImageView& view)
{
    if (AcquisitionEnv().closingImages())
        return;
    if (auto* frame = dynamic_cast<CImageFrame*>(view.GetParentFrame()))
        if (CImageControlForm* form = frame->GetControlForm())
            form->ResetButtonStates();
    AcquisitionEnv().releasePreviewButtons();
}

} // namespace

// ---------------------------------------------------------------- timers

void CImageView::OnAcquisitionTimer(UINT_PTR id)
{
    switch (id) {
    case oz::acq::kTimerNoResponse:
    case oz::acq::kTimerFrameWatchdog:
        // A camera that stops sending frames: the board re-arms the watchdog
        // at every frame, so it fires only when none came within its period.
        // A program that fell behind (a busy machine) may not yet have taken
        // the frames the camera sent in time: the verdict waits until the
        // messages already queued have been handled.
        KillTimer1450();
        if (m_acquisitionMode != oz::acq::kModeStopped && !m_noResponseShown)
            PostMessage(WM_VIEW_NO_RESPONSE_CHECK, 0, 0);
        break;
    case oz::acq::kTimerSeriesWait:
        OnSeriesWaitTick();
        break;
    case oz::acq::kTimerCountdown:
        AcquisitionEnv().panelsCountdownTick();
        break;
    case oz::acq::kTimerProgress:
        ShowProgressTick();
        break;
    case oz::acq::kTimerLiveGuard:
        if (m_liveGuardDefault) {
            StopAcquisition(false);
            TakeFrame(false);
            SwitchOffLights();
            KillGuardTimer();
            if (m_pMessageWnd) {
                if (m_pMessageWnd->GetSafeHwnd())
                    m_pMessageWnd->DestroyWindow();
                m_pMessageWnd.reset();
            }
        } else {
            // The UV activation time is over: the real exposure starts as if
            // the user pressed the photo panel's start-exposure button.
            KillGuardTimer();
            AcquisitionEnv().pressStartExposure();
        }
        break;
    case oz::acq::kTimerAnnotationBlink: {
        CImagesDoc* doc = GetImagesDoc();
        if (doc) {
            doc->m_blinkPhase = doc->m_blinkPhase ? 0 : 1;
            if (doc->GetImageCount() == 0 || doc->GetCurrentImageNumber() < 1 || doc->GetCurrentAnnotationMode() == 0) {
                KillTimer(oz::acq::kTimerAnnotationBlink);
                m_annotationBlinkTimer = 0;
            }
        }
        if (m_imageControl && m_imageControl->GetSafeHwnd())
            m_imageControl->Invalidate(FALSE);
        break;
    }
    case oz::acq::kTimerLightingPoll:
        if (Facade().RefreshLightingState(m_acquisitionMode != oz::acq::kModeStopped ? 1 : 0)) {
            CheckCameraState();
            RestoreLightsAfterDoor();
        }
        break;
    default: break;
    }
}

LRESULT CImageView::OnNoResponseCheck(WPARAM, LPARAM)
{
    // A frame handled meanwhile armed the watchdog again, or the acquisition
    // ended with it.
    if (!m_timer1450 && m_acquisitionMode != oz::acq::kModeStopped)
        OnNoResponse();
    return 0;
}

void CImageView::OnNoResponse()
{
    // One message at a time: while it is open its own message loop runs, and
    // late frames that arrive meanwhile must not arm the watchdog again.
    if (m_noResponseShown)
        return;
    EndFailedAcquisition([] { BoxText(282); });
}

void CImageView::EndFailedAcquisition(const std::function<void()>& tell)
{
    // While the message is open its own message loop runs: the watchdog
    // stays silent, the failure is told once.
    m_noResponseShown = true;
    DestroyWaitWindow();
    tell();
    m_noResponseShown = false;
    StopAcquisition(false);
    // The exposure failed: the sample is not left under the lights.
    SwitchOffLights();
}

LRESULT CImageView::OnCameraGrabError(WPARAM wParam, LPARAM)
{
    // A frame that came short is followed by the next one; a read that failed
    // at the driver stopped the stream, so no frame comes any more: the user
    // learns of it now, not when the watchdog runs out.
    if (m_paneNumber > 0 || wParam != WPARAM(-1) || m_acquisitionMode == oz::acq::kModeStopped ||
        m_noResponseShown)
        return 0;
    KillTimer1450();
    EndFailedAcquisition([wParam] {
        Box(QString(Text(281)).replace(QLatin1String("%d"), QString::number(int(wParam))), MB_OK, 281);
    });
    return 0;
}

void CImageView::KillGuardTimer()
{
    if (m_liveGuardTimer)
        KillTimer(oz::acq::kTimerLiveGuard);
    m_liveGuardTimer = 0;
}

void CImageView::KillProgressTimers()
{
    if (m_timer1050)
        KillTimer(oz::acq::kTimerProgress);
    m_timer1050 = 0;
    if (m_timer1049)
        KillTimer(oz::acq::kTimerCountdown);
    m_timer1049 = 0;
}

// ---------------------------------------------------------------- progress

void CImageView::StartProgress(UINT period, int range, bool style)
{
    AcquisitionEnv().panelsProgressRange(0, range, style);
    StartProgressTimer(period);
    RestartCountdownTimer();
}

void CImageView::StartProgressTimer(UINT period)
{
    if (m_timer1050)
        KillTimer(oz::acq::kTimerProgress);
    m_timer1050 = 0;
    CAcqProtocol* p = Protocol();
    const bool ownPeriod = Facade().IsCameraType12() && m_acquisitionMode != oz::acq::kModeLive && p &&
                           (p->GetAcquisitionKind() != 0 || p->GetExposureMode() == 1);
    m_timer1050 = SetTimer(oz::acq::kTimerProgress, ownPeriod ? period : oz::acq::kProgressDefaultMs);
}

void CImageView::RestartCountdownTimer()
{
    if (m_timer1049)
        KillTimer(oz::acq::kTimerCountdown);
    m_timer1049 = 0;
    if (AcquisitionEnv().whiteLightAllowed() && PanelHost().IsUvActivationOn())
        m_timer1049 = SetTimer(oz::acq::kTimerCountdown, oz::acq::kCountdownMs);
}

void CImageView::ShowProgressTick()
{
    CCarte& carte = Facade();
    const int remaining = carte.GetRemainingExposureSeconds();
    const int elapsed = carte.GetExposureSeconds() - remaining;
    ShowProgressOnPanels(elapsed, remaining);
}

void CImageView::ShowProgressOnPanels(int elapsed, int remaining)
{
    AcquisitionEnv().panelsRemainingTime(elapsed, remaining);
    CAcqProtocol* p = Protocol();
    if (Facade().IsCameraType12() && remaining == 0 && m_acquisitionMode != oz::acq::kModeLive && p &&
        p->GetAcquisitionKind() == 1 && !m_pWaitAcqDlg)
        ShowWaitWindow(1);   // the camera reads the long exposure out
}

void CImageView::HideProgress()
{
    AcquisitionEnv().panelsHideProgress();
    if (m_timer1050)
        KillTimer(oz::acq::kTimerProgress);
    m_timer1050 = 0;
}

// ---------------------------------------------------------------- darkroom checks

bool CImageView::AreLightsOff()
{
    CCarte& carte = Facade();
    if (!carte.HasLightBoard())
        return true;
    bool on = false, a = false, b = false, high = false;
    if (carte.GetEpiLightState(on, a, b, high) && (on || a || b))
        return false;
    bool tableOn = false;
    int value1 = 0, value2 = 0;
    if (carte.GetTransilluminatorState(tableOn, value1, value2) && tableOn)
        return false;
    bool uv = false;
    if (carte.GetUvEpiState(uv) && uv)
        return false;
    return true;
}

void CImageView::RestoreLightsAfterDoor()
{
    bool open = false;
    if (!Facade().GetDoorOpen(open))
        return;
    if (open) {
        m_doorOpen = m_acquisitionMode != oz::acq::kModeStopped ? 1 : 0;
        return;
    }
    switch (m_acquisitionMode) {
    case oz::acq::kModeStopped: break;
    case oz::acq::kModeLive:
        if (AreLightsOff())
            ApplyLighting(true, false, false);
        break;
    case oz::acq::kModeAutofocus:
        if (AreLightsOff())
            ApplyWhiteLightLevel();
        break;
    default:
        if (AreLightsOff())
            ApplyLighting(false, false, false);
        break;
    }
    m_doorOpen = 0;
}

void CImageView::CheckLightsAgainstDoor()
{
    CCarte& carte = Facade();
    if (!carte.HasLightingControl())
        return;
    bool open = false;
    if (!carte.GetDoorOpen(open) || !open)
        return;
    bool t1 = false;
    int t2 = 0, t3 = 0;
    bool e1 = false, e2 = false, e3 = false, e4 = false;
    const bool tableRead = carte.GetTransilluminatorState(t1, t2, t3);
    const bool epiRead = carte.GetEpiLightState(e1, e2, e3, e4);
    if (!tableRead && !epiRead)
        return;
    if (carte.HasUvEpiLights() && !e4)
        e1 = false;
    if (!e1 && !t1)
        SwitchOffLights();
    bool flag = false;
    if (carte.IsLateControllerFirmware() && !m_transilluminatorOn && carte.QueryLightingFlag(flag) && !flag &&
        carte.GetTransilluminatorState(t1, t2, t3))
        carte.SetTransilluminator(false, t2, t3);
}

void CImageView::CheckCameraState()
{
    if (!GetParentFrame())
        return;
    AcquisitionEnv().darkRoomStatus();
    CheckLightsAgainstDoor();
    CCarte& carte = Facade();
    bool t1 = false;
    int t2 = 0, t3 = 0;
    if (AcquisitionEnv().mousePadTable()) {
        if (!carte.IsDoorClosed(false, 1)) {
            if (carte.GetTransilluminatorState(t1, t2, t3)) {
                carte.SwitchLighting(true, 0);
                carte.SetTransilluminator(true, t2, t3);
            }
        } else {
            carte.SwitchLighting(false, 0);
        }
        return;
    }
    bool flag = false;
    if (!carte.IsControllerFirmware510() || carte.IsDoorClosed(true, 1) || !carte.QueryLightingFlag(flag))
        return;
    if (m_acquisitionMode >= 1 && m_acquisitionMode <= 4) {
        CAcqProtocol* p = Protocol();
        bool white = p && p->GetExposureSettings()->lighting == 1;
        if (carte.GetTransilluminatorState(t1, t2, t3))
            white = t1;
        if (white) {
            if (flag)
                carte.SwitchLighting(true, 1);
            return;
        }
        if (carte.HasPage21Option() && !flag)
            carte.SwitchLighting(true, 0);
    } else if (carte.HasPage21Option() && flag) {
        carte.SwitchLighting(true, 0);
    }
}

// ---------------------------------------------------------------- initial update

void CImageView::InitialUpdateAcquisition()
{
    static constexpr int32_t kInfoBitmaps[7] = {353, 354, 355, 356, 357, 358, 359};
    std::copy(std::begin(kInfoBitmaps), std::end(kInfoBitmaps), m_infoBitmaps);
    m_infoBitmapIndex = 0;
    CCarte& carte = Facade();
    const bool inImageFrame = dynamic_cast<CImageFrame*>(GetParentFrame()) != nullptr;
    if (m_paneNumber == 0) {
        PlayIntroMovie(*this);
        if (inImageFrame)
            carte.AttachView(this);
        carte.InitSpotCamera();
    }
    if (carte.GetLightBoardType() == 7)
        carte.SetEpiLight(false, false, false, false, 200);
    if (GetSafeHwnd()) {
        if (CFrameWnd* frame = GetParentFrame(); frame && carte.IsCameraReady())
            frame->PostMessage(WM_USER + 20, 0, 0);
        if (inImageFrame) {
            OpenCoolingWindow();
            UpdateProtocolPanelButtons();
        }
        ResetPanelButtons(*this);
    }
    SwitchOffLightsAtStart();
}

void CImageView::SwitchOffLightsAtStart()
{
    CCarte& carte = Facade();
    if (!carte.IsCameraType13() || !carte.HasLightBoard() || carte.IsDoorClosed(true, 1))
        return;
    bool t1 = false;
    int t2 = 0, t3 = 0;
    if (!carte.GetTransilluminatorState(t1, t2, t3) || !t1)
        return;
    carte.SwitchLighting(false, 0);
    carte.SetTransilluminator(false, t2, t3);
    bool on = false, a = false, b = false, high = false;
    if (carte.GetEpiLightState(on, a, b, high))
        carte.SetEpiLight(true, false, false, true, 0);
}
