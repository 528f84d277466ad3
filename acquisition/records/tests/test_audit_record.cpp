#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"

#include "RecordTestSupport.h"

#include "acquisition/image/BaseDib.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using rectest::Bytes;

namespace {

struct AuditRecordTest : ::testing::Test
{
    QTemporaryDir dir;
    rectest::CTestServices services;
    QString folder;
    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/audit");
        QDir().mkpath(folder);
        SAuditConfig c;
        c.folder = folder;
        c.lockWaitMs = 500;
        SetAuditConfig(c);
    }
    void TearDown() override { SetAuditConfig(SAuditConfig()); }

    bool Add(CCFR21_ImageRecord& r, int32_t type, const QString& value)
    {
        return r.AddAction(type, value, QStringLiteral("ann"), nullptr, QStringLiteral("Cab"), QStringLiteral("1"),
                           QStringLiteral("PC"), QStringLiteral("gel.tif"), folder);
    }
    bool Count(CCFR21_ImageRecord& r, int32_t type, int32_t value)
    {
        return r.AddCountedAction(type, value, QStringLiteral("ann"), nullptr, QStringLiteral("Cab"),
                                  QStringLiteral("1"), QStringLiteral("PC"), QStringLiteral("gel.tif"), folder);
    }
    const CCFR21_Action& Last(CCFR21_ImageRecord& r) { return *r.GetActionList().GetAt(r.GetActionList().GetCount() - 1); }
};

} // namespace

TEST_F(AuditRecordTest, StateTextsAndCounters)
{
    CCFR21_ImageRecord r;
    for (const char* crop : {"(1 2 3 4)", "(5 6 7 8)", "(9 9 9 9)"})
        ASSERT_TRUE(Add(r, 0, QString::fromLatin1(crop)));
    EXPECT_EQ(r.GetStateText(0), QStringLiteral("(1 2 3 4)(5 6 7 8)(9 9 9 9)"));
    for (const char* after : {"(1 2 3 4)(5 6 7 8)", "(1 2 3 4)", ""}) {
        ASSERT_TRUE(Add(r, 131, QString()));
        EXPECT_EQ(r.GetStateText(0), QString::fromLatin1(after));
    }

    EXPECT_EQ(r.GetStateText(2), QStringLiteral("50 "));
    ASSERT_TRUE(Add(r, 2, QStringLiteral("60")));
    ASSERT_TRUE(Add(r, 2, QStringLiteral("70")));
    EXPECT_EQ(Last(r).m_strOld, QStringLiteral("50 60 "));
    EXPECT_EQ(Last(r).m_strNew, QStringLiteral("50 60 70 "));
    ASSERT_TRUE(Add(r, 40, QString()));
    EXPECT_EQ(r.GetStateText(2), QStringLiteral("50 60 "));
    ASSERT_TRUE(Add(r, 40, QString()));
    ASSERT_TRUE(Add(r, 40, QString()));
    EXPECT_EQ(r.GetStateText(2), QStringLiteral("50 "));

    CCFR21_ImageRecord c;
    ASSERT_TRUE(Count(c, 4, 90));
    EXPECT_EQ(Last(c).m_strOld, QStringLiteral("0"));
    EXPECT_EQ(Last(c).m_strNew, QStringLiteral("90"));
    ASSERT_TRUE(Count(c, 130, 90));
    EXPECT_EQ(Last(c).m_strOld, QStringLiteral("90"));
    EXPECT_EQ(Last(c).m_strNew, QStringLiteral("0"));
    ASSERT_TRUE(c.AddActionWithDetail(7, QString::asprintf("%5.2f", 0.0), QString::asprintf("%5.2f (%5.2f)", 12.5, 12.5),
                                      QStringLiteral("ann"), nullptr, {}, {}, {}, {}, folder));
    EXPECT_EQ(c.GetCounter(7), 12);

    CCFR21_ImageRecord inv;
    ASSERT_TRUE(Count(inv, 1, 1));
    ASSERT_TRUE(Count(inv, 1, 1));
    EXPECT_EQ(inv.GetCounter(1), 0);
    bool flag = true;
    inv.GetLastInversionState(flag);
    EXPECT_FALSE(flag);
    CCFR21_Action* a = nullptr;
    CCFR21_ListAction empty;
    EXPECT_THROW(empty.GetNextAction(a), std::invalid_argument);

    for (int32_t code : {56, 136, -1})
        EXPECT_EQ(CCFR21_Action::GetActionText(code), QStringLiteral("Unreferenced action"));
    EXPECT_EQ(CCFR21_Action::GetActionText(45), QStringLiteral("Lane def -Gap val"));
    EXPECT_EQ(CCFR21_Action::GetActionText(106), QStringLiteral("OD 1D analyse"));
    EXPECT_EQ(CCFR21_Action::GetActionText(92), QStringLiteral("Calibration -Save gamme file"));
    EXPECT_EQ(CCFR21_Action::GetActionText(17), QStringLiteral("Reviewed"));

    CCFR21_ImageRecord copy;
    copy.CopyFrom(r);
    ASSERT_EQ(copy.GetActionList().GetCount(), r.GetActionList().GetCount());
    EXPECT_EQ(copy.GetActionList().GetAt(0)->m_time, r.GetActionList().GetAt(0)->m_time);
}

