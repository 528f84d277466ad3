// The application object and the main frame: start-up with the first image
// window, the command line, the user-right test in and outside the audit
// mode, power notices, the search for the active image frame, and close.
#include "acquisition/app/DlgFocusConvScreen.h"
#include "acquisition/app/DlgMetaProtocolInfo.h"
#include "acquisition/app/DlgSelectImageMultiSplitter.h"
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/SettingsPages.h"
#include "acquisition/app/ShellHooks.h"
#include "acquisition/app/LanguageList.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageFrameMultiple.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/hardware/PanelMessages.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/hardware/VideoCatalogue.h"
#include "acquisition/hardware/ZoomCtrlDlg.h"
#include "acquisition/processing/DlgChanelSelection.h"
#include "acquisition/protocols/bar/DlgModifProtocol.h"
#include "acquisition/ui/KDGrid.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/Controls.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "simulator/cabinet/SimCabinet.h"
#include "simulator/cabinet/SimUsbBridge.h"
#include "platform/resources/Resources.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"
#include <QApplication>
#include <QDir>
#include "platform/settings/Folders.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/settings/SettingsStore.h"
#include "platform/texts/TableFiles.h"
#include "platform/messages/DeviceNotify.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WindowRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>
#include <sodium.h>

namespace {

QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

// Saves what a window shows when OZ_SCREENSHOTS names a folder (for looking at it).
void SaveShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        oz::test::CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

class CPlainView : public CView
{
    DECLARE_DYNCREATE(CPlainView)
};
IMPLEMENT_DYNCREATE(CPlainView, CView)

// A multiple-image protocol of two images.
class CTwoImageProtocol : public CMetaProtocolAccess
{
public:
    bool LoadFromFile(const QString&) override { return true; }
    bool Validate() override { return true; }
    QString GetName() const override { return QStringLiteral("Two"); }
    int32_t GetPostProcess() const override { return 0; }
    int GetStepCount() const override { return 2; }
};

class MainFrameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(SourceDir() + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        oz::SetTextsFolder(SourceDir() + "/resources/texts");
    }
    void TearDown() override
    {
        Stop();
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
        SetAuditConfig(SAuditConfig());
    }
    // The audit mode on with this folder: the machine's configuration and
    // the program's copy of it, as at start-up.
    void AuditModeOn(const QString& folder)
    {
        SAuditConfig c;
        c.active = true;
        c.folder = folder;
        c.lockWaitMs = 600;
        SetAuditConfig(c);
        app->m_bCfr21Active = true;
        app->m_strCfr21Path = folder;
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Starts the program's application object with these arguments.
    BOOL Start(const QStringList& arguments = {})
    {
        app = std::make_unique<CTessaroApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_arguments = arguments;
        const BOOL ok = app->InitInstance();
        frame = app->GetMainFrame();
        return ok;
    }
    void Stop()
    {
        if (!app)
            return;
        if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
            frame->DestroyWindow();
        app->ExitInstance();
        app.reset();
        frame = nullptr;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CTessaroApp> app;
    CMainFrame* frame = nullptr;
};

} // namespace

TEST_F(MainFrameTest, StartsWithItsBarsAndAFirstImageWindow)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->GetClassName(), "PellixZorClass");
    EXPECT_EQ(AfxGetMainWnd(), frame);
    EXPECT_FALSE(frame->m_wndToolBar.GetStyle() & WS_VISIBLE) << "the tool bar starts hidden";
    EXPECT_EQ(frame->m_wndToolBar.GetCount(), 10);
    EXPECT_EQ(frame->m_wndToolBar.GetItemID(0), ID_FILE_NEW);
    ASSERT_EQ(frame->m_wndStatusBar.GetCount(), 4);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), "Ready");
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(1), "CAP");
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(3), "SCRL");
    EXPECT_NE(frame->GetActiveImageFrame(), nullptr);
    EXPECT_NE(frame->GetActiveImageView(), nullptr);
    EXPECT_NE(frame->GetActiveImageDocument(), nullptr);
    EXPECT_EQ(app->m_pImagesTemplate->Documents().size(), 1u);
    EXPECT_FALSE(app->m_bFastStart);
    EXPECT_EQ(app->m_nCoolingWaitSeconds, 180);
    EXPECT_TRUE(frame->m_nDriverPollTimer != 0);

    // View > Toolbar shows it; the update handler checks the item.
    frame->SendMenuCommand(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(frame->m_wndToolBar.GetStyle() & WS_VISIBLE);
    std::vector<CCmdUI> states;
    frame->UpdateMenuItems({ID_VIEW_TOOLBAR, 32773}, states);
    EXPECT_EQ(states[0].m_nCheck, 1);
    EXPECT_TRUE(states[1].m_bEnabled) << "Multiple views: enabled while no compare window is open";
    app->m_bMultipleViewsOpen = true;
    frame->UpdateMenuItems({32773}, states);
    EXPECT_FALSE(states[0].m_bEnabled);
    app->m_bMultipleViewsOpen = false;
}

TEST_F(MainFrameTest, ScreenSaverIsOffAndTheSystemAwakeWhileTheProgramRuns)
{
    for (const BOOL before : {TRUE, FALSE}) {
        SCOPED_TRACE(before);
        SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, UINT(before), nullptr, 0);
        SetThreadExecutionState(ES_CONTINUOUS);
        ASSERT_TRUE(Start());
        BOOL active = TRUE;
        ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
        EXPECT_FALSE(active);
        EXPECT_EQ(app->m_nScreenSaverWasActive, before ? 1u : 0u);
        EXPECT_EQ(SetThreadExecutionState(0), ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_DISPLAY_REQUIRED);
        Stop();
        ASSERT_TRUE(SystemParametersInfo(SPI_GETSCREENSAVEACTIVE, 0, &active, 0));
        EXPECT_EQ(active, before) << "the screen saver is as it was";
        EXPECT_EQ(SetThreadExecutionState(0), ES_CONTINUOUS) << "the system may sleep again";
    }
    SystemParametersInfo(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
}

