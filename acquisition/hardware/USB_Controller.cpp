// Transport, identity and discovery of the cabinet's USB controller.
#include "acquisition/hardware/USB_Controller.h"

#include "acquisition/hardware/ControllerHost.h"
#include "platform/usbbridge/ReplyWait.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <optional>
#include <vector>

using namespace usbbridge;

namespace {

constexpr uint8_t kReplyMarker = 0xFE;
const char kIdentityText[] = "KD_USB_CONTROLER    "; // 20 characters

} // namespace

const std::array<CUSB_Controller::SCommand, 48> CUSB_Controller::kCommands = {{
    {1, 1, 32, 32},   {1, 2, 32, 32},   {1, 11, 32, 32},  {1, 12, 32, 32},  {2, 1, 8, 8},     {2, 2, 8, 8},
    {2, 3, 8, 8},     {2, 4, 8, 8},     {2, 5, 8, 8},     {2, 10, 8, 8},    {2, 11, 8, 8},    {2, 12, 8, 8},
    {2, 13, 8, 8},    {2, 14, 8, 8},    {2, 17, 8, 8},    {5, 1, 8, 8},     {5, 2, 8, 8},     {5, 3, 8, 8},
    {5, 4, 8, 8},     {5, 5, 8, 8},     {5, 10, 8, 8},    {5, 11, 8, 8},    {5, 12, 8, 8},    {5, 13, 8, 8},
    {5, 14, 8, 8},    {3, 1, 8, 8},     {3, 2, 8, 8},     {3, 3, 8, 8},     {3, 4, 8, 8},     {6, 1, 32, 32},
    {6, 2, 32, 32},   {2, 10, 16, 16},  {2, 11, 16, 16},  {2, 1, 16, 16},   {2, 2, 16, 16},   {2, 12, 16, 16},
    {2, 14, 16, 16},  {2, 13, 16, 16},  {2, 16, 16, 16},  {2, 17, 16, 16},  {100, 2, 32, 32}, {100, 1, 32, 32},
    {101, 2, 40, 40}, {101, 3, 40, 40}, {101, 1, 40, 40}, {2, 42, 16, 16},  {99, 1, 8, 8},    {99, 2, 8, 8},
}};

// ---------------------------------------------------------------- lifecycle

CUSB_Controller::CUSB_Controller(uint8_t boardId, const QString& logFileName)
    : m_bridge(CurrentBridge()), m_logFileName(logFileName), m_boardId(boardId)
{
    m_deviceIndex = kNoDevice;
    m_accepted = 0;
    m_tableKind = 0;
    FindDevice();
    if (m_noReply) {
        // A device took the status request but did not answer: give it a
        // second and search once more.
        Sleep(1000);
        m_handle = nullptr;
        m_deviceIndex = kNoDevice;
        m_boardId = boardId;
        m_accepted = 0;
        FindDevice();
    }
    ResetStateAfterSearch();
}

void CUSB_Controller::ResetStateAfterSearch()
{
    ResetVersion();
    m_noWaitMoves = m_asyncFrames = m_filterRelease = m_doorReports = 0;
    m_newAsyncFormat = m_oldFocusSpeed = m_group5Run = 0;
    m_lensPresent = m_opticsKind = m_lensStatus = 0;
    m_calibration.fill(0);
    for (auto& e : m_lens)
        e = SLensEntry{};
    m_wheelKind = 0;
    m_lightBoardType = 255;
    m_old = SOldLighting{};
    m_registers.fill(0);
    m_pendingNoReply = m_multiMovePending = 0;
    m_motorStopped = 1;
    m_wheelHold = 0;
    m_slotCacheValid = 0;
    m_exitWhiteEpi = 0;
}

void CUSB_Controller::ResetVersion()
{
    m_major = 0;
    m_minor = 0;
    m_letter = 'X';
}

