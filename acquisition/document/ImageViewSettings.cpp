// Applying an acquisition protocol before a start: aperture, zoom, tray,
// lighting, focus, filter wheel (or all optics in one combined move), the
// camera's region, exposure, binning, bit depth and gain, and the current
// image that receives the frame; and the lighting itself.
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageOpList.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/image/Dib.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "acquisition/workflow/ListCommentaire.h"

using namespace oz::acqview;
using oz::document::AcquisitionEnv;

// Sets everything up for the coming frame in a fixed order: optics, lighting, filter, camera, then
// the image that receives the frame and its layout. The order matters because ConfigureCamera
// reads the filter standing in the light path and PrepareNewImage reads the frame format that the
// new binning and region give. Without a protocol or an image it returns before it has touched any
// hardware.
void CImageView::ApplyAcquisitionSettings(bool preview, bool autofocus, bool test)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    if (!p || !doc || doc->GetImageCount() == 0)
        return;
    CCarte& carte = Facade();
    const bool type12 = carte.IsCameraType12();
    // 1-2.
    m_lightingBusy = 0;
    // Camera type 12 takes its binning index from the preview group for an autofocus as well as
    // for a preview. With a fixed lens, a preview also writes aperture 0 into the protocol itself,
    // so the change outlasts this call.
    if (type12) {
        m_binnedDisplay = 1;
        m_binningIndex = Group(*p, preview || autofocus).sensitivity;
        if (preview && carte.HasFixedLens())
            p->GetPreviewSettings()->aperture = 0;
    } else {
        m_binnedDisplay = 0;
    }
    // 3. An exposure cuts a long preview time.
    if (!preview && !autofocus)
        ClampLongExposure(nullptr);
    // 4. Inverse display.
    if (p->GetInverse())
        doc->ToggleCurrentPaletteReversal(true);
    else if (doc->GetCurrentImage()->IsPaletteReversed())
        doc->ToggleCurrentPaletteReversal(false);
    // 5. The combined move of the optics.
    uint8_t opticsKind = 0;
    // In a combined move the helpers below are called with computeOnly set: they fill aperture,
    // focus and slot and move nothing, and PositionOptics then drives the lot together. An
    // autofocus is excluded, so its aperture and filter are driven directly. IsOpticsReady comes
    // last and is only asked when the other conditions hold.
    const bool combined = !autofocus && carte.IsControllerFirmware43() && carte.GetFilterSlotCount() >= 2 &&
                          carte.GetOpticsKind() && carte.IsOpticsReady(opticsKind);
    int aperture = 0, zoom = 0, focus = 0, slot = 0;
    // 6. Aperture.
    if (autofocus)
        ApplyAutofocusAperture();
    else if (!m_autoExposureApplied)
        ApplyAperture(preview, false, combined, &aperture);
    // 7-8. Tray and zoom (the zoom always moves here).
    uint8_t tray = uint8_t(TrayPosition(IsAcquisitionRunning()) - 1);
    // The tray position counts from 1 and the presets from 0, so position 1 gives index 0. A
    // position of 0 would wrap to 255 in the byte, which is why the index is limited to the last
    // preset wherever one is looked up. The zoom is moved here even when the other optics are
    // combined, and its target is still handed on.
    ApplyZoomPreset(autofocus, preview, false, tray, false, &zoom);
    // 9. Lighting, focus and filter.
    if (carte.HasLightBoard()) {
        tray = uint8_t(TrayPosition(IsAcquisitionRunning()) - 1);
        bool optics = combined;
        if (!autofocus) {
            ApplyLighting(preview, true, true);
            const int presetIndex = std::min<int>(tray, CAcqProtocol::kPositions - 1);
            // Lighting code 10 selects its own focus variant through the first argument. The
            // preset belongs to the tray, and the offset depends on whether this is a preview.
            // With a combined move only the focus value is computed here.
            carte.MoveFocusForTray(p->GetExposureSettings()->lighting == 10 ? 1 : 0, p->GetFocusPreset(presetIndex),
                                   AcquisitionEnv().focusOffset(preview), false, combined, &focus);
            // Later images of a series keep the filter chosen for the first one, and so does a
            // start outside a series after an automatic exposure; no combined move follows in
            // either case. This reads m_autoExposureApplied, so the flag may only be cleared
            // further down.
            const bool laterSeriesImage = m_acquisitionMode == oz::acq::kModeSeries && m_seriesIndex != 0;
            if (laterSeriesImage || (m_acquisitionMode != oz::acq::kModeSeries && m_autoExposureApplied)) {
                optics = false;
            } else {
                uint8_t filterSlot = 0;
                ApplyFilterPosition(preview, -1, false, combined, &filterSlot);
                slot = filterSlot;
            }
        } else if (!m_exposureAfterAutofocus) {
            ApplyWhiteLightLevel();
            ApplyAutofocusFilter();
        }
        // Reached with optics set only when aperture, focus and slot were merely computed above;
        // this one call then carries them out. The wait window stays up until it returns.
        if (optics) {
            ShowWaitWindow(2);
            int trayFlag = 1;
            bool doorOpened = false;
            carte.PositionOptics(aperture, zoom, focus, slot, trayFlag, preview, doorOpened);
            DestroyWaitWindow();
        }
    }
    // 10-12.
    m_autoExposureApplied = 0;
    {
        oz::CWaitCursor wait;
        if (type12)
            Relayout(*this);
        ConfigureCamera(preview, autofocus, test);
        // 13-14. The image that receives the frame.
        int width0 = 0, height0 = 0;
        // The size is taken before PrepareNewImage replaces the image, so that the layout step can
        // compare it with the new size and leave the window alone when nothing changed.
        doc->GetCurrentImageSize(width0, height0);
        PrepareNewImage(preview, autofocus, test);
        if (!preview) {
            doc->SetCurrentKindFromProtocol(p->GetPaletteKind());
            if (!autofocus)
                ApplyPalette(doc, oz::acq::ImageKindForPaletteKind(p->GetPaletteKind()), false, true);
        } else {
            doc->GetCurrentDib()->CreateDisplayPalette(p->GetDisplayGrid(), p->GetShowSaturation(), 0,
                                                       p->GetInverse());
        }
        // 15. Layout.
        int width1 = 0, height1 = 0;
        doc->GetCurrentImageSize(width1, height1);
        // The automatic exposure test and the first image of a series are laid out without a size
        // check. Otherwise an image fitted to the window needs no new layout, and an unfitted one
        // gets it only when its size changed and the camera is not type 1.
        if (m_acquisitionMode == oz::acq::kModeAutoExposureTest ||
            (m_acquisitionMode == oz::acq::kModeSeries && m_seriesIndex == 0)) {
            Relayout(*this);
        } else if (!(m_imageControl && m_imageControl->IsFitToWindow())) {
            if (carte.GetCameraType() != 1 && (width0 != width1 || height0 != height1))
                Relayout(*this);
            m_liveLayoutDone = 1;
        }
        // 16. The grey-level pop-up closes.
        if (m_pGreyLevelDlg)
            SendMessage(WM_USER + 4, 2, 0);
        // 17.
        RefreshFramePanels(doc, true, false, true);
    }
    // 18. Zoom.
    doc->SetCurrentAutofit(p->GetAutofit() > 0);
    doc->SetCurrentImagePercent(100);
    int percent = 100;
    // Read back after the autofit flag and the 100 percent have been stored, so the control and
    // the toolbar both follow what the document now holds.
    const bool autofit = doc->GetCurrentZoom(percent);
    if (m_imageControl && m_imageControl->GetSafeHwnd()) {
        m_imageControl->SetFitToWindow(autofit);
        m_imageControl->SetZoomPercent(100);
        // Without autofit the control receives the new bitmap first, then its client area and
        // scroll bars are worked out for that size, and only then is the scroll centre asked for.
        // The centre goes to the document as well as the control, so both hold the same position.
        if (!autofit) {
            int width = 0, height = 0;
            doc->GetCurrentImageSize(width, height);
            m_imageControl->SetImage(doc->GetCurrentPaletteDib(), false);
            m_imageControl->RecalcClientSize();
            m_imageControl->LayoutScrollBars(width, height, false);
            const CPoint centre = m_imageControl->GetScrollCentre();
            doc->SetCurrentImagePosition(centre.x, centre.y);
            m_imageControl->SetScrollPositions(centre.x, centre.y);
        } else if (m_metaProtocolRunning) {
            Relayout(*this);
        }
    }
    if (m_toolbarPanel)
        m_toolbarPanel->SetZoom(!autofit, percent);
    // 19. Fixed preview size of the control.
    if (!m_imageControl)
        return;
    // Only camera type 12 with a fixed lens or acquisition kind 0 shows at a fixed size, that of
    // the sensor at the group's sensitivity. If that size is not known, the control keeps its
    // previous setting.
    if (type12 && (carte.HasFixedLens() || p->GetAcquisitionKind() == 0)) {
        int width = 0, height = 0;
        if (!SensorSize(Group(*p, preview).sensitivity, width, height))
            return;
        m_imageControl->SetPreviewSize(true, width, height);
    } else {
        m_imageControl->SetPreviewSize(false, 0, 0);
    }
}