TEST_F(MainFrameTest, CommandLineFastStartAndFileName)
{
    const struct
    {
        QStringList arguments;
        int coolingWait;
        bool starts;   // "f" alone names a file to open: the program ends
    } cases[] = {
        {{"-f"}, 3, true},    {{"/f"}, 3, true},    {{"-fast"}, 3, true}, {{"/french"}, 3, true},
        {{"f"}, 180, false}, {{"-g"}, 180, true}, {{"-F"}, 180, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Start(c.arguments), c.starts ? TRUE : FALSE) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(app->m_nCoolingWaitSeconds, c.coolingWait) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(app->m_bFastStart, c.coolingWait == 3);
        Stop();
    }
    // A file named on the command line: the program ends without its window.
    EXPECT_FALSE(Start({"image.tif"}));
}

TEST_F(MainFrameTest, UserRightsInAndOutsideTheAuditMode)
{
    ASSERT_TRUE(Start());
    int prompts = 0;
    frame->m_loginPrompt = [&](QString&, QString&) {
        ++prompts;
        return false;   // cancelled
    };
    for (int right : {0, 1, 2, 3, 4, 7})
        EXPECT_TRUE(frame->CheckUserRight(right, true)) << right;
    EXPECT_EQ(prompts, 0) << "outside the audit mode no log-in is asked";
    EXPECT_FALSE(app->IsActionDenied(3));

    AuditModeOn(m_dir.path() + QStringLiteral("/audit"));
    EXPECT_FALSE(frame->CheckUserRight(3, true));
    EXPECT_EQ(prompts, 1) << "nobody logged in: the log-in comes first";
    EXPECT_FALSE(frame->CheckUserRight(0, false, QStringLiteral("crop")));
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(frame->CheckUserRight(7, false));
    EXPECT_TRUE(app->IsActionDenied(4));
    EXPECT_EQ(prompts, 2);

    // Every refusal is in the activity log, with what was refused.
    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(app->m_strCfr21Path));
    int refusals = 0;
    bool named = false;
    for (const CCFR21_ActivityLog& e : log.Entries())
        if (e.m_nCode == kActRightRefused) {
            ++refusals;
            named = named || e.m_strDetail.contains(QStringLiteral("crop"));
        }
    EXPECT_EQ(refusals, 4);
    EXPECT_TRUE(named);
}

// The frame logs in through the audit session: an administrator sees the
// pending alerts, and a session left idle is locked, recorded and asked for
// again.
TEST_F(MainFrameTest, LoginsGoThroughTheAuditSession)
{
    ASSERT_TRUE(Start());
    const QString folder = m_dir.path() + QStringLiteral("/audit");
    AuditModeOn(folder);
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    CCFR21_LoginUserList users;
    users.m_nHistoryDepth = 3;
    auto admin = std::make_unique<CCFR21_LoginUser>();
    admin->m_strName = QStringLiteral("Admin");
    admin->m_nRole = 4;
    admin->m_history.assign(3, QByteArray());
    admin->SetPassword(QStringLiteral("Adminpw"));
    admin->m_nRenewalPeriod = 0;
    ASSERT_TRUE(users.AddUser(std::move(admin)));
    ASSERT_TRUE(users.Save(folder, true));
    RaiseAuditAlert(folder, QStringLiteral("test alert"));

    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scopedBoxes(boxes);
    int prompts = 0;
    frame->m_loginPrompt = [&](QString& name, QString& password) {
        ++prompts;
        name = QStringLiteral("Admin");
        password = QStringLiteral("Adminpw");
        return true;
    };
    frame->AskLogin();
    EXPECT_EQ(frame->LoginState().GetUserName(), QStringLiteral("Admin"));
    EXPECT_TRUE(frame->CheckUserRight(4, false));
    ASSERT_EQ(boxes->shown.size(), 1u);
    EXPECT_TRUE(boxes->shown[0].text.contains(QStringLiteral("test alert")));
    EXPECT_TRUE(PendingAuditAlerts(folder).isEmpty());

    // Thirty idle minutes: locked, recorded, and the login asked again.
    for (int i = 0; i < 30; ++i)
        frame->SendMessage(WM_TIMER, CMainFrame::kLoginTimer, 0);
    EXPECT_EQ(prompts, 2);
    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(folder));
    const auto& entries = log.Entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
                            [](const CCFR21_ActivityLog& e) { return e.m_nCode == kActSessionLocked; }));
    frame->LogoutUser();
    EXPECT_FALSE(frame->LoginState().HasUser());
}

TEST_F(MainFrameTest, PowerNoticesAndTheImageFrameSearch)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(frame->SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), BROADCAST_QUERY_DENY);
    EXPECT_FALSE(frame->m_bAwake);
    EXPECT_EQ(frame->SendMessage(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), 0);
    EXPECT_TRUE(frame->m_bAwake);
    EXPECT_EQ(frame->SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0), 0);
    EXPECT_FALSE(frame->m_bAwake);

    // With only children that are no image frames, the search ends with none.
    app->m_pImagesTemplate->CloseAllDocuments(FALSE);
    EXPECT_EQ(frame->GetActiveImageFrame(), nullptr);
    CMultiDocTemplate plain(129, RUNTIME_CLASS(CImagesDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(CPlainView));
    ASSERT_NE(plain.OpenDocumentFile(QString()), nullptr);
    ASSERT_NE(plain.OpenDocumentFile(QString()), nullptr);
    EXPECT_EQ(frame->GetActiveImageFrame(), nullptr);
    EXPECT_EQ(frame->GetActiveImageDocument(), nullptr);
    plain.CloseAllDocuments(FALSE);

    // File Print without an image view does nothing; close ends the frame.
    frame->SendMenuCommand(ID_FILE_PRINT);
    const HWND h = frame->m_hWnd;
    frame->SendMessage(WM_CLOSE);
    EXPECT_FALSE(IsWindow(h));
    frame = nullptr;
}