CUSB_Controller::~CUSB_Controller()
{
    if (m_abandoned) {
        Close();
        return;
    }
    const bool exactly281f = IsExactly(2, 81, 'f');
    const bool lightingAccess = m_major > 2 || IsFirmware28x();
    // 1. Leave the white epi light as the board asked.
    if (((m_major == 2 && m_minor >= 80) || m_major >= 4) && !exactly281f) {
        if (SetWhiteLightEpi(m_exitWhiteEpi != 0, true))
            WriteLightingState();
    }
    // 2. Switch the white epi outputs off.
    if (!exactly281f && lightingAccess && HasLightingBoard()) {
        if (Is2xFrom281f() || m_major >= 4) {
            SetRegBit(2, 2, false);
            SetRegBit(3, 6, false);
        } else {
            m_old.whiteEpi = 0;
        }
        WriteLightingState();
    }
    // 3. Let the filter wheel go.
    FilterWheelRelease(nullptr);
    // 4. Old lighting cache and feature flags.
    m_old = SOldLighting{};
    m_old.whiteEpi = m_exitWhiteEpi;
    m_noWaitMoves = m_asyncFrames = m_filterRelease = m_doorReports = 0;
    m_newAsyncFormat = m_oldFocusSpeed = m_group5Run = 0;
    // 5. Lighting power off.
    if (lightingAccess && HasLightingBoard()) {
        if (m_major >= 4)
            SetRegBit(16, 0, false);
        else
            m_old.power = 0;
        WriteLightingState();
    }
    // 6. End the link.
    Close();
    // 7. Tell the user once when the controller went away under a command.
    if (m_lostLink) {
        CControllerHost& host = ControllerHost();
        host.MessageBox(host.LoadText(CControllerHost::kTextUnplugged), host.GetCabinetTitle(0), CControllerHost::kOk);
    }
}

void CUSB_Controller::Sleep(uint32_t ms)
{
    m_bridge->Clock().SleepMs(ms);
}

// ---------------------------------------------------------------- log

void CUSB_Controller::LogFailure(const QString& what)
{
    if (m_logFileName.isEmpty())
        return;
    QFile file(m_logFileName);
    if (file.exists() && file.size() >= kLogLimit) {
        // Keep one older generation beside the log.
        const QString older = m_logFileName + QStringLiteral(".1");
        QFile::remove(older);
        QFile::rename(m_logFileName, older);
    }
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QString line = QStringLiteral("%1 device %2 group %3 command %4: %5 (status 0x%6)\n")
                             .arg(QDateTime::currentDateTime().toString(Qt::ISODate))
                             .arg(m_deviceIndex == kNoDevice ? QStringLiteral("none") : QString::number(m_deviceIndex))
                             .arg(m_lastGroup)
                             .arg(m_lastCommand)
                             .arg(what)
                             .arg(m_lastStatus, 2, 16, QLatin1Char('0'));
    file.write(line.toUtf8());
}

// ---------------------------------------------------------------- transport

bool CUSB_Controller::Open(uint32_t deviceIndex)
{
    if (deviceIndex == kNoDevice)
        return false;
    Close();
    Handle handle = nullptr;
    m_lastStatus = m_bridge->Open(deviceIndex, &handle);
    if (m_lastStatus != kOk || !handle) {
        m_handle = nullptr;
        m_deviceIndex = kNoDevice;
        return false;
    }
    m_handle = handle;
    m_bridge->SetBaudRate(m_handle, 9600);
    m_bridge->GetTimeouts(&m_readTimeout, &m_writeTimeout);
    return true;
}

void CUSB_Controller::Close()
{
    if (m_handle && m_lastStatus == kOk) {
        m_lastStatus = m_bridge->Close(m_handle);
        m_handle = nullptr;
    } else if (m_handle) {
        // The last call failed: the device is gone or unusable; drop the link.
        m_handle = nullptr;
        m_lostLink = 1;
    } else if (m_lastStatus != kOk) {
        m_deviceIndex = kNoDevice;
    }
}

bool CUSB_Controller::SendCommand(uint8_t group, uint8_t command, uint32_t length, uint8_t* frame)
{
    m_lastGroup = group;
    m_lastCommand = command;
    if (m_deviceIndex == kNoDevice)
        FindDevice();
    else
        Close();
    m_lastGroup = group;
    m_lastCommand = command;
    if (!Open(m_deviceIndex) || !m_handle) {
        LogFailure(QStringLiteral("no device to send to"));
        return false;
    }
    std::vector<uint8_t> local;
    if (!frame) {
        local.assign(length, 0);
        frame = local.data();
    }
    frame[0] = group;
    frame[1] = command;
    uint32_t written = 0;
    m_lastStatus = m_bridge->FlushBuffers(m_handle, false, true);
    if (m_lastStatus == kOk)
        m_lastStatus = m_bridge->Write(m_handle, frame, length, &written);
    if (m_lastStatus == kOk && written == length)
        return true;
    LogFailure(QStringLiteral("request not sent, %1 of %2 bytes written").arg(written).arg(length));
    return false;
}

