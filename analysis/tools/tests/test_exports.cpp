// Result-grid exports: the dBASE table byte for byte and read back with
// dbfread, the spreadsheet read back with xlrd, CSV read back with Python's
// csv module, the text tables, and sending to the spreadsheet program with
// its trace.
#include "analysis/tools/DBase.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"

#include "platform/core/File.h"
#include "platform/core/Codepage.h"
#include "platform/settings/Folders.h"
#include "platform/testing/OtherSpreadsheets.h"
#include "platform/testing/ServiceDoubles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace lanix;

namespace {

// Builds a grid from literal rows. The longest row sets the column count, so rows may be of
// unequal length and their missing cells stay as SetShape left them. Cells get a text and no
// value, so an export has to recognise numbers from the text alone; tests that need a real number
// set the cell's value themselves.
CGridModel MakeGrid(const std::vector<QStringList>& rows, int fixedRows, int fixedColumns = 1)
{
    CGridModel grid;
    int columns = 0;
    for (const auto& r : rows)
        columns = std::max(columns, int(r.size()));
    grid.SetShape(int(rows.size()), columns, fixedRows, fixedColumns);
    for (int i = 0; i < int(rows.size()); ++i)
        for (int j = 0; j < int(rows[size_t(i)].size()); ++j)
            grid.SetText(i, j, rows[size_t(i)][j], CGridModel::Align::Left);
    return grid;
}

// Gives the file's raw bytes, without text-mode translation, so CR LF pairs stay visible to the
// byte comparisons. A file that cannot be opened gives an empty array, which then fails the
// comparison in the calling test.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs a Python script (the system interpreter, which has the readers) and
// gives its standard output.
QString RunPython(const QString& script, const QStringList& arguments)
{
    QProcess py;
    // The script goes in through -c, so the first entry of arguments is sys.argv[1]. No shell is
    // involved, and paths with spaces arrive whole.
    py.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + arguments);
    // waitForFinished also returns false when the interpreter could not be started, so the marker
    // covers that case as well as a script running longer than 60 seconds.
    if (!py.waitForFinished(60000))
        return QStringLiteral("<timeout>");
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    // The Python traceback is returned in place of the output, so the caller's comparison fails
    // and prints the reason.
    if (py.exitCode() != 0)
        return QStringLiteral("<error> ") + QString::fromUtf8(py.readAllStandardError());
    return out;
}

// The user's number format for a test's scope.
class ScopedLocale
{
public:
    // The previous default is already held when this body runs: members are initialised first, and
    // a default-constructed QLocale takes the current default. Scopes must therefore nest, as each
    // destructor puts back what it found on entry.
    explicit ScopedLocale(const QLocale& l) { QLocale::setDefault(l); }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Low byte first, as the dBASE header stores its lengths: 129 gives 81 00.
QByteArray Le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

// Low byte first over four bytes: 2 gives 02 00 00 00.
QByteArray Le32(uint32_t v)
{
    QByteArray b;
    for (int i = 0; i < 4; ++i)
        b += char((v >> (8 * i)) & 0xFF);
    return b;
}

// Builds one 32-byte field descriptor: 11 bytes of name filled with zeros, the type, 4 zero bytes,
// length, decimals and 14 zero bytes. This puts the type at offset 11, the length at 16 and the
// decimals at 17, the offsets other tests here read directly. The name must not exceed 11
// characters, or the fill size becomes negative.
QByteArray Descriptor(const char* name, char type, int length, int decimals)
{
    QByteArray d(name);
    d.append(QByteArray(11 - d.size(), '\0'));
    d += type;
    d += QByteArray(4, '\0');
    d += char(length);
    d += char(decimals);
    d += QByteArray(14, '\0');
    return d;
}

} // namespace

// ---------------------------------------------------------------- dBASE

TEST(DBaseTable, ThreeColumnTableIsByteExact)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.dbf"));
    // Covers three column kinds at once: a text column wider than the usual 10, a number column
    // whose first value has a point, and a whole-number column with an empty cell, which must stay
    // a number column.
    const CGridModel grid = MakeGrid({{"Lane", "Volume", "Height"}, {"A", "12.5", "7"}, {"LongLaneName", "3", ""}}, 1);
    ASSERT_TRUE(WriteGridAsDbf(grid, path));

    const QDate today = QDate::currentDate();
    QByteArray expected;
    expected += char(3);
    // The year is one byte counted from 1900, so 2024 is stored as 124.
    expected += char(today.year() - 1900);
    expected += char(today.month());
    expected += char(today.day());
    expected += Le32(2);                 // records
    // The header length is 32 bytes of file header, 32 for each of the three descriptors and one
    // closing byte.
    expected += Le16(33 + 3 * 32);       // 129
    // The record length is one flag byte plus the field widths: 1 + 12 + 10 + 10 = 33.
    expected += Le16(1 + 12 + 10 + 10);  // the lane names widen column 0 to 12
    expected += QByteArray(20, '\0');
    expected += Descriptor("Lane", 'C', 12, 0);
    expected += Descriptor("Volume", 'N', 10, 3);
    expected += Descriptor("Height", 'N', 10, 0);
    // This byte closes the descriptor list. It is the extra 1 in the 33 of the header length.
    expected += char(13);
    // The leading blank is the flag byte of a record that is not deleted.
    expected += QByteArray(" ") + "A           " + "      12.5" + "         7";  // text left, numbers right
    // The empty Height cell becomes ten blanks, not a zero.
    expected += QByteArray(" ") + "LongLaneName" + "         3" + "          ";
    // Compared as hex so that a failure prints readable bytes.
    EXPECT_EQ(ReadAll(path).toHex(), expected.toHex());  // no end-of-file byte after the last record
}

