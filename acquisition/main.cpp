#include "acquisition/hardware/CabinetBridge.h"

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ozmira"));
    // No cabinet controller attached: the simulated cabinet answers instead.
    UseSimulatedCabinetIfNoController();
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Ozmira"));
    frame.resize(1024, 768);
    frame.show();
    if (qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START"))
        QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
