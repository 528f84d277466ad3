// The audit commands of the real program: Audit trail opens the audit viewer
// on the open audit archive after a login, and the mode selection turns the
// audit mode on with the administrator's password and asks for a login.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/tools/AuditModeSelection.h"
#include "analysis/tools/AuditViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/WindowRegistry.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <sodium.h>

#include <gtest/gtest.h>

using lanix::CCFR21_ModeSelectionDlg;
using lanix::CCFR21_ViewData;
using lanix::CGelmoraApp;
using lanix::CImageDoc;
using lanixtest::TopModalDialog;

namespace {

// Runs act once a dialog of type D is on top (polled from the modal loop); false when none came.
template <class D> struct AuditShellStep
{
    std::function<void(D&)> act;
    bool done = false;
    QTimer timer;
    explicit AuditShellStep(std::function<void(D&)> a) : act(std::move(a))
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (D* d = TopModalDialog<D>(); d && !done) {
                done = true;
                act(*d);
            }
        });
        timer.start();
    }
};

class AuditShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString source = qEnvironmentVariable("OZ_SOURCE_DIR");
        SetFoldersRoot(m_dir.path());
        oz::CWindowRegistry::SetRegistryFolder(m_dir.path() + "/registry");
        oz::res::SetResourcesFolder(source + "/resources");
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(source + "/resources/texts");
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
        m_folder = m_dir.path() + "/audit";
        ASSERT_TRUE(QDir().mkpath(m_folder));
        CCFR21_LoginUserList users;
        for (const char* name : {"boss", "ana"}) {
            auto u = std::make_unique<CCFR21_LoginUser>();
            u->m_strName = QString::fromLatin1(name);
            u->m_nRole = name[0] == 'b' ? 4 : 0;
            u->m_strNameB = name[0] == 'b' ? QString() : QStringLiteral("Ana");
            u->m_strNameA = name[0] == 'b' ? QString() : QStringLiteral("Lyst");
            u->m_history.assign(3, QByteArray());
            u->SetPassword(u->m_strName + QStringLiteral("pw"));
            u->m_nRenewalPeriod = 0;
            ASSERT_TRUE(users.AddUser(std::move(u)));
        }
        ASSERT_TRUE(users.Save(m_folder, true));
    }
    void TearDown() override
    {
        if (app) {
            if (frame && CWnd::FromHandle(frame->m_hWnd) == frame)
                frame->DestroyWindow();
            app->ExitInstance();
            app.reset();
        }
        lanix::CMainFrame::DefaultLoginPrompt() = nullptr;
        oz::CWindowRegistry::SetRegistryFolder(QString());
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
        SetFoldersRoot(QString());
        SetAuditConfig(SAuditConfig());
    }
    BOOL Start(const QString& image, const QString& auditFolder)
    {
        app = std::make_unique<CGelmoraApp>(
            std::make_unique<CSettingsStore>(CSettingsStore::OpenFile(m_dir.path() + "/settings.ini")));
        app->m_strWorkingFolder = m_dir.path();
        app->m_arguments = {"-Gel Cabinet", "-" + auditFolder, "-" + image, "-0", "-0", "-0", "-4095", "-1",
                            "-PellixZorClass", "-1", "-0", "-0"};
        const BOOL ok = app->InitInstance();
        frame = app->GetMainFrame();
        return ok;
    }
    // An audit archive of a small grey gel with one action of the acquisition program.
    QString MakeAuditArchive()
    {
        CDib dib;
        dib.CreateGreyWedge(64, 32, 12, false, true, true);
        QString tiff = m_dir.path() + "/gel.tif";
        EXPECT_EQ(dib.SaveImageFile(tiff, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
        CImageDoc source;
        EXPECT_TRUE(source.OpenImageFile(tiff));
        CCFR21_ImageRecord& record = source.m_auditRecord;
        CImageRecord acquired;
        acquired.SetTitle(QStringLiteral("Agarose gel 3"));
        record.SetAcquisitionSnapshot(acquired, QStringLiteral("gel"));
        record.SetCurrentSnapshot(acquired, QStringLiteral("gel"));
        EXPECT_TRUE(record.AddActionWithDetail(2, "0", "35", "ana", nullptr, "Gel Cabinet", "4.2", "LAB-PC", "gel.CFR",
                                               m_folder));
        const QString path = m_dir.path() + "/gel.CFR";
        EXPECT_TRUE(record.SaveArchive(path, source.GetImage()->GetImage(), m_folder, QStringLiteral("ana")));
        return path;
    }

    QTemporaryDir m_dir;
    QString m_folder;
    oz::test::CServiceDoubles doubles;
    std::unique_ptr<CGelmoraApp> app;
    lanix::CMainFrame* frame = nullptr;
};

} // namespace

