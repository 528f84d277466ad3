// The acquisition program's hand-over to the real analysis program: the
// acquisition view writes the image and starts the analysis program with
// its switches; the analysis program's main window answers under its class,
// takes the hand-over records the acquisition view puts on the clipboard
// the two processes share, and when it closes it brings the caller's main
// window (named by the switches) to the front through the window registry.
// On a screen (a virtual one under xvfb-run) both processes use the
// screen's clipboard, and the screen shows each handed-over gel in the
// analysis program's window; without one they share a clipboard folder.
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/image/Dib.h"
#include "acquisition/records/DataExchange.h"
#include "platform/resources/Resources.h"
#include "platform/services/FolderClipboard.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>

#include <cmath>
#include <cstdlib>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

// Records the programs started and starts them for real.
class CHandOverStarter : public oz::IProgramStarter
{
public:
    explicit CHandOverStarter(oz::IProgramStarter& system) : m_system(system) {}
    bool Start(const oz::CProgramStart& start, int64_t* pid) override
    {
        started.push_back(start);
        const bool ok = m_system.Start(start, &lastPid);
        if (pid)
            *pid = lastPid;
        return ok;
    }
    std::vector<oz::CProgramStart> started;
    int64_t lastPid = 0;

private:
    oz::IProgramStarter& m_system;
};

// The acquisition program's main window: counts the requests to come forward.
class CCallerWindow : public CWnd
{
public:
    int forwardRequests = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == RegisterWindowMessage(QStringLiteral("Oz.WindowRegistry.BringToFront")))
            ++forwardRequests;
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

template <typename Done>
bool PumpUntil(int ms, Done done)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (done())
            return true;
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    return done();
}

bool OnAScreen() { return QGuiApplication::platformName() != QStringLiteral("offscreen") && QGuiApplication::primaryScreen(); }

// The screen's pixels of this grey (one level either side).
int ScreenPixelsOfGrey(int grey)
{
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x)
            count += std::abs(qRed(row[x]) - grey) <= 1 && qGreen(row[x]) == qRed(row[x]) && qBlue(row[x]) == qRed(row[x])
                         ? 1
                         : 0;
    }
    return count;
}

void SaveScreen(const char* name)
{
    if (const char* out = std::getenv("OZ_SCREENSHOTS"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(out) + "/" + QLatin1String(name));
}

// The 12-bit gel of the acquisition program, all of the level that its
// display window 0 to 4095 shows as this grey.
void FillGel(CImagesDoc& doc, int grey)
{
    const double level = std::round(grey * 4095.0 / 255.0);
    doc.GetImage(1)->GetDib()->SetPixelsFromArray(std::vector<double>(size_t(200 * 160), level));
}

// Greys of the two gels handed over, found nowhere else on the screen.
constexpr int kCommandLineGrey = 77;
constexpr int kClipboardGrey = 201;
constexpr int kGelPixels = 200 * 160;

} // namespace

