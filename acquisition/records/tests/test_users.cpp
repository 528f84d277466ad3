#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"

#include "ChildProcess.h"
#include "RecordTestSupport.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/settings/Folders.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sodium.h>

#include <unistd.h>

using rectest::Bytes;

namespace {

// The reversible forms of older records, as the files hold them.
constexpr int32_t kOlder = 65, kV7 = 123, kHistV7 = 47;

Bytes& Coded(Bytes& b, const char* text, int32_t offset)
{
    b.i32(int32_t(std::strlen(text)));
    for (const char* p = text; *p; ++p)
        b.i32(int32_t(uint8_t(*p)) + offset);
    return b;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void WriteAll(const QString& path, const QByteArray& b)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(b);
}

struct AuditFolder : ::testing::Test
{
    QTemporaryDir dir;
    rectest::CTestServices services;
    QString folder;

    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/audit");
        QDir().mkpath(folder);
        SAuditConfig c;
        c.active = true;
        c.folder = folder;
        c.lockWaitMs = 600;
        c.lockStaleSeconds = 120;
        SetAuditConfig(c);
        SetAuditIdentity(QStringLiteral("Cabinet"), QStringLiteral("1.0"));
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    void TearDown() override { SetAuditConfig(SAuditConfig()); }

    // A users file of version 8 with the given users (password = name + "pw").
    void MakeUsers(std::initializer_list<std::pair<const char*, int32_t>> users, int32_t depth = 3)
    {
        CCFR21_LoginUserList list;
        list.m_nHistoryDepth = depth;
        for (auto [name, role] : users) {
            auto u = std::make_unique<CCFR21_LoginUser>();
            u->m_strName = QString::fromLatin1(name);
            u->m_nRole = role;
            u->m_history.assign(size_t(depth), QByteArray());
            u->SetPassword(u->m_strName + QStringLiteral("pw"));
            u->m_nRenewalPeriod = 0;
            ASSERT_TRUE(list.AddUser(std::move(u)));
        }
        ASSERT_TRUE(list.Save(folder, true));
    }

    std::vector<CCFR21_ActivityLog> Activity()
    {
        CCFR21_ActivityLogList log;
        log.Load(folder);
        return log.Entries();
    }
    bool HasActivity(int32_t code, const QString& user = QString())
    {
        for (const auto& e : Activity())
            if (e.m_nCode == code && (user.isEmpty() || e.m_strUser == user))
                return true;
        return false;
    }
};

} // namespace

TEST_F(AuditFolder, OlderUsersFilesAreReadConvertedAndRewritten)
{
    // List version 1 with a version-1 record, then list version 3 with records of versions 6 and 7.
    Bytes v1;
    v1.i32(1).i32(1).i32(1).cstr("Boss");
    Coded(v1, "old", kOlder).u8(1).i32(1000).i32(0).u8(0).i32(15);
    WriteAll(CCFR21_LoginUserList::FilePath(folder), v1.b);
    {
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(folder, false));
        CCFR21_LoginUser* u = list.GetAt(0);
        ASSERT_TRUE(u);
        EXPECT_EQ(u->m_history.size(), 3u);
        EXPECT_TRUE(u->m_history[0].isEmpty());
        EXPECT_EQ(u->m_nRemainingAttempts, 3);
        EXPECT_EQ(u->m_nMinimumLength, 4);
        EXPECT_EQ(u->m_nRole, 4);
        EXPECT_EQ(u->m_bNoExpiry, 1);
        EXPECT_TRUE(u->VerifyPassword(QStringLiteral("old")));
        EXPECT_EQ(list.m_nAttempts, 3);
        EXPECT_EQ(list.m_nRenewalPeriod, 90);
    }
    Bytes v3;
    v3.i32(3).i32(2);
    v3.i32(6).cstr("Admin");
    Coded(v3, "adm", kOlder).u8(1).i32(2000).i32(90).u8(0).i32(20);
    v3.u8(2).u8(0).cstr("h1").cstr("h2").i32(2).i32(0).u8(0).u8(0).i32(6).cstr("A").cstr("B");
    v3.i32(7).cstr("Tech");
    Coded(v3, "secret", kV7).u8(1).i32(3000).i32(90).u8(0).i32(20).i32(1);
    Coded(v3, "before", kHistV7).i32(2).i32(2).u8(1).u8(0).i32(5).cstr("T").cstr("E");
    v3.i32(4).i32(5).i32(6).i32(10).i32(30);
    WriteAll(CCFR21_LoginUserList::FilePath(folder), v3.b);
    {
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(folder, false));
        ASSERT_EQ(list.GetCount(), 2);
        EXPECT_TRUE(list.GetAt(0)->IsInHistory(QStringLiteral("h2")));
        EXPECT_EQ(list.GetAt(0)->m_strNameB, QStringLiteral("B"));
        EXPECT_TRUE(list.GetAt(1)->VerifyPassword(QStringLiteral("secret")));
        EXPECT_TRUE(list.GetAt(1)->IsInHistory(QStringLiteral("before")));
        EXPECT_EQ(list.GetAt(1)->m_nRole, 2);
        EXPECT_EQ(list.m_nHistoryDepth, 4);
        EXPECT_EQ(list.m_nRenewalPeriod, 30);
    }
    // Rewritten at once as version 8, with only hashes, and the conversion recorded.
    const QByteArray now = ReadAll(CCFR21_LoginUserList::FilePath(folder));
    EXPECT_EQ(now.mid(8, 4), Bytes().i32(8).b);
    EXPECT_FALSE(now.contains("secret"));
    EXPECT_TRUE(now.contains("$argon2id$"));
    EXPECT_TRUE(HasActivity(kActUsersFileConverted));
    CCFR21_LoginUserList again;
    ASSERT_TRUE(again.Load(folder, false));
    EXPECT_TRUE(again.GetAt(1)->VerifyPassword(QStringLiteral("secret")));
}

