/*
 * Checks how an installer turns its first argument into a folder below the documents folder,
 * copies a set-up program there, runs the copy and removes it again. The tests follow that path:
 * argument to two names, names to a folder, source and target to a run, and last the paths the
 * application object prepares. File work happens in temporary directories, so no test depends on
 * files left by another. Where only the choice of program matters, a recording runner replaces the
 * real process start. The last test sets the folders root through a free function and has to put
 * it back.
 */
#include "installer/DeployoApp.h"
#include "installer/Installation.h"
#include "platform/settings/Folders.h"
#include "platform/settings/SettingsStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace setuvia;

namespace {

// Makes missing parent folders first, so tests can name deep paths directly. A failed open or a
// short write gives false; the file is closed when f goes out of scope, before the caller goes on.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing file and an empty one both read as an empty array, so a comparison with non-empty text
// also proves that the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records what it runs and what the program file held at that moment.
class CRecordingRunner final : public CProcessRunner {
public:
    void RunAndWait(const QString& program) override
    {
        ran << program;
        // Read during the call, because a copy may be gone by the time the test looks at the
        // result.
        contents << ReadFile(program);
    }
    QStringList ran;
    QList<QByteArray> contents;
};

} // namespace

// Only the first underscore separates: "Lab_Gel_Doc_2" gives "Lab" and "Gel_Doc_2". Without an
// underscore the whole text becomes the second name, and arguments after the first have no
// influence.
TEST(Setuvia, TheFirstArgumentIsCutAtItsFirstUnderscore)
{
    struct Row {
        QStringList args;
        const char* folder1;
        const char* folder2;
    };
    const Row rows[] = {
        {{}, "", ""},
        {{"Lab_Gel"}, "Lab", "Gel"},
        {{"Lab_Gel_Doc_2"}, "Lab", "Gel_Doc_2"},
        {{"GelDoc"}, "", "GelDoc"},
        {{"_Gel"}, "", "Gel"},
        {{"Lab_"}, "Lab", ""},
        {{"Lab Tools_Gel Kit"}, "Lab Tools", "Gel Kit"},
        {{"Lab_Gel", "Other_Args"}, "Lab", "Gel"},
    };
    for (const Row& row : rows) {
        const SFolderNames names = SplitFolderArgument(row.args);
        EXPECT_EQ(names.folder1, QString::fromLatin1(row.folder1)) << row.args.join(' ').toStdString();
        EXPECT_EQ(names.folder2, QString::fromLatin1(row.folder2)) << row.args.join(' ').toStdString();
    }
}

// An empty name drops its level, so "" and "Gel" give "Gel/" below the documents folder. Names
// that would climb out, stay in place or add a level give an empty result.
TEST(Setuvia, TheTargetFolderIsMadeUnderTheDocumentsFolder)
{
    QTemporaryDir tmp;
    const QString docs = tmp.filePath(QStringLiteral("My Documents"));
    ASSERT_TRUE(QDir().mkpath(docs));
    struct Row {
        const char* folder1;
        const char* folder2;
        const char* expected; // below the documents folder; nullptr: no target folder
    };
    const Row rows[] = {
        {"Lab", "Gel", "Lab/Gel/"},
        {"", "Gel", "Gel/"},
        {"", "", ""},
        {"Lab", "", "Lab/"},
        {"Lab Tools", "Gel Kit", "Lab Tools/Gel Kit/"},
        {"..", "Gel", nullptr},
        {"Lab", "..", nullptr},
        {".", "Gel", nullptr},
        {"Lab", "a/b", nullptr},
        {"Lab", "a\\b", nullptr},
    };
    for (const Row& row : rows) {
        const QString target = TargetFolder(docs, QString::fromUtf8(row.folder1), QString::fromUtf8(row.folder2));
        // nullptr means refused, while "" is a valid expectation: with both names empty the target
        // is the documents folder itself, with a slash at its end.
        if (!row.expected) {
            EXPECT_TRUE(target.isEmpty()) << row.folder1 << " " << row.folder2;
            continue;
        }
        EXPECT_EQ(target, docs + u'/' + QString::fromUtf8(row.expected)) << row.folder1 << " " << row.folder2;
        EXPECT_TRUE(QFileInfo(target).isDir()) << row.folder1 << " " << row.folder2;
    }
    // The row with ".." and "Gel" would resolve to this sibling of the documents folder, so its
    // absence shows that a refused name creates nothing there.
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("Gel"))));
    EXPECT_TRUE(TargetFolder(QString(), QStringLiteral("Lab"), QStringLiteral("Gel")).isEmpty());
}

