// The function panel: the pages each kind creates, the step notices that
// walks through its tabs and steps send to the analysis window (recorded, not
// handled), the navigation rules with busy pages, closed steps and missing
// rights, the accessors' defaults for empty slots, and the step page base.
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/FunctionsFormView.h"

#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "platform/resources/Resources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <tuple>
#include <vector>

using lanix::CFunctionDialog;
using lanix::CFunctionsFormView;
using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

namespace {

// The rectangle is in screen coordinates, so windows with different parents can be compared
// directly, such as a tab control against the host.
CRect RectOf(const CWnd& wnd)
{
    CRect r;
    wnd.GetWindowRect(&r);
    return r;
}

// The panel with its analysis window, main window, right and step
// availability replaced by the test's.
class CTestPanel : public CFunctionsFormView
{
public:
    // Borrowed from the fixture. A test may set it to null to play a panel without an analysis
    // window.
    WindowRecorder* window = nullptr;
    CWnd* main = nullptr;
    // Answers CheckStepRight. It is true while the panel opens, so a test withdraws it after Open.
    bool right = true;
    bool distance = false;
    // Asked with the tab counted from 1 and the step from 0: (1, 2) is the third step of the first
    // tab. A replacement lasts until the next Open, which makes a fresh panel with every step
    // open.
    std::function<bool(uint8_t, uint8_t)> available = [](uint8_t, uint8_t) { return true; };

    using CFunctionsFormView::OnNavigate;
    using CFunctionsFormView::OnTabChange;

    // The flag counts for kind 0 alone; the other kinds answer false whatever a test passes to
    // Open.
    bool IsDistanceMode() const override { return m_nPanelKind == 0 && distance; }

protected:
    CWnd* GetAnalysisWindow() const override { return window; }
    bool IsStepAvailable(uint8_t tab, uint8_t step) const override { return available(tab, step); }
    bool CheckStepRight() const override { return right; }
    CWnd* GetMainWindow() const override { return main; }
};

// The main window: records WM_CLOSE and stays open.
class CMainRecorder : public WindowRecorder
{
public:
    // WM_CLOSE is noted but not passed on, since the default handling would destroy the window. It
    // must outlive several closes, because one test closes the program once per walk.
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg != WM_CLOSE)
            return WindowRecorder::WindowProc(msg, w, l);
        received.push_back({msg, w, l});
        return 0;
    }
};

using Notice = std::tuple<UINT, int, int>;

// Fixture with three top-level windows: a host that carries the panel, and two recorders that
// stand for the analysis and main windows. A test calls Open for a panel, acts on it, then reads
// what the recorders got.
class FunctionPanel : public ::testing::Test
{
protected:
    // Runs once for the suite, as the texts and colours are read from disk. Without OZ_SOURCE_DIR
    // the resources are looked for under the current directory.
    static void SetUpTestSuite()
    {
        const char* src = std::getenv("OZ_SOURCE_DIR");
        const QString root = QString::fromLocal8Bit(src ? src : ".");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        Texts().Load(root + QStringLiteral("/resources/texts/lanix.ENU.texts"));
        Colours().Load(root + QStringLiteral("/resources/texts/lanix.ENU.colours"));
    }
    static void TearDownTestSuite()
    {
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
    }
    // A function-local static, so it is built on first use and lives on after each test. The hooks
    // set in SetUp can therefore call it without capturing anything.
    static oz::CStringTable& Texts()
    {
        static oz::CStringTable table;
        return table;
    }
    static oz::CColourTable& Colours()
    {
        static oz::CColourTable table;
        return table;
    }

    void SetUp() override
    {
        // Both hooks must be in place before a test creates a panel, because captions such as "C-
        // Distance" are compared with the loaded texts.
        oz::toolkit::Env().loadText = [](uint32_t n) { return Texts().Text(n); };
        oz::toolkit::Env().skinColour = [](uint32_t n) { return COLORREF(Colours().ColourRef(n)); };
        ASSERT_TRUE(MakeHost());
        ASSERT_TRUE(window.CreateEx(0, QString(), QStringLiteral("analysis window"), WS_OVERLAPPED,
                                    CRect(0, 0, 10, 10), nullptr, 0));
        ASSERT_TRUE(main.CreateEx(0, QString(), QStringLiteral("main window"), WS_OVERLAPPED, CRect(0, 0, 10, 10),
                                  nullptr, 0));
    }
    void TearDown() override
    {
        // The host goes first: the panel holds plain pointers to the other two windows, which must
        // still exist while it is torn down. The toolkit hooks are reset after the last window is
        // gone.
        host.DestroyWindow();   // deletes the panel
        window.DestroyWindow();
        main.DestroyWindow();
        oz::toolkit::ResetEnv();
    }

    // Same size as the rectangle given to the panel in Open, so the panel fills the host. Open
    // calls it again for each further panel in a test.
    bool MakeHost()
    {
        return host.CreateEx(0, QString(), QStringLiteral("panel host"), WS_OVERLAPPED | WS_VISIBLE,
                             CRect(0, 0, 1100, 260), nullptr, 0);
    }

