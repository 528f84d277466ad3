// Every modal window a user of the analysis program meets over its main
// window, one after the other on the running program: the About box, the
// font dialog of the dialog font, File > Open and the audit mode selection.
// Each is modal to the toolkit, belongs to the main window, stands on top on
// the screen (also after the main window came forward) and leaves the main
// window deaf to clicks; each is left with Escape. Boxes and common dialogs
// are the real ones on the screen.
#include "acquisition/tests/SessionSupport.h"
#include "analysis/tests/LanixJourney.h"

#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "platform/services/CommonDialogs.h"
#include "platform/testing/ModalCheck.h"

#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using oz::test::WalkModalPath;

TEST(LanixModalSession, EveryModalWindowIsModalToTheMainWindowAndOnTop)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    oz::test::session::UseFreshHome(home.path());
    // The start answers its boxes by itself; the walk shows them on the screen.
    auto recording = std::make_shared<oz::test::session::CRecordingBoxes>();
    auto previousBoxes = oz::InstallMessageBoxService(recording);
    auto previousDialogs = oz::InstallCommonDialogService(nullptr);
    bool ran = false;
    bool closedHard = false;
    const QStringList switches{"-Lanix", "-", "-", "-0", "-0", "-0", "-4095", "-1"};
    const int exitCode = lanix::RunLanix(*qApp, switches, [&](lanix::CGelmoraApp& app) {
        lanix::CMainFrame* main = app.GetMainFrame();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(oz::test::session::WaitUntil([&] { return main->IsWindowVisible() != FALSE; }));
        oz::InstallMessageBoxService(nullptr);
        struct Row
        {
            const char* what;
            UINT command;
        };
        const Row rows[] = {
            {"Help > About: the box", ID_APP_ABOUT},
            {"the dialog font: the font dialog", 32771},
            {"File > Open", ID_FILE_OPEN},
            {"the audit mode selection", lanix::ID_AUDIT_MODE_SELECTION},
        };
        for (const Row& row : rows)
            EXPECT_EQ(WalkModalPath(*main, [&] { main->PostMessage(WM_COMMAND, row.command, 0); }), "") << row.what;
        oz::InstallMessageBoxService(recording);
        ran = !::testing::Test::HasFatalFailure();
        lanixtest::CloseProgram(app, closedHard);
    });
    EXPECT_TRUE(ran);
    EXPECT_FALSE(closedHard) << "the program closed";
    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(recording->Shown().empty()) << recording->Listed();
    oz::InstallCommonDialogService(previousDialogs);
    oz::InstallMessageBoxService(previousBoxes);
    SetFoldersRoot(QString());
}
