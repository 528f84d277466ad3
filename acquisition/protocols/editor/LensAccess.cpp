/*
 * Supplies the table of functions through which the protocol pages reach the lens, the lights and
 * the image view. CabinetAnswers fills the table with small functions that look up the cabinet,
 * the application or the view afresh at each call and fall back to a neutral answer when it is not
 * there. LensAccess hands out the single table by reference, so an entry replaced there takes
 * effect for all later callers until ResetLensAccess restores it.
 */
#include "acquisition/protocols/editor/LensAccess.h"

#include "acquisition/app/AppHome.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/CarteQuillon.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/USB_Controller.h"
#include "acquisition/protocols/editor/ProtocolHome.h"

namespace oz::protocols {

namespace {

// One flag for the whole program, written by the setHardwareBusy answer and read by
// IsHardwareBusy. Replacing that answer therefore leaves IsHardwareBusy at its last value.
bool& HardwareBusy()
{
    static bool busy = false;
    return busy;
}

CCarte* Facade()
{
    return dynamic_cast<CCarte*>(&ProtocolCabinet());
}

// The image view a page sits in (the bar is the view's child).
CImageView* ViewOf(CWnd* page)
{
    // The search starts with the page itself and climbs through its parents, so a null page or one
    // outside an image view gives null.
    for (CWnd* w = page; w; w = w->GetParent())
        if (auto* view = dynamic_cast<CImageView*>(w))
            return view;
    return nullptr;
}

CLensAccess CabinetAnswers()
{
    CLensAccess access;
    // The tests run from left to right, and the controller is asked only when the board, the
    // controller and the lighting control are all present. If one is missing, values is left
    // untouched.
    access.lensLimits = [](int values[7]) {
        CCarte* carte = Facade();
        CUSB_Controller* controller = carte && carte->Board() ? carte->Board()->Controller() : nullptr;
        return controller && carte->HasLightingControl() && controller->ReadLensLimits(values);
    };
    access.focusCalibration = [](int& low, int& high) {
        CCarte* carte = Facade();
        return carte && carte->GetFocusCalibration(low, high);
    };
    access.moveLensToPreset = [](bool lighting10, int preset, int offset) {
        if (CCarte* carte = Facade())
            carte->MoveFocusForTray(lighting10 ? 1 : 0, preset, offset, false, false, nullptr);
    };
    access.runZoomMotor = [](bool direction) {
        if (CCarte* carte = Facade())
            carte->RunZoomMotor(direction);
    };
    access.stopZoomMotor = [] {
        if (CCarte* carte = Facade())
            carte->StopZoomMotor();
    };
    access.stepZoom = [](bool direction) {
        if (CCarte* carte = Facade())
            carte->StepZoom(direction);
    };
    access.zoomPercent = [] {
        CAppHome* home = ProtocolHome();
        return home ? home->GetCurrentZoomPercent() : -1;
    };
    access.focusOffset = [](bool livePreview) {
        CAppHome* home = ProtocolHome();
        return home ? home->GetFocusOffset(livePreview) : 0;
    };
    access.acquisitionMode = [](CWnd* page) {
        const CImageView* view = ViewOf(page);
        return view ? int(view->GetAcquisitionMode()) : 5;
    };
    access.whiteLightLevel = [](CWnd* page, bool high, bool live, CAcqProtocol& protocol, int position) {
        CImageView* view = ViewOf(page);
        return view ? int(view->GetWhiteLightLevel(high, live, &protocol, position, false)) : 0;
    };
    access.setEpiLight = [](int level) {
        if (CCarte* carte = Facade())
            carte->SetEpiLight(true, false, false, true, level);
    };
    access.applyLighting = [](CWnd* page) {
        if (CImageView* view = ViewOf(page))
            view->ApplyLighting(false, true, false);
    };
    access.applyFilterPosition = [](CWnd* page, int position) {
        if (CImageView* view = ViewOf(page))
            view->ApplyFilterPosition(false, position, true, false, nullptr);
    };
    access.selectAperture = [](int index) {
        CCarte* carte = Facade();
        // A result of 0 means that the lens refused. The panel is told only after a success, so
        // its box does not show an aperture that the lens did not take.
        if (!carte || carte->SelectAperture(index, false, false, nullptr) == 0)
            return false;
        // The lens panel's aperture box shows where the lens now stands.
        if (const auto& panel = oz::document::AcquisitionEnv().lensPanelAperture)
            panel(index);
        return true;
    };
    access.refreshLensPositions = [] {
        if (CCarte* carte = Facade())
            carte->RefreshLensPositions();
    };
    access.setHardwareBusy = [](bool busy) { HardwareBusy() = busy; };
    access.showCapturePanelExposure = [](bool slider, int32_t ms) {
        CFunctionDialog* pane = oz::document::ActiveFunctionDialog();
        CPhotoDlg* photo = pane ? pane->GetPhotoPanel() : nullptr;
        // The dialog object can exist without its window, so both are tested before anything is
        // shown.
        if (!photo || !photo->GetSafeHwnd())
            return;
        if (slider) {
            photo->SetExposureSlider(ms);   // sets the slider up for the protocol first
        } else {
            // The time edits need InitSlider called first, while the slider branch has that done
            // within SetExposureSlider.
            photo->InitSlider();
            photo->ShowExposureTime(ms);
        }
    };
    return access;
}

} // namespace

CLensAccess& LensAccess()
{
    static CLensAccess access = CabinetAnswers();
    return access;
}

bool IsHardwareBusy()
{
    return HardwareBusy();
}

void ResetLensAccess()
{
    // Assigns into the existing table, so references obtained earlier stay valid and see the
    // restored answers. The busy flag is not part of the table and keeps its value.
    LensAccess() = CabinetAnswers();
}

} // namespace oz::protocols
