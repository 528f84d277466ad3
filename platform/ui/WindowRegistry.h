#pragma once
// Finding a window of another program: each program that publishes its
// windows listens on a local socket (QLocalServer, open to the same user
// only) and leaves its server name in a registry folder; FindWindow asks
// each published program for a top-level window of a class name. A window
// found may be brought to the front or sent WM_CLOSE; nothing else is
// offered, and only top-level windows are reachable this way.
#include "platform/ui/WinMessages.h"

#include <QString>

#include <cstdint>

namespace oz {

// A top-level window, of this program (server empty) or of another.
struct CFoundWindow
{
    QString server;        // the program's server name; empty for our own windows
    uint64_t handle = 0;   // the window's handle in its program
    bool IsValid() const { return handle != 0; }
};

class CWindowRegistry
{
public:
    // Starts answering other programs about our top-level windows. True when
    // listening (also when already published).
    static bool Publish();
    static void Unpublish();
    static bool IsPublished();

    // A top-level window of that class name (case ignored): ours first, then
    // those of the published programs. Invalid when none answers in time.
    static CFoundWindow FindWindow(const QString& className, int timeoutMs = 2000);
    // Brings the window to the front (restored when minimised, activated).
    static bool BringToFront(const CFoundWindow& window, int timeoutMs = 2000);
    // Posts WM_CLOSE to the window.
    static bool PostClose(const CFoundWindow& window, int timeoutMs = 2000);

    // The folder of the server names: OZ_WINDOW_REGISTRY when set, else
    // "oz-window-registry-<user id>/<desktop session>" in the temporary
    // folder, so that programs of one user on two displays never see each
    // other. Tests set their own (empty: the default).
    static void SetRegistryFolder(const QString& folder);
    static QString RegistryFolder();
    // The desktop session's part of that folder: "x-<display>" (DISPLAY
    // without its screen number), else "wayland-<WAYLAND_DISPLAY>", else
    // "no-display".
    static QString DesktopSession();
};

} // namespace oz
