// The application object and the main frame: start-up with the first image
// window, the command line, the user-right test in and outside the audit
// mode, power notices, the search for the active image frame, and close.
#include "acquisition/app/DlgSettings.h"
#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/AcquisitionEnv.h"
#include "acquisition/document/AcquisitionModesEnv.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImagesDoc.h"
#include "platform/resources/Resources.h"
#include "platform/services/CommonDialogs.h"
#include "platform/services/Services.h"
#include "acquisition/records/ActivityLog.h"
#include <QDir>
#include "platform/settings/Folders.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/settings/SettingsStore.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

QString SourceDir()
{
    const char* dir = std::getenv("OZ_SOURCE_DIR");
    return dir ? QString::fromLocal8Bit(dir) : QStringLiteral(".");
}

class CPlainView : public CView
{
    DECLARE_DYNCREATE(CPlainView)
};
IMPLEMENT_DYNCREATE(CPlainView, CView)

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

    app->m_bCfr21Active = true;
    app->m_strCfr21Path = m_dir.path() + QStringLiteral("/audit");
    ASSERT_TRUE(QDir().mkpath(app->m_strCfr21Path));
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
    app->m_bCfr21Active = true;
    frame->m_loginPrompt = [](QString&, QString&) { return false; };
    frame->SendMenuCommand(ID_FILE_OPEN);
    EXPECT_EQ(dialogs->fileRequests.size(), 2u) << "nobody logged in: refused before the dialog";
    app->m_bCfr21Active = false;
}
