// Filter wheel, lights, door and tray, and the memory pages of the cabinet's
// USB controller.
#include "acquisition/hardware/USB_Controller.h"

#include "acquisition/hardware/ControllerHost.h"
#include "platform/core/Codepage.h"

#include <cstring>

namespace {

// The second marker begins with the whole of the first, so comparing 13 characters cannot tell
// them apart. They are kept on separate pages, 0 and 10.
const char kFilterMarker[] = "FILTERDEFINED";             // 13 characters
const char kFilterIndexMarker[] = "FILTERDEFINED_INDEX";  // 19 characters

} // namespace

// Changes only the copy in memory. Nothing reaches the controller until WriteRegisterBlock sends
// the whole block.
void CUSB_Controller::SetRegBit(int byte, int bit, bool on)
{
    const auto mask = static_cast<uint8_t>(1u << bit);
    m_registers[byte] = static_cast<uint8_t>(on ? m_registers[byte] | mask : m_registers[byte] & ~mask);
}

// Decides which of two state copies is in use: the register block for firmware 4 and later and
// 2.8x, or the separate fields in m_old for the rest.
bool CUSB_Controller::IsRegisterForm() const
{
    return m_major >= 4 || IsFirmware28x();
}

bool CUSB_Controller::HasLightingAccess() const
{
    return (m_major >= 3 || IsFirmware28x()) && HasLightingBoard();
}

bool CUSB_Controller::DoorOpenFlag() const
{
    // In the register form a set bit means closed, hence the negation. The old form was already
    // converted when ReadLightingState stored it.
    return IsRegisterForm() ? !RegBit(2, 7) : m_old.doorOpen != 0;
}

// Asks the user to close the door, reading the state afresh on each round. Only Cancel gives
// false. Without a prompt there is no check, and a state that cannot be read ends the loop with
// true.
bool CUSB_Controller::DoorPrompt(const QString* prompt)
{
    if (!prompt)
        return true;
    CControllerHost& host = ControllerHost();
    while (ReadLightingState(0) && DoorOpenFlag()) {
        if (host.MessageBox(*prompt, host.GetCabinetTitle(0), CControllerHost::kRetryCancel) == CControllerHost::kIdCancel)
            return false;
    }
    return true;
}

// Translates bits 2 and 3 of register 6 into the table kind: a register value of 0x08 gives code 2
// and so kind 3. Code 0 says nothing by itself and is settled by m_extension.
void CUSB_Controller::RecomputeTableKind()
{
    switch ((m_registers[6] >> 2) & 3) {
    case 1: m_tableKind = 1; break;
    case 2: m_tableKind = 3; break;
    case 3: m_tableKind = 4; break;
    default: m_tableKind = m_extension == 2 ? 6 : m_extension == 3 ? 7 : 0; break;
    }
}

// ---------------------------------------------------------------- filter wheel

bool CUSB_Controller::MoveFilterWheel(int slot, bool noWait, bool hold, const QString* doorPrompt, bool& doorOpened)
{
    doorOpened = false;
    // Firmware before 3 is sent no wheel command, and the call succeeds so that callers need no
    // version test of their own.
    if (m_major < 3)
        return true;
    if (WaitAsyncStatus())
        return false;
    if (!DoorPrompt(doorPrompt))
        return false;
    // Slots count from 0 for callers and from 1 for the controller, so 0 to 6 are valid.
    const int wireSlot = slot + 1;
    if (wireSlot > 7 || wireSlot < 1)
        return false;
    // Controllers without this ability get an ordinary waiting move instead of a refusal.
    if (!m_noWaitMoves)
        noWait = false;
    uint8_t f[8] = {};
    f[2] = static_cast<uint8_t>(wireSlot);
    f[3] = hold ? 1 : 0;
    m_wheelHold = hold ? 1 : 0;
    if (noWait) {
        // Group 131 is group 3 plus 128, the form that is sent without reading a reply. The flag
        // is set only if the frame went out.
        const bool sent = SendCommand(131, 1, 8, f);
        Close();
        if (sent)
            m_pendingNoReply = 1;
        return sent;
    }
    uint8_t r[8] = {};
    const bool ok = Exchange(3, 1, f, 8, 15000, true, r);
    // The reply normally names the slot; 255 there means that the door was opened, on controllers
    // that report it.
    if (ok && m_doorReports && r[2] == 255)
        doorOpened = true;
    if (m_major >= 4) {
        SetRegBit(5, 1, false);
        WriteRegisterBlock();
    }
    return ok;
}