TEST_F(MainFrameTest, SettingsWindowTabsBusyFlagAndSave)
{
    ASSERT_TRUE(Start());
    int prompts = 0;
    frame->m_loginPrompt = [&](QString&, QString&) {
        ++prompts;
        return false;
    };
    int codeAsked = 0;
    bool sawRegistered = false;
    const int imageIndex = app->m_nImageIndex;
    app->m_settingsRunner = [&](CDlgSettings& dlg) {
        dlg.m_askAccessCode = [&] { return ++codeAsked > 0; };
        QTimer::singleShot(0, [&] {
            sawRegistered = frame->m_pSettingsWindow == &dlg;
            EXPECT_EQ(dlg.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_GENERAL));
            // No ready camera here: filter and lens tabs are hidden and the
            // audit tab takes the filter tab's place.
            auto rectOf = [&](UINT id) {
                CRect rc;
                dlg.GetDlgItem(int(id))->GetWindowRect(&rc);
                return rc;
            };
            EXPECT_FALSE(dlg.GetDlgItem(int(CDlgSettings::IDC_TAB_FILTERS))->GetStyle() & WS_VISIBLE);
            EXPECT_FALSE(dlg.GetDlgItem(int(CDlgSettings::IDC_TAB_LENS))->GetStyle() & WS_VISIBLE);
            EXPECT_EQ(rectOf(CDlgSettings::IDC_TAB_CFR21), rectOf(CDlgSettings::IDC_TAB_FILTERS));
            // The lens tab asks the code every time.
            for (int i = 0; i < 2; ++i)
                dlg.SendMessage(WM_COMMAND, MAKEWPARAM(int(CDlgSettings::IDC_TAB_LENS), BN_CLICKED), 0);
            EXPECT_EQ(codeAsked, 2);
            EXPECT_EQ(dlg.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_LENS));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(int(CDlgSettings::IDC_TAB_CFR21), BN_CLICKED), 0);
            EXPECT_TRUE(dlg.m_cfr21Page.GetStyle() & WS_VISIBLE);
            EXPECT_FALSE(dlg.m_lensPage.GetStyle() & WS_VISIBLE);
            dlg.m_cfr21Page.SetState(true, QStringLiteral("/audit"));
            dlg.m_generalPage.m_nDpiChoice = 2;
            // While a calibration waits, tabs, Save and Cancel do nothing.
            dlg.m_bCalibrationBusy = true;
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(int(CDlgSettings::IDC_TAB_GENERAL), BN_CLICKED), 0);
            EXPECT_EQ(dlg.GetCurrentTab(), UINT(CDlgSettings::IDC_TAB_CFR21));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
            EXPECT_TRUE(dlg.GetSafeHwnd() && dlg.IsWindowVisible());
            // The view's autofocus reaches the open window through the program's hooks.
            EXPECT_TRUE(oz::document::AcquisitionEnv().settingsWindowOpen());
            EXPECT_EQ(oz::document::ModesEnv().fastAutofocus(), dlg.IsFastCalibration());
            EXPECT_EQ(oz::document::ModesEnv().calibrationFlag(), dlg.IsConversionScreenCalibration());
            oz::document::AcquisitionEnv().updateLensCalibration(1, -1);
            EXPECT_FALSE(dlg.m_bCalibrationBusy);
            EXPECT_EQ(dlg.m_lensPage.m_nTrials, 0); // no calibration was running
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    };
    EXPECT_TRUE(app->OpenSettingsWindow(false));
    EXPECT_TRUE(sawRegistered);
    EXPECT_EQ(frame->m_pSettingsWindow, nullptr);
    EXPECT_FALSE(oz::document::AcquisitionEnv().settingsWindowOpen());
    EXPECT_TRUE(app->m_bCfr21Active);
    EXPECT_EQ(app->m_strCfr21Path, "/audit");
    EXPECT_EQ(app->m_nDpiInformation, 2);
    EXPECT_EQ(app->Store().GetProfileInt(QStringLiteral("General"), QStringLiteral("DPI Information"), 0), 2)
        << "Save keeps the settings at once";
    EXPECT_EQ(app->m_nImageIndex, imageIndex);
    EXPECT_EQ(prompts, 1) << "the audit mode switched on with nobody logged in: log-in";

    // Cancel keeps the application's values.
    app->m_settingsRunner = [&](CDlgSettings& dlg) {
        QTimer::singleShot(0, [&] {
            dlg.m_cfr21Page.SetState(false, QString());
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    };
    EXPECT_FALSE(app->OpenSettingsWindow(false));
    EXPECT_TRUE(app->m_bCfr21Active);
    app->m_bCfr21Active = false;
}

TEST_F(MainFrameTest, FileOpenAsksWithTheImageFilterAndKeepsFailuresOutOfTheRecentList)
{
    ASSERT_TRUE(Start());
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    oz::CScopedService<oz::ICommonDialogService> scopedDialogs(dialogs);
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    oz::CScopedService<oz::IMessageBoxService> scopedBoxes(boxes);

    // Cancelled: nothing happens.
    frame->SendMenuCommand(ID_FILE_OPEN);
    ASSERT_EQ(dialogs->fileRequests.size(), 1u);
    EXPECT_TRUE(dialogs->fileRequests[0].open);
    EXPECT_TRUE(dialogs->fileRequests[0].flags & oz::OFN_ALLOWMULTISELECT);
    EXPECT_TRUE(dialogs->fileRequests[0].filter.startsWith("All image Files|")) << "text 218";

    // A file the document cannot open stays out of the recent-file list.
    dialogs->ChooseFile(m_dir.path() + "/missing.tif");
    frame->SendMenuCommand(ID_FILE_OPEN);
    ASSERT_NE(app->GetRecentFileList(), nullptr);
    EXPECT_TRUE(app->GetRecentFileList()->Entries().isEmpty());
    EXPECT_FLOAT_EQ(app->m_fOpenPolarityLevel, 0.1f);

    // In the audit mode the filter is that of the audit files (text 387).
    AuditModeOn(m_dir.path() + QStringLiteral("/audit"));
    frame->m_loginPrompt = [](QString&, QString&) { return false; };
    frame->SendMenuCommand(ID_FILE_OPEN);
    EXPECT_EQ(dialogs->fileRequests.size(), 2u) << "nobody logged in: refused before the dialog";
    app->m_bCfr21Active = false;
}

TEST_F(MainFrameTest, LanguageMenuOfTheImageWindowListsAndSwitchesTheLanguages)
{
    // Two languages installed: the program's own and a French pack.
    const QString texts = m_dir.path() + "/texts";
    QDir().mkpath(texts);
    for (const char* kind : {".texts", ".colours"}) {
        const QString shipped = SourceDir() + "/resources/texts/ozmira.ENU" + kind;
        ASSERT_TRUE(QFile::copy(shipped, texts + "/ozmira.ENU" + kind));
        ASSERT_TRUE(QFile::copy(shipped, texts + "/ozmira.FRA" + kind));
    }
    oz::SetTextsFolder(texts);
    ASSERT_TRUE(Start());

    // The "Language" item of the image window's menu opens one entry per
    // language, the chosen one checked as a radio item.
    std::vector<CCmdUI> states;
    frame->UpdateMenuItems({32771}, states);
    const std::vector<uint16_t> languages = app->m_languages.GetLanguages();
    ASSERT_EQ(languages.size(), 2u);
    const auto chosen = std::find(languages.begin(), languages.end(), app->m_languages.GetChosenLanguage());
    ASSERT_NE(chosen, languages.end());
    const UINT chosenCommand = CImageFrame::kFirstLanguageCommand + UINT(chosen - languages.begin());
    ASSERT_EQ(states.size(), 1u);
    EXPECT_TRUE(states[0].m_bEnabled);
    ASSERT_NE(states[0].m_pSubMenu, nullptr);
    const CMenu& popup = *states[0].m_pSubMenu;
    ASSERT_EQ(popup.GetMenuItemCount(), 2);
    for (int i = 0; i < 2; ++i) {
        const UINT id = popup.GetMenuItemID(i);
        EXPECT_EQ(id, CImageFrame::kFirstLanguageCommand + UINT(i));
        EXPECT_EQ(popup.GetMenuString(id, MF_BYCOMMAND), GetLanguageName(languages[size_t(i)]));
        EXPECT_EQ(popup.GetMenuState(id, MF_BYCOMMAND) & (MF_CHECKED | MFT_RADIOCHECK),
                  id == chosenCommand ? (MF_CHECKED | MFT_RADIOCHECK) : 0u);
    }

    // Choosing the other one stores it, loads its texts and rebuilds the image window on its document.
    const UINT other = chosenCommand == CImageFrame::kFirstLanguageCommand ? chosenCommand + 1 : chosenCommand - 1;
    CImageFrame* before = frame->GetActiveImageFrame();
    ASSERT_NE(before, nullptr);
    const HWND beforeHandle = before->m_hWnd;
    CDocument* doc = before->GetActiveDocument();
    frame->SendMenuCommand(other);
    const uint16_t picked = languages[other - CImageFrame::kFirstLanguageCommand];
    EXPECT_EQ(app->m_languages.GetChosenLanguage(), picked);
    EXPECT_EQ(app->m_languages.GetLoadedPack(), picked == 0x0409 ? QString() : QStringLiteral("FRA"));
    EXPECT_FALSE(IsWindow(beforeHandle));
    CImageFrame* after = frame->GetActiveImageFrame();
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetActiveDocument(), doc);
    EXPECT_EQ(app->m_pImagesTemplate->Documents().size(), 1u);
}

