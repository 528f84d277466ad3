// The audit windows of the analysis program: the mode selection with its
// activity records, the audit viewer (actions, file checks, export, print,
// GLP data), the GLP report viewer and its printout, and the two small
// dialogs of the analysis steps.
#include "analysis/tools/AreaDialogs.h"
#include "platform/testing/PdfPrinter.h"
#include "analysis/tools/AuditModeSelection.h"
#include "analysis/tools/AuditViewer.h"
#include "analysis/tools/GlpViewer.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTrailReport.h"
#include "acquisition/records/LoginDialogs.h"
#include "acquisition/records/tests/ReportTestSupport.h"
#include "analysis/tools/tests/TopModalDialog.h"

#include "platform/gdi/PrinterDC.h"
#include "platform/resources/Resources.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/testing/MessageRecorder.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/TableFiles.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"

#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

#include <gtest/gtest.h>

using lanix::CCFR21_ModeSelectionDlg;
using lanix::CCFR21_ViewData;
using lanix::CFontSizeSelectionDlg;
using lanix::CFreeFormLaneDefDlg;
using lanix::CVisuGlp;
using lanixtest::TopModalDialog;
using oz::test::CWindowDriver;
using rectest::CAuditFolder;
using rectest::CReportServices;
using rectest::FixedRecord;

namespace {

void AuditShot(CWnd* wnd, const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        CWindowDriver::SaveCapture(wnd, QString::fromLocal8Bit(out) + QLatin1Char('/') + QString::fromLatin1(name) +
                                            QStringLiteral(".png"));
}

// Steps run in turn, each once the dialog of its type is the one on top. A
// dialog still open after the steps fails the test and is closed.
struct AuditScript
{
    std::deque<std::function<bool()>> steps;
    QTimer timer;
    int idle = 0;
    AuditScript()
    {
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (!steps.empty() && steps.front()()) {
                steps.pop_front();
                idle = 0;
            } else if (++idle > 600) {
                ADD_FAILURE() << "a dialog stayed open";
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (w->isVisible())
                        if (auto* d = dynamic_cast<CDialog*>(CWnd::FromWidget(w)))
                            ADD_FAILURE() << typeid(*d).name() << " enabled " << d->IsWindowEnabled();
                idle = 0;
                if (CDialog* d = TopModalDialog<CDialog>())
                    d->EndDialog(IDABORT);
            }
        });
        timer.start();
    }
    template <class D> AuditScript& On(std::function<void(D&)> act)
    {
        steps.push_back([act] {
            D* d = TopModalDialog<D>();
            if (!d)
                return false;
            act(*d);
            return true;
        });
        return *this;
    }
};

