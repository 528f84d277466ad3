#pragma once
// The program's clock on the simulated camera's time, for tests that run the
// program: the camera's boundary clock runs `scale` times faster than real
// time, paced so that it never runs more than `leadMs` ahead of the program's
// user-interface thread, and the program's clock service (GetTickCount,
// Sleep, window timers, the frame watchdog among them) reads that same time.
// An exposure of seconds then costs a fraction of a second, and a program
// that falls behind on a busy machine sees the camera wait for it instead of
// its watchdog firing. Window timers fall due on camera time and reach their
// window from the event loop (nested modal loops too), at most once a period,
// as a late window timer does. The cabinet's controller can run on the same
// time (CCameraTimeBridgeClock).
#include "platform/messages/Messages.h"
#include "platform/moduledevice/ModuleDevice.h"
#include "platform/services/Services.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace oz::test {

class CCameraTimeClock final : public oz::IClockService
{
public:
    CCameraTimeClock(double scale, uint32_t leadMs)
    {
        oz::mdev::SetTimeScale(scale);
        oz::mdev::SetTimePacing(uint64_t(leadMs) * 1000);
        m_tick = std::make_unique<QTimer>();
        m_tick->setTimerType(Qt::PreciseTimer);
        m_tick->setInterval(2);
        QObject::connect(m_tick.get(), &QTimer::timeout, m_tick.get(), [this] { Tick(); });
        m_tick->start();
    }
    ~CCameraTimeClock() override
    {
        m_tick.reset();
        oz::mdev::SetTimePacing(0);
        oz::mdev::SetTimeScale(1.0);
    }
    CCameraTimeClock(const CCameraTimeClock&) = delete;
    CCameraTimeClock& operator=(const CCameraTimeClock&) = delete;

    uint64_t NowMs() override { return oz::mdev::NowUs() / 1000; }
    void Sleep(uint32_t ms) override { oz::mdev::SleepMs(ms); }
    bool StartTimer(CMsgWnd& wnd, UINT_PTR id, UINT ms) override
    {
        if (!wnd.GetSafeHwnd())
            return false;
        ms = std::max<UINT>(ms, CMsgWnd::kMinTimerMs);
        m_timers[{wnd.GetSafeHwnd(), id}] = STimer{ms, NowMs() + ms, ++m_started, false};
        return true;
    }
    bool StopTimer(CMsgWnd& wnd, UINT_PTR id) override { return m_timers.erase({wnd.GetSafeHwnd(), id}) != 0; }
    void ForgetWindow(CMsgWnd& wnd) override
    {
        for (auto it = m_timers.begin(); it != m_timers.end();)
            it = it->first.first == wnd.GetSafeHwnd() ? m_timers.erase(it) : std::next(it);
    }

private:
    using Key = std::pair<HWND, UINT_PTR>;
    struct STimer
    {
        UINT period;
        uint64_t due;
        uint64_t start;   // which start of the timer this is
        bool queued;      // its WM_TIMER is on its way
    };

    // The user-interface thread keeps the camera's time company, and the
    // timers due by now are sent from the event loop, outside this call
    // (a timer's handler may open a modal window whose loop must keep the
    // time and the other timers going).
    void Tick()
    {
        oz::mdev::TimeHeartbeat();
        const uint64_t now = NowMs();
        std::vector<std::pair<uint64_t, Key>> due;
        for (const auto& [key, timer] : m_timers)
            if (!timer.queued && timer.due <= now)
                due.push_back({timer.due, key});
        std::sort(due.begin(), due.end());
        for (const auto& [at, key] : due) {
            STimer& timer = m_timers[key];
            timer.queued = true;
            QTimer::singleShot(0, m_tick.get(), [this, key = key, start = timer.start] { Send(key, start); });
        }
    }
    void Send(const Key& key, uint64_t start)
    {
        auto it = m_timers.find(key);
        if (it == m_timers.end() || it->second.start != start)
            return;   // stopped or started again meanwhile
        it->second.queued = false;
        it->second.due = NowMs() + it->second.period;
        if (!IsWindow(key.first)) {
            m_timers.erase(it);
            return;
        }
        SendMessage(key.first, WM_TIMER, key.second, 0);
    }

    std::map<Key, STimer> m_timers;
    uint64_t m_started = 0;
    std::unique_ptr<QTimer> m_tick;
};

// The cabinet controller's clock on the same camera time (its reply polls,
// settling pauses and the simulated cabinet's motors).
class CCameraTimeBridgeClock final : public usbbridge::CBridgeClock
{
public:
    uint64_t NowMs() override { return oz::mdev::NowUs() / 1000; }
    void SleepMs(uint32_t ms) override { oz::mdev::SleepMs(ms); }
};

} // namespace oz::test
