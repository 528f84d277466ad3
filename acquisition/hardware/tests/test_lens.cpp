// Lens motors, moves, calibration and the lens tables.
#include "CabinetRig.h"

using simcabinet::SFirmware;

TEST_F(CabinetTest, LensFramesAreEightBytesBeforeFirmwareFourAndSixteenAfter)
{
    struct Case {
        SFirmware fw;
        uint8_t opticsCode;
        uint8_t group;
        size_t length;
    };
    const Case cases[] = {
        {{3, 5, 'a'}, 2, 2, 8},   // kind 0: group 2
        {{3, 5, 'a'}, 4, 5, 8},   // kind 1: group 5
        {{2, 50, 'a'}, 4, 2, 8},  // 2.x before 60: always group 2
        {{4, 5, 'a'}, 0x88, 2, 16},
        {{5, 2, 'a'}, 0x87, 2, 16},
    };
    for (const auto& k : cases) {
        // Each case gets a new bridge, installed before the controller is made, so frames and
        // cabinets of the case before can't satisfy the checks of this one.
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        cabinet = AddCabinet(k.fw);
        // The optics code is in place before Connect, so that anything the connection reads
        // already sees the lens of this case.
        cabinet->status[2] = k.opticsCode;
        cabinet->positions = {40, 50, 60};
        auto c = Make();
        ASSERT_TRUE(c->Connect(true));
        int a = -1, z = -1, f = -1;
        ASSERT_TRUE(c->ReadMotorPositions(a, z, f)) << c->GetVersionText().toStdString();
        EXPECT_EQ(a, 40);
        EXPECT_EQ(z, 50);
        EXPECT_EQ(f, 60);
        // Last looks a frame up by its first two bytes, group and command. A request sent to the
        // wrong group gives null here, which the next line catches before the pointer is used.
        const auto* frame = Last(k.group, 12);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->size(), k.length);
        EXPECT_EQ((*frame)[0], k.group);
    }
}

// The limit itself counts as a move: from 96 to 100 is 4 steps and sends nothing, from 95 it is 5
// steps and one frame goes out. The skipped move still returns true, so success doesn't mean that
// the motor ran or that the axis stands exactly on the target.
TEST_F(CabinetTest, MoveAxisSkipsATargetWithinFiveSteps)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->positions[1] = 96;
    ASSERT_TRUE(c->MoveAxis(1, 100, false, false));
    EXPECT_EQ(Count(2, 13), 0);
    cabinet->positions[1] = 95;
    ASSERT_TRUE(c->MoveAxis(1, 100, false, false));
    EXPECT_EQ(Count(2, 13), 1);
    EXPECT_EQ(cabinet->positions[1], 100);
}

TEST_F(CabinetTest, WaitedMoveTakesSimulatedTime)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->positions[2] = 1000;
    cabinet->motorUnitsPerSecond = 500;
    const uint64_t start = Now();
    // The last argument asks for the wait. The call returns after the motor has arrived, and no
    // reply is left pending that a later command could mistake for its own.
    ASSERT_TRUE(c->MoveAxis(2, 3000, false, true));
    EXPECT_GE(Now() - start, 4000u); // 2000 units at 500 per second
    EXPECT_EQ(cabinet->positions[2], 3000);
    EXPECT_FALSE(c->IsPendingNoReply());
}

// A silent controller costs seven sends, then the object gives up and blocks itself. The count
// staying at 7 instead of reaching 14 shows that the second call fails without using the bridge.
TEST_F(CabinetTest, RunMotorOnAControllerThatNeverAnswersTriesSevenTimes)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->mute = true;
    EXPECT_FALSE(c->RunFocusMotor(true));
    EXPECT_EQ(Count(2, 1), 7);
    EXPECT_EQ(c->GetLensPresent(), 0);
    EXPECT_FALSE(c->RunFocusMotor(true)); // blocked until connected again
    EXPECT_EQ(Count(2, 1), 7);
}

