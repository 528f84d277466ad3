// The completion of a new frame: lights off, the dark reference, binning
// size, vignetting, bit depth and extended resolution, its display, its
// acquisition record (and audit entry), the processing the protocol asks for
// after acquisition, the copy kept as a further image, and the next step of
// a running meta protocol.
#include "acquisition/app/AppHome.h"
#include "acquisition/app/PostProcessInformation.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/ImageRecord.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>

using namespace oz::acqview;
using oz::document::AcquisitionEnv;
using oz::document::ModesEnv;
using oz::document::ViewEnv;

namespace {


// The 3-D view's palette file of an image (inside the working folder).
QString ThreeDPaletteFile(const QString& imageName)
{
    // The working folder comes from an optional callback. Without it, or with an empty folder, the
    // name stays empty, and the caller takes that as no palette file to copy.
    const QString folder = ViewEnv().workingFolder ? ViewEnv().workingFolder() : QString();
    if (folder.isEmpty())
        return QString();
    return QStringLiteral("%1/3DViewData/%2_3DViewPalette.tmp").arg(folder, imageName);
}

// The level curves, local contrast and sharpening the frames of some camera
// types need.
void ProcessForCameraType(CBaseDib& image, int type)
{
    // Frames of other camera types leave here unchanged.
    if (type == 12) {
        image.AddDarkNoise(2.0, 0);
    } else if (type == 13) {
        image.SigmaFilter(4.0, 0.6, 0.1f, true);
        float kernel[25];
        // The kernel is stored row by row, so index 12 = 2 * 5 + 2 is the centre of the 5 x 5
        // square. The 24 outer weights of -1 and the centre of 50 add up to 26, so a uniform area
        // keeps a positive sum while differences from the neighbours are raised.
        std::fill(std::begin(kernel), std::end(kernel), -1.0f);
        kernel[12] = 50.0f;
        image.FilterWithCopy(true, kernel, 5, 5, 40);
        image.AddDarkNoise(6.25, 0);
    }
}

// After the last image of a multiple-imaging run: the post-process the meta
// protocol names opens in the function panel (the image frame shows its
// post-processing side first).
void StartMetaPostProcess(CImageView& view)
{
    ModesEnv().metaText(-1, QString(), false);
    const int function = AcquisitionEnv().metaPostProcess();
    if (function == 0)
        return;
    // The cast gives null when the parent is another kind of window. Both messages below are then
    // left out, but the image counter is still set back.
    auto* frame = dynamic_cast<CImageFrame*>(view.GetParentFrame());
    // Both messages are posted, not sent: they wait in the queue until the frame completion has
    // returned to the message loop, so the panel does not open in the middle of it.
    if (frame)
        frame->PostMessage(WM_NAVIGATE, 4, 0);
    view.m_metaImagesTaken = 0;
    // Code 0 means that the function has no tool in the panel. The frame has then been told to
    // change sides, but nothing is opened in it.
    const int tool = oz::acq::MetaPostProcessToolCode(function);
    if (tool == 0 || !frame)
        return;
    if (CFunctionDialog* panel = frame->GetFunctionDialog(); panel && panel->GetSafeHwnd())
        panel->PostMessage(WM_PANEL_FUNCTION, WPARAM(tool), 0);
}

// The "Post processing acquired image" window of one processing step: its
// text and range; the bar it hands to the processing (null when the window
// could not be made). The window goes with the step.
class StepWindow
{
public:
    // The upper end of the range is limited before it is narrowed to 16 bits: 40000 becomes 32767,
    // where a plain cast would give -25536.
    StepWindow(CWnd* parent, uint32_t text, int high) : m_window(parent)
    {
        if (!m_window.Create(parent))
            return;
        m_window.SetStep(Text(text), 0, int16_t(std::clamp(high, 0, 32767)));
    }
    // The handle belongs to the window held here, so a StepWindow has to be a named local that
    // outlives the processing call it is passed to.
    HWND__* Progress() const { return m_window.GetProgressHandle(); }

private:
    CPostProcessInformation m_window;
};

} // namespace

