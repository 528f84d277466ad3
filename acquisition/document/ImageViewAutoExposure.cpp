// The automatic exposure of the image view: a short test exposure, the
// brightest and darkest grey levels of the test image (optionally inside an
// area the user draws), the exposure time that brings the signal to the
// protocol's target, the user's confirmation, and then the real exposure at
// the calculated time. It runs as mode 4 of the acquisition.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/AutoExposureRules.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/AutoExpoAreaDefinition.h"
#include "acquisition/ui/RectTracker.h"

#include <algorithm>
#include <optional>
#include <vector>

using namespace oz::acqview;
using oz::document::AcquisitionEnv;
using oz::document::ModesEnv;

namespace oz::acq {

// Scans the histogram from both ends and averages the level numbers that pass a pixel threshold; a
// level counts once however many pixels it holds. A null histogram or a negative last returns the
// defaults.
STestLevels MeasureTestLevels(const uint32_t* histogram, int last, bool cameraType12, int acquisitionKind,
                              int topCount, int bottomCount)
{
    STestLevels out;
    if (!histogram || last < 0)
        return out;
    // Eleven or more pixels in the last bin mean saturation, and then only the top level is filled
    // in. Camera type 12 skips this test and is measured in the normal way.
    if (!cameraType12 && histogram[last] >= 11) {
        out.saturated = true;
        out.topLevel = last;
        return out;
    }
    // With acquisition kind 0 a top level needs at least 11 pixels, so a few stray bright ones do
    // not raise the result; with other kinds one pixel is enough. The bottom scan asks for 11
    // whatever the kind.
    const uint32_t topThreshold = acquisitionKind == 0 ? 10 : 0;
    int64_t sum = 0;
    // The counter starts at 1, which keeps the division below defined when no level passes: 0 / 1
    // gives level 0.
    int i = 1;
    bool first = true;
    for (int level = last; level >= 0 && i < topCount; --level) {
        if (histogram[level] > topThreshold) {
            if (first)
                out.firstTop = level, first = false;
            sum += level;
            ++i;
        }
    }
    out.topLevel = int(sum / i);
    sum = 0;
    int j = 1;
    first = true;
    for (int level = 0; level <= last && j < bottomCount; ++level) {
        if (histogram[level] > 10) {
            if (first)
                out.firstBottom = level, first = false;
            sum += level;
            ++j;
        }
    }
    out.bottomLevel = int(sum / j);
    return out;
}

// Scales the test time by target over measured top level, corrects it for binning, camera and
// protocol, then rounds. Example with camera type neither 12 nor 13, kind 0, mode 0 and a fraction
// of 0.5: the target 2048 times 1.5 is 3072, so a 400 ms test with top level 1024 gives 1200 ms;
// binning index 1 makes that 300, and rounding to steps of 40 leaves 280.
SAutoExposureTime ComputeAutoExposure(const SAutoExposureInputs& in, int bottomLevel, int topLevel)
{
    SAutoExposureTime out;
    const bool type12 = in.cameraType == 12;
    const int target = int(in.targetFraction * 4096.0);
    const int threshold = type12 ? 10 : 32;
    // A top level at or below the threshold gives no time at all; the test also keeps the divisor
    // below above zero.
    if (topLevel > threshold) {
        double factor = 1.5;
        if ((type12 && in.acquisitionKind != 0) || in.cameraType == 13)
            factor = 1.0;
        // Multiplied in 64 bits and before the division, so that a long test time does not
        // overflow and the ratio is not cut off early.
        int64_t result = int64_t(in.testTimeMs) * int64_t(double(target) * factor);
        result /= topLevel;
        if (in.acquisitionKind == 0) {
            switch (in.binningIndex) {
            case 1: case 3: result /= 4; break;
            case 2: case 5: result /= 16; break;
            case 4: result /= 9; break;
            case 6: result /= 64; break;
            default: break;
            }
        } else if (in.acquisitionKind == 1) {
            // Multiplying before dividing expresses the factors 3.5 and 1.8 in integers: 1000 ms
            // becomes 3500 or 1800. Indexes 2 and 5 leave the time as it is.
            switch (in.binningIndex) {
            case 0: result *= 12; break;
            case 1: case 3: result = result * 35 / 10; break;
            case 4: result = result * 18 / 10; break;
            case 6: result /= 4; break;
            default: break;
            }
        }
        if (type12) {
            if (in.acquisitionKind == 0) {
                result = int64_t(double(result) * 0.65);
            } else {
                // Long times are shortened progressively: below 12 s nothing changes, at 12 s the
                // factor is still about 1, at 20 s it is 0.736 (about 14.7 s), and from 30 s on it
                // stays at 0.4.
                const int64_t r = result;
                double f = 1.0;
                if (r >= 30000)
                    f = 0.4;
                else if (r >= 12000)
                    f = 1.396 - double(r / 1000) * 0.033;
                result = int64_t(f * double(r));
            }
        }
        if (in.autoExposureMode != 0)
            result = result * in.coefficient / 100;
        const int64_t unit = type12 ? 100 : 40;
        // Rounds down to whole units but never below one unit: with a unit of 40, 95 becomes 80
        // and 30 becomes 40.
        result = std::max(result / unit * unit, unit);
        if (result > kMaxAutoExposureMs) {
            // The refused time is still handed back, because the message to the user shows it; the
            // clamp keeps it within 32 bits.
            out.outcome = SAutoExposureTime::TooLong;
            out.ms = int32_t(std::min<int64_t>(result, INT32_MAX));
            return out;
        }
        out.ms = int32_t(result);
        return out;
    }
    // Equal top and bottom levels mean that the image holds no signal; a difference means a signal
    // too weak to calculate from. The level shown follows the protocol's depth: 20 is shown as 320
    // with code 0.
    if (topLevel == bottomLevel) {
        out.outcome = SAutoExposureTime::NoSignal;
        return out;
    }
    out.outcome = SAutoExposureTime::TooWeak;
    out.shownLevel = in.bitDepthCode == 0 ? topLevel * 16 : in.bitDepthCode == 4 ? topLevel / 4 : topLevel;
    return out;
}

} // namespace oz::acq

