// Feeds arbitrary controller replies to CUSB_Controller: the first byte picks a
// firmware version, the controller is identified as that version, and the rest
// of the input is the byte stream the device sends back to every later command.
// The whole stream is there from the start and nothing more ever comes, so each
// look at the receive queue lets the longest wait for a reply pass at once: a
// short reply fails as it would after the wait, without polling through it.
#include "acquisition/hardware/ControllerHost.h"
#include "acquisition/hardware/USB_Controller.h"
#include "platform/usbbridge/ReplyWait.h"
#include "platform/usbbridge/UsbBridge.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>

namespace {

class CStreamBridge final : public usbbridge::CUsbBridge {
public:
    std::deque<uint8_t> stream;
    usbbridge::CManualClock clock;

    usbbridge::Status GetNumDevices(uint32_t* count) override { *count = 1; return usbbridge::kOk; }
    usbbridge::Status GetProductString(uint32_t, char* buffer, uint32_t) override
    {
        std::strcpy(buffer, "EA61");
        return usbbridge::kOk;
    }
    usbbridge::Status Open(uint32_t, usbbridge::Handle* handle) override { *handle = this; return usbbridge::kOk; }
    usbbridge::Status Close(usbbridge::Handle) override { return usbbridge::kOk; }
    usbbridge::Status Read(usbbridge::Handle, void* buffer, uint32_t count, uint32_t* read) override
    {
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, stream.size()));
        std::copy_n(stream.begin(), n, static_cast<uint8_t*>(buffer));
        stream.erase(stream.begin(), stream.begin() + n);
        *read = n;
        return usbbridge::kOk;
    }
    usbbridge::Status Write(usbbridge::Handle, const void*, uint32_t count, uint32_t* written) override
    {
        *written = count;
        return usbbridge::kOk;
    }
    usbbridge::Status FlushBuffers(usbbridge::Handle, bool, bool) override { return usbbridge::kOk; }
    usbbridge::Status SetTimeouts(uint32_t, uint32_t) override { return usbbridge::kOk; }
    usbbridge::Status GetTimeouts(uint32_t* r, uint32_t* w) override
    {
        *r = *w = 1000;
        return usbbridge::kOk;
    }
    usbbridge::Status CheckRxQueue(usbbridge::Handle, uint32_t* queued, uint32_t* status) override
    {
        *queued = static_cast<uint32_t>(std::min<size_t>(stream.size(), 4096));
        *status = 0;
        clock.Advance(usbbridge::kReplyQueueWaitMs);
        return usbbridge::kOk;
    }
    usbbridge::Status SetBaudRate(usbbridge::Handle, uint32_t) override { return usbbridge::kOk; }
    usbbridge::CBridgeClock& Clock() override { return clock; }

    void Reply(uint8_t command, size_t length, std::initializer_list<uint8_t> payload = {})
    {
        std::vector<uint8_t> r(length, 0);
        r[0] = 0xFE;
        r[1] = command;
        std::copy(payload.begin(), payload.end(), r.begin() + 2);
        stream.insert(stream.end(), r.begin(), r.end());
    }
};

// A host that answers every question with Cancel and never switches ids.
class CQuietHost final : public CControllerHost {
public:
    int MessageBox(const QString&, const QString&, unsigned style) override
    {
        return style == kRetryCancel ? kIdCancel : kIdOk;
    }
    bool SwitchControllerPid(const QString&) override { return false; }
};

struct SVersion {
    uint8_t major, minor;
    char letter;
};
constexpr SVersion kVersions[] = {{2, 50, 'a'}, {2, 80, 'a'}, {2, 81, 'h'}, {3, 0, 'k'},
                                  {3, 5, 'a'},  {4, 0, 'a'},  {4, 5, 'a'},  {5, 10, 'a'}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    auto bridge = std::make_shared<CStreamBridge>();
    usbbridge::CScopedBridge scope(bridge);
    CQuietHost host;
    SetControllerHost(&host);
    const SVersion v = kVersions[data[0] % std::size(kVersions)];
    // Verification, connection count, identity and version.
    bridge->Reply(11, 32);
    bridge->Reply(11, 32);
    bridge->Reply(12, 32);
    {
        auto controller = std::make_unique<CUSB_Controller>(255, QString());
        bridge->Reply(1, 32, {'K', 'D', '_', 'U', 'S', 'B', '_', 'C', 'O', 'N', 'T', 'R', 'O', 'L', 'E', 'R', ' ', ' ', ' ', ' '});
        bridge->Reply(2, 32, {v.major, v.minor, static_cast<uint8_t>(v.letter)});
        bridge->stream.insert(bridge->stream.end(), data + 1, data + size);
        CUSB_Controller& c = *controller;
        c.Connect(true);
        int a = 0, z = 0, f = 0, slot = 2, tray = 1, pos = 0;
        bool door = false, on = false, second = false;
        int third = 0;
        c.ReadLensPositions(a, z, f);
        c.RefreshLensPositions();
        c.SelectAperture(3, false, false, &pos);
        c.SelectZoom(2);
        c.ReadLensCalibration();
        c.MultiMotorMove(a, z, f, slot, tray, false, nullptr, door);
        c.StoreFocusForTray(1);
        c.MoveFocusForTray(1, 10, 20, false, false, &pos);
        c.ResetLens(false);
        c.MoveFilterWheel(3, false, true, nullptr, door);
        c.GetFilterPosition();
        c.ReadLightingState(1);
        c.GetTransilluminatorState(on, second, third);
        c.ApplyEpiUv(true, true, false, false);
        bool refresh = true;
        c.GetTrayPosition(refresh, 0);
        int code = 0;
        QString name;
        c.ReadFilterSlot(1, code, name);
        c.FindFilterSlot(5, code);
        c.GetStoredTableType();
        c.GetTableCode();
        c.Open(0);
        c.WaitAsyncStatus();
        c.Close();
    }
    SetControllerHost(nullptr);
    return 0;
}