// Works on the document's current image in an order that matters: corrections of the pixels,
// levels and display, the record, the processing after acquisition with the copy, and last the
// meta protocol. An autofocus measurement skips most corrections. A test frame skips vignetting,
// bit depth and everything from step 19 up to the tracker's removal.
void CImageView::CompleteNewFrame(bool preview, bool autofocus, bool test)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    if (!p || !doc || doc->GetImageCount() == 0)
        return;
    CCarte& carte = Facade();
    const bool type12 = carte.IsCameraType12();
    const int type = carte.GetCameraType();
    // An autofocus frame is treated with the same settings group as a preview.
    const CExposureSettings& group = Group(*p, preview || autofocus);
    // True for an ordinary frame and also for the confirmation exposure that follows an autofocus.
    // It is computed once here because the member it depends on is cleared further down, before
    // the method ends.
    const bool full = !autofocus || m_exposureAfterAutofocus;   // not an autofocus measurement
    // 1.
    m_binnedDisplay = 0;
    if (m_lightingPollTimer)
        KillTimer(oz::acq::kTimerLightingPoll);
    m_lightingPollTimer = 0;
    if (m_imageControl)
        m_imageControl->SetPreviewSize(false, 0, 0);
    // 2. Lights off.
    const bool lastOfStep = m_acquisitionMode == oz::acq::kModeSeries ? m_seriesCount == m_seriesIndex + 1 : !test;
    // In a series the lights stay on between the exposures: with a count of 5 they go off at index
    // 4 (5 == 4 + 1) and not at index 3. Outside a series a test frame leaves them on.
    if (full && lastOfStep)
        SwitchOffLights();
    // 3.
    std::optional<oz::CWaitCursor> wait;
    wait.emplace();
    const bool dark = oz::acq::DarkCorrectionWanted(type12, preview, p->GetAcquisitionKind(), group.exposureTime);
    // A wait window that is already open is kept. Step 10 takes down whichever one is there.
    if (type12 && !m_pWaitAcqDlg)
        ShowWaitWindow(1);
    // A test frame counts as a real one once the automatic exposure has been applied. Otherwise
    // the fixed binning index 5 stands in for the view's own index in the steps below.
    const bool testAsRun = !test || m_autoExposureApplied;
    // 4.
    if (!autofocus) {
        // With -1 the protocol's own sensitivity chooses the reference; 5 names it directly.
        if (dark)
            SubtractDarkReference(testAsRun ? -1 : 5);
        // Every frame that is not from an autofocus is passed to the resize once. Here it happens
        // before the automatic enhancement; binning indices 5 and 2, and test frames with their
        // fixed index 5, wait until after it in step 5.
        if (testAsRun && m_binningIndex != 5 && m_binningIndex != 2)
            ResizeToBinnedSensor(doc, m_binningIndex);
    }
    // 5.
    if (full) {
        doc->SetCurrentSharpenDisplay(p->GetClarity());
        // The confirmation exposure is not enhanced, nor is a camera type 12 frame that had no
        // dark correction.
        if (!m_exposureAfterAutofocus && (!type12 || dark))
            doc->AutoEnhanceCurrent();
        if (!autofocus) {
            if (testAsRun && (m_binningIndex == 5 || m_binningIndex == 2))
                ResizeToBinnedSensor(doc, m_binningIndex);
            else if (!testAsRun)
                ResizeToBinnedSensor(doc, 5);
        }
        // The palette is set after the rebuild so that it lands on the new display. A null palette
        // leaves the one that is there.
        doc->RebuildCurrentDisplay(false);
        if (const uint8_t* palette = ProtocolPalette())
            doc->SetCurrentPalette(palette);
    }
    // 6. The default filter of binned frames.
    if (group.sensitivity != 0 && type != 12 && type != 13 && full)
        doc->ApplyDefaultFilterCurrent();
    // 7.
    wait.reset();
    // The wait cursor was released just above because this step may ask the user for an aperture.
    // It is taken up again straight afterwards.
    if (!test && full)
        CorrectVignetting();
    // 8.
    wait.emplace();
    if (!test)
        ApplyProtocolBitDepth();
    RebindImage(*this);
    // 9. Camera-type processing.
    if (!autofocus)
        if (CBaseDib* image = doc->GetCurrentBaseDib())
            ProcessForCameraType(*image, type);
    // 10.
    DestroyWaitWindow();
    // 11-12. Resampling for camera types 1 and 13 and to the model's frame size.
    if (full) {
        if (type == 1 || type == 13) {
            doc->ResampleCurrentForCameraType();
            RebindImage(*this);
            if (m_imageControl)
                m_imageControl->SetReducedDisplay(false);
            // Without autofit the scroll range follows the new size, centred.
            int percent = 100;
            // Only the return value is used here; the percentage is filled in but not read.
            if (!doc->GetCurrentZoom(percent) && m_imageControl && m_imageControl->GetSafeHwnd()) {
                int width = 0, height = 0;
                doc->GetCurrentImageSize(width, height);
                // The client size and the scroll bars have to match the new image before the
                // centre is asked for. The same point then goes to the document and to the
                // control, so that both agree on the position.
                m_imageControl->RecalcClientSize();
                m_imageControl->LayoutScrollBars(width, height, false);
                const CPoint centre = m_imageControl->GetScrollCentre();
                doc->SetCurrentImagePosition(centre.x, centre.y);
                m_imageControl->SetScrollPositions(centre.x, centre.y);
            }
        }
        // Unlike the step above, this one runs for every camera type.
        doc->ResampleCurrentToModelSize();
        RebindImage(*this);
    }
    // 13.
    if (!test && !autofocus) {
        m_enlargedDisplay = 0;
        if (m_imageControl)
            m_imageControl->SetEnlargedDisplay(false, 1.0f);
        // The doubling comes before the extended resolution, so a frame to which both apply is
        // enlarged by the one and then by the other.
        if (!type12 && (group.sensitivity == 1 || group.sensitivity == 2)) {
            doc->DoubleCurrentSize();
            RebindImage(*this);
            if (!IsPanelVisible(reinterpret_cast<const CWnd*>(m_protocolPanel.get())))
                Relayout(*this);
        }
        ApplyExtendedResolution(preview);
    }
    wait.reset();
    // 14. Display.
    doc->SetCurrentFrameComplete(true);
    // A preview is shown with display mode 0. The protocol's own value is kept here and put back
    // once the levels are applied, so a return added in between would leave the user's protocol
    // changed.
    const int32_t displayMode = p->GetDisplayModeOption();
    if (preview)
        p->SetDisplayModeOption(0);
    doc->GetCurrentDib()->SetRangeMode(p->GetDisplayModeOption());
    doc->SetCurrentKindFromProtocol(p->GetPaletteKind());
    ApplyPalette(doc, oz::acq::ImageKindForPaletteKind(p->GetPaletteKind()), false, false);
    int low = 0, high = 0;
    // Fills low and high, which the display range below and the confirmation exposure in step 15
    // use again.
    doc->ApplyAutoLevelsToCurrent(low, high, 0, false, m_autoDisplayRange && doc->IsCurrentImageNew(), true);
    doc->SetCurrentDisplayRange(low, high);
    if (preview)
        p->SetDisplayModeOption(displayMode);
    doc->SetCurrentGamma(float(p->GetGamma()));
    // 15.
    if (full) {
        // The confirmation exposure of an autofocus shows the computed window.
        if (m_exposureAfterAutofocus) {
            doc->SetCurrentMax(high);
            doc->SetCurrentMin(low);
        }
        doc->ApplyProtocolPaletteToCurrent(false, true);
        // The copy is taken before step 19, so it holds the image without the background, artefact
        // and flat field processing.
        doc->KeepCurrentRevertCopy();
    } else {
        // The grid option is off while the camera's frame is copied into the display, and the
        // protocol gets its own value back after the copy.
        const bool grid = p->GetDisplayGrid();
        p->SetDisplayGrid(false);
        int width = 0, height = 0;
        doc->GetCurrentImageSize(width, height);
        // Only a successful lock is followed by the unlock, so the two calls stay paired.
        if (uint8_t* bits = doc->LockFirstDisplayBits()) {
            const CBaseDib* display = doc->GetImage(1)->GetDib()->GetDisplayImage();
            // The size of the display buffer at 8 bits per pixel, each row rounded up to a
            // multiple of 4 bytes: a width of 1001 gives (8008 + 31) / 32 * 4 = 1004 bytes a row,
            // times the height. Without a display image the size is 0.
            const size_t bytes =
                display ? (size_t(display->GetWidth()) * 8 + 31) / 32 * 4 * size_t(display->GetHeight()) : 0;
            carte.CopyPreviewFrame(bits, bytes, width, height);
            doc->UnlockFirstDisplay();
        }
        p->SetDisplayGrid(grid);
        // The layout and the gauge are renewed only while no focus value has been collected yet,
        // not again for the measurements that follow.
        if (m_focusValues.empty()) {
            Relayout(*this);
            UpdateInfoGauge();
        }
    }
    // 16. The record. An acquisition the audit trail refused is not kept:
    // nothing of it is offered for saving.
    const bool recorded = FillAcquisitionRecord(preview);
    doc->SetCurrentModified(recorded);
    // 17-18.
    if (!autofocus)
        RestoreLongExposure();
    // The mark holds for one exposure. It may be cleared only here, after the steps above that
    // still ask for it.
    m_exposureAfterAutofocus = 0;
    // 19. Processing after acquisition.
    if (!test && !autofocus) {
        // The three steps build on one another's result in this order. Each does nothing when the
        // protocol does not ask for it, and their return values are not needed: the display below
        // is renewed in any case.
        SubtractBackgroundAfterAcquisition(doc);
        RemoveArtifactsAfterAcquisition(doc);
        FlatFieldAfterAcquisition(doc);
        Relayout(*this);
        // The processing may have changed the pixel values, so the levels of step 14 are worked
        // out anew and low and high are overwritten.
        doc->ApplyAutoLevelsToCurrent(low, high, 0, true, false, true);
        RebindImage(*this);   // the display was rebuilt
        doc->SetCurrentDisplayRange(low, high);
        RefreshFramePanels(doc, true, false, true);
        doc->SetCurrentKindFromProtocol(p->GetPaletteKind());
        ApplyPalette(doc, oz::acq::ImageKindForPaletteKind(p->GetPaletteKind()), false, true);
    }
    // 20. The copy kept as a further image.
    if (!p->GetSingleView() && !autofocus && !test) {
        // Acquisition kind 3 makes no copy, and neither does a frame whose audit entry was
        // refused.
        if (m_acquisitionKind != 3 && recorded) {
            const int before = doc->GetImageCount();
            // Success is checked twice, by the return value and by a grown count, because the new
            // count is then used as the number of the copy: with 3 images before, the copy is
            // image 4.
            if (doc->AddImageCopy(*doc->GetImage(1), false, true, false, false) && doc->GetImageCount() > before) {
                const int last = doc->GetImageCount();
                // The display calls work on the current image, so the copy is selected while its
                // window, palette and levels are set. Image 1, the live buffer, must be selected
                // again before the views are refreshed.
                doc->SetCurrentImage(last);
                if (!p->GetInverse())
                    doc->SetCurrentFixedWindow(true);
                ApplyPalette(doc, doc->GetCurrentImageKind(), false, true);
                const bool copyNew = doc->IsCurrentImageNew();
                doc->ApplyAutoLevelsToCurrent(low, high, 0, true, m_autoDisplayRange && copyNew,
                                              copyNew || doc->GetCurrentFixedWindow());
                doc->SetCurrentImage(1);
                RefreshAfterImageChange();
                if (m_buttonStrip)
                    m_buttonStrip->ScrollAndHighlight(true);
                // The copy shares the 3-D view's palette of image 1.
                const QString from = ThreeDPaletteFile(doc->GetImage(1)->GetName());
                const QString to = ThreeDPaletteFile(doc->GetImage(last)->GetName());
                if (!from.isEmpty() && !to.isEmpty() && QFile::exists(from)) {
                    // QFile::copy does not overwrite an existing file, so one left under the
                    // copy's name has to go first.
                    QFile::remove(to);
                    QFile::copy(from, to);
                }
                doc->GetImage(last)->CopyDisplayValues(*doc->GetImage(1));
                // The exposure lives on in its copy, which is the one offered
                // for saving: the live buffer itself holds nothing to lose.
                doc->GetImage(1)->SetModified(0);
                OnLastImage();
            }
        }
        if (m_imageControl && m_imageControl->GetSafeHwnd())
            m_imageControl->SetImage(doc->GetCurrentPaletteDib(), true);
        // This is reached with single view off, which is why each step of the meta protocol turns
        // that option off after loading its application. It comes after the copy so that the image
        // count noted for the step includes it. It may also load the next step's application into
        // the protocol, so the settings of this frame must not be read from there any more.
        AdvanceMetaProtocol();
    }
    // 21.
    doc->DeleteAutoExpoAreaTracker();
    RebindImage(*this);
}

