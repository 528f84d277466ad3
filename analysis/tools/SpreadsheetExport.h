#pragma once
// Result grids out to other programs: a one-sheet spreadsheet, CSV, a boxed
// text table and the audit viewer's text table; and "send to spreadsheet",
// which exports the grid into the working folder and opens it in the
// desktop's spreadsheet program. Every step of sending appends a line to the
// trace file "ExcelTrace.txt" of the working folder.
//
// Programs are started through the process service with an argument list:
// no command line is ever given to a shell.
#include "analysis/tools/GridModel.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CFile;

namespace lanix {

// ---------------------------------------------------------------- the desktop

// What sending to a spreadsheet asks of the desktop; the default serves this
// desktop, tests install their own.
class ISpreadsheetDesktop
{
public:
    virtual ~ISpreadsheetDesktop() = default;
    // The full path of a file of the program's working folder.
    virtual QString BuildWorkingPath(const QString& name) = 0;
    // The program's ini file "Gelmora.ini" of the working folder (read only).
    virtual bool IniHasSection(const QString& section) = 0;
    virtual QString IniGetString(const QString& key, const QString& section) = 0;
    // The file-type registry: the default value of a key of the classes root
    // (an extension's program identifier, then its open command), and a named
    // value of the user's choice for an extension. False when missing.
    virtual bool ReadClassesDefault(const QString& key, QString& value) = 0;
    virtual bool OpenUserChoiceKey(const QString& extension) = 0;
    virtual bool ReadUserChoiceValue(const QString& extension, const QString& name, QString& value) = 0;
    // Executable paths of the running processes.
    virtual QStringList RunningExecutables() = 0;
    // Whether a started process (by id) still runs.
    virtual bool IsProcessRunning(int64_t pid) = 0;
    // Whether a window of the desktop shows the file (it is open elsewhere).
    virtual bool IsFileShownInWindow(const QString& path) = 0;
};

// The desktop in use, and installing another (null: the default again); the
// one before is returned.
ISpreadsheetDesktop& SpreadsheetDesktop();
std::shared_ptr<ISpreadsheetDesktop> InstallSpreadsheetDesktop(std::shared_ptr<ISpreadsheetDesktop> desktop);


// ---------------------------------------------------------------- writers

// Every writer replaces its file only when complete; false (the old file as
// it was) when the file cannot be written. Callers may ignore the result.

// A cell as the writers take it: a number when the table gave the cell one
// (its value), or when its text is a number in the user's notation
// (CUtil::ReadLocaleNumber: "1.234,5" in German, never "12.34" there); the
// text is then the number with a point and no thousands separators. Any other
// cell is its text, trimmed. The same in every locale for a cell with a value.
struct SExportValue
{
    QString text;
    std::optional<double> number;
};
SExportValue ExportValue(const CGridModel::Cell& cell);

// A one-sheet spreadsheet: every cell at its place, fixed cells included;
// numbers (ExportValue) become right-aligned numbers, other texts texts,
// right-aligned when they hold only digits and the user's separators (a date
// such as "17.12.2024"), else left-aligned; fixed cells centred, every cell
// framed. A table beyond the rows and columns the format holds (readers
// refuse such a file) is refused before anything is written; the reason goes
// to *error.
bool WriteGridAsBiff(const CGridModel& grid, const QString& path, QString* error = nullptr);
// CSV: one line per row (CR LF), each cell in double quotes (a quote inside
// doubled), numbers (ExportValue) with a point and no thousands separators;
// cells separated by the separator (";" when the separator given is empty,
// longer than one character, a quote or a line end).
bool WriteGridAsCsv(const CGridModel& grid, const QString& path, const QString& separator);
// The boxed text table: blocks of the first column and five further ones.
bool WriteGridAsText(const CGridModel& grid, const QString& path);
// The audit viewer's fixed-width table, written into an open file: blocks of
// the first column and seven further ones. Write errors come as the file's.
void WriteAuditGridAsText(const CGridModel& grid, CFile& out);
// The text of the tables above, as it goes into the file.
QByteArray GridTextTable(const CGridModel& grid);
QByteArray AuditGridTextTable(const CGridModel& grid);

// ---------------------------------------------------------------- send to spreadsheet

// Writes the grid as a spreadsheet: with the ini section "File Excel" through
// a CSV file and the conversion script of the working folder, which writes
// targetPath; else directly at spreadsheetPath (false, with the reason in
// *error, when WriteGridAsBiff refuses or fails).
bool ExportExcel(const CGridModel& grid, const QString& spreadsheetPath, const QString& targetPath,
                 QString* error = nullptr);
// Sends the grid to the spreadsheet program; the file written ("visual_excel"
// with the ini's extension, ".xls" by default, in the working folder). When
// the spreadsheet is refused (a table too large for the format) or cannot be
// written, a message box says why, nothing is opened and the answer is empty.
QString VisualExcel(const CGridModel& grid);
// Runs the conversion script host with the arguments, waiting up to five seconds.
void ExecScriptFile(const QStringList& arguments);
// Starts a program with its arguments and waits up to waitSeconds seconds for
// its end (a longer one is left running); false when it could not be started.
bool Execute(const QString& program, const QStringList& arguments, int waitSeconds, bool show);
// Whether the spreadsheet program of the extension is not the office suite's
// calc program (true when that cannot be told).
bool ExcelUsed(const QString& extensionText);
// Whether a running process has that executable (case ignored).
bool IsProgramRunning(const QString& programPath);
// Appends "<local time> >text<" and CR LF to the trace file.
void WriteExcelTrace(const QString& text);

} // namespace lanix
