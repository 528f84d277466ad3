// The acquisition state machine of the image view: the start-acquisition
// command and its gate, the frame message, the common start, stop, finish
// and take steps, the mode overlay, the end of the cooling wait and the
// camera events. Everything runs on the user-interface thread; the camera
// library's threads only post the frame message.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameHost.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/Info.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgToolbarView.h"

using namespace oz::acqview;
using oz::document::AcquisitionEnv;

namespace {

// Integer division drops the part below a second, so 1999 ms reads as 1. A difference of two calls
// can therefore be off by almost one second.
int64_t NowSeconds()
{
    return int64_t(oz::ClockService().NowMs() / 1000);
}

// Bytes of the pixel rows of an image (rows of whole 32-bit words).
size_t RowBytes(const CBaseDib* dib)
{
    // A missing or empty image counts as 0 bytes, which the copy calls receive as their buffer
    // size.
    if (!dib || dib->IsEmpty())
        return 0;
    // Rounds a row up to whole 32-bit words: 13 pixels of 8 bits are 104 bits, (104 + 31) / 32
    // gives 4 words, so 16 bytes. The factors are widened to size_t first so that the product is
    // not formed in int.
    const size_t stride = (size_t(dib->GetWidth()) * size_t(dib->GetBitCount()) + 31) / 32 * 4;
    // A negative height would turn into a huge size_t; the clamp makes it 0 bytes instead.
    return stride * size_t(std::max(dib->GetHeight(), 0));
}

} // namespace

// ---------------------------------------------------------------- the mode

void CImageView::SetAcquisitionMode(int mode)
{
    // Stored before the early return, so the mode is right even when the protocol panel is hidden.
    // Other panels learn of it only through NotifyAcquisitionMode, which callers have to call
    // separately.
    m_acquisitionMode = mode;
    // The protocol panel's exposure controls follow the mode: editable when
    // stopped, the preview's during a live view, locked during an autofocus;
    // a series reads its exposure page again.
    if (!IsPanelVisible(m_protocolPanel.get()))
        return;
    // In exposure, series and auto-exposure test modes all three flags are false.
    m_protocolPanel->EnableExposureControls(mode == oz::acq::kModeStopped, mode == oz::acq::kModeLive,
                                            mode == oz::acq::kModeAutofocus);
    if (mode == oz::acq::kModeSeries)
        m_protocolPanel->RefreshExposurePage();
}

// Announces a mode without storing it. The command handler announces live or exposure before the
// start method calls SetAcquisitionMode, so the argument may differ from m_acquisitionMode while
// this runs.
void CImageView::NotifyAcquisitionMode(int mode)
{
    AcquisitionEnv().panelsMode(mode);
    ShowModeInfo(mode);
}

void CImageView::ShowModeInfo(int mode)
{
    if (!m_info)
        return;
    if (mode == oz::acq::kModeStopped) {
        // The object stays and only its window goes, so the next mode can show it again.
        if (m_info->GetSafeHwnd())
            m_info->DestroyWindow();
        return;
    }
    CRect inner = ControlInnerRect();
    const CPoint at(inner.left + 20, inner.top + 20);
    if (mode == oz::acq::kModeLive) {
        if (!Facade().IsCameraType12())
            m_info->Show(this, at, 353, QString(), 255, true);
        // Set to 0 for a live view even when camera type 12 shows no text; the timed modes below
        // set -1.
        m_infoBitmapIndex = 0;
        return;
    }
    CAcqProtocol* p = Protocol();
    int t = 40;
    if (mode == oz::acq::kModeAutofocus) {
        t = 40;
    } else if (m_acquisitionMode == oz::acq::kModeSeries && p) {
        // The series test reads the stored mode, not the argument, because the list of times
        // applies only while a series really runs.
        const std::vector<int32_t>& times = *p->GetSerialExposureTimes();
        // An index past the end of the list falls back to the protocol's exposure time: with three
        // times, index 2 reads the last one and index 3 the fallback.
        t = m_seriesIndex < times.size() ? times[m_seriesIndex] : p->GetExposureSettings()->exposureTime;
    } else if (p) {
        // The test time is shown only for the auto-exposure test, and only until
        // m_autoExposureApplied is set; from then on the protocol holds the time to show.
        t = (m_autoExposureApplied || mode != oz::acq::kModeAutoExposureTest) ? p->GetExposureSettings()->exposureTime
                                                                               : p->GetTestTime();
    }
    m_info->Show(this, at, 361, AcquisitionEnv().formatExposureText(t), 200, true);
    m_infoBitmapIndex = -1;
}

// True tells the caller to give up the start. It has to run before ApplyAcquisitionSettings, so
// that a refused start changes no settings. A single-view protocol is not held to the image limit.
bool CImageView::RefuseStartWhenFull()
{
    CAcqProtocol* p = Protocol();
    if (!p || p->GetSingleView())
        return false;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !doc->CheckImageLimit(0, false))
        return false;
    // The unchanged mode is announced again so that the panels match the view after the refused
    // start.
    NotifyAcquisitionMode(m_acquisitionMode);
    RedrawImage(*this);
    return true;
}