// Subtracts a stored dark image, weighted by exposure time, from the current image. A missing or
// unreadable reference is no error: the image simply stays as it was.
void CImageView::SubtractDarkReference(int binningIndex)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    CCarte& carte = Facade();
    if (!p || !doc || !carte.IsCameraType12() || carte.HasFixedLens())
        return;
    const int index = binningIndex >= 0 ? binningIndex : p->GetExposureSettings()->sensitivity;
    const QString name = oz::acq::DarkReferenceFile(index);
    if (name.isEmpty())
        return;
    const QString path = QStringLiteral("%1/%2").arg(AcquisitionEnv().programFolder(), name);
    if (!QFile::exists(path))
        return;
    CBaseDib reference;
    // Opening and reading may throw while ReadTiff may also return false, and both end in skipping
    // the step. The archive is declared after the file, so it is destroyed first, while the file
    // still exists.
    try {
        CFile file(path, CFile::modeRead | CFile::typeBinary);
        CArchive ar(&file, CArchive::load, 4096);
        int maximum = 0;
        if (!reference.ReadTiff(ar, maximum))
            return;
    } catch (const CException&) {
        return;   // an unreadable reference is skipped
    }
    // In a series the time of the current exposure counts. An index past the end of the list keeps
    // the protocol's single exposure time.
    int32_t ms = p->GetExposureSettings()->exposureTime;
    if (m_acquisitionMode == oz::acq::kModeSeries) {
        const std::vector<int32_t>& times = *p->GetSerialExposureTimes();
        if (m_seriesIndex < times.size())
            ms = times[m_seriesIndex];
    }
    // The weight is based on whole seconds, since the division drops the rest: 1500 ms counts as 1
    // and 900 ms as 0.
    if (CBaseDib* image = doc->GetCurrentBaseDib())
        image->SubtractDarkFrame(reference, oz::acq::DarkReferenceWeight(index, ms / 1000));
}

