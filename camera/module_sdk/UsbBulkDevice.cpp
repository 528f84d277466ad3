#include "camera/module_sdk/UsbBulkDevice.h"

#include <algorithm>
#include <cstring>

using oz::mdev::IoStatus;

namespace {
constexpr uint8_t kAcknowledged = 8;
}

CUsbBulkDevice::CUsbBulkDevice(bool secondGeneration) : m_second(secondGeneration)
{
    if (m_second)
        SetFrameGeometry(1360, 1048);
    else {
        m_rowBytes = 1694;
        m_rows = 1048;
        m_blockSize = 1694 * 256;
        m_frameSize = m_rowBytes * m_rows;
    }
}

CUsbBulkDevice::~CUsbBulkDevice()
{
    m_handle.CancelIo();
    m_handle.Close();
}

bool CUsbBulkDevice::Vendor(uint8_t direction, uint8_t request, uint16_t value, uint16_t index,
                            uint8_t* reply, size_t replyLength)
{
    oz::mdev::VendorRequest r;
    r.direction = direction;
    r.request = request;
    r.value = value;
    r.index = index;
    size_t got = 0;
    if (m_handle.Vendor(r, reply, replyLength, &got) != IoStatus::Ok)
        return false;
    return got >= replyLength;
}

int CUsbBulkDevice::Open(bool start)
{
    if (!m_handle.IsOpen()) {
        m_handle = oz::mdev::Handle::Open(m_second ? oz::mdev::kSecondGenerationLink
                                                   : oz::mdev::kFirstGenerationLink);
        if (!m_handle.IsOpen())
            return 0;
    }
    m_ready = true;
    if (start) {
        for (uint16_t v : {uint16_t(1), uint16_t(0), uint16_t(1)})
            if (!Control(v))
                return 0;
        const uint8_t input[2] = {1, static_cast<uint8_t>(m_second ? 0x73 : 0)};
        m_handle.DeviceIoControl(oz::mdev::kIoctlStartup, input, 2, nullptr, 0);
    }
    return m_ready ? 1 : 0;
}

int CUsbBulkDevice::WriteRegister(uint8_t reg, uint32_t value)
{
    if (!m_ready)
        return 0;
    return Vendor(0, m_second ? 24 : 3, static_cast<uint16_t>((value >> 8) & 0xFFFF),
                  static_cast<uint16_t>(reg * 256 + (value & 0xFF)), nullptr, 0)
               ? 1
               : 0;
}

int CUsbBulkDevice::BusWrite(uint8_t address, uint8_t data)
{
    uint8_t reply = 0;
    if (!m_second || !Vendor(1, 9, data, address, &reply, 1))
        return 0;
    return reply == kAcknowledged ? 1 : 0;
}

int CUsbBulkDevice::Option(uint16_t number, uint16_t value)
{
    if (!m_second)
        return 0;
    return Vendor(0, 10, number, value, nullptr, 0) ? 1 : 0;
}

int CUsbBulkDevice::Control(uint16_t value)
{
    return Vendor(0, 1, value, 15, nullptr, 0) ? 1 : 0;
}

int CUsbBulkDevice::Write16Bit(bool on)
{
    return Vendor(0, 5, on ? 1 : 0, 0, nullptr, 0) ? 1 : 0;
}

int8_t CUsbBulkDevice::Status(bool* ok)
{
    uint8_t reply[2] = {};
    const bool done = m_second ? Vendor(1, 23, 0, 0, reply, 2) : Vendor(1, 2, 0, 0, reply, 1);
    if (ok)
        *ok = done;
    return static_cast<int8_t>(reply[0]);
}

bool CUsbBulkDevice::WaitForStatusChange(uint32_t timeoutMs, int8_t* newStatus)
{
    bool ok = false;
    const int8_t first = Status(&ok);
    if (!ok)
        return false;
    const uint64_t deadline = oz::mdev::NowUs() + uint64_t(timeoutMs) * 1000;
    while (!m_abort.load()) {
        // A short pause between reads leaves the processor to the other threads.
        oz::mdev::SleepUs(500);
        const int8_t now = Status(&ok);
        if (!ok)
            return false;
        if (now != first) {
            if (newStatus)
                *newStatus = now;
            return true;
        }
        if (oz::mdev::NowUs() > deadline)
            return false;
    }
    return false;
}

void CUsbBulkDevice::SetFrameGeometry(int rowBytes, int rows)
{
    m_rowBytes = size_t(std::max(rowBytes, 1));
    m_rows = size_t(std::max(rows, 1));
    m_blockSize = std::min(m_rowBytes * (m_rows >= 384 ? 128 : 64), kSlotBytes);
    m_frameSize = m_rowBytes * m_rows;
}

void CUsbBulkDevice::SetFrameGeometry(int rowLength, int rows, bool sixteen)
{
    m_rowBytes = size_t(std::max(rowLength, 1));
    m_rows = size_t(std::max(rows, 1));
    m_blockSize = std::min(m_rowBytes * 256, kSlotBytes);
    m_frameSize = m_rowBytes * m_rows * (sixteen ? 2 : 1);
    Write16Bit(sixteen);
}