TEST_F(CabinetTest, RunAndStopSetTheMotorStoppedFlag)
{
    auto c = Connected({4, 5, 'a'});
    ASSERT_TRUE(c->RunApertureMotor(true));
    EXPECT_FALSE(c->IsMotorStopped());
    EXPECT_EQ(Last(2, 1)->at(4), 1); // hold on firmware 4
    ASSERT_TRUE(c->StopApertureMotor());
    EXPECT_TRUE(c->IsMotorStopped());
}

// Travel and calibration hold a low and a high end for aperture, zoom and focus in turn, so index
// 3 is the upper zoom end. The second travel has 255 there and the reset is refused; index 3 still
// reads 100, so the rejected value isn't taken into the calibration.
TEST_F(CabinetTest, LensResetBeforeFirmwareFourRefusesAnEmptyTravel)
{
    auto c = Connected({3, 5, 'a'});
    ASSERT_TRUE(c->ResetLens(false));
    int cal[6];
    c->GetLensCalibration(cal);
    EXPECT_EQ(cal[5], 200);
    cabinet->travel = {0, 100, 0, 255, 0, 200};
    EXPECT_FALSE(c->ResetLens(false));
    c->GetLensCalibration(cal);
    EXPECT_EQ(cal[3], 100);
    EXPECT_TRUE(Log().contains(QStringLiteral("lens reset found no travel")));
}

TEST_F(CabinetTest, LensResetOnFirmwareFourZeroWaitsBeforeTheReply)
{
    auto c = Connected({4, 0, 'a'});
    const uint64_t start = Now();
    ASSERT_TRUE(c->ResetLens(true));
    // The 15 seconds pass on the simulated clock. Reading the calibration afterwards shows that
    // the long wait still ends with the new travel taken over.
    EXPECT_GE(Now() - start, 15000u);
    int cal[6];
    c->GetLensCalibration(cal);
    EXPECT_EQ(cal[1], cabinet->travel[1]);
}

// The focus target is kept 50 steps inside each end of the calibration. With a travel of 100 to
// 900 the range is 150 to 850, so 20 becomes 150 and 880 becomes 850. The reset comes first
// because the clamp works on the calibration it loads, not on the cabinet's travel directly.
TEST_F(CabinetTest, MultiMotorMoveClampsIntoTheCalibrationAndReportsTheDoor)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->travel = {100, 2000, 100, 2000, 100, 900};
    ASSERT_TRUE(c->ResetLens(true));
    cabinet->requests.clear();
    // Targets and slot are passed by reference and come back as what was sent: slot 3 returns as
    // 4, since the wire counts from 1. A caller that reuses the variable without setting it again
    // would ask for the next slot, which is why `slot` is assigned before each later call.
    int a = 500, z = 600, f = 20, slot = 3, tray = 1;
    bool door = false;
    ASSERT_TRUE(c->MultiMotorMove(a, z, f, slot, tray, false, nullptr, door));
    EXPECT_EQ(cabinet->GetWord(&Last(2, 42)->at(6)), 150);
    EXPECT_EQ(f, 150);
    EXPECT_EQ(slot, 4); // the wire slot
    EXPECT_FALSE(door);
    EXPECT_TRUE(c->IsWheelHeld());
    f = 880;
    ASSERT_TRUE(c->MultiMotorMove(a, z, f, slot = 0, tray, false, nullptr, door));
    EXPECT_EQ(cabinet->GetWord(&Last(2, 42)->at(6)), 850);
    // After a waited move the move bit 5.1 is cleared in the controller.
    EXPECT_FALSE(cabinet->registers[5] & 0x02);

    slot = 6; // 7 on the wire is the last slot
    EXPECT_TRUE(c->MultiMotorMove(a, z, f, slot, tray, false, nullptr, door));
    const size_t sent = cabinet->requests.size();
    slot = 7;
    // Slot 7 would be 8 on the wire. It is refused before any traffic, so neither the move count
    // nor the total number of requests changes.
    EXPECT_FALSE(c->MultiMotorMove(a, z, f, slot, tray, false, nullptr, door));
    EXPECT_EQ(Count(2, 42), 3);
    EXPECT_EQ(cabinet->requests.size(), sent);

    slot = 0;
    // The door opens 100 ms into the move. The call still returns true, and the interruption is
    // told through `door` alone, so a caller has to check both.
    cabinet->doorOpensAt = Now() + 100;
    ASSERT_TRUE(c->MultiMotorMove(a, z, f, slot, tray, false, nullptr, door));
    EXPECT_TRUE(door);
}