// Ends a hold set by MoveFilterWheel or MultiMotorMove, and does nothing if there is none.
// Controllers without a release command are moved to slot 5 without hold, which clears m_wheelHold
// as well.
bool CUSB_Controller::FilterWheelRelease(const QString* doorPrompt)
{
    if (!m_wheelHold)
        return true;
    if (!m_filterRelease) {
        bool doorOpened = false;
        return MoveFilterWheel(5, false, false, doorPrompt, doorOpened);
    }
    m_wheelHold = 0;
    const bool sent = SendCommand(3, 3, 8, nullptr);
    if (sent) {
        // The reply is still read before closing, but it does not affect the result: success means
        // that the command was sent.
        uint8_t r[8] = {};
        ReadReply(r, 8, 15000); // the answer carries nothing
    }
    Close();
    return sent;
}

// Returns 255 when the position cannot be had, be it old firmware, a busy controller or a failed
// exchange.
int CUSB_Controller::GetFilterPosition()
{
    if (!(m_major >= 3 || Is2xFrom281f()))
        return 255;
    if (PollAsyncStatus())
        return 255;
    uint8_t r[8] = {};
    if (!Exchange(3, 2, nullptr, 8, 15000, true, r))
        return 255;
    // Major version 4 reports the number as it is returned here; the others are one lower, so a
    // reply of 2 becomes 3.
    return m_major == 4 ? r[2] : r[2] + 1;
}

// ---------------------------------------------------------------- lighting state

bool CUSB_Controller::ReadLightingState(int flag)
{
    if (m_deviceIndex == kNoDevice || WaitAsyncStatus())
        return false;
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm())
        return ReadRegisterBlock(flag);
    // While the controller is busy or a motor is running, the last known state is kept and
    // reported as a success.
    if (PollAsyncStatus() || !m_motorStopped)
        return true;
    uint8_t r[32] = {};
    if (!Exchange(6, 2, nullptr, 32, 1000, true, r))
        return false;
    m_old.transOn = r[2] == 1;
    m_old.transSecond = r[3] == 1;
    m_old.transLevel = r[4];
    // Two reply bytes describe one light: byte 5 means on and high, byte 11 means on but not high.
    // With both off, epiHigh keeps its last value.
    if (r[5] == 1) {
        m_old.epiOn = 1;
        m_old.epiHigh = 1;
    } else if (r[11] == 1) {
        m_old.epiOn = 1;
        m_old.epiHigh = 0;
    } else {
        m_old.epiOn = 0;
    }
    m_old.epiA = r[6] == 1;
    m_old.epiB = r[7] == 1;
    m_old.whiteEpi = r[8] == 1;
    m_old.uvEpi = r[9] == 1;
    m_old.lightingFlag = r[10] == 1;
    m_old.auxiliary = r[17] == 1;
    // Here 0 means open, so the stored field has the plain sense that DoorOpenFlag expects.
    m_old.doorOpen = r[18] == 0;
    m_old.power = r[31] == 1;
    return true;
}

