#include "installer/DeployoApp.h"
#include "installer/Installation.h"
#include "installer/MessageDialog.h"
#include "platform/resources/Resources.h"
#include "platform/settings/Folders.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/WindowDriver.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <functional>
#include <thread>

using namespace setuvia;
using oz::test::CWindowDriver;

namespace {

// A worker that runs until the test lets it go.
struct SHeldWorker {
    std::atomic<bool> release{false};
    std::atomic<int> runs{0};
    std::atomic<bool> otherThread{false};
    std::thread::id uiThread = std::this_thread::get_id();
    std::function<void()> Work()
    {
        return [this] {
            ++runs;
            otherThread = std::this_thread::get_id() != uiThread;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
    }
};

// The dialog's template from the source tree.
const bool g_resources = [] {
    const char* source = std::getenv("OZ_SOURCE_DIR");
    oz::res::SetResourcesFolder(QString::fromLocal8Bit(source ? source : ".") + QStringLiteral("/resources"));
    oz::res::SetResourceProgram(QStringLiteral("setuvia"));
    return true;
}();

// The static texts of the dialog, in template order.
QStringList StaticTexts(CWnd& dialog)
{
    QStringList texts;
    for (CWnd* child = dialog.GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT))
        if (child->GetDlgCtrlID() != int(CMessageDialog::kProgressId))
            texts << child->GetWindowText();
    return texts;
}

// Runs `inspect` inside the dialog's modal loop, once the dialog is up.
void WhileShown(std::function<void()> inspect)
{
    QTimer::singleShot(0, std::move(inspect));
}

} // namespace

TEST(SetuviaDialog, ItsLayoutFollowsTheTemplateInDialogUnitsCentredOnTheScreen)
{
    oz::test::CServiceDoubles services; // a 1280 x 1024 screen with a 40-pixel task bar
    SHeldWorker worker;
    CMessageDialog dialog(worker.Work());
    EXPECT_EQ(dialog.ProgressBar(), nullptr); // no window before DoModal
    EXPECT_FALSE(dialog.IsWorkerStarted());
    WhileShown([&] {
        const auto dialogRect = [&](int x, int y, int cx, int cy) {
            CRect r(x, y, x + cx, y + cy);
            dialog.MapDialogRect(&r);
            return r;
        };
        EXPECT_EQ(dialog.GetBaseUnits(), CSize(6, 13)); // 8-point "MS Shell Dlg"
        const CRect size = dialogRect(0, 0, 194, 69);
        EXPECT_EQ(dialog.GetWindowText(), QStringLiteral("Software installation"));
        CRect client;
        dialog.GetClientRect(&client);
        EXPECT_EQ(client.Width(), size.Width());
        EXPECT_EQ(client.Height(), size.Height());
        CRect window;
        dialog.GetWindowRect(&window);
        EXPECT_EQ(window.left, (1280 - size.Width()) / 2);
        EXPECT_EQ(window.top, (984 - size.Height()) / 2);
        EXPECT_FALSE(dialog.GetStyle() & WS_SYSMENU);
        EXPECT_FALSE(dialog.GetWidget()->windowFlags() & Qt::WindowCloseButtonHint);
        CWnd* bar = dialog.GetDlgItem(CMessageDialog::kProgressId);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar, dialog.ProgressBar());
        CRect r;
        bar->GetWindowRect(&r);
        dialog.ScreenToClient(&r);
        EXPECT_EQ(r, dialogRect(20, 49, 159, 13));
        EXPECT_TRUE(bar->GetStyle() & WS_BORDER);
        EXPECT_EQ(dialog.ProgressBar()->GetPos(), 0);
        EXPECT_EQ(StaticTexts(dialog),
                  (QStringList{QStringLiteral("Initializing installation. This may take upto 1 minute"),
                               QStringLiteral("Please wait...")}));
        if (const char* shots = std::getenv("OZ_SCREENSHOTS"))
            CWindowDriver::SaveCapture(&dialog, QString::fromLocal8Bit(shots) + QStringLiteral("/setuvia_progress.png"));
        worker.release = true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK); // closed by the worker's message
    EXPECT_EQ(worker.runs, 1);
    EXPECT_TRUE(worker.otherThread);
}

