#pragma once
// Modal windows in the scripted sessions: each expected one is answered by
// the step queued for its kind, in order; one nobody expected is captured,
// named in the test's failures and cancelled after a while, so that a
// session never hangs on a dialog the script did not foresee. And the frame
// of a session: the program run in a fresh home, the script, the close.
#include "acquisition/Program.h"
#include "acquisition/tests/SessionSupport.h"

#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

namespace oz::test::session {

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

// Runs the program in a fresh home folder with every message box kept, hands
// it to the script, then closes it as a user does; a message box shown, a
// script that stopped short or a program that did not close is a failure.
// Boxes whose text number has an answer get it and are expected.
inline void RunScript(const std::function<void(CTessaroApp&, CRecordingBoxes&)>& script,
                      const std::map<int, int>& answers = {})
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    UseFreshHome(home.path());
    auto boxes = std::make_shared<CRecordingBoxes>(answers);
    auto previous = oz::InstallMessageBoxService(boxes);
    bool scriptRan = false;
    CProgramCloser closer;
    const int exitCode = RunOzmira(*qApp, [&](CTessaroApp& app) {
        script(app, *boxes);
        scriptRan = !::testing::Test::HasFatalFailure();
        closer.Close(app);
    });
    EXPECT_FALSE(closer.closedHard) << "the program did not close";
    EXPECT_TRUE(scriptRan);
    EXPECT_EQ(exitCode, 0);
    for (const auto& box : boxes->Shown())
        if (!answers.count(int(box.textId)))
            ADD_FAILURE() << "message box " << box.textId << ": " << box.text.toStdString();
    oz::InstallMessageBoxService(previous);
    SetFoldersRoot(QString());
}

} // namespace oz::test::session
