#include "platform/messages/Messages.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace oz::messages_detail {

namespace {

struct SentItem
{
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
    bool done = false;
};

struct Entry
{
    CMsgWnd* wnd;
    Receiver* receiver;
    QThread* thread;
};

// Every live window, the messages sent across threads that wait for an
// answer, and the registered message names. One lock guards it all: the
// operations under it are short and never call a window procedure.
struct Registry
{
    std::mutex mutex;
    std::condition_variable answered;   // a sent message was answered or queued
    uintptr_t nextHandle = 1;
    std::unordered_map<uintptr_t, Entry> windows;
    std::deque<std::shared_ptr<SentItem>> sent;
    QHash<QString, UINT> registered;
    UINT nextRegistered = 0xC000;
};

Registry& registry()
{
    // Never destroyed: windows may outlive static destruction order.
    static Registry* r = new Registry;
    return *r;
}

uintptr_t key(HWND h) { return reinterpret_cast<uintptr_t>(h); }

QEvent::Type postedType()
{
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

QEvent::Type sentWakeType()
{
    static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
    return t;
}

class PostedEvent final : public QEvent
{
public:
    PostedEvent(UINT m, WPARAM w, LPARAM l) : QEvent(postedType()), msg(m), wParam(w), lParam(l) {}
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Takes the first waiting sent message whose window lives on this thread;
// answers 0 at once for those whose window is gone. Called with the lock held.
std::shared_ptr<SentItem> takeSentForThisThread(Registry& reg, CMsgWnd*& wnd)
{
    QThread* self = QThread::currentThread();
    for (auto it = reg.sent.begin(); it != reg.sent.end();) {
        auto found = reg.windows.find(key((*it)->hwnd));
        if (found == reg.windows.end()) {
            (*it)->done = true;
            it = reg.sent.erase(it);
            reg.answered.notify_all();
            continue;
        }
        if (found->second.thread == self) {
            auto item = *it;
            reg.sent.erase(it);
            wnd = found->second.wnd;
            return item;
        }
        ++it;
    }
    return nullptr;
}

// Answers every message sent from other threads to windows of this thread.
void answerSentMessages()
{
    Registry& reg = registry();
    for (;;) {
        CMsgWnd* wnd = nullptr;
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard lock(reg.mutex);
            item = takeSentForThisThread(reg, wnd);
        }
        if (!item)
            return;
        const LRESULT r = wnd->WindowProc(item->msg, item->wParam, item->lParam);
        std::lock_guard lock(reg.mutex);
        item->result = r;
        item->done = true;
        reg.answered.notify_all();
    }
}

} // namespace

// The QObject that carries a window's events and timers on its thread.
class Receiver final : public QObject
{
public:
    explicit Receiver(CMsgWnd* owner) : m_owner(owner) {}

    void ClearOwner() { m_owner.store(nullptr); }
    bool IsDispatching() const { return m_dispatching > 0; }

    void StartTimerId(UINT_PTR id, UINT ms)
    {
        std::lock_guard lock(m_timerMutex);
        if (auto it = m_byId.find(id); it != m_byId.end()) {
            killTimer(it->second);
            m_byQt.erase(it->second);
            m_byId.erase(it);
        }
        // Short periods need the precise timer: the coarse one may stretch
        // them by 5 %, rounded to whole milliseconds.
        const int qt = startTimer(static_cast<int>(std::min<UINT>(ms, 0x7FFFFFFF)),
                                  ms < 100 ? Qt::PreciseTimer : Qt::CoarseTimer);
        if (qt == 0)
            return;
        m_byId[id] = qt;
        m_byQt[qt] = id;
    }

    bool KillTimerId(UINT_PTR id)
    {
        std::lock_guard lock(m_timerMutex);
        auto it = m_byId.find(id);
        if (it == m_byId.end())
            return false;
        const int qt = it->second;
        m_byQt.erase(qt);
        m_byId.erase(it);
        if (QThread::currentThread() == thread())
            killTimer(qt);
        else
            QMetaObject::invokeMethod(this, [this, qt] { killTimer(qt); }, Qt::QueuedConnection);
        return true;
    }

    void KillAllTimers()
    {
        std::lock_guard lock(m_timerMutex);
        if (QThread::currentThread() == thread()) {
            for (const auto& [qt, id] : m_byQt)
                killTimer(qt);
        }
        m_byQt.clear();
        m_byId.clear();
    }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == postedType()) {
            auto* p = static_cast<PostedEvent*>(e);
            if (CMsgWnd* w = m_owner.load()) {
                ++m_dispatching;
                w->WindowProc(p->msg, p->wParam, p->lParam);
                --m_dispatching;   // still alive: a window destroyed meanwhile defers our deletion
            }
            return true;
        }
        if (e->type() == sentWakeType()) {
            ++m_dispatching;
            answerSentMessages();
            --m_dispatching;
            return true;
        }
        return QObject::event(e);
    }

    void timerEvent(QTimerEvent* e) override
    {
        UINT_PTR id = 0;
        {
            std::lock_guard lock(m_timerMutex);
            auto it = m_byQt.find(e->timerId());
            if (it == m_byQt.end()) {
                killTimer(e->timerId());   // stopped meanwhile from another thread
                return;
            }
            id = it->second;
        }
        if (CMsgWnd* w = m_owner.load()) {
            ++m_dispatching;
            w->WindowProc(WM_TIMER, id, 0);
            --m_dispatching;
        }
    }

private:
    std::atomic<CMsgWnd*> m_owner;
    int m_dispatching = 0;   // touched on the receiver's thread only
    std::mutex m_timerMutex;
    std::map<UINT_PTR, int> m_byId;
    std::map<int, UINT_PTR> m_byQt;
};

} // namespace oz::messages_detail