TEST(DBaseTable, WriterAddsFieldsAndKeepsFieldNumbersInRange)
{
    // Drives the table writer directly on a memory file, in the order it needs: fields first, then
    // the header, then a record and its fields.
    CMemFile mem;
    CDBase table(mem);
    ASSERT_TRUE(table.IsOpen());
    EXPECT_TRUE(table.AddField(QStringLiteral("AVeryLongFieldName"), 'C', 4, 2));
    EXPECT_TRUE(table.AddField(QStringLiteral("N"), 'N', 8, 3));
    EXPECT_FALSE(table.AddField(QStringLiteral("X"), 'D', 8, 0));   // no such type here
    EXPECT_FALSE(table.AddField(QStringLiteral("X"), 'N', 20, 0));  // longer than a number field
    EXPECT_FALSE(table.AddField(QStringLiteral("X"), 'C', 0, 0));
    // The three refused fields must leave no trace in the header: two descriptors give 33 + 64 =
    // 97 and the record is 1 + 4 + 8 = 13.
    EXPECT_EQ(table.Header().headerLength, 33 + 64);
    EXPECT_EQ(table.Header().recordLength, 1 + 4 + 8);
    ASSERT_TRUE(table.WriteHeader(1));
    ASSERT_TRUE(table.BeginRecord());
    // Field numbers start at 1. With two fields, both 0 and 3 lie outside the range and must be
    // refused without writing.
    EXPECT_FALSE(table.WriteField(0, QStringLiteral("x")));
    EXPECT_FALSE(table.WriteField(3, QStringLiteral("x")));
    EXPECT_TRUE(table.WriteField(1, QStringLiteral("abcdef")));  // cut to 4
    EXPECT_TRUE(table.WriteField(2, QStringLiteral("1.5")));     // filled with zero bytes
    const QByteArray bytes = mem.Data();
    // The first descriptor starts at 32. Its name is cut to 10 characters so that the eleventh
    // byte can stay zero as the terminator.
    EXPECT_EQ(bytes.mid(32, 11), QByteArray("AVeryLongF\0", 11));
    // The field was added with 2 decimals, but as a text field it must store 0.
    EXPECT_EQ(bytes.at(32 + 17), char(0));  // decimals only for number fields
    EXPECT_EQ(bytes.at(64 + 17), char(3));
    // The header is 97 bytes long, so the record starts there: a blank flag, "abcd", then "1.5"
    // with five zero bytes to fill the width of 8. The explicit size 13 is needed because the
    // literal contains zero bytes.
    EXPECT_EQ(bytes.mid(97), QByteArray(" abcd1.5\0\0\0\0\0", 13));
}

TEST(DBaseTable, GroupedHeadersAndLocaleNumbersReadBackWithDbfread)
{
    ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("groups.dbf"));
    // The first header row names groups and an empty cell continues the group to its left. Field
    // names come from the second row with the group's number added, so the last column becomes
    // Note(2). Column 0 has no group and keeps its plain name.
    const CGridModel grid = MakeGrid({{"", "Lane 1", "", "Lane 2", "", ""},
                                      {"Band", "MW", "Vol", "MW", "Vol", "Note"},
                                      {"1", "1.234,5", "12", "0,25", "", "gut"},
                                      {"2", "-3,5", "123456789012", "7,125", "", "x"}},
                                     2);
    ASSERT_TRUE(WriteGridAsDbf(grid, path));
    // The script prints field descriptions and records as JSON, which keeps numbers, strings and
    // empty fields apart for the checks below.
    const QString out = RunPython(QStringLiteral(R"(
import sys, json, dbfread
t = dbfread.DBF(sys.argv[1], encoding='cp1252')
print(json.dumps({'fields': [[f.name, f.type, f.length, f.decimal_count] for f in t.fields],
                  'records': [list(r.values()) for r in t]}))
)"),
                                  {path});
    const QJsonObject doc = QJsonDocument::fromJson(out.toUtf8()).object();
    // A failed script leaves text that is not JSON and so an empty object. The message then shows
    // what Python printed.
    ASSERT_FALSE(doc.isEmpty()) << out.toStdString();
    const QJsonArray fields = doc[QStringLiteral("fields")].toArray();
    ASSERT_EQ(fields.size(), 6);
    // The expected result of the column typing. Band holds digits yet is a text field because it
    // is the first column, and the second Vol column is a number field of the usual width although
    // its cells are empty.
    struct Want
    {
        const char* name;
        const char* type;
        int length;
        int decimals;
    };
    // The MW columns' first values have a point: 3 decimals. Vol(1) is widened.
    const Want want[] = {{"Band", "C", 10, 0},   {"MW(1)", "N", 10, 3}, {"Vol(1)", "N", 12, 0},
                         {"MW(2)", "N", 10, 3},  {"Vol(2)", "N", 10, 0}, {"Note(2)", "C", 10, 0}};
    for (int i = 0; i < 6; ++i) {
        const QJsonArray f = fields[i].toArray();
        EXPECT_EQ(f[0].toString(), QString::fromLatin1(want[i].name)) << i;
        EXPECT_EQ(f[1].toString(), QString::fromLatin1(want[i].type)) << i;
        EXPECT_EQ(f[2].toInt(), want[i].length) << i;
        EXPECT_EQ(f[3].toInt(), want[i].decimals) << i;
    }
    const QJsonArray records = doc[QStringLiteral("records")].toArray();
    ASSERT_EQ(records.size(), 2);
    const QJsonArray r0 = records[0].toArray();
    // A string, not a number, since the first column is written as a text field.
    EXPECT_EQ(r0[0].toString(), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(r0[1].toDouble(), 1234.5);  // thousands separator gone, decimal point a point
    EXPECT_DOUBLE_EQ(r0[2].toDouble(), 12);
    EXPECT_DOUBLE_EQ(r0[3].toDouble(), 0.25);
    // A blank number field reads back as None, which JSON carries as null. An empty cell must not
    // turn into 0.
    EXPECT_TRUE(r0[4].isNull());
    EXPECT_EQ(r0[5].toString(), QStringLiteral("gut"));
    const QJsonArray r1 = records[1].toArray();
    // The field holds "-3.5", since the file takes a decimal point whatever the user's locale.
    EXPECT_DOUBLE_EQ(r1[1].toDouble(), -3.5);
    EXPECT_DOUBLE_EQ(r1[2].toDouble(), 123456789012.0);  // widened, never cut
    EXPECT_DOUBLE_EQ(r1[3].toDouble(), 7.125);
}

