#pragma once
// Spreadsheet files as two other spreadsheet programs read them, for tests of
// the exports: each file is converted to CSV by the command-line converters
// of Gnumeric (ssconvert) and LibreOffice (soffice, headless, every file in
// one call, with a profile folder of its own), and the cells that come back
// are compared with the cells the test expects.
//
//   QString missing;
//   const auto readings = oz::testing::ReadWithOtherSpreadsheetPrograms({path}, &missing);
//   if (readings.empty()) GTEST_SKIP() << missing.toStdString();
//   for (const auto& r : readings)
//       EXPECT_EQ(oz::testing::CompareSheetCells(r, 0, expected), QString()) << r.program.toStdString();
//
// Neither program depends on the user's folders or settings: both run in the
// C locale with a temporary home folder.
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace oz::testing {

// One cell of a converted file: its text and whether the converter quoted
// it (LibreOffice is asked to quote every text cell and no number).
struct SReadCell
{
    QString text;
    bool quoted = false;
};
using SReadSheet = std::vector<std::vector<SReadCell>>;

struct SSheetReading
{
    QString program;               // "ssconvert" or "soffice"
    QString messages;              // what it wrote on its error output (ssconvert: per file, in order)
    std::vector<SReadSheet> files; // in the order given; an empty sheet for a file it could not read
    bool typesKnown = false;       // text cells quoted, numbers not (soffice)
};

// Both readings; empty, with the reason in *missing, when a converter is not
// installed.
std::vector<SSheetReading> ReadWithOtherSpreadsheetPrograms(const QStringList& files, QString* missing);

// A cell the test expects: a number (compared as a number, to 12 digits) or
// a text (compared exactly); an empty text also matches a missing cell.
struct SExpectedCell
{
    QString text;
    std::optional<double> number;
};
SExpectedCell Text(const QString& text);
SExpectedCell Number(double value);
using SExpectedSheet = std::vector<std::vector<SExpectedCell>>;

// Empty when the file's cells are the expected ones (cells beyond the
// expected rows and columns must be empty), else the first difference.
QString CompareSheetCells(const SSheetReading& reading, size_t file, const SExpectedSheet& expected);

} // namespace oz::testing