// Existing content must survive, and the result is empty only when the path cannot be made.
TEST(Setuvia, WhatStandsAtTheTargetAlreadyCountsAsTheFolderAndAFolderThatCannotBeMadeGivesNone)
{
    QTemporaryDir tmp;
    const QString docs = tmp.path();
    // An existing folder is used as it is.
    ASSERT_TRUE(WriteFile(docs + QStringLiteral("/Lab/Gel/notes.txt"), "keep"));
    EXPECT_EQ(TargetFolder(docs, QStringLiteral("Lab"), QStringLiteral("Gel")), docs + QStringLiteral("/Lab/Gel/"));
    EXPECT_EQ(ReadFile(docs + QStringLiteral("/Lab/Gel/notes.txt")), "keep");
    // A file where the folder should be counts as existing.
    ASSERT_TRUE(WriteFile(docs + QStringLiteral("/Lab/Blot"), "a file"));
    EXPECT_EQ(TargetFolder(docs, QStringLiteral("Lab"), QStringLiteral("Blot")), docs + QStringLiteral("/Lab/Blot/"));
    // A file where a parent folder should be: the folders cannot be made.
    EXPECT_TRUE(TargetFolder(docs, QStringLiteral("Lab/Blot"), QStringLiteral("Gel")).isEmpty());
    ASSERT_TRUE(WriteFile(docs + QStringLiteral("/Plain"), "a file"));
    // This name holds no separator, so the empty result comes from the file standing in the way.
    EXPECT_TRUE(TargetFolder(docs, QStringLiteral("Plain"), QStringLiteral("Gel")).isEmpty());
    EXPECT_TRUE(QFileInfo(docs + QStringLiteral("/Plain")).isFile());
}

// The documents folder is not made beforehand, so TargetFolder has to create it along with the two
// levels below it.
TEST(Setuvia, TheCopyRunsAndIsRemovedAfterwardsWhileItsFoldersStay)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Program Files/Setup.exe"));
    ASSERT_TRUE(WriteFile(source, "setup program"));
    const QString folder = TargetFolder(tmp.filePath(QStringLiteral("Documents")), QStringLiteral("Lab Tools"),
                                        QStringLiteral("Gel Kit"));
    // With an empty folder the target would become the relative path "Setup.exe" in the working
    // directory, so the test stops here.
    ASSERT_FALSE(folder.isEmpty());
    const QString target = folder + QStringLiteral("Setup.exe");
    CRecordingRunner runner;
    const SInstallRun run = RunInstallation(source, target, runner);
    EXPECT_TRUE(run.copied);
    EXPECT_TRUE(run.removed);
    EXPECT_EQ(runner.ran, QStringList{target});
    // value(0) gives an empty array if nothing ran, so the check fails normally instead of reading
    // past the list.
    EXPECT_EQ(runner.contents.value(0), "setup program");
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(ReadFile(source), "setup program");
}

// Each row blocks the copy in a different way. The source must then run in place, and removal must
// depend on a copy having been made, or the user's file at the target would be lost.
TEST(Setuvia, WithoutACopyTheSetUpProgramRunsWhereItLiesAndNoFileItDidNotMakeIsTouched)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Program/Setup.exe"));
    ASSERT_TRUE(WriteFile(source, "setup program"));
    const QString docs = tmp.filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(WriteFile(docs + QStringLiteral("/Lab/Gel/Setup.exe"), "the user's own file"));
    ASSERT_TRUE(WriteFile(docs + QStringLiteral("/Lab/Blot"), "a file, not a folder"));

    struct Row {
        const char* name;
        QString target;
    };
    const Row rows[] = {
        {"no target folder", QString()},
        {"a file already at the target", docs + QStringLiteral("/Lab/Gel/Setup.exe")},
        {"a file where the folder should be", docs + QStringLiteral("/Lab/Blot/Setup.exe")},
    };
    for (const Row& row : rows) {
        CRecordingRunner runner;
        const SInstallRun run = RunInstallation(source, row.target, runner);
        EXPECT_FALSE(run.copied) << row.name;
        EXPECT_FALSE(run.removed) << row.name;
        EXPECT_EQ(runner.ran, QStringList{source}) << row.name;
    }
    EXPECT_EQ(ReadFile(docs + QStringLiteral("/Lab/Gel/Setup.exe")), "the user's own file");
    EXPECT_EQ(ReadFile(docs + QStringLiteral("/Lab/Blot")), "a file, not a folder");
    EXPECT_EQ(ReadFile(source), "setup program");
}

// The missing source is still handed to the runner, which has to deal with the failed start.
TEST(Setuvia, AMissingSetUpProgramLeavesNoCopyBehind)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Program/Setup.exe"));
    const QString target = tmp.filePath(QStringLiteral("Documents/Setup.exe"));
    // The folder exists beforehand, so the copy fails because of the source and not for want of a
    // place to put it.
    QDir().mkpath(tmp.filePath(QStringLiteral("Documents")));
    CRecordingRunner runner;
    const SInstallRun run = RunInstallation(source, target, runner);
    EXPECT_FALSE(run.copied);
    EXPECT_EQ(runner.ran, QStringList{source});
    EXPECT_TRUE(QDir(tmp.filePath(QStringLiteral("Documents"))).isEmpty());
}

