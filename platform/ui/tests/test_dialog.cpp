// Dialogs from templates: layout in dialog units, modal and modeless runs,
// dialog keys, the close box, data exchange and control subclassing.
#include "platform/resources/ResourceScript.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/Dialog.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using oz::test::CWindowDriver;

namespace {

// Positions in dialog units; the controls of every standard class.
const char* const kTemplate = R"(
100 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Layout"
FONT 8, "Tahoma", 400, 0, 0x0
BEGIN
    LTEXT           "Name:",IDC_STATIC,7,9,30,8
    EDITTEXT        1001,40,7,80,14,ES_AUTOHSCROLL
    CONTROL         "Check",1002,"Button",BS_AUTOCHECKBOX | WS_TABSTOP,7,28,50,10
    CONTROL         "One",1003,"Button",BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP,7,42,40,10
    CONTROL         "Two",1004,"Button",BS_AUTORADIOBUTTON,50,42,40,10
    COMBOBOX        1005,7,58,80,60,CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP
    LISTBOX         1006,100,28,90,40,LBS_NOTIFY | WS_VSCROLL | WS_TABSTOP
    GROUPBOX        "Group",1007,100,70,90,20
    DEFPUSHBUTTON   "OK",IDOK,85,99,50,14
    PUSHBUTTON      "Cancel",IDCANCEL,143,99,50,14
    PUSHBUTTON      "Apply",1008,7,99,50,14
END
)";

oz::res::DialogTemplate Template(const char* text = kTemplate)
{
    oz::res::DialogTemplate dlg;
    QString error;
    EXPECT_TRUE(oz::res::ParseDialogTemplate(QByteArray(text), dlg, &error)) << error.toStdString();
    return dlg;
}

CRect ChildRect(CWnd* parent, int id)
{
    CRect rc;
    CWnd* child = parent->GetDlgItem(id);
    if (!child)
        return rc;
    child->GetWindowRect(&rc);
    parent->ScreenToClient(&rc);
    return rc;
}

class CTestDialog : public CDialog
{
public:
    std::vector<int> commands;
    QString name = QStringLiteral("sample");
    int check = 1;
    int radio = 1;
    int pick = 2;
    int number = 7;
    bool exchangeNumber = false;

    BOOL OnInitDialog() override
    {
        auto* combo = static_cast<CComboBox*>(GetDlgItem(1005));
        for (const char* s : {"red", "green", "blue"})
            combo->AddString(QString::fromLatin1(s));
        return CDialog::OnInitDialog();
    }
    void DoDataExchange(CDataExchange* pDX) override
    {
        if (exchangeNumber) {
            DDX_Text(pDX, 1001, number);
            DDV_MinMaxInt(pDX, number, 0, 100);
        } else {
            DDX_Text(pDX, 1001, name);
        }
        DDX_Check(pDX, 1002, check);
        DDX_Radio(pDX, 1003, radio);
        DDX_CBIndex(pDX, 1005, pick);
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
    {
        if (HIWORD(wParam) == BN_CLICKED)
            commands.push_back(LOWORD(wParam));
        return CDialog::OnCommand(wParam, lParam);
    }
};

} // namespace

