#include "acquisition/records/FolderLock.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

// A lock file of another computer is judged by the time its owner wrote in
// it, whatever that time is: one older than the stale time is free, one taken
// lately (or in the future) is held.
TEST(FolderLock, ALockOfAnotherComputerIsStaleByItsOwnTimeWhateverTheTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("folder.lock"));
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    const struct {
        int64_t timeMs;
        bool free;
    } rows[] = {
        {now - 301'000, true},
        {now - 1'000, false},
        {now + 60'000, false},
        {0, true},
        {std::numeric_limits<int64_t>::min(), true},
        {std::numeric_limits<int64_t>::min() + 1, true},
        {std::numeric_limits<int64_t>::max(), false},
    };
    for (const auto& row : rows) {
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("another-computer\n4242\n" + QByteArray::number(qint64(row.timeMs)) + '\n');
        }
        SLockOwner owner;
        ASSERT_TRUE(CFolderLock::ReadOwner(path, owner)) << row.timeMs;
        EXPECT_EQ(owner.timeMs, row.timeMs);
        EXPECT_EQ(CFolderLock::IsFree(path, CFolderLock::Options{}), row.free) << row.timeMs;
    }
}