// Only the width of the binned sensor is handed on. When the camera is not type 12 or the size is
// not known, the image is left alone.
void CImageView::ResizeToBinnedSensor(CImagesDoc* doc, int binningIndex)
{
    int width = 0, height = 0;
    if (!doc || !Facade().IsCameraType12() || !SensorSize(binningIndex, width, height))
        return;
    doc->ResampleCurrentToWidth(width);
    RebindImage(*this);
    Relayout(*this);
}

// The correction preset is chosen in one of two ways: from the lens the controller reports, or
// from an aperture given by the protocol or the user. The text written to the record here is
// carried over when FillAcquisitionRecord empties that record later.
void CImageView::CorrectVignetting()
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    CCarte& carte = Facade();
    if (!p || !doc || !carte.IsCameraType12())
        return;
    // The setting is kept because the fixed lens mode turns it off for the duration of the
    // correction; the last line puts it back. The return for a missing fixed lens comes before the
    // change, so nothing has to be restored there.
    const bool lens38 = AcquisitionEnv().lens38mm();
    if (carte.IsFixedLensMode()) {
        if (!carte.HasFixedLens())
            return;
        AcquisitionEnv().setLens38mm(false);
    }
    CImageRecord& record = doc->GetCurrentImageRecord();
    // Cleared first, so that an image left uncorrected does not carry an earlier text.
    record.SetVignettingText(QString());
    uint8_t kind = 0;
    // The optics are asked only once the controller is connected. A connected controller whose
    // optics are not ready also takes the second way below.
    if (carte.ConnectController() && carte.IsOpticsReady(kind)) {
        QString first, zoom, third;
        if (carte.GetLensTexts(first, zoom, third) && !first.isEmpty()) {
            const int code = oz::acq::VignettingCodeForLens(carte.HasMotorizedZoom(), carte.HasFixedLens(), true, first);
            // A lens without a code gets no preset, and its text in the record stays empty.
            if (code != 0) {
                int subKind = 0;
                if (carte.HasFixedLens()) {
                    subKind = TrayPosition(IsAcquisitionRunning()) == 1 ? 1 : 0;
                } else if (carte.HasMotorizedZoom()) {
                    SSensorRect rect;
                    carte.GetFullSensorRect(rect, false);
                    // The width is widened before the multiplication so that the area is computed
                    // in 64 bits: 50000 x 50000 would not fit into a 32-bit int.
                    subKind = oz::acq::VignettingSubKindForArea(int64_t(rect.Width()) * rect.Height());
                }
                doc->ApplyPresetCurrent(code, subKind);
                record.SetVignettingText(QStringLiteral("%1 %2").arg(Text(280), first));
            }
        }
    } else {
        // Without the controller: the protocol's automatic aperture, else the
        // user's answer; the images of a series are left uncorrected.
        const bool animated = m_metaProtocolRunning != 0;
        // During a meta run the animation is halted while the user may be asked, and it is started
        // again at the end of this branch.
        if (animated)
            ModesEnv().metaAnimation(false);
        int code = -1;
        if (m_acquisitionMode != oz::acq::kModeSeries) {
            // An aperture of -1 in the protocol means that none is set, and then the user is
            // asked. Aperture 3, for example, becomes code 204.
            if (p->GetVignettingCorrection() && p->GetVignettingAperture() != -1) {
                code = p->GetVignettingAperture() + 201;
            } else {
                // The question is asked over the image as it came.
                ApplyPalette(doc, doc->GetCurrentImageKind(), false, false);
                // The whole range of levels is shown: with 4096 levels it runs from 0 to 4095.
                doc->SetCurrentDisplayRange(0, doc->GetCurrentDib()->GetNumLevels() - 1);
                doc->SetCurrentGamma(float(p->GetGamma()));
                if (const uint8_t* palette = ProtocolPalette())
                    doc->SetCurrentPalette(palette);
                RedrawImage(*this);
                // A negative answer leaves the code at -1, and the image stays uncorrected.
                const int item = AcquisitionEnv().askVignettingAperture(this);
                if (item >= 0)
                    code = item + 201;
            }
        }
        // Apertures 0 to 5 give codes 201 to 206 and are accepted; 6 would give 207 and is passed
        // over. The -1 of a series or of a declined question fails the lower bound.
        if (code >= 0 && code <= 206) {
            doc->ApplyPresetCurrent(code, 0);
            record.SetVignettingText(Text(280) + oz::acq::VignettingApertureSuffix(code, lens38));
        }
        if (animated)
            ModesEnv().metaAnimation(true);
    }
    AcquisitionEnv().setLens38mm(lens38);
}

