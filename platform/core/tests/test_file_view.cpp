// The read-only view of a file in memory: a file on disk shows its bytes
// (also after it is closed); a file in memory, an empty file and a closed
// file give an empty view.
#include "platform/core/File.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

TEST(FileView, DiskFilesAreViewedWholeOthersGiveAnEmptyView)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray bytes;
    for (int i = 0; i < 70000; ++i)   // more than one page, not a whole number of them
        bytes.append(char(i * 13 + 5));
    const QString path = dir.filePath("view.bin"), empty = dir.filePath("empty.bin");
    {
        CFile w(path, CFile::modeCreate | CFile::modeWrite);
        w.Write(bytes.constData(), size_t(bytes.size()));
        w.Close();
        CFile e(empty, CFile::modeCreate | CFile::modeWrite);
        e.Close();
    }
    {
        CFile f(path, CFile::modeRead);
        f.Seek(100, CFile::begin);
        CFileView view(f);
        ASSERT_TRUE(view);
        EXPECT_EQ(f.GetPosition(), 100u);   // the view does not move the file
        f.Close();
        ASSERT_EQ(view.size(), uint64_t(bytes.size()));
        EXPECT_EQ(std::memcmp(view.data(), bytes.constData(), size_t(bytes.size())), 0);
    }
    CFile e(empty, CFile::modeRead);
    CMemFile memory(bytes);
    CFile closed;
    for (CFile* f : {&e, static_cast<CFile*>(&memory), &closed}) {
        CFileView view(*f);
        EXPECT_FALSE(view);
        EXPECT_EQ(view.data(), nullptr);
        EXPECT_EQ(view.size(), 0u);
    }
}