// ---------------------------------------------------------------- the command

LRESULT CImageView::OnAcquisitionCommand(WPARAM wParam, LPARAM lParam)
{
    // Codes 0, 1, 3 and 4 are toggles: the stored mode decides whether they start or stop. Code 8
    // skips the rights check, so that the closing of the auto-exposure area is handled for a user
    // without the right, but it still has to pass the checks after it.
    const int code = int(wParam);
    // 1. Rights.
    if (code != 8 && !ImageFrameHost().CheckUserRight(0, true))
        return 0;
    // 2. Panes and the kinetics area window.
    if (m_paneNumber > 0 || m_pKineticsAreaWnd)
        return 0;
    // From here on doc and p are not null and the document holds at least one image; the branches
    // of the switch rely on this without testing again.
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    if (!doc || !p || doc->GetImageCount() == 0)
        return 0;
    // 3. Every acquisition writes into image 1.
    SelectImage(doc, 1, false);
    CCarte& carte = Facade();
    // 4. No camera.
    if (carte.IsCameraAbsent()) {
        BoxText(283);
        // The settings window must not wait for a picture that will not come: it gets 0 here,
        // where FinishAcquisition passes 1.
        if (AcquisitionEnv().settingsWindowOpen()) {
            SwitchOffLights();
            AcquisitionEnv().updateLensCalibration(0, -1);
        }
        return 0;
    }
    // 5. Cooling.
    if (m_pCoolingDlg) {
        // A command given during the cooling wait is dropped, not queued; the user has to give it
        // again.
        BoxText(285);
        if (AcquisitionEnv().settingsWindowOpen()) {
            SwitchOffLights();
            AcquisitionEnv().updateLensCalibration(0, -1);
        }
        return 0;
    }
    // 6. Door warning: the command goes on.
    if (carte.HasLightBoard() && AcquisitionEnv().whiteLightAllowed() && carte.GetFilterSlotCount() < 5 &&
        oz::acq::IsStartCommand(m_acquisitionMode, code) && !carte.IsDoorClosed(true, 1))
        BoxText(856, MB_OK | MB_ICONWARNING);
    // 7. Gate.
    if (!oz::acq::GateAllows(m_acquisitionMode, code))
        return 0;
    // 8. Prelude.
    m_acquisitionCancelled = 0;
    // Cleared, like the cancel flag above, for every code that passes the gate. A branch that
    // cancels therefore has to set m_acquisitionCancelled again itself.
    m_testImageNeedsAutoRange = 0;
    m_autoDisplayRange = 0;
    if (IsPanelVisible(m_protocolPanel.get()))
        m_protocolPanel->RefreshBoardControls();
    if (m_pMessageWnd) {
        // The window may already be gone while the object remains, so the handle is checked before
        // the object is released.
        if (m_pMessageWnd->GetSafeHwnd())
            m_pMessageWnd->DestroyWindow();
        m_pMessageWnd.reset();
    }
    // 9. By code.
    switch (code) {
    case 0:
        if (m_acquisitionMode == oz::acq::kModeLive) {
            // The order matters: the camera stops first, then FinishAcquisition keeps the last
            // frame as the picture. The cancel flag is 0 here, so camera type 12 keeps its frame
            // too.
            StopAcquisition(false);
            FinishAcquisition();
        } else {
            if (RefuseStartWhenFull())
                return 0;
            ApplyAcquisitionSettings(true, false, false);
            NotifyAcquisitionMode(oz::acq::kModeLive);
            // Set before the camera starts, so that the first copied frame lays the view out;
            // later frames only redraw it.
            m_firstFrameRefresh = 1;
            StartLivePreview();
        }
        break;
    case 1: {
        const bool keepLive = oz::acq::IsKeepLiveExposure(p->GetAcquisitionKind(), p->GetExposureMode(), lParam);
        // While the camera streams and the wait window is still there, a repeated command neither
        // stops nor restarts the exposure.
        if (carte.IsStreaming() && m_pWaitAcqDlg)
            return 0;
        if (m_acquisitionMode == oz::acq::kModeExposure) {
            // Only a single exposure on camera type 12 is aborted; a streamed exposure is stopped
            // in the ordinary way.
            const bool abort = carte.IsCameraType12() && !keepLive;
            StopAcquisition(abort);
            if (p->GetAcquisitionKind() == 0 && p->GetExposureMode() == 1)
                SwitchOffLights();
            FinishAcquisition();
            // Raised only after FinishAcquisition, which on camera type 12 would skip the frame if
            // the flag were already set.
            m_acquisitionCancelled = keepLive ? 0 : 1;
            if (p->GetSingleView())
                RefreshAfterImageChange();
            // Needed here because StopAcquisition has already set the mode to stopped, so
            // TakeFrame passes over its own restoring of the saved exposure time.
            RestoreLongExposure();
        } else {
            if (RefuseStartWhenFull())
                return 0;
            ApplyAcquisitionSettings(false, false, false);
            // A streamed exposure puts off its layout until the first frame arrives; a single one
            // is laid out at once.
            if (keepLive)
                m_firstFrameRefresh = 1;
            else
                Relayout(*this);
            NotifyAcquisitionMode(oz::acq::kModeExposure);
            StartExposure(keepLive);
        }
        break;
    }
    case 4:
        if (m_acquisitionMode == oz::acq::kModeExposure || m_acquisitionMode == oz::acq::kModeAutoExposureTest) {
            // Remembered because StopAcquisition overwrites the mode.
            const int before = m_acquisitionMode;
            // Unlike code 1, this branch does not call FinishAcquisition, so the running exposure
            // is given up without a picture.
            m_acquisitionCancelled = 1;
            StopAcquisition(false);
            SwitchOffLights();
            NotifyAcquisitionMode(oz::acq::kModeStopped);
            if (before == oz::acq::kModeExposure && p->GetSingleView())
                RefreshAfterImageChange();
            // Both flags make TakeFrame pull its frame instead of using the one the board holds,
            // so they must not outlive the cancelled run.
            m_autoExposureTestRunning = 0;
            m_seriesRunning = 0;
            CancelMetaProtocol();
        } else {
            OnAutoExposureCommand();
        }
        break;
    case 5:
        // Changes no state: it only makes the panels and the label show the stopped mode again.
        if (m_acquisitionMode == oz::acq::kModeStopped)
            NotifyAcquisitionMode(oz::acq::kModeStopped);
        break;
    case 6: {
        // Passes a changed exposure time to the camera and to a visible label without touching the
        // mode, so a running acquisition goes on.
        const int32_t t = p->GetExposureSettings()->exposureTime;
        if (m_info && m_info->GetSafeHwnd())
            m_info->SetText(AcquisitionEnv().formatExposureText(t));
        carte.SetExposureTime(t);
        break;
    }
    case 2:
        OnAutofocusCommand();
        break;
    case 3:
        // Reset on stop as well as on start, so a new series begins with the first time of the
        // list.
        m_seriesIndex = 0;
        if (m_acquisitionMode == oz::acq::kModeSeries) {
            m_acquisitionCancelled = 1;
            StopSeries();
            m_seriesRunning = 0;
            SwitchOffLights();
            // Announces the mode that StopSeries left behind rather than assuming that it is
            // stopped.
            NotifyAcquisitionMode(m_acquisitionMode);
        } else {
            StartSeriesStep();
        }
        break;
    case 7:
        OnMetaProtocolCommand();
        break;
    case 8:
        OnAutoExposureAreaClosed();
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------- starts

void CImageView::StartLivePreview()
{
    CCarte& carte = Facade();
    // m_doorOpen changes only when the board answers; without an answer the last known state
    // stays.
    bool open = false;
    if (carte.GetDoorOpen(open))
        m_doorOpen = open ? 1 : 0;
    // Mode and kind are set before the camera starts: OnFrameReady picks its handler by the mode,
    // and TakeFrame later reads the kind to complete the image.
    SetAcquisitionMode(oz::acq::kModeLive);
    m_acquisitionKind = 0;
    // Ends whatever capture still runs, so that the preview begins from a stopped camera.
    carte.StopCapture(0);
    if (!carte.IsCameraType12())
        StartProgress(5, 10, true);
    ShowWaitWindow(0);
    KillGuardTimer();
    // Records that the guard runs on its usual period; StartExposure sets 0 when the activation
    // time replaces that period.
    m_liveGuardDefault = 1;
    if (!AcquisitionEnv().noGuardSwitch())
        m_liveGuardTimer = SetTimer(oz::acq::kTimerLiveGuard, oz::acq::kLiveGuardMs);
    carte.StartPreview(this);
    // For camera type 12 the progress begins after the start call returns, so the time spent in
    // that call is not counted in it.
    if (carte.IsCameraType12())
        StartProgress(5, 10, true);
}

// With keepLive the frames stream as a preview, with a wait window and a guard timer, until a
// command stops them. Without it one exposure runs with a progress of its own length, and
// OnExposureFrame ends it when its frame arrives.
void CImageView::StartExposure(bool keepLive)
{
    CCarte& carte = Facade();
    CAcqProtocol* p = Protocol();
    SetAcquisitionMode(oz::acq::kModeExposure);
    m_acquisitionKind = 1;
    // OnExposureFrame reads this to end the exposure with its frame even where the protocol's kind
    // and mode would let it stream.
    m_singleExposure = !keepLive;
    carte.StopCapture(0);
    // Without a protocol the time is 40 ms, the same default the mode label uses.
    const int32_t ms = p ? p->GetExposureSettings()->exposureTime : 40;
    if (keepLive) {
        if (!carte.IsCameraType12())
            StartProgress(5, 10, true);
        ShowWaitWindow(0);
        KillGuardTimer();
        m_liveGuardDefault = 1;
        const int32_t activation = p ? p->GetUvActivation() : -1;
        if (PanelHost().IsUvActivationOn() && activation != -1) {
            // An activation of -1 means none is set. Other values become the timer period, raised
            // to at least 1: 0 gives 1 ms, 500 stays 500.
            m_liveGuardTimer = SetTimer(oz::acq::kTimerLiveGuard, UINT(std::max(activation, 1)));
            m_liveGuardDefault = 0;
        } else if (!AcquisitionEnv().noGuardSwitch()) {
            m_liveGuardTimer = SetTimer(oz::acq::kTimerLiveGuard, oz::acq::kLiveGuardMs);
        }
        carte.StartExposureMs(this, ms);
        if (carte.IsCameraType12())
            StartProgress(5, 10, true);
        return;
    }
    KillGuardTimer();
    // Taken before the camera starts; OnExposureFrame measures the elapsed time from here when the
    // auto panel is in use.
    m_startTime = NowSeconds();
    if (!carte.IsCameraType12()) {
        // Whole seconds only: 2500 ms gives a length of 2, and a time below 1000 ms gives 0.
        StartProgress(1000, ms / 1000, false);
        carte.StartExposure(ms, false, this, 1);
    } else {
        {
            // The inner block limits the wait cursor to the start call, so it is gone before the
            // progress appears.
            oz::CWaitCursor wait;
            carte.StartExposure(ms, false, this, 1);
        }
        StartProgress(1000, ms / 1000, false);
    }
}

// ---------------------------------------------------------------- stop, finish, take

void CImageView::StopAcquisition(bool abort)
{
    // Stops the camera and tidies the view but keeps no picture; a caller that wants one calls
    // FinishAcquisition afterwards.
    KillProgressTimers();
    // Set before the camera stops, so that a frame message still in the queue finds a stopped view
    // and is ignored.
    SetAcquisitionMode(oz::acq::kModeStopped);
    Facade().StopCapture(abort ? 1 : 0);
    KillGuardTimer();
    HideProgress();
    RefreshAfterImageChange();
    NotifyAcquisitionMode(oz::acq::kModeStopped);
    DestroyWaitWindow();
}

void CImageView::FinishAcquisition()
{
    oz::CWaitCursor wait;
    CAcqProtocol* p = Protocol();
    // A cancelled exposure on camera type 12 leaves no picture. Other cameras still go through
    // TakeFrame, which itself gives up when the board holds no frame.
    if (!(Facade().IsCameraType12() && m_acquisitionCancelled))
        TakeFrame(p && p->GetAcquisitionKind() == 1);
    RefreshAfterImageChange();
    // Has to come after TakeFrame, which restores a saved exposure time and announces the stop
    // only while the mode is still exposure.
    SetAcquisitionMode(oz::acq::kModeStopped);
    if (CImagesDoc* doc = GetImagesDoc()) {
        RefreshFramePanels(doc, true, false, true);
    }
    if (AcquisitionEnv().settingsWindowOpen()) {
        SwitchOffLights();
        AcquisitionEnv().updateLensCalibration(1, -1);
    }
    // The focus values belong to the run that has just ended and must not mix with those of the
    // next one.
    m_focusValues.clear();
}

// Moves the camera's frame into the source samples of image 1 and completes it as a picture.
// Returns true only when a frame was stored; on false the samples of image 1 are as before.
bool CImageView::TakeFrame(bool abort)
{
    // The redraws and window calls below can lead back into the view's handlers. The flag turns a
    // nested call away, and OnFrameReady drops its frame while it is set; the guard object clears
    // it on every return path.
    if (m_takingFrame)
        return false;
    struct SGuard {
        bool& flag;
        explicit SGuard(bool& f) : flag(f) { flag = true; }
        ~SGuard() { flag = false; }
    } guard(m_takingFrame);
    CCarte& carte = Facade();
    CImagesDoc* doc = GetImagesDoc();
    HideProgress();
    // In these cases the frame is fetched only after image 1 is locked, and a failed fetch ends
    // the method. Otherwise the frame is fetched before the stop and the board's copy is used.
    const bool pulled = m_autoExposureTestRunning || m_exposureAfterAutofocus || m_seriesRunning ||
                        carte.IsCameraType12();
    if (!pulled) {
        // The frame that ended the exposure is taken from the hub before the
        // camera stops, so the image never receives an older frame; when the
        // hub has none, the last frame the board holds stays.
        carte.GetImageData();
        carte.StopCapture(0);
    }
    if (!doc || doc->GetImageCount() == 0)
        return false;
    // The later steps work on the current image, so it has to be the one that receives the frame.
    if (doc->GetCurrentImageNumber() != 1)
        SelectImage(doc, 1, false);
    // The two early returns after this lock release it themselves; a new one would have to do the
    // same.
    uint8_t* bits = doc->LockFirstSourceBits();
    if (!bits)
        return false;
    CBaseDib* source = doc->GetImage(1)->GetDib()->GetImage();
    if (pulled && !carte.GetImageData()) {
        // The frame could not be pulled: image 1 keeps its samples.
        source->Unlock();
        return false;
    }
    if (!pulled && !carte.HasFrame()) {
        // Stopped before its first frame came (a single exposure cut short):
        // there is no picture to keep, and no image is made of the blank.
        // The lamp goes off as at the end of any exposure.
        source->Unlock();
        SwitchOffLights();
        if (m_acquisitionMode == oz::acq::kModeExposure) {
            // A value of -1 means that no time is saved. Setting it back to -1 after use makes the
            // restore happen once.
            if (CAcqProtocol* p = Protocol(); p && m_savedExposureMs >= 0) {
                p->SetExposureTime(m_savedExposureMs);
                m_savedExposureMs = -1;
            }
            NotifyAcquisitionMode(oz::acq::kModeStopped);
        }
        RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
        return false;
    }
    // The byte count of the locked rows goes along with the pointer, so the copy knows how much
    // room the image has.
    carte.CopyFrameToDib(bits, RowBytes(source), false);
    doc->AlignFirstSamples();
    if (!pulled)
        carte.StopCapture(0);
    else if (carte.IsCameraType12())
        carte.StopCapture(abort ? 1 : 0);
    // A live view leaves 0 here and an exposure 1, so for an exposure all three arguments of
    // CompleteNewFrame are false. The kind survives StopAcquisition, which resets the mode but not
    // this.
    const int kind = m_acquisitionKind;
    CompleteNewFrame(kind == 0, kind == 2, kind == 4 && m_testImageNeedsAutoRange);
    // Passes false where FreezeThreeDView passed true for the running frames, now that the picture
    // is complete.
    if (m_p3DView && doc->GetImageCount() > 0)
        m_p3DView->FreezeForImage(false, doc->GetCurrentImage());
    carte.ResetFilterWheel();
    if (m_acquisitionMode == oz::acq::kModeExposure) {
        CAcqProtocol* p = Protocol();
        if (m_savedExposureMs >= 0 && p) {
            p->SetExposureTime(m_savedExposureMs);
            m_savedExposureMs = -1;
        }
        NotifyAcquisitionMode(oz::acq::kModeStopped);
    }
    RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ERASE | RDW_INVALIDATE);
    // Camera type 12 goes to 100 percent and gets new scroll bars only when GetCurrentZoom returns
    // false. A frame of kind 2 skips this unless an exposure follows the autofocus.
    if (carte.IsCameraType12() && !(kind == 2 && !m_exposureAfterAutofocus)) {
        int percent = 100;
        if (doc->GetImageCount() > 0 && !doc->GetCurrentZoom(percent) && m_imageControl) {
            if (m_toolbarPanel && !m_imageControl->IsFitToWindow())
                m_toolbarPanel->EnableZoomEdit(true);
            m_imageControl->SetZoomPercent(100);
            Relayout(*this);
            if (m_imageControl->GetSafeHwnd()) {
                int width = 0, height = 0;
                doc->GetCurrentImageSize(width, height);
                m_imageControl->LayoutScrollBars(width, height, false);
            }
        }
    }
    // The request serves one frame: it is cleared so that the next picture does not toggle the
    // window again.
    if (m_reopen3DViewAfterFrame) {
        Toggle3DView();
        m_reopen3DViewAfterFrame = 0;
    }
    return true;
}

// ---------------------------------------------------------------- frames

LRESULT CImageView::OnFrameReady(WPARAM, LPARAM)
{
    // While the user reads that the camera gave no answer, the acquisition
    // is over: a frame that comes late neither finishes nor restarts it.
    if (m_paneNumber > 0 || m_takingFrame || m_noResponseShown)
        return 0;
    // While the lighting poll timer runs, the lights are left alone here.
    if (!m_lightingPollTimer)
        RestoreLightsAfterDoor();
    // A wait window in mode 1 outlives this line; the streaming path of OnExposureFrame closes it
    // whatever its mode.
    if (m_pWaitAcqDlg && m_pWaitAcqDlg->GetMode() != 1)
        DestroyWaitWindow();
    CCarte& carte = Facade();
    CAcqProtocol* p = Protocol();
    switch (m_acquisitionMode) {
    case oz::acq::kModeLive:
        FreezeThreeDView();
        CopyLiveFrame();
        break;
    case oz::acq::kModeExposure:
        // False means that the frame was dropped, and then the follow-ups below are skipped too.
        if (!OnExposureFrame())
            return 0;
        break;
    case oz::acq::kModeAutofocus:
        // Autofocus gets its frame pulled here, so OnAutofocusFrame runs only with a fresh one;
        // without it the message is passed over.
        if (carte.GetImageData())
            OnAutofocusFrame();
        break;
    case oz::acq::kModeSeries:
        // A series refreshes the frame panels after each message and returns without the
        // follow-ups.
        OnSeriesFrame();
        RefreshAfterImageChange();
        if (CImagesDoc* doc = GetImagesDoc())
            RefreshFramePanels(doc, true, false, true);
        return 0;
    case oz::acq::kModeAutoExposureTest:
        OnAutoExposureTestFrame();
        break;
    default:
        // A stopped view ignores the frame.
        break;
    }
    // Follow-ups after every frame.
    if (!carte.IsControllerFirmware28x() && !carte.IsCameraType12() && !carte.IsControllerFirmware510() &&
        carte.RefreshLightingState(1))
        CheckCameraState();
    if (carte.IsCameraType13())
        FollowCropStep();
    (void)p;
    return 0;
}

// The result says whether OnFrameReady may run its follow-ups, not whether the exposure has ended.
bool CImageView::OnExposureFrame()
{
    CCarte& carte = Facade();
    CAcqProtocol* p = Protocol();
    if (!p)
        return true;
    if (AcquisitionEnv().acquisitionPanel() == 3 && !m_exposureAfterAutofocus) {
        if (!carte.IsCameraType12()) {
            // Both times are whole seconds while the exposure time is in milliseconds;
            // AutoPanelExposureElapsed compares the two. Camera type 12 skips this test and goes
            // by the pulled frame alone.
            m_nowTime = NowSeconds();
            if (!oz::acq::AutoPanelExposureElapsed(m_nowTime - m_startTime, p->GetExposureSettings()->exposureTime))
                return false;   // dropped, without the follow-ups
        }
        // A frame the camera no longer holds (its message was on its way
        // while the camera was restarted at the calculated time) is not the
        // exposure's: the next frame is.
        if (!PullExposureFrame())
            return false;
        FinishAcquisition();
        // Cleared only after FinishAcquisition, because TakeFrame reads it to decide how to get
        // the frame.
        m_autoExposureTestRunning = 0;
        return true;
    }
    if (m_exposureAfterAutofocus) {
        // Camera type 12 finishes with the first message. Others count: starting from 0, two
        // messages pass and the third ends the exposure.
        if (carte.IsCameraType12()) {
            carte.StopCapture(0);
            FinishAcquisition();
        } else if (++m_frameCounter >= 3) {
            FinishAcquisition();
        }
        return true;
    }
    // A single exposure ends with its frame; so does a fluorescence exposure
    // asked as a single one (lParam 1), which the protocol alone would stream.
    if (p->GetAcquisitionKind() != 0 || (carte.IsCameraType12() && p->GetExposureMode() == 1) || m_singleExposure) {
        if (!PullExposureFrame())
            return true;   // a message of the frames before this exposure
        FinishAcquisition();
        return true;
    }
    // Reached only by a streamed exposure of kind 0: the frame is shown and the acquisition goes
    // on.
    FreezeThreeDView();
    CopyExposurePreviewFrame();
    DestroyWaitWindow();
    return true;
}

bool CImageView::PullExposureFrame()
{
    // The camera restarts at the exposure's time and drops the frames it was
    // reading before: a frame message that was already on its way finds no
    // frame, and the exposure waits for its own (the watchdog still armed).
    if (Facade().GetImageData())
        return true;
    KeepWatchdogArmed();
    return false;
}

void CImageView::FreezeThreeDView()
{
    CImagesDoc* doc = GetImagesDoc();
    // The count is tested first because the call needs a current image.
    if (m_p3DView && doc && doc->GetImageCount() > 0)
        m_p3DView->FreezeForImage(true, doc->GetCurrentImage());
}

// Writes only to the display samples of image 1. The source samples stay untouched until TakeFrame
// stores the final frame.
void CImageView::CopyLiveFrame()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0)
        return;
    CDib* dib = doc->GetImage(1)->GetDib();
    uint8_t* bits = doc->LockFirstDisplayBits();
    if (!bits)
        return;
    const bool copied = Facade().CopyFrame(bits, RowBytes(dib->GetDisplayImage())) != 0;
    // Released whether or not a frame was copied, and before the redraw.
    doc->UnlockFirstDisplay();
    // Without a frame the method returns with m_firstFrameRefresh still set, so the first layout
    // waits for a real picture.
    if (!copied) {
        KeepWatchdogArmed();
        return;
    }
    if (m_firstFrameRefresh) {
        m_firstFrameRefresh = 0;
        Relayout(*this);
    } else {
        Redraw(true);
        UpdateInfoGauge();
    }
}

