// Setuvia: copies the set-up program into the user's documents folder, runs
// the copy with a progress dialog shown, and removes the copy afterwards.
// Exit status: 0 the set-up program ran, 1 it is missing, 2 a switch was
// given (each failure is told in a box).
#include "installer/DeployoApp.h"
#include "installer/Installation.h"
#include "platform/resources/Resources.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setuvia"));
    oz::res::SetResourceProgram(QStringLiteral("setuvia")); // the progress dialog's template
    setuvia::CSystemProcessRunner runner;
    setuvia::CDeployoApp deployo;
    // Closed before the worker ended: end here without waiting for it; a
    // set-up program already started runs on.
    deployo.m_onEarlyClose = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    return deployo.InitInstance(QApplication::arguments().mid(1), runner);
}
