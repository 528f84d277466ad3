#include "platform/services/Services.h"
#include "platform/services/CheckedMessageBox.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/testing/ServiceDoubles.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace oz;
using oz::test::CServiceDoubles;

TEST(Services, MessageBoxAnswersByType)
{
    struct Row { UINT type; int defaultAnswer; int unattended; size_t buttons; };
    const Row rows[] = {
        {MB_OK, IDOK, IDOK, 1},
        {MB_OKCANCEL, IDOK, IDCANCEL, 2},
        {MB_YESNO | MB_ICONQUESTION, IDYES, IDNO, 2},
        {MB_YESNO | MB_DEFBUTTON2, IDNO, IDNO, 2},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL, IDCANCEL, 3},
        {MB_RETRYCANCEL, IDRETRY, IDCANCEL, 2},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY, IDABORT, 3},
        {MB_OK | MB_DEFBUTTON3, IDOK, IDOK, 1},   // a default beyond the buttons: the first
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(MessageBoxDefaultAnswer(r.type), r.defaultAnswer);
        EXPECT_EQ(MessageBoxUnattendedAnswer(r.type), r.unattended);
        EXPECT_EQ(MessageBoxButtons(r.type).size(), r.buttons);
    }
    // The default service without a screen answers as nobody is there.
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Overwrite?"), MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("Retry?"), MB_RETRYCANCEL), IDCANCEL);
}

TEST(Services, ScriptedMessageBoxesAndTheProgramCaption)
{
    CServiceDoubles doubles;
    SetMessageBoxCaption([] { return QStringLiteral("Cabinet 7"); });
    SetMessageBoxTextLoader([](UINT id) { return QStringLiteral("text %1").arg(id); });
    doubles.boxes->Answer(221, IDYES, 1).AnswerContaining(QStringLiteral("disk"), IDRETRY);

    EXPECT_EQ(AfxMessageBox(221, MB_YESNO), IDYES);
    EXPECT_EQ(AfxMessageBox(221, MB_YESNO), IDYES) << "the rule was used up: the default button";
    EXPECT_EQ(AfxMessageBox(221, MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(AfxMessageBox(QStringLiteral("The disk is full"), MB_RETRYCANCEL), IDRETRY);
    EXPECT_EQ(ShowMessageBox({QStringLiteral("x"), QStringLiteral("Own caption"), MB_OK, 0}), IDOK);

    ASSERT_EQ(doubles.boxes->shown.size(), 5u);
    EXPECT_EQ(doubles.boxes->Count(221), 3);
    EXPECT_EQ(doubles.boxes->shown[0].text, QStringLiteral("text 221"));
    EXPECT_EQ(doubles.boxes->shown[0].caption, QStringLiteral("Cabinet 7"));
    EXPECT_EQ(doubles.boxes->shown[3].caption, QStringLiteral("Cabinet 7"));
    EXPECT_EQ(doubles.boxes->shown[4].caption, QStringLiteral("Own caption"));
    SetMessageBoxCaption(nullptr);
    SetMessageBoxTextLoader(nullptr);
}

// A box with a check box goes to an installed message-box service like every
// other box (a screen or not), and its check box stays as it was given.
TEST(Services, CheckedBoxesGoToTheInstalledService)
{
    const bool before = IsMessageBoxServiceInstalled();
    {
        CServiceDoubles doubles;
        EXPECT_TRUE(IsMessageBoxServiceInstalled());
        doubles.boxes->Answer(342, IDYES);
        bool checked = true;
        EXPECT_EQ(ShowCheckedMessageBox({QStringLiteral("Optimal display?"), QString(), MB_YESNO, 342},
                                        QStringLiteral("Do not ask again"), checked),
                  IDYES);
        EXPECT_TRUE(checked);
        EXPECT_EQ(doubles.boxes->Count(342), 1);
    }
    EXPECT_EQ(IsMessageBoxServiceInstalled(), before) << "the doubles put the one before back";
}

namespace {
class CTicks : public CMsgWnd
{
public:
    std::vector<std::pair<UINT_PTR, uint64_t>> ticks;   // id, time
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == WM_TIMER) {
            ticks.emplace_back(w, GetTickCount64());
            if (w == 0 && ticks.size() >= 5)
                ClockService().StopTimer(*this, 0);   // a timer stopping itself
        }
        return CMsgWnd::WindowProc(msg, w, l);
    }
};
}

