#include "platform/usbbridge/UsbBridge.h"

#include <gtest/gtest.h>

using namespace usbbridge;

namespace {

// A bridge with one device that only counts what it is asked.
class CCountingBridge final : public CUsbBridge {
public:
    int opens = 0;
    Status GetNumDevices(uint32_t* count) override { *count = 1; return kOk; }
    Status GetProductString(uint32_t, char* buffer, uint32_t) override { buffer[0] = 0; return kOk; }
    Status Open(uint32_t, Handle* handle) override { ++opens; *handle = this; return kOk; }
    Status Close(Handle) override { return kOk; }
    Status Read(Handle, void*, uint32_t, uint32_t* read) override { *read = 0; return kOk; }
    Status Write(Handle, const void*, uint32_t count, uint32_t* written) override { *written = count; return kOk; }
    Status FlushBuffers(Handle, bool, bool) override { return kOk; }
    Status SetTimeouts(uint32_t, uint32_t) override { return kOk; }
    Status GetTimeouts(uint32_t* r, uint32_t* w) override { *r = *w = 0; return kOk; }
    Status CheckRxQueue(Handle, uint32_t* q, uint32_t* s) override { *q = *s = 0; return kOk; }
    Status SetBaudRate(Handle, uint32_t) override { return kOk; }
};

} // namespace

TEST(UsbBridge, WithoutAnInstalledBridgeNoDeviceIsAttached)
{
    ASSERT_FALSE(IsBridgeInstalled());
    auto bridge = CurrentBridge();
    uint32_t count = 7;
    EXPECT_EQ(bridge->GetNumDevices(&count), kOk);
    EXPECT_EQ(count, 0u);
    Handle handle = reinterpret_cast<Handle>(1);
    EXPECT_NE(bridge->Open(0, &handle), kOk);
    EXPECT_EQ(handle, nullptr);
    char text[kProductStringSize] = "junk";
    EXPECT_NE(bridge->GetProductString(0, text, kProductId), kOk);
    EXPECT_EQ(text[0], '\0');
    uint32_t queued = 9, status = 9;
    EXPECT_NE(bridge->CheckRxQueue(nullptr, &queued, &status), kOk);
    EXPECT_EQ(queued, 0u);
}

TEST(UsbBridge, ScopedInstallRestoresThePreviousBridge)
{
    auto counting = std::make_shared<CCountingBridge>();
    {
        CScopedBridge scope(counting);
        EXPECT_TRUE(IsBridgeInstalled());
        Handle h = nullptr;
        EXPECT_EQ(CurrentBridge()->Open(0, &h), kOk);
        EXPECT_EQ(counting->opens, 1);
    }
    EXPECT_FALSE(IsBridgeInstalled());
    uint32_t count = 1;
    CurrentBridge()->GetNumDevices(&count);
    EXPECT_EQ(count, 0u);
}

TEST(UsbBridge, ManualClockMovesOnlyWhenSleptOnOrAdvanced)
{
    CManualClock clock(100);
    EXPECT_EQ(clock.NowMs(), 100u);
    clock.SleepMs(16000);
    clock.Advance(5);
    EXPECT_EQ(clock.NowMs(), 16105u);
    CSystemClock wall;
    const uint64_t a = wall.NowMs();
    wall.SleepMs(1);
    EXPECT_GE(wall.NowMs(), a + 1);
}