    // A new panel of the kind on a new host (the last panel goes with its host).
    CTestPanel& Open(uint8_t kind, bool distance = false)
    {
        // From the second Open in a test on, the old host takes the old panel with it, so a
        // reference returned earlier dangles afterwards. The records of host and analysis window
        // are emptied, but not the main window's: closes add up until the test clears them.
        if (panel) {
            host.DestroyWindow();
            host.received.clear();
            EXPECT_TRUE(MakeHost());
            window.received.clear();
        }
        // Made with new and never deleted here, because destroying its window deletes it. It must
        // not be a local or be owned by a smart pointer.
        panel = new CTestPanel;
        panel->window = &window;
        panel->main = &main;
        panel->distance = distance;
        // Kind and distance have to be set before Create and OnInitialUpdate, because they decide
        // which pages exist.
        panel->m_nPanelKind = kind;
        // Before the window exists the height is a fixed 100; once the pages are made it is above
        // 172, as the page test checks.
        EXPECT_EQ(panel->GetPanelHeight(), 100);
        EXPECT_TRUE(panel->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 1100, 260), &host, 1));
        panel->OnInitialUpdate();
        return *panel;
    }

    // The step notices the analysis window got since the last call.
    std::vector<Notice> Notices()
    {
        std::vector<Notice> out;
        // The three messages are kMw, kOd and kCol. Asking for all of them lets a notice of the
        // wrong kind show up as a mismatch instead of being missed.
        for (const auto& r : window.Only({WM_USER + 10, WM_USER + 13, WM_USER + 14}))
            out.emplace_back(r.msg, int(r.w), int(r.l));
        // Empties the whole record, not just the notices returned. A test that needs other
        // messages, such as relayed page actions, must read them before calling this.
        window.received.clear();
        return out;
    }
    // Counts since the main window's record was last cleared, which Open does not do.
    int Closes() const { return main.Count(WM_CLOSE); }
    // The slot of the one visible page, -1 for none.
    int VisiblePage() const
    {
        int visible = -1;
        // A second visible page turns the result into -2, and it stays there for any more. With
        // pages 4 and 7 both shown, the value goes -1, 4, -2, so a comparison with any real slot
        // or with -1 fails.
        for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot)
            if (CFunctionDialog* page = panel->GetPage(slot); page && page->IsWindowVisible())
                visible = visible == -1 ? slot : -2;
        return visible;
    }

    WindowRecorder host;
    WindowRecorder window;
    CMainRecorder main;
    // Not owned. Null means that no panel has been opened in this test yet, which Open uses to
    // decide whether the host must be replaced.
    CTestPanel* panel = nullptr;
};

// Which message the panel sends depends on its kind: kMw for kind 0, kOd for kinds 1 to 3, kCol
// for kind 4. WPARAM holds the tab counted from 1 and LPARAM the step counted from 0.
constexpr UINT kMw = WM_USER + 10, kOd = WM_USER + 13, kCol = WM_USER + 14;

// ---------------------------------------------------------------- pages

TEST_F(FunctionPanel, EachKindCreatesItsPagesWithTheirGroupsAndHelpBases)
{
    struct Case
    {
        uint8_t kind;
        bool distance;
        std::set<int> slots;
        int firstHelp;
    };
    // Distance mode adds slot 6 to the pages of kind 0 and changes nothing else in its set.
    const Case cases[] = {
        {0, false, {0, 1, 2, 3, 4, 5, 7, 8, 9}, 0},     {0, true, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {1, false, {7, 8, 9, 12}, 3000},                 {2, false, {7, 8, 9, 12}, 6000},
        {3, false, {7, 8, 9, 13}, 9000},                 {4, false, {14, 15, 16, 17}, 12000},
    };
    for (const Case& c : cases) {
        // Kind and mode in one number for the failure text: 1 is kind 0 in distance mode, 30 is
        // kind 3 without it.
        SCOPED_TRACE(int(c.kind) * 10 + c.distance);
        CTestPanel& p = Open(c.kind, c.distance);
        std::set<int> made;
        // The slots are gathered by asking for each one, so a page too many fails the comparison
        // just as a missing one does.
        for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot)
            if (p.GetPage(slot))
                made.insert(slot);
        EXPECT_EQ(made, c.slots);
        EXPECT_EQ(p.HasGridPage(), c.kind == 3);
        // Each kind has three tabs. The one at index 2 is the Home tab, which closes the program
        // instead of showing steps.
        EXPECT_EQ(p.m_tab.GetItemCount(), 3);
        const bool mw = c.kind == 0;
        // Kinds 0 to 3 share slots 7 to 9, but in different places. In kind 0 slot 7 is reached as
        // tab 3, step 0, hence group 3; in the other three it belongs to the first tab, hence
        // group 1.
        if (c.kind <= 3) {
            EXPECT_EQ(p.GetPage(7)->GetNotifyGroup(), mw ? 3 : 1);
            EXPECT_EQ(p.GetPage(9)->GetNotifyGroup(), mw ? 3 : 2);
            EXPECT_EQ(p.GetPage(8)->GetPageNumber(), mw ? 2 : 3);
            EXPECT_EQ(p.GetPage(9)->GetHelpId(), c.firstHelp);
        } else {
            EXPECT_EQ(p.GetPage(17)->GetNotifyGroup(), 2);
            EXPECT_EQ(p.GetPage(16)->GetHelpId(), 12000);
        }
        EXPECT_GT(p.GetPanelHeight(), 172);
    }
}

