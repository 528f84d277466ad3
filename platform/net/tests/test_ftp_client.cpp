// The FTP connection against a local server: listing, look-up, reading,
// deleting, logins, a transfer that breaks off, and names that must never be
// sent.
#include "platform/net/FtpClient.h"
#include "platform/testing/FtpTestServer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using oz::net::CFtpConnection;
using oz::net::FtpEntry;
using oz::net::FtpLogin;
using oz::net::FtpResult;

namespace {

// The assertion returns from this helper only, so a file that can't be written marks the test as
// failed but SetUp runs on. The QFile closes when it goes out of scope, which puts the bytes on
// disk before a server reads them.
void WriteFtpFixture(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray PatternBytes(int size)
{
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, with zero,
    // CR and LF among them. A transfer that changed line ends or stopped at a zero byte would show
    // up in the comparison. Index 37 gives 259 & 0xFF = 3.
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7) & 0xFF);
    return bytes;
}

FtpLogin LocalLogin(int port)
{
    // User and password keep their defaults, which LoginIsChecked counts as the anonymous login.
    FtpLogin login;
    login.server = QStringLiteral("127.0.0.1");
    login.port = port;
    login.timeoutMs = 10000;
    return login;
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own folder and
// a deletion in one test can't disturb another. The folder goes away with the QTemporaryDir.
class FtpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        WriteFtpFixture(root.filePath(QStringLiteral("A.TIF")), PatternBytes(10000));
        WriteFtpFixture(root.filePath(QStringLiteral("A.TIZ")), "preview");
        // The blank and the accented letters show that a name survives the listing and can be sent
        // back unchanged.
        WriteFtpFixture(root.filePath(QStringLiteral("Gel blot \u00e9t\u00e9.TIF")), "summer");
        WriteFtpFixture(root.filePath(QStringLiteral("DROP.TIF")), PatternBytes(50000));
        // Gives the listing one entry that is not a file.
        QDir(root.path()).mkdir(QStringLiteral("sub"));
    }
    QTemporaryDir root;
};

// Returns whatever arrived, even when the transfer failed, so the caller must look at result
// before it trusts the bytes.
QByteArray RetrieveAll(CFtpConnection& ftp, const QString& name, FtpResult& result)
{
    QByteArray bytes;
    result = ftp.Retrieve(name, [&](const char* data, std::size_t size) {
        bytes.append(data, qsizetype(size));
        return true;
    });
    return bytes;
}

} // namespace

TEST_F(FtpClientTest, ListsFindsReadsAndDeletes)
{
    oz::test::CFtpTestServer server(root.path());
    // Port 0 means the server did not start; its own error text then explains the failure.
    ASSERT_NE(server.Port(), 0) << server.Errors().toStdString();
    CFtpConnection ftp;
    ASSERT_TRUE(ftp.Open(LocalLogin(server.Port()))) << ftp.LastError().toStdString();

    std::vector<FtpEntry> entries;
    ASSERT_EQ(ftp.List(entries), FtpResult::Ok);
    QStringList files;
    // Files are collected and a folder entry must be the one that SetUp made. The else belongs to
    // the inner if.
    for (const FtpEntry& e : entries)
        if (!e.isFolder)
            files << e.name;
        else
            EXPECT_EQ(e.name, QStringLiteral("sub"));
    // The order of a listing is not part of the check, so the names are sorted before they are
    // compared.
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("A.TIF"), QStringLiteral("A.TIZ"), QStringLiteral("DROP.TIF"),
                                  QStringLiteral("Gel blot \u00e9t\u00e9.TIF")}));

    FtpEntry entry;
    ASSERT_EQ(ftp.Find(QStringLiteral("A.TIF"), entry), FtpResult::Ok);
    EXPECT_EQ(entry.size, 10000);
    EXPECT_TRUE(entry.modified.isValid());
    // A missing file has its own result, apart from a network failure.
    EXPECT_EQ(ftp.Find(QStringLiteral("A.STA"), entry), FtpResult::NotFound);

    FtpResult result{};
    EXPECT_EQ(RetrieveAll(ftp, QStringLiteral("A.TIF"), result), PatternBytes(10000));
    EXPECT_EQ(result, FtpResult::Ok);
    EXPECT_EQ(RetrieveAll(ftp, QStringLiteral("Gel blot \u00e9t\u00e9.TIF"), result), QByteArray("summer"));
    EXPECT_EQ(result, FtpResult::Ok);
    RetrieveAll(ftp, QStringLiteral("A.STA"), result);
    EXPECT_EQ(result, FtpResult::NotFound);

    // The receiver refusing the data stops the transfer.
    EXPECT_EQ(ftp.Retrieve(QStringLiteral("A.TIF"), [](const char*, std::size_t) { return false; }),
              FtpResult::LocalFailure);

    // This runs on the connection whose last transfer was refused by the receiver, so it also
    // shows that the session stays usable after that.
    EXPECT_EQ(ftp.Remove(QStringLiteral("A.TIZ")), FtpResult::Ok);
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("A.TIZ"))));
    // Deleting the same name again finds nothing and says so.
    EXPECT_EQ(ftp.Remove(QStringLiteral("A.TIZ")), FtpResult::NotFound);
    EXPECT_TRUE(QFile::exists(root.filePath(QStringLiteral("A.TIF"))));
}