// Runs a real shell script. Its pause makes a runner that returns too early visible: the marker
// would not be written yet when it is read.
TEST(Setuvia, TheSystemRunnerStartsTheCopyInAPathWithSpacesAndWaitsForIt)
{
    QTemporaryDir tmp;
    const QString marker = tmp.filePath(QStringLiteral("ran.txt"));
    const QString source = tmp.filePath(QStringLiteral("Program Files/Setup.exe"));
    // A set-up program that writes where it was started from, after a pause.
    QByteArray script = "#!/bin/sh\nsleep 1\nprintf '%s' \"$0\" > '" + marker.toUtf8() + "'\n";
    ASSERT_TRUE(WriteFile(source, script));
    // The script needs execute permission to start, and the copy must have it too for the marker
    // to name the target.
    QFile(source).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString folder =
        TargetFolder(tmp.filePath(QStringLiteral("My Documents")), QStringLiteral("Lab Tools"), QStringLiteral("Gel Kit"));
    const QString target = folder + QStringLiteral("Setup.exe");
    std::vector<uint32_t> slept;
    // The callback records the requested waits instead of sleeping, so a successful start can be
    // shown to ask for none.
    CSystemProcessRunner runner([&](uint32_t ms) { slept.push_back(ms); });
    const SInstallRun run = RunInstallation(source, target, runner);
    EXPECT_TRUE(run.copied);
    EXPECT_TRUE(run.removed);
    EXPECT_EQ(QString::fromUtf8(ReadFile(marker)), target); // the copy ran, and had ended before it was removed
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(slept.empty());
}

// A file without execute permission and a missing file each ask for one wait of 1000 ms. The
// callback only records it, so the test itself does not pause.
TEST(Setuvia, AProgramThatCannotBeStartedCostsOneSecond)
{
    QTemporaryDir tmp;
    const QString notAProgram = tmp.filePath(QStringLiteral("Setup.exe"));
    ASSERT_TRUE(WriteFile(notAProgram, "no program")); // not executable
    std::vector<uint32_t> slept;
    CSystemProcessRunner runner([&](uint32_t ms) { slept.push_back(ms); });
    runner.RunAndWait(notAProgram);
    runner.RunAndWait(tmp.filePath(QStringLiteral("missing.exe")));
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(slept, (std::vector<uint32_t>{1000, 1000}));
}

// The blocks run in order: the first needs the default program name, so it comes before the
// setting is written.
TEST(Setuvia, PathsComeFromTheArgumentTheLauncherFolderAndTheSetting)
{
    QTemporaryDir tmp;
    SetFoldersRoot(tmp.path());
    const QString root = QDir(tmp.path()).absolutePath();
    {
        CDeployoApp app;
        app.PreparePaths({QStringLiteral("Lab_Gel_Kit")});
        EXPECT_EQ(app.m_strFolder1, QStringLiteral("Lab"));
        EXPECT_EQ(app.m_strFolder2, QStringLiteral("Gel_Kit"));
        EXPECT_EQ(app.m_strSource, root + QStringLiteral("/Program/Setup.exe"));
        EXPECT_EQ(app.m_strTarget, root + QStringLiteral("/Documents/Lab/Gel_Kit/Setup.exe"));
    }
    {
        // The setting is a path below the program folder. The source keeps all of it, but the
        // target takes only the file name: "Install Kit/setup tool.exe" becomes "Documents/setup
        // tool.exe".
        CSettingsStore store(QStringLiteral("Kestrane Dornak"), QStringLiteral("Setuvia"));
        ASSERT_TRUE(store.WriteProfileString(QStringLiteral("General"), QStringLiteral("Setup Program"),
                                             QStringLiteral("Install Kit/setup tool.exe")));
        CDeployoApp app;
        app.PreparePaths({});
        EXPECT_EQ(app.m_strSource, root + QStringLiteral("/Program/Install Kit/setup tool.exe"));
        EXPECT_EQ(app.m_strTarget, root + QStringLiteral("/Documents/setup tool.exe"));
    }
    {
        CDeployoApp app;
        // Cut at the underscore, this gives "Lab" and "../..", and the refused second name leaves
        // the target empty.
        app.PreparePaths({QStringLiteral("Lab_../..")});
        EXPECT_TRUE(app.m_strTarget.isEmpty());
    }
    // The temporary directory disappears with this test, so the root must not keep pointing at it.
    SetFoldersRoot(QString());
}
