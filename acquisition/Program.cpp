// The acquisition program as it runs: the application object with its
// services, simulated devices where no hardware answers, and its event loop.
// main() runs it; the scripted session test runs the same program in its own
// process and drives its windows.
#include "acquisition/Program.h"

#include "acquisition/app/AppDisplayServices.h"
#include "acquisition/app/AppImageServices.h"
#include "acquisition/app/AppRecordServices.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/hardware/CabinetBridge.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/protocols/editor/BarPage.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginState.h"
#include "platform/resources/Resources.h"
#include "platform/settings/SettingsStore.h"
#include "platform/ui/FrameWnd.h"
#include "platform/usbdevice/UsbDevice.h"

#include <QApplication>
#include <QTimer>

#include <memory>

int RunOzmira(QApplication& qtApp, const std::function<void(CTessaroApp&)>& started)
{
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    // No camera or no cabinet controller attached: the simulated ones answer instead.
    UseSimulatedCamerasIfNone();
    UseSimulatedCabinetIfNoController();

    // The application object: the home of the program's state, the host the
    // hardware asks for texts, message boxes and settings, and the camera and
    // cabinet facade (the camera probe and the controller's connection run
    // here, before any window exists).
    CTessaroApp app;
    // Cameras that arrive or leave are handled on this thread: a removal stops
    // the stream before the camera library deletes the camera.
    CCarte* facade = &app.Carte();
    const int deviceListener = oz::usb::AddDeviceChangeListener([&qtApp, facade](const std::string& path, bool arrived) {
        QMetaObject::invokeMethod(
            &qtApp, [facade, path, arrived] { facade->OnCameraDeviceChange(path.c_str(), arrived); },
            Qt::QueuedConnection);
    });

    InstallMetaProtocol(app);
    // The protocol bar's exposure page, made on the application's protocol.
    oz::protocols::InstallProtocolBarPage();
    std::unique_ptr<CAppDisplayServices> displayServices;
    CAppRecordServices recordServices(app);
    app.m_afterStartUp = [&] {
        displayServices = std::make_unique<CAppDisplayServices>(app);
        InstallDisplayServices(displayServices.get());
        InstallImageServices(app);
        // The displayed image pastes the clipboard hand-over block through the
        // records; audit entries name this program and its version.
        InstallRecordHandOverPaste();
        // Image records take the program's texts, message boxes and cabinet answers.
        InstallRecordServices(&recordServices);
        // The audited operations of the image records test the logged-in
        // user's right themselves (nobody logged in: refused in the audit mode).
        SetAuditRightsGate([&app](int right, const QString& operation) {
            if (!app.m_bCfr21Active)
                return true;
            CMainFrame* frame = app.GetMainFrame();
            return frame && frame->CheckUserRight(right, false, operation);
        });
        SetAuditIdentity(app.GetCabinetTitle(), app.GetVersionText());
        SetAuditSoftwareSource([&app] { return app.GetCabinetTitle(); });
        // The audit mode and folder come from the machine's audit configuration,
        // never from the user's settings; the start is recorded.
        app.m_bCfr21Active = AuditConfig().active;
        app.m_strCfr21Path = AuditConfig().folder;
        RecordAuditStartUp();
        // The main frame asks for logins with the audit mode's login request.
        // It names the running program's folder when it asks, never a
        // program object of its own (a frame keeps a copy of it).
        CMainFrame::DefaultLoginPrompt() = [](QString& user, QString& password) {
            CAuditDialogPrompts prompts(
                [] {
                    CTessaroApp* running = GetTessaroApp();
                    return running ? running->m_strCfr21Path : QString();
                },
                [] { return AfxGetMainWnd(); });
            return prompts.AskCredentials(user, password);
        };
        // For demonstrations and screenshots: the first image window starts
        // its live view as the capture panel's preview button would.
        if (qEnvironmentVariableIsSet("OZ_LIVE_VIEW_AT_START"))
            QTimer::singleShot(500, &qtApp, [&app] {
                if (CImageView* view = app.GetActiveImageView())
                    view->PostMessage(WM_VIEW_ACQUISITION, 0, 0);
            });
        if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
            QTimer::singleShot(0, &qtApp, [] {
                if (CWnd* main = AfxGetMainWnd())
                    main->PostMessage(WM_CLOSE);
                else
                    QCoreApplication::quit();
            });
        if (started)
            QTimer::singleShot(0, &qtApp, [&app, started] { started(app); });
    };
    app.m_beforeShutDown = [&] {
        RemoveImageServices();
        InstallDisplayServices(nullptr);
        InstallRecordServices(nullptr);
        SetAuditRightsGate(nullptr);
    };
    const int result = app.Run();
    SetAuditSoftwareSource(nullptr);
    CMainFrame::DefaultLoginPrompt() = nullptr;
    InstallRecordServices(nullptr);

    oz::usb::RemoveDeviceChangeListener(deviceListener);
    QCoreApplication::removePostedEvents(&qtApp);
    RemoveSimulatedCameras();
    return result;
}
