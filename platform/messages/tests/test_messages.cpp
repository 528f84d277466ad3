/*
 * Exercises window messages end to end: posting, sending within and across threads, destruction,
 * registered numbers, timers, message tables and widgets. Windows made in a test belong to the
 * main thread, so their posted messages and ticks arrive only while the test turns the event loop
 * with qWaitFor or processEvents. Windows moved to a WorkerThread are served by that thread's own
 * loop, and the test merely polls. CRecorder logs messages and delivering threads under a mutex,
 * which lets a test inspect it from a different thread.
 */
#include "platform/messages/Messages.h"

#include <QCoreApplication>
#include <QString>
#include <QtCore/qtestsupport_core.h>
#include <QThread>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Received
{
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Records every message it receives (thread-safe) and answers wParam + lParam.
class CRecorder : public CMsgWnd
{
public:
    // Replaces the whole window procedure, so neither a message table nor OnTimer is consulted:
    // WM_TIMER is logged like any other message. The answer wParam + lParam lets a sender check
    // that both values arrived and that the result came back.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        std::lock_guard lock(m_mutex);
        m_received.push_back({msg, wParam, lParam});
        m_threads.push_back(QThread::currentThread());
        return static_cast<LRESULT>(wParam) + lParam;
    }
    // Returns a copy, so a test can walk the list while another thread is still adding to it.
    std::vector<Received> Messages()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    size_t Count(UINT msg)
    {
        std::lock_guard lock(m_mutex);
        size_t n = 0;
        for (const auto& r : m_received)
            n += r.msg == msg;
        return n;
    }
    // The thread that delivered the latest message, or null before the first one.
    QThread* LastThread()
    {
        std::lock_guard lock(m_mutex);
        return m_threads.empty() ? nullptr : m_threads.back();
    }

private:
    std::mutex m_mutex;
    std::vector<Received> m_received;
    std::vector<QThread*> m_threads;
};

// A thread running its own event loop, for windows that live off the main thread.
class WorkerThread
{
public:
    WorkerThread() { m_thread.start(); }
    // The loop must have ended before m_thread is destroyed, since a QThread may not be destroyed
    // while running. Tests declare the worker before its windows, so the windows are destroyed
    // first.
    ~WorkerThread()
    {
        m_thread.quit();
        m_thread.wait();
    }
    QThread* get() { return &m_thread; }

private:
    QThread m_thread;
};

} // namespace

TEST(Messages, PostedMessagesArriveLaterAndInOrder)
{
    CRecorder wnd;
    HWND h = wnd.GetSafeHwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(IsWindow(h));
    EXPECT_TRUE(PostMessage(h, WM_USER + 2, 10, 0));
    EXPECT_TRUE(PostMessage(h, WM_USER + 3, 20, -1));
    EXPECT_TRUE(PostMessage(h, WM_USER + 2, 30, 0));
    // The event loop has not run since the posts, so anything recorded here would have come from a
    // direct call.
    EXPECT_TRUE(wnd.Messages().empty()) << "posting must not call the window directly";
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Messages().size() == 3; }, 2000));
    auto got = wnd.Messages();
    EXPECT_EQ(got[0].msg, WM_USER + 2);
    EXPECT_EQ(got[1].msg, WM_USER + 3);
    // A negative lParam must keep its sign through the queue.
    EXPECT_EQ(got[1].lParam, -1);
    EXPECT_EQ(got[2].wParam, 30u);
}

TEST(Messages, PostFromManyThreadsDeliversEverything)
{
    CRecorder wnd;
    HWND h = wnd.GetSafeHwnd();
    std::vector<std::thread> threads;
    // Four threads post 50 messages each, 200 in all, with the thread index in wParam and a rising
    // counter in lParam.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([h, t] {
            for (int i = 0; i < 50; ++i)
                PostMessage(h, WM_USER + 1, static_cast<WPARAM>(t), i);
        });
    // The main thread is blocked in these joins, so the messages pile up in the queue and delivery
    // starts with the wait below.
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Messages().size() == 200; }, 5000));
    // Per sender, the order is kept.
    std::vector<LPARAM> last(4, -1);
    for (const auto& r : wnd.Messages()) {
        // Each sender's last value starts at -1, so its first counter, 0, passes. Strictly greater
        // also rules out a message delivered twice.
        EXPECT_GT(r.lParam, last[r.wParam]);
        last[r.wParam] = r.lParam;
    }
}

