#include "acquisition/app/AppDisplayServices.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/app/AppImageServices.h"
#include "acquisition/hardware/CabinetBridge.h"
#include "acquisition/protocols/MetaProtocol.h"
#include "platform/settings/SettingsStore.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ozmira"));
    // No cabinet controller attached: the simulated cabinet answers instead.
    UseSimulatedCabinetIfNoController();

    // Language, settings, lists, the current protocol and the filter list.
    CAppHome home;
    InstallMetaProtocol(home);
    home.StartUp();
    CAppDisplayServices displayServices(home);
    InstallDisplayServices(&displayServices);
    InstallImageServices(home);

    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Ozmira"));
    frame.resize(1024, 768);
    frame.show();
    if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    const int result = app.exec();

    RemoveImageServices();
    InstallDisplayServices(nullptr);
    home.ShutDown();
    return result;
}
