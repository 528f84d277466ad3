#pragma once
// Inside the window layer: the painting state of a window and the Qt side
// (the widget that shows the backing store and the filter that turns Qt
// events into window messages). Not for users of the layer.
#include "platform/ui/Wnd.h"

#include <QImage>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <memory>

class CWindowSurfaceDC;

namespace oz::ui_detail {

struct WndPrivate
{
    QImage backing;                 // the client area, RGB32
    QRegion update;                 // invalid area, client coordinates
    bool erase = false;             // the invalid area is to be erased first
    bool paintPosted = false;       // a WM_PAINT is on its way
    bool redraw = true;             // WM_SETREDRAW
    bool covered = false;           // a sibling above covers the window whole
    bool underChildren = false;     // its own children cover it whole
    bool qtDefault = false;         // DefWindowProc left an input message to Qt
    std::unique_ptr<CDC> beginPaintDC;
    bool* modalDestroyed = nullptr; // set when the window goes during its modal loop
    int* modalResult = nullptr;

    // Makes the backing store the client size, keeping what it showed; new
    // parts show what lies under the window in the parent's store (or the
    // background colour) and are invalidated.
    // A child out of view (hidden, or under a hidden child) keeps no store:
    // it only records that it is invalid whole. A top-level window always
    // keeps one, shown or not.
    static void ResizeBacking(CWnd* wnd, int width, int height);
    static void MakeBacking(CWnd* wnd, int width, int height);
    // Whether the window shows when its top-level window shows: neither it
    // nor a parent below the top-level window hidden or covered, nor it
    // under its own children.
    static bool InView(CWnd* wnd);
    // A window being rendered off the screen (a capture) counts as in view,
    // shown or not, and so do the shown children under it, as a grab of it
    // renders them.
    static void SetRenderRoot(CWnd* wnd);
    // The store of a window that has none, made at the client size.
    static void EnsureBacking(CWnd* wnd);
    // Frees the store of a window, or of a child and its children (hidden:
    // out of view).
    static void ReleaseBacking(CWnd* wnd);
    static void ReleaseBackings(CWnd* wnd);
    // A child covered whole by a sibling above it (an MDI child under the
    // maximised active one) is out of view like a hidden one: no stores, no
    // painting; uncovered, it is painted anew whole with its children.
    static void SetCovered(CWnd* wnd, bool covered);
    // A clipping parent whose children cover its client area whole (an MDI
    // client under a maximised child) is out of view itself, its children
    // not: it keeps no store and is not painted; uncovered, it is painted
    // anew whole.
    static void SetUnderChildren(CWnd* wnd, bool under);
    // Sends WM_PAINT when part of the window is invalid.
    static void PaintNow(CWnd* wnd);
    static void SchedulePaint(CWnd* wnd);
    static void ScreenDirty(CWnd* wnd, const QRect& clientArea);
    // BeginPaint on a given context (CPaintDC and BeginPaint share it).
    static void BeginPaintOn(CWnd* wnd, CWindowSurfaceDC* dc, PAINTSTRUCT* ps);
    static void EndPaintOn(CWnd* wnd, PAINTSTRUCT* ps);
    static void AttachSurface(CWindowSurfaceDC* dc, CWnd* wnd);

    // The move of a window by its caption (WM_NCLBUTTONDOWN with HTCAPTION):
    // while the left button stays down the window follows the cursor; the
    // window holds the capture meanwhile.
    static void BeginCaptionDrag(CWnd* wnd, const QPoint& cursor);
    // Moves the dragged window for a mouse event; true when a drag took it.
    static bool FollowCaptionDrag(CWnd* wnd, QEvent::Type type, const QPoint& cursor);
    static void EndCaptionDrag(CWnd* wnd);
};

// Our painting widget: copies the backing store to the screen.
class CWndWidget final : public QWidget
{
public:
    CWndWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}
    CWnd* wnd = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
};

// Joins a widget to its window: the event filter that turns Qt events into
// window messages, and the object that carries posted paint requests.
class CWndBinding final : public QObject
{
public:
    explicit CWndBinding(CWnd* wnd) : m_wnd(wnd) {}
    void Detach() { m_wnd = nullptr; }

    static QEvent::Type PaintRequestType();
    // Whether DefWindowProc left the last input message to Qt (and forgets it).
    static bool TakeQtDefault(CWnd* wnd);
    // The widget the mouse is over, for SetCursor.
    static void NoteMouseWidget(QWidget* widget);
    // The focus left our windows.
    static void LoseFocus(CWnd* wnd);
    // Qt deleted the widget: the window goes too.
    void WidgetDestroyed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    bool Mouse(QEvent* e);
    bool Wheel(QEvent* e);
    bool Key(QEvent* e);
    void Focus(QEvent* e);
    CWnd* m_wnd;
};

} // namespace oz::ui_detail