namespace {

// Whole seconds, fractions cut off, so differences are coarse: from 10.9 s to 13.0 s counts as 3.
int64_t NowSeconds()
{
    return int64_t(oz::ClockService().NowMs() / 1000);
}

} // namespace

void CImageView::OnAutoExposureCommand()
{
    CImagesDoc* doc = GetImagesDoc();
    if (RefuseStartWhenFull() || m_pAutoExpoAreaWnd || !doc)
        return;
    SetAcquisitionMode(oz::acq::kModeAutoExposureTest);
    ApplyAcquisitionSettings(false, false, true);
    m_testImageNeedsAutoRange = 1;
    // An area left from an earlier run would limit the measurement of the new test image.
    doc->DeleteAutoExpoAreaTracker();
    NotifyAcquisitionMode(oz::acq::kModeAutoExposureTest);
    StartAutoExposureTest();
}

void CImageView::StartAutoExposureTest()
{
    CCarte& carte = Facade();
    CAcqProtocol* p = Protocol();
    bool open = false;
    if (carte.GetDoorOpen(open))
        m_doorOpen = open ? 1 : 0;
    // Both flags must be cleared before the exposure starts: the first keeps the test time out of
    // the meta protocol's text, the second lets a new test frame be accepted.
    m_autoExposureApplied = 0;
    m_testFrameTaken = 0;
    SetAcquisitionMode(oz::acq::kModeAutoExposureTest);
    m_acquisitionKind = 4;
    carte.StopCapture(0);
    KillGuardTimer();
    const int32_t t = p ? p->GetTestTime() : 40;
    const bool type12 = carte.IsCameraType12();
    if (!type12)
        StartProgress(1000, t / 1000, false);
    ShowExposureOnPanels(t);
    m_autoExposureTestRunning = 1;
    m_startTime = m_nowTime = NowSeconds();
    // For type 12 the progress display starts after StartExposure has returned, with the wait
    // cursor shown during the call; for the other cameras it was started above.
    if (type12) {
        {
            oz::CWaitCursor wait;
            carte.StartExposure(t, false, this, 1);
        }
        StartProgress(1000, t / 1000, false);
    } else {
        carte.StartExposure(t, false, this, 1);
    }
}

