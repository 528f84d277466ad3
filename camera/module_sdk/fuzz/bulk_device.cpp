// Fuzz target of what the module cameras' link reads from the camera: the
// input's first byte picks the generation, the next two the frame geometry;
// the rest is what the camera answers, in order: each vendor request's reply
// (status, information block) and each bulk read of the frames (two bytes of
// length, then that many bytes). Every read completes at once; once the input
// ends, requests and reads fail, as they would from a camera that went away.
// The two links (with their ring of read buffers) are made once.
#include "camera/module_sdk/UsbBulkDevice.h"

#include "platform/moduledevice/ModuleDevice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

class CStreamDevice final : public oz::mdev::Device {
public:
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;

    oz::mdev::IoStatus IoControl(uint32_t code, const uint8_t*, size_t, uint8_t* out, size_t outLength,
                                 size_t& returned) override
    {
        returned = 0;
        if (code != oz::mdev::kIoctlVendorRequest || outLength == 0)
            return oz::mdev::IoStatus::Ok;
        if (at == end)
            return oz::mdev::IoStatus::Failed;
        returned = std::min(outLength, size_t(end - at));
        std::copy_n(at, returned, out);
        at += returned;
        return oz::mdev::IoStatus::Ok;
    }
    oz::mdev::IoStatus SubmitRead(std::shared_ptr<oz::mdev::ReadRequest> request) override
    {
        if (end - at < 2) {
            at = end;
            request->Fail(oz::mdev::IoStatus::Failed);
            return oz::mdev::IoStatus::Ok;
        }
        // The length is in units of 16 bytes up to the read's length; the bytes
        // given fill it, repeated.
        const size_t want = std::min(request->Length(), size_t(at[0] | (at[1] << 8)) * 16);
        at += 2;
        const size_t have = std::min(size_t(end - at), size_t(64));
        std::vector<uint8_t> bytes(want, 0);
        for (size_t i = 0; have > 0 && i < want; ++i)
            bytes[i] = at[i % have];
        at += have;
        request->Complete(bytes.data(), bytes.size());
        return oz::mdev::IoStatus::Ok;
    }
    void CancelReads() override {}
};

class CStreamProvider final : public oz::mdev::Provider {
public:
    std::shared_ptr<CStreamDevice> device = std::make_shared<CStreamDevice>();
    std::shared_ptr<oz::mdev::Device> Find(const std::string&) override { return device; }
    std::vector<oz::mdev::UsbPort> UsbDevices() override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto provider = [] {
        auto p = std::make_shared<CStreamProvider>();
        oz::mdev::InstallProvider(p);
        return p;
    }();
    static CUsbBulkDevice firstLink(false), secondLink(true);
    if (size < 3)
        return 0;
    provider->device->at = data + 3;
    provider->device->end = data + size;
    const bool second = data[0] & 1;
    CUsbBulkDevice& link = second ? secondLink : firstLink;
    if (!link.Open(false))
        return 0;
    const int rowBytes = 1 + data[1] % 64;
    const int rows = 1 + data[2] * 2;
    if (second)
        link.SetFrameGeometry(rowBytes, rows);
    else
        link.SetFrameGeometry(rowBytes, rows, data[0] & 2);
    bool ok = false;
    (void)link.Status(&ok);
    uint8_t block[CUsbBulkDevice::kInformationBytes] = {};
    (void)link.ReadInformationBlock(block, 1 + (data[0] >> 3) % CUsbBulkDevice::kInformationBytes);
    std::vector<uint8_t> frame(link.FrameSize());
    for (int i = 0; i < 3; ++i)
        (void)link.ReadFrame(frame.data(), frame.size(), 100);
    return 0;
}
