// Every edit with a spin button in the acquisition program's windows, walked
// as a user does: a number typed into the cleared edit stays as typed, caret
// at its end; the arrows are drawn; clicking down reaches the low end and
// clicking up the high end, and one more click changes nothing there.
#include "acquisition/document/DlgAutoExpoInfo.h"
#include "acquisition/hardware/AutoPosNEgDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/processing/DlgImageDisplay.h"
#include "acquisition/processing/DlgPP_Multiplex.h"
#include "acquisition/processing/DlgRotAngle.h"
#include "acquisition/processing/SelectGreyLevelDlg.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgProgrammedMode.h"
#include "acquisition/protocols/editor/tests/EditorTestEnv.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "acquisition/workflow/DlgAutoExpoTimeModification.h"
#include "platform/testing/EditSpinTable.h"
#include "platform/testing/EditSpinWalk.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using oz::test::SEditSpinEnd;

namespace {

struct SPairCase
{
    UINT spin;
    SEditSpinEnd nearLow;
    QString low;
    SEditSpinEnd nearHigh;
    QString high;
    QString beyondHigh = {};   // one more click up, when it carries on (else the high end again)
};

// One window: how the program makes it (and sets it up as its owner does),
// its pairs, and the spins it keeps hidden or disabled in this state, which are counted.
struct SWindowCase
{
    const char* name;
    std::function<std::unique_ptr<CWnd>(CWnd* owner)> make;
    std::vector<SPairCase> pairs;
    int hidden = 0;
    // Shown, but their arrows do not step their edits yet: counted, not walked.
    std::vector<UINT> notWalked = {};
};

SPairCase Whole(UINT spin, int low, int high, int clicks = 3)
{
    return {spin, {QString::number(low + clicks), clicks}, QString::number(low), {QString::number(high - clicks), clicks},
            QString::number(high)};
}

SPairCase Text(UINT spin, const char* nearLow, int lowClicks, const char* low, const char* nearHigh, int highClicks,
                const char* high)
{
    return {spin, {QString::fromLatin1(nearLow), lowClicks}, QString::fromLatin1(low),
            {QString::fromLatin1(nearHigh), highClicks}, QString::fromLatin1(high)};
}

SPairCase Carry(SPairCase c)
{
    c.beyondHigh = QStringLiteral("0");
    return c;
}

template <class Dialog> std::unique_ptr<CWnd> Shown(std::unique_ptr<Dialog> dlg, bool made)
{
    EXPECT_TRUE(made);
    dlg->ShowWindow(SW_SHOW);
    return dlg;
}

class AcquisitionEditSpinPairs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraReady = true;
        const QString root = QString::fromLocal8Bit(qgetenv("OZ_SOURCE_DIR"));
        auto colours = std::make_shared<oz::CColourTable>();
        colours->Load(root + QStringLiteral("/resources/texts/ozmira.ENU.colours"));
        oz::toolkit::Env().skinColour = [colours](uint32_t n) { return COLORREF(colours->ColourRef(n)); };
        auto texts = std::make_shared<oz::CStringTable>();
        texts->Load(root + QStringLiteral("/resources/texts/ozmira.ENU.texts"));
        oz::toolkit::Env().loadText = [texts](uint32_t n) { return texts->Text(n); };
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 1100, 600),
                                   nullptr, 0));
        CWindowDriver::Prepare(&owner);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        oz::toolkit::ResetEnv();
    }

    CEditorScope env;
    oz::test::WindowRecorder owner;
};

// The protocol editor on a given camera and acquisition kind, on its exposure page.
std::unique_ptr<CWnd> ExposurePage(CEditorScope& env, CAcqProtocol& source, int cameraType, int kind)
{
    env.cabinet.cameraType = cameraType;
    source.SetAcquisitionKind(kind);
    auto editor = std::make_unique<CDlgEditProtocol>(&source, nullptr);
    const bool made = editor->Create(CDlgEditProtocol::IDD, nullptr);
    editor->ShowPage(1);
    return Shown(std::move(editor), made);
}

