#pragma once
// The acquisition program Ozmira, run on the application of this process.
#include <functional>

class CTessaroApp;
class QApplication;

// Starts the program, runs it until its main window is gone and answers its
// exit code. `started`, when given, runs once on the event loop after the
// start-up (the scripted session drives the windows from there).
int RunOzmira(QApplication& qtApp, const std::function<void(CTessaroApp&)>& started = {});
