// The clipboard that processes share through a folder: its file, damaged
// files, and a hand-over from another process of this program.
#include "platform/services/FolderClipboard.h"
#include "platform/services/Services.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using oz::CFolderClipboard;
using oz::ClipboardFormats;

namespace {

const QString kHandOver = QStringLiteral("application/x-registered-format;value=\"Image Capture to Image Analysis\"");

} // namespace

TEST(FolderClipboard, HoldsTheLastHandOverWholeAndPrivately)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("session"));   // made at the first hand-over
    CFolderClipboard writer(folder), reader(folder);
    EXPECT_TRUE(reader.Formats().isEmpty());
    ASSERT_TRUE(writer.SetData({{QStringLiteral("text/plain"), "lane 3"}, {kHandOver, QByteArray("\0\1\2", 3)}}));
    EXPECT_EQ(reader.Formats(), (QStringList{QStringLiteral("text/plain"), kHandOver}));
    EXPECT_EQ(reader.GetData(kHandOver), QByteArray("\0\1\2", 3));
    EXPECT_EQ(QFile(folder + QStringLiteral("/clipboard")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // A new hand-over replaces the whole clipboard; emptying leaves nothing.
    ASSERT_TRUE(writer.SetData({{kHandOver, "x"}}));
    EXPECT_EQ(reader.Formats(), QStringList{kHandOver});
    reader.Empty();
    EXPECT_TRUE(writer.Formats().isEmpty());
    EXPECT_TRUE(writer.GetData(kHandOver).isEmpty());
}

TEST(FolderClipboard, AFileOfAnotherFormReadsAsEmpty)
{
    const QByteArray good = oz::WriteClipboardFile({{QStringLiteral("a"), "12"}});
    ASSERT_TRUE(oz::ReadClipboardFile(good).has_value());
    QByteArray longName = good;
    longName[12] = char(0x7F);   // the name's length past the end
    QByteArray version = good;
    version[4] = 2;
    const QByteArray cases[] = {good.chopped(1), good + "!", longName, version, QByteArray("OZCB"), QByteArray()};
    for (const QByteArray& bytes : cases)
        EXPECT_FALSE(oz::ReadClipboardFile(bytes).has_value()) << bytes.toHex().toStdString();

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("clipboard")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(longName);
    file.close();
    EXPECT_TRUE(CFolderClipboard(dir.path()).Formats().isEmpty());
}

// The child's half of the next test: the default clipboard of a process
// without a screen, with the folder named in its environment.
TEST(FolderClipboard, DISABLED_ChildPutsTheHandOver)
{
    if (qEnvironmentVariableIsEmpty("OZ_CLIPBOARD_FOLDER"))
        GTEST_SKIP();
    EXPECT_EQ(::GetClipboardData(kHandOver), QByteArray("from the parent"));
    ASSERT_TRUE(::SetClipboardData(kHandOver, QByteArray("from the child")));
}

TEST(FolderClipboard, TwoProcessesNamingOneFolderShareTheClipboard)
{
    QTemporaryDir dir;
    CFolderClipboard mine(dir.path());
    ASSERT_TRUE(mine.SetData({{kHandOver, "from the parent"}}));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OZ_CLIPBOARD_FOLDER"), dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=FolderClipboard.DISABLED_ChildPutsTheHandOver"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << "the child read the parent's data";
    EXPECT_EQ(mine.GetData(kHandOver), QByteArray("from the child"));
}
