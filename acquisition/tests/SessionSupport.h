#pragma once
// What the scripted sessions share: waiting for the program as a user waits,
// clicking buttons, captures, a message-box service that keeps what it shows,
// answers to modal windows, closing the program through its main window as a
// user does, and the frame of every session (RunSession). The program runs
// on the simulated camera's time, ten times faster than real time and paced
// by the program (CameraTime.h): exposures, the frame watchdog, the cooled
// camera's wait, the cabinet's motors and the program's timers cost a tenth
// of their time.
#include "acquisition/Program.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/tests/CameraTime.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/usbbridge/UsbBridge.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace oz::test::session {

// Upper bound of every wait for the program (real time, a patience that a
// passing session never reaches).
constexpr int kPatienceMs = 60000;

// The program's time: how much faster than real time it runs, and how far
// the camera's time may run ahead of a busy program.
constexpr double kSessionTimeScale = 10.0;
constexpr uint32_t kSessionLeadMs = 200;

// Every message box the program shows is kept; a box whose text number has
// an answer gets it, every other one is answered as nobody were there.
class CRecordingBoxes : public oz::IMessageBoxService
{
public:
    explicit CRecordingBoxes(std::map<int, int> answers = {}) : m_answers(std::move(answers)) {}
    int Show(const oz::CMessageBoxRequest& request) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_shown.push_back(request);
            const auto answer = m_answers.find(int(request.textId));
            if (!m_onScreen.count(int(request.textId)))
                return answer != m_answers.end() ? answer->second : oz::MessageBoxUnattendedAnswer(request.type);
        }
        // Kept, and shown on the screen for the user to answer.
        return oz::ShowMessageBoxOnScreen(request);
    }
    // From now on the boxes of this text number are answered so.
    void Answer(int textId, int answer)
    {
        std::lock_guard lock(m_mutex);
        m_answers[textId] = answer;
    }
    // The boxes of this text number go to the screen as well (the test
    // answers them there), or no longer.
    void PutOnScreen(int textId, bool onScreen = true)
    {
        std::lock_guard lock(m_mutex);
        if (onScreen)
            m_onScreen.insert(textId);
        else
            m_onScreen.erase(textId);
    }
    std::vector<oz::CMessageBoxRequest> Shown()
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }
    // The boxes shown so far, for a failure's message.
    std::string Listed()
    {
        std::string out;
        for (const auto& box : Shown())
            out += "\n  box " + std::to_string(box.textId) + ": " + box.text.toStdString();
        return out;
    }

private:
    std::mutex m_mutex;
    std::map<int, int> m_answers;
    std::set<int> m_onScreen;
    std::vector<oz::CMessageBoxRequest> m_shown;
};

// Runs the program until done() holds (true) or `ms` of real time passed.
// Between looks the test sleeps until the program has something to do, or
// two milliseconds.
inline bool WaitUntil(const std::function<bool()>& done, int ms = kPatienceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        CWindowDriver::ProcessEvents(20);
        QEventLoop idle;
        QTimer::singleShot(2, &idle, &QEventLoop::quit);
        idle.exec();
    }
    return true;
}

// Lets the program run for `ms` of its own time, as a user waits.
inline void Pause(int ms)
{
    const uint64_t start = oz::ClockService().NowMs();
    WaitUntil([&] { return oz::ClockService().NowMs() - start >= uint64_t(ms); });
}

// A capture named <prefix><name>.png where OZ_SCREENSHOTS points.
inline void Shot(CWnd* wnd, const char* prefix, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') + QLatin1String(prefix) +
                                            QLatin1String(name) + QStringLiteral(".png"));
}

// The folder the captures of a journey go to: where OZ_JOURNEY_SHOTS points,
// else a folder of the journey's own in the test's temporary folder. Named on
// the output the first time.
inline QString JourneyShotsFolder(const char* journey)
{
    static QTemporaryDir own;
    static std::set<QString> named;
    const QString set = qEnvironmentVariable("OZ_JOURNEY_SHOTS");
    const QString folder = set.isEmpty() ? own.path() + QLatin1Char('/') + QLatin1String(journey) : set;
    QDir().mkpath(folder);
    if (named.insert(folder).second)
        std::printf("journey captures: %s\n", qPrintable(folder));
    return folder;
}

