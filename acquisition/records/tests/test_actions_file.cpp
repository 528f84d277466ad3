#include "acquisition/records/AuditRecord.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// An old actions file cut short or filled with other bytes makes the load of
// the folder's actions fail; nothing is thrown at the caller.
TEST(ActionsFile, AnOldActionsFileThatCannotBeReadFailsTheLoad)
{
    const QByteArray rows[] = {
        QByteArray("\x01\x00\x00\x00\x07\x00\x00\x00\x04" "Anne", 13), // a count of one, the action cut short
        QByteArray(64, '\xff'),
    };
    for (const QByteArray& bytes : rows) {
        QTemporaryDir dir;
        {
            QFile f(CCFR21_ListAction::LegacyPath(dir.path()));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        CCFR21_ListAction actions;
        bool loaded = true;
        EXPECT_NO_THROW(loaded = CCFR21_ListAction::LoadActionsFile(dir.path(), actions)) << bytes.toHex().constData();
        EXPECT_FALSE(loaded) << bytes.toHex().constData();
    }
}