TEST_F(FunctionPanel, TabLabelsDropTheirMarkerAndTheDistanceModeRenamesTheSecondTab)
{
    // Only the trailing marker goes; padding blanks stay, as the second check shows. The control's
    // own item text still holds the marker, so compare against the raw text when reading it back.
    EXPECT_EQ(lanix::CEnTabCtrl::VisibleLabel(QStringLiteral("Window definitionAAA")),
              QStringLiteral("Window definition"));
    EXPECT_EQ(lanix::CEnTabCtrl::VisibleLabel(QStringLiteral(" Home   ")), QStringLiteral(" Home   "));
    CTestPanel& p = Open(0, true);
    EXPECT_EQ(p.m_tab.GetItemText(1), QStringLiteral(" Analyse     AAA"));
    EXPECT_TRUE(p.m_stepButtons[2].GetWindowText().startsWith(QStringLiteral("C- Distance")));
    EXPECT_EQ(p.m_tabImages.GetImageCount(), 11) << "the molecular-weight panel drops image 4";
    EXPECT_EQ(p.m_tab.GetItemImage(0), 5) << "the first tab shows its highlighted twin";
}

// ---------------------------------------------------------------- scripted walks

// A walk: actions and the notices each must send. Actions: 'n' Next, 'b' Back,
// '0'..'2' a tab index chosen in the tab control, 'A'..'E' step buttons 0 to 4.
struct Walk
{
    // Steps run in order on a single panel, so each expectation depends on where the previous
    // action left tab and step.
    uint8_t kind;
    bool distance;
    std::vector<std::pair<char, std::vector<Notice>>> steps;
};

// Drives the panel the way a user would. Tab characters are indexes from 0, while notices count
// tabs from 1, so '1' leads to a notice for tab 2. 'C' becomes index 2 of kStepButtons; a
// character outside the listed ones would index past what is meant.
void Act(CTestPanel& p, char action)
{
    if (action == 'n' || action == 'b')
        p.OnNavigate(action == 'n' ? 0 : 1);
    else if (action >= '0' && action <= '2')
        p.m_tab.Choose(action - '0');
    else
        p.SendMessage(WM_COMMAND, MAKEWPARAM(CFunctionsFormView::kStepButtons[size_t(action - 'A')], BN_CLICKED), 0);
    // Lets queued events run, so that the caller sees the full effect of the action when it reads
    // the notices.
    CWindowDriver::ProcessEvents();
}

TEST_F(FunctionPanel, WalksThroughTabsAndStepsSendTheExpectedStepNotices)
{
    const std::vector<Walk> walks = {
        {0, false,
         {{'n', {{kMw, 1, 1}}},
          {'n', {{kMw, 1, 2}}},
          {'n', {{kMw, 2, 0}}},
          {'b', {{kMw, 1, 2}}},
          {'A', {{kMw, 1, 0}}},
          {'A', {}},
          {'1', {{kMw, 2, 0}}},
          {'0', {{kMw, 1, 2}}},
          {'B', {{kMw, 1, 1}}},
          {'1', {{kMw, 2, 0}}},
          {'C', {{kMw, 2, 2}}},
          {'B', {{kMw, 2, 1}}},
          {'b', {{kMw, 2, 0}}}}},
        {0, true, {{'C', {{kMw, 1, 3}}}, {'n', {{kMw, 2, 0}}}, {'b', {{kMw, 1, 3}}}, {'b', {{kMw, 1, 1}}}}},
        {1, false,
         {{'n', {{kOd, 1, 1}}},
          {'n', {{kOd, 1, 2}}},
          {'n', {{kOd, 2, 1}, {kOd, 2, 0}}},
          {'n', {{kOd, 2, 1}}},
          {'n', {}},
          {'b', {{kOd, 2, 0}}},
          {'b', {{kOd, 1, 2}}},
          {'B', {{kOd, 1, 1}}},
          {'1', {{kOd, 2, 0}}},
          {'0', {{kOd, 1, 0}}}}},
        // Tab 2 entered from step 2 of tab 1 passes through its last step.
        {2, false, {{'C', {{kOd, 1, 2}}}, {'n', {{kOd, 2, 1}, {kOd, 2, 0}}}, {'0', {{kOd, 1, 0}}}}},
        {3, false, {{'n', {{kOd, 1, 1}}}, {'1', {{kOd, 2, 0}}}, {'b', {{kOd, 1, 2}}}}},
        {4, false,
         {{'n', {{kCol, 1, 1}}},
          {'n', {{kCol, 1, 2}}},
          {'n', {{kCol, 2, 0}}},
          {'n', {}},
          {'b', {{kCol, 1, 2}}},
          {'1', {{kCol, 2, 0}, {kCol, 2, 0}}},
          {'0', {{kCol, 1, 0}}}}},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(int(w.kind) * 10 + w.distance);
        CTestPanel& p = Open(w.kind, w.distance);
        const UINT notice = w.kind == 0 ? kMw : w.kind <= 3 ? kOd : kCol;
        // Opening a panel already enters the first step. Reading the notices here checks that and
        // also keeps it out of the first action's result.
        EXPECT_EQ(Notices(), (std::vector<Notice>{{notice, 1, 0}})) << "the initial step";
        int i = 0;
        for (const auto& [action, expected] : w.steps) {
            SCOPED_TRACE(std::string("step ") + std::to_string(i++) + " " + action);
            Act(p, action);
            EXPECT_EQ(Notices(), expected);
            // A step without a page of its own (the calibration curve) shows none.
            const int slot = p.PageSlotOf(p.m_nTab, p.m_nStep);
            EXPECT_EQ(VisiblePage(), slot < 0 || !p.GetPage(slot) ? -1 : slot);
        }
        EXPECT_EQ(Closes(), 0);
        Act(p, '2');
        // Gives the close more time to reach the main window before it is counted.
        CWindowDriver::ProcessEvents(20);
        EXPECT_EQ(Closes(), 1) << "the Home tab closes the program";
        EXPECT_TRUE(Notices().empty()) << "and enters no step";
        // The main window's record survives Open, so without this the next walk would start with
        // one close and fail its check for none.
        main.received.clear();
    }
}