// A capture of the window named <journey>_<step>.png in the journey's folder.
inline void JourneyShot(CWnd* wnd, const char* journey, const QString& step)
{
    CWindowDriver::SaveCapture(wnd, JourneyShotsFolder(journey) + QLatin1Char('/') + QLatin1String(journey) +
                                        QLatin1Char('_') + step + QStringLiteral(".png"));
}

inline void ClickButton(CWnd* button)
{
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->IsWindowVisible()) << "the button is shown";
    CRect r;
    button->GetClientRect(&r);
    CWindowDriver::Click(button, r.CenterPoint());
    CWindowDriver::ProcessEvents(50);
}

// Types over an edit's text as a user does: the focus, all of it selected,
// then the keys.
inline void TypeOver(CWnd* edit, const QString& text)
{
    auto* box = dynamic_cast<CEdit*>(edit);
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    box->SetSel(0, -1);
    CWindowDriver::Type(box, text);
    CWindowDriver::ProcessEvents(50);
}

// Answers the file dialog that comes up next as a user does: the filter
// (1-based; 0 keeps the one shown), the name typed, Enter. What the dialog
// showed first is kept.
struct CFileDialogAnswerer
{
    QString folderShown, nameShown;
    int filterShown = 0;
    bool answered = false;

    std::unique_ptr<QTimer> timer;

    void Answer(const QString& name, int filter)
    {
        timer = std::make_unique<QTimer>();
        timer->setInterval(20);
        QObject::connect(timer.get(), &QTimer::timeout, [this, name, filter] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            timer->stop();
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            folderShown = dialog->directory().absolutePath();
            nameShown = edit ? edit->text() : QString();
            filterShown = types ? types->currentIndex() + 1 : 0;
            if (!edit) {
                dialog->reject();
                return;
            }
            if (types && filter > 0)
                types->setCurrentIndex(filter - 1);
            edit->setText(name);
            answered = true;
            QTest::keyClick(edit, Qt::Key_Return);
        });
        timer->start();
    }
};

// The program's home, folders and window registry inside the test's own
// folder: the session sees a fresh home, and a program running beside it (a
// user's, or another session's) is not taken for an earlier instance.
inline void UseFreshHome(const QString& home)
{
    qputenv("HOME", home.toLocal8Bit());
    qputenv("OZ_FOLDERS_ROOT", (home + QStringLiteral("/root")).toLocal8Bit());
    qputenv("OZ_WINDOW_REGISTRY", (home + QStringLiteral("/windows")).toLocal8Bit());
    SetFoldersRoot(home + QStringLiteral("/root"));
}

// Closes the program through its main window as a user does. When the
// program asks about unsaved images, the user closes them all without saving
// (askedToSave tells it was asked); a program that does not close within the
// patience is closed hard (closedHard).
class CProgramCloser
{
public:
    void Close(CTessaroApp& app)
    {
        CWnd* main = app.GetMainFrame();
        if (!main)
            return;
        const HWND handle = main->m_hWnd;
        m_answer.setInterval(50);
        QObject::connect(&m_answer, &QTimer::timeout, [this] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* confirm = dynamic_cast<CCloseImageConfirm*>(CWnd::FromWidget(top));
                if (!confirm || !top->isVisible())
                    continue;
                m_answer.stop();
                askedToSave = true;
                question = confirm->m_strQuestion;
                if (CWnd* button = confirm->GetDlgItem(CCloseImageConfirm::IDC_CLOSE_ALL)) {
                    CRect r;
                    button->GetClientRect(&r);
                    CWindowDriver::Click(button, r.CenterPoint());
                }
                return;
            }
        });
        m_answer.start();
        main->PostMessage(WM_CLOSE);
        QTimer::singleShot(kPatienceMs, qApp, [handle, this] {
            if (CWnd* still = CWnd::FromHandle(handle)) {
                closedHard = true;
                still->DestroyWindow();
            }
        });
    }

    bool askedToSave = false;
    QString question;   // what it asked first
    bool closedHard = false;

private:
    QTimer m_answer;
};

// Modal windows: each expected one is answered by the step queued for its
// kind, in order; one nobody expected is captured, named in the test's
// failures and cancelled after a while, so that a session never hangs on a
// dialog the script did not foresee.
class CModalAnswers
{
public:
    // How long an unexpected modal window stays before it is cancelled.
    static constexpr int kUnexpectedMs = 8000;