void CImageView::ApplyExtendedResolution(bool preview)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    if (!p || !doc || !Group(*p, preview).extendedResolution)
        return;
    ShowWaitWindow(3);
    HWND progress = nullptr;
    // The handle stays null when the wait window or its bar could not be made. The enlargement
    // runs all the same.
    if (m_pWaitAcqDlg && m_pWaitAcqDlg->GetSafeHwnd())
        if (CWnd* bar = m_pWaitAcqDlg->GetDlgItem(CWaitAcqDlg::IDC_PROGRESS)) {
            bar->ShowWindow(SW_SHOW);
            progress = bar->GetSafeHwnd();
        }
    doc->DoubleCurrentSizeWithProgress(progress);
    RebindImage(*this);
    DestroyWaitWindow();
}

bool CImageView::SubtractBackgroundAfterAcquisition(CImagesDoc* doc)
{
    CAcqProtocol* p = Protocol();
    if (!p || !doc || !p->GetSubtractBackground())
        return false;
    const StepWindow window(this, 573, 100);
    // The processing takes the complement of the protocol's level: a level of 30 is passed as 70,
    // while the record below keeps the 30.
    const bool ran = doc->RemoveCurrentBackground(100 - p->GetBackgroundLevel(), p->GetWhiteSpots(), window.Progress());
    // The undo data is dropped whether or not the removal ran.
    doc->DeleteCurrentBackgroundUndo();
    if (ran)
        RecordBackgroundRemoval(doc, p->GetBackgroundLevel());
    return ran;
}

