// The protocol editor window: which pages and controls each cabinet shows,
// saving (to the current file, Save as, read-only targets, a full disk),
// loading, cancelling, and the rights test before every change.
#include "EditorTestEnv.h"
#include "acquisition/protocols/editor/DlgEditProtocol.h"
#include "acquisition/protocols/editor/ProtocolEditing.h"
#include "platform/testing/FullDisk.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// One row of the cabinet table. cameraType 12 and 13 are the two values the visibility checks
// branch on, and type 1 stands for a camera that is neither.
struct SCabinetProfile
{
    const char* name;
    bool cameraReady;
    int cameraType;
    bool controller;
    bool lightBoard;
    int lightBoardType;
    int slots;
};

// Must run before Open, because the window is created against the cabinet as it is then. The
// single controller flag drives three cabinet settings (controller, lighting control and optics),
// so no row can vary them apart.
void ApplyProfile(CTestCabinet& cab, const SCabinetProfile& p)
{
    cab.cameraReady = p.cameraReady;
    cab.cameraType = p.cameraType;
    cab.controller = p.controller;
    cab.lightingControl = p.controller;
    cab.lightBoard = p.lightBoard;
    cab.lightBoardType = p.lightBoardType;
    cab.slotCount = p.slots;
    cab.opticsReady = p.controller;
}

// Looks at the control's own style bit, not at IsWindowVisible, which also needs the parent to be
// shown. A control on a page that is not in front can therefore still count as visible. A missing
// control gives false, the same answer as a hidden one.
bool Visible(CWnd& parent, int id)
{
    CWnd* w = parent.GetDlgItem(id);
    return w && (w->GetStyle() & WS_VISIBLE);
}

class EditorWindow : public ::testing::Test
{
protected:
    // The window is destroyed while its C++ object is still whole. The handle test covers tests
    // that have already destroyed the window themselves or never opened one.
    void TearDown() override
    {
        if (editor && editor->GetSafeHwnd())
            editor->DestroyWindow();
        editor.reset();
    }
    // Creates the dialog modeless, so a test can go on driving it without a modal loop. The
    // returned reference is valid until the next Open or TearDown, since both replace or drop the
    // object behind it.
    CDlgEditProtocol& Open(const CAcqProtocol* source)
    {
        editor = std::make_unique<CDlgEditProtocol>(source, nullptr);
        EXPECT_TRUE(editor->Create(CDlgEditProtocol::IDD, nullptr));
        editor->ShowWindow(SW_SHOW);
        return *editor;
    }
    // SendMessage returns after the handler has run, so a test can check the outcome on the next
    // line. The same path serves page buttons, IDOK and IDCANCEL.
    void Click(CWnd& wnd, int id) { wnd.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // A protocol file registered as the current list entry.
    QString RegisterCurrent(const QString& name)
    {
        const QString path = QDir(env.folders.Path()).filePath(name + ".prt");
        CAcqProtocol p;
        p.SetName(name);
        EXPECT_TRUE(p.SaveToFile(path, false));
        env.home.AddUserConfigFile(path, p.GetUserName(), p.GetAvatar());
        // Adding the file is expected to select it as well. Tests that press OK rely on this to
        // have a current file to write to.
        EXPECT_GE(env.home.m_nCurrentConfig, 0);
        return path;
    }
    // A file that cannot be opened gives an empty array, so two failed reads would compare equal.
    // The before and after checks therefore need a file that RegisterCurrent or a save has really
    // written.
    static QByteArray FileBytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Declared before the editor so that it is destroyed after it: members go in reverse order,
    // and the window must not outlive its environment.
    CEditorScope env;
    std::unique_ptr<CDlgEditProtocol> editor;
};

} // namespace

