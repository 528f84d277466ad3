// The USB bridge through which the cabinet's controller is reached.
//
// The bridge is a small USB-to-serial chip with its own host library: devices
// are counted and opened by index, frames are written and read as plain bytes,
// and every call answers a status (0 = success). This header is the narrow
// interface the controller class codes against; the implementation behind it
// is installed at start-up (the simulated cabinet when no real bridge is
// present). With nothing installed, the bridge counts no device.
#pragma once

#include <cstdint>
#include <memory>

namespace usbbridge {

using Status = uint32_t;
using Handle = void*; // opaque per-link handle, null = no link

// Statuses answered by bridge implementations.
inline constexpr Status kOk = 0x00;
inline constexpr Status kInvalidHandle = 0x01;
inline constexpr Status kReadError = 0x02;
inline constexpr Status kWriteError = 0x04;
inline constexpr Status kInvalidParameter = 0x06;
inline constexpr Status kIoFailed = 0x08;
inline constexpr Status kWriteTimedOut = 0x0E;
inline constexpr Status kDeviceNotFound = 0xFF;

// Options of GetProductString.
inline constexpr uint32_t kSerialNumber = 0;
inline constexpr uint32_t kDescription = 1;
inline constexpr uint32_t kProductId = 4; // the product id as text, e.g. "EA61"

inline constexpr uint32_t kProductStringSize = 256;

// Receive-queue status of CheckRxQueue.
inline constexpr uint32_t kQueueNoOverrun = 0;
inline constexpr uint32_t kQueueOverrun = 1;

// Time as the bridge sees it. Waits of the controller (reply polling, retries,
// settling) go through the clock of the installed bridge, so a simulated device
// can run on simulated time: tests then take no real seconds.
class CBridgeClock {
public:
    virtual ~CBridgeClock() = default;
    virtual uint64_t NowMs() = 0;         // monotonic milliseconds
    virtual void SleepMs(uint32_t ms) = 0;
};

// The wall clock (steady clock, real sleeps).
class CSystemClock final : public CBridgeClock {
public:
    uint64_t NowMs() override;
    void SleepMs(uint32_t ms) override;
};

// A clock that only moves when someone sleeps on it or advances it.
class CManualClock final : public CBridgeClock {
public:
    explicit CManualClock(uint64_t startMs = 0) : m_now(startMs) {}
    uint64_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    void Advance(uint64_t ms) { m_now += ms; }

private:
    uint64_t m_now;
};

// One implementation of the bridge library. Every call answers a status.
class CUsbBridge {
public:
    virtual ~CUsbBridge() = default;

    virtual Status GetNumDevices(uint32_t* count) = 0;
    // Writes a zero-terminated text of at most kProductStringSize bytes.
    virtual Status GetProductString(uint32_t index, char* buffer, uint32_t option) = 0;
    virtual Status Open(uint32_t index, Handle* handle) = 0;
    virtual Status Close(Handle handle) = 0;
    // Blocks until `count` bytes came or the read time-out passed. A time-out is
    // not an error: the status is kOk and `read` tells how many bytes came.
    virtual Status Read(Handle handle, void* buffer, uint32_t count, uint32_t* read) = 0;
    virtual Status Write(Handle handle, const void* buffer, uint32_t count, uint32_t* written) = 0;
    virtual Status FlushBuffers(Handle handle, bool flushTransmit, bool flushReceive) = 0;
    virtual Status SetTimeouts(uint32_t readMs, uint32_t writeMs) = 0;
    virtual Status GetTimeouts(uint32_t* readMs, uint32_t* writeMs) = 0;
    virtual Status CheckRxQueue(Handle handle, uint32_t* queued, uint32_t* queueStatus) = 0;
    virtual Status SetBaudRate(Handle handle, uint32_t baud) = 0;

    // The clock of this bridge (the wall clock unless a simulation says otherwise).
    virtual CBridgeClock& Clock();

    // ---- Identity of the bridge chips (the chip maker's configuration
    // functions, used only by the service tool). They list every attached
    // bridge chip, whatever its vendor and product id, in their own order;
    // handles are their own (null = none). By default no chip is listed, so
    // an implementation that only carries frames needs none of these.
    virtual Status GetIdentityCount(uint32_t* count);
    virtual Status OpenIdentity(uint32_t index, Handle* handle);
    virtual Status CloseIdentity(Handle handle);
    virtual Status GetVendorId(Handle handle, uint16_t* vendorId);
    virtual Status GetProductId(Handle handle, uint16_t* productId);
    // Stores a new product id in the chip's configuration; the chip shows it
    // once it has been reset.
    virtual Status SetProductId(Handle handle, uint16_t productId);
    // The chip leaves the bus and enumerates again.
    virtual Status ResetDevice(Handle handle);
};

// The installed bridge; a bridge without devices when none was installed.
// Callers keep the pointer for as long as they use the bridge.
std::shared_ptr<CUsbBridge> CurrentBridge();
// Installs a bridge (null: back to the bridge without devices). Returns the previous one.
std::shared_ptr<CUsbBridge> InstallBridge(std::shared_ptr<CUsbBridge> bridge);
// True when a bridge other than the empty one is installed.
bool IsBridgeInstalled();

// Installs a bridge for the life of a scope and restores the previous one after.
class CScopedBridge {
public:
    explicit CScopedBridge(std::shared_ptr<CUsbBridge> bridge) : m_previous(InstallBridge(std::move(bridge))) {}
    ~CScopedBridge() { InstallBridge(std::move(m_previous)); }
    CScopedBridge(const CScopedBridge&) = delete;
    CScopedBridge& operator=(const CScopedBridge&) = delete;

private:
    std::shared_ptr<CUsbBridge> m_previous;
};

} // namespace usbbridge
