// A laboratory works in the audit mode. Its administrator makes the users
// with the users tool under the computer's audit configuration; the analyst
// starts the analysis program, logs in from the Options menu (her one-time
// password, then one of her own), tries a plain TIFF gel with File > Open
// (Ctrl+O), which the audit mode refuses with a box naming the file and the
// reason, opens the 8-bit gel's audit archive (".CFR") from the File menu with
// the mouse, chooses the molecular weight, sets the number of lanes and goes
// on to the band edition, approves the gel from the Audit menu (it is saved as
// an audit archive), opens the audit trail from the Audit menu and the
// current GLP record from it, and logs out. Everything is done with the mouse
// and the keys; the file dialogs are answered by the scripted dialogs. The
// folder's two journals then hold, one by one, the records of what she did,
// and the verifier passes the folder. Outside the audit mode the Audit menu
// opens with its commands greyed. Captures of each step go where
// OZ_SCREENSHOTS points.
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/SessionSupport.h"
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "acquisition/records/ImageRecord.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/ImageView.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/AuditViewer.h"
#include "analysis/tools/GlpViewer.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/FunctionDialog.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "acquisition/image/BaseDib.h"
#include "platform/testing/WindowDriver.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sodium.h>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CSelectFunction;
using lanixtest::CWhenModal;
using lanixtest::TopModalDialog;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::Shot;
using oz::test::session::WaitUntil;

namespace {

constexpr const char* kShots = "lanix_journey_audit_";


// An 8-bit gel of three lanes with bands.
void PaintGel(CDib& dib)
{
    dib.CreateGreyWedge(120, 80, 8, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x) {
            const bool lane = (x % 40) >= 10 && (x % 40) < 30;
            const bool band = lane && ((y + x / 40 * 7) % 20) < 4;
            values.push_back(band ? 220.0 : lane ? 90.0 : 30.0);
        }
    dib.SetPixelsFromArray(values);
}

// The gel as a plain TIFF.
QString SaveGel(const QString& folder)
{
    CDib dib;
    PaintGel(dib);
    QString path = folder + QStringLiteral("/gel");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path; // with the extension the writer gave it
}

// The gel as the acquisition program keeps it in the audit mode: an audit
// archive whose first and current snapshots are the gel's record, saved
// through the records library (its hash journalled in the audit folder).
QString SaveGelArchive(const QString& folder, const QString& audit)
{
    CDib dib;
    PaintGel(dib);
    CImageRecord acquired;
    acquired.SetImageName(QStringLiteral("gel"));
    acquired.SetTitle(QStringLiteral("Agarose gel"));
    CCFR21_ImageRecord record;
    record.SetAcquisitionSnapshot(acquired, QStringLiteral("boss"));
    record.SetCurrentSnapshot(acquired, QStringLiteral("boss"));
    const QString path = folder + QStringLiteral("/gel.CFR");
    QString error;
    EXPECT_TRUE(record.SaveArchive(path, dib.GetImage(), audit, QStringLiteral("boss"), &error)) << error.toStdString();
    return path;
}

// The computer's audit configuration (the folder, light password hashing)
// and the users the administrator makes with the users tool: herself and an
// analyst who may approve, with a one-time password.
void ConfigureAuditAndUsers(const QString& folder)
{
    using oz::test::session::RunBuiltTool;
    ASSERT_NO_FATAL_FAILURE(oz::test::session::WriteAuditConfig(folder));
    SetAuditConfig(SAuditConfig::Load());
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

// Replaces the text of an edit as a user does: a click in it, the old text
// taken away with the keys, the new text typed, Tab to leave it.
void TypeInto(CWnd* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    CRect r;
    edit->GetClientRect(&r);
    CWindowDriver::Click(edit, r.CenterPoint());
    CWindowDriver::Key(edit, Qt::Key_End);
    for (int i = 0; i < 40 && !edit->GetWindowText().isEmpty(); ++i)
        CWindowDriver::Key(edit, Qt::Key_Backspace);
    CWindowDriver::Type(edit, text);
    CWindowDriver::ProcessEvents(50);
}

// One record of a journal as the test compares it.
struct SRecord
{
    int code;
    QString oldValue, newValue;
    bool operator==(const SRecord&) const = default;
};
std::ostream& operator<<(std::ostream& out, const SRecord& r)
{
    return out << r.code << " [" << r.oldValue.toStdString() << "] [" << r.newValue.toStdString() << "]";
}

class AuditJourney : public lanixtest::CLanixJourney
{
protected:
    // The analysis is not saved when the program closes ("Do you want to
    // save analysis first ?", a box of no text number: No).
    AuditJourney() : CLanixJourney({{0, IDNO}}) {}
    void SetUp() override
    {
        ASSERT_TRUE(shared.isValid());
        CLanixJourney::SetUp();
    }
    void TearDown() override
    {
        CLanixJourney::TearDown();
        SetAuditConfig(SAuditConfig());
    }
    // The gels of this journey are 8-bit.
    void Run(const std::function<void(CGelmoraApp&)>& session)
    {
        EXPECT_EQ(RunProgram(lanixtest::PlainStart(QStringLiteral("-255")), session), 0);
    }


    // File > Open on the gel: the plain image window with its function selection.
    void OpenGel(const QString& gel)
    {
        dialogs->ChooseFile(gel);
        const size_t before = dialogs->fileRequests.size();
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return PlainView() != nullptr; })) << "the gel opens" << boxes->Listed();
        ASSERT_EQ(dialogs->fileRequests.size(), before + 1);
        CSelectFunction* select = PlainView()->GetSelectFunction();
        ASSERT_NE(select, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return select->IsWindowVisible() != FALSE; }));
        CWindowDriver::ProcessEvents(200);
    }

    // The shown page of the molecular-weight panel that has the control.
    CWnd* ShownPageControl(int id)
    {
        auto* splitter = dynamic_cast<lanix::CImageSplitter*>(Active());
        lanix::CFunctionsFormView* panel = splitter ? splitter->GetFunctionsView() : nullptr;
        if (!panel)
            return nullptr;
        for (int slot = 0; slot < lanix::CFunctionsFormView::kSlotCount; ++slot)
            if (CWnd* page = panel->GetPage(slot); page && page->GetSafeHwnd() && page->IsWindowVisible())
                if (CWnd* control = page->GetDlgItem(id); control && control->IsWindowVisible())
                    return control;
        return nullptr;
    }

    QTemporaryDir shared; // the audit folder outlives the program
};