// Chooses the aperture index for the preview or the exposure and passes it to the camera board.
// With computeOnly the board is asked for the position instead of a move, which the caller uses
// for the combined move. On the early returns position is left as the caller set it.
void CImageView::ApplyAperture(bool preview, bool recordOnly, bool computeOnly, int* position)
{
    CAcqProtocol* p = Protocol();
    if (!p)
        return;
    CCarte& carte = Facade();
    // Without lighting control, the later images of a series keep the aperture set for the first
    // one.
    if (!preview && !carte.HasLightingControl() && m_acquisitionMode == oz::acq::kModeSeries && m_seriesIndex != 0)
        return;
    oz::CWaitCursor wait;
    uint8_t kind = 0;
    const bool connected = carte.IsControllerConnected();
    if (connected && carte.IsOpticsReady(kind)) {
        int index = 0;
        // Optics kind 4 has no stored preview aperture: a preview uses index 0 and an exposure the
        // protocol's own value.
        if (kind == 4) {
            index = preview ? 0 : p->GetExposureSettings()->aperture;
        } else if (!preview) {
            index = p->GetExposureSettings()->aperture;
        } else {
            // The aperture chosen in the protocol panel goes into the
            // protocol's preview group (the panel keeps it in its own copy).
            if (IsPanelVisible(m_protocolPanel.get())) {
                // A negative answer means that the panel offers no choice, and the protocol's
                // stored preview aperture stays in force.
                const int chosen = AcquisitionEnv().protocolPanelAperture(m_protocolPanel.get());
                if (chosen >= 0)
                    p->GetPreviewSettings()->aperture = uint8_t(chosen);
            }
            index = p->GetPreviewSettings()->aperture;
        }
        int nearValue = 0, farValue = 0;
        carte.GetFocusCalibration(nearValue, farValue, false);
        // For one particular user name on fixed-lens optics, index 4 is replaced by 2. This comes
        // before the lens panel is told, so the panel shows the index that is really selected.
        if (carte.HasFixedLens() && p->GetUserName() == QLatin1String("Plexa Studio") && index == 4)
            index = 2;
        AcquisitionEnv().lensPanelAperture(index);
        carte.SelectAperture(index, recordOnly, computeOnly, position);
        return;
    }
    // With no controller connected, camera type 13 still takes an aperture. The recordOnly and
    // computeOnly flags are not passed on here, and position is not filled. A controller that is
    // connected but whose optics are not ready gets no command at all.
    if (!connected && carte.IsCameraType13()) {
        const int index = preview ? p->GetPreviewSettings()->aperture : p->GetExposureSettings()->aperture;
        carte.SelectAperture(index, false, false, nullptr);
    }
}

