#include "platform/testing/WindowDriver.h"

#include "platform/ui/WndPrivate.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

namespace oz::test {

namespace {

// The focus is the widget or a part of it (the edit part of a combo box):
// the keys go to the top-level window, which hands them to the focus.
bool HasFocusWithin(QWidget* w)
{
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == w || w->isAncestorOf(focus));
}

QWindow* TopWindow(CWnd* wnd, QPoint client, QPoint& inWindow)
{
    QWidget* w = wnd->GetWidget();
    QWidget* top = w->window();
    inWindow = w->mapTo(top, client);
    return top->windowHandle();
}

void RunPaints(CWnd* wnd)
{
    wnd->UpdateWindow();
    for (CWnd* c : std::vector<CWnd*>(wnd->Children()))
        RunPaints(c);
}

Qt::MouseButtons g_held;

// A menu text as the user reads it: no '&', nothing after the tab.
QString Shown(QString text)
{
    text = text.section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QAction* ActionNamed(const QList<QAction*>& actions, const QString& name)
{
    for (QAction* a : actions)
        if (!a->isSeparator() && Shown(a->text()) == name)
            return a;
    return nullptr;
}

} // namespace

QMenu* CWindowDriver::OpenMenu(CWnd* frame)
{
    QMenuBar* bar = frame && frame->GetWidget() ? frame->GetWidget()->findChild<QMenuBar*>() : nullptr;
    if (!bar)
        return nullptr;
    for (QAction* a : bar->actions())
        if (a->menu() && a->menu()->isVisible())
            return a->menu();
    return nullptr;
}

bool CWindowDriver::ChooseMenu(CWnd* frame, std::initializer_list<QString> path)
{
    QMenuBar* bar = frame && frame->GetWidget() ? frame->GetWidget()->findChild<QMenuBar*>() : nullptr;
    if (!bar || path.size() == 0)
        return false;
    Prepare(frame);
    const auto closeAll = [] {
        for (int i = 0; i < 8 && QApplication::activePopupWidget(); ++i) {
            QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
            ProcessEvents(20);
        }
    };
    auto it = path.begin();
    QAction* title = ActionNamed(bar->actions(), *it);
    if (!title || !title->menu())
        return false;
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(title).center());
    QMenu* menu = title->menu();
    for (int i = 0; i < 100 && !menu->isVisible(); ++i)
        ProcessEvents(20);
    if (!menu->isVisible())
        return false;
    ProcessEvents(50);
    for (++it; it != path.end(); ++it) {
        // The pop-up may have been filled anew as it opened.
        QAction* item = ActionNamed(menu->actions(), *it);
        if (!item || !item->isEnabled()) {
            closeAll();
            return false;
        }
        QTest::mouseMove(menu, menu->actionGeometry(item).center());
        ProcessEvents(20);
        if (item->menu()) {
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
            menu = item->menu();
            for (int i = 0; i < 100 && !menu->isVisible(); ++i)
                ProcessEvents(20);
            if (!menu->isVisible()) {
                closeAll();
                return false;
            }
            continue;
        }
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
        return true;
    }
    return true;
}

bool CWindowDriver::Prepare(CWnd* wnd)
{
    if (!wnd || !wnd->GetWidget())
        return false;
    QWidget* top = wnd->GetWidget()->window();
    if (!top->isVisible())
        top->show();
    if (!QTest::qWaitForWindowExposed(top, 2000))
        return false;
    // A window that never takes the activation (a combo box's list) is ready once shown.
    if (!top->isActiveWindow() && !top->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus)) {
        top->activateWindow();
        // Some window managers never activate; the exposed window is enough.
        (void)QTest::qWaitForWindowActive(top, 2000);
    }
    return true;
}

void CWindowDriver::Press(CWnd* wnd, CPoint client, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Prepare(wnd);
    QPoint at;
    QWindow* window = TopWindow(wnd, QPoint(client.x, client.y), at);
    g_held |= button;
    QTest::mousePress(window, button, modifiers, at);
}

