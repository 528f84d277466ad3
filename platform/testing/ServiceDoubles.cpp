#include "platform/testing/ServiceDoubles.h"

#include "platform/gdi/GdiTypes.h"

#include <algorithm>

namespace oz::test {

CScriptedMessageBoxes& CScriptedMessageBoxes::Answer(UINT textId, int answer, int times)
{
    m_rules.push_back({textId, QString(), answer, times});
    return *this;
}

CScriptedMessageBoxes& CScriptedMessageBoxes::AnswerContaining(const QString& part, int answer, int times)
{
    m_rules.push_back({0, part, answer, times});
    return *this;
}

CScriptedMessageBoxes& CScriptedMessageBoxes::Otherwise(int answer)
{
    m_otherwise = answer;
    return *this;
}

int CScriptedMessageBoxes::Show(const CMessageBoxRequest& box)
{
    shown.push_back(box);
    int answer = m_otherwise ? m_otherwise : MessageBoxDefaultAnswer(box.type);
    for (Rule& rule : m_rules) {
        if (rule.times == 0)
            continue;
        if (rule.textId != 0 && rule.textId != box.textId)
            continue;
        if (!rule.textContains.isEmpty() && !box.text.contains(rule.textContains))
            continue;
        if (rule.textId == 0 && rule.textContains.isEmpty())
            continue;
        if (rule.times > 0)
            --rule.times;
        answer = rule.answer;
        break;
    }
    answers.push_back(answer);
    return answer;
}

int CScriptedMessageBoxes::Count(UINT textId) const
{
    return int(std::count_if(shown.begin(), shown.end(), [&](const CMessageBoxRequest& b) { return b.textId == textId; }));
}

void CManualClock::Sleep(uint32_t ms)
{
    m_now += ms;
    slept += ms;
}

bool CManualClock::StartTimer(CMsgWnd& wnd, UINT_PTR id, UINT ms)
{
    if (!wnd.GetSafeHwnd())
        return false;
    ms = std::max<UINT>(ms, CMsgWnd::kMinTimerMs);
    m_timers[{wnd.GetSafeHwnd(), id}] = Timer{ms, m_now + ms};
    return true;
}

bool CManualClock::StopTimer(CMsgWnd& wnd, UINT_PTR id)
{
    return m_timers.erase({wnd.GetSafeHwnd(), id}) != 0;
}

void CManualClock::ForgetWindow(CMsgWnd& wnd)
{
    const HWND h = wnd.GetSafeHwnd();
    for (auto it = m_timers.begin(); it != m_timers.end();)
        it = it->first.first == h ? m_timers.erase(it) : std::next(it);
}

void CManualClock::Advance(uint64_t ms)
{
    const uint64_t end = m_now + ms;
    for (;;) {
        // The earliest due timer up to the end (handlers may start and stop timers).
        auto next = m_timers.end();
        for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
            if (it->second.due <= end && (next == m_timers.end() || it->second.due < next->second.due))
                next = it;
        if (next == m_timers.end())
            break;
        m_now = std::max(m_now, next->second.due);
        next->second.due = m_now + next->second.period;
        const auto [hwnd, id] = next->first;
        if (!IsWindow(hwnd)) {
            m_timers.erase(next);
            continue;
        }
        SendMessage(hwnd, WM_TIMER, id, 0);
    }
    m_now = end;
}

bool CManualClock::IsTimerRunning(HWND hwnd, UINT_PTR id) const
{
    return m_timers.count({hwnd, id}) != 0;
}

int16_t CScriptedKeyState::GetKeyState(int vk)
{
    auto down = m_down.find(vk);
    auto toggled = m_toggled.find(vk);
    const bool d = down != m_down.end() && down->second;
    const bool t = toggled != m_toggled.end() && toggled->second;
    return int16_t((d ? 0x8000 : 0) | (t ? 1 : 0));
}

void CFixedScreen::ScreenRect(RECT& rect) { rect = RECT{0, 0, m_width, m_height}; }
void CFixedScreen::WorkArea(RECT& rect) { rect = RECT{0, 0, m_width, m_height - m_taskBar}; }

bool CMemoryClipboard::SetData(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    m_data = formats;
    return true;
}

QByteArray CMemoryClipboard::GetData(const QString& format)
{
    for (const auto& [name, bytes] : m_data)
        if (name == format)
            return bytes;
    return {};
}

QStringList CMemoryClipboard::Formats()
{
    QStringList names;
    for (const auto& entry : m_data)
        names << entry.first;
    return names;
}

bool CRecordingProgramStarter::Start(const CProgramStart& start, int64_t* pid)
{
    started.push_back(start);
    if (succeed && pid)
        *pid = 4242;
    return succeed;
}

bool CRecordingProgramStarter::StartWatched(const CProgramStart& start, std::function<void(int)> ended, int64_t* pid)
{
    if (!Start(start, pid))
        return false;
    watched.push_back(std::move(ended));
    return true;
}

CServiceDoubles::CServiceDoubles()
    : m_boxes(InstallMessageBoxService(boxes)), m_clock(InstallClockService(clock)),
      m_keys(InstallKeyStateService(keys)), m_screen(InstallScreenService(screen)),
      m_wait(InstallWaitCursorService(waitCursor)), m_clipboard(InstallClipboardService(clipboard)),
      m_starter(InstallProgramStarter(starter))
{
}

CServiceDoubles::~CServiceDoubles()
{
    InstallProgramStarter(m_starter);
    InstallClipboardService(m_clipboard);
    InstallWaitCursorService(m_wait);
    InstallScreenService(m_screen);
    InstallKeyStateService(m_keys);
    InstallClockService(m_clock);
    InstallMessageBoxService(m_boxes);
}

} // namespace oz::test