TEST_F(AuditFolder, SavingListsAndPasswords)
{
    MakeUsers({{"Admin", 0}, {"Tech", 3}});
    CCFR21_LoginUserList a, b;
    ASSERT_TRUE(a.Load(folder, false));
    ASSERT_TRUE(b.Load(folder, false));
    EXPECT_EQ(a.FindUser(QStringLiteral("TECH")), a.GetAt(1)); // ids without regard to case
    int32_t role = -1;
    ASSERT_TRUE(a.GetUserInfo(QStringLiteral("admin"), nullptr, nullptr, nullptr, nullptr, nullptr, &role));
    EXPECT_EQ(role, 4); // the first user is the administrator, whatever it held
    auto dup = std::make_unique<CCFR21_LoginUser>();
    dup->m_strName = QStringLiteral("tech");
    EXPECT_FALSE(a.AddUser(std::move(dup)));

    QThread::msleep(20);
    ASSERT_TRUE(a.Save(folder, true));
    EXPECT_FALSE(QFile::exists(CCFR21_LoginUserList::LockPath(folder))); // the lock is free again
    EXPECT_FALSE(b.Save(folder, true));
    EXPECT_TRUE(b.ChangedElsewhere());
    ASSERT_TRUE(b.Load(folder, false));
    EXPECT_TRUE(b.Save(folder, true));

    // A file with two users of one id is refused.
    Bytes twice;
    twice.i32(3).i32(2);
    for (const char* name : {"Anna", "ANNA"})
        twice.i32(8).cstr(name).cstr("").u8(1).i32(0).i32(0).u8(0).i32(30).i32(0).i32(3).i32(0).u8(0).u8(1).i32(4).cstr("").cstr("");
    twice.i32(3).i32(3).i32(4).i32(30).i32(90);
    WriteAll(CCFR21_LoginUserList::FilePath(folder), twice.b);
    CCFR21_LoginUserList dupList;
    EXPECT_FALSE(dupList.Load(folder, false));

    CCFR21_LoginUser u;
    u.m_history.assign(1, QByteArray());
    ASSERT_TRUE(u.SetPassword(QStringLiteral("first")));
    EXPECT_FALSE(u.SetPassword(QStringLiteral("first"))); // the current one is the newest of the history
    EXPECT_TRUE(u.VerifyPassword(QStringLiteral("first")));
    EXPECT_FALSE(u.VerifyPassword(QStringLiteral("First")));
    CCFR21_LoginUser noHistory;
    noHistory.m_history.clear();
    ASSERT_TRUE(noHistory.SetPassword(QStringLiteral("x")));
    EXPECT_TRUE(noHistory.SetPassword(QStringLiteral("x")));

    const int64_t now = QDateTime::currentSecsSinceEpoch();
    struct Case
    {
        int32_t period;
        int64_t time;
        bool current;
    } cases[] = {{0, now - 5000 * 86400LL, true}, {90, now - 90 * 86400LL, false}, {90, now - 89 * 86400LL, true},
                 {90, now + 86400, false}, {0, now + 86400, false}};
    for (const Case& c : cases) {
        u.m_nRenewalPeriod = c.period;
        u.m_passwordTime = c.time;
        u.m_bRenewalRequested = 0;
        if (c.period == 0 && c.time > now)
            continue; // a period of 0 never expires
        EXPECT_EQ(u.IsPasswordCurrent(), c.current) << c.period << " " << (c.time - now);
    }
}

