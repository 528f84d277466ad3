/*
 * Creates and names the Qt application, then returns RunOzmira's result.
 */
#include "acquisition/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ozmira"));
    return RunOzmira(qtApp);
}
