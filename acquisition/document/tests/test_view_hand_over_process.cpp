// The hand-over to the real analysis program: the acquisition view writes the
// image and starts the analysis program beside the test program, whose main
// window then answers under its class; a second hand-over only brings it
// forward.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/ImageDoc.h"
#include "acquisition/document/ImageDocEnv.h"
#include "acquisition/document/ImageViewEnv.h"
#include "acquisition/document/ImagesDoc.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/ui/WindowRegistry.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdlib>

#include <signal.h>

#include <gtest/gtest.h>

namespace {

class CRealStarter : public oz::IProgramStarter
{
public:
    explicit CRealStarter(std::shared_ptr<oz::IProgramStarter> real) : m_real(std::move(real)) {}
    bool Start(const oz::CProgramStart& start, int64_t* pid) override
    {
        started.push_back(start);
        return m_real->Start(start, pid ? pid : &lastPid);
    }
    std::vector<oz::CProgramStart> started;
    int64_t lastPid = 0;

private:
    std::shared_ptr<oz::IProgramStarter> m_real;
};

oz::CFoundWindow WaitForAnalysisWindow(int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        const oz::CFoundWindow found = oz::CWindowRegistry::FindWindow(QStringLiteral("ZorAnaModuleClass"), 500);
        if (found.IsValid())
            return found;
        QCoreApplication::processEvents();
        QThread::msleep(100);
    }
    return {};
}

} // namespace

TEST(ViewHandOverProcessTest, TheAnalysisProgramStartsWithTheImageAndIsOnlyBroughtForwardAfterwards)
{
    const QString lanix = QCoreApplication::applicationDirPath() + QStringLiteral("/lanix");
    if (!QFileInfo::exists(lanix))
        GTEST_SKIP() << "the analysis program is not built beside the tests";
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + "/resources");
    oz::res::SetResourceProgram(QStringLiteral("ozmira"));
    QTemporaryDir work, registry;
    oz::CWindowRegistry::SetRegistryFolder(registry.path());
    const QByteArray ownRegistry = qgetenv("OZ_WINDOW_REGISTRY");
    qputenv("OZ_WINDOW_REGISTRY", registry.path().toLocal8Bit());
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
    oz::document::ViewEnv().workingFolder = [&] { return work.path(); };
    oz::document::ViewEnv().analysisProgram = [&] { return lanix; };

    oz::test::CServiceDoubles doubles;
    // The system's program starter, recorded on the way.
    oz::InstallProgramStarter(nullptr);
    auto starter = std::make_shared<CRealStarter>(
        std::shared_ptr<oz::IProgramStarter>(std::shared_ptr<oz::IProgramStarter>{}, &oz::ProgramStarter()));
    oz::InstallProgramStarter(starter);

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
    EXPECT_TRUE(QFileInfo::exists(QDir(work.path()).filePath(QStringLiteral("AnaModule_TempFile.tif"))));
    const oz::CFoundWindow window = WaitForAnalysisWindow(60000);
    ASSERT_TRUE(window.IsValid()) << "the analysis program runs and shows its main window";

    view->SendMessage(WM_VIEW_COMMAND, 19, 0);
    EXPECT_EQ(starter->started.size(), 1u) << "a running analysis program is not started again";
    EXPECT_EQ(doubles.boxes->Count(576), 1);

    // The analysis program reads the image while it starts: the folder stays
    // until it has closed.
    oz::CWindowRegistry::PostClose(window, 2000);
    const QDeadlineTimer closing(30000);
    while (starter->lastPid > 0 && ::kill(pid_t(starter->lastPid), 0) == 0 && !closing.hasExpired())
        QThread::msleep(100);
    parent.DestroyWindow();
    oz::InstallProgramStarter(nullptr);
    qputenv("OZ_WINDOW_REGISTRY", ownRegistry);
    oz::CWindowRegistry::SetRegistryFolder(QString());
    oz::document::ResetEnv();
    oz::document::ResetViewEnv();
    oz::res::SetResourcesFolder(QString());
    oz::res::SetResourceProgram(QString());
}
