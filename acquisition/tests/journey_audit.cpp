// A lab user's journey in the audit mode. The site's administrator makes the
// users with the users tool; at the program's start the approver logs in
// (the name picked with the mouse, the one-time password typed and replaced by
// her own), takes an image on the exposure panel, opens the image's record
// window, approves the image with her password, looks at the audit trail and
// prints it (to a PDF file: the printed trail carries the document, the
// operator, the image, the actions and the current data). Once the program
// has closed, the site's verifier finds the audit folder intact and lists its
// actions, and the folder's actions journal holds the image's actions one by
// one as the record window showed them.
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/app/MainFrame.h"
#include "acquisition/app/TessaroApp.h"
#include "acquisition/document/CapturePanels.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/AutoExpoDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/hardware/SimulatedHardware.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTools.h"
#include "acquisition/records/GlpWindow.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginUsers.h"
#include "acquisition/records/Signing.h"
#include "acquisition/document/ImageButtonStrip.h"
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/StaticImgView.h"
#include "acquisition/image/Dib.h"
#include "acquisition/processing/DlgImageInfo.h"
#include "acquisition/workflow/Commentaire.h"
#include "acquisition/workflow/DlgTextEditor.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/settings/Folders.h"
#include "platform/testing/PdfPrinter.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"
#include "simulator/module_camera/SimModuleCamera.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <sodium.h>

using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::ClickControl;
using oz::test::session::ClickControlLater;
using oz::test::session::CRecordingBoxes;
using oz::test::session::VisibleTop;
using oz::test::session::WaitUntil;

namespace {

const QString kAdministrator = QStringLiteral("admin"), kAdministratorPassword = QStringLiteral("Admin-123");
const QString kUser = QStringLiteral("approver"), kOnce = QStringLiteral("Once-A1"), kPassword = QStringLiteral("Approve-1");
const QString kFirst = QStringLiteral("Agnes"), kLast = QStringLiteral("Pellegrini");

// The screenshots of the steps: $OZ_JOURNEY_SHOTS, else a folder of the test's own.
class CShots
{
public:
    CShots()
    {
        m_folder = qEnvironmentVariable("OZ_JOURNEY_SHOTS");
        if (m_folder.isEmpty())
            m_folder = m_own.path();
        QDir().mkpath(m_folder);
        std::printf("journey screenshots in %s\n", qPrintable(m_folder));
    }
    QString Folder() const { return m_folder; }
    void Take(CWnd* wnd, const char* name)
    {
        if (!wnd)
            return;
        EXPECT_TRUE(CWindowDriver::SaveCapture(wnd, m_folder + QStringLiteral("/audit_") + QLatin1String(name) +
                                                             QStringLiteral(".png")))
                << name;
    }

private:
    QTemporaryDir m_own;
    QString m_folder;
};

void PrepareAuditMode(const QString& folder)
{
    ASSERT_NO_FATAL_FAILURE(oz::test::session::WriteAuditConfig(folder));
    SetAuditConfig(SAuditConfig::Load());
    using oz::test::session::RunBuiltTool;
    QString said;
    ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"), {QStringLiteral("create"), kAdministrator},
                           {kAdministratorPassword}, &said),
              0)
        << said.toStdString();
    ASSERT_EQ(RunBuiltTool(QStringLiteral("audit-users"),
                           {QStringLiteral("add"), kUser, QStringLiteral("--role"), QStringLiteral("1"),
                            QStringLiteral("--first"), kFirst, QStringLiteral("--last"), kLast},
                           {kAdministratorPassword, kOnce}, &said),
              0)
        << said.toStdString();
}

// The user at the requests the program puts up by itself: the log-in of the
// start, the renewal of the one-time password, the password at the
// signature and the file name of the signed image (saved at once).
class CUser
{
public:
    int logins = 0, renewals = 0, passwords = 0, names = 0;
    // Whether the user names the signed image in a file dialog that comes up
    // (off where the journey answers its file dialogs itself).
    bool namesFiles = true;

    void Start()
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }

private:
    bool Fresh(CWnd* wnd, HWND& answered)
    {
        if (!wnd || wnd->m_hWnd == answered || !wnd->IsWindowEnabled())
            return false;
        answered = wnd->m_hWnd;
        return true;
    }
    void Step()
    {
        using namespace oz::test::session;
        if (auto* renew = VisibleTop<CCFR21RenewPasswordDlg>()) {
            if (Fresh(renew, m_renew)) {
                ++renewals;
                DefinePassword(*renew, kPassword);
            }
            return;
        }
        if (auto* login = VisibleTop<CCFR21_LoginDlg>()) {
            if (logins > 0 || !Fresh(login, m_login))
                return;
            ++logins;
            ChooseUserByMouse(*login, kUser);
            if (CancelIfFailed(*login))
                return;
            TypeHere(kOnce);
            ClickControlLater(*login, IDOK);
            return;
        }
        if (auto* prompt = VisibleTop<CCFR21_GetPasswordDlg>()) {
            if (Fresh(prompt, m_prompt)) {
                ++passwords;
                ClickControl(*prompt, CCFR21_GetPasswordDlg::IDC_PASSWORD);
                TypeHere(kPassword);
                ClickControlLater(*prompt, IDOK);
            }
            return;
        }
        if (!namesFiles)
            return;
        if (auto* files = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); files && files->isVisible())
            if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                edit && edit->isVisible() && files != m_files) {
                m_files = files;
                ++names;
                edit->setFocus();
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, QStringLiteral("approved gel"));
                QTest::keyClick(edit, Qt::Key_Return);
            }
    }

    QTimer m_timer;
    HWND m_login = nullptr, m_renew = nullptr, m_prompt = nullptr;
    QFileDialog* m_files = nullptr;
};