bool CUSB_Controller::WriteLightingState()
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm())
        return WriteRegisterBlock(); // a lost controller is not a success
    if (PollAsyncStatus())
        return false;
    uint8_t f[32] = {};
    f[2] = m_old.transOn;
    f[3] = m_old.transSecond;
    f[4] = m_old.transLevel;
    // Splits epiOn and epiHigh into the two bytes that ReadLightingState merged. At most one of
    // bytes 5 and 11 is set.
    f[5] = m_old.epiOn && m_old.epiHigh;
    f[6] = m_old.epiA;
    f[7] = m_old.epiB;
    f[8] = m_old.whiteEpi;
    f[9] = m_old.uvEpi;
    f[11] = m_old.epiOn && !m_old.epiHigh;
    f[31] = m_old.power;
    return Exchange(6, 1, f, 32, 1000);
}

bool CUSB_Controller::ReadRegisterBlock(int flag)
{
    if (PollAsyncStatus() || !IsRegisterForm())
        return false;
    // Request and reply share one buffer, and register 2 carries the flag on the way out. Changes
    // to the copy that have not been written yet are lost by a read, so write them first.
    m_registers[2] = flag != 0;
    const bool ok = Exchange(100, 2, m_registers.data(), 32, 15000, true, m_registers.data());
    RecomputeTableKind();
    return ok;
}

bool CUSB_Controller::WriteRegisterBlock()
{
    if (PollAsyncStatus() || !IsRegisterForm())
        return false;
    // The reply lands in the same buffer, so after a successful write the copy holds what the
    // controller sent back.
    return Exchange(100, 1, m_registers.data(), 32, 15000, true, m_registers.data());
}

// ---------------------------------------------------------------- getters and setters

bool CUSB_Controller::IsDoorOpen(bool& open) const
{
    // Answers from the last state read, without asking the controller. Call ReadLightingState
    // first if the answer has to be current.
    if (!HasLightingAccess())
        return false;
    open = DoorOpenFlag();
    return true;
}

bool CUSB_Controller::GetTransilluminatorState(bool& on, bool& second, int& third)
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm()) {
        RecomputeTableKind();
        on = RegBit(2, 4);
        // Bit 5 is kept inverted: clear means second is true. SetTransilluminator and the old
        // form's transSecond use the same sense.
        second = !RegBit(2, 5);
        if (m_tableKind == 2) {
            third = !RegBit(2, 5);
            second = true;
        }
        return true;
    }
    on = m_old.transOn;
    second = !m_old.transSecond;
    third = m_old.transLevel;
    return true;
}

// Edits the state copy only; ApplyTransilluminator is the call that also sends it.
bool CUSB_Controller::SetTransilluminator(bool on, bool second, int third)
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm()) {
        RecomputeTableKind();
        SetRegBit(2, 4, on);
        SetRegBit(2, 5, m_tableKind == 2 ? third == 0 : !second);
        // On 2.8x and on firmware 5 and later this bit follows the light only while the door is
        // open and is cleared otherwise. Major version 4 follows the light regardless of the door.
        if (IsFirmware28x() || m_major >= 5)
            SetRegBit(4, 5, DoorOpenFlag() ? on : false);
        else if (m_major == 4)
            SetRegBit(4, 5, on);
        return true;
    }
    m_old.transOn = on;
    m_old.transSecond = !second;
    m_old.transLevel = static_cast<uint8_t>(third);
    return true;
}

bool CUSB_Controller::GetEpiLightState(bool& on, bool& a, bool& b, bool& high, int& level) const
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm()) {
        // The light is on if either of two bits is set, and bit 4 alone tells whether it is high.
        // The level exists only in the register form; otherwise the caller's value is left
        // unchanged.
        on = RegBit(3, 4) || RegBit(3, 5);
        high = RegBit(3, 4);
        a = RegBit(2, 0);
        b = RegBit(2, 1);
        level = m_registers[9];
        return true;
    }
    on = m_old.epiOn;
    a = m_old.epiA;
    b = m_old.epiB;
    high = m_old.epiHigh;
    return true;
}

