#pragma once
// Window messages: handles, posted and sent messages, registered messages,
// timers and per-class message tables, delivered through the Qt event loop.
//
// A window is anything that derives from CMsgWnd (a headless object or a
// QWidget subclass). It owns an opaque HWND that is only ever looked up in a
// registry, never dereferenced, so posting to a window that has gone away is
// safe and simply fails.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

class QString;
class QThread;

using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;

struct HWND__;                // never defined: a handle is an opaque number
using HWND = HWND__*;

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_DEVICECHANGE = 0x0219;   // wParam: one of the DBT_ codes below
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

constexpr WPARAM DBT_DEVICEARRIVAL = 0x8000;
constexpr WPARAM DBT_DEVICEREMOVECOMPLETE = 0x8004;

// Posts the message to the window's thread and returns at once. Any thread.
// False when the window does not exist (the message is dropped).
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Delivers the message and returns the window's answer. On the window's own
// thread the window procedure is called directly; from another thread the
// caller blocks until the window's thread has handled it (while waiting, the
// caller still answers messages sent to its own windows, so two threads that
// send to each other do not deadlock). 0 when the window does not exist or
// is destroyed before handling the message.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// True while the handle names a live window. Any thread.
bool IsWindow(HWND hwnd);

// A message number unique to the name in this process: the same name (case
// ignored) always gives the same number, from 0xC000 up to 0xFFFF. 0 for an
// empty name or when the range is used up. Any thread.
UINT RegisterWindowMessage(const QString& name);

class CMsgWnd;

// The message table of one window class: {message, member function} entries,
// searched before the table of the base class. Declare it in an override of
// CMsgWnd::GetMessageMap:
//
//   const CMessageMap* GetMessageMap() const override {
//       static const TMessageMap<CMyWnd> map({
//           {WM_USER + 2, &CMyWnd::OnSetPos},
//           {RegisterWindowMessage("MyApp.Refresh"), &CMyWnd::OnRefresh},
//       }, CBaseWnd::GetMessageMap());
//       return &map;
//   }
class CMessageMap
{
public:
    virtual ~CMessageMap() = default;
    // Calls the handler of msg on wnd and returns true, or false when neither
    // this table nor its bases handle msg.
    bool Dispatch(CMsgWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const;
    bool Handles(UINT msg) const;

protected:
    explicit CMessageMap(const CMessageMap* base) : m_base(base) {}
    virtual bool DispatchOwn(CMsgWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const = 0;
    virtual bool HandlesOwn(UINT msg) const = 0;

private:
    const CMessageMap* m_base;
};

template <class T>
class TMessageMap final : public CMessageMap
{
public:
    using Handler = LRESULT (T::*)(WPARAM, LPARAM);

    TMessageMap(std::initializer_list<std::pair<UINT, Handler>> entries, const CMessageMap* base = nullptr)
        : CMessageMap(base)
    {
        for (const auto& e : entries)
            m_entries.emplace(e.first, e.second);   // the first entry of a message wins
    }

protected:
    bool DispatchOwn(CMsgWnd* wnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) const override
    {
        auto it = m_entries.find(msg);
        if (it == m_entries.end())
            return false;
        result = (static_cast<T*>(wnd)->*(it->second))(wParam, lParam);
        return true;
    }
    bool HandlesOwn(UINT msg) const override { return m_entries.count(msg) != 0; }

private:
    std::map<UINT, Handler> m_entries;
};

namespace oz::messages_detail { class Receiver; }

// Base of anything that receives messages. The window belongs to the thread
// that constructs it (or the one given to MoveToThread); its messages and
// timers are delivered there by that thread's event loop. Destroy a window on
// its own thread, or after that thread has stopped (but before its QThread
// object is deleted: a window never outlives its thread).
class CMsgWnd
{
public:
    // The shortest timer period honoured; shorter periods are raised to it.
    static constexpr UINT kMinTimerMs = 5;

    CMsgWnd();
    virtual ~CMsgWnd();
    CMsgWnd(const CMsgWnd&) = delete;
    CMsgWnd& operator=(const CMsgWnd&) = delete;

    // The window's handle; null after DestroyWindow.
    HWND GetSafeHwnd() const { return m_hwnd; }

    // The window procedure: by default the class's message table, then
    // OnTimer for WM_TIMER, then DefWindowProc.
    virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

    // Starts (or, for an id already running, restarts) the timer id: WM_TIMER
    // with the id in wParam every ms milliseconds (at least kMinTimerMs; any
    // id, 0 included). Returns the id (1 for the id 0: nonzero means started;
    // 0 only for a destroyed window). Best called on the window's thread;
    // from another thread the timer is started there a little later.
    UINT_PTR SetTimer(UINT_PTR id, UINT ms);
    // Stops the timer id; false when it was not running.
    bool KillTimer(UINT_PTR id);

    // Unregisters the handle and stops the timers at once (a window whose
    // derived part is being torn down should not receive more messages).
    // The destructor does this too.
    void DestroyWindow();

    // Moves a headless window to another thread (call it on the window's
    // current thread, before anyone posts to it). Not for widgets.
    void MoveToThread(QThread* thread);

protected:
    // For windows whose handle comes later (a window object made before its
    // window is created, or created again after DestroyWindow): no handle
    // until CreateHandle.
    struct NoHandle {};
    explicit CMsgWnd(NoHandle) {}
    // Gives the window a new handle when it has none (after DestroyWindow, or
    // made with NoHandle); the window then belongs to the calling thread.
    void CreateHandle();

    virtual const CMessageMap* GetMessageMap() const { return nullptr; }
    virtual void OnTimer(UINT_PTR id) { (void)id; }
    virtual LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

private:
    friend class oz::messages_detail::Receiver;
    HWND m_hwnd = nullptr;
    oz::messages_detail::Receiver* m_receiver = nullptr;
};