// A session in audit mode: its folder made and its users created before the
// program starts, and the user at the program's requests from then on.
void StartAudited(oz::test::session::SSessionOptions& options, const QString& folder, CUser& user)
{
    options.beforeStart = [folder, &user](const QString&) {
        PrepareAuditMode(folder);
        user.Start();
    };
}

// The user logged in by the start's log-in, within 15 s.
bool LoggedIn(CMainFrame* main)
{
    return WaitUntil([main] { return main->LoginState().GetUserName() == kUser; }, 15000);
}

// The longest run of page rows (of a page rendered at 40 dpi) that are
// mostly ink: a picture, not lines of text.
int TallestPicture(const QImage& page)
{
    int best = 0, run = 0;
    for (int y = 0; y < page.height(); ++y) {
        int ink = 0;
        for (int x = 0; x < page.width(); ++x)
            ink += qGray(page.pixel(x, y)) < 200;
        run = ink >= page.width() / 3 ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

struct CAuditJourney
{
    oz::test::session::SSession& s;
    CUser& user;
    CShots& shots;
    QString pdf;
    // The image's actions as the record window listed them, once signed.
    std::vector<CCFR21_Action> actions;
    QStringList gridRows;

    CImageView* View() { return s.app.GetActiveImageView(); }
    CImageFrame* Frame() { return View() ? DYNAMIC_DOWNCAST(CImageFrame, View()->GetParentFrame()) : nullptr; }
    CMainFrame* Main() { return s.app.GetMainFrame(); }

    void Run()
    {
        ASSERT_TRUE(WaitUntil([&] { return Main() && View() && Frame(); })) << s.boxes.Listed();
        ASSERT_TRUE(CWindowDriver::Prepare(Main()));
        // 1. Logged in at the start.
        ASSERT_TRUE(LoggedIn(Main())) << "the approver logged in at the start" << s.boxes.Listed();
        EXPECT_EQ(user.renewals, 1) << "the one-time password replaced";
        shots.Take(Main(), "1_logged_in");

        // 2. An exposure on the panel, as it opens.
        CFunctionDialog* pane = Frame()->GetFunctionDialog();
        ASSERT_NE(pane, nullptr);
        ClickButton(&pane->GetCapturePanel()->m_btnManual);
        ASSERT_TRUE(WaitUntil([&] { return pane->GetPhotoPanel() && pane->GetPhotoPanel()->IsWindowVisible(); }, 5000));
        CPhotoDlg* photo = pane->GetPhotoPanel();
        CImagesDoc* doc = View()->GetImagesDoc();
        const int before = doc->GetImageCount();
        oz::test::session::Pause(1100);
        ClickButton(&photo->m_btnStart);
        ASSERT_TRUE(WaitUntil([&] { return View()->GetAcquisitionMode() == 1; }, 10000)) << s.boxes.Listed();
        oz::test::session::Pause(1500);
        for (int tries = 0; tries < 5 && View()->GetAcquisitionMode() == 1; ++tries) {
            ClickButton(&photo->m_btnStart);
            WaitUntil([&] { return View()->GetAcquisitionMode() != 1; }, 1000);
        }
        ASSERT_TRUE(WaitUntil([&] { return !View()->IsAcquisitionRunning() && doc->GetImageCount() > before; }))
            << s.boxes.Listed();
        CWindowDriver::ProcessEvents(300);
        shots.Take(Main(), "2_exposed");
        const int actionsBefore = doc->GetCurrentAuditRecord().GetActionList().GetCount();
        EXPECT_GE(actionsBefore, 1) << "the acquisition is an audited action";

        // 3. The record window: the audit trail first; Approve, the password,
        // the new row; Print audit trail; Close.
        int step = 0;
        bool done = false;
        QTimer timer;
        timer.setInterval(50);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* glp = VisibleTop<CDlgGLPCFR21>();
            if (!glp || !glp->IsWindowEnabled() || done)
                return;
            CDlgGLPCFR21_Audit* tab = glp->AuditTab();
            if (step == 0) {
                step = 1;
                EXPECT_EQ(glp->VisibleTab(), CDlgGLPCFR21::IDC_TAB_AUDIT) << "the audit trail is shown first";
                EXPECT_EQ(tab->Grid().GetRowCount(), actionsBefore + 1) << "a header row and a row per action";
                shots.Take(glp, "3_record_window");
                CWnd* approve = glp->GetDlgItem(CDlgGLPCFR21::IDC_APPROVE);
                EXPECT_TRUE(approve->IsWindowVisible() && approve->IsWindowEnabled()) << "the approver may approve";
                ClickControlLater(*glp, CDlgGLPCFR21::IDC_APPROVE);
                return;
            }
            if (step == 1) {
                // Signed: the trail shows the approval (and the signature line under the actions).
                if (user.passwords == 0 || tab->Grid().GetRowCount() <= actionsBefore + 1)
                    return;
                step = 2;
                CWindowDriver::ProcessEvents(200);
                shots.Take(glp, "4_approved");
                for (int r = 0; r < tab->Grid().GetRowCount(); ++r) {
                    QStringList cells;
                    for (int c = 0; c < tab->Grid().GetColumnCount(); ++c)
                        cells << tab->Grid().GetItemText(r, c);
                    gridRows << cells.join(QLatin1Char('|'));
                }
                ClickControlLater(*glp, CDlgGLPCFR21::IDC_PRINT_IMAGE);
                return;
            }
            if (step == 2) {
                if (QFileInfo(pdf).size() == 0)
                    return;
                step = 3;
                shots.Take(glp, "5_printed");
                const CCFR21_ListAction& list = doc->GetCurrentAuditRecord().GetActionList();
                for (int i = 0; i < list.GetCount(); ++i)
                    actions.push_back(*list.GetAt(i));
                done = true;
                ClickControlLater(*glp, IDCANCEL);
            }
        });
        timer.start();
        ClickButton(View()->GetToolbarPanel()->GetDlgItem(CDlgToolbarView::IDC_GLP));
        ASSERT_TRUE(WaitUntil([&] { return done && !VisibleTop<CDlgGLPCFR21>(); }, 60000))
            << "record window step " << step << s.boxes.Listed();
        timer.stop();
        EXPECT_EQ(user.names, 1) << "the signed image was given a name and saved";
        CWindowDriver::ProcessEvents(300);
        shots.Take(Main(), "6_closed");
        // Saved: the image goes by its file's name, in the strip too, and
        // has nothing left to save.
        CImageDoc* signedImage = doc->GetCurrentImage();
        EXPECT_EQ(signedImage->GetName(), QStringLiteral("approved gel"));
        EXPECT_FALSE(signedImage->IsModified()) << "the signed image was saved";
        QStringList captions;
        CImageButtonStrip* strip = View()->GetButtonStrip();
        for (int i = CImageButtonStrip::kFixedButtons; i < strip->GetButtonCount(); ++i)
            captions << strip->GetButton(i)->GetWindowText();
        EXPECT_TRUE(captions.contains(QStringLiteral("approved gel"))) << captions.join(QLatin1Char(',')).toStdString();
    }
};

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QImage FirstPage(const QString& pdf, const QString& folder)
{
    QProcess p;
    p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
                                        QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
                                        folder + QStringLiteral("/page")});
    p.waitForFinished(30000);
    QImage page;
    for (const QString& f : QDir(folder).entryList({QStringLiteral("page*.png")}))
        page.load(folder + QLatin1Char('/') + f);
    return page;
}

} // namespace