TEST_F(EditorWindow, PagesAndControlsFollowTheCabinet)
{
    // The first two rows take away the camera and then the controller. The board rows vary board
    // type and slot count with camera type 12, and the last two change the camera type with board
    // and slots fixed.
    const SCabinetProfile profiles[] = {
        {"no-camera", false, 12, false, false, 255, 0}, {"no-controller", true, 12, false, false, 255, 0},
        {"board-0-slots-1", true, 12, true, true, 0, 1}, {"board-1-slots-4", true, 12, true, true, 1, 4},
        {"board-2-slots-6", true, 12, true, true, 2, 6}, {"type-1", true, 1, true, true, 1, 6},
        {"type-13", true, 13, true, true, 1, 6},
    };
    // With the variable unset this is empty and the captures at the end of the loop are skipped,
    // so an ordinary run writes no pictures.
    const QString captures = QString::fromLocal8Bit(qgetenv("OZ_CAPTURE_DIR"));
    for (const SCabinetProfile& profile : profiles) {
        SCOPED_TRACE(profile.name);
        ApplyProfile(env.cabinet, profile);
        CAcqProtocol protocol;
        protocol.SetAcquisitionKind(0);
        CDlgEditProtocol& dlg = Open(&protocol);

        // With a camera only the simplified page's button shows until it asks for the others.
        const bool ready = profile.cameraReady;
        EXPECT_EQ(Visible(dlg, CDlgEditProtocol::IDC_PAGE_SIMPLIFIED), ready);
        EXPECT_EQ(Visible(dlg, CDlgEditProtocol::IDC_PAGE_DISPLAY), !ready);
        EXPECT_EQ(Visible(dlg, CDlgEditProtocol::IDC_PAGE_PRINT), !ready);
        EXPECT_EQ(Visible(dlg, CDlgEditProtocol::IDC_PAGE_GENERAL), !ready);
        EXPECT_EQ(Visible(dlg, CDlgEditProtocol::IDC_PAGE_PROCESS), !ready);
        EXPECT_FALSE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_EXPOSURE));
        EXPECT_EQ(dlg.GetCurrentPage(), ready ? 0 : 3);
        if (ready) {
            // The exposure and live page buttons stay hidden until this call, even with a camera.
            dlg.ShowAdvancedExposure(true);
            EXPECT_TRUE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_EXPOSURE));
            EXPECT_TRUE(Visible(dlg, CDlgEditProtocol::IDC_PAGE_LIVE));
        }

        // A light board alone is not enough: the row with one slot keeps the filter row hidden,
        // while those with four and six slots show it.
        const bool filterRow = profile.lightBoard && profile.slots >= 4;
        EXPECT_EQ(Visible(dlg.Exposure(), 1148), filterRow);
        EXPECT_EQ(Visible(dlg.Exposure(), 1146), profile.lightBoard);
        // 1149 and 1151 exclude each other: type 13 shows the second and other types the first.
        // The caption of 1118 below follows the same split.
        EXPECT_EQ(Visible(dlg.Exposure(), 1149), profile.cameraType != 13);
        EXPECT_EQ(Visible(dlg.Exposure(), 1151), profile.cameraType == 13);
        EXPECT_EQ(Visible(dlg.Exposure(), 1140), profile.cameraType == 12);
        EXPECT_FALSE(Visible(dlg.Exposure(), 1108));
        EXPECT_FALSE(Visible(dlg.Exposure(), 1109));
        EXPECT_EQ(dlg.Exposure().GetDlgItem(1118)->GetWindowText(),
                  profile.cameraType == 13 ? QStringLiteral("Brightness") : QStringLiteral("Aperture"));
        EXPECT_EQ(Visible(dlg.Simplified(), 1148), filterRow);
        EXPECT_EQ(Visible(dlg.Simplified(), 1146), profile.lightBoard);
        EXPECT_EQ(Visible(dlg.Simplified(), 1151), profile.cameraType == 13);
        // Hidden here even for camera type 12, which does show 1140 on the exposure page.
        EXPECT_FALSE(Visible(dlg.Simplified(), 1140));
        // The live page asks for three slots and ignores the light board, unlike the two pages
        // above.
        EXPECT_EQ(Visible(dlg.Live(), 1148), profile.slots >= 3);
        EXPECT_FALSE(Visible(dlg.Live(), 1198));
        // Needs both camera type 12 and no controller, which holds for the first two rows alone.
        EXPECT_EQ(Visible(dlg.Display(), 1178), profile.cameraType == 12 && !profile.controller);
        EXPECT_EQ(Visible(dlg.General(), 1214), ready);

        if (!captures.isEmpty()) {
            for (int page = 0; page < 7; ++page) {
                dlg.ShowPage(page);
                oz::test::CWindowDriver::SaveCapture(
                    &dlg, QStringLiteral("%1/editor-%2-page%3.png").arg(captures, QString::fromLatin1(profile.name)).arg(page));
            }
        }
        // The next pass replaces the dialog object, so its window has to be gone by then.
        dlg.DestroyWindow();
    }
}

