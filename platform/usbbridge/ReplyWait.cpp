#include "platform/usbbridge/ReplyWait.h"

namespace usbbridge {

SReplyWait WaitForReply(CUsbBridge& bridge, Handle handle, uint8_t* buffer, uint32_t length, uint32_t readTimeoutMs,
                        uint32_t writeTimeoutMs)
{
    SReplyWait result;
    CBridgeClock& clock = bridge.Clock();
    const uint64_t start = clock.NowMs();
    uint32_t queued = 0;
    uint32_t queueStatus = 0;
    for (;;) {
        result.status = bridge.CheckRxQueue(handle, &queued, &queueStatus);
        clock.SleepMs(kReplyPollMs);
        const uint64_t elapsed = clock.NowMs() - start;
        if (elapsed > kReplyQueueWaitMs && queued < length)
            break;
        if (result.status != kOk || queued >= length || queueStatus == kQueueOverrun)
            break;
    }
    if (result.status != kOk) {
        result.queueFailed = true;
        return result;
    }
    bridge.SetTimeouts(readTimeoutMs, writeTimeoutMs);
    result.status = bridge.Read(handle, buffer, length, &result.read);
    return result;
}

} // namespace usbbridge