constexpr int kLaneCount = 1047, kNext = 1098;

} // namespace

TEST_F(AuditJourney, LogInOpenAnArchiveAnalyseApproveReadTheTrailLogOutAndTheJournalsHoldEachAction)
{
    const QString audit = shared.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(ConfigureAuditAndUsers(audit));
    const QString tiff = SaveGel(home.path());
    const QString gel = SaveGelArchive(home.path(), audit);
    const QString approved = home.filePath(QStringLiteral("approved.CFR"));
    QStringList trailKinds, fileChecks;
    QString glpContents;
    Run([&](CGelmoraApp& app) {
        using namespace oz::test::session;
        ASSERT_TRUE(app.IsAuditMode()) << "the computer's audit configuration turns the mode on";

        // 1. Options > User Login: her name, the one-time password, OK; the
        // renewal takes her own password, and one OK logs her in.
        CWhenModal<CCFR21RenewPasswordDlg> renew([&](CCFR21RenewPasswordDlg& r) {
            Shot(&r, kShots, "renewal");
            DefinePassword(r, QStringLiteral("Ana-own-1"));
        });
        CWhenModal<CCFR21_LoginDlg> login([](CCFR21_LoginDlg& d) {
            ChooseUserByKeys(d, QStringLiteral("ana"));
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("Once-4711"));
            Shot(&d, kShots, "login");
            ClickControlLater(d, IDOK);
        });
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Options"), QStringLiteral("User Login")}));
        ASSERT_TRUE(WaitUntil([&] { return main->LoginState().GetUserName() == QStringLiteral("ana"); }))
            << "ana logs in (answered: " << login.done << ", renewal: " << renew.done << ")" << boxes->Listed();
        EXPECT_TRUE(renew.done);

        // 2. Ctrl+O, the plain TIFF chosen: the audit mode refuses it with a
        // box on the screen that names the file and says why; Enter leaves
        // it, and nothing opens. The dialog offers the audit archives, not
        // the image kinds.
        boxes->PutOnScreen(172);
        QString refusal;
        QTimer watch;
        watch.setInterval(20);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !refusal.isEmpty())
                return;
            refusal = box->text();
            CWindowDriver::ProcessEvents(100);
            if (const char* out = std::getenv("OZ_SCREENSHOTS"))
                box->grab().save(QString::fromLocal8Bit(out) + QLatin1Char('/') + QLatin1String(kShots) +
                                 QStringLiteral("tiff_refused.png"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        watch.start();
        dialogs->ChooseFile(tiff);
        const size_t asked = dialogs->fileRequests.size();
        CWindowDriver::Key(main, Qt::Key_O, Qt::ControlModifier);
        ASSERT_TRUE(WaitUntil([&] { return !refusal.isEmpty() && !QApplication::activeModalWidget(); }))
            << "the TIFF is refused" << boxes->Listed();
        watch.stop();
        boxes->PutOnScreen(172, false);
        ASSERT_EQ(dialogs->fileRequests.size(), asked + 1) << "Ctrl+O asks for the file";
        const QString filter = dialogs->fileRequests.back().filter;
        EXPECT_TRUE(filter.startsWith(QStringLiteral("CFR 21 Files (*.CFR)|*.CFR|"))) << filter.toStdString();
        EXPECT_FALSE(filter.contains(QStringLiteral("*.TIF"), Qt::CaseInsensitive)) << filter.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("File: ") + QDir::toNativeSeparators(tiff))) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(QStringLiteral("In the audit mode only audit archives (.CFR) open.")))
            << refusal.toStdString();
        CWindowDriver::ProcessEvents(200);
        EXPECT_EQ(Active(), nullptr) << "the TIFF opens nothing";
        ASSERT_EQ(boxes->Shown().size(), 1u) << boxes->Listed();

        // File > Open with the mouse, the gel's audit archive chosen: it opens
        // with the record it was saved with.
        ASSERT_NO_FATAL_FAILURE(OpenGel(gel));
        EXPECT_EQ(boxes->Shown().size(), 1u) << boxes->Listed();
        EXPECT_EQ(Doc()->GetAuditRecord().m_acquisition.record.GetTitle(), QStringLiteral("Agarose gel"));
        int w = 0, h = 0;
        Doc()->GetImageSize(w, h);
        EXPECT_EQ(w, 120);
        EXPECT_EQ(h, 80);
        Shot(main, kShots, "opened");

        // 3. The molecular weight: four lanes typed, then "Next >>".
        ASSERT_NO_FATAL_FAILURE(ClickButton(PlainView()->GetSelectFunction()->GetDlgItem(CSelectFunction::IDC_MOLECULAR_WEIGHT)));
        ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<lanix::CImageSplitter*>(Active()) != nullptr; }))
            << "the molecular-weight window opens" << boxes->Listed();
        ASSERT_TRUE(WaitUntil([&] { return ShownPageControl(kLaneCount) != nullptr; })) << "the lane page shows";
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(TypeInto(ShownPageControl(kLaneCount), QStringLiteral("4")));
        CWindowDriver::Key(ShownPageControl(kLaneCount), Qt::Key_Tab);
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "four_lanes");
        ASSERT_NO_FATAL_FAILURE(ClickButton(ShownPageControl(kNext)));
        ASSERT_TRUE(WaitUntil([&] { return Doc() && Doc()->GetAnalyse()->mw && Doc()->GetAnalyse()->mw->step == 2; }))
            << "on to the band edition";
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "band_edition");

        // 4. Audit > Approve image asks for her password before it signs:
        // cancelled, nothing is signed or saved; with her password typed,
        // the approval is signed and the gel saved as an audit archive.
        const int actionsBefore = Doc()->GetAuditRecord().m_actions.GetCount();
        const size_t savesBefore = dialogs->fileRequests.size();
        {
            CWhenModal<CCFR21_GetPasswordDlg> cancel([&](CCFR21_GetPasswordDlg& p) {
                CWindowDriver::ProcessEvents(100);
                Shot(&p, kShots, "approve_password");
                ClickControlLater(p, IDCANCEL);
            });
            ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit"), QStringLiteral("Approve image")}));
            ASSERT_TRUE(WaitUntil([&] { return cancel.done && !TopModalDialog<CCFR21_GetPasswordDlg>(); }))
                << "the approval asks for the password" << boxes->Listed();
            CWindowDriver::ProcessEvents(200);
        }
        EXPECT_EQ(Doc()->GetAuditRecord().m_actions.GetCount(), actionsBefore) << "a cancelled approval signs nothing";
        EXPECT_EQ(dialogs->fileRequests.size(), savesBefore) << "and saves nothing";
        QString promptCaption;
        CWhenModal<CCFR21_GetPasswordDlg> password([&](CCFR21_GetPasswordDlg& p) {
            promptCaption = p.GetWindowText();
            ClickControl(p, CCFR21_GetPasswordDlg::IDC_PASSWORD);
            TypeHere(QStringLiteral("Ana-own-1"));
            ClickControlLater(p, IDOK);
        });
        dialogs->ChooseFile(approved);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit"), QStringLiteral("Approve image")}));
        ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(approved); })) << "the gel is saved" << boxes->Listed();
        EXPECT_TRUE(password.done) << "the password is asked";
        EXPECT_TRUE(promptCaption.contains(QStringLiteral("ana"))) << promptCaption.toStdString();

        // 5. Audit > Audit trail lists the actions; "View current GLP data"
        // shows the record; both are closed with their buttons.
        CWhenModal<lanix::CCFR21_ViewData> viewer([&](lanix::CCFR21_ViewData& d) {
            CWindowDriver::ProcessEvents(200);
            Shot(&d, kShots, "audit_trail");
            EXPECT_EQ(d.GetWindowText(), QStringLiteral("ana (Ana Lyst)"));
            CKDGrid& grid = d.ActionGrid();
            for (int row = 1; row < grid.GetRowCount(); ++row)
                trailKinds << grid.GetItemText(row, 2);
            CKDGrid& files = d.FileGrid();
            for (int row = 1; row < files.GetRowCount(); ++row)
                fileChecks << files.GetItemText(row, 0) + QStringLiteral(": ") + files.GetItemText(row, 1);
            auto report = std::make_shared<CWhenModal<lanix::CVisuGlp>>([&](lanix::CVisuGlp& r) {
                CWindowDriver::ProcessEvents(200);
                Shot(&r, kShots, "glp_report");
                glpContents = r.GetDlgItemText(lanix::CVisuGlp::IDC_CONTENTS);
                ClickButton(r.GetDlgItem(IDCANCEL));
            });
            QTimer::singleShot(0, qApp, [&d, report] {
                ClickButton(d.GetDlgItem(lanix::CCFR21_ViewData::IDC_CURRENT_GLP));
                ClickButton(d.GetDlgItem(IDOK));
            });
        });
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit"), QStringLiteral("Audit trail")}));
        ASSERT_TRUE(WaitUntil([&] { return viewer.done && !TopModalDialog<lanix::CCFR21_ViewData>(); }))
            << boxes->Listed();

        // 6. Options > User Logout.
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Options"), QStringLiteral("User Logout")}));
        ASSERT_TRUE(WaitUntil([&] { return !main->LoginState().HasUser(); })) << "logged out";
    });

    // The audit trail showed the actions of the session.
    for (const char* kind : {"Molecular Weight analyse", "Lane def -Modification of the number of lanes", "Approved", "Saved"})
        EXPECT_TRUE(trailKinds.contains(QString::fromLatin1(kind))) << kind << ": " << trailKinds.join(" | ").toStdString();
    EXPECT_FALSE(glpContents.isEmpty()) << "the GLP record shows its report";

    // The approved gel's archive carries its content hash; the viewer's check
    // of each archive it listed and the records library's both find it intact.
    QFile saved(approved);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    ASSERT_GT(bytes.size(), 40);
    EXPECT_EQ(bytes.mid(bytes.size() - 40, 8), QByteArray("OZCFRSHA")) << "the archive ends with its hash";
    {
        CCFR21_ImageRecord reopened;
        CBaseDib image;
        EXPECT_EQ(reopened.OpenArchive(approved, &image, audit), CCFR21_ImageRecord::ArchiveCheck::Verified);
    }
    for (const QString& check : fileChecks)
        EXPECT_FALSE(check.contains(QStringLiteral("NOT "))) << check.toStdString();
    EXPECT_TRUE(std::any_of(fileChecks.begin(), fileChecks.end(),
                            [](const QString& c) { return c.contains(QStringLiteral(".CFR"), Qt::CaseInsensitive); }))
        << fileChecks.join(QStringLiteral(" | ")).toStdString();

    // The actions journal, record by record: the polarity the gel opened
    // with, the analysis begun, the lane definition left (a new analysis
    // logs its values, the lane count as typed), the approval with her full
    // name, the save into the archive.
    CCFR21_ListAction actions;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(audit, actions));
    std::vector<SRecord> recorded;
    for (int i = 0; i < actions.GetCount(); ++i) {
        const CCFR21_Action* a = actions.GetAt(i);
        EXPECT_EQ(a->m_strUser, QStringLiteral("ana")) << "record " << i;
        EXPECT_EQ(a->m_strSoftware, QStringLiteral("Lanix")) << "record " << i;
        recorded.push_back({a->m_nType, a->m_strOld, a->m_strNew});
    }
    const std::vector<SRecord> expected{
        {44, QString(), QStringLiteral("Automatic detection (Tol 0.10)")},
        {105, QString(), QString()},
        {45, QStringLiteral("2"), QStringLiteral("2")},
        {46, QStringLiteral("Vertical lanes"), QStringLiteral("Vertical lanes")},
        {50, QStringLiteral("5"), QStringLiteral("4")},
        {51, QStringLiteral("0"), QStringLiteral("0")},
        {16, QString(), QStringLiteral("Ana Lyst")},
        {18, gel, approved},
    };
    EXPECT_EQ(recorded, expected);
    // The audit viewer listed the image's trail row for row as journalled,
    // the oldest first.
    QStringList journalledKinds;
    for (const SRecord& r : recorded)
        journalledKinds << CCFR21_Action::GetActionText(r.code);
    EXPECT_EQ(trailKinds, journalledKinds);

    // The activity journal: the start under the configuration (before any
    // user), her login with the one-time password and its renewal, her
    // password at the signature, her logout.
    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(audit));
    std::vector<std::pair<int, QString>> activity;
    bool started = false;
    for (const CCFR21_ActivityLog& e : log.Entries()) {
        started = started || e.m_nCode == kActStartUp;
        if (started)
            activity.emplace_back(e.m_nCode, e.m_strUser);
    }
    const std::vector<std::pair<int, QString>> expectedActivity{
        {kActStartUp, QString()},
        {kActOldPasswordConfirmed, QStringLiteral("ana")},
        {kActPasswordRenewed, QStringLiteral("ana")},
        {kActLogin, QStringLiteral("ana")},
        {kActPasswordCheckPassed, QStringLiteral("ana")}, // her password at the approval
        {kActLogout, QStringLiteral("ana")},
    };
    EXPECT_EQ(activity, expectedActivity);

    QString said;
    EXPECT_EQ(oz::test::session::RunBuiltTool(QStringLiteral("audit-verify"), {audit}, {}, &said), 0)
        << said.toStdString();
}

