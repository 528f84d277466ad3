// Test doubles of the services (platform/services/Services.h): they answer as
// scripted, record what they were asked and never block. For tests only.
#pragma once

#include "platform/services/Services.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace oz::test {

// Message boxes answered from a script: "Yes to text 221", "No to a box whose
// text contains 'overwrite'", else the default answer (the box's default
// button unless set otherwise). Every box shown is recorded.
class CScriptedMessageBoxes : public IMessageBoxService
{
public:
    struct Rule
    {
        UINT textId = 0;         // 0: any number
        QString textContains;    // empty: any text
        int answer = IDOK;
        int times = -1;          // how often the rule may answer (-1: always)
    };

    // Answers `answer` to the box of text number textId.
    CScriptedMessageBoxes& Answer(UINT textId, int answer, int times = -1);
    // Answers `answer` to a box whose text contains part.
    CScriptedMessageBoxes& AnswerContaining(const QString& part, int answer, int times = -1);
    // The answer when no rule fits (0: the box's default button).
    CScriptedMessageBoxes& Otherwise(int answer);

    int Show(const CMessageBoxRequest& box) override;

    std::vector<CMessageBoxRequest> shown;
    std::vector<int> answers;
    // How many boxes of text number textId were shown.
    int Count(UINT textId) const;

private:
    std::vector<Rule> m_rules;
    int m_otherwise = 0;
};

// A clock that moves only when told. Advance fires the window timers that
// fall due on the way, in time order (WM_TIMER sent to the window); Sleep
// moves the time at once and fires nothing (a thread that sleeps handles no
// messages); an overdue timer fires once at the next Advance.
class CManualClock : public IClockService
{
public:
    explicit CManualClock(uint64_t startMs = 1000) : m_now(startMs) {}

    uint64_t NowMs() override { return m_now; }
    void Sleep(uint32_t ms) override;
    bool StartTimer(CMsgWnd& wnd, UINT_PTR id, UINT ms) override;
    bool StopTimer(CMsgWnd& wnd, UINT_PTR id) override;
    void ForgetWindow(CMsgWnd& wnd) override;

    // Moves the time on by ms, firing due timers.
    void Advance(uint64_t ms);
    bool IsTimerRunning(HWND hwnd, UINT_PTR id) const;
    // Every millisecond slept, in total.
    uint64_t slept = 0;

private:
    struct Timer
    {
        UINT period;
        uint64_t due;
    };
    uint64_t m_now;
    std::map<std::pair<HWND, UINT_PTR>, Timer> m_timers;
};

// Keys held down or toggled as the test says.
class CScriptedKeyState : public IKeyStateService
{
public:
    void SetDown(int vk, bool down = true) { m_down[vk] = down; }
    void SetToggled(int vk, bool toggled = true) { m_toggled[vk] = toggled; }
    int16_t GetKeyState(int vk) override;
    void NoteKey(int vk, bool down) override { SetDown(vk, down); }

private:
    std::map<int, bool> m_down;
    std::map<int, bool> m_toggled;
};

// A fixed screen (1280 x 1024 by default) with a task bar of 40 pixels at the bottom.
class CFixedScreen : public IScreenService
{
public:
    CFixedScreen(int width = 1280, int height = 1024, int taskBar = 40)
        : m_width(width), m_height(height), m_taskBar(taskBar) {}
    void ScreenRect(RECT& rect) override;
    void WorkArea(RECT& rect) override;

private:
    int m_width, m_height, m_taskBar;
};

// Counts the hourglass.
class CCountingWaitCursor : public IWaitCursorService
{
public:
    void Begin() override { ++m_depth; ++begun; }
    void End() override { if (m_depth > 0) --m_depth; }
    int Depth() const override { return m_depth; }
    int begun = 0;

private:
    int m_depth = 0;
};

// A clipboard of the test's own.
class CMemoryClipboard : public IClipboardService
{
public:
    bool SetData(const std::vector<std::pair<QString, QByteArray>>& formats) override;
    QByteArray GetData(const QString& format) override;
    QStringList Formats() override;
    void Empty() override { m_data.clear(); }

private:
    std::vector<std::pair<QString, QByteArray>> m_data;
};

// Records the programs it is asked to start and starts none.
class CRecordingProgramStarter : public IProgramStarter
{
public:
    bool Start(const CProgramStart& start, int64_t* pid) override;
    // Recorded as Start does; the test ends a watched program by calling its
    // entry of watched with the exit code.
    bool StartWatched(const CProgramStart& start, std::function<void(int)> ended, int64_t* pid) override;
    std::vector<CProgramStart> started;
    std::vector<std::function<void(int)>> watched;
    bool succeed = true;
};

// All doubles at once for a test's scope: boxes, clock, keys, screen, wait
// cursor, clipboard and program start.
class CServiceDoubles
{
public:
    CServiceDoubles();
    ~CServiceDoubles();
    CServiceDoubles(const CServiceDoubles&) = delete;
    CServiceDoubles& operator=(const CServiceDoubles&) = delete;

    std::shared_ptr<CScriptedMessageBoxes> boxes = std::make_shared<CScriptedMessageBoxes>();
    std::shared_ptr<CManualClock> clock = std::make_shared<CManualClock>();
    std::shared_ptr<CScriptedKeyState> keys = std::make_shared<CScriptedKeyState>();
    std::shared_ptr<CFixedScreen> screen = std::make_shared<CFixedScreen>();
    std::shared_ptr<CCountingWaitCursor> waitCursor = std::make_shared<CCountingWaitCursor>();
    std::shared_ptr<CMemoryClipboard> clipboard = std::make_shared<CMemoryClipboard>();
    std::shared_ptr<CRecordingProgramStarter> starter = std::make_shared<CRecordingProgramStarter>();

private:
    std::shared_ptr<IMessageBoxService> m_boxes;
    std::shared_ptr<IClockService> m_clock;
    std::shared_ptr<IKeyStateService> m_keys;
    std::shared_ptr<IScreenService> m_screen;
    std::shared_ptr<IWaitCursorService> m_wait;
    std::shared_ptr<IClipboardService> m_clipboard;
    std::shared_ptr<IProgramStarter> m_starter;
};

} // namespace oz::test