TEST(OzmiraJourneyAudit, UsersLogInExposeSignLookAtAndPrintTheTrailThenTheFolderVerifies)
{
    CShots shots;
    CUser user;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    const QString pdf = shared.filePath(QStringLiteral("trail.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    std::shared_ptr<oz::IPrinterService> previousPrinter;
    std::vector<CCFR21_Action> actions;
    QStringList gridRows;
    auto archiveCheck = CCFR21_ImageRecord::ArchiveCheck::Unreadable;
    oz::test::session::SSessionOptions options;
    options.beforeStart = [&](const QString&) {
        PrepareAuditMode(folder);
        previousPrinter = oz::InstallPrinterService(printer);
        user.Start();
    };
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            CAuditJourney journey{s, user, shots, pdf, {}, {}};
            journey.Run();
            actions = journey.actions;
            // The signed image's audit archive carries its content hash, and
            // opening it finds the hash the journal holds for it.
            ASSERT_FALSE(actions.empty());
            const QString archive = actions.back().m_strNew;
            QFile saved(archive);
            ASSERT_TRUE(saved.open(QIODevice::ReadOnly)) << archive.toStdString();
            const QByteArray bytes = saved.readAll();
            ASSERT_GT(bytes.size(), 40);
            EXPECT_EQ(bytes.mid(bytes.size() - 40, 8), QByteArray("OZCFRSHA")) << "the archive ends with its hash";
            CCFR21_ImageRecord reopened;
            CBaseDib image;
            archiveCheck = reopened.OpenArchive(archive, &image, folder);
            gridRows = journey.gridRows;
        },
        options);
    oz::InstallPrinterService(previousPrinter);

    // The record window listed the acquisition and the approval, signed with the full name.
    ASSERT_GE(actions.size(), 2u);
    const auto approval = std::find_if(actions.begin(), actions.end(),
                                       [](const CCFR21_Action& a) { return a.m_nType == kActionApproved; });
    ASSERT_NE(approval, actions.end());
    EXPECT_EQ(approval->m_strUser, kUser);
    EXPECT_EQ(approval->m_strNew, kFirst + QLatin1Char(' ') + kLast);
    EXPECT_EQ(actions.back().m_nType, 18) << "the signed image is saved at once";
    // Every action names its image; the save names the archive it wrote.
    for (const CCFR21_Action& a : actions)
        EXPECT_FALSE(a.m_strDocument.isEmpty()) << CCFR21_Action::GetActionText(a.m_nType).toStdString();
    EXPECT_EQ(actions.back().m_strDocument, actions.back().m_strNew) << "the save names the file it wrote";
    ASSERT_GE(gridRows.size(), int(actions.size()) + 1) << gridRows.join(QLatin1Char('\n')).toStdString();
    for (size_t i = 0; i < actions.size(); ++i) {
        const QStringList cells = gridRows[qsizetype(i) + 1].split(QLatin1Char('|'));
        EXPECT_EQ(cells.value(0), actions[i].m_strUser) << i;
        EXPECT_EQ(cells.value(2), CCFR21_Action::GetActionText(actions[i].m_nType)) << i;
        EXPECT_EQ(cells.value(4), actions[i].m_strNew) << i;
    }

    // The printed trail: heading, the image, the actions, the current data.
    ASSERT_GE(printer->pages, 1);
    const QString text = PdfText(pdf);
    for (const char* expected : {"Document name:", "Operator's ID:", "CFR21 Audit Trail", "CURRENT GLP DATA", "Approved",
                                 "Agnes Pellegrini"})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected << "\n" << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Document name: +\\S*approved gel")).match(text).hasMatch())
        << "the document is named\n" << text.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("Image name: +\\S*approved gel\\.Cfr")).match(text).hasMatch())
        << "the current data name the archive the image is kept in\n" << text.toStdString();
    const QImage page = FirstPage(pdf, shared.path());
    ASSERT_FALSE(page.isNull());
    page.save(shots.Folder() + QStringLiteral("/audit_7_printed_page.png"));
    EXPECT_GT(TallestPicture(page), 40) << "the image is printed at the top of the trail";

    // The verifier: intact, and the actions listed.
    QString said;
    EXPECT_EQ(oz::test::session::RunBuiltTool(QStringLiteral("audit-verify"), {QStringLiteral("--actions"), folder}, {},
                                              &said),
              0)
        << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("intact"))) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("NOT "))) << said.toStdString();
    for (const CCFR21_Action& a : actions)
        EXPECT_TRUE(said.contains(QStringLiteral("  ") + ActionLine(a))) << ActionLine(a).toStdString() << "\n" << said.toStdString();

    EXPECT_EQ(archiveCheck, CCFR21_ImageRecord::ArchiveCheck::Verified) << "the signed image's archive verifies";

    // The folder's actions journal, record by record against the image's actions.
    CCFR21_ListAction journalled;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(folder, journalled));
    ASSERT_EQ(journalled.GetCount(), int(actions.size())) << said.toStdString();
    for (int i = 0; i < journalled.GetCount(); ++i) {
        const CCFR21_Action& j = *journalled.GetAt(i);
        const CCFR21_Action& a = actions[size_t(i)];
        EXPECT_EQ(j.m_nType, a.m_nType) << i;
        EXPECT_EQ(j.m_strUser, a.m_strUser) << i;
        EXPECT_EQ(j.m_time, a.m_time) << i;
        EXPECT_EQ(j.m_strOld, a.m_strOld) << i;
        EXPECT_EQ(j.m_strNew, a.m_strNew) << i;
        EXPECT_EQ(j.m_strSoftware, a.m_strSoftware) << i;
        EXPECT_EQ(j.m_strVersion, a.m_strVersion) << i;
        EXPECT_EQ(j.m_strStation, a.m_strStation) << i;
        EXPECT_EQ(j.m_strDocument, a.m_strDocument) << i;
    }
    SetAuditConfig(SAuditConfig());
}

