/*
 * Answers the calls of the USB bridge library from simulated cabinets instead of hardware. A
 * caller opens a plugged cabinet by index, and the handle it gets is the address of a Link that
 * leads the later calls to that cabinet. Writes go straight into the cabinet, while reads wait on
 * the bridge's clock until the reply is due or the timeout has passed. The identity calls for the
 * bridge chip follow the same pattern with a list of links of their own, so a handle of one kind
 * is not valid for the other.
 */
#include "simulator/cabinet/SimUsbBridge.h"

#include "simulator/cabinet/SimCabinet.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace simcabinet {

using namespace usbbridge;

// One open connection. It shares ownership of the cabinet, and its address serves as the handle,
// which is why links are held by pointer and do not move when the list grows.
struct CSimUsbBridge::Link {
    std::shared_ptr<CSimCabinet> cabinet;
    uint32_t baud = 0;
};

CSimUsbBridge::CSimUsbBridge(std::shared_ptr<CBridgeClock> clock) : m_clock(std::move(clock))
{
    if (!m_clock)
        m_clock = std::make_shared<CManualClock>(1000);
}

CSimUsbBridge::~CSimUsbBridge() = default;

void CSimUsbBridge::Attach(std::shared_ptr<CSimCabinet> cabinet)
{
    m_cabinets.push_back(std::move(cabinet));
}

CManualClock* CSimUsbBridge::ManualClock() const
{
    return dynamic_cast<CManualClock*>(m_clock.get());
}

// Compares addresses without following the handle, so a null or closed handle is simply not found.
CSimUsbBridge::Link* CSimUsbBridge::Find(Handle handle) const
{
    for (const auto& l : m_links)
        if (l.get() == handle)
            return l.get();
    return nullptr;
}

// The index counts plugged cabinets only, so it shifts when one is unplugged: with three attached
// and the first unplugged, index 0 is the second.
CSimCabinet* CSimUsbBridge::Plugged(uint32_t index) const
{
    for (const auto& c : m_cabinets) {
        if (!c->plugged)
            continue;
        if (index == 0)
            return c.get();
        --index;
    }
    return nullptr;
}

Status CSimUsbBridge::GetNumDevices(uint32_t* count)
{
    if (!count)
        return kInvalidParameter;
    *count = static_cast<uint32_t>(std::count_if(m_cabinets.begin(), m_cabinets.end(), [](const auto& c) { return c->plugged; }));
    return kOk;
}

Status CSimUsbBridge::GetProductString(uint32_t index, char* buffer, uint32_t option)
{
    if (!buffer)
        return kInvalidParameter;
    // Emptied before the lookup, so the caller finds an empty string when there is no such device.
    buffer[0] = '\0';
    CSimCabinet* c = Plugged(index);
    if (!c)
        return kDeviceNotFound;
    std::string text = option == kProductId ? c->productString : std::string("Cabinet controller");
    // Leaves room for the terminating zero, which the copy below includes.
    text.resize(std::min<size_t>(text.size(), kProductStringSize - 1));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return kOk;
}

Status CSimUsbBridge::Open(uint32_t index, Handle* handle)
{
    if (!handle)
        return kInvalidParameter;
    *handle = nullptr;
    // Counts failed attempts too, unlike identityOpens.
    ++opens;
    for (const auto& c : m_cabinets) {
        // Plugged gives a bare pointer, but the link needs the shared one, so the list is searched
        // for its owner. When the index is out of range, nothing matches and the loop falls
        // through to kDeviceNotFound.
        if (c.get() != Plugged(index))
            continue;
        auto link = std::make_unique<Link>();
        link->cabinet = c;
        *handle = link.get();
        m_links.push_back(std::move(link));
        return kOk;
    }
    return kDeviceNotFound;
}

Status CSimUsbBridge::Close(Handle handle)
{
    ++closes;
    // No check for an unplugged cabinet here: its link can still be closed.
    auto it = std::find_if(m_links.begin(), m_links.end(), [handle](const auto& l) { return l.get() == handle; });
    if (it == m_links.end())
        return kInvalidHandle;
    m_links.erase(it);
    return kOk;
}

