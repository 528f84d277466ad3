#include "platform/testing/ModalCheck.h"

#include "platform/testing/WindowDriver.h"
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace oz::test {

namespace {

// Runs the event loop for `ms` of real time.
void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool Owns(const QWidget& owner, const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w == &owner)
            return true;
    return false;
}

// Whether the screen shows the window where it stands: the screen's pixels
// there are the window's own (nine in ten of them, a caret may blink).
bool ShownOnScreen(QWidget& w)
{
    QScreen* screen = w.screen();
    if (!screen)
        return false;
    const QRect at = w.geometry() & screen->geometry();
    if (at.isEmpty())
        return false;
    const QImage own =
        w.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(at.translated(-w.geometry().topLeft()));
    const QImage seen =
        screen->grabWindow(0, at.x(), at.y(), at.width(), at.height()).toImage().convertToFormat(QImage::Format_RGB32);
    if (own.size() != seen.size())
        return false;
    int64_t same = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x) {
            const QRgb a = own.pixel(x, y), b = seen.pixel(x, y);
            if (std::abs(qRed(a) - qRed(b)) <= 24 && std::abs(qGreen(a) - qGreen(b)) <= 24 &&
                std::abs(qBlue(a) - qBlue(b)) <= 24)
                ++same;
        }
    return same * 10 >= int64_t(own.width()) * own.height() * 9;
}

// The same, once the screen has caught up (the window repaints what it
// got back): looked at again until a patience that a shown window never
// needs.
bool ShownOnScreenSoon(QWidget& w)
{
    QElapsedTimer clock;
    clock.start();
    while (!ShownOnScreen(w)) {
        if (clock.elapsed() > 3000)
            return false;
        Wait(50);
    }
    return true;
}

// Counts the mouse presses that reach a widget of one window.
class CPressCounter final : public QObject
{
public:
    explicit CPressCounter(QWidget& window) : m_window(window) { qApp->installEventFilter(this); }
    ~CPressCounter() override { qApp->removeEventFilter(this); }
    int presses = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window)
            ++presses;
        return false;
    }

private:
    QWidget& m_window;
};

// A point of the owner's window that the modal window does not cover (global).
QPoint BesideTheModal(const QWidget& owner, const QWidget& modal)
{
    const QRect area = owner.geometry();
    const QRect covered = modal.frameGeometry().adjusted(-4, -4, 4, 4);
    const QPoint candidates[] = {area.topLeft() + QPoint(12, 12), area.topRight() + QPoint(-12, 12),
                                 area.bottomLeft() + QPoint(12, -12), area.bottomRight() + QPoint(-12, -12),
                                 QPoint(area.center().x(), area.top() + 12),
                                 QPoint(area.left() + 12, area.center().y())};
    for (const QPoint& p : candidates)
        if (!covered.contains(p))
            return p;
    return QPoint(-1, -1);
}

std::string Title(const QWidget& w)
{
    const QString title = w.windowTitle();
    return (title.isEmpty() ? QString::fromLatin1(w.metaObject()->className()) : title).toStdString();
}

} // namespace

