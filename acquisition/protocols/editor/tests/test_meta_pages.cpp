// The multiple-image protocol's pages of the editor: one application and
// exposure mode per image (add, replace, remove, the checks after a change)
// and the post-process function with the role of each image.
#include "EditorTestEnv.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// Fixture for the multiple-image protocol. Tests build a CMetaProtocol, open the editor on it,
// drive the pages through their handlers or WM_COMMAND messages, and check the working protocol
// from Meta(). Message boxes are counted by id in env.doubles, while the protocol's own messages
// collect in recordMessages.
class MetaPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraReady = true;
        env.cabinet.cameraType = 12;
        // The handler captures this, so TearDown has to remove it before the fixture is gone.
        CMetaProtocol::SetMessageHandler([this](const QString& text, const QString&, CMetaProtocol::MessagePlace) {
            recordMessages.push_back(text);
        });
        alpha = Application(QStringLiteral("Alpha"));
        beta = Application(QStringLiteral("Beta"));
    }
    void TearDown() override
    {
        if (editor && editor->GetSafeHwnd())
            editor->DestroyWindow();
        editor.reset();
        CMetaProtocol::SetMessageHandler(nullptr);
        // A test may register a filter list that lives on its own stack. Clearing the pointer here
        // also covers a test that a failed ASSERT ended early.
        SetAppFilterList(nullptr);
    }
    // A single-image application file, registered in the application list.
    QString Application(const QString& name)
    {
        // The full path identifies the application later: images store it as their file, and the
        // tests compare it with Files().
        const QString path = QDir(env.folders.Path()).filePath(name + ".prt");
        CAcqProtocol p;
        p.SetName(name);
        EXPECT_TRUE(p.SaveToFile(path, false));
        env.home.AddUserConfigFile(path, p.GetUserName(), p.GetAvatar());
        return path;
    }
    CDlgEditProtocol& Open(const CMetaProtocol& source)
    {
        // Some tests pass a temporary protocol that ends with the calling statement, so after Open
        // they use the editor's working protocol and not the source.
        editor = std::make_unique<CDlgEditProtocol>(&source, nullptr);
        EXPECT_TRUE(editor->Create(CDlgEditProtocol::IDD, nullptr));
        editor->ShowWindow(SW_SHOW);
        return *editor;
    }
    CMetaConfig_Protocol& Images() { return editor->MetaImages(); }
    CMetaProtocol& Meta() { return editor->GetWorkingMeta(); }
    // Clicks the application table's row of that name.
    void ChooseApplication(const QString& name)
    {
        // Looks the name up in column 1, starting below the header row, and takes the first match.
        // A missing row is recorded as a failure, so a test can't go on unnoticed with the
        // application chosen before.
        CClickGrid& grid = Images().Applications();
        for (int row = 1; row < grid.GetRowCount(); ++row)
            if (grid.GetItemText(row, 1) == name) {
                Images().OnApplicationClick(row);
                return;
            }
        ADD_FAILURE() << "no row " << name.toStdString();
    }
    // The files in image order, so one comparison checks the count, the order and the duplicates.
    std::vector<QString> Files()
    {
        std::vector<QString> files;
        for (const MetaAcqConfig& image : Meta().GetImageList())
            files.push_back(image.file);
        return files;
    }
    static bool Shown(CWnd* w) { return w && (w->GetStyle() & WS_VISIBLE); }
    void Shot(const char* name)
    {
        // Screenshots are saved when the environment variable names a folder; without it this does
        // nothing.
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(editor.get(), QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
    }

    CEditorScope env;
    std::unique_ptr<CDlgEditProtocol> editor;
    std::vector<QString> recordMessages;
    QString alpha, beta;
};

} // namespace