void Click(CWnd& d, int id) { d.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
// A click that opens a further modal dialog: posted, so that its loop does not run inside the script's timer.
void ClickLater(CWnd& d, int id) { d.PostMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

QString PdfToText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Blanks and line ends of a text as single blanks.
QString Squeezed(const QString& text) { return text.simplified(); }

QString RunPythonScript(const QString& script, const QStringList& arguments)
{
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    if (!py.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    return QString::fromUtf8(py.readAllStandardOutput()) + QString::fromUtf8(py.readAllStandardError());
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct AuditWindows : ::testing::Test
{
    CReportServices services;
    CAuditFolder audit;
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<oz::test::CScriptedCommonDialogs> dialogs = std::make_shared<oz::test::CScriptedCommonDialogs>();
    std::shared_ptr<oz::ICommonDialogService> previousDialogs;

    void SetUp() override
    {
        const QString root = qEnvironmentVariable("OZ_SOURCE_DIR");
        oz::res::SetResourcesFolder(root + QStringLiteral("/resources"));
        oz::res::SetResourceProgram(QStringLiteral("lanix"));
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        previousDialogs = oz::InstallCommonDialogService(dialogs);
    }
    void TearDown() override
    {
        oz::InstallCommonDialogService(previousDialogs);
        oz::res::SetResourcesFolder(QString());
        oz::res::SetResourceProgram(QString());
        oz::SetTextsFolder(QString());
    }
    std::vector<int32_t> ActivityCodes(const QString& folder) const
    {
        CCFR21_ActivityLogList log;
        log.Load(folder);
        std::vector<int32_t> codes;
        for (const auto& e : log.Entries())
            if (e.m_nCode >= kActModeOn && e.m_nCode <= kActModeOffRefused)
                codes.push_back(e.m_nCode);
        return codes;
    }
};

} // namespace

// ---------------------------------------------------------------- mode selection

TEST_F(AuditWindows, ModeSelectionNeedsTheAdministratorAndRecordsEachOutcome)
{
    ASSERT_TRUE(audit.MakeUsers({{"boss", 4}, {"tech", 0}}));
    const QString usersFile = CCFR21_LoginUserList::FilePath(audit.folder);
    const QString before = audit.dir.path() + QStringLiteral("/before");
    ASSERT_TRUE(QDir().mkpath(before));
    struct Row
    {
        const char* what;
        uint8_t flagBefore;
        int button;
        bool chooseFile;
        const char* password;   // null: the password prompt is cancelled; "" : not asked
        uint8_t flagAfter;
        int32_t code;           // recorded in the folder in force before; 0 none
    };
    const Row rows[] = {
        {"on, confirmed", 0, CCFR21_ModeSelectionDlg::IDC_AUDIT, true, "bosspw", 1, kActModeOn},
        {"on, password cancelled", 0, CCFR21_ModeSelectionDlg::IDC_AUDIT, true, nullptr, 0, kActModeOnRefused},
        {"on, no users file chosen", 0, CCFR21_ModeSelectionDlg::IDC_AUDIT, false, "", 0, kActModeOnRefused},
        {"on while on", 1, CCFR21_ModeSelectionDlg::IDC_AUDIT, false, "", 1, 0},
        {"off, confirmed", 1, CCFR21_ModeSelectionDlg::IDC_STANDARD, false, "bosspw", 0, kActModeOff},
        {"off, password cancelled", 1, CCFR21_ModeSelectionDlg::IDC_STANDARD, false, nullptr, 1, kActModeOffRefused},
        {"off while off", 0, CCFR21_ModeSelectionDlg::IDC_STANDARD, false, "", 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Switching on records in the folder used before; switching off in the audit folder itself.
        const QString folderBefore = r.flagBefore ? audit.folder : before;
        const auto codesBefore = ActivityCodes(folderBefore);
        if (r.chooseFile)
            dialogs->ChooseFile(usersFile);
        const size_t fileRequests = dialogs->fileRequests.size();
        CCFR21_ModeSelectionDlg dlg;
        dlg.SetMode(r.flagBefore, folderBefore);
        AuditScript script;
        script.On<CCFR21_ModeSelectionDlg>([&](CCFR21_ModeSelectionDlg& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(CCFR21_ModeSelectionDlg::IDC_AUDIT) == BST_CHECKED, r.flagBefore == 1);
            ClickLater(d, r.button);
        });
        if (r.password && *r.password == '\0') {
            // Nothing is asked.
        } else {
            script.On<CCFR21_GetPasswordDlg>([&](CCFR21_GetPasswordDlg& d) {
                if (!r.password) {
                    Click(d, IDCANCEL);
                    return;
                }
                d.SetDlgItemText(CCFR21_GetPasswordDlg::IDC_PASSWORD, QString::fromLatin1(r.password));
                Click(d, IDOK);
            });
        }
        script.On<CCFR21_ModeSelectionDlg>([&](CCFR21_ModeSelectionDlg& d) {
            EXPECT_EQ(d.IsDlgButtonChecked(CCFR21_ModeSelectionDlg::IDC_AUDIT) == BST_CHECKED, r.flagAfter == 1);
            EXPECT_EQ(d.IsDlgButtonChecked(CCFR21_ModeSelectionDlg::IDC_STANDARD) == BST_CHECKED, r.flagAfter == 0);
            Click(d, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(script.steps.empty());
        QString folder;
        EXPECT_EQ(dlg.GetMode(folder), r.flagAfter);
        if (r.chooseFile && r.password) {
            EXPECT_EQ(folder, audit.folder) << "the folder of the chosen users file";
        }
        if (r.button == CCFR21_ModeSelectionDlg::IDC_AUDIT && !r.flagBefore) {
            ASSERT_EQ(dialogs->fileRequests.size(), fileRequests + 1);
            EXPECT_EQ(dialogs->fileRequests.back().filter,
                      QStringLiteral("CFR21 User definition file (*.C21)|*.C21||"));
        }
        auto expected = codesBefore;
        if (r.code)
            expected.push_back(r.code);
        EXPECT_EQ(ActivityCodes(folderBefore), expected);
    }
    // The entries carry the administrator of the folder they are in, or "Admin" when it has no users file.
    CCFR21_ActivityLogList log;
    ASSERT_TRUE(log.Load(before));
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_EQ(log.Entries().back().m_strUser, QStringLiteral("Admin"));
    ASSERT_TRUE(log.Load(audit.folder));
    EXPECT_EQ(log.Entries().back().m_strUser, QStringLiteral("boss"));
}

TEST_F(AuditWindows, CancelKeepsTheCallersModeButTheSwitchIsAlreadyRecorded)
{
    ASSERT_TRUE(audit.MakeUsers({{"boss", 4}}));
    CCFR21_ModeSelectionDlg dlg;
    dlg.SetMode(1, audit.folder);
    AuditScript script;
    script.On<CCFR21_ModeSelectionDlg>([](CCFR21_ModeSelectionDlg& d) {
        AuditShot(&d, "audit_mode_selection");
        ClickLater(d, CCFR21_ModeSelectionDlg::IDC_STANDARD);
    });
    script.On<CCFR21_GetPasswordDlg>([](CCFR21_GetPasswordDlg& d) {
        d.SetDlgItemText(CCFR21_GetPasswordDlg::IDC_PASSWORD, QStringLiteral("bosspw"));
        Click(d, IDOK);
    });
    script.On<CCFR21_ModeSelectionDlg>([](CCFR21_ModeSelectionDlg& d) { Click(d, IDCANCEL); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(ActivityCodes(audit.folder), std::vector<int32_t>{kActModeOff});
}

// ---------------------------------------------------------------- audit viewer

struct AuditViewer : AuditWindows
{
    CCFR21_ImageRecord record;
    void SetUp() override
    {
        AuditWindows::SetUp();
        ASSERT_TRUE(audit.MakeUsers({{"ana", 0, "Ana", "Lyst"}}));
        CImageRecord acquired = FixedRecord();
        record.SetAcquisitionSnapshot(acquired, QStringLiteral("gel"));
        record.SetCurrentSnapshot(acquired, QStringLiteral("gel"));
        const auto add = [&](int32_t code, const char* oldValue, const char* newValue) {
            ASSERT_TRUE(record.AddActionWithDetail(code, QString::fromUtf8(oldValue), QString::fromUtf8(newValue),
                                                   QStringLiteral("ana"), nullptr, QStringLiteral("Gel Cabinet"),
                                                   QStringLiteral("15.07"), QStringLiteral("LAB-PC-07"),
                                                   QStringLiteral("gel.CFR"), audit.folder));
        };
        add(2, "0", "35");                                       // the acquisition program's brightness
        add(60, "Lane 3: 1250 bp", "Lane 3: 1310 bp (edited)");  // a change the analysis trace logged
    }
};

TEST_F(AuditViewer, ShowsEveryActionAndWhetherEachAuditFileVerifies)
{
    CBaseDib image;
    image.CreateGrey(8, 4, 2, 255);
    const QString archive = audit.dir.path() + QStringLiteral("/gel.CFR");
    ASSERT_TRUE(record.SaveArchive(archive, &image, audit.folder, QStringLiteral("ana")));
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(audit.folder, QStringLiteral("ana"), kActLogin));

    const auto rowsNow = [&] { return CCFR21_ViewData::FileRows(audit.folder, archive); };
    const auto verdictOf = [](const std::vector<QStringList>& rows, const QString& end) {
        for (const QStringList& r : rows)
            if (r.value(0).endsWith(end))
                return r.value(1);
        return QStringLiteral("<missing>");
    };
    auto rows = rowsNow();
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("LogActions.journal")).startsWith(QStringLiteral("intact")));
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("LogActivity.journal")).startsWith(QStringLiteral("intact")));
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("gel.CFR")).startsWith(QStringLiteral("intact")));

    CCFR21_ViewData viewer(0);
    viewer.SetData(&record, archive);
    viewer.m_strCaption = CCFR21_ViewData::CaptionFor(QStringLiteral("ana"), QStringLiteral("Ana"), QStringLiteral("Lyst"));
    viewer.m_strAuditFolder = audit.folder;
    AuditScript script;
    script.On<CCFR21_ViewData>([&](CCFR21_ViewData& d) {
        EXPECT_EQ(d.GetWindowText(), QStringLiteral("ana (Ana Lyst)"));
        CKDGrid& actions = d.ActionGrid();
        ASSERT_EQ(actions.GetRowCount(), 3);
        EXPECT_EQ(actions.GetItemText(0, 0), QStringLiteral("User"));
        EXPECT_EQ(actions.GetItemText(1, 2), QStringLiteral("Brightness"));
        EXPECT_EQ(actions.GetItemText(2, 4), QStringLiteral("Lane 3: 1310 bp (edited)"));
        CKDGrid& files = d.FileGrid();
        EXPECT_GE(files.GetRowCount(), 4);
        EXPECT_FALSE(d.GetDlgItem(CCFR21_ViewData::IDC_ORIGINAL_GLP)->IsWindowVisible());
        AuditShot(&d, "audit_viewer");
        Click(d, IDOK);
    });
    EXPECT_EQ(viewer.DoModal(), IDOK);

    // One changed byte in the actions journal, and an archive saved again elsewhere: both are told.
    const QString journal = CCFR21_ListAction::JournalPath(audit.folder);
    QByteArray bytes = FileBytes(journal);
    ASSERT_GT(bytes.size(), 200);
    bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x20);
    QFile out(journal);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    QFile arch(archive);
    ASSERT_TRUE(arch.open(QIODevice::ReadWrite));
    arch.seek(40);
    arch.write("x");
    arch.close();
    rows = rowsNow();
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("LogActions.journal")).startsWith(QStringLiteral("NOT INTACT")));
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("LogActivity.journal")).startsWith(QStringLiteral("intact")));
    EXPECT_TRUE(verdictOf(rows, QStringLiteral("gel.CFR")).startsWith(QStringLiteral("NOT INTACT")));
}