// The acquisition program saved a gel as "gelA.Cfr" with its full record.
// The analyst opens it, approves it and answers the save dialog with
// "gelA.CFR": a name that differs only in letter case is the same archive
// to her, and an audit archive is never written over, so the save is refused
// with its box and both files stay as they were. She approves again and
// saves as "gelB": the new archive carries the record the gel came with (its
// name, exposure, acquisition parameters, date and time) in both of its
// snapshots, and the document is now that archive.
TEST_F(AuditJourney, AnApprovedArchiveKeepsTheGelsRecordAndNeverTakesANameThatDiffersOnlyInCase)
{
    const QString audit = shared.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(ConfigureAuditAndUsers(audit));
    CImageRecord acquired;
    acquired.SetImageName(home.filePath(QStringLiteral("gelA")));
    acquired.SetTitle(QStringLiteral("Agarose gel"));
    acquired.SetAcquisitionParameters(true, 1, 4, 2, false, 2, SRecordRect{0, 0, 120, 80}, true,
                                      QStringLiteral("DNA gel"), 3);
    acquired.SetExposureTime(2500);
    acquired.m_strDate = QStringLiteral("12/03/2026");
    acquired.m_strTime = QStringLiteral("10:15:42");
    const QString gelA = home.filePath(QStringLiteral("gelA.Cfr"));
    {
        CDib dib;
        PaintGel(dib);
        CCFR21_ImageRecord record;
        record.SetAcquisitionSnapshot(acquired, QStringLiteral("boss"));
        record.SetCurrentSnapshot(acquired, QStringLiteral("boss"));
        QString error;
        ASSERT_TRUE(record.SaveArchive(gelA, dib.GetImage(), audit, QStringLiteral("boss"), &error))
            << error.toStdString();
    }
    QFile original(gelA);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalBytes = original.readAll();
    original.close();
    const QString caseTwin = home.filePath(QStringLiteral("gelA.CFR"));
    const QString gelB = home.filePath(QStringLiteral("gelB.CFR"));
    QString pathAfterSave, glpContents;
    Run([&](CGelmoraApp& app) {
        using namespace oz::test::session;
        ASSERT_TRUE(app.IsAuditMode());
        CWhenModal<CCFR21RenewPasswordDlg> renew(
            [&](CCFR21RenewPasswordDlg& r) { DefinePassword(r, QStringLiteral("Ana-own-1")); });
        CWhenModal<CCFR21_LoginDlg> login([](CCFR21_LoginDlg& d) {
            ChooseUserByKeys(d, QStringLiteral("ana"));
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("Once-4711"));
            ClickControlLater(d, IDOK);
        });
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Options"), QStringLiteral("User Login")}));
        ASSERT_TRUE(WaitUntil([&] { return main->LoginState().GetUserName() == QStringLiteral("ana"); }))
            << boxes->Listed();

        ASSERT_NO_FATAL_FAILURE(OpenGel(gelA));
        Shot(main, kShots, "gelA_opened");

        const auto approveAndSaveAs = [&](const QString& path) {
            CWhenModal<CCFR21_GetPasswordDlg> password([&](CCFR21_GetPasswordDlg& p) {
                ClickControl(p, CCFR21_GetPasswordDlg::IDC_PASSWORD);
                TypeHere(QStringLiteral("Ana-own-1"));
                ClickControlLater(p, IDOK);
            });
            dialogs->ChooseFile(path);
            const size_t asked = dialogs->fileRequests.size();
            ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit"), QStringLiteral("Approve image")}));
            ASSERT_TRUE(WaitUntil([&] {
                return password.done && dialogs->fileRequests.size() == asked + 1 && !QApplication::activeModalWidget();
            })) << "the approval asks for the password, then for the file" << boxes->Listed();
            CWindowDriver::ProcessEvents(200);
        };

        // "gelA.CFR" is the archive she opened under another case: refused.
        ASSERT_NO_FATAL_FAILURE(approveAndSaveAs(caseTwin));
        EXPECT_EQ(dialogs->fileRequests.back().fileName, QStringLiteral("gelA")) << "the dialog proposes the gel's name";
        const auto shown = boxes->Shown();
        EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& b) { return b.textId == 871; }))
            << "the box says an audit archive cannot be written over" << boxes->Listed();
        Shot(main, kShots, "case_twin_refused");

        // "gelB": saved, and the document is the new archive.
        ASSERT_NO_FATAL_FAILURE(approveAndSaveAs(home.filePath(QStringLiteral("gelB"))));
        ASSERT_TRUE(QFileInfo::exists(gelB)) << boxes->Listed();
        pathAfterSave = Doc()->GetPathText();
        Shot(main, kShots, "gelB_saved");

        // The current GLP data of the audit trail show the gel's record.
        CWhenModal<lanix::CCFR21_ViewData> viewer([&](lanix::CCFR21_ViewData& d) {
            CWindowDriver::ProcessEvents(200);
            auto report = std::make_shared<CWhenModal<lanix::CVisuGlp>>([&](lanix::CVisuGlp& r) {
                CWindowDriver::ProcessEvents(200);
                Shot(&r, kShots, "gelB_current_glp");
                glpContents = r.GetDlgItemText(lanix::CVisuGlp::IDC_CONTENTS);
                ClickButton(r.GetDlgItem(IDCANCEL));
            });
            QTimer::singleShot(0, qApp, [&d, report] {
                ClickButton(d.GetDlgItem(lanix::CCFR21_ViewData::IDC_CURRENT_GLP));
                ClickButton(d.GetDlgItem(IDOK));
            });
        });
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit"), QStringLiteral("Audit trail")}));
        ASSERT_TRUE(WaitUntil([&] { return viewer.done && !TopModalDialog<lanix::CCFR21_ViewData>(); }))
            << boxes->Listed();
    });

    // No second archive of the gel's name, and hers untouched.
    QStringList archives = QDir(home.path()).entryList({QStringLiteral("*.cfr")}, QDir::Files);
    archives.sort(Qt::CaseInsensitive);
    EXPECT_EQ(archives, (QStringList{QStringLiteral("gelA.Cfr"), QStringLiteral("gelB.CFR")}));
    QFile after(gelA);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), originalBytes) << "the opened archive is not written over";
    EXPECT_EQ(QFileInfo(pathAfterSave).absoluteFilePath(), QFileInfo(gelB).absoluteFilePath());
    EXPECT_TRUE(glpContents.contains(QStringLiteral("12/03/2026"))) << glpContents.toStdString();
    EXPECT_TRUE(glpContents.contains(home.filePath(QStringLiteral("gelA")))) << glpContents.toStdString();

    // Reopened, gelB's snapshots hold the gel's record field for field.
    CCFR21_ImageRecord reopened;
    CBaseDib image;
    ASSERT_EQ(reopened.OpenArchive(gelB, &image, audit), CCFR21_ImageRecord::ArchiveCheck::Verified);
    for (const CImageRecord* r : {&reopened.m_acquisition.record, &reopened.m_current.record}) {
        EXPECT_EQ(r->GetImageName(), acquired.GetImageName());
        EXPECT_EQ(r->GetTitle(), acquired.GetTitle());
        EXPECT_EQ(r->m_nExposureTime, 2500);
        EXPECT_TRUE(r->HasAcquisitionInfo());
        EXPECT_EQ(r->m_nAcqMode, acquired.m_nAcqMode);
        EXPECT_EQ(r->m_strApplicationName, acquired.m_strApplicationName);
        EXPECT_EQ(r->GetDateText(), acquired.GetDateText());
        EXPECT_EQ(r->GetTimeText(), acquired.GetTimeText());
    }
}

