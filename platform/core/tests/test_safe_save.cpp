/*
 * Checks that SaveFileSafely either replaces the target with everything the writer callback wrote
 * or leaves the old file as it was. The fixture puts a known record.prt into a fresh temporary
 * folder, and the tests then compare the target's bytes, the folder's listing and the cause
 * reported through the optional CFileException. Comparing the listing makes a leftover temporary
 * file fail a test even when the target itself is right.
 */
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

#ifndef _WIN32
#include "platform/testing/FullDisk.h"
#endif

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

class SafeSaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        target = dir.filePath("record.prt");
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    // Hidden files and folders are listed too, so a temporary file beside the target shows up
    // whatever its name.
    QStringList entries() const { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot); }

    QTemporaryDir dir;
    QString target;
    // The explicit length keeps the embedded zero byte, where a plain C string would end: 13
    // characters of text plus 3 bytes make 16.
    const QByteArray old = QByteArray("old contents \x00\x01\x02", 16);
};

} // namespace

TEST_F(SafeSaveTest, SuccessReplaces)
{
    // Starts with a cause other than none, so the check below shows that success resets it.
    CFileException err(CFileException::hardIO);
    const bool ok = SaveFileSafely(target, [](CFile& file) {
        CArchive ar(&file, CArchive::store);
        ar << int32_t(12) << QString("new");
        ar.Close();
    }, &err);
    EXPECT_TRUE(ok);
    EXPECT_EQ(err.m_cause, CFileException::none);
    // The int32 12 is stored low byte first as 0C 00 00 00, then the string as a length byte 03
    // and its characters: 4 + 1 + 3 = 8 bytes.
    EXPECT_EQ(readAll(target), QByteArray("\x0C\x00\x00\x00\x03new", 8));
    EXPECT_EQ(entries(), QStringList{"record.prt"});

    // a file that did not exist yet
    const QString fresh = dir.filePath("fresh.lst");
    EXPECT_TRUE(SaveFileSafely(fresh, [](CFile& file) { file.Write("x", 1); }));
    EXPECT_EQ(readAll(fresh), QByteArray("x"));
}

TEST_F(SafeSaveTest, KeepsPermissions)
{
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    ASSERT_TRUE(QFile::setPermissions(target, perms));
    ASSERT_TRUE(SaveFileSafely(target, [](CFile& file) { file.Write("y", 1); }));
    const auto ownerGroupOther = 0x7077; // not the bits for the current user
    EXPECT_EQ(QFile::permissions(target) & ownerGroupOther, perms & ownerGroupOther);
}

TEST_F(SafeSaveTest, ExceptionsInTheWriterKeepTheOldFile)
{
    // A CFileException keeps its own cause, while exceptions of other types come back as
    // genericException. The file name reported is the target's in each case.
    struct Case { const char* what; std::function<void(CFile&)> write; int cause; };
    const Case cases[] = {
        {"file error", [](CFile& f) { f.Write("partial", 7); throw CFileException(CFileException::diskFull); },
         CFileException::diskFull},
        {"archive error", [](CFile& f) {
             CArchive ar(&f, CArchive::store);
             ar << QString("partial");
             throw CArchiveException(CArchiveException::badSchema);
         }, CFileException::genericException},
        {"other error", [](CFile& f) { f.Write("partial", 7); throw std::runtime_error("no"); },
         CFileException::genericException},
        {"write on a closed file", [](CFile& f) { f.Close(); f.Write("late", 4); }, CFileException::invalidFile},
    };
    for (const Case& c : cases) {
        CFileException err;
        EXPECT_FALSE(SaveFileSafely(target, c.write, &err)) << c.what;
        EXPECT_EQ(err.m_cause, c.cause) << c.what;
        EXPECT_EQ(err.m_strFileName, target) << c.what;
        EXPECT_EQ(readAll(target), old) << c.what;
        EXPECT_EQ(entries(), QStringList{"record.prt"}) << c.what;
    }
}

#ifndef _WIN32
// A real failing write: the process may not write files beyond 64 bytes.
TEST_F(SafeSaveTest, FailingWriteKeepsTheOldFile)
{
    CFileException err;
    bool ok = true;
    {
        oz::test::CFullDisk full;
        ASSERT_TRUE(full.IsActive());
        // One write of 1000 bytes goes well past the 64-byte limit. The limiting object is gone
        // before the old file is read back.
        ok = SaveFileSafely(target, [](CFile& file) {
            const QByteArray block(1000, 'z');
            file.Write(block.constData(), size_t(block.size()));
        }, &err);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(err.m_cause, CFileException::diskFull);
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(entries(), QStringList{"record.prt"});
}
#endif

TEST_F(SafeSaveTest, UnwritablePlaces)
{
    CFileException err;
    int calls = 0;
    EXPECT_FALSE(SaveFileSafely(dir.filePath("missing/x.prt"), [&](CFile&) { ++calls; }, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    // The writer is not called when there is no folder to create the file in.
    EXPECT_EQ(calls, 0);

    // a folder where the file should be: the rename fails, the folder stays
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_TRUE(QFile(dir.filePath("folder/inside")).open(QIODevice::WriteOnly));
    // Here the writer does run, because the failure comes only when the finished file is to take
    // the folder's place; calls goes from 0 to 1.
    EXPECT_FALSE(SaveFileSafely(dir.filePath("folder"), [&](CFile& f) { ++calls; f.Write("a", 1); }, &err));
    EXPECT_EQ(err.m_cause, CFileException::accessDenied);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(QFileInfo(dir.filePath("folder/inside")).exists());
    EXPECT_EQ(entries(), QStringList({"folder", "record.prt"}));
}