bool CUSB_Controller::SetEpiLight(bool on, bool a, bool b, bool high, int level)
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm()) {
        // At most one of the two bits is set: on with high sets bit 4 and clears bit 5, and off
        // clears both.
        SetRegBit(3, 5, on && !high);
        SetRegBit(3, 4, on && high);
        SetRegBit(2, 0, a);
        SetRegBit(2, 1, b);
        m_registers[9] = static_cast<uint8_t>(level);
        return true;
    }
    m_old.epiOn = on;
    m_old.epiHigh = high;
    m_old.epiA = a;
    m_old.epiB = b;
    return true;
}

bool CUSB_Controller::GetWhiteEpiState(bool& on) const
{
    if (!HasLightingAccess())
        return false;
    on = m_major >= 4 ? RegBit(2, 2) : m_old.whiteEpi != 0;
    return true;
}

bool CUSB_Controller::SetWhiteLightEpi(bool on, bool both)
{
    if (!HasLightingAccess())
        return false;
    if (Is281fOrMajor4()) {
        SetRegBit(2, 2, on);
        // Without both, bit 6 of register 3 keeps its present value, even when the light is
        // switched off.
        if (both)
            SetRegBit(3, 6, on);
        return true;
    }
    m_old.whiteEpi = on;
    return true;
}

bool CUSB_Controller::GetUvEpiState(bool& on)
{
    if (!HasLightingAccess())
        return false;
    if (m_major >= 4) {
        // The array holds bits 1, 0 and 2 in that order, and GetUvEpiSources relies on it. That
        // method returns this stored copy, so call this one first to bring it up to date.
        m_uvSources = {static_cast<uint8_t>(RegBit(3, 1)), static_cast<uint8_t>(RegBit(3, 0)),
                       static_cast<uint8_t>(RegBit(3, 2))};
        on = m_uvSources[0] || m_uvSources[1] || m_uvSources[2];
        return true;
    }
    on = Is2xFrom281f() ? false : m_old.uvEpi != 0;
    return true;
}

bool CUSB_Controller::GetUvEpiSources(bool& a, bool& b, bool& c) const
{
    if (m_major < 4)
        return false;
    // a, b, c are register bits 3.0, 3.2 and 3.1 as last copied by GetUvEpiState.
    a = m_uvSources[1];
    b = m_uvSources[2];
    c = m_uvSources[0];
    return true;
}

bool CUSB_Controller::SetEpiUv(bool on, bool first, bool third, bool second)
{
    if (!HasLightingAccess())
        return false;
    if (m_major == 4) {
        // Only one source may be lit, with first taking precedence over third and third over
        // second. If first and second are both requested, only bit 0 is set.
        if (first)
            second = third = false;
        else if (third)
            second = false;
        SetRegBit(3, 0, on && first);
        SetRegBit(3, 1, on && second);
        SetRegBit(3, 2, on && third);
        return true;
    }
    if (m_major < 4 && !Is2xFrom281f()) {
        m_old.uvEpi = on;
        return true;
    }
    return false;
}

bool CUSB_Controller::GetLightingFlag(bool& on) const
{
    if (!HasLightingAccess())
        return false;
    if (Is281fOrMajor4())
        on = m_major >= 5 ? RegBit(4, 5) : RegBit(4, 4);
    else
        on = m_old.lightingFlag != 0;
    return true;
}

bool CUSB_Controller::GetAuxiliaryFlag(bool& on) const
{
    if (!HasLightingAccess())
        return false;
    on = m_major >= 4 ? RegBit(4, 4) : !m_old.auxiliary;
    return true;
}

bool CUSB_Controller::SetAuxiliary(bool on)
{
    if (!HasLightingAccess())
        return false;
    if (IsRegisterForm()) {
        // Unlike SetTransilluminator and SetEpiLight, this sends the block itself, but only if the
        // register really changed.
        const uint8_t before = m_registers[4];
        SetRegBit(4, 5, IsFirmware510() ? !on : on);
        if (m_registers[4] != before)
            WriteRegisterBlock();
        return true;
    }
    m_old.auxiliary = !on;
    return true;
}

