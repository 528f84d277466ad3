// The service tool's own controller class: finds the cabinet's USB controller
// behind its bridge, runs the connection sequence once and leaves the camera
// output off again when it is deleted.
//
// Every command is one exchange on the calling thread: the link is opened,
// the request frame written, the reply awaited and checked, the link closed.
// Between exchanges the device is closed. Results are booleans (true =
// success); nothing throws and nothing is shown, except the one message of
// the destructor when the device went away under an exchange.
#pragma once

#include "platform/usbbridge/UsbBridge.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>

namespace wrenfield {

class CUSB_Controller {
public:
    static constexpr uint32_t kNoDevice = 0xFFFF;
    static constexpr uint8_t kReplyMarker = 0xFE;

    struct SCommand {
        uint8_t group, command, requestLength, replyLength;
    };
    // The commands of the service tool's pass.
    static const std::array<SCommand, 9> kCommands;

    // Searches for the controller (and once more after a second when a device
    // took the status request without answering).
    CUSB_Controller(uint8_t deviceNumber, const QString& logFileName);
    ~CUSB_Controller();
    CUSB_Controller(const CUSB_Controller&) = delete;
    CUSB_Controller& operator=(const CUSB_Controller&) = delete;

    // The connection sequence: identification, version, configuration block,
    // then the lens recalibration (firmware below 4) or the camera output
    // (firmware 4 and later). The result of the configuration read, or false
    // when the identification or the version read failed.
    bool Connect();

    // ---- Transport
    void FindDevice();
    bool ProbeDevice(uint32_t index);
    bool Open(uint32_t index);
    void Close();
    bool SendCommand(uint8_t group, uint8_t command, uint32_t length, uint8_t* buffer);
    bool ReadReply(uint8_t* buffer, uint32_t length, uint32_t timeoutMs);

    // ---- Commands
    bool Identify();
    bool ReadVersion();
    bool ReadStatus();
    bool WriteConfiguration(const uint8_t* block32);
    bool WriteConnectionCount(int count);
    bool InitialiseFilter();
    bool ResetLens();
    bool ReadLightingPage();
    bool WriteLightingPage();
    void SetCameraOn(bool on);
    bool HasLightingBoard() const;
    uint8_t SelectLensGroup() const;

    // ---- State, for the owner and tests
    uint32_t GetDeviceIndex() const { return m_deviceIndex; }
    uint8_t GetDeviceNumber() const { return m_deviceNumber; }
    int GetConnectionCount() const { return m_connectionCount; }
    bool GetNoAnswer() const { return m_noAnswer; }
    bool IsUnplugged() const { return m_unplugged; }
    bool IsOpen() const { return m_handle != nullptr; }
    usbbridge::Status GetLastStatus() const { return m_lastStatus; }
    uint8_t GetMajor() const { return m_major; }
    uint8_t GetMinor() const { return m_minor; }
    char GetLetter() const { return m_letter; }
    bool IsOpticsPresent() const { return m_opticsPresent; }
    uint8_t GetOpticsKind() const { return m_opticsKind; }
    uint8_t GetLensMotorKind() const { return m_lensMotorKind; }
    uint8_t GetLightingBoardKind() const { return m_lightingBoardKind; }
    const std::array<uint8_t, 32>& GetLightingPage() const { return m_lightingPage; }
    bool IsLightingPageRead() const { return m_lightingPageRead; }
    const QString& GetLogFileName() const { return m_logFileName; }

private:
    static const SCommand& Lookup(uint8_t group, uint8_t command);
    // Send, read the reply of the command's length and close; `check` tests
    // the acknowledge byte and the echoed command number.
    bool Exchange(uint8_t group, uint8_t command, uint8_t* request, uint8_t* reply, uint32_t timeoutMs,
                  bool check = true);
    static bool IsGoodReply(const uint8_t* reply, uint8_t command);
    void Sleep(uint32_t ms);

    std::shared_ptr<usbbridge::CUsbBridge> m_bridge;

    // Device link
    uint32_t m_deviceIndex = kNoDevice;
    usbbridge::Handle m_handle = nullptr;
    usbbridge::Status m_lastStatus = usbbridge::kOk;
    uint32_t m_readTimeout = 0;
    uint32_t m_writeTimeout = 0;
    bool m_unplugged = false;

    // Selection
    uint8_t m_deviceNumber;
    int m_connectionCount = 0;
    bool m_noAnswer = false;

    // Firmware version
    uint8_t m_major = 0;
    uint8_t m_minor = 0;
    char m_letter = 'X';

    // Optics, decoded from the configuration block
    bool m_opticsPresent = false;
    uint8_t m_opticsKind = 0;
    uint8_t m_lensMotorKind = 1;

    uint8_t m_lightingBoardKind = 255;
    // Request and reply of the lighting-page commands; only sent back once a
    // read of the controller's page has filled it.
    std::array<uint8_t, 32> m_lightingPage{};
    bool m_lightingPageRead = false;

    QString m_logFileName; // this tool passes none: nothing is logged
};

} // namespace wrenfield