// Picks a fixed aperture index for focusing instead of the protocol's. Optics of kind 4, a fixed
// lens or a sample kind other than 2 give 0, or 3 on firmware 510 with its option flag. The
// remaining cases give 1 for the default optics camera, otherwise 2 with a light board and 3
// without. The move is made at once.
void CImageView::ApplyAutofocusAperture()
{
    CAcqProtocol* p = Protocol();
    CCarte& carte = Facade();
    oz::CWaitCursor wait;
    uint8_t kind = 0;
    if (!p || !carte.IsControllerConnected() || !carte.IsOpticsReady(kind))
        return;
    int index = 0;
    if (kind == 4 || carte.HasFixedLens() || p->GetSampleKind() != 2) {
        if (carte.IsControllerFirmware510() && carte.GetControllerOptionFlag())
            index = 3;
    } else if (AcquisitionEnv().defaultOpticsCamera()) {
        index = 1;
    } else {
        index = carte.HasLightBoard() ? 2 : 3;
    }
    AcquisitionEnv().lensPanelAperture(index);
    carte.SelectAperture(index, false, false, nullptr);
}

// Turns the tray's zoom percentage into a motor position within the calibrated range. It applies
// only to a fixed lens on a connected controller with lighting control; otherwise it returns and
// position keeps the caller's value. When it does run, position is filled whether or not the zoom
// is moved.
void CImageView::ApplyZoomPreset(bool autofocus, bool preview, bool cached, uint8_t trayIndex, bool computeOnly,
                                 int* position)
{
    (void)preview;
    CAcqProtocol* p = Protocol();
    CCarte& carte = Facade();
    if (!p || !carte.HasLightingControl() || !carte.IsControllerConnected() || !carte.HasFixedLens())
        return;
    // The preset is replaced during an autofocus on camera type 12 in fixed-lens mode, where the
    // percentage comes from the tray alone and not from the protocol.
    int percent = p->GetZoomPreset(std::min<int>(trayIndex, CAcqProtocol::kPositions - 1));
    if (carte.IsCameraType12() && carte.IsFixedLensMode() && autofocus)
        percent = oz::acq::AutofocusZoomPercent(trayIndex);
    int low = 0, high = 0;
    carte.GetZoomCalibration(low, high, cached);
    const int target = oz::acq::ZoomPresetPosition(low, high, percent);
    if (position)
        *position = target;
    if (!computeOnly)
        carte.MoveZoomTo(target);
}