std::string CheckModalWindow(QWidget& modal, CWnd& owner)
{
    CWnd* ownerTop = owner.GetTopLevelParent();
    QWidget* top = ownerTop && ownerTop->GetWidget() ? ownerTop->GetWidget()->window() : nullptr;
    if (!top)
        return "the owner has no window";
    (void)QTest::qWaitForWindowExposed(&modal, 2000);
    Wait(150);
    std::vector<std::string> faults;
    const auto stillModal = [&](const char* when) {
        if (QApplication::activeModalWidget() != &modal) {
            std::string fault = "the toolkit does not take it for the modal window";
            fault += when;
            faults.push_back(fault);
        }
    };
    stillModal("");
    if (modal.windowModality() == Qt::NonModal)
        faults.push_back("its window is not modal");
    if (!Owns(*top, &modal))
        faults.push_back("it does not belong to the main window");
    const bool screen = QGuiApplication::platformName() == QLatin1String("xcb");
    if (screen && !ShownOnScreenSoon(modal))
        faults.push_back("the screen does not show it");
    // The owner comes forward: the modal window stays above it.
    ownerTop->SetForegroundWindow();
    Wait(150);
    if (screen && !ShownOnScreenSoon(modal))
        faults.push_back("it went under its owner when the owner came forward");
    // A click on the owner, beside the modal window, reaches nothing.
    const QPoint beside = BesideTheModal(*top, modal);
    if (beside.x() >= 0 && top->windowHandle()) {
        CPressCounter counter(*top);
        const QPoint at = top->mapFromGlobal(beside);
        QTest::mousePress(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(top->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
        Wait(100);
        if (counter.presses > 0)
            faults.push_back("a click on the owner reached it");
    }
    stillModal(" after a click on the owner");
    if (screen && !ShownOnScreenSoon(modal))
        faults.push_back("it went under its owner after a click on the owner");
    std::string out;
    for (const std::string& fault : faults) {
        if (!out.empty())
            out += "; ";
        out += fault;
    }
    return out;
}

CModalWatch::CModalWatch(CWnd& owner) : m_owner(owner)
{
    m_timer.setInterval(30);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
    m_timer.start();
}

QWidget* CModalWatch::ModalUp()
{
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    // A modal dialog that the toolkit does not know as modal.
    QWidget* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromWidget(w)); dialog && w->isVisible() && dialog->IsModal() &&
                                                                         dialog->ContinueModal())
            found = w;
    return found;
}

void CModalWatch::Look()
{
    if (m_busy)
        return;
    QWidget* up = ModalUp();
    if (!up || std::find(m_done.begin(), m_done.end(), up) != m_done.end())
        return;
    m_busy = true;
    // Outside the timer's call: the look runs the event loop.
    QTimer::singleShot(0, qApp, [this, modal = QPointer<QWidget>(up)] {
        if (modal && modal->isVisible()) {
            const std::string fault = CheckModalWindow(*modal, m_owner);
            if (!fault.empty()) {
                if (!m_failures.empty())
                    m_failures += '\n';
                m_failures += Title(*modal);
                m_failures += ": ";
                m_failures += fault;
            }
        }
        if (modal) {
            m_done.push_back(modal);
            ++m_seen;
            // Left with Escape, as a user leaves it; a dialog that takes no
            // Escape with a click on its Cancel button, a box without an
            // escape button with a click on its default button.
            QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal.data();
            QTest::keyClick(focus, Qt::Key_Escape);
            Wait(100);
            if (modal && modal->isVisible()) {
                if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromWidget(modal)))
                    if (CWnd* cancel = dialog->GetDlgItem(IDCANCEL); cancel && cancel->IsWindowVisible()) {
                        CRect r;
                        cancel->GetClientRect(&r);
                        CWindowDriver::Click(cancel, r.CenterPoint());
                    }
                if (auto* box = qobject_cast<QMessageBox*>(modal.data()))
                    if (QAbstractButton* button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                        QTest::mouseClick(button, Qt::LeftButton);
            }
        }
        m_busy = false;
    });
}

std::string WalkModalPath(CWnd& owner, const std::function<void()>& open, int patienceMs)
{
    CModalWatch watch(owner);
    open();
    // Until the path's last modal window has been closed for a while (a
    // path may open one after the other).
    QElapsedTimer clock, quiet;
    clock.start();
    quiet.start();
    while (clock.elapsed() < patienceMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (CModalWatch::ModalUp() || watch.Busy())
            quiet.restart();
        else if (watch.Seen() > 0 && quiet.elapsed() > 400)
            break;
    }
    if (watch.Seen() == 0)
        return "no modal window came";
    return watch.Failures();
}

} // namespace oz::test