    CModalAnswers()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start();
    }

    // The next modal window of type T gets `act` (which ends it).
    template <class T>
    void Expect(std::function<void(T&)> act)
    {
        m_steps.push_back(Step<T>(std::move(act)));
    }
    // Every modal window of type T gets `act`, whenever it comes.
    template <class T>
    void Always(std::function<void(T&)> act)
    {
        m_always.push_back(Step<T>(std::move(act)));
    }
    bool AllAnswered() const { return m_steps.empty(); }
    int Unexpected() const { return m_unexpected; }

    // Clicks the dialog's item as a user does.
    static void Press(CWnd& dialog, int id)
    {
        if (CWnd* button = dialog.GetDlgItem(id)) {
            CRect r;
            button->GetClientRect(&r);
            CWindowDriver::Click(button, r.CenterPoint());
        }
    }

private:
    struct SStep
    {
        std::function<bool(CDialog&)> matches;
        std::function<void(CDialog&)> act;
    };
    template <class T>
    static SStep Step(std::function<void(T&)> act)
    {
        return SStep{[](CDialog& d) { return dynamic_cast<T*>(&d) != nullptr; },
                     [act = std::move(act)](CDialog& d) { act(dynamic_cast<T&>(d)); }};
    }

    // Acts outside the timer's own call (a timer does not fire again while
    // its call runs, and the act may open a nested modal window).
    void Act(CDialog& modal, std::function<void(CDialog&)> act)
    {
        m_seen = nullptr;
        m_acting = true;
        const HWND handle = modal.m_hWnd;
        QTimer::singleShot(0, qApp, [this, handle, target = &modal, act = std::move(act)] {
            m_acting = false;
            if (CWnd::FromHandle(handle) != target)
                return;
            m_busy.push_back(target);
            act(*target);
            m_busy.erase(std::find(m_busy.begin(), m_busy.end(), target));
        });
    }

    void Look()
    {
        // Every modal window up (nested ones too: the list is not in z-order);
        // one whose step is acting is busy, not waiting.
        std::vector<CDialog*> modals;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = dynamic_cast<CDialog*>(CWnd::FromWidget(top));
            if (dialog && top->isVisible() && dialog->IsModal() && dialog->ContinueModal())
                modals.push_back(dialog);
        }
        if (m_acting)
            return;
        // A step is taken off its queue before it acts: what it opens in turn
        // (a nested modal window) is answered by the steps after it.
        for (CDialog* dialog : modals) {
            for (auto& step : m_always)
                if (step.matches(*dialog)) {
                    Act(*dialog, step.act);
                    return;
                }
            if (!m_steps.empty() && m_steps.front().matches(*dialog)) {
                SStep step = std::move(m_steps.front());
                m_steps.pop_front();
                Act(*dialog, std::move(step.act));
                return;
            }
        }
        CDialog* modal = nullptr;
        for (CDialog* dialog : modals)
            if (std::find(m_busy.begin(), m_busy.end(), dialog) == m_busy.end())
                modal = dialog;
        if (!modal) {
            m_seen = nullptr;
            return;
        }
        if (modal != m_seen) {
            m_seen = modal;
            m_since.start();
            return;
        }
        if (m_since.elapsed() < kUnexpectedMs)
            return;
        ++m_unexpected;
        Shot(modal, "unexpected_", typeid(*modal).name());
        ADD_FAILURE() << "an unexpected modal window: " << typeid(*modal).name() << " \""
                      << modal->GetWindowText().toStdString() << "\"";
        m_seen = nullptr;
        modal->EndDialog(IDCANCEL);
    }

    QTimer m_timer;
    std::deque<SStep> m_steps;
    std::vector<SStep> m_always;
    CDialog* m_seen = nullptr;
    QElapsedTimer m_since;
    int m_unexpected = 0;
    bool m_acting = false;
    std::vector<CDialog*> m_busy;   // the dialogs whose step is acting
};

// Every visible window of type T (children included), the last one found.
template <class T>
T* FindShown()
{
    T* found = nullptr;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* wnd = dynamic_cast<T*>(CWnd::FromWidget(widget)); wnd && widget->isVisible())
            found = wnd;
    return found;
}

// The first visible top-level window of type T.
template <class T>
T* VisibleTop()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* wnd = dynamic_cast<T*>(CWnd::FromWidget(top)); wnd && top->isVisible())
            return wnd;
    return nullptr;
}