TEST(DBaseTable, DecimalsCoverEveryValueOfANumberColumn)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("dec.dbf"));
    // The two number columns need different rules. In A the first value has no point, so the later
    // "12.5" must raise the decimals from 0 to 1. In B the first value has a point, which gives 3,
    // and "0.1234567" must raise that to 7.
    ASSERT_TRUE(WriteGridAsDbf(MakeGrid({{"Lane", "A", "B"}, {"x", "12", "1.5"}, {"y", "12.5", "0.1234567"}}, 1), path));
    const QByteArray bytes = ReadAll(path);
    // Guards the reads below: the file header and three descriptors take 128 bytes. Column A's
    // descriptor starts at 64 and column B's at 96.
    ASSERT_GE(bytes.size(), 32 * 4);
    EXPECT_EQ(bytes.at(64 + 11), 'N');
    EXPECT_EQ(bytes.at(64 + 17), char(1));  // "12" first, "12.5" later: one decimal
    EXPECT_EQ(bytes.at(96 + 17), char(7));  // seven decimals, not three
    // More decimals do not widen the field here, because "0.1234567" has 9 characters and fits in
    // 10.
    EXPECT_EQ(bytes.at(96 + 16), char(10));
}

TEST(DBaseTable, RefusesWhatItCannotHoldAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("old.dbf"));
    {
        // The inner scope closes the file before the export tries to replace it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    QString error;
    // A number of 21 characters does not fit a number field.
    EXPECT_FALSE(WriteGridAsDbf(MakeGrid({{"Lane", "Vol"}, {"A", "123456789012345678901"}}, 1), path, &error));
    EXPECT_FALSE(error.isEmpty());
    // A grid with no cells is refused too. After both refusals the earlier file must still hold
    // its bytes, so checks have to come before the target is touched.
    EXPECT_FALSE(WriteGridAsDbf(CGridModel(), path, &error));
    EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(WriteGridAsDbf(MakeGrid({{"Lane"}, {"A"}}, 1), dir.filePath(QStringLiteral("no/such.dbf")), &error));
}

// ---------------------------------------------------------------- spreadsheet and text

TEST(GridExport, SpreadsheetReadsBackWithXlrd)
{
    ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.xls"));
    // Each odd cell tests one rule: quotes inside a text, a grouped number, blanks around a
    // number, a text with two points, and 400 nines, which exceed the range of a double.
    const CGridModel grid =
        MakeGrid({{"Lane", "Volume", "Note"}, {"Lane \"1\"", "1,234.5", "n/a"}, {"B", " -7 ", "1.2.3"},
                  {"C", QString(400, QLatin1Char('9')), ""}}, 1);
    ASSERT_TRUE(WriteGridAsBiff(grid, path));
    // Prints ctype and value for each cell, where xlrd's ctype 1 is a text and 2 a number. xlrd
    // writes its notices to standard output by default, so logfile sends them elsewhere and keeps
    // them out of the comparison.
    const QString out = RunPython(QStringLiteral(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252', logfile=open('/dev/null', 'w'))
s = b.sheet_by_index(0)
for r in range(s.nrows):
    print('|'.join('%d:%r' % (s.cell(r, c).ctype, s.cell(r, c).value) for c in range(s.ncols)))
)"),
                                  {path});
    // A number too large for a number cell stays text (cut to the 255
    // characters a text cell holds).
    EXPECT_EQ(out, QStringLiteral("1:'Lane'|1:'Volume'|1:'Note'\n"
                                  "1:'Lane \"1\"'|2:1234.5|1:'n/a'\n"
                                  "1:'B'|2:-7.0|1:'1.2.3'\n"
                                  "1:'C'|1:'") +
                       QString(255, QLatin1Char('9')) + QStringLiteral("'|1:''\n"));
}

// A text becomes a number only when it is one in the user's notation:
// separators are never dropped from any other text, and a number written
// with the other notation's separators stays a text.
TEST(GridExport, NumbersOnlyFromTextsOfTheUsersNotation)
{
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("n.xls")), csv = dir.filePath(QStringLiteral("n.csv")),
                  dbf = dir.filePath(QStringLiteral("n.dbf"));
    // Prints the data row from column 1 on. The header row and the lane name are left out because
    // they are not in question here.
    const QString readXls = QStringLiteral(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)
print('|'.join('%d:%r' % (s.cell(1, c).ctype, s.cell(1, c).value) for c in range(1, s.ncols)))
)");
    {
        ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
        // In German the point groups digits by three. "1.234" and "-1.000" are therefore numbers,
        // while "12.34", "0.5" and the date break the grouping and must stay texts with their
        // points in place.
        const CGridModel grid = MakeGrid(
            {{"Lane", "Ecc", "Half", "Date", "Vol", "Count", "Minus"}, {"A", "12.34", "0.5", "17.12.2024", "1.234,5", "1.234", "-1.000"}},
            1);
        ASSERT_TRUE(WriteGridAsBiff(grid, xls));
        EXPECT_EQ(RunPython(readXls, {xls}).toStdString(),
                  "1:'12.34'|1:'0.5'|1:'17.12.2024'|2:1234.5|2:1234.0|2:-1000.0\n");
        ASSERT_TRUE(WriteGridAsCsv(grid, csv, QStringLiteral(";")));
        // Skips the header line. Recognised numbers appear in plain notation without grouping,
        // "1.234,5" as 1234.5, and the texts are unchanged.
        EXPECT_EQ(ReadAll(csv).mid(ReadAll(csv).indexOf("\r\n") + 2).toStdString(),
                  "\"A\";\"12.34\";\"0.5\";\"17.12.2024\";\"1234.5\";\"1234\";\"-1000\"\r\n");
        ASSERT_TRUE(WriteGridAsDbf(grid, dbf));
        const QByteArray table = ReadAll(dbf);
        // The 328 bytes are 32 of file header, 7 descriptors of 32, the closing byte, one flag
        // byte and seven fields of 10. The exact size also shows that no field was widened.
        ASSERT_EQ(table.size(), 32 + 7 * 32 + 1 + 1 + 7 * 10);
        std::string types;
        // Collects the type byte at offset 11 of each descriptor.
        for (int j = 0; j < 7; ++j)
            types += table.at(32 + 32 * j + 11);
        EXPECT_EQ(types, "CCCCNNN");
        // Starts after the header, the flag byte and the lane field. Texts fill their field from
        // the left and numbers from the right, so the alignment confirms the types.
        EXPECT_EQ(table.mid(32 + 7 * 32 + 1 + 1 + 10).toStdString(),
                  "12.34     0.5       17.12.2024    1234.5      1234     -1000");
    }
    ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // The same question with the separators swapped: "1,234.5" and "12.34" are now numbers, while
    // "1,2,3" and "0,5" are not, because their commas do not stand before groups of three digits.
    const CGridModel grid = MakeGrid({{"Lane", "List", "Vol", "Ecc", "Half"}, {"A", "1,2,3", "1,234.5", "12.34", "0,5"}}, 1);
    ASSERT_TRUE(WriteGridAsBiff(grid, xls));
    EXPECT_EQ(RunPython(readXls, {xls}).toStdString(), "1:'1,2,3'|2:1234.5|2:12.34|1:'0,5'\n");
    ASSERT_TRUE(WriteGridAsCsv(grid, csv, QStringLiteral(";")));
    EXPECT_TRUE(ReadAll(csv).endsWith("\"A\";\"1,2,3\";\"1234.5\";\"12.34\";\"0,5\"\r\n"));
}