TEST_F(CabinetTest, MultiMotorMoveNeedsFirmwareFourTwo)
{
    auto c = Connected({4, 1, 'a'});
    int a = 500, z = 600, f = 700, slot = 1, tray = 0;
    bool door = false;
    EXPECT_FALSE(c->MultiMotorMove(a, z, f, slot, tray, false, nullptr, door));
    EXPECT_EQ(Count(2, 42), 0);
}

TEST_F(CabinetTest, SelectApertureOnKindNineUsesTheIrisTable)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->status[2] = 0x89;
    cabinet->travel = {100, 300, 0, 2000, 0, 2000};
    // With the calibration equal to the travel before connecting, the positions below can be
    // worked out without a lens reset.
    cabinet->calibration = cabinet->travel;
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    int position = 0;
    // The factor is a percentage of the calibrated span: 100 + (300 - 100) * 67 / 100 = 234.
    // IrisPositionForPreset further down takes the preset value 31, not the index 3, and reaches
    // the same position.
    ASSERT_TRUE(c->SelectAperture(3, false, false, &position)); // preset 3 = 31 → factor 67
    EXPECT_EQ(cabinet->positions[0], 234);
    QString a, z, f;
    c->GetLensTexts(a, z, f);
    EXPECT_EQ(a, QStringLiteral("5.6"));
    EXPECT_EQ(c->IrisPositionForPreset(31), 234);
}

// The motorised zoom lens of firmware 5 (status code 0x87, kind 7) has the
// stops the application lists from 0.95, as it has on firmware 4: each
// chosen index moves the lens to that stop and names it.
TEST_F(CabinetTest, SelectApertureOnTheZoomLensNamesTheStopItMovedTo)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->status[2] = 0x87;
    cabinet->travel = {100, 1100, 0, 2000, 0, 2000};
    cabinet->calibration = cabinet->travel;
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    for (const auto& [index, stop] : {std::pair{1, "1.4"}, std::pair{3, "2.8"}, std::pair{4, "4"}, std::pair{6, "8"}}) {
        int position = 0;
        ASSERT_TRUE(c->SelectAperture(index, false, false, &position)) << "index " << index;
        QString a, z, f;
        c->GetLensTexts(a, z, f);
        EXPECT_EQ(a, QLatin1String(stop)) << "index " << index;
        // The text comes from the controller object, the stop from the simulated lens. Checking
        // both catches a right name given to a wrong position, and the reverse.
        EXPECT_EQ(cabinet->ApertureStop(), stop) << "index " << index;
    }
}

TEST_F(CabinetTest, SelectApertureOnTheTwoEightiesScalesIntoTheCalibration)
{
    cabinet = AddCabinet({2, 80, 'a'});
    cabinet->status[2] = 2; // fixed-kind lens, ready
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    // The calibration is read first because the aperture position is scaled into it.
    ASSERT_TRUE(c->ReadLensCalibration());
    int position = -1;
    // With the third flag set, the position is worked out but no move is made, and on this path
    // the call returns false. That isn't an error: the -1 replaced by 46 shows that the answer was
    // given.
    EXPECT_FALSE(c->SelectAperture(4, false, true, &position)); // a question only
    EXPECT_EQ(position, 46);
    ASSERT_TRUE(c->SelectAperture(4, false, false, nullptr));
    const auto* frame = Last(2, 14);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->size(), 8u);
    EXPECT_EQ((*frame)[2], 46);
    EXPECT_EQ((*frame)[3], 255);
    EXPECT_EQ(cabinet->positions[0], 46);
}

