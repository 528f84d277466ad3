#include "simulator/cabinet/SimCabinet.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace simcabinet {

namespace {

constexpr uint8_t kReply = 0xFE;

bool IsVersion(const SFirmware& f, int major, int minor) { return f.major == major && f.minor == minor; }

} // namespace

CSimCabinet::CSimCabinet(SFirmware fw, uint8_t boardId) : firmware(fw)
{
    const bool wide = fw.major >= 4;
    // Mechanical travel of the three axes, in the controller's motor units.
    travel = wide ? std::array<int, 6>{100, 2100, 60, 1860, 200, 3800} : std::array<int, 6>{0, 100, 0, 100, 0, 200};
    calibration = travel;
    positions = {travel[0], travel[2], travel[4]};
    trayFocus = wide ? std::array<int, 7>{1000, 1100, 1200, 1300, 1400, 1500, 1600}
                     : std::array<int, 7>{100, 110, 120, 130, 140, 150, 160};

    status[2] = fw.major >= 4 ? 0x87 : 2; // motorised lens, ready
    status[3] = 2;                         // six-slot wheel
    status[4] = 6;                         // lighting board (firmware 3 and 4)
    status[5] = 10;                        // connections counted so far
    status[6] = boardId;
    status[9] = 16;                        // table kind code
    status[11] = 6;                        // lighting board (firmware 5, 2.81, 2.71e)

    registers[6] = 0x05; // epi module kind 1, light table code 1
    registers[8] = 2 << 3;
    registers[9] = 50;
    oldLighting[3] = 1;
    oldLighting[8] = 1;
    SyncRegisters();
}

bool CSimCabinet::UsesRegisterForm() const
{
    return firmware.major >= 4 || IsVersion(firmware, 2, 80) || IsVersion(firmware, 2, 81);
}

bool CSimCabinet::HasAsyncFrames() const
{
    return !IsVersion(firmware, 3, 0) || firmware.letter >= 'i';
}

bool CSimCabinet::HasNewAsyncFormat() const
{
    return !IsVersion(firmware, 3, 0) || firmware.letter >= 'n';
}

bool CSimCabinet::HasDoorReports() const
{
    return !IsVersion(firmware, 3, 0) || firmware.letter >= 'm';
}

bool CSimCabinet::HighByteFirst() const
{
    return !(firmware.major >= 5 || (IsVersion(firmware, 2, 81) && firmware.letter == 'h'));
}

void CSimCabinet::PutWord(uint8_t* at, int value) const
{
    const auto v = static_cast<uint16_t>(value);
    const auto hi = static_cast<uint8_t>(v >> 8), lo = static_cast<uint8_t>(v & 0xFF);
    at[0] = HighByteFirst() ? hi : lo;
    at[1] = HighByteFirst() ? lo : hi;
}

int CSimCabinet::GetWord(const uint8_t* at) const
{
    return HighByteFirst() ? (at[0] << 8 | at[1]) : (at[1] << 8 | at[0]);
}

int CSimCabinet::ClampTravel(int axis, int v) const
{
    return std::clamp(v, travel[2 * axis], travel[2 * axis + 1]);
}

int CSimCabinet::PercentToUnits(int axis, int percent) const
{
    const int lo = calibration[2 * axis], hi = calibration[2 * axis + 1];
    return lo + (hi - lo) * std::clamp(percent, 0, 100) / 100;
}

int CSimCabinet::UnitsToPercent(int axis, int units) const
{
    const int lo = calibration[2 * axis], hi = calibration[2 * axis + 1];
    return hi > lo ? (units - lo) * 100 / (hi - lo) : 0;
}

std::string CSimCabinet::ApertureStop() const
{
    struct SStop {
        int percent;
        const char* text;
    };
    static constexpr SStop kStops[] = {{0, "0.95"}, {14, "1.4"}, {43, "2"},  {54, "2.8"}, {69, "4"},
                                       {79, "5.6"}, {86, "8"},   {93, "11"}, {100, "16"}};
    const int lo = calibration[0], hi = calibration[1];
    const double percent = hi > lo ? (positions[0] - lo) * 100.0 / (hi - lo) : 0.0;
    const SStop* best = &kStops[0];
    for (const SStop& stop : kStops)
        if (std::abs(stop.percent - percent) < std::abs(best->percent - percent))
            best = &stop;
    return best->text;
}