bool CUSB_Controller::SetLightingFlag(bool on)
{
    if (!Is281fOrMajor4())
        return false;
    SetRegBit(4, 4, on);
    if (m_major >= 5)
        SetRegBit(4, 5, !on);
    return true;
}

// Writes the block at once, so no separate call to WriteLightingState is needed. The three flags
// go to bits 6, 5 and 4 in descending order.
bool CUSB_Controller::SetEpiFilterFlags(bool a, bool b, bool c)
{
    if (!HasLightingAccess() || !Is281fOrMajor4())
        return false;
    SetRegBit(5, 6, a);
    SetRegBit(5, 5, b);
    SetRegBit(5, 4, c);
    return WriteRegisterBlock();
}

// Clears the bit that MoveFilterWheel and MultiMotorMove also clear after a waiting move.
bool CUSB_Controller::ClearMoveBit()
{
    if (!HasLightingAccess() || m_major < 4)
        return false;
    SetRegBit(5, 1, false);
    return WriteRegisterBlock();
}

bool CUSB_Controller::GetLightingBit3(bool& on) const
{
    if (!HasLightingAccess() || m_major < 4)
        return false;
    on = RegBit(3, 3);
    return true;
}

bool CUSB_Controller::IsTransilluminatorActive() const
{
    if (!HasLightingAccess())
        return false;
    const bool reg = IsRegisterForm();
    const bool on = reg ? RegBit(2, 4) : m_old.transOn != 0;
    const bool auxiliary = m_major >= 4 ? RegBit(4, 4) : !m_old.auxiliary;
    // With the auxiliary flag set, the light counts as active only while the door is closed;
    // without it the door does not matter.
    return on && (!auxiliary || !DoorOpenFlag());
}

int CUSB_Controller::GetEpiModuleKind() const
{
    if (m_major < 4)
        return 0;
    return (RegBit(6, 0) ? 1 : 0) + (RegBit(6, 1) ? 2 : 0);
}

// Returns the raw two bit code, 0 to 3, from the bits that RecomputeTableKind translates. The
// numbers differ: code 2 here is table kind 3 there.
int CUSB_Controller::GetLightTableCode() const
{
    if (m_major < 4)
        return 0;
    return (RegBit(6, 2) ? 1 : 0) + (RegBit(6, 3) ? 2 : 0);
}

int CUSB_Controller::GetTableCode()
{
    if (m_major < 4 || !ReadRegisterBlock(0))
        return 0;
    // The code is the upper five bits of register 8, so 0x2A gives 5. Since 0 is also the answer
    // on failure, the two cases look alike to the caller.
    return m_registers[8] >> 3;
}

// Sets the copy, then sends it. If the setter refuses, nothing is written.
bool CUSB_Controller::ApplyTransilluminator(bool on, bool second, int third)
{
    return SetTransilluminator(on, second, third) && WriteLightingState();
}

bool CUSB_Controller::ApplyEpiLight(bool on, bool a, bool b, bool high, int level)
{
    return SetEpiLight(on, a, b, high, level) && WriteLightingState();
}

bool CUSB_Controller::ApplyWhiteLightEpi(bool on, bool both)
{
    // On 2.81f the request is accepted without changing or sending anything.
    if (IsExactly(2, 81, 'f'))
        return true;
    return SetWhiteLightEpi(on, both) && WriteLightingState();
}

bool CUSB_Controller::ApplyEpiUv(bool on, bool first, bool third, bool second)
{
    return SetEpiUv(on, first, third, second) && WriteLightingState();
}

bool CUSB_Controller::ApplyAuxiliary(bool on)
{
    return SetAuxiliary(on) && WriteLightingState();
}

// ---------------------------------------------------------------- tray and memory