TEST_F(EditorWindow, SaveWritesTheCurrentEntryAfterTheRightsTestAndHandsTheProtocolOver)
{
    env.cabinet.cameraReady = true;
    const QString path = RegisterCurrent(QStringLiteral("Gels"));
    CAcqProtocol source;
    source.SetName(QStringLiteral("Gels"));
    CDlgEditProtocol& dlg = Open(&source);

    // Unchanged and not the default configuration: closes without writing or asking.
    const QByteArray before = FileBytes(path);
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_TRUE(env.home.rightsAsked.empty());
    EXPECT_EQ(FileBytes(path), before);

    // OK hid the window without destroying it, so the same editor can be shown again for the
    // second half.
    dlg.ShowWindow(SW_SHOW);
    // Changing the working copy directly makes it differ from the reference copy, and that
    // difference is what turns the next OK into a real save.
    dlg.GetWorkingProtocol().SetGamma(2.5);
    Click(dlg, IDOK);
    // The first OK asked for nothing, so this one entry belongs to the second.
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0}));
    EXPECT_FALSE(dlg.IsWindowVisible());
    CAcqProtocol written;
    ASSERT_TRUE(written.LoadFromFile(path));
    EXPECT_DOUBLE_EQ(written.GetGamma(), 2.5);
    EXPECT_DOUBLE_EQ(env.home.m_pProtocol->GetGamma(), 2.5);
    // After a save the two copies match again, the same state in which the first OK closed without
    // writing.
    EXPECT_TRUE(dlg.GetReferenceProtocol().IsEqual(dlg.GetWorkingProtocol()));
}

TEST_F(EditorWindow, ARefusedOrFailedSaveKeepsTheWindowOpenAndTheCurrentProtocol)
{
    env.cabinet.cameraReady = true;
    const QString path = RegisterCurrent(QStringLiteral("Blots"));
    env.home.m_pProtocol->SetName(QStringLiteral("Blots"));
    // Both the protocol in memory and the file are recorded before the edit. Each failure below is
    // compared with these two, as a save that half succeeds could change one and not the other.
    const QByteArray current = StoredProtocol(*env.home.m_pProtocol);
    const QByteArray file = FileBytes(path);
    CDlgEditProtocol& dlg = Open(env.home.m_pProtocol.get());
    // Without a change OK would close at once and none of the failures below would be reached.
    dlg.GetWorkingProtocol().SetGamma(3.0);

    // Refused right: nothing written, no dialog asked.
    env.home.deny = true;
    Click(dlg, IDOK);
    EXPECT_TRUE(dlg.IsWindowVisible());
    // The right was asked for once and refused. The empty request list on the next line shows that
    // a refusal does not lead to Save as.
    EXPECT_EQ(env.home.rightsAsked.size(), 1u);
    EXPECT_TRUE(env.dialogs->fileRequests.empty());
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), current);
    env.home.deny = false;

    // A full disk: text 266, the file and the current protocol as they were.
    {
        oz::test::CFullDisk full;
        // Where a full disk cannot be simulated the click is left out. The checks after the block
        // hold in both cases, since nothing was saved either way.
        if (full.IsActive()) {
            Click(dlg, IDOK);
            EXPECT_EQ(env.doubles.boxes->Count(266), 1);
        }
    }
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(FileBytes(path), file);
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), current);
    // The edit is still pending, so the next OK tries to save again.
    EXPECT_FALSE(dlg.GetReferenceProtocol().IsEqual(dlg.GetWorkingProtocol()));

    // A read-only entry falls back to Save as; a read-only choice there is refused with text 624.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    // The answer is queued before the click that opens the dialog. Choosing the same read-only
    // path makes the fallback fail too.
    env.dialogs->ChooseFile(path);
    Click(dlg, IDOK);
    EXPECT_EQ(env.doubles.boxes->Count(624), 1);
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(FileBytes(path), file);
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), current);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    // Cancel drops the edits.
    Click(dlg, IDCANCEL);
    EXPECT_FALSE(dlg.IsWindowVisible());
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), current);
}