// The automatic exposure in the audit mode on a camera that is slow (each
// frame leaves the sensor well over a second late, as on a busy machine, yet
// within the time the program waits for it): the user gets the one image,
// no message that the camera gave no answer, and the audit trail holds one
// acquisition for it (the test exposure is not an image of its own).
TEST(OzmiraJourneyAudit, AnAutomaticExposureOnASlowCameraGivesOneImageAndOneRecord)
{
    CShots shots;
    CUser user;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    int images = 0, noAnswer = -1, listed = -1;
    oz::test::session::SSessionOptions options;
    StartAudited(options, folder, user);
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            auto view = [&] { return s.app.GetActiveImageView(); };
            auto frame = [&] { return view() ? DYNAMIC_DOWNCAST(CImageFrame, view()->GetParentFrame()) : nullptr; };
            ASSERT_TRUE(WaitUntil([&] { return s.app.GetMainFrame() && view() && frame(); })) << s.boxes.Listed();
            ASSERT_TRUE(LoggedIn(s.app.GetMainFrame())) << s.boxes.Listed();
            oz::sim::SimModuleCamera* camera = SimulatedModuleCamera();
            ASSERT_NE(camera, nullptr);
            // The slow camera: after each frame the sensor holds the next one
            // back for 0.6 s of the program's time (well inside the 3 s the
            // program waits). The sensor keeps its own time on a thread of
            // its own: the program waits on the camera for a frame in places
            // (when it starts the exposure it computed), and a hold let go
            // only between the program's messages would hang the camera for
            // as long as the program waits, which is no slow camera.
            std::atomic<bool> sensorOn{true};
            std::thread sensor([&] {
                bool held = false;
                uint64_t sent = camera->FramesSent(), heldAt = 0;
                while (sensorOn) {
                    const uint64_t now = oz::mdev::NowUs() / 1000;
                    if (!held && camera->FramesSent() > sent) {
                        camera->HoldFrames(true);
                        held = true;
                        heldAt = now;
                    } else if (held && now - heldAt >= 600) {
                        sent = camera->FramesSent();
                        camera->HoldFrames(false);
                        held = false;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                camera->HoldFrames(false);
            });
            struct SJoin {
                std::atomic<bool>& on;
                std::thread& thread;
                ~SJoin()
                {
                    on = false;
                    thread.join();
                }
            } join{sensorOn, sensor};

            CFunctionDialog* pane = frame()->GetFunctionDialog();
            ASSERT_NE(pane, nullptr);
            ClickButton(pane->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_AUTO)));
            ASSERT_TRUE(WaitUntil([&] { return pane->GetAutoExpoPanel() && pane->GetAutoExpoPanel()->IsWindowVisible(); },
                                  5000));
            CImagesDoc* doc = view()->GetImagesDoc();
            const int before = doc->GetImageCount();
            oz::test::session::Pause(1100);
            ClickButton(&pane->GetAutoExpoPanel()->m_btnStart);
            ASSERT_TRUE(WaitUntil([&] { return view()->IsAcquisitionRunning(); }, 10000)) << s.boxes.Listed();
            shots.Take(s.app.GetMainFrame(), "slow_1_testing");
            ASSERT_TRUE(WaitUntil([&] { return !view()->IsAcquisitionRunning() && doc->GetImageCount() > before; }))
                << "mode " << view()->GetAcquisitionMode() << s.boxes.Listed();
            // Nothing more follows.
            oz::test::session::Pause(5000);
            shots.Take(s.app.GetMainFrame(), "slow_2_exposed");
            images = doc->GetImageCount() - before;
            noAnswer = int(std::count_if(s.boxes.Shown().begin(), s.boxes.Shown().end(),
                                         [](const oz::CMessageBoxRequest& b) { return b.textId == 282; }));
            const CCFR21_ListAction& list = doc->GetCurrentAuditRecord().GetActionList();
            listed = list.GetCount() > 0 ? list.GetAt(0)->m_nType : -1;
        },
        options);

    EXPECT_EQ(images, 1) << "one image";
    EXPECT_EQ(noAnswer, 0) << "the camera answered";
    EXPECT_EQ(listed, 15) << "the image's trail starts with its acquisition";
    CCFR21_ListAction journalled;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(folder, journalled));
    int acquisitions = 0;
    for (int i = 0; i < journalled.GetCount(); ++i)
        acquisitions += journalled.GetAt(i)->m_nType == 15 ? 1 : 0;
    EXPECT_EQ(acquisitions, 1) << "one exposure, one acquisition in the trail";
    SetAuditConfig(SAuditConfig());
}