int CUSB_Controller::GetTrayPosition(bool& refresh, int readFlag)
{
    bool useBits = true;
    if (refresh) {
        useBits = ReadRegisterBlock(readFlag);
        // Cleared through the reference, so a caller that passes the same variable again gets its
        // later answers from the copy without another exchange.
        refresh = false;
    }
    // The lowest set bit wins: 0x0C in register 7 has bits 2 and 3 set and gives tray 2. After a
    // failed read the bits are ignored and the table kind alone decides between 5 and 7.
    if (useBits)
        for (int bit = 1; bit <= 4; ++bit)
            if (RegBit(7, bit))
                return bit;
    return m_tableKind != 0 ? 5 : 7;
}

// Pages run from 0 to 120. The 40 byte buffer has 8 leading bytes, with the page number at index
// 2, followed by the 32 bytes of data. On failure out is not touched.
bool CUSB_Controller::ReadPage(int page, uint8_t out[32])
{
    if (PollAsyncStatus() || !Is281fOrMajor4() || page < 0 || page > 120)
        return false;
    m_page[2] = static_cast<uint8_t>(page);
    if (!Exchange(101, 2, m_page.data(), 40, 15000, true, m_page.data()))
        return false;
    std::memcpy(out, m_page.data() + 8, 32);
    return true;
}

bool CUSB_Controller::WritePage(int page, const uint8_t data[32], bool verify)
{
    if (PollAsyncStatus() || page < 0 || page > 120 || !Is281fOrMajor4())
        return false;
    const SCommand& c = kCommands[verify ? 44 : 43];
    m_page[2] = static_cast<uint8_t>(page);
    std::memcpy(m_page.data() + 8, data, 32);
    bool ok = SendCommand(c.group, c.command, c.requestLength, m_page.data());
    if (ok) {
        // The buffer still holds the data just sent, so the comparison below could pass without
        // anything having been read back. Overwriting it first makes sure that a match comes from
        // the reply.
        if (verify)
            std::memset(m_page.data() + 8, 0x01, 32);
        ok = ReadReply(m_page.data(), c.replyLength, 15000) && CheckReply(m_page.data(), c.command);
    }
    Close();
    if (ok && verify && std::memcmp(m_page.data() + 8, data, 32) != 0) {
        LogFailure(QStringLiteral("page %1 read back different data").arg(page));
        ok = false;
    }
    return ok;
}

bool CUSB_Controller::WriteFilterTableMarker()
{
    uint8_t data[32] = {};
    std::memcpy(data, kFilterMarker, 13);
    return WritePage(0, data, false);
}

bool CUSB_Controller::IsFilterTableDefined()
{
    uint8_t data[32] = {};
    return ReadPage(0, data) && std::memcmp(data, kFilterMarker, 13) == 0;
}

// Clearing writes a space followed by zeros, which is enough to make the comparison in
// IsFilterIndexDefined fail.
bool CUSB_Controller::WriteFilterIndexMarker(bool set)
{
    uint8_t data[32] = {};
    if (set)
        std::memcpy(data, kFilterIndexMarker, 19);
    else
        data[0] = ' ';
    return WritePage(10, data, false);
}

// Also updates m_indexMarkerPresent, without which GetFilterSlotInfo does not use its cache. A
// page that cannot be read counts as having no marker.
bool CUSB_Controller::IsFilterIndexDefined()
{
    uint8_t data[32] = {};
    m_indexMarkerPresent = ReadPage(10, data) && std::memcmp(data, kFilterIndexMarker, 19) == 0;
    return m_indexMarkerPresent != 0;
}

bool CUSB_Controller::ReadFilterSlot(int page, int& code, QString& name)
{
    uint8_t data[32] = {};
    if (!ReadPage(page, data))
        return false;
    code = data[0];
    const auto* text = reinterpret_cast<const char*>(data + 1);
    // A name may fill all 31 bytes without a terminating zero, so the length search has to be
    // bounded.
    name = FromAnsi(QByteArrayView(text, static_cast<qsizetype>(strnlen(text, 31))));
    return true;
}

