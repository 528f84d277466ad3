// The value list editor: the order it shows, adding and refusing values,
// deleting, the count, and "Save" handing the path to its owner.
#include "analysis/mw/ValuEditorDlg.h"
#include "platform/gdi/SystemTables.h"
#include "platform/testing/CommonDialogDoubles.h"

#include "MwPageSupport.h"

#include <QTemporaryDir>

using lanix::CValuEditorDlg;

namespace {

TEST(ValueListOrder, SortedWithoutRepeats)
{
    using V = std::vector<double>;
    EXPECT_EQ(CValuEditorDlg::SortedForShow(V{100, 50, 50}, false), (V{100, 50}));
    EXPECT_EQ(CValuEditorDlg::SortedForShow(V{25, 100, 50}, false), (V{100, 50, 25}));
    EXPECT_EQ(CValuEditorDlg::SortedForShow(V{1, 2, 3, 3}, true), (V{1, 2, 3}));
    EXPECT_TRUE(CValuEditorDlg::SortedForShow(V{}, true).empty());
}

class ValueEditor : public mwtest::PageTest
{
protected:
    void Open(std::vector<double> values, uint8_t kind, int16_t type = 2)
    {
        dlg = std::make_unique<CValuEditorDlg>(type, values, kind, &owner, 0, &owner);
        ASSERT_TRUE(dlg->Create(CValuEditorDlg::IDD, &owner));
    }
    void TearDown() override
    {
        if (dlg && dlg->GetSafeHwnd())
            dlg->DestroyWindow();
        dlg.reset();
        PageTest::TearDown();
    }
    QStringList Shown() const
    {
        QStringList out;
        auto* list = dynamic_cast<CListBox*>(dlg->GetDlgItem(int(CValuEditorDlg::IDC_LIST)));
        for (int i = 0; i < list->GetCount(); ++i) {
            QString t;
            list->GetText(i, t);
            out << t.trimmed();
        }
        return out;
    }
    void Add(const char* text)
    {
        dlg->GetDlgItem(int(CValuEditorDlg::IDC_VALUE))->SetWindowText(QString::fromLatin1(text));
        Click(CValuEditorDlg::IDC_ADD);
    }
    void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    QString Count() const { return dlg->GetDlgItem(int(CValuEditorDlg::IDC_COUNT))->GetWindowText(); }
    std::unique_ptr<CValuEditorDlg> dlg;
};

TEST_F(ValueEditor, AddsInOrderRefusesWhatIsNoPlainNumberAndCounts)
{
    Open({100, 25}, CValuEditorDlg::kMarker);
    EXPECT_EQ(dlg->GetTitle(), QStringLiteral("Value editor - Marker"));
    EXPECT_FALSE(dlg->IsModified());
    Add("50");
    EXPECT_EQ(Shown(), (QStringList{"100.000", "50.000", "25.000"}));
    EXPECT_TRUE(dlg->IsModified());
    EXPECT_EQ(Count(), QStringLiteral("3"));
    Add("50");
    EXPECT_EQ(Shown().size(), 3);
    EXPECT_TRUE(dlg->GetDlgItem(int(CValuEditorDlg::IDC_VALUE))->GetWindowText().isEmpty());
    for (const char* bad : {"-5", "1e3", "2,5", "0", "", "abc"})
        Add(bad);
    EXPECT_EQ(dlg->GetRefusals(), 6);
    EXPECT_EQ(Shown().size(), 3);
    Add("7.25");
    EXPECT_EQ(Shown().back(), QStringLiteral("7.250"));

    auto* list = dynamic_cast<CListBox*>(dlg->GetDlgItem(int(CValuEditorDlg::IDC_LIST)));
    list->SetSel(0, TRUE);
    list->SetSel(2, TRUE);
    Click(CValuEditorDlg::IDC_DELETE);
    EXPECT_EQ(Shown(), (QStringList{"50.000", "7.250"}));
    EXPECT_EQ(Count(), QStringLiteral("2"));
    list->SetSel(-1, TRUE);
    Click(CValuEditorDlg::IDC_DELETE);
    EXPECT_FALSE(dlg->IsModified());
    EXPECT_FALSE(dlg->GetDlgItem(int(CValuEditorDlg::IDC_SAVE))->IsWindowVisible()) << "nothing to save";
    Add("12");
    Click(IDOK);
    EXPECT_EQ(dlg->GetValues(), (std::vector<double>{12.0}));
}

TEST_F(ValueEditor, AMarkerLongerThanTheListScrollsToItsLastValue)
{
    using oz::test::CWindowDriver;
    std::vector<double> values;
    for (int i = 0; i < 14; ++i)
        values.push_back(1500.0 - 100.0 * i);
    Open(values, CValuEditorDlg::kMarker);
    dlg->ShowWindow(SW_SHOW);
    ASSERT_TRUE(CWindowDriver::Prepare(dlg.get()));
    auto* list = dynamic_cast<CListBox*>(dlg->GetDlgItem(int(CValuEditorDlg::IDC_LIST)));
    CWindowDriver::Capture(dlg.get());
    ASSERT_NE(list->GetVerticalBar(), nullptr) << "the rows do not all fit";
    ASSERT_TRUE(list->GetVerticalBar()->IsWindowVisible());
    CRect rc;
    list->GetClientRect(&rc);
    const int h = list->GetItemHeight();
    const int fullRows = (rc.Height() - 4) / h;
    ASSERT_LT(fullRows, 14);
    // Two wheel notches towards the user bring the last value into view:
    // its row, the last whole one, takes a click.
    CWindowDriver::Wheel(list, CPoint(20, rc.Height() / 2), -120);
    CWindowDriver::Wheel(list, CPoint(20, rc.Height() / 2), -120);
    CWindowDriver::Click(list, CPoint(20, 2 + (fullRows - 1) * h + h / 2));
    EXPECT_EQ(list->GetSel(13), 1);
    EXPECT_EQ(Shown().at(13), QStringLiteral("200.000"));
    SaveShot(dlg.get(), "value_editor_scrolled.png");
    // The up arrow of the bar goes back a row.
    const int top = list->GetTopIndex();
    CWindowDriver::Click(list, CPoint(rc.right - 2 - GetSystemMetrics(SM_CXVSCROLL) / 2, 4));
    EXPECT_EQ(list->GetTopIndex(), top - 1);
}

TEST_F(ValueEditor, SaveHandsThePathWithItsExtensionToTheOwner)
{
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previous = oz::InstallCommonDialogService(dialogs);
    QTemporaryDir dir;
    struct Row
    {
        uint8_t kind;
        int16_t type;
        const char* extension;
        WPARAM w;
        LPARAM l;
    };
    const Row rows[] = {{0, 2, ".Mk", 0x10000, 0x1E0000}, {1, 2, ".Mas", 0x20000, 0x220000},
                        {2, 2, ".Gam", 0x30000, 0x90000},  {2, 3, ".Gam", 0x20000, 0x90000}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        Open({100, 50}, r.kind, r.type);
        Add("75");
        dialogs->ChooseFile(dir.filePath(QStringLiteral("ladder")));
        Click(CValuEditorDlg::IDC_SAVE);
        EXPECT_EQ(dlg->GetSavedPath(), dir.filePath(QStringLiteral("ladder")) + QString::fromLatin1(r.extension));
        EXPECT_FALSE(dlg->IsModified());
        EXPECT_EQ(dlg->GetValues(), (std::vector<double>{100, 75, 50}));
        ASSERT_TRUE(owner.WaitFor(r.type == 3 ? WM_USER + 30 : WM_USER + 20));
        const auto notices = TakeNotices(r.type == 3 ? WM_USER + 30 : WM_USER + 20);
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0], std::make_pair(r.w, r.l));
        // Cancelled: path and flag stay.
        Add("60");
        Click(CValuEditorDlg::IDC_SAVE);
        EXPECT_TRUE(dlg->IsModified());
        dlg->DestroyWindow();
    }
    oz::InstallCommonDialogService(previous);
}

} // namespace
