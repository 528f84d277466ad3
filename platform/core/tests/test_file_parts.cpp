// Reading consecutive bytes into several buffers: on disk (more parts than
// one system call takes, empty parts, the end of the file) and in memory.
#include "platform/core/File.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace {

QByteArray Pattern(int n)
{
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(i * 31 + 7));
    return b;
}

// Reads the file from offset 5 into parts of the given sizes; the bytes read.
size_t ReadInto(CFile& f, const std::vector<size_t>& sizes, std::vector<std::vector<char>>& out)
{
    out.assign(sizes.size(), {});
    std::vector<CFile::Part> parts;
    for (size_t i = 0; i < sizes.size(); ++i) {
        out[i].assign(sizes[i], '\xEE');
        parts.push_back({out[i].data(), sizes[i]});
    }
    f.Seek(5, CFile::begin);
    return f.ReadParts(parts.data(), parts.size());
}

} // namespace

TEST(FileParts, DiskAndMemoryFilesFillEveryPartInTurn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = Pattern(5000);
    const QString path = dir.filePath("parts.bin");
    {
        CFile w(path, CFile::modeCreate | CFile::modeWrite);
        w.Write(bytes.constData(), size_t(bytes.size()));
        w.Close();
    }
    std::vector<size_t> many(1500, 3);   // more parts than one call takes
    many[10] = 0;
    std::vector<size_t> pastTheEnd = {100, 0, 4800, 200};   // 4995 bytes remain
    for (bool onDisk : {true, false}) {
        CFile disk(path, CFile::modeRead);
        CMemFile memory(bytes);
        CFile& f = onDisk ? static_cast<CFile&>(disk) : memory;
        for (const auto& sizes : {many, pastTheEnd}) {
            std::vector<std::vector<char>> out;
            size_t want = 0;
            for (size_t s : sizes)
                want += s;
            want = std::min<size_t>(want, size_t(bytes.size()) - 5);
            ASSERT_EQ(ReadInto(f, sizes, out), want) << onDisk;
            size_t at = 5;
            for (const auto& part : out)
                for (char c : part) {
                    if (at < size_t(bytes.size())) {
                        ASSERT_EQ(c, bytes[qsizetype(at)]) << "byte " << at << " on disk " << onDisk;
                    }
                    ++at;
                }
        }
    }
}

TEST(FileParts, WritingPartsPutsEveryPartInTurnOnDiskAndInMemory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray bytes = Pattern(5000);
    // More parts than one system call takes, with empty ones among them and at the end.
    std::vector<CFile::ConstPart> parts;
    size_t at = 0;
    for (size_t i = 0; at < size_t(bytes.size()); ++i) {
        const size_t n = i % 7 == 3 ? 0 : std::min<size_t>(3, size_t(bytes.size()) - at);
        parts.push_back({bytes.constData() + at, n});
        at += n;
    }
    parts.push_back({nullptr, 0});
    ASSERT_GT(parts.size(), 1500u);
    const QString path = dir.filePath("written.bin");
    {
        CFile w(path, CFile::modeCreate | CFile::modeWrite);
        w.Write("head", 4);
        w.WriteParts(parts.data(), parts.size());
        w.Close();
    }
    CMemFile memory;
    memory.Write("head", 4);
    memory.WriteParts(parts.data(), parts.size());
    QFile disk(path);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    EXPECT_EQ(disk.readAll(), "head" + bytes);
    EXPECT_EQ(memory.Data(), "head" + bytes);
}

TEST(FileParts, LargeWritesLeaveExactlyTheBytesWritten)
{
    // Large writes have their room set aside first: the file's length and
    // content stay exactly what was written, in a new file, over the middle
    // of a longer one, and on a device that sets nothing aside.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray big = Pattern(3 * 1024 * 1024 + 7);
    const QString path = dir.filePath("large.bin");
    const std::vector<CFile::ConstPart> halves = {{big.constData(), size_t(big.size()) / 2},
                                                  {big.constData() + big.size() / 2, size_t(big.size() - big.size() / 2)}};
    {
        CFile w(path, CFile::modeCreate | CFile::modeWrite);
        w.Write("head", 4);
        w.WriteParts(halves.data(), halves.size());
        w.Write(big.constData(), size_t(big.size()));
        w.Close();
    }
    QFile disk(path);
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    EXPECT_EQ(disk.readAll(), "head" + big + big);
    disk.close();

    const QByteArray other = Pattern(2 * 1024 * 1024 + 3).toUpper();
    {
        CFile w(path, CFile::modeWrite | CFile::modeNoTruncate);
        w.Seek(1000, CFile::begin);
        w.Write(other.constData(), size_t(other.size()));
        w.Close();
    }
    ASSERT_TRUE(disk.open(QIODevice::ReadOnly));
    QByteArray expected = "head" + big + big;
    expected.replace(1000, other.size(), other);
    EXPECT_EQ(disk.readAll(), expected);

#ifndef _WIN32
    CFile sink(QStringLiteral("/dev/null"), CFile::modeWrite | CFile::modeNoTruncate);
    EXPECT_NO_THROW(sink.WriteParts(halves.data(), halves.size()));
#endif
}