bool CUSB_Controller::ReadReply(uint8_t* buffer, uint32_t length, uint32_t timeoutMs)
{
    if (!m_handle)
        return false;
    const SReplyWait wait = WaitForReply(*m_bridge, m_handle, buffer, length, timeoutMs, m_writeTimeout);
    m_lastStatus = wait.status;
    if (wait.queueFailed) {
        LogFailure(QStringLiteral("receive queue check failed"));
        return false;
    }
    m_readTimeout = timeoutMs;
    if (m_lastStatus == kOk && wait.read == length)
        return true;
    LogFailure(QStringLiteral("no full reply within %1 ms, %2 of %3 bytes read").arg(timeoutMs).arg(wait.read).arg(length));
    return false;
}

bool CUSB_Controller::CheckReply(const uint8_t* reply, uint8_t command)
{
    if (reply[0] == kReplyMarker && reply[1] == command)
        return true;
    LogFailure(QStringLiteral("unexpected reply header %1 %2").arg(reply[0]).arg(reply[1]));
    return false;
}

bool CUSB_Controller::Exchange(uint8_t group, uint8_t command, uint8_t* frame, uint32_t length, uint32_t timeoutMs,
                               bool checkCommand, uint8_t* reply)
{
    std::vector<uint8_t> localFrame;
    if (!frame) {
        localFrame.assign(length, 0);
        frame = localFrame.data();
    }
    std::vector<uint8_t> localReply;
    if (!reply) {
        localReply.assign(length, 0);
        reply = localReply.data();
    }
    bool ok = SendCommand(group, command, length, frame) && ReadReply(reply, length, timeoutMs);
    if (ok && checkCommand)
        ok = CheckReply(reply, command);
    Close();
    return ok;
}

bool CUSB_Controller::PollAsyncStatus()
{
    if (!m_asyncFrames || !m_handle)
        return false;
    uint32_t queued = 0;
    uint32_t queueStatus = 0;
    m_lastStatus = m_bridge->CheckRxQueue(m_handle, &queued, &queueStatus);
    if (m_lastStatus != kOk)
        return true;
    const bool pending = m_pendingNoReply != 0;
    if (!m_newAsyncFormat) {
        if (queued == 1 || (queued >= 3 && queued <= 7))
            return pending;
        if (queued == 2) {
            uint8_t frame[2] = {};
            uint32_t read = 0;
            m_lastStatus = m_bridge->Read(m_handle, frame, 2, &read);
            Close();
            return pending;
        }
        return false;
    }
    if (queued != 0 && queued != 1 && queued != 8 && queued != 16)
        m_multiMovePending = 0;
    switch (queued) {
    case 0: return false;
    case 1: return pending;
    case 8: {
        if (m_multiMovePending) {
            Close(); // the frame stays queued
            return false;
        }
        uint8_t frame[8] = {};
        uint32_t read = 0;
        m_lastStatus = m_bridge->Read(m_handle, frame, 8, &read);
        if (m_lastStatus == kOk && read == 8 && frame[2] == 255) {
            CControllerHost& host = ControllerHost();
            host.MessageBox(host.LoadText(CControllerHost::kTextDoorOpenedDuringFilterMove), host.GetCabinetTitle(0),
                            CControllerHost::kOk);
        }
        m_pendingNoReply = 0;
        Close();
        return false;
    }
    case 16: {
        if (!m_multiMovePending)
            return false;
        uint8_t frame[16] = {};
        uint32_t read = 0;
        m_lastStatus = m_bridge->Read(m_handle, frame, 16, &read);
        m_multiMovePending = 0;
        return m_pendingNoReply != 0;
    }
    default: return queued >= 2 && queued <= 7 ? pending : false;
    }
}

bool CUSB_Controller::WaitAsyncStatus()
{
    for (int i = 0; i < 20; ++i) {
        if (!PollAsyncStatus())
            break;
        Sleep(100);
    }
    return PollAsyncStatus();
}

