#include "platform/usbbridge/ReplyWait.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace usbbridge;

namespace {

// A bridge whose reply arrives at a given time of a manual clock.
class CScriptedBridge final : public CUsbBridge {
public:
    uint64_t replyAt = 0;     // when the reply bytes are all there
    uint32_t replyBytes = 32; // how many bytes arrive
    Status queueStatus = kOk; // what the queue check answers
    uint32_t lastReadTimeout = 0, lastWriteTimeout = 0;
    int reads = 0;

    Status GetNumDevices(uint32_t* count) override { *count = 1; return kOk; }
    Status GetProductString(uint32_t, char* buffer, uint32_t) override { buffer[0] = 0; return kOk; }
    Status Open(uint32_t, Handle* handle) override { *handle = this; return kOk; }
    Status Close(Handle) override { return kOk; }
    Status Read(Handle, void* buffer, uint32_t count, uint32_t* read) override
    {
        ++reads;
        *read = m_clock.NowMs() >= replyAt ? std::min(count, replyBytes) : 0;
        std::memset(buffer, 0xFE, *read);
        return kOk;
    }
    Status Write(Handle, const void*, uint32_t count, uint32_t* written) override { *written = count; return kOk; }
    Status FlushBuffers(Handle, bool, bool) override { return kOk; }
    Status SetTimeouts(uint32_t r, uint32_t w) override
    {
        lastReadTimeout = r;
        lastWriteTimeout = w;
        return kOk;
    }
    Status GetTimeouts(uint32_t* r, uint32_t* w) override { *r = *w = 0; return kOk; }
    Status CheckRxQueue(Handle, uint32_t* q, uint32_t* s) override
    {
        *q = m_clock.NowMs() >= replyAt ? replyBytes : 0;
        *s = kQueueNoOverrun;
        return queueStatus;
    }
    Status SetBaudRate(Handle, uint32_t) override { return kOk; }
    CBridgeClock& Clock() override { return m_clock; }
    CManualClock m_clock;
};

} // namespace

TEST(ReplyWait, WaitsOnTheBridgeClockUntilTheReplyIsThereThenReadsWithTheGivenTimeOut)
{
    CScriptedBridge bridge;
    bridge.replyAt = 120;
    uint8_t buffer[32] = {};
    const SReplyWait wait = WaitForReply(bridge, &bridge, buffer, 32, 15000, 700);
    EXPECT_EQ(wait.status, kOk);
    EXPECT_EQ(wait.read, 32u);
    EXPECT_FALSE(wait.queueFailed);
    EXPECT_EQ(bridge.lastReadTimeout, 15000u);
    EXPECT_EQ(bridge.lastWriteTimeout, 700u);
    EXPECT_GE(bridge.m_clock.NowMs(), 120u);
    EXPECT_LT(bridge.m_clock.NowMs(), 120u + 2 * kReplyPollMs);
    EXPECT_EQ(buffer[31], 0xFE);
}

TEST(ReplyWait, AReplyThatNeverComesEndsAfterTheQueueWaitWithAShortRead)
{
    CScriptedBridge bridge;
    bridge.replyAt = UINT64_MAX;
    uint8_t buffer[8] = {};
    const SReplyWait wait = WaitForReply(bridge, &bridge, buffer, 8, 1000, 1000);
    EXPECT_EQ(wait.status, kOk);
    EXPECT_EQ(wait.read, 0u);
    EXPECT_FALSE(wait.queueFailed);
    EXPECT_GT(bridge.m_clock.NowMs(), kReplyQueueWaitMs);
    EXPECT_LE(bridge.m_clock.NowMs(), kReplyQueueWaitMs + 2 * kReplyPollMs);
}

TEST(ReplyWait, AFailedQueueCheckReadsNothing)
{
    CScriptedBridge bridge;
    bridge.queueStatus = kIoFailed;
    uint8_t buffer[8] = {};
    const SReplyWait wait = WaitForReply(bridge, &bridge, buffer, 8, 1000, 1000);
    EXPECT_TRUE(wait.queueFailed);
    EXPECT_EQ(wait.status, kIoFailed);
    EXPECT_EQ(bridge.reads, 0);
}

TEST(UsbBridge, ABridgeWithoutIdentityFunctionsListsNoChipAndOpensNone)
{
    auto bridge = CurrentBridge();
    uint32_t count = 7;
    EXPECT_EQ(bridge->GetIdentityCount(&count), kOk);
    EXPECT_EQ(count, 0u);
    Handle handle = reinterpret_cast<Handle>(1);
    EXPECT_NE(bridge->OpenIdentity(0, &handle), kOk);
    EXPECT_EQ(handle, nullptr);
    uint16_t id = 5;
    EXPECT_NE(bridge->GetVendorId(nullptr, &id), kOk);
    EXPECT_EQ(id, 0);
    EXPECT_NE(bridge->SetProductId(nullptr, 0xEA61), kOk);
    EXPECT_NE(bridge->ResetDevice(nullptr), kOk);
    EXPECT_NE(bridge->CloseIdentity(nullptr), kOk);
}