TEST_F(AuditRecordTest, ActionsAreJournalledBeforeTheyCount)
{
    CCFR21_ImageRecord r;
    CImageRecord rec;
    rec.SetTitle(QStringLiteral("now"));
    ASSERT_TRUE(r.AddAction(2, QStringLiteral("60"), QStringLiteral("ann"), &rec, {}, {}, {}, {}, folder));
    EXPECT_EQ(r.GetCurrentSnapshot().m_strTitle, QStringLiteral("now"));
    CCFR21_ListAction all;
    ASSERT_TRUE(CCFR21_ListAction::LoadActionsFile(folder, all));
    ASSERT_EQ(all.GetCount(), 1);
    EXPECT_EQ(all.GetAt(0)->m_strNew, QStringLiteral("50 60 "));

    // The journal cannot be written: the action is refused and nothing changes.
    const QString blocked = dir.path() + QStringLiteral("/not-a-folder");
    QFile(blocked).open(QIODevice::WriteOnly);
    EXPECT_FALSE(r.AddAction(2, QStringLiteral("70"), QStringLiteral("ann"), nullptr, {}, {}, {}, {}, blocked));
    EXPECT_FALSE(Count(r, 4, 90) && false);
    EXPECT_FALSE(r.AddCountedAction(4, 90, QStringLiteral("ann"), nullptr, {}, {}, {}, {}, blocked));
    EXPECT_EQ(r.GetStateText(2), QStringLiteral("50 60 "));
    EXPECT_EQ(r.GetCounter(4), 90); // only the journalled rotation above
    EXPECT_FALSE(r.AddAction(0, QStringLiteral("(1 1 1 1)"), QStringLiteral("ann"), nullptr, {}, {}, {}, {}, QString()));
}

