#include "acquisition/records/AuditJournal.h"

#include "ChildProcess.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray Bytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void Put(const QString& path, const QByteArray& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

// The byte ranges of the journal's records.
std::vector<std::pair<qsizetype, qsizetype>> Frames(const QByteArray& all)
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    qsizetype at = CAuditJournal::kHeaderSize;
    while (at + 8 <= all.size()) {
        uint32_t len;
        std::memcpy(&len, all.constData() + at + 4, 4);
        const qsizetype total = qsizetype(CAuditJournal::kFrameHeader + len + CAuditJournal::kFrameTrailer);
        out.push_back({at, total});
        at += total;
    }
    return out;
}

bool Has(const SJournalReport& r, SJournalFinding::Kind kind, uint64_t sequence)
{
    for (const SJournalFinding& f : r.findings)
        if (f.kind == kind && (sequence == 0 || f.sequence == sequence))
            return true;
    return false;
}

struct JournalTest : ::testing::Test
{
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/Log.journal"); }
    void Fill(CAuditJournal& j, int n)
    {
        for (int i = 1; i <= n; ++i)
            ASSERT_TRUE(j.Append(QByteArray("entry ") + QByteArray::number(i)));
    }
};

} // namespace

TEST_F(JournalTest, AppendsReadsAndVerifies)
{
    for (const QByteArray& key : {QByteArray(), QByteArray(32, 'k')}) {
        QFile::remove(path());
        QFile::remove(path() + QStringLiteral(".head"));
        QFile::remove(CAuditJournal::ListPath(dir.path()));
        CAuditJournal j(path(), key);
        Fill(j, 5);
        std::vector<SJournalRecord> entries;
        ASSERT_TRUE(j.ReadEntries(entries));
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[4].payload, QByteArray("entry 5"));
        EXPECT_EQ(entries[4].sequence, 5u);
        EXPECT_GE(entries[4].timeMs, entries[0].timeMs);
        const SJournalReport r = j.Verify();
        EXPECT_TRUE(r.ok) << r.Describe().toStdString();
        EXPECT_EQ(r.records, 5u);
        EXPECT_EQ(r.keyed, !key.isEmpty());
        if (!key.isEmpty()) {
            QString error;
            EXPECT_FALSE(CAuditJournal(path()).Append("unkeyed", &error)); // no weaker records in a keyed journal
            EXPECT_TRUE(error.contains(QStringLiteral("site key")));
            const SJournalReport unchecked = CAuditJournal(path()).Verify();
            EXPECT_TRUE(unchecked.keyed && !unchecked.keyChecked);
            const SJournalReport wrong = CAuditJournal(path(), QByteArray(32, 'x')).Verify();
            EXPECT_FALSE(wrong.ok);
            EXPECT_TRUE(Has(wrong, SJournalFinding::Changed, 1));
        }
    }
}

