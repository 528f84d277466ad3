/*
 * Checks the readers of the string and colour tables, and the paths under which their files are
 * looked for. The parsing tests hand Parse a byte string in memory and then ask the table by
 * number. The rejection tests first parse one good entry, to see that a failed Parse leaves it in
 * place. Only the Load test writes files, in a temporary folder, and the last test overrides the
 * texts folder and clears it again.
 */
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableError.h"
#include "platform/texts/TableFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>

using oz::CColourTable;
using oz::CStringTable;
using oz::CTableError;

namespace {

// An ASSERT may only stand in a void function, and its failure leaves this helper alone: the
// calling test goes on. The QFile closes on return, so the bytes are written out before the table
// loads them.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(StringTable, FindsTextsAndGivesEmptyForMissingNumbers)
{
    CStringTable table;
    // One input for several rules: a comment, an empty line, numbers out of order, a CR LF line
    // end, an empty text and a last line without a line end.
    table.Parse("# comment\n"
                "\n"
                "169\tGeneral\n"
                "168\tNot enough disk space to save file!\r\n"
                "200\t\n"
                "4012\tPage %d of %d");
    EXPECT_EQ(table.Count(), 4u);
    EXPECT_EQ(table.Text(168), QStringLiteral("Not enough disk space to save file!"));
    EXPECT_EQ(table.Text(169), QStringLiteral("General"));
    EXPECT_EQ(table.Text(4012), QStringLiteral("Page %d of %d"));
    // Text gives an empty string both for 200, which is there, and for 170, which is not; Contains
    // tells them apart.
    EXPECT_TRUE(table.Contains(200));
    EXPECT_TRUE(table.Text(200).isEmpty());
    EXPECT_FALSE(table.Contains(170));
    EXPECT_TRUE(table.Text(170).isEmpty());
    EXPECT_TRUE(table.Text(0).isEmpty());
    EXPECT_TRUE(table.Text(UINT32_MAX).isEmpty());
    // Ascending, although 169 comes before 168 in the input.
    EXPECT_EQ(table.Numbers(), (std::vector<uint32_t>{168, 169, 200, 4012}));
}

TEST(StringTable, DecodesEscapesAndUtf8)
{
    CStringTable table;
    // The leading byte order mark must not count as part of the first number. The doubled
    // backslashes reach the parser as a backslash and a letter, so the escapes are decoded by the
    // table and not by the compiler.
    table.Parse("\xEF\xBB\xBF"
                "1\tError: %s\\n\\nRetry?\n"
                "2\ta\\tb\\\\c\n"
                "3\t\xC2\xB5m \xC3\xA9t\xC3\xA9\n"
                "4\t# not a comment\n"
                "5\tTable\\r\\nposition\n");
    EXPECT_EQ(table.Text(1), QStringLiteral("Error: %s\n\nRetry?"));
    EXPECT_EQ(table.Text(2), QStringLiteral("a\tb\\c"));
    EXPECT_EQ(table.Text(3), QString::fromUtf8("\xC2\xB5m \xC3\xA9t\xC3\xA9"));
    // A "#" opens a comment only at the start of a line, not after the tab.
    EXPECT_EQ(table.Text(4), QStringLiteral("# not a comment"));
    EXPECT_EQ(table.Text(5), QStringLiteral("Table\r\nposition"));
}

TEST(StringTable, RejectsMalformedLinesAndKeepsItsContents)
{
    struct Case {
        const char* name;
        std::string bytes;
        int line;
    };
    const Case cases[] = {
        {"no tab", "1\tok\n2 missing tab\n", 2},
        {"blank before number", " 3\tx\n", 1},
        {"sign", "-3\tx\n", 1},
        {"empty number", "\tx\n", 1},
        {"letters", "12a\tx\n", 1},
        {"above 32 bits", "4294967296\tx\n", 1},
        {"eleven digits", "00000000001\tx\n", 1},
        {"duplicate", "5\ta\n6\tb\n5\tc\n", 3},
        {"unknown escape", "7\tbad \\q\n", 1},
        {"lone backslash", "7\tbad \\", 1},
        {"raw tab in text", "7\ta\tb\n", 1},
        {"raw control", "7\ta\x01" "b\n", 1},
        {"raw carriage return", "7\ta\rb\n", 1},
        {"NUL byte", std::string("7\ta\0b\n", 6), 1},
        {"not UTF-8", "7\t\xC3\x28\n", 0},
        {"truncated UTF-8", "7\t\xE2\x82", 0},
    };
    for (const Case& c : cases) {
        CStringTable table;
        table.Parse("9\tkept\n");
        try {
            table.Parse(c.bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const CTableError& e) {
            EXPECT_EQ(e.Line(), c.line) << c.name << ": " << e.what();
        }
        EXPECT_EQ(table.Count(), 1u) << c.name;
        EXPECT_EQ(table.Text(9), QStringLiteral("kept")) << c.name;
    }
}

TEST(StringTable, LoadNamesTheFileInItsErrors)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString good = dir.filePath("good.texts");
    const QString bad = dir.filePath("bad.texts");
    WriteFile(good, "10\tTen\n");
    WriteFile(bad, "10\tTen\n11\n");

    CStringTable table;
    table.Load(good);
    EXPECT_EQ(table.Text(10), QStringLiteral("Ten"));
    try {
        table.Load(bad);
        ADD_FAILURE() << "accepted";
    } catch (const CTableError& e) {
        EXPECT_EQ(e.Line(), 2);
        EXPECT_NE(std::string(e.what()).find("bad.texts"), std::string::npos) << e.what();
    }
    // A file that cannot be opened raises the same error type, and the entry from the good file
    // outlives both failures.
    EXPECT_THROW(table.Load(dir.filePath("absent.texts")), CTableError);
    EXPECT_EQ(table.Text(10), QStringLiteral("Ten"));
}

TEST(ColourTable, ReadsColoursInBothForms)
{
    CColourTable table;
    table.Parse("# number\tlabel\tred green blue\n"
                "447\tDEF_GREEN\t0 250 0\n"
                "130\tDEF_COL_LOW COLONY\t0 255 0\n"
                "139\tDEF_GRADIENT_PROFIL_START\t20 89 152\n"
                "7\t\t255 255 255\n");
    EXPECT_EQ(table.Count(), 4u);
    // Red is in the low byte and blue in the third: green 250 is 0xFA in the middle byte.
    EXPECT_EQ(table.ColourRef(447), 0x00FA00u);
    EXPECT_EQ(table.ColourRef(139), 20u + 256u * 89u + 65536u * 152u);
    // Colour has the opposite byte order to ColourRef, with full alpha: 20 89 152 is 0xFF145998
    // here and 0x985914 there.
    EXPECT_EQ(table.Colour(139), qRgb(20, 89, 152));
    EXPECT_EQ(table.Label(130), QStringLiteral("DEF_COL_LOW COLONY"));
    EXPECT_EQ(table.Colour(130), qRgb(0, 255, 0));
    EXPECT_EQ(table.ColourRef(7), 0xFFFFFFu);
    EXPECT_TRUE(table.Label(7).isEmpty());
    // Missing: black.
    EXPECT_FALSE(table.Contains(448));
    EXPECT_EQ(table.ColourRef(448), 0u);
    EXPECT_EQ(table.Colour(448), qRgb(0, 0, 0));
    EXPECT_TRUE(table.Label(448).isEmpty());
}

TEST(ColourTable, RejectsMalformedLines)
{
    const char* cases[] = {
        "1\tLABEL 0 250 0\n",      // no tab before the colour
        "1\tL\t0 250\n",           // two components
        "1\tL\t0 250 0 1\n",       // four components
        "1\tL\t0  250 0\n",        // double blank
        "1\tL\t0 250 0 \n",        // trailing blank
        "1\tL\t0 256 0\n",         // above 255
        "1\tL\t0 -1 0\n",          // negative
        "1\tL\t0 0x10 0\n",        // not decimal
        "1\tL\t0 0000 0\n",        // four digits
        "1\tL\t\n",                // empty
        "1\tL\t1 2 3\n1\tM\t1 2 3\n", // duplicate
    };
    for (const char* bytes : cases) {
        CColourTable table;
        table.Parse("2\tKEPT\t1 2 3\n");
        EXPECT_THROW(table.Parse(bytes), CTableError) << bytes;
        // The kept entry 1 2 3, red in the low byte.
        EXPECT_EQ(table.ColourRef(2), 0x030201u) << bytes;
        EXPECT_EQ(table.Count(), 1u) << bytes;
    }
}

TEST(TableFiles, FolderBesideTheProgramWithOverride)
{
    EXPECT_EQ(oz::TextsFolder(), QDir(QCoreApplication::applicationDirPath()).filePath("texts"));
    oz::SetTextsFolder("/some/where");
    // Without a language the name gets ENU. The folder need not exist, as the paths are only put
    // together.
    EXPECT_EQ(oz::TextTablePath("ozmira"), QStringLiteral("/some/where/ozmira.ENU.texts"));
    EXPECT_EQ(oz::ColourTablePath("ozmira"), QStringLiteral("/some/where/ozmira.ENU.colours"));
    EXPECT_EQ(oz::TextTablePath("ozmira", "FRA"), QStringLiteral("/some/where/ozmira.FRA.texts"));
    // A null string drops the override; left in place, it would reach later tests of the same
    // process.
    oz::SetTextsFolder(QString());
    EXPECT_EQ(oz::TextsFolder(), QDir(QCoreApplication::applicationDirPath()).filePath("texts"));
}
