// A lab user works with the analysis program as it runs (a fresh home
// folder, the audit mode on): logs in through the login dialog, opens an
// audit archive from the File menu, chooses the image enhancement from the
// function selection, edits the GLP record, goes on to the molecular weight
// from the enhancement panel, reads the audit trail and the GLP report, saves
// the analysis and its template and reopens the template on the gel. A second
// run takes a gel on its command line and one through the clipboard, as the
// acquisition program hands them over. Commands go to the main window as its
// menus send them; captures of each window go where OZ_SCREENSHOTS points.
#include "acquisition/tests/LoginSupport.h"
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AuditViewer.h"
#include "analysis/tools/EnhFunctionFormView.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/mw/MWMatrixDlg.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "analysis/workspace/Analyse.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/ui/Dialog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <sodium.h>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CSelectFunction;
using lanixtest::TopModalDialog;
using lanixtest::CWhenModal;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

constexpr const char* kShots = "lanix_session_";


void PressDialogButton(CDialog& dialog, int id) { dialog.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// A 12-bit gel of three lanes with bands.
void MakeGel(CDib& dib)
{
    dib.CreateGreyWedge(120, 80, 12, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool lane = (x % 40) >= 10 && (x % 40) < 30;
            const bool band = lane && ((y + x / 40 * 7) % 20) < 4;
            values.push_back(band ? 3500.0 : lane ? 900.0 : 300.0);
        }
    dib.SetPixelsFromArray(values);
}

QString SaveGelTiff(const QString& folder)
{
    CDib dib;
    MakeGel(dib);
    QString path = folder + QStringLiteral("/gel");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path; // with the extension the writer gave it
}

struct CLabSession
{
    CGelmoraApp& app;
    CRecordingBoxes& boxes;
    oz::test::CScriptedCommonDialogs& dialogs;
    QString home;
    QString archive;

    lanix::CMainFrame* Main() { return app.GetMainFrame(); }
    CMDIChildWnd* Active() { return Main() ? Main()->MDIGetActive() : nullptr; }
    lanix::CImageDoc* Doc() { return Active() ? dynamic_cast<lanix::CImageDoc*>(Active()->GetActiveDocument()) : nullptr; }
    lanix::CImageView* PlainView() { return Active() ? dynamic_cast<lanix::CImageView*>(Active()->GetActiveView()) : nullptr; }
    template <class F> F* ActiveFrame() { return dynamic_cast<F*>(Active()); }
    void Command(UINT id) { Main()->PostMessage(WM_COMMAND, id, 0); }
    void Wait(int ms) { oz::test::CWindowDriver::ProcessEvents(ms); }

    void ClickIn(CWnd& owner, UINT id)
    {
        CWnd* button = owner.GetDlgItem(int(id));
        ASSERT_NE(button, nullptr) << "button " << id;
        ClickButton(button);
    }

    // The name picked with the keys, the password typed, and Enter.
    void LogIn()
    {
        CWhenModal<CCFR21_LoginDlg> login([](CCFR21_LoginDlg& d) {
            using namespace oz::test::session;
            ChooseUserByKeys(d, QStringLiteral("ana"));
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("anapw"));
            oz::test::CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Return);
        });
        Command(lanix::ID_USER_LOGIN);
        ASSERT_TRUE(WaitUntil([&] { return Main()->LoginState().HasUser(); }))
            << "the login dialog logs ana in (dialog answered: " << login.done << ")" << boxes.Listed();
        EXPECT_TRUE(login.done);
        EXPECT_EQ(Main()->LoginState().GetUserName(), QStringLiteral("ana"));
    }

    // File > Open: the plain image window with its function selection.
    void OpenArchive()
    {
        dialogs.ChooseFile(archive);
        const size_t before = dialogs.fileRequests.size();
        Command(ID_FILE_OPEN);
        ASSERT_TRUE(WaitUntil([&] { return PlainView() != nullptr; })) << "the archive opens" << boxes.Listed();
        ASSERT_EQ(dialogs.fileRequests.size(), before + 1);
        EXPECT_TRUE(dialogs.fileRequests.back().filter.contains(QStringLiteral("CFR"))) << "audit archives only";
        CSelectFunction* select = PlainView()->GetSelectFunction();
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return select->IsWindowVisible() != FALSE; }));
        Wait(200);
        Shot(Main(), kShots, "plain_window");
    }

    void Enhancement()
    {
        CSelectFunction* select = PlainView()->GetSelectFunction();
        ASSERT_NO_FATAL_FAILURE(ClickIn(*select, CSelectFunction::IDC_ENHANCEMENT));
        ASSERT_TRUE(WaitUntil([&] { return ActiveFrame<lanix::CImageEnhSplitter>() != nullptr; }))
            << "the enhancement window opens" << boxes.Listed();
        auto* panel = dynamic_cast<lanix::CEnhFunctionFormView*>(ActiveFrame<lanix::CImageEnhSplitter>()->m_splitter.GetPane(0, 0));
        ASSERT_NE(panel, nullptr);
        Wait(300);
        Shot(Main(), kShots, "enhancement");

        // The GLP record over the right half of the panel.
        CWhenModal<lanix::CVisuGlp> glp([this](lanix::CVisuGlp& d) {
            Shot(&d, kShots, "glp_record");
            d.SetDlgItemText(lanix::CVisuGlp::IDC_TITLE, QStringLiteral("Session gel"));
            PressDialogButton(d, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(ClickIn(*panel, lanix::CEnhFunctionFormView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return glp.done; }));
        Wait(200);
        EXPECT_EQ(Doc()->GetImageRecord().GetTitle(), QStringLiteral("Session gel"));

        // "Analyse" offers the analyses again; the molecular weight takes over.
        ASSERT_NO_FATAL_FAILURE(ClickIn(*panel, lanix::CEnhFunctionFormView::IDC_ANALYSE));
        CSelectFunction* choice = panel->GetSelectFunction();
        ASSERT_NE(choice, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return choice->IsWindowVisible() != FALSE; }));
        Shot(Main(), kShots, "enhancement_analyse");
        ASSERT_NO_FATAL_FAILURE(ClickIn(*choice, CSelectFunction::IDC_MOLECULAR_WEIGHT));
        ASSERT_TRUE(WaitUntil([&] { return ActiveFrame<lanix::CImageSplitter>() != nullptr; }))
            << "the molecular-weight window opens" << boxes.Listed();
        EXPECT_EQ(Doc()->GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
        Wait(300);
        Shot(Main(), kShots, "molecular_weight");
    }

    // Audit > Audit trail, and the current GLP report from the viewer.
    void AuditTrail()
    {
        bool reportShown = false;
        CWhenModal<lanix::CCFR21_ViewData> viewer([&](lanix::CCFR21_ViewData& d) {
            Shot(&d, kShots, "audit_trail");
            EXPECT_EQ(d.GetWindowText(), QStringLiteral("ana (Ana Lyst)"));
            EXPECT_GE(d.ActionGrid().GetRowCount(), 2) << "the archive's action and this session's";
            // The report runs modally from the viewer; it is closed from its own loop.
            auto report = std::make_shared<CWhenModal<lanix::CVisuGlp>>([&](lanix::CVisuGlp& r) {
                reportShown = true;
                Shot(&r, kShots, "glp_report");
                PressDialogButton(r, IDCANCEL);
            });
            QTimer::singleShot(0, qApp, [&d, report] {
                d.SendMessage(WM_COMMAND, MAKEWPARAM(lanix::CCFR21_ViewData::IDC_CURRENT_GLP, BN_CLICKED), 0);
                PressDialogButton(d, IDOK);
            });
        });
        Command(lanix::ID_AUDIT_TRAIL);
        ASSERT_TRUE(WaitUntil([&] { return viewer.done && TopModalDialog<lanix::CCFR21_ViewData>() == nullptr; }))
            << boxes.Listed();
        EXPECT_TRUE(reportShown) << "the viewer shows the current GLP report";
    }

    // The analysis and its template, as the page's save button writes them.
    void SaveAndReopen()
    {
        lanix::CImageDoc* doc = Doc();
        ASSERT_NE(doc, nullptr);
        const QString analysis = home + QStringLiteral("/session.Ana");
        const QString parameters = home + QStringLiteral("/session.Par");
        dialogs.ChooseFile(analysis).ChooseFile(parameters);
        // The similarity matrix page's " Save analysis/Template": the page
        // tells the panel, the panel the analysis window, which saves.
        auto* splitter = ActiveFrame<lanix::CImageSplitter>();
        ASSERT_NE(splitter, nullptr);
        lanix::CFunctionsFormView* panel = splitter->GetFunctionsView();
        ASSERT_NE(panel, nullptr);
        lanix::CMWMatrixDlg* matrix = nullptr;
        for (int slot = 0; slot < lanix::CFunctionsFormView::kSlotCount && !matrix; ++slot)
            matrix = dynamic_cast<lanix::CMWMatrixDlg*>(panel->GetPage(slot));
        ASSERT_NE(matrix, nullptr) << "the panel holds the similarity matrix page";
        constexpr int kSaveButton = 1143;
        for (const QString& path : {analysis, parameters}) {
            const size_t asked = dialogs.fileRequests.size();
            matrix->SendMessage(WM_COMMAND, MAKEWPARAM(kSaveButton, BN_CLICKED), 0);
            ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(path); })) << path.toStdString() << boxes.Listed();
            EXPECT_EQ(dialogs.fileRequests.size(), asked + 1) << "one save dialog per click";
            EXPECT_FALSE(matrix->IsActionActive(4)) << "the save button shows closed again";
        }
        ASSERT_TRUE(QFileInfo::exists(analysis));
        ASSERT_TRUE(QFileInfo::exists(parameters));
        {
            lanix::CImageDoc reread;
            EXPECT_TRUE(reread.LoadAnalysisFile(analysis)) << "the analysis file reads back";
            ASSERT_NE(reread.GetAnalyse(), nullptr);
            EXPECT_EQ(reread.GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
        }

        // A copy of the gel from the File menu, then the template from the
        // selection.
        const QString again = home + QStringLiteral("/gel-again.CFR");
        ASSERT_TRUE(QFile::copy(archive, again));
        archive = again;
        ASSERT_NO_FATAL_FAILURE(OpenArchive());
        dialogs.ChooseFile(parameters);
        // The panel's small buttons show once the pointer has been over it;
        // the command is the one its "Load a template file" button sends.
        PlainView()->GetSelectFunction()->PostMessage(
            WM_COMMAND, MAKEWPARAM(CSelectFunction::IDC_LOAD_TEMPLATE, BN_CLICKED), 0);
        ASSERT_TRUE(WaitUntil([&] { return ActiveFrame<lanix::CImageSplitter>() != nullptr; }))
            << "the template's window opens" << boxes.Listed();
        EXPECT_EQ(Doc()->GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
        EXPECT_EQ(Doc()->m_strTemplatePath, parameters);
    }

    // WM_CLOSE closes each molecular-weight window and its document (the
    // copy's: the first gel's closed when File > Open opened the copy).
    void CloseEachWindow()
    {
        const std::vector<CMDIChildWnd*>& windows = Main()->GetMDIClient()->ChildrenByActivation();
        ASSERT_EQ(windows.size(), 1u) << "the copy's";
        while (!windows.empty()) {
            CMDIChildWnd* window = windows.front();
            ASSERT_NE(dynamic_cast<lanix::CImageSplitter*>(window), nullptr);
            const HWND handle = window->m_hWnd;
            window->PostMessage(WM_CLOSE);
            ASSERT_TRUE(WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; }))
                << "WM_CLOSE closes the molecular-weight window" << boxes.Listed();
        }
        for (int t = 0; t < 5; ++t) {
            CMultiDocTemplate* tpl = app.GetTemplate(t);
            EXPECT_TRUE(!tpl || tpl->Documents().empty()) << "template " << t;
        }
    }

    void Run()
    {
        ASSERT_TRUE(app.IsAuditMode());
        ASSERT_NO_FATAL_FAILURE(LogIn());
        ASSERT_NO_FATAL_FAILURE(OpenArchive());
        ASSERT_NO_FATAL_FAILURE(Enhancement());
        ASSERT_NO_FATAL_FAILURE(AuditTrail());
        ASSERT_NO_FATAL_FAILURE(SaveAndReopen());
        ASSERT_NO_FATAL_FAILURE(CloseEachWindow());
    }
};