void CSimCabinet::SyncRegisters()
{
    registers[2] = static_cast<uint8_t>(doorOpen ? registers[2] & ~0x80 : registers[2] | 0x80);
    registers[7] = static_cast<uint8_t>(registers[7] & ~0x1E);
    if (trayPosition >= 1 && trayPosition <= 4)
        registers[7] = static_cast<uint8_t>(registers[7] | (1 << trayPosition));
    PutWord(&registers[24], positions[0]);
    oldLighting[18] = doorOpen ? 0 : 1;
}

void CSimCabinet::Queue(uint64_t at, std::vector<uint8_t> bytes)
{
    // Frames leave the board in the order they were made.
    if (!m_out.empty())
        at = std::max(at, m_out.back().at);
    m_out.push_back({at, std::move(bytes)});
}

std::vector<uint8_t> CSimCabinet::Reply(size_t length, uint8_t command)
{
    std::vector<uint8_t> r(length, 0);
    r[0] = kReply;
    r[1] = command;
    if (wrongCommandReplies > 0) {
        --wrongCommandReplies;
        r[1] = static_cast<uint8_t>(command + 1);
    }
    return r;
}

size_t CSimCabinet::LengthOf(uint8_t group, uint8_t command) const
{
    const bool wide = firmware.major >= 4;
    auto in = [command](std::initializer_list<int> list) {
        return std::find(list.begin(), list.end(), command) != list.end();
    };
    switch (group) {
    case 1: return in({1, 2, 11, 12}) ? 32 : 0;
    case 2:
        if (command == 3)
            return 8;
        if (wide)
            return in({1, 2, 10, 11, 12, 13, 14, 16, 17, 42}) ? 16 : 0;
        return in({1, 2, 4, 5, 10, 11, 12, 13, 14, 17}) ? 8 : 0;
    case 5: return !wide && in({1, 2, 3, 4, 5, 10, 11, 12, 13, 14}) ? 8 : 0;
    case 3: return in({1, 2, 3, 4}) ? 8 : 0;
    case 6: return !UsesRegisterForm() && in({1, 2}) ? 32 : 0;
    case 100: return UsesRegisterForm() && in({1, 2}) ? 32 : 0;
    case 101:
        if (!(wide || (firmware.major == 2 && (firmware.minor > 81 || (firmware.minor == 81 && firmware.letter >= 'f')))))
            return 0;
        return in({1, 2, 3}) ? 40 : 0;
    case 99: return in({1, 2}) ? 8 : 0;
    default: return 0;
    }
}

void CSimCabinet::Receive(const uint8_t* frame, size_t length, uint64_t now)
{
    Advance(now);
    std::vector<uint8_t> f(frame, frame + length);
    if (requests.size() >= kRequestHistory) // a long-running program keeps only the recent ones
        requests.erase(requests.begin(), requests.begin() + static_cast<std::ptrdiff_t>(kRequestHistory / 2));
    requests.push_back(f);
    if (length < 2)
        return;
    const bool noWait = f[0] >= 128;
    const auto group = static_cast<uint8_t>(noWait ? f[0] - 128 : f[0]);
    if (unplugOnGroup == group && (unplugOnCommand < 0 || unplugOnCommand == f[1])) {
        plugged = false;
        return;
    }
    if (mute || LengthOf(group, f[1]) != length)
        return; // an unknown or malformed frame gets no answer
    Handle(f, group, noWait, now);
    if (UsesRegisterForm()) {
        const auto bit = [this](int byte, int b) { return (registers[size_t(byte)] >> b & 1) != 0; };
        m_whiteLight = bit(3, 4) || bit(3, 5);
    }
}

void CSimCabinet::StartMove(Move m, uint64_t now)
{
    // A new move takes over from the one under way, which stops where it is.
    if (m_move.active)
        FinishMove(now);
    m.from = positions;
    if (!m.lens)
        m.to = positions;
    m.active = true;
    m.start = now;
    m_move = m;
}