// A cell the table gives as a number (its value) is a number in every export
// and every locale, however its text shows it.
TEST(GridExport, NumbersGivenAsNumbersStayNumbersInEveryLocale)
{
    // These formats differ in both the decimal sign and the grouping character. French and Swiss
    // German group with characters other than point and comma, and the C locale writes no
    // grouping.
    const QLocale locales[] = {QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::French, QLocale::France), QLocale(QLocale::German, QLocale::Switzerland),
                               QLocale::c()};
    const double values[] = {1234.5, -1000, 12345678, 0.25};
    QTemporaryDir dir;
    const QString xls = dir.filePath(QStringLiteral("v.xls")), csv = dir.filePath(QStringLiteral("v.csv")),
                  dbf = dir.filePath(QStringLiteral("v.dbf"));
    for (const QLocale& locale : locales) {
        SCOPED_TRACE(locale.name().toStdString());
        ScopedLocale scoped{locale};
        CGridModel grid;
        // One header row, one data row, and a lane column in front of the values.
        grid.SetShape(2, 1 + int(std::size(values)), 1, 1);
        grid.SetText(0, 0, QStringLiteral("Lane"), CGridModel::Align::Centre);
        grid.SetText(1, 0, QStringLiteral("A"), CGridModel::Align::Centre);
        for (int j = 0; j < int(std::size(values)); ++j) {
            grid.SetText(0, j + 1, QStringLiteral("V%1").arg(j), CGridModel::Align::Centre);
            // Written through the cell itself, as SetText sets a text and leaves no way to pass
            // the value.
            CGridModel::Cell& cell = grid.At(1, j + 1);
            const double v = values[size_t(j)];
            // Shown as the user's notation writes it: "1.234,5", "-1.000",
            // "12.345.678" and "0,250" in German.
            cell.text = locale.toString(v, 'f', v == 0.25 ? 3 : v == 1234.5 ? 1 : 0);
            // The value must win over the text. The display form of 0.25 has three decimals, so an
            // export that used the text would give 0.250 and fail the checks below.
            cell.value = v;
        }
        ASSERT_TRUE(WriteGridAsBiff(grid, xls));
        EXPECT_EQ(RunPython(QStringLiteral(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)
print('|'.join('%d:%r' % (s.cell(1, c).ctype, s.cell(1, c).value) for c in range(1, s.ncols)))
)"),
                            {xls})
                      .toStdString(),
                  "2:1234.5|2:-1000.0|2:12345678.0|2:0.25\n");
        // The comma is tried too, because it is also a decimal sign in some of these locales. The
        // numbers must still come out with a point and inside quotes.
        for (const QString& separator : {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t")}) {
            ASSERT_TRUE(WriteGridAsCsv(grid, csv, separator));
            const QByteArray s = ToAnsi(separator);
            EXPECT_EQ(ReadAll(csv).toStdString(), ("\"Lane\"" + s + "\"V0\"" + s + "\"V1\"" + s + "\"V2\"" + s + "\"V3\"\r\n" +
                                                   "\"A\"" + s + "\"1234.5\"" + s + "\"-1000\"" + s + "\"12345678\"" + s +
                                                   "\"0.25\"\r\n")
                                                      .toStdString())
                << separator.toStdString();
        }
        ASSERT_TRUE(WriteGridAsDbf(grid, dbf));
        // dbfread gives an int for a field without a point and a float otherwise, so printing
        // -1000 rather than -1000.0 also shows that no decimals were written for whole numbers.
        const QString out = RunPython(QStringLiteral(R"(
import sys, dbfread
t = dbfread.DBF(sys.argv[1])
print(''.join(f.type for f in t.fields), [list(r.values())[1:] for r in t])
)"),
                                      {dbf});
        EXPECT_EQ(out.toStdString(), "CNNNN [[1234.5, -1000, 12345678, 0.25]]\n");
    }
}