void CImageView::KeepWatchdogArmed()
{
    // The board disarms the frame watchdog before it pulls a frame and arms
    // it again only when one came: a frame message without a frame must not
    // leave the wait without its watchdog.
    if (m_timer1450 || m_acquisitionMode == oz::acq::kModeStopped)
        return;
    CCarte& carte = Facade();
    // Without a board the watchdog period is worked out from a value of 1.
    const int64_t value = carte.Board() ? carte.Board()->m_nExposureValue : 1;
    StartTimer1450(oz::acq::FrameWatchdogPeriod(carte.IsCameraType12(), value));
}

void CImageView::CopyExposurePreviewFrame()
{
    CAcqProtocol* p = Protocol();
    // A protocol of kind 1 shows no preview during its exposure; the picture appears when it is
    // finished.
    if (m_acquisitionMode == oz::acq::kModeExposure && p && p->GetAcquisitionKind() == 1)
        return;
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0)
        return;
    int width = 0, height = 0;
    doc->GetCurrentImageSize(width, height);
    // The display grid is switched off for the copy, except in a plain live view, and then put
    // back to the value saved in the next line. A return added in between would leave the protocol
    // changed.
    const bool gridOff = p && (m_acquisitionMode != oz::acq::kModeLive || m_exposureAfterAutofocus);
    const bool grid = p ? p->GetDisplayGrid() : false;
    if (gridOff)
        p->SetDisplayGrid(false);
    CDib* dib = doc->GetImage(1)->GetDib();
    if (uint8_t* bits = doc->LockFirstDisplayBits()) {
        Facade().CopyPreviewFrame(bits, RowBytes(dib->GetDisplayImage()), width, height);
        doc->UnlockFirstDisplay();
    }
    // Called whether or not a frame was copied; it does nothing while the timer already runs.
    KeepWatchdogArmed();
    if (gridOff)
        p->SetDisplayGrid(grid);
    // During an autofocus only the samples are updated here; layout, gauge and label are left
    // alone.
    if (m_acquisitionMode == oz::acq::kModeAutofocus)
        return;
    if (m_firstFrameRefresh) {
        m_firstFrameRefresh = 0;
        Relayout(*this);
    } else {
        Redraw(true);
    }
    UpdateInfoGauge();
    // The label lies over the image, so it is painted again after the image changed.
    if (m_info && m_info->GetSafeHwnd())
        m_info->Invalidate(TRUE);
}

