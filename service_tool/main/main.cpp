// Wrenfield: switches the cabinet controller's USB bridge from its old
// product id to the one the acquisition program expects, then ends. It shows
// no window; its exit code tells what it did (0 done or nothing to do, 1 the
// write failed, 2 not switched because the old bridge was not the only one).
#include "service_tool/WrenfieldApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    wrenfield::CWrenfieldApp wrenfieldApp;
    return wrenfieldApp.InitInstance(QApplication::arguments());
}
