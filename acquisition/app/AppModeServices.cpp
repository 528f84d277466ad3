#include "acquisition/app/AppModeServices.h"

#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/PanelHost.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/VideoDlg.h"

#include <stdexcept>

void InstallModeServices(CTessaroApp& app)
{
    auto& env = oz::document::AcquisitionEnv();
    auto& modes = oz::document::ModesEnv();
    // The automatic exposure asks the user about the calculated time.
    modes.autoExpoDialog = [&app](const oz::document::SAutoExpoInfo& info) {
        CImagesDoc* doc = app.GetActiveImageDocument();
        return CDlgAutoExpoInfo::Ask(info, doc, doc ? doc->GetImageView() : nullptr);
    };

    // The multiple-imaging run reads the application's meta protocol.
    const auto meta = [&app]() -> CMetaProtocolAccess* { return app.m_pMetaProtocol.get(); };
    modes.metaProtocolInUse = [&app, meta] { return app.m_bMetaConfigUsed && meta(); };
    modes.metaStepCount = [meta] { return meta() ? meta()->GetStepCount() : 0; };
    modes.metaStep = [meta](int step, QString& file, int& mode) {
        int32_t stepMode = -1;
        if (!meta() || !meta()->GetStep(step, file, stepMode))
            return false;
        mode = stepMode;
        return true;
    };
    modes.metaStepMode = [meta](int step) {
        QString file;
        int32_t mode = -1;
        return meta() && meta()->GetStep(step, file, mode) ? int(mode) : -1;
    };
    modes.metaHasPostProcess = [meta] { return meta() && meta()->GetPostProcess() != 0; };
    env.metaPostProcess = [meta] { return meta() ? int(meta()->GetPostProcess()) : 0; };
    modes.metaStepModeName = [meta](int mode) { return meta() ? meta()->GetStepModeText(mode) : QString(); };
    modes.metaStepRole = [meta](int image) { return meta() ? int(meta()->GetStepRole(image)) : -1; };
    modes.metaPanelRect = [&app](QRect& rect) {
        CMainFrame* frame = app.GetMainFrame();
        CWnd* panel = frame ? frame->m_pMetaProtocolPanel : nullptr;
        if (!panel || !panel->GetSafeHwnd())
            return false;
        CRect r;
        panel->GetWindowRect(&r);
        rect = QRect(r.left, r.top, r.Width(), r.Height());
        return true;
    };
    // The main frame's multiple-imaging panel: the run's step lines, its busy
    // animation and progress; made again over an image window's view at the
    // view's first update and placed by the view; shown with the capture side
    // of the function pane.
    const auto frame = [&app] { return app.GetMainFrame(); };
    modes.metaText = [frame](int step, const QString& text, bool append) {
        if (CMainFrame* main = frame())
            main->SetMetaProtocolText(step, text, append);
    };
    modes.metaAnimation = [frame](bool on) {
        CMainFrame* main = frame();
        if (CDlgMetaProtocolInfo* panel = main ? main->m_pMetaProtocolPanel : nullptr; panel && panel->GetSafeHwnd())
            panel->ShowAnimation(on);
    };
    modes.metaProgress = [frame](bool running) {
        if (CMainFrame* main = frame())
            main->SetMetaProtocolProgress(running);
    };
    modes.metaPanelForView = [frame](CWnd* view) {
        if (CMainFrame* main = frame()) {
            main->DestroyMetaProtocolPanel();
            main->ShowMetaProtocolPanel(view);
        }
    };
    modes.metaPanelPlace = [frame](CWnd* view, int x, int bottom) {
        if (CMainFrame* main = frame())
            main->PlaceMetaProtocolPanel(view, x, bottom);
    };
    oz::document::FunctionPanelEnv().showMetaProtocolPanel = [frame](bool show) {
        if (CMainFrame* main = frame())
            main->ShowMetaProtocolPanelWindow(show);
    };
    CDlgMetaProtocolInfo::ImageCountQuery() = [meta] { return meta() ? meta()->GetStepCount() : -1; };

    // While a run lasts the capture panels hide their own Preview and Set-up.
    env.panelsMetaControls = [previous = env.panelsMetaControls](bool running) {
        PanelHost().SetMultipleImaging(running);
        if (previous)
            previous(running);
    };

    // The active image window's function pane: its manual or automatic
    // exposure panel, the photo panel's controls, the series panel's image.
    modes.showCapturePanel = [](int code) {
        if (CFunctionDialog* pane = oz::document::ActiveFunctionDialog()) {
            pane->SendMessage(oz::panel::WM_PANEL_FUNCTION, WPARAM(code), 0);
            pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        }
    };
    modes.photoControls = [](bool confirm) {
        CFunctionDialog* pane = oz::document::ActiveFunctionDialog();
        if (CPhotoDlg* photo = pane ? pane->GetPhotoPanel() : nullptr; photo && photo->GetSafeHwnd())
            photo->UpdateControls(confirm ? TRUE : FALSE);
    };
    modes.showSeriesImage = [](int index) {
        CFunctionDialog* pane = oz::document::ActiveFunctionDialog();
        if (CVideoDlg* series = pane ? pane->GetVideoPanel() : nullptr; series && series->GetSafeHwnd()) {
            try {
                series->ShowSeriesImage(index);
            } catch (const std::out_of_range&) {
                // an image the panel's list does not hold is not shown
            }
        }
    };
    // The image a series opens keeps the catalogue open at the next switch.
    modes.keepCatalogue = [&app] { app.m_bImageJustAdded = true; };
}