TEST_F(JournalTest, TamperingIsFoundAndNamed)
{
    const QByteArray key(32, 's');
    CAuditJournal j(path(), key);
    Fill(j, 5);
    const QByteArray good = Bytes(path());
    const auto frames = Frames(good);
    ASSERT_EQ(frames.size(), 5u);
    auto frame = [&](int i) { return good.mid(frames[size_t(i)].first, frames[size_t(i)].second); };
    const QByteArray header = good.left(CAuditJournal::kHeaderSize);

    struct Case
    {
        const char* name;
        QByteArray bytes;
        SJournalFinding::Kind kind;
        uint64_t sequence;
    };
    QByteArray changed = good;
    changed[frames[2].first + CAuditJournal::kFrameHeader + 2] = 'X';
    const std::vector<Case> cases = {
        {"changed", changed, SJournalFinding::Changed, 3},
        {"deleted", header + frame(0) + frame(1) + frame(3) + frame(4), SJournalFinding::Deleted, 3},
        {"reordered", header + frame(0) + frame(2) + frame(1) + frame(3) + frame(4), SJournalFinding::Reordered, 0},
        {"inserted", header + frame(0) + frame(1) + frame(2) + frame(1) + frame(3) + frame(4), SJournalFinding::Inserted, 2},
        {"truncated", header + frame(0) + frame(1) + frame(2) + frame(3), SJournalFinding::Truncated, 5},
        {"cut mid-record", good.left(good.size() - 10), SJournalFinding::Incomplete, 0},
    };
    // Entries after damaged bytes are still read.
    {
        QByteArray damaged = header + frame(0) + QByteArray("garbage") + frame(1) + frame(2);
        Put(path(), damaged);
        std::vector<SJournalRecord> entries;
        ASSERT_TRUE(j.ReadEntries(entries));
        EXPECT_EQ(entries.size(), 3u);
        EXPECT_TRUE(Has(j.Verify(), SJournalFinding::Unreadable, 0));
    }
    for (const Case& c : cases) {
        Put(path(), c.bytes);
        const SJournalReport r = j.Verify();
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_TRUE(Has(r, c.kind, c.sequence)) << c.name << "\n" << r.Describe().toStdString();
    }

    // Without a key a changed record can carry a fresh check, but the chain still breaks.
    QFile::remove(path());
    QFile::remove(path() + QStringLiteral(".head"));
    CAuditJournal plain(path());
    Fill(plain, 3);
    QByteArray all = Bytes(path());
    const auto pf = Frames(all);
    QByteArray f1 = all.mid(pf[1].first, pf[1].second);
    f1[CAuditJournal::kFrameHeader] = 'X';
    const QByteArray content = f1.left(f1.size() - CAuditJournal::kFrameTrailer);
    const Sha256 h = Sha256Of(content);
    f1.replace(content.size(), 32, QByteArray(reinterpret_cast<const char*>(h.data()), 32));
    all.replace(pf[1].first, pf[1].second, f1);
    Put(path(), all);
    const SJournalReport r = plain.Verify();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(Has(r, SJournalFinding::Changed, 3)) << r.Describe().toStdString();
}

// ---- several processes

TEST(JournalChild, DISABLED_Append)
{
    const QString role = rectest::ChildRole(); // "<path> <count> [crash]"
    const QStringList parts = role.split(QLatin1Char(' '));
    if (parts.size() < 2)
        GTEST_SKIP();
    CAuditJournal j(parts[0]);
    if (parts.size() > 2)
        CAuditJournal::SetCrashAfterBytesForTest(parts[2].toLongLong());
    for (int i = 0; i < parts[1].toInt(); ++i)
        ASSERT_TRUE(j.Append(QByteArray("child ") + QByteArray::number(qint64(::getpid())) + ' ' + QByteArray::number(i)));
}

TEST_F(JournalTest, SeveralProcessesAppendingLoseNothing)
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < 4; ++i)
        children.push_back(rectest::StartChild(QStringLiteral("JournalChild.DISABLED_Append"), path() + QStringLiteral(" 40")));
    for (auto& c : children) {
        ASSERT_TRUE(c->waitForFinished(120000));
        EXPECT_EQ(c->exitCode(), 0);
    }
    std::vector<SJournalRecord> entries;
    ASSERT_TRUE(CAuditJournal(path()).ReadEntries(entries));
    ASSERT_EQ(entries.size(), 160u);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].sequence, i + 1);
    const SJournalReport r = CAuditJournal(path()).Verify();
    EXPECT_TRUE(r.ok) << r.Describe().toStdString();
}

TEST_F(JournalTest, AnInterruptedAppendLosesOnlyItsRecordAndIsReported)
{
    CAuditJournal j(path());
    Fill(j, 3);
    auto child = rectest::StartChild(QStringLiteral("JournalChild.DISABLED_Append"), path() + QStringLiteral(" 1 70"));
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 3); // died in the middle of its append
    SJournalReport r = j.Verify();
    EXPECT_TRUE(Has(r, SJournalFinding::Incomplete, 0)) << r.Describe().toStdString();

    ASSERT_TRUE(j.Append("after the crash"));
    r = j.Verify();
    EXPECT_TRUE(r.ok) << r.Describe().toStdString();
    EXPECT_TRUE(Has(r, SJournalFinding::Noted, 4)); // the recovery is recorded in the journal
    std::vector<SJournalRecord> entries;
    ASSERT_TRUE(j.ReadEntries(entries));
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[2].payload, QByteArray("entry 3"));
    EXPECT_EQ(entries[3].payload, QByteArray("after the crash"));
}

