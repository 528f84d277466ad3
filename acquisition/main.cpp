#include "acquisition/app/AppDisplayServices.h"
#include "acquisition/app/AppHardware.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/AppImageServices.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/hardware/CabinetBridge.h"
#include "acquisition/hardware/Carte.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/LoginState.h"
#include "platform/settings/SettingsStore.h"
#include "platform/usbdevice/UsbDevice.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ozmira"));
    // No camera or no cabinet controller attached: the simulated ones answer instead.
    UseSimulatedCamerasIfNone();
    UseSimulatedCabinetIfNoController();

    // The home of the application's state and the host the hardware asks for
    // texts, message boxes and settings; then the camera and cabinet facade
    // (the camera probe and the controller's connection run here, before any
    // window exists).
    CAppHome home;
    CAppControllerHost hardwareHost(home);
    SetControllerHost(&hardwareHost);
    auto carte = std::make_unique<CCarte>();
    SetAppCabinet(carte.get());
    // Cameras that arrive or leave are handled on this thread: a removal stops
    // the stream before the camera library deletes the camera.
    CCarte* facade = carte.get();
    const int deviceListener = oz::usb::AddDeviceChangeListener([&app, facade](const std::string& path, bool arrived) {
        QMetaObject::invokeMethod(
            &app, [facade, path, arrived] { facade->OnCameraDeviceChange(path.c_str(), arrived); }, Qt::QueuedConnection);
    });

    // Language, settings, lists, the current protocol and the filter list.
    InstallMetaProtocol(home);
    home.StartUp();
    carte->OpenCamera(1);
    CAppDisplayServices displayServices(home);
    InstallDisplayServices(&displayServices);
    InstallImageServices(home);
    // The displayed image pastes the clipboard hand-over block through the records;
    // audit entries name this program and its version.
    InstallRecordHandOverPaste();
    SetAuditIdentity(home.GetCabinetTitle(), home.GetVersionText());
    // The audit mode and folder come from the machine's audit configuration,
    // never from the user's settings; the start is recorded.
    home.m_bCfr21Active = AuditConfig().active;
    home.m_strCfr21Path = AuditConfig().folder;
    RecordAuditStartUp();

    QMainWindow frame;
    QString title = QStringLiteral("Ozmira");
    if (CCarte::IsSimulated())
        title += QStringLiteral(" (simulated cabinet)");
    frame.setWindowTitle(title);
    frame.resize(1024, 768);
    frame.show();
    if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    const int result = app.exec();

    RemoveImageServices();
    InstallDisplayServices(nullptr);
    home.ShutDown();
    oz::usb::RemoveDeviceChangeListener(deviceListener);
    QCoreApplication::removePostedEvents(&app);
    SetAppCabinet(nullptr);
    carte.reset();
    SetControllerHost(nullptr);
    RemoveSimulatedCameras();
    return result;
}