// The list holds at most three images. OnAdd appends while there is room, and the same application
// may appear more than once. Once the list is full, OnAdd replaces the selected image.
TEST_F(MetaPages, AddingFillsRowsThenReplacesTheSelectedImageOrRefuses)
{
    Open(CMetaProtocol());
    CMetaConfig_Protocol& page = Images();
    EXPECT_TRUE(page.IsWindowVisible()) << "the first page of a ready camera";

    page.OnAdd();
    EXPECT_EQ(env.doubles.boxes->Count(664), 1) << "no application chosen yet";
    EXPECT_EQ(Meta().GetImageCount(), 0);

    ChooseApplication(QStringLiteral("Alpha"));
    page.OnAdd();
    page.OnAdd();
    ChooseApplication(QStringLiteral("Beta"));
    page.OnAdd();
    EXPECT_EQ(Files(), (std::vector<QString>{alpha, alpha, beta}));
    EXPECT_EQ(page.Images().GetItemText(3, 0), QStringLiteral("Image 3"));
    EXPECT_EQ(page.Images().GetItemText(3, 1), QStringLiteral("Beta"));
    for (int image = 1; image <= 3; ++image) {
        EXPECT_TRUE(Shown(page.ModeCombo(image))) << image;
        EXPECT_EQ(page.ModeCombo(image)->GetCurSel(), 1) << "a new image is automatic with confirmation";
    }

    // Full: the selected image takes the application and keeps its mode.
    Meta().GetImageList()[1].mode = 2;
    // The mode was set to 2 directly in the working protocol, away from the 0 of a new image, so a
    // replacement that reset the mode would show up below.
    page.OnImageClick(2);
    page.OnAdd();
    EXPECT_EQ(Files(), (std::vector<QString>{alpha, beta, beta}));
    EXPECT_EQ(Meta().GetImageList()[1].mode, 2);
    EXPECT_EQ(page.Images().GetItemText(2, 1), QStringLiteral("Beta"));
    // Box 825 is the refusal for a full list with no image selected; here image 2 is selected.
    EXPECT_EQ(env.doubles.boxes->Count(825), 0);
    Shot("meta_applications_page.png");

    // As it is seen: the unselected rows are light, and each mode box sits on
    // its row, right of the table's columns and inside the page.
    const QImage shot = oz::test::CWindowDriver::Capture(&page);
    // The capture has the page's client area as its origin, so the grid's screen rectangle is
    // converted to page coordinates before cell positions are added to it.
    CRect grid, client;
    page.Images().GetWindowRect(&grid);
    page.ScreenToClient(&grid);
    page.GetClientRect(&client);
    for (int image = 1; image <= 3; ++image) {
        CRect cell, box;
        ASSERT_TRUE(page.Images().GetCellRect(image, 1, &cell));
        // Row 2 is selected and drawn differently, so it is left out. The sample is taken 4 pixels
        // from the cell's right edge at mid-height, and its lightness must lie in the upper half
        // of 0 to 255.
        if (image != 2) {
            EXPECT_GT(shot.pixelColor(grid.left + cell.right - 4, grid.top + cell.CenterPoint().y).lightness(), 128)
                << "row " << image;
        }
        page.ModeCombo(image)->GetWindowRect(&box);
        page.ScreenToClient(&box);
        EXPECT_EQ(box.top, grid.top + cell.top) << image;
        EXPECT_GE(box.left, grid.left + cell.right) << image;
        EXPECT_LE(box.right, client.right) << image;
    }
}

// Images that come with the protocol are not selected on opening. With all three places taken, the
// addition has no target, so it shows box 825 and leaves the list alone.
TEST_F(MetaPages, AFullListWithoutASelectedImageRefusesTheAddition)
{
    CMetaProtocol source;
    for (int i = 0; i < 3; ++i)
        source.AddImage(alpha);
    Open(source);
    ChooseApplication(QStringLiteral("Beta"));
    Images().OnAdd();
    EXPECT_EQ(env.doubles.boxes->Count(825), 1);
    EXPECT_EQ(Files(), (std::vector<QString>{alpha, alpha, alpha}));
}

// Removing image n keeps the n - 1 images before it and cuts the roles to the same length.
// Removing image 2 of three leaves one image and the roles {2}; removing image 1 empties both
// lists.
TEST_F(MetaPages, RemovingTakesTheSelectedImageAndEveryLaterOne)
{
    struct SCase {
        int row;
        int left;
        std::vector<int32_t> roles;
    } const cases[] = {{2, 1, {2}}, {1, 0, {}}, {3, 2, {2, 0}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.row);
        CMetaProtocol source;
        for (int i = 0; i < 3; ++i)
            source.AddImage(alpha);
        source.SetPostProcess(2);
        source.SetPostProcessParam(0, 2);
        source.SetPostProcessParam(1, 0);
        Open(source);
        Images().OnImageClick(c.row);
        Images().OnRemove();
        EXPECT_EQ(Meta().GetImageCount(), c.left);
        EXPECT_EQ(Meta().GetPostProcessRecord().roles, c.roles);
        // The mode boxes follow the count: those up to the remaining number of images stay shown
        // and the others are hidden.
        for (int image = 1; image <= 3; ++image)
            EXPECT_EQ(Shown(Images().ModeCombo(image)), image <= c.left) << image;
        editor->DestroyWindow();
    }
}

