// What the GLP window shows of an image: the tab rows, the wrapping of long
// values, the print rows, the export path rule, who may edit the notes and
// the audit actions of an edit.
#include "acquisition/records/AuditRecord.h"
#include "acquisition/records/GlpWindowData.h"
#include "acquisition/records/LoginState.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

using namespace rectest;
using namespace glpwindow;

namespace {

// Returns a pointer into rows, so the vector must outlive its use; a temporary one lasts just for
// the full expression. Labels must match exactly: "Image name:" carries a colon, "Aperture" does
// not.
const SGlpRow* Find(const std::vector<SGlpRow>& rows, const QString& label)
{
    for (const SGlpRow& r : rows)
        if (r.label == label)
            return &r;
    return nullptr;
}

} // namespace

// Fifty x's give 44 on the first line and six behind a four-blank indent. A comma can end a line
// sooner, as after the 30 a's, and stays with the text before it, so 44 c's and their comma make a
// line of 45. An empty value gives no line at all, not one empty line.
TEST(GlpWindowData, LongValuesWrapAtCommasAndAt44Characters)
{
    const QString fifty(50, QLatin1Char('x'));
    struct Case
    {
        QString value;
        std::vector<QString> lines;
    } cases[] = {
        {QStringLiteral("short"), {QStringLiteral("short")}},
        {fifty, {QString(44, QLatin1Char('x')), QStringLiteral("    xxxxxx")}},
        {QString(30, QLatin1Char('a')) + QLatin1Char(',') + QString(20, QLatin1Char('b')),
         {QString(30, QLatin1Char('a')) + QLatin1Char(','), QStringLiteral("    ") + QString(20, QLatin1Char('b'))}},
        {QString(44, QLatin1Char('c')) + QStringLiteral(",d"), {QString(44, QLatin1Char('c')) + QLatin1Char(','), QStringLiteral("    d")}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapValue(c.value), c.lines) << c.value.toStdString();
}

TEST(GlpWindowData, DetailsRowsWithAndWithoutAcquisitionData)
{
    CReportServices services;
    const CImageRecord r = FixedRecord();
    const auto rows = DetailsRows(r);
    EXPECT_EQ(Find(rows, QStringLiteral("Image name:"))->value, QStringLiteral("western 12.tif"));
    EXPECT_EQ(Find(rows, QStringLiteral("Exposure time"))->value, QStringLiteral(" 1 min 1 sec 40 msec"));
    EXPECT_EQ(Find(rows, QStringLiteral("Focus adjustment"))->value, QStringLiteral("Non applicable"));
    EXPECT_TRUE(Find(rows, QStringLiteral("Tray position"))->editable);
    EXPECT_EQ(Find(rows, QStringLiteral("Image manipulation"))->value, QStringLiteral("Gray level inversion: Yes"));
    // 49 leaves room for four blanks of indent, 44 characters and a trailing comma: values are
    // already wrapped when they become rows.
    for (const SGlpRow& row : rows)
        EXPECT_LE(row.value.size(), 49) << row.value.toStdString();

    // Without acquisition data the rows are still there, filled with fallback texts, but the tray
    // position is no longer editable.
    CImageRecord bare;
    const auto none = DetailsRows(bare);
    EXPECT_EQ(Find(none, QStringLiteral("Exposure time"))->value, QStringLiteral("Information not available"));
    EXPECT_FALSE(Find(none, QStringLiteral("Tray position"))->editable);
    EXPECT_EQ(Find(none, QStringLiteral("Vigneting correction"))->value, QStringLiteral("Not applied"));
    EXPECT_EQ(Find(none, QStringLiteral("Image manipulation"))->value, QStringLiteral("None"));
}

TEST(GlpWindowData, ProtocolAndSystemRows)
{
    CReportServices services;
    CImageRecord r = FixedRecord();
    r.SetIrisAperture(QString());
    // The lighting arguments reach two tabs: these give 13 system rows and a lighting row closed
    // to edits, while 0, 1 and an empty text leave 5 rows and open it. "Not defined" alone does
    // not tell whether a row may be edited, as the aperture shows.
    r.SetLighting(1, 12, QStringLiteral("2: EtBr"));
    auto protocol = ProtocolRows(r);
    EXPECT_EQ(Find(protocol, QStringLiteral("Aperture"))->value, QStringLiteral("Not defined"));
    EXPECT_TRUE(Find(protocol, QStringLiteral("Aperture"))->editable);
    EXPECT_EQ(Find(protocol, QStringLiteral("Lighting"))->value, QStringLiteral("Not defined"));
    EXPECT_FALSE(Find(protocol, QStringLiteral("Lighting"))->editable); // a filter text on the lighting board
    EXPECT_NE(Find(protocol, QStringLiteral("Auto mode")), nullptr);
    EXPECT_EQ(Find(protocol, QStringLiteral("Video mode")), nullptr);
    EXPECT_EQ(SystemRows(r).size(), 13u);
    r.SetLighting(0, 1, QString());
    EXPECT_EQ(SystemRows(r).size(), 5u);
    EXPECT_TRUE(Find(ProtocolRows(r), QStringLiteral("Lighting"))->editable);
}

TEST(GlpWindowData, PrintRowsCarryTheTabsAndTheWholeNotes)
{
    CReportServices services;
    CImageRecord r = FixedRecord();
    const QString longComment = QString(300, QLatin1Char('z'));
    r.SetComments(longComment);
    const auto rows = PrintRows(r);
    // Guards the index below: size() is unsigned, so size() - 3 would wrap round on a list of
    // fewer than three rows. Columns 0, 1 and 2 hold heading, label and value.
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows.front()[0], QStringLiteral(" Image details"));
    EXPECT_EQ(rows.back()[1], QStringLiteral("Comments:"));
    EXPECT_EQ(rows.back()[2], longComment);
    EXPECT_EQ(rows[rows.size() - 3][0], QStringLiteral(" Notes"));
}

