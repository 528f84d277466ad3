// The module libraries' link to the camera: one handle on the driver's device
// link, vendor requests for registers, options, status and the EEPROM, and
// the frame read that keeps four overlapped bulk reads in flight on a ring of
// buffers. Both generations; the first differs in its link name, request
// codes and frame geometry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/moduledevice/ModuleDevice.h"

class CUsbBulkDevice
{
public:
    static constexpr int kRingSlots = 4;
    static constexpr size_t kSlotBytes = 524800;
    static constexpr uint16_t kInformationAddress = 0x2400;
    static constexpr int kInformationBytes = 32;

    explicit CUsbBulkDevice(bool secondGeneration);
    virtual ~CUsbBulkDevice();
    CUsbBulkDevice(const CUsbBulkDevice&) = delete;
    CUsbBulkDevice& operator=(const CUsbBulkDevice&) = delete;

    bool SecondGeneration() const { return m_second; }

    // Opens the device link (once) and, with the start flag, sends the
    // start-up requests; the ready flag (1) or 0.
    int Open(bool start);
    bool IsReady() const { return m_ready; }

    int WriteRegister(uint8_t reg, uint32_t value);
    int BusWrite(uint8_t address, uint8_t data);   // 1 when the camera acknowledged
    int Option(uint16_t number, uint16_t value);
    int Control(uint16_t value);
    int Write16Bit(bool on);                       // first generation's 16-bit request
    // The status value (signed byte); `ok` false when the request failed.
    int8_t Status(bool* ok = nullptr);
    // Reads the status until it differs from the first value read; false when
    // the status cannot be read, the wait is aborted or timeoutMs passes.
    bool WaitForStatusChange(uint32_t timeoutMs, int8_t* newStatus = nullptr);

    // Second generation: row bytes and rows. First generation: row length,
    // rows and 16-bit mode (also sends the 16-bit request).
    void SetFrameGeometry(int rowBytes, int rows);
    void SetFrameGeometry(int rowLength, int rows, bool sixteen);
    size_t FrameSize() const { return m_frameSize; }
    size_t BlockSize() const { return m_blockSize; }

    // Reads one frame into target (at least FrameSize() bytes of targetSize):
    // 1 a whole frame, 0 a frame that arrived short twice or ended wrongly,
    // -1 a failed or timed-out wait (every wait is limited to timeoutMs).
    int ReadFrame(uint8_t* target, size_t targetSize, uint32_t timeoutMs);

    // Makes waits in progress and later reads fail at once until cleared
    // (a session stopping its grab thread).
    void Abort(bool on);
    bool Aborted() const { return m_abort.load(); }

    // The information block in EEPROM (second generation); length 1 to 32.
    int WriteInformationBlock(const uint8_t* block, int length);
    int ReadInformationBlock(uint8_t* block, int length);

private:
    bool Vendor(uint8_t direction, uint8_t request, uint16_t value, uint16_t index, uint8_t* reply,
                size_t replyLength);

    bool m_second;
    oz::mdev::Handle m_handle;
    bool m_ready = false;
    size_t m_rowBytes = 1360;
    size_t m_rows = 1048;
    std::atomic<size_t> m_blockSize{0};
    std::atomic<size_t> m_frameSize{0};
    std::vector<uint8_t> m_ring;
    std::atomic<bool> m_abort{false};
    std::mutex m_readLock;   // one frame read at a time on the ring
};
