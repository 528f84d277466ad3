// The lane name and lane selection dialogs: default names, label modes,
// lane-name files; the selection's notices of each purpose, its accessors
// and its explanatory text.
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/MWLaneSelectionDlg.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/WindowDriver.h"

#include "MwPageSupport.h"

#include <QFileInfo>
#include <QTemporaryDir>

using lanix::CMWLaneNameDlg;
using lanix::CMWLaneSelectionDlg;

namespace {

class LaneSelection : public mwtest::PageTest
{
protected:
    void Open(uint16_t purpose)
    {
        dlg = std::make_unique<CMWLaneSelectionDlg>(&owner);
        ASSERT_TRUE(dlg->Create(purpose, &owner, &owner));
        for (const char* name : {"Lane A", "Lane B", "Lane C"})
            dlg->AddLane(QString::fromLatin1(name));
        owner.received.clear();
    }
    void TearDown() override
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        PageTest::TearDown();
    }
    void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::unique_ptr<CMWLaneSelectionDlg> dlg;
};

TEST_F(LaneSelection, EachPurposeSendsItsActionCodes)
{
    struct Row
    {
        uint16_t purpose;
        int changed, all, none;
        uint32_t text;
    };
    const Row rows[] = {{4, 25, 26, 27, 304}, {21, 31, 32, 33, 375}, {23, 28, 29, 30, 374}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.purpose);
        Open(r.purpose);
        // Broken into lines that fit the label.
        QString shown = dlg->GetDlgItem(int(CMWLaneSelectionDlg::IDC_TEXT))->GetWindowText();
        EXPECT_TRUE(shown.contains(QLatin1Char('\r')));
        EXPECT_EQ(shown.replace(QLatin1Char('\r'), QLatin1Char(' ')), Texts().Text(r.text));
        // A click on the second lane of the list picks it and tells the owner.
        auto* list = static_cast<CListBox*>(dlg->GetDlgItem(int(CMWLaneSelectionDlg::IDC_LANES)));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(oz::test::CWindowDriver::Prepare(dlg.get()));
        oz::test::CWindowDriver::Click(list, CPoint(8, list->GetItemHeight(0) * 3 / 2));
        oz::test::CWindowDriver::ProcessEvents();
        EXPECT_TRUE(dlg->IsLaneSelected(1));
        Click(CMWLaneSelectionDlg::IDC_SELECT_ALL);
        EXPECT_TRUE(dlg->IsLaneSelected(0) && dlg->IsLaneSelected(2));
        Click(CMWLaneSelectionDlg::IDC_UNSELECT_ALL);
        EXPECT_FALSE(dlg->IsLaneSelected(1));
        Click(CMWLaneSelectionDlg::IDC_CLOSE);
        const auto notices = TakeNotices();
        ASSERT_EQ(notices.size(), 4u);
        const int codes[] = {r.changed, r.all, r.none, r.purpose};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(notices[i], std::make_pair(WPARAM(0x20001), LPARAM(codes[i] << 16))) << i;
        dlg->DestroyWindow();
    }
}

TEST_F(LaneSelection, AnotherPurposeOnlyCloses)
{
    Open(7);
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(CMWLaneSelectionDlg::IDC_LANES, LBN_SELCHANGE), 0);
    Click(CMWLaneSelectionDlg::IDC_SELECT_ALL);
    Click(CMWLaneSelectionDlg::IDC_HELP_BUTTON);
    EXPECT_FALSE(dlg->IsLaneSelected(0)) << "the buttons do nothing";
    Click(CMWLaneSelectionDlg::IDC_CLOSE);
    const auto notices = TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].second, LPARAM(7 << 16));
}

TEST_F(LaneSelection, SelectionAccessorsIgnoreIndexesPastTheList)
{
    Open(4);
    dlg->SelectLane(1, true);
    dlg->SelectLane(5, true);
    dlg->SelectLane(-1, true);
    EXPECT_FALSE(dlg->IsLaneSelected(0));
    EXPECT_TRUE(dlg->IsLaneSelected(1));
    EXPECT_FALSE(dlg->IsLaneSelected(3));
    EXPECT_FALSE(dlg->IsLaneSelected(-1));
    EXPECT_TRUE(TakeNotices().empty()) << "selecting in code sends nothing";
    dlg->ShowWindow(SW_SHOW);
    oz::test::CWindowDriver::Prepare(dlg.get());
    SaveShot(dlg.get(), "lanix_mw_lane_selection.png");
}

TEST(LaneNames, DefaultNamesCountInLetters)
{
    const std::pair<int, const char*> rows[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {0, ""},
                                                {702, "ZZ"}, {703, "AAA"}};
    for (const auto& [n, name] : rows)
        EXPECT_EQ(CMWLaneNameDlg::DefaultName(n), QString::fromLatin1(name)) << n;
}

class LaneNameDialog : public mwtest::PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
        previous = oz::InstallCommonDialogService(dialogs);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        if (dlg.GetSafeHwnd())
            dlg.DestroyWindow();
        oz::InstallCommonDialogService(previous);
        PageTest::TearDown();
    }
    void Click(UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    QString Name(int n) const
    {
        QString text = QStringLiteral("unchanged");
        dlg.GetLaneName(n, text);
        return text;
    }

    CMWLaneNameDlg dlg{&owner};
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs;
    std::shared_ptr<oz::ICommonDialogService> previous;
    QTemporaryDir dir;
};