// The cells' attribute bytes, byte for byte: numbers and texts of digits and
// separators alone (a grouped number, a date) right-aligned, other texts
// left-aligned, fixed cells centred, every cell framed.
TEST(GridExport, SpreadsheetCellAttributesAreByteExact)
{
    ScopedLocale german{QLocale(QLocale::German, QLocale::Germany)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.xls"));
    // MakeGrid marks these cells as left-aligned, so the centred and right-aligned ones below show
    // that the export picks the alignment from the kind of cell and its content.
    ASSERT_TRUE(WriteGridAsBiff(MakeGrid({{"Lane", "Count", "Date", "Note"}, {"A", "1.234", "17.12.2024", "n/a"}}, 1), path));
    // After its code, a record gives its data length, then row, column, three attribute bytes and
    // the content. For "Lane" the length is 2 + 2 + 3 + 1 + 4 = 12, or 0C; for the number it is 2
    // + 2 + 3 + 8 = 15, or 0F. The number record comes before the texts, so the order of writing
    // is fixed here as well. fromHex skips the blanks.
    const QByteArray want = QByteArray::fromHex(
        "09000400020010003100 0A00C800000005417269616C 430004000000 0000"  // start, font, cell format
        "03000F00 0100 0100 00007B 0000000000489340"                      // 1.234: the number 1234, right
        "04000C00 0000 0000 00007A 04 4C616E65"                           // "Lane", fixed: centred
        "04000D00 0000 0100 00007A 05 436F756E74"                         // "Count"
        "04000C00 0000 0200 00007A 04 44617465"                           // "Date"
        "04000C00 0000 0300 00007A 04 4E6F7465"                           // "Note"
        "04000900 0100 0000 00007A 01 41"                                 // "A", fixed column
        "04001200 0100 0200 00007B 0A 31372E31322E32303234"               // "17.12.2024": a text, right
        "04000B00 0100 0300 000079 03 6E2F61"                             // "n/a": left
        "0A000000");
    EXPECT_EQ(ReadAll(path).toHex(' ').toStdString(), want.toHex(' ').toStdString());
}

// Gnumeric and LibreOffice open every spreadsheet export cleanly, with every
// cell, numbers as numbers.
TEST(GridExport, OtherSpreadsheetProgramsReadEveryCell)
{
    QTemporaryDir dir;
    const QString german = dir.filePath(QStringLiteral("de.xls")), english = dir.filePath(QStringLiteral("en.xls"));
    {
        ScopedLocale scoped{QLocale(QLocale::German, QLocale::Germany)};
        CGridModel grid = MakeGrid({{"", "Lane 1", "Lane 2"}, {"Band", "Vol", "Note"}, {"1", "1.234,5", "12.34"}, {"2", "", "17.12.2024"}}, 2);
        // This cell gets its number as a value, while the one above it has just the text
        // "1.234,5". Both ways must reach the other programs as numbers.
        grid.At(3, 1).text = QStringLiteral("-1.000");
        grid.At(3, 1).value = -1000;
        ASSERT_TRUE(WriteGridAsBiff(grid, german));
    }
    {
        ScopedLocale scoped{QLocale(QLocale::English, QLocale::UnitedStates)};
        ASSERT_TRUE(WriteGridAsBiff(MakeGrid({{"Lane", "Volume", "Note"}, {"Lane \"1\"", "1,234.5", "n/a"}, {"B", " -7 ", "1.2.3"}}, 1),
                                    english));
    }
    // An empty result means there is no reading to compare. The test is then skipped with the
    // reason in missing instead of failing on a machine without these programs.
    QString missing;
    const auto readings = oz::testing::ReadWithOtherSpreadsheetPrograms({german, english}, &missing);
    if (readings.empty())
        GTEST_SKIP() << missing.toStdString();
    using oz::testing::Number;
    using oz::testing::Text;
    // The lane numbers in the first column are numbers in the spreadsheet, unlike in the dBASE
    // table, where the first column is text.
    const oz::testing::SExpectedSheet expectedGerman = {
        {Text(""), Text("Lane 1"), Text("Lane 2")},
        {Text("Band"), Text("Vol"), Text("Note")},
        {Number(1), Number(1234.5), Text("12.34")},
        {Number(2), Number(-1000), Text("17.12.2024")},
    };
    const oz::testing::SExpectedSheet expectedEnglish = {
        {Text("Lane"), Text("Volume"), Text("Note")},
        {Text("Lane \"1\""), Number(1234.5), Text("n/a")},
        {Text("B"), Number(-7), Text("1.2.3")},
    };
    // Each reading covers both files, with the index following the order in which they were
    // passed: 0 is the German one, 1 the English one. An empty comparison text means no
    // difference.
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.program.toStdString());
        EXPECT_EQ(oz::testing::CompareSheetCells(reading, 0, expectedGerman).toStdString(), "");
        EXPECT_EQ(oz::testing::CompareSheetCells(reading, 1, expectedEnglish).toStdString(), "");
        // The check for messages applies to ssconvert alone; what another program prints does not
        // fail the test.
        if (reading.program == QLatin1String("ssconvert")) {
            EXPECT_EQ(reading.messages.trimmed().toStdString(), "") << "opened with complaints";
        }
    }
}

// Readers refuse a whole spreadsheet with a cell beyond 16384 rows or 256
// columns: such a table is refused before anything is written.
TEST(GridExport, SpreadsheetBeyondTheFormatIsRefusedAndTheOldFileKept)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.xls"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old contents");
    }
    CGridModel grid;
    // One row too many and one column too many, separately, so that both limits are tested.
    for (const auto& [rows, columns] : {std::pair{16385, 1}, std::pair{1, 257}}) {
        grid.SetShape(rows, columns, 1, 1);
        QString error;
        EXPECT_FALSE(WriteGridAsBiff(grid, path, &error)) << rows << " x " << columns;
        EXPECT_TRUE(error.contains(QStringLiteral("16384 rows and 256 columns"))) << error.toStdString();
        // The old bytes must survive, so the size has to be checked before the target file is
        // opened for writing.
        EXPECT_EQ(ReadAll(path), QByteArray("old contents"));
    }
    // The largest tables the format holds read back.
    for (const auto& [rows, columns] : {std::pair{16384, 1}, std::pair{1, 256}}) {
        // No fixed rows or columns, so the last cell is an ordinary data cell. Filling just that
        // corner makes the reader report the full size.
        grid.SetShape(rows, columns, 0, 0);
        grid.SetText(rows - 1, columns - 1, QStringLiteral("7"), CGridModel::Align::Left);
        ASSERT_TRUE(WriteGridAsBiff(grid, path));
        // The last cell must come back as 7.0, a number, at the extreme row or column.
        EXPECT_EQ(RunPython(QStringLiteral(R"(
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)
print(s.nrows, s.ncols, s.cell(s.nrows - 1, s.ncols - 1).value)
)"),
                            {path}),
                  QStringLiteral("%1 %2 7.0\n").arg(rows).arg(columns));
    }
}

