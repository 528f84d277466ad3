// Headless windows for tests: one that records every message it is sent and
// can wait for them, and a progress bar that records the positions it is given.
// Header-only, for test programs (they link the message layer through their
// libraries).
#pragma once

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <utility>
#include <vector>

#include "platform/messages/Messages.h"

namespace oz::test {

struct ReceivedMessage {
    UINT msg;
    WPARAM w;
    LPARAM l;
};

// Records each message, then handles it as the base window does. The base is
// a plain headless window (MessageRecorder) or any window class, such as a
// CWnd (WindowDriver.h: WindowRecorder).
template <class Base>
class BasicMessageRecorder : public Base
{
public:
    // timeout: how long WaitFor runs the event loop before giving up.
    explicit BasicMessageRecorder(std::chrono::seconds timeout = std::chrono::seconds(30)) : m_timeout(timeout) {}

    std::vector<ReceivedMessage> received;

    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        received.push_back({msg, w, l});
        return Base::WindowProc(msg, w, l);
    }
    // How many messages msg arrived.
    int Count(UINT msg) const
    {
        return int(std::count_if(received.begin(), received.end(),
                                 [&](const ReceivedMessage& r) { return r.msg == msg; }));
    }
    // The wParam of each message msg, in the order they arrived.
    std::vector<int> Positions(UINT msg) const
    {
        std::vector<int> positions;
        for (const auto& r : received)
            if (r.msg == msg)
                positions.push_back(int(r.w));
        return positions;
    }
    // The (wParam, lParam) of each message msg, in the order they arrived.
    std::vector<std::pair<WPARAM, LPARAM>> Parameters(UINT msg) const
    {
        std::vector<std::pair<WPARAM, LPARAM>> out;
        for (const auto& r : received)
            if (r.msg == msg)
                out.emplace_back(r.w, r.l);
        return out;
    }
    // The messages received, in order, of those in the list (all when empty).
    std::vector<ReceivedMessage> Only(std::initializer_list<UINT> msgs) const
    {
        std::vector<ReceivedMessage> out;
        for (const auto& r : received)
            if (msgs.size() == 0 || std::find(msgs.begin(), msgs.end(), r.msg) != msgs.end())
                out.push_back(r);
        return out;
    }
    // Runs the event loop until `count` messages msg arrived (false after the time-out).
    bool WaitFor(UINT msg, int count = 1)
    {
        const auto end = std::chrono::steady_clock::now() + m_timeout;
        while (Count(msg) < count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }
    // Waits for `more` messages msg beyond those already received.
    bool WaitForMore(UINT msg, int more = 1) { return WaitFor(msg, Count(msg) + more); }

private:
    std::chrono::seconds m_timeout;
};

class MessageRecorder : public BasicMessageRecorder<CMsgWnd>
{
public:
    using BasicMessageRecorder<CMsgWnd>::BasicMessageRecorder;
};

// A progress bar: WM_USER + 2 sets the position (recorded, answered 0),
// WM_USER + 8 answers the current one.
class ProgressBarRecorder : public CMsgWnd
{
public:
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_USER + 2) {
            position = int(w);
            positions.push_back(position);
            return 0;
        }
        if (msg == WM_USER + 8)
            return position;
        return CMsgWnd::WindowProc(msg, w, l);
    }
    int position = 0;
    std::vector<int> positions;
};

}  // namespace oz::test
