#pragma once
// The analysis program as it runs: the application object with its services
// and its event loop. main() runs it; tests run the same program.
#include <functional>

class QApplication;

namespace lanix {
class CGelmoraApp;
int RunLanix(QApplication& qtApp, const std::function<void(CGelmoraApp&)>& started = {});
} // namespace lanix