// Reads the frame format before and after ApplyCropStep. Only a changed size makes a new image;
// otherwise the existing one stays bound to the view.
void CImageView::FollowCropStep()
{
    CCarte& carte = Facade();
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || doc->GetImageCount() == 0)
        return;
    int32_t w0 = 0, h0 = 0, w1 = 0, h1 = 0;
    int16_t bits0 = 0, bin0 = 1, bits1 = 0, bin1 = 1;
    carte.GetFrameFormat(w0, h0, bits0, bin0);
    carte.ApplyCropStep();
    carte.GetFrameFormat(w1, h1, bits1, bin1);
    if (w0 == w1 && h0 == h1) {
        // The first step without a size change after a small frame lays the view out once; the
        // cleared flag keeps later frames from repeating it.
        if (m_smallFrame)
            Relayout(*this);
        m_smallFrame = 0;
        return;
    }
    // A new image needs its palette applied and has to be bound to the view again, in this order,
    // before anything draws it.
    CreateFrameImage(*doc, w1, h1, bits1);
    doc->ApplyProtocolPaletteToCurrent(false, false);
    RebindImage(*this);
    // Either width below 900 counts: a step from 600 to 1200 sets the flag, a step from 1200 to
    // 1600 clears it.
    m_smallFrame = (w0 < 900 || w1 < 900) ? 1 : 0;
    if (m_imageControl && !m_imageControl->IsFitToWindow() && m_liveLayoutDone) {
        // Cleared first, so this full layout is not repeated at each further size step unless the
        // flag is set again.
        m_liveLayoutDone = 0;
        Relayout(*this);
        m_imageControl->RecalcClientSize();
        int width = 0, height = 0;
        doc->GetCurrentImageSize(width, height);
        m_imageControl->LayoutScrollBars(width, height, false);
    }
}