void CUSB_Controller::SplitWord(int value, uint8_t& first, uint8_t& second) const
{
    const auto v = static_cast<uint16_t>(value);
    const auto high = static_cast<uint8_t>(v >> 8);
    const auto low = static_cast<uint8_t>(v & 0xFF);
    const bool lowFirst = m_major >= 5 || IsExactly(2, 81, 'h');
    first = lowFirst ? low : high;
    second = lowFirst ? high : low;
}

int CUSB_Controller::JoinWord(uint8_t first, uint8_t second) const
{
    const bool lowFirst = m_major >= 5 || IsExactly(2, 81, 'h');
    return lowFirst ? (second << 8 | first) : (first << 8 | second);
}

// ---------------------------------------------------------------- version tests

bool CUSB_Controller::IsExactly(int major, int minor, char letter) const
{
    return m_major == major && m_minor == minor && m_letter == letter;
}

bool CUSB_Controller::Is2xFrom281f() const
{
    return m_major == 2 && (m_minor > 81 || (m_minor == 81 && m_letter >= 'f'));
}

bool CUSB_Controller::IsLightingCapable() const
{
    return (m_major == 2 && m_minor >= 80) || m_major >= 4;
}

bool CUSB_Controller::IsFirmware28x() const
{
    return m_major == 2 && (m_minor == 80 || m_minor == 81);
}

bool CUSB_Controller::IsLateFirmware() const
{
    return (m_major == 2 && (m_minor > 81 || (m_minor == 81 && m_letter > 'e'))) || m_major >= 5;
}

bool CUSB_Controller::IsFirmware281gPlus() const
{
    return (m_major == 2 && (m_minor > 81 || (m_minor == 81 && m_letter > 'f'))) || m_major >= 5;
}

bool CUSB_Controller::IsFirmware271e() const
{
    return m_major == 2 && m_minor == 71 && m_letter >= 'e';
}

bool CUSB_Controller::IsFirmware510() const
{
    return (m_major == 5 && m_minor >= 10) || m_major >= 6;
}

uint8_t CUSB_Controller::GetLightBoardType() const
{
    if (m_major > 2 || IsFirmware28x() || IsFirmware271e())
        return m_lightBoardType;
    return 255;
}

int CUSB_Controller::GetFilterSlotMax() const
{
    if (!(m_major > 2 || Is2xFrom281f()))
        return 0;
    return m_wheelKind == 1 ? 3 : m_wheelKind == 2 ? 5 : 0;
}

bool CUSB_Controller::IsWheelSlotDirect() const
{
    if (m_major <= 3)
        return true;
    if (m_major == 4)
        return false;
    return m_wheelKind == 1;
}

bool CUSB_Controller::HasFixedLens() const
{
    if (Is2xFrom281f() || m_major >= 5)
        return m_lensPresent && m_opticsKind == 0 && m_lensStatus == 2;
    return m_lensPresent && m_opticsKind == 9;
}

uint8_t CUSB_Controller::GetOptionFlag() const
{
    if ((m_major == 2 && m_minor == 81) || IsFirmware271e() || m_major >= 5)
        return m_option;
    return 0;
}

// ---------------------------------------------------------------- identity, version, status

bool CUSB_Controller::Identify()
{
    uint8_t reply[32] = {};
    if (!Exchange(1, 1, nullptr, 32, 1000, true, reply))
        return false;
    if (std::memcmp(reply + 2, kIdentityText, 20) == 0)
        return true;
    LogFailure(QStringLiteral("the device is not a cabinet controller"));
    return false;
}

bool CUSB_Controller::ReadVersion()
{
    uint8_t reply[32] = {};
    if (!Exchange(1, 2, nullptr, 32, 1000, true, reply))
        return false;
    m_major = reply[2];
    m_minor = reply[3];
    m_letter = static_cast<char>(reply[4]);

    if (m_major == 3 && m_minor == 0) {
        m_noWaitMoves = m_letter >= 'h';
        m_asyncFrames = m_letter >= 'i';
        m_filterRelease = m_letter >= 'j';
        m_doorReports = m_letter >= 'm';
        m_newAsyncFormat = m_letter >= 'n';
    } else {
        m_noWaitMoves = m_asyncFrames = m_filterRelease = m_doorReports = m_newAsyncFormat = 1;
    }
    m_oldFocusSpeed = (m_major == 2 && m_minor > 61) || (m_major == 3 && m_minor > 1);
    m_group5Run = m_major >= 4 || (m_major == 3 && m_minor >= 20);

    if (m_major >= 4) {
        m_wheelHold = 1;
        FilterWheelRelease(nullptr);
    }
    return true;
}

