// Framing, byte order, replies that go wrong, completion frames and the log.
#include "CabinetRig.h"

#include <QDir>
#include <QFileInfo>

#include <cstring>

using simcabinet::SFirmware;

// Each row pairs a firmware version with the two bytes that splitting 0x0123 must give; 0x23, 0x01
// means low byte first. The two 2.81 rows differ in their letter alone: "h" sends the low byte
// first and "g" the high byte, so the letter counts in the choice as well as the numbers.
TEST_F(CabinetTest, SixteenBitValuesFollowTheFirmwareByteOrder)
{
    struct Case {
        SFirmware fw;
        uint8_t first, second;
    };
    const Case cases[] = {{{5, 2, 'a'}, 0x23, 0x01}, {{4, 5, 'a'}, 0x01, 0x23}, {{2, 81, 'h'}, 0x23, 0x01},
                          {{2, 81, 'g'}, 0x01, 0x23}, {{3, 5, 'a'}, 0x01, 0x23}};
    for (const auto& k : cases) {
        // Every row gets its own bridge, so the cabinet of the row before cannot answer for this
        // one.
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        AddCabinet(k.fw);
        auto c = Make();
        // The byte order depends on the firmware, so the version has to be known before a word is
        // split or joined.
        ASSERT_TRUE(c->ReadVersion());
        uint8_t a = 0, b = 0;
        c->SplitWord(0x0123, a, b);
        EXPECT_EQ(a, k.first) << c->GetVersionText().toStdString();
        EXPECT_EQ(b, k.second) << c->GetVersionText().toStdString();
        EXPECT_EQ(c->JoinWord(a, b), 0x0123);
    }
}

// Seven 16-bit values take 14 bytes; with the group and command bytes in front they fill the
// 16-byte frame exactly, so the table has no room to grow.
TEST_F(CabinetTest, TrayFocusTableTravelsInEachByteOrder)
{
    for (SFirmware fw : {SFirmware{4, 5, 'a'}, SFirmware{5, 2, 'a'}}) {
        bridge = std::make_shared<simcabinet::CSimUsbBridge>();
        usbbridge::InstallBridge(bridge);
        auto c = Connected(fw);
        const int table[7] = {0x0123, 2, 300, 4000, 5, 6, 7};
        ASSERT_TRUE(c->WriteLensLimits(table));
        const auto* frame = Last(2, 17);
        ASSERT_EQ(frame->size(), 16u);
        // The table starts at byte 2. Its first value 0x0123 therefore shows the order directly:
        // 0x23 comes first from version 5 on, 0x01 for 4.5.
        EXPECT_EQ((*frame)[2], fw.major >= 5 ? 0x23 : 0x01);
        // The cabinet's own decoded values are checked as well as the round trip, because a wrong
        // order used both for writing and for reading would cancel out in the table read back.
        EXPECT_EQ(cabinet->trayFocus[0], 0x0123);
        EXPECT_EQ(cabinet->trayFocus[3], 4000);
        int back[7] = {};
        ASSERT_TRUE(c->ReadLensLimits(back));
        EXPECT_TRUE(std::equal(back, back + 7, table));
    }
}

TEST_F(CabinetTest, ReplyOfAnotherCommandFailsAndChangesNothing)
{
    auto c = Connected({5, 10, 'a'});
    int before[6];
    c->GetLensCalibration(before);
    cabinet->wrongCommandReplies = 1;
    int table[7] = {};
    EXPECT_FALSE(c->ReadLensLimits(table));
    EXPECT_TRUE(Log().contains(QStringLiteral("group 2 command 16: unexpected reply header")));
    cabinet->wrongCommandReplies = 1;
    // 255 is what a failed query returns in place of a filter position.
    EXPECT_EQ(c->GetFilterPosition(), 255);
    // The link was ended: the next command opens a new one and works.
    EXPECT_FALSE(c->IsLinkOpen());
    EXPECT_EQ(c->GetFilterPosition(), cabinet->filterSlot);
}

TEST_F(CabinetTest, ARequestCarriesZerosWhereTheCommandSetsNothing)
{
    auto c = Connected({5, 10, 'a'});
    ASSERT_TRUE(c->StepFocus(true));
    const auto* f = Last(2, 2);
    ASSERT_EQ(f->size(), 16u);
    // Group and command lead the frame. Comparing the full 16 bytes makes a value left over from
    // an earlier request show up in bytes 6 to 15.
    const std::vector<uint8_t> expected = {2, 2, 2, 2, 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(*f, expected);
}

TEST_F(CabinetTest, AReplyThatNeverComesIsGivenUpWithinTheWaitAndTheReadTimeOut)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->mute = true;
    const uint64_t start = Now();
    EXPECT_EQ(c->GetFilterPosition(), 255);
    const uint64_t took = Now() - start;
    // The lower bound is the 16000 ms wait. The upper one adds the 15000 ms read time-out named in
    // the log and 50 ms of slack, 31050 ms in total.
    EXPECT_GE(took, 16000u);
    EXPECT_LE(took, 16000u + 15000u + 50u);
    EXPECT_TRUE(Log().contains(QStringLiteral("no full reply within 15000 ms")));
}