void CSimCabinet::FinishMove(uint64_t at)
{
    Move m = m_move;
    m_move.active = false;
    const uint64_t span = m.end > m.start ? m.end - m.start : 1;
    const uint64_t done = std::min<uint64_t>(at - m.start, span);
    if (m.lens)
        for (int a = 0; a < 3; ++a)
            positions[a] = m.from[a] + static_cast<int>((m.to[a] - m.from[a]) * static_cast<int64_t>(done) / static_cast<int64_t>(span));
    if (m.wheel && !m.interrupted)
        filterSlot = m.slotTo;
    if (m.wheel || m.command == 42)
        registers[5] = static_cast<uint8_t>(registers[5] | 0x02);
    const bool door = m.interrupted && HasDoorReports();

    std::vector<uint8_t> out;
    if (m.noWait) {
        if (!HasAsyncFrames())
            return;
        if (!HasNewAsyncFormat()) {
            out = {kReply, m.command};
        } else if (m.command == 42) {
            out.assign(16, 0);
        } else {
            out.assign(8, 0);
            out[2] = door ? 255 : 0;
        }
        out[0] = kReply;
        out[1] = m.command;
    } else {
        out = Reply(m.length, m.command);
    }
    if (m.command == 42 && out.size() == 16) {
        for (int a = 0; a < 3; ++a)
            PutWord(&out[2 + 2 * a], positions[a]);
        out[8] = m.interrupted ? 255 : filterSlot;
        out[9] = m.interrupted ? 0 : 1;
    } else if (m.group == 3 && !m.noWait) {
        out[2] = door ? 255 : filterSlot;
    } else if (m.command == 10 && !m.noWait) {
        calibration = travel;
        for (int i = 0; i < 6; ++i) {
            if (out.size() == 16)
                PutWord(&out[2 + 2 * i], calibration[i]);
            else
                out[2 + i] = static_cast<uint8_t>(calibration[i]);
        }
    }
    Queue(at, std::move(out));
}

void CSimCabinet::Advance(uint64_t now)
{
    if (doorOpensAt <= now) {
        const uint64_t t = doorOpensAt;
        doorOpensAt = UINT64_MAX;
        if (m_move.active && m_move.wheel && t < m_move.end) {
            m_move.interrupted = true;
            FinishMove(t);
        }
        doorOpen = true;
    }
    if (m_move.active && now >= m_move.end)
        FinishMove(m_move.end);
    for (int a = 0; a < 3; ++a) {
        Run& r = m_run[a];
        if (r.mode == 0)
            continue;
        const auto moved = static_cast<int>(static_cast<int64_t>(now - r.since) * motorUnitsPerSecond / 1000);
        positions[a] = ClampTravel(a, positions[a] + (r.mode == 2 ? moved : -moved));
        r.since = now;
    }
    SyncRegisters();
}

size_t CSimCabinet::Ready(uint64_t now)
{
    Advance(now);
    size_t n = 0;
    for (const auto& o : m_out)
        if (o.at <= now)
            n += o.bytes.size();
    return n;
}

uint64_t CSimCabinet::ReadyAt(size_t count)
{
    size_t n = 0;
    for (const auto& o : m_out) {
        n += o.bytes.size();
        if (n >= count)
            return o.at;
    }
    if (m_move.active) {
        uint64_t at = m_move.end;
        if (m_move.wheel && doorOpensAt < at)
            at = doorOpensAt;
        if (!m_move.noWait)
            n += m_move.length;
        else if (HasAsyncFrames())
            n += !HasNewAsyncFormat() ? 2 : (m_move.command == 42 ? 16 : 8);
        if (n >= count)
            return at;
    }
    return UINT64_MAX;
}

size_t CSimCabinet::Take(uint8_t* out, size_t count, uint64_t now)
{
    Advance(now);
    size_t n = 0;
    while (n < count && !m_out.empty() && m_out.front().at <= now) {
        auto& bytes = m_out.front().bytes;
        const size_t k = std::min(count - n, bytes.size());
        std::memcpy(out + n, bytes.data(), k);
        n += k;
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(k));
        if (bytes.empty())
            m_out.pop_front();
    }
    return n;
}

void CSimCabinet::FlushReady(uint64_t now)
{
    Advance(now);
    while (!m_out.empty() && m_out.front().at <= now)
        m_out.pop_front();
}

