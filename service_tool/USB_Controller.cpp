#include "service_tool/USB_Controller.h"

#include "platform/services/Services.h"
#include "platform/usbbridge/ReplyWait.h"

#include <cstdlib>
#include <cstring>

using namespace usbbridge;

namespace wrenfield {

namespace {

const char kIdentityText[] = "KD_USB_CONTROLER    "; // 20 characters
constexpr uint32_t kShortReplyMs = 1000;
constexpr uint32_t kLongReplyMs = 15000;
constexpr uint32_t kLensPauseMs = 30000;
constexpr uint32_t kLensReplyMs = 45000;
constexpr uint32_t kRetryPauseMs = 1000;

} // namespace

const std::array<CUSB_Controller::SCommand, 9> CUSB_Controller::kCommands = {{
    {1, 1, 32, 32},
    {1, 2, 32, 32},
    {1, 11, 32, 32},
    {1, 12, 32, 32},
    {3, 3, 8, 8},
    {2, 10, 8, 8},
    {5, 10, 8, 8},
    {100, 2, 32, 32},
    {100, 1, 32, 32},
}};

// ---------------------------------------------------------------- lifecycle

CUSB_Controller::CUSB_Controller(uint8_t deviceNumber, const QString& logFileName)
    : m_bridge(CurrentBridge()), m_deviceNumber(deviceNumber), m_logFileName(logFileName)
{
    FindDevice();
    if (m_noAnswer) {
        // A device took the status request but did not answer: give it a
        // second and search once more.
        Sleep(kRetryPauseMs);
        m_deviceIndex = kNoDevice;
        m_deviceNumber = deviceNumber;
        FindDevice();
    }
}

CUSB_Controller::~CUSB_Controller()
{
    if (m_major >= 4)
        SetCameraOn(false);
    Close();
    if (m_unplugged)
        AfxMessageBox(QStringLiteral("USB unplugged while using the system"), MB_OK);
}

void CUSB_Controller::Sleep(uint32_t ms)
{
    m_bridge->Clock().SleepMs(ms);
}

const CUSB_Controller::SCommand& CUSB_Controller::Lookup(uint8_t group, uint8_t command)
{
    for (const SCommand& c : kCommands)
        if (c.group == group && c.command == command)
            return c;
    // Every command of this class is in the table; a miss is a programming error.
    std::abort();
}

// ---------------------------------------------------------------- transport

bool CUSB_Controller::Open(uint32_t index)
{
    if (index == kNoDevice)
        return false;
    Close();
    Handle handle = nullptr;
    m_lastStatus = m_bridge->Open(index, &handle);
    if (m_lastStatus != kOk || !handle) {
        m_handle = nullptr;
        return false;
    }
    m_handle = handle;
    m_bridge->SetBaudRate(m_handle, 9600);
    m_bridge->GetTimeouts(&m_readTimeout, &m_writeTimeout);
    return true;
}

void CUSB_Controller::Close()
{
    if (!m_handle)
        return;
    if (m_lastStatus == kOk) {
        m_lastStatus = m_bridge->Close(m_handle);
    } else {
        // The last call failed while the device was open: it is gone or
        // unusable, so the link is dropped without another call.
        m_unplugged = true;
    }
    m_handle = nullptr;
}

bool CUSB_Controller::SendCommand(uint8_t group, uint8_t command, uint32_t length, uint8_t* buffer)
{
    if (m_deviceIndex == kNoDevice)
        FindDevice();
    else
        Close();
    if (!Open(m_deviceIndex) || !m_handle)
        return false;
    std::array<uint8_t, 64> local{};
    if (!buffer) {
        if (length > local.size())
            return false;
        buffer = local.data();
    }
    buffer[0] = group;
    buffer[1] = command;
    uint32_t written = 0;
    m_lastStatus = m_bridge->FlushBuffers(m_handle, false, true);
    if (m_lastStatus == kOk)
        m_lastStatus = m_bridge->Write(m_handle, buffer, length, &written);
    return m_lastStatus == kOk && written == length;
}

bool CUSB_Controller::ReadReply(uint8_t* buffer, uint32_t length, uint32_t timeoutMs)
{
    if (!m_handle)
        return false;
    const SReplyWait wait = WaitForReply(*m_bridge, m_handle, buffer, length, timeoutMs, m_writeTimeout);
    m_lastStatus = wait.status;
    if (wait.queueFailed)
        return false;
    m_readTimeout = timeoutMs;
    return m_lastStatus == kOk && wait.read == length;
}

bool CUSB_Controller::IsGoodReply(const uint8_t* reply, uint8_t command)
{
    return reply[0] == kReplyMarker && reply[1] == command;
}

bool CUSB_Controller::Exchange(uint8_t group, uint8_t command, uint8_t* request, uint8_t* reply, uint32_t timeoutMs,
                               bool check)
{
    const SCommand& c = Lookup(group, command);
    std::array<uint8_t, 32> localReply{};
    if (!reply)
        reply = localReply.data();
    bool ok = SendCommand(group, command, c.requestLength, request) && ReadReply(reply, c.replyLength, timeoutMs);
    if (ok && check)
        ok = IsGoodReply(reply, command);
    Close();
    return ok;
}

// ---------------------------------------------------------------- discovery

void CUSB_Controller::FindDevice()
{
    m_connectionCount = 0;
    uint32_t count = 0;
    m_lastStatus = m_bridge->GetNumDevices(&count);
    if (m_lastStatus != kOk)
        return;
    for (uint32_t i = 0; i < count; ++i) {
        char text[kProductStringSize] = {};
        m_lastStatus = m_bridge->GetProductString(i, text, kSerialNumber);
        if (m_lastStatus != kOk) {
            m_handle = nullptr;
            continue;
        }
        if (!Open(i))
            continue;
        Close();
        if (!ProbeDevice(i))
            continue;
        m_deviceIndex = i;
        ++m_connectionCount;
        if (!WriteConnectionCount(m_connectionCount))
            --m_connectionCount;
        return;
    }
}

bool CUSB_Controller::ProbeDevice(uint32_t index)
{
    Open(index);
    if (!m_handle)
        return false;
    bool match = false;
    uint8_t frame[32] = {1, 11};
    uint32_t written = 0;
    m_lastStatus = m_bridge->FlushBuffers(m_handle, false, true);
    if (m_lastStatus == kOk)
        m_lastStatus = m_bridge->Write(m_handle, frame, sizeof frame, &written);
    m_noAnswer = false;
    if (m_lastStatus == kOk && written == sizeof frame) {
        uint8_t reply[32] = {};
        if (!ReadReply(reply, sizeof reply, kShortReplyMs)) {
            m_noAnswer = true;
        } else if (IsGoodReply(reply, 11)) {
            if (m_deviceNumber == 255)
                m_deviceNumber = reply[6];
            match = reply[6] == 0 || reply[6] == m_deviceNumber;
            m_connectionCount = reply[5];
        }
    }
    Close();
    return match;
}

// ---------------------------------------------------------------- commands

bool CUSB_Controller::WriteConnectionCount(int count)
{
    if (count > 255)
        count = 255;
    uint8_t block[32] = {};
    if (!Exchange(1, 11, nullptr, block, kShortReplyMs))
        return false;
    block[5] = static_cast<uint8_t>(count);
    return WriteConfiguration(block);
}

bool CUSB_Controller::WriteConfiguration(const uint8_t* block32)
{
    uint8_t request[32];
    std::memcpy(request, block32, sizeof request);
    return Exchange(1, 12, request, nullptr, kShortReplyMs);
}

bool CUSB_Controller::Identify()
{
    uint8_t reply[32] = {};
    if (!Exchange(1, 1, nullptr, reply, kShortReplyMs))
        return false;
    return std::memcmp(reply + 2, kIdentityText, 20) == 0;
}

bool CUSB_Controller::ReadVersion()
{
    uint8_t reply[32] = {};
    bool ok = SendCommand(1, 2, 32, nullptr) && ReadReply(reply, 32, kShortReplyMs) && IsGoodReply(reply, 2);
    if (ok) {
        m_major = reply[2];
        m_minor = reply[3];
        m_letter = static_cast<char>(reply[4]);
        if (m_major >= 4)
            InitialiseFilter();
    }
    Close();
    return ok;
}

bool CUSB_Controller::InitialiseFilter()
{
    return Exchange(3, 3, nullptr, nullptr, kLongReplyMs);
}

bool CUSB_Controller::ReadStatus()
{
    uint8_t block[32] = {};
    if (!Exchange(1, 11, nullptr, block, kShortReplyMs))
        return false;
    const uint8_t code = block[2];
    if (m_major < 4) {
        if (m_major == 2 && m_minor < 60) {
            m_opticsPresent = code != 0;
            m_lensMotorKind = code == 1 ? 1 : 2;
            m_opticsKind = 0;
        } else {
            struct SOptics {
                uint8_t kind, motor;
            };
            static constexpr SOptics kCodes[9] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}, {2, 2}, {3, 2}, {4, 2}};
            if (code == 0) {
                m_opticsPresent = false;
            } else if (code <= 8) {
                m_opticsPresent = true;
                m_opticsKind = kCodes[code].kind;
                m_lensMotorKind = kCodes[code].motor;
            }
        }
    }
    if (m_major > 2 || (m_major == 2 && m_minor == 80))
        m_lightingBoardKind = block[4];
    m_connectionCount = block[5];
    return true;
}

