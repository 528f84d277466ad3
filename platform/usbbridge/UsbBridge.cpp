#include "platform/usbbridge/UsbBridge.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace usbbridge {

uint64_t CSystemClock::NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void CSystemClock::SleepMs(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

CBridgeClock& CUsbBridge::Clock()
{
    static CSystemClock clock;
    return clock;
}

Status CUsbBridge::GetIdentityCount(uint32_t* count)
{
    if (!count)
        return kInvalidParameter;
    *count = 0;
    return kOk;
}

Status CUsbBridge::OpenIdentity(uint32_t, Handle* handle)
{
    if (handle)
        *handle = nullptr;
    return kDeviceNotFound;
}

Status CUsbBridge::CloseIdentity(Handle)
{
    return kInvalidHandle;
}

Status CUsbBridge::GetVendorId(Handle, uint16_t* vendorId)
{
    if (vendorId)
        *vendorId = 0;
    return kInvalidHandle;
}

Status CUsbBridge::GetProductId(Handle, uint16_t* productId)
{
    if (productId)
        *productId = 0;
    return kInvalidHandle;
}

Status CUsbBridge::SetProductId(Handle, uint16_t)
{
    return kInvalidHandle;
}

Status CUsbBridge::ResetDevice(Handle)
{
    return kInvalidHandle;
}

namespace {

// The bridge when no implementation is installed: no device is attached.
class CEmptyBridge final : public CUsbBridge {
public:
    Status GetNumDevices(uint32_t* count) override
    {
        if (count)
            *count = 0;
        return kOk;
    }
    Status GetProductString(uint32_t, char* buffer, uint32_t) override
    {
        if (buffer)
            buffer[0] = '\0';
        return kDeviceNotFound;
    }
    Status Open(uint32_t, Handle* handle) override
    {
        if (handle)
            *handle = nullptr;
        return kDeviceNotFound;
    }
    Status Close(Handle) override { return kInvalidHandle; }
    Status Read(Handle, void*, uint32_t, uint32_t* read) override
    {
        if (read)
            *read = 0;
        return kInvalidHandle;
    }
    Status Write(Handle, const void*, uint32_t, uint32_t* written) override
    {
        if (written)
            *written = 0;
        return kInvalidHandle;
    }
    Status FlushBuffers(Handle, bool, bool) override { return kInvalidHandle; }
    Status SetTimeouts(uint32_t readMs, uint32_t writeMs) override
    {
        m_read = readMs;
        m_write = writeMs;
        return kOk;
    }
    Status GetTimeouts(uint32_t* readMs, uint32_t* writeMs) override
    {
        if (readMs)
            *readMs = m_read;
        if (writeMs)
            *writeMs = m_write;
        return kOk;
    }
    Status CheckRxQueue(Handle, uint32_t* queued, uint32_t* queueStatus) override
    {
        if (queued)
            *queued = 0;
        if (queueStatus)
            *queueStatus = kQueueNoOverrun;
        return kInvalidHandle;
    }
    Status SetBaudRate(Handle, uint32_t) override { return kInvalidHandle; }

private:
    uint32_t m_read = 1000;
    uint32_t m_write = 1000;
};

std::mutex g_mutex;
std::shared_ptr<CUsbBridge> g_installed;

const std::shared_ptr<CUsbBridge>& EmptyBridge()
{
    static const std::shared_ptr<CUsbBridge> bridge = std::make_shared<CEmptyBridge>();
    return bridge;
}

} // namespace

std::shared_ptr<CUsbBridge> CurrentBridge()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_installed)
        return g_installed;
    return EmptyBridge();
}

std::shared_ptr<CUsbBridge> InstallBridge(std::shared_ptr<CUsbBridge> bridge)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<CUsbBridge> previous = std::move(g_installed);
    g_installed = std::move(bridge);
    return previous;
}

bool IsBridgeInstalled()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_installed != nullptr;
}

} // namespace usbbridge