TEST_F(AuditFolder, LoginCountsAttemptsDeactivatesAndRecords)
{
    MakeUsers({{"Admin", 4}, {"Tech", 0}});
    CCFR21_LoginState state;
    QString attempts;
    bool deactivated = false;
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(state.Login(folder, QStringLiteral("tech"), QStringLiteral("wrong"), {}, {}, &attempts, &deactivated),
                  kLoginWrongPassword);
        EXPECT_EQ(attempts, QStringLiteral(" %1/3 ").arg(i));
        EXPECT_EQ(deactivated, i == 3);
    }
    CCFR21_LoginUserList list;
    ASSERT_TRUE(list.Load(folder, false));
    EXPECT_EQ(list.GetAt(1)->m_bActive, 0);
    EXPECT_EQ(list.GetAt(1)->m_nRemainingAttempts, 3);
    EXPECT_EQ(state.Login(folder, QStringLiteral("Tech"), QStringLiteral("Techpw"), {}, {}), kLoginInactive);
    EXPECT_FALSE(state.HasUser());
    EXPECT_TRUE(HasActivity(kActAccountDeactivated));
    ASSERT_EQ(PendingAuditAlerts(folder).size(), 1);

    // Another check (a signature) counts toward the lockout too, and a good login resets the count.
    EXPECT_EQ(state.Login(folder, QStringLiteral("ADMIN"), QStringLiteral("x"), {}, {}, &attempts), kLoginWrongPassword);
    EXPECT_EQ(CheckUserPassword(folder, QStringLiteral("Admin"), QStringLiteral("y"), PasswordPurpose::Signing).attemptsText,
              QStringLiteral(" 2/3 "));
    EXPECT_EQ(state.Login(folder, QStringLiteral("ADMIN"), QStringLiteral("Adminpw"), {}, {}), kLoginAccepted);
    EXPECT_EQ(state.GetUserName(), QStringLiteral("Admin"));
    ASSERT_TRUE(list.Load(folder, false));
    EXPECT_EQ(list.GetAt(0)->m_nRemainingAttempts, 3);

    EXPECT_EQ(state.Login(folder, QStringLiteral("Nobody"), QStringLiteral("x"), {}, {}), kLoginUnknownUser);
    EXPECT_TRUE(HasActivity(kActUnknownUser, QStringLiteral("Nobody")));
    EXPECT_EQ(state.Login(dir.path() + QStringLiteral("/none"), QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}),
              kLoginUnreadable);

    // No password or hash ever reaches the log.
    const QByteArray log = ReadAll(CCFR21_ActivityLogList::JournalPath(folder));
    for (const char* secret : {"wrong", "Adminpw", "Techpw", "$argon2"})
        EXPECT_FALSE(log.contains(secret)) << secret;
    EXPECT_TRUE(CAuditJournal(CCFR21_ActivityLogList::JournalPath(folder)).Verify().ok);
}