bool CUSB_Controller::HasLightingBoard() const
{
    return m_major >= 3 && m_lightingBoardKind != 0 && m_lightingBoardKind != 255;
}

uint8_t CUSB_Controller::SelectLensGroup() const
{
    if (m_major == 2 && m_minor < 60)
        return 2;
    return m_opticsKind == 1 || m_opticsKind == 2 ? 5 : 2;
}

bool CUSB_Controller::ResetLens()
{
    if (m_lensMotorKind != 2)
        return false;
    const uint8_t group = SelectLensGroup();
    uint8_t reply[8] = {};
    bool ok = SendCommand(group, 10, 8, nullptr);
    if (ok) {
        Sleep(kLensPauseMs);
        ok = ReadReply(reply, 8, kLensReplyMs);
    }
    Close();
    return ok;
}

bool CUSB_Controller::ReadLightingPage()
{
    std::array<uint8_t, 32> request = m_lightingPage;
    std::array<uint8_t, 32> reply{};
    if (!Exchange(100, 2, request.data(), reply.data(), kLongReplyMs))
        return false;
    m_lightingPage = reply;
    m_lightingPageRead = true;
    return true;
}

bool CUSB_Controller::WriteLightingPage()
{
    std::array<uint8_t, 32> request = m_lightingPage;
    std::array<uint8_t, 32> reply{};
    if (!Exchange(100, 1, request.data(), reply.data(), kLongReplyMs))
        return false;
    m_lightingPage = reply;
    return true;
}

void CUSB_Controller::SetCameraOn(bool on)
{
    // A page that was never read from the controller is not written back:
    // it would set every lighting output to values nobody chose.
    if (!HasLightingBoard() || !m_lightingPageRead)
        return;
    if (on) {
        m_lightingPage[2] |= 0x04;
        m_lightingPage[3] |= 0x40;
    } else {
        m_lightingPage[2] &= static_cast<uint8_t>(~0x04);
        m_lightingPage[3] &= static_cast<uint8_t>(~0x40);
    }
    WriteLightingPage();
}

// ---------------------------------------------------------------- connection

bool CUSB_Controller::Connect()
{
    if (!Identify())
        return false;
    if (!ReadVersion())
        return false;
    const bool result = ReadStatus();
    if (m_major < 4) {
        if (m_connectionCount > 254) {
            m_connectionCount = 0;
            WriteConnectionCount(0);
            ResetLens();
        }
    } else if (HasLightingBoard()) {
        ReadLightingPage();
        SetCameraOn(true);
    }
    return result;
}

} // namespace wrenfield