TEST_F(EditorWindow, SaveAsRegistersTheFileAndCancelRestoresTheLastUsedIndex)
{
    env.cabinet.cameraReady = true;
    RegisterCurrent(QStringLiteral("First"));
    // Recorded before Save as moves the selection, to be compared after Cancel.
    const int32_t index = env.home.m_nCurrentConfig;
    CDlgEditProtocol& dlg = Open(env.home.m_pProtocol.get());
    const QString typed = QDir(env.folders.Path()).filePath(QStringLiteral("Second.Prt"));
    env.dialogs->ChooseFile(typed);
    EXPECT_TRUE(dlg.SaveAs());
    // The extension typed in the filter's letter case is not added again.
    const QString written = typed;
    EXPECT_TRUE(QFileInfo::exists(written));
    EXPECT_FALSE(QFileInfo::exists(typed + QStringLiteral(".prt")));
    // The protocol takes its name from the chosen file, without folder or extension.
    EXPECT_EQ(dlg.GetWorkingProtocol().GetName(), QStringLiteral("Second"));
    EXPECT_EQ(env.dialogs->fileRequests.back().filter, QStringLiteral("Application File (*.Prt)|*.Prt||"));
    // Save as selects the new entry at once. Cancel then moves the selection back but leaves the
    // new file on disk.
    EXPECT_NE(env.home.m_nCurrentConfig, index);
    Click(dlg, IDCANCEL);
    EXPECT_EQ(env.home.m_nCurrentConfig, index);
    EXPECT_TRUE(QFileInfo::exists(written));
}

TEST_F(EditorWindow, LoadReplacesBothCopiesOrRefusesADamagedFile)
{
    env.cabinet.cameraReady = true;
    CDlgEditProtocol& dlg = Open(env.home.m_pProtocol.get());
    const QString good = QDir(env.folders.Path()).filePath(QStringLiteral("good.prt"));
    CAcqProtocol stored;
    stored.SetGamma(0.5);
    ASSERT_TRUE(stored.SaveToFile(good, false));
    const QString damaged = QDir(env.folders.Path()).filePath(QStringLiteral("damaged.prt"));
    // Keeping the first 40 bytes of a good file gives one that starts correctly and then ends too
    // early.
    WriteBytes(damaged, FileBytes(good).left(40));

    const QByteArray working = StoredProtocol(dlg.GetWorkingProtocol());
    env.dialogs->ChooseFile(damaged);
    dlg.OnLoad();
    EXPECT_EQ(env.doubles.boxes->Count(621), 1);
    EXPECT_EQ(StoredProtocol(dlg.GetWorkingProtocol()), working);

    env.dialogs->ChooseFile(good);
    dlg.OnLoad();
    EXPECT_DOUBLE_EQ(dlg.GetWorkingProtocol().GetGamma(), 0.5);
    EXPECT_TRUE(dlg.GetReferenceProtocol().IsEqual(dlg.GetWorkingProtocol()));
    // One request for each load, so the right is asked for even when the file turns out to be
    // damaged.
    EXPECT_EQ(env.home.rightsAsked, (std::vector<int>{0, 0}));
    // The display page is refreshed from the loaded protocol, with the gamma shown to two
    // decimals.
    EXPECT_EQ(dlg.Display().GetDlgItem(1171)->GetWindowText(), QStringLiteral("0.50"));

    // Refused: no file dialog at all.
    env.home.deny = true;
    // Two requests are already recorded from the loads above, so the check compares counts and
    // does not expect an empty list.
    const size_t asked = env.dialogs->fileRequests.size();
    dlg.OnLoad();
    EXPECT_EQ(env.dialogs->fileRequests.size(), asked);
}

TEST_F(EditorWindow, DefaultsThenCancelLeaveTheApplicationsProtocol)
{
    env.cabinet.cameraReady = true;
    // A gamma set away from the default gives the Defaults button something to change.
    env.home.m_pProtocol->SetGamma(1.7);
    const QByteArray current = StoredProtocol(*env.home.m_pProtocol);
    CDlgEditProtocol& dlg = Open(env.home.m_pProtocol.get());
    Click(dlg, CDlgEditProtocol::IDC_DEFAULTS);
    // Defaults touches the working copy alone, which is why Cancel has nothing to undo in the
    // application's protocol.
    EXPECT_FALSE(dlg.GetReferenceProtocol().IsEqual(dlg.GetWorkingProtocol()));
    Click(dlg, IDCANCEL);
    EXPECT_EQ(StoredProtocol(*env.home.m_pProtocol), current);
}

