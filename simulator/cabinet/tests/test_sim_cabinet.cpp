/*
 * Tests the simulated cabinet through the bridge calls that a program would use. Most tests build
 * a Rig, send a request frame, let the clock advance and check the reply together with the
 * cabinet's own fields. The Rig's bridge has a manual clock, so waits of many seconds cost no real
 * time and durations can be checked closely. Faults and starting positions are set directly on the
 * cabinet before the step they should affect.
 */
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

using namespace simcabinet;
using namespace usbbridge;

namespace {

// One bridge with one cabinet and an open handle to it. The cabinet is attached before the open,
// which would otherwise find no device. The constructor uses EXPECT because the ASSERT macros
// cannot be used in one.
struct Rig {
    explicit Rig(SFirmware fw = {}, uint8_t boardId = 0)
    {
        cabinet = std::make_shared<CSimCabinet>(fw, boardId);
        bridge.Attach(cabinet);
        EXPECT_EQ(bridge.Open(0, &handle), kOk);
    }
    Status Send(std::vector<uint8_t> frame)
    {
        uint32_t written = 0;
        return bridge.Write(handle, frame.data(), static_cast<uint32_t>(frame.size()), &written);
    }
    uint32_t Queued()
    {
        uint32_t q = 0, s = 0;
        bridge.CheckRxQueue(handle, &q, &s);
        return q;
    }
    std::vector<uint8_t> Read(uint32_t n, Status* status = nullptr)
    {
        // The filler is cut off again by the resize to the count received, so a test sees only
        // bytes that came.
        std::vector<uint8_t> out(n, 0xAA);
        uint32_t got = 0;
        const Status st = bridge.Read(handle, out.data(), n, &got);
        if (status)
            *status = st;
        out.resize(got);
        return out;
    }
    uint64_t Now() { return bridge.Clock().NowMs(); }

    CSimUsbBridge bridge;
    std::shared_ptr<CSimCabinet> cabinet;
    Handle handle = nullptr;
};

// Needs n of at least 2; the bytes after group and command stay zero until a test sets them.
std::vector<uint8_t> Frame(size_t n, uint8_t group, uint8_t command)
{
    std::vector<uint8_t> f(n, 0);
    f[0] = group;
    f[1] = command;
    return f;
}

} // namespace

TEST(SimCabinet, AnswersTheStatusRequestAndKeepsAWrittenConfiguration)
{
    // The board id given here should come back in byte 6 of the reply.
    Rig rig({5, 10, 'a'}, 40);
    ASSERT_EQ(rig.Send(Frame(32, 1, 11)), kOk);
    auto r = rig.Read(32);
    ASSERT_EQ(r.size(), 32u);
    EXPECT_EQ(r[0], 0xFE);
    EXPECT_EQ(r[1], 11);
    EXPECT_EQ(r[6], 40);
    // Command 12 writes the block that command 11 reads; byte 5 must show up both in the reply and
    // in the cabinet.
    auto config = Frame(32, 1, 12);
    config[5] = 99;
    rig.Send(config);
    EXPECT_EQ(rig.Read(32)[5], 99);
    EXPECT_EQ(rig.cabinet->status[5], 99);
}

TEST(SimCabinet, FramesOfTheWrongLengthOrUnknownCommandsGetNoAnswer)
{
    Rig rig({5, 10, 'a'});
    rig.Send(Frame(8, 2, 12));  // 16 bytes on firmware 5
    rig.Send(Frame(32, 6, 2));  // old lighting frame: not on register firmware
    rig.Send(Frame(8, 77, 1));  // no such group
    rig.bridge.Clock().SleepMs(60000);
    EXPECT_EQ(rig.Queued(), 0u);
    // The older firmware takes the 8-byte form of the same command, so of these two frames only
    // the second is answered, with 8 bytes.
    Rig old({3, 5, 'a'});
    old.Send(Frame(16, 2, 12));
    old.Send(Frame(8, 2, 12));
    old.bridge.Clock().SleepMs(100);
    EXPECT_EQ(old.Queued(), 8u);
}

TEST(SimCabinet, AWaitedMoveAnswersWhenItEndsAndAReadWaitsForIt)
{
    Rig rig({5, 10, 'a'});
    // The move covers 1100 - 100 = 1000 units at 1000 units per second, so it lasts 1000 ms. The
    // upper bound of 1100 ms below leaves room for a short reply delay.
    rig.cabinet->positions[1] = 100;
    rig.cabinet->motorUnitsPerSecond = 1000;
    auto f = Frame(16, 2, 13);
    f[2] = 1;
    rig.cabinet->PutWord(&f[4], 1100);
    const uint64_t start = rig.Now();
    rig.Send(f);
    EXPECT_EQ(rig.Queued(), 0u);
    // The read timeout must be longer than the move, or the read would come back short before the
    // reply is due.
    rig.bridge.SetTimeouts(15000, 1000);
    auto r = rig.Read(16);
    ASSERT_EQ(r.size(), 16u);
    EXPECT_EQ(r[1], 13);
    EXPECT_GE(rig.Now() - start, 1000u);
    EXPECT_LT(rig.Now() - start, 1100u);
    EXPECT_EQ(rig.cabinet->positions[1], 1100);
}