TEST(DialogTemplate, TahomaEightPointHasTheClassicBaseUnits)
{
    const CSize base = oz::ui::DialogBaseUnits(oz::ui::TemplateFont(Template()));
    EXPECT_EQ(base.cx, 6);
    EXPECT_EQ(base.cy, 13);
    EXPECT_EQ(MulDiv(7, 6, 4), 11);    // 10.5 rounds up
    EXPECT_EQ(MulDiv(-7, 6, 4), -11);  // and away from zero
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(DialogTemplate, EveryControlOpensAtTheRectangleOfTheFormula)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    CRect client;
    dlg.GetClientRect(&client);
    // 200 x 120 units with base units 6 x 13: 300 x 195 pixels.
    EXPECT_EQ(client.Width(), 300);
    EXPECT_EQ(client.Height(), 195);
    struct Row
    {
        int id;
        CRect rc;   // by hand: x * 6 / 4, y * 13 / 8, rounded
    };
    const Row rows[] = {
        {1001, {60, 11, 180, 34}},     // 40,7,80,14: 60, 11.375, 120, 22.75
        {1002, {11, 46, 86, 62}},      // 7,28,50,10: 10.5, 45.5, 75, 16.25
        {1003, {11, 68, 71, 84}},      // 7,42,40,10
        {1004, {75, 68, 135, 84}},     // 50,42,40,10
        {1005, {11, 94, 131, 115}},    // 7,58,80,60: 10.5, 94.25, 120; one line high (13 + 8)
        {1006, {150, 46, 285, 111}},   // 100,28,90,40
        {1007, {150, 114, 285, 147}},  // 100,70,90,20: 113.75, 32.5 (rounded up)
        {IDOK, {128, 161, 203, 184}},  // 85,99,50,14: 127.5, 160.875, 75, 22.75
        {IDCANCEL, {215, 161, 290, 184}},
        {1008, {11, 161, 86, 184}},
    };
    for (const Row& row : rows) {
        const CRect rc = ChildRect(&dlg, row.id);
        EXPECT_EQ(rc, row.rc) << "control " << row.id;
    }
    // Sibling (and tab) order is template order.
    std::vector<int> ids;
    for (CWnd* child : dlg.Children())
        ids.push_back(child->GetDlgCtrlID());
    const std::vector<int> expected = {uint16_t(IDC_STATIC), 1001, 1002, 1003, 1004, 1005, 1006, 1007, IDOK, IDCANCEL, 1008};
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(dlg.GetDefID(), MAKELONG(IDOK, DC_HASDEFID));
    EXPECT_TRUE(dynamic_cast<CButton*>(dlg.GetDlgItem(1002)));
    EXPECT_TRUE(dynamic_cast<CComboBox*>(dlg.GetDlgItem(1005)));
}

// A dialog that would stand partly off the work area (centred on a small
// owner at the screen's edge, or placed there by its initialisation) opens
// inside it.
TEST(Dialog, ATopLevelDialogOpensInsideTheWorkArea)
{
    oz::test::CServiceDoubles doubles;   // a 1280 x 1024 screen with a 40-pixel task bar
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("SmallOwner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, 0));
    struct CPlacedDialog : CDialog
    {
        CPoint placeAt{-1, -1};
        BOOL OnInitDialog() override
        {
            const BOOL r = CDialog::OnInitDialog();
            if (placeAt.x >= 0)
                SetWindowPos(nullptr, placeAt.x, placeAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            return r;
        }
    };
    const char* const centred = R"(
100 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION
CAPTION "Wide"
FONT 8, "Tahoma", 400, 0, 0x0
BEGIN
    DEFPUSHBUTTON   "OK",IDOK,85,99,50,14
END
)";
    for (const CPoint placeAt : {CPoint(-1, -1), CPoint(1200, 900)}) {
        CPlacedDialog dlg;
        dlg.placeAt = placeAt;
        ASSERT_TRUE(dlg.CreateIndirect(Template(centred), &owner));
        CRect rc;
        dlg.GetWindowRect(&rc);
        EXPECT_GE(rc.left, 0) << placeAt.x;
        EXPECT_GE(rc.top, 0) << placeAt.x;
        EXPECT_LE(rc.right, 1280) << placeAt.x;
        EXPECT_LE(rc.bottom, 984) << placeAt.x;
        dlg.DestroyWindow();
    }
    owner.DestroyWindow();
}

// The list of a drop-down combo box in a modal dialog (a login's user list):
// it is as tall as its rows in the dialog's font, and a click on any row
// chooses it while the dialog runs.
TEST(Dialog, AComboListInAModalDialogTakesAClickOnEveryRow)
{
    const char* const login = R"(
100 DIALOGEX 0, 0, 200, 80
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION
CAPTION "Login"
FONT 10, "Tahoma", 400, 0, 0x0
BEGIN
    COMBOBOX        1001,60,10,120,60,CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP
    DEFPUSHBUTTON   "OK",IDOK,85,59,50,14
END
)";
    struct CLogin : CDialog
    {
        BOOL OnInitDialog() override
        {
            CDialog::OnInitDialog();
            auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(1001));
            for (const char* name : {"admin", "tess", "zoe"})
                combo->AddString(QString::fromLatin1(name));
            return TRUE;
        }
    };
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("LoginOwner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 600, 400, nullptr, 0));
    CWindowDriver::Prepare(&owner);
    for (const int row : {1, 2, 0}) {
        CLogin dlg;
        dlg.InitModalIndirect(Template(login), &owner);
        QString chosen;
        int listHeight = -1, rowHeight = 0;
        QTimer::singleShot(0, [&] {
            auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(1001));
            CRect rc;
            combo->GetClientRect(&rc);
            CWindowDriver::Click(combo, CPoint(rc.right - 5, rc.CenterPoint().y));
            CListBox* list = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* l = dynamic_cast<CListBox*>(CWnd::FromWidget(top)); l && top->isVisible())
                    list = l;
            if (list) {
                CRect inner;
                list->GetClientRect(&inner);
                listHeight = inner.Height();
                rowHeight = list->GetItemHeight();
                CWindowDriver::Click(list, CPoint(10, 2 + row * rowHeight + rowHeight / 2));
                CWindowDriver::ProcessEvents(20);
            }
            chosen = combo->GetWindowText();
            dlg.EndDialog(IDOK);
        });
        dlg.DoModal();
        EXPECT_GE(listHeight, 3 * rowHeight) << "the list shows its three rows";
        EXPECT_EQ(chosen, QString::fromLatin1(std::array{"admin", "tess", "zoe"}[size_t(row)])) << "row " << row;
    }
    owner.DestroyWindow();
}