// Finds the filter slot for the coming frame and moves the wheel to it, or only reports it in
// slotOut when computeOnly is set. A position of -1 stands for the protocol's slot; a value from 0
// up replaces it as the starting point, though a defined filter list can still lead to another
// slot. Slots count from 0.
void CImageView::ApplyFilterPosition(bool preview, int position, bool noWait, bool computeOnly, uint8_t* slotOut)
{
    CAcqProtocol* p = Protocol();
    if (!p)
        return;
    CCarte& carte = Facade();
    const int kind = p->GetAcquisitionKind();
    // The running mode overrides the caller's flag: live always reads the preview group, exposure
    // mode reads it for kind 0 and not for other kinds. The altered flag also decides below
    // whether the wait window appears and whether the wheel is waited for.
    if (m_acquisitionMode == oz::acq::kModeLive)
        preview = true;
    else if (m_acquisitionMode == oz::acq::kModeExposure)
        preview = kind == 0;
    const int slots = carte.GetFilterSlotCount();
    if (slots < 2)
        return;
    // A manual wheel is only checked.
    if (carte.IsLateControllerFirmware() && slots == 4) {
        // Nothing is moved in this branch and slotOut is not filled; the user is only told of a
        // wrong position. The wheel reports positions from 1 while slots count from 0, so slot 2
        // is right when the wheel reads 3. Kinds other than 0 expect position 1.
        const int current = carte.GetFilterPosition();
        if (kind == 0) {
            int slot = Group(*p, preview).filterPosition;
            int found = slot;
            if (carte.FindFilterSlot(p->GetExposureSettings()->filterId, found))
                slot = found;
            if (current != slot + 1) {
                QString text = Text(850);
                // The first replacement uses up the first "%s", so the same search then finds the
                // second one. The filter now in place must therefore be filled in before the
                // wanted one.
                text.replace(text.indexOf(QLatin1String("%s")), 2, AcquisitionEnv().filterName(current));
                text.replace(text.indexOf(QLatin1String("%s")), 2, AcquisitionEnv().filterName(slot + 1));
                text.replace(QLatin1String("%d"), QString::number(slot + 1));
                Box(text, MB_OK, 850);
            }
        } else if (current != 1) {
            BoxText(851);
        }
        return;
    }
    // A motorised wheel.
    const bool showWait = !preview && !computeOnly;
    // The same flag closes the window at the end. A return added between the two would leave it on
    // the screen.
    if (showWait)
        ShowWaitWindow(2);
    if (kind == 0 || kind == 1) {
        int slot = position >= 0 ? position : Group(*p, preview).filterPosition;
        if (AcquisitionEnv().filterListDefined()) {
            // In live mode filter 11 is also written into the protocol's preview group. If the
            // wheel has no slot for the wanted filter, the slot found so far is kept.
            if (m_acquisitionMode == oz::acq::kModeLive && preview) {
                p->GetPreviewSettings()->filterId = 11;
                int found = slot;
                carte.FindFilterSlot(11, found);
                slot = found;
            } else {
                const int wanted = kind == 1 ? 11 : p->GetExposureSettings()->filterId;
                int found = slot;
                if (carte.FindFilterSlot(wanted, found))
                    slot = found;
            }
        }
        // With a fixed lens the tray has the last word over protocol and filter list, unless the
        // caller gave a position. For kind 1, tray position 1 uses slot 5, and any other position
        // turns slot 5 into 0. For kind 0 only previews are corrected: slot 5 becomes 0 above
        // position 2, and camera type 12 takes slot 5 at position 1.
        if (carte.HasFixedLens() && position == -1) {
            const int trayPosition = TrayPosition(IsAcquisitionRunning());
            if (kind == 1) {
                if (trayPosition == 1)
                    slot = 5;
                else if (slot == 5)
                    slot = 0;
            } else {
                if (preview && slot == 5 && trayPosition > 2)
                    slot = 0;
                if (carte.IsCameraType12() && preview && trayPosition == 1)
                    slot = 5;
            }
        }
        if (computeOnly) {
            if (slotOut)
                *slotOut = uint8_t(slot);
        } else {
            carte.SetFilterPosition(slot, preview || noWait, true, 1);
        }
    }
    if (showWait)
        DestroyWaitWindow();
}