bool CUSB_Controller::WriteFilterSlot(int page, int code, const QString& name)
{
    uint8_t data[32] = {};
    data[0] = static_cast<uint8_t>(code);
    // Cut to 31 bytes after conversion, because the page has room for bytes, not characters, after
    // the code in byte 0.
    const QByteArray bytes = ToAnsi(name).left(31);
    std::memcpy(data + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
    return WritePage(page, data, false);
}

// Slots 1 to 6 are kept on pages 11 to 16. A slot whose page cannot be read keeps its default
// entry, and the cache is marked valid all the same.
void CUSB_Controller::LoadFilterSlotCache()
{
    for (auto& e : m_slots)
        e = SSlotEntry{};
    if (Is281fOrMajor4()) {
        for (int slot = 1; slot <= 6; ++slot) {
            uint8_t data[32] = {};
            if (ReadPage(slot + 10, data)) {
                m_slots[slot - 1].number = data[0];
                m_slots[slot - 1].filterId = data[1];
            }
        }
    }
    m_slotCacheValid = 1;
}

bool CUSB_Controller::GetFilterSlotInfo(int slot, int& number, int& filterId)
{
    if (slot < 1 || slot > 6)
        return false;
    // Both conditions are needed: the cache must have been loaded and the index marker must have
    // been found. Otherwise the page is read from the controller.
    if (m_slotCacheValid && m_indexMarkerPresent) {
        number = m_slots[slot - 1].number;
        filterId = m_slots[slot - 1].filterId;
        return true;
    }
    uint8_t data[32] = {};
    if (!ReadPage(slot + 10, data))
        return false;
    number = data[0];
    filterId = data[1];
    return true;
}

bool CUSB_Controller::SetFilterSlotInfo(int slot, int number, int filterId)
{
    if (slot < 1 || slot > 6)
        return false;
    // The cache is updated before the page is written and keeps the new values whatever the write
    // returns.
    m_slots[slot - 1].number = number;
    m_slots[slot - 1].filterId = static_cast<uint8_t>(filterId);
    uint8_t data[32] = {};
    data[0] = static_cast<uint8_t>(number);
    data[1] = static_cast<uint8_t>(filterId);
    return WritePage(slot + 10, data, false);
}

bool CUSB_Controller::FindFilterSlot(int filterId, int& number)
{
    // GetFilterSlotMax counts from 0 while slots here count from 1: a maximum of 4 searches slots
    // 1 to 5, and never more than 6. The first match wins, and slots that cannot be read are
    // passed over.
    const int last = std::min(GetFilterSlotMax() + 1, 6);
    for (int slot = 1; slot <= last; ++slot) {
        int n = 0, id = 0;
        if (GetFilterSlotInfo(slot, n, id) && id == filterId) {
            number = n;
            return true;
        }
    }
    return false;
}

int CUSB_Controller::GetStoredTableType()
{
    uint8_t data[32] = {};
    // 255 stands for no answer, whether the firmware is too old or the page could not be read.
    if (m_major < 4 || !ReadPage(20, data))
        return 255;
    return data[0];
}

bool CUSB_Controller::SetStoredTableType(int value)
{
    if (m_major < 4)
        return true; // nothing kept on older firmware
    uint8_t data[32] = {};
    data[0] = static_cast<uint8_t>(value);
    // Written with verification, so true means that the controller returned the same 32 bytes.
    return WritePage(20, data, true);
}

bool CUSB_Controller::HasPage21Option()
{
    uint8_t data[32] = {};
    // Only the exact value 1 switches the option on; any other content, or a failed read, counts
    // as off.
    return m_major >= 4 && ReadPage(21, data) && data[0] == 1;
}