TEST_F(AuditFolder, RaisedParametersRehashAtTheNextGoodLogin)
{
    MakeUsers({{"Admin", 4}});
    passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN + 1, crypto_pwhash_MEMLIMIT_MIN * 2);
    CCFR21_LoginUserList before;
    ASSERT_TRUE(before.Load(folder, false));
    EXPECT_TRUE(passwords::NeedsRehash(before.GetAt(0)->m_password));
    CCFR21_LoginState state;
    ASSERT_EQ(state.Login(folder, QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}), kLoginAccepted);
    CCFR21_LoginUserList after;
    ASSERT_TRUE(after.Load(folder, false));
    EXPECT_FALSE(passwords::NeedsRehash(after.GetAt(0)->m_password));
    EXPECT_TRUE(after.GetAt(0)->VerifyPassword(QStringLiteral("Adminpw")));
    EXPECT_TRUE(HasActivity(kActPasswordRehashed));
}

TEST(UsersChild, DISABLED_HoldTheLockAndHang)
{
    const QString folder = rectest::ChildRole();
    if (folder.isEmpty())
        GTEST_SKIP();
    SAuditConfig c;
    c.folder = folder;
    SetAuditConfig(c);
    ASSERT_FALSE(AcquireUsersLock(folder));
    printf("locked\n");
    fflush(stdout);
    QThread::sleep(60);
}

TEST_F(AuditFolder, AProcessKilledHoldingTheUsersLockDoesNotBlockTheNextLogin)
{
    MakeUsers({{"Admin", 4}});
    auto child = rectest::StartChild(QStringLiteral("UsersChild.DISABLED_HoldTheLockAndHang"), folder);
    child->setProcessChannelMode(QProcess::SeparateChannels);
    for (int i = 0; i < 200 && !QFile::exists(CCFR21_LoginUserList::LockPath(folder)); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(CCFR21_LoginUserList::LockPath(folder)));
    {
        // While its owner lives the lock holds: the users file cannot be read.
        CCFR21_LoginState state;
        EXPECT_EQ(state.Login(folder, QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}), kLoginUnreadable);
        EXPECT_TRUE(HasActivity(kActUsersFileUnreadable));
    }
    child->kill();
    child->waitForFinished();
    CCFR21_LoginState state;
    EXPECT_EQ(state.Login(folder, QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}), kLoginAccepted);
    EXPECT_TRUE(HasActivity(kActStaleLockBroken));
}

TEST_F(AuditFolder, ALockLeftWithoutItsOwnerDoesNotBlockTheNextLogin)
{
    MakeUsers({{"Admin", 4}});
    // A lock file as a process killed between creating it and writing its owner would leave it.
    const QString lockPath = CCFR21_LoginUserList::LockPath(folder);
    {
        QFile f(lockPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-5), QFileDevice::FileModificationTime));
    }
    CCFR21_LoginState state;
    EXPECT_EQ(state.Login(folder, QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}), kLoginAccepted);
    EXPECT_TRUE(HasActivity(kActStaleLockBroken));

    // A lock appears with its owner already in it, and nothing else is left beside it.
    CFolderLock lock;
    ASSERT_TRUE(lock.Acquire(lockPath, AuditLockOptions()));
    SLockOwner owner;
    ASSERT_TRUE(CFolderLock::ReadOwner(lockPath, owner));
    EXPECT_EQ(owner.process, int64_t(::getpid()));
    lock.Release();
    EXPECT_EQ(QDir(folder).entryList({QStringLiteral("_UserDefinition*")}, QDir::Files | QDir::Hidden), QStringList());
}

namespace {
struct ScriptedPrompts : CAuditPrompts
{
    std::vector<std::pair<QString, QString>> answers;
    std::vector<uint32_t> told;
    QStringList alerts;
    int asked = 0;
    bool AskCredentials(QString& name, QString& password) override
    {
        if (size_t(asked) >= answers.size())
            return false;
        name = answers[size_t(asked)].first;
        password = answers[size_t(asked)].second;
        ++asked;
        return true;
    }
    void Tell(uint32_t n, const QString&) override { told.push_back(n); }
    void ShowAlerts(const QStringList& a) override { alerts = a; }
};
} // namespace