TEST_F(AuditViewer, CaptionTakesTheFurtherNamesOnlyWhenTheUserHasThem)
{
    EXPECT_EQ(CCFR21_ViewData::CaptionFor("ana", "", ""), QStringLiteral("ana"));
    EXPECT_EQ(CCFR21_ViewData::CaptionFor("ana", "Ana", ""), QStringLiteral("ana (Ana )"));
    EXPECT_EQ(CCFR21_ViewData::CaptionFor("ana", "Ana", "Lyst"), QStringLiteral("ana (Ana Lyst)"));
}

TEST_F(AuditViewer, ExportWritesTheTextFileOrTheSpreadsheetAndTellsAFailure)
{
    CCFR21_ViewData viewer(0);
    viewer.SetData(&record, QStringLiteral("/data/gels/gel.CFR"));
    viewer.m_strSoftware = QStringLiteral("Gel Cabinet");
    const QString text = audit.dir.path() + QStringLiteral("/trail.txt");
    ASSERT_TRUE(viewer.ExportTo(text, 1766048400));
    const QByteArray bytes = FileBytes(text);
    const QString expectedStart = QStringLiteral("\r\nDocument name: gel.CFR\r\nDate/hour: %1\r\n\r\n")
                                      .arg(CAuditTrailReport::DateText(1766048400));
    EXPECT_TRUE(bytes.startsWith(expectedStart.toLatin1())) << bytes.left(120).toStdString();
    const QByteArray heading = "\r\n" + QByteArray(30, '/') + " CFR21 Audit Trail " + QByteArray(31, '/') + "\r\n\r\n";
    EXPECT_EQ(heading.size(), 86);
    EXPECT_TRUE(bytes.contains(heading));
    EXPECT_TRUE(bytes.contains(" CURRENT GLP DATA "));
    EXPECT_TRUE(bytes.contains("Brightness"));
    EXPECT_TRUE(bytes.contains("Western blot, anti-actin")) << "the current record's report follows";
    EXPECT_LT(bytes.indexOf("Brightness"), bytes.indexOf("CURRENT GLP DATA"));

    // The spreadsheet opens in a spreadsheet reader.
    const QString xls = audit.dir.path() + QStringLiteral("/trail.xls");
    ASSERT_TRUE(viewer.ExportTo(xls, 0));
    const QString read = RunPythonScript(QStringLiteral(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)
print(s.nrows, s.ncols, s.cell(0, 0).value, '|', s.cell(1, 2).value, '|', s.cell(2, 4).value)
)"), {xls});
    EXPECT_EQ(read, QStringLiteral("3 8 User | Brightness | Lane 3: 1310 bp (edited)\n"));

    // The export dialog's spreadsheet choice adds its extension.
    dialogs->ChooseFile(audit.dir.path() + QStringLiteral("/chosen"), 2);
    viewer.OnExport();
    EXPECT_TRUE(QFile::exists(audit.dir.path() + QStringLiteral("/chosen.xls")));

    // A file that cannot be written: the warning, captioned with the software name.
    EXPECT_FALSE(viewer.ExportTo(audit.dir.path() + QStringLiteral("/no/such/folder/trail.txt"), 0));
    ASSERT_FALSE(doubles.boxes->shown.empty());
    EXPECT_EQ(doubles.boxes->shown.back().text, QStringLiteral("File could not be opened!"));
    EXPECT_EQ(doubles.boxes->shown.back().caption, QStringLiteral("Gel Cabinet"));
}

