#pragma once
// Further hooks of the protocol bar, installed by whoever gives the bar its
// exposure page: the page's title with the modified mark, and the bar's save
// routine (a file name asked, the current protocol written). Without them
// the mark is not shown and "Save Application" saves nothing.
#include <functional>

class CWnd;

namespace oz::protocolbar {

struct CProtocolBarHooks
{
    std::function<void(CWnd* bar, bool modified)> showModified;
    std::function<bool(CWnd* bar)> saveApplication;
    // The application selection panel beside the bar's view takes the mark.
    std::function<void(CWnd* bar, bool modified)> panelModified;
};

CProtocolBarHooks& Hooks();
void ResetHooks();

} // namespace oz::protocolbar