TEST_F(AuditFolder, SessionRightsAndInactivity)
{
    MakeUsers({{"Admin", 4}, {"Viewer", 3}, {"Approver", 1}});
    ScriptedPrompts prompts;
    CAuditSession session(prompts);
    // Nobody logged in: every right is refused, and the refusal recorded.
    EXPECT_FALSE(session.CheckUserRight(0, false, QStringLiteral("crop")));
    EXPECT_TRUE(HasActivity(kActRightRefused));

    prompts.answers = {{QStringLiteral("viewer"), QStringLiteral("bad")}, {QStringLiteral("Ghost"), QString()},
                       {QStringLiteral("viewer"), QStringLiteral("Viewerpw")}};
    EXPECT_TRUE(session.CheckUserRight(3, true));
    EXPECT_EQ(prompts.told, (std::vector<uint32_t>{384, 382}));
    EXPECT_FALSE(session.CheckUserRight(0, true));
    EXPECT_FALSE(session.CheckUserRight(1, true));
    EXPECT_FALSE(session.CheckUserRight(4, true));

    // Inactivity: 30 minute ticks without input lock the session; input restarts the count.
    EXPECT_TRUE(session.IsTimerRunning());
    for (int i = 0; i < 29; ++i)
        session.OnInactivityTick(false);
    session.NoteUserInput();
    for (int i = 0; i < 29; ++i)
        session.OnInactivityTick(false);
    EXPECT_TRUE(session.State().HasUser());
    session.OnInactivityTick(true); // a dialog is open: seconds ticks until it closes
    EXPECT_TRUE(session.State().HasUser());
    EXPECT_EQ(session.TimerPeriodMs(), 1000);
    prompts.answers.push_back({QStringLiteral("Admin"), QStringLiteral("Adminpw")});
    RaiseAuditAlert(folder, QStringLiteral("test alert"));
    session.OnInactivityTick(false);
    EXPECT_TRUE(HasActivity(kActSessionLocked));
    EXPECT_EQ(session.State().GetUserName(), QStringLiteral("Admin")); // the login loop ran
    ASSERT_EQ(prompts.alerts.size(), 1);
    EXPECT_TRUE(prompts.alerts[0].contains(QStringLiteral("test alert")));
    EXPECT_TRUE(PendingAuditAlerts(folder).isEmpty());
    EXPECT_TRUE(session.CheckUserRight(1, false) && session.CheckUserRight(2, false) && session.CheckUserRight(4, false));

    // A signature counts toward the lockout.
    EXPECT_FALSE(session.ConfirmPassword(QStringLiteral("nope"), PasswordPurpose::Signing));
    EXPECT_TRUE(session.ConfirmPassword(QStringLiteral("Adminpw"), PasswordPurpose::AdministratorPrompt));
    session.Close();
    EXPECT_FALSE(session.State().HasUser());
}

TEST_F(AuditFolder, StartUpRecordsTheConfigurationAndAlertsOnChange)
{
    ScriptedPrompts prompts;
    CAuditSession session(prompts);
    SetFoldersRoot(dir.path());
    ASSERT_TRUE(session.StartUp());
    EXPECT_TRUE(HasActivity(kActStartUp));
    EXPECT_TRUE(PendingAuditAlerts(folder).isEmpty());
    SAuditConfig c = AuditConfig();
    c.active = false;
    SetAuditConfig(c);
    ASSERT_TRUE(session.StartUp());
    EXPECT_TRUE(HasActivity(kActConfigurationChanged));
    EXPECT_EQ(PendingAuditAlerts(folder).size(), 1);
    SetFoldersRoot(QString());

    // The machine-wide file.
    SetFoldersRoot(dir.path());
    QDir().mkpath(dir.path() + QStringLiteral("/SystemConfig"));
    WriteAll(dir.path() + QStringLiteral("/key"), QByteArray(32, 'k'));
    WriteAll(SAuditConfig::ConfigPath(), QByteArray("[Audit]\nActive=1\nFolder=") + folder.toUtf8()
                                             + "\nSiteKeyFile=" + dir.path().toUtf8() + "/key\nLockStaleSeconds=60\n");
    const SAuditConfig loaded = SAuditConfig::Load();
    EXPECT_TRUE(loaded.active);
    EXPECT_EQ(loaded.folder, folder);
    EXPECT_EQ(loaded.siteKey, QByteArray(32, 'k'));
    EXPECT_EQ(loaded.lockStaleSeconds, 60);
    SetFoldersRoot(QString());
}

