// The store window over a store folder of hand-made definitions: pages of
// five tiles, the selected definition, hidden actions for unmet
// requirements, and taking an application into use.
#include "StoreTestEnv.h"

#include "acquisition/app/Util.h"
#include "acquisition/protocols/editor/tests/EditorTestEnv.h"
#include "acquisition/protocols/store/DlgPlexaStudio.h"
#include "platform/testing/WindowDriver.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;

namespace {

// Lays out two categories. The first gets the asked number of gels, one definition with light
// requirement 1 and one cut to 200 bytes, so 5 gels give six readable definitions and one skipped
// file. Names sort as text, so with ten or more gels "Gel 10" would come before "Gel 2" and shift
// the pages.
QString MakeStore(const QString& root, int gels)
{
    const QString store = root + "/PlexaStudio";
    QDir(store).mkpath("01Gels");
    QDir(store).mkpath("02Chemiluminescence");
    for (int i = 0; i < gels; ++i) {
        SDefinitionFixture f;
        // Held in a local because the fixture is given a pointer into it, which must stay valid
        // until DefinitionBytes has run.
        const QByteArray name = QStringLiteral("Gel %1").arg(i + 1).toLatin1();
        f.name = name.constData();
        f.protocolName = "Gel stain";
        WriteBytes(store + QStringLiteral("/01Gels/g%1.PXD").arg(i), DefinitionBytes(f));
    }
    SDefinitionFixture uv;
    uv.name = "Needs UV";
    uv.light = 1;
    WriteBytes(store + "/01Gels/uv.pxd", DefinitionBytes(uv));
    WriteBytes(store + "/01Gels/broken.PXD", DefinitionBytes({}).left(200));
    SDefinitionFixture chemi;
    chemi.name = "Blot";
    WriteBytes(store + "/02Chemiluminescence/b.PXD", DefinitionBytes(chemi));
    return store;
}

// Keeps the window open for the length of a test. The folder is set before Create, so it is known
// when the window is built, and the destructor destroys the window while the dialog object still
// exists.
struct StoreWindow
{
    explicit StoreWindow(const QString& store)
    {
        dlg.SetFolder(store);
        EXPECT_TRUE(dlg.Create(CDlgPlexaStudio::IDD, nullptr));
        dlg.ShowWindow(SW_SHOW);
    }
    ~StoreWindow() { dlg.DestroyWindow(); }
    // A control that does not exist counts as not visible. IsWindowVisible also needs the parent
    // to be shown, which is why the constructor calls ShowWindow.
    bool Visible(int id) { return dlg.GetDlgItem(id) && dlg.GetDlgItem(id)->IsWindowVisible(); }
    CDlgPlexaStudio dlg;
};

} // namespace

TEST(StoreWindow, PagesOfFiveTilesAndTheSelection)
{
    CEditorScope scope;
    const QString store = MakeStore(scope.folders.Path(), 5);
    // Declared after scope, so the window is destroyed before the folders, cabinet and home that
    // scope holds.
    StoreWindow w(store);
    CDlgPlexaStudio& dlg = w.dlg;
    EXPECT_EQ(dlg.GetCategoryFolders(), (QStringList{"01Gels", "02Chemiluminescence"}));
    // Five gels and the UV one; the damaged file is left out with a note.
    ASSERT_EQ(dlg.GetDefinitions().GetCount(), 6);
    EXPECT_EQ(dlg.GetSkippedNotes().size(), 1);
    EXPECT_EQ(dlg.GetSelectedIndex(), 0);
    ASSERT_NE(dlg.GetSelectedDefinition(), nullptr);
    EXPECT_EQ(dlg.GetSelectedDefinition()->GetName(), "Gel 1");
    // Six definitions on pages of five leave one for a second page, so from the first page only
    // the way forward is offered.
    EXPECT_TRUE(w.Visible(CDlgPlexaStudio::IDC_NEXT));
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_PREVIOUS));
    EXPECT_TRUE(w.Visible(CDlgPlexaStudio::IDC_LOAD));
    EXPECT_TRUE(w.Visible(CDlgPlexaStudio::IDC_INFORMATION));
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(&dlg, QString::fromLocal8Bit(out) + QStringLiteral("/store_window.png"));

    dlg.OnNextPage();
    EXPECT_EQ(dlg.GetFirstShown(), 5);
    // Tile numbers count within the page: tile 0 now stands for definition 0 + 5, the sixth in the
    // list. The other four have nothing to show and are hidden.
    EXPECT_EQ(dlg.Tile(0).GetName(), "Needs UV");
    for (int i = 1; i < 5; ++i)
        EXPECT_FALSE(dlg.Tile(i).IsWindowVisible()) << i;
    EXPECT_TRUE(w.Visible(CDlgPlexaStudio::IDC_PREVIOUS));
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_NEXT));
    dlg.OnTile(0);
    EXPECT_EQ(dlg.GetSelectedDefinition()->GetName(), "Needs UV");
    // No UV transilluminator here: no actions, and a forced click tells why.
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_LOAD));
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_AUTO_EXPOSURE));
    // Calls the handler directly, past the hidden button, so it has to test the requirements
    // itself.
    dlg.OnLoadApplication();
    ASSERT_FALSE(scope.doubles.boxes->shown.empty());
    EXPECT_EQ(scope.doubles.boxes->shown.back().text, "No UV transilluminator detected on the system");

    dlg.OnPreviousPage();
    EXPECT_EQ(dlg.GetFirstShown(), 0);
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_PREVIOUS));
    EXPECT_EQ(dlg.Tile(4).GetName(), "Gel 5");

    // Chemiluminescence needs a camera of type 12.
    dlg.OnCategory(1);
    // Lets pending events run before the selection of the new category is read.
    CWindowDriver::ProcessEvents();
    ASSERT_NE(dlg.GetSelectedDefinition(), nullptr);
    EXPECT_EQ(dlg.GetSelectedDefinition()->GetName(), "Blot");
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_LOAD));
    scope.cabinet.cameraType = 12;
    // The buttons do not follow the camera type by themselves; they are worked out again here,
    // with the same definition still selected.
    dlg.UpdateButtons();
    EXPECT_TRUE(w.Visible(CDlgPlexaStudio::IDC_LOAD));
}