TEST(HandOverProcess, TheStartedAnalysisProgramBringsTheCallerForwardWhenItCloses)
{
    const QString lanix = QCoreApplication::applicationDirPath() + QStringLiteral("/lanix");
    if (!QFileInfo::exists(lanix))
        GTEST_SKIP() << "the analysis program is not built beside the tests";
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    QTemporaryDir work, registry, lanixFolders, clipboardFolder;
    oz::CWindowRegistry::SetRegistryFolder(registry.path());
    const QByteArray ownRegistry = qgetenv("OZ_WINDOW_REGISTRY");
    qputenv("OZ_WINDOW_REGISTRY", registry.path().toLocal8Bit());
    qputenv("OZ_FOLDERS_ROOT", lanixFolders.path().toLocal8Bit());
    oz::CWindowRegistry::Unpublish(); // published again in this test's registry folder
    ASSERT_TRUE(oz::CWindowRegistry::Publish());
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
    oz::document::ViewEnv().workingFolder = [&] { return work.path(); };
    oz::document::ViewEnv().analysisProgram = [&] { return lanix; };

    oz::test::CServiceDoubles doubles;
    // The clipboard of the session, shared with the started program.
    const bool screen = OnAScreen();
    if (screen) {
        oz::InstallClipboardService(nullptr);
    } else {
        qputenv("OZ_CLIPBOARD_FOLDER", clipboardFolder.path().toLocal8Bit());
        oz::InstallClipboardService(std::make_shared<oz::CFolderClipboard>(clipboardFolder.path()));
    }
    oz::IClipboardService* clipboard = &oz::ClipboardService();
    const QString handOver = CKDDataExchange::MimeType(QStringLiteral("Image Capture to Image Analysis"));
    oz::InstallProgramStarter(nullptr); // the system's starter, recorded on the way
    auto starter = std::make_shared<CHandOverStarter>(oz::ProgramStarter());
    oz::InstallProgramStarter(starter);

    CCallerWindow caller;
    ASSERT_TRUE(caller.CreateEx(0, QStringLiteral("PellixZorClass"), QStringLiteral("caller"), WS_POPUP | WS_VISIBLE, 0,
                                0, 300, 200, nullptr, 0));
    oz::document::Env().frameSize = [](int& fw, int& fh) { fw = 320, fh = 240; };
    auto* doc = new CImagesDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    ASSERT_TRUE(doc->CreateCurrentBlank(200, 160, 12));
    doc->GetImage(1)->SetFrameComplete(1);
    FillGel(*doc, kCommandLineGrey);
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, QString(), QStringLiteral("host"), WS_POPUP | WS_VISIBLE, 0, 0, 600, 500, nullptr, 0));
    auto* view = new CImageView;
    CCreateContext context;
    context.m_pCurrentDoc = doc;
    ASSERT_TRUE(view->Create(QString(), QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 600, 500), &parent,
                             AFX_IDW_PANE_FIRST, &context));
    static_cast<CView*>(view)->OnInitialUpdate();

    view->SendMessage(WM_VIEW_COMMAND, 19, 0);
    ASSERT_EQ(starter->started.size(), 1u);
    EXPECT_TRUE(starter->started[0].arguments.contains(QStringLiteral("/PellixZorClass")));
    oz::CFoundWindow analysis;
    ASSERT_TRUE(PumpUntil(60000, [&] {
        analysis = oz::CWindowRegistry::FindWindow(QStringLiteral("ZorAnaModuleClass"), 500);
        return analysis.IsValid();
    })) << "the analysis program runs and shows its main window";
    EXPECT_FALSE(analysis.server.isEmpty()) << "a window of the other process";

    ASSERT_TRUE(oz::CWindowRegistry::FindWindow(QStringLiteral("PellixZorClass"), 500).IsValid());
    if (screen) {
        // The command line's gel in the molecular-weight window, at its size.
        EXPECT_TRUE(PumpUntil(30000, [&] { return ScreenPixelsOfGrey(kCommandLineGrey) >= kGelPixels * 9 / 10; }))
            << "the analysis program shows the gel it was given (" << ScreenPixelsOfGrey(kCommandLineGrey) << " pixels)";
        SaveScreen("hand_over_command_line.png");
    }

    // The clipboard route: the records put with the start, then those put
    // while the analysis program runs, are taken by its clipboard poll.
    EXPECT_TRUE(PumpUntil(30000, [&] { return !clipboard->Formats().contains(handOver); }))
        << "the analysis program took the records put with its start";
    FillGel(*doc, kClipboardGrey);
    view->SendMessage(WM_VIEW_COMMAND, 19, 50);
    EXPECT_EQ(starter->started.size(), 1u) << "a running analysis program is not started again";
    ASSERT_TRUE(clipboard->Formats().contains(handOver));
    EXPECT_TRUE(PumpUntil(30000, [&] { return !clipboard->Formats().contains(handOver); }))
        << "the running analysis program took the records";
    if (screen) {
        // The handed-over gel in a plain window, drawn to fit it.
        EXPECT_TRUE(PumpUntil(30000, [&] { return ScreenPixelsOfGrey(kClipboardGrey) >= kGelPixels; }))
            << "the analysis program shows the gel handed over (" << ScreenPixelsOfGrey(kClipboardGrey) << " pixels)";
        SaveScreen("hand_over_clipboard.png");
    }

    // Closing the analysis program asks the caller's window to come forward.
    ASSERT_TRUE(oz::CWindowRegistry::PostClose(analysis, 2000));
    EXPECT_TRUE(PumpUntil(30000, [&] { return caller.forwardRequests > 0; }));
    EXPECT_TRUE(PumpUntil(30000, [&] { return starter->lastPid <= 0 || ::kill(pid_t(starter->lastPid), 0) != 0; }))
        << "the analysis program ends";

    parent.DestroyWindow();
    caller.DestroyWindow();
    oz::InstallProgramStarter(nullptr);
    oz::InstallClipboardService(nullptr);
    qunsetenv("OZ_CLIPBOARD_FOLDER");
    oz::CWindowRegistry::Unpublish();
    qputenv("OZ_WINDOW_REGISTRY", ownRegistry);
    qunsetenv("OZ_FOLDERS_ROOT");
    oz::CWindowRegistry::SetRegistryFolder(QString());
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
    oz::res::SetResourcesFolder(QString());
    oz::res::SetResourceProgram(QString());
}

TEST(HandOverProcess, StartedWithoutItsSwitchesTheProgramSaysWhyAndFails)
{
    const QString lanix = QCoreApplication::applicationDirPath() + QStringLiteral("/lanix");
    if (!QFileInfo::exists(lanix))
        GTEST_SKIP() << "the analysis program is not built beside the tests";
    QTemporaryDir home;
    // As a user starts it from a shell or a menu: nothing, an image alone, six switches.
    for (const QStringList& args : {QStringList{}, QStringList{QStringLiteral("gel.tif")},
                                    QStringList{"-Lanix", "-", "-", "-0", "-0", "-0"}}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("OZ_FOLDERS_ROOT"), home.path());
        p.setProcessEnvironment(env);
        p.start(lanix, args);
        ASSERT_TRUE(p.waitForFinished(60000)) << args.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("-PRODUCT -AUDITFOLDER -IMAGE -KIND"))) << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("scripts/run lanix [image]"))) << err.toStdString();
    }
}