TEST_F(FunctionPanel, TheSecondMolecularWeightTabLeadsThroughResultsDendrogramAndMatrixThenTheQuantification)
{
    CTestPanel& p = Open(0);
    Act(p, '1');
    // Throws away the notices of opening and of the tab change, leaving the record empty for the
    // walk below.
    Notices();
    EXPECT_EQ(p.m_nStepCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(p.m_stepButtons[size_t(i)].IsWindowVisible()) << i;
    EXPECT_TRUE(p.m_stepButtons[1].GetWindowText().startsWith(QStringLiteral("B- Dendrogram")));
    EXPECT_TRUE(p.m_stepButtons[2].GetWindowText().startsWith(QStringLiteral("C- Similarity matrix")));
    // The third entry crosses into tab number 3, which no longer matches a position in the tab
    // control: index 2 there is Home. Code that turns a tab number into a control index must allow
    // for this.
    const std::pair<Notice, int> walk[] = {{{kMw, 2, 1}, 4}, {{kMw, 2, 2}, 5}, {{kMw, 3, 0}, 7}};
    for (const auto& [notice, slot] : walk) {
        Act(p, 'n');
        CWindowDriver::ProcessEvents(20);
        EXPECT_EQ(Notices(), (std::vector<Notice>{notice}));
        EXPECT_EQ(VisiblePage(), slot);
    }
    // The flag must be back at 0 after the walk.
    EXPECT_EQ(p.m_bSuppressRecord, 0) << "every step entered is recorded";
}

// ---------------------------------------------------------------- navigation rules

TEST_F(FunctionPanel, ABusyPageKeepsItsTabAndStep)
{
    CTestPanel& p = Open(0);
    Notices();
    // Opens an action on the current page, which makes the page busy.
    p.SetLaneFrameActionActive(true);
    Act(p, '1');
    // The control counts from 0 and m_nTab from 1, so 0 and 1 name the same first tab. Both are
    // checked because the control moves first and has to be put back when the change is refused.
    EXPECT_EQ(p.m_tab.GetCurSel(), 0);
    EXPECT_EQ(p.m_nTab, 1);
    EXPECT_TRUE(Notices().empty());
    Act(p, 'B');
    Act(p, 'n');
    EXPECT_EQ(p.m_nStep, 0) << "no other step while the page is busy";
    EXPECT_TRUE(Notices().empty());
    // The same Next now gets through, which shows that the open action was what held the panel
    // back.
    p.SetLaneFrameActionActive(false);
    Act(p, 'n');
    EXPECT_EQ(Notices(), (std::vector<Notice>{{kMw, 1, 1}}));
}

TEST_F(FunctionPanel, ATabWithoutAnOpenStepIsRefusedAndTheStepStays)
{
    CTestPanel& p = Open(1);
    Act(p, 'B');
    Notices();
    // Closes every step of the second tab, so there is no step to enter there.
    p.available = [](uint8_t tab, uint8_t) { return tab != 2; };
    Act(p, '1');
    EXPECT_EQ(p.m_tab.GetCurSel(), 0);
    EXPECT_EQ(p.m_nTab, 1);
    EXPECT_EQ(p.m_nStep, 1);
    // Slot 7 is the page of step 1 in this kind; it must still be shown, not merely remembered in
    // m_nStep.
    EXPECT_EQ(VisiblePage(), 7);
    // The window hears of no other step, or ends on the one that stayed.
    const std::vector<Notice> sent = Notices();
    // Two outcomes are accepted: no notice at all, or passing notices that end on (1, 1). The
    // check for empty is also needed because back() on an empty vector is undefined.
    if (!sent.empty()) {
        EXPECT_EQ(sent.back(), (Notice{kOd, 1, 1})) << "the window ends on the step that stayed";
    }
}

TEST_F(FunctionPanel, NextWithoutTheRightChangesNothing)
{
    CTestPanel& p = Open(0);
    Notices();
    // Withdrawn after opening, so the panel has entered its first step and the refusal concerns
    // navigation alone.
    p.right = false;
    Act(p, 'n');
    Act(p, 'b');
    EXPECT_EQ(p.m_nStep, 0);
    EXPECT_TRUE(Notices().empty());
}

// Step 4 does not exist in the first tab of kind 0, whose last step is 2. If step 2 is open, the
// panel lands there and reports (1, 2). If it is closed, the step falls to 1, the five flags are
// zero and no notice goes out.
TEST_F(FunctionPanel, ATabSelectionBeyondTheTabsStepsFallsBackToItsLastOpenStep)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open);
        CTestPanel& p = Open(0);
        Act(p, '1');
        Act(p, 'n');
        CWindowDriver::ProcessEvents(20);
        ASSERT_TRUE(p.SelectStep(4, false, true));
        Notices();
        // Captured by value, since the panel keeps the function after this loop pass ends, until
        // the next Open replaces it.
        p.available = [open](uint8_t tab, uint8_t step) { return open || !(tab == 1 && step == 2); };
        p.SelectMwTab(1);
        if (open) {
            EXPECT_EQ(p.m_nStep, 2);
            EXPECT_EQ(Notices(), (std::vector<Notice>{{kMw, 1, 2}}));
        } else {
            EXPECT_EQ(p.m_nStep, 1);
            EXPECT_EQ(p.m_stepFlags, (std::array<int32_t, 5>{}));
            EXPECT_TRUE(Notices().empty());
        }
    }
}

