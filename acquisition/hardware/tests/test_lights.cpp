// Filter wheel, lights, door, tray and memory pages.
#include "CabinetRig.h"

#include <cstring>

using simcabinet::SFirmware;

// Firmware 2.80 and 2.82 share a major number but not a layout: the first uses group 100, the
// second has no lighting access, and the read fails without sending. Choosing by major number
// alone would break this.
TEST_F(CabinetTest, LightingLayoutFollowsTheFirmware)
{
    struct Case {
        SFirmware fw;
        uint8_t group; // 0: no lighting access
    };
    const Case cases[] = {{{3, 5, 'a'}, 6}, {{2, 80, 'a'}, 100}, {{4, 1, 'a'}, 100}, {{2, 82, 'a'}, 0}};
    for (const auto& k : cases) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto c = Connected(k.fw);
        const bool ok = c->ReadLightingState(0);
        EXPECT_EQ(ok, k.group != 0) << c->GetVersionText().toStdString();
        if (k.group) {
            // Connected leaves the request list empty, so the one 32-byte frame counted here
            // belongs to ReadLightingState.
            ASSERT_EQ(cabinet->requests.size(), 1u);
            EXPECT_EQ(cabinet->requests[0][0], k.group);
            EXPECT_EQ(cabinet->requests[0].size(), 32u);
        } else {
            EXPECT_TRUE(cabinet->requests.empty());
        }
    }
}

// Each lighting command sends one frame with the state of both lights. The last frame comes from
// the epi call, yet it must still carry the transilluminator's on flag and level 7, or switching
// one light would disturb the other.
TEST_F(CabinetTest, OldLightingFrameCarriesTheLights)
{
    auto c = Connected({3, 5, 'a'});
    ASSERT_TRUE(c->ApplyTransilluminator(true, true, 7));
    ASSERT_TRUE(c->ApplyEpiLight(true, true, false, false, 0));
    const auto* f = Last(6, 1);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ((*f)[2], 1);  // on
    EXPECT_EQ((*f)[3], 0);  // second output asked: flag clear
    EXPECT_EQ((*f)[4], 7);  // level
    EXPECT_EQ((*f)[5], 0);  // not high
    EXPECT_EQ((*f)[11], 1); // low
    EXPECT_EQ((*f)[6], 1);  // epi A
    cabinet->doorOpen = true;
    // IsDoorOpen answers from the state read last, so the read has to come after the door changes.
    ASSERT_TRUE(c->ReadLightingState(0));
    bool open = false;
    ASSERT_TRUE(c->IsDoorOpen(open));
    EXPECT_TRUE(open);
    // The values start out opposite to the expected ones where possible, so an output that isn't
    // written shows up.
    bool on = false, a = false, b = true, high = true;
    int level = 0;
    ASSERT_TRUE(c->GetEpiLightState(on, a, b, high, level));
    EXPECT_TRUE(on && a && !b && !high);
}

TEST_F(CabinetTest, RegisterBlockCarriesTheLights)
{
    auto c = Connected({5, 10, 'a'});
    ASSERT_TRUE(c->ApplyTransilluminator(true, false, 0));
    EXPECT_TRUE(cabinet->registers[2] & 0x10);
    EXPECT_TRUE(cabinet->registers[2] & 0x20); // second output not asked: bit set
    EXPECT_FALSE(cabinet->registers[4] & 0x20); // door closed: auxiliary cleared
    // Source A is off and B on, which leaves 0x10 set and 0x20 clear in register 3. The level goes
    // unscaled into register 9.
    ASSERT_TRUE(c->ApplyEpiLight(true, false, true, true, 80));
    EXPECT_EQ(cabinet->registers[3] & 0x30, 0x10);
    EXPECT_EQ(cabinet->registers[9], 80);
    bool on = false;
    EXPECT_TRUE(c->IsTransilluminatorActive());
    ASSERT_TRUE(c->ApplyAuxiliary(true)); // inverted on 5.10
    EXPECT_FALSE(cabinet->registers[4] & 0x20);
    ASSERT_TRUE(c->SetLightingFlag(true));
    ASSERT_TRUE(c->GetLightingFlag(on));
    EXPECT_FALSE(on); // major 5 reads bit 4.5, which the flag clears
}

TEST_F(CabinetTest, EpiUvKeepsOneSourceOnFirmwareFour)
{
    auto c = Connected({4, 5, 'a'});
    // Two sources are asked for together, but only the first is kept: the low three bits read
    // 0x01, not 0x03. Reading the state back reports the same single source.
    ASSERT_TRUE(c->ApplyEpiUv(true, true, true, false));
    EXPECT_EQ(cabinet->registers[3] & 0x07, 0x01);
    ASSERT_TRUE(c->ReadLightingState(0));
    bool on = false, a = false, b = true, cc = true;
    ASSERT_TRUE(c->GetUvEpiState(on));
    EXPECT_TRUE(on);
    ASSERT_TRUE(c->GetUvEpiSources(a, b, cc));
    EXPECT_TRUE(a && !b && !cc);
}

