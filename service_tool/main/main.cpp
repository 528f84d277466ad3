// Wrenfield: switches the cabinet controller's USB bridge from its old
// product id to the one the acquisition program expects, then ends. It shows
// no window; its exit code tells what it did (0 done or nothing to do, 1 the
// write failed, 2 not switched because the old bridge was not the only one).
#include "service_tool/USB_Controller.h"
#include "service_tool/WrenfieldApp.h"

#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    // Under the start test nothing may wait for a click: the message goes to
    // the error output there.
    if (!qEnvironmentVariableIsSet("OZ_QUIT_AFTER_START")) {
        wrenfield::SetMessageHandler([](const QString& text) {
            QMessageBox::information(nullptr, QApplication::applicationName(), text, QMessageBox::Ok);
        });
    }
    wrenfield::CWrenfieldApp wrenfieldApp;
    const int code = wrenfieldApp.InitInstance(QApplication::arguments());
    wrenfield::SetMessageHandler(nullptr);
    return code;
}
