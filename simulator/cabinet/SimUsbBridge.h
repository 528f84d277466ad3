// The USB bridge with simulated cabinets attached: installs with
// usbbridge::InstallBridge and serves any number of CSimCabinet devices,
// in the order they were attached. Time comes from the bridge's clock, a
// manual clock for tests (no real waiting) or the wall clock in the program.
#pragma once

#include "platform/usbbridge/UsbBridge.h"

#include <memory>
#include <vector>

namespace simcabinet {

class CSimCabinet;

class CSimUsbBridge final : public usbbridge::CUsbBridge {
public:
    // Without a clock the bridge runs on a manual clock of its own.
    explicit CSimUsbBridge(std::shared_ptr<usbbridge::CBridgeClock> clock = nullptr);
    ~CSimUsbBridge() override;

    void Attach(std::shared_ptr<CSimCabinet> cabinet);
    std::shared_ptr<CSimCabinet> Cabinet(size_t i) const { return m_cabinets.at(i); }
    size_t CabinetCount() const { return m_cabinets.size(); }
    usbbridge::CManualClock* ManualClock() const; // null when the clock is not manual

    // Library calls seen, for tests.
    int opens = 0;
    int closes = 0;
    int writes = 0;

    usbbridge::Status GetNumDevices(uint32_t* count) override;
    usbbridge::Status GetProductString(uint32_t index, char* buffer, uint32_t option) override;
    usbbridge::Status Open(uint32_t index, usbbridge::Handle* handle) override;
    usbbridge::Status Close(usbbridge::Handle handle) override;
    usbbridge::Status Read(usbbridge::Handle handle, void* buffer, uint32_t count, uint32_t* read) override;
    usbbridge::Status Write(usbbridge::Handle handle, const void* buffer, uint32_t count, uint32_t* written) override;
    usbbridge::Status FlushBuffers(usbbridge::Handle handle, bool flushTransmit, bool flushReceive) override;
    usbbridge::Status SetTimeouts(uint32_t readMs, uint32_t writeMs) override;
    usbbridge::Status GetTimeouts(uint32_t* readMs, uint32_t* writeMs) override;
    usbbridge::Status CheckRxQueue(usbbridge::Handle handle, uint32_t* queued, uint32_t* queueStatus) override;
    usbbridge::Status SetBaudRate(usbbridge::Handle handle, uint32_t baud) override;
    usbbridge::CBridgeClock& Clock() override { return *m_clock; }

    // The bridge chips of the plugged cabinets, in the same order.
    usbbridge::Status GetIdentityCount(uint32_t* count) override;
    usbbridge::Status OpenIdentity(uint32_t index, usbbridge::Handle* handle) override;
    usbbridge::Status CloseIdentity(usbbridge::Handle handle) override;
    usbbridge::Status GetVendorId(usbbridge::Handle handle, uint16_t* vendorId) override;
    usbbridge::Status GetProductId(usbbridge::Handle handle, uint16_t* productId) override;
    usbbridge::Status SetProductId(usbbridge::Handle handle, uint16_t productId) override;
    usbbridge::Status ResetDevice(usbbridge::Handle handle) override;
    int identityOpens = 0;  // identity links opened
    size_t OpenIdentityLinks() const { return m_identityLinks.size(); }

private:
    struct Link;
    Link* Find(usbbridge::Handle handle) const;
    CSimCabinet* Plugged(uint32_t index) const;

    std::shared_ptr<usbbridge::CBridgeClock> m_clock;
    std::vector<std::shared_ptr<CSimCabinet>> m_cabinets;
    std::vector<std::unique_ptr<Link>> m_links;
    std::vector<std::unique_ptr<Link>> m_identityLinks;
    Link* FindIdentity(usbbridge::Handle handle) const;
    uint32_t m_readTimeout = 1000;
    uint32_t m_writeTimeout = 1000;
};

// A bridge on the wall clock with one cabinet of a fully equipped darkroom,
// for running the program without hardware; the same on another clock (a
// test's fast one).
std::shared_ptr<CSimUsbBridge> MakeDemoCabinetBridge();
std::shared_ptr<CSimUsbBridge> MakeDemoCabinetBridge(std::shared_ptr<usbbridge::CBridgeClock> clock);

} // namespace simcabinet
