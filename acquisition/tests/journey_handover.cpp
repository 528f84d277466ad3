// The image handed to the analysis program, on the two programs as they run
// (the real Lanix built beside the tests, started by Ozmira): an exposure,
// the Analyse side, then "Send to Lanix", "Molecular weight" and
// "Quantification" one after the other, Lanix closed in between as the user
// closes it. Each time Lanix comes up, takes the image (from the clipboard or
// from the file it was started with) and shows it under its own name; a
// capture of the screen at each step goes to the folder the test prints.
// On a computer in the audit mode the same three buttons hand the image over
// in forms the analysis program takes there: the clipboard record, and the
// image's audit archive on the command line (the analysis program's half, the
// login before the archive opens, is its own audit journey).
#include "acquisition/Program.h"
#include "acquisition/tests/LoginSupport.h"
#include "acquisition/tests/ExposureSupport.h"
#include "acquisition/tests/ImageWindowSupport.h"
#include "acquisition/tests/SessionSupport.h"

#include "acquisition/document/CapturePanels.h"
#include "acquisition/document/FunctionDialog.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrame.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/document/ToolBarCaptureDlg.h"
#include "acquisition/hardware/PhotoDlg.h"
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/DataExchange.h"
#include "platform/services/Services.h"
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

using oz::test::CWindowDriver;
using namespace oz::test::session;

namespace {

void ScreenShot(const char* step)
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(JourneyShotsFolder("handover") +
                                   QStringLiteral("/handover_%1.png").arg(QLatin1String(step)));
}

// The titles of the analysis program's windows on the X screen (empty off a
// screen or without the tool that lists them).
QStringList LanixTitles()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("^Lanix")});
    if (!search.waitForFinished(5000))
        return {};
    QStringList titles;
    for (const QString& id : QString::fromLocal8Bit(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        QProcess name;
        name.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.trimmed()});
        if (name.waitForFinished(5000))
            titles << QString::fromLocal8Bit(name.readAllStandardOutput()).trimmed();
    }
    return titles;
}

bool OnAScreen() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

struct CJourney : SImageWindow
{
    SSession& s;


    static oz::CFoundWindow Lanix() { return oz::CWindowRegistry::FindWindow(QStringLiteral("ZorAnaModuleClass"), 500); }

    void Run()
    {
        JourneyShotsFolder("handover");
        const QString lanix = QCoreApplication::applicationDirPath() + QStringLiteral("/lanix");
        ASSERT_TRUE(QFileInfo::exists(lanix)) << "the analysis program is built beside the tests";
        ASSERT_NO_FATAL_FAILURE(WaitForImageWindow(true));

        // 1. An exposure at the panel's time.
        ClickButton(Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil([&] { return Pane()->GetPhotoPanel() && Pane()->GetPhotoPanel()->IsWindowVisible(); },
                              5000));
        Expose([&] { return View(); }, *Pane()->GetPhotoPanel(), s.boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        // 2. The Analyse side from the band.
        ClickButton(Frame()->GetControlForm()->GetDlgItem(int(CImageControlForm::IDC_ANALYSIS)));
        CWnd* analyse = Pane()->GetWorkPanel(CFunctionDialog::kPanelAnalyse);
        ASSERT_TRUE(WaitUntil([&] { return analyse && analyse->IsWindowVisible(); }, 5000)) << "the analyse side";
        const QString handOver = CKDDataExchange::MimeType(QStringLiteral("Image Capture to Image Analysis"));

        struct SStep
        {
            int button;
            const char* name;
            bool clipboard;
        };
        for (const SStep& step : {SStep{CDlgAnalyse::IDC_SEND, "send", true},
                                  SStep{CDlgAnalyse::IDC_MOLECULAR_WEIGHT, "molecular_weight", false},
                                  SStep{CDlgAnalyse::IDC_QUANTIFICATION, "quantification", false}}) {
            ASSERT_FALSE(Lanix().IsValid()) << "no analysis program runs before " << step.name;
            Pause(2100); // the side's guard against repeated clicks
            ClickButton(analyse->GetDlgItem(step.button));
            oz::CFoundWindow window;
            ASSERT_TRUE(WaitUntil([&] { return (window = Lanix()).IsValid(); }, 60000))
                << step.name << ": the analysis program runs" << s.boxes.Listed();
            EXPECT_FALSE(window.server.isEmpty()) << "a window of the other process";
            if (step.clipboard) {
                EXPECT_TRUE(WaitUntil([&] { return !oz::ClipboardService().Formats().contains(handOver); }, 30000))
                    << step.name << ": the analysis program took the image from the clipboard";
            }
            if (OnAScreen()) {
                QStringList titles;
                EXPECT_TRUE(WaitUntil([&] {
                    titles = LanixTitles();
                    return titles.size() == 1 && titles[0].contains(QStringLiteral(" - "));
                }, 30000)) << step.name << ": the analysis program's window with a document: " << titles.join('|').toStdString();
                std::printf("%s: %s\n", step.name, titles.join('|').toLocal8Bit().constData());
                // The image handed over by its name: the exposure's
                // ("Acquisition") from the clipboard, the file's otherwise.
                const QString expected =
                    step.clipboard ? QStringLiteral("Lanix - Acquisition") : QStringLiteral("Lanix - AnaModule_TempFile.tif");
                EXPECT_EQ(titles.value(0).toStdString(), expected.toStdString()) << step.name;
            }
            Pause(1500);
            ScreenShot(step.name);
            EXPECT_TRUE(s.boxes.Shown().empty()) << s.boxes.Listed();
            // The user closes the analysis program.
            ASSERT_TRUE(oz::CWindowRegistry::PostClose(window, 2000));
            if (!WaitUntil([&] { return !Lanix().IsValid(); }, 4000) && OnAScreen()) {
                // After an analysis it asks whether to save it: No, by its key.
                ScreenShot((std::string(step.name) + "_closing").c_str());
                QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("n")});
            }
            EXPECT_TRUE(WaitUntil([&] { return !Lanix().IsValid(); }, 30000)) << step.name << ": the analysis program ends";
            Pause(1000);
        }
    }
};

} // namespace