TEST_F(AuditViewer, PrintsTheActionsUnderTheSoftwareName)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("trail.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    auto previous = oz::InstallPrinterService(printer);
    CCFR21_ViewData viewer(0);
    viewer.SetData(&record, QStringLiteral("gel.CFR"));
    viewer.m_strSoftware = QStringLiteral("Gel Cabinet");
    AuditScript script;
    script.On<CCFR21_ViewData>([](CCFR21_ViewData& d) {
        EXPECT_TRUE(d.Print());
        Click(d, IDOK);
    });
    viewer.DoModal();
    oz::InstallPrinterService(previous);
    EXPECT_EQ(printer->title, QStringLiteral("Gel Cabinet"));
    const QString text = PdfToText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Brightness"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Lane 3: 1310 bp (edited)"))) << text.toStdString();
}

TEST_F(AuditViewer, TheDateFilterKeepsTheActionsOfItsDaysInTheGridAndTheExport)
{
    // The first action a week earlier than the second.
    const QDate second = QDateTime::fromSecsSinceEpoch(record.m_actions.GetAt(1)->m_time).date();
    record.m_actions.GetAt(0)->m_time -= 7 * 24 * 3600;
    const QString day = second.toString(QStringLiteral("dd/MM/yyyy"));
    EXPECT_EQ(CCFR21_ViewData::ParseDay(day), second);
    EXPECT_EQ(CCFR21_ViewData::ParseDay(second.toString(Qt::ISODate)), second);
    EXPECT_FALSE(CCFR21_ViewData::ParseDay(QStringLiteral("31/02/2026")).isValid());

    CCFR21_ViewData viewer(0);
    viewer.SetData(&record, QStringLiteral("gel.CFR"));
    AuditScript script;
    script.On<CCFR21_ViewData>([&](CCFR21_ViewData& d) {
        EXPECT_EQ(d.GetDlgItemText(CCFR21_ViewData::IDC_TO), day) << "the fields start at the trail's days";
        EXPECT_EQ(d.ActionGrid().GetRowCount(), 3) << "off: every action";
        d.SetDlgItemText(CCFR21_ViewData::IDC_FROM, day);
        d.CheckDlgButton(CCFR21_ViewData::IDC_FILTER, BST_CHECKED);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(CCFR21_ViewData::IDC_FILTER, BN_CLICKED), 0);
        ASSERT_EQ(d.ActionGrid().GetRowCount(), 2);
        EXPECT_EQ(d.ActionGrid().GetItemText(1, 4), QStringLiteral("Lane 3: 1310 bp (edited)"));
        AuditShot(&d, "audit_viewer_filtered");
        // A day that cannot be read leaves that end open.
        d.SetDlgItemText(CCFR21_ViewData::IDC_FROM, QStringLiteral("someday"));
        EXPECT_EQ(d.ActionGrid().GetRowCount(), 3);
        d.SetDlgItemText(CCFR21_ViewData::IDC_FROM, day);
        Click(d, IDOK);
    });
    EXPECT_EQ(viewer.DoModal(), IDOK);
    QString text = QString::fromLatin1(viewer.ExportText(0));
    text = text.left(text.indexOf(QStringLiteral("CURRENT GLP DATA")));
    EXPECT_TRUE(text.contains(QStringLiteral("(edited)"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Brightness"))) << "the export follows the filter";
}

TEST_F(AuditViewer, TheGlpButtonsEditTheAuditRecordsOwnImageRecords)
{
    CImageRecord documentRecord = FixedRecord();
    CCFR21_ViewData viewer(0);
    viewer.SetData(&record, QStringLiteral("gel.CFR"));
    AuditScript script;
    script.On<CCFR21_ViewData>([](CCFR21_ViewData& d) { ClickLater(d, CCFR21_ViewData::IDC_CURRENT_GLP); });
    script.On<CVisuGlp>([](CVisuGlp& g) {
        g.SetDlgItemText(CVisuGlp::IDC_TITLE, QStringLiteral("Current, retitled"));
        Click(g, IDOK);
    });
    script.On<CCFR21_ViewData>([](CCFR21_ViewData& d) { ClickLater(d, CCFR21_ViewData::IDC_ORIGINAL_GLP); });
    script.On<CVisuGlp>([](CVisuGlp& g) {
        EXPECT_EQ(g.GetDlgItemText(CVisuGlp::IDC_TITLE), QStringLiteral("Western blot, anti-actin"));
        Click(g, IDCANCEL);
    });
    script.On<CCFR21_ViewData>([](CCFR21_ViewData& d) { Click(d, IDOK); });
    viewer.DoModal();
    EXPECT_TRUE(script.steps.empty());
    EXPECT_EQ(record.m_current.record.GetTitle(), QStringLiteral("Current, retitled"));
    EXPECT_EQ(record.m_acquisition.record.GetTitle(), QStringLiteral("Western blot, anti-actin"));
    EXPECT_EQ(documentRecord.GetTitle(), QStringLiteral("Western blot, anti-actin"));
}

// ---------------------------------------------------------------- GLP report viewer

TEST_F(AuditWindows, GlpViewerPrintsTheEditedTextsWholeAndCancelKeepsTheRecord)
{
    CImageRecord rec = FixedRecord();
    const QString longComment = QStringLiteral("Lanes 2-6: lysates of HeLa cells treated 0, 5, 10, 20 and 40 min with "
                                               "the inhibitor; lane 7 untreated control, blocked overnight at 4 °C in "
                                               "5 % milk, primary antibody 1:5000, secondary 1:10000, 30 s exposure.");
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("glp.pdf"));
    auto printer = std::make_shared<oz::test::CPdfPrinter>(pdf);
    auto previous = oz::InstallPrinterService(printer);
    AuditScript script;
    script.On<CVisuGlp>([&](CVisuGlp& g) {
        EXPECT_EQ(g.GetDlgItemText(CVisuGlp::IDC_DISTANCE), QStringLiteral("35 cm"));
        EXPECT_TRUE(g.GetDlgItem(CVisuGlp::IDC_PRINT)->IsWindowEnabled());
        auto* title = dynamic_cast<CEdit*>(g.GetDlgItem(CVisuGlp::IDC_TITLE));
        auto* comments = dynamic_cast<CEdit*>(g.GetDlgItem(CVisuGlp::IDC_COMMENTS));
        ASSERT_TRUE(title && comments);
        EXPECT_EQ(title->GetLimitText(), 79u);
        EXPECT_EQ(comments->GetLimitText(), 500u);
        EXPECT_TRUE(g.GetDlgItemText(CVisuGlp::IDC_CONTENTS).contains(QStringLiteral("Western blot, anti-actin")));
        g.SetDlgItemText(CVisuGlp::IDC_TITLE, QStringLiteral("Edited title of the experiment"));
        g.SetDlgItemText(CVisuGlp::IDC_COMMENTS, longComment);
        AuditShot(&g, "glp_report_viewer");
        Click(g, CVisuGlp::IDC_PRINT);
        Click(g, IDCANCEL);
    });
    EXPECT_EQ(lanix::ShowGLPViewer(rec, CRect(40, 30, 600, 500)), IDCANCEL);
    oz::InstallPrinterService(previous);
    EXPECT_EQ(rec.GetTitle(), FixedRecord().GetTitle()) << "printing and Cancel leave the record";
    EXPECT_EQ(rec.GetComments(), FixedRecord().GetComments());
    ASSERT_GE(printer->pages, 1);
    const QString text = Squeezed(PdfToText(pdf));
    // Every field reaches the paper whole: the edited texts and the record's own.
    for (const QString& field : {QStringLiteral("Edited title of the experiment"), Squeezed(longComment),
                                 QStringLiteral("35 cm"), QStringLiteral("f/1.2"), QStringLiteral("12.5 mm"),
                                 QStringLiteral("/data/gels/western 12.tif"), QStringLiteral("Chemi blot")})
        EXPECT_TRUE(text.contains(field)) << field.toStdString() << "\n" << text.toStdString();
}

TEST_F(AuditWindows, GlpViewerOkCopiesTheTextsBackAndWithoutAPrinterPrintIsOff)
{
    CImageRecord rec = FixedRecord();
    AuditScript script;
    script.On<CVisuGlp>([](CVisuGlp& g) {
        EXPECT_FALSE(g.GetDlgItem(CVisuGlp::IDC_PRINT)->IsWindowEnabled()) << "the default service has no printer";
        g.SetDlgItemText(CVisuGlp::IDC_TITLE, QStringLiteral("Kept title"));
        g.SetDlgItemText(CVisuGlp::IDC_COMMENTS, QStringLiteral("Kept comment"));
        Click(g, IDOK);
    });
    EXPECT_EQ(lanix::ShowGLPViewer(rec, CRect()), IDOK);
    EXPECT_EQ(rec.GetTitle(), QStringLiteral("Kept title"));
    EXPECT_EQ(rec.GetComments(), QStringLiteral("Kept comment"));
    EXPECT_EQ(rec.GetObjectDistance(), QStringLiteral("35 cm"));
}

// Enter in the comments box starts a new line, which the record keeps and
// the printed report shows as two lines; the dialog stays open.
TEST_F(AuditWindows, EnterInTheGlpCommentsStartsANewLine)
{
    CImageRecord rec = FixedRecord();
    AuditScript script;
    QStringList printed;
    script.On<CVisuGlp>([&](CVisuGlp& g) {
        CWnd* comments = g.GetDlgItem(CVisuGlp::IDC_COMMENTS);
        CWindowDriver::Prepare(&g);
        CWindowDriver::Key(comments, Qt::Key_A, Qt::ControlModifier);   // the comments typed over
        CWindowDriver::Type(comments, QStringLiteral("Comment line one"));
        CWindowDriver::Key(comments, Qt::Key_Return);
        CWindowDriver::Type(comments, QStringLiteral("Second line"));
        EXPECT_TRUE(g.IsWindowVisible()) << "Enter in the comments does not close the dialog";
        printed = g.PrintLines();
        CWindowDriver::Click(g.GetDlgItem(IDOK), CPoint(5, 5));
    });
    EXPECT_EQ(lanix::ShowGLPViewer(rec, CRect()), IDOK);
    EXPECT_EQ(rec.GetComments(), QStringLiteral("Comment line one\r\nSecond line"));
    // The report indents each line of the comments.
    const auto line = [&](const char* text) {
        const QStringList found = printed.filter(QString::fromLatin1(text));
        return found.size() == 1 && found.front().trimmed() == QLatin1String(text);
    };
    EXPECT_TRUE(line("Second line")) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(line("Comment line one")) << printed.join(QLatin1Char('\n')).toStdString();
}

// ---------------------------------------------------------------- font size and free-form area

TEST_F(AuditWindows, FontSizeDialogOpensOnTheKnownHeightsAndAClickChoosesAtOnce)
{
    struct Row
    {
        int height;
        int checked;     // the radio button checked on opening; 0: no dialog
        int click;       // the control clicked (a radio button, a label or Cancel)
        int heightAfter;
    };
    const Row rows[] = {
        {14, CFontSizeSelectionDlg::IDC_MEDIUM, CFontSizeSelectionDlg::IDC_BIG, 18},
        {12, CFontSizeSelectionDlg::IDC_SMALL, CFontSizeSelectionDlg::IDC_MEDIUM_LABEL, 14},
        {18, CFontSizeSelectionDlg::IDC_BIG, IDCANCEL, 18},
        {16, 0, 0, 16},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.height);
        AuditScript script;
        bool opened = false;
        if (r.checked)
            script.On<CFontSizeSelectionDlg>([&](CFontSizeSelectionDlg& d) {
                opened = true;
                EXPECT_EQ(d.GetTitle(), QStringLiteral("Font size selection"));
                for (int id : {CFontSizeSelectionDlg::IDC_SMALL, CFontSizeSelectionDlg::IDC_MEDIUM,
                               CFontSizeSelectionDlg::IDC_BIG})
                    EXPECT_EQ(d.IsDlgButtonChecked(id) == BST_CHECKED, id == r.checked) << id;
                if (r.height == 14)
                    AuditShot(&d, "font_size_selection");
                if (r.click == CFontSizeSelectionDlg::IDC_MEDIUM_LABEL) {
                    // A mouse click on the label.
                    CWnd* label = d.GetDlgItem(r.click);
                    CRect rc;
                    label->GetClientRect(&rc);
                    CWindowDriver::Click(label, rc.CenterPoint());
                } else {
                    Click(d, r.click);
                }
            });
        int height = r.height;
        lanix::RunFontSizeSelection(height, nullptr);
        EXPECT_EQ(opened, r.checked != 0);
        EXPECT_EQ(height, r.heightAfter);
    }
}