// The users of the audit folder: ana analyses, boss administers.
void WriteUsers(const QString& folder)
{
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    ASSERT_TRUE(QDir().mkpath(folder));
    CCFR21_LoginUserList users;
    for (const char* name : {"boss", "ana"}) {
        auto u = std::make_unique<CCFR21_LoginUser>();
        u->m_strName = QString::fromLatin1(name);
        const bool boss = name[0] == 'b';
        u->m_nRole = boss ? 4 : 0;
        u->m_strNameB = boss ? QString() : QStringLiteral("Ana");
        u->m_strNameA = boss ? QString() : QStringLiteral("Lyst");
        u->m_history.assign(3, QByteArray());
        u->SetPassword(u->m_strName + QStringLiteral("pw"));
        u->m_nRenewalPeriod = 0;
        u->m_bRenewalRequested = 0; // the passwords are the users' own
        ASSERT_TRUE(users.AddUser(std::move(u)));
    }
    ASSERT_TRUE(users.Save(folder, true));
}

// An audit archive of the gel with the acquisition program's first action.
QString WriteArchive(const QString& folder, const QString& auditFolder)
{
    lanix::CImageDoc source;
    EXPECT_TRUE(source.OpenImageFile(SaveGelTiff(folder)));
    CCFR21_ImageRecord& record = source.m_auditRecord;
    CImageRecord acquired;
    acquired.SetTitle(QStringLiteral("Agarose gel"));
    record.SetAcquisitionSnapshot(acquired, QStringLiteral("gel"));
    record.SetCurrentSnapshot(acquired, QStringLiteral("gel"));
    EXPECT_TRUE(record.AddActionWithDetail(2, "0", "35", "ana", nullptr, "Lanix", "4.2", "LAB-PC", "gel.CFR", auditFolder));
    const QString path = folder + QStringLiteral("/gel.CFR");
    EXPECT_TRUE(record.SaveArchive(path, source.GetImage()->GetImage(), auditFolder, QStringLiteral("ana")));
    return path;
}