TEST(Services, ManualClockFiresTimersInTimeOrderAndSleepsForFree)
{
    CServiceDoubles doubles;
    const uint64_t t0 = GetTickCount64();
    CTicks wnd;
    ASSERT_TRUE(ClockService().StartTimer(wnd, 0, 300));
    ASSERT_TRUE(ClockService().StartTimer(wnd, 7, 1000));
    Sleep(2000);   // a long wait costs nothing, fires nothing
    EXPECT_EQ(GetTickCount64(), t0 + 2000);
    EXPECT_TRUE(wnd.ticks.empty());

    doubles.clock->Advance(0);   // both overdue: each fires once
    ASSERT_EQ(wnd.ticks.size(), 2u);
    doubles.clock->Advance(1000);
    // id 0 at +300, +600, +900 after the catch-up; id 7 at +1000
    std::vector<UINT_PTR> ids;
    for (const auto& t : wnd.ticks)
        ids.push_back(t.first);
    EXPECT_EQ(ids, (std::vector<UINT_PTR>{0, 7, 0, 0, 0, 7}));
    EXPECT_EQ(wnd.ticks[2].second, t0 + 2300);
    EXPECT_EQ(wnd.ticks[5].second, t0 + 3000);
    EXPECT_FALSE(doubles.clock->IsTimerRunning(wnd.GetSafeHwnd(), 0)) << "stopped itself at its fifth tick";
    EXPECT_TRUE(doubles.clock->IsTimerRunning(wnd.GetSafeHwnd(), 7));

    wnd.DestroyWindow();
    doubles.clock->Advance(5000);   // a gone window's timer is dropped
    EXPECT_EQ(wnd.ticks.size(), 6u);
}

TEST(Services, KeyStateScreenAndWaitCursor)
{
    {
        CServiceDoubles doubles;
        doubles.keys->SetDown(VK_TAB);
        doubles.keys->SetToggled(VK_CAPITAL);
        EXPECT_EQ(uint16_t(GetKeyState(VK_TAB)), 0x8000u);
        EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
        EXPECT_EQ(GetKeyState('A'), 0);
        CRect screen, work;
        ScreenService().ScreenRect(screen);
        ScreenService().WorkArea(work);
        EXPECT_EQ(screen, CRect(0, 0, 1280, 1024));
        EXPECT_EQ(work, CRect(0, 0, 1280, 984));
        {
            CWaitCursor wait;
            CWaitCursor nested;
            EXPECT_EQ(doubles.waitCursor->Depth(), 2);
        }
        EXPECT_EQ(doubles.waitCursor->Depth(), 0);
    }
    // The default key state follows the keys the input layer reports; a key
    // toggles at each press.
    KeyStateService().NoteKey('Q', true);
    EXPECT_EQ(uint16_t(GetKeyState('Q')), 0x8001u);
    KeyStateService().NoteKey('Q', false);
    EXPECT_EQ(GetKeyState('Q'), 1);
    KeyStateService().NoteKey('Q', true);
    KeyStateService().NoteKey('Q', false);
    EXPECT_EQ(GetKeyState('Q'), 0);
    // The default wait cursor nests and never goes below zero.
    WaitCursorService().End();
    EXPECT_EQ(WaitCursorService().Depth(), 0);
}

TEST(Services, ClipboardByFormatNameStaysInTheProcessOffscreen)
{
    const QString dib = QStringLiteral("application/x-packed-dib");
    const QString own = QStringLiteral("Ozmira.Palette");
    EXPECT_EQ(RegisterClipboardFormat(own), RegisterClipboardFormat(QStringLiteral("ozmira.palette")));
    EXPECT_GE(RegisterClipboardFormat(own), 0xC000u);

    ASSERT_TRUE(ClipboardService().SetData({{dib, QByteArray("\x28\0\0\0", 4)}, {own, "pal"}}));
    EXPECT_TRUE(IsClipboardFormatAvailable(dib));
    EXPECT_EQ(GetClipboardData(own), QByteArray("pal"));
    ASSERT_TRUE(SetClipboardText(QStringLiteral("lane 3")));   // a new hand-over empties the old one
    EXPECT_FALSE(IsClipboardFormatAvailable(dib));
    EXPECT_EQ(GetClipboardText(), QStringLiteral("lane 3"));
    EmptyClipboard();
    EXPECT_TRUE(ClipboardService().Formats().isEmpty());
}