// The ending is compared with its case: ".txt" counts as part of the name and gets ".TXT" behind
// it, while a path already ending in ".TXT" stays as it is.
TEST(GlpWindowData, ExportPathRule)
{
    struct Case
    {
        const char* chosen;
        const char* path;
    } cases[] = {{"/tmp/a.txt", "/tmp/a.txt.TXT"}, {"/tmp/a.TXT", "/tmp/a.TXT"}, {"/tmp/a", "/tmp/a.TXT"}};
    for (const Case& c : cases)
        EXPECT_EQ(ExportPath(QString::fromLatin1(c.chosen)), QString::fromLatin1(c.path));
}

TEST(GlpWindowData, NotesRightsAndTheirAuditActions)
{
    CReportServices services;
    CAuditFolder audit;
    ASSERT_TRUE(audit.MakeUsers({{"admin", 4}, {"viewer", 3}, {"tech", 0}}));
    // With auditing on, the right is no threshold on the user's number: 0 and 4 may edit, 3 may
    // not, and nobody logged in is refused. With auditing off, no login is needed.
    struct Row
    {
        const char* user;
        bool audit;
        bool may;
    } rows[] = {{"viewer", true, false}, {"tech", true, true}, {"admin", true, true}, {nullptr, true, false}, {nullptr, false, true}};
    for (const Row& row : rows) {
        // A new state for each row keeps one login from carrying over to the next; a null user
        // skips Login.
        CCFR21_LoginState state;
        if (row.user) {
            ASSERT_EQ(state.Login(audit.folder, QString::fromLatin1(row.user), QString::fromLatin1(row.user) + QStringLiteral("pw"),
                                  QStringLiteral("Cabinet"), QStringLiteral("1")),
                      0);
        }
        EXPECT_EQ(MayEditNotes(row.audit, &state), row.may) << (row.user ? row.user : "nobody") << row.audit;
    }
    CCFR21_ImageRecord record;
    const CImageRecord before = FixedRecord();
    CImageRecord after = before;
    // Equal records return true and add no action, so the result tells success, not that something
    // was recorded. The same audit record is used again below, where a count of 2 covers both
    // calls.
    ASSERT_TRUE(RecordNotesEdits(record, before, after, QStringLiteral("tech"), QStringLiteral("gel"), audit.folder));
    EXPECT_EQ(record.GetActionList().GetCount(), 0);
    after.SetTitle(QStringLiteral("New title"));
    after.SetComments(QStringLiteral("New comments"));
    ASSERT_TRUE(RecordNotesEdits(record, before, after, QStringLiteral("tech"), QStringLiteral("gel"), audit.folder));
    ASSERT_EQ(record.GetActionList().GetCount(), 2);
    EXPECT_EQ(record.GetActionList().GetAt(0)->m_strOld, QStringLiteral("Title: Western blot, anti-actin"));
    EXPECT_EQ(record.GetActionList().GetAt(0)->m_strNew, QStringLiteral("Title: New title"));
    EXPECT_EQ(record.GetActionList().GetAt(1)->m_strNew, QStringLiteral("Comments: New comments"));
}
