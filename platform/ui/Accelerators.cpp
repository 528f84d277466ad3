/*
 * Turns a key-down or character message into the WM_COMMAND of the first table entry that fits,
 * and returns 1 so that the caller drops the message.
 */
#include "platform/ui/Accelerators.h"

#include "platform/services/Services.h"
#include "platform/ui/Wnd.h"

int TranslateAccelerator(CWnd* target, const CAcceleratorTable& table, const MSG* msg)
{
    if (!target || !msg)
        return 0;
    const bool keyDown = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    const bool character = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!keyDown && !character)
        return 0;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    // The WM_SYS messages count as Alt by themselves, whatever GetKeyState answers.
    const bool alt = GetKeyState(VK_MENU) < 0 || msg->message == WM_SYSKEYDOWN || msg->message == WM_SYSCHAR;
    for (const ACCEL& a : table.Entries()) {
        if (a.fVirt & FVIRTKEY) {
            if (!keyDown || a.key != WORD(msg->wParam))
                continue;
            // All three must agree: an entry for Ctrl+S does not fire on Ctrl+Shift+S.
            if (bool(a.fVirt & FSHIFT) != shift || bool(a.fVirt & FCONTROL) != control || bool(a.fVirt & FALT) != alt)
                continue;
        } else {
            if (!character || a.key != WORD(msg->wParam))
                continue;
            // Shift and Ctrl are not compared, as they already shaped the character.
            if (bool(a.fVirt & FALT) != alt)
                continue;
        }
        target->SendMessage(WM_COMMAND, MAKEWPARAM(a.cmd, 1), 0);
        return 1;
    }
    return 0;
}