// How a session ended.
struct SSessionEnd
{
    bool askedToSave = false;   // closing asked about unsaved images
    QString question;           // the first question it asked
};

// What a session brings to RunSession beyond the user's steps.
struct SSessionOptions
{
    std::set<int> expectedBoxes;   // message boxes (text numbers) the session checks itself
    std::map<int, int> answers;    // answers to boxes by text number (expected too)
    // Runs in the fresh home before the program starts (files the program
    // finds at its start, answerers of windows it opens while starting).
    std::function<void(const QString& home)> beforeStart;
    // Runs in the home once the program has ended (what it wrote last is there).
    std::function<void(const QString& home)> afterEnd;
};

// What the user's steps are given: the running program, the boxes it has
// shown, the answers to its modal windows and the session's fresh home.
struct SSession
{
    CTessaroApp& app;
    CRecordingBoxes& boxes;
    CModalAnswers& modals;
    QString home;
};

// Runs the program as a user meets it: a fresh home, every message box kept,
// every modal window answered or (unexpected) cancelled, `drive` playing the
// user on the running program, then the program closed through its main
// window. Fails when the session stopped early, the program did not close by
// itself or ended with an error, a modal window came up that no step
// expected or an expected one never came, or a box came up that the options
// do not expect.
inline SSessionEnd RunSession(const std::function<void(SSession&)>& drive, const SSessionOptions& options = {})
{
    SSessionEnd end;
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    if (!home.isValid())
        return end;
    UseFreshHome(home.path());
    auto boxes = std::make_shared<CRecordingBoxes>(options.answers);
    auto previous = oz::InstallMessageBoxService(boxes);
    auto clock = std::make_shared<oz::test::CCameraTimeClock>(kSessionTimeScale, kSessionLeadMs);
    auto previousClock = oz::InstallClockService(clock);
    // The program's simulated cabinet, on the same time (the program puts
    // one on the wall clock in place when it finds no controller).
    std::shared_ptr<usbbridge::CUsbBridge> previousBridge;
    uint32_t controllers = 0;
    const bool ownCabinet = !usbbridge::IsBridgeInstalled() ||
                            usbbridge::CurrentBridge()->GetNumDevices(&controllers) != usbbridge::kOk || controllers == 0;
    if (ownCabinet)
        previousBridge = usbbridge::InstallBridge(
            simcabinet::MakeDemoCabinetBridge(std::make_shared<oz::test::CCameraTimeBridgeClock>()));
    if (options.beforeStart)
        options.beforeStart(home.path());
    CModalAnswers modals;
    bool sessionRan = false;
    CProgramCloser closer;
    // The user begins once the main window is up and nothing modal waits
    // (a log-in request of the start may still be on its way to the screen
    // when the program reports it started).
    QTimer begin;
    begin.setInterval(50);
    const int exitCode = RunOzmira(*qApp, [&](CTessaroApp& app) {
        QObject::connect(&begin, &QTimer::timeout, [&] {
            CWnd* main = app.GetMainFrame();
            if (!main || !main->IsWindowVisible() || QApplication::activeModalWidget())
                return;
            begin.stop();
            SSession session{app, *boxes, modals, home.path()};
            drive(session);
            sessionRan = !::testing::Test::HasFatalFailure();
            closer.Close(app);
        });
        begin.start();
    });
    EXPECT_FALSE(closer.closedHard) << "the program did not close";
    if (options.afterEnd)
        options.afterEnd(home.path());
    EXPECT_TRUE(sessionRan);
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(modals.Unexpected(), 0) << "a modal window no step expected";
    EXPECT_TRUE(modals.AllAnswered()) << "a modal window a step expected did not come";
    for (const auto& box : boxes->Shown())
        if (!options.expectedBoxes.count(int(box.textId)) && !options.answers.count(int(box.textId)))
            ADD_FAILURE() << "message box " << box.textId << ": " << box.text.toStdString();
    oz::InstallMessageBoxService(previous);
    if (ownCabinet)
        usbbridge::InstallBridge(previousBridge);
    oz::InstallClockService(previousClock);
    clock.reset();
    SetFoldersRoot(QString());
    end.askedToSave = closer.askedToSave;
    end.question = closer.question;
    return end;
}

} // namespace oz::test::session
