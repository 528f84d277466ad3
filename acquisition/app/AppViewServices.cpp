/*
 * Connects the image view, image control, info overlay, button strip and protocol bar to the
 * application by filling their hooks with small functions. Most of these read the application when
 * they are called, so a protocol or frame that is replaced later is picked up without a new
 * installation. The protocol bar saves and restores the current protocol as archive bytes held in
 * memory. Removal resets the same hooks, which hold references to the application.
 */
#include "acquisition/app/AppViewServices.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/AppCatalogueServices.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/Info.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QCoreApplication>
#include <QFileInfo>

void InstallViewServices(CTessaroApp& app)
{
    auto& view = oz::document::ViewEnv();
    view.carte = [&app]() -> CCarte* { return &app.Carte(); };
    view.protocol = [&app]() -> CAcqProtocol* { return app.m_pProtocol.get(); };
    view.makeProtocol = [] { return std::make_shared<CAcqProtocol>(); };
    view.sensorSizeForBinning = [&app](int index, int& w, int& h) { return app.GetSensorSizeForBinning(index, w, h); };
    // The "x" is only a placeholder file name; path() strips it and leaves the folder.
    view.workingFolder = [] { return QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).path(); };
    view.needsFilterIndexSetup = [&app] { return app.NeedsFilterIndexSetup(); };
    view.resetUserConfigFiles = [&app] { app.ResetUserConfigFiles(); };
    view.languageId = [&app] { return int(app.m_languages.GetChosenLanguage()); };
    // A program beside the executable wins; otherwise the bare name is returned, with no check
    // that it exists.
    view.analysisProgram = [] {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/lanix");
        return QFileInfo::exists(beside) ? beside : QStringLiteral("lanix");
    };
    // The pointer refers to state inside the main frame, so it must not be kept beyond the frame's
    // life.
    view.loginState = [&app]() -> const CCFR21_LoginState* {
        CMainFrame* frame = app.GetMainFrame();
        return frame ? &frame->LoginState() : nullptr;
    };

    // The overlay's font follows the protocol's acquisition kind; the strip
    // knows the multiple-view window.
    CInfo::AcquisitionKindQuery() = [&app] { return app.m_pProtocol ? int(app.m_pProtocol->GetAcquisitionKind()) : 0; };
    CImageButtonStrip::MultipleViewModeQuery() = [&app] { return app.m_bMultipleViewsOpen; };
    // The protocol bar keeps the protocol's stored form as its snapshot.
    auto& bar = oz::protocolbar::Env();
    // An empty array means there was no protocol to save, and the load hook below ignores such an
    // array.
    bar.saveCurrentProtocol = [&app] {
        if (!app.m_pProtocol)
            return QByteArray();
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            app.m_pProtocol->Serialize(ar);
            // The archive buffers its output, so it is closed, and its scope ended, before the
            // bytes are taken from the file.
            ar.Close();
        }
        return file.Data();
    };
    bar.loadCurrentProtocol = [&app](const QByteArray& bytes) {
        if (!app.m_pProtocol || bytes.isEmpty())
            return;
        // Read into a fresh record first: a snapshot that does not read back
        // leaves the protocol as it is.
        auto restored = std::make_unique<CAcqProtocol>();
        // Whatever Serialize throws is caught here, so CopyFrom runs only after a complete read.
        try {
            CMemFile file(bytes);
            CArchive ar(&file, CArchive::load);
            restored->Serialize(ar);
        } catch (...) {
            return;
        }
        // Copying into the existing record, instead of replacing it, keeps pointers handed out by
        // view.protocol valid.
        app.m_pProtocol->CopyFrom(*restored);
    };

    auto& control = oz::document::ImageControlEnv();
    control.cameraType = [&app] { return app.Carte().GetCameraType(); };
    control.reducedSensorArea = [&app] { return app.Carte().IsReducedSensorArea(); };
    // This copies the hook set further up, so it has to come after that assignment.
    control.sensorSizeForBinning = view.sensorSizeForBinning;
    control.activeImageView = [&app]() -> CWnd* { return app.GetActiveImageView(); };
    control.rotationPanelOpen = [](CImagesDoc& doc) {
        const CImageView* shown = doc.GetImageView();
        return shown && shown->IsRotationPanelOpen();
    };
    // The view's series catalogue and its kinetics chart.
    InstallCatalogueServices(app);
}

// The two static queries are emptied directly, while the other hook sets go back through their own
// reset functions.
void RemoveViewServices()
{
    oz::document::ResetViewEnv();
    CInfo::AcquisitionKindQuery() = nullptr;
    CImageButtonStrip::MultipleViewModeQuery() = nullptr;
    oz::protocolbar::ResetEnv();
    oz::document::ResetImageControlEnv();
    RemoveCatalogueServices();
}