TEST(Messages, SendOnTheSameThreadCallsDirectly)
{
    CRecorder wnd;
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), WM_USER + 8, 5, 7), 12);
    // No event loop has run, so the one recorded message was handled inside SendMessage itself.
    ASSERT_EQ(wnd.Messages().size(), 1u);
    EXPECT_EQ(wnd.LastThread(), QThread::currentThread());
}

TEST(Messages, SendFromAnotherThreadBlocksUntilHandled)
{
    CRecorder wnd;   // lives on the main thread
    HWND h = wnd.GetSafeHwnd();
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> finished{false};
    std::thread sender([&] {
        answer = SendMessage(h, WM_USER + 2, 40, 2);
        // Set after the answer is stored, so once finished reads true the answer is final.
        finished = true;
    });
    // The window's thread has to turn its event loop while the sender blocks. Joining first would
    // hang, as each thread would wait for the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.load(); }, 5000));
    sender.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(wnd.LastThread(), QThread::currentThread()) << "handled on the window's thread";
}

TEST(Messages, SendToAWindowOnAWorkerThread)
{
    WorkerThread worker;
    CRecorder wnd;
    wnd.MoveToThread(worker.get());
    // The main thread blocks here while the worker's loop handles the message and answers 1 + 2 =
    // 3.
    EXPECT_EQ(SendMessage(wnd.GetSafeHwnd(), WM_USER, 1, 2), 3);
    EXPECT_EQ(wnd.LastThread(), worker.get());
    EXPECT_TRUE(PostMessage(wnd.GetSafeHwnd(), WM_USER + 1, 0, 0));
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Count(WM_USER + 1) == 1; }, 2000));
    EXPECT_EQ(wnd.LastThread(), worker.get());
    wnd.DestroyWindow();   // before the worker stops
}

namespace {
// Answers a message by sending another one back to a window of the caller's thread.
class CBouncer : public CMsgWnd
{
public:
    HWND peer = nullptr;
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Runs on the worker while the original sender still waits. The nested send can return
        // only if that waiting thread answers messages for its own windows. The peer must be set
        // before this message is sent.
        if (msg == WM_USER + 10)
            return SendMessage(peer, WM_USER + 11, wParam, lParam) * 2;
        return CMsgWnd::WindowProc(msg, wParam, lParam);
    }
};
} // namespace

TEST(Messages, SendingBackToTheWaitingThreadDoesNotDeadlock)
{
    WorkerThread worker;
    CRecorder mainWnd;    // main thread, answers wParam + lParam
    CBouncer workerWnd;   // worker thread, sends to mainWnd while main waits for it
    workerWnd.MoveToThread(worker.get());
    workerWnd.peer = mainWnd.GetSafeHwnd();
    // The main thread waits here, yet must answer the nested message for mainWnd: 3 + 4 = 7, which
    // the worker doubles to 14.
    EXPECT_EQ(SendMessage(workerWnd.GetSafeHwnd(), WM_USER + 10, 3, 4), 14);
    EXPECT_EQ(mainWnd.Count(WM_USER + 11), 1u);
    EXPECT_EQ(mainWnd.LastThread(), QThread::currentThread());
    workerWnd.DestroyWindow();
}