// The acquisition program hands a gel over in the audit mode (its record on
// the clipboard, as it puts it there): the analysis program opens it; nobody
// is logged in, so choosing the molecular weight asks for the login first;
// the gel keeps the record it came with, and the analysis begun is journalled
// under the user who logged in.
TEST_F(AuditJourney, AGelHandedOverAsksForTheLoginBeforeItsAnalysisAndKeepsItsRecord)
{
    const QString audit = shared.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(ConfigureAuditAndUsers(audit));
    Run([&](CGelmoraApp& app) {
        using namespace oz::test::session;
        ASSERT_TRUE(app.IsAuditMode());
        CDib handed;
        handed.CreateGreyWedge(120, 80, 12, false, true, true);
        CImageRecord record;
        record.SetImageName(QStringLiteral("handed"));
        record.SetTitle(QStringLiteral("Agarose gel"));
        CKDDataExchange(0).CopyToClipboard(nullptr, 0, *handed.GetImage(), record, 0, 4095, 1.0f, 1, 0, 0);
        ASSERT_TRUE(WaitUntil([&] { return PlainView() != nullptr; })) << "the hand-over opens" << boxes->Listed();
        ASSERT_NE(Doc(), nullptr);
        EXPECT_EQ(Doc()->GetImageRecord().GetTitle(), QStringLiteral("Agarose gel")) << "the record handed over";
        CSelectFunction* select = PlainView()->GetSelectFunction();
        ASSERT_TRUE(WaitUntil([&] { return select->IsWindowVisible() != FALSE; }));
        Shot(main, kShots, "handed_over");

        CWhenModal<CCFR21RenewPasswordDlg> renew(
            [&](CCFR21RenewPasswordDlg& r) { DefinePassword(r, QStringLiteral("Ana-own-1")); });
        CWhenModal<CCFR21_LoginDlg> login([](CCFR21_LoginDlg& d) {
            ChooseUserByKeys(d, QStringLiteral("ana"));
            if (CancelIfFailed(d))
                return;
            TypeHere(QStringLiteral("Once-4711"));
            ClickControlLater(d, IDOK);
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(select->GetDlgItem(CSelectFunction::IDC_MOLECULAR_WEIGHT)));
        ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<lanix::CImageSplitter*>(Active()) != nullptr; }))
            << "the molecular weight opens (login asked: " << login.done << ")" << boxes->Listed();
        EXPECT_TRUE(login.done) << "the login is asked first";
        EXPECT_EQ(main->LoginState().GetUserName(), QStringLiteral("ana"));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "handed_over_analysis");
    });
    CCFR21_ListAction actions;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(audit, actions));
    bool begun = false;
    for (int i = 0; i < actions.GetCount(); ++i) {
        EXPECT_EQ(actions.GetAt(i)->m_strUser, QStringLiteral("ana")) << "record " << i << " type " << actions.GetAt(i)->m_nType;
        begun = begun || actions.GetAt(i)->m_nType == 105;
    }
    EXPECT_TRUE(begun) << "the molecular weight begun is journalled";
}

