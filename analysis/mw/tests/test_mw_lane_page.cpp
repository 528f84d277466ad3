// The lane definition page: its notices to the owner, the normalising of its
// value edits, its accessors and its inert controls.
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MwPageControls.h"

#include "MwPageSupport.h"

#include <QImage>

using lanix::CMWLaneDefDlg;
using oz::test::CWindowDriver;

namespace {

constexpr WPARAM kPageWord = 0x10001;   // group 1, page 1
LPARAM Action(int code, int kind) { return LPARAM((code << 16) | kind); }

using LanePage = mwtest::StepPageTest<CMWLaneDefDlg, 1>;

TEST(MwValueEdit, WholeNumberRule)
{
    using lanix::SEditCheck;
    struct Row
    {
        const char* text;
        bool hasRange;
        bool zeroToOne;
        SEditCheck::Kind kind;
        int32_t value;
    };
    const Row rows[] = {
        {"", true, true, SEditCheck::Incomplete, 0},       {"-", true, false, SEditCheck::Incomplete, 0},
        {"x1", true, false, SEditCheck::NotANumber, 0},    {"0", true, true, SEditCheck::Replaced, 1},
        {"0", true, false, SEditCheck::Accepted, 0},       {"400", true, true, SEditCheck::Replaced, 328},
        {"-50", true, false, SEditCheck::Replaced, -45},   {"400", false, true, SEditCheck::Accepted, 400},
        {" 17 ", true, true, SEditCheck::Accepted, 17},    {"99999999999", false, false, SEditCheck::NotANumber, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const int32_t lower = r.zeroToOne ? 1 : -45, upper = r.zeroToOne ? 328 : 45;
        const SEditCheck c = lanix::CheckWholeNumber(QString::fromLatin1(r.text), r.hasRange, lower, upper, r.zeroToOne);
        EXPECT_EQ(c.kind, r.kind);
        if (c.kind == SEditCheck::Replaced || c.kind == SEditCheck::Accepted) {
            EXPECT_EQ(c.value, r.value);
        }
    }
}

TEST_F(LanePage, ValueEditsAreNormalisedBeforeTheirActionIsSent)
{
    struct Row
    {
        UINT edit;
        const char* typed;
        const char* shown;
        int notices;   // actions sent, each with the edit's code
        int code;
    };
    const Row rows[] = {
        {CMWLaneDefDlg::IDC_LANES, "7", "7", 1, 1},
        {CMWLaneDefDlg::IDC_LANES, "0", "1", 1, 1},
        {CMWLaneDefDlg::IDC_LANES, "400", "328", 1, 1},
        {CMWLaneDefDlg::IDC_LANES, "abc", "328", 0, 1},   // the last accepted value comes back, nothing is sent
        {CMWLaneDefDlg::IDC_GAP, "60", "50", 1, 2},
        {CMWLaneDefDlg::IDC_GAP, "0", "0", 1, 2},
        {CMWLaneDefDlg::IDC_GAP, "", "", 0, 2},
        {CMWLaneDefDlg::IDC_ROTATION, "-", "-", 0, 3},
        {CMWLaneDefDlg::IDC_ROTATION, "-50", "-45", 1, 3},
        {CMWLaneDefDlg::IDC_ROTATION, "12", "12", 1, 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.edit) + " " + r.typed);
        Type(r.edit, r.typed);
        EXPECT_EQ(Text(r.edit), QString::fromLatin1(r.shown));
        const auto notices = TakeNotices();
        ASSERT_EQ(int(notices.size()), r.notices);
        for (const auto& [w, l] : notices) {
            EXPECT_EQ(w, kPageWord);
            EXPECT_EQ(l, Action(r.code, 1));
        }
    }
    EXPECT_EQ(page.GetLaneGap(), 0u);
    EXPECT_EQ(page.GetLaneRotation(), 12);
}

TEST_F(LanePage, TheLaneCountIsQuietWhileHiddenAndFollowsTheRangeTheOwnerSets)
{
    page.ShowWindow(SW_HIDE);
    page.SetLaneCount(0);
    EXPECT_TRUE(TakeNotices().empty());
    EXPECT_EQ(Text(CMWLaneDefDlg::IDC_LANES), QStringLiteral("0"));
    page.SetLaneCount(9);
    page.ShowWindow(SW_SHOW);
    Type(CMWLaneDefDlg::IDC_LANES, "x");
    EXPECT_EQ(Text(CMWLaneDefDlg::IDC_LANES), QStringLiteral("9")) << "the count written while hidden comes back";
    EXPECT_TRUE(TakeNotices().empty());
    page.SetLaneCountRange(0, 12);
    Type(CMWLaneDefDlg::IDC_LANES, "20");
    EXPECT_EQ(Text(CMWLaneDefDlg::IDC_LANES), QStringLiteral("12"));
    EXPECT_EQ(TakeNotices().size(), 1u);
    // One step of the up-down control rewrites the edit, which sends the action.
    auto* spin = dynamic_cast<CSpinButtonCtrl*>(page.GetDlgItem(int(CMWLaneDefDlg::IDC_GAP_SPIN)));
    ASSERT_NE(spin, nullptr);
    page.SetLaneGap(49);
    TakeNotices();
    spin->Step(1);
    spin->Step(1);
    EXPECT_EQ(page.GetLaneGap(), 50u);
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].second, Action(2, 1));
}