using namespace oz::messages_detail;

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    auto it = reg.windows.find(key(hwnd));
    if (it == reg.windows.end())
        return false;
    // The lock keeps the receiver alive until the event is queued; destroying
    // the receiver later discards the event with it.
    QCoreApplication::postEvent(it->second.receiver, new PostedEvent(msg, wParam, lParam));
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    Registry& reg = registry();
    QThread* self = QThread::currentThread();
    std::unique_lock lock(reg.mutex);
    auto it = reg.windows.find(key(hwnd));
    if (it == reg.windows.end())
        return 0;
    if (it->second.thread == self) {
        CMsgWnd* wnd = it->second.wnd;
        lock.unlock();
        return wnd->WindowProc(msg, wParam, lParam);
    }
    if (it->second.thread == nullptr || it->second.thread->isFinished())
        return 0;   // nobody will ever answer

    auto item = std::make_shared<SentItem>(SentItem{hwnd, msg, wParam, lParam});
    reg.sent.push_back(item);
    QCoreApplication::postEvent(it->second.receiver, new QEvent(sentWakeType()));
    reg.answered.notify_all();   // the target may itself be waiting in SendMessage

    while (!item->done) {
        // Answer what other threads send to this thread's windows meanwhile,
        // so that two threads sending to each other do not block for ever.
        bool mine = false;
        for (const auto& s : reg.sent) {
            auto w = reg.windows.find(key(s->hwnd));
            if (w == reg.windows.end() || w->second.thread == self) {
                mine = true;
                break;
            }
        }
        if (mine) {
            lock.unlock();
            answerSentMessages();
            lock.lock();
            continue;
        }
        reg.answered.wait(lock);
    }
    return item->result;
}

bool IsWindow(HWND hwnd)
{
    if (!hwnd)
        return false;
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    return reg.windows.count(key(hwnd)) != 0;
}

UINT RegisterWindowMessage(const QString& name)
{
    if (name.isEmpty())
        return 0;
    const QString folded = name.toCaseFolded();
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.registered.constFind(folded); it != reg.registered.constEnd())
        return it.value();
    if (reg.nextRegistered > 0xFFFF)
        return 0;
    const UINT number = reg.nextRegistered++;
    reg.registered.insert(folded, number);
    return number;
}

bool CMessageMap::Dispatch(CMsgWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const
{
    for (const CMessageMap* map = this; map; map = map->m_base) {
        if (map->DispatchOwn(wnd, msg, wParam, lParam, result))
            return true;
    }
    return false;
}

bool CMessageMap::Handles(UINT msg) const
{
    for (const CMessageMap* map = this; map; map = map->m_base) {
        if (map->HandlesOwn(msg))
            return true;
    }
    return false;
}

CMsgWnd::CMsgWnd()
{
    CreateHandle();
}

void CMsgWnd::CreateHandle()
{
    if (m_hwnd)
        return;
    m_receiver = new Receiver(this);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    m_hwnd = reinterpret_cast<HWND>(reg.nextHandle++);   // handles are never reused
    reg.windows.emplace(key(m_hwnd), Entry{this, m_receiver, m_receiver->thread()});
}

CMsgWnd::~CMsgWnd()
{
    DestroyWindow();
}

void CMsgWnd::DestroyWindow()
{
    if (!m_hwnd)
        return;
    Registry& reg = registry();
    {
        std::lock_guard lock(reg.mutex);
        reg.windows.erase(key(m_hwnd));
        // Messages still waiting for this window are answered with 0.
        for (auto it = reg.sent.begin(); it != reg.sent.end();) {
            if ((*it)->hwnd == m_hwnd) {
                (*it)->done = true;
                it = reg.sent.erase(it);
            } else {
                ++it;
            }
        }
        reg.answered.notify_all();
    }
    m_hwnd = nullptr;

    Receiver* r = m_receiver;
    m_receiver = nullptr;
    r->ClearOwner();
    r->KillAllTimers();
    QThread* t = r->thread();
    const bool ownThread = t == QThread::currentThread();
    if ((ownThread && !r->IsDispatching()) || t == nullptr || (!ownThread && !t->isRunning()))
        delete r;            // discards the events still queued for it
    else
        r->deleteLater();    // inside its own event, or on a foreign running thread
}

void CMsgWnd::MoveToThread(QThread* thread)
{
    if (!m_receiver || !thread)
        return;
    m_receiver->moveToThread(thread);
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    if (auto it = reg.windows.find(key(m_hwnd)); it != reg.windows.end())
        it->second.thread = thread;
}

LRESULT CMsgWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (const CMessageMap* map = GetMessageMap()) {
        LRESULT result = 0;
        if (map->Dispatch(this, msg, wParam, lParam, result))
            return result;
    }
    if (msg == WM_TIMER) {
        OnTimer(wParam);
        return 0;
    }
    return DefWindowProc(msg, wParam, lParam);
}

LRESULT CMsgWnd::DefWindowProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

UINT_PTR CMsgWnd::SetTimer(UINT_PTR id, UINT ms)
{
    if (!m_receiver)
        return 0;
    ms = std::max<UINT>(ms, kMinTimerMs);
    if (QThread::currentThread() == m_receiver->thread()) {
        m_receiver->StartTimerId(id, ms);
    } else {
        Receiver* r = m_receiver;
        QMetaObject::invokeMethod(r, [r, id, ms] { r->StartTimerId(id, ms); }, Qt::QueuedConnection);
    }
    return id != 0 ? id : 1;   // nonzero: started (id 0 is killed by its id, 0)
}

bool CMsgWnd::KillTimer(UINT_PTR id)
{
    return m_receiver && m_receiver->KillTimerId(id);
}