TEST_F(AuditFolder, AJournalTheConfigurationRequiresIsReportedWhenDeleted)
{
    const QString activity = CCFR21_ActivityLogList::JournalPath(folder);
    const QString actions = CCFR21_ListAction::JournalPath(folder);
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Anna"), kActLogin));
    CCFR21_ImageRecord record;
    ASSERT_TRUE(record.AddAction(0, QStringLiteral("(1 1 2 2)"), QStringLiteral("Anna"), nullptr, {}, {}, {}, {}, folder));
    // From now on the machine's configuration says both journals exist.
    SAuditConfig c = AuditConfig();
    c.journals = QStringList{QStringLiteral("LogActivity.journal"), QStringLiteral("LogActions.journal")};
    SetAuditConfig(c);
    EXPECT_TRUE(IsJournalRequired(actions));
    EXPECT_FALSE(IsJournalRequired(dir.path() + QStringLiteral("/LogActions.journal"))); // another folder's

    auto verify = [](const QString& path) {
        CAuditJournal j(path);
        j.SetRequired(IsJournalRequired(path));
        return j.Verify();
    };
    EXPECT_TRUE(verify(actions).ok);
    ASSERT_TRUE(QFile::remove(actions) && QFile::remove(actions + QStringLiteral(".head")));
    EXPECT_EQ(verify(actions).status, SJournalReport::Tampered);

    // The program starts it again, but says so: in the journal, for good, and to the next administrator.
    SetFoldersRoot(dir.path());
    EXPECT_TRUE(RecordAuditStartUp());
    SetFoldersRoot(QString());
    ASSERT_TRUE(QFile::exists(actions));
    const SJournalReport r = verify(actions);
    EXPECT_EQ(r.status, SJournalReport::Tampered) << r.Describe().toStdString();
    ASSERT_EQ(PendingAuditAlerts(folder).size(), 1);
    EXPECT_TRUE(PendingAuditAlerts(folder)[0].contains(QStringLiteral("LogActions.journal: the journal was missing")));
    ASSERT_TRUE(record.AddAction(0, QStringLiteral("(1 1 3 3)"), QStringLiteral("Anna"), nullptr, {}, {}, {}, {}, folder));
    EXPECT_EQ(verify(actions).status, SJournalReport::Tampered);

    ASSERT_TRUE(QFile::remove(activity) && QFile::remove(activity + QStringLiteral(".head")));
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Anna"), kActLogout));
    EXPECT_EQ(verify(activity).status, SJournalReport::Tampered);
    EXPECT_EQ(PendingAuditAlerts(folder).size(), 2);
}

TEST_F(AuditFolder, ActivityLogOlderFileAndJournal)
{
    // An older file: list version 1, an entry of version 1 (no station) and one of version 2.
    Bytes old;
    old.i32(1).i32(2);
    old.i32(1).cstr("Anna").i32(1000).i32(0).cstr("Soft").cstr("1.0");
    old.i32(2).cstr("Ben").i32(2000).i32(1).cstr("Soft").cstr("1.0").cstr("PC1");
    WriteAll(CCFR21_ActivityLogList::LegacyPath(folder), old.b);
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Cleo"), kActLogin));
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Cleo"), kActLogout));
    const auto entries = Activity();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_TRUE(entries[0].m_strStation.isEmpty());
    EXPECT_EQ(entries[0].m_time, 1000);
    EXPECT_EQ(entries[1].m_strStation, QStringLiteral("PC1"));
    EXPECT_EQ(entries[2].m_strUser, QStringLiteral("Cleo"));
    EXPECT_EQ(entries[3].m_nCode, kActLogout); // same second, kept in order
    EXPECT_EQ(entries[3].m_strSoftware, QStringLiteral("Cabinet"));
    EXPECT_EQ(ReadAll(CCFR21_ActivityLogList::LegacyPath(folder)), old.b); // never rewritten
    EXPECT_FALSE(CCFR21_ActivityLogList::Record(QString(), QStringLiteral("x"), kActLogin));
}