bool CSimCabinet::Handle(const std::vector<uint8_t>& f, uint8_t group, bool noWait, uint64_t now)
{
    const uint8_t cmd = f[1];
    const size_t len = f.size();
    const bool wide = len == 16;
    const uint64_t latency = now + len; // about a millisecond per byte at 9600 baud
    auto reply = [&](std::vector<uint8_t> r) { Queue(latency, std::move(r)); };

    if (group == 1) {
        auto r = Reply(32, cmd);
        switch (cmd) {
        case 1:
            std::memcpy(&r[2], identity.data(), std::min<size_t>(identity.size(), 20));
            r[22] = 'V';
            r[23] = static_cast<uint8_t>('0' + firmware.major % 10);
            break;
        case 2:
            r[2] = firmware.major;
            r[3] = firmware.minor;
            r[4] = static_cast<uint8_t>(firmware.letter);
            break;
        case 11: std::copy(status.begin() + 2, status.end(), r.begin() + 2); break;
        case 12:
            std::copy(f.begin() + 2, f.end(), status.begin() + 2);
            std::copy(status.begin() + 2, status.end(), r.begin() + 2);
            break;
        }
        reply(std::move(r));
        return true;
    }

    if (group == 2 || group == 5) {
        const int axis = std::min<int>(f[2], 2);
        Move m;
        m.group = group;
        m.command = cmd;
        m.length = len;
        m.noWait = noWait;
        m.from = positions;
        m.to = positions;
        auto moveTime = [&](const std::array<int, 3>& to) {
            int far = 0;
            for (int a = 0; a < 3; ++a)
                far = std::max(far, std::abs(to[a] - positions[a]));
            return static_cast<uint64_t>(far) * 1000 / static_cast<uint64_t>(std::max(1, motorUnitsPerSecond)) + 20;
        };
        switch (cmd) {
        case 1: { // run or stop
            m_run[axis].mode = f[3] > 2 ? 0 : f[3];
            m_run[axis].since = now;
            reply(Reply(len, cmd));
            return true;
        }
        case 2: { // step
            const int step = wide ? std::max<int>(1, f[4] / 5) : 1;
            positions[axis] = ClampTravel(axis, positions[axis] + (f[3] == 2 ? step : -step));
            reply(Reply(len, cmd));
            return true;
        }
        case 17:
            if (!wide) { // run the focus motor at a speed (8-byte generation)
                m_run[2].mode = f[3] > 2 ? 0 : f[3];
                m_run[2].since = now;
                reply(Reply(len, cmd));
                return true;
            }
            for (int i = 0; i < 7; ++i)
                trayFocus[i] = GetWord(&f[2 + 2 * i]);
            reply(Reply(len, cmd));
            return true;
        case 16: {
            auto r = Reply(len, cmd);
            for (int i = 0; i < 7; ++i)
                PutWord(&r[2 + 2 * i], trayFocus[i]);
            reply(std::move(r));
            return true;
        }
        case 3: // move an axis to a preset (percent of its calibrated travel)
            m.lens = true;
            m.to[axis] = PercentToUnits(axis, f[3]);
            break;
        case 5: {
            auto r = Reply(len, cmd);
            r[2] = static_cast<uint8_t>(std::clamp(UnitsToPercent(0, positions[0]), 0, 255));
            reply(std::move(r));
            return true;
        }
        case 10: // lens reset: every axis goes to its low end
            m.lens = true;
            m.to = {travel[0], travel[2], travel[4]};
            StartMove(m, now);
            m_move.end = now + static_cast<uint64_t>(lensResetMs);
            return true;
        case 11: {
            auto r = Reply(len, cmd);
            for (int i = 0; i < 6; ++i) {
                if (wide)
                    PutWord(&r[2 + 2 * i], calibration[i]);
                else
                    r[2 + i] = static_cast<uint8_t>(calibration[i]);
            }
            reply(std::move(r));
            return true;
        }
        case 12: {
            auto r = Reply(len, cmd);
            for (int a = 0; a < 3; ++a) {
                if (wide)
                    PutWord(&r[2 + 2 * a], positions[a]);
                else
                    r[2 + a] = static_cast<uint8_t>(std::clamp(positions[a], 0, 255));
            }
            reply(std::move(r));
            return true;
        }
        case 13:
            m.lens = true;
            m.to[axis] = ClampTravel(axis, wide ? GetWord(&f[4]) : f[3]);
            break;
        case 14:
            m.lens = true;
            for (int a = 0; a < 3; ++a) {
                const int v = wide ? GetWord(&f[2 + 2 * a]) : f[2 + a];
                if (v != (wide ? 0xFFFF : 0xFF)) // all ones: leave the axis
                    m.to[a] = ClampTravel(a, v);
            }
            m.noWait = false; // this command always answers
            break;
        case 42: {
            m.lens = true;
            for (int a = 0; a < 3; ++a)
                m.to[a] = ClampTravel(a, GetWord(&f[2 + 2 * a]));
            m.wheel = true;
            m.slotFrom = filterSlot;
            m.slotTo = f[8];
            wheelHold = f[9] != 0;
            const uint64_t wheelMs = static_cast<uint64_t>(std::abs(m.slotTo - m.slotFrom) * filterMsPerSlot);
            StartMove(m, now);
            m_move.end = now + std::max(moveTime(m.to), wheelMs + 20);
            return true;
        }
        default:
            reply(Reply(len, cmd));
            return true;
        }
        StartMove(m, now);
        m_move.end = now + moveTime(m.to);
        return true;
    }

    if (group == 3) {
        switch (cmd) {
        case 1: {
            Move m;
            m.group = 3;
            m.command = 1;
            m.length = len;
            m.noWait = noWait;
            m.from = m.to = positions;
            m.wheel = true;
            m.slotFrom = filterSlot;
            m.slotTo = std::max<uint8_t>(1, f[2]);
            wheelHold = f[3] != 0;
            StartMove(m, now);
            m_move.end = now + static_cast<uint64_t>(std::abs(m.slotTo - m.slotFrom) * filterMsPerSlot) + 20;
            return true;
        }
        case 2: {
            auto r = Reply(len, cmd);
            r[2] = firmware.major == 4 ? filterSlot : static_cast<uint8_t>(filterSlot - 1);
            reply(std::move(r));
            return true;
        }
        case 3: wheelHold = false; [[fallthrough]];
        default: reply(Reply(len, cmd)); return true;
        }
    }

    if (group == 6) {
        auto r = Reply(32, cmd);
        if (cmd == 1) {
            for (size_t i = 2; i < 32; ++i)
                if (i != 10 && i != 17 && i != 18)
                    oldLighting[i] = f[i];
        }
        SyncRegisters();
        std::copy(oldLighting.begin() + 2, oldLighting.end(), r.begin() + 2);
        reply(std::move(r));
        return true;
    }

    if (group == 100) {
        if (cmd == 1) {
            for (size_t i : {2u, 3u, 4u, 5u, 9u, 16u}) {
                uint8_t keep = 0;
                if (i == 2)
                    keep = 0x80; // the door bit is the board's own
                else if (i == 3)
                    keep = 0x08;
                registers[i] = static_cast<uint8_t>((registers[i] & keep) | (f[i] & ~keep));
            }
        }
        SyncRegisters();
        auto r = Reply(32, cmd);
        std::copy(registers.begin() + 2, registers.end(), r.begin() + 2);
        reply(std::move(r));
        return true;
    }

    if (group == 101) {
        const uint8_t page = f[2];
        if (page > 120)
            return false;
        auto r = Reply(40, cmd);
        std::copy(f.begin() + 2, f.begin() + 8, r.begin() + 2);
        if (cmd == 1 || cmd == 3)
            std::copy(f.begin() + 8, f.end(), pages[page].begin());
        std::copy(pages[page].begin(), pages[page].end(), r.begin() + 8);
        if (cmd == 1 && echoMismatches > 0) {
            --echoMismatches;
            r[8] ^= 0x5A;
        }
        reply(std::move(r));
        return true;
    }

    if (group == 99) {
        auto r = Reply(8, cmd);
        if (cmd == 2)
            r[2] = extensionByte;
        reply(std::move(r));
        return true;
    }
    return false;
}

} // namespace simcabinet
