// Looks at a modal window as a user meets it over the program's main window:
// the toolkit treats it as modal (QApplication::activeModalWidget, its window
// modality), it belongs to the main window (or to the modal window it was
// opened from), the screen at its place shows it, also after its owner came
// forward (as the program brings its main window forward when another of
// its dialogs ends, or a window manager on a click), and a click on the
// owner reaches none of the owner's widgets. The screen is looked at only
// where there is one (the X platform); on the offscreen platform the rest is
// checked. For tests only.
#pragma once

#include "platform/ui/Wnd.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace oz::test {

// What is wrong with the modal window up over `owner` (empty: nothing).
std::string CheckModalWindow(QWidget& modal, CWnd& owner);

// Watches for modal windows while it lives: each one that comes up is looked
// at (CheckModalWindow) and then closed with Escape, as a user leaves it.
class CModalWatch
{
public:
    explicit CModalWatch(CWnd& owner);
    // How many modal windows came up and were closed.
    int Seen() const { return m_seen; }
    // Whether it is looking at one now.
    bool Busy() const { return m_busy; }
    // Their faults, one line each ("<title>: <fault>").
    const std::string& Failures() const { return m_failures; }
    // Whether a modal window is up now.
    static QWidget* ModalUp();

private:
    void Look();
    CWnd& m_owner;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_done;
    int m_seen = 0;
    bool m_busy = false;
    std::string m_failures;
};

// One modal path of a program: `open` opens it the way the program does
// (a menu's command, a button), and the path's modal windows are looked at
// and closed by a CModalWatch. Answers the faults, or that no modal window
// came within `patienceMs`.
std::string WalkModalPath(CWnd& owner, const std::function<void()>& open, int patienceMs = 30000);

} // namespace oz::test