TEST_F(CabinetTest, TrayPositionFromTheRegisterBlock)
{
    auto c = Connected({5, 10, 'a'});
    struct Case {
        int tray;
        int expected;
    };
    for (const auto& k : {Case{2, 2}, Case{4, 4}, Case{0, 1 /* table kind 1 */ * 5}}) {
        cabinet->trayPosition = k.tray;
        // `refresh` is passed by reference and cleared once the position has been read. It has to
        // be set again before each call that should see a new tray position.
        bool refresh = true;
        EXPECT_EQ(c->GetTrayPosition(refresh, 0), k.expected);
        EXPECT_FALSE(refresh);
    }
    // With the tray still at 0, clearing register 6 changes the answer from 5 to 7, so the result
    // for an unplaced tray depends on the table kind and isn't a tray number.
    cabinet->registers[6] = 0; // no light table and no extension: table kind 0
    bool refresh = true;
    EXPECT_EQ(c->GetTrayPosition(refresh, 0), 7);
}

TEST_F(CabinetTest, FilterPositionByFirmware)
{
    for (SFirmware fw : {SFirmware{5, 1, 'a'}, SFirmware{4, 2, 'a'}}) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto c = Connected(fw);
        bool door = false;
        // The move counts slots from 0 and the wheel from 1, so slot 3 ends at 4.
        // GetFilterPosition answers in the wheel's count, one above the number given to the move.
        ASSERT_TRUE(c->MoveFilterWheel(3, false, true, nullptr, door));
        EXPECT_FALSE(door);
        EXPECT_EQ(cabinet->filterSlot, 4);
        // 5.1 answers 3 (counted from 0) and gives 4; 4.2 answers the slot itself.
        EXPECT_EQ(c->GetFilterPosition(), 4);
    }
}

TEST_F(CabinetTest, WaitedFilterMoveReportsTheDoor)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->filterSlot = 1;
    cabinet->doorOpensAt = Now() + 200;
    bool door = false;
    // The door opens 200 ms into the move and the wheel stays at slot 1, yet the call returns
    // true. Success without a look at `door` doesn't prove that the filter is in place.
    ASSERT_TRUE(c->MoveFilterWheel(5, false, true, nullptr, door));
    EXPECT_TRUE(door);
    EXPECT_EQ(cabinet->filterSlot, 1);
}

TEST_F(CabinetTest, DoorPromptBeforeAFilterMove)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->doorOpen = true;
    const QString prompt = QStringLiteral("Close the door");
    bool door = false;
    EXPECT_FALSE(c->MoveFilterWheel(2, false, true, &prompt, door)); // Cancel
    EXPECT_EQ(Count(3, 1), 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    // One Retry is allowed and the callback closes the door during it, so the check made after the
    // answer passes. That gives one box for this call, two in all, and a single move frame.
    host.retries = 1;
    host.onRetry = [this] { cabinet->doorOpen = false; };
    EXPECT_TRUE(c->MoveFilterWheel(2, false, true, &prompt, door)); // Retry after closing
    EXPECT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(Count(3, 1), 1);
}

TEST_F(CabinetTest, FilterReleaseWithAndWithoutTheReleaseCommand)
{
    auto c = Connected({5, 10, 'a'});
    bool door = false;
    ASSERT_TRUE(c->MoveFilterWheel(1, false, true, nullptr, door));
    ASSERT_TRUE(c->FilterWheelRelease(nullptr));
    EXPECT_EQ(Count(3, 3), 1);
    EXPECT_FALSE(cabinet->wheelHold);
    EXPECT_TRUE(c->FilterWheelRelease(nullptr)); // not held: nothing sent
    EXPECT_EQ(Count(3, 3), 1);

    bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::InstallBridge(bridge);
    auto old = Connected({3, 0, 'i'}); // no release command: move to slot 5 unheld
    ASSERT_TRUE(old->MoveFilterWheel(1, false, true, nullptr, door));
    ASSERT_TRUE(old->FilterWheelRelease(nullptr));
    EXPECT_EQ(Count(3, 3), 0);
    // Byte 2 is the slot counted from 1, so slot 5 is sent as 6, and byte 3 is the hold flag,
    // cleared to let the wheel go.
    EXPECT_EQ(Last(3, 1)->at(2), 6);
    EXPECT_EQ(Last(3, 1)->at(3), 0);
}