TEST(Dialog, ModalLoopKeepsPostedMessagesAndTimersFlowing)
{
    oz::test::WindowRecorder other;
    ASSERT_TRUE(other.CreateEx(0, QStringLiteral("Other"), QString(), WS_POPUP, 0, 0, 10, 10, nullptr, 0));
    CTestDialog dlg;
    dlg.InitModalIndirect(Template());
    bool sawPosted = false;
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(dlg.IsInModalLoop());
        other.PostMessage(WM_USER + 7, 1, 2);
        dlg.SetTimer(5, 10);
    });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!sawPosted && other.Count(WM_USER + 7) > 0)
            sawPosted = true;
        if (sawPosted && dlg.GetSafeHwnd())
            dlg.GetDlgItem(IDOK)->SendMessage(BM_CLICK);
    });
    poll.start(5);
    const INT_PTR result = dlg.DoModal();
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(sawPosted);
    EXPECT_FALSE(dlg.GetSafeHwnd());
    // OnOK read the controls back.
    EXPECT_EQ(dlg.name, QStringLiteral("sample"));
    other.DestroyWindow();
}

TEST(Dialog, EndDialogDuringInitialisationReturnsAtOnce)
{
    class CQuick : public CTestDialog
    {
        BOOL OnInitDialog() override
        {
            CTestDialog::OnInitDialog();
            EndDialog(42);
            return TRUE;
        }
    } dlg;
    dlg.InitModalIndirect(Template());
    EXPECT_EQ(dlg.DoModal(), 42);
}

TEST(Dialog, KeysAndTheCloseBoxAsTheyShouldEnd)
{
    struct Row
    {
        const char* what;
        std::function<void(CTestDialog&)> act;
        int result;
        std::vector<int> commands;
    };
    const Row rows[] = {
        {"Escape", [](CTestDialog& d) { CWindowDriver::Key(d.GetDlgItem(1001), Qt::Key_Escape); }, IDCANCEL, {IDCANCEL}},
        {"Enter in the edit: the default button",
         [](CTestDialog& d) { CWindowDriver::Key(d.GetDlgItem(1001), Qt::Key_Return); }, IDOK, {IDOK}},
        {"Enter on a focused push button: that button",
         [](CTestDialog& d) {
             d.GetDlgItem(1008)->SetFocus();
             CWindowDriver::Key(d.GetDlgItem(1008), Qt::Key_Return);
             d.EndDialog(5);
         },
         5, {1008}},
        {"Enter after SetDefID: the new default",
         [](CTestDialog& d) {
             d.SetDefID(1008);
             CWindowDriver::Key(d.GetDlgItem(1001), Qt::Key_Return);
             d.EndDialog(6);
         },
         6, {1008}},
        {"close box", [](CTestDialog& d) { d.SendMessage(WM_CLOSE); }, IDCANCEL, {IDCANCEL}},
        {"click on Cancel",
         [](CTestDialog& d) { CWindowDriver::Click(d.GetDlgItem(IDCANCEL), CPoint(10, 10)); }, IDCANCEL, {IDCANCEL}},
    };
    for (const Row& row : rows) {
        CTestDialog dlg;
        dlg.InitModalIndirect(Template());
        QTimer::singleShot(0, [&] {
            CWindowDriver::Prepare(&dlg);
            row.act(dlg);
        });
        EXPECT_EQ(dlg.DoModal(), row.result) << row.what;
        EXPECT_EQ(dlg.commands, row.commands) << row.what;
    }
}