TEST_F(AuditFolder, NamesRenewalChecksAndTheLockoutMessage)
{
    MakeUsers({{"Admin", 4}, {"Tech", 0}});
    {
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(folder, true));
        list.FindUser(QStringLiteral("tech"))->m_strNameA = QStringLiteral("Smith");
        list.FindUser(QStringLiteral("tech"))->m_strNameB = QStringLiteral("Jo");
        ASSERT_TRUE(list.Save(folder, true));
    }
    CCFR21_LoginState state;
    ASSERT_EQ(state.Login(folder, QStringLiteral("TECH"), QStringLiteral("Techpw"), {}, {}), kLoginAccepted);
    QString b, a;
    ASSERT_TRUE(state.GetUserFullName(b, a));
    EXPECT_EQ(QStringLiteral("%1 %2").arg(b, a), QStringLiteral("Jo Smith"));

    // The old password of a renewal: code 7 when it verifies, 2 when not; both count.
    EXPECT_EQ(CheckUserPassword(folder, QStringLiteral("Tech"), QStringLiteral("Techpw"), PasswordPurpose::Renewal).result,
              kLoginAccepted);
    EXPECT_TRUE(HasActivity(kActOldPasswordConfirmed, QStringLiteral("Tech")));
    EXPECT_EQ(CheckUserPassword(folder, QStringLiteral("Tech"), QStringLiteral("x"), PasswordPurpose::Renewal).attemptsText,
              QStringLiteral(" 1/3 "));

    // The login loop tells the attempts and, at the last one, the deactivation.
    ScriptedPrompts prompts;
    prompts.answers = {{QStringLiteral("Tech"), QStringLiteral("a")}, {QStringLiteral("Tech"), QStringLiteral("b")}};
    CAuditSession session(prompts);
    EXPECT_FALSE(session.RunLoginLoop());
    EXPECT_EQ(prompts.told, (std::vector<uint32_t>{384, 384, 379}));
}

TEST_F(AuditFolder, AChangeByAnotherProgramBetweenReadAndWriteIsKept)
{
    MakeUsers({{"Admin", 4}, {"Tech", 0}});
    CCFR21_LoginState state;
    ASSERT_EQ(state.Login(folder, QStringLiteral("Tech"), QStringLiteral("no"), {}, {}), kLoginWrongPassword); // 2 left
    // Another program, not using the lock, resets Tech's attempts and renames Tech meanwhile.
    SetBeforeUsersSaveHookForTest([&] {
        const QString path = CCFR21_LoginUserList::FilePath(folder);
        CCFR21_LoginUserList other;
        {
            CFile in(path, CFile::modeRead);
            CArchive ar(&in, CArchive::load);
            other.Serialize(ar);
        }
        other.FindUser(QStringLiteral("Tech"))->m_nRemainingAttempts = 3;
        other.FindUser(QStringLiteral("Tech"))->m_strNameA = QStringLiteral("Renamed");
        CMemFile mem;
        CArchive out(&mem, CArchive::store);
        other.Serialize(out);
        out.Close();
        QThread::msleep(5);
        WriteAll(path, mem.Data());
    });
    QString attempts;
    EXPECT_EQ(state.Login(folder, QStringLiteral("Tech"), QStringLiteral("no"), {}, {}, &attempts), kLoginWrongPassword);
    SetBeforeUsersSaveHookForTest(nullptr);
    EXPECT_EQ(attempts, QStringLiteral(" 2/3 "));
    CCFR21_LoginUserList list;
    ASSERT_TRUE(list.Load(folder, false));
    EXPECT_EQ(list.FindUser(QStringLiteral("Tech"))->m_nRemainingAttempts, 2); // counted once, on the fresh file
    EXPECT_EQ(list.FindUser(QStringLiteral("Tech"))->m_strNameA, QStringLiteral("Renamed"));
}