Status CSimUsbBridge::Read(Handle handle, void* buffer, uint32_t count, uint32_t* read)
{
    if (read)
        *read = 0;
    Link* l = Find(handle);
    if (!l || !buffer || !read)
        return kInvalidHandle;
    CSimCabinet& c = *l->cabinet;
    if (!c.plugged)
        return kIoFailed;
    // Like the bridge library: a read that times out is not an error, it
    // answers success with the bytes that came (a short count).
    const uint64_t now = m_clock->NowMs();
    // Sleeps just until the requested bytes are due, or for the whole timeout if they come too
    // late or not at all. At time 5000 with a timeout of 1000, a reply due at 5400 costs 400 ms;
    // one due at 6500 costs 1000 ms and the read returns what is there.
    if (c.Ready(now) < count) {
        const uint64_t at = c.ReadyAt(count);
        if (at != UINT64_MAX && at <= now + m_readTimeout)
            m_clock->SleepMs(static_cast<uint32_t>(at - now));
        else
            m_clock->SleepMs(m_readTimeout);
    }
    // Checked again because the cabinet may have been unplugged during the sleep. The take below
    // asks for the time afresh, since the clock has moved on.
    if (!c.plugged)
        return kIoFailed;
    *read = static_cast<uint32_t>(c.Take(static_cast<uint8_t*>(buffer), count, m_clock->NowMs()));
    return kOk;
}

Status CSimUsbBridge::Write(Handle handle, const void* buffer, uint32_t count, uint32_t* written)
{
    if (written)
        *written = 0;
    Link* l = Find(handle);
    if (!l || !buffer || !written)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    ++writes;
    // The cabinet handles the frame within this call. If the frame makes it unplug, the write
    // still succeeds and the next call on the handle fails.
    l->cabinet->Receive(static_cast<const uint8_t*>(buffer), count, m_clock->NowMs());
    *written = count;
    return kOk;
}

Status CSimUsbBridge::FlushBuffers(Handle handle, bool, bool flushReceive)
{
    Link* l = Find(handle);
    if (!l)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    // Only the receive side has something to drop, as Write hands its frames over at once.
    if (flushReceive)
        l->cabinet->FlushReady(m_clock->NowMs());
    return kOk;
}

Status CSimUsbBridge::SetTimeouts(uint32_t readMs, uint32_t writeMs)
{
    // The timeouts belong to the bridge and so apply to every open handle, not to one link.
    m_readTimeout = readMs;
    m_writeTimeout = writeMs;
    return kOk;
}

Status CSimUsbBridge::GetTimeouts(uint32_t* readMs, uint32_t* writeMs)
{
    if (readMs)
        *readMs = m_readTimeout;
    if (writeMs)
        *writeMs = m_writeTimeout;
    return kOk;
}

Status CSimUsbBridge::CheckRxQueue(Handle handle, uint32_t* queued, uint32_t* queueStatus)
{
    if (queued)
        *queued = 0;
    if (queueStatus)
        *queueStatus = kQueueNoOverrun;
    Link* l = Find(handle);
    if (!l || !queued || !queueStatus)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    const size_t n = l->cabinet->Ready(m_clock->NowMs());
    // The cap limits only the report: with 5000 bytes ready the caller is told 4096 and an
    // overrun, and Read can still take them all.
    constexpr size_t kQueueSize = 4096;
    *queued = static_cast<uint32_t>(std::min(n, kQueueSize));
    *queueStatus = n > kQueueSize ? kQueueOverrun : kQueueNoOverrun;
    return kOk;
}

Status CSimUsbBridge::SetBaudRate(Handle handle, uint32_t baud)
{
    Link* l = Find(handle);
    if (!l)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    l->baud = baud;
    return kOk;
}

// ---------------------------------------------------------------- identity

CSimUsbBridge::Link* CSimUsbBridge::FindIdentity(Handle handle) const
{
    for (const auto& l : m_identityLinks)
        if (l.get() == handle)
            return l.get();
    return nullptr;
}