TEST(GridExport, CsvQuotesCellsAndRoundTripsThroughPythonCsv)
{
    ScopedLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("res.csv"));
    // A grid without a header row is written like any other: its one row is quoted and ends with
    // CR LF.
    ASSERT_TRUE(WriteGridAsCsv(MakeGrid({{"a", "b", "c"}}, 0), path, QStringLiteral(";")));
    EXPECT_EQ(ReadAll(path), QByteArray("\"a\";\"b\";\"c\"\r\n"));

    // The lane names contain quotes, a semicolon and a comma, so for both separators used below a
    // cell holds the separator itself and depends on the quoting.
    const CGridModel grid = MakeGrid({{"Lane", "Vol"}, {"Lane \"7\"; left", "1,234.5"}, {"A, b", " 12 "}}, 1);
    // An empty separator must fall back to the semicolon, which is why the reader is given one in
    // that case.
    for (const QString& sep : {QStringLiteral(";"), QStringLiteral(","), QString()}) {
        ASSERT_TRUE(WriteGridAsCsv(grid, path, sep));
        // newline='' leaves the line ends to the csv module, which needs them untouched to parse
        // quoted cells correctly.
        const QString out = RunPython(QStringLiteral(R"(
import sys, csv, json
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))
)"),
                                      {path, sep.isEmpty() ? QStringLiteral(";") : sep});
        // The raw string holds JSON, so its backslashes are JSON escapes and not part of the cell.
        // Numbers arrive without grouping or surrounding blanks: "1,234.5" as 1234.5 and " 12 " as
        // 12.
        EXPECT_EQ(out.trimmed(), QStringLiteral(R"([["Lane", "Vol"], ["Lane \"7\"; left", "1234.5"], ["A, b", "12"]])"))
            << sep.toStdString();
    }
}

TEST(GridExport, TextTableBlocksOfFiveColumns)
{
    // Makes a lane column and columns - 1 numbered ones, with the value ten times the column
    // number, so a misplaced cell shows at once.
    auto wide = [](int columns) {
        QStringList header{QStringLiteral("Lane")};
        QStringList row{QStringLiteral("A")};
        for (int j = 1; j < columns; ++j) {
            header << QStringLiteral("C %1").arg(j);
            row << QString::number(j * 10);
        }
        return MakeGrid({header, row}, 1);
    };
    // Six cells of 12 characters, each with its leading star, and one closing star: 6 * 12 + 1 =
    // 73.
    const QByteArray border = QByteArray(73, '*') + "\r\n";
    // Eight columns are the lane and seven others, so the first block takes five and the second
    // the remaining two. The lane column is repeated at the start of the second block.
    const QByteArray eight = GridTextTable(wide(8));
    EXPECT_EQ(eight.count(border), 6);  // two blocks of three borders
    EXPECT_TRUE(eight.startsWith(border + "* Lane      *        C1 *        C2 *        C3 *        C4 *        C5 *\r\n" +
                                 border + "* A         *        10 *        20 *        30 *        40 *        50 *\r\n" +
                                 border + "\r\n"));
    // The second block keeps the full width, with three blank cells after its two values, so its
    // borders match those of the first.
    EXPECT_TRUE(eight.contains("* A         *        60 *        70 *           *           *           *\r\n"));
    // Exactly five columns after the lane fill one block; no empty second one may follow.
    EXPECT_EQ(GridTextTable(wide(6)).count(border), 3);
    EXPECT_TRUE(GridTextTable(CGridModel()).isEmpty());
    // A first column alone still gives its block.
    EXPECT_EQ(GridTextTable(MakeGrid({{"Lane"}, {"A"}}, 1)),
              QByteArray("*************\r\n* Lane      *\r\n*************\r\n* A         *\r\n*************\r\n\r\n"));
}

TEST(GridExport, AuditTableIsOneBlockOfEightColumns)
{
    const CGridModel grid = MakeGrid({{"User", "Date/hour", "Kind of action", "Old value", "New value", "Software",
                                       "Version", "Station"},
                                      {"admin", "17/12/2026 06:00:00", "Lane def -Gap val", "2", "a value too long",
                                       "Lanix", "15.07", "BENCH"}},
                                     1);
    // Unlike GridTextTable, this layout does not split into blocks: eight columns give just the
    // three borders around header and body.
    const QByteArray text = AuditGridTextTable(grid);
    const QByteArray border = QByteArray(120, '-') + "\r\n";
    EXPECT_EQ(text.count(border), 3);
    const QList<QByteArray> lines = text.split('\n');
    ASSERT_GE(lines.size(), 4);
    // A value too long for its column loses its beginning: "a value too long" keeps the last 10
    // characters behind three dots, 13 in total.
    EXPECT_EQ(lines[3], QByteArray(" admin           17/12/2026 06:00:00 Lane def -Gap val             2"
                                   "...e too long        Lanix        15.07        BENCH\r"));
    CMemFile mem;
    // Writing to a file must give the same bytes as the function that returns the text.
    WriteAuditGridAsText(grid, mem);
    EXPECT_EQ(mem.Data(), text);
}

// ---------------------------------------------------------------- send to spreadsheet

namespace {

// Answers the export's questions about the desktop from plain members, which a test fills before
// it calls VisualExcel. Nothing is read from a registry, a process list or a window, so the
// outcome depends on the test's own data alone.
class FakeDesktop : public ISpreadsheetDesktop
{
public:
    explicit FakeDesktop(const QString& folder) : folder(folder) {}
    QString BuildWorkingPath(const QString& name) override { return folder + QLatin1Char('/') + name; }
    // The section counts as present as soon as a test puts any key into ini; an empty map stands
    // for a missing ini file.
    bool IniHasSection(const QString& section) override { return section == QLatin1String("File Excel") && !ini.empty(); }
    // The default passed by the caller is ignored and a missing key gives an empty string.
    QString IniGetString(const QString& key, const QString&) override
    {
        auto it = ini.find(key);
        return it == ini.end() ? QString() : it->second;
    }
    bool ReadClassesDefault(const QString& key, QString& value) override
    {
        auto it = classes.find(key);
        if (it == classes.end())
            return false;
        value = it->second;
        return true;
    }
    // Notes the extension asked for, so a test can check which one was looked up, and answers from
    // the flag whatever the extension.
    bool OpenUserChoiceKey(const QString& extension) override
    {
        openedKeys << extension;
        return userChoiceKey;
    }
    bool ReadUserChoiceValue(const QString&, const QString& name, QString& value) override
    {
        auto it = userChoice.find(name);
        if (it == userChoice.end())
            return false;
        value = it->second;
        return true;
    }
    QStringList RunningExecutables() override { return running; }
    // The same answer for each process number. With processRuns set, a wait for the started script
    // can end just by reaching its limit.
    bool IsProcessRunning(int64_t) override { return processRuns; }
    bool IsFileShownInWindow(const QString& path) override { return shown.count(path) > 0; }

