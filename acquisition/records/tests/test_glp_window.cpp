// The GLP and audit window in both modes: the tabs and buttons each mode
// shows, closing with and without edits, the rights of the roles (review,
// approve, notes), signing from the window, the export, and screenshots.
#include "acquisition/records/GlpWindow.h"
#include "platform/testing/PdfPrinter.h"
#include <QFile>
#include <QDir>
#include "acquisition/image/BaseDib.h"

#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/LoginState.h"

#include "ReportTestSupport.h"

#include "platform/resources/Resources.h"
#include "platform/services/CommonDialogs.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/Controls.h"

#include "platform/gdi/PrinterDC.h"
#include "platform/ui/Printing.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace rectest;

namespace {

void Press(CWnd& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

void SaveShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

QString PdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

struct GlpWindow : ::testing::Test
{
    CReportServices services;
    CAuditFolder audit;
    std::shared_ptr<oz::test::CScriptedMessageBoxes> boxes = std::make_shared<oz::test::CScriptedMessageBoxes>();
    std::shared_ptr<oz::IMessageBoxService> previous;
    CCFR21_ImageRecord record;

    void SetUp() override
    {
        oz::res::SetResourcesFolder(qEnvironmentVariable("OZ_SOURCE_DIR") + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("ozmira"));
        previous = oz::InstallMessageBoxService(boxes);
        ASSERT_TRUE(audit.MakeUsers({{"admin", 4, "Ada", "Admin"}, {"viewer", 3}, {"tech", 0}, {"approver", 1}}));
        record.m_current.record = FixedRecord();
    }
    void TearDown() override { oz::InstallMessageBoxService(previous); }

    // Runs the window with the opener's steps; act runs once it is up.
    INT_PTR Run(CDlgGLPCFR21& dlg, bool auditMode, const CCFR21_LoginState* login,
                const std::function<void(CDlgGLPCFR21&)>& act)
    {
        dlg.m_pAudit = &record;
        dlg.m_strImageName = QStringLiteral("western 12.tif");
        dlg.m_edited = FixedRecord();
        dlg.m_reference = FixedRecord();
        dlg.m_bAuditMode = auditMode;
        dlg.m_pLogin = login;
        QTimer::singleShot(0, [&] {
            CWindowDriver::Prepare(&dlg);
            act(dlg);
            if (dlg.GetSafeHwnd() && dlg.IsWindowVisible()) {
                ADD_FAILURE() << "the window stayed open";
                dlg.EndDialog(IDABORT);
            }
        });
        return dlg.DoModal();
    }
    std::unique_ptr<CCFR21_LoginState> LogIn(const char* name)
    {
        auto state = std::make_unique<CCFR21_LoginState>();
        const QString n = QString::fromLatin1(name);
        EXPECT_EQ(state->Login(audit.folder, n, n + QStringLiteral("pw"), QStringLiteral("Cabinet"), QStringLiteral("1")), 0);
        return state;
    }
};

} // namespace

TEST_F(GlpWindow, OutsideTheAuditModeDetailsFirstAndCloseWithoutEditAsksNothing)
{
    CDlgGLPCFR21 dlg;
    CRect resource;
    const INT_PTR result = Run(dlg, false, nullptr, [&](CDlgGLPCFR21& d) {
        EXPECT_EQ(d.VisibleTab(), CDlgGLPCFR21::IDC_TAB_DETAILS);
        for (int id : {1381, 1244, 1395})
            EXPECT_FALSE(d.GetDlgItem(id)->IsWindowVisible()) << id;
        EXPECT_TRUE(d.GetDlgItem(1058)->IsWindowVisible());
        d.GetWindowRect(&resource);
        SaveShot(&d, "glp_window_plain");
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(boxes->shown.size(), 0u);
}

TEST_F(GlpWindow, EditedNotesAskOnClosingNoDropsYesKeeps)
{
    for (int answer : {IDNO, IDYES}) {
        boxes->Answer(543, answer, 1);
        CDlgGLPCFR21 dlg;
        const INT_PTR result = Run(dlg, false, nullptr, [&](CDlgGLPCFR21& d) {
            Press(d, CDlgGLPCFR21::IDC_TAB_NOTES);
            EXPECT_EQ(d.VisibleTab(), CDlgGLPCFR21::IDC_TAB_NOTES);
            d.NotesTab()->SetDlgItemText(CDlgGLPCFR21_Notes::IDC_TITLE, QStringLiteral("Edited title"));
            EXPECT_EQ(d.m_edited.GetTitle(), QStringLiteral("Edited title"));
            Press(d, IDCANCEL);
        });
        EXPECT_EQ(result, answer == IDYES ? IDOK : IDCANCEL);
        EXPECT_EQ(dlg.m_reference.GetTitle(), FixedRecord().GetTitle());
    }
    EXPECT_EQ(boxes->Count(543), 2);
}

TEST_F(GlpWindow, RolesDecideReviewApproveAndNotes)
{
    struct Row
    {
        const char* user;
        bool review, approve, notes;
    } rows[] = {{"viewer", false, false, false}, {"tech", false, false, true}, {"approver", false, true, true}, {"admin", true, true, true}};
    for (const Row& row : rows) {
        auto login = LogIn(row.user);
        CDlgGLPCFR21 dlg;
        Run(dlg, true, login.get(), [&](CDlgGLPCFR21& d) {
            EXPECT_EQ(d.VisibleTab(), CDlgGLPCFR21::IDC_TAB_AUDIT);
            EXPECT_TRUE(d.GetDlgItem(1244)->IsWindowVisible());
            EXPECT_EQ(bool(d.GetDlgItem(1244)->IsWindowEnabled()), row.review) << row.user;
            EXPECT_EQ(bool(d.GetDlgItem(1395)->IsWindowEnabled()), row.approve) << row.user;
            const bool readOnly = d.NotesTab()->GetDlgItem(CDlgGLPCFR21_Notes::IDC_TITLE)->GetStyle() & ES_READONLY;
            EXPECT_EQ(!readOnly, row.notes) << row.user;
            if (std::string(row.user) == "admin") {
                SaveShot(&d, "glp_window_audit");
                // The six buttons moved alike: review and approve stay left of export, in one row.
                auto rectOf = [&d](int id) {
                    CRect rc;
                    d.GetDlgItem(id)->GetWindowRect(&rc);
                    d.ScreenToClient(&rc);
                    return rc;
                };
                EXPECT_LT(rectOf(1244).right, rectOf(1395).left);
                EXPECT_LT(rectOf(1395).right, rectOf(1057).left);
                EXPECT_EQ(rectOf(1395).top, rectOf(1057).top);
                CRect client;
                d.GetClientRect(&client);
                EXPECT_LE(rectOf(IDCANCEL).right, client.right);
            }
            Press(d, IDCANCEL);
        });
    }
    // A refused signature is recorded even when the button is pressed by other means.
    auto viewer = LogIn("viewer");
    CDlgGLPCFR21 dlg;
    Run(dlg, true, viewer.get(), [&](CDlgGLPCFR21& d) {
        d.Sign(17);
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(boxes->Count(884), 1);
    EXPECT_GE(audit.CountActivity(kActRightRefused), 1);
    EXPECT_EQ(record.GetActionList().GetCount(), 0);
}

TEST_F(GlpWindow, ApprovalAsksThePasswordAndShowsTheSignature)
{
    auto admin = LogIn("admin");
    int signedCalls = 0;
    CDlgGLPCFR21 dlg;
    dlg.m_afterSignature = [&] {
        ++signedCalls;
        return QString();
    };
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<CCFR21_GetPasswordDlg*>(CWnd::FromWidget(w)); p && p->IsWindowVisible()) {
                p->SetDlgItemText(CCFR21_GetPasswordDlg::IDC_PASSWORD, QStringLiteral("adminpw"));
                Press(*p, IDOK);
                return;
            }
    });
    poll.start();
    Run(dlg, true, admin.get(), [&](CDlgGLPCFR21& d) {
        d.PostMessage(WM_COMMAND, MAKEWPARAM(1395, BN_CLICKED), 0);
        for (int i = 0; i < 400 && signedCalls == 0; ++i)
            CWindowDriver::ProcessEvents(5);
        CKDGrid& grid = d.AuditTab()->Grid();
        ASSERT_EQ(grid.GetRowCount(), 3); // header, the action, the signature
        EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("admin"));
        EXPECT_TRUE(grid.GetItemText(2, 2).startsWith(QStringLiteral("Approved by Ada Admin (user ID admin) on ")));
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(signedCalls, 1);
    EXPECT_EQ(record.GetActionList().GetCount(), 1);
}

TEST_F(GlpWindow, ExportWritesTheInformationOrTheAuditTrail)
{
    QTemporaryDir dir;
    auto dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    auto previousDialogs = oz::InstallCommonDialogService(dialogs);
    const QString chosen = dir.filePath(QStringLiteral("gel.txt"));
    dialogs->ChooseFile(chosen).ChooseFile(chosen);
    CDlgGLPCFR21 plain;
    Run(plain, false, nullptr, [](CDlgGLPCFR21& d) {
        d.Export();
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(ReadBytes(chosen + QStringLiteral(".TXT")).startsWith("Good Laboratory Practice:GLP\r\n"));
    auto tech = LogIn("tech");
    CDlgGLPCFR21 withAudit;
    Run(withAudit, true, tech.get(), [](CDlgGLPCFR21& d) {
        d.Export();
        Press(d, IDCANCEL);
    });
    EXPECT_TRUE(ReadBytes(chosen + QStringLiteral(".TXT")).startsWith("\r\nDocument name: western 12.tif\r\nOperator's ID: tech\r\n"));
    oz::InstallCommonDialogService(previousDialogs);
}

TEST_F(GlpWindow, NotesEditedInTheAuditModeAreJournalledOnSaving)
{
    auto tech = LogIn("tech");
    boxes->Answer(543, IDYES);
    CDlgGLPCFR21 dlg;
    const INT_PTR result = Run(dlg, true, tech.get(), [](CDlgGLPCFR21& d) {
        d.NotesTab()->SetDlgItemText(CDlgGLPCFR21_Notes::IDC_COMMENTS, QStringLiteral("checked twice"));
        Press(d, IDCANCEL);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(record.GetActionList().GetCount(), 1);
    EXPECT_EQ(record.GetActionList().GetAt(0)->m_strNew, QStringLiteral("Comments: checked twice"));
}

TEST_F(GlpWindow, PrintedAuditTrailKeepsEveryValueWholeAndItsSignatures)
{
    auto admin = LogIn("admin");
    const QString path = QStringLiteral("/data/laboratory/projects/2026/western blots/gel 12 final.cfr");
    ASSERT_TRUE(record.AddActionWithDetail(18, QString(), path, QStringLiteral("admin"), nullptr, QStringLiteral("Cabinet"),
                                           QStringLiteral("4.2.1"), QStringLiteral("LAB-PC-07"), QStringLiteral("gel"), audit.folder));
    ASSERT_TRUE(record.AddActionWithDetail(16, QString(), QStringLiteral("Ada Admin"), QStringLiteral("admin"), nullptr,
                                           QStringLiteral("Cabinet"), QStringLiteral("4.2.1"), QStringLiteral("LAB-PC-07"),
                                           QStringLiteral("gel"), audit.folder));
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("trail.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    auto previousPrinter = oz::InstallPrinterService(printer);
    CDlgGLPCFR21 dlg;
    Run(dlg, true, admin.get(), [&](CDlgGLPCFR21& d) {
        d.NotesTab()->SetDlgItemText(CDlgGLPCFR21_Notes::IDC_TITLE, QStringLiteral("Unsaved title"));
        EXPECT_TRUE(d.Print(true));
        CKDGrid& grid = d.AuditTab()->PrintGrid();
        QStringList rows;
        for (int r = 0; r < grid.GetRowCount(); ++r)
            rows << grid.GetItemText(r, 0);
        const QString all = rows.join(QLatin1Char('\n'));
        // The path goes on in its own column on the lines below.
        for (const QString& chunk : {path.left(25), path.mid(25, 25), path.mid(50)})
            EXPECT_TRUE(all.contains(QStringLiteral(" ") + chunk + QStringLiteral(" "))) << chunk.toStdString();
        EXPECT_TRUE(all.contains(QStringLiteral("Approved by Ada Admin (user ID admin) on ")));
        EXPECT_TRUE(all.contains(QStringLiteral("Unsaved modifications")));
        EXPECT_TRUE(all.contains(QStringLiteral("   Title: Unsaved title")));
        EXPECT_EQ(grid.FooterPageText(1), QStringLiteral("Page 1 of %1").arg(grid.GetPageCount()));
        d.m_edited = d.m_reference; // closing asks nothing
        Press(d, IDCANCEL);
    });
    oz::InstallPrinterService(previousPrinter);
    EXPECT_GE(printer->pages, 1);
    const QString text = PdfText(pdf);
    EXPECT_EQ(text.count(QLatin1Char('\f')), printer->pages);
    // The printer context writes its text into the file: it reads back whole.
    EXPECT_TRUE(text.contains(QStringLiteral("Page 1 of"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/2026/western blots/gel 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("2 final.cfr")));
    EXPECT_TRUE(text.contains(QStringLiteral("Approved by Ada Admin (user ID admin)")));
    // The printed report changed neither record.
    EXPECT_EQ(record.m_current.record.GetTitle(), FixedRecord().GetTitle());
}

TEST_F(GlpWindow, PrintWithImageDrawsThePictureAboveTheRecordInBothModes)
{
    CBaseDib image;
    ASSERT_NE(image.CreateGreyRamp8(256, 128), nullptr);
    auto admin = LogIn("admin");
    QTemporaryDir dir;
    // Pixels of the first page in the ramp's middle greys (text is black on white).
    auto midGreys = [&](bool auditMode, bool withImage) {
        const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
        QFile::remove(pdf);
        auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
        auto previousPrinter = oz::InstallPrinterService(printer);
        CDlgGLPCFR21 dlg;
        dlg.m_pImage = withImage ? &image : nullptr;
        Run(dlg, auditMode, auditMode ? admin.get() : nullptr, [&](CDlgGLPCFR21& d) {
            // "Print with image", or in the audit mode "Print audit trail", the same button.
            EXPECT_TRUE(d.Print(true));
            if (auditMode) {
                // Document, operator, then the image's row, 700 high.
                CKDGrid& grid = d.AuditTab()->PrintGrid();
                EXPECT_EQ(grid.GetRowHeight(2), CDlgGLPCFR21_Audit::kImageRowHeight);
                EXPECT_TRUE(grid.GetItemText(0, 0).startsWith(QStringLiteral("Document name: western 12.tif")));
                EXPECT_EQ(grid.GetItemText(1, 0).simplified(), QStringLiteral("Operator's ID: admin"));
                EXPECT_TRUE(grid.GetItemText(2, 0).isEmpty());
                // The titles are framed in slashes.
                EXPECT_TRUE(grid.GetItemText(4, 0).startsWith(QStringLiteral("//")));
                EXPECT_TRUE(grid.GetItemText(4, 0).contains(QStringLiteral(" CFR21 Audit Trail ")));
                EXPECT_EQ(d.AuditTab()->GetWindowText(), QStringLiteral("CFR 21 audit trail"));
            } else if (withImage) {
                EXPECT_EQ(d.PrintGrid().GetRowHeight(1), 500);
                EXPECT_TRUE(d.PrintGrid().GetItemText(0, 0).isEmpty());
            }
            Press(d, IDCANCEL);
        });
        oz::InstallPrinterService(previousPrinter);
        QProcess p;
        p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
                                            dir.filePath(QStringLiteral("page"))});
        p.waitForFinished(30000);
        QImage page;
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("page*.png")}))
            page.load(dir.filePath(f));
        for (const QString& f : QDir(dir.path()).entryList({QStringLiteral("page*.png")}))
            QFile::remove(dir.filePath(f));
        int count = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const int g = qGray(page.pixel(x, y));
                count += g > 90 && g < 170;
            }
        return count;
    };
    for (bool auditMode : {false, true}) {
        const int without = midGreys(auditMode, false), with = midGreys(auditMode, true);
        EXPECT_GT(with, without + 500) << (auditMode ? "audit mode " : "GLP ") << with << " " << without;
    }
}

TEST_F(GlpWindow, DetailsTrayPositionEditShowsTheTextAndKeepsTheRecord)
{
    CDlgGLPCFR21 dlg;
    Run(dlg, false, nullptr, [&](CDlgGLPCFR21& d) {
        CKDGrid& grid = d.DetailsTab()->Grid();
        int tray = -1;
        for (int r = 0; r < grid.GetRowCount(); ++r)
            if (grid.GetItemText(r, 0) == QStringLiteral("Tray position"))
                tray = r;
        ASSERT_GT(tray, 0);
        EXPECT_FALSE(grid.EditCell(tray, 0)); // labels never
        EXPECT_FALSE(grid.EditCell(0, 1));    // the image name is read-only
        ASSERT_TRUE(grid.EditCell(tray, 1));
        grid.GetInPlaceEdit()->SetWindowText(QStringLiteral("Tray 4"));
        grid.EndEditing(false);
        ASSERT_FALSE(boxes->shown.empty());
        EXPECT_EQ(boxes->shown.back().text, QStringLiteral("Tray 4"));
        EXPECT_TRUE(d.m_edited.IsEqual(d.m_reference)); // nothing else changed
        Press(d, IDCANCEL);
    });
}

TEST_F(GlpWindow, OpeningForAnImageCopiesTheEditsOnlyWhenKept)
{
    for (int answer : {IDNO, IDYES}) {
        boxes->Answer(543, answer, 1);
        CImageRecord image = FixedRecord();
        SGlpOpening opening;
        opening.image = &image;
        opening.imageName = QStringLiteral("gel");
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<CDlgGLPCFR21*>(CWnd::FromWidget(w)); d && d->IsWindowVisible()) {
                    poll.stop();
                    d->NotesTab()->SetDlgItemText(CDlgGLPCFR21_Notes::IDC_COMMENTS, QStringLiteral("kept?"));
                    Press(*d, IDCANCEL);
                    return;
                }
        });
        poll.start();
        EXPECT_EQ(CDlgGLPCFR21::OpenForImage(opening), answer == IDYES);
        EXPECT_EQ(image.GetComments(), answer == IDYES ? QStringLiteral("kept?") : FixedRecord().GetComments());
    }
}

TEST_F(GlpWindow, CtrlThenTShowsTheTemperatureTAloneDoesNothing)
{
    CDlgGLPCFR21 dlg;
    Run(dlg, false, nullptr, [](CDlgGLPCFR21& d) {
        CWnd* button = d.GetDlgItem(CDlgGLPCFR21::IDC_TAB_DETAILS);
        CWindowDriver::Key(button, Qt::Key_T);
        EXPECT_FALSE(d.ShowsTemperature());
        CWindowDriver::Key(button, Qt::Key_Control);
        CWindowDriver::Key(button, Qt::Key_A);
        CWindowDriver::Key(button, Qt::Key_T);
        EXPECT_TRUE(d.ShowsTemperature());
        EXPECT_EQ(d.HeaderText(), QStringLiteral("GLP data\n-25.0 \u00B0C"));
        SaveShot(&d, "glp_window_temperature");
        Press(d, IDCANCEL);
    });
}
