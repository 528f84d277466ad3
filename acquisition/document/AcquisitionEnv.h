#pragma once
// What the image view's acquisition asks of the program around it beyond the
// view's own environment (facade, protocol): the start-up switch that turns
// the live guard off, the application's light, lens, filter and focus
// settings, texts of the system for the acquisition record, the settings
// window's lens calibration page and the function panel's mode. The
// acquisition program installs its answers; tests install their own. Every
// default answers as a program with default settings and no settings window.
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class CWnd;

namespace oz::document {

struct CAcquisitionEnv
{
    // The protocol's bit-depth code as the camera in use reads it (the
    // protocol record's own rule); null: 1 (14 bits).
    std::function<int()> bitDepthCode;
    // Started with -f (or /f): no live guard, no reopening of the cooling window.
    std::function<bool()> noGuardSwitch;
    // White light may be switched on with this camera.
    std::function<bool()> whiteLightAllowed;
    // The exposure time as the overlay writes it.
    std::function<QString(int ms)> formatExposureText;
    // Focus offset of the application for a preview or an exposure.
    std::function<int(bool preview)> focusOffset;
    // "38 mm Lens" setting.
    std::function<bool()> lens38mm;
    std::function<void(bool)> setLens38mm;
    // The light table chosen on the General settings page is "Mouse Pad".
    std::function<bool()> mousePadTable;
    // The filter list: defined, and the name of a 1-based wheel position
    // (empty when none); the first six names of its definitions.
    std::function<bool()> filterListDefined;
    std::function<QString(int position)> filterName;
    std::function<QStringList()> filterNames;
    // Lighting code of the record for a settings group's lighting code, and
    // the current filter's flag and text.
    std::function<int(int lightingCode)> lightingFilterCode;
    std::function<bool(QString& text)> currentFilter;
    // Texts of the record.
    std::function<QString()> userConfigName;
    std::function<QString()> systemDescription;
    std::function<QString()> focusTextForCurrentPosition;   // "%d %%" or text 189
    std::function<int()> focusForCurrentPosition;
    // The protocol panel's working copy differs from the protocol.
    std::function<bool()> protocolPanelModified;
    // The camera is the default-optics camera (autofocus aperture).
    std::function<bool()> defaultOpticsCamera;
    // The settings window is open; its lens calibration page told (a, b).
    std::function<bool()> settingsWindowOpen;
    std::function<void(int, int)> updateLensCalibration;
    // Acquisition mode of the function panel (1 manual, 2 serial, 3 auto),
    // and the panel number it shows (3: the automatic-exposure panel).
    std::function<int()> panelMode;
    std::function<int()> acquisitionPanel;
    // Folder of the program (dark reference images).
    std::function<QString()> programFolder;
    // The main frame's title becomes the cabinet title.
    std::function<void()> showCabinetTitle;
    // Fresh acquisition settings reach the program's panels (photo,
    // auto-exposure and series panels: mode, progress, remaining time).
    std::function<void(int mode)> panelsMode;
    std::function<void(int low, int high, bool step)> panelsProgressRange;
    std::function<void(int elapsed, int remaining)> panelsRemainingTime;
    std::function<void()> panelsHideProgress;
    // Whether a meta protocol runs (the program's multiple-imaging flag).
    std::function<void(bool metaRunning)> panelsMetaControls;
    // The photo panel lays its controls out for a running meta protocol
    // (layoutForRun) and the auto-exposure panel shows its meta-protocol
    // controls by the kind of the run's current step (stepKind: true outside
    // a run, else the step is of kind 2).
    std::function<void(bool layoutForRun, bool stepKind)> panelsRunControls;
    // The photo and auto-exposure panels show an exposure time: in the time
    // fields (timeFields), else on the photo panel's slider and as the
    // auto-exposure panel's clamped time.
    std::function<void(int32_t ms, bool timeFields)> panelsExposureTime;
    // The lens panel selects an aperture index in its aperture list.
    std::function<void(int index)> lensPanelAperture;
    // The protocol panel's aperture list selection (-1 without one); the
    // panel keeps a selection in its working copy of the protocol.
    std::function<int(CWnd* protocolPanel)> protocolPanelAperture;
    // One tick of the photo panel's exposure countdown; a press of its
    // start-exposure button made for the user (the UV activation is over).
    std::function<void()> panelsCountdownTick;
    std::function<void()> pressStartExposure;
    // The function panel refreshes its darkroom status text.
    std::function<void()> darkRoomStatus;
    // The modal "Aperture for vignetting correction" question: the chosen
    // aperture's index, -1 when cancelled.
    std::function<int(CWnd* parent)> askVignettingAperture;
    // The program is closing its images (the panels are left alone), and the
    // preview buttons of the photo, auto-exposure and series panels released.
    std::function<bool()> closingImages;
    std::function<void()> releasePreviewButtons;
    // The post-process function of the meta protocol in use (0: none).
    std::function<int()> metaPostProcess;
};

CAcquisitionEnv& AcquisitionEnv();
void ResetAcquisitionEnv();

} // namespace oz::document