TEST(OzmiraJourney, HandOverToTheAnalysisProgram)
{
    RunSession([](SSession& s) {
        CJourney journey{{s.app}, s};
        journey.Run();
    });
}

namespace {

// The starts of programs, recorded: no analysis program runs.
class CRecordingStarter : public oz::IProgramStarter
{
public:
    bool Start(const oz::CProgramStart& start, int64_t*) override
    {
        started.push_back(start);
        return true;
    }
    std::vector<oz::CProgramStart> started;
};

} // namespace

// On a computer whose audit configuration is on, the analysis program runs in
// the audit mode, where it opens audit archives only; this program may run
// in the standard mode all the same (the mode switched off for the run, or
// the configuration switched on while it runs, as here; in its own audit
// mode the Analyse side does not open). "Send to Lanix" puts the record on
// the clipboard; "Molecular weight" and "Quantification" hand the image over
// as its audit archive, with the analysis to run.
TEST(OzmiraJourney, OnAnAuditComputerTheImageIsHandedOverAsTheAnalysisProgramTakesIt)
{
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    const QString folder = shared.filePath(QStringLiteral("audit"));
    RunSession([&](SSession& s) {
        SImageWindow window{s.app};
        ASSERT_NO_FATAL_FAILURE(window.WaitForImageWindow(true));
        ASSERT_FALSE(s.app.m_bCfr21Active);
        auto starter = std::make_shared<CRecordingStarter>();
        const auto previous = oz::InstallProgramStarter(starter);

        ClickButton(window.Pane()->GetToolBar()->GetDlgItem(int(CToolBarCaptureDlg::IDC_MANUAL)));
        ASSERT_TRUE(WaitUntil(
            [&] { return window.Pane()->GetPhotoPanel() && window.Pane()->GetPhotoPanel()->IsWindowVisible(); }, 5000));
        Expose([&] { return window.View(); }, *window.Pane()->GetPhotoPanel(), s.boxes);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ClickButton(window.Frame()->GetControlForm()->GetDlgItem(int(CImageControlForm::IDC_ANALYSIS)));
        CWnd* analyse = window.Pane()->GetWorkPanel(CFunctionDialog::kPanelAnalyse);
        ASSERT_TRUE(WaitUntil([&] { return analyse && analyse->IsWindowVisible(); }, 5000)) << "the analyse side";
        ScreenShot("audit_computer_analyse_side");

        // The computer's audit configuration is switched on (this run keeps
        // the mode it started with).
        ASSERT_NO_FATAL_FAILURE(WriteAuditConfig(folder));
        ASSERT_FALSE(AuditConfig().active);
        const QString handOver = CKDDataExchange::MimeType(QStringLiteral("Image Capture to Image Analysis"));

        Pause(2100); // the side's guard against repeated clicks
        ClickButton(analyse->GetDlgItem(CDlgAnalyse::IDC_SEND));
        EXPECT_TRUE(WaitUntil([&] { return oz::ClipboardService().Formats().contains(handOver); }, 5000))
            << "Send to Lanix: the hand-over record is on the clipboard";

        struct SStep
        {
            int button;
            const char* type;
        };
        for (const SStep& step :
             {SStep{CDlgAnalyse::IDC_MOLECULAR_WEIGHT, "/0"}, SStep{CDlgAnalyse::IDC_QUANTIFICATION, "/1"}}) {
            const size_t before = starter->started.size();
            Pause(2100);
            ClickButton(analyse->GetDlgItem(step.button));
            ASSERT_TRUE(WaitUntil([&] { return starter->started.size() == before + 1; }, 5000))
                << step.type << ": the analysis program is started" << s.boxes.Listed();
            const QStringList arguments = starter->started.back().arguments;
            ASSERT_EQ(arguments.size(), 12);
            EXPECT_EQ(arguments[1], QStringLiteral("/")) << "no audit folder: the computer's rules";
            EXPECT_EQ(arguments[3], QLatin1String(step.type));
            const QString archive = QDir::fromNativeSeparators(arguments[2].mid(1));
            EXPECT_TRUE(archive.endsWith(QStringLiteral("/AnaModule_TempFile.CFR"))) << archive.toStdString();
            CCFR21_ImageRecord handed;
            CBaseDib image;
            EXPECT_NE(handed.OpenArchive(archive, &image, folder), CCFR21_ImageRecord::ArchiveCheck::Unreadable)
                << archive.toStdString();
            EXPECT_EQ(image.GetWidth(), window.Doc()->GetCurrentDib()->GetImage()->GetWidth())
                << "the archive holds the image";
        }
        EXPECT_TRUE(s.boxes.Shown().empty()) << s.boxes.Listed();
        oz::InstallProgramStarter(previous);
    });
    SetAuditConfig(SAuditConfig());
}
