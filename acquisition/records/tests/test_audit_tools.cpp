#include "acquisition/records/ActivityLog.h"
#include "acquisition/records/AuditConfig.h"
#include "acquisition/records/AuditJournal.h"
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTools.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/LoginUsers.h"

#include "platform/core/Archive.h"
#include "platform/core/File.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <functional>

#include <sodium.h>

namespace {

struct AuditTools : ::testing::Test
{
    QTemporaryDir dir;
    QString folder;
    QString out, err;
    QStringList secrets; // the answers of the password questions, in order
    QStringList asked;

    void SetUp() override
    {
        folder = dir.path() + QStringLiteral("/audit");
        QDir().mkpath(folder);
        SAuditConfig c;
        c.active = true;
        c.folder = folder;
        c.lockWaitMs = 600;
        SetAuditConfig(c);
        SetAuditIdentity(QStringLiteral("audit-users"), QStringLiteral("1.0"));
        passwords::SetParameters(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    }
    void TearDown() override { SetAuditConfig(SAuditConfig()); }

    int Verify(const QStringList& args)
    {
        out.clear(), err.clear();
        QTextStream o(&out), e(&err);
        return RunAuditVerify(args, o, e);
    }
    int Users(const QStringList& args, const QStringList& answers = {})
    {
        out.clear(), err.clear();
        secrets = answers;
        asked.clear();
        QTextStream o(&out), e(&err);
        return RunAuditUsers(
            args,
            [&](const QString& prompt, QString& secret) {
                asked << prompt;
                if (secrets.isEmpty())
                    return false;
                secret = secrets.takeFirst();
                return true;
            },
            o, e);
    }
    CCFR21_LoginUser* User(CCFR21_LoginUserList& list, const char* id)
    {
        EXPECT_TRUE(list.Load(folder, false));
        return list.FindUser(QString::fromLatin1(id));
    }
    int Count(int32_t code)
    {
        CCFR21_ActivityLogList log;
        log.Load(folder);
        int n = 0;
        for (const auto& e : log.Entries())
            n += e.m_nCode == code ? 1 : 0;
        return n;
    }
};

QStringList Args(std::initializer_list<const char*> list)
{
    QStringList a;
    for (const char* s : list)
        a << QString::fromUtf8(s);
    return a;
}

} // namespace

TEST_F(AuditTools, VerifierUsageAndExitStatus)
{
    EXPECT_EQ(Verify(Args({"--help"})), 0);
    EXPECT_TRUE(out.startsWith(QStringLiteral("usage: audit-verify"))) << out.toStdString();
    EXPECT_EQ(Verify(Args({"--key-file"})), 2);
    EXPECT_EQ(Verify(Args({"--bogus", "x"})), 2);

    const QString journal = CCFR21_ActivityLogList::JournalPath(folder);
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Anna"), kActLogin));
    EXPECT_EQ(Verify({folder}), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("intact: 1 records")));

