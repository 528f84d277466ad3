// The marker values page: its notices, the toggle of ":: Edit the marker
// values", the marker lane combo and the assignment accessors.
#include "analysis/mw/MWMkValDlg.h"

#include "MwPageSupport.h"

using lanix::CMWMkValDlg;

namespace {

using MarkerPage = mwtest::StepPageTest<CMWMkValDlg, 3>;

TEST_F(MarkerPage, ControlsSendTheirWords)
{
    EXPECT_EQ(page.GetMarkerLane(), 1) << "no lanes";
    EXPECT_EQ(page.GetAssignmentMode(), 255);
    struct Row
    {
        UINT id;
        LPARAM word;   // 0: nothing sent
        uint8_t mode;
    };
    const Row rows[] = {
        {CMWMkValDlg::IDC_MANUAL_LABEL, 0x90002, 1}, {CMWMkValDlg::IDC_AUTOMATIC_LABEL, 0x90002, 0},
        {CMWMkValDlg::IDC_LOAD, 0x100002, 0},        {CMWMkValDlg::IDC_CREATE, 0x110002, 0},
        {CMWMkValDlg::IDC_EDIT_VALUES, 0x120002, 0}, {CMWMkValDlg::IDC_EDIT_VALUES, 0, 0},
        {CMWMkValDlg::IDC_EDIT_VALUES, 0x120002, 0}, {1133, 0xff0000, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        Click(r.id);
        const auto notices = TakeNotices();
        if (r.word == 0) {
            EXPECT_TRUE(notices.empty());
        } else {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0], std::make_pair(WPARAM(0x10003), r.word));
        }
        EXPECT_EQ(page.GetAssignmentMode(), r.mode);
    }
    EXPECT_TRUE(page.IsActionActive(0));
    EXPECT_EQ(page.GetDlgItem(1133)->GetWindowText(), QStringLiteral(" Save analysis/Template"));
    for (UINT blank : {1117u, 1128u})
        EXPECT_FALSE(page.GetDlgItem(int(blank))->IsWindowVisible()) << "no button without a caption";
}

TEST_F(MarkerPage, TheLaneComboKeepsItsSelectionAcrossRefills)
{
    page.SetLaneCount(5);
    page.SetMarkerLane(4);
    EXPECT_EQ(page.GetMarkerLane(), 4);
    page.SetLaneCount(6);
    EXPECT_EQ(page.GetMarkerLane(), 4);
    auto* combo = dynamic_cast<CComboBox*>(page.GetDlgItem(int(CMWMkValDlg::IDC_LANE)));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->GetCount(), 6);
    combo->SetCurSel(1);
    page.SendMessage(WM_COMMAND, MAKEWPARAM(CMWMkValDlg::IDC_LANE, CBN_SELCHANGE), 0);
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, LPARAM(0x80001));
    page.SetLaneCount(1);   // the remembered lane 2 is beyond the list: the first entry
    EXPECT_EQ(page.GetMarkerLane(), 1);
    page.SetAssignmentMode(1);
    oz::test::CWindowDriver::Prepare(&owner);
    SaveShot(&page, "lanix_mw_marker_page.png");
}

} // namespace