TEST_F(AuditWindows, FreeFormAreaButtonsReportToTheOwnerByAnalysis)
{
    oz::test::WindowRecorder owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 900, 600, nullptr, 0));
    struct Row
    {
        uint8_t colony;
        int button;
        UINT message;
        LPARAM lParam;
    };
    const Row rows[] = {
        {0, CFreeFormLaneDefDlg::IDC_VALIDATE, WM_USER + 30, 0x20000},
        {0, CFreeFormLaneDefDlg::IDC_ABORT, WM_USER + 30, 0x30000},
        {1, CFreeFormLaneDefDlg::IDC_VALIDATE, WM_USER + 40, 0x90000},
        {1, CFreeFormLaneDefDlg::IDC_ABORT, WM_USER + 40, 0xA0000},
    };
    for (const Row& r : rows) {
        owner.received.clear();
        CFreeFormLaneDefDlg dlg(&owner);
        dlg.SetColonyMode(r.colony);
        ASSERT_TRUE(dlg.Create(&owner, &owner));
        dlg.ShowWindow(SW_SHOW);
        CWindowDriver::Prepare(&dlg);
        EXPECT_EQ(dlg.GetTitle(), QStringLiteral("Information"));
        EXPECT_TRUE(dlg.GetDlgItemText(CFreeFormLaneDefDlg::IDC_TEXT).startsWith(QStringLiteral("1) Click on the image")));
        if (r.colony && r.button == CFreeFormLaneDefDlg::IDC_ABORT)
            AuditShot(&dlg, "free_form_area");
        CRect rc;
        dlg.GetDlgItem(r.button)->GetClientRect(&rc);
        CWindowDriver::Click(dlg.GetDlgItem(r.button), rc.CenterPoint());
        const auto got = owner.Only({r.message});
        ASSERT_EQ(got.size(), 1u) << r.button;
        EXPECT_EQ(got[0].w, WPARAM(0x10000));
        EXPECT_EQ(got[0].l, r.lParam);
        EXPECT_TRUE(dlg.IsWindowVisible()) << "the owner destroys the window";
        dlg.DestroyWindow();
    }
    owner.DestroyWindow();
}

TEST(AreaPlacement, SetWindowRectShowPlacesEnlargesAndShows)
{
    oz::test::WindowRecorder parent;
    ASSERT_TRUE(parent.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, 0));
    CStatic child;
    ASSERT_TRUE(child.Create(QString(), WS_CHILD, CRect(0, 0, 5, 5), &parent, 77));
    lanix::SetWindowRectShow(&child, 10, 20, 110, 70, true, true);
    CRect rc;
    child.GetWindowRect(&rc);
    parent.ScreenToClient(&rc);
    EXPECT_EQ(rc, CRect(10, 20, 118, 74));
    EXPECT_TRUE(child.IsWindowVisible());
    lanix::SetWindowRectShow(&child, 0, 0, 50, 40, false, false);
    child.GetWindowRect(&rc);
    EXPECT_EQ(rc.Width(), 50);
    EXPECT_FALSE(child.IsWindowVisible());
    child.DestroyWindow();
    parent.DestroyWindow();
}