TEST_F(CabinetTest, MemoryPagesHoldTheFilterDefinitions)
{
    auto c = Connected({5, 10, 'a'});
    EXPECT_FALSE(c->IsFilterTableDefined());
    ASSERT_TRUE(c->WriteFilterTableMarker());
    EXPECT_TRUE(c->IsFilterTableDefined());
    ASSERT_TRUE(c->WriteFilterSlot(1, 9, QStringLiteral("Ethidium bromide 590 nm")));
    int code = 0;
    QString name;
    ASSERT_TRUE(c->ReadFilterSlot(1, code, name));
    EXPECT_EQ(code, 9);
    EXPECT_EQ(name, QStringLiteral("Ethidium bromide 590 nm"));
    // A name is cut at 31 characters without an error: 40 are written and 31 come back, so a
    // caller that needs the full name must check its length first.
    ASSERT_TRUE(c->WriteFilterSlot(2, 1, QString(40, QLatin1Char('x'))));
    ASSERT_TRUE(c->ReadFilterSlot(2, code, name));
    EXPECT_EQ(name.size(), 31);

    ASSERT_TRUE(c->WriteFilterIndexMarker(true));
    EXPECT_TRUE(c->IsFilterIndexDefined());
    ASSERT_TRUE(c->SetFilterSlotInfo(3, 7, 42));
    int number = 0;
    // The search goes by the id, 42, and returns the stored number 7, not the slot 3 it was
    // written to.
    ASSERT_TRUE(c->FindFilterSlot(42, number));
    EXPECT_EQ(number, 7);
    EXPECT_FALSE(c->FindFilterSlot(43, number));
    ASSERT_TRUE(c->WriteFilterIndexMarker(false));
    EXPECT_FALSE(c->IsFilterIndexDefined());
    EXPECT_EQ(cabinet->pages[10][0], ' ');

    ASSERT_TRUE(c->SetStoredTableType(4));
    EXPECT_EQ(c->GetStoredTableType(), 4);
    EXPECT_FALSE(c->HasPage21Option());
    // The byte is changed in the simulated memory after a first answer of false, so the option has
    // to be read from the page again and not remembered.
    cabinet->pages[21][0] = 1;
    EXPECT_TRUE(c->HasPage21Option());
}

TEST_F(CabinetTest, PagesOutOfRangeOrUnverifiedAreRefused)
{
    auto c = Connected({5, 10, 'a'});
    uint8_t data[32] = {1, 2, 3};
    EXPECT_FALSE(c->WritePage(121, data, false));
    EXPECT_FALSE(c->ReadPage(121, data));
    EXPECT_TRUE(cabinet->requests.empty());
    ASSERT_TRUE(c->WritePage(5, data, true));
    // The data is the same as in the write that just succeeded, so a single wrong echo is what
    // makes the verified write fail.
    cabinet->echoMismatches = 1;
    EXPECT_FALSE(c->WritePage(5, data, true));
}

TEST_F(CabinetTest, FilterSlotCacheIsLoadedAtConnection)
{
    cabinet = AddCabinet({5, 10, 'a'});
    // Slot 4 lies in page 14, ten above its number, with the number in byte 0 and the id in byte
    // 1. The pages and the index marker must be filled before Connect, because that is when the
    // cache is loaded.
    cabinet->pages[14][0] = 3;
    cabinet->pages[14][1] = 77;
    std::memcpy(cabinet->pages[10].data(), "FILTERDEFINED_INDEX", 19);
    auto c = Make();
    ASSERT_TRUE(c->Connect(true));
    ASSERT_TRUE(c->IsFilterIndexDefined());
    cabinet->requests.clear();
    int number = 0, id = 0;
    ASSERT_TRUE(c->GetFilterSlotInfo(4, number, id));
    EXPECT_EQ(number, 3);
    EXPECT_EQ(id, 77);
    EXPECT_TRUE(cabinet->requests.empty()); // from the cache
    EXPECT_FALSE(c->GetFilterSlotInfo(7, number, id));
}

TEST_F(CabinetTest, LightsSentToALostControllerAreNotASuccess)
{
    for (SFirmware fw : {SFirmware{5, 10, 'a'}, SFirmware{3, 5, 'a'}}) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto c = Connected(fw);
        // The cabinet is unplugged after connecting, so the failure happens in the send itself.
        // Both firmwares are tried because 5.10 keeps the lights in registers and 3.5 in the older
        // lighting frame.
        cabinet->plugged = false;
        EXPECT_FALSE(c->ApplyTransilluminator(true, false, 0)) << int(fw.major);
        EXPECT_FALSE(c->ApplyEpiLight(true, true, true, true, 10)) << int(fw.major);
    }
}
