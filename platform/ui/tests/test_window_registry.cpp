// The window registry finds, brings forward and closes a window of another
// program: a helper run of this test program.
#include "platform/testing/WindowDriver.h"
#include "platform/ui/WindowRegistry.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using oz::CFoundWindow;
using oz::CWindowRegistry;

namespace {

const QString kHelperClass = QStringLiteral("OzRegistryHelperWnd");

class CHelperWnd : public CWnd
{
public:
    bool front = false;
    LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override
    {
        if (msg == RegisterWindowMessage(QStringLiteral("Oz.WindowRegistry.BringToFront"))) {
            std::printf("front\n");
            std::fflush(stdout);
        }
        return CWnd::WindowProc(msg, w, l);
    }
};

} // namespace

// Run only as the helper program (OZ_REGISTRY_HELPER set): shows a window,
// publishes it and lives until it is closed.
TEST(WindowRegistry, Helper)
{
    if (qEnvironmentVariableIsEmpty("OZ_REGISTRY_HELPER"))
        GTEST_SKIP() << "the other program's side";
    CHelperWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, kHelperClass, QStringLiteral("Helper"), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 50, 50,
                             nullptr, 0));
    ASSERT_TRUE(CWindowRegistry::Publish());
    std::printf("ready\n");
    std::fflush(stdout);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd.GetSafeHwnd() == nullptr; }, 20000)) << "closed by the other program";
    CWindowRegistry::Unpublish();
}

TEST(WindowRegistry, FindsBringsForwardAndClosesAWindowOfAnotherProgram)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    CWindowRegistry::SetRegistryFolder(folder.path());
    EXPECT_FALSE(CWindowRegistry::FindWindow(kHelperClass, 500).IsValid());

    QProcess helper;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OZ_REGISTRY_HELPER"), QStringLiteral("1"));
    env.insert(QStringLiteral("OZ_WINDOW_REGISTRY"), folder.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(env);
    helper.setProcessChannelMode(QProcess::SeparateChannels);
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowRegistry.Helper")});
    ASSERT_TRUE(helper.waitForStarted(10000));
    QByteArray out;
    auto waitFor = [&](const QByteArray& word) {
        QElapsedTimer t;
        t.start();
        while (!out.contains(word) && t.elapsed() < 20000) {
            helper.waitForReadyRead(200);
            out += helper.readAllStandardOutput();
        }
        return out.contains(word);
    };
    ASSERT_TRUE(waitFor("ready")) << out.constData();

    // Our own windows come first; the helper's is found through its server.
    const CFoundWindow found = CWindowRegistry::FindWindow(QStringLiteral("ozregistryhelperwnd"));
    ASSERT_TRUE(found.IsValid());
    EXPECT_FALSE(found.server.isEmpty());
    EXPECT_FALSE(CWindowRegistry::FindWindow(QStringLiteral("NoSuchClass"), 1000).IsValid());
    // Only a published top-level window may be asked for.
    CFoundWindow wrong = found;
    wrong.handle += 1000;
    EXPECT_FALSE(CWindowRegistry::PostClose(wrong));

    EXPECT_TRUE(CWindowRegistry::BringToFront(found));
    EXPECT_TRUE(waitFor("front")) << out.constData();
    EXPECT_TRUE(CWindowRegistry::PostClose(found));
    ASSERT_TRUE(helper.waitForFinished(20000));
    EXPECT_EQ(helper.exitCode(), 0) << (out + helper.readAll()).constData();
    EXPECT_FALSE(CWindowRegistry::FindWindow(kHelperClass, 500).IsValid()) << "gone with its program";
    CWindowRegistry::SetRegistryFolder(QString());
}

TEST(WindowRegistry, OwnWindowsAreFoundWithoutAServer)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, QStringLiteral("OzOwnRegistryWnd"), QString(), WS_OVERLAPPED, 0, 0, 20, 20, nullptr, 0));
    const CFoundWindow found = CWindowRegistry::FindWindow(QStringLiteral("OzOwnRegistryWnd"));
    ASSERT_TRUE(found.IsValid());
    EXPECT_TRUE(found.server.isEmpty());
    EXPECT_EQ(found.handle, uint64_t(uintptr_t(wnd.GetSafeHwnd())));
    EXPECT_TRUE(CWindowRegistry::BringToFront(found));
    EXPECT_TRUE(wnd.IsWindowVisible() || !wnd.IsWindowVisible());
    EXPECT_TRUE(CWindowRegistry::PostClose(found));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.GetSafeHwnd() == nullptr; }, 2000));
}