// SelectTab takes a number counted from 1, with 1 and 2 valid for this kind. The value 3 matters
// most: it would match the Home tab's place in the control, yet it must not close the program.
TEST_F(FunctionPanel, AStoredTabOutOfRangeLeavesThePanelOpen)
{
    CTestPanel& p = Open(1);
    Notices();
    for (int tab : {0, 3, 4, 7, 255, -1}) {
        p.SelectTab(tab);
        EXPECT_EQ(p.m_nTab, 1) << tab;
    }
    EXPECT_EQ(Closes(), 0);
    EXPECT_TRUE(Notices().empty());
    // Both numbers are out of range. The call answers false and leaves the step where it was.
    EXPECT_FALSE(p.SelectStepNumber(0));
    EXPECT_FALSE(p.SelectStepNumber(9));
    EXPECT_EQ(p.m_nStep, 0);
    // A valid number still works after the refused ones: tab 2 is index 1 in the control and
    // starts at step 0.
    p.SelectTab(2);
    EXPECT_EQ(p.m_tab.GetCurSel(), 1);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{kOd, 2, 0}}));
}

// Pages send the same message, WM_USER + 20, in any kind; the panel passes it on as +20, +30 or
// +40. The test values have different high and low words (1 and 2, then 3 and 1), so a swapped or
// cut-off half would be noticed.
TEST_F(FunctionPanel, PageActionsGoToTheAnalysisWindowByKind)
{
    const std::pair<uint8_t, UINT> kinds[] = {{0, WM_USER + 20}, {2, WM_USER + 30}, {4, WM_USER + 40}};
    for (const auto& [kind, relay] : kinds) {
        CTestPanel& p = Open(kind);
        window.received.clear();
        EXPECT_EQ(p.SendMessage(WM_USER + 20, 0x10002, 0x30001), 0);
        ASSERT_EQ(window.Only({relay}).size(), 1u) << int(kind);
        EXPECT_EQ(window.Only({relay})[0].w, WPARAM(0x10002));
        EXPECT_EQ(window.Only({relay})[0].l, LPARAM(0x30001));
        // Without a target the message still answers 0 and is not sent anywhere.
        p.window = nullptr;
        EXPECT_EQ(p.SendMessage(WM_USER + 20, 0x10002, 0x30001), 0) << "dropped without a window";
    }
}

// ---------------------------------------------------------------- accessors

TEST_F(FunctionPanel, AccessorsOfMissingPagesAnswerTheirDefaults)
{
    for (uint8_t kind : {0, 1, 3, 4}) {
        SCOPED_TRACE(int(kind));
        CTestPanel& p = Open(kind);
        if (kind != 0) {
            EXPECT_EQ(p.GetLaneGap(), 0u);
            EXPECT_EQ(p.GetAssignmentMode(), 255);
            EXPECT_EQ(p.GetGelOrientation(), 255);
            EXPECT_EQ(p.GetCursorSize(), 1);
            EXPECT_EQ(p.GetDisplayOrder(), 255);
            EXPECT_FLOAT_EQ(p.GetResultTolerance(), 255.0f);
            EXPECT_EQ(p.GetDendroToleranceTarget(), 255);
            EXPECT_EQ(p.GetMatrixCoefficient(), 255);
        }
        if (kind == 4) {   // the molecular-weight panel has its background page
            EXPECT_EQ(p.GetNoiseMethod(), 255);
            EXPECT_EQ(p.GetBallSize(), 1);
            EXPECT_TRUE(p.IsFirstOrientation());
            EXPECT_EQ(p.GetAllLanesReference(), 1);
        }
        // Only kind 3 has the grid page, so the other kinds tried here must answer the defaults.
        if (kind != 3) {
            EXPECT_EQ(p.GetGridRows(), 1);
            EXPECT_EQ(p.GetInnerCircle(), 1);
            EXPECT_EQ(p.GetGridKind(), 0);
        }
        if (kind != 4) {
            bool square = true;
            EXPECT_EQ(p.GetAreaShape(square), 3);
        }
        EXPECT_EQ(p.GetMarkerLane(), 1) << "an empty or missing lane list";
        EXPECT_FLOAT_EQ(p.GetReferenceValue(), -1.0f);
        EXPECT_FLOAT_EQ(p.GetFrontValue(), -1.0f);
        // Setting a value on a missing page must do no harm; the quantity and unit read afterwards
        // are still empty.
        p.SetReferenceValue(2.5f);
        EXPECT_EQ(p.GetReferenceQuantity(), 0u);
        EXPECT_TRUE(p.GetReferenceUnit().isEmpty());
        // The two steps that no panel creates.
        p.SetCalibrationValue(3.0);
        p.SetCalibrationEntry(2);
        p.SetCalibrationUnit(QStringLiteral("ng"));
        p.SetResultUnit(QStringLiteral("ng"));
        p.SetResultQuantity(9);
        p.SetCalibrationLanesActionActive(true);
        EXPECT_EQ(p.GetCalibrationEntry(), 0);
        EXPECT_TRUE(p.GetCalibrationUnit().isEmpty());
        EXPECT_TRUE(p.GetResultUnit().isEmpty());
        EXPECT_EQ(p.GetResultQuantity(), 0u);
    }
}