TEST_F(AuditShellTest, AuditTrailAsksTheLoginThenShowsTheImagesActionsAndChecks)
{
    int prompts = 0;
    bool answer = false;
    lanix::CMainFrame::DefaultLoginPrompt() = [&](QString& name, QString& password) {
        ++prompts;
        name = QStringLiteral("ana");
        password = QStringLiteral("anapw");
        return answer;
    };
    const QString archive = MakeAuditArchive();
    ASSERT_TRUE(Start(QString(), m_folder));
    ASSERT_TRUE(app->IsAuditMode());
    ASSERT_NE(app->GetTemplateOf(129)->OpenDocumentFile(archive), nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_FALSE(frame->HasNoActiveChild()) << "the audit archive is open";

    // Nobody logs in: nothing opens.
    {
        AuditShellStep<CCFR21_ViewData> step([](CCFR21_ViewData& d) { d.EndDialog(IDCANCEL); });
        frame->SendMessage(WM_COMMAND, lanix::ID_AUDIT_TRAIL, 0);
        EXPECT_FALSE(step.done);
        EXPECT_EQ(prompts, 1);
    }
    answer = true;
    AuditShellStep<CCFR21_ViewData> step([&](CCFR21_ViewData& d) {
        EXPECT_EQ(d.GetWindowText(), QStringLiteral("ana (Ana Lyst)"));
        CKDGrid& actions = d.ActionGrid();
        ASSERT_GE(actions.GetRowCount(), 2);
        EXPECT_EQ(actions.GetItemText(1, 2), QStringLiteral("Brightness"));
        CKDGrid& files = d.FileGrid();
        bool archiveIntact = false;
        for (int r = 1; r < files.GetRowCount(); ++r)
            if (files.GetItemText(r, 0) == archive)
                archiveIntact = files.GetItemText(r, 1).startsWith(QStringLiteral("intact"));
        EXPECT_TRUE(archiveIntact);
        if (const char* out = std::getenv("OZ_SCREENSHOTS"))
            oz::test::CWindowDriver::SaveCapture(&d, QString::fromLocal8Bit(out) + "/audit_trail_command.png");
        d.EndDialog(IDOK);
    });
    frame->SendMessage(WM_COMMAND, lanix::ID_AUDIT_TRAIL, 0);
    EXPECT_TRUE(step.done);
    EXPECT_EQ(frame->LoginState().GetUserName(), QStringLiteral("ana"));
}

TEST_F(AuditShellTest, ModeSelectionTurnsTheAuditModeOnAndAsksForALogin)
{
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previous = oz::InstallCommonDialogService(dialogs);
    dialogs->ChooseFile(CCFR21_LoginUserList::FilePath(m_folder));
    int prompts = 0;
    lanix::CMainFrame::DefaultLoginPrompt() = [&](QString&, QString&) {
        ++prompts;
        return false;
    };
    ASSERT_TRUE(Start(QString(), QString()));
    ASSERT_FALSE(app->IsAuditMode());
    AuditShellStep<CCFR21_ModeSelectionDlg> select([](CCFR21_ModeSelectionDlg& d) {
        d.PostMessage(WM_COMMAND, MAKEWPARAM(CCFR21_ModeSelectionDlg::IDC_AUDIT, BN_CLICKED), 0);
    });
    AuditShellStep<CCFR21_GetPasswordDlg> password([](CCFR21_GetPasswordDlg& d) {
        d.SetDlgItemText(CCFR21_GetPasswordDlg::IDC_PASSWORD, QStringLiteral("bosspw"));
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    QTimer confirm;
    confirm.setInterval(5);
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        if (!password.done)
            return;
        if (auto* d = TopModalDialog<CCFR21_ModeSelectionDlg>())
            d->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    confirm.start();
    frame->SendMessage(WM_COMMAND, lanix::ID_AUDIT_MODE_SELECTION, 0);
    oz::InstallCommonDialogService(previous);
    EXPECT_TRUE(select.done);
    EXPECT_TRUE(password.done);
    EXPECT_TRUE(app->IsAuditMode());
    EXPECT_EQ(app->GetAuditFolder(), m_folder);
    EXPECT_EQ(AuditConfig().folder, m_folder) << "the records write into the chosen folder";
    EXPECT_EQ(prompts, 1) << "the login is asked for once the mode is on";
}

TEST_F(AuditShellTest, TheLoginDialogInstalledAfterTheMainFrameIsTheOneAsked)
{
    // The program installs its login dialog after the main frame is made.
    ASSERT_TRUE(Start(QString(), m_folder));
    int prompts = 0;
    lanix::CMainFrame::DefaultLoginPrompt() = [&](QString& name, QString& password) {
        ++prompts;
        name = QStringLiteral("ana");
        password = QStringLiteral("anapw");
        return true;
    };
    frame->SendMessage(WM_COMMAND, lanix::ID_USER_LOGIN, 0);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(frame->LoginState().GetUserName(), QStringLiteral("ana"));
}