TEST_F(MainFrameTest, ControllerArrivalAndRemovalReachTheFrameWhileItLives)
{
    ASSERT_TRUE(Start());
    const HWND h = frame->m_hWnd;
    EXPECT_EQ(oz::DeviceNotificationCount(h), 4) << "one registration per interface class of the bridge";
    auto clock = std::make_shared<oz::test::CManualClock>();
    oz::CScopedService<oz::IClockService> scopedClock(clock);
    auto waits = std::make_shared<oz::test::CCountingWaitCursor>();
    oz::CScopedService<oz::IWaitCursorService> scopedWait(waits);

    // A removal re-detects the controller at once; an arrival of any of the
    // four classes lets the device settle for five seconds under the wait cursor.
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(CMainFrame::ControllerInterfaceClasses()[0], false), 1);
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_EQ(clock->slept, 0u);
    for (const GUID& interfaceClass : CMainFrame::ControllerInterfaceClasses()) {
        EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(interfaceClass, true), 1);
        oz::test::CWindowDriver::ProcessEvents();
    }
    EXPECT_EQ(clock->slept, 4u * 5000u);
    EXPECT_EQ(waits->begun, 4);
    EXPECT_EQ(waits->Depth(), 0) << "the wait cursor is removed whatever the reconnection gives";

    // Another class is not the frame's concern; the registrations end with the window.
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(GUID{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}}, true), 0);
    frame->DestroyWindow();
    frame = nullptr;
    EXPECT_EQ(oz::DeviceNotificationCount(h), 0);
    EXPECT_EQ(oz::AnnounceDeviceInterfaceChange(CMainFrame::ControllerInterfaceClasses()[0], true), 0);
}

TEST_F(MainFrameTest, MainWindowShowsItsMenusToolBarAndStatusBarTexts)
{
    ASSERT_TRUE(Start());
    frame->MoveWindow(0, 0, 1024, 700);
    frame->ShowWindow(SW_SHOWNORMAL);
    auto rectOf = [&](CWnd* bar) {
        CRect rc;
        bar->GetWindowRect(&rc);
        frame->ScreenToClient(&rc);
        return rc;
    };
    // The tool bar starts hidden and the image window takes the menu bar
    // away; View > Toolbar shows the bar above the image window.
    EXPECT_EQ(frame->GetMenuBarHeight(), 0);
    frame->SendMenuCommand(ID_VIEW_TOOLBAR);
    ASSERT_TRUE(frame->m_wndToolBar.IsWindowVisible());
    EXPECT_EQ(rectOf(&frame->m_wndToolBar).top, 0);
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(0), app->CAppHome::LoadText(57345)) << "the idle text of the string table";
    EXPECT_EQ(frame->m_wndStatusBar.GetPaneText(2), app->CAppHome::LoadText(59138));
    SaveShot(frame, "main_frame_image_window.png");

    // Without an image window the frame's own menu comes back above the tool bar.
    app->m_pImagesTemplate->CloseAllDocuments(FALSE);
    EXPECT_EQ(frame->GetActiveImageFrame(), nullptr);
    ASSERT_NE(frame->GetMenuTemplate(), nullptr);
    QStringList titles;
    for (const auto& item : frame->GetMenuTemplate()->items)
        titles << item.text;
    EXPECT_EQ(titles, (QStringList{"&File", "&View", "&Help"}));
    EXPECT_GT(frame->GetMenuBarHeight(), 0);
    EXPECT_EQ(rectOf(&frame->m_wndToolBar).top, frame->GetMenuBarHeight());
    CRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(rectOf(&frame->m_wndStatusBar).bottom, client.bottom);
    const QImage shown = oz::test::CWindowDriver::Capture(frame);
    EXPECT_FALSE(shown.isNull());
    SaveShot(frame, "main_frame.png");
}