bool CImageView::RemoveArtifactsAfterAcquisition(CImagesDoc* doc)
{
    CAcqProtocol* p = Protocol();
    if (!p || !doc || !p->GetRemoveArtifact())
        return false;
    const int radius = p->GetArtifactRadius();
    const int threshold = p->GetArtifactThreshold();
    // The range of the bar follows from the radius here, not from the fixed 100 of the other two
    // steps.
    const StepWindow window(this, 630, CAppHome::GetStrengthPercent(radius));
    const bool ran = doc->RemoveCurrentArtefacts(radius, threshold, p->GetArtifactKind(), window.Progress());
    if (ran)
        RecordArtefactCorrection(doc, radius, threshold, p->GetArtifactKind());
    doc->DeleteCurrentProcessUndo();
    return ran;
}

bool CImageView::FlatFieldAfterAcquisition(CImagesDoc* doc)
{
    CAcqProtocol* p = Protocol();
    if (!p || !doc || !p->GetFlatField())
        return false;
    const StepWindow window(this, 649, 100);
    // Any kind other than zero is passed to the correction as 1; the record gets the protocol's
    // value itself.
    const bool ran = doc->AutoCorrectCurrent(p->GetFlatFieldLevel(), p->GetFlatFieldImageKind() ? 1 : 0, window.Progress());
    if (ran)
        RecordBandRemoval(doc, p->GetFlatFieldLevel(), p->GetFlatFieldImageKind());
    doc->DeleteCurrentProcessUndo();
    return ran;
}

// Called after a completed frame, with three cases: a run in progress goes on or ends, a cancelled
// run is cleaned up, and without a run only the progress state is reported. A step of -1 stands
// for no run. CancelMetaProtocol clears just the running flag and leaves the step, which is how
// the second case is recognised.
void CImageView::AdvanceMetaProtocol()
{
    auto& modes = ModesEnv();
    CImagesDoc* doc = GetImagesDoc();
    CAcqProtocol* p = Protocol();
    // The user's protocol comes back from the view's copy.
    const auto restoreProtocol = [&] {
        if (p && m_metaStepProtocol)
            p->CopyFrom(*m_metaStepProtocol);
    };
    if (m_metaProtocolRunning) {
        // The step now counts the finished steps and is also the index of the next one. In a run
        // of three it goes 1, 2, 3, and 3 equals the step count, which ends the run.
        ++m_metaProtocolStep;
        if (m_imageIndexList.size() <= size_t(m_metaProtocolStep))
            m_imageIndexList.resize(size_t(m_metaProtocolStep) + 1, 0);
        // Entry k holds the image count after the k-th finished step, and entry 0 stays 0. If the
        // document has 2 images after the first step, the list is {0, 2}.
        m_imageIndexList[size_t(m_metaProtocolStep)] = doc ? doc->GetImageCount() : 0;
        UpdateProtocolPanelButtons();
        if (m_metaProtocolStep == modes.metaStepCount()) {
            restoreProtocol();
            // The step past the last image turns that image done (no line changes).
            modes.metaText(m_metaProtocolStep, QString(), false);
            // Back to -1, otherwise the next ordinary frame would be taken for a cancelled run and
            // the protocol copied back once more.
            m_metaProtocolStep = -1;
            m_metaProtocolRunning = 0;
            UpdateProtocolPanelButtons();
            StartMetaPostProcess(*this);
        } else if (!RunMetaProtocolStep()) {
            // The next step could not be started, though its application may already be in the
            // protocol, so the user's settings are put back. Unlike a completed run, this one also
            // gives up its image list.
            m_metaProtocolRunning = 0;
            UpdateProtocolPanelButtons();
            restoreProtocol();
            m_metaProtocolStep = -1;
            m_imageIndexList.clear();
        }
    } else if (m_metaProtocolStep >= 0) {
        // A run cancelled meanwhile: its protocol copy goes back once.
        restoreProtocol();
        m_imageIndexList.clear();
        modes.metaText(m_metaProtocolStep, Text(672), false);
        m_metaProtocolStep = -1;
    }
    modes.metaProgress(m_metaProtocolRunning != 0);
}

// ---------------------------------------------------------------- the record