void CUsbBulkDevice::Abort(bool on)
{
    m_abort = on;
    if (on)
        m_handle.CancelIo();
}

int CUsbBulkDevice::ReadFrame(uint8_t* target, size_t targetSize, uint32_t timeoutMs)
{
    std::lock_guard readLock(m_readLock);
    const size_t T = m_frameSize;
    const size_t B = m_blockSize;
    if (!target || targetSize < T || B == 0 || !m_handle.IsOpen() || m_abort.load())
        return -1;
    if (m_ring.empty())
        m_ring.assign(kRingSlots * kSlotBytes, 0);
    const size_t n = T / B + 1;
    const size_t R = T % B;

    oz::mdev::Overlapped records[kRingSlots];
    auto slotData = [&](int s) { return m_ring.data() + size_t(s) * kSlotBytes; };
    // A read issued just after an abort cancelled the ones in flight would
    // wait for a frame: an abort seen after issuing fails the read as well.
    auto issue = [&](int s) {
        return m_handle.ReadFile(slotData(s), B, records[s]) == IoStatus::Ok && !m_abort.load();
    };

    int result = -1;
    size_t issued = 0;
    bool issueFailed = false;
    for (int s = 0; s < kRingSlots && issued < n; ++s, ++issued)
        if (!issue(s)) {
            issueFailed = true;
            break;
        }
    int slot = 0;
    bool restarted = false;
    size_t destination = 0;
    if (!issueFailed) {
        for (size_t i = 1;; ++i) {
            size_t got = 0;
            const IoStatus status = records[slot].Wait(timeoutMs, got);
            if (status != IoStatus::Ok || m_abort.load()) {
                result = -1;
                break;
            }
            if (i < issued) {
                if (got == B) {
                    if (destination + B <= targetSize)
                        std::memcpy(target + destination, slotData(slot), B);
                    destination += B;
                    if (issued < n) {
                        if (!issue(slot)) {
                            result = -1;
                            break;
                        }
                        ++issued;
                    }
                } else {
                    if (restarted) {
                        result = 0;
                        break;
                    }
                    // Start the frame again: four reads in flight, the ones still
                    // outstanding first, then the free slots in ring order.
                    bool ok = true;
                    for (int k = 1; k < kRingSlots && ok; ++k) {
                        const int s = (slot + k) % kRingSlots;
                        if (!records[s].InFlight())
                            ok = issue(s);
                    }
                    if (ok)
                        ok = issue(slot);
                    if (!ok) {
                        result = -1;
                        break;
                    }
                    issued = kRingSlots;
                    i = 0;
                    destination = 0;
                    restarted = true;
                }
                slot = (slot + 1) % kRingSlots;
                continue;
            }
            // The last read of the frame.
            if (got == R) {
                if (R > 0 && destination + R <= targetSize)
                    std::memcpy(target + destination, slotData(slot), R);
                result = 1;
            } else {
                result = 0;
            }
            break;
        }
    }
    // Reads still in flight are waited for (a failed link is cancelled first),
    // so no ring slot is written once this returns.
    if (result == -1)
        m_handle.CancelIo();
    for (int k = 1; k <= kRingSlots; ++k) {
        oz::mdev::Overlapped& r = records[(slot + k) % kRingSlots];
        if (!r.InFlight())
            continue;
        size_t got = 0;
        if (r.Wait(timeoutMs, got) == IoStatus::TimedOut)
            r.Cancel();
    }
    return result;
}

int CUsbBulkDevice::WriteInformationBlock(const uint8_t* block, int length)
{
    if (!m_second || !block || length < 1 || length > kInformationBytes || !m_handle.IsOpen())
        return 0;
    for (int i = 0; i < length; i += 2) {
        // An odd length sends a zero for the byte past its end.
        const uint8_t low = i + 1 < length ? block[i + 1] : 0;
        uint8_t reply = 0;
        if (!Vendor(1, 16, static_cast<uint16_t>(block[i] * 256 + low),
                    static_cast<uint16_t>(kInformationAddress + i), &reply, 1) ||
            reply != kAcknowledged)
            return 0;
    }
    return 1;
}

int CUsbBulkDevice::ReadInformationBlock(uint8_t* block, int length)
{
    if (!m_second || !block || length < 1 || length > kInformationBytes || !m_handle.IsOpen())
        return 0;
    for (int i = 0; i < length; i += 2) {
        uint8_t reply[3] = {};
        if (!Vendor(1, 17, 0, static_cast<uint16_t>(kInformationAddress + i), reply, 3) ||
            reply[2] != kAcknowledged)
            return 0;
        block[i] = reply[0];
        if (i + 1 < length)   // an odd length keeps to its bytes
            block[i + 1] = reply[1];
    }
    return 1;
}
