// Discovery, connection, identity, version and status against the simulated cabinet.
#include "CabinetRig.h"

#include "acquisition/hardware/CabinetBridge.h"

using simcabinet::SFirmware;

// Construction and connection do separate jobs here: Make() already finds the device and counts
// the use, while the version, feature flags and status fields are filled in by Connect().
TEST_F(CabinetTest, ConnectsToALateControllerAndCountsTheConnection)
{
    // The triple is major number, minor number and letter, so {5, 10, 'a'} reads back as "5.10a".
    cabinet = AddCabinet({5, 10, 'a'});
    // Set before Make(), like the other cabinet properties, because construction already talks to
    // the device.
    cabinet->extensionByte = 3;
    auto c = Make();
    EXPECT_EQ(c->GetDeviceIndex(), 0u);
    EXPECT_EQ(c->GetConnectionCounter(), 11u);
    EXPECT_EQ(cabinet->status[5], 11); // written back into the controller
    EXPECT_EQ(c->GetVersionText(), QStringLiteral("0.0X")); // not yet connected

    ASSERT_TRUE(c->Connect(true));
    EXPECT_EQ(c->GetVersionText(), QStringLiteral("5.10a"));
    EXPECT_TRUE(c->HasNoWaitMoves() && c->HasAsyncFrames() && c->HasFilterRelease() && c->HasDoorReports() &&
                c->HasNewAsyncFormat() && c->HasGroup5Run());
    EXPECT_EQ(c->GetOpticsKind(), 7);
    EXPECT_EQ(c->GetLensStatus(), 2);
    EXPECT_EQ(c->GetFilterWheelKind(), 2);
    EXPECT_EQ(c->GetLightBoardType(), 6);
    EXPECT_EQ(c->GetExtensionByte(), 3u);
    EXPECT_EQ(c->GetProductString(), QStringLiteral("EA61"));
    EXPECT_FALSE(c->IsLinkOpen());
    // Lighting power on, white epi restored on both outputs.
    EXPECT_TRUE(cabinet->registers[16] & 1);
    EXPECT_TRUE(cabinet->registers[2] & 0x04);
    EXPECT_TRUE(cabinet->registers[3] & 0x40);

    c->SetExitWhiteEpi(0);
    // Destroying the object is what switches the outputs off, so the registers are checked again
    // only after reset().
    c.reset();
    // Leaving: white epi and lighting power off, no message.
    EXPECT_FALSE(cabinet->registers[16] & 1);
    EXPECT_FALSE(cabinet->registers[2] & 0x04);
    EXPECT_TRUE(host.boxes.empty());
}

// The second argument of AddCabinet() is the board id, and the device index follows the order of
// adding: id 40 is device 0 and id 50 is device 1.
TEST_F(CabinetTest, ChoosesTheControllerOfItsBoardId)
{
    AddCabinet({5, 10, 'a'}, 40);
    AddCabinet({5, 10, 'a'}, 50);
    auto c50 = Make(50);
    EXPECT_EQ(c50->GetDeviceIndex(), 1u);
    EXPECT_TRUE(c50->IsAccepted());
    // Id 255 accepts the first controller found and takes over its id, here 40. An id that matches
    // no controller, such as 60 below, ends with no device and a failing Connect().
    auto learner = Make(255);
    EXPECT_EQ(learner->GetDeviceIndex(), 0u);
    EXPECT_EQ(learner->GetBoardId(), 40);
    auto stranger = Make(60);
    EXPECT_EQ(stranger->GetDeviceIndex(), CUSB_Controller::kNoDevice);
    EXPECT_FALSE(stranger->Connect(true));
}

// Zero on the controller's side matches whichever id is asked for. Compare the test above, where
// two different non-zero ids do not match.
TEST_F(CabinetTest, AControllerOfBoardIdZeroServesEveryBoard)
{
    AddCabinet({4, 5, 'a'}, 0);
    for (uint8_t id : {40, 50, 255}) {
        auto c = Make(id);
        EXPECT_EQ(c->GetDeviceIndex(), 0u) << int(id);
    }
}

