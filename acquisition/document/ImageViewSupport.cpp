// The image view's small operations around an acquisition: the cabinet's
// lights off, the white epi light for the tray, the protocol's bit depth,
// the long-exposure clamp of a preview, the wait and cooling windows and the
// protocol buttons of the function panel.
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/AcquisitionTables.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewAcquisitionUtil.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/WaitAcqDlg.h"
#include "acquisition/hardware/WaitOptimalCooling.h"

using namespace oz::acqview;

// Works from what the board reports: a source whose state cannot be read gets no command. The epi
// light and the table are switched off only if they report being lit, while the UV light gets its
// off command whenever its state can be read, whatever that state is.
void CImageView::SwitchOffLights()
{
    CCarte& carte = Facade();
    if (!carte.HasLightBoard())
        return;
    bool on = false, a = false, b = false, high = false;
    if (carte.GetEpiLightState(on, a, b, high) && (on || a || b)) {
        // A refused command is tried once more after a pause; the second result is not checked.
        if (!carte.SetEpiLight(false, false, false, false, 0)) {
            Pause(2000);
            carte.SetEpiLight(false, false, false, false, 0);
        }
    }
    bool tableOn = false;
    int value1 = 0, value2 = 0;
    if (carte.GetTransilluminatorState(tableOn, value1, value2)) {
        if (tableOn) {
            // The two values just read go back unchanged, so only the on flag differs.
            carte.SetTransilluminator(false, value1, value2);
            if (carte.GetCameraType() == 6)
                carte.SwitchLighting(false, 0);
        }
        // Cleared even if the table was already dark, but kept when the read fails.
        // CheckLightsAgainstDoor relies on this flag.
        m_transilluminatorOn = 0;
    }
    bool uvOn = false;
    if (carte.GetUvEpiState(uvOn))
        carte.SetEpiUv(false, false, false, false);
}

void CImageView::ApplyWhiteLightLevel()
{
    CCarte& carte = Facade();
    CAcqProtocol* p = Protocol();
    // Only the inputs of the branch taken are filled in; the others keep their defaults.
    oz::acq::SWhiteLightInputs in;
    in.lightingControl = carte.HasLightingControl();
    if (in.lightingControl) {
        in.firmware510 = carte.IsControllerFirmware510();
        if (!in.firmware510) {
            in.fixedLensMode = carte.IsFixedLensMode();
            in.fixedLensOptics = carte.HasFixedLens();
            in.cameraType12 = carte.IsCameraType12();
            in.trayPosition = TrayPosition(IsAcquisitionRunning());
            in.filterSlots = carte.GetFilterSlotCount();
        }
    } else {
        // -1 stands for a view without a protocol.
        in.sampleKind = p ? p->GetSampleKind() : -1;
    }
    const oz::acq::SWhiteLight light = oz::acq::WhiteLightForTray(in);
    if (light.apply)
        carte.SetEpiLight(true, false, false, light.enabled, light.level);
}

void CImageView::ApplyProtocolBitDepth()
{
    CImagesDoc* doc = GetImagesDoc();
    if (!doc || !doc->GetCurrentImage())
        return;
    // Codes outside 0 to 4 leave the image as it is.
    if (const auto bits = oz::acq::ProtocolDepthBits(BitDepthCode()))
        doc->ConvertCurrentType(*bits);
}

// With a step exposure given, the series step is clamped; with null, the protocol's own time is.
// The original time is kept for RestoreLongExposure.
void CImageView::ClampLongExposure(int32_t* stepExposureMs)
{
    // Reset before any early return, so that -1 tells RestoreLongExposure nothing was clamped.
    m_savedLongExposureMs = -1;
    CAcqProtocol* p = Protocol();
    if (!p)
        return;
    CExposureSettings& group = *p->GetExposureSettings();
    if (!oz::acq::LongExposureClampApplies(p->GetAcquisitionKind(), group.sensitivity))
        return;
    const int32_t exposure = stepExposureMs ? *stepExposureMs : group.exposureTime;
    // A time exactly at the limit is left alone.
    if (exposure <= oz::acq::kLongExposureLimitMs)
        return;
    m_savedLongExposureMs = exposure;
    if (stepExposureMs) {
        *stepExposureMs = oz::acq::kLongExposureLimitMs;
        // The protocol's list gets the same value as the caller's step, provided the series index
        // lies inside it.
        std::vector<int32_t>& times = *p->GetSerialExposureTimes();
        if (m_seriesIndex < times.size())
            times[m_seriesIndex] = oz::acq::kLongExposureLimitMs;
        return;
    }
    p->SetExposureTime(oz::acq::kLongExposureLimitMs);
    // The function panel shows the time the preview runs at: the time fields
    // in the long-exposure mode of camera type 12, else the slider.
    const bool timeFields = Facade().IsCameraType12() && p->GetExposureMode() == 1;
    oz::document::AcquisitionEnv().panelsExposureTime(oz::acq::kLongExposureLimitMs, timeFields);
}