TEST_F(MainFrameTest, MultipleImagingPanelFollowsTheModeAndTheRun)
{
    ASSERT_TRUE(Start());
    frame->MoveWindow(0, 0, 1024, 900);
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    auto& modes = oz::document::ModesEnv();

    // Without the multiple-image mode the view's first update makes no panel.
    modes.metaPanelForView(view);
    EXPECT_EQ(frame->m_pMetaProtocolPanel, nullptr);
    modes.metaText(0, QStringLiteral("ignored"), false);   // no panel: nothing happens

    app->m_bMetaConfigUsed = true;
    app->m_pMetaProtocol = std::make_unique<CTwoImageProtocol>();
    modes.metaPanelForView(view);
    CDlgMetaProtocolInfo* panel = frame->m_pMetaProtocolPanel;
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->GetSafeHwnd());
    EXPECT_EQ(panel->GetParent(), view);
    // The view stands it on its tool bar's top-left corner.
    CRect bar, rc;
    view->GetToolbarPanel()->GetWindowRect(&bar);
    view->ScreenToClient(&bar);
    panel->GetWindowRect(&rc);
    view->ScreenToClient(&rc);
    EXPECT_EQ(rc.left, bar.left);
    EXPECT_EQ(rc.top, 206);
    EXPECT_EQ(rc.bottom, std::min<LONG>(bar.top, 206 + CDlgMetaProtocolInfo::kMaxHeight));
    QRect reported;
    ASSERT_TRUE(modes.metaPanelRect(reported));
    EXPECT_EQ(reported.height(), rc.Height());

    // The run's texts, animation and progress reach it through the view's hooks.
    EXPECT_TRUE(panel->IsLineShown(1));
    EXPECT_FALSE(panel->IsLineShown(2));
    modes.metaText(0, QStringLiteral("Image 1"), false);
    EXPECT_EQ(panel->GetLineText(0), "Image 1");
    modes.metaText(0, QStringLiteral("\rExposure time 00 min 12.3 sec"), true);
    EXPECT_EQ(panel->GetLineText(0), "Image 1\rExposure time 00 min 12.3 sec") << "the time follows the step's line";
    EXPECT_EQ(panel->GetStateBitmap(0), 677u);
    modes.metaProgress(true);
    EXPECT_TRUE(panel->IsAnimationRunning());
    modes.metaAnimation(false);
    EXPECT_FALSE(panel->IsAnimationRunning());
    EXPECT_TRUE(panel->IsBusy()) << "a paused animation leaves the run busy";
    modes.metaProgress(false);
    EXPECT_FALSE(panel->IsBusy());
    oz::test::CWindowDriver::ProcessEvents();
    SaveShot(panel, "multiple_imaging_panel.png");

    // The function pane shows it with its capture side only.
    oz::document::FunctionPanelEnv().showMetaProtocolPanel(false);
    EXPECT_FALSE(panel->GetStyle() & WS_VISIBLE);
    oz::document::FunctionPanelEnv().showMetaProtocolPanel(true);
    EXPECT_TRUE(panel->GetStyle() & WS_VISIBLE);

    // Shown again for the view: an existing panel only resets its display.
    frame->ShowMetaProtocolPanel(view);
    EXPECT_EQ(frame->m_pMetaProtocolPanel, panel);
    EXPECT_EQ(panel->GetLineText(0), QString());
    EXPECT_EQ(panel->GetStateBitmap(0), 676u);
    // The mode switched off: the panel goes.
    app->m_bMetaConfigUsed = false;
    frame->ShowMetaProtocolPanel(view);
    EXPECT_EQ(frame->m_pMetaProtocolPanel, nullptr);
    EXPECT_FALSE(modes.metaPanelRect(reported));

    // A panel left when the frame closes goes with it.
    app->m_bMetaConfigUsed = true;
    frame->ShowMetaProtocolPanel(view);
    ASSERT_NE(frame->m_pMetaProtocolPanel, nullptr);
    frame->DestroyWindow();
    frame = nullptr;
}

TEST_F(MainFrameTest, ArrivalOfTheControllerSendsTheImageWindowHomeAndOpensNoPanel)
{
    // A camera, and a bridge whose cabinet is plugged in only after the start.
    const bool simulatedCameras = UseSimulatedCamerasIfNone();
    auto bridge = std::make_shared<simcabinet::CSimUsbBridge>();
    usbbridge::CScopedBridge scopedBridge(bridge);
    ASSERT_TRUE(Start());
    auto clock = std::make_shared<oz::test::CManualClock>();
    oz::CScopedService<oz::IClockService> scopedClock(clock);
    CImageFrame* imageFrame = frame->GetActiveImageFrame();
    ASSERT_NE(imageFrame, nullptr);
    CFunctionDialog* pane = imageFrame->GetFunctionDialog();
    CImageView* view = imageFrame->GetImageViewPane();
    ASSERT_TRUE(pane && view);
    pane->SendMessage(oz::panel::WM_PANEL_FUNCTION, 3, 0);   // the manual capture side
    ASSERT_EQ(pane->GetCaptureMode(), CFunctionDialog::kModeManual);
    const HWND zoomBefore = pane->GetZoomControl() ? pane->GetZoomControl()->GetSafeHwnd() : nullptr;
    view->ToggleProtocolPanel(-1);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));

    bridge->Attach(std::make_shared<simcabinet::CSimCabinet>(simcabinet::SFirmware{5, 10, 'a'}));
    ASSERT_EQ(oz::AnnounceDeviceInterfaceChange(CMainFrame::ControllerInterfaceClasses()[0], true), 1);
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_GE(clock->slept, 5000u);

    // The function pane went home, which closes the exposure settings, and
    // made its lens panel anew; the panels are refreshed only where still
    // shown, so neither the protocol panel nor the hidden catalogue opens.
    EXPECT_EQ(pane->GetCaptureMode(), CFunctionDialog::kModeNone);
    ASSERT_NE(pane->GetZoomControl(), nullptr);
    EXPECT_TRUE(pane->GetZoomControl()->GetSafeHwnd());
    if (zoomBefore) {
        EXPECT_FALSE(IsWindow(zoomBefore)) << "the old lens panel is gone";
    }
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_cataloguePanel.get()));

    // A second arrival with everything closed opens nothing either.
    ASSERT_EQ(oz::AnnounceDeviceInterfaceChange(CMainFrame::ControllerInterfaceClasses()[1], true), 1);
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_cataloguePanel.get()));
    Stop();
    if (simulatedCameras)
        RemoveSimulatedCameras();
}