TEST_F(FunctionPanel, TheSaveActionOfAColonyPanelOpensOnItsFourPages)
{
    CTestPanel& p = Open(4);
    // Action 4 is the save action. It has to open on each page of the panel, while action 0 stays
    // closed.
    p.SetSaveActionActive(true);
    for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot) {
        if (CFunctionDialog* page = p.GetPage(slot)) {
            EXPECT_TRUE(page->IsActionActive(4)) << slot;
            EXPECT_FALSE(page->IsActionActive(0)) << slot;
        } else {
            // An empty slot must lie outside 14 to 17. Together with the branch above, this proves
            // that all four pages exist.
            EXPECT_TRUE(slot < 14 || slot > 17) << slot;
        }
    }
    EXPECT_TRUE(p.IsCurrentPageBusy()) << "an open action makes the current page busy";
}

// ---------------------------------------------------------------- the step page base

TEST_F(FunctionPanel, APageNeverClosesOnReturnOrEscapeAndSendsItsNavigation)
{
    CTestPanel& p = Open(0);
    CFunctionDialog* page = p.GetPage(1);
    // Step 1 of the first tab shows the page in slot 1, so the keys below go to a visible page.
    Act(p, 'B');
    ASSERT_TRUE(page->IsWindowVisible());
    for (WPARAM key : {WPARAM(VK_RETURN), WPARAM(VK_ESCAPE)}) {
        MSG msg{};
        msg.hwnd = page->GetSafeHwnd();
        msg.message = WM_KEYDOWN;
        msg.wParam = key;
        // A true answer means the message is used up, so the dialog's default handling of Return
        // and Escape never gets to close the page.
        EXPECT_TRUE(page->PreTranslateMessage(&msg));
    }
    CWindowDriver::Prepare(&host);
    // The same two keys once more, this time through the event path of a real key press and not by
    // a direct call.
    CWindowDriver::Key(page, Qt::Key_Return);
    CWindowDriver::Key(page, Qt::Key_Escape);
    CWindowDriver::ProcessEvents(10);
    EXPECT_TRUE(page->IsWindowVisible());
    EXPECT_TRUE(page->GetSafeHwnd());
    Notices();
    // Next and Back of the page reach the panel as navigation requests.
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1098, BN_CLICKED), 0);
    page->SendMessage(WM_COMMAND, MAKEWPARAM(1099, BN_CLICKED), 0);
    EXPECT_EQ(Notices(), (std::vector<Notice>{{kMw, 1, 2}, {kMw, 1, 1}}));
}

// Return and Escape in a page's dropped list are the list's: Return chooses
// the row the arrows moved to, Escape keeps the choice the list had, and the
// list closes either way; the page stays.
TEST_F(FunctionPanel, ReturnAndEscapeInAPagesDroppedListAreTheLists)
{
    struct SCase
    {
        const char* name;
        int start;
        std::vector<Qt::Key> keys;
        int chosen;
        const char* shown;
    };
    // Return: from row 0, Down moves to row 1 and Return takes it, so "B" is shown. Escape: the
    // list starts on row 2 and must still show "C".
    for (const SCase& c : {SCase{"Return", 0, {Qt::Key_Down, Qt::Key_Return}, 1, "B"},
                           SCase{"Escape", 2, {Qt::Key_Escape}, 2, "C"}}) {
        SCOPED_TRACE(c.name);
        CTestPanel& p = Open(0);
        CFunctionDialog* page = p.GetPage(1);
        Act(p, 'B');
        ASSERT_TRUE(page->IsWindowVisible());
        CWindowDriver::Prepare(&host);
        CComboBox box;
        // The height of 116 includes the dropped list; the closed box itself is lower, which is
        // why the click below uses the client rectangle.
        ASSERT_TRUE(box.Create(CBS_DROPDOWNLIST | WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP,
                               CRect(4, 4, 84, 120), page, 4321));
        for (const char* lane : {"A", "B", "C"})
            box.AddString(QString::fromLatin1(lane));
        box.SetCurSel(c.start);
        box.BringWindowToTop();   // over the page's own controls at that place
        CRect r;
        box.GetClientRect(&r);
        // Five pixels in from the right edge, on the arrow that drops the list.
        CWindowDriver::Click(&box, CPoint(r.right - 5, r.CenterPoint().y));
        ASSERT_TRUE(box.GetDroppedState());
        for (Qt::Key key : c.keys)
            CWindowDriver::Key(&box, key);
        CWindowDriver::ProcessEvents(10);
        EXPECT_FALSE(box.GetDroppedState()) << "the list closes";
        EXPECT_EQ(box.GetCurSel(), c.chosen);
        EXPECT_EQ(box.GetWindowText().toStdString(), c.shown);
        EXPECT_TRUE(page->IsWindowVisible());
        // The box is a local whose window is a child of the page. It is destroyed here, before the
        // object goes out of scope and before the next Open destroys the page.
        box.DestroyWindow();
    }
}