TEST(SimCabinet, AReadThatTimesOutAnswersAShortCount)
{
    Rig rig;
    rig.cabinet->mute = true;
    rig.Send(Frame(32, 1, 2));
    rig.bridge.SetTimeouts(700, 1000);
    const uint64_t start = rig.Now();
    Status status = 1;
    EXPECT_TRUE(rig.Read(32, &status).empty());
    EXPECT_EQ(status, kOk);
    // Exact, because the manual clock moves only when something sleeps on it, here the read for
    // its full timeout.
    EXPECT_EQ(rig.Now() - start, 700u);
}

TEST(SimCabinet, FlushDropsOnlyWhatHasArrived)
{
    Rig rig({5, 10, 'a'});
    // Group 131 is group 3 plus 128. From slot 1 to slot 4 is three slots at 400 ms each, about
    // 1200 ms, so the move is still running at the flush 50 ms later and over after the long
    // sleep.
    auto move = Frame(8, 131, 1); // filter move without reply
    move[2] = 4;
    rig.Send(move);
    rig.Send(Frame(32, 1, 2));
    rig.bridge.Clock().SleepMs(50);
    // Just the status reply; the completion frame of the move is not due yet.
    EXPECT_EQ(rig.Queued(), 32u);
    rig.bridge.FlushBuffers(rig.handle, false, true);
    EXPECT_EQ(rig.Queued(), 0u);
    rig.bridge.Clock().SleepMs(5000);
    auto done = rig.Read(8); // the completion frame came after the flush
    ASSERT_EQ(done.size(), 8u);
    EXPECT_EQ(done[1], 1);
    EXPECT_EQ(done[2], 0);
    EXPECT_EQ(rig.cabinet->filterSlot, 4);
}

TEST(SimCabinet, DoorOpenedDuringAFilterMoveStopsIt)
{
    // Both firmwares stop the wheel, but they tell it differently in byte 2 of the reply: 255 on
    // 5.10a and 1 on 3.0k.
    for (SFirmware fw : {SFirmware{5, 10, 'a'}, SFirmware{3, 0, 'k'}}) {
        Rig rig(fw);
        auto move = Frame(8, 3, 1);
        move[2] = 6;
        rig.Send(move);
        // In time although set after the send, as the clock has not moved since. At 400 ms per
        // slot the wheel cannot reach another slot within 100 ms, so it must still be at slot 1.
        rig.cabinet->doorOpensAt = rig.Now() + 100;
        rig.bridge.SetTimeouts(15000, 1000);
        auto r = rig.Read(8);
        ASSERT_EQ(r.size(), 8u);
        EXPECT_EQ(r[2], fw.major == 5 ? 255 : 1) << int(fw.major); // 3.0k has no door reports
        EXPECT_EQ(rig.cabinet->filterSlot, 1);
        EXPECT_TRUE(rig.cabinet->doorOpen);
    }
}

TEST(SimCabinet, UnpluggingUnderAnExchangeFailsTheLinkAndHidesTheDevice)
{
    Rig rig;
    auto second = std::make_shared<CSimCabinet>(SFirmware{}, 50);
    rig.bridge.Attach(second);
    // The command filter stays at -1, so any command of group 1 triggers the unplugging. The write
    // that carries it still succeeds; the queue check is the first call to fail.
    rig.cabinet->unplugOnGroup = 1;
    EXPECT_EQ(rig.Send(Frame(32, 1, 11)), kOk);
    uint32_t q = 0, s = 0;
    EXPECT_EQ(rig.bridge.CheckRxQueue(rig.handle, &q, &s), kIoFailed);
    uint32_t count = 0;
    rig.bridge.GetNumDevices(&count);
    EXPECT_EQ(count, 1u);
    Handle h = nullptr;
    ASSERT_EQ(rig.bridge.Open(0, &h), kOk); // index 0 is now the second cabinet
    uint32_t written = 0;
    auto f = Frame(32, 1, 11);
    rig.bridge.Write(h, f.data(), 32, &written);
    rig.bridge.Clock().SleepMs(100);
    std::vector<uint8_t> r(32);
    uint32_t got = 0;
    rig.bridge.Read(h, r.data(), 32, &got);
    // Byte 6 holds the board id, and 50 proves that the second cabinet answered.
    EXPECT_EQ(r[6], 50);
}

