// The application list pop-up: the rows and their visible indexes on a
// cabinet that hides some entries, choosing, OK and Cancel, Edit, New and
// Delete with the right checked at each action, and the mode buttons.
#include "ApplicationTestEnv.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/DlgListProtocol.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"

#include <QFile>

namespace {

using oz::test::CWindowDriver;
using oz::test::WindowRecorder;

// Drives the list window through its public handlers against a real application home, with
// protocol files on disk and scripted message boxes. SetUp registers four applications and creates
// the window that receives the list's messages; a test then sets up the home, calls Open, and acts
// by grid row. Grid row 0 is the header, so row n stands for visible index n - 1. The home must be
// prepared before Open where a test depends on the state the list starts from.
class ApplicationList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.cabinet.cameraType = 12;
        // The button for multiple images is shown only with lighting control on a type-12 cabinet,
        // so both are set before the list opens.
        env.cabinet.lightingControl = true;
        // "Conversion screen" is not offered on a type-12 cabinet: it gets no row.
        env.AddApplications({QStringLiteral("Gel red"), QStringLiteral("Conversion screen"),
                             QStringLiteral("Blot green"), QStringLiteral("Colony")});
        ASSERT_TRUE(notify.CreateEx(0, QString(), QStringLiteral("panel"), WS_OVERLAPPED, CRect(0, 0, 300, 200),
                                    nullptr, 0));
    }
    // The list goes before the window it notifies. The editor runner is taken back because its
    // lambda holds a pointer to this fixture, which ends with the test.
    void TearDown() override
    {
        if (list && list->GetSafeHwnd())
            list->DestroyWindow();
        list.reset();
        notify.DestroyWindow();
        oz::protocols::SetEditorRunner(nullptr);
    }
    CDlgListProtocol& Open()
    {
        list = std::make_unique<CDlgListProtocol>();
        EXPECT_TRUE(list->CreatePopup(&notify, 40, 60));
        return *list;
    }
    // Pending events are run first, so that a message which was posted rather than sent is counted
    // too.
    int Selects()
    {
        CWindowDriver::ProcessEvents();
        return notify.Count(CDlgListProtocol::WM_SELECT_APPLICATION);
    }
    // Editor runs: each run is counted and answered with `editorAnswer`.
    void ScriptEditor()
    {
        oz::protocols::SetEditorRunner([this](CDlgEditProtocol& editor) {
            ++editorRuns;
            // The callback plays the user inside the editor and runs before the answer is
            // returned, so the list finds its changes when the run ends.
            if (onEditor)
                onEditor(editor);
            return editorAnswer;
        });
    }

    CApplicationScope env;
    WindowRecorder notify;
    std::unique_ptr<CDlgListProtocol> list;
    int editorRuns = 0;
    intptr_t editorAnswer = IDCANCEL;
    std::function<void(CDlgEditProtocol&)> onEditor;
};

} // namespace