Status CSimUsbBridge::GetIdentityCount(uint32_t* count)
{
    // Each plugged cabinet has one bridge chip, so the count and the indices match those of the
    // devices.
    return GetNumDevices(count);
}

Status CSimUsbBridge::OpenIdentity(uint32_t index, Handle* handle)
{
    if (!handle)
        return kInvalidParameter;
    *handle = nullptr;
    CSimCabinet* c = Plugged(index);
    if (!c)
        return kDeviceNotFound;
    // The simulated fault comes before the count and the link, so a refused open leaves no trace
    // and a null handle.
    if (c->identityOpenFails)
        return kIoFailed;
    ++identityOpens;
    for (const auto& cabinet : m_cabinets) {
        if (cabinet.get() != c)
            continue;
        auto link = std::make_unique<Link>();
        link->cabinet = cabinet;
        *handle = link.get();
        m_identityLinks.push_back(std::move(link));
        break;
    }
    return kOk;
}

Status CSimUsbBridge::CloseIdentity(Handle handle)
{
    auto it = std::find_if(m_identityLinks.begin(), m_identityLinks.end(),
                           [handle](const auto& l) { return l.get() == handle; });
    if (it == m_identityLinks.end())
        return kInvalidHandle;
    // Read before the erase, which destroys the link. The link goes even when the close reports a
    // failure, so the handle is invalid either way.
    const bool fails = (*it)->cabinet->identityCloseFails;
    m_identityLinks.erase(it);
    return fails ? kIoFailed : kOk;
}

Status CSimUsbBridge::GetVendorId(Handle handle, uint16_t* vendorId)
{
    Link* l = FindIdentity(handle);
    if (!l || !vendorId)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    *vendorId = l->cabinet->vendorId;
    return kOk;
}

// Reads the product string as hexadecimal in either letter case: "ea62" gives 0xEA62. Text that
// does not start with a hexadecimal number gives 0.
Status CSimUsbBridge::GetProductId(Handle handle, uint16_t* productId)
{
    Link* l = FindIdentity(handle);
    if (!l || !productId)
        return kInvalidHandle;
    if (!l->cabinet->plugged)
        return kIoFailed;
    *productId = static_cast<uint16_t>(std::strtoul(l->cabinet->productString.c_str(), nullptr, 16));
    return kOk;
}

Status CSimUsbBridge::SetProductId(Handle handle, uint16_t productId)
{
    Link* l = FindIdentity(handle);
    if (!l)
        return kInvalidHandle;
    CSimCabinet& c = *l->cabinet;
    if (!c.plugged)
        return kIoFailed;
    // Counted before the fault check, so refused writes are included.
    ++c.productIdWrites;
    if (c.productIdWriteFails)
        return kWriteError;
    c.pendingProductId = productId;
    return kOk;
}

Status CSimUsbBridge::ResetDevice(Handle handle)
{
    Link* l = FindIdentity(handle);
    if (!l)
        return kInvalidHandle;
    CSimCabinet& c = *l->cabinet;
    if (!c.plugged)
        return kIoFailed;
    ++c.resets;
    // Zero is a possible product id, hence -1 for none. The id is written in capitals without
    // leading zeros: 0xEA61 becomes "EA61" and 0x0012 becomes "12". The handle stays open across
    // the reset.
    if (c.pendingProductId >= 0) {
        char text[16];
        std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(c.pendingProductId & 0xFFFF));
        c.productString = text;
        c.pendingProductId = -1;
    }
    return kOk;
}

std::shared_ptr<CSimUsbBridge> MakeDemoCabinetBridge()
{
    return MakeDemoCabinetBridge(std::make_shared<CSystemClock>());
}

std::shared_ptr<CSimUsbBridge> MakeDemoCabinetBridge(std::shared_ptr<usbbridge::CBridgeClock> clock)
{
    auto bridge = std::make_shared<CSimUsbBridge>(std::move(clock));
    bridge->Attach(std::make_shared<CSimCabinet>(SFirmware{5, 10, 'a'}, 0));
    return bridge;
}

} // namespace simcabinet
