#include "acquisition/app/AppViewServices.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/app/Util.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/hardware/Carte.h"

#include <QFileInfo>

void InstallViewServices(CTessaroApp& app)
{
    auto& view = oz::document::ViewEnv();
    view.carte = [&app]() -> CCarte* { return &app.Carte(); };
    view.protocol = [&app]() -> CAcqProtocol* { return app.m_pProtocol.get(); };
    view.makeProtocol = [] { return std::make_shared<CAcqProtocol>(); };
    view.sensorSizeForBinning = [&app](int index, int& w, int& h) { return app.GetSensorSizeForBinning(index, w, h); };
    view.workingFolder = [] { return QFileInfo(CUtil::BuildWorkingPath(QStringLiteral("x"))).path(); };
    view.needsFilterIndexSetup = [&app] { return app.NeedsFilterIndexSetup(); };
    view.resetUserConfigFiles = [&app] { app.ResetUserConfigFiles(); };
    view.loginState = [&app]() -> const CCFR21_LoginState* {
        CMainFrame* frame = app.GetMainFrame();
        return frame ? &frame->m_loginState : nullptr;
    };

    auto& control = oz::document::ImageControlEnv();
    control.cameraType = [&app] { return app.Carte().GetCameraType(); };
    control.reducedSensorArea = [&app] { return app.Carte().IsReducedSensorArea(); };
    control.sensorSizeForBinning = view.sensorSizeForBinning;
    control.activeImageView = [&app]() -> CWnd* { return app.GetActiveImageView(); };
    control.rotationPanelOpen = [](CImagesDoc& doc) {
        const CImageView* shown = doc.GetImageView();
        return shown && shown->IsRotationPanelOpen();
    };
}

void RemoveViewServices()
{
    oz::document::ResetViewEnv();
    oz::document::ResetImageControlEnv();
}