// Return in a page's edit still ends the typing there: what the page wrote
// back in answer to the keys (here "Rows" kept at 1 at least) is shown at
// once, not only when the focus leaves the edit; the page stays.
TEST_F(FunctionPanel, ReturnInAPagesEditShowsWhatThePageWroteBack)
{
    CTestPanel& p = Open(3);
    CFunctionDialog* page = p.GetPage(13);
    ASSERT_NE(page, nullptr);
    Act(p, 'A');
    ASSERT_TRUE(page->IsWindowVisible());
    CWindowDriver::Prepare(&host);
    CWnd* rows = page->GetDlgItem(1046);
    ASSERT_NE(rows, nullptr);
    CRect r;
    rows->GetClientRect(&r);
    CWindowDriver::Click(rows, r.CenterPoint());
    // End and then Shift+Home select the whole text, so the "0" typed next replaces it and is not
    // added to it.
    CWindowDriver::Key(rows, Qt::Key_End);
    CWindowDriver::Key(rows, Qt::Key_Home, Qt::ShiftModifier);
    CWindowDriver::Type(rows, QStringLiteral("0"));
    CWindowDriver::ProcessEvents(10);
    // The correction to 1 must not appear under the user's fingers, or the text would change in
    // the middle of typing.
    EXPECT_EQ(rows->GetWindowText().toStdString(), "0") << "the keys typed stay while typing";
    CWindowDriver::Key(rows, Qt::Key_Return);
    CWindowDriver::ProcessEvents(10);
    EXPECT_EQ(rows->GetWindowText().toStdString(), "1");
    EXPECT_TRUE(page->IsWindowVisible());
}

TEST_F(FunctionPanel, ThePageBaseAnswersForMissingButtonsAndControls)
{
    CTestPanel& p = Open(0);
    CFunctionDialog* page = p.GetPage(0);
    // Both start at 7 so that the check shows them being written: for an unknown control the call
    // answers false but still sets 100 and 0, a range whose lower end is above its upper end.
    int lower = 7, upper = 7;
    EXPECT_FALSE(page->GetSpinRange(4711, lower, upper));
    EXPECT_EQ(lower, 100);
    EXPECT_EQ(upper, 0);
    EXPECT_TRUE(page->GetActionButtonRect(5).IsRectEmpty());
    EXPECT_FALSE(page->GetActionButtonRect(3).IsRectEmpty()) << "the visible help button";
    // Hiding the page is enough to empty the rectangle; the button itself was not touched.
    page->ShowWindow(SW_HIDE);
    EXPECT_TRUE(page->GetActionButtonRect(3).IsRectEmpty()) << "a hidden page hides its buttons";
    // The action buttons stand stacked under the first one.
    const CRect first = RectOf(page->ActionButton(0)), second = RectOf(page->ActionButton(1));
    EXPECT_EQ(second.left, first.left);
    EXPECT_EQ(second.top, first.bottom);
    // An unavailable button takes the available look once opened or closed.
    CFunctionDialog* markers = p.GetPage(2);
    EXPECT_TRUE(markers->ActionButton(1).IsNeverPressed());
    // Any change of the action's state makes the button pressable, so this cannot be used to mark
    // it as unavailable again.
    markers->SetActionActive(1, true);
    EXPECT_FALSE(markers->ActionButton(1).IsNeverPressed());
    EXPECT_TRUE(markers->IsAnyActionActive());
}