TEST_F(CabinetTest, SwitchesTheProductIdOnceAndReadsItAgain)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->productString = "ea62";
    // The callback plays the device coming back under its new product string. It has to be in
    // place before Make(), which performs the switch and the second reading.
    host.onSwitch = [this] { cabinet->productString = "EA61"; };
    auto c = Make();
    // Exactly one switch shows that the second reading was accepted and did not start another
    // round.
    EXPECT_EQ(host.pidSwitches, 1);
    EXPECT_EQ(c->GetProductString(), QStringLiteral("EA61"));
    EXPECT_EQ(c->GetDeviceIndex(), 0u);
}

// The counter goes from 254 to 255 in the search. Connect() then finds it at 255, resets the lens
// and sets the count to 0, both in the object and in the controller.
TEST_F(CabinetTest, RecalibratesTheLensAfter255ConnectionsOnFirmwareWithoutLighting)
{
    cabinet = AddCabinet({3, 5, 'a'});
    cabinet->status[5] = 254;
    auto c = Make();
    EXPECT_EQ(cabinet->status[5], 255); // the search counted this connection
    ASSERT_TRUE(c->Connect(true));
    EXPECT_EQ(c->GetConnectionCounter(), 0u);
    EXPECT_EQ(cabinet->status[5], 0);
    // Count() and Last() take the group and then the command of a request, so this looks for group
    // 2 command 10.
    EXPECT_EQ(Count(2, 10), 1); // 8-byte lens reset
    EXPECT_EQ(Last(2, 10)->size(), 8u);
}

TEST_F(CabinetTest, VersionQuerySetsFeatureFlagsByVersion)
{
    struct Case {
        SFirmware fw;
        bool noWait, async, release, door, newFormat, oldFocus, group5;
    };
    const Case cases[] = {
        {{3, 0, 'h'}, true, false, false, false, false, false, false},
        {{3, 0, 'n'}, true, true, true, true, true, false, false},
        {{3, 1, 'a'}, true, true, true, true, true, false, false},
        {{3, 20, 'a'}, true, true, true, true, true, true, true},
        {{2, 62, 'a'}, true, true, true, true, true, true, false},
        {{4, 2, 'a'}, true, true, true, true, true, false, true},
    };
    for (const auto& k : cases) {
        // Each case gets a new bridge holding one cabinet. On a shared bridge the cabinets of
        // earlier cases would still be attached and could be found first.
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        AddCabinet(k.fw);
        auto c = Make();
        ASSERT_TRUE(c->ReadVersion());
        const QString v = c->GetVersionText();
        EXPECT_EQ(c->HasNoWaitMoves(), k.noWait) << v.toStdString();
        EXPECT_EQ(c->HasAsyncFrames(), k.async) << v.toStdString();
        EXPECT_EQ(c->HasFilterRelease(), k.release) << v.toStdString();
        EXPECT_EQ(c->HasDoorReports(), k.door) << v.toStdString();
        EXPECT_EQ(c->HasNewAsyncFormat(), k.newFormat) << v.toStdString();
        EXPECT_EQ(c->HasOldFocusSpeed(), k.oldFocus) << v.toStdString();
        EXPECT_EQ(c->HasGroup5Run(), k.group5) << v.toStdString();
    }
}