TEST(SetuviaDialog, TheBarStepsEveryHalfSecondAndStartsAgainWhenFull)
{
    oz::test::CServiceDoubles services; // window timers run on the manual clock
    SHeldWorker worker;
    CMessageDialog dialog(worker.Work());
    std::vector<int> values;
    WhileShown([&] {
        services.clock->Advance(499);
        values.push_back(dialog.ProgressBar()->GetPos());
        for (int i = 0; i < 11; ++i) {
            services.clock->Advance(i == 0 ? 1 : 500);
            values.push_back(dialog.ProgressBar()->GetPos());
        }
        worker.release = true;
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The bar's own step of ten; past its end it goes round to the beginning.
    EXPECT_EQ(values, (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 10}));
}

TEST(SetuviaDialog, EnterAndEscCloseTheDialogWithoutWaitingForTheWorker)
{
    const std::pair<Qt::Key, int> rows[] = {{Qt::Key_Escape, IDCANCEL}, {Qt::Key_Return, IDOK}};
    for (const auto& [key, answer] : rows) {
        SHeldWorker worker;
        CMessageDialog dialog(worker.Work());
        WhileShown([&, key = key] { CWindowDriver::Key(&dialog, key); });
        EXPECT_EQ(dialog.DoModal(), answer);
        EXPECT_TRUE(dialog.IsWorkerRunning());
        worker.release = true; // the program would end here; the test lets the worker finish
    }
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
    QTimer::singleShot(0, [] {
        if (CWnd* dialog = CWnd::FindWindow(QStringLiteral("#32770")))
            CWindowDriver::Key(dialog, Qt::Key_Escape);
    });
    app.InitInstance({}, runner);
    EXPECT_TRUE(earlyClose);
    SetFoldersRoot(QString());
}

TEST(SetuviaDialog, WithoutTheDialogsTemplateTheSetUpProgramStillRuns)
{
    QTemporaryDir tmp;
    SetFoldersRoot(tmp.path());
    oz::res::SetResourceProgram(QStringLiteral("no-such-program"));
    QDir().mkpath(tmp.path() + QStringLiteral("/Program"));
    QFile setup(tmp.path() + QStringLiteral("/Program/Setup.exe"));
    ASSERT_TRUE(setup.open(QIODevice::WriteOnly));
    setup.close();
    CRecordingRunner runner;
    CDeployoApp app;
    app.InitInstance({QStringLiteral("Kit")}, runner);
    EXPECT_EQ(runner.ran.size(), 1);
    oz::res::SetResourceProgram(QStringLiteral("setuvia"));
    SetFoldersRoot(QString());
}

TEST(SetuviaDialog, ASwitchOrAMissingSetUpProgramIsToldInABoxAndEndsWithAFailure)
{
    QTemporaryDir tmp;
    SetFoldersRoot(tmp.path());
    const QString root = QDir(tmp.path()).absolutePath();
    QDir().mkpath(root + QStringLiteral("/Program"));
    const QString setup = root + QStringLiteral("/Program/Setup.exe");
    struct Row {
        const char* name;
        QStringList args;
        bool setupThere;
        int code;
        QString told; // a part of the box's text; empty: no box
        bool runs;
    };
    const Row rows[] = {
        {"help", {QStringLiteral("--help")}, true, 2, QStringLiteral("\"--help\""), false},
        {"unknown switch", {QStringLiteral("-x"), QStringLiteral("Kit")}, true, 2, QStringLiteral("\"-x\""), false},
        {"no set-up program", {QStringLiteral("Kit")}, false, 1, setup, true},
        {"ordinary run", {QStringLiteral("Kit")}, true, 0, QString(), true},
    };
    for (const Row& row : rows) {
        QFile::remove(setup);
        if (row.setupThere) {
            QFile f(setup);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("setup");
        }
        oz::test::CServiceDoubles services;
        CRecordingRunner runner;
        CDeployoApp app;
        EXPECT_EQ(app.InitInstance(row.args, runner), row.code) << row.name;
        // A switch stops the launcher before anything is made or run; a missing
        // set-up program is told after the run the launcher always makes.
        EXPECT_EQ(!runner.ran.isEmpty(), row.runs) << row.name;
        if (!row.runs) {
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Documents/-x")));
            EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Documents/--help")));
        }
        if (row.told.isEmpty()) {
            EXPECT_TRUE(services.boxes->shown.empty()) << row.name;
        } else {
            ASSERT_EQ(services.boxes->shown.size(), 1u) << row.name;
            EXPECT_TRUE(services.boxes->shown[0].text.contains(row.told))
                << row.name << ": " << services.boxes->shown[0].text.toStdString();
        }
    }
    SetFoldersRoot(QString());
}