TEST_F(JournalTest, AJournalWhoseCreationWasInterruptedStartsAgain)
{
    Put(path(), QByteArray("OZAUD"));
    CAuditJournal j(path());
    ASSERT_TRUE(j.Append("first"));
    EXPECT_TRUE(j.Verify().ok);
    Put(path() + QStringLiteral("x"), QByteArray("other"));
    EXPECT_FALSE(CAuditJournal(path() + QStringLiteral("x")).Append("no")); // not a journal: left alone
}

TEST_F(JournalTest, AStaleLockIsBrokenAndNoted)
{
    CAuditJournal j(path());
    CFolderLock::Options quick;
    quick.waitMs = 3000;
    quick.staleSeconds = 3600;
    j.SetLockOptions(quick);
    // A lock left by a process that is gone.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForFinished());
    Put(j.LockPath(), CFolderLock::HostName().toUtf8() + '\n' + QByteArray::number(gone.processId() ? gone.processId() : 999999)
                          + "\n" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    ASSERT_TRUE(j.Append("first"));
    SJournalReport r = j.Verify();
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(Has(r, SJournalFinding::Noted, 1)) << r.Describe().toStdString();

    // A lock file of this computer that nobody holds a file lock on (its process number now another program's).
    Put(j.LockPath(), CFolderLock::HostName().toUtf8() + "\n1\n" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    ASSERT_TRUE(j.Append("first again"));

    // A lock of a live owner on another computer, older than the stale time.
    Put(j.LockPath(), QByteArray("elsewhere\n1\n") + QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 7200 * 1000) + '\n');
    ASSERT_TRUE(j.Append("second"));
    // A fresh lock of a live owner elsewhere: the append waits, then fails and nothing is written.
    Put(j.LockPath(), QByteArray("elsewhere\n1\n") + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '\n');
    quick.waitMs = 300;
    j.SetLockOptions(quick);
    QString error;
    EXPECT_FALSE(j.Append("third", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("locked")));
    std::vector<SJournalRecord> entries;
    j.ReadEntries(entries);
    EXPECT_EQ(entries.size(), 3u);
}

TEST(JournalFormat, AJournalMadeByHandFromTheFormatReads)
{
    // fuzz/seeds/audit_journal/two.journal: a header and two chain-only records, made outside this code.
    const QString seed = qEnvironmentVariable("OZ_SOURCE_DIR")
        + QStringLiteral("/acquisition/records/fuzz/seeds/audit_journal/two.journal");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/two.journal");
    ASSERT_TRUE(QFile::copy(seed, path));
    CAuditJournal j(path);
    std::vector<SJournalRecord> entries;
    ASSERT_TRUE(j.ReadEntries(entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].payload, QByteArray("second"));
    EXPECT_EQ(entries[1].timeMs, 1700000000002);
    const SJournalReport r = j.Verify();
    ASSERT_EQ(r.findings.size(), 1u); // only the missing head file
    EXPECT_EQ(r.findings[0].kind, SJournalFinding::Truncated);
    // Appending continues the chain.
    ASSERT_TRUE(j.Append("third"));
    EXPECT_TRUE(j.Verify().ok) << j.Verify().Describe().toStdString();
}

// ---- the kind of check comes from the verifier's key, not from the files

namespace {

// A frame rebuilt with the plain check after the given previous frame, as
// someone without the key would write it.
QByteArray PlainFrame(QByteArray frame, const QByteArray& previousFrameOrHeader)
{
    const Sha256 prev = Sha256Of(previousFrameOrHeader);
    frame.replace(24, 32, QByteArray(reinterpret_cast<const char*>(prev.data()), 32));
    frame[56] = 0;
    const qsizetype checkAt = frame.size() - qsizetype(CAuditJournal::kFrameTrailer);
    const Sha256 h = Sha256Of(frame.left(checkAt));
    frame.replace(checkAt, 32, QByteArray(reinterpret_cast<const char*>(h.data()), 32));
    return frame;
}

// A head file with the plain check confirming the journal's bytes.
QByteArray PlainHead(const QByteArray& journal, const QByteArray& lastFrame, uint64_t sequence)
{
    QByteArray h("OZJHEAD1");
    auto put64 = [&](uint64_t v) {
        for (int i = 0; i < 8; ++i)
            h.append(char(v >> (8 * i) & 0xFF));
    };
    put64(sequence);
    const Sha256 last = Sha256Of(lastFrame);
    h.append(reinterpret_cast<const char*>(last.data()), 32);
    put64(uint64_t(journal.size()));
    h.append(char(0));
    const Sha256 c = Sha256Of(h);
    h.append(reinterpret_cast<const char*>(c.data()), 32);
    return h;
}

} // namespace

TEST_F(JournalTest, AKeyedJournalRewrittenWithoutTheKeyIsTampered)
{
    const QByteArray key(32, 'k');
    CAuditJournal keyed(path(), key);
    Fill(keyed, 4);
    const QByteArray good = Bytes(path());
    const auto frames = Frames(good);
    ASSERT_EQ(frames.size(), 4u);

    // Every record rebuilt with plain checks and the header's key flag cleared, head file included.
    QByteArray header = good.left(CAuditJournal::kHeaderSize);
    header[12] = 0;
    QByteArray rebuilt = header, previous = header, last;
    for (const auto& [at, size] : frames) {
        last = PlainFrame(good.mid(at, size), previous);
        rebuilt += last;
        previous = last;
    }
    // The last two records cut and a head file with the plain check written.
    const QByteArray cut = good.left(frames[2].first);
    const QByteArray cutLast = good.mid(frames[1].first, frames[1].second);
    struct Case
    {
        const char* name;
        QByteArray journal, head;
    };
    for (const Case& c : {Case{"rebuilt", rebuilt, PlainHead(rebuilt, last, 4)},
                          Case{"cut", cut, PlainHead(cut, cutLast, 2)}}) {
        Put(path(), c.journal);
        Put(keyed.HeadPath(), c.head);
        const SJournalReport r = keyed.Verify();
        EXPECT_EQ(r.status, SJournalReport::Tampered) << c.name << "\n" << r.Describe().toStdString();
        EXPECT_TRUE(Has(r, SJournalFinding::NotKeyed, 0)) << c.name;
        if (c.journal == rebuilt) {
            EXPECT_FALSE(r.Describe().contains(QStringLiteral("keyed checks verified")));
        }
    }
}

TEST_F(JournalTest, RecordsWrittenBeforeTheKeyAreReportedAsUnkeyed)
{
    CAuditJournal plain(path());
    Fill(plain, 3);
    const QByteArray key(32, 'k');
    // The plain journal verified with a key configured: nothing in it is keyed.
    EXPECT_EQ(CAuditJournal(path(), key).Verify().status, SJournalReport::Tampered);

    // The program takes the key into the journal at its start, before any new entry.
    CAuditJournal keyed(path(), key);
    ASSERT_TRUE(keyed.Prepare());
    EXPECT_TRUE(keyed.Verify().ok) << keyed.Verify().Describe().toStdString();
    const QByteArray adopted = Bytes(path());
    ASSERT_TRUE(keyed.Prepare());
    EXPECT_EQ(Bytes(path()), adopted); // once
    ASSERT_TRUE(keyed.Append("with the key"));
    SJournalReport r = keyed.Verify();
    EXPECT_TRUE(r.ok) << r.Describe().toStdString();
    EXPECT_TRUE(r.keyed && r.keyChecked);
    EXPECT_EQ(r.unkeyed, 3u);
    EXPECT_FALSE(r.Describe().contains(QStringLiteral("keyed checks verified"))) << r.Describe().toStdString();
    EXPECT_TRUE(Has(r, SJournalFinding::Noted, 4)); // where the key came into use

    // From now on the journal is keyed: a computer without the key appends nothing and removes nothing.
    const QByteArray before = Bytes(path());
    QString error;
    EXPECT_FALSE(plain.Append("without the key", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("site key"))) << error.toStdString();
    EXPECT_EQ(Bytes(path()), before);
    r = plain.Verify();
    EXPECT_TRUE(r.ok && r.keyed && !r.keyChecked) << r.Describe().toStdString();

    // A plain record after the keyed ones is found even without the key.
    const auto frames = Frames(before);
    const QByteArray lastFrame = before.mid(frames.back().first, frames.back().second);
    QByteArray forged = PlainFrame(lastFrame, lastFrame);
    forged.replace(8, 8, QByteArray("\x06\0\0\0\0\0\0\0", 8));
    forged = PlainFrame(forged, lastFrame);
    Put(path(), before + forged);
    Put(keyed.HeadPath(), PlainHead(before + forged, forged, 6));
    for (const QByteArray& k : {QByteArray(), key}) {
        r = CAuditJournal(path(), k).Verify();
        EXPECT_EQ(r.status, SJournalReport::Tampered) << r.Describe().toStdString();
        EXPECT_TRUE(Has(r, SJournalFinding::NotKeyed, 6));
    }
}

TEST_F(JournalTest, ARecordAfterTheConfirmedEndIsNotVerifiedAndNotedWhenTheJournalIsOpened)
{
    CAuditJournal j(path());
    Fill(j, 3);
    const QByteArray good = Bytes(path());
    const auto frames = Frames(good);
    const QByteArray lastFrame = good.mid(frames.back().first, frames.back().second);
    QByteArray forged = lastFrame;
    forged.replace(8, 8, QByteArray("\x04\0\0\0\0\0\0\0", 8));
    forged = PlainFrame(forged, lastFrame);
    Put(path(), good + forged); // the head file still confirms record 3

    SJournalReport r = j.Verify();
    EXPECT_EQ(r.status, SJournalReport::Unconfirmed) << r.Describe().toStdString();
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(Has(r, SJournalFinding::Unconfirmed, 4));
    EXPECT_TRUE(r.Describe().startsWith(QStringLiteral("NOT VERIFIED"))) << r.Describe().toStdString();

    // The next append says so, in the journal and to its caller.
    ASSERT_TRUE(j.Append("next"));
    ASSERT_EQ(j.Findings().size(), 1);
    EXPECT_TRUE(j.Findings()[0].contains(QStringLiteral("record 4 follows the end"))) << j.Findings()[0].toStdString();
    r = j.Verify();
    EXPECT_TRUE(r.ok) << r.Describe().toStdString();
    EXPECT_TRUE(Has(r, SJournalFinding::Noted, 5));
    ASSERT_TRUE(j.Append("and the next"));
    EXPECT_TRUE(j.Findings().isEmpty());
}

// ---- every byte of the head file is checked

TEST_F(JournalTest, AChangedCheckKindOfTheHeadFileIsFound)
{
    CAuditJournal j(path());
    Fill(j, 2);
    const QByteArray head = Bytes(j.HeadPath());
    ASSERT_EQ(head.size(), 89);
    ASSERT_EQ(head[56], 0);
    for (const char kind : {char(1), char(2), char(0xFF)}) {
        QByteArray changed = head;
        changed[56] = kind;
        Put(j.HeadPath(), changed);
        const SJournalReport r = j.Verify();
        EXPECT_EQ(r.status, SJournalReport::Tampered) << int(kind) << "\n" << r.Describe().toStdString();
    }
    Put(j.HeadPath(), head);
    EXPECT_TRUE(j.Verify().ok);
}

// ---- the folder's list of journals: a deleted journal is found with no configuration

TEST_F(JournalTest, ADeletedJournalStaysFoundAfterANewAppend)
{
    for (const QByteArray& key : {QByteArray(), QByteArray(32, 'k')}) {
        for (const bool withHead : {false, true}) {
            const QString name = QStringLiteral("%1-%2").arg(key.isEmpty() ? "plain" : "keyed").arg(withHead ? "both" : "journal");
            QDir().mkpath(dir.path() + QLatin1Char('/') + name);
            const QString p = dir.path() + QLatin1Char('/') + name + QStringLiteral("/Log.journal");
            CAuditJournal j(p, key);
            Fill(j, 3);
            ASSERT_TRUE(j.Verify().ok);
            ASSERT_TRUE(QFile::remove(p));
            if (withHead) {
                ASSERT_TRUE(QFile::remove(j.HeadPath()));
            }
            SJournalReport r = j.Verify();
            EXPECT_EQ(r.status, SJournalReport::Tampered) << name.toStdString();
            EXPECT_TRUE(Has(r, SJournalFinding::Deleted, 0)) << name.toStdString() << "\n" << r.Describe().toStdString();
            // The next append starts it again, and the loss stays a finding.
            ASSERT_TRUE(j.Append("after"));
            r = j.Verify();
            EXPECT_EQ(r.status, SJournalReport::Tampered) << name.toStdString() << "\n" << r.Describe().toStdString();
            EXPECT_TRUE(Has(r, SJournalFinding::Deleted, 0)) << name.toStdString();
        }
    }
}

TEST_F(JournalTest, TheListOfJournalsIsCheckedLikeTheJournals)
{
    const QByteArray key(32, 'k');
    CAuditJournal j(path(), key);
    Fill(j, 2);
    const QString list = CAuditJournal::ListPath(dir.path());
    const QByteArray good = Bytes(list);
    ASSERT_FALSE(good.isEmpty());
    EXPECT_TRUE(good.contains("Log.journal"));

    // Deleted, changed, or written again with the plain check by someone without the key.
    QByteArray changed = good;
    changed[changed.indexOf("Log.journal")] = 'X';
    QByteArray plain = good.left(good.size() - 32);
    plain[8] = 0;
    const Sha256 h = Sha256Of(plain);
    plain.append(reinterpret_cast<const char*>(h.data()), 32);
    for (const QByteArray& bytes : {QByteArray(), changed, plain}) {
        if (bytes.isEmpty()) {
            QFile::remove(list);
        } else {
            Put(list, bytes);
        }
        const SJournalReport r = j.Verify();
        EXPECT_EQ(r.status, SJournalReport::Tampered) << r.Describe().toStdString();
    }
    Put(list, good);
    EXPECT_TRUE(j.Verify().ok) << j.Verify().Describe().toStdString();

    // A journal of an older version, made before the list existed, verifies as before and is listed at its next append.
    const QString seed = qEnvironmentVariable("OZ_SOURCE_DIR")
        + QStringLiteral("/acquisition/records/fuzz/seeds/audit_journal/two.journal");
    QTemporaryDir oldStore;
    const QString old = oldStore.path() + QStringLiteral("/two.journal");
    ASSERT_TRUE(QFile::copy(seed, old));
    Put(old + QStringLiteral(".head"), PlainHead(Bytes(old), Bytes(old).mid(32 + 60 + 5 + 40), 2));
    EXPECT_TRUE(CAuditJournal(old).Verify().ok) << CAuditJournal(old).Verify().Describe().toStdString();
    ASSERT_TRUE(CAuditJournal(old).Append("third"));
    EXPECT_TRUE(CAuditJournal(old).Verify().ok);
    EXPECT_TRUE(CAuditJournal::ListedJournals(oldStore.path()).contains(QStringLiteral("two.journal")));

    // A creation cut off between the journal's header and its entry in the list is no finding; the next append enters it.
    QTemporaryDir crashed;
    const QString cut = crashed.path() + QStringLiteral("/Log.journal");
    Put(cut, Bytes(path()).left(CAuditJournal::kHeaderSize));
    CAuditJournal c(cut, key);
    EXPECT_TRUE(c.Verify().ok) << c.Verify().Describe().toStdString();
    ASSERT_TRUE(c.Append("first"));
    EXPECT_TRUE(c.Verify().ok) << c.Verify().Describe().toStdString();
    EXPECT_TRUE(CAuditJournal::ListedJournals(crashed.path()).contains(QStringLiteral("Log.journal")));
}