TEST_F(AuditFolder, UsersFileOfTheCurrentVersionByteForByte)
{
    const QByteArray hash = passwords::Hash(QStringLiteral("pw"));
    auto cstr = [](Bytes& b, const QByteArray& s) {
        b.u8(uint8_t(s.size())).raw(s);
    };
    Bytes b;
    b.i32(3).i32(1);
    b.i32(8).cstr("Admin");
    cstr(b, hash);
    b.u8(1).i32(1700000000).i32(90).u8(0).i32(20).i32(2);
    cstr(b, hash);
    b.cstr("");
    b.i32(3).i32(4).u8(0).u8(0).i32(6).cstr("Ann").cstr("Lee");
    b.i32(2).i32(3).i32(6).i32(20).i32(90);
    WriteAll(CCFR21_LoginUserList::FilePath(folder), b.b);
    CCFR21_LoginUserList list;
    ASSERT_TRUE(list.Load(folder, false));
    CCFR21_LoginUser* u = list.GetAt(0);
    ASSERT_TRUE(u);
    EXPECT_TRUE(u->VerifyPassword(QStringLiteral("pw")));
    EXPECT_EQ(u->m_passwordTime, 1700000000);
    EXPECT_EQ(u->m_history.size(), 2u);
    EXPECT_EQ(u->m_nMinimumLength, 6);
    EXPECT_EQ(list.m_nHistoryDepth, 2);
    EXPECT_EQ(list.m_nInactivity, 20);
    QThread::msleep(5);
    ASSERT_TRUE(list.Save(folder, true));
    EXPECT_EQ(ReadAll(CCFR21_LoginUserList::FilePath(folder)), b.b);
}

TEST_F(AuditFolder, UserRecordsOfVersionsTwoToFive)
{
    for (int32_t version = 2; version <= 5; ++version) {
        Bytes b;
        b.i32(1).i32(2);
        for (const char* name : {"Boss", "Tech"}) {
            b.i32(version).cstr(name);
            Coded(b, "pass", kOlder).u8(1).i32(5000).i32(45).u8(0).i32(25);
            b.u8(1).u8(0).cstr("older"); // history: one plain text
            b.i32(2);                     // remaining attempts
            if (version >= 3)
                b.i32(1);
            if (version >= 4)
                b.u8(1);
            if (version >= 5)
                b.u8(0).i32(8);
        }
        WriteAll(CCFR21_LoginUserList::FilePath(folder), b.b);
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(folder, false)) << version;
        CCFR21_LoginUser* tech = list.GetAt(1);
        SCOPED_TRACE(version);
        EXPECT_TRUE(tech->VerifyPassword(QStringLiteral("pass")));
        EXPECT_TRUE(tech->IsInHistory(QStringLiteral("older")));
        EXPECT_EQ(tech->m_nRemainingAttempts, 2);
        EXPECT_EQ(tech->m_nRenewalPeriod, 45);
        EXPECT_EQ(tech->m_nInactivity, 25);
        EXPECT_EQ(tech->m_nRole, version >= 3 ? 1 : 0);
        EXPECT_EQ(list.GetAt(0)->m_nRole, version >= 3 ? 1 : 4); // read as stored; written as 4
        EXPECT_EQ(tech->m_bDefineNew, version >= 4 ? 1 : 0);
        EXPECT_EQ(tech->m_nMinimumLength, version >= 5 ? 8 : 4);
        EXPECT_EQ(list.m_nHistoryDepth, 3); // list version 1: the policy's defaults
    }
}

TEST_F(AuditFolder, AuditedOperationsTestTheirRightThemselves)
{
    MakeUsers({{"Admin", 4}, {"Viewer", 3}, {"Approver", 1}});
    ScriptedPrompts prompts;
    CAuditSession session(prompts);
    session.InstallAsRightsGate();
    CCFR21_ImageRecord record;
    auto add = [&](int32_t code) {
        return record.AddAction(code, QStringLiteral("(1 1 2 2)"), session.State().GetUserName(), nullptr, {}, {}, {}, {},
                                folder);
    };
    EXPECT_FALSE(add(0)); // nobody logged in
    prompts.answers = {{QStringLiteral("Viewer"), QStringLiteral("Viewerpw")}};
    ASSERT_TRUE(session.RunLoginLoop());
    EXPECT_FALSE(add(0));
    EXPECT_EQ(record.GetActionList().GetCount(), 0);
    EXPECT_TRUE(record.GetStateText(0).isEmpty());
    prompts.answers.push_back({QStringLiteral("Approver"), QStringLiteral("Approverpw")});
    ASSERT_TRUE(session.RunLoginLoop());
    EXPECT_TRUE(add(0));
    EXPECT_TRUE(add(16));
    EXPECT_FALSE(add(17));
    EXPECT_EQ(record.GetActionList().GetCount(), 2);
    int refusals = 0;
    for (const auto& e : Activity())
        refusals += e.m_nCode == kActRightRefused ? 1 : 0;
    EXPECT_EQ(refusals, 3);
}
