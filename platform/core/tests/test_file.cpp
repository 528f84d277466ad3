/*
 * Checks CFile on real files and CMemFile in memory against the same expectations for position,
 * length and error causes. The disk tests work in the fixture's temporary folder and look at
 * results through plain Qt files, so that an error in CFile's own reading cannot hide one in its
 * writing. Open reports failure by its result and err, while the other operations throw, which
 * fileCause turns into a comparable number.
 */
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

QByteArray readAll(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// An ASSERT leaves only the function it stands in, so after a failure here the calling test still
// goes on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

template <class F> int fileCause(F&& f)
{
    try {
        f();
    } catch (const CFileException& e) {
        return e.m_cause;
    }
    return -1;
}

// Each test gets a fresh temporary folder, removed together with the fixture, so file names can be
// reused between tests.
class FileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(FileTest, OpenModes)
{
    const QString p = path("a.bin");
    CFileException err;
    CFile f;
    // write without create needs the file
    EXPECT_FALSE(f.Open(p, CFile::modeWrite, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(err.m_strFileName, p);

    ASSERT_TRUE(f.Open(p, CFile::modeCreate | CFile::modeWrite | CFile::typeBinary));
    EXPECT_EQ(f.GetFilePath(), p);
    EXPECT_EQ(f.GetFileName(), QString("a.bin"));
    f.Write("hello world", 11);
    f.Close();
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(readAll(p), QByteArray("hello world"));

    // create with no-truncate keeps the contents
    ASSERT_TRUE(f.Open(p, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeReadWrite));
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.SeekToEnd(), 11u);
    f.Write("!", 1);
    f.Close();
    EXPECT_EQ(readAll(p), QByteArray("hello world!"));

    // create truncates
    ASSERT_TRUE(f.Open(p, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive));
    EXPECT_EQ(f.GetLength(), 0u);
    f.Close();
    EXPECT_EQ(readAll(p), QByteArray());

    // the throwing constructor
    EXPECT_EQ(fileCause([&] { CFile g(path("missing"), CFile::modeRead); }), CFileException::fileNotFound);
}

TEST_F(FileTest, ReadSeekLength)
{
    const QString p = path("b.bin");
    writeAll(p, "0123456789");
    CFile f;
    ASSERT_TRUE(f.Open(p, CFile::modeReadWrite | CFile::shareDenyWrite));
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, 4), 4u);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("0123"));
    EXPECT_EQ(f.GetPosition(), 4u);
    // Length 10 minus 2 is 8, which leaves two bytes for the next read.
    EXPECT_EQ(f.Seek(-2, CFile::end), 8u);
    EXPECT_EQ(f.Read(buf, 16), 2u); // short count at the end, no throw
    EXPECT_EQ(QByteArray(buf, 2), QByteArray("89"));
    EXPECT_EQ(f.Read(buf, 16), 0u);
    EXPECT_EQ(f.Seek(3, CFile::begin), 3u);
    EXPECT_EQ(f.Seek(2, CFile::current), 5u);
    // Overwrites in place at offset 5, giving 01234ab789. Cutting to 4 then drops the new bytes
    // again, and growing to 6 adds two zeros.
    f.Write("ab", 2);
    EXPECT_EQ(f.GetPosition(), 7u);
    f.SeekToBegin();
    EXPECT_EQ(f.GetPosition(), 0u);
    f.SetLength(4);
    EXPECT_EQ(f.GetLength(), 4u);
    f.SetLength(6);
    EXPECT_EQ(f.GetLength(), 6u);
    EXPECT_EQ(fileCause([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
    f.Flush();
    f.Close();
    // The size is given because the literal holds zero bytes, at which a conversion without it
    // would stop.
    EXPECT_EQ(readAll(p), QByteArray("0123\0\0", 6));
}

TEST_F(FileTest, FailuresHaveCauses)
{
    CFileException err;
    CFile f;
    EXPECT_FALSE(f.Open(path("none/x.bin"), CFile::modeCreate | CFile::modeWrite, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    EXPECT_FALSE(f.Open(QString(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::fileNotFound);
    // a folder is not a file, for writing or reading
    EXPECT_FALSE(f.Open(dir.path(), CFile::modeCreate | CFile::modeWrite, &err));
    EXPECT_EQ(err.m_cause, CFileException::accessDenied);
    EXPECT_FALSE(f.Open(dir.path(), CFile::modeRead, &err));
    EXPECT_EQ(err.m_cause, CFileException::accessDenied);
    // a file below a file
    writeAll(path("plain"), "x");
    EXPECT_FALSE(f.Open(path("plain/x"), CFile::modeRead, &err));
    // "plain" exists but is no folder, so the cause is badPath; for none/x.bin above the folder
    // itself was missing, which counts as fileNotFound.
    EXPECT_EQ(err.m_cause, CFileException::badPath);

    // writing to a file opened for reading
    ASSERT_TRUE(f.Open(path("plain"), CFile::modeRead));
    EXPECT_EQ(fileCause([&] { f.Write("y", 1); }), CFileException::accessDenied);
    f.Close();

    // a read-only file (the superuser may write anyway)
    QFile::setPermissions(path("plain"), QFileDevice::ReadOwner);
    // Probes with Qt whether the permission really blocks writing; Append keeps a successful probe
    // from emptying the file.
    if (QFile(path("plain")).open(QIODevice::WriteOnly | QIODevice::Append) == false) {
        EXPECT_FALSE(f.Open(path("plain"), CFile::modeWrite, &err));
        EXPECT_EQ(err.m_cause, CFileException::accessDenied);
    }

    // operations on a closed file
    EXPECT_EQ(fileCause([&] { f.Write("y", 1); }), CFileException::invalidFile);
}

TEST_F(FileTest, FullDiskIsReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full-disk device";
    CFile f;
    ASSERT_TRUE(f.Open("/dev/full", CFile::modeWrite));
    CFileException caught;
    try {
        // The error has to come from Write itself, so CFile may not hold these bytes back until
        // Flush or Close.
        f.Write("abc", 3);
        FAIL() << "write reported success";
    } catch (const CFileException& e) {
        caught = e;
    }
    EXPECT_EQ(caught.m_cause, CFileException::diskFull);
    EXPECT_EQ(caught.m_strFileName, QString("/dev/full"));
    EXPECT_NE(std::string(caught.what()).find("disk full"), std::string::npos);
}

TEST(MemFile, ReadWriteSeekGrow)
{
    CMemFile m;
    EXPECT_EQ(m.GetLength(), 0u);
    m.Write("abcdef", 6);
    EXPECT_EQ(m.GetPosition(), 6u);
    EXPECT_EQ(m.Data(), QByteArray("abcdef"));
    m.Seek(2, CFile::begin);
    char buf[8] = {};
    EXPECT_EQ(m.Read(buf, 8), 4u);
    EXPECT_EQ(QByteArray(buf, 4), QByteArray("cdef"));
    EXPECT_EQ(m.Read(buf, 8), 0u);
    // a write past the end leaves zeros in the gap
    EXPECT_EQ(m.Seek(2, CFile::end), 8u);
    EXPECT_EQ(m.Read(buf, 1), 0u);
    // The seek to 8 was allowed and left the length at 6. Only this write extends the file, to 9
    // bytes, with zeros at offsets 6 and 7.
    m.Write("Z", 1);
    EXPECT_EQ(m.Data(), QByteArray("abcdef\0\0Z", 9));
    m.Seek(-1, CFile::current);
    // Starts at offset 8, so Y replaces Z and X becomes the tenth byte.
    m.Write("YX", 2);
    EXPECT_EQ(m.GetLength(), 10u);
    // 10 - 11 is -1, a position before the start.
    EXPECT_EQ(fileCause([&] { m.Seek(-11, CFile::end); }), CFileException::badSeek);
    m.SetLength(3);
    // The position lay beyond the new end and is pulled back to it.
    EXPECT_EQ(m.GetPosition(), 3u);
    m.SetLength(5);
    // The regrown bytes are zeros; the old d and e do not come back.
    EXPECT_EQ(m.Data(), QByteArray("abc\0\0", 5));
    m.Close();
    // Close rewinds but keeps the five bytes, so Data can still be read afterwards.
    EXPECT_EQ(m.GetPosition(), 0u);
    EXPECT_EQ(m.Data().size(), 5);
}

TEST(MemFile, AttachDetach)
{
    CMemFile m(QByteArray("xyz"));
    char c = 0;
    EXPECT_EQ(m.Read(&c, 1), 1u);
    EXPECT_EQ(c, 'x');
    // Attach replaces the contents and rewinds, so the next read gives 1 and not y. Detach hands
    // the bytes out and leaves the file empty at position 0.
    m.Attach(QByteArray("12"));
    EXPECT_EQ(m.GetPosition(), 0u);
    EXPECT_EQ(m.Read(&c, 1), 1u);
    EXPECT_EQ(c, '1');
    EXPECT_EQ(m.Detach(), QByteArray("12"));
    EXPECT_EQ(m.GetLength(), 0u);
    EXPECT_EQ(m.GetPosition(), 0u);
}