TEST_F(CabinetTest, SelectZoomUsesTheEightByteFormOnEveryFirmware)
{
    // Firmware 5.10 is the telling case: its motor position request has 16 bytes, but the zoom
    // preset keeps the 8-byte frame. Index 3 travels as position 62 in byte 3 and is named "20".
    for (SFirmware fw : {SFirmware{3, 5, 'a'}, SFirmware{5, 10, 'a'}}) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto c = Connected(fw);
        ASSERT_TRUE(c->SelectZoom(3));
        EXPECT_EQ(Last(2, 3)->size(), 8u);
        EXPECT_EQ(Last(2, 3)->at(3), 62);
        QString a, z, f;
        c->GetLensTexts(a, z, f);
        EXPECT_EQ(z, QStringLiteral("20"));
    }
}

// The first argument picks the axis: 0 aperture, 1 zoom, 2 focus. Zoom switches from preset 3 to 4
// between 73 and 74, and a position as far out as 250 still gives preset 5 instead of failing.
// Focus has no presets, so the position itself comes back as number and text.
TEST_F(CabinetTest, PresetTablesByFirmwareAndOpticsKind)
{
    // Firmware 3.x with optics kind 0, then kind 2, then firmware 4.x kind 0.
    auto c = Connected({3, 5, 'a'});
    QString text;
    EXPECT_EQ(c->FindPresetForPosition(1, 73, text), 3);
    EXPECT_EQ(text, QStringLiteral("20"));
    EXPECT_EQ(c->FindPresetForPosition(1, 74, text), 4);
    EXPECT_EQ(text, QStringLiteral("15"));
    EXPECT_EQ(c->FindPresetForPosition(1, 250, text), 5);
    EXPECT_EQ(text, QStringLiteral("11.5"));
    EXPECT_EQ(c->FindPresetForPosition(0, 94, text), 7);
    EXPECT_EQ(c->FindPresetForPosition(0, 95, text), 8);
    EXPECT_EQ(c->FindPresetForPosition(2, 42, text), 42);
    EXPECT_EQ(text, QStringLiteral("42"));

    bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::InstallBridge(bridge);
    cabinet = AddCabinet({3, 5, 'a'});
    cabinet->status[2] = 5; // kind 2
    auto k2 = Make();
    ASSERT_TRUE(k2->Connect(true));
    // For kind 2 the aperture result is the preset's position, not its index: 50 is matched to 54.
    // ApertureIndexForPosition then turns 54 into index 3 and gives 0 for 55, so it has to be fed
    // a matched position, not a raw motor reading.
    EXPECT_EQ(k2->FindPresetForPosition(0, 50, text), 54);
    EXPECT_EQ(text, QStringLiteral("2.8"));
    EXPECT_EQ(k2->ApertureIndexForPosition(54), 3);
    EXPECT_EQ(k2->ApertureIndexForPosition(55), 0);

    bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::InstallBridge(bridge);
    cabinet = AddCabinet({4, 5, 'a'});
    cabinet->status[2] = 2; // kind 0 on firmware 4 is not a table code: keep kind 0
    auto k0 = Make();
    ASSERT_TRUE(k0->Connect(true));
    // The aperture table differs by firmware even for the same optics kind: preset 7 is found at
    // 74 here, and at 94 on firmware 3.5 above.
    EXPECT_EQ(k0->FindPresetForPosition(0, 74, text), 7);
    EXPECT_EQ(text, QStringLiteral("22"));
}

TEST_F(CabinetTest, RefreshOnOldFirmwareTurnsPositionsIntoPresets)
{
    auto c = Connected({3, 5, 'a'});
    cabinet->positions = {50, 30, 77};
    int aperture = -1, zoom = -1;
    // The call returns indices and also refreshes the texts: aperture 50 becomes index 3 and
    // "5.6", zoom 30 becomes index 2 and "30", while focus 77 is shown as it is.
    ASSERT_TRUE(c->GetApertureZoomPresets(aperture, zoom));
    EXPECT_EQ(aperture, 3);
    EXPECT_EQ(zoom, 2);
    QString a, z, f;
    c->GetLensTexts(a, z, f);
    EXPECT_EQ(a, QStringLiteral("5.6"));
    EXPECT_EQ(z, QStringLiteral("30"));
    EXPECT_EQ(f, QStringLiteral("77"));
}

