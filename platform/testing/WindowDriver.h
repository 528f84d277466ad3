// Drives windows as a user does, through the real event path: mouse clicks,
// drags and moves at client points and keys go through Qt's window-system
// entry (QTest on the top-level window), so hit-testing, mouse grabs, focus
// and our translation to window messages all run; the wheel is a QWheelEvent
// sent through the application to the widget under the point. Captures a
// window as an image after running its pending painting. For tests only.
#pragma once

#include "platform/testing/MessageRecorder.h"
#include "platform/ui/Wnd.h"

#include <QImage>
#include <QString>

#include <initializer_list>

class QMenu;

namespace oz::test {

// A CWnd that records every message it gets.
using WindowRecorder = BasicMessageRecorder<CWnd>;

class CWindowDriver
{
public:
    // Shows the window's top-level window (when hidden) and waits until it is
    // exposed and active, so input reaches it.
    static bool Prepare(CWnd* wnd);

    static void Click(CWnd* wnd, CPoint client, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void DoubleClick(CWnd* wnd, CPoint client, Qt::MouseButton button = Qt::LeftButton);
    static void Press(CWnd* wnd, CPoint client, Qt::MouseButton button = Qt::LeftButton,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void Release(CWnd* wnd, CPoint client, Qt::MouseButton button = Qt::LeftButton,
                        Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Moves the mouse to the client point (with the buttons held that were pressed).
    static void Move(CWnd* wnd, CPoint client);
    // Press at from, moves in steps to to, release there.
    static void Drag(CWnd* wnd, CPoint from, CPoint to, int steps = 4, Qt::MouseButton button = Qt::LeftButton);
    // One wheel turn of delta (120 a notch, positive away from the user) at the client point.
    static void Wheel(CWnd* wnd, CPoint client, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A key press and release (with its text) at the window, which gets the
    // focus first (a window may pass it on to a part of it, as a combo box
    // to its edit part: the keys then go there).
    static void Key(CWnd* wnd, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static void Type(CWnd* wnd, const QString& text);
    // Clicks a menu of the frame's menu bar open, then, in each pop-up it
    // shows, the item named next (the texts as the menu shows them, without
    // '&' and without the shortcut after the tab). False when a menu does not
    // open or an item is not there or is greyed (the pop-ups are then closed
    // with Escape); a path of the menu's title alone only opens it.
    static bool ChooseMenu(CWnd* frame, std::initializer_list<QString> path);
    // The menu of the frame's menu bar that is open, or nullptr.
    static QMenu* OpenMenu(CWnd* frame);

    // Runs the window's pending painting (and its children's) and returns
    // what it shows, RGB32, one pixel a pixel.
    static QImage Capture(CWnd* wnd);
    // Runs the posted messages, timers and painting for ms of real time (at
    // least; longer while a modal loop started meanwhile runs), then what is
    // still pending.
    static void ProcessEvents(int ms = 0);
    // Saves the capture (for looking at it); false when it cannot be written.
    static bool SaveCapture(CWnd* wnd, const QString& path);
};

// The RGB of a pixel of an image (0xRRGGBB).
uint32_t PixelAt(const QImage& image, int x, int y);

} // namespace oz::test