// In the audit mode the ANALYSIS button opens no analysis panel; the user is
// told so instead of seeing nothing happen, and the window stays as it was.
TEST(OzmiraJourneyAudit, TheAnalysisButtonSaysWhyItOpensNothing)
{
    CShots shots;
    CUser user;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    oz::test::session::SSessionOptions options;
    options.expectedBoxes = {886};
    StartAudited(options, shared.filePath(QStringLiteral("audit")), user);
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            auto view = [&] { return s.app.GetActiveImageView(); };
            auto frame = [&] { return view() ? DYNAMIC_DOWNCAST(CImageFrame, view()->GetParentFrame()) : nullptr; };
            ASSERT_TRUE(WaitUntil([&] { return s.app.GetMainFrame() && view() && frame(); })) << s.boxes.Listed();
            ASSERT_TRUE(LoggedIn(s.app.GetMainFrame())) << s.boxes.Listed();
            CFunctionDialog* pane = frame()->GetFunctionDialog();
            ASSERT_NE(pane, nullptr);
            const int panel = pane->m_nCurrentPanel;
            ClickButton(frame()->GetControlForm()->GetDlgItem(CImageControlForm::IDC_ANALYSIS));
            ASSERT_TRUE(WaitUntil([&] {
                const auto shown = s.boxes.Shown();
                return std::any_of(shown.begin(), shown.end(),
                                   [](const oz::CMessageBoxRequest& b) { return b.textId == 886; });
            }, 5000)) << "a message" << s.boxes.Listed();
            oz::CMessageBoxRequest box;
            for (const auto& b : s.boxes.Shown())
                if (b.textId == 886)
                    box = b;
            EXPECT_TRUE(box.text.contains(QStringLiteral("not available in the CFR 21 audit mode"))) << box.text.toStdString();
            EXPECT_FALSE(box.caption.isEmpty()) << "captioned with the cabinet's name";
            CWindowDriver::ProcessEvents(300);
            EXPECT_EQ(pane->m_nCurrentPanel, panel) << "the capture side stays";
            shots.Take(s.app.GetMainFrame(), "analysis_refused");
        },
        options);
    SetAuditConfig(SAuditConfig());
}

