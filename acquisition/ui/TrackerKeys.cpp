#include "acquisition/ui/TrackerKeys.h"

#include "platform/services/Services.h"
#include "platform/ui/Wnd.h"

namespace oz::toolkit {

int TrackerDirectionOfKey(const MSG& msg)
{
    if (msg.message != WM_KEYDOWN)
        return -1;
    switch (msg.wParam) {
    case VK_LEFT: return 0;
    case VK_RIGHT: return 1;
    case VK_UP: return 2;
    case VK_DOWN: return 3;
    default: return -1;
    }
}

bool PostTrackerMoveForKey(const MSG& msg, CWnd* target, UINT message)
{
    const int direction = TrackerDirectionOfKey(msg);
    if (direction < 0 || !target)
        return false;
    target->PostMessage(message, kTrackerMoveCode, LPARAM(direction));
    return true;
}

} // namespace oz::toolkit
