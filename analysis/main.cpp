#include "analysis/shell/Program.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication qtApp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lanix"));
    return lanix::RunLanix(qtApp);
}