TEST(SimCabinet, SixteenBitValuesFollowTheFirmwareByteOrder)
{
    uint8_t b[2];
    // The order does not simply change with the version number: 5.2a and 2.81h put the low byte
    // first, 4.5a in between puts the high byte first.
    CSimCabinet late({5, 2, 'a'}), mid({4, 5, 'a'}), special({2, 81, 'h'});
    late.PutWord(b, 0x0123);
    EXPECT_EQ(b[0], 0x23);
    mid.PutWord(b, 0x0123);
    EXPECT_EQ(b[0], 0x01);
    special.PutWord(b, 0x0123);
    EXPECT_EQ(b[0], 0x23);
    EXPECT_EQ(special.GetWord(b), 0x0123);
}

TEST(SimCabinet, BridgeChipIdentityIsReadAndANewProductIdShowsAfterTheReset)
{
    Rig rig;
    auto other = std::make_shared<CSimCabinet>();
    other->vendorId = 0x1234;
    other->productString = "EA62";
    rig.bridge.Attach(other);
    // Lower case on purpose: the id must still read as 0xEA62, and the capitals after the reset
    // show that the string was rewritten.
    rig.cabinet->productString = "ea62";

    uint32_t count = 0;
    EXPECT_EQ(rig.bridge.GetIdentityCount(&count), kOk);
    EXPECT_EQ(count, 2u);
    Handle h = nullptr;
    ASSERT_EQ(rig.bridge.OpenIdentity(1, &h), kOk);
    uint16_t vendor = 0, product = 0;
    EXPECT_EQ(rig.bridge.GetVendorId(h, &vendor), kOk);
    EXPECT_EQ(vendor, 0x1234);
    EXPECT_EQ(rig.bridge.CloseIdentity(h), kOk);

    ASSERT_EQ(rig.bridge.OpenIdentity(0, &h), kOk);
    EXPECT_EQ(rig.bridge.GetProductId(h, &product), kOk);
    EXPECT_EQ(product, 0xEA62);
    EXPECT_EQ(rig.bridge.SetProductId(h, 0xEA61), kOk);
    EXPECT_EQ(rig.cabinet->productString, "ea62"); // stored, not shown yet
    EXPECT_EQ(rig.bridge.ResetDevice(h), kOk);
    EXPECT_EQ(rig.cabinet->productString, "EA61");
    EXPECT_EQ(rig.cabinet->resets, 1);
    EXPECT_EQ(rig.bridge.CloseIdentity(h), kOk);
    EXPECT_EQ(rig.bridge.OpenIdentityLinks(), 0u);
    // The write and the reset must touch only the cabinet behind the handle.
    EXPECT_EQ(other->productString, "EA62");
}

TEST(SimCabinet, BridgeChipIdentityFaults)
{
    Rig rig;
    Handle h = nullptr;
    rig.cabinet->identityOpenFails = true;
    EXPECT_NE(rig.bridge.OpenIdentity(0, &h), kOk);
    // OpenIdentity clears the handle before it looks for the chip, so a failed open leaves null.
    EXPECT_EQ(h, nullptr);
    EXPECT_NE(rig.bridge.OpenIdentity(1, &h), kOk); // no such chip

    rig.cabinet->identityOpenFails = false;
    rig.cabinet->productIdWriteFails = true;
    rig.cabinet->identityCloseFails = true;
    ASSERT_EQ(rig.bridge.OpenIdentity(0, &h), kOk);
    EXPECT_NE(rig.bridge.SetProductId(h, 0xEA61), kOk);
    EXPECT_EQ(rig.bridge.ResetDevice(h), kOk);
    EXPECT_EQ(rig.cabinet->productString, "EA61");
    // The refused write counts as well.
    EXPECT_EQ(rig.cabinet->productIdWrites, 1);
    EXPECT_NE(rig.bridge.CloseIdentity(h), kOk);
    // The link is gone although the close reported a failure.
    EXPECT_EQ(rig.bridge.OpenIdentityLinks(), 0u);
    EXPECT_NE(rig.bridge.GetVendorId(h, nullptr), kOk); // closed handle
}

// The epi white light, low (register 3 bit 5) or high (bit 4), as a
// register write leaves it; the other lamps do not count.
TEST(SimCabinet, TellsWhetherTheEpiWhiteLightIsOn)
{
    Rig rig({5, 10, 'a'});
    EXPECT_FALSE(rig.cabinet->WhiteLightOn());
    // The last case sets 0x10 in byte 2 instead of byte 3, so mixing up the two registers would
    // show. It also follows a case with the light on, so the write must turn the light off again.
    for (const auto& [byte2, byte3, on] : {std::tuple{0x04, 0x40, false}, std::tuple{0x00, 0x20, true},
                                           std::tuple{0x00, 0x10, true}, std::tuple{0x10, 0x00, false}}) {
        auto write = Frame(32, 100, 1);
        write[2] = uint8_t(byte2);
        write[3] = uint8_t(byte3);
        ASSERT_EQ(rig.Send(write), kOk);
        // Takes the reply out of the queue so that it does not pile up over the rounds.
        rig.Read(32);
        EXPECT_EQ(rig.cabinet->WhiteLightOn(), on) << std::hex << byte2 << " " << byte3;
    }
}