QString CUSB_Controller::GetVersionText() const
{
    return QStringLiteral("%1.%2%3").arg(m_major).arg(m_minor).arg(QChar::fromLatin1(m_letter));
}

bool CUSB_Controller::ReadStatus()
{
    uint8_t r[32] = {};
    const bool result = SendCommand(1, 11, 32, nullptr) && ReadReply(r, 32, 1000);
    bool readExtension = false;
    if (result && CheckReply(r, 11)) {
        m_opticsCode6 = 0;
        if (m_major == 2 && m_minor < 60) {
            m_lensPresent = r[2] > 0;
            m_lensStatus = r[2] == 1 ? 1 : 2;
            if (m_lensPresent)
                m_opticsKind = 0;
        } else {
            struct Row {
                uint8_t present, kind, status;
            };
            const uint8_t code = r[2];
            std::optional<Row> row;
            if (m_major < 4) {
                switch (code) {
                case 0: m_lensPresent = 0; break;
                case 1: row = Row{1, 0, 1}; break;
                case 2: row = Row{1, 0, 2}; break;
                case 3: row = Row{1, 1, 1}; break;
                case 4: row = Row{1, 1, 2}; break;
                case 5: row = Row{1, 2, 2}; break;
                case 6: row = Row{1, 2, 2}; m_opticsCode6 = 1; break;
                case 7: row = Row{1, 3, 2}; break;
                case 8: row = Row{1, 4, 2}; break;
                default: break;
                }
            } else {
                if (code == 0x87)
                    row = Row{1, static_cast<uint8_t>(m_major == 4 ? 3 : 7), 2};
                else if (code == 0x88)
                    row = Row{1, 4, 2};
                else if (code == 0x89)
                    row = Row{1, 9, 2};
                else if (m_major >= 5 && (code == 2 || code == 5))
                    row = Row{1, 0, 2};
            }
            if (row) {
                m_lensPresent = row->present;
                m_opticsKind = row->kind;
                m_lensStatus = row->status;
            }
            m_wheelKind = r[3];
            if (m_major >= 5) {
                m_lightBoardType = r[11];
            } else if (m_major == 3 || m_major == 4) {
                m_lightBoardType = r[4];
            } else if (IsFirmware28x() || IsFirmware271e()) {
                uint8_t type = m_lightBoardType;
                if (m_minor > 80 || IsFirmware271e())
                    type = r[11];
                if (!(type == 0 && m_minor != 80) && type != 6 && type != 7)
                    type = 6;
                m_lightBoardType = type;
            }
            m_option = r[10] == 1;
            m_variant = r[12];
            readExtension = IsFirmware281gPlus();
        }
        m_connectionCounter = r[5];
        m_accepted = r[6] == 0 || r[6] == m_boardId;
    }
    Close();
    if (readExtension)
        ReadExtension();
    if (m_opticsKind == 9)
        m_lens[0].value = -1;
    return result;
}

bool CUSB_Controller::WriteConfiguration(const uint8_t* block32)
{
    uint8_t frame[32];
    std::memcpy(frame, block32, 32);
    return Exchange(1, 12, frame, 32, 1000);
}

bool CUSB_Controller::RawStatusRead(uint8_t block[32])
{
    return Exchange(1, 11, nullptr, 32, 1000, true, block);
}

bool CUSB_Controller::IncrementUseCounter(uint32_t value)
{
    if (PollAsyncStatus())
        return false;
    uint8_t block[32] = {};
    if (!RawStatusRead(block))
        return false;
    block[5] = static_cast<uint8_t>(value > 255 ? 255 : value);
    return WriteConfiguration(block);
}

void CUSB_Controller::ReadExtension()
{
    if (!IsFirmware281gPlus())
        return;
    if (PollAsyncStatus())
        return;
    uint8_t reply[8] = {};
    if (Exchange(99, 2, nullptr, 8, 15000, true, reply))
        m_extension = reply[2];
}