// Enter in an edit follows the edit's style: a multi-line edit with
// ES_WANTRETURN takes it as a new line, one without passes it to the default
// button but takes Ctrl+Enter as a new line, a single-line edit passes it on;
// Tab leaves every one of them for the next control.
TEST(Dialog, EnterInAnEditFollowsItsStyle)
{
    const char* const text = R"(
101 DIALOGEX 0, 0, 200, 120
STYLE DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Keys"
FONT 8, "Tahoma", 400, 0, 0x0
BEGIN
    EDITTEXT        1001,7,7,180,30,ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL
    EDITTEXT        1002,7,40,180,30,ES_MULTILINE | ES_AUTOVSCROLL
    EDITTEXT        1003,7,74,180,14,ES_AUTOHSCROLL
    DEFPUSHBUTTON   "OK",IDOK,85,99,50,14
    PUSHBUTTON      "Cancel",IDCANCEL,143,99,50,14
END
)";
    struct Row
    {
        const char* what;
        int edit;
        Qt::KeyboardModifiers modifiers;
        const char* shown;          // the edit's text after "one", the key and "two"
        std::vector<int> commands;  // the buttons the key pressed
    };
    const Row rows[] = {
        {"Enter, ES_WANTRETURN", 1001, Qt::NoModifier, "one\r\ntwo", {}},
        {"Ctrl+Enter, ES_WANTRETURN", 1001, Qt::ControlModifier, "one\r\ntwo", {}},
        {"Enter, multi-line", 1002, Qt::NoModifier, "onetwo", {IDOK}},
        {"Ctrl+Enter, multi-line", 1002, Qt::ControlModifier, "one\r\ntwo", {}},
        {"Enter, single line", 1003, Qt::NoModifier, "onetwo", {IDOK}},
        {"Ctrl+Enter, single line", 1003, Qt::ControlModifier, "onetwo", {IDOK}},
    };
    for (const Row& row : rows) {
        struct CKeysDialog : CDialog
        {
            std::vector<int> commands;
            BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
            {
                if (HIWORD(wParam) == BN_CLICKED && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                    commands.push_back(LOWORD(wParam));
                    return TRUE;   // stays open
                }
                return CDialog::OnCommand(wParam, lParam);
            }
        } dlg;
        ASSERT_TRUE(dlg.CreateIndirect(Template(text)));
        dlg.ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&dlg);
        CWnd* edit = dlg.GetDlgItem(row.edit);
        CWindowDriver::Type(edit, QStringLiteral("one"));
        CWindowDriver::Key(edit, Qt::Key_Return, row.modifiers);
        CWindowDriver::Type(edit, QStringLiteral("two"));
        EXPECT_EQ(edit->GetWindowText(), QString::fromLatin1(row.shown)) << row.what;
        EXPECT_EQ(dlg.commands, row.commands) << row.what;
        CWindowDriver::Key(edit, Qt::Key_Tab);
        CWnd* next = dlg.GetDlgItem(row.edit == 1003 ? IDOK : row.edit + 1);
        EXPECT_EQ(CWnd::GetFocus(), next) << row.what << ": Tab moves on";
        dlg.DestroyWindow();
    }
}