TEST(Messages, DeadWindowsDropMessages)
{
    EXPECT_FALSE(IsWindow(nullptr));
    EXPECT_FALSE(PostMessage(nullptr, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(nullptr, WM_USER, 1, 1), 0);

    HWND h;
    {
        auto* wnd = new CRecorder;
        h = wnd->GetSafeHwnd();
        EXPECT_TRUE(PostMessage(h, WM_USER, 1, 1));   // queued, then the window goes
        // Deleted with a message still queued, so that message has no window left to reach when
        // the loop runs below.
        delete wnd;
    }
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(PostMessage(h, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER, 1, 1), 0);
    QCoreApplication::processEvents();   // the queued message must not reach freed memory

    // A new object may get the memory just freed, so a handle taken from the object's address
    // could repeat. An old handle must not come to name a new window.
    CRecorder other;   // handles are never reused
    EXPECT_NE(other.GetSafeHwnd(), h);
}

TEST(Messages, PostingWhileTheWindowIsDestroyedOnItsThread)
{
    // Repeated because the outcome depends on timing: each round tries to let a post overlap the
    // moment the handle is unregistered. Nothing is asserted; the test passes by running to its
    // end.
    for (int round = 0; round < 20; ++round) {
        auto* wnd = new CRecorder;
        HWND h = wnd->GetSafeHwnd();
        std::atomic<bool> stop{false};
        std::thread poster([&] {
            // The poster keeps going until after the delete, so its posts meet the window both
            // alive and gone.
            while (!stop)
                PostMessage(h, WM_USER, 0, 0);
        });
        QCoreApplication::processEvents();
        delete wnd;
        stop = true;
        poster.join();
        // Drains what the round left in the queue, so messages for the dead window are dealt with
        // before the next round.
        QCoreApplication::processEvents();
    }
}

namespace {
constexpr UINT kDestroyMe = WM_USER + 20;
class CSelfDestroying : public CRecorder
{
public:
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        // Destroys the window from inside its own procedure. The handle and timers go but the C++
        // object stays, so its log can still be read. This message itself is not recorded.
        if (msg == kDestroyMe) {
            DestroyWindow();
            return 0;
        }
        return CRecorder::WindowProc(msg, wParam, lParam);
    }
};
} // namespace

// Both messages come from one thread, so the posted one is queued ahead of the sent one. By the
// time the sent message is due the window is gone, and the blocked sender must be released with 0
// instead of 5 + 5 = 10.
TEST(Messages, SentMessageToAWindowDestroyedBeforeHandlingAnswersZero)
{
    CSelfDestroying wnd;
    HWND h = wnd.GetSafeHwnd();
    // Starts at -1 so that the expected 0 can be told from no answer yet.
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] {
        PostMessage(h, kDestroyMe, 0, 0);          // handled first: the window goes away
        answer = SendMessage(h, WM_USER + 1, 5, 5);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 5000));
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(wnd.Count(WM_USER + 1), 0u);
}

TEST(Messages, AWindowMayDestroyItselfInItsOwnHandlers)
{
    // From a timer tick.
    auto* ticking = new CSelfDestroying;
    HWND h1 = ticking->GetSafeHwnd();
    struct Ticker : CSelfDestroying
    {
        void OnTimer(UINT_PTR) override {}
        LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
        {
            // Turns the tick into the destroy message, so the window and its timer go away while
            // that timer's own tick is being delivered.
            return CSelfDestroying::WindowProc(msg == WM_TIMER ? kDestroyMe : msg, w, l);
        }
    } ticker;
    HWND h2 = ticker.GetSafeHwnd();
    ticker.SetTimer(1, 10);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !IsWindow(h2); }, 3000));

    // From a message sent by another thread (answered, then gone).
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] { answer = SendMessage(h1, kDestroyMe, 0, 0); });
    // The window belongs to the main thread, so the loop must turn here for the sender to be
    // answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 3000));
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(h1));
    // Lets leftover events run while the object still exists. The delete that follows then covers
    // destroying a window whose handle is already gone.
    QCoreApplication::processEvents();
    delete ticking;
}