TEST(StoreWindow, TakingAnApplicationWritesItReadOnlyAndRegistersIt)
{
    CEditorScope scope;
    const QString store = MakeStore(scope.folders.Path(), 1);
    StoreWindow w(store);
    // The file is named after the protocol inside the definition, "Gel stain", not after the
    // definition's own name "Gel 1".
    const QString path = oz::store::ProtocolFilePath("Gel stain");
    // The second round starts with the read-only file the first one left, and taking the
    // application again must cope with it.
    for (int round = 0; round < 2; ++round) {
        w.dlg.OnLoadApplication();
        ASSERT_TRUE(QFileInfo::exists(path)) << round;
        EXPECT_FALSE(QFileInfo(path).permission(QFile::WriteOwner)) << round;
    }
    CAcqProtocol written;
    written.LoadFromFile(path);
    EXPECT_EQ(written.GetName(), "Gel stain");
    EXPECT_EQ(written.GetAcquisitionMode(), 2);
    const CUserConfigDef* current = scope.home.m_userConfigs.GetAt(scope.home.m_nCurrentConfig);
    // Taking an application also makes it the current user configuration, which refers to the file
    // by its full path.
    EXPECT_EQ(current->m_file, path);
    EXPECT_FALSE(w.dlg.IsAutoExposureRequested());
    // Lifts the write protection again before the test folders are taken down.
    CUtil::SetReadOnly(path, false);
}

TEST(StoreWindow, TheInformationTipFollowsTheSelectedDefinition)
{
    CEditorScope scope;
    const QString store = scope.folders.Path() + "/PlexaStudio";
    QDir(store).mkpath("01Gels");
    SDefinitionFixture told;
    told.name = "With notes";
    told.information = "Stain for 30 minutes, then rinse twice.";
    WriteBytes(store + "/01Gels/a.PXD", DefinitionBytes(told));
    SDefinitionFixture silent;
    silent.name = "Without notes";
    // An empty text counts as no information, so this definition gets neither button nor tip.
    silent.information = "";
    WriteBytes(store + "/01Gels/b.PXD", DefinitionBytes(silent));
    StoreWindow w(store);
    CDlgPlexaStudio& dlg = w.dlg;
    CWnd& window = dlg;   // where the message loop hands the messages first
    ASSERT_EQ(dlg.GetSelectedDefinition()->GetName(), "With notes");
    CInfoTooltip* tip = dlg.GetInformationTip();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->GetTitle(), "With notes");
    EXPECT_EQ(tip->GetBody(), "Stain for 30 minutes, then rinse twice.");
    // The tip is prepared along with the selection but stays hidden until it is asked for.
    EXPECT_FALSE(tip->IsTipShown());

    // The button shows it below itself; a press elsewhere hides it; a move
    // over the button shows it again.
    dlg.OnViewInformation();
    ASSERT_TRUE(tip->IsTipShown());
    CRect button, shown;
    dlg.GetDlgItem(CDlgPlexaStudio::IDC_INFORMATION)->GetWindowRect(&button);
    tip->GetWindowRect(&shown);
    EXPECT_EQ(shown.left, button.left);
    EXPECT_GT(shown.top, button.bottom);
    EXPECT_GT(shown.Height(), 30) << "title and body";
    EXPECT_TRUE(scope.doubles.boxes->shown.empty()) << "no message box";
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(tip, QString::fromLocal8Bit(out) + QStringLiteral("/store_information_tip.png"));
    MSG press{};
    press.hwnd = dlg.GetSafeHwnd();
    press.message = WM_LBUTTONDOWN;
    // False lets the press go on to its window: hiding the tip must not swallow the click.
    EXPECT_FALSE(window.PreTranslateMessage(&press));
    EXPECT_FALSE(tip->IsTipShown());
    MSG over{};
    // The move has to carry the button's own handle, since it is being over the button that brings
    // the tip back.
    over.hwnd = dlg.GetDlgItem(CDlgPlexaStudio::IDC_INFORMATION)->GetSafeHwnd();
    over.message = WM_MOUSEMOVE;
    window.PreTranslateMessage(&over);
    EXPECT_TRUE(tip->IsTipShown());
    MSG escape{};
    escape.hwnd = dlg.GetSafeHwnd();
    escape.message = WM_KEYDOWN;
    escape.wParam = VK_ESCAPE;
    // True means the key is used up here, so the dialog's usual handling of Escape, which would
    // close it, does not see it.
    EXPECT_TRUE(window.PreTranslateMessage(&escape)) << "Escape closes the tip, not the window";
    EXPECT_FALSE(tip->IsTipShown());

    // A definition without information: no button, no tip.
    dlg.OnTile(1);
    // "With notes" sorts before "Without notes" because the blank comes before the letter o, hence
    // tile 1.
    EXPECT_EQ(dlg.GetSelectedDefinition()->GetName(), "Without notes");
    EXPECT_FALSE(w.Visible(CDlgPlexaStudio::IDC_INFORMATION));
    // There is no tip object at all for such a definition, so callers must check for null.
    EXPECT_EQ(dlg.GetInformationTip(), nullptr);
}
