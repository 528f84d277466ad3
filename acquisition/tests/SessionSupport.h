#pragma once
// What the scripted sessions share: waiting for the program as a user waits,
// clicking buttons, captures, a message-box service that keeps what it shows,
// and closing the program through its main window as a user does.
#include "acquisition/Program.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/ui/CloseImageConfirm.h"
#include "platform/services/Services.h"
#include "platform/settings/Folders.h"
#include "platform/testing/WindowDriver.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace oz::test::session {

// Upper bound of every wait for the program (real time: the camera streams).
constexpr int kPatienceMs = 60000;

// Every message box the program shows is kept; a box whose text number has
// an answer gets it, every other one is answered as nobody were there.
class CRecordingBoxes : public oz::IMessageBoxService
{
public:
    explicit CRecordingBoxes(std::map<int, int> answers = {}) : m_answers(std::move(answers)) {}
    int Show(const oz::CMessageBoxRequest& request) override
    {
        std::lock_guard lock(m_mutex);
        m_shown.push_back(request);
        const auto answer = m_answers.find(int(request.textId));
        return answer != m_answers.end() ? answer->second : oz::MessageBoxUnattendedAnswer(request.type);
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
    std::vector<oz::CMessageBoxRequest> m_shown;
};

inline bool WaitUntil(const std::function<bool()>& done, int ms = kPatienceMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        CWindowDriver::ProcessEvents(20);
    }
    return true;
}

// Lets the program run for `ms` of real time, as a user waits.
inline void Pause(int ms)
{
    WaitUntil([] { return false; }, ms);
}

// A capture named <prefix><name>.png where OZ_SCREENSHOTS points.
inline void Shot(CWnd* wnd, const char* prefix, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') + QLatin1String(prefix) +
                                            QLatin1String(name) + QStringLiteral(".png"));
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
    bool closedHard = false;

private:
    QTimer m_answer;
};

// How a session ended.
struct SSessionEnd
{
    bool askedToSave = false;   // closing asked about unsaved images
};

// What a session brings to RunSession beyond the user's steps.
struct SSessionOptions
{
    std::set<int> expectedBoxes;   // message boxes (text numbers) the session checks itself
    std::map<int, int> answers;    // answers to boxes by text number
    // Runs in the fresh home before the program starts (files the program
    // finds at its start, answerers of windows it opens while starting).
    std::function<void(const QString& home)> beforeStart;
};

// Runs the program as a user meets it: a fresh home, every message box kept,
// `drive` playing the user on the running program, then the program closed
// through its main window. Fails when the session stopped early, the program
// did not close by itself or ended with an error, or a box came up that the
// options do not expect.
inline SSessionEnd RunSession(
    const std::function<void(CTessaroApp&, CRecordingBoxes&, const QString& home)>& drive,
    const SSessionOptions& options = {})
{
    SSessionEnd end;
    QTemporaryDir home;
    EXPECT_TRUE(home.isValid());
    if (!home.isValid())
        return end;
    UseFreshHome(home.path());
    auto boxes = std::make_shared<CRecordingBoxes>(options.answers);
    auto previous = oz::InstallMessageBoxService(boxes);
    if (options.beforeStart)
        options.beforeStart(home.path());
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
            drive(app, *boxes, home.path());
            sessionRan = !::testing::Test::HasFatalFailure();
            closer.Close(app);
        });
        begin.start();
    });
    EXPECT_FALSE(closer.closedHard) << "the program did not close";
    EXPECT_TRUE(sessionRan);
    EXPECT_EQ(exitCode, 0);
    for (const auto& box : boxes->Shown())
        if (!options.expectedBoxes.count(int(box.textId)))
            ADD_FAILURE() << "message box " << box.textId << ": " << box.text.toStdString();
    oz::InstallMessageBoxService(previous);
    SetFoldersRoot(QString());
    end.askedToSave = closer.askedToSave;
    return end;
}

} // namespace oz::test::session