void CImageView::OnAutoExposureTestFrame()
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    // One test image is measured: while the user answers the dialog or draws
    // the area, the frames that keep arriving neither replace it nor ask again.
    if (m_testFrameTaken)
        return;
    if (!Facade().IsCameraType12()) {
        // The frames of the first three seconds are dropped. Each of them
        // shows that the camera answers: the frame watchdog counts from it
        // (armed once at the start, it would take a camera streaming through
        // the whole wait for one that stopped).
        m_nowTime = NowSeconds();
        if (m_nowTime - m_startTime < 3) {
            KillTimer1450();
            KeepWatchdogArmed();
            return;
        }
    }
    // A frame that cannot be pulled is not measured: the next one is.
    if (!doc || !TakeFrame(false))
        return;
    m_testFrameTaken = 1;
    if (p && p->GetInverse())
        doc->ToggleCurrentPaletteReversal(false);
    m_testImageNeedsAutoRange = 0;
    EvaluateAutoExposureTest();
}

// False means either nothing to measure or a saturated image. In the saturated case only topLevel
// has been written, so the caller must not use the other three values.
bool CImageView::MeasureTestImage(int& bottomLevel, int& topLevel, int& firstBottom, int& firstTop)
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    if (!doc || !p || doc->GetImageCount() == 0)
        return false;
    if (const CKDAreaRectTracker* area = doc->GetAutoExpoAreaTracker()) {
        const RECT& r = area->GetRect();
        doc->ComputeCurrentHistogram(r.left, r.top, r.right, r.bottom);
    } else {
        doc->ComputeCurrentHistogram(0, 0, 0, 0);
    }
    const int last = doc->GetCurrentHistogramMax();
    // The counts are copied so that the document's histogram can be freed before the evaluation. A
    // maximum of -1 gives an empty vector, which MeasureTestLevels answers with its defaults.
    std::vector<uint32_t> counts(size_t(std::max(last + 1, 0)));
    for (int i = 0; i <= last; ++i)
        counts[size_t(i)] = doc->GetCurrentHistogramValue(i);
    doc->FreeCurrentHistogram();
    // The protocol's automatic exposure maximum and minimum serve here as limits on how many
    // levels each scan takes, not as grey levels.
    const oz::acq::STestLevels levels =
        oz::acq::MeasureTestLevels(counts.data(), last, Facade().IsCameraType12(), p->GetAcquisitionKind(),
                                   p->GetAutoExposureMax(), p->GetAutoExposureMin());
    topLevel = levels.topLevel;
    if (levels.saturated)
        return false;
    bottomLevel = levels.bottomLevel;
    firstTop = levels.firstTop;
    firstBottom = levels.firstBottom;
    return true;
}

// Collects the inputs from protocol and camera; the binning index comes from the exposure group's
// sensitivity field. The result is written only on success. A failed calculation is reported to
// the user here, so the caller shows no further box.
bool CImageView::ComputeAutoExposureTime(int bottomLevel, int topLevel, int32_t& result)
{
    CAcqProtocol* p = Protocol();
    if (!p)
        return false;
    oz::acq::SAutoExposureInputs in;
    in.testTimeMs = p->GetTestTime();
    in.targetFraction = p->GetTargetFraction();
    in.cameraType = Facade().GetCameraType();
    in.acquisitionKind = p->GetAcquisitionKind();
    in.binningIndex = p->GetExposureSettings()->sensitivity;
    in.autoExposureMode = p->GetAutoExposureMode();
    in.coefficient = p->GetAutoExposureCoef();
    in.bitDepthCode = p->GetBitDepthCode();
    const oz::acq::SAutoExposureTime t = oz::acq::ComputeAutoExposure(in, bottomLevel, topLevel);
    switch (t.outcome) {
    case oz::acq::SAutoExposureTime::Ok:
        result = t.ms;
        return true;
    case oz::acq::SAutoExposureTime::TooLong:
        // The numbered text is itself the format string: 296 has to take one string and 295 one
        // integer, or the arguments do not match.
        Box(QString::asprintf(Text(296).toUtf8().constData(), FormatExposureDuration(t.ms).toUtf8().constData()), MB_OK, 296);
        return false;
    case oz::acq::SAutoExposureTime::NoSignal:
        BoxText(294);
        return false;
    case oz::acq::SAutoExposureTime::TooWeak:
        Box(QString::asprintf(Text(295).toUtf8().constData(), t.shownLevel), MB_OK, 295);
        return false;
    }
    return false;
}