// Chooses the focusing filter from the end of the wheel. With 6 slots and no fixed lens that is
// slot 5, or slot 4 for sample kind 1 unless the optics are ready and of kind 4. A fixed lens uses
// the last slot at tray position 1 and slot 0 elsewhere.
void CImageView::ApplyAutofocusFilter()
{
    CAcqProtocol* p = Protocol();
    CCarte& carte = Facade();
    if (!p)
        return;
    ShowWaitWindow(2);
    const int count = carte.GetFilterSlotCount();
    int slot = count - 1;
    if (!carte.HasFixedLens()) {
        uint8_t kind = 0;
        const bool kind4 = carte.IsOpticsReady(kind) && kind == 4;
        if (p->GetSampleKind() == 1 && !kind4)
            slot = count - 2;
    } else if (TrayPosition(IsAcquisitionRunning()) != 1) {
        slot = 0;
    }
    // With no slots reported the count gives -1, which is raised to 0 here.
    carte.SetFilterPosition(std::max(slot, 0), false, true, 1);
    DestroyWaitWindow();
}

// Programs region, exposure time, binning, bit depth and gain for one of three uses: a normal
// frame, an autofocus or a test. Where autofocus and test are both set, autofocus decides the
// binning. It must run after the filter has been moved, since the gain depends on the filter in
// place.
void CImageView::ConfigureCamera(bool preview, bool autofocus, bool test)
{
    CAcqProtocol* p = Protocol();
    if (!p)
        return;
    CCarte& carte = Facade();
    const bool type12 = carte.IsCameraType12();
    carte.UpdateFixedLensFlag();
    KillThreeDViewTimer();
    // Region.
    SSensorRect sensor;
    carte.GetSensorRect(sensor, false);
    RECT region{sensor.left, sensor.top, sensor.right, sensor.bottom};
    if (!autofocus) {
        CentreFixedLensRegion(region);
    } else {
        // Called for its effect on the board and not for its result: the kind is read from
        // m_nOpticsKind in the next statement.
        carte.GetOpticsKind();
        const oz::acq::SRegion r = oz::acq::AutofocusRegion({sensor.left, sensor.top, sensor.right, sensor.bottom},
                                                            carte.m_nOpticsKind, TrayPosition(IsAcquisitionRunning()),
                                                            carte.IsFixedLensMode());
        region = RECT{r.left, r.top, r.right, r.bottom};
    }
    // The autofocus path bypasses CentreFixedLensRegion, and with it the restart of the lighting
    // poll.
    carte.SetRegion(region.left, region.top, region.right, region.bottom);
    // Exposure time.
    int32_t ms = Group(*p, preview || autofocus).exposureTime;
    if (type12 && autofocus && !m_exposureAfterAutofocus)
        ms = 10;
    else if (test)
        ms = p->GetTestTime();
    carte.SetExposureTime(ms);
    // Binning.
    std::optional<int> binning;
    // An empty value leaves the camera's binning as it is. This happens in a test whose
    // acquisition kind is neither 0 nor 1, and it can happen when a sensitivity has no binning
    // code. An autofocus on camera type 12 that no exposure follows uses code 2 together with its
    // 10 ms exposure.
    if (autofocus)
        binning = (type12 && !m_exposureAfterAutofocus) ? 2 : 1;
    else if (test)
        binning = p->GetAcquisitionKind() == 0 ? std::optional<int>(1)
                  : p->GetAcquisitionKind() == 1 ? std::optional<int>(4) : std::nullopt;
    else
        binning = oz::acq::CameraBinningCode(Group(*p, preview).sensitivity);
    if (binning)
        carte.SetBinning(uint8_t(*binning));
    // Bit depth.
    const std::optional<int> bits = test ? std::optional<int>(12) : oz::acq::CameraBitsForDepthCode(BitDepthCode());
    if (bits)
        carte.SetBitDepth(*bits);
    m_testImageEvaluated = 0;
    // Gain booster.
    const QString filter = AcquisitionEnv().filterName(carte.GetFilterPosition());
    const oz::acq::SGainChoice gain = oz::acq::GainBoosterChoice(type12, carte.GetFilterSlotCount(), preview,
                                                                 p->GetAcquisitionKind(), filter, Text(564));
    if (gain.call)
        carte.SetIsoBooster(gain.booster, gain.lowGain);
}

// Replaces the rectangle by a centred one of a size derived from its width and height, for a fixed
// lens in its mode on cameras other than type 12. Other cameras keep the rectangle, but the
// lighting poll is restarted for all of them.
void CImageView::CentreFixedLensRegion(RECT& rect)
{
    CCarte& carte = Facade();
    if (carte.IsFixedLensMode() && carte.HasFixedLens() && !carte.IsCameraType12()) {
        const oz::acq::SRegion r = oz::acq::CentredFixedLensRegion(rect.right - rect.left, rect.bottom - rect.top);
        rect = RECT{r.left, r.top, r.right, r.bottom};
    }
    RestartLightingPoll();
}