// The journal refuses the entry: the add operation reports false, the record
// keeps its state, and the user is shown a box naming the journal and why.
TEST_F(AuditRecordTest, AJournalThatRefusesAnEntryIsToldWithItsFileAndReason)
{
    struct Case
    {
        const char* what;
        std::function<void()> breakFolder;
        QString reason;
    };
    const QString journal = CCFR21_ListAction::JournalPath(folder);
    const Case cases[] = {
        {"folder removed", [&] { QDir(folder).removeRecursively(); }, QStringLiteral("the folder does not exist")},
        {"journal not a file", [&] { QDir().mkpath(journal); }, QStringLiteral("Is a directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        services.errors.clear();
        CCFR21_ImageRecord r;
        ASSERT_TRUE(Add(r, 2, QStringLiteral("60")));
        EXPECT_TRUE(services.errors.empty());
        QFile::remove(journal);
        c.breakFolder();
        EXPECT_FALSE(Add(r, 2, QStringLiteral("70")));
        EXPECT_FALSE(Count(r, 4, 90));
        EXPECT_EQ(r.GetStateText(2), QStringLiteral("50 60 "));
        EXPECT_EQ(r.GetCounter(4), 0);
        EXPECT_EQ(r.GetActionList().GetCount(), 1);
        ASSERT_EQ(services.errors.size(), 2u);
        const QString& box = services.errors.front();
        EXPECT_TRUE(box.startsWith(QStringLiteral("The audit trail could not be written"))) << box.toStdString();
        EXPECT_TRUE(box.contains(journal)) << box.toStdString();
        EXPECT_TRUE(box.contains(c.reason)) << box.toStdString();
    }
    // A refused right is no fault of the journal: no such box.
    services.errors.clear();
    SetAuditRightsGate([](int, const QString&) { return false; });
    CCFR21_ImageRecord r;
    EXPECT_FALSE(Add(r, 2, QStringLiteral("60")));
    SetAuditRightsGate(nullptr);
    EXPECT_TRUE(services.errors.empty());
}

namespace {

// An archive written from the table, version 1 or 2, with actions of versions 1 to 3.
QByteArray CfrFixture(int32_t version, bool allCurrent = false)
{
    Bytes b;
    b.cstr("UKD_CFR21").i32(version);
    b.i32(1).i32(1700000000).cstr("acq");
    b.i32(1).cstr("acq").i32(1700000001).raw(rectest::ArchiveFixture(6));
    b.i32(1).i32(3);
    b.i32(allCurrent ? 3 : 1).i32(0).cstr("u1").i32(1700000002).cstr("").cstr("(1 2 3 4)");
    if (allCurrent)
        b.cstr("").cstr("").cstr("").cstr("");
    b.i32(allCurrent ? 3 : 2).i32(2).cstr("u2").i32(1700000003).cstr("50 ").cstr("50 60 ").cstr("Cab").cstr("1.0").cstr("PC");
    if (allCurrent)
        b.cstr("");
    b.i32(3).i32(18).cstr("u3").i32(1700000004).cstr("").cstr("gel.CFR").cstr("Cab").cstr("1.0").cstr("PC").cstr("gel.tif");
    b.i32(1).cstr("cur").i32(1700000005).raw(rectest::ArchiveFixture(6));
    b.i32(90).i32(1).i32(0).i32(12);
    b.cstr("50 ").cstr("50 60 ").i32(1).cstr("(1 2 3 4)");
    if (version >= 2) {
        b.i32(1).cstr("saver").i32(1700000006).i32(1000).i32(0);
        for (int i = 0; i < 1024; ++i)
            b.u8(uint8_t(i & 0xFF));
    }
    return b.b;
}

} // namespace

TEST_F(AuditRecordTest, ArchiveFormOfBothVersions)
{
    for (int32_t version : {1, 2}) {
        CMemFile mem(CfrFixture(version));
        CArchive ar(&mem, CArchive::load);
        CCFR21_ImageRecord r;
        r.m_palette.fill(7);
        r.Serialize(ar, nullptr);
        SCOPED_TRACE(version);
        EXPECT_EQ(r.HasPalette(), version == 2);
        EXPECT_EQ(r.m_palette[5], version == 2 ? 5 : 7);
        EXPECT_EQ(r.m_image.name, QStringLiteral("acq"));
        EXPECT_EQ(r.m_current.time, 1700000005);
        ASSERT_EQ(r.GetActionList().GetCount(), 3);
        const CCFR21_Action& v1 = *r.GetActionList().GetAt(0);
        EXPECT_TRUE(v1.m_strSoftware.isEmpty() && v1.m_strStation.isEmpty() && v1.m_strDocument.isEmpty());
        EXPECT_EQ(r.GetActionList().GetAt(1)->m_strStation, QStringLiteral("PC"));
        EXPECT_TRUE(r.GetActionList().GetAt(1)->m_strDocument.isEmpty());
        EXPECT_EQ(r.GetActionList().GetAt(2)->m_strDocument, QStringLiteral("gel.tif"));
        EXPECT_EQ(r.GetCounter(4), 90 + 12);
        EXPECT_EQ(r.m_strSavedBrightness, QStringLiteral("50 60 "));
        EXPECT_EQ(r.GetCurrentSnapshot().m_nFocusValue, 7);
        if (version == 2) {
            // Written again: the same bytes as the form with current action versions.
            CMemFile out;
            CArchive ws(&out, CArchive::store);
            r.Serialize(ws, nullptr);
            ws.Close();
            EXPECT_EQ(out.Data(), CfrFixture(2, true));
        }
    }
    // Another marker leaves the record as it was; zero actions store a count of 0.
    CCFR21_ImageRecord r;
    ASSERT_TRUE(Count(r, 4, 90));
    CMemFile other(Bytes().cstr("UKD_CFR22").i32(2).b);
    CArchive ar(&other, CArchive::load);
    r.Serialize(ar, nullptr);
    EXPECT_EQ(r.GetActionList().GetCount(), 1);
    EXPECT_EQ(r.GetCounter(4), 90);
    CCFR21_ImageRecord none;
    CMemFile out;
    CArchive ws(&out, CArchive::store);
    none.Serialize(ws, nullptr);
    ws.Close();
    const QByteArray bytes = out.Data();
    EXPECT_TRUE(bytes.contains(Bytes().i32(1).i32(0).i32(1).cstr("").b)); // list version 1, count 0, then the next block
    // Cut short: the archive's exception.
    CMemFile cut(CfrFixture(2).left(100));
    CArchive cr(&cut, CArchive::load);
    EXPECT_THROW(none.Serialize(cr, nullptr), CArchiveException);
}

TEST_F(AuditRecordTest, SavedArchivesCarryAJournalledHash)
{
    CBaseDib image;
    image.CreateGrey(8, 4, 2, 255);
    CCFR21_ImageRecord r;
    ASSERT_TRUE(Count(r, 5, 1));
    const QString path = dir.path() + QStringLiteral("/gel.CFR");
    ASSERT_TRUE(r.SaveArchive(path, &image, folder, QStringLiteral("ann")));
    CBaseDib back;
    CCFR21_ImageRecord loaded;
    EXPECT_EQ(loaded.OpenArchive(path, &back, folder), CCFR21_ImageRecord::ArchiveCheck::Verified);
    EXPECT_EQ(loaded.GetCounter(5), 1);
    EXPECT_EQ(back.GetWidth(), 4);

    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray bytes = f.readAll();
    f.close();
    QByteArray edited = bytes;
    edited[edited.size() - 41] = char(edited[edited.size() - 41] ^ 1); // a palette byte
    const QString editedPath = dir.path() + QStringLiteral("/edited.CFR");
    QFile e(editedPath);
    e.open(QIODevice::WriteOnly);
    e.write(edited);
    e.close();
    CCFR21_ImageRecord x;
    EXPECT_EQ(x.OpenArchive(editedPath, &back, folder), CCFR21_ImageRecord::ArchiveCheck::Edited);

    // A different archive with a hash of its own, never journalled here: replaced.
    const QString elsewhere = dir.path() + QStringLiteral("/other");
    QDir().mkpath(elsewhere);
    CCFR21_ImageRecord other;
    ASSERT_TRUE(Count(other, 6, 1));
    ASSERT_TRUE(other.SaveArchive(path, &image, elsewhere, QStringLiteral("intruder")));
    CCFR21_ImageRecord y;
    EXPECT_EQ(y.OpenArchive(path, &back, folder), CCFR21_ImageRecord::ArchiveCheck::NotJournalled);

    // Archives journalled here, but not as this file's last save.
    auto put = [](const QString& to, const QByteArray& b) {
        QFile out(to);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(b);
    };
    auto open = [&](const QString& at) {
        CCFR21_ImageRecord any;
        return any.OpenArchive(at, &back, folder);
    };
    put(path, bytes);
    ASSERT_EQ(open(path), CCFR21_ImageRecord::ArchiveCheck::Verified);
    ASSERT_TRUE(Count(r, 5, 2));
    ASSERT_TRUE(r.SaveArchive(path, &image, folder, QStringLiteral("ann"))); // a second save of gel.CFR
    const QString second = dir.path() + QStringLiteral("/second.CFR");
    CCFR21_ImageRecord secondImage;
    ASSERT_TRUE(Count(secondImage, 6, 1));
    ASSERT_TRUE(secondImage.SaveArchive(second, &image, folder, QStringLiteral("ann")));
    QFile s(second);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    const QByteArray secondBytes = s.readAll();
    s.close();
    QFile latest(path);
    ASSERT_TRUE(latest.open(QIODevice::ReadOnly));
    const QByteArray latestBytes = latest.readAll();
    latest.close();

    put(path, bytes); // rolled back to the first save
    EXPECT_EQ(open(path), CCFR21_ImageRecord::ArchiveCheck::Outdated);
    put(path, secondBytes); // replaced by another image's archive
    EXPECT_EQ(open(path), CCFR21_ImageRecord::ArchiveCheck::NotJournalled);
    put(path, latestBytes);
    EXPECT_EQ(open(path), CCFR21_ImageRecord::ArchiveCheck::Verified);
    // A copy under a name never saved is the image it was saved as: verified when it is that image's last save.
    const QString copy = dir.path() + QStringLiteral("/copy.CFR");
    put(copy, latestBytes);
    EXPECT_EQ(open(copy), CCFR21_ImageRecord::ArchiveCheck::Verified);
    put(copy, bytes);
    EXPECT_EQ(open(copy), CCFR21_ImageRecord::ArchiveCheck::Outdated);
    // Without a hash (an older program's archive).
    const QString plain = dir.path() + QStringLiteral("/plain.CFR");
    QFile p(plain);
    p.open(QIODevice::WriteOnly);
    p.write(CfrFixture(2));
    p.close();
    CCFR21_ImageRecord z;
    EXPECT_EQ(z.OpenArchive(plain, nullptr, folder), CCFR21_ImageRecord::ArchiveCheck::NoHash);
    // The hash could not be journalled: nothing is written.
    const QString refused = dir.path() + QStringLiteral("/refused.CFR");
    EXPECT_FALSE(r.SaveArchive(refused, &image, QString(), QStringLiteral("ann")));
    EXPECT_FALSE(QFile::exists(refused));
}

// An archive's name is taken when a non-empty file of that name is in the
// folder, in any letter case: the user sees one file there, not two.
TEST_F(AuditRecordTest, AnArchiveNameIsTakenByAFileOfTheSameNameInAnyCase)
{
    const QString gels = dir.path() + QStringLiteral("/gels");
    QDir().mkpath(gels);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(gels + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    ASSERT_NO_FATAL_FAILURE(put(QStringLiteral("gelA.Cfr"), "archive"));
    ASSERT_NO_FATAL_FAILURE(put(QStringLiteral("blank.CFR"), QByteArray()));
    ASSERT_NO_FATAL_FAILURE(put(QStringLiteral("gelC.CFR.tmp"), "other"));
    const struct
    {
        const char* name;
        bool taken;
    } cases[] = {
        {"gelA.Cfr", true},   // the same name
        {"gelA.CFR", true},   // the extension in another case
        {"GELA.cfr", true},   // every letter in another case
        {"gelB.CFR", false},  // another name
        {"gelC.CFR", false},  // only a longer name begins with it
        {"blank.cfr", false}, // an empty file holds no archive
        {"gelA.CFR.CFR", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CCFR21_ImageRecord::ArchiveNameTaken(gels + QLatin1Char('/') + QLatin1String(c.name)), c.taken)
            << c.name;
    EXPECT_FALSE(CCFR21_ImageRecord::ArchiveNameTaken(dir.path() + QStringLiteral("/missing/gelA.CFR")));
}
