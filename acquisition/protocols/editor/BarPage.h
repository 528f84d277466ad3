#pragma once
// The exposure page in the image view's protocol bar: InstallProtocolBarPage
// gives the bar (which cannot reach the protocol record itself) its page,
// created on the application's current protocol.

#include <functional>

class CConfig_Exposure;
class CWnd;

namespace oz::protocols {

// Installs the bar's hooks (the program calls it once at start-up).
void InstallProtocolBarPage();
// Told when the page's modified mark changes (the bar passes it to the
// capture panel; the image view's owner installs it).
std::function<void(CWnd* bar, bool modified)>& BarModifiedNotice();
// The page in a bar (null before the bar was first filled).
CConfig_Exposure* BarExposurePage(CWnd* bar);
// The bar's "Save Application": the rights test, a file name and the
// application's current protocol written and registered.
bool SaveCurrentProtocolAs();

} // namespace oz::protocols
