#include "acquisition/document/AcquisitionEnv.h"

#include "acquisition/hardware/VideoSelFilter.h"

namespace oz::document {

namespace {

CAcquisitionEnv MakeDefaults()
{
    CAcquisitionEnv env;
    env.bitDepthCode = [] { return 1; };
    env.noGuardSwitch = [] { return false; };
    env.whiteLightAllowed = [] { return true; };
    env.formatExposureText = [](int ms) { return QStringLiteral("%1 ms").arg(ms); };
    env.focusOffset = [](bool) { return 0; };
    env.lens38mm = [] { return false; };
    env.setLens38mm = [](bool) {};
    env.mousePadTable = [] { return false; };
    env.filterListDefined = [] { return false; };
    env.filterName = [](int) { return QString(); };
    env.filterNames = [] { return QStringList(); };
    env.lightingFilterCode = [](int code) { return code; };
    env.currentFilter = [](QString& text) {
        text.clear();
        return false;
    };
    env.userConfigName = [] { return QString(); };
    env.systemDescription = [] { return QString(); };
    env.focusTextForCurrentPosition = [] { return QString(); };
    env.focusForCurrentPosition = [] { return -1; };
    env.protocolPanelModified = [] { return false; };
    env.defaultOpticsCamera = [] { return false; };
    env.settingsWindowOpen = [] { return false; };
    env.updateLensCalibration = [](int, int) {};
    env.panelMode = [] { return 1; };
    env.acquisitionPanel = [] { return 0; };
    env.programFolder = [] { return QString(); };
    env.showCabinetTitle = [] {};
    env.panelsMode = [](int) {};
    env.panelsProgressRange = [](int, int, bool) {};
    env.panelsRemainingTime = [](int, int) {};
    env.panelsHideProgress = [] {};
    env.panelsMetaControls = [](bool) {};
    env.panelsRunControls = [](bool, bool) {};
    env.panelsExposureTime = [](int32_t, bool) {};
    env.lensPanelAperture = [](int) {};
    env.protocolPanelAperture = [](CWnd*) { return -1; };
    env.panelsCountdownTick = [] {};
    env.pressStartExposure = [] {};
    env.darkRoomStatus = [] {};
    env.askVignettingAperture = [](CWnd* parent) {
        CVideoSelFilter dialog(parent);
        return dialog.DoModal() == IDOK ? dialog.m_nSelection : -1;
    };
    env.closingImages = [] { return false; };
    env.releasePreviewButtons = [] {};
    env.metaPostProcess = [] { return 0; };
    return env;
}

} // namespace

CAcquisitionEnv& AcquisitionEnv()
{
    static CAcquisitionEnv env = MakeDefaults();
    return env;
}

void ResetAcquisitionEnv()
{
    AcquisitionEnv() = MakeDefaults();
}

} // namespace oz::document