// Stops the running poll before deciding whether a new one is due, so there is never more than
// one. If the controller or camera does not qualify, or the camera is not ready, polling stays off
// and the timer member stays 0.
void CImageView::RestartLightingPoll()
{
    if (m_lightingPollTimer)
        KillTimer(oz::acq::kTimerLightingPoll);
    m_lightingPollTimer = 0;
    CCarte& carte = Facade();
    if ((carte.IsControllerFirmware28x() || carte.IsCameraType12() || carte.IsControllerFirmware510()) &&
        carte.IsCameraReady())
        m_lightingPollTimer = SetTimer(oz::acq::kTimerLightingPoll, oz::acq::kLightingPollMs);
}

// Strips the current image of everything that belonged to the previous picture and gives it blank
// pixels of the coming frame's size. It relies on ConfigureCamera having set the camera already,
// because the size comes from the board's frame format.
void CImageView::PrepareNewImage(bool preview, bool autofocus, bool test)
{
    CAcqProtocol* p = Protocol();
    CImagesDoc* doc = GetImagesDoc();
    if (!p || !doc || doc->GetImageCount() == 0)
        return;
    CCarte& carte = Facade();
    // 1. Recorded operations go.
    CImageOpList& operations = doc->GetCurrentOperations();
    // Brightness and contrast go back to their middle value only if operations had been recorded;
    // otherwise the user's setting is not touched.
    if (operations.GetCount() > 0) {
        doc->SetCurrentBrightnessContrast(50, 50);
        operations.RemoveAll();
    }
    // 2-3.
    const int bits = test ? 12 : oz::acq::NewImageBits(BitDepthCode());
    int32_t width = 0, height = 0;
    int16_t depth = 0, binning = 1;
    carte.GetFrameFormat(width, height, depth, binning);
    // The frame is divided by the binning, so 2000 by 1500 at binning 2 gives an image of 1000 by
    // 750. The test keeps a binning of 0 from causing a division by zero.
    if (binning > 0) {
        width /= binning;
        height /= binning;
    }
    // 4. A blank image of the frame's size.
    doc->ClearCurrentFilePath();
    doc->GetCurrentAnnotations().RemoveAll();
    doc->SetCurrentAnnotationSelection(nullptr);
    // If the board reports no size, the old bitmap stays, although its path and annotations are
    // already gone.
    if (width > 0 && height > 0)
        CreateFrameImage(*doc, width, height, bits);
    if (const uint8_t* palette = ProtocolPalette())
        doc->SetCurrentPalette(palette);
    RebindImage(*this);
    // 5. Two-up display.
    const int index = Group(*p, preview).sensitivity;
    // Sensitivities 1 and 2 are shown enlarged with the camera's pixel aspect factor. Autofocus
    // and test images are shown plain, whatever the sensitivity.
    if (!autofocus && !test && (index == 1 || index == 2)) {
        m_enlargedDisplay = 1;
        if (m_imageControl)
            m_imageControl->SetEnlargedDisplay(true, GetPixelAspectFactor());
    } else {
        m_enlargedDisplay = 0;
        if (m_imageControl)
            m_imageControl->SetEnlargedDisplay(false, 1.0f);
    }
    // 6.
    doc->SetCurrentFrameComplete(false);
    // The image stays marked incomplete until a frame has been taken into it. The control is bound
    // once more afterwards because applying the protocol's palette follows the first binding.
    doc->ResetCurrentDisplayRange();
    doc->ApplyProtocolPaletteToCurrent(true, false);
    RebindImage(*this);
}

float CImageView::GetPixelAspectFactor()
{
    return oz::acq::PixelAspectFactor(Facade().GetCameraType());
}

// ---------------------------------------------------------------- lighting