TEST_F(LanePage, ButtonsRadiosAndLabelsSendTheirActions)
{
    EXPECT_EQ(page.GetGelOrientation(), 255);
    struct Row
    {
        UINT id;
        LPARAM action;
        uint8_t orientation;
    };
    const Row rows[] = {
        {CMWLaneDefDlg::IDC_VERTICAL_LABEL, Action(0, 2), 1},
        {CMWLaneDefDlg::IDC_HORIZONTAL_LABEL, Action(0, 2), 0},
        {CMWLaneDefDlg::IDC_RESET, Action(4, 0), 0},
        {CMWLaneDefDlg::IDC_RUN_TEMPLATE, Action(35, 0), 0},
        {CMWLaneDefDlg::IDC_SEARCH, Action(36, 0), 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), 0);
        const auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(kPageWord, r.action));
        EXPECT_EQ(page.GetGelOrientation(), r.orientation);
    }
    page.SetGelOrientation(1);
    EXPECT_EQ(page.GetGelOrientation(), 1);
    // A real click on the label goes through the label itself.
    page.SetGelOrientation(1);
    CWindowDriver::Prepare(&owner);
    CWindowDriver::Click(page.GetDlgItem(int(CMWLaneDefDlg::IDC_HORIZONTAL_LABEL)), CPoint(4, 4));
    EXPECT_EQ(page.GetGelOrientation(), 0);
    EXPECT_EQ(TakeNotices().size(), 1u);
}

TEST_F(LanePage, NextNavigatesAndEachActionButtonShowsItsCaptionAndSendsItsAction)
{
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1098, BN_CLICKED), 0);
    const auto navigation = TakeNotices(WM_USER + 10);
    ASSERT_EQ(navigation.size(), 1u);
    EXPECT_EQ(navigation[0], std::make_pair(WPARAM(0), LPARAM(0)));
    // Two clicks each: a side dialog's button shows open between them, a
    // modal one never stays open, the save sends once and the second click closes.
    struct Row
    {
        UINT id;
        int button;
        const char* caption;
        LPARAM first, second;
        bool openBetween;
    };
    const Row rows[] = {
        {1106, 0, ":: Smiling correction", Action(10, 0), Action(10, 0), true},
        {1108, 1, ":: Lane frame edition", Action(11, 0), Action(11, 0), true},
        {1456, 2, ":: Lane name", Action(31, 0), Action(31, 0), false},
        {1113, 4, " Save analysis/Template", Action(255, 0), 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.caption);
        CWnd* button = page.GetDlgItem(int(r.id));
        EXPECT_EQ(button->GetWindowText(), QString::fromLatin1(r.caption));
        EXPECT_TRUE(button->IsWindowVisible());
        page.SendMessage(WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), 0);
        auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(kPageWord, r.first));
        EXPECT_EQ(page.IsActionActive(r.button), r.openBetween);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(r.id, BN_CLICKED), 0);
        notices = TakeNotices();
        ASSERT_EQ(notices.size(), r.second ? 1u : 0u);
        if (r.second) {
            EXPECT_EQ(notices[0], std::make_pair(kPageWord, r.second));
        }
        EXPECT_FALSE(page.IsActionActive(r.button));
    }
    // "Search for Lanes" is offered; hidden at the start: the rotation with
    // its label and the template button.
    EXPECT_TRUE(page.GetDlgItem(int(CMWLaneDefDlg::IDC_SEARCH))->IsWindowVisible());
    for (UINT id : {CMWLaneDefDlg::IDC_ROTATION, CMWLaneDefDlg::IDC_ROTATION_LABEL, CMWLaneDefDlg::IDC_ROTATION_SPIN,
                    CMWLaneDefDlg::IDC_RUN_TEMPLATE})
        EXPECT_FALSE(page.GetDlgItem(int(id))->IsWindowVisible()) << id;
    page.ShowRunTemplate(true);
    EXPECT_TRUE(page.GetDlgItem(int(CMWLaneDefDlg::IDC_RUN_TEMPLATE))->IsWindowVisible());
}

TEST_F(LanePage, Capture)
{
    page.SetGelOrientation(1);
    page.SetLaneCount(12);
    page.SetLaneGap(2);
    page.ShowRunTemplate(true);
    CWindowDriver::Prepare(&owner);
    EXPECT_FALSE(CWindowDriver::Capture(&page).isNull());
    SaveShot(&page, "lanix_mw_lane_page.png");
}

} // namespace