// Runs after the test frame and again after the area window closes. The accepted and the area path
// return early; a saturated image, a failed calculation and a refusal all run on to the common
// stop at the end.
void CImageView::EvaluateAutoExposureTest()
{
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    if (!doc || !p || doc->GetImageCount() == 0)
        return;
    // Held in an optional so that the accepted path can end the wait cursor before it posts the
    // real exposure.
    std::optional<oz::CWaitCursor> wait;
    wait.emplace();
    ApplyAutoDisplayRange(doc, true);
    m_testImageEvaluated = 0;
    int bottom = 0, top = 0, firstBottom = 0, firstTop = 0;
    int32_t result = 0;
    // The missing document, protocol and image were ruled out above, so false can only mean
    // saturation here.
    if (!MeasureTestImage(bottom, top, firstBottom, firstTop)) {
        // Saturated: the test image stays, at the protocol's depth (and, on
        // the fixed lens, at the sensor's size over the binning), with an
        // automatic display window.
        ApplyProtocolBitDepth();
        doc->ResampleCurrentToSensorRect(Facade().GetBinningFactor());
        RebindImage(*this);
        if (!RecordAcquisitionInAudit(doc)) // the test image is the image taken
            doc->SetCurrentModified(false); // refused by the audit trail: not kept
        BoxText(293);
        int low = 0, high = 0;
        doc->ApplyAutoLevelsToCurrent(low, high);
        doc->SetCurrentDisplayRange(low, high);
        SwitchOffLights();
        m_testImageEvaluated = 1;
    } else if (!ComputeAutoExposureTime(bottom, top, result)) {
        if (!RecordAcquisitionInAudit(doc)) // no exposure follows: the test image stays
            doc->SetCurrentModified(false); // refused by the audit trail: not kept
    } else {
        if (p->GetInverse())
            doc->ToggleCurrentPaletteReversal(false);
        // The average lies below the brightest level, so an image that reaches 4095 is reported as
        // 4096 instead of by its average.
        const int maxLevel = firstTop == 4095 ? 4096 : top;
        if (ConfirmAutoExposure(result, maxLevel)) {
            // A true answer also covers the choice to draw an area; the open area window tells the
            // two apart, and no exposure time has been set in that case.
            if (m_pAutoExpoAreaWnd)
                return;   // evaluated again when the area window closes
            // Set before the panels are updated, since ShowExposureOnPanels writes the meta
            // protocol's text only with this flag. The time is read back from the protocol because
            // the user may have chosen another one than calculated.
            m_autoExposureApplied = 1;
            ShowExposureOnPanels(p->GetExposureSettings()->exposureTime);
            SetAcquisitionMode(oz::acq::kModeStopped);
            RefreshAfterImageChange();
            wait.reset();
            m_startTime = m_nowTime = NowSeconds();
            // The calculated exposure is taken as a single exposure.
            PostMessage(WM_VIEW_ACQUISITION, 1, 1);
            return;
        }
        // Refused: the reversal toggled before the question is toggled back, as the test image
        // stays in view.
        if (p->GetInverse())
            doc->ToggleCurrentPaletteReversal(false);
        ResetImageToCamera(doc);
        m_testImageEvaluated = 1;
        Relayout(*this);
    }
    SetAcquisitionMode(oz::acq::kModeStopped);
    RefreshAfterImageChange();
    NotifyAcquisitionMode(oz::acq::kModeStopped);
    RefreshFramePanels(doc, true, false, true);
    CancelMetaProtocol();
}

