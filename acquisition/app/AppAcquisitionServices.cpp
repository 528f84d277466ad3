/*
 * Connects the acquisition code to the application by filling hook tables with lambdas that read
 * the application object when called. The lambdas hold app by reference, so app has to outlive
 * every use of the hooks. RemoveAcquisitionServices resets the acquisition, modes and function
 * panel tables. Hooks that depend on the settings window look it up through the main frame on each
 * call and have an answer for when it is closed.
 */
#include "acquisition/app/AppAcquisitionServices.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppModeServices.h"
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/UserConfigList.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/workflow/Dlg3DView.h"

#include <utility>

void InstallAcquisitionServices(CTessaroApp& app)
{
    auto& env = oz::document::AcquisitionEnv();
    auto& view3d = CDlg3DView::Env();
    view3d.workingPath = [](const QString& name) { return CUtil::BuildWorkingPath(name); };
    // Without a protocol the code falls back to 1; the same rule serves the acquisition hook
    // below.
    view3d.bitDepthCode = [&app] { return app.m_pProtocol ? int(app.m_pProtocol->GetBitDepthCode()) : 1; };
    env.bitDepthCode = [&app] { return app.m_pProtocol ? int(app.m_pProtocol->GetBitDepthCode()) : 1; };
    env.noGuardSwitch = [&app] { return app.m_bFastStart; };
    env.whiteLightAllowed = [] { return PanelHost().IsWhiteLightAllowed(); };
    env.formatExposureText = [&app](int ms) { return app.FormatExposureText(ms); };
    env.focusOffset = [&app](bool preview) { return app.GetFocusOffset(preview); };
    env.lens38mm = [&app] { return app.m_bLens38mm; };
    env.setLens38mm = [&app](bool on) { app.m_bLens38mm = on; };
    env.filterListDefined = [&app] { return app.m_filters.GetCount() > 0; };
    // Positions count from 1 here and the list from 0, so position 3 reads entry 2; position 0 or
    // below gives an empty name.
    env.filterName = [&app](int position) { return position >= 1 ? app.m_filters.GetFilterName(position - 1) : QString(); };
    env.filterNames = [&app] {
        QStringList names;
        for (int i = 0; i < app.m_filters.GetCount(); ++i)
            names << app.m_filters.GetAt(i)->m_name;
        return names;
    };
    env.lightingFilterCode = [&app](int code) {
        // Starts as the incoming code because GetLightingFilterCode leaves its output alone for a
        // code it has no case for, which then comes back unchanged.
        int32_t recordCode = code;
        app.GetLightingFilterCode(code, recordCode);
        return int(recordCode);
    };
    env.currentFilter = [&app](QString& text) { return app.GetCurrentFilterText(text); };
    env.userConfigName = [&app] {
        const int index = app.m_nCurrentConfig;
        if (index < 0 || index >= app.m_userConfigs.GetCount())
            return QString();
        return app.m_userConfigs.GetAt(index)->m_name;
    };
    env.systemDescription = [&app] { return app.GetSystemDescription(); };
    env.defaultOpticsCamera = [&app] { return app.IsDefaultOpticsCamera(); };
    env.programFolder = [] { return CUtil::GetProgramFolder(); };

    // The capture panels, the capture mode and the darkroom status are the
    // active image window's function pane.
    oz::document::InstallFunctionPanelHooks();
    auto& pane = oz::document::FunctionPanelEnv();
    // Reads and clears the flag in one step, so an added image is reported once.
    pane.takeImageJustAdded = [&app] { return std::exchange(app.m_bImageJustAdded, false); };
    // Passing true means this hook can switch the table on but does not switch it off.
    pane.syncOtherTable = [&app] { app.SyncOtherTable(true); };

    // The settings window, while it is open, takes part in the autofocus: its
    // lens calibration reads the flags and hears the end of every run.
    const auto settingsWindow = [&app]() -> CDlgSettings* {
        // Looked up anew on each call, since a stored pointer would go stale when the window
        // closes.
        CMainFrame* frame = app.GetMainFrame();
        return frame ? frame->m_pSettingsWindow : nullptr;
    };
    env.settingsWindowOpen = [settingsWindow] { return settingsWindow() != nullptr; };
    env.updateLensCalibration = [settingsWindow](int completed, int endIndex) {
        // With the window closed the result of the run is simply dropped.
        if (CDlgSettings* settings = settingsWindow())
            settings->UpdateLensCalibration(completed != 0, endIndex);
    };
    auto& modes = oz::document::ModesEnv();
    modes.fastAutofocus = [settingsWindow] {
        CDlgSettings* settings = settingsWindow();
        return settings && settings->IsFastCalibration();
    };
    modes.calibrationFlag = [settingsWindow] {
        CDlgSettings* settings = settingsWindow();
        return settings && settings->IsConversionScreenCalibration();
    };

    // The acquisition modes: the automatic exposure's dialog and the
    // multiple-imaging run.
    InstallModeServices(app);
}

void RemoveAcquisitionServices()
{
    oz::document::ResetAcquisitionEnv();
    oz::document::ResetModesEnv();
    oz::document::ResetFunctionPanelEnv();
}