void CImageView::ResetImageToCamera(CImagesDoc* doc)
{
    if (!doc || doc->GetImageCount() == 0)
        return;
    int32_t width = 0, height = 0;
    int16_t bits = 0, binning = 1;
    Facade().GetFrameFormat(width, height, bits, binning);
    // Turns the reported size into binned pixels: 2048 with a binning of 2 gives 1024. A binning
    // of 0 or less is skipped, which also avoids a division by zero.
    if (binning > 0) {
        width /= binning;
        height /= binning;
    }
    // Tested after the division, since a size smaller than the binning becomes 0. The existing
    // image then stays as it is.
    if (width <= 0 || height <= 0)
        return;
    // The display range and the display samples are rebuilt for the new image before it is bound
    // and drawn.
    CreateFrameImage(*doc, width, height, oz::acq::ResetImageBits(BitDepthCode()));
    doc->ResetCurrentDisplayRange();
    doc->RebuildCurrentDisplay(false);
    RebindImage(*this);
    RedrawImage(*this);
}

// ---------------------------------------------------------------- minor messages

LRESULT CImageView::OnCoolingWaitEnd(WPARAM, LPARAM)
{
    CloseCoolingWindow();
    return 0;
}

LRESULT CImageView::OnCameraEvent(WPARAM wParam, LPARAM lParam)
{
    // No camera board of this program posts camera events; boards that
    // report their frames and their connection by events are served here.
    if (m_paneNumber > 0)
        return 0;
    RestoreLightsAfterDoor();
    CCarte& carte = Facade();
    switch (int(wParam)) {
    case 0:
        // A still image follows the live frames.
        DestroyWaitWindow();
        // Marks that a still image has begun. Event 1 then takes it as a picture, and
        // TakeEventFrame clears the mark.
        m_cameraEventPending = 1;
        CopyLiveFrame();
        break;
    case 1:
        if (lParam == 0)
            ShowWaitWindow(1);
        if (!m_acquisitionCancelled) {
            // The live frames are started again before the marked still image is taken, and
            // neither happens after a cancel.
            carte.StartLive(this);
            if (m_cameraEventPending) {
                oz::CWaitCursor wait;
                TakeEventFrame();
            }
        }
        break;
    case 2:
        if (lParam != 0) {
            if (!m_acquisitionCancelled)
                TakeFrame(false);
            // Code 5 stands for no waiting command. Another code is posted rather than called, so
            // it runs after this handler has returned and the frame has been stored.
            if (m_pendingCommand != 5)
                PostMessage(WM_VIEW_ACQUISITION, WPARAM(m_pendingCommand), 0);
            m_pendingCommand = 5;
            break;
        }
        switch (m_acquisitionMode) {
        case oz::acq::kModeExposure:
            if (!m_acquisitionCancelled)
                TakeEventFrame();
            break;
        case oz::acq::kModeAutofocus:
            OnAutofocusFrame();
            break;
        case oz::acq::kModeSeries:
            OnSeriesFrame();
            RefreshAfterImageChange();
            if (CImagesDoc* doc = GetImagesDoc())
                RefreshFramePanels(doc, true, false, true);
            break;
        case oz::acq::kModeAutoExposureTest:
            OnAutoExposureTestFrame();
            break;
        case oz::acq::kModeStopped:
            // With this flag set a stopped view goes on listening for events.
            if (carte.GetSpotLiveFlag())
                break;
            StopListening();
            break;
        default:
            StopListening();
            break;
        }
        break;
    case 3:
        if (lParam == 0 || lParam == 1) {
            // Events 0 and 1 matter only while the camera is absent: listening ends first, then
            // the cooling window opens.
            if (carte.IsCameraAbsent()) {
                carte.SetSpotBusy(false);
                StopListening();
                OpenCoolingWindow();
                if (carte.HasLightingControl())
                    carte.GetOpticsKind();
            }
        } else if (lParam == 10) {
            CloseCoolingWindow();
            carte.SetSpotBusy(true);
            BoxText(284);
        }
        break;
    case 4: {
        FreezeThreeDView();
        CopyExposurePreviewFrame();
        DestroyWaitWindow();
        // A manual step of a multiple-imaging run ends its stream once some
        // seconds of it have passed.
        CAcqProtocol* p = Protocol();
        if (m_metaProtocolRunning && p && p->GetAcquisitionKind() == 0 &&
            oz::document::ModesEnv().metaStepMode(m_metaProtocolStep) == 1) {
            // The start time is kept in two 32-bit halves. The low one goes through uint32_t so
            // that a set top bit does not spread into the high half.
            const int64_t start = int64_t(uint32_t(m_metaStepStart[0])) | (int64_t(m_metaStepStart[1]) << 32);
            // An elapsed time of 2 seconds lets the stream run on, 3 posts command 1, which stops
            // a running exposure and keeps its picture.
            if ((NowSeconds() - start) % 60 > 2)
                PostMessage(WM_VIEW_ACQUISITION, 1, 0);
        }
        break;
    }
    case 250:
        DestroyWaitWindow();
        // The text holds a %d, which is replaced by the number the event brought.
        Box(QString(Text(281)).replace(QLatin1String("%d"), QString::number(lParam)), MB_OK, 281);
        StopAcquisition(false);
        break;
    default: break;
    }
    return 0;
}

// The event counterpart of FinishAcquisition. It does not test the cancel flag, so callers do that
// first, and it leaves the lights as they are.
void CImageView::TakeEventFrame()
{
    TakeFrame(false);
    RefreshAfterImageChange();
    SetAcquisitionMode(oz::acq::kModeStopped);
    if (CImagesDoc* doc = GetImagesDoc())
        RefreshFramePanels(doc, true, false, true);
    if (AcquisitionEnv().settingsWindowOpen())
        AcquisitionEnv().updateLensCalibration(1, -1);
    m_focusValues.clear();
    m_cameraEventPending = 0;
}

// Ends the event mode without StopCapture and without announcing the stop to the other panels.
void CImageView::StopListening()
{
    Facade().SetSpotMode(0);
    SetAcquisitionMode(oz::acq::kModeStopped);
    // SetAcquisitionMode reads the exposure page again only for a series, so the stopped view has
    // to ask for it here.
    if (IsPanelVisible(m_protocolPanel.get()))
        m_protocolPanel->RefreshExposurePage();
}
