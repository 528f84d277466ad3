// Wrenfield: switches the cabinet controller's USB bridge from its old
// product id to the one the acquisition program expects, then ends. It shows
// no window; its exit code tells what it did (0 done or nothing to do, 1 the
// write failed, 2 not switched because the old bridge was not the only one,
// 3 an argument was not understood: the standard error says which).
#include "service_tool/WrenfieldApp.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Wrenfield"));
    wrenfield::CWrenfieldApp wrenfieldApp;
    QTextStream err(stderr);
    return wrenfieldApp.InitInstance(QApplication::arguments(), &err);
}