TEST_F(LaneNameDialog, NamesModesAndFontSizeGoInAndOut)
{
    for (const char* name : {"ladder", "", "sample"})
        dlg.AddLaneName(QString::fromLatin1(name));
    dlg.SetLabelMode(3);
    dlg.SetFontSize(4);
    ASSERT_TRUE(dlg.Create(CMWLaneNameDlg::IDD, &owner));
    EXPECT_EQ(dlg.GetTitle(), QStringLiteral("Lane name definition"));
    EXPECT_EQ(dynamic_cast<CButton*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_MODE_DOWN)))->GetCheck(), BST_CHECKED);
    EXPECT_EQ(dynamic_cast<CComboBox*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_FONT_SIZE)))->GetCurSel(), 3);
    EXPECT_EQ(Name(1), QStringLiteral("ladder"));
    EXPECT_EQ(Name(4), QStringLiteral("unchanged")) << "past the list: false, text left alone";
    QString none;
    EXPECT_FALSE(dlg.GetLaneName(0, none));

    // An edit of the grid ends into the name of its row.
    auto* grid = dynamic_cast<CGridCtrl*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_GRID)));
    ASSERT_NE(grid, nullptr);
    // The end of an edit in the grid: the notice carries the typed text.
    GV_DISPINFO nm;
    nm.hdr.idFrom = CMWLaneNameDlg::IDC_GRID;
    nm.hdr.code = GVN_ENDLABELEDIT;
    nm.row = 1;
    nm.col = 0;
    nm.text = QStringLiteral("control");
    dlg.SendMessage(WM_NOTIFY, CMWLaneNameDlg::IDC_GRID, LPARAM(&nm));
    EXPECT_EQ(Name(2), QStringLiteral("control"));

    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_FONT_SIZE)));
    combo->SetCurSel(6);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CMWLaneNameDlg::IDC_FONT_SIZE, CBN_SELCHANGE), 0);
    EXPECT_EQ(dlg.GetFontSize(), 7);

    dlg.ShowWindow(SW_SHOW);
    oz::test::CWindowDriver::Prepare(&dlg);
    SaveShot(&dlg, "lanix_mw_lane_names.png");

    // OK takes the radio that is on.
    dynamic_cast<CButton*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_MODE_DOWN)))->SetCheck(BST_UNCHECKED);
    dynamic_cast<CButton*>(dlg.GetDlgItem(int(CMWLaneNameDlg::IDC_MODE_UP)))->SetCheck(BST_CHECKED);
    Click(IDOK);
    EXPECT_EQ(dlg.GetLabelMode(), 2);
}

TEST_F(LaneNameDialog, DefaultsAndLaneNameFiles)
{
    for (int i = 0; i < 28; ++i)
        dlg.AddLaneName(QStringLiteral("x"));
    ASSERT_TRUE(dlg.Create(CMWLaneNameDlg::IDD, &owner));
    dlg.SetLabelMode(2);
    Click(CMWLaneNameDlg::IDC_DEFAULT);
    EXPECT_EQ(Name(1), QStringLiteral("A"));
    EXPECT_EQ(Name(27), QStringLiteral("AA"));
    EXPECT_EQ(Name(28), QStringLiteral("AB"));

    // Saved under the name typed, with the extension added; loaded back over other names.
    dialogs->ChooseFile(dir.filePath(QStringLiteral("gel7")));
    Click(CMWLaneNameDlg::IDC_SAVE);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_FALSE(dialogs->fileRequests[0].open);
    EXPECT_EQ(dialogs->fileRequests[0].defaultExt, QStringLiteral("Lnd"));
    EXPECT_EQ(dialogs->fileRequests[0].filter, Texts().Text(308));
    const QString saved = dir.filePath(QStringLiteral("gel7.Lnd"));
    ASSERT_TRUE(QFileInfo::exists(saved));

    lanix::CMWLaneNameDlg other(&owner);
    other.AddLaneName(QStringLiteral("old"));
    other.SetLabelMode(1);
    ASSERT_TRUE(other.Create(CMWLaneNameDlg::IDD, &owner));
    dialogs->ChooseFile(saved);
    other.SendMessage(WM_COMMAND, MAKEWPARAM(CMWLaneNameDlg::IDC_LOAD, BN_CLICKED), 0);
    EXPECT_EQ(other.GetNameCount(), 28);
    QString name;
    EXPECT_TRUE(other.GetLaneName(27, name));
    EXPECT_EQ(name, QStringLiteral("AA"));

    // A file that is not a name list leaves the names as they were.
    QFile bad(dir.filePath(QStringLiteral("bad.Lnd")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("\x01\x00\x00\x00\xff\xff\x00\x00", 8);
    bad.close();
    EXPECT_FALSE(other.LoadNames(bad.fileName()));
    EXPECT_EQ(other.GetNameCount(), 28);
    dialogs->files.clear();
    Click(CMWLaneNameDlg::IDC_LOAD);   // cancelled: nothing changes
    EXPECT_EQ(Name(1), QStringLiteral("A"));
    other.DestroyWindow();
}

} // namespace