TEST_F(MainFrameTest, MultipleViewsOpensTheCompareWindowOnOkAndResetsTheFrameTools)
{
    ASSERT_TRUE(Start());
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    // The command first takes the mode back from the function pane: an open
    // exposure-settings panel closes.
    view->ToggleProtocolPanel(-1);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));

    // Cancel: nothing opens, and the document keeps its images.
    const int imagesBefore = frame->GetActiveImageDocument()->GetImageCount();
    auto boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    auto scopedBoxes = std::make_unique<oz::CScopedService<oz::IMessageBoxService>>(boxes);
    int runs = 0;
    app->m_compareRunner = [&](CDlgSelectImageMultiSplitter& dlg) {
        ++runs;
        QTimer::singleShot(0, [&dlg] {
            EXPECT_EQ(dlg.GetWindowText(), "Images to compare");
            EXPECT_FALSE(dlg.GetDlgItem(IDOK)->IsWindowEnabled()) << "fewer than two images chosen";
            SaveShot(&dlg, "images_to_compare.png");
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    };
    app->OnMultipleViews();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_TRUE(app->m_pMultipleViewsTemplate->Documents().empty());
    EXPECT_FALSE(app->m_bMultipleViewsOpen);
    EXPECT_EQ(frame->GetActiveImageDocument()->GetImageCount(), imagesBefore);
    EXPECT_TRUE(boxes->shown.empty()) << "no image was closed";
    scopedBoxes.reset();

    // OK: the main frame opens the compare window and the command is disabled.
    // Two images chosen.
    CImagesDoc* images = frame->GetActiveImageDocument();
    ASSERT_TRUE(images->AddImageCopy(*images->GetImage(1), false, false, false, false));
    app->m_compareRunner = [this](CDlgSelectImageMultiSplitter&) {
        app->m_abCompareSelected[0] = app->m_abCompareSelected[1] = true;
        return intptr_t(IDOK);
    };
    app->OnMultipleViews();
    EXPECT_TRUE(app->m_bMultipleViewsOpen);
    oz::test::CWindowDriver::ProcessEvents();
    ASSERT_EQ(app->m_pMultipleViewsTemplate->Documents().size(), 1u);
    CFrameWnd* compare = nullptr;
    for (CView* v : app->m_pMultipleViewsTemplate->Documents().front()->Views())
        compare = v->GetParentFrame();
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->IsKindOf(RUNTIME_CLASS(CImageFrameMultiple)));
    std::vector<CCmdUI> states;
    frame->UpdateMenuItems({32773}, states);
    EXPECT_FALSE(states[0].m_bEnabled);
    // Close on the compare window's tool bar is enabled and sends its command
    // to that window; the application closes it.
    CKDToolBar& tools = static_cast<CImageFrameMultiple*>(compare)->GetToolBar();
    tools.OnUpdateCmdUI(compare, TRUE);
    EXPECT_FALSE(tools.GetButtonStyle(0) & TBBS_DISABLED);
    compare->SendMessage(WM_COMMAND, MAKEWPARAM(int(CImageFrameMultiple::ID_CLOSE_MULTIPLE), 0), 0);
    oz::test::CWindowDriver::ProcessEvents();
    EXPECT_FALSE(app->m_bMultipleViewsOpen);
    EXPECT_TRUE(app->m_pMultipleViewsTemplate->Documents().empty());
}

TEST_F(MainFrameTest, SettingsWindowRefreshesAShownExposurePanelAndTheConversionScreenIsAsked)
{
    ASSERT_TRUE(Start());
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    int refreshed = 0;
    oz::protocolbar::Env().refreshExposurePage = [&](CWnd*) { ++refreshed; };
    app->m_settingsRunner = [](CDlgSettings&) { return intptr_t(IDCANCEL); };
    app->OpenSettingsWindow(false);
    EXPECT_EQ(refreshed, 0) << "no exposure panel shown";
    view->ToggleProtocolPanel(-1);
    ASSERT_TRUE(CImageView::IsPanelVisible(view->m_protocolPanel.get()));
    refreshed = 0;
    app->OpenSettingsWindow(false);
    EXPECT_EQ(refreshed, 1);

    // The program answers the lens calibration's conversion-screen question.
    ASSERT_TRUE(SettingsPrompts().chooseConversionScreen);
    app->m_conversionScreenRunner = [](CDlgFocusConvScreen& dlg) {
        QTimer::singleShot(0, [&dlg] {
            auto* list = dynamic_cast<CComboBox*>(dlg.GetDlgItem(int(CDlgFocusConvScreen::IDC_SCREENS)));
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(list->GetCount(), 3);
            EXPECT_EQ(list->GetCurSel(), 0);
            QString text;
            list->GetLBText(2, text);
            EXPECT_EQ(text, "Thick conversion screen (RJ42 WL)");
            SaveShot(&dlg, "conversion_screen.png");
            list->SetCurSel(2);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(int(CDlgFocusConvScreen::IDC_SCREENS), CBN_SELCHANGE),
                            LPARAM(list->GetSafeHwnd()));
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        });
        return dlg.DoModal();
    };
    int kind = -1;
    EXPECT_TRUE(SettingsPrompts().chooseConversionScreen(kind));
    EXPECT_EQ(kind, 2);
    app->m_conversionScreenRunner = [](CDlgFocusConvScreen&) { return intptr_t(IDCANCEL); };
    kind = -1;
    EXPECT_FALSE(SettingsPrompts().chooseConversionScreen(kind));
    EXPECT_EQ(kind, -1);
}