void CImageView::ApplyLighting(bool preview, bool messages, bool evenWhenStopped)
{
    // The flag is raised around most of the message boxes below. A box lets timers and other
    // messages through, and a call that arrives that way must not switch lights while the first
    // one is still waiting for an answer.
    if (m_lightingBusy)
        return;
    CAcqProtocol* p = Protocol();
    if (!p)
        return;
    CCarte& carte = Facade();
    CExposureSettings& group = Group(*p, preview);
    carte.GetLightTableType();
    bool switchOn = true;
    bool tableOn = false;
    int sel1 = 0, sel2 = 0;
    const bool tableRead = carte.GetTransilluminatorState(tableOn, sel1, sel2);
    // Lights go out before the new ones come on. The exception is code 1 with the table already
    // lit, which is left burning instead of being switched off and on again.
    if (!(group.lighting == 1 && tableRead && tableOn))
        SwitchOffLights();
    const int type = carte.GetCameraType();
    if (type == 13 || type == 6)
        carte.SwitchLighting(false, 0);
    // The group is a reference into the protocol, so the replacement by code 2 is stored there and
    // not only used for this call. Codes 0 and 2 are left alone.
    if (!AcquisitionEnv().whiteLightAllowed() && group.lighting != 0 && group.lighting != 2)
        group.lighting = 2;
    const int code = group.lighting;
    const bool control = carte.HasLightingControl();
    auto epiOff = [&] {
        bool on = false, a = false, b = false, high = false;
        if (carte.GetEpiLightState(on, a, b, high) && (on || a || b || high))
            carte.SetEpiLight(false, false, false, false, 0);
    };
    auto colourOff = [&] {
        bool uv = false;
        if (carte.GetUvEpiState(uv))
            carte.SetEpiUv(false, false, false, false);
    };
    // Hands the two selections just read back to the table, so that it goes dark without losing
    // them.
    auto tableOffKeeping = [&] {
        bool on = false;
        int v1 = 0, v2 = 0;
        if (carte.GetTransilluminatorState(on, v1, v2) && on)
            carte.SetTransilluminator(false, v1, v2);
    };
    switch (oz::acq::LightingKindOf(code)) {
    case oz::acq::LightingKind::TableSelectorSet:
    case oz::acq::LightingKind::TableSelectorClear: {
        const bool selectorSet = oz::acq::LightingKindOf(code) == oz::acq::LightingKind::TableSelectorSet;
        if (selectorSet && control) {
            if (messages && TrayPosition(IsAcquisitionRunning()) < 5) {
                m_lightingBusy = 1;
                BoxText(580);
                m_lightingBusy = 0;
            }
            // The lights were already switched off above, so leaving here after the message keeps
            // everything dark.
            if (messages && carte.GetLightTableType() == 0) {
                BoxText(618);
                return;
            }
        }
        if (m_acquisitionMode != oz::acq::kModeStopped) {
            // Codes 1 and 10 focus differently, so changing between them during an acquisition at
            // tray position 5 moves the focus, using preset index 4. The comparison needs the
            // former code and must come before m_lightingCode is overwritten.
            if (((code == 1 && m_lightingCode == 10) || (code == 10 && m_lightingCode == 1)) &&
                TrayPosition(true) == 5) {
                int focus = 0;
                carte.MoveFocusForTray(code == 10 ? 1 : 0, p->GetFocusPreset(4), 0, false, false, &focus);
            }
            m_lightingCode = code;
        }
        bool open = false;
        // With the door open the user has to confirm, and No is the default button. After No the
        // code below runs with switchOn false and so turns the table off. For the selector-set
        // codes m_transilluminatorOn is 0 while the question is open and becomes 1 again only on
        // another answer.
        if (carte.GetDoorOpen(open) && open) {
            if (selectorSet)
                m_transilluminatorOn = 0;
            m_lightingBusy = 1;
            const int answer = BoxText(837, MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING);
            m_lightingBusy = 0;
            if (answer == IDNO) {
                switchOn = false;
                if (type == 6)
                    carte.SwitchLighting(false, 0);
            } else if (selectorSet) {
                m_transilluminatorOn = 1;
            }
        }
        bool on = false;
        int v1 = 0, v2 = 0;
        if (carte.GetTransilluminatorState(on, v1, v2)) {
            const bool selector = v1 != 0;
            // A table that is already on with the right selector gets no command and costs no
            // wait. Any other state is corrected and followed by a second's pause.
            if (selectorSet) {
                if (on && selector && !switchOn) {
                    carte.SetTransilluminator(false, 1, v2);
                    Pause(1000);
                } else if (!(on && selector)) {
                    carte.SetTransilluminator(switchOn, 1, v2);
                    Pause(1000);
                }
                if (m_transilluminatorOn && (type == 13 || type == 6))
                    carte.SwitchLighting(switchOn, 0);
            } else {
                // Here the pause follows only when a lit table is switched off; setting the other
                // selector or switching on continues at once.
                if (on && !selector && !switchOn) {
                    carte.SetTransilluminator(false, 1, v2);
                    Pause(1000);
                } else if (!(on && !selector)) {
                    carte.SetTransilluminator(switchOn, 0, v2);
                }
                if (m_transilluminatorOn && type == 13)
                    carte.SwitchLighting(switchOn, 0);
            }
        }
        epiOff();
        colourOff();
        break;
    }
    case oz::acq::LightingKind::EpiWhiteLow:
    case oz::acq::LightingKind::EpiWhiteHigh:
    case oz::acq::LightingKind::EpiOutput4:
    case oz::acq::LightingKind::EpiOutput5: {
        tableOffKeeping();
        bool on = false, a = false, b = false, high = false;
        if (carte.GetEpiLightState(on, a, b, high)) {
            // With lighting control, codes 4 and 5 need the UV epi lights. If they are absent the
            // user is told and nothing is lit, but when messages are off the values are sent all
            // the same.
            const bool uvMissing = control && (code == 4 || code == 5) && !carte.HasUvEpiLights();
            if (uvMissing && messages) {
                m_lightingBusy = 1;
                BoxText(620);
                m_lightingBusy = 0;
            } else {
                int level = 0;
                if (code == 2 || code == 3)
                    level = GetWhiteLightLevel(code == 3, preview, nullptr, 0, false);
                if (const auto v = oz::acq::EpiValuesForCode(code, control, level))
                    carte.SetEpiLight(v->on, v->second, v->third, v->levelMode, v->level);
            }
        }
        bool uv = false;
        if (carte.GetUvEpiState(uv) && uv)
            carte.SetEpiUv(false, false, false, false);
        break;
    }
    case oz::acq::LightingKind::ColourEpi: {
        // With the acquisition stopped, these lights come on only if the caller insists, as
        // ApplyAcquisitionSettings does. Otherwise all lights are switched off.
        if (!evenWhenStopped && m_acquisitionMode == oz::acq::kModeStopped) {
            SwitchOffLights();
            return;
        }
        if (code == 8) {
            bool on = false;
            int v1 = 0, v2 = 0;
            if (carte.GetTransilluminatorState(on, v1, v2))
                carte.SetTransilluminator(false, v1, v2);
        } else {
            tableOffKeeping();
        }
        bool on = false, a = false, b = false, high = false;
        if (carte.GetEpiLightState(on, a, b, high))
            carte.SetEpiLight(false, false, false, false, 0);
        bool uv = false;
        if (carte.GetUvEpiState(uv)) {
            // The module is only looked for when messages are allowed. If it is missing, the call
            // ends with table and white light already off and no colour light on.
            if (messages && !carte.DetectEpiModule()) {
                m_lightingBusy = 1;
                BoxText(619);
                m_lightingBusy = 0;
                return;
            }
            if (const auto c = oz::acq::ColourEpiForCode(code, carte.GetEpiModuleKind(), carte.GetStoredTableType()))
                carte.SetEpiUv(c->a, c->b, c->c, c->d);
        }
        break;
    }
    case oz::acq::LightingKind::AllColourEpi: {
        bool on = false;
        int v1 = 0, v2 = 0;
        if (carte.GetTransilluminatorState(on, v1, v2))
            carte.SetTransilluminator(false, v1, v2);
        bool e = false, a = false, b = false, high = false;
        if (carte.GetEpiLightState(e, a, b, high))
            carte.SetEpiLight(false, false, false, false, 0);
        bool uv = false;
        // The command is sent only when the colour lights could be read and are off, so lights
        // that are already on are not set again.
        if (carte.GetUvEpiState(uv) && !uv)
            carte.SetEpiUv(true, true, true, true);
        break;
    }
    default: break;
    }
}