TEST(Dialog, OwnerIsDisabledWhileTheModalDialogRuns)
{
    CWnd owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    CTestDialog dlg;
    dlg.InitModalIndirect(Template(), &owner);
    bool disabledMeanwhile = false;
    QTimer::singleShot(0, [&] {
        disabledMeanwhile = !owner.IsWindowEnabled();
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(disabledMeanwhile);
    EXPECT_TRUE(owner.IsWindowEnabled());
    owner.DestroyWindow();
}

TEST(Dialog, AnOwnerDestroyedWhileTheModalDialogRunsIsNotTouchedAfterwards)
{
    auto owner = std::make_unique<CWnd>();
    ASSERT_TRUE(owner->CreateEx(0, QStringLiteral("Owner"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, 0));
    CTestDialog dlg;
    dlg.InitModalIndirect(Template(), owner.get());
    QTimer::singleShot(0, [&] {
        owner->DestroyWindow();
        owner.reset();
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(owner, nullptr);
}

TEST(Dialog, DataExchangeBothWays)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    // OnInitDialog put the members into the controls.
    EXPECT_EQ(dlg.GetDlgItemText(1001), QStringLiteral("sample"));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1002), UINT(BST_CHECKED));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1003), UINT(BST_UNCHECKED));
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), UINT(BST_CHECKED));
    EXPECT_EQ(static_cast<CComboBox*>(dlg.GetDlgItem(1005))->GetCurSel(), 2);
    // The user changes them; UpdateData reads them back.
    dlg.SetDlgItemText(1001, QStringLiteral("changed"));
    CWindowDriver::Prepare(&dlg);
    CWindowDriver::Click(dlg.GetDlgItem(1002), CPoint(3, 5));
    CWindowDriver::Click(dlg.GetDlgItem(1003), CPoint(3, 5));
    dlg.GetDlgItem(1005)->SetFocus();
    CWindowDriver::Key(dlg.GetDlgItem(1005), Qt::Key_Up);
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.name, QStringLiteral("changed"));
    EXPECT_EQ(dlg.check, 0);
    EXPECT_EQ(dlg.radio, 0);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1004), UINT(BST_UNCHECKED));   // the auto radio cleared its partner
    EXPECT_EQ(dlg.pick, 1);
}

TEST(Dialog, ARefusedValueKeepsTheDialogOpenAndSaysWhy)
{
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scope(boxes);
    CTestDialog dlg;
    dlg.exchangeNumber = true;
    dlg.InitModalIndirect(Template());
    int step = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!dlg.GetSafeHwnd())
            return;
        if (step == 0) {
            dlg.SetDlgItemText(1001, QStringLiteral("abc"));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);   // refused: not an integer
            ++step;
        } else if (step == 1) {
            dlg.SetDlgItemText(1001, QStringLiteral("250"));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);   // refused: out of range
            ++step;
        } else if (step == 2) {
            dlg.SetDlgItemText(1001, QStringLiteral("42"));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            ++step;
        }
    });
    poll.start(5);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.number, 42);
    ASSERT_EQ(boxes->shown.size(), 2u);
    EXPECT_EQ(boxes->shown[0].text, QStringLiteral("Please enter an integer."));
    EXPECT_EQ(boxes->shown[1].text, QStringLiteral("Please enter an integer between 0 and 100."));
}

TEST(Dialog, DdxControlPutsTheMemberInThePlaceholdersSlot)
{
    class CMyButton : public CButton
    {
    public:
        int subclassed = 0;
        void PreSubclassWindow() override { ++subclassed; }
    };
    class CSwapDialog : public CDialog
    {
    public:
        CMyButton apply;
        CEdit edit;
        void DoDataExchange(CDataExchange* pDX) override
        {
            DDX_Control(pDX, 1008, apply);
            DDX_Control(pDX, 1001, edit);
        }
    } dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    const CRect expected(11, 161, 86, 184);
    EXPECT_EQ(dlg.GetDlgItem(1008), &dlg.apply);
    EXPECT_EQ(ChildRect(&dlg, 1008), expected);
    EXPECT_EQ(dlg.apply.GetWindowText(), QStringLiteral("Apply"));
    EXPECT_EQ(dlg.apply.GetFont(), dlg.GetDialogFont());
    EXPECT_EQ(dlg.apply.subclassed, 1);
    const auto& children = dlg.Children();
    ASSERT_EQ(children.size(), 11u);
    EXPECT_EQ(children[10], &dlg.apply);   // the last slot, as in the template
    EXPECT_EQ(children[1], &dlg.edit);
    // A second exchange leaves the joined members alone.
    EXPECT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.GetDlgItem(1008), &dlg.apply);
    dlg.DestroyWindow();
}