// The audit folder's actions journal cannot be written (here a folder stands
// where the journal was): an exposure the trail refuses is told in a box that
// names the journal and why, and no image of it is kept to be saved.
TEST(OzmiraJourneyAudit, AnExposureTheTrailRefusesIsToldAndNotKept)
{
    CShots shots;
    CUser user;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    const QString journal = CCFR21_ListAction::JournalPath(folder);
    oz::test::session::SSessionOptions options;
    options.expectedBoxes.insert(887);   // the box this journey checks
    StartAudited(options, folder, user);
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            CAuditJourney j{s, user, shots, QString(), {}, {}};
            ASSERT_TRUE(WaitUntil([&] { return j.Main() && j.View() && j.Frame(); })) << s.boxes.Listed();
            ASSERT_TRUE(CWindowDriver::Prepare(j.Main()));
            ASSERT_TRUE(LoggedIn(j.Main())) << s.boxes.Listed();
            QFile::remove(journal);
            ASSERT_TRUE(QDir().mkpath(journal));

            CFunctionDialog* pane = j.Frame()->GetFunctionDialog();
            ASSERT_NE(pane, nullptr);
            ClickButton(&pane->GetCapturePanel()->m_btnManual);
            ASSERT_TRUE(WaitUntil([&] { return pane->GetPhotoPanel() && pane->GetPhotoPanel()->IsWindowVisible(); }, 5000));
            CPhotoDlg* photo = pane->GetPhotoPanel();
            CImagesDoc* doc = j.View()->GetImagesDoc();
            const int before = doc->GetImageCount();
            const auto refused = [&] {
                for (const auto& box : s.boxes.Shown())
                    if (box.text.startsWith(QStringLiteral("The audit trail could not be written")))
                        return box.text;
                return QString();
            };
            oz::test::session::Pause(1100);
            ClickButton(&photo->m_btnStart);
            ASSERT_TRUE(WaitUntil([&] { return j.View()->GetAcquisitionMode() == 1 || !refused().isEmpty(); }, 10000))
                << s.boxes.Listed();
            oz::test::session::Pause(1500);
            for (int tries = 0; tries < 5 && j.View()->GetAcquisitionMode() == 1; ++tries) {
                ClickButton(&photo->m_btnStart);
                WaitUntil([&] { return j.View()->GetAcquisitionMode() != 1; }, 1000);
            }
            ASSERT_TRUE(WaitUntil([&] { return !j.View()->IsAcquisitionRunning() && !refused().isEmpty(); }))
                << s.boxes.Listed();
            CWindowDriver::ProcessEvents(300);
            shots.Take(j.Main(), "refused_1_exposed");
            const QString box = refused();
            EXPECT_TRUE(box.contains(journal)) << box.toStdString();
            EXPECT_TRUE(box.contains(QStringLiteral("Is a directory"))) << box.toStdString();
            EXPECT_EQ(doc->GetImageCount(), before) << "no image of the refused exposure is kept";
            EXPECT_FALSE(doc->GetImage(1)->IsModified()) << "nothing of it is offered for saving";
            QDir(journal).removeRecursively();
        },
        options);
}

namespace {

// The mean grey of a capture: a picture shown in its window, not black.
double MeanGrey(const QImage& picture)
{
    if (picture.isNull())
        return 0;
    double sum = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            sum += qGray(picture.pixel(x, y));
    return sum / (double(picture.width()) * picture.height());
}

} // namespace

// In the audit mode an exposure annotated with a text is saved (the audit
// archive is the only type offered), closed from its strip and opened again:
// its tab goes by the file's name, the info bar shows its own figures, the
// picture looks as it did when saved, and the text is there once.
TEST(OzmiraJourneyAudit, AnAnnotatedArchiveSavedClosedAndOpenedAgainShowsAsSaved)
{
    CUser user;
    user.namesFiles = false;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    oz::test::session::SSessionOptions options;
    options.answers = {{374, IDYES}};   // the annotations are saved with the image
    StartAudited(options, folder, user);
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            using oz::test::session::CFileDialogAnswerer;
            oz::test::session::SImageWindow w{s.app};
            const auto shot = [&](const char* step) {
                oz::test::session::JourneyShot(w.Main(), "audit_archive", QLatin1String(step));
            };
            ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow());
            ASSERT_TRUE(LoggedIn(w.Main())) << s.boxes.Listed();
            w.Main()->MoveWindow(0, 0, 1280, 1024);   // a lab's screen: the band's Open and Save shown
            CWindowDriver::ProcessEvents(500);
            const auto screen = [&] { return CWindowDriver::Capture(w.View()->GetImageControl()); };
            const auto figures = [&] {
                CDlgImageInfo* info = w.Band()->GetInfoBar();
                return info->GetDlgItemText(CDlgImageInfo::IDC_MINIMUM) + QLatin1Char('/') +
                       info->GetDlgItemText(CDlgImageInfo::IDC_MAXIMUM);
            };

            // 1. An exposure, annotated with a text placed by a click.
            CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*w.Frame(), 10);
            ASSERT_NE(photo, nullptr);
            oz::test::session::Expose([&] { return w.View(); }, *photo, s.boxes);
            if (::testing::Test::HasFatalFailure())
                return;
            CImageDoc* image = w.Doc()->GetCurrentImage();
            const int number = w.Doc()->GetCurrentImageNumber();
            ClickButton(w.Band()->GetDlgItem(int(CImageControlForm::IDC_EDIT_PANEL)));
            CDlgEdit* edit = nullptr;
            ASSERT_TRUE(WaitUntil([&] {
                edit = w.Pane()->GetEditPanel();
                return edit && edit->IsWindowVisible();
            }, 5000)) << "the Edit side";
            CWindowDriver::ProcessEvents(300);
            ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
            ASSERT_TRUE(WaitUntil([&] { return oz::test::session::FindShown<CDlgTextEditor>() != nullptr; }, 5000));
            CWindowDriver::ProcessEvents(300);
            CStaticImgView* control = w.View()->GetImageControl();
            const CPoint at(int(image->GetDib()->GetWidth()) / 4, int(image->GetDib()->GetHeight()) / 4);
            CWindowDriver::Click(control, control->ImageToClient(CRect(at, at)).TopLeft());
            CWindowDriver::ProcessEvents(300);
            CWindowDriver::Type(oz::test::session::FindShown<CDlgTextEditor>()->GetDlgItem(CDlgTextEditor::IDC_TEXT),
                                QStringLiteral("WALK"));
            CWindowDriver::ProcessEvents(300);
            ClickButton(edit->GetDlgItem(int(CDlgEdit::IDC_TEXT)));
            ASSERT_TRUE(WaitUntil([&] { return oz::test::session::FindShown<CDlgTextEditor>() == nullptr; }, 5000));
            ASSERT_EQ(oz::test::session::CountText(image->GetAnnotations(), QStringLiteral("WALK")), 1);
            CWindowDriver::ProcessEvents(300);
            const QImage saved = screen();
            const QString savedFigures = figures();
            shot("1_annotated");

            // 2. Saved through the band: the audit archive.
            CFileDialogAnswerer save;
            save.Answer(QStringLiteral("walk"), 0);
            ClickButton(w.Band()->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
            ASSERT_TRUE(WaitUntil([&] { return save.answered && !QApplication::activeModalWidget(); }, 20000))
                << s.boxes.Listed();
            CWindowDriver::ProcessEvents(300);
            const QStringList written = QDir(GetFixedFolder(FixedFolder::Images))
                                            .entryList({QStringLiteral("walk.cfr")}, QDir::Files);
            ASSERT_EQ(written.size(), 1) << s.boxes.Listed();
            const QString path = GetFixedFolder(FixedFolder::Images) + QLatin1Char('/') + written.front();
            ASSERT_FALSE(image->IsModified()) << "saved";
            shot("2_saved");

            // 3. Closed from its strip.
            const int count = w.Doc()->GetImageCount();
            ClickButton(w.View()->GetButtonStrip()->GetButton(2 * number + 5));
            ASSERT_TRUE(WaitUntil([&] { return w.Doc()->GetImageCount() < count; }, 20000)) << s.boxes.Listed();
            CWindowDriver::ProcessEvents(300);
            shot("3_closed");

            // 4. Opened again through the band.
            CFileDialogAnswerer open;
            open.Answer(path, 0);
            ClickButton(w.Band()->GetDlgItem(int(CImageControlForm::IDC_OPEN)));
            ASSERT_TRUE(WaitUntil([&] { return open.answered && !QApplication::activeModalWidget(); }, 20000))
                << s.boxes.Listed();
            ASSERT_TRUE(WaitUntil([&] { return w.Doc()->GetImageCount() == count; }, 20000)) << s.boxes.Listed();
            CWindowDriver::ProcessEvents(500);
            shot("4_reopened");
            CImageDoc* back = w.Doc()->GetCurrentImage();
            EXPECT_EQ(back->GetName(), QStringLiteral("walk"));
            QStringList captions;
            CImageButtonStrip* strip = w.View()->GetButtonStrip();
            for (int i = CImageButtonStrip::kFixedButtons; i < strip->GetButtonCount(); ++i)
                captions << strip->GetButton(i)->GetWindowText();
            EXPECT_TRUE(captions.contains(QStringLiteral("walk"))) << captions.join(QLatin1Char(',')).toStdString();
            int low = 0, high = 0;
            back->GetDisplayRange(low, high);
            EXPECT_EQ(figures(), QStringLiteral("%1/%2").arg(low).arg(high)) << "the figures are the image's own";
            EXPECT_EQ(figures(), savedFigures) << "the same pixels, the same figures";
            EXPECT_EQ(oz::test::session::CountText(back->GetAnnotations(), QStringLiteral("WALK")), 1);
            const QImage reopened = screen();
            EXPECT_GT(MeanGrey(saved), 20.0) << "the exposure shows";
            // The same window over the same pixels: the picture as it was
            // saved (the archive keeps no display state but its palette, a little
            // off), far from black.
            EXPECT_NEAR(MeanGrey(reopened), MeanGrey(saved), MeanGrey(saved) * 0.15)
                << "the picture as it was saved, not black";
        },
        options);
    SetAuditConfig(SAuditConfig());
}

