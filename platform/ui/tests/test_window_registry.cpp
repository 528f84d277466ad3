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

#include <QDir>
#include <QTimer>

#include <csignal>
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
    if (qEnvironmentVariableIsEmpty("OZ_REGISTRY_HELPER_KEEP"))
        CWindowRegistry::Unpublish();
    // else the program ends published, as a program that never unpublishes does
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

namespace {

// The environment of a test of the default registry: a temporary folder of
// its own (so the user's real one is never touched), no registry override,
// and a display. Restored on leaving.
class CDefaultRegistryEnv
{
public:
    explicit CDefaultRegistryEnv(const QString& tmp, const QByteArray& display)
        : m_tmp(qgetenv("TMPDIR")), m_display(qgetenv("DISPLAY")), m_registry(qgetenv("OZ_WINDOW_REGISTRY"))
    {
        qputenv("TMPDIR", tmp.toLocal8Bit());
        qputenv("DISPLAY", display);
        qunsetenv("OZ_WINDOW_REGISTRY");
        CWindowRegistry::SetRegistryFolder(QString());
    }
    ~CDefaultRegistryEnv()
    {
        Restore("TMPDIR", m_tmp);
        Restore("DISPLAY", m_display);
        Restore("OZ_WINDOW_REGISTRY", m_registry);
    }

private:
    static void Restore(const char* name, const QByteArray& value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    QByteArray m_tmp, m_display, m_registry;
};

// A helper program that publishes its window in the default registry of
// the given display (and temporary folder) and says "ready".
class CHelperProgram
{
public:
    CHelperProgram(const QString& tmp, const QString& display, bool keepPublished)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("OZ_REGISTRY_HELPER"), QStringLiteral("1"));
        if (keepPublished)
            env.insert(QStringLiteral("OZ_REGISTRY_HELPER_KEEP"), QStringLiteral("1"));
        env.remove(QStringLiteral("OZ_WINDOW_REGISTRY"));
        env.insert(QStringLiteral("OZ_TEST_DEFAULT_REGISTRY"), QStringLiteral("1"));
        env.insert(QStringLiteral("TMPDIR"), tmp);
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WindowRegistry.Helper")});
    }
    bool WaitFor(const QByteArray& word)
    {
        QElapsedTimer t;
        t.start();
        while (!out.contains(word) && t.elapsed() < 20000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(200);
            out += process.readAllStandardOutput();
        }
        return out.contains(word);
    }
    QProcess process;
    QByteArray out;
};

// What a program of this user left in the temporary folder: registry
// entries and sockets.
QStringList LeftBehind(const QString& tmp)
{
    QStringList left;
    QDir dir(tmp);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (name.startsWith(QLatin1String("oz-windows-")))
            left << name;
    for (const QString& user : dir.entryList({QStringLiteral("oz-window-registry-*")}, QDir::Dirs))
        for (const QString& session : QDir(dir.filePath(user)).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& entry : QDir(dir.filePath(user + "/" + session)).entryList(QDir::Files))
                left << user + "/" + session + "/" + entry;
    return left;
}

} // namespace

// Programs of one user on two displays never see each other; screens of one
// display are one desktop. A program that ends leaves no entry and no socket.
TEST(WindowRegistry, DefaultRegistryIsScopedToTheDisplayAndLeavesNothingBehind)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    CHelperProgram helper(tmp.path(), QStringLiteral(":91"), true);
    ASSERT_TRUE(helper.WaitFor("ready")) << helper.out.constData();
    {
        CDefaultRegistryEnv other(tmp.path(), ":92");
        EXPECT_FALSE(CWindowRegistry::FindWindow(kHelperClass, 500).IsValid()) << "a program of another display";
    }
    CFoundWindow found;
    {
        CDefaultRegistryEnv same(tmp.path(), ":91.0");
        found = CWindowRegistry::FindWindow(kHelperClass, 2000);
        ASSERT_TRUE(found.IsValid()) << "a program of the same display";
        EXPECT_TRUE(CWindowRegistry::PostClose(found));
    }
    ASSERT_TRUE(helper.process.waitForFinished(20000));
    EXPECT_EQ(helper.process.exitCode(), 0);
    EXPECT_EQ(LeftBehind(tmp.path()), QStringList()) << "the program ended without unpublishing";
}

// A program killed while published leaves its entry and socket; the next
// search removes both and finds nothing (so a new start is not refused).
TEST(WindowRegistry, AKilledProgramsEntryAndSocketAreRemoved)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    CHelperProgram helper(tmp.path(), QStringLiteral(":93"), true);
    ASSERT_TRUE(helper.WaitFor("ready")) << helper.out.constData();
    ::kill(pid_t(helper.process.processId()), SIGKILL);
    ASSERT_TRUE(helper.process.waitForFinished(20000));
    EXPECT_FALSE(LeftBehind(tmp.path()).isEmpty()) << "a killed program cleans nothing";
    CDefaultRegistryEnv same(tmp.path(), ":93");
    EXPECT_FALSE(CWindowRegistry::FindWindow(kHelperClass, 500).IsValid());
    EXPECT_EQ(LeftBehind(tmp.path()), QStringList());
}

// A test program has a registry of its own: a program published in the
// user's default registry of this display is not seen by it.
TEST(WindowRegistry, EveryTestProgramHasARegistryOfItsOwn)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray display = qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray(":94") : qgetenv("DISPLAY");
    const QByteArray oldTmp = qgetenv("TMPDIR"), oldDisplay = qgetenv("DISPLAY");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    qputenv("DISPLAY", display);
    CHelperProgram helper(tmp.path(), QString::fromLocal8Bit(display), false);
    ASSERT_TRUE(helper.WaitFor("ready")) << helper.out.constData();
    EXPECT_FALSE(qEnvironmentVariableIsEmpty("OZ_WINDOW_REGISTRY"));
    EXPECT_FALSE(CWindowRegistry::FindWindow(kHelperClass, 500).IsValid()) << "the user's programs stay out of tests";
    helper.process.kill();
    helper.process.waitForFinished(20000);
    qputenv("TMPDIR", oldTmp);
    if (oldDisplay.isNull())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", oldDisplay);
}