// ---------------------------------------------------------------- discovery

void CUSB_Controller::FindDevice()
{
    m_connectionCounter = 0;
    m_productString.clear();
    uint32_t count = 0;
    m_lastStatus = m_bridge->GetNumDevices(&count);
    if (m_lastStatus != kOk || count == 0)
        return;
    CControllerHost& host = ControllerHost();
    for (uint32_t i = 0; i < count; ++i) {
        char text[kProductStringSize] = {};
        m_lastStatus = m_bridge->GetProductString(i, text, kProductId);
        text[kProductStringSize - 1] = '\0';
        m_productString = QString::fromLatin1(text).toUpper();
        if (host.SwitchControllerPid(m_productString)) {
            std::memset(text, 0, sizeof text);
            m_lastStatus = m_bridge->GetProductString(i, text, kProductId);
            text[kProductStringSize - 1] = '\0';
            m_productString = QString::fromLatin1(text).toUpper();
        }
        if (m_lastStatus != kOk) {
            m_handle = nullptr;
            m_productString.clear();
            continue;
        }
        if (!Open(i))
            continue;
        Close();
        if (!VerifyDevice(i))
            continue;
        ++m_connectionCounter;
        m_deviceIndex = i;
        if (!IncrementUseCounter(m_connectionCounter))
            --m_connectionCounter;
        return;
    }
}

bool CUSB_Controller::VerifyDevice(uint32_t deviceIndex)
{
    m_lastGroup = 1;
    m_lastCommand = 11;
    Open(deviceIndex);
    m_accepted = 0;
    uint8_t frame[32] = {1, 11};
    bool written = false;
    if (m_handle) {
        m_lastStatus = m_bridge->FlushBuffers(m_handle, false, true);
        uint32_t count = 0;
        if (m_lastStatus == kOk)
            m_lastStatus = m_bridge->Write(m_handle, frame, 32, &count);
        written = m_lastStatus == kOk && count == 32;
    }
    m_noReply = 0;
    if (written) {
        uint8_t r[32] = {};
        if (!ReadReply(r, 32, 1000)) {
            m_noReply = 1;
        } else if (r[0] == kReplyMarker && r[1] == 11) {
            if (m_boardId == 255)
                m_boardId = r[6];
            m_accepted = r[6] == 0 || r[6] == m_boardId;
            m_connectionCounter = r[5];
            switch (r[9]) {
            case 16: m_tableKind = 1; break;
            case 32: m_tableKind = 2; break;
            case 64: m_tableKind = 3; break;
            case 128: m_tableKind = 5; break;
            default: m_tableKind = 0; break;
            }
        }
    }
    Close();
    return m_accepted != 0;
}

bool CUSB_Controller::VerifyWithBoardId(uint8_t boardId)
{
    m_boardId = boardId;
    return VerifyDevice(m_deviceIndex);
}

bool CUSB_Controller::IsDevicePresent()
{
    uint32_t count = 0;
    m_lastStatus = m_bridge->GetNumDevices(&count);
    if (m_lastStatus == kOk && count >= 1)
        return true;
    m_deviceIndex = kNoDevice;
    ResetVersion();
    m_handle = nullptr;
    m_accepted = 0;
    return false;
}

bool CUSB_Controller::Connect(bool restoreWhiteEpi)
{
    if (!Identify() || !ReadVersion())
        return false;
    const bool result = ReadStatus();
    if (IsLightingCapable()) {
        ReadLightingState(0);
        if (restoreWhiteEpi)
            ApplyWhiteLightEpi(true, true);
    } else if (m_connectionCounter >= 255) {
        // After 255 connections the lens of a controller that does not manage
        // the lights is recalibrated.
        m_connectionCounter = 0;
        IncrementUseCounter(0);
        ResetLens(true);
    }
    LoadFilterSlotCache();
    if ((m_major > 2 || IsFirmware28x()) && HasLightingBoard()) {
        if (m_major >= 4)
            SetRegBit(16, 0, true);
        else
            m_old.power = 1;
        WriteLightingState();
    }
    return result;
}

bool CUSB_Controller::Reconnect()
{
    m_lostLink = 0;
    if (m_deviceIndex != kNoDevice)
        return false;
    FindDevice();
    Connect(true);
    return m_deviceIndex != kNoDevice;
}