// In the audit mode an exposure saved as an archive is approved, and the save
// that follows the signature is aimed at that archive (its name typed, Yes to
// replace it): the record is not written over, and the signature is not lost
// with it. The image is left with something to save, closing it asks, and
// saving it there under a new name writes an archive that carries the
// approval.
TEST(OzmiraJourneyAudit, AnApprovalWhoseSaveIsRefusedIsAskedForAtCloseAndSavedUnderANewName)
{
    CUser user;
    user.namesFiles = false;
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    std::vector<CCFR21_Action> reopenedActions;
    auto archiveCheck = CCFR21_ImageRecord::ArchiveCheck::Unreadable;
    oz::test::session::SSessionOptions options;
    // "Cannot overwrite a CFR 21 file!", then at the close "The image has
    // been modified. Do you want to save the changes?".
    options.answers = {{871, IDOK}, {221, IDYES}};
    StartAudited(options, folder, user);
    oz::test::session::RunSession(
        [&](oz::test::session::SSession& s) {
            using oz::test::session::CFileDialogAnswerer;
            oz::test::session::SImageWindow w{s.app};
            const auto shot = [&](const char* step) {
                oz::test::session::JourneyShot(w.Main(), "audit_refused_save", QLatin1String(step));
            };
            ASSERT_NO_FATAL_FAILURE(w.WaitForImageWindow());
            ASSERT_TRUE(LoggedIn(w.Main())) << s.boxes.Listed();
            w.Main()->MoveWindow(0, 0, 1280, 1024);
            CWindowDriver::ProcessEvents(500);

            // 1. An exposure, saved through the band as the archive "gel".
            CPhotoDlg* photo = oz::test::session::OpenExposurePanel(*w.Frame(), 10);
            ASSERT_NE(photo, nullptr);
            oz::test::session::Expose([&] { return w.View(); }, *photo, s.boxes);
            if (::testing::Test::HasFatalFailure())
                return;
            CImageDoc* image = w.Doc()->GetCurrentImage();
            const int number = w.Doc()->GetCurrentImageNumber();
            CFileDialogAnswerer save;
            save.Answer(QStringLiteral("gel"), 0);
            ClickButton(w.Band()->GetDlgItem(int(CImageControlForm::IDC_SAVE)));
            ASSERT_TRUE(WaitUntil([&] { return save.answered && !QApplication::activeModalWidget(); }, 20000))
                << s.boxes.Listed();
            CWindowDriver::ProcessEvents(300);
            const QDir images(GetFixedFolder(FixedFolder::Images));
            const QStringList written = images.entryList({QStringLiteral("gel.cfr")}, QDir::Files);
            ASSERT_EQ(written.size(), 1) << s.boxes.Listed();
            const QString archive = images.filePath(written.front());
            QFile first(archive);
            ASSERT_TRUE(first.open(QIODevice::ReadOnly));
            const QByteArray archived = first.readAll();
            first.close();
            ASSERT_FALSE(image->IsModified());
            shot("1_saved");

            // 2. Approved in the record window; the save dialog that follows
            // gets the archive's own file name, and Yes to replace it.
            int step = 0, named = 0, replaced = 0;
            bool done = false;
            QTimer answers;
            answers.setInterval(50);
            QObject::connect(&answers, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* files = qobject_cast<QFileDialog*>(modal); files && files->isVisible() && named == 0) {
                    if (auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                        ++named;
                        edit->setFocus();
                        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                        QTest::keyClicks(edit, written.front());
                        // Enter from outside this answerer: the question to
                        // replace the file comes up inside it.
                        QTimer::singleShot(0, edit, [edit] { QTest::keyClick(edit, Qt::Key_Return); });
                    }
                    return;
                }
                if (auto* question = qobject_cast<QMessageBox*>(modal); question && question->isVisible()) {
                    if (QAbstractButton* yes = question->button(QMessageBox::Yes)) {
                        ++replaced;
                        QTimer::singleShot(0, yes, [yes] { QTest::mouseClick(yes, Qt::LeftButton); });
                    }
                    return;
                }
                auto* glp = VisibleTop<CDlgGLPCFR21>();
                if (!glp || !glp->IsWindowEnabled() || done)
                    return;
                if (step == 0) {
                    step = 1;
                    ClickControlLater(*glp, CDlgGLPCFR21::IDC_APPROVE);
                    return;
                }
                const auto shown = s.boxes.Shown();
                if (std::none_of(shown.begin(), shown.end(), [](const auto& b) { return b.textId == 871; }))
                    return;
                done = true;
                shot("2_refused");
                ClickControlLater(*glp, IDCANCEL);
            });
            answers.start();
            ClickButton(w.View()->GetToolbarPanel()->GetDlgItem(CDlgToolbarView::IDC_GLP));
            ASSERT_TRUE(WaitUntil([&] { return done && !VisibleTop<CDlgGLPCFR21>(); }, 60000))
                << "record window step " << step << ", named " << named << ", replaced " << replaced
                << ", passwords " << user.passwords << s.boxes.Listed();
            answers.stop();
            EXPECT_EQ(user.passwords, 1) << "signed with the password";
            EXPECT_EQ(named, 1) << "the save dialog came after the signature";
            EXPECT_EQ(replaced, 1) << "the dialog asked to replace the existing file";
            QFile again(archive);
            ASSERT_TRUE(again.open(QIODevice::ReadOnly));
            EXPECT_EQ(again.readAll(), archived) << "the archive is not written over";
            CWindowDriver::ProcessEvents(300);
            shot("3_record_closed");

            // 3. Closed from its strip: asked (Yes, save it), and saved under a new name.
            CFileDialogAnswerer rename;
            rename.Answer(QStringLiteral("gel signed"), 0);
            const int count = w.Doc()->GetImageCount();
            ClickButton(w.View()->GetButtonStrip()->GetButton(2 * number + 5));
            ASSERT_TRUE(WaitUntil([&] { return w.Doc()->GetImageCount() < count; }, 20000)) << s.boxes.Listed();
            CWindowDriver::ProcessEvents(500);
            shot("4_closed");
            const auto shown = s.boxes.Shown();
            EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const auto& b) { return b.textId == 221; }))
                << "closing the signed, unsaved image asks" << s.boxes.Listed();
            EXPECT_TRUE(rename.answered) << "saved under a new name";

            // 4. The new archive carries the approval.
            const QStringList signedFiles = images.entryList({QStringLiteral("gel signed.cfr")}, QDir::Files);
            ASSERT_EQ(signedFiles.size(), 1) << images.entryList().join(QLatin1Char(',')).toStdString()
                                             << s.boxes.Listed();
            CCFR21_ImageRecord reopened;
            CBaseDib pixels;
            archiveCheck = reopened.OpenArchive(images.filePath(signedFiles.front()), &pixels, folder);
            const CCFR21_ListAction& list = reopened.GetActionList();
            for (int i = 0; i < list.GetCount(); ++i)
                reopenedActions.push_back(*list.GetAt(i));
        },
        options);
    EXPECT_EQ(archiveCheck, CCFR21_ImageRecord::ArchiveCheck::Verified);
    const auto approval = std::find_if(reopenedActions.begin(), reopenedActions.end(),
                                       [](const CCFR21_Action& a) { return a.m_nType == kActionApproved; });
    ASSERT_NE(approval, reopenedActions.end()) << "the signature is in the archive saved after it";
    EXPECT_EQ(approval->m_strNew, kFirst + QLatin1Char(' ') + kLast);
    SetAuditConfig(SAuditConfig());
}