void CWindowDriver::Release(CWnd* wnd, CPoint client, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    Prepare(wnd);
    QPoint at;
    QWindow* window = TopWindow(wnd, QPoint(client.x, client.y), at);
    g_held &= ~Qt::MouseButtons(button);
    QTest::mouseRelease(window, button, modifiers, at);
}

void CWindowDriver::Click(CWnd* wnd, CPoint client, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    // The release goes where the press went: a press may close the window
    // (a list that takes its choice at the press), and the release then
    // reaches nobody, as on the screen.
    Prepare(wnd);
    QPoint at;
    QPointer<QWindow> window = TopWindow(wnd, QPoint(client.x, client.y), at);
    g_held |= button;
    QTest::mousePress(window, button, modifiers, at);
    g_held &= ~Qt::MouseButtons(button);
    if (window)
        QTest::mouseRelease(window, button, modifiers, at);
}

void CWindowDriver::DoubleClick(CWnd* wnd, CPoint client, Qt::MouseButton button)
{
    Prepare(wnd);
    QPoint at;
    QWindow* window = TopWindow(wnd, QPoint(client.x, client.y), at);
    QTest::mouseDClick(window, button, Qt::NoModifier, at);
}

void CWindowDriver::Move(CWnd* wnd, CPoint client)
{
    Prepare(wnd);
    QPoint at;
    QWindow* window = TopWindow(wnd, QPoint(client.x, client.y), at);
    QTest::mouseMove(window, at);
}

void CWindowDriver::Drag(CWnd* wnd, CPoint from, CPoint to, int steps, Qt::MouseButton button)
{
    Press(wnd, from, button);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i)
        Move(wnd, CPoint(from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps));
    Release(wnd, to, button);
}

void CWindowDriver::Wheel(CWnd* wnd, CPoint client, int delta, Qt::KeyboardModifiers modifiers)
{
    Prepare(wnd);
    QWidget* w = wnd->GetWidget();
    QWidget* top = w->window();
    const QPoint inTop = w->mapTo(top, QPoint(client.x, client.y));
    QWidget* target = top->childAt(inTop);
    if (!target)
        target = top;
    const QPointF local = target->mapFrom(top, inTop);
    const QPointF global = top->mapToGlobal(inTop);
    QWheelEvent event(local, global, QPoint(), QPoint(0, delta), g_held, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

void CWindowDriver::Key(CWnd* wnd, Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    Prepare(wnd);
    QWidget* w = wnd->GetWidget();
    if (!HasFocusWithin(w))
        wnd->SetFocus();
    if (HasFocusWithin(w) && w->window()->windowHandle())
        QTest::keyClick(w->window()->windowHandle(), key, modifiers);
    else
        QTest::keyClick(w, key, modifiers);
}

void CWindowDriver::Type(CWnd* wnd, const QString& text)
{
    Prepare(wnd);
    QWidget* w = wnd->GetWidget();
    if (!HasFocusWithin(w))
        wnd->SetFocus();
    for (const QChar c : text) {
        // A capital letter is typed with Shift held, as a user types it (the
        // window's characters follow Shift, not the key's text).
        const Qt::KeyboardModifiers shift = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        if (HasFocusWithin(w) && w->window()->windowHandle())
            QTest::keyClick(w->window()->windowHandle(), c.toLatin1(), shift);
        else
            QTest::keyClick(w, c.toLatin1(), shift);
    }
}

QImage CWindowDriver::Capture(CWnd* wnd)
{
    if (!wnd || !wnd->GetWidget())
        return {};
    // Rendered as it shows: a child not shown yet is painted for the capture.
    oz::ui_detail::WndPrivate::SetRenderRoot(wnd);
    RunPaints(wnd);
    QImage image = wnd->GetWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    oz::ui_detail::WndPrivate::SetRenderRoot(nullptr);
    return image;
}

void CWindowDriver::ProcessEvents(int ms)
{
    // The event loop runs for the whole time, not only until nothing is pending.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool CWindowDriver::SaveCapture(CWnd* wnd, const QString& path)
{
    return Capture(wnd).save(path);
}

uint32_t PixelAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

} // namespace oz::test