// The same optics code means different things by firmware: 0x87 gives kind 3 on 4.5a but 7 on
// 5.2a, and 5 gives kind 2 on 3.5a but 0 on 5.2a.
TEST_F(CabinetTest, StatusDecodingFollowsTheFirmware)
{
    struct Case {
        SFirmware fw;
        uint8_t code;
        int kind;
    };
    const Case cases[] = {{{4, 5, 'a'}, 0x87, 3}, {{5, 2, 'a'}, 0x87, 7}, {{4, 5, 'a'}, 0x89, 9},
                          {{5, 2, 'a'}, 5, 0},    {{3, 5, 'a'}, 8, 4},    {{3, 5, 'a'}, 5, 2}};
    for (const auto& k : cases) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto cab = AddCabinet(k.fw);
        cab->status[2] = k.code;
        auto c = Make();
        // The version is read before the status because the decoding of the optics code depends on
        // it.
        ASSERT_TRUE(c->ReadVersion());
        ASSERT_TRUE(c->ReadStatus());
        EXPECT_EQ(c->GetOpticsKind(), k.kind) << int(k.code);
        EXPECT_EQ(c->GetLensStatus(), 2);
    }
}

TEST_F(CabinetTest, LightingBoardTypeOnTheTwoEightyGeneration)
{
    auto cab = AddCabinet({2, 80, 'a'});
    // Status byte 11 holds the lighting board type; 0 means that the controller reports none.
    cab->status[11] = 0;
    auto c = Make();
    ASSERT_TRUE(c->ReadVersion());
    ASSERT_TRUE(c->ReadStatus());
    EXPECT_EQ(c->GetLightBoardType(), 6); // the stored 255 becomes 6

    // The 2.81c cabinet goes on a bridge of its own, so that the search for d cannot settle on the
    // 2.80a cabinet used above.
    bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::InstallBridge(bridge);
    cab = AddCabinet({2, 81, 'c'});
    cab->status[11] = 0;
    auto d = Make();
    ASSERT_TRUE(d->ReadVersion());
    ASSERT_TRUE(d->ReadStatus());
    EXPECT_EQ(d->GetLightBoardType(), 0); // 2.81 reporting none keeps none
}

// The search leaves the counter at 11, so adding 300 would give 311, which a single byte would
// wrap to 55. The cap must therefore come before the value is stored in the request.
TEST_F(CabinetTest, IncrementUseCounterCapsAt255)
{
    cabinet = AddCabinet({5, 10, 'a'});
    auto c = Make();
    ASSERT_TRUE(c->IncrementUseCounter(300));
    EXPECT_EQ(cabinet->status[5], 255);
    EXPECT_EQ(Last(1, 12)->at(5), 255);
}

// With no cabinet attached, a command may still try a search, but it has to fail before any
// transfer; the write count of 0 proves that.
TEST_F(CabinetTest, WithoutDeviceTheFirstCommandSearchesAndFailsWithoutWriting)
{
    auto c = Make();
    EXPECT_EQ(c->GetDeviceIndex(), CUSB_Controller::kNoDevice);
    EXPECT_FALSE(c->Identify());
    EXPECT_EQ(bridge->writes, 0);
    EXPECT_TRUE(Log().contains(QStringLiteral("no device")));
    c.reset();
    EXPECT_TRUE(host.boxes.empty()); // nothing was lost, nothing to report
}

// The cabinet is attached but silent, so the search must give up by itself. The time limit is 2 *
// 17010 + 1010 = 35030 ms on the simulated clock, and a third attempt would show up in the request
// count.
TEST_F(CabinetTest, AControllerThatNeverAnswersIsSearchedTwiceThenLeftAlone)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->mute = true;
    const uint64_t start = Now();
    auto c = Make();
    EXPECT_EQ(Count(1, 11), 2);
    EXPECT_EQ(c->GetDeviceIndex(), CUSB_Controller::kNoDevice);
    EXPECT_TRUE(c->GetNoReplyFlag());
    // Two waits of at most 16 s queue polling plus the 1 s read, and the 1 s pause.
    EXPECT_LE(Now() - start, 2 * (16000 + 1000 + 10) + 1000 + 10);
}