TEST(Dialog, ModelessChildDialogSitsInItsParent)
{
    const char* const text = R"(
200 DIALOGEX 10, 20, 100, 40
STYLE DS_SETFONT | WS_CHILD | WS_VISIBLE
FONT 8, "Tahoma"
BEGIN
    PUSHBUTTON "Go",1,5,5,40,14
END
)";
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Parent"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
    CDialog child;
    ASSERT_TRUE(child.CreateIndirect(Template(text), &parent));
    EXPECT_EQ(child.GetParent(), &parent);
    EXPECT_TRUE(child.IsWindowVisible());
    EXPECT_EQ(ChildRect(&parent, 0), CRect(15, 33, 165, 98));   // 10,20,100,40
    child.EndDialog(IDOK);   // modeless: hidden, not destroyed
    EXPECT_TRUE(child.GetSafeHwnd());
    EXPECT_FALSE(child.IsWindowVisible());
    child.DestroyWindow();
    parent.DestroyWindow();
}

// A child dialog made in a parent that already has children opens over them:
// it is drawn over the sibling it covers and takes the click there, while
// its own controls keep their template order.
TEST(Dialog, AChildDialogOpensOverItsParentsChildren)
{
    const char* const text = R"(
201 DIALOGEX 10, 20, 100, 40
STYLE DS_SETFONT | WS_CHILD | WS_VISIBLE
FONT 8, "Tahoma"
BEGIN
    PUSHBUTTON "First",1,5,5,40,14
    PUSHBUTTON "Second",2,50,5,40,14
END
)";
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("Parent"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
    CButton under;   // a control filling the parent, made first
    ASSERT_TRUE(under.Create(QStringLiteral("Under"), BS_PUSHBUTTON | WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, 300),
                             &parent, 9));
    ASSERT_TRUE(oz::test::CWindowDriver::Prepare(&parent));
    struct CHearingDialog : CDialog
    {
        std::vector<int> commands;
        BOOL OnCommand(WPARAM wParam, LPARAM lParam) override
        {
            if (HIWORD(wParam) == BN_CLICKED)
                commands.push_back(LOWORD(wParam));
            return CDialog::OnCommand(wParam, lParam);
        }
    } child;
    ASSERT_TRUE(child.CreateIndirect(Template(text), &parent));
    oz::test::CWindowDriver::ProcessEvents(50);
    EXPECT_EQ(parent.GetWindow(GW_CHILD), &child) << "the dialog is the top child";
    EXPECT_EQ(child.GetWindow(GW_CHILD), child.GetDlgItem(1)) << "its controls in template order";
    // On screen the dialog is what shows where it lies over "Under".
    CRect place;
    child.GetWindowRect(&place);
    parent.ScreenToClient(&place);
    const QImage screen = oz::test::CWindowDriver::Capture(&parent).convertToFormat(QImage::Format_RGB32);
    const QImage own = oz::test::CWindowDriver::Capture(&child).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(screen.copy(place.left, place.top, place.Width(), place.Height()), own);
    // The dialog's "First" button, where "Under" lies beneath: the click is the dialog's.
    CRect first;
    child.GetDlgItem(1)->GetWindowRect(&first);
    parent.ScreenToClient(&first);
    oz::test::CWindowDriver::Click(&parent, first.CenterPoint());
    EXPECT_EQ(child.commands, std::vector<int>{1});
    child.DestroyWindow();
    under.DestroyWindow();
    parent.DestroyWindow();
}

TEST(Dialog, ScreenshotOfATemplateDialog)
{
    CTestDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(Template()));
    dlg.ShowWindow(SW_SHOW);
    const QImage image = CWindowDriver::Capture(&dlg);
    EXPECT_EQ(image.width(), 300);
    if (const QByteArray out = qgetenv("OZ_SCREENSHOTS"); !out.isEmpty())
        image.save(QString::fromLocal8Bit(out) + QStringLiteral("/template_dialog.png"));
    // The OK button's default frame is the window-frame colour, its face the button colour.
    EXPECT_EQ(oz::test::PixelAt(image, 128, 161), ColorRefToRgb(GetSysColor(COLOR_WINDOWFRAME)) & 0xFFFFFFu);
    dlg.DestroyWindow();
}