TEST_F(CabinetTest, TrayFocusIsStoredAndMovedToPerTrayPosition)
{
    cabinet = AddCabinet({5, 10, 'a'});
    cabinet->status[2] = 0x88; // kind 4
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    cabinet->trayPosition = 3;
    cabinet->positions[2] = 2222;
    // Tray 0 stands for the tray position the cabinet reports. Positions count from 1 and the
    // table from 0, so position 3 is stored in entry 2.
    ASSERT_TRUE(c->StoreFocusForTray(0));
    EXPECT_EQ(cabinet->trayFocus[2], 2222);

    cabinet->trayPosition = 2;
    int target = 0;
    // The two offsets shift the stored focus: minus 100 plus 150 puts the target 50 above entry 1.
    // The fifth argument makes it a question, which returns true here, unlike the aperture
    // question on firmware 2.80.
    ASSERT_TRUE(c->MoveFocusForTray(0, 100, 150, false, true, &target));
    EXPECT_EQ(target, cabinet->trayFocus[1] - 100 + 150);
    ASSERT_TRUE(c->MoveFocusForTray(0, 0, 0, false, false, nullptr));
    EXPECT_EQ(cabinet->positions[2], cabinet->trayFocus[1]);
}

TEST_F(CabinetTest, OldFocusSpeedAndStepCommandsUseEightByteFrames)
{
    auto c = Connected({3, 5, 'a'});
    ASSERT_TRUE(c->HasOldFocusSpeed());
    ASSERT_TRUE(c->RunFocusAtSpeed(true, 50));
    // The whole frame is compared, unused zero bytes included, so a value in the wrong place or a
    // 16-byte form fails. Speed 50 sits in byte 4.
    const std::vector<uint8_t> run = {2, 17, 2, 2, 50, 0, 0, 0};
    EXPECT_EQ(*Last(2, 17), run);
    ASSERT_TRUE(c->StepZoom(true));
    const std::vector<uint8_t> step = {2, 2, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(*Last(2, 2), step);
    int limits[7];
    EXPECT_FALSE(c->ReadLensLimits(limits)); // the tray focus table came with firmware 4
}

TEST_F(CabinetTest, ApertureOnKindFourUsesTheMotorOffsets)
{
    cabinet = AddCabinet({4, 5, 'a'});
    cabinet->status[2] = 0x88;
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    int target = 0;
    // For this lens 54 is looked up as an offset of 875 from the lower aperture calibration, not
    // taken as a share of the span. SelectAperture(3) goes through the same preset, so it has to
    // end at the same position.
    ASSERT_TRUE(c->MoveApertureToPercent(54, false, true, &target));
    EXPECT_EQ(target, cabinet->calibration[0] + 875);
    ASSERT_TRUE(c->SelectAperture(3, false, false, nullptr)); // preset 3 = 54
    EXPECT_EQ(cabinet->positions[0], cabinet->calibration[0] + 875);
    QString a, z, f;
    c->GetLensTexts(a, z, f);
    EXPECT_EQ(a, QStringLiteral("2.8"));
}

TEST_F(CabinetTest, LensPresetsChangeOnlyWhenTheLensMoved)
{
    auto c = Connected({3, 5, 'a'});
    ASSERT_TRUE(c->SetLensPresets(3, 2, 40, false));
    QString a, z, f;
    c->GetLensTexts(a, z, f);
    EXPECT_EQ(z, QStringLiteral("30"));
    // The texts follow a successful move. If they were set before the reply, zoom preset 4 would
    // show "15" here although the lens never moved from "30".
    cabinet->mute = true;
    EXPECT_FALSE(c->SetLensPresets(5, 4, 40, false));
    c->GetLensTexts(a, z, f);
    EXPECT_EQ(z, QStringLiteral("30"));
}