// The combo box order differs from the stored numbers: entry 0 is mode 3, and entries 1 to 3 are
// modes 0 to 2. A mode without an entry gives -1.
TEST_F(MetaPages, ModeCombosMapEntriesToStoredModes)
{
    const int32_t modes[] = {3, 0, 1, 2};
    for (int entry = 0; entry < 4; ++entry) {
        EXPECT_EQ(CMetaConfig_Protocol::EntryToMode(entry), modes[entry]);
        EXPECT_EQ(CMetaConfig_Protocol::ModeToEntry(modes[entry]), entry);
    }
    EXPECT_EQ(CMetaConfig_Protocol::ModeToEntry(9), -1);

    CMetaProtocol source;
    source.AddImage(alpha);
    source.AddImage(beta);
    source.GetImageList()[1].mode = 9;   // an unknown mode hides its combo box
    Open(source);
    CComboBox* first = Images().ModeCombo(1);
    EXPECT_EQ(first->GetCurSel(), 1);
    EXPECT_EQ(first->GetLBText(1), QStringLiteral("Auto & confirmation"));
    EXPECT_FALSE(Shown(Images().ModeCombo(2)));
    // SetCurSel sends no notification, so the test sends CBN_SELCHANGE itself, as a user's choice
    // would. Entry 0 then has to be stored as mode 3.
    first->SetCurSel(0);
    Images().SendMessage(WM_COMMAND, MAKEWPARAM(CMetaConfig_Protocol::IDC_MODE1, CBN_SELCHANGE), 0);
    EXPECT_EQ(Meta().GetImageList()[0].mode, 3);
}

TEST_F(MetaPages, EveryChangeAsksTheRightFirstAndARefusalChangesNothing)
{
    CMetaProtocol source;
    source.AddImage(alpha);
    source.AddImage(alpha);
    Open(source);
    ChooseApplication(QStringLiteral("Beta"));
    env.home.deny = true;
    // Cleared after opening and choosing, so that the list holds just the questions asked by the
    // actions below.
    env.home.rightsAsked.clear();
    Images().OnAdd();
    Images().OnImageClick(1);
    Images().OnRemove();
    Images().ModeCombo(1)->SetCurSel(0);
    Images().SendMessage(WM_COMMAND, MAKEWPARAM(CMetaConfig_Protocol::IDC_MODE1, CBN_SELCHANGE), 0);
    editor->MetaPostProcess().OnFunctionChosen(3);
    // One question each for the addition, the removal, the mode change and the function; selecting
    // an image is no change and asks nothing.
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(Files(), (std::vector<QString>{alpha, alpha}));
    EXPECT_EQ(Meta().GetImageList()[0].mode, 0);
    EXPECT_EQ(Images().ModeCombo(1)->GetCurSel(), 1) << "the combo box shows the stored mode again";
    EXPECT_EQ(Meta().GetPostProcess(), 0);
}

// The file is deleted after its row was listed, so the row can still be clicked. The click shows
// box 273, and the earlier choice stays in force.
TEST_F(MetaPages, AnInaccessibleApplicationIsNotChosen)
{
    Open(CMetaProtocol());
    ChooseApplication(QStringLiteral("Alpha"));
    ASSERT_TRUE(QFile::remove(beta));
    ChooseApplication(QStringLiteral("Beta"));
    EXPECT_EQ(env.doubles.boxes->Count(273), 1);
    EXPECT_EQ(Images().GetSelectedFile(), alpha);
}