TEST_F(EditorWindow, TheFunctionPanelsEditorHandsTheSavedProtocolBack)
{
    env.cabinet.cameraReady = true;
    env.home.m_pProtocol->SetExposureTime(1234);
    // The runner stands in for the modal loop: it receives the prepared dialog, edits it and
    // returns the button that closed it.
    oz::protocols::SetEditorRunner([](CDlgEditProtocol& dlg) {
        EXPECT_EQ(dlg.GetWorkingProtocol().GetExposureTime(), 1234);
        dlg.GetWorkingProtocol().SetGamma(4.0);
        dlg.GetWorkingProtocol().SetExposureTime(2000);
        return intptr_t(IDCANCEL);
    });
    EXPECT_EQ(oz::protocols::EditCurrentProtocol(nullptr), IDCANCEL);
    // The test has set no gamma so far, so a freshly built protocol supplies the expected value
    // after Cancel.
    EXPECT_DOUBLE_EQ(env.home.m_pProtocol->GetGamma(), CAcqProtocol().GetGamma());
    oz::protocols::SetEditorRunner([](CDlgEditProtocol& dlg) {
        dlg.GetWorkingProtocol().SetGamma(4.0);
        dlg.GetWorkingProtocol().SetExposureTime(2000);
        return intptr_t(IDOK);
    });
    EXPECT_EQ(oz::protocols::EditCurrentProtocol(nullptr), IDOK);
    // The runner is set through a free function and not held by the fixture, so it must be cleared
    // here or later tests would inherit it.
    oz::protocols::SetEditorRunner(nullptr);
    EXPECT_DOUBLE_EQ(env.home.m_pProtocol->GetGamma(), 4.0);
    EXPECT_EQ(env.home.m_pProtocol->GetExposureTime(), 2000);
}

TEST_F(EditorWindow, MultipleImageModeShowsTheGeneralPageAndSavesMrtFiles)
{
    env.cabinet.cameraReady = true;
    env.cabinet.cameraType = 12;
    CMetaProtocol meta;
    meta.SetName(QStringLiteral("Chain"));
    // Built by hand because Open takes a single protocol, while this mode is chosen by passing a
    // CMetaProtocol.
    editor = std::make_unique<CDlgEditProtocol>(&meta, nullptr);
    ASSERT_TRUE(editor->Create(CDlgEditProtocol::IDD, nullptr));
    editor->ShowWindow(SW_SHOW);
    CDlgEditProtocol& dlg = *editor;
    // The page buttons are reused under other captions in this mode: the display button reads
    // General and, as the click below shows, opens the general page.
    EXPECT_EQ(dlg.GetDlgItem(CDlgEditProtocol::IDC_PAGE_EXPOSURE)->GetWindowText(), QStringLiteral("Applications"));
    EXPECT_EQ(dlg.GetDlgItem(CDlgEditProtocol::IDC_PAGE_DISPLAY)->GetWindowText(), QStringLiteral("General"));
    for (int id : {int(CDlgEditProtocol::IDC_PAGE_GENERAL), int(CDlgEditProtocol::IDC_PAGE_PRINT),
                   int(CDlgEditProtocol::IDC_PAGE_PROCESS), int(CDlgEditProtocol::IDC_PAGE_SIMPLIFIED)})
        EXPECT_FALSE(Visible(dlg, id)) << id;
    Click(dlg, CDlgEditProtocol::IDC_PAGE_DISPLAY);
    EXPECT_TRUE(dlg.General().IsWindowVisible());
    // Only the user's name, the avatar and the settings folder.
    EXPECT_TRUE(Visible(dlg.General(), 1189));
    EXPECT_TRUE(Visible(dlg.General(), 1206));
    EXPECT_FALSE(Visible(dlg.General(), 1205));
    EXPECT_FALSE(Visible(dlg.General(), 1214));
    dlg.General().GetDlgItem(1189)->SetWindowText(QStringLiteral("Lab 2"));
    // Text set in the control reaches the working copy at once, before any save.
    EXPECT_EQ(dlg.GetWorkingMeta().GetUserName(), QStringLiteral("Lab 2"));

    // Typed without an extension, so Save as has to add .mrt itself. The name still comes out as
    // Chain2.
    const QString path = QDir(env.folders.Path()).filePath(QStringLiteral("Chain2"));
    env.dialogs->ChooseFile(path);
    EXPECT_TRUE(dlg.SaveAs());
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".mrt")));
    EXPECT_EQ(dlg.GetWorkingMeta().GetName(), QStringLiteral("Chain2"));
    EXPECT_EQ(env.dialogs->fileRequests.back().filter, QStringLiteral("Multi image application File (*.Mrt)|*.Mrt||"));
}