TEST_F(MainFrameTest, LoginChangesLayTheViewsToolBarOutAndContextHelpTakesTheMouse)
{
    ASSERT_TRUE(Start());
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    CDlgToolbarView* bar = view->GetToolbarPanel();
    ASSERT_TRUE(bar && bar->GetSafeHwnd());
    CWnd* glp = bar->GetDlgItem(CDlgToolbarView::IDC_GLP);
    ASSERT_NE(glp, nullptr);
    glp->ShowWindow(SW_HIDE);
    frame->LogoutUser();
    EXPECT_TRUE(glp->GetStyle() & WS_VISIBLE) << "the tool bar's buttons are laid out again";

    // The control form's Help: the context-help mode until Escape.
    frame->SendMenuCommand(ID_CONTEXT_HELP);
    EXPECT_TRUE(frame->IsInHelpMode());
    EXPECT_EQ(CWnd::GetCapture(), frame);
    frame->ExitHelpMode();
    EXPECT_FALSE(frame->IsInHelpMode());
    EXPECT_NE(CWnd::GetCapture(), frame);
    EXPECT_EQ(CFrameWnd::HelpContextOf(bar), HID_BASE_RESOURCE + CDlgToolbarView::IDD);
}

namespace {

// The active document with `count` images named Gel 1 ...; the first is
// complete unless `emptyFirst`.
CImagesDoc* CompareImages(CMainFrame* frame, int count, bool emptyFirst = false)
{
    CImagesDoc* doc = frame ? frame->GetActiveImageDocument() : nullptr;
    if (!doc)
        return nullptr;
    // Small images of 64 x 48 after the first.
    // (Each copy is named at once: the document keeps one image of a name.)
    doc->GetImage(1)->SetName(QStringLiteral("Gel 1"));
    while (doc->GetImageCount() < count) {
        const int n = doc->GetImageCount() + 1;
        CImageDoc copy(QStringLiteral("Gel %1").arg(n), false);
        copy.GetDib()->CreateImage(0, 16, 4095, 64, 48);
        if (!doc->AddImageCopy(copy, false, false, false, false))
            return nullptr;
        doc->GetImage(doc->GetImageCount())->SetName(QStringLiteral("Gel %1").arg(n));
    }
    doc->GetImage(1)->SetNewImage(emptyFirst);
    doc->GetImage(1)->SetFrameComplete(emptyFirst ? 0 : 1);
    return doc;
}

// Runs the channel chooser inside its modal loop and picks `row` (-1: Cancel).
intptr_t PickChannel(CDlgChanelSelection& chooser, int row)
{
    QTimer::singleShot(0, [&chooser, row] {
        auto* list = dynamic_cast<CComboBox*>(chooser.GetDlgItem(CDlgChanelSelection::IDC_CHANNELS));
        if (row < 0 || !list) {
            chooser.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return;
        }
        list->SetCurSel(row);
        chooser.SendMessage(WM_COMMAND, MAKEWPARAM(CDlgChanelSelection::IDC_CHANNELS, CBN_SELCHANGE),
                            LPARAM(list->GetSafeHwnd()));
    });
    return chooser.DoModal();
}

QString LabelText(CDlgSelectImageMultiSplitter& dlg, int slot)
{
    CWnd* label = dlg.GetDlgItem(int(CDlgSelectImageMultiSplitter::IDC_LABEL1) + slot);
    return label && (label->GetStyle() & WS_VISIBLE) ? label->GetWindowText() : QStringLiteral("(hidden)");
}

} // namespace