TEST_F(MetaPages, AMissingApplicationIsReportedAndWithFiltersDefinedRemovedWithTheLaterImages)
{
    for (bool filtersDefined : {false, true}) {
        SCOPED_TRACE(filtersDefined);
        // Created again in each round, because the round before deleted the file.
        const QString gamma = Application(QStringLiteral("Gamma"));
        CListFilter filters;
        // This flag is the one difference between the two rounds and decides whether the missing
        // image is removed.
        filters.SetIdForm(filtersDefined);
        SetAppFilterList(&filters);
        CMetaProtocol source;
        source.AddImage(alpha);
        source.AddImage(gamma);
        source.AddImage(alpha);
        Open(source);
        ASSERT_EQ(Meta().GetImageCount(), 3);
        // The file goes after opening, so the editor starts with all three images and meets the
        // gap in its check after a change.
        ASSERT_TRUE(QFile::remove(gamma));
        // Earlier messages are dropped, so the single one expected below comes from the steps that
        // follow.
        recordMessages.clear();
        ChooseApplication(QStringLiteral("Alpha"));
        // The list is full, so an image must be selected for OnAdd to replace it. Alpha replaces
        // Alpha, which leaves the files as they were but still runs the check.
        Images().OnImageClick(1);
        Images().OnAdd();
        ASSERT_EQ(recordMessages.size(), 1u);
        EXPECT_TRUE(recordMessages[0].contains(gamma));
        // Gamma is image 2, so removing it and everything after it leaves 1 image; without filters
        // all 3 stay.
        EXPECT_EQ(Meta().GetImageCount(), filtersDefined ? 1 : 3);
        editor->DestroyWindow();
        // The filter list is local to this round, so its pointer is withdrawn before the object
        // ends.
        SetAppFilterList(nullptr);
    }
}

// Walks the post-process page through a whole cycle: no function, function 2 with its roles, the
// same function again, and back to none. The role rows follow the number of images, and -1 marks
// an unassigned role.
TEST_F(MetaPages, PostProcessFunctionsAndRoles)
{
    CMetaProtocol source;
    source.AddImage(alpha);
    source.AddImage(beta);
    CDlgEditProtocol& dlg = Open(source);
    // For a multiple-image protocol the button of the live page leads to the post-process page.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgEditProtocol::IDC_PAGE_LIVE, BN_CLICKED), 0);
    CMetaConfig_PostProcess& page = dlg.MetaPostProcess();
    EXPECT_TRUE(page.IsWindowVisible());
    EXPECT_FALSE(Shown(page.RoleCombo(0))) << "no function, no rows";

    // "Paste marker" by its label: two unassigned roles, two rows without selection.
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1504, 0), 0);
    EXPECT_EQ(Meta().GetPostProcess(), 2);
    EXPECT_EQ(Meta().GetPostProcessRecord().roles, (std::vector<int32_t>{-1, -1}));
    // The command came from the label, so the radio button has to be checked by the page itself.
    auto* radio = dynamic_cast<CButton*>(page.GetDlgItem(1505));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->GetCheck(), BST_CHECKED);
    for (int k = 0; k < 2; ++k) {
        EXPECT_TRUE(Shown(page.RoleCombo(k))) << k;
        EXPECT_TRUE(Shown(page.GetDlgItem(CMetaConfig_PostProcess::IDC_LABEL1 + k))) << k;
        EXPECT_EQ(page.RoleCombo(k)->GetCount(), 3);
        EXPECT_EQ(page.RoleCombo(k)->GetCurSel(), -1);
    }
    // The protocol has two images, so the third role row stays hidden although a function is
    // chosen.
    EXPECT_FALSE(Shown(page.RoleCombo(2)));

    // "Signal" for image 1, then for image 2: image 1 loses it.
    for (int k = 0; k < 2; ++k) {
        // A role belongs to one image at a time. The first round gives the roles {2, -1}, and the
        // second moves the role to give {-1, 2}, which must also clear the first combo box.
        page.RoleCombo(k)->SetCurSel(2);
        page.SendMessage(WM_COMMAND, MAKEWPARAM(CMetaConfig_PostProcess::IDC_ROLE1 + k, CBN_SELCHANGE), 0);
    }
    EXPECT_EQ(Meta().GetPostProcessRecord().roles, (std::vector<int32_t>{-1, 2}));
    EXPECT_EQ(page.RoleCombo(0)->GetCurSel(), -1);
    EXPECT_EQ(page.RoleCombo(1)->GetCurSel(), 2);
    Shot("meta_post_process_page.png");

    // The current function again changes nothing; "None" drops the rows.
    page.OnFunctionChosen(2);
    // Treating the repeated choice as a new one would set the roles back to {-1, -1}.
    EXPECT_EQ(Meta().GetPostProcessRecord().roles, (std::vector<int32_t>{-1, 2}));
    page.SendMessage(WM_COMMAND, MAKEWPARAM(1500, BN_CLICKED), 0);
    EXPECT_EQ(Meta().GetPostProcess(), 0);
    EXPECT_FALSE(Shown(page.RoleCombo(0)));
}
