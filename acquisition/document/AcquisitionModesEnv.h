#pragma once
// What the view's acquisition modes (autofocus, automatic exposure, image
// series, multiple-imaging run) ask of the program beyond the acquisition's
// own environment: the settings window's lens calibration flags, the
// automatic-exposure dialog and the auto-exposure panel. The acquisition
// program installs its answers; tests install their own. Every default
// answers as a program without a settings window whose dialogs are cancelled.
#include <QRect>
#include <QString>

#include <cstdint>
#include <functional>

class CWnd;

namespace oz::document {

// What the "Auto exposure information" dialog is filled with.
struct SAutoExpoInfo
{
    QString calculatedText;   // the calculated time, as written for the user
    QString maxLevelText;     // the image's maximum level
    int fullScale = 0;        // the full scale of the saved images
    int32_t proposedMs = 0;   // the time proposed in the dialog
};

// The dialog's answer: IDOK with the chosen time, IDCANCEL, or 3 (define a
// specific area).
struct SAutoExpoAnswer
{
    int result = 2;
    int32_t chosenMs = 0;
};

struct CAcquisitionModesEnv
{
    // The settings window's "Fast AutoFocus" flag and its lens calibration
    // flag (both off while the window is closed).
    std::function<bool()> fastAutofocus;
    std::function<bool()> calibrationFlag;
    // The modal "Auto exposure information" dialog.
    std::function<SAutoExpoAnswer(const SAutoExpoInfo&)> autoExpoDialog;
    // The auto-exposure panel shows an exposure time.
    std::function<void(int32_t ms)> showAutoExposureTime;
    // The multiple-imaging run: the mode of a step of the meta protocol (-1
    // none), and the main frame's panel (its text for a step, its busy
    // animation).
    std::function<int(int step)> metaStepMode;
    // append: the text goes behind the step's line instead of replacing it.
    std::function<void(int step, const QString& text, bool append)> metaText;
    std::function<void(bool on)> metaAnimation;
    // The panel's progress shows whether the run goes on.
    std::function<void(bool running)> metaProgress;
    // The meta protocol itself: the application uses one, its step count, a
    // step's application file and mode (false: no such step), a post-process
    // function follows the run, and the name of a step mode.
    std::function<bool()> metaProtocolInUse;
    std::function<int()> metaStepCount;
    std::function<bool(int step, QString& file, int& mode)> metaStep;
    std::function<bool()> metaHasPostProcess;
    std::function<QString(int mode)> metaStepModeName;
    // The post-process role of an image of the meta protocol (-1 none).
    std::function<int(int image)> metaStepRole;
    // The main frame's multiple-imaging panel in screen coordinates (false:
    // the panel does not exist).
    std::function<bool(QRect& rect)> metaPanelRect;
    // The function panel shows the manual (3) or automatic (4) exposure
    // panel; the photo panel lays out its controls (with the confirmation
    // of a step that waits for the user, or for a plain exposure).
    std::function<void(int code)> showCapturePanel;
    std::function<void(bool confirm)> photoControls;
    // The image series: the series panel shows image `index` of the series;
    // the function panel's next panel switch leaves the catalogue open.
    std::function<void(int index)> showSeriesImage;
    std::function<void()> keepCatalogue;
    // The main frame's multiple-imaging panel: made again over an image
    // window's view at its first update, and placed with its left edge at x
    // and its bottom edge at `bottom` (client coordinates of the view, which
    // must be the panel's).
    std::function<void(CWnd* view)> metaPanelForView;
    std::function<void(CWnd* view, int x, int bottom)> metaPanelPlace;
};

CAcquisitionModesEnv& ModesEnv();
void ResetModesEnv();

} // namespace oz::document
