// The audit trail of one image: the export file of a fixed audit record as a
// golden text, the printed rows kept whole, the unsaved-data label, the
// records left as they were, and signing with its rights table.
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/AuditTrailReport.h"
#include "acquisition/records/LoginState.h"
#include "acquisition/records/Signing.h"

#include "ReportTestSupport.h"

#include <ctime>

#include <gtest/gtest.h>

using namespace rectest;

namespace {

// Dates in these tests are in UTC.
struct UtcZone
{
    QByteArray previous = qgetenv("TZ");
    UtcZone()
    {
        qputenv("TZ", "UTC");
        tzset();
    }
    ~UtcZone()
    {
        if (previous.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", previous);
        tzset();
    }
};

constexpr int64_t kT0 = 1770109507; // 03 Feb 26 09:05:07 UTC

void Add(CCFR21_ImageRecord& r, int32_t type, const char* user, int64_t time, const QString& oldValue,
         const QString& newValue)
{
    auto a = std::make_unique<CCFR21_Action>(type, oldValue, newValue, QString::fromLatin1(user),
                                             QStringLiteral("Cabinet"), QStringLiteral("4.2.1"),
                                             QStringLiteral("LAB-PC-07"), QStringLiteral("western 12.tif"));
    a->m_time = time;
    r.GetActionList().Add(std::move(a));
}

// An audit record with the actions that test the widths.
CCFR21_ImageRecord FixedAuditRecord()
{
    CCFR21_ImageRecord r;
    r.m_current.record = FixedRecord();
    const QString path = QStringLiteral("/data/laboratory/projects/2026/western blots/gel 12 final.cfr");
    Add(r, 0, "operator.longname1", kT0, QString(), QStringLiteral("(0 0 100 100)"));
    Add(r, 33, "jdoe", kT0 + 60, QStringLiteral("12"), QStringLiteral("0"));
    Add(r, 1, "jdoe", kT0 + 61, QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"), QStringLiteral("x"));
    Add(r, 18, "jdoe", kT0 + 120, QString(), path);
    Add(r, 17, "asmith", kT0 + 3600, QString(), QStringLiteral("Alice Smith-Johansson"));
    return r;
}

} // namespace

TEST(AuditTrailReport, ExportOfAFixedRecordIsTheGoldenText)
{
    UtcZone utc;
    CReportServices services;
    const CCFR21_ImageRecord record = FixedAuditRecord();
    CImageRecord edited = record.m_current.record;
    edited.SetTitle(QStringLiteral("Western blot, anti-actin (edited)"));
    CAuditTrailReport report(record, &edited, QStringLiteral("western 12.tif"), QStringLiteral(" jdoe"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trail.TXT"));
    ASSERT_TRUE(report.ExportToFile(path, kT0 + 7200));
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(MatchesGolden(bytes, "audit_export.txt"));
    // Nothing is cut: the user, the whole path, the 30-character value.
    EXPECT_TRUE(bytes.contains(" operator.longname1"));
    EXPECT_TRUE(bytes.contains(" /data/laboratory/projects/2026/western blots/gel 12 final.cfr"));
    EXPECT_TRUE(bytes.contains(" abcdefghijklmnopqrstuvwxyz0123"));
    EXPECT_TRUE(bytes.contains("Reviewed by Alice Smith-Johansson (user ID asmith) on 03 Feb 26 10:05:07 UTC+00:00\r\n"));
    EXPECT_TRUE(bytes.contains("Unsaved modifications"));
    EXPECT_TRUE(bytes.contains("   Title: Western blot, anti-actin (edited)\r\n"));
}

namespace {

// The text of one column of the print lines from..to (blanks on the right dropped).
QString PrintedColumn(const QStringList& rows, int from, int to, int column)
{
    static constexpr int starts[8] = {0, 17, 37, 63, 89, 115, 129, 143};
    static constexpr int widths[8] = {16, 19, 25, 25, 25, 13, 13, 13};
    QString text;
    for (int r = from; r < to; ++r)
        text += rows[r].mid(starts[column], widths[column]);
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    return text;
}

} // namespace

TEST(AuditTrailReport, PrintRowsKeepEveryFieldWholeInsideItsColumn)
{
    UtcZone utc;
    CReportServices services;
    const CCFR21_ImageRecord record = FixedAuditRecord();
    CAuditTrailReport report(record, nullptr, QStringLiteral("western 12.tif"), QStringLiteral(" jdoe"));
    int fixedPitch = 0;
    const QStringList rows = report.PrintRows({}, &fixedPitch);
    ASSERT_GE(rows.size(), 12);
    EXPECT_EQ(rows[0], QStringLiteral("Document name: western 12.tif"));
    EXPECT_EQ(rows[1], QStringLiteral("Operator's ID: jdoe"));
    EXPECT_EQ(rows[4], QStringLiteral(" CFR21 Audit Trail "));
    const int header = CAuditTrailReport::kPrintHeaderRow;
    // The header, then: the 18-character user on 2 lines, the 27-character
    // kind on 2, the 30-character old value on 2, the 61-character path on 3
    // and the 21-character new value on 1; every line as wide as the header.
    ASSERT_EQ(fixedPitch, 1 + 2 + 2 + 2 + 3 + 1);
    for (int r = header; r < header + fixedPitch; ++r)
        EXPECT_EQ(rows[r].size(), 156) << r;
    EXPECT_TRUE(rows[header].startsWith(QStringLiteral("User             Date/hour           Kind of action")));
    const int first = header + 1;
    EXPECT_EQ(PrintedColumn(rows, first, first + 2, 0), QStringLiteral("operator.longname1"));
    EXPECT_EQ(PrintedColumn(rows, first, first + 2, 1), QStringLiteral("03 Feb 26 09:05:07"));
    EXPECT_EQ(PrintedColumn(rows, first, first + 2, 4), QStringLiteral("(0 0 100 100)"));
    EXPECT_EQ(PrintedColumn(rows, first, first + 2, 5), QStringLiteral("Cabinet"));
    EXPECT_EQ(PrintedColumn(rows, first + 2, first + 4, 2), QStringLiteral("Undo last rotation by angle"));
    EXPECT_EQ(PrintedColumn(rows, first + 4, first + 6, 3), QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"));
    const int saved = first + 6;
    EXPECT_EQ(PrintedColumn(rows, saved, saved + 3, 4),
              QStringLiteral("/data/laboratory/projects/2026/western blots/gel 12 final.cfr"));
    EXPECT_EQ(PrintedColumn(rows, saved, saved + 3, 5), QStringLiteral("Cabinet"));
    EXPECT_EQ(PrintedColumn(rows, saved, saved + 3, 6), QStringLiteral("4.2.1"));
    EXPECT_EQ(PrintedColumn(rows, saved, saved + 3, 7), QStringLiteral("LAB-PC-07"));
    EXPECT_TRUE(rows.contains(QStringLiteral("   Reviewed by Alice Smith-Johansson (user ID asmith) on 03 Feb 26 10:05:07 UTC+00:00")));
    EXPECT_TRUE(rows.contains(QStringLiteral(" CURRENT GLP DATA ")));
    EXPECT_FALSE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("Unsaved"))); // nothing edited
    EXPECT_FALSE(rows.last().isEmpty());
}

TEST(AuditTrailReport, BuildersLeaveBothRecordsAsTheyWere)
{
    CReportServices services;
    services.motorizedZoom = true;
    const CCFR21_ImageRecord record = FixedAuditRecord();
    CImageRecord edited = record.m_current.record;
    edited.SetComments(QStringLiteral("changed"));
    const CImageRecord editedBefore = edited;
    CAuditTrailReport report(record, &edited, QStringLiteral("doc"), QStringLiteral(" jdoe"));
    EXPECT_TRUE(report.HasUnsavedData());
    const QStringList rows = report.PrintRows();
    EXPECT_TRUE(rows.contains(QStringLiteral("       changed ")));
    EXPECT_TRUE(rows.join(QLatin1Char('\n')).contains(QStringLiteral("Unsaved modifications")));
    report.ExportText(kT0);
    EXPECT_TRUE(record.m_current.record.IsEqual(FixedRecord()));
    EXPECT_EQ(record.m_current.record.GetComments(), FixedRecord().GetComments());
    EXPECT_EQ(record.m_current.record.GetFocalLength(), QStringLiteral("12.5 mm"));
    EXPECT_TRUE(edited.IsEqual(editedBefore));
}

TEST(AuditTrailReport, ImageWithoutActionsStillCarriesItsHeadingAndData)
{
    CReportServices services;
    CCFR21_ImageRecord record;
    CAuditTrailReport report(record, nullptr, QStringLiteral("gel"), QStringLiteral(" amy"));
    EXPECT_TRUE(report.ActionRows().empty());
    const QString text = report.ExportText(kT0);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\r\nDocument name: gel\r\nOperator's ID: amy\r\nDate/hour: ")));
    const QString rule = QString(120, QLatin1Char('-')) + QStringLiteral("\r\n");
    EXPECT_TRUE(text.contains(rule + QStringLiteral(" User           ") ));
    EXPECT_TRUE(text.contains(QStringLiteral(" Station\r\n") + rule + rule + QStringLiteral("\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral(" CURRENT GLP DATA ")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("   Gray level inversion: No\r\n\r\n")));
}

TEST(AuditTrailReport, FileTitlesAndAnUnwritableExport)
{
    CReportServices services;
    struct Case
    {
        const char* text;
        int left, right;
    } cases[] = {{"CFR21 Audit Trail", 30, 29}, {"CURRENT GLP DATA", 31, 29}};
    for (const Case& c : cases) {
        const QString title = CAuditTrailReport::FileTitle(QString::fromLatin1(c.text));
        EXPECT_EQ(title, QStringLiteral("\r\n") + QString(c.left, QLatin1Char('/')) + QStringLiteral(" %1 ").arg(QLatin1String(c.text)) +
                             QString(c.right, QLatin1Char('/')) + QStringLiteral("\r\n\r\n"));
    }
    CCFR21_ImageRecord record;
    CAuditTrailReport report(record, nullptr, QStringLiteral("gel"), QStringLiteral(" amy"));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("no/such/folder/trail.TXT"));
    EXPECT_FALSE(report.ExportToFile(path, kT0));
    EXPECT_EQ(services.messages, std::vector<uint32_t>{138});
    EXPECT_FALSE(QFile::exists(path));
}

TEST(Signing, RightsTableAndRefusalsJournalled)
{
    CReportServices services;
    CAuditFolder audit;
    // The first user of a users file is always its administrator.
    ASSERT_TRUE(audit.MakeUsers({{"Admin", 4}, {"Modifier", 0}, {"Approver", 1}, {"Reviewer", 2}, {"Viewer", 3}}));
    struct Row
    {
        const char* user;
        bool review, approve;
    } rows[] = {{"Modifier", false, false},
                {"Approver", false, true},
                {"Reviewer", true, false},
                {"Viewer", false, false},
                {"Admin", true, true}};
    int refusals = 0;
    for (const Row& row : rows) {
        CCFR21_LoginState state;
        const QString name = QString::fromLatin1(row.user);
        ASSERT_EQ(state.Login(audit.folder, name, name + QStringLiteral("pw"), QStringLiteral("Cabinet"), QStringLiteral("1")), 0);
        CCFR21_ImageRecord record;
        for (auto [action, allowed] : {std::pair{kActionReviewed, row.review}, std::pair{kActionApproved, row.approve}}) {
            EXPECT_EQ(MaySign(state, action), allowed) << row.user << action;
            const SignResult result = SignImage(state, record, action, name + QStringLiteral("pw"), nullptr, QStringLiteral("gel"));
            EXPECT_EQ(result, allowed ? SignResult::Signed : SignResult::NoRight) << row.user << action;
            refusals += allowed ? 0 : 1;
        }
        EXPECT_EQ(record.GetActionList().GetCount(), int(row.review) + int(row.approve)) << row.user;
    }
    EXPECT_EQ(audit.CountActivity(kActRightRefused), refusals);
}

TEST(Signing, PasswordIsCheckedCountedAndTheSignatureNamesTheSigner)
{
    UtcZone utc;
    CReportServices services;
    CAuditFolder audit;
    ASSERT_TRUE(audit.MakeUsers({{"asmith", 4, "Alice", "Smith"}}));
    CCFR21_LoginState state;
    ASSERT_EQ(state.Login(audit.folder, QStringLiteral("asmith"), QStringLiteral("asmithpw"), QStringLiteral("Cabinet"), QStringLiteral("1")), 0);
    CCFR21_ImageRecord record;
    QString attempts;
    EXPECT_EQ(SignImage(state, record, kActionApproved, QStringLiteral("wrong"), nullptr, QStringLiteral("gel"), &attempts),
              SignResult::WrongPassword);
    EXPECT_EQ(attempts, QStringLiteral(" 1/3 "));
    EXPECT_EQ(SignImage(state, record, kActionApproved, QString(), nullptr, QStringLiteral("gel")), SignResult::WrongPassword);
    EXPECT_EQ(record.GetActionList().GetCount(), 0);
    EXPECT_EQ(SignImage(state, record, kActionApproved, QStringLiteral("asmithpw"), nullptr, QStringLiteral("gel")),
              SignResult::Signed);
    ASSERT_EQ(record.GetActionList().GetCount(), 1);
    CAuditTrailReport report(record, nullptr, QStringLiteral("gel"), QStringLiteral(" asmith"));
    const QStringList lines = report.SignatureLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Approved by Alice Smith (user ID asmith) on ")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" UTC+00:00")));
    // With nobody logged in the signature is refused, and the refusal recorded.
    const int refusedBefore = audit.CountActivity(kActRightRefused);
    CCFR21_LoginState nobody;
    EXPECT_EQ(SignImage(nobody, record, kActionApproved, QStringLiteral("asmithpw"), nullptr, QStringLiteral("gel")),
              SignResult::NobodyLoggedIn);
    EXPECT_EQ(audit.CountActivity(kActRightRefused), refusedBefore + 1);
    EXPECT_EQ(record.GetActionList().GetCount(), 1);
}

TEST(Signing, TheSignatureCarriesTheSoftwareTextOfItsMoment)
{
    // The cabinet title changes once the lens has been asked about; a
    // signature made later names the title then, as every other action does.
    CReportServices services;
    CAuditFolder audit;
    ASSERT_TRUE(audit.MakeUsers({{"asmith", 4, "Alice", "Smith"}}));
    QString title = QStringLiteral("Cabinet Swiftel");
    SetAuditSoftwareSource([&title] { return title; });
    CCFR21_LoginState state;
    ASSERT_EQ(state.Login(audit.folder, QStringLiteral("asmith"), QStringLiteral("asmithpw"), title, QStringLiteral("1")), 0);
    title = QStringLiteral("Cabinet");
    CCFR21_ImageRecord record;
    const SignResult result = SignImage(state, record, kActionApproved, QStringLiteral("asmithpw"), nullptr, QStringLiteral("gel"));
    SetAuditSoftwareSource(nullptr);
    ASSERT_EQ(result, SignResult::Signed);
    ASSERT_EQ(record.GetActionList().GetCount(), 1);
    EXPECT_EQ(record.GetActionList().GetAt(0)->m_strSoftware, QStringLiteral("Cabinet"));
}

TEST(Signing, AnAccountDeactivatedBySignaturesLosesItsSessionsRightsAtOnce)
{
    CReportServices services;
    CAuditFolder audit;
    ASSERT_TRUE(audit.MakeUsers({{"Admin", 4}, {"Approver", 1}}));
    CCFR21_LoginState state, other;
    ASSERT_EQ(state.Login(audit.folder, QStringLiteral("Approver"), QStringLiteral("Approverpw"), {}, {}), 0);
    ASSERT_EQ(other.Login(audit.folder, QStringLiteral("Admin"), QStringLiteral("Adminpw"), {}, {}), 0);
    CCFR21_ImageRecord record;
    bool deactivated = false;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SignImage(state, record, kActionApproved, QStringLiteral("wrong"), nullptr, QStringLiteral("gel"),
                            nullptr, &deactivated),
                  SignResult::WrongPassword);
    ASSERT_TRUE(deactivated);
    // The session keeps its user for the records, but no right: the next action is refused and recorded.
    EXPECT_EQ(state.GetUserName(), QStringLiteral("Approver"));
    for (int right = 0; right <= 4; ++right)
        EXPECT_FALSE(state.HasRight(right)) << right;
    const int refusedBefore = audit.CountActivity(kActRightRefused);
    EXPECT_EQ(SignImage(state, record, kActionApproved, QStringLiteral("Approverpw"), nullptr, QStringLiteral("gel")),
              SignResult::NoRight);
    EXPECT_EQ(audit.CountActivity(kActRightRefused), refusedBefore + 1);
    EXPECT_EQ(record.GetActionList().GetCount(), 0);
    EXPECT_TRUE(other.HasRight(0)); // another account's session is untouched

    // Once an administrator resets the account, a new login has its rights again.
    {
        CCFR21_LoginUserList list;
        ASSERT_TRUE(list.Load(audit.folder, true));
        list.FindUser(QStringLiteral("Approver"))->m_bActive = 1;
        ASSERT_TRUE(list.Save(audit.folder, false));
    }
    ASSERT_EQ(state.Login(audit.folder, QStringLiteral("approver"), QStringLiteral("Approverpw"), {}, {}), 0);
    EXPECT_TRUE(state.HasRight(1));
}