bool CImageView::FillAcquisitionRecord(bool preview)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    // Having nothing to record counts as success, because the caller reads false as a refusal by
    // the audit trail.
    if (!p || !doc || doc->GetImageCount() == 0)
        return true;
    CCarte& carte = Facade();
    const auto& docEnv = oz::document::Env();
    const auto& env = AcquisitionEnv();
    const CExposureSettings& group = Group(*p, preview);
    CImageRecord& record = doc->GetCurrentImageRecord();
    // 1. Emptied, the vignetting text kept.
    const QString vignetting = record.GetVignettingText();
    // The reset would also wipe the text CorrectVignetting has just written, which is why it was
    // saved above and goes back in below.
    record.Reset(false);
    record.SetVignettingText(vignetting);
    // 2. Names.
    const QString software = QStringLiteral("%1 %2").arg(docEnv.cabinetTitle(), docEnv.versionText());
    QString cameraFirst, cameraSecond;
    carte.GetSpotCameraInfo(cameraFirst, cameraSecond);
    record.SetGeneralInfo(software, cameraSecond);
    record.SetImageName(doc->GetTitle());
    // 3-4. Codes and the frame rectangle.
    const int kindCode = oz::acq::RecordAcquisitionKindCode(p->GetAcquisitionKind(), m_acquisitionMode);
    const int depthCode = oz::acq::RecordBitDepthCode(BitDepthCode());
    int binningCode = oz::acq::RecordBinningCode(group.sensitivity);
    const int panelMode = env.panelMode();
    if (panelMode == 3 && m_testImageNeedsAutoRange)
        binningCode = oz::acq::RecordAutoTestBinningCode(carte.GetBinningFactor(), binningCode);
    const int panelCode = oz::acq::RecordPanelModeCode(panelMode);
    SSensorRect sensor;
    if (!carte.GetFullSensorRect(sensor, false))
        sensor = SSensorRect();
    if (carte.IsFixedLensMode() && carte.HasFixedLens()) {
        SSensorRect region;
        if (carte.GetSensorRect(region, true))
            sensor = region;
    }
    // Left empty when the unbinned size is unknown, so that this differs from a size of 0 x 0.
    std::optional<std::pair<int, int>> bin0;
    int w0 = 0, h0 = 0;
    if (SensorSize(0, w0, h0))
        bin0 = std::make_pair(w0, h0);
    const oz::acq::SRegion frame = oz::acq::RecordFrameRect(carte.GetCameraType(),
                                                            {sensor.left, sensor.top, sensor.right, sensor.bottom}, bin0);
    const SRecordRect rect{frame.left, frame.top, frame.right, frame.bottom};
    // 5-6.
    record.SetConfigName(env.userConfigName());
    // A copy of the name: the mark for a changed protocol goes into the record only, not into the
    // protocol.
    QString name = p->GetName();
    if (IsPanelVisible(reinterpret_cast<const CWnd*>(m_protocolPanel.get())) && env.protocolPanelModified())
        name += Text(516);
    // 7. Acquisition parameters.
    const bool lightingControl = carte.HasLightingControl();
    // Stays 0 without lighting control. At the end of the method tray n selects focus preset n -
    // 1, and tray 0 selects none.
    const int tray = lightingControl ? TrayPosition(IsAcquisitionRunning()) : 0;
    // At minimum exposure the extended resolution is recorded as off and no exposure time is
    // entered.
    if (carte.IsMinimumExposure()) {
        record.SetAcquisitionParameters(false, kindCode, depthCode, binningCode, false, panelCode, rect,
                                        !p->GetInverse(), name, record.GetTrayPosition());
    } else {
        record.SetAcquisitionParameters(true, kindCode, depthCode, binningCode, group.extendedResolution, panelCode,
                                        rect, !p->GetInverse(), name, record.GetTrayPosition());
        // Starts from the time of the settings group. A series replaces it with the entry for its
        // current index, and a test image from panel mode 3 with the protocol's test time.
        int32_t ms = group.exposureTime;
        if (kindCode == 3) {
            const std::vector<int32_t>& times = *p->GetSerialExposureTimes();
            if (m_seriesIndex < times.size())
                ms = times[m_seriesIndex];
            // The camera exposes in steps of its own (1500 ms programmed are
            // 1520 ms in steps of 40): the image records the time it used.
            if (const int32_t used = carte.GetExposureMs(); used > 0 && carte.IsStreaming())
                ms = used;
        } else if (panelMode == 3 && m_testImageNeedsAutoRange) {
            ms = p->GetTestTime();
        }
        record.SetExposureTime(ms);
    }
    // 8. Lens.
    oz::acq::SLensKindInputs lens;
    lens.controllerConnected = carte.IsControllerConnected();
    lens.cameraType13 = carte.IsCameraType13();
    uint8_t opticsKind = 0;
    if (lens.controllerConnected) {
        lens.opticsReady = carte.IsOpticsReady(opticsKind);
        lens.motorisedZoom = carte.HasMotorizedZoom();
        lens.opticsKind = opticsKind;
        // The optics are asked a second time only if the first query failed. The second answer is
        // kept in a field of its own, and the optics kind stored above remains that of the first
        // query.
        if (!lens.opticsReady)
            lens.secondQueryReady = carte.IsOpticsReady(opticsKind);
    }
    // The cabinet reports its lens as aperture, zoom and focus texts; each
    // goes into the record's field of that meaning (the object distance is
    // replaced by the focus preset below, except on camera type 13).
    QString aperture, zoom, focus;
    // Camera type 13 gives its lens texts even without a controller. In all other cases without
    // one the three texts stay empty.
    if (lens.controllerConnected || lens.cameraType13)
        carte.GetLensTexts(aperture, zoom, focus);
    record.SetLensInfo(oz::acq::RecordLensKind(lens), focus, aperture, zoom);
    // 9. Lighting.
    QString filterText;
    const bool filterFlag = env.currentFilter(filterText);
    record.SetLighting(carte.HasLightBoard() ? 1 : 0, env.lightingFilterCode(group.lighting),
                       filterFlag ? filterText : QString());
    // 10. Protocol and system values.
    const QString usb = (carte.RefreshLightingState(0) || carte.ConnectController())
                            ? QStringLiteral("%1 %2").arg(Text(61216), carte.GetControllerVersionText())
                            : Text(61217);
    const QString camera = cameraSecond.isEmpty() ? carte.GetResolutionText()
                                                  : QStringLiteral("%1  %2").arg(cameraSecond, cameraFirst);
    float celsius = 0.0f;
    // At least five characters with two decimals, so 3.5 degrees is written as " 3.50". Without a
    // reading the text is empty.
    const QString temperature =
        carte.GetSensorTemperature(celsius) ? QString::asprintf("%5.2f", double(celsius)) : QString();
    QStringList filters = env.filterNames();
    // Only the first six filter names are recorded.
    while (filters.size() > 6)
        filters.removeLast();
    QString limits;
    if (lightingControl) {
        int values[7] = {};
        // Seven values are read, and the first six are written one after the other, as in " (10)
        // (20)".
        carte.ReadTrayFocusTable(values);
        for (int i = 0; i < 6; ++i)
            limits += QStringLiteral(" (%1)").arg(values[i]);
    } else {
        limits = Text(134);
    }
    record.SetSystemInfo(oz::acq::RecordModeCode(p->GetAutoExposureMode()), oz::acq::RecordModeCode(p->GetSerialMode()),
                         usb, software, camera, env.systemDescription(), temperature, filters,
                         uint8_t(carte.GetLightTableType()), limits, env.lens38mm(), carte.DetectEpiModule(),
                         carte.GetLightTableCode() != 0, uint8_t(carte.GetEpiModuleKind()));
    // 11.
    record.SetAutoExposureCoef(p->GetAutoExposureCoef());
    // 12.
    if (lightingControl)
        record.SetTrayPosition(TrayPosition(IsAcquisitionRunning()), group.lighting == 10);
    (void)tray;
    // 13. The audit entry. The test image of an automatic exposure is not
    // an acquisition of its own: the exposure it measures makes the one
    // entry, or, when the test image is what stays, the evaluation does.
    const bool recorded = (m_testImageNeedsAutoRange && m_acquisitionKind == 4) || RecordAcquisitionInAudit(doc);
    // 14. The focus text.
    if (!carte.IsCameraType13())
        record.SetObjectDistance(env.focusTextForCurrentPosition());
    // 15. The controller's product id.
    record.ReadControllerProductId();
    // 16.
    record.SetFocusValue(oz::acq::RecordFocusValue(
        lightingControl, carte.IsControllerFirmware28x(),
        tray >= 1 && tray <= CAcqProtocol::kPositions ? p->GetFocusPreset(tray - 1) : 0));
    return recorded;
}