class LanixSession : public lanixtest::CLanixJourney
{
protected:
    void TearDown() override
    {
        CLanixJourney::TearDown();
        SetAuditConfig(SAuditConfig()); // the audit mode of a run ends with it
    }
    // Runs the program with its switches; session runs once it has started.
    int Run(const QStringList& switches, const std::function<void(CGelmoraApp&)>& session)
    {
        return lanix::RunLanix(*qApp, switches, [&](CGelmoraApp& app) {
            session(app);
            lanixtest::CloseProgram(app, closedHard);
        });
    }
};

} // namespace

TEST_F(LanixSession, LoginEnhancementAuditTrailGlpReportAndTheAnalysisSavedAndReopened)
{
    const QString audit = home.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(WriteUsers(audit));
    const QString archive = WriteArchive(home.path(), audit);
    bool ran = false;
    const int exitCode = Run({"-Lanix", "-" + audit, "-", "-0", "-0", "-0", "-4095", "-1"}, [&](CGelmoraApp& app) {
        CLabSession session{app, *boxes, *dialogs, home.path(), archive};
        session.Run();
        ran = !::testing::Test::HasFatalFailure();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(closedHard) << "the program closed";
    EXPECT_EQ(exitCode, 0);
}

TEST_F(LanixSession, AGelOnTheCommandLineAndOneThroughTheClipboard)
{
    const QString gel = SaveGelTiff(home.path());
    bool ran = false;
    const int exitCode = Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-4095", "-1"}, [&](CGelmoraApp& app) {
        lanix::CMainFrame* main = app.GetMainFrame();
        auto activeDoc = [main]() -> lanix::CImageDoc* {
            CMDIChildWnd* child = main->MDIGetActive();
            return child ? dynamic_cast<lanix::CImageDoc*>(child->GetActiveDocument()) : nullptr;
        };
        // The command line's gel opens in the molecular-weight window.
        ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<lanix::CImageSplitter*>(main->MDIGetActive()) != nullptr; }))
            << boxes->Listed();
        ASSERT_NE(activeDoc(), nullptr);
        EXPECT_EQ(activeDoc()->GetAnalyse()->type, lanix::CAnalyse::MolecularWeight);
        int w = 0, h = 0;
        activeDoc()->GetImageSize(w, h);
        EXPECT_EQ(w, 120);
        EXPECT_EQ(h, 80);
        Shot(main, kShots, "command_line");

        // The acquisition program's record on the clipboard: a new plain window.
        CDib handed;
        MakeGel(handed);
        CImageRecord record;
        record.SetImageName(QStringLiteral("handed"));
        CKDDataExchange(0).CopyToClipboard(nullptr, 0, *handed.GetImage(), record, 0, 4095, 1.0f, 1, 0, 0);
        ASSERT_TRUE(WaitUntil([&] {
            CMDIChildWnd* child = main->MDIGetActive();
            return child && dynamic_cast<lanix::CImageView*>(child->GetActiveView()) != nullptr;
        }))
            << "the clipboard poll opens the handed-over gel" << boxes->Listed();
        EXPECT_EQ(activeDoc()->m_bHandOver, 1);
        EXPECT_FALSE(CKDDataExchange(0).IsAvailable()) << "the record is taken off the clipboard";
        Shot(main, kShots, "clipboard");
        ran = !::testing::Test::HasFatalFailure();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(closedHard) << "the program closed";
    EXPECT_EQ(exitCode, 0);
}