TEST(Messages, RegisteredMessageNumbers)
{
    const UINT a = RegisterWindowMessage(QStringLiteral("Test.Alpha"));
    const UINT b = RegisterWindowMessage(QStringLiteral("Test.Beta"));
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("Test.Alpha")), a);
    EXPECT_EQ(RegisterWindowMessage(QStringLiteral("TEST.ALPHA")), a) << "names ignore case";
    EXPECT_EQ(RegisterWindowMessage(QString()), 0u);

    std::vector<UINT> got(8);
    std::vector<std::thread> threads;
    // Eight threads ask for a name not registered before, each writing its own element, so the
    // vector needs no lock. A set of size 1 proves they all got the same number.
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&got, i] { got[i] = RegisterWindowMessage(QStringLiteral("Test.Concurrent")); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(std::set<UINT>(got.begin(), got.end()).size(), 1u);
    EXPECT_GE(got[0], 0xC000u);
}

TEST(Messages, TimersTickRestartAndStop)
{
    CRecorder wnd;
    // Counts the ticks of one timer by the id in wParam, as several timers report to the same
    // window.
    auto ticks = [&](UINT_PTR id) {
        size_t n = 0;
        for (const auto& r : wnd.Messages())
            n += r.msg == WM_TIMER && r.wParam == id;
        return n;
    };
    // The answer 1 only means started: the ticks carry id 0, and KillTimer takes 0 as well.
    EXPECT_EQ(wnd.SetTimer(0, 10), 1u) << "id 0 is a valid id (nonzero answer: started)";
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(0) >= 2; }, 3000));
    EXPECT_TRUE(wnd.KillTimer(0));
    EXPECT_EQ(wnd.SetTimer(7, 10), 7u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(7) >= 3; }, 3000));

    // Restarting id 7 with a long period stops the fast ticks; timer 8 serves as the clock.
    EXPECT_EQ(wnd.SetTimer(7, 600000), 7u);
    // Read right after the restart with no event loop in between, so no tick can slip in before
    // the count is taken.
    const size_t before = ticks(7);
    EXPECT_EQ(wnd.SetTimer(8, 10), 8u);
    // Four ticks of a 10 ms timer leave time in which the old fast timer 7 would have ticked
    // again. Waiting on another timer avoids a fixed sleep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(8) >= 4; }, 3000));
    EXPECT_EQ(ticks(7), before);

    EXPECT_TRUE(wnd.KillTimer(8));
    EXPECT_FALSE(wnd.KillTimer(8));
    EXPECT_TRUE(wnd.KillTimer(7));
    // The same method for a killed timer: timer 9 now serves as the clock while the count of timer
    // 8 must stand still.
    const size_t stopped = ticks(8);
    EXPECT_EQ(wnd.SetTimer(9, 10), 9u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ticks(9) >= 4; }, 3000));
    EXPECT_EQ(ticks(8), stopped);
    for (const auto& r : wnd.Messages()) {
        if (r.msg == WM_TIMER) {
            EXPECT_EQ(r.lParam, 0);
        }
    }
}

TEST(Messages, TimerOnAWorkerThreadWindow)
{
    WorkerThread worker;
    CRecorder wnd;
    wnd.MoveToThread(worker.get());
    // The id comes back at once although the timer starts a little later on the worker, so the
    // test waits for ticks instead of expecting them immediately.
    EXPECT_EQ(wnd.SetTimer(3, 10), 3u);   // from the main thread: started on the worker
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.Count(WM_TIMER) >= 2; }, 3000));
    EXPECT_EQ(wnd.LastThread(), worker.get());
    EXPECT_TRUE(wnd.KillTimer(3));
    wnd.DestroyWindow();
}

namespace {
// The number is handed out at run time, so it cannot be a compile-time constant like the WM_USER
// messages. The tables take it as an ordinary map key.
const UINT kRefresh = RegisterWindowMessage(QStringLiteral("Test.Refresh"));

class CBaseTable : public CMsgWnd
{
public:
    std::vector<QString> log;
    LRESULT OnSetPos(WPARAM w, LPARAM) { log.push_back(QStringLiteral("base setpos %1").arg(w)); return 1; }
    LRESULT OnGetPos(WPARAM, LPARAM) { log.push_back(QStringLiteral("base getpos")); return 55; }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        // One table serves every object of the class: it holds message numbers and member pointers
        // but no object state. Without a base table the search ends here.
        static const TMessageMap<CBaseTable> map({
            {WM_USER + 2, &CBaseTable::OnSetPos},
            {WM_USER + 8, &CBaseTable::OnGetPos},
        });
        return &map;
    }
};