void CImageView::RestoreLongExposure()
{
    CAcqProtocol* p = Protocol();
    if (!p || m_savedLongExposureMs == -1)
        return;
    // If the kind or sensitivity has since changed so that the clamp no longer applies, the saved
    // time is not written back.
    if (!oz::acq::LongExposureClampApplies(p->GetAcquisitionKind(), p->GetExposureSettings()->sensitivity))
        return;
    p->SetExposureTime(m_savedLongExposureMs);
    oz::document::AcquisitionEnv().panelsExposureTime(m_savedLongExposureMs, false);
}

void CImageView::DestroyWaitWindow()
{
    if (m_pWaitAcqDlg) {
        // The window goes before its object; the handle is null if the window was never created or
        // is already gone.
        if (m_pWaitAcqDlg->GetSafeHwnd())
            m_pWaitAcqDlg->DestroyWindow();
        m_pWaitAcqDlg.reset();
    }
}

void CImageView::ShowWaitWindow(uint8_t mode)
{
    DestroyWaitWindow();
    m_pWaitAcqDlg = MakeViewOwned<CWaitAcqDlg>(this);
    m_pWaitAcqDlg->Create(mode, this);
}

int CImageView::WaitWindowMode() const
{
    return m_pWaitAcqDlg ? int(m_pWaitAcqDlg->GetMode()) : -1;
}

void CImageView::OpenCoolingWindow()
{
    // CloseCoolingWindow would not do here: it can call this method again while the sensor is
    // warm.
    CloseCoolingWindowOnly();
    CCarte& carte = Facade();
    if (carte.IsCameraReady() && carte.IsCameraType12()) {
        m_pCoolingDlg = MakeViewOwned<CWaitOptimalCooling>(this);
        // A failed creation drops the object, so the pointer does not stay set without a window.
        if (!m_pCoolingDlg->CreateModeless(this))
            m_pCoolingDlg.reset();
    }
    oz::document::AcquisitionEnv().showCabinetTitle();
}

void CImageView::CloseCoolingWindowOnly()
{
    if (m_pCoolingDlg) {
        if (m_pCoolingDlg->GetSafeHwnd())
            m_pCoolingDlg->DestroyWindow();
        m_pCoolingDlg.reset();
    }
}

void CImageView::CloseCoolingWindow()
{
    if (!m_pCoolingDlg)
        return;
    CloseCoolingWindowOnly();
    CCarte& carte = Facade();
    if (!carte.IsCameraType12() || oz::document::AcquisitionEnv().noGuardSwitch())
        return;
    float celsius = 0.0f;
    // At 5 °C the window opens again; at exactly 0 °C, at -20 °C or after a failed read it stays
    // closed.
    if (carte.GetSensorTemperature(celsius) && celsius > 0.0f)
        OpenCoolingWindow();
}

void CImageView::UpdateProtocolPanelButtons()
{
    // K: true outside a meta protocol; while one runs, its current step is of
    // kind 2 (the user starts the exposure).
    const bool running = m_metaProtocolRunning != 0;
    const bool stepKind = !running || oz::document::ModesEnv().metaStepMode(m_metaProtocolStep) == 2;
    auto& env = oz::document::AcquisitionEnv();
    env.panelsMetaControls(running);
    auto* frame = dynamic_cast<CImageFrame*>(GetParentFrame());
    // The pair passed is (false, true) outside a meta protocol, (true, true) in a step of kind 2
    // and (false, false) in other steps.
    if (frame && frame->GetFunctionDialog())
        env.panelsRunControls(stepKind && running, stepKind);
}