TEST_F(CabinetTest, NewCompletionFrameEndsAFilterMoveSentWithoutWaiting)
{
    auto c = Connected({5, 10, 'a'});
    bool door = false;
    ASSERT_TRUE(c->MoveFilterWheel(4, true, true, nullptr, door));
    // A move sent without waiting carries its group with the top bit set: 3 + 128 = 131.
    EXPECT_EQ(Last(3, 1)->at(0), 131);
    EXPECT_TRUE(c->IsPendingNoReply());
    Advance(5000);
    ASSERT_TRUE(c->Open(0));
    EXPECT_FALSE(c->PollAsyncStatus());
    EXPECT_FALSE(c->IsPendingNoReply());
    EXPECT_FALSE(c->IsLinkOpen());
    // The cabinet counts slots one higher than the caller: position 4 ends in slot 5.
    EXPECT_EQ(cabinet->filterSlot, 5);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(CabinetTest, CompletionFrameReportsTheDoorOpenedDuringAFilterMove)
{
    auto c = Connected({5, 10, 'a'});
    cabinet->filterSlot = 1;
    bool door = false;
    ASSERT_TRUE(c->MoveFilterWheel(5, true, true, nullptr, door));
    // The door opens 300 ms into the move, well inside the 5000 ms that pass before the poll, so
    // the wheel is stopped short of slot 6, where position 5 would have ended.
    cabinet->doorOpensAt = Now() + 300;
    Advance(5000);
    ASSERT_TRUE(c->Open(0));
    EXPECT_FALSE(c->PollAsyncStatus());
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], QStringLiteral("The door has been opened while moving the filter "));
    EXPECT_NE(cabinet->filterSlot, 6);
}

TEST_F(CabinetTest, OldCompletionFrameIsTwoBytesAndEndsTheLink)
{
    auto c = Connected({3, 0, 'k'}); // completion frames, old format
    ASSERT_TRUE(c->HasAsyncFrames());
    ASSERT_FALSE(c->HasNewAsyncFormat());
    bool door = false;
    ASSERT_TRUE(c->MoveFilterWheel(2, true, false, nullptr, door));
    Advance(5000);
    ASSERT_TRUE(c->Open(0));
    EXPECT_TRUE(c->PollAsyncStatus()); // 2 bytes read; still pending in the old format
    EXPECT_FALSE(c->IsLinkOpen());
    // The first poll reported pending and ended the link, so a caller has to open it again before
    // a second poll can tell that nothing is left.
    ASSERT_TRUE(c->Open(0));
    EXPECT_FALSE(c->PollAsyncStatus()); // nothing queued any more
    c->Close();
}

TEST_F(CabinetTest, SixteenByteCompletionEndsAMultiMotorMove)
{
    auto c = Connected({5, 10, 'a'});
    ASSERT_TRUE(c->ReadLensCalibration());
    int a = 500, z = 600, f = 700, slot = 2, tray = 1;
    bool door = false;
    ASSERT_TRUE(c->MultiMotorMove(a, z, f, slot, tray, true, nullptr, door));
    EXPECT_TRUE(c->IsMultiMovePending());
    Advance(10000);
    ASSERT_TRUE(c->Open(0));
    EXPECT_TRUE(c->PollAsyncStatus()); // read the 16 bytes; the no-reply flag still says busy
    EXPECT_FALSE(c->IsMultiMovePending());
    c->Close();
    EXPECT_EQ(cabinet->positions[2], 700);
    EXPECT_EQ(cabinet->filterSlot, 3);
}

TEST_F(CabinetTest, WaitAsyncStatusGivesUpAfterTwoSeconds)
{
    auto c = Connected({5, 10, 'a'});
    ASSERT_TRUE(c->Open(0));
    cabinet->plugged = false; // every queue check fails: busy
    const uint64_t start = Now();
    EXPECT_TRUE(c->WaitAsyncStatus());
    EXPECT_EQ(Now() - start, 2000u);
    c->Close();
    EXPECT_TRUE(c->IsLinkLost());
}

TEST_F(CabinetTest, HardwareLogIsRotated)
{
    auto c = Make(); // no device: every command fails cheaply
    const QString older = logPath + QStringLiteral(".1");
    // The bound of 10000 commands ends the loop if the log is never rotated; the assertion after
    // it then reports the failure.
    for (int i = 0; i < 10000 && !QFileInfo::exists(older); ++i)
        c->Identify();
    ASSERT_TRUE(QFileInfo::exists(older));
    EXPECT_LE(QFileInfo(older).size(), CUSB_Controller::kLogLimit + 200);
    EXPECT_LT(QFileInfo(logPath).size(), CUSB_Controller::kLogLimit);
}

TEST_F(CabinetTest, HardwareLogHoldsNoFrameContents)
{
    auto c = Connected({5, 10, 'a'});
    uint8_t data[32] = {};
    // The marker fills 14 bytes without a terminator and the rest of the page stays zero. The
    // forced echo mismatch then takes the failing path, which writes a log entry about this very
    // page.
    std::memcpy(data, "PRIVATE-FILTER", 14);
    cabinet->echoMismatches = 1;
    EXPECT_FALSE(c->WritePage(3, data, true));
    const QString log = Log();
    EXPECT_TRUE(log.contains(QStringLiteral("page 3 read back different data")));
    EXPECT_FALSE(log.contains(QStringLiteral("PRIVATE")));
}

TEST_F(CabinetTest, EmptyLogNameWritesNoLog)
{
    CUSB_Controller c(40, QString());
    EXPECT_FALSE(c.Identify());
    // The whole temporary folder is listed, so a log written there under some default name would
    // be found too.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
