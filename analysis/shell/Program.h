#pragma once
// The analysis program as it runs: the application object with its services
// and its event loop. main() runs it; tests run the same program.
#include <QStringList>

#include <functional>

class QApplication;

namespace lanix {
class CGelmoraApp;
int RunLanix(QApplication& qtApp, const std::function<void(CGelmoraApp&)>& started = {});
// The same with the start switches given instead of the process's arguments
// (a scripted session runs the program inside its own process).
int RunLanix(QApplication& qtApp, const QStringList& switches, const std::function<void(CGelmoraApp&)>& started);
} // namespace lanix