// The acquisition program in the audit mode hands a gel over on the command
// line, as its "Molecular weight" and "Quantification" do: its audit archive
// (the temporary archive it saves, its hash journalled) and the analysis to
// run. The analysis program asks for the login before it opens the gel; the
// gel then opens in the analysis asked for, under her name in the journal.
// Cancelled, the login leaves the program without an image.
TEST_F(AuditJourney, AGelHandedOverOnTheCommandLineOpensAfterTheLoginInTheAnalysisAsked)
{
    using namespace oz::test::session;
    const QString audit = shared.filePath(QStringLiteral("audit"));
    ASSERT_NO_FATAL_FAILURE(ConfigureAuditAndUsers(audit));
    QDir().mkpath(home.filePath(QStringLiteral("work")));
    QString archive = SaveGelArchive(home.filePath(QStringLiteral("work")), audit);
    const QString handed = home.filePath(QStringLiteral("work/AnaModule_TempFile.CFR"));
    ASSERT_TRUE(QFile::rename(archive, handed));
    // The switches the acquisition program passes: its name, no audit
    // folder, the file, the analysis (1: optical density), its language, the
    // display range, gamma, its window class, palette and the two flags.
    const QStringList switches{"/Ozmira", "/", "/" + QDir::toNativeSeparators(handed), "/1", "/1033", "/0", "/255",
                               "/   1.000", "/PellixZorClass", "/1", "/0", "/0"};

    // Cancelled: nothing opens.
    {
        bool imageBeforeLogin = false;
        CWhenModal<CCFR21_LoginDlg> login([&](CCFR21_LoginDlg& d) {
            imageBeforeLogin = Active() != nullptr;
            Shot(&d, kShots, "handed_on_command_line_login");
            ClickControlLater(d, IDCANCEL);
        });
        EXPECT_EQ(RunProgram(switches, [&](CGelmoraApp& app) {
                      ASSERT_TRUE(app.IsAuditMode());
                      ASSERT_TRUE(WaitUntil([&] { return login.done && !TopModalDialog<CCFR21_LoginDlg>(); }))
                          << "the login is asked at the start" << boxes->Listed();
                      CWindowDriver::ProcessEvents(500);
                      EXPECT_EQ(Active(), nullptr) << "without a user the gel does not open";
                      EXPECT_FALSE(main->LoginState().HasUser());
                  }),
                  0);
        EXPECT_FALSE(imageBeforeLogin) << "the gel waits for the login";
    }
    {
        CCFR21_ListAction actions;
        if (CCFR21_ListAction::LoadActionsFile(audit, actions)) {
            for (int i = 0; i < actions.GetCount(); ++i)
                EXPECT_NE(actions.GetAt(i)->m_nType, 44) << "nothing was opened";
        }
    }

    // Logged in: the gel opens in the optical density window.
    bool imageBeforeLogin = false;
    CWhenModal<CCFR21RenewPasswordDlg> renew(
        [&](CCFR21RenewPasswordDlg& r) { DefinePassword(r, QStringLiteral("Ana-own-1")); });
    CWhenModal<CCFR21_LoginDlg> login([&](CCFR21_LoginDlg& d) {
        imageBeforeLogin = Active() != nullptr;
        ChooseUserByKeys(d, QStringLiteral("ana"));
        if (CancelIfFailed(d))
            return;
        TypeHere(QStringLiteral("Once-4711"));
        ClickControlLater(d, IDOK);
    });
    EXPECT_EQ(RunProgram(switches, [&](CGelmoraApp& app) {
                  ASSERT_TRUE(WaitUntil([&] { return dynamic_cast<lanix::CImageSplitter*>(Active()) != nullptr; }))
                      << "the analysis window opens (login asked: " << login.done << ")" << boxes->Listed();
                  EXPECT_TRUE(login.done) << "the login is asked first";
                  EXPECT_EQ(main->LoginState().GetUserName(), QStringLiteral("ana"));
                  ASSERT_NE(Doc(), nullptr);
                  EXPECT_EQ(Doc()->GetAnalyse()->type, lanix::CAnalyse::OpticalDensity);
                  EXPECT_EQ(Doc()->GetAuditRecord().m_acquisition.record.GetTitle(), QStringLiteral("Agarose gel"))
                      << "the gel keeps its trail";
                  CWindowDriver::ProcessEvents(300);
                  Shot(main, kShots, "handed_on_command_line_analysis");

                  // The panel's login button says that she is logged in;
                  // clicked, it logs her out, and clicked again asks for
                  // the login.
                  auto* splitter = dynamic_cast<lanix::CImageSplitter*>(Active());
                  lanix::CFunctionsFormView* panel = splitter ? splitter->GetFunctionsView() : nullptr;
                  ASSERT_NE(panel, nullptr);
                  CWnd* button = panel->GetDlgItem(lanix::CFunctionsFormView::kLoginButton);
                  ASSERT_NE(button, nullptr);
                  EXPECT_TRUE(button->IsWindowVisible());
                  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Log out"));
                  ASSERT_NO_FATAL_FAILURE(ClickButton(button));
                  ASSERT_TRUE(WaitUntil([&] { return !main->LoginState().HasUser(); })) << "logged out";
                  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Log in"));
                  Shot(main, kShots, "handed_on_command_line_logged_out");
                  CWhenModal<CCFR21_LoginDlg> again([&](CCFR21_LoginDlg& d) {
                      ChooseUserByKeys(d, QStringLiteral("ana"));
                      if (CancelIfFailed(d))
                          return;
                      TypeHere(QStringLiteral("Ana-own-1"));
                      ClickControlLater(d, IDOK);
                  });
                  ASSERT_NO_FATAL_FAILURE(ClickButton(button));
                  ASSERT_TRUE(WaitUntil([&] { return main->LoginState().HasUser(); }))
                      << "the login is asked (" << again.done << ")" << boxes->Listed();
                  EXPECT_EQ(button->GetWindowText(), QStringLiteral("Log out"));
              }),
              0);
    EXPECT_FALSE(imageBeforeLogin) << "the gel waits for the login";
    CCFR21_ListAction actions;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(audit, actions));
    std::vector<int> codes;
    for (int i = 0; i < actions.GetCount(); ++i) {
        EXPECT_EQ(actions.GetAt(i)->m_strUser, QStringLiteral("ana")) << "record " << i;
        codes.push_back(actions.GetAt(i)->m_nType);
    }
    EXPECT_NE(std::find(codes.begin(), codes.end(), 44), codes.end()) << "the gel's opening is journalled";
    EXPECT_NE(std::find(codes.begin(), codes.end(), 106), codes.end()) << "the analysis begun is journalled";
}