// The device vanishes while a group 3 command is under way, which counts as a lost link. That
// clears the version text, and one message box has appeared by the time the controller object is
// destroyed.
TEST_F(CabinetTest, UnpluggedUnderACommandIsReportedOnceAtTheEnd)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->unplugOnGroup = 3;
    bool door = false;
    EXPECT_FALSE(c->MoveFilterWheel(2, false, true, nullptr, door));
    EXPECT_TRUE(c->IsLinkLost());
    EXPECT_FALSE(c->IsDevicePresent());
    EXPECT_EQ(c->GetVersionText(), QStringLiteral("0.0X"));
    EXPECT_TRUE(Log().contains(QStringLiteral("group 3 command 1")));
    c.reset();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].startsWith(QStringLiteral("The USB controller has been unplugged")));
}

// The counterpart of the test above: the device is already gone when the command starts, so the
// command fails with 255 but the link is not marked as lost and no message follows.
TEST_F(CabinetTest, AnAbsentDeviceFailsCommandsWithoutReportingALostLink)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->plugged = false;
    EXPECT_EQ(c->GetFilterPosition(), 255);
    EXPECT_FALSE(c->IsLinkLost());
    c.reset();
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CabinetTest, ReconnectsAfterTheControllerCameBack)
{
    auto c = Connected({5, 10, 'a'});
    // False here means that there was nothing to reconnect, not that an attempt failed. The true
    // result further down comes with a version that has been read again.
    EXPECT_FALSE(c->Reconnect()); // still there: no traffic
    EXPECT_TRUE(cabinet->requests.empty());
    cabinet->plugged = false;
    EXPECT_FALSE(c->IsDevicePresent());
    cabinet->plugged = true;
    EXPECT_TRUE(c->IsDevicePresent());
    EXPECT_TRUE(c->Reconnect());
    EXPECT_EQ(c->GetVersionText(), QStringLiteral("5.10a"));
}

TEST(CabinetBridge, TheSimulatedCabinetStandsInOnlyWhenNoControllerIsAttached)
{
    auto withDevice = std::make_shared<simcabinet::CSimUsbBridge>();
    withDevice->Attach(std::make_shared<simcabinet::CSimCabinet>());
    {
        usbbridge::CScopedBridge scope(withDevice);
        EXPECT_FALSE(UseSimulatedCabinetIfNoController());
        EXPECT_EQ(usbbridge::CurrentBridge(), withDevice);
    }
    // The inner scope has ended by now, so this half starts without the bridge that has a device
    // attached, and the function has to supply a cabinet itself.
    usbbridge::CScopedBridge restore(nullptr);
    ASSERT_TRUE(UseSimulatedCabinetIfNoController());
    uint32_t count = 0;
    usbbridge::CurrentBridge()->GetNumDevices(&count);
    EXPECT_EQ(count, 1u);
}

// This test runs without the CabinetTest fixture and its simulated clock. The controller is
// declared after the scope, so it is destroyed first, while the demo bridge is still installed.
TEST(CabinetBridge, TheProgramsSimulatedCabinetConnectsOnTheWallClock)
{
    usbbridge::CScopedBridge scope(simcabinet::MakeDemoCabinetBridge());
    CUSB_Controller c(40, QString());
    ASSERT_TRUE(c.Connect(true));
    EXPECT_EQ(c.GetVersionText(), QStringLiteral("5.10a"));
    EXPECT_EQ(c.GetOpticsKind(), 7);
    // Starts as true so that the check below passes only if IsDoorOpen() really writes its result.
    bool door = true;
    ASSERT_TRUE(c.IsDoorOpen(door));
    EXPECT_FALSE(door);
}

// A true result from ReadStatus() means that a reply arrived, not that the fields were updated.
// After the mismatched reply the kinds keep their initial 0, and the next read fills them in.
TEST_F(CabinetTest, StatusReadOfTheWrongCommandAnswersTrueButDecodesNothing)
{
    cabinet = AddCabinet({5, 10, 'a'});
    auto c = Make();
    ASSERT_TRUE(c->ReadVersion());
    // Set after ReadVersion(), so that the one wrong reply is spent on the status read.
    cabinet->wrongCommandReplies = 1;
    EXPECT_TRUE(c->ReadStatus());
    EXPECT_EQ(c->GetOpticsKind(), 0);
    EXPECT_EQ(c->GetFilterWheelKind(), 0);
    ASSERT_TRUE(c->ReadStatus());
    EXPECT_EQ(c->GetOpticsKind(), 7);
}

