#include "acquisition/records/AuditConfig.h"

#include "platform/settings/Folders.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

// The lock wait of the machine's configuration is held to what the lock can
// wait, whatever number of seconds the file gives.
TEST(AuditConfigFile, TheLockWaitIsHeldToWhatTheLockCanWait)
{
    QTemporaryDir dir;
    SetFoldersRoot(dir.path());
    ASSERT_TRUE(QDir().mkpath(GetFixedFolder(FixedFolder::SystemConfig)));
    constexpr int32_t kLongest = std::numeric_limits<int32_t>::max() / 1000 * 1000;
    const struct {
        const char* seconds;
        int32_t ms;
    } rows[] = {{"11", 11000}, {"0", 0}, {"-5", 0}, {"2147483", kLongest}, {"2147484", kLongest},
                {"2147483647", kLongest}};
    for (const auto& row : rows) {
        {
            QFile f(SAuditConfig::ConfigPath());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray("[Audit]\nActive=1\nLockWaitSeconds=") + row.seconds + '\n');
        }
        const SAuditConfig config = SAuditConfig::Load();
        EXPECT_TRUE(config.active);
        EXPECT_EQ(config.lockWaitMs, row.ms) << row.seconds;
    }
    SetFoldersRoot(QString());
}

// A value in the settings library's encoded form is never part of the file; a
// file holding one (here a list claiming two thousand million texts) is not
// read, and the reason names the file.
TEST(AuditConfigFile, AFileWithAnEncodedValueIsNotRead)
{
    QTemporaryDir dir;
    SetFoldersRoot(dir.path());
    ASSERT_TRUE(QDir().mkpath(GetFixedFolder(FixedFolder::SystemConfig)));
    {
        QFile f(SAuditConfig::ConfigPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Audit]\nActive=1\nFolder=/srv/audit\nJournals=@Variant(\\0\\0\\0\\v\\x7f\\xff\\xff\\xff)\n");
    }
    const SAuditConfig config = SAuditConfig::Load();
    EXPECT_FALSE(config.active);
    EXPECT_TRUE(config.journals.isEmpty());
    EXPECT_TRUE(config.problem.contains(SAuditConfig::ConfigPath())) << config.problem.toStdString();
    EXPECT_TRUE(config.problem.contains(QStringLiteral("encoded value"))) << config.problem.toStdString();
    SetFoldersRoot(QString());
}