// Gathers the state of tray, optics and filter and lets WhiteLightLevel compute the level from it.
// Without lighting control the level is 0. The trayIndex argument counts only when a protocol is
// passed in; otherwise the current tray position and the view's own protocol are used.
uint8_t CImageView::GetWhiteLightLevel(bool high, bool preview, CAcqProtocol* protocol, int trayIndex, bool fifth)
{
    (void)fifth;
    CCarte& carte = Facade();
    oz::acq::SWhiteLevelInputs in;
    in.lightingControl = carte.HasLightingControl();
    if (!in.lightingControl)
        return 0;
    in.fixedLensMode = carte.IsFixedLensMode();
    in.fixedLensOptics = carte.HasFixedLens();
    in.cameraType12 = carte.IsCameraType12();
    in.trayPosition = TrayPosition(IsAcquisitionRunning());
    in.preview = preview;
    in.high = high;
    CAcqProtocol* p = protocol ? protocol : Protocol();
    const int index = protocol ? trayIndex : in.trayPosition - 1;
    // An index outside the stored positions, or no protocol, counts as full intensity: tray
    // position 0 gives index -1 and therefore 100 percent.
    in.intensityPercent =
        p && index >= 0 && index < CAcqProtocol::kPositions ? p->GetWhiteLightIntensity(index) : 100;
    in.filterSlots = carte.GetFilterSlotCount();
    in.chemiluminescenceFilter = AcquisitionEnv().filterName(carte.GetFilterPosition()) == Text(564);
    in.controllerVariant1 = carte.IsControllerVariant1();
    in.acquisitionKind = p ? p->GetAcquisitionKind() : 0;
    // The limit is applied before the value is narrowed to a byte: 300 becomes 254, where a bare
    // cast would give 44.
    return uint8_t(std::clamp(oz::acq::WhiteLightLevel(in), 0, 254));
}