TEST_F(ApplicationList, RowsCountOnlyTheEntriesOfThisCabinet)
{
    env.home.m_nCurrentConfig = 1;   // "Blot green": the hidden entry is not counted
    CDlgListProtocol& dlg = Open();
    CGridCtrl& grid = dlg.Grid();
    ASSERT_EQ(grid.GetRowCount(), 4);   // the header and three applications
    // The third column holds the visible index. "Blot green" is third in the stored list but gets
    // 1, because the hidden entry in front of it takes no number. The column has width 0, checked
    // below, so the user does not see it.
    const QString expected[][3] = {{"Gel red", "Lab", "0"}, {"Blot green", "Lab", "1"}, {"Colony", "Lab", "2"}};
    for (int row = 1; row < 4; ++row)
        for (int col = 1; col < 4; ++col)
            EXPECT_EQ(grid.GetItemText(row, col), expected[row - 1][col - 1]) << row << "," << col;
    EXPECT_EQ(grid.GetItemText(0, 1), QStringLiteral("Application"));
    EXPECT_EQ(grid.GetColumnWidth(3), 0);
    EXPECT_EQ(grid.GetColumnWidth(1), 179) << "a short list gets the wide name column";
    EXPECT_EQ(dlg.GetSelection(), 1);
    EXPECT_TRUE(grid.IsCellSelected(2, 1));
    EXPECT_EQ(dlg.GetPreview().GetName(), QStringLiteral("Blot green"));
    EXPECT_TRUE(dlg.GetDlgItem(CDlgListProtocol::IDC_MULTIPLE)->GetStyle() & WS_VISIBLE);

    // The picture is written only when the environment names a folder for it; an ordinary run
    // leaves no file behind.
    if (const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR")); !captures.isEmpty())
        CWindowDriver::SaveCapture(&dlg, captures + QStringLiteral("/application-list.png"));
}

TEST_F(ApplicationList, ChoosingARowThenClickingItAgainConfirms)
{
    CDlgListProtocol& dlg = Open();
    // Row 3 is visible index 2. The first click on it only changes the selection and the preview;
    // the owner hears nothing yet.
    dlg.OnGridClick(3);
    EXPECT_EQ(dlg.GetSelection(), 2);
    EXPECT_EQ(dlg.GetPreview().GetName(), QStringLiteral("Colony"));
    EXPECT_EQ(Selects(), 0);
    // Set by hand so that the confirming click has something to clear: choosing a single-image
    // application ends the use of the multiple-image one.
    env.home.m_bMetaConfigUsed = true;
    dlg.OnGridClick(3);   // the selected row acts as OK
    EXPECT_EQ(Selects(), 1);
    EXPECT_FALSE(env.home.m_bMetaConfigUsed);
    EXPECT_EQ(env.home.m_nCurrentConfig, 0) << "the panel makes the choice current, not the list";

    // A click on the header only reselects.
    dlg.OnGridClick(0);
    // Row 3 is still the selected one, so the header click has put the highlight back on it.
    EXPECT_TRUE(dlg.Grid().IsCellSelected(3, 1));
}

TEST_F(ApplicationList, AFileThatIsGoneCannotBeChosen)
{
    CDlgListProtocol& dlg = Open();
    // The file goes after the list was built, so its row is still there to click. Visible index 1
    // is row 2; the refusal shows text 273 and puts the highlight back on row 1.
    QFile::remove(env.home.m_userConfigs.GetConfigFile(1));
    dlg.OnGridClick(2);
    EXPECT_EQ(dlg.GetSelection(), 0);
    ASSERT_EQ(env.doubles.boxes->shown.size(), 1u);
    EXPECT_EQ(env.doubles.boxes->shown[0].textId, 273u);
    EXPECT_TRUE(dlg.Grid().IsCellSelected(1, 1));
}

TEST_F(ApplicationList, CancelGoesBackToTheApplicationInUse)
{
    env.home.m_nCurrentConfig = 1;
    CDlgListProtocol& dlg = Open();
    // This moves the selection to index 2, so the 1 expected after Cancel can only come from the
    // application in use.
    dlg.OnGridClick(3);
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgListProtocol::IDC_CANCEL_LIST, BN_CLICKED), 0);
    EXPECT_EQ(dlg.GetSelection(), 1);
    // Cancel notifies the owner as well, once, so a panel that follows the list learns of the
    // return.
    EXPECT_EQ(Selects(), 1);
}

TEST(ApplicationListDelete, DeletingKeepsTheApplicationInUse)
{
    struct Case
    {
        int current, deleted;
        int expectedCurrent;
    } const cases[] = {
        {2, 2, 1},   // the entry in use: one back
        {2, 0, 1},   // an entry in front of it: the same application, one place up
        {0, 2, 0},   // an entry behind it: nothing moves
        {0, 0, 0},   // the first in use stays first
    };
    // Each case gets a new home and new files, since a deletion changes both. All three names are
    // offered on this cabinet, so visible and stored positions agree here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        CApplicationScope scope;
        scope.cabinet.cameraType = 12;
        scope.AddApplications({QStringLiteral("Gel red"), QStringLiteral("Blot green"), QStringLiteral("Colony")});
        scope.home.m_nCurrentConfig = c.current;
        // The name and the file path are read before the deletion, because the indexes behind the
        // deleted entry shift. With 2 in use and 0 deleted, "Colony" must be found at index 1
        // afterwards.
        const QString inUse = scope.NameAt(c.current);
        const QString file = scope.home.m_userConfigs.GetConfigFile(c.deleted);
        WindowRecorder notify;
        ASSERT_TRUE(notify.CreateEx(0, QString(), QStringLiteral("panel"), WS_OVERLAPPED, CRect(0, 0, 300, 200),
                                    nullptr, 0));
        CDlgListProtocol dlg;
        ASSERT_TRUE(dlg.CreatePopup(&notify, 0, 0));
        dlg.OnGridClick(c.deleted + 1);
        // Message 592 gets an explicit Yes, since the scope answers the other boxes with OK.
        scope.doubles.boxes->Answer(592, IDYES);
        dlg.OnDelete();
        EXPECT_FALSE(QFile::exists(file));
        EXPECT_EQ(scope.home.m_nCurrentConfig, c.expectedCurrent);
        // When the entry in use is itself deleted its name cannot stay, so only the index is
        // checked for that case.
        if (c.deleted != c.current) {
            EXPECT_EQ(scope.NameAt(scope.home.m_nCurrentConfig), inUse);
        }
        // The header and the two applications that are left.
        EXPECT_EQ(dlg.Grid().GetRowCount(), 3);
        dlg.DestroyWindow();
        notify.DestroyWindow();
    }
}