class CDerivedTable : public CBaseTable
{
public:
    std::vector<UINT_PTR> timers;
    LRESULT OnSetPosDerived(WPARAM w, LPARAM) { log.push_back(QStringLiteral("derived setpos %1").arg(w)); return 2; }
    LRESULT OnRefresh(WPARAM, LPARAM l) { log.push_back(QStringLiteral("refresh")); return l; }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        // The base table is fetched with a qualified call. A plain virtual call would come back
        // into this function while its static is still being built.
        static const TMessageMap<CDerivedTable> map({
            {WM_USER + 2, &CDerivedTable::OnSetPosDerived},
            {kRefresh, &CDerivedTable::OnRefresh},
        }, CBaseTable::GetMessageMap());
        return &map;
    }
    void OnTimer(UINT_PTR id) override { timers.push_back(id); }
};
} // namespace

TEST(Messages, MessageTablesDispatchWithBaseClassFallback)
{
    CDerivedTable wnd;
    HWND h = wnd.GetSafeHwnd();
    EXPECT_EQ(SendMessage(h, WM_USER + 2, 30, 0), 2) << "the derived entry wins";
    EXPECT_EQ(SendMessage(h, WM_USER + 8, 0, 0), 55) << "the base entry is found";
    EXPECT_EQ(SendMessage(h, kRefresh, 0, 99), 99) << "registered messages in the table";
    EXPECT_EQ(SendMessage(h, WM_USER + 77, 1, 1), 0) << "unhandled goes to DefWindowProc";
    // Neither table lists WM_TIMER, so the default window procedure passes it to OnTimer with the
    // id 4.
    EXPECT_EQ(SendMessage(h, WM_TIMER, 4, 0), 0);
    EXPECT_EQ(wnd.timers, std::vector<UINT_PTR>{4});
    // Three entries for five sends: the unhandled message and the timer reached no table handler.
    EXPECT_EQ(wnd.log, (std::vector<QString>{"derived setpos 30", "base getpos", "refresh"}));

    CBaseTable base;
    EXPECT_EQ(SendMessage(base.GetSafeHwnd(), WM_USER + 2, 9, 0), 1);
    EXPECT_EQ(SendMessage(base.GetSafeHwnd(), kRefresh, 0, 5), 0) << "only the derived class handles it";
}

namespace {
// With two base classes the CMsgWnd part need not sit at the start of the object. The table's
// static_cast from CMsgWnd to the widget type adjusts the pointer before the handler is called.
class CProgressWidget : public QWidget, public CMsgWnd
{
public:
    int position = 0;
    LRESULT OnSetPos(WPARAM w, LPARAM)
    {
        position = static_cast<int>(w);
        update();
        return 0;
    }

protected:
    const CMessageMap* GetMessageMap() const override
    {
        static const TMessageMap<CProgressWidget> map({{WM_USER + 2, &CProgressWidget::OnSetPos}});
        return &map;
    }
};
} // namespace

TEST(Messages, AWidgetCanReceiveMessages)
{
    auto* w = new CProgressWidget;
    HWND h = w->GetSafeHwnd();
    // The widget was made on the main thread, so the message waits in that thread's queue and the
    // handler may touch the widget.
    std::thread([h] { PostMessage(h, WM_USER + 2, 64, 0); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->position == 64; }, 2000));
    // Sent on the widget's own thread, so the position has changed by the time the call returns
    // and no wait is needed.
    SendMessage(h, WM_USER + 2, 100, 0);
    EXPECT_EQ(w->position, 100);
    delete w;
    EXPECT_FALSE(IsWindow(h));
}
