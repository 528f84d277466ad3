// Feeds arbitrary controller replies to the service tool's controller class.
// The controller is found and identified by well-formed replies; the input is
// the byte stream the device sends back to every later command: the version,
// the configuration block (optics, lighting board, connection count), the
// filter and lens replies and the lighting page read and written back.
// The whole stream is there from the start and nothing more ever comes, so each
// look at the receive queue lets the longest wait for a reply pass at once.
#include "service_tool/USB_Controller.h"

#include "platform/usbbridge/ReplyWait.h"
#include "platform/usbbridge/UsbBridge.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <memory>
#include <vector>

namespace {

class CStreamBridge final : public usbbridge::CUsbBridge {
public:
    std::deque<uint8_t> stream;
    usbbridge::CManualClock clock;

    usbbridge::Status GetNumDevices(uint32_t* count) override
    {
        *count = 1;
        return usbbridge::kOk;
    }
    usbbridge::Status GetProductString(uint32_t, char* buffer, uint32_t) override
    {
        std::strcpy(buffer, "EA61");
        return usbbridge::kOk;
    }
    usbbridge::Status Open(uint32_t, usbbridge::Handle* handle) override
    {
        *handle = this;
        return usbbridge::kOk;
    }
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
        *status = usbbridge::kQueueNoOverrun;
        clock.Advance(usbbridge::kReplyQueueWaitMs);
        return usbbridge::kOk;
    }
    usbbridge::Status SetBaudRate(usbbridge::Handle, uint32_t) override { return usbbridge::kOk; }
    usbbridge::CBridgeClock& Clock() override { return clock; }

    void Reply(uint8_t command, std::initializer_list<uint8_t> payload = {})
    {
        std::vector<uint8_t> r(32, 0);
        r[0] = wrenfield::CUSB_Controller::kReplyMarker;
        r[1] = command;
        std::copy(payload.begin(), payload.end(), r.begin() + 2);
        stream.insert(stream.end(), r.begin(), r.end());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto bridge = std::make_shared<CStreamBridge>();
    usbbridge::CScopedBridge scope(bridge);
    // The probe, then the connection count read and written back.
    bridge->Reply(11);
    bridge->Reply(11);
    bridge->Reply(12);
    {
        wrenfield::CUSB_Controller controller(255, QString());
        bridge->Reply(1, {'K', 'D', '_', 'U', 'S', 'B', '_', 'C', 'O', 'N', 'T', 'R', 'O', 'L', 'E', 'R', ' ', ' ', ' ',
                          ' '});
        bridge->stream.insert(bridge->stream.end(), data, data + size);
        (void)controller.Connect();
        (void)controller.HasLightingBoard();
        (void)controller.SelectLensGroup();
    }
    return 0;
}