TEST_F(ApplicationList, EveryChangeAsksTheRightFirst)
{
    CDlgListProtocol& dlg = Open();
    ScriptEditor();
    env.home.deny = true;
    // Asks made while the list was opening are dropped, so the count below covers the five actions
    // alone.
    env.home.rightsAsked.clear();
    const QString file = env.home.m_userConfigs.GetConfigFile(1);
    // The answer is ready although it should not be needed: if the file survives, it is the right
    // that stopped the deletion and not the reply.
    env.doubles.boxes->Answer(592, IDYES);
    dlg.OnGridClick(2);
    dlg.OnOK();
    dlg.OnEdit();
    dlg.OnNew();
    dlg.OnDelete();
    // One ask for right 0 from each of the click, OK, Edit, New and Delete, in that order.
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0, 0, 0, 0, 0}));
    EXPECT_EQ(dlg.GetSelection(), 0);
    EXPECT_EQ(editorRuns, 0);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(Selects(), 0);
    // No box at all means that the right is tested before the delete question is put.
    EXPECT_TRUE(env.doubles.boxes->shown.empty());
}

TEST_F(ApplicationList, NewFindsTheSavedEntryByNameOrReturns)
{
    env.home.m_nCurrentConfig = 1;
    CDlgListProtocol& dlg = Open();
    ScriptEditor();
    // The editor saves a new application "Fresh" (it registers the file itself).
    onEditor = [this](CDlgEditProtocol& editor) {
        // While New runs no application is current; the list restores index 1 once the editor has
        // closed, as checked below.
        EXPECT_EQ(env.home.m_nCurrentConfig, -1);
        editor.GetWorkingProtocol().SetName(QStringLiteral("Fresh"));
        const QString path = env.folders.Path() + QStringLiteral("/Fresh.prt");
        ASSERT_TRUE(editor.GetWorkingProtocol().SaveToFile(path, false));
        env.home.AddUserConfigFile(path, QStringLiteral("Me"), 2);
    };
    editorAnswer = IDOK;
    dlg.OnNew();
    EXPECT_EQ(editorRuns, 1);
    // The selection is a visible index, so its grid row is one higher. Reading the name through it
    // avoids assuming where the new entry was placed.
    EXPECT_EQ(dlg.Grid().GetItemText(dlg.GetSelection() + 1, 1), QStringLiteral("Fresh"));
    EXPECT_EQ(dlg.GetPreview().GetName(), QStringLiteral("Fresh"));
    EXPECT_EQ(env.home.m_nCurrentConfig, 1) << "the application in use stays";

    // Cancelled: the previous selection returns.
    onEditor = nullptr;
    editorAnswer = IDCANCEL;
    dlg.OnGridClick(2);
    dlg.OnNew();
    EXPECT_EQ(dlg.GetSelection(), 1);
}

TEST_F(ApplicationList, EditOpensTheEditorOnTheSelectedEntry)
{
    CDlgListProtocol& dlg = Open();
    ScriptEditor();
    QString edited;
    onEditor = [&edited](CDlgEditProtocol& editor) { edited = editor.GetWorkingProtocol().GetName(); };
    dlg.OnGridClick(2);
    dlg.OnEdit();
    EXPECT_EQ(edited, QStringLiteral("Blot green"));
    EXPECT_EQ(dlg.GetSelection(), 1);
    // Index 0 was in use before, so editing an entry also makes it current, whereas New leaves the
    // application in use alone.
    EXPECT_EQ(env.home.m_nCurrentConfig, 1);
}

TEST_F(ApplicationList, MultipleImagesOnlyOnATypeTwelveCabinetWithLightingControl)
{
    env.cabinet.lightingControl = false;
    // The home says that multiple images were last in use, but a cabinet without lighting control
    // still opens the list in single mode.
    env.home.m_bMetaConfigUsed = true;
    CDlgListProtocol& dlg = Open();
    EXPECT_TRUE(dlg.IsSingleMode());
    EXPECT_FALSE(dlg.GetDlgItem(CDlgListProtocol::IDC_MULTIPLE)->GetStyle() & WS_VISIBLE);
    EXPECT_EQ(dlg.Grid().GetRowCount(), 4);
}

TEST_F(ApplicationList, SwitchingModesRebuildsOnlyOnAChange)
{
    CDlgListProtocol& dlg = Open();
    // The marker exists only in the grid. It survives as long as the rows are not rebuilt, and a
    // rebuild from the home's list replaces it with "Gel red".
    dlg.Grid().SetItemText(1, 1, QStringLiteral("marker"));
    dlg.OnSingleImage();
    EXPECT_EQ(dlg.Grid().GetItemText(1, 1), QStringLiteral("marker"));
    dlg.OnMultipleImages();
    EXPECT_FALSE(dlg.IsSingleMode());
    EXPECT_EQ(dlg.Grid().GetRowCount(), 2);   // the multiple-image placeholder
    dlg.OnSingleImage();
    EXPECT_EQ(dlg.Grid().GetItemText(1, 1), QStringLiteral("Gel red"));
}