// The predicates are not plain "at least this version" tests: 4.5a is not late firmware although
// 2.81f is, and 3.5a has no lighting although 2.80a has. The minor number counts as an integer, so
// 5.10 is newer than 5.9.
TEST_F(CabinetTest, VersionTests)
{
    struct Case {
        SFirmware fw;
        bool lighting, f28x, late, g281, e271, f510;
        int lightBoard;
    };
    const Case cases[] = {
        {{2, 50, 'a'}, false, false, false, false, false, false, 255},
        {{2, 71, 'e'}, false, false, false, false, true, false, 6},
        {{2, 80, 'a'}, true, true, false, false, false, false, 6},
        {{2, 81, 'f'}, true, true, true, false, false, false, 6},
        {{2, 81, 'g'}, true, true, true, true, false, false, 6},
        {{3, 5, 'a'}, false, false, false, false, false, false, 6},
        {{4, 5, 'a'}, true, false, false, false, false, false, 6},
        {{5, 9, 'a'}, true, false, true, true, false, false, 6},
        {{5, 10, 'a'}, true, false, true, true, false, true, 6},
    };
    for (const auto& k : cases) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        AddCabinet(k.fw);
        auto c = Make();
        ASSERT_TRUE(c->ReadVersion());
        // The light board type comes from the status reply; the predicates need only the version.
        ASSERT_TRUE(c->ReadStatus());
        const std::string v = c->GetVersionText().toStdString();
        EXPECT_EQ(c->IsLightingCapable(), k.lighting) << v;
        EXPECT_EQ(c->IsFirmware28x(), k.f28x) << v;
        EXPECT_EQ(c->IsLateFirmware(), k.late) << v;
        EXPECT_EQ(c->IsFirmware281gPlus(), k.g281) << v;
        EXPECT_EQ(c->IsFirmware271e(), k.e271) << v;
        EXPECT_EQ(c->IsFirmware510(), k.f510) << v;
        EXPECT_EQ(c->GetLightBoardType(), k.lightBoard) << v;
    }
}

// The answers combine the firmware with the raw optics and wheel codes. Optics code 2 is a fixed
// lens on 2.81f but not on 3.5a or 2.70a, and wheel 1 gives a highest slot of 3 on 2.81f but 0 on
// 2.70a.
TEST_F(CabinetTest, FittedEquipmentQueries)
{
    struct Case {
        SFirmware fw;
        uint8_t optics, wheel;
        bool fixedLens, slotDirect;
        int slotMax;
    };
    const Case cases[] = {
        {{5, 10, 'a'}, 5, 1, true, true, 3},   {{5, 10, 'a'}, 0x87, 2, false, false, 5},
        {{4, 5, 'a'}, 0x89, 2, true, false, 5}, {{3, 5, 'a'}, 2, 2, false, true, 5},
        {{2, 81, 'f'}, 2, 1, true, true, 3},   {{2, 70, 'a'}, 2, 1, false, true, 0},
    };
    for (const auto& k : cases) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto cab = AddCabinet(k.fw);
        cab->status[2] = k.optics;
        cab->status[3] = k.wheel;
        auto c = Make();
        ASSERT_TRUE(c->ReadVersion());
        ASSERT_TRUE(c->ReadStatus());
        const std::string v = c->GetVersionText().toStdString();
        EXPECT_EQ(c->HasFixedLens(), k.fixedLens) << v;
        EXPECT_EQ(c->IsWheelSlotDirect(), k.slotDirect) << v;
        // This is the highest slot number, counted from 0: a wheel of kind 2 answers 5 and has six
        // slots.
        EXPECT_EQ(c->GetFilterSlotMax(), k.slotMax) << v;
    }
}