namespace {

// The users file as the site's administrator makes it with the users tool:
// the administrator and an approver with a one-time password. The tool finds
// the computer's audit configuration (the folder, light password hashing).
void MakeUsersWithTheTool(const QString& folder)
{
    using oz::test::session::RunBuiltTool;
    ASSERT_NO_FATAL_FAILURE(oz::test::session::WriteAuditConfig(folder));
    QString said;
    ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"), {QStringLiteral("create"), QStringLiteral("boss")},
                           {QStringLiteral("Boss-1234")}, &said),
              0)
        << said.toStdString();
    ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"),
                           {QStringLiteral("add"), QStringLiteral("ana"), QStringLiteral("--role"), QStringLiteral("1"),
                            QStringLiteral("--first"), QStringLiteral("Ana"), QStringLiteral("--last"),
                            QStringLiteral("Lyst")},
                           {QStringLiteral("Boss-1234"), QStringLiteral("Once-4711")}, &said),
              0)
        << said.toStdString();
}

} // namespace

// A user the users tool made logs in with the mouse (the one-time password,
// then a password of her own), approves the gel (the signature goes into the
// folder's actions journal, and the gel is saved), logs out, logs in again
// with the keys alone and her own password, and logs out; the audit folder
// verifies afterwards.
TEST_F(LanixSession, AUserOfTheUsersToolLogsInApprovesAndLogsOut)
{
    QTemporaryDir shared; // the audit folder outlives the program
    ASSERT_TRUE(shared.isValid());
    const QString audit = shared.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(MakeUsersWithTheTool(audit));
    const QString archive = WriteArchive(home.path(), audit);
    bool ran = false;
    int renewals = 0;
    const int exitCode = Run({"-Lanix", "-" + audit, "-", "-0", "-0", "-0", "-4095", "-1"}, [&](CGelmoraApp& app) {
        using namespace oz::test::session;
        CLabSession session{app, *boxes, *dialogs, home.path(), archive};
        lanix::CMainFrame* main = app.GetMainFrame();
        ASSERT_TRUE(app.IsAuditMode());

        // 1. The mouse: the name from the list, the one-time password, OK; the
        // renewal request takes her own password.
        CWhenModal<CCFR21RenewPasswordDlg> renew([&](CCFR21RenewPasswordDlg& r) {
            ++renewals;
            EXPECT_FALSE(r.GetDlgItem(CCFR21RenewPasswordDlg::IDC_OLD)->IsWindowEnabled());
            DefinePassword(r, QStringLiteral("Ana-own-1"));
        });
        CWhenModal<CCFR21_LoginDlg> byMouse([](CCFR21_LoginDlg& d) {
            ChooseUserByMouse(d, QStringLiteral("ana"));
            EXPECT_EQ(CWnd::GetFocus(), d.GetDlgItem(CCFR21_LoginDlg::IDC_PASSWORD)) << "the choice moves on";
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("Once-4711"));
            ClickControlLater(d, IDOK); // OK opens the renewal request
        });
        session.Command(lanix::ID_USER_LOGIN);
        ASSERT_TRUE(WaitUntil([&] { return main->LoginState().GetUserName() == QStringLiteral("ana"); }))
            << "ana logs in (answered: " << byMouse.done << ", renewal: " << renew.done << ")" << boxes->Listed();
        EXPECT_EQ(renewals, 1);

        // 2. The gel opened and approved: the signature is journalled.
        ASSERT_NO_FATAL_FAILURE(session.OpenArchive());
        dialogs->ChooseFile(home.filePath(QStringLiteral("approved.CFR")));
        CWhenModal<CCFR21_GetPasswordDlg> password([](CCFR21_GetPasswordDlg& p) {
            ClickControl(p, CCFR21_GetPasswordDlg::IDC_PASSWORD);
            TypeHere(QStringLiteral("Ana-own-1"));
            ClickControlLater(p, IDOK);
        });
        session.Command(lanix::ID_APPROVE_IMAGE);
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(home.filePath(QStringLiteral("approved.CFR"))); }))
            << "the approved gel is saved" << boxes->Listed();
        EXPECT_TRUE(password.done) << "the approval asks for her password";
        CCFR21_ListAction journalled;
        ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(audit, journalled));
        bool signedByAna = false;
        for (int i = 0; i < journalled.GetCount(); ++i)
            signedByAna = signedByAna || (journalled.GetAt(i)->m_nType == 16 &&
                                          journalled.GetAt(i)->m_strUser == QStringLiteral("ana") &&
                                          journalled.GetAt(i)->m_strNew == QStringLiteral("Ana Lyst"));
        EXPECT_TRUE(signedByAna) << "the approval with her full name is in the actions journal";

        // 3. Logged out, then in again with the keys alone.
        session.Command(lanix::ID_USER_LOGOUT);
        ASSERT_TRUE(WaitUntil([&] { return !main->LoginState().HasUser(); })) << "logged out";
        CWhenModal<CCFR21_LoginDlg> byKeys([](CCFR21_LoginDlg& d) {
            ChooseUserByKeys(d, QStringLiteral("ana"));
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("Ana-own-1"));
            oz::test::CWindowDriver::Key(CWnd::GetFocus(), Qt::Key_Return); // logs in
        });
        session.Command(lanix::ID_USER_LOGIN);
        ASSERT_TRUE(WaitUntil([&] { return main->LoginState().GetUserName() == QStringLiteral("ana"); }))
            << "ana logs in again (answered: " << byKeys.done << ")" << boxes->Listed();
        EXPECT_EQ(renewals, 1) << "her own password needs no renewal";
        session.Command(lanix::ID_USER_LOGOUT);
        ASSERT_TRUE(WaitUntil([&] { return !main->LoginState().HasUser(); })) << "logged out";
        ran = !::testing::Test::HasFatalFailure();
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(closedHard) << "the program closed";
    EXPECT_EQ(exitCode, 0);

    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(audit));
    int logins = 0, logouts = 0;
    for (const CCFR21_ActivityLog& e : log.Entries())
        if (e.m_strUser == QStringLiteral("ana")) {
            logins += e.m_nCode == kActLogin ? 1 : 0;
            logouts += e.m_nCode == kActLogout ? 1 : 0;
        }
    EXPECT_EQ(logins, 2);
    EXPECT_EQ(logouts, 2);
    QString said;
    EXPECT_EQ(oz::test::session::RunBuiltTool(QStringLiteral("audit-verify"), {audit}, {}, &said), 0)
        << said.toStdString();
}
