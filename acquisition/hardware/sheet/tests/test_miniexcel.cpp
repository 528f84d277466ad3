#include "acquisition/hardware/sheet/MiniExcel.h"

#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/testing/OtherSpreadsheets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace miniexcel;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

QByteArray written(excelSheet& sheet)
{
    CMemFile file;
    sheet.Write(file);
    return file.Data();
}

// The start record, then the one font (Arial, 10 point) and the one cell
// format that every cell refers to.
const char* const start = "09 00 04 00 02 00 10 00"
                          "31 00 0A 00 C8 00 00 00 05 41 72 69 61 6C"
                          "43 00 04 00 00 00 00 00";
constexpr qsizetype startSize = 8 + 14 + 8;
const char* const end = "0A 00 00 00";

} // namespace

// Whole files, byte for byte, written out from the record tables.
TEST(MiniExcel, FilesAreByteExact)
{
    struct Case
    {
        const char* name;
        void (*fill)(excelSheet&);
        const char* body; // between the start and end records
    };
    const Case cases[] = {
        {"empty sheet", [](excelSheet&) {}, ""},
        {"12.5 centred with all borders",
         [](excelSheet& s) {
             excelValue& v = s.Cell(1, 0);
             v.SetNumber(12.5);
             v.SetAlignment(2);
             v.SetBorder(0x78);
         },
         "03 00 0F 00 01 00 00 00 00 00 7A 00 00 00 00 00 00 29 40"},
        {"numbers first in column order, then texts",
         [](excelSheet& s) {
             s.Cell(0, 0).SetText("Hi");
             s.Cell(1, 1).SetNumber(-1.0);
             s.Cell(1, 0).SetNumber(2.0);
         },
         "03 00 0F 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 40"
         "03 00 0F 00 01 00 01 00 00 00 00 00 00 00 00 00 00 F0 BF"
         "04 00 0A 00 00 00 00 00 00 00 00 02 48 69"},
        {"addressed cells with a look but no value write nothing",
         [](excelSheet& s) {
             s.Cell(3, 4).SetAlignment(3);
             s.Cell(3, 4).SetBorder(0x08);
             s.Cell(0, 2);
         },
         ""},
        {"empty text", [](excelSheet& s) { s.Cell(0, 1).SetText(""); }, "04 00 08 00 00 00 01 00 00 00 00 00"},
        {"text then number is a number only",
         [](excelSheet& s) {
             s.Cell(0, 0).SetText("abc");
             s.Cell(0, 0).SetNumber(0.0);
         },
         "03 00 0F 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
        {"last cell of the format", [](excelSheet& s) { s.Cell(0x3FFF, 0xFF).SetText("x"); }, "04 00 09 00 FF 3F FF 00 00 00 00 01 78"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        excelSheet sheet;
        c.fill(sheet);
        EXPECT_EQ(written(sheet).toHex(' '), (hex(start) + hex(c.body) + hex(end)).toHex(' '));
    }
    excelSheet empty;
    EXPECT_EQ(written(empty).size(), startSize + 4);
}

TEST(MiniExcel, AlignmentAndBorderKeepEachOther)
{
    excelValueAttributes a;
    a.SetBorder(0x78 | 0x87); // bits outside the border field are ignored
    EXPECT_EQ(a.attributes[2], 0x78);
    a.SetAlignment(0xFC); // only bits 0-2: 4, fill
    EXPECT_EQ(a.attributes[2], 0x7C);
    a.SetBorder(0x10);
    EXPECT_EQ(a.attributes[2], 0x14);
    a.SetAlignment(1);
    EXPECT_EQ(a.attributes[2], 0x11);
    EXPECT_EQ(a.attributes[0], 0);
    EXPECT_EQ(a.attributes[1], 0);
}

// A cell owns its text: copies are independent, clearing empties the cell.
TEST(MiniExcel, CellsOwnTheirTexts)
{
    excelSheet sheet;
    sheet.Cell(0, 0).SetText("first");
    excelValue copy = sheet.Cell(0, 0);
    sheet.Cell(0, 0).SetText("second");
    sheet.Cell(0, 5); // the row grows and moves its cells
    EXPECT_EQ(copy.Text(), "first");
    EXPECT_EQ(sheet.Cell(0, 0).Text(), "second");
    copy.Clear();
    EXPECT_EQ(copy.Type(), unsigned(typeEmpty));
    EXPECT_EQ(sheet.Rows()[0].size(), 6u);
    EXPECT_TRUE(sheet.Rows().size() == 1);
    sheet.Cell(0, 0).SetText(QStringLiteral("\u00b5m \u00e9"));
    EXPECT_EQ(sheet.Cell(0, 0).Text(), "\xb5m \xe9");
}

// The count byte always matches the characters written: a text longer than
// the record can carry is cut to 255 characters.
TEST(MiniExcel, LongTextsAreCutToTheRecordLimit)
{
    for (const size_t length : {size_t(254), size_t(255), size_t(256), size_t(300), size_t(70000)}) {
        SCOPED_TRACE(length);
        excelSheet sheet;
        std::string text(length, 'a');
        text.back() = 'z';
        sheet.Cell(0, 0).SetText(text);
        const QByteArray bytes = written(sheet);
        const size_t n = std::min(length, size_t(255));
        ASSERT_EQ(size_t(bytes.size()), startSize + 4 + 8 + n + 4);
        EXPECT_EQ(uint8_t(bytes[startSize + 2]) | uint8_t(bytes[startSize + 3]) << 8, int(8 + n));
        EXPECT_EQ(uint8_t(bytes[startSize + 11]), uint8_t(n));
        EXPECT_EQ(bytes.mid(startSize + 12, qsizetype(n)), QByteArray(text.data(), qsizetype(n)));
        EXPECT_EQ(bytes.right(4), hex(end));
    }
    // A zero byte ends the text the record carries.
    excelSheet sheet;
    sheet.Cell(0, 0).SetText(std::string_view("ab\0cd", 5));
    EXPECT_EQ(written(sheet).mid(startSize), hex("04 00 0A 00 00 00 00 00 00 00 00 02 61 62") + hex(end));
}

// Readers refuse the whole file when one cell lies beyond the 16384 rows and
// 256 columns of the format: such a cell cannot be made, and the last one
// that can reads back.
TEST(MiniExcel, PositionsBeyondTheFormatAreRefused)
{
    excelSheet sheet;
    EXPECT_THROW(sheet.Cell(16384, 0), std::out_of_range);
    EXPECT_THROW(sheet.Cell(0, 256), std::out_of_range);
    EXPECT_THROW(sheet.Cell(0, 0x10000000u), std::out_of_range);
    EXPECT_TRUE(sheet.Rows().empty());
    ASSERT_NO_THROW(sheet.Cell(16383, 255).SetNumber(7));
    EXPECT_EQ(sheet.Rows().size(), 16384u);

    QTemporaryDir dir;
    const QString path = dir.filePath("edge.xls");
    ASSERT_TRUE(sheet.Save(path));
    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no python";
    QProcess py;
    py.start("/usr/bin/python3", {"-c",
                                  "import sys, xlrd\n"
                                  "s = xlrd.open_workbook(sys.argv[1], logfile=open('/dev/null', 'w')).sheet_by_index(0)\n"
                                  "print(s.nrows, s.ncols, s.cell(16383, 255).value)\n",
                                  path});
    ASSERT_TRUE(py.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()), QStringLiteral("16384 256 7.0\n"))
        << py.readAllStandardError().toStdString();
}

// The file opens in other tools: numbers as numbers, texts as texts.
TEST(MiniExcel, OtherToolsReadTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kinetics.xls");
    excelSheet sheet;
    sheet.Cell(0, 0).SetText("Image");
    sheet.Cell(0, 1).SetText(QStringLiteral("Signal \u00b5"));
    sheet.Cell(1, 0).SetNumber(1);
    sheet.Cell(1, 1).SetNumber(-1234.5678);
    sheet.Cell(2, 0).SetNumber(2);
    sheet.Cell(2, 1).SetNumber(1e300);
    sheet.Cell(2, 1).SetAlignment(3);
    sheet.Cell(3, 2).SetText(std::string(400, 'w'));
    ASSERT_TRUE(sheet.Save(path));

    if (!QFile::exists("/usr/bin/python3"))
        GTEST_SKIP() << "no python";
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys, xlrd\n"
              "b = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252', logfile=open('/dev/null', 'w'))\n"
              "s = b.sheet_by_index(0)\n"
              "print(b.biff_version, s.nrows, s.ncols)\n"
              "for r in range(s.nrows):\n"
              "    for c in range(s.ncols):\n"
              "        x = s.cell(r, c)\n"
              "        if x.ctype: print(r, c, x.ctype, repr(x.value) if x.ctype == 2 else len(x.value), x.value[:8] if x.ctype == 1 else '')\n",
              path});
    ASSERT_TRUE(py.waitForFinished(60000));
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(out,
              QStringLiteral("21 4 3\n"
                             "0 0 1 5 Image\n"
                             "0 1 1 8 Signal \u00b5\n"
                             "1 0 2 1.0 \n"
                             "1 1 2 -1234.5678 \n"
                             "2 0 2 2.0 \n"
                             "2 1 2 1e+300 \n"
                             "3 2 1 255 wwwwwwww\n"));
}