    // A record after the confirmed end: not verified.
    const QByteArray head = [&] {
        QFile f(journal + QStringLiteral(".head"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Anna"), kActLogout));
    {
        QFile f(journal + QStringLiteral(".head"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
    }
    EXPECT_EQ(Verify({journal}), 3) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("NOT VERIFIED")));

    // A journal the configuration requires, deleted with its head file.
    SAuditConfig c = AuditConfig();
    c.journals = QStringList{QStringLiteral("LogActivity.journal")};
    SetAuditConfig(c);
    ASSERT_TRUE(QFile::remove(journal) && QFile::remove(journal + QStringLiteral(".head")));
    EXPECT_EQ(Verify({folder}), 1) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("LogActivity.journal: NOT INTACT"))) << out.toStdString();
}

TEST_F(AuditTools, TheVerifierListsTheFoldersActionsInTheirOrder)
{
    CCFR21_ImageRecord record;
    ASSERT_TRUE(record.AddActionWithDetail(0, QString(), QStringLiteral("80 msec"), QStringLiteral("anna"), nullptr,
                                           QStringLiteral("Cabinet"), QStringLiteral("4.2"), QStringLiteral("LAB-1"),
                                           QStringLiteral("gel 1"), folder));
    ASSERT_TRUE(record.AddActionWithDetail(16, QString(), QStringLiteral("Anna Berg"), QStringLiteral("anna"), nullptr,
                                           QStringLiteral("Cabinet"), QStringLiteral("4.2"), QStringLiteral("LAB-1"),
                                           QStringLiteral("gel 1"), folder));
    EXPECT_EQ(Verify({folder}), 0) << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Anna Berg"))) << "listed only when asked";
    EXPECT_EQ(Verify(Args({"--actions"}) << folder), 0) << out.toStdString() << err.toStdString();
    const QStringList lines = out.split(QLatin1Char('\n'));
    const qsizetype at = lines.indexOf(folder + QStringLiteral(": 2 actions"));
    ASSERT_GE(at, 0) << out.toStdString();
    ASSERT_GT(lines.size(), at + 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(lines[at + 1 + i], QStringLiteral("  ") + ActionLine(*record.GetActionList().GetAt(i)));
    EXPECT_TRUE(lines[at + 2].contains(QStringLiteral("\tanna\tApproved\t\tAnna Berg\t"))) << lines[at + 2].toStdString();
}

// A folder set up for audit where no action has been taken yet has no actions
// journal: its list of actions is empty. An actions file or journal that is
// there but cannot be read stays an error naming the file and the reason.
TEST_F(AuditTools, TheVerifierListsNoActionsBeforeTheFirstAndNamesAnUnreadableActionsFile)
{
    ASSERT_EQ(Users(Args({"create", "boss"}), {QStringLiteral("boss-secret")}), 0) << err.toStdString();
    ASSERT_FALSE(QFileInfo::exists(CCFR21_ListAction::JournalPath(folder)));
    EXPECT_EQ(Verify(Args({"--actions"}) << folder), 0) << out.toStdString() << err.toStdString();
    EXPECT_TRUE(out.contains(folder + QStringLiteral(": 0 actions\n"))) << out.toStdString();
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();

    struct Case
    {
        QString path;
        QByteArray bytes;
        const char* reason;
    };
    const Case cases[] = {
        {CCFR21_ListAction::JournalPath(folder), QByteArray("not a journal at all, only text"), "is not a journal"},
        {CCFR21_ListAction::LegacyPath(folder), QByteArray(64, '\xff'), "is damaged"},
    };
    for (const Case& c : cases) {
        {
            QFile f(c.path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        EXPECT_EQ(Verify(Args({"--actions"}) << folder), 1) << c.path.toStdString();
        EXPECT_TRUE(err.contains(c.path) && err.contains(QString::fromLatin1(c.reason)))
            << c.path.toStdString() << ": " << err.toStdString();
        ASSERT_TRUE(QFile::remove(c.path));
    }
}

TEST_F(AuditTools, TheVerifierAndTheLibraryAgreeOnADeletedJournal)
{
    // No Journals line: the folder itself knows the journals made in it.
    for (const QByteArray& key : {QByteArray(), QByteArray(32, 'k')}) {
        for (const bool withHead : {false, true}) {
            const QString store = dir.path() + QStringLiteral("/%1-%2").arg(key.isEmpty() ? "plain" : "keyed").arg(withHead);
            QDir().mkpath(store);
            SAuditConfig c = AuditConfig();
            c.folder = store;
            c.siteKey = key;
            SetAuditConfig(c);
            ASSERT_TRUE(CCFR21_ActivityLogList::Record(store, QStringLiteral("Anna"), kActLogin));
            const QString actions = store + QStringLiteral("/LogActions.journal");
            ASSERT_TRUE(CAuditJournal(actions, key).Append("an action"));
            ASSERT_EQ(Verify({store}), 0) << out.toStdString();

            ASSERT_TRUE(QFile::remove(actions));
            if (withHead) {
                ASSERT_TRUE(QFile::remove(actions + QStringLiteral(".head")));
            }
            const std::vector<SAuditJournalFile> files = AuditFolderJournals(store);
            bool libraryIntact = true;
            for (const SAuditJournalFile& f : files)
                libraryIntact = libraryIntact && VerifyAuditJournal(f, key).ok;
            EXPECT_FALSE(libraryIntact) << store.toStdString();
            EXPECT_EQ(Verify({store}), 1) << store.toStdString() << "\n" << out.toStdString();
            EXPECT_TRUE(out.contains(QStringLiteral("LogActions.journal: NOT INTACT"))) << out.toStdString();
            EXPECT_EQ(Verify({actions}), 1) << out.toStdString();
        }
    }
}

TEST_F(AuditTools, UsersToolCreatesTheFileAndEditsItsUsersAsTheAdministrator)
{
    EXPECT_EQ(Users({}), 2);
    EXPECT_EQ(Users(Args({"--help"})), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("create ID")));

    // Created with its first user as administrator, of the current record version.
    ASSERT_EQ(Users(Args({"create", "boss", "--first", "Bo", "--last", "Sterling"}), {QStringLiteral("boss-secret")}), 0)
        << err.toStdString();
    {
        QFile f(CCFR21_LoginUserList::FilePath(folder));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.read(12);
        EXPECT_EQ(b, QByteArray("\x03\0\0\0\x01\0\0\0\x08\0\0\0", 12)); // list version 3, one user, record version 8
    }
    CCFR21_LoginUserList list;
    CCFR21_LoginUser* boss = User(list, "boss");
    ASSERT_TRUE(boss);
    EXPECT_EQ(boss->m_nRole, 4);
    EXPECT_TRUE(boss->VerifyPassword(QStringLiteral("boss-secret")));
    EXPECT_FALSE(boss->m_bRenewalRequested);
    EXPECT_EQ(boss->m_strNameB, QStringLiteral("Bo"));
    EXPECT_EQ(boss->m_history.size(), 3u);
    EXPECT_EQ(Count(kActUsersFileCreated), 1);
    EXPECT_EQ(Users(Args({"create", "other"}), {QStringLiteral("other-secret")}), 1); // never over an existing file
    EXPECT_EQ(Users(Args({"--folder", "/no/such/folder", "create", "x"}), {QStringLiteral("xxxx")}), 1);

    // Every other command needs the administrator's password, and a wrong one counts.
    EXPECT_EQ(Users(Args({"add", "tech"}), {QStringLiteral("wrong"), QStringLiteral("tech-once")}), 1);
    EXPECT_EQ(User(list, "boss")->m_nRemainingAttempts, 2);
    EXPECT_FALSE(User(list, "tech"));
    EXPECT_EQ(Users(Args({"add", "tech", "--role", "9"}), {}), 2);
    EXPECT_EQ(Users(Args({"add", "tech", "--role", "1"}), {QStringLiteral("boss-secret"), QStringLiteral("abc")}), 1)
        << "shorter than the minimum length";
    ASSERT_EQ(Users(Args({"add", "tech", "--role", "1"}), {QStringLiteral("boss-secret"), QStringLiteral("tech-once")}), 0)
        << err.toStdString();
    CCFR21_LoginUser* tech = User(list, "tech");
    ASSERT_TRUE(tech);
    EXPECT_EQ(tech->m_nRole, 1);
    EXPECT_TRUE(tech->m_bDefineNew && tech->m_bRenewalRequested); // must define a password of their own
    EXPECT_EQ(User(list, "boss")->m_nRemainingAttempts, 3);
    EXPECT_EQ(Users(Args({"add", "TECH"}), {QStringLiteral("boss-secret"), QStringLiteral("tech-twice")}), 1);

    ASSERT_EQ(Users(Args({"deactivate", "tech"}), {QStringLiteral("boss-secret")}), 0);
    EXPECT_EQ(User(list, "tech")->m_bActive, 0);
    EXPECT_EQ(CheckUserPassword(folder, QStringLiteral("tech"), QStringLiteral("tech-once"), PasswordPurpose::Login).result,
              kLoginInactive);
    EXPECT_EQ(Users(Args({"deactivate", "boss"}), {QStringLiteral("boss-secret")}), 1);
    ASSERT_EQ(Users(Args({"reset", "tech"}), {QStringLiteral("boss-secret"), QStringLiteral("tech-again")}), 0);
    EXPECT_EQ(User(list, "tech")->m_bActive, 1);
    EXPECT_EQ(CheckUserPassword(folder, QStringLiteral("tech"), QStringLiteral("tech-again"), PasswordPurpose::Login).result,
              kLoginAccepted);

    ASSERT_EQ(Users(Args({"policy", "--attempts", "5", "--history", "1", "--inactivity", "10", "--renewal", "0"}),
                    {QStringLiteral("boss-secret")}),
              0)
        << err.toStdString();
    ASSERT_TRUE(list.Load(folder, false));
    EXPECT_EQ(list.m_nAttempts, 5);
    EXPECT_EQ(list.m_nHistoryDepth, 1);
    EXPECT_EQ(list.FindUser(QStringLiteral("tech"))->m_history.size(), 1u);
    EXPECT_EQ(list.FindUser(QStringLiteral("tech"))->m_nInactivity, 10);
    EXPECT_TRUE(list.FindUser(QStringLiteral("tech"))->m_bNoExpiry);
    EXPECT_EQ(Users(Args({"policy", "--attempts", "0"}), {}), 2);

    // Every change is in the activity log, by the administrator; no password is.
    EXPECT_EQ(Count(kActUserAdded), 1);
    EXPECT_EQ(Count(kActUserDeactivated), 1);
    EXPECT_EQ(Count(kActUserReset), 1);
    EXPECT_EQ(Count(kActPolicyChanged), 1);
    QFile log(CCFR21_ActivityLogList::JournalPath(folder));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray bytes = log.readAll();
    for (const char* secret : {"boss-secret", "tech-once", "tech-again", "$argon2"})
        EXPECT_FALSE(bytes.contains(secret)) << secret;
    EXPECT_TRUE(CAuditJournal(log.fileName()).Verify().ok);
}

// Without a folder on the command line both tools work in the configured
// audit folder; a folder that is not there (configured or given) is an error
// that names it, and no folder at all is told as such.
TEST_F(AuditTools, BothToolsUseTheConfiguredFolderAndNameOneThatDoesNotExist)
{
    ASSERT_TRUE(CCFR21_ActivityLogList::Record(folder, QStringLiteral("Anna"), kActLogin));
    EXPECT_EQ(Verify({}), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(CCFR21_ActivityLogList::JournalPath(folder) + QStringLiteral(": intact"))) << out.toStdString();

    const QString missing = dir.path() + QStringLiteral("/not-made-yet");
    const QString given = dir.path() + QStringLiteral("/nor-this");
    SAuditConfig c = AuditConfig();
    c.folder = missing;
    SetAuditConfig(c);
    struct Case
    {
        const char* what;
        std::function<int()> run;
        int status;
        QString names;
    };
    const Case cases[] = {
        {"users, configured", [&] { return Users(Args({"create", "boss"}), {QStringLiteral("boss-secret")}); }, 1, missing},
        {"users, given", [&] { return Users(QStringList{QStringLiteral("--folder"), given} << Args({"add", "anna"})); }, 1,
         given},
        {"verify, configured", [&] { return Verify({}); }, 1, missing},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.run(), k.status) << k.what;
        EXPECT_TRUE(err.contains(k.names + QStringLiteral(" does not exist"))) << k.what << ": " << err.toStdString();
        EXPECT_EQ(err.contains(QStringLiteral("configured")), k.names == missing) << k.what << ": " << err.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_FALSE(QFileInfo::exists(given));

    c.folder.clear();
    SetAuditConfig(c);
    EXPECT_EQ(Users(Args({"create", "boss"}), {QStringLiteral("boss-secret")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("none configured in ") + SAuditConfig::ConfigPath())) << err.toStdString();
    EXPECT_EQ(Verify({}), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("none configured in ") + SAuditConfig::ConfigPath())) << err.toStdString();
}