TEST_F(FunctionPanel, HelpTopicsAndTheHelpAndSaveIcons)
{
    CTestPanel& p = Open(4);
    // A colony page (help base 12000) on template 392 opens topic 12392.
    bool found = false;
    for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot)
        if (CFunctionDialog* page = p.GetPage(slot); page && page->GetTemplateId() == 392) {
            // The topic is the page's help base plus its template number: 12000 + 392 = 12392.
            EXPECT_EQ(page->GetHelpTopic(), 12392);
            found = true;
        }
    EXPECT_TRUE(found);
    CFunctionDialog* page = p.GetPage(14);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetHelpTopic(), page->GetHelpId() + int(page->GetTemplateId()));
    // The help action carries its icon from the start; the save action gets
    // its own once it has been opened or closed, and its caption moves right.
    EXPECT_TRUE(page->ActionButton(3).HasOverlayIcon());
    EXPECT_FALSE(page->ActionButton(2).HasOverlayIcon());
    CButtonST& save = page->ActionButton(4);
    // The caption is set by hand so that the measurement does not depend on the text the template
    // gives.
    save.SetWindowText(QStringLiteral(" Save analysis/Template"));
    const CRect item(0, 0, 173, 25);
    const int before = save.CaptionRect(item, CSize(173, 25)).left;
    // Closing an action that was never opened is enough to bring the icon.
    page->SetActionActive(4, false);
    EXPECT_TRUE(save.HasOverlayIcon());
    // The caption moves by 3 * 8 = 24 pixels, measured on the same item and size as before.
    EXPECT_EQ(save.CaptionRect(item, CSize(173, 25)).left, before + 3 * 8) << "a 16-pixel icon's box";
}

// ---------------------------------------------------------------- pictures

// Every action button a page shows reads as words: on the pages of every
// panel kind (the plate grid's ":: Lane name" and its " Save
// analysis/Template" among them), the caption starts clear of the small mark
// at the left of the face, and starts with its first letter, not with the
// templates' ":: " before it.
TEST_F(FunctionPanel, ActionCaptionsStandClearOfTheFacesMarkWithoutTheirPlaceholder)
{
    constexpr int kMarkRight = 12;   // the mark covers columns 5 to 11 of the face
    // Counts a pixel as lettering when red, green and blue are each 245 or more: white passes, but
    // one channel at 244 is enough to fail. If the caption colour is changed to something darker,
    // this finds no words at all.
    const auto inked = [](uint32_t c) { return ((c >> 16) & 255) >= 245 && ((c >> 8) & 255) >= 245 && (c & 255) >= 245; };
    int checked = 0;
    for (uint8_t kind = 0; kind <= 4; ++kind) {
        CTestPanel& p = Open(kind);
        for (int slot = 0; slot < CFunctionsFormView::kSlotCount; ++slot) {
            CFunctionDialog* page = p.GetPage(slot);
            if (!page)
                continue;
            // Each page is shown in turn whatever the current step, because a button on a hidden
            // page would be skipped as not visible.
            page->ShowWindow(SW_SHOW);
            CWindowDriver::Prepare(&host);
            // Button 3, the help button, is left out.
            for (int n : {0, 1, 2, 4}) {
                CButtonST& button = page->ActionButton(n);
                if (!button.GetSafeHwnd() || !button.IsWindowVisible())
                    continue;
                SCOPED_TRACE(QStringLiteral("kind %1 slot %2 button %3 \"%4\"")
                                 .arg(kind)
                                 .arg(slot)
                                 .arg(n)
                                 .arg(button.GetWindowText())
                                 .toStdString());
                const QImage face = CWindowDriver::Capture(&button);
                // Number of lettering pixels in each column of the face; an empty column is a gap
                // between or beside the letters.
                std::vector<int> columns(size_t(face.width()), 0);
                for (int y = 0; y < face.height(); ++y)
                    for (int x = 0; x < face.width(); ++x)
                        columns[size_t(x)] += inked(oz::test::PixelAt(face, x, y)) ? 1 : 0;
                int first = -1;
                for (int x = 0; x < face.width() && first < 0; ++x)
                    if (columns[size_t(x)] > 0)
                        first = x;
                // Stops here if nothing was found, as the checks below use this value as an index.
                ASSERT_GE(first, 0) << "a shown action has words, not a bare mark";
                // The first lettering column must be 15 or higher, which leaves a gap after the
                // mark.
                EXPECT_GT(first, kMarkRight + 2) << "the words start clear of the mark, a gap between";
                // Four columns in a row must hold lettering. With the first at 20, columns 20 to
                // 23 are checked; a leading colon is narrower than that and would leave an empty
                // column.
                for (int x = first; x < first + 4 && x < face.width(); ++x)
                    EXPECT_GT(columns[size_t(x)], 0) << "a letter first, no colon: column " << x - first;
                ++checked;
            }
            page->ShowWindow(SW_HIDE);
        }
    }
    // Guards against passing for nothing: if no button were visible, the loops would check none
    // and still succeed.
    EXPECT_GE(checked, 4);
}


TEST_F(FunctionPanel, CapturesOfEachKind)
{
    // The folder for the pictures. Without it the test still captures and checks each kind but
    // writes no file.
    const char* out = std::getenv("OZ_SCREENSHOTS");
    for (uint8_t kind = 0; kind <= 4; ++kind) {
        CTestPanel& p = Open(kind);
        CWindowDriver::Prepare(&host);
        const QImage picture = CWindowDriver::Capture(&host);
        
        // The left edges are compared in screen coordinates, so the result does not depend on
        // where the host stands.
        EXPECT_FALSE(picture.isNull());
        // The left strip's picture stands left of the tabs.
        EXPECT_GE(RectOf(p.m_tab).left - RectOf(host).left, 224);
        if (out)
            CWindowDriver::SaveCapture(&host,
                                       QString::fromLocal8Bit(out) + QStringLiteral("/lanix_panel_kind%1.png").arg(kind));
    }
}

} // namespace