// Stores the time in the protocol and keeps the former one in m_savedExposureMs. True means go on,
// either with the exposure or with the area window now open; false leaves the protocol's time
// untouched.
bool CImageView::ConfirmAutoExposure(int32_t result, int maxLevel)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    if (!p || !doc)
        return false;
    const bool type12 = Facade().IsCameraType12();
    const bool quietStep = m_metaProtocolRunning && ModesEnv().metaStepMode(m_metaProtocolStep) == 3;
    // No question is asked for kind 0 on cameras other than type 12, nor in a meta protocol step
    // of mode 3: the calculated time is taken directly.
    if ((!type12 && p->GetAcquisitionKind() == 0) || quietStep) {
        m_savedExposureMs = p->GetExposureSettings()->exposureTime;
        p->SetExposureTime(result);
        return true;
    }
    oz::document::SAutoExpoInfo info;
    info.calculatedText = FormatExposureDuration(result);
    const int code = p->GetBitDepthCode();
    // Scaled to 16 bits for code 0, where the limit matters: 4096 * 16 is 65536, shown as 65535.
    info.maxLevelText = QString::number(code == 0 ? std::min(maxLevel * 16, 65535) : maxLevel);
    switch (code) {
    case 0: info.fullScale = 65536; break;
    case 1: info.fullScale = 16384; break;
    case 2: info.fullScale = 4096; break;
    case 4: info.fullScale = 256; break;
    default: info.fullScale = doc->GetCurrentFullScale() + 1; break;
    }
    info.proposedMs = result;
    // The animation is switched off for the dialog and on again below once the user has accepted
    // or cancelled.
    if (m_metaProtocolRunning)
        ModesEnv().metaAnimation(false);
    const oz::document::SAutoExpoAnswer answer = ModesEnv().autoExpoDialog(info);
    bool take = false;
    switch (answer.result) {
    case IDOK:
        m_savedExposureMs = p->GetExposureSettings()->exposureTime;
        p->SetExposureTime(answer.chosenMs);
        take = true;
        break;
    case IDCANCEL:
        if (p->GetAcquisitionKind() == 0)
            SwitchOffLights();
        break;
    case 3:
        // An open 3D view is closed while the area is drawn, and the flag remembers to open it
        // again after a later frame.
        if (m_p3DView) {
            Toggle3DView();
            m_reopen3DViewAfterFrame = 1;
        } else {
            m_reopen3DViewAfterFrame = 0;
        }
        m_pAutoExpoAreaWnd = MakeViewOwned<CAutoExpoAreaDefinition>(this);
        m_pAutoExpoAreaWnd->Create(this);
        m_pAutoExpoAreaWnd->ShowWindow(SW_SHOW);
        doc->CreateAutoExpoAreaTracker();
        return true;
    default: break;
    }
    if (m_metaProtocolRunning)
        ModesEnv().metaAnimation(true);
    return take;
}

void CImageView::ShowExposureOnPanels(int32_t ms)
{
    ModesEnv().showAutoExposureTime(ms);
    // During the test exposure the applied flag is 0, so the meta protocol's step shows only the
    // final time.
    if (m_metaProtocolRunning && m_autoExposureApplied) {
        int minutes = 0, seconds = 0, tenths = 0;
        oz::acq::SplitExposureTime(ms, minutes, seconds, tenths);
        QString time = QString::asprintf(Text(286).toUtf8().constData(), minutes, seconds, tenths);
        time.chop(1);
        // On a line of its own behind the step's text.
        ModesEnv().metaText(m_metaProtocolStep, QStringLiteral("\r%1 %2").arg(Text(321), time), true);
    }
}

QString CImageView::FormatExposureDuration(int32_t ms) const
{
    if (!GetParentFrame())
        return QStringLiteral("><");
    int minutes = 0, seconds = 0, tenths = 0;
    oz::acq::SplitExposureTime(ms, minutes, seconds, tenths);
    // Tenths are passed as thousandths: 3 tenths fill the third number with 300.
    return QString::asprintf(Text(297).toUtf8().constData(), minutes, seconds, tenths * 100);
}

void CImageView::OnAutoExposureAreaClosed()
{
    // The pointer must be empty before the evaluation, which takes an open area window as a
    // request to wait and would return without exposing. The drawn area itself stays in the
    // document and limits the new measurement.
    if (m_pAutoExpoAreaWnd) {
        if (m_pAutoExpoAreaWnd->GetSafeHwnd())
            m_pAutoExpoAreaWnd->DestroyWindow();
        m_pAutoExpoAreaWnd.reset();
    }
    EvaluateAutoExposureTest();
}
