/*
 * Checks that archive files are replaced as a whole or not at all, and that reading reports what
 * went wrong. A caller passes a function that streams values through a CArchive; an exception
 * thrown in it becomes a false result with an error text. The one test works on a single path
 * throughout, so each step relies on the content left by the step before.
 */
#include "AppTestUtil.h"

#include "acquisition/app/ArchiveFiles.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

namespace {

TEST(ArchiveFiles, FailedWritesKeepThePreviousFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("list.lst"));
    WriteBytes(path, "previous");
    QString error;
    // A writer that fails half-way (an archive error), and one that fails with another error.
    EXPECT_FALSE(WriteArchiveFile(
        path,
        [](CArchive& ar) {
            // Eight bytes are already written when the exception comes, so a writer working
            // directly on the target would have damaged "previous".
            ar << int32_t(2) << int32_t(5);
            throw CArchiveException(CArchiveException::badIndex);
        },
        &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(ReadBytes(path), QByteArray("previous"));
    EXPECT_FALSE(WriteArchiveFile(path, [](CArchive&) { throw std::runtime_error("no"); }, &error));
    EXPECT_EQ(ReadBytes(path), QByteArray("previous"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left

    EXPECT_TRUE(WriteArchiveFile(path, [](CArchive& ar) { ar << int32_t(3); }, &error));
    // The file holds just the value, low byte first, with no header around it.
    EXPECT_EQ(ReadBytes(path), QByteArray("\x03\x00\x00\x00", 4));

    int32_t v = 0;
    EXPECT_TRUE(ReadArchiveFile(path, [&](CArchive& ar) { ar >> v; }, &error));
    EXPECT_EQ(v, 3);
    // The file has four bytes: the first read takes them all and the second finds nothing left.
    EXPECT_FALSE(ReadArchiveFile(path, [&](CArchive& ar) { ar >> v >> v; }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("ends early")));
    EXPECT_FALSE(ReadArchiveFile(dir.filePath(QStringLiteral("none")), [&](CArchive& ar) { ar >> v; }, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("does not exist")));
}

} // namespace