// Gnumeric and LibreOffice open the file cleanly with every cell: they look up
// the cells' font and format, which the file therefore carries.
TEST(MiniExcel, OtherSpreadsheetProgramsReadEveryCell)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("cells.xls");
    excelSheet sheet;
    sheet.Cell(0, 0).SetText("Image");
    sheet.Cell(0, 1).SetText(QStringLiteral("Signal \u00b5, \"max\""));
    for (uint32_t c = 0; c < 2; ++c) {
        sheet.Cell(0, c).SetAlignment(2);
        sheet.Cell(0, c).SetBorder(0x78);
    }
    sheet.Cell(1, 0).SetNumber(0.10000000149011612);
    sheet.Cell(1, 1).SetNumber(-1234.5678);
    sheet.Cell(1, 1).SetAlignment(3);
    sheet.Cell(2, 0).SetText("");
    sheet.Cell(2, 1).SetNumber(1e300);
    sheet.Cell(3, 2).SetText("last");
    sheet.Cell(3, 2).SetAlignment(1);
    ASSERT_TRUE(sheet.Save(path));

    QString missing;
    const auto readings = oz::testing::ReadWithOtherSpreadsheetPrograms({path}, &missing);
    if (readings.empty())
        GTEST_SKIP() << missing.toStdString();
    using oz::testing::Number;
    using oz::testing::Text;
    const oz::testing::SExpectedSheet expected = {
        {Text("Image"), Text(QStringLiteral("Signal \u00b5, \"max\""))},
        {Number(0.10000000149011612), Number(-1234.5678)},
        {Text(""), Number(1e300)},
        {Text(""), Text(""), Text("last")},
    };
    for (const auto& reading : readings) {
        SCOPED_TRACE(reading.program.toStdString());
        EXPECT_EQ(oz::testing::CompareSheetCells(reading, 0, expected).toStdString(), "");
        if (reading.program == QLatin1String("ssconvert")) {
            EXPECT_EQ(reading.messages.trimmed().toStdString(), "") << "opened with complaints";
        }
    }
}

TEST(MiniExcel, AFailedSaveLeavesNoFile)
{
    QTemporaryDir dir;
    excelSheet sheet;
    sheet.Cell(0, 0).SetNumber(1);
    // No such folder.
    CFileException err;
    EXPECT_FALSE(sheet.Save(dir.filePath("missing/out.xls"), &err));
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/out.xls")));
    // The target cannot be replaced (a folder stands there): the folder holds
    // nothing but what it held before.
    ASSERT_TRUE(QDir(dir.path()).mkdir("taken.xls"));
    EXPECT_FALSE(sheet.Save(dir.filePath("taken.xls")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"taken.xls"});
    // An old file is replaced whole on success.
    const QString path = dir.filePath("out.xls");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100, 'x'));
    }
    ASSERT_TRUE(sheet.Save(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), written(sheet));
}