TEST(Services, ProgramsStartWithArgumentsAsTheyStand)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString odd = dir.filePath(QStringLiteral("a b; touch pwned $(x)"));
    int64_t pid = 0;
    ASSERT_TRUE(StartProgram({QStringLiteral("touch"), {odd}, dir.path()}, &pid));
    EXPECT_GT(pid, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(odd); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("pwned"))));
    EXPECT_FALSE(StartProgram({QString(), {}, {}}));
    EXPECT_FALSE(StartProgram({dir.filePath(QStringLiteral("missing")), {}, {}}));

    CServiceDoubles doubles;
    doubles.starter->succeed = false;
    EXPECT_FALSE(StartProgram({QStringLiteral("Lanix"), {QStringLiteral("/x")}, {}}));
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].arguments, QStringList{QStringLiteral("/x")});
}

// A watched program tells how it ended; opening a document reports an
// opener that ends saying no program took the document, and an opener that
// cannot be started.
TEST(Services, AWatchedProgramTellsHowItEnded)
{
    struct Row
    {
        const char* script;
        int code;
    };
    for (const Row& r : {Row{"exit 0", 0}, Row{"exit 3", 3}, Row{"kill -9 $$", -1}}) {
        int ended = 1000;
        ASSERT_TRUE(ProgramStarter().StartWatched({QStringLiteral("sh"), {QStringLiteral("-c"), QLatin1String(r.script)}, {}},
                                                  [&](int code) { ended = code; }, nullptr))
            << r.script;
        EXPECT_TRUE(QTest::qWaitFor([&] { return ended != 1000; }, 5000)) << r.script;
        EXPECT_EQ(ended, r.code) << r.script;
    }
    QTemporaryDir dir;
    bool called = false;
    EXPECT_FALSE(ProgramStarter().StartWatched({dir.filePath(QStringLiteral("missing")), {}, {}},
                                               [&](int) { called = true; }, nullptr));
    QTest::qWait(50);
    EXPECT_FALSE(called) << "a program never started is not reported as ended";

    CServiceDoubles doubles;
    std::vector<int> failures;
    ASSERT_TRUE(OpenDocument(QStringLiteral("/w/a.xls"), [&](int code) { failures.push_back(code); }));
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, DocumentOpener());
    EXPECT_EQ(doubles.starter->started[0].arguments, QStringList{QStringLiteral("/w/a.xls")});
    ASSERT_EQ(doubles.starter->watched.size(), 1u);
    doubles.starter->watched[0](0);
    EXPECT_TRUE(failures.empty()) << "the document was opened";
    doubles.starter->watched[0](4);
    EXPECT_EQ(failures, std::vector<int>{4});
    doubles.starter->succeed = false;
    EXPECT_FALSE(OpenDocument(QStringLiteral("/w/b.xls"), [&](int code) { failures.push_back(code); }));
}

TEST(Services, ExecutionStateAndScreenSaverAreKeptAsAsked)
{
    // A continuous call replaces the lasting state and answers the one before;
    // a call without ES_CONTINUOUS leaves it.
    SetThreadExecutionState(ES_CONTINUOUS);
    const EXECUTION_STATE awake = ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED;
    EXPECT_EQ(SetThreadExecutionState(awake), ES_CONTINUOUS);
    EXPECT_EQ(SetThreadExecutionState(ES_SYSTEM_REQUIRED), awake);
    EXPECT_EQ(SetThreadExecutionState(ES_CONTINUOUS), awake);
    EXPECT_EQ(SetThreadExecutionState(0), ES_CONTINUOUS);

    BOOL active = 0;
    EXPECT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, 0, nullptr, SPIF_SENDCHANGE));
    EXPECT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_FALSE(active);
    EXPECT_TRUE(SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, 1, nullptr, SPIF_SENDCHANGE));
    EXPECT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
    EXPECT_TRUE(active);
    EXPECT_FALSE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, nullptr, 0)) << "nowhere to write";
    EXPECT_FALSE(SystemParametersInfo(0x0030, 0, &active, 0)) << "an action this layer does not keep";
}