TEST_F(FtpClientTest, TransferThatBreaksOffFails)
{
    oz::test::CFtpTestServer server(root.path());
    ASSERT_NE(server.Port(), 0) << server.Errors().toStdString();
    CFtpConnection ftp;
    ASSERT_TRUE(ftp.Open(LocalLogin(server.Port())));
    FtpResult result{};
    // The server is expected to cut this file short. Part of the 50000 bytes may have arrived, so
    // the result, not the presence of data, tells that the transfer failed.
    const QByteArray got = RetrieveAll(ftp, QStringLiteral("DROP.TIF"), result);
    EXPECT_EQ(result, FtpResult::NetworkFailure);
    EXPECT_LT(got.size(), 50000);
    EXPECT_FALSE(ftp.LastError().isEmpty());
}

TEST_F(FtpClientTest, LoginIsChecked)
{
    oz::test::CFtpTestServer::Options options;
    options.user = QStringLiteral("unit");
    options.password = QStringLiteral("s3cret");
    oz::test::CFtpTestServer server(root.path(), options);
    ASSERT_NE(server.Port(), 0) << server.Errors().toStdString();

    CFtpConnection ftp;
    FtpLogin login = LocalLogin(server.Port());
    // The same object is opened three times: two refused logins must leave it able to log in with
    // the right password.
    EXPECT_FALSE(ftp.Open(login)) << "anonymous is refused";
    login.user = QStringLiteral("unit");
    login.password = QStringLiteral("wrong");
    EXPECT_FALSE(ftp.Open(login));
    EXPECT_FALSE(ftp.LastError().isEmpty());
    login.password = QStringLiteral("s3cret");
    ASSERT_TRUE(ftp.Open(login)) << ftp.LastError().toStdString();
    std::vector<FtpEntry> entries;
    EXPECT_EQ(ftp.List(entries), FtpResult::Ok);
    EXPECT_FALSE(entries.empty());

    // No server there at all.
    CFtpConnection none;
    // The test counts on nothing listening on port 1 of this machine.
    FtpLogin closed = LocalLogin(1);
    EXPECT_FALSE(none.Open(closed));
}

TEST(FtpNames, OnlyPlainNamesAndServersAreUsed)
{
    struct Case { const char* text; bool plainName; bool plainServer; };
    // The two checks differ on purpose: a blank or an @ may stand in a file name but not in a
    // server name, while "." and ".." pass as server text but not as file names.
    const Case cases[] = {
        {"A.TIF", true, true},           {"Gel blot.TIF", true, false}, {"../x.TIF", false, false},
        {"/abs.TIF", false, false},      {"a\\b.TIF", false, false},    {"C:x.TIF", false, false},
        {"", false, false},              {".", false, true},            {"..", false, true},
        {"a\r\nDELE b", false, false},   {"unit-7.lab", true, true},    {"10.0.0.5", true, true},
        {"host@evil", true, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(oz::net::IsPlainRemoteName(text), c.plainName) << c.text;
        EXPECT_EQ(oz::net::IsPlainServerName(text), c.plainServer) << c.text;
    }

    // Refused names never reach the server, even without a connection.
    CFtpConnection ftp;
    // The answer is Refused rather than a network failure although Open was never called, so the
    // name is checked before the connection is used.
    EXPECT_EQ(ftp.Remove(QStringLiteral("../x")), FtpResult::Refused);
    EXPECT_EQ(ftp.Retrieve(QStringLiteral("/etc/passwd"), [](const char*, std::size_t) { return true; }),
              FtpResult::Refused);
    FtpLogin login;
    login.server = QStringLiteral("host/../x");
    EXPECT_FALSE(ftp.Open(login));
}

TEST(FtpNames, MachineListingLines)
{
    FtpEntry e;
    // The name starts after the first blank and may hold blanks itself; the trailing CR is
    // dropped. The time 20261105143000 reads as 5 November 2026, 14:30:00.
    ASSERT_TRUE(oz::net::ParseMachineListingLine("type=file;size=42;modify=20261105143000; My gel.TIF\r", e));
    EXPECT_EQ(e.name, QStringLiteral("My gel.TIF"));
    EXPECT_EQ(e.size, 42);
    EXPECT_FALSE(e.isFolder);
    EXPECT_EQ(e.modified.date(), QDate(2026, 11, 5));
    EXPECT_EQ(e.modified.time(), QTime(14, 30, 0));
    // Fact names match in either case, and a time that can't be read doesn't reject the line. The
    // entry still holds the values of the line before, so the old time must be cleared.
    ASSERT_TRUE(oz::net::ParseMachineListingLine("Type=dir;modify=bad; sub", e));
    EXPECT_TRUE(e.isFolder);
    EXPECT_FALSE(e.modified.isValid());
    // Facts without a name after them make no entry.
    EXPECT_FALSE(oz::net::ParseMachineListingLine("type=file;size=1;", e));
    EXPECT_FALSE(oz::net::ParseMachineListingLine("", e));
}