TEST_F(MainFrameTest, ImagesToCompareChoosesByModeWithRolesLabelsAndOk)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(CompareImages(frame, 6), nullptr);
    const auto ok = [](CDlgSelectImageMultiSplitter& d) { return bool(d.GetDlgItem(IDOK)->IsWindowEnabled()); };

    // Mode 0: OK from two chosen rows on; a chosen row's background.
    {
        app->m_abCompareSelected.fill(false);
        CDlgSelectImageMultiSplitter dlg(0, frame);
        ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
        ASSERT_NE(dlg.GetGrid(), nullptr);
        EXPECT_EQ(dlg.GetGrid()->GetItemText(5, 0), "Gel 6");
        EXPECT_EQ(dlg.GetGrid()->GetItemText(6, 0), "");
        dlg.OnRowClick(1);
        EXPECT_FALSE(ok(dlg));
        EXPECT_EQ(dlg.GetGrid()->GetItemBkColour(1, 0), CDlgSelectImageMultiSplitter::kChosenColour);
        dlg.OnRowClick(4);
        EXPECT_TRUE(ok(dlg));
        dlg.OnRowClick(9);   // an empty row: nothing chosen there
        EXPECT_FALSE(app->m_abCompareSelected[9]);
        dlg.OnRowClick(4);
        EXPECT_FALSE(ok(dlg));
        EXPECT_EQ(dlg.GetGrid()->GetItemBkColour(4, 0), RGB(255, 255, 255));
        EXPECT_FALSE(dlg.HasSelectedLook(1));
        SaveShot(&dlg, "images_to_compare_mode0.png");
    }
    // Mode 1: the channel's colour and label; Cancel unchooses; unchoosing empties the slot.
    {
        app->m_abCompareSelected.fill(false);
        CDlgSelectImageMultiSplitter dlg(1, frame);
        int pick = 1;
        dlg.m_channelRunner = [&pick](CDlgChanelSelection& c) { return PickChannel(c, pick); };
        ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
        EXPECT_EQ(dlg.GetWindowText(), "Select the Multiplexing images");
        dlg.OnRowClick(2);
        EXPECT_EQ(dlg.m_slots[1], 2);
        EXPECT_EQ(dlg.GetGrid()->GetItemBkColour(2, 0), RGB(0, 250, 0));
        EXPECT_EQ(LabelText(dlg, 1), "Green");
        CRect label, grid;
        dlg.GetDlgItem(CDlgSelectImageMultiSplitter::IDC_LABEL2)->GetWindowRect(&label);
        dlg.GetGrid()->GetWindowRect(&grid);
        EXPECT_EQ(label.top - grid.top, 5 + 2 * 25) << "beside its row";
        pick = -1;
        dlg.OnRowClick(3);
        EXPECT_FALSE(app->m_abCompareSelected[3]) << "the chooser cancelled";
        dlg.OnRowClick(2);
        EXPECT_EQ(dlg.m_slots[1], CDlgSelectImageMultiSplitter::kNoSlot);
        EXPECT_EQ(LabelText(dlg, 1), "");
        EXPECT_EQ(dlg.GetGrid()->GetItemBkColour(2, 0), RGB(255, 255, 255));
    }
    // Mode 5: OK only once a blot signal is chosen.
    {
        app->m_abCompareSelected.fill(false);
        CDlgSelectImageMultiSplitter dlg(5, frame);
        int pick = 0;
        dlg.m_channelRunner = [&pick](CDlgChanelSelection& c) { return PickChannel(c, pick); };
        ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
        dlg.OnRowClick(0);
        pick = 1;
        dlg.OnRowClick(1);
        EXPECT_EQ(LabelText(dlg, 0), "Blot marker");
        EXPECT_EQ(LabelText(dlg, 1), "Optional image");
        EXPECT_FALSE(ok(dlg));
        pick = 2;
        dlg.OnRowClick(3);
        EXPECT_TRUE(ok(dlg));
        EXPECT_TRUE(dlg.HasSelectedLook(3));
        EXPECT_EQ(dlg.GetGrid()->GetItemBkColour(3, 0), GetSysColor(COLOR_HIGHLIGHT));
    }
    // Mode 6: images in the order chosen, four at most; taking one out moves the later ones up.
    {
        app->m_abCompareSelected.fill(false);
        CDlgSelectImageMultiSplitter dlg(6, frame);
        ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
        for (int row : {2, 0, 5})
            dlg.OnRowClick(row);
        EXPECT_EQ(dlg.m_nCount, 3);
        EXPECT_EQ(dlg.m_slots, (std::array<uint8_t, 4>{2, 0, 5, 255}));
        EXPECT_EQ(LabelText(dlg, 2), "Image 3");
        dlg.OnRowClick(0);
        EXPECT_EQ(dlg.m_nCount, 2);
        EXPECT_EQ(dlg.m_slots, (std::array<uint8_t, 4>{2, 5, 255, 255}));
        EXPECT_EQ(LabelText(dlg, 1), "Image 2");
        EXPECT_EQ(LabelText(dlg, 2), "(hidden)");
        for (int row : {0, 1, 3, 4})
            dlg.OnRowClick(row);
        EXPECT_EQ(dlg.m_nCount, 4);
        EXPECT_FALSE(app->m_abCompareSelected[4]) << "a fifth image is refused";
        EXPECT_EQ(dlg.ChosenCount(), 4);
    }
    // Modes 3, 4 and 7: one image; a click on an empty row clears the choice.
    struct SOneCase
    {
        uint8_t mode;
        QString title, label;
    };
    for (const SOneCase& c : {SOneCase{3, "Select Marker image", "Marker"}, SOneCase{4, "Select Signal image", "Signal"},
                              SOneCase{7, "Select reference image for normalisation", "(hidden)"}}) {
        SCOPED_TRACE(int(c.mode));
        app->m_abCompareSelected.fill(false);
        CDlgSelectImageMultiSplitter dlg(c.mode, frame);
        dlg.m_referenceNames = QStringList{"Gel 2", "Gel 5"};
        ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
        EXPECT_EQ(dlg.GetWindowText(), c.title);
        dlg.OnRowClick(1);
        dlg.OnRowClick(4);
        EXPECT_EQ(dlg.ChosenCount(), 1);
        EXPECT_TRUE(app->m_abCompareSelected[4]);
        EXPECT_EQ(dlg.m_slots[0], 4);
        EXPECT_TRUE(ok(dlg));
        EXPECT_EQ(LabelText(dlg, 0), c.label);
        dlg.OnRowClick(8);
        EXPECT_EQ(dlg.ChosenCount(), 0);
        EXPECT_FALSE(ok(dlg));
        if (c.mode == 7) {
            EXPECT_EQ(dlg.m_strChosenName, "Gel 5");
            EXPECT_EQ(dlg.GetGrid()->GetRowHeight(0), 0) << "not among the reference names";
            EXPECT_EQ(dlg.GetGrid()->GetRowHeight(1), 25);
            EXPECT_FALSE(dlg.GetDlgItem(CDlgSelectImageMultiSplitter::IDC_FROM_DISK)->GetStyle() & WS_VISIBLE);
        }
    }
}

TEST_F(MainFrameTest, ImagesToCompareLeavesOutAFirstImageWithoutPicture)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(CompareImages(frame, 3, true), nullptr);
    app->m_abCompareSelected.fill(false);
    CDlgSelectImageMultiSplitter dlg(0, frame);
    ASSERT_TRUE(dlg.Create(CDlgSelectImageMultiSplitter::IDD, frame));
    EXPECT_EQ(dlg.GetGrid()->GetRowHeight(0), 0);
    EXPECT_EQ(dlg.GetGrid()->GetRowHeight(1), 25);
    CRect grid;
    dlg.GetGrid()->GetWindowRect(&grid);
    EXPECT_EQ(grid.Height(), 11 * 25 + 2 * GetSystemMetrics(SM_CYEDGE));
}

// The multiplex, bioluminescence and paste commands show the chooser with
// nothing chosen, whatever an earlier chooser left: a click on a row chosen
// before chooses it rather than un-choosing it.
TEST_F(MainFrameTest, ProcessingChoosersStartWithNothingChosen)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(CompareImages(frame, 4), nullptr);
    CImageView* view = frame->GetActiveImageView();
    ASSERT_NE(view, nullptr);
    for (const int code : {13, 14, 18}) {
        SCOPED_TRACE(code);
        app->m_abCompareSelected.fill(false);
        app->m_abCompareSelected[0] = app->m_abCompareSelected[2] = true;   // left by the chooser before
        int chooserShown = 0, chosenAtStart = -1;
        bool rowChosen = false;
        QTimer::singleShot(0, [&] {
            CDlgSelectImageMultiSplitter* chooser = nullptr;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* wnd = dynamic_cast<CDlgSelectImageMultiSplitter*>(CWnd::FromWidget(top));
                if (wnd && top->isVisible())
                    chooser = wnd;
            }
            if (chooser) {
                ++chooserShown;
                chosenAtStart = chooser->ChosenCount();
                chooser->m_channelRunner = [](CDlgChanelSelection& channels) { return PickChannel(channels, 0); };
                chooser->OnRowClick(2);
                rowChosen = app->m_abCompareSelected[2];
                chooser->SendMessage(WM_COMMAND, IDCANCEL, 0);
            }
        });
        view->SendMessage(WM_VIEW_FUNCTION, WPARAM(code), 0);
        EXPECT_EQ(chooserShown, 1);
        EXPECT_EQ(chosenAtStart, 0);
        EXPECT_TRUE(rowChosen) << "a click on the row chosen before chooses it";
        EXPECT_FALSE(view->IsPostProcessingPanelOpen(false)) << "cancelled: no panel";
    }
}