    QString folder;
    std::map<QString, QString> ini;
    std::map<QString, QString> classes;
    bool userChoiceKey = false;
    std::map<QString, QString> userChoice;
    QStringList openedKeys;
    QStringList running;
    bool processRuns = false;
    std::set<QString> shown;
};

// Gives each test a fresh folder, fake desktop and service doubles. The desktop in place before is
// kept in SetUp and put back in TearDown, so later tests do not meet the fake one.
class SendToSpreadsheet : public ::testing::Test
{
protected:
    void SetUp() override
    {
        desktop = std::make_shared<FakeDesktop>(dir.path());
        previous = InstallSpreadsheetDesktop(desktop);
    }
    void TearDown() override { InstallSpreadsheetDesktop(previous); }

    // The trace's texts, checked for their time stamps.
    QStringList Trace()
    {
        QStringList texts;
        // The middle group is greedy, so a text that itself contains > and < is captured up to the
        // last < of the line.
        static const QRegularExpression line(QStringLiteral(R"(^\d\d/\d\d/\d{4} \d\d:\d\d:\d\d >(.*)<$)"));
        for (const QByteArray& raw : ReadAll(desktop->BuildWorkingPath(QStringLiteral("ExcelTrace.txt"))).split('\n')) {
            // The last line ends with a line feed, which leaves an empty piece after the split.
            if (raw.isEmpty())
                continue;
            EXPECT_TRUE(raw.endsWith('\r'));
            const auto m = line.match(QString::fromLatin1(raw.chopped(1)));
            EXPECT_TRUE(m.hasMatch()) << raw.toStdString();
            texts << m.captured(1);
        }
        return texts;
    }

    QTemporaryDir dir;
    // Records the programs that would be started and the message boxes that would be shown.
    oz::test::CServiceDoubles doubles;
    std::shared_ptr<FakeDesktop> desktop;
    std::shared_ptr<ISpreadsheetDesktop> previous;
    // Not const, since one test reshapes it past the format's limits.
    CGridModel grid = MakeGrid({{"Lane", "Vol"}, {"A", "12.5"}}, 1);
};

} // namespace

TEST_F(SendToSpreadsheet, WithoutIniWritesTheSpreadsheetAndOpensItWithTheDesktopHandler)
{
    const QString file = VisualExcel(grid);
    EXPECT_EQ(file, dir.filePath(QStringLiteral("visual_excel.xls")));
    // The explicit size is needed because the second byte is zero and would end the literal.
    EXPECT_TRUE(ReadAll(file).startsWith(QByteArray("\x09\x00", 2)));  // the sheet's start record
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, oz::DocumentOpener());
    EXPECT_EQ(doubles.starter->started[0].arguments, QStringList{file});
    // Without an ini the program lookup asks about .csv although an .xls file is written. With
    // EXT=xls it asks about .xls, as the conversion test below checks.
    EXPECT_EQ(desktop->openedKeys, QStringList{QStringLiteral(".csv")});
    // Fixes the order of the steps: the old file goes before the export starts, and the choice of
    // program follows a finished export. "Open Office used" appears although ExcelUsed() returned
    // true, because no open command is registered in classes.
    EXPECT_EQ(Trace(), (QStringList{"Entering VisualExcel", "No Ini file found : File Format ><", "old FileRemoved",
                                    "Entering ExportExcel", "Exit ExportExcel", "Exportation done",
                                    "ExcelUsed() returned true", "Open Office used",
                                    "Request to open the file >" + file + "<"}));
}

TEST_F(SendToSpreadsheet, ATableTooLargeForASpreadsheetIsRefusedWithAMessageAndNothingOpens)
{
    // 20000 rows exceed the 16384 a spreadsheet holds. The failure must show as an empty path, one
    // message box and no started program.
    grid.SetShape(20000, 2, 1, 1);
    EXPECT_TRUE(VisualExcel(grid).isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("visual_excel.xls"))));
    EXPECT_TRUE(doubles.starter->started.empty());
    ASSERT_EQ(doubles.boxes->shown.size(), 1u);
    EXPECT_TRUE(doubles.boxes->shown[0].text.contains(QStringLiteral("20000 rows")));
    EXPECT_TRUE(Trace().contains(QStringLiteral("Exportation failed")));
}

TEST_F(SendToSpreadsheet, CsvExtensionWritesCsvWithTheSeparatorAndRunsNoScript)
{
    // The keys are looked up by exact text, so SEPERATOR must keep this spelling.
    desktop->ini = {{"EXT", "csv"}, {"SEPERATOR", ","}};
    const QString file = VisualExcel(grid);
    EXPECT_EQ(file, dir.filePath(QStringLiteral("visual_excel.csv")));
    EXPECT_EQ(ReadAll(file), QByteArray("\"Lane\",\"Vol\"\r\n\"A\",\"12.5\"\r\n"));
    // A single start, the desktop's opener, shows that the csv path needs no conversion script.
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, oz::DocumentOpener());
    // The export goes straight from removing the old file to done, without the ExportExcel entries
    // of the spreadsheet path.
    EXPECT_EQ(Trace().mid(0, 4), (QStringList{"Entering VisualExcel", "Ini file found : File Format >csv< >,<",
                                              "old FileRemoved", "Exportation done"}));
}