// False means only that the audit trail refused the entry. With the audit mode off, or without an
// image, the acquisition goes through as recorded.
bool CImageView::RecordAcquisitionInAudit(CImagesDoc* doc)
{
    const auto& docEnv = oz::document::Env();
    if (!doc || doc->GetImageCount() == 0 || !docEnv.auditMode || !docEnv.auditMode())
        return true;
    // The action has to come first: if it is refused, no snapshot is taken of the acquisition.
    if (!AddAuditAction(doc, QString(), 15))
        return false;
    CCFR21_ImageRecord& audit = doc->GetCurrentAuditRecord();
    const QString user = docEnv.userName();
    audit.SetAcquisitionSnapshot(doc->GetCurrentImageRecord(), user);
    audit.SetImageBlockName(user);
    return true;
}

bool CImageView::AddAuditAction(CImagesDoc* doc, const QString& text, int actionType)
{
    const auto& docEnv = oz::document::Env();
    if (!doc || !docEnv.auditMode || !docEnv.auditMode())
        return true;
    CCFR21_ImageRecord& audit = doc->GetCurrentAuditRecord();
    // Action type 15 is the acquisition itself and begins a new list; the other types add to the
    // list already there.
    if (actionType == 15)
        audit.GetActionList().RemoveAll();
    const bool ok = audit.AddAction(actionType, text, docEnv.userName(), &doc->GetCurrentImageRecord(),
                                    docEnv.cabinetTitle(), docEnv.versionText(), docEnv.computerName(),
                                    doc->GetCurrentImage()->GetName(), docEnv.auditFolder());
    // The logout timer starts again even when the action was refused.
    docEnv.restartLogoutTimer();
    return ok;
}