TEST_F(AcquisitionEditSpinPairs, TypingStaysAndTheArrowsReachBothEnds)
{
    CAcqProtocol source;
    const std::vector<SWindowCase> windows = {
        {"grey-level selection",
         [](CWnd* o) {
             auto dlg = std::make_unique<CSelectGreyLevelDlg>(4095);
             const bool made = dlg->Create(CSelectGreyLevelDlg::IDD, o);
             dlg->SetValues(0, 4095, false, 10, 200, 1.0f);
             return Shown(std::move(dlg), made);
         },
         // The minimum stays below the maximum.
         {Whole(1063, 0, 4094), Whole(1064, 0, 4095), Text(1067, "0.08", 3, "0.05", "4.97", 3, "5.00")}, 0},
        {"exposure panel",
         [](CWnd* o) {
             auto panel = std::make_unique<CPhotoDlg>();
             const bool made = panel->CreateModeless(o);
             return Shown(std::move(panel), made);
         },
         {}, 3},
        {"auto exposure information",
         [](CWnd* o) {
             auto dlg = std::make_unique<CDlgAutoExpoInfo>(o);
             const bool made = dlg->Create(CDlgAutoExpoInfo::IDD, o);
             return Shown(std::move(dlg), made);
         },
         {Whole(1063, 0, 120), Whole(1064, 0, 59), Whole(1065, 0, 9)}, 0},
        {"exposure time modification",
         [](CWnd* o) {
             auto dlg = std::make_unique<CDlgAutoExpoTimeModification>(o);
             const bool made = dlg->Create(CDlgAutoExpoTimeModification::IDD, o);
             return Shown(std::move(dlg), made);
         },
         // The hundredths snap to steps of 4, the last one 96.
         {Whole(1063, 0, 120), Whole(1064, 0, 59), Text(1065, "3", 3, "0", "93", 3, "96")}, 0},
        {"programmed series",
         [](CWnd* o) {
             auto dlg = std::make_unique<CConfigVideo_ProgrammedMode>(o);
             const bool made = dlg->Create(CConfigVideo_ProgrammedMode::IDD, o);
             return Shown(std::move(dlg), made);
         },
         {}, 6},
        {"protocol editor, chemiluminescence, camera 12",
         [&](CWnd*) { return ExposurePage(env, source, 12, 1); },
         // Manual exposure, then the two serial rows (minutes, seconds, tenths).
         // At least 0.1 s: the tenths stop at 1 while the minutes and seconds are 0.
         {Whole(1063, 0, 120), Whole(1064, 0, 59), Whole(1066, 1, 9, 2), Whole(1068, 0, 60), Whole(1070, 0, 59),
          Whole(1073, 1, 9, 2), Whole(1074, 0, 60), Whole(1076, 0, 59), Whole(1078, 1, 9, 2)},
         0},
        {"protocol editor, camera 1", [&](CWnd*) { return ExposurePage(env, source, 1, 0); },
         // The serial rows' minutes are for camera type 12 only; milliseconds in steps of 40.
         // 0.960 s and one step more is 1.000 s: the milliseconds carry into the seconds.
         {Whole(1070, 0, 59), Carry(Text(1073, "120", 2, "40", "880", 2, "960")), Whole(1076, 0, 59),
          Carry(Text(1078, "120", 2, "40", "880", 2, "960"))},
         5},
        {"image display bar",
         [](CWnd* o) {
             auto bar = std::make_unique<CDlgImageDisplay>();
             const bool made = bar->CreateBar(o);
             return Shown(std::move(bar), made);
         },
         {}, 3},
        {"multiplex bar",
         [](CWnd* o) {
             auto bar = std::make_unique<CDlgPP_Multiplex>();
             const bool made = bar->Create(CDlgPP_Multiplex::IDD, o);
             return Shown(std::move(bar), made);
         },
         {}, 2},
        {"kind of image definition",
         [](CWnd* o) {
             auto dlg = std::make_unique<CAutoPosNEgDlg>(o);
             dlg->SetResult(0, 0.5f);   // automatic: the tolerance is open
             const bool made = dlg->Create(CAutoPosNEgDlg::IDD, o);
             return Shown(std::move(dlg), made);
         },
         {Text(1085, "0.30", 3, " 0.00", "9.70", 3, "10.00")}, 0},
        {"rotation bar",
         [](CWnd* o) {
             auto bar = std::make_unique<CDlgRotAngle>();
             const bool made = bar->CreateBar(o);
             return Shown(std::move(bar), made);
         },
         {Text(1523, "-12", 3, "-15.00", "12", 3, "15.00")}, 0},
    };
    for (const SWindowCase& w : windows) {
        SCOPED_TRACE(w.name);
        {
            // Every spin of the window is in the table or counted as hidden (or disabled).
            std::unique_ptr<CWnd> window = w.make(&owner);
            ASSERT_TRUE(window && window->GetSafeHwnd());
            int visible = 0, hidden = 0, notWalked = 0;
            for (const auto& pair : oz::test::EditSpinPairs(window.get())) {
                if (!pair.spin->IsWindowVisible() || !pair.spin->IsWindowEnabled()) {
                    ++hidden;
                    continue;
                }
                const UINT id = UINT(pair.spin->GetDlgCtrlID());
                if (std::find(w.notWalked.begin(), w.notWalked.end(), id) != w.notWalked.end()) {
                    ++notWalked;
                    continue;
                }
                ++visible;
                if (std::none_of(w.pairs.begin(), w.pairs.end(), [&](const SPairCase& c) { return c.spin == id; })) {
                    int lo = 0, up = 0;
                    pair.spin->GetRange32(lo, up);
                    const int k = std::min(3, std::abs(up - lo));
                    const SPairCase guess = Whole(id, std::min(lo, up), std::max(lo, up), k);
                    const QString was = pair.edit ? pair.edit->GetWindowText() : QString();
                    const auto l = oz::test::WalkToEnd(pair, guess.nearLow, -1);
                    const auto h = oz::test::WalkToEnd(pair, guess.nearHigh, +1);
                    ADD_FAILURE() << "spin " << id << " is not in the table; walked with its range " << lo << ".." << up << " edit "
                                  << (pair.edit ? pair.edit->GetDlgCtrlID() : -1) << " was '" << was.toStdString()
                                  << "' typed " << guess.nearLow.typed.toStdString() << " shown '"
                                  << l.typedShown.toStdString() << "' caret " << l.caret << " steps "
                                  << QStringList(l.steps.begin(), l.steps.end()).join(u',').toStdString() << " | typed "
                                  << guess.nearHigh.typed.toStdString() << " shown '" << h.typedShown.toStdString()
                                  << "' caret " << h.caret << " steps "
                                  << QStringList(h.steps.begin(), h.steps.end()).join(u',').toStdString() << " arrows "
                                  << oz::test::SpinShowsArrows(pair.spin);
                }
            }
            EXPECT_EQ(visible, int(w.pairs.size()));
            EXPECT_EQ(hidden, w.hidden);
            EXPECT_EQ(notWalked, int(w.notWalked.size()));
            window->DestroyWindow();
        }
        for (const SPairCase& c : w.pairs) {
            SCOPED_TRACE(testing::Message() << "spin " << c.spin);
            std::unique_ptr<CWnd> window = w.make(&owner);
            oz::test::SEditSpinPair pair;
            for (const auto& p : oz::test::EditSpinPairs(window.get()))
                if (UINT(p.spin->GetDlgCtrlID()) == c.spin)
                    pair = p;
            ASSERT_TRUE(pair.spin && pair.edit);
            oz::test::ExpectWalksToBothEnds(pair, c.nearLow, c.low, c.nearHigh, c.high, c.beyondHigh);
            window->DestroyWindow();
        }
    }
}

} // namespace
