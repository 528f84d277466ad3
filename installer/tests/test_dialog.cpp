#include "installer/DeployoApp.h"
#include "installer/Installation.h"
#include "installer/MessageDialog.h"
#include "platform/settings/Folders.h"
#include "platform/testing/ServiceDoubles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <thread>

using namespace setuvia;

TEST(SetuviaDialog, ItsLayoutFollowsTheTemplateInDialogUnits)
{
    CMessageDialog dialog({});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Software installation"));
    EXPECT_EQ(dialog.size(), dialog.MapDialogRect(0, 0, 194, 69).size());
    EXPECT_EQ(dialog.ProgressBar()->geometry(), dialog.MapDialogRect(20, 49, 159, 13));
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(dialog.ProgressBar()->value(), 0);
    EXPECT_FALSE(dialog.IsWorkerStarted()); // not before it is shown
}

TEST(SetuviaDialog, TheBarStepsOnEveryTimerTickAndStartsAgainWhenFull)
{
    CMessageDialog dialog({});
    for (int i = 1; i <= 10; ++i) {
        SendMessage(dialog.GetSafeHwnd(), WM_TIMER, CMessageDialog::kTimerId, 0);
        EXPECT_EQ(dialog.ProgressBar()->value(), 10 * i);
    }
    SendMessage(dialog.GetSafeHwnd(), WM_TIMER, CMessageDialog::kTimerId, 0);
    EXPECT_EQ(dialog.ProgressBar()->value(), 0);
}

TEST(SetuviaDialog, TheWorkerRunsOnceOnItsOwnThreadAndItsMessageClosesTheDialog)
{
    std::atomic<int> runs{0};
    std::atomic<bool> otherThread{false};
    std::atomic<bool> stepped{false};
    const auto uiThread = std::this_thread::get_id();
    CMessageDialog dialog([&] {
        ++runs;
        otherThread = std::this_thread::get_id() != uiThread;
        // The bar steps on its timer meanwhile.
        for (int i = 0; i < 5000 && !stepped; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    QObject::connect(dialog.ProgressBar(), &QProgressBar::valueChanged, [&](int value) {
        if (value > 0)
            stepped = true;
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(stepped);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(otherThread);
    EXPECT_FALSE(dialog.IsWorkerRunning());
}

TEST(SetuviaDialog, EscClosesTheDialogWithoutWaitingForTheWorker)
{
    std::atomic<bool> release{false};
    CMessageDialog dialog([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    QTimer::singleShot(50, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(dialog.IsWorkerRunning());
    release = true; // the program would end here; the test lets the worker finish
}

TEST(SetuviaDialog, EnterClosesTheDialogAsOk)
{
    std::atomic<bool> release{false};
    CMessageDialog dialog([&] {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    QTimer::singleShot(50, &dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Return); });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    release = true;
}

namespace {

class CRecordingRunner final : public CProcessRunner {
public:
    void RunAndWait(const QString& program) override
    {
        ran << program;
        existed << QFileInfo::exists(program);
    }
    QStringList ran;
    QList<bool> existed;
};

} // namespace

TEST(SetuviaDialog, TheWholeRunCopiesRunsAndRemovesTheCopyBehindTheDialog)
{
    QTemporaryDir tmp;
    SetFoldersRoot(tmp.path());
    const QString root = QDir(tmp.path()).absolutePath();
    QDir().mkpath(root + QStringLiteral("/Program"));
    QFile setup(root + QStringLiteral("/Program/Setup.exe"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.write("setup");
    setup.close();

    auto cursor = std::make_shared<oz::test::CCountingWaitCursor>();
    oz::CScopedService<oz::IWaitCursorService> cursorScope(cursor);
    CRecordingRunner runner;
    CDeployoApp app;
    bool earlyClose = false;
    app.m_onEarlyClose = [&] { earlyClose = true; };
    app.InitInstance({QStringLiteral("Lab Tools_Gel Kit")}, runner);
    const QString copy = root + QStringLiteral("/Documents/Lab Tools/Gel Kit/Setup.exe");
    EXPECT_EQ(runner.ran, QStringList{copy});
    EXPECT_EQ(runner.existed, QList<bool>{true});
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/Documents/Lab Tools/Gel Kit")).isDir());
    EXPECT_FALSE(earlyClose);
    EXPECT_EQ(cursor->begun, 1); // the hourglass for the whole run
    EXPECT_EQ(cursor->Depth(), 0);
    SetFoldersRoot(QString());
}

TEST(SetuviaDialog, ClosedBeforeTheWorkerEndsTheLauncherIsToldToEndAtOnce)
{
    QTemporaryDir tmp;
    SetFoldersRoot(tmp.path());
    std::atomic<bool> release{false};
    class CBlockingRunner final : public CProcessRunner {
    public:
        explicit CBlockingRunner(std::atomic<bool>& release) : m_release(release) {}
        void RunAndWait(const QString&) override
        {
            while (!m_release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }

    private:
        std::atomic<bool>& m_release;
    } runner(release);
    CDeployoApp app;
    bool earlyClose = false;
    app.m_onEarlyClose = [&] {
        earlyClose = true;
        release = true; // the program ends its process here
    };
    QTimer::singleShot(50, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    app.InitInstance({}, runner);
    EXPECT_TRUE(earlyClose);
    SetFoldersRoot(QString());
}