// Outside the audit mode the Audit menu of an image window opens; its
// commands are greyed.
TEST_F(AuditJourney, OutsideTheAuditModeTheAuditMenuOpensWithItsCommandsGreyed)
{
    const QString gel = SaveGel(home.path());
    QStringList items;
    Run([&](CGelmoraApp& app) {
        ASSERT_FALSE(app.IsAuditMode());
        ASSERT_NO_FATAL_FAILURE(OpenGel(gel));
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("Audit")})) << "the Audit menu opens";
        QMenu* menu = CWindowDriver::OpenMenu(main);
        ASSERT_NE(menu, nullptr);
        CWindowDriver::ProcessEvents(100);
        for (QAction* a : menu->actions())
            if (!a->isSeparator())
                items << QString(a->text()).remove(QLatin1Char('&')) + (a->isEnabled() ? QString() : QStringLiteral(" (greyed)"));
        QTest::keyClick(menu, Qt::Key_Escape);
        CWindowDriver::ProcessEvents(100);
    });
    EXPECT_EQ(items, (QStringList{"Review image (greyed)", "Approve image (greyed)", "Audit trail (greyed)"}));
}

// A file given as the audit folder (the image or analysis put one switch too
// early) is named in a message and ends the start: the program does not run
// in an audit mode nobody can log in to, where File > Open would show
// nothing. Given as the third switch, the same file opens, and File > Open
// shows its dialog.
TEST_F(AuditJourney, AFileGivenAsTheAuditFolderIsNamedAndTheStartEndsWithoutTheAuditMode)
{
    const QString gel = SaveGel(home.path());
    bool started = false;
    lanix::RunLanix(*qApp, {"-Lanix", "-" + gel, "-", "-0", "-0", "-0", "-255", "-1"},
                    [&](CGelmoraApp& app) {
                        started = true;
                        lanixtest::CloseProgram(app, closedHard);
                    });
    EXPECT_FALSE(started) << "no window is left in an audit mode without a folder";
    const auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 1u) << boxes->Listed();
    EXPECT_TRUE(shown[0].text.contains(QDir::toNativeSeparators(gel))) << boxes->Listed();
    EXPECT_TRUE(shown[0].text.contains(QStringLiteral("is a file, not a folder"))) << boxes->Listed();
    EXPECT_FALSE(SAuditConfig::Load().active) << "the audit mode was not kept for later runs";

    EXPECT_EQ(RunProgram({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-255", "-1"},
                         [&](CGelmoraApp& app) {
                             EXPECT_FALSE(app.IsAuditMode());
                             ASSERT_TRUE(WaitUntil([&] { return Doc() != nullptr; })) << "the gel opens" << boxes->Listed();
                             Shot(main, kShots, "file_as_image_switch");
                             const size_t before = dialogs->fileRequests.size();
                             ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
                             EXPECT_TRUE(WaitUntil([&] { return dialogs->fileRequests.size() == before + 1; }))
                                 << "File > Open shows its dialog";
                         }),
              0);
}
