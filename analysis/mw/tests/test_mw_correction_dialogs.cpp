// The smiling and multiple marker lane dialogs: every button's notice to the
// owner, the line buttons' pressed looks, and the list of picked lanes with
// descriptions as wide as that list.
#include "analysis/mw/MWMigCorrectDlg.h"
#include "analysis/mw/MWSmilingDlg.h"
#include "platform/ui/WindowDC.h"

#include "MwPageSupport.h"

using lanix::CMWMigCorrectDlg;
using lanix::CMWSmilingDlg;

namespace {

template <class Dialog> class CorrectionDialog : public mwtest::PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        ASSERT_TRUE(dlg.Create(&owner, &owner));
        dlg.ShowWindow(SW_SHOW);
        owner.received.clear();
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        PageTest::TearDown();
    }
    void Click(UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // The action codes and sender kinds of the notices so far (wParam always 0x10000).
    std::vector<std::pair<int, int>> Actions()
    {
        std::vector<std::pair<int, int>> out;
        for (const auto& [w, l] : TakeNotices()) {
            EXPECT_EQ(w, WPARAM(0x10000));
            out.emplace_back(int(uint32_t(l) >> 16), int(l & 0xFFFF));
        }
        return out;
    }
    Dialog dlg{&owner};
};

using SmilingDialog = CorrectionDialog<CMWSmilingDlg>;
using MigrationDialog = CorrectionDialog<CMWMigCorrectDlg>;
using SentActions = std::vector<std::pair<int, int>>;

TEST_F(SmilingDialog, ButtonsSendTheirActionsAndLineButtonsToggle)
{
    EXPECT_EQ(dlg.GetTitle(), QStringLiteral("Smiling correction"));
    struct Row
    {
        UINT id;
        int action, sender;
        bool origin, end;   // pressed looks after the click
    };
    const Row rows[] = {
        {CMWSmilingDlg::IDC_ORIGIN_LINE, 21, 2, true, false},
        {CMWSmilingDlg::IDC_ORIGIN_LINE, 21, 2, false, false},   // a second press sends again, looks released
        {CMWSmilingDlg::IDC_ORIGIN_LINE, 21, 2, true, false},
        {CMWSmilingDlg::IDC_END_LINE, 22, 2, false, true},
        {CMWSmilingDlg::IDC_CORRECT, 23, 0, false, false},
        {CMWSmilingDlg::IDC_END_LINE, 22, 2, false, true},
        {CMWSmilingDlg::IDC_UNDO, 24, 0, false, false},
        {CMWSmilingDlg::IDC_CLOSE, 10, 0, false, false},
    };
    for (const Row& r : rows) {
        Click(r.id);
        EXPECT_EQ(Actions(), (SentActions{{r.action, r.sender}})) << r.id;
        EXPECT_EQ(dlg.IsOriginLinePressed(), r.origin) << r.id;
        EXPECT_EQ(dlg.IsEndLinePressed(), r.end) << r.id;
    }
    Click(CMWSmilingDlg::IDC_HELP_BUTTON);
    EXPECT_TRUE(Actions().empty());
    SaveShot(&dlg, "smiling_dialog.png");
}

TEST_F(SmilingDialog, UndoLinesUpWithClose)
{
    dlg.UpdateWindow();
    CRect close, undo;
    dlg.GetDlgItem(int(CMWSmilingDlg::IDC_CLOSE))->GetWindowRect(&close);
    dlg.GetDlgItem(int(CMWSmilingDlg::IDC_UNDO))->GetWindowRect(&undo);
    EXPECT_EQ(undo.left, close.left);
    EXPECT_LT(undo.bottom, close.top);
}

// The help button stays on the close button's row, clear of every action button.
template <class Dialog> void ExpectHelpBesideClose(Dialog& dlg, std::initializer_list<UINT> actions)
{
    dlg.UpdateWindow();
    CRect close, help;
    dlg.GetDlgItem(int(Dialog::IDC_CLOSE))->GetWindowRect(&close);
    dlg.GetDlgItem(int(Dialog::IDC_HELP_BUTTON))->GetWindowRect(&help);
    EXPECT_LT(help.right, close.left);
    EXPECT_LT(help.top, close.bottom);
    EXPECT_GT(help.bottom, close.top);
    for (UINT id : actions) {
        CRect action, both;
        dlg.GetDlgItem(int(id))->GetWindowRect(&action);
        EXPECT_FALSE(both.IntersectRect(help, action)) << id;
    }
}

