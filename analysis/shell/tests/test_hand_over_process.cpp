// The acquisition program's hand-over to the real analysis program: the
// acquisition view writes the image and starts the analysis program with
// its switches; the analysis program's main window answers under its class,
// takes the hand-over records the acquisition view puts on the clipboard
// the two processes share, and when it closes it brings the caller's main
// window (named by the switches) to the front through the window registry.
#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageView.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "acquisition/records/DataExchange.h"
#include "platform/resources/Resources.h"
#include "platform/services/FolderClipboard.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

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
    qputenv("OZ_CLIPBOARD_FOLDER", clipboardFolder.path().toLocal8Bit());
    auto clipboard = std::make_shared<oz::CFolderClipboard>(clipboardFolder.path());
    oz::InstallClipboardService(clipboard);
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
    ASSERT_TRUE(doc->CreateCurrentBlank(200, 160, 8));
    doc->GetImage(1)->SetFrameComplete(1);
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

    // The clipboard route: the records put with the start, then those put
    // while the analysis program runs, are taken by its clipboard poll.
    EXPECT_TRUE(PumpUntil(30000, [&] { return !clipboard->Formats().contains(handOver); }))
        << "the analysis program took the records put with its start";
    view->SendMessage(WM_VIEW_COMMAND, 19, 50);
    EXPECT_EQ(starter->started.size(), 1u) << "a running analysis program is not started again";
    ASSERT_TRUE(clipboard->Formats().contains(handOver));
    EXPECT_TRUE(PumpUntil(30000, [&] { return !clipboard->Formats().contains(handOver); }))
        << "the running analysis program took the records";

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
    qunsetenv("OZ_WINDOW_REGISTRY");
    qunsetenv("OZ_FOLDERS_ROOT");
    oz::CWindowRegistry::SetRegistryFolder(QString());
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
    oz::res::SetResourcesFolder(QString());
    oz::res::SetResourceProgram(QString());
}
