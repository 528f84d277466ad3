#include "service_tool/tests/WrenfieldTest.h"

#include <gtest/gtest.h>

using namespace wrenfield;
using namespace wrenfield::testing;
using simcabinet::SFirmware;

namespace {

const std::vector<Frame> kSearch = {{1, 11}, {1, 11}, {1, 12}}; // probe, then the connection count written

std::vector<Frame> Join(std::vector<Frame> a, const std::vector<Frame>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(ServiceController, Firmware4WithLightingBoardRunsTheWholeSequenceAndSwitchesTheCameraOffAtTheEnd)
{
    Rig rig;
    auto cabinet = rig.Add({4, 20, 'c'});
    cabinet->registers[2] = 0x11;
    cabinet->registers[3] = 0x22;
    {
        CUSB_Controller controller(255, QString());
        EXPECT_EQ(controller.GetDeviceIndex(), 0u);
        EXPECT_EQ(controller.GetConnectionCount(), 11); // 10 counted before, this search adds one
        EXPECT_EQ(cabinet->status[5], 11);
        EXPECT_EQ(Rig::Frames(*cabinet), kSearch);

        EXPECT_TRUE(controller.Connect());
        EXPECT_EQ(Rig::Frames(*cabinet, 3),
                  (std::vector<Frame>{{1, 1}, {1, 2}, {3, 3}, {1, 11}, {100, 2}, {100, 1}}));
        EXPECT_EQ(controller.GetMajor(), 4);
        EXPECT_EQ(controller.GetMinor(), 20);
        EXPECT_EQ(controller.GetLetter(), 'c');
        EXPECT_EQ(controller.GetLightingBoardKind(), 6);
        const auto& on = cabinet->requests.back();
        EXPECT_EQ(on[2], 0x11 | 0x04 | 0x80); // the page as read (door bit included), camera supply on
        EXPECT_EQ(on[3], 0x22 | 0x40);        // fast fan on
        EXPECT_FALSE(controller.IsOpen());
    }
    ASSERT_EQ(cabinet->requests.size(), 10u);
    const auto& off = cabinet->requests.back();
    EXPECT_EQ(Frame(off[0], off[1]), Frame(100, 1));
    EXPECT_EQ(off[2] & 0x04, 0);
    EXPECT_EQ(off[3] & 0x40, 0);
    EXPECT_EQ(off[2] & 0x11, 0x11); // the other outputs stay as they were
    EXPECT_EQ(rig.bridge->opens, rig.bridge->closes);
    EXPECT_TRUE(rig.Messages().isEmpty());
}

TEST(ServiceController, WithoutALightingBoardNoLightingPageIsSentAtConnectionOrDestruction)
{
    for (uint8_t kind : {uint8_t(255), uint8_t(0)}) {
        Rig rig;
        auto cabinet = rig.Add({4, 20, 'c'});
        cabinet->status[4] = kind;
        {
            CUSB_Controller controller(255, QString());
            EXPECT_TRUE(controller.Connect());
        }
        EXPECT_EQ(Rig::Frames(*cabinet), Join(kSearch, {{1, 1}, {1, 2}, {3, 3}, {1, 11}})) << int(kind);
    }
}

TEST(ServiceController, ALightingPageThatCouldNotBeReadIsNeverWrittenBack)
{
    Rig rig;
    auto cabinet = rig.Add({4, 20, 'c'});
    {
        CUSB_Controller controller(255, QString());
        ASSERT_TRUE(controller.Identify());
        ASSERT_TRUE(controller.ReadVersion());
        ASSERT_TRUE(controller.ReadStatus());
        cabinet->wrongCommandReplies = 1;
        EXPECT_FALSE(controller.ReadLightingPage());
        controller.SetCameraOn(true);
        EXPECT_FALSE(controller.IsLightingPageRead());
    }
    for (const auto& f : Rig::Frames(*cabinet))
        EXPECT_NE(f, Frame(100, 1));
}

TEST(ServiceController, TheFirstControllerThatAnswersIsTakenAndItsDeviceNumberKept)
{
    Rig rig;
    auto first = rig.Add({}, 3);
    auto second = rig.Add({}, 0);
    CUSB_Controller controller(255, QString());
    EXPECT_EQ(controller.GetDeviceIndex(), 0u);
    EXPECT_EQ(controller.GetDeviceNumber(), 3);
    EXPECT_TRUE(second->requests.empty());
    EXPECT_EQ(rig.bridge->opens, 4); // first: open and close, probe, count read, count write
}

TEST(ServiceController, AControllerOfAnotherDeviceNumberIsPassedOver)
{
    Rig rig;
    auto other = rig.Add({}, 3);
    auto mine = rig.Add({}, 7);
    CUSB_Controller controller(7, QString());
    EXPECT_EQ(controller.GetDeviceIndex(), 1u);
    EXPECT_EQ(Rig::Frames(*other), (std::vector<Frame>{{1, 11}}));
    EXPECT_EQ(Rig::Frames(*mine), kSearch);
}

TEST(ServiceController, ADeviceThatTakesTheProbeButDoesNotAnswerIsSearchedOnceMoreAfterASecond)
{
    Rig rig;
    auto cabinet = rig.Add();
    cabinet->mute = true;
    const uint64_t start = rig.Now();
    {
        CUSB_Controller controller(255, QString());
        EXPECT_TRUE(controller.GetNoAnswer());
        EXPECT_EQ(controller.GetDeviceIndex(), CUSB_Controller::kNoDevice);
        EXPECT_EQ(Rig::Frames(*cabinet), (std::vector<Frame>{{1, 11}, {1, 11}}));
        EXPECT_GE(rig.Now() - start, 1000u + 2 * 1000u);
        // Every command searches again and fails.
        EXPECT_FALSE(controller.Connect());
        EXPECT_FALSE(controller.IsUnplugged());
    }
    // A reply that never came is a time-out, not an unplugged device.
    EXPECT_TRUE(rig.Messages().isEmpty());
}

TEST(ServiceController, NoControllerAttachedFailsSilently)
{
    Rig rig;
    {
        CUSB_Controller controller(255, QString());
        EXPECT_EQ(controller.GetDeviceIndex(), CUSB_Controller::kNoDevice);
        EXPECT_FALSE(controller.Connect());
        EXPECT_EQ(controller.GetMajor(), 0);
        EXPECT_EQ(controller.GetLetter(), 'X');
    }
    EXPECT_TRUE(rig.Messages().isEmpty());
    EXPECT_EQ(rig.bridge->opens, 0);
}

TEST(ServiceController, AnIdentificationThatDiffersInOneCharacterStopsTheConnectionAfterOneExchange)
{
    for (size_t at : {size_t(0), size_t(7), size_t(15), size_t(19)}) {
        Rig rig;
        auto cabinet = rig.Add({4, 20, 'c'});
        cabinet->identity[at] = cabinet->identity[at] == 'X' ? 'Y' : 'X';
        CUSB_Controller controller(255, QString());
        const size_t before = cabinet->requests.size();
        EXPECT_FALSE(controller.Connect()) << at;
        EXPECT_EQ(Rig::Frames(*cabinet, before), (std::vector<Frame>{{1, 1}})) << at;
    }
}

TEST(ServiceController, AReplyWithoutTheEchoFailsTheVersionReadAndStopsTheSequence)
{
    Rig rig;
    auto cabinet = rig.Add({4, 20, 'c'});
    CUSB_Controller controller(255, QString());
    const size_t before = cabinet->requests.size();
    ASSERT_TRUE(controller.Identify());
    cabinet->wrongCommandReplies = 1;
    EXPECT_FALSE(controller.ReadVersion());
    EXPECT_EQ(Rig::Frames(*cabinet, before), (std::vector<Frame>{{1, 1}, {1, 2}})); // no filter initialisation
    EXPECT_EQ(controller.GetMajor(), 0);
}

TEST(ServiceController, UnpluggedDuringAnExchangeTheDestructionTellsTheUserOnce)
{
    Rig rig;
    auto cabinet = rig.Add({4, 20, 'c'});
    {
        CUSB_Controller controller(255, QString());
        cabinet->unplugOnGroup = 1;
        cabinet->unplugOnCommand = 2;
        EXPECT_FALSE(controller.Connect());
        EXPECT_TRUE(controller.IsUnplugged());
        EXPECT_FALSE(controller.IsOpen());
        EXPECT_TRUE(rig.Messages().isEmpty());
    }
    EXPECT_EQ(rig.Messages(), QStringList{QStringLiteral("USB unplugged while using the system")});
}

TEST(ServiceController, UnpluggedBetweenTwoExchangesTheOpenFailsAndNothingIsShown)
{
    Rig rig;
    auto cabinet = rig.Add({4, 20, 'c'});
    {
        CUSB_Controller controller(255, QString());
        cabinet->plugged = false;
        EXPECT_FALSE(controller.Connect());
        EXPECT_FALSE(controller.IsUnplugged());
    }
    EXPECT_TRUE(rig.Messages().isEmpty());
}

TEST(ServiceController, TheLensIsRecalibratedWhenTheConnectionCountReaches255OnOldFirmware)
{
    struct Row {
        SFirmware fw;
        uint8_t opticsCode;
        int group; // 0: no lens reset
    };
    const Row rows[] = {
        {{3, 0, 'n'}, 2, 2}, // kind 0, motors that report positions
        {{3, 0, 'n'}, 4, 5}, // kind 1
        {{3, 0, 'n'}, 5, 5}, // kind 2
        {{3, 0, 'n'}, 7, 2}, // kind 3
        {{3, 0, 'n'}, 3, 0}, // kind 1 with simple motors: nothing sent
        {{2, 50, 'a'}, 3, 2}, // early firmware: group 2, motors of kind 2
        {{2, 50, 'a'}, 1, 0},
    };
    for (const Row& row : rows) {
        Rig rig;
        auto cabinet = rig.Add(row.fw);
        cabinet->status[2] = row.opticsCode;
        cabinet->status[5] = 254;
        CUSB_Controller controller(255, QString());
        EXPECT_EQ(cabinet->status[5], 255);
        const size_t before = cabinet->requests.size();
        const uint64_t start = rig.Now();
        EXPECT_TRUE(controller.Connect());
        std::vector<Frame> expected = {{1, 1}, {1, 2}, {1, 11}, {1, 11}, {1, 12}};
        if (row.group)
            expected.push_back({row.group, 10});
        EXPECT_EQ(Rig::Frames(*cabinet, before), expected) << int(row.opticsCode) << " " << int(row.fw.major);
        EXPECT_EQ(cabinet->status[5], 0);
        EXPECT_EQ(controller.GetConnectionCount(), 0);
        if (row.group) {
            EXPECT_GE(rig.Now() - start, 30000u);
        } else
            EXPECT_LT(rig.Now() - start, 30000u);
    }
}

TEST(ServiceController, BelowTheLimitOldFirmwareConnectsWithoutALensReset)
{
    Rig rig;
    auto cabinet = rig.Add({3, 0, 'n'});
    CUSB_Controller controller(255, QString());
    const size_t before = cabinet->requests.size();
    EXPECT_TRUE(controller.Connect());
    EXPECT_EQ(Rig::Frames(*cabinet, before), (std::vector<Frame>{{1, 1}, {1, 2}, {1, 11}}));
    EXPECT_EQ(controller.GetConnectionCount(), 11);
    EXPECT_EQ(controller.GetLightingBoardKind(), 6);
}

TEST(ServiceController, OpticsCodesOfOldFirmwareAreDecoded)
{
    struct Row {
        SFirmware fw;
        uint8_t code;
        bool present;
        int kind, motor;
    };
    const Row rows[] = {
        {{3, 0, 'a'}, 0, false, 0, 1}, {{3, 0, 'a'}, 1, true, 0, 1}, {{3, 0, 'a'}, 2, true, 0, 2},
        {{3, 0, 'a'}, 3, true, 1, 1},  {{3, 0, 'a'}, 4, true, 1, 2}, {{3, 0, 'a'}, 6, true, 2, 2},
        {{3, 0, 'a'}, 7, true, 3, 2},  {{3, 0, 'a'}, 8, true, 4, 2}, {{3, 0, 'a'}, 9, false, 0, 1},
        {{2, 50, 'a'}, 0, false, 0, 2}, {{2, 50, 'a'}, 1, true, 0, 1}, {{2, 50, 'a'}, 6, true, 0, 2},
    };
    for (const Row& row : rows) {
        Rig rig;
        auto cabinet = rig.Add(row.fw);
        cabinet->status[2] = row.code;
        CUSB_Controller controller(255, QString());
        ASSERT_TRUE(controller.ReadVersion());
        ASSERT_TRUE(controller.ReadStatus());
        EXPECT_EQ(controller.IsOpticsPresent(), row.present) << int(row.code);
        EXPECT_EQ(controller.GetOpticsKind(), row.kind) << int(row.code);
        EXPECT_EQ(controller.GetLensMotorKind(), row.motor) << int(row.code);
    }
}

TEST(ServiceController, TheLightingBoardKindIsReadFromFirmware3OnAndFrom2_80)
{
    struct Row {
        SFirmware fw;
        int kind;
    };
    const Row rows[] = {{{2, 70, 'a'}, 255}, {{2, 80, 'a'}, 6}, {{2, 81, 'a'}, 255}, {{3, 0, 'a'}, 6}};
    for (const Row& row : rows) {
        Rig rig;
        rig.Add(row.fw);
        CUSB_Controller controller(255, QString());
        ASSERT_TRUE(controller.Connect());
        EXPECT_EQ(controller.GetLightingBoardKind(), row.kind) << int(row.fw.minor);
        EXPECT_FALSE(controller.HasLightingBoard() && row.fw.major < 3);
    }
}