TEST_F(SendToSpreadsheet, AFileShownInAWindowMovesToTheNextNumber)
{
    // The first two names are both reported as shown in a window, so the search has to go on past
    // 1 and settle on 2.
    desktop->shown = {dir.filePath(QStringLiteral("visual_excel.xls")), dir.filePath(QStringLiteral("visual_excel1.xls"))};
    for (const char* name : {"visual_excel.xls", "visual_excel1.xls"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(VisualExcel(grid), dir.filePath(QStringLiteral("visual_excel2.xls")));
}

TEST_F(SendToSpreadsheet, XlsThroughTheConversionScriptPassesSeparateArguments)
{
    // EXT=xls set in the ini takes another path than no ini at all: a csv file is written first
    // and a script turns it into the spreadsheet.
    desktop->ini = {{"EXT", "xls"}, {"SEPERATOR", ";"}};
    desktop->processRuns = true;  // the script host outlives the wait
    const uint64_t before = GetTickCount64();
    const QString file = VisualExcel(grid);
    // IsProcessRunning keeps answering true, so the wait ends at its limit of 5 * 1000 ms and the
    // export carries on.
    EXPECT_EQ(GetTickCount64() - before, 5000u);  // five waits of one second
    const QString csv = dir.filePath(QStringLiteral("visual_excel.csv"));
    EXPECT_EQ(ReadAll(csv), QByteArray("\"Lane\";\"Vol\"\r\n\"A\";\"12.5\"\r\n"));
    // The first start is the script host and the second opens the result.
    ASSERT_EQ(doubles.starter->started.size(), 2u);
    EXPECT_EQ(doubles.starter->started[0].program, QStringLiteral("cscript"));
    // Script, source and target are separate entries, so a folder name with blanks cannot split
    // one of them.
    EXPECT_EQ(doubles.starter->started[0].arguments,
              (QStringList{dir.filePath(QStringLiteral("CSV_To_XLS_Script.vbs")), csv, file}));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("ExecScriptFile.bat"))));
    EXPECT_EQ(desktop->openedKeys, QStringList{QStringLiteral(".xls")});
    const QStringList trace = Trace();
    EXPECT_TRUE(trace.contains("ExportExcel:csvFile =" + csv));
    EXPECT_TRUE(trace.contains(QStringLiteral("Entering ExecScriptFile->FName=cscript")));
    // The trace joins program and arguments with blanks for reading; the start itself uses the
    // list checked above.
    EXPECT_TRUE(trace.contains("Execute:pCmd=cscript " + dir.filePath(QStringLiteral("CSV_To_XLS_Script.vbs")) + " " +
                               csv + " " + file));
}

TEST_F(SendToSpreadsheet, TheRegisteredOpenCommandStartsWithTheFileAsItsOwnArgument)
{
    // The lookup takes two steps: the extension gives a class name, and that class's
    // shell\open\command gives the command line. The quoted program path contains a blank, so the
    // quotes must decide where it ends.
    desktop->classes = {{".xls", "Sheet.8"}, {"Sheet.8\\shell\\open\\command", "\"C:\\Office 9\\SHEET.EXE\" /e \"%1\""}};
    const QString file = VisualExcel(grid);
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, QStringLiteral("C:\\Office 9\\SHEET.EXE"));
    // The switch stays in its place, and %1 is replaced by the file without the quotes.
    EXPECT_EQ(doubles.starter->started[0].arguments, (QStringList{"/e", file}));
    const QStringList trace = Trace();
    EXPECT_TRUE(trace.contains(QStringLiteral("Excel used")));
    EXPECT_FALSE(trace.contains(QStringLiteral("Open Office used")));

    // The same program already running: the desktop handler opens the file.
    doubles.starter->started.clear();
    // The command and the running program differ in case alone, so the match must ignore case.
    // This command is also unquoted, unlike the first.
    desktop->classes["Sheet.8\\shell\\open\\command"] = "c:\\office\\sheet.exe %1";
    desktop->running = {"C:\\OFFICE\\SHEET.EXE"};
    VisualExcel(grid);
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, oz::DocumentOpener());
    EXPECT_TRUE(Trace().contains(QStringLiteral("Excel already running")));
}

TEST_F(SendToSpreadsheet, SpreadsheetProgramTest)
{
    desktop->userChoiceKey = true;
    struct Case
    {
        std::map<QString, QString> values;
        bool used;
    };
    // The choice counts as another program for scalc.exe and for the two Progid values of the
    // OpenOffice family. An unknown name counts as Excel, and so does a key that holds neither
    // value.
    const Case cases[] = {
        {{{"Application", "scalc.exe"}}, false},
        {{{"Application", "SHEET.EXE"}}, true},
        {{{"Progid", "OpenOffice.org.Calc"}}, false},
        {{{"Progid", "soffice.StarCalc.8"}}, false},
        {{{"Progid", "Sheet.8"}}, true},
        {{}, true},
    };
    for (const Case& c : cases) {
        desktop->userChoice = c.values;
        EXPECT_EQ(ExcelUsed(QString()), c.used) << (c.values.empty() ? "none" : c.values.begin()->second.toStdString());
    }
    // Without a user choice key the answer is true as well.
    desktop->userChoiceKey = false;
    EXPECT_TRUE(ExcelUsed(QStringLiteral("xls")));
}

// Runs without the fixture, so the desktop in place is not the fake one: the ini and the trace are
// real files in the working folder. Starting programs still goes through the doubles.
TEST(SendToSpreadsheetOnThisDesktop, ReadsTheProgramIniOfTheWorkingFolderAndOpensWithTheDesktopHandler)
{
    QTemporaryDir root;
    SetFoldersRoot(root.path());
    const QString working = root.path() + QStringLiteral("/Program/working");
    // The folder must exist before the ini can be written into it.
    ASSERT_TRUE(QDir().mkpath(working));
    {
        QFile ini(working + QStringLiteral("/Gelmora.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[File Excel]\r\nEXT=csv\r\nSEPERATOR=,\r\n");
    }
    oz::test::CServiceDoubles doubles;
    const QString file = VisualExcel(MakeGrid({{"Lane", "Vol"}, {"A", "1"}}, 1));
    // Reset before the checks, because a failing ASSERT leaves the test at once and would carry
    // the temporary root into later tests.
    SetFoldersRoot(QString());
    EXPECT_EQ(file, working + QStringLiteral("/visual_excel.csv"));
    EXPECT_EQ(ReadAll(file), QByteArray("\"Lane\",\"Vol\"\r\n\"A\",\"1\"\r\n"));
    ASSERT_EQ(doubles.starter->started.size(), 1u);
    EXPECT_EQ(doubles.starter->started[0].program, oz::DocumentOpener());
    EXPECT_EQ(doubles.starter->started[0].arguments, QStringList{file});
    // The first of the two closing signs belongs to the separator in the text, the second ends the
    // trace line.
    EXPECT_TRUE(ReadAll(working + QStringLiteral("/ExcelTrace.txt")).contains(">Ini file found : File Format >csv< >,<<\r\n"));
}
