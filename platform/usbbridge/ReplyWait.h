// The wait for one reply frame of the cabinet's controller, shared by every
// program that speaks the controller's protocol.
#pragma once

#include "platform/usbbridge/UsbBridge.h"

#include <cstdint>

namespace usbbridge {

inline constexpr uint32_t kReplyQueueWaitMs = 16000; // longest wait for the bytes to arrive
inline constexpr uint32_t kReplyPollMs = 5;          // pause between two looks at the queue

struct SReplyWait {
    Status status = kOk;      // status of the last library call
    uint32_t read = 0;        // bytes read into the buffer
    bool queueFailed = false; // the receive-queue check failed: nothing was read
};

// Looks at the receive queue every kReplyPollMs (on the bridge's clock) until
// `length` bytes are waiting, the queue overflowed or kReplyQueueWaitMs passed;
// then sets the read time-out to `readTimeoutMs` (the write time-out given is
// kept) and reads `length` bytes into `buffer`. The reply came whole when the
// status is kOk and `read` equals `length`.
SReplyWait WaitForReply(CUsbBridge& bridge, Handle handle, uint8_t* buffer, uint32_t length, uint32_t readTimeoutMs,
                        uint32_t writeTimeoutMs);

} // namespace usbbridge