TEST_F(SmilingDialog, HelpStaysBesideClose)
{
    ExpectHelpBesideClose(dlg, {CMWSmilingDlg::IDC_ORIGIN_LINE, CMWSmilingDlg::IDC_END_LINE, CMWSmilingDlg::IDC_CORRECT,
                                CMWSmilingDlg::IDC_UNDO});
}

TEST_F(MigrationDialog, HelpStaysBesideClose)
{
    ExpectHelpBesideClose(dlg, {CMWMigCorrectDlg::IDC_CORRECTION, CMWMigCorrectDlg::IDC_UNDO});
}

TEST_F(MigrationDialog, PickedLanesAreListedWithTheirBandCounts)
{
    EXPECT_EQ(dlg.GetTitle(), QStringLiteral("Multiple marker lanes"));
    dlg.AddLane(QStringLiteral("Lane   A"), 12);
    dlg.AddLane(QStringLiteral("Lane   B"), 7);
    dlg.AddLane(QStringLiteral("Lane   C"), 0);
    EXPECT_EQ(dlg.GetLaneCount(), 3);
    EXPECT_TRUE(dlg.GetDescription(0).isEmpty());

    dlg.SelectLane(1, true);
    dlg.SelectLane(2, true);
    dlg.SelectLane(7, true);   // past the list: ignored
    EXPECT_TRUE(dlg.IsLaneSelected(1));
    EXPECT_FALSE(dlg.IsLaneSelected(0));
    EXPECT_FALSE(dlg.IsLaneSelected(7));
    const QString b = dlg.GetDescription(0);
    EXPECT_TRUE(b.startsWith(QStringLiteral("Lane   B ")));
    EXPECT_TRUE(b.endsWith(QStringLiteral("7 Bands")));
    EXPECT_TRUE(dlg.GetDescription(1).endsWith(QStringLiteral("0 Bands")));

    // The band count ends at the list's right edge, inside its text area
    // (one more space would push it under the edge).
    CWnd* picked = dlg.GetDlgItem(int(CMWMigCorrectDlg::IDC_SELECTED));
    CRect area;
    picked->GetClientRect(&area);
    CClientDC dc(picked);
    if (CFont* font = picked->GetFont())
        dc.SelectObject(font);
    EXPECT_LE(dc.GetTextExtent(b).cx, area.Width() - 6);
    EXPECT_GT(dc.GetTextExtent(QStringLiteral(" ") + b).cx, area.Width() - 6);

    // A selection change by the user: the notice, then the picked list follows.
    auto* list = dynamic_cast<CListBox*>(dlg.GetDlgItem(int(CMWMigCorrectDlg::IDC_LANES)));
    list->SetSel(1, FALSE);
    list->SetSel(0, TRUE);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CMWMigCorrectDlg::IDC_LANES, LBN_SELCHANGE), 0);
    EXPECT_EQ(Actions(), (SentActions{{29, 0}}));
    EXPECT_TRUE(dlg.GetDescription(0).startsWith(QStringLiteral("Lane   C ")));
    EXPECT_TRUE(dlg.GetDescription(1).startsWith(QStringLiteral("Lane   A ")));
    EXPECT_TRUE(dlg.GetDescription(2).isEmpty());

    // A new band count of a picked lane replaces its description.
    dlg.UpdateLane(0, QStringLiteral("Lane   A"), 13);
    EXPECT_TRUE(dlg.GetDescription(1).endsWith(QStringLiteral("13 Bands")));
    EXPECT_TRUE(dlg.GetDescription(2).isEmpty());
    SaveShot(&dlg, "migration_dialog.png");
}

TEST_F(MigrationDialog, ButtonsSendTheirActions)
{
    Click(CMWMigCorrectDlg::IDC_CORRECTION);
    Click(CMWMigCorrectDlg::IDC_UNDO);
    Click(CMWMigCorrectDlg::IDC_HELP_BUTTON);
    Click(CMWMigCorrectDlg::IDC_CLOSE);
    EXPECT_EQ(Actions(), (SentActions{{27, 0}, {28, 0}, {14, 0}}));
    EXPECT_TRUE(dlg.IsWindowVisible()) << "the owner closes it";
}

} // namespace
