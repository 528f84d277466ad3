#include "analysis/tools/SpreadsheetExport.h"

#include "analysis/app/IniFile.h"
#include "analysis/tools/GridModel.h"

#include "acquisition/app/Util.h"
#include "acquisition/hardware/sheet/MiniExcel.h"

#include "platform/core/Codepage.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"
#include "platform/services/Services.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <stdexcept>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace lanix {

namespace {

// Digits and the user's separators alone (with the thousands separators
// removed and the decimal separator made a point, only digits, commas and
// points are left): such a text is right-aligned in the sheet as a number is,
// though it is none (a date such as "17.12.2024" in German).
bool HasNumberShape(const QString& text)
{
    const ::CUtil::SNumberFormat f = ::CUtil::UserNumberFormat();
    QString shape = text;
    for (QChar c : f.thousands)
        shape.remove(c);
    if (!f.decimal.isEmpty())
        shape.replace(f.decimal, QStringLiteral("."));
    return ::CUtil::IsNumber(shape);
}

QString CellText(const CGridModel& grid, int row, int column)
{
    if (row < 0 || column < 0 || row >= grid.Rows() || column >= grid.Columns())
        return QString();
    return grid.At(row, column).text;
}

bool SaveBytes(const QString& path, const QByteArray& bytes)
{
    return SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); });
}

const QByteArray kLineEnd("\r\n");

// ---------------------------------------------------------------- the default desktop

class CDefaultSpreadsheetDesktop final : public ISpreadsheetDesktop
{
public:
    QString BuildWorkingPath(const QString& name) override { return ::CUtil::BuildWorkingPath(name); }

    bool IniHasSection(const QString& section) override { return CIniFile::OpenProgramIni().HasSection(section); }

    QString IniGetString(const QString& key, const QString& section) override
    {
        return CIniFile::OpenProgramIni().GetString(key, section);
    }

    // This desktop keeps no file-type registry of that kind: every read fails,
    // which sends the file to the desktop's own handler.
    bool ReadClassesDefault(const QString&, QString&) override { return false; }
    bool OpenUserChoiceKey(const QString&) override { return false; }
    bool ReadUserChoiceValue(const QString&, const QString&, QString&) override { return false; }

    QStringList RunningExecutables() override
    {
        QStringList paths;
        const QDir proc(QStringLiteral("/proc"));
        for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            entry.toLongLong(&numeric);
            if (!numeric)
                continue;
            const QString target = QFileInfo(proc.filePath(entry + QStringLiteral("/exe"))).symLinkTarget();
            if (!target.isEmpty())
                paths << target;
        }
        return paths;
    }

    bool IsProcessRunning(int64_t pid) override
    {
#ifndef _WIN32
        if (pid <= 0)
            return false;
        return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
#else
        (void)pid;
        return false;
#endif
    }

    bool IsFileShownInWindow(const QString& path) override { return ::CUtil::IsFileShownInWindow(path); }
};

std::shared_ptr<ISpreadsheetDesktop>& InstalledDesktop()
{
    static std::shared_ptr<ISpreadsheetDesktop> installed;
    return installed;
}

bool DeleteFileIfWritable(const QString& path)
{
    if (!QFileInfo::exists(path))
        return true;
    if (SpreadsheetDesktop().IsFileShownInWindow(path))
        return false;
    return QFile::remove(path);
}

} // namespace

SExportValue ExportValue(const CGridModel::Cell& cell)
{
    if (cell.value && std::isfinite(*cell.value))
        return {QString::number(*cell.value, 'g', QLocale::FloatingPointShortest), *cell.value};
    if (const std::optional<QString> plain = ::CUtil::ReadLocaleNumber(cell.text)) {
        bool converted = false;
        const double number = plain->toDouble(&converted);
        if (converted && std::isfinite(number))
            return {*plain, number};
        return {*plain, std::nullopt};   // beyond a double: kept as its digits
    }
    return {cell.text.trimmed(), std::nullopt};
}

ISpreadsheetDesktop& SpreadsheetDesktop()
{
    if (InstalledDesktop())
        return *InstalledDesktop();
    static CDefaultSpreadsheetDesktop fallback;
    return fallback;
}

std::shared_ptr<ISpreadsheetDesktop> InstallSpreadsheetDesktop(std::shared_ptr<ISpreadsheetDesktop> desktop)
{
    std::shared_ptr<ISpreadsheetDesktop> previous = std::move(InstalledDesktop());
    InstalledDesktop() = std::move(desktop);
    return previous;
}

// ---------------------------------------------------------------- writers

bool WriteGridAsBiff(const CGridModel& grid, const QString& path, QString* error)
{
    if (!miniexcel::excelSheet::Fits(uint64_t(std::max(0, grid.Rows())), uint64_t(std::max(0, grid.Columns())))) {
        // Readers refuse the whole file: nothing is written.
        if (error)
            *error = QStringLiteral("The table has %1 rows and %2 columns; a spreadsheet file holds at most %3 rows "
                                    "and %4 columns. Nothing was written.")
                         .arg(grid.Rows())
                         .arg(grid.Columns())
                         .arg(miniexcel::excelSheet::maxRows)
                         .arg(miniexcel::excelSheet::maxColumns);
        return false;
    }
    miniexcel::excelSheet sheet;
    for (int i = 0; i < grid.Rows(); ++i) {
        for (int j = 0; j < grid.Columns(); ++j) {
            const SExportValue value = ExportValue(grid.At(i, j));
            miniexcel::excelValue& cell = sheet.Cell(uint32_t(i), uint32_t(j));
            if (value.number) {
                cell.SetNumber(*value.number);
                cell.SetAlignment(3);
            } else {
                cell.SetText(value.text);
                cell.SetAlignment(HasNumberShape(value.text) ? 3 : 1);
            }
            if (i < grid.FixedRows() || j < grid.FixedColumns())
                cell.SetAlignment(2);
            cell.SetBorder(120);
        }
    }
    // Made in memory, then saved in one piece.
    CMemFile mem;
    sheet.Write(mem);
    const QByteArray bytes = mem.Data();
    CFileException fileError;
    if (SaveFileSafely(path, [&](CFile& file) { file.Write(bytes.constData(), size_t(bytes.size())); }, &fileError))
        return true;
    if (error)
        *error = QStringLiteral("The file %1 could not be written (file error %2).").arg(path).arg(fileError.m_cause);
    return false;
}

bool WriteGridAsCsv(const CGridModel& grid, const QString& path, const QString& separator)
{
    QString sep = separator;
    if (sep.size() != 1 || sep == QLatin1String("\"") || sep == QLatin1String("\r") || sep == QLatin1String("\n"))
        sep = QStringLiteral(";");
    QByteArray out;
    for (int i = 0; i < grid.Rows(); ++i) {
        for (int j = 0; j < grid.Columns(); ++j) {
            if (j > 0)
                out += ToAnsi(sep);
            QString value = ExportValue(grid.At(i, j)).text;
            value.replace(QLatin1String("\""), QLatin1String("\"\""));
            out += '"' + ToAnsi(value) + '"';
        }
        out += kLineEnd;
    }
    return SaveBytes(path, out);
}

QByteArray GridTextTable(const CGridModel& grid)
{
    QByteArray out;
    const int rows = grid.Rows();
    const int columns = grid.Columns();
    if (rows <= 0 || columns <= 0)
        return out;
    const int w = std::min(columns, 6);
    const QByteArray border = QByteArray(12 * w + 1, '*') + kLineEnd;
    // A table of the first column alone still gets its one block.
    for (int k = 0; 5 * k < columns - 1 || (k == 0 && columns == 1); ++k) {
        out += border;
        for (int i = 0; i < rows; ++i) {
            QString line = QStringLiteral("* ") + CellText(grid, i, 0);
            if (line.size() < 12)
                line += QString(12 - line.size(), QLatin1Char(' '));
            for (int j = 5 * k + 1; j <= 5 * k + w - 1; ++j) {
                QString text = CellText(grid, i, j);
                text.remove(QLatin1Char(' '));
                QString cell = QStringLiteral("*") + text.rightJustified(10, QLatin1Char(' ')) + QLatin1Char(' ');
                line += cell.left(12);
            }
            out += ToAnsi(line + QLatin1Char('*')) + kLineEnd;
            if (i == grid.FixedRows() - 1)
                out += border;
        }
        out += border;
        out += kLineEnd;
    }
    return out;
}

bool WriteGridAsText(const CGridModel& grid, const QString& path)
{
    return SaveBytes(path, GridTextTable(grid));
}

QByteArray AuditGridTextTable(const CGridModel& grid)
{
    QByteArray out;
    const int rows = grid.Rows();
    const int columns = grid.Columns();
    if (rows <= 0 || columns <= 0)
        return out;
    const QByteArray border = QByteArray(120, '-') + kLineEnd;
    const int w = std::min(columns, 8);
    auto widthOf = [](int column) { return column == 0 ? 16 : column <= 2 ? 19 : 13; };
    for (int k = 0; 7 * k < columns - 1 || (k == 0 && columns == 1); ++k) {
        out += border;
        for (int i = 0; i < rows; ++i) {
            QString line;
            auto add = [&](int j, int slot) {
                const int width = widthOf(slot);
                QString cell = QStringLiteral(" ") + CellText(grid, i, j);
                if (slot <= 2)
                    cell = cell.leftJustified(width, QLatin1Char(' '));
                else if (cell.size() > width)
                    cell = QStringLiteral("...") + cell.right(width - 3);
                else
                    cell = cell.rightJustified(width, QLatin1Char(' '));
                line += cell;
            };
            add(0, 0);
            for (int j = 7 * k + 1; j <= 7 * k + w - 1; ++j)
                add(j, j);
            out += ToAnsi(line) + kLineEnd;
            if (i == grid.FixedRows() - 1)
                out += border;
        }
        out += border;
        out += kLineEnd;
    }
    return out;
}

void WriteAuditGridAsText(const CGridModel& grid, CFile& out)
{
    const QByteArray text = AuditGridTextTable(grid);
    out.Write(text.constData(), size_t(text.size()));
}

// ---------------------------------------------------------------- trace

void WriteExcelTrace(const QString& text)
{
    const QString path = SpreadsheetDesktop().BuildWorkingPath(QStringLiteral("ExcelTrace.txt"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;  // that line is lost
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    file.write(ToAnsi(QStringLiteral("%1 >%2<").arg(stamp, text)) + kLineEnd);
}

// ---------------------------------------------------------------- send to spreadsheet

bool Execute(const QString& program, const QStringList& arguments, int waitSeconds, bool show)
{
    (void)show;  // the started program shows its own windows
    WriteExcelTrace(QStringLiteral("Entering Execute"));
    WriteExcelTrace(QStringLiteral("Execute:pCmd=") + program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    int64_t pid = 0;
    const bool started = oz::StartProgram({program, arguments, QString()}, &pid);
    if (started) {
        for (int i = 0; i < waitSeconds; ++i) {
            ::Sleep(1000);
            if (!SpreadsheetDesktop().IsProcessRunning(pid))
                break;
        }
    }
    WriteExcelTrace(QStringLiteral("Exit Execute"));
    return started;
}

void ExecScriptFile(const QStringList& arguments)
{
    // The script host gets the arguments one by one, with no batch file between.
    WriteExcelTrace(QStringLiteral("Entering ExecScriptFile->FName=cscript"));
    Execute(QStringLiteral("cscript"), arguments, 5, false);
    WriteExcelTrace(QStringLiteral("Exit ExecScriptFile"));
}

bool ExportExcel(const CGridModel& grid, const QString& spreadsheetPath, const QString& targetPath, QString* error)
{
    ISpreadsheetDesktop& desktop = SpreadsheetDesktop();
    WriteExcelTrace(QStringLiteral("Entering ExportExcel"));
    if (!desktop.IniHasSection(QStringLiteral("File Excel"))) {
        const bool written = WriteGridAsBiff(grid, spreadsheetPath, error);
        WriteExcelTrace(QStringLiteral("Exit ExportExcel"));
        return written;
    }
    const QString separator = desktop.IniGetString(QStringLiteral("SEPERATOR"), QStringLiteral("File Excel"));
    const QString csv = desktop.BuildWorkingPath(QStringLiteral("visual_excel.csv"));
    WriteExcelTrace(QStringLiteral("ExportExcel:csvFile =") + csv);
    WriteGridAsCsv(grid, csv, separator);
    const QString script = desktop.BuildWorkingPath(QStringLiteral("CSV_To_XLS_Script.vbs"));
    WriteExcelTrace(QStringLiteral("ExportExcel:cmd =") + script);
    const QStringList arguments{script, csv, targetPath};
    WriteExcelTrace(QStringLiteral("ExportExcel:ScriptFileName =") +
                    QStringLiteral("\"%1\" \"%2\" \"%3\"").arg(script, csv, targetPath));
    ExecScriptFile(arguments);
    WriteExcelTrace(QStringLiteral("Exit ExportExcel"));
    return true;
}

bool ExcelUsed(const QString& extensionText)
{
    ISpreadsheetDesktop& desktop = SpreadsheetDesktop();
    const QString extension = extensionText.compare(QLatin1String("xls"), Qt::CaseInsensitive) < 0
                                  ? QStringLiteral(".csv")
                                  : QStringLiteral(".xls");
    if (!desktop.OpenUserChoiceKey(extension))
        return true;
    WriteExcelTrace(QStringLiteral("ExcelUsed() step1"));
    QString value;
    if (desktop.ReadUserChoiceValue(extension, QStringLiteral("Application"), value)) {
        WriteExcelTrace(QStringLiteral("ExcelUsed() step2 succeed"));
        return !value.contains(QLatin1String("scalc"));
    }
    WriteExcelTrace(QStringLiteral("ExcelUsed() step2 error"));
    if (!desktop.ReadUserChoiceValue(extension, QStringLiteral("Progid"), value))
        return true;
    WriteExcelTrace(QStringLiteral("ExcelUsed() step3 succeed"));
    if (value.contains(QLatin1String("OpenOffice")))
        return false;
    return !value.contains(QLatin1String("soffice.StarCalc"));
}

bool IsProgramRunning(const QString& programPath)
{
    QString path = programPath;
    while (path.endsWith(QLatin1Char(' ')))
        path.chop(1);
    for (const QString& running : SpreadsheetDesktop().RunningExecutables()) {
        if (!running.endsWith(QLatin1String("EXE"), Qt::CaseInsensitive))
            continue;
        if (running.compare(path, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString VisualExcel(const CGridModel& grid)
{
    ISpreadsheetDesktop& desktop = SpreadsheetDesktop();
    WriteExcelTrace(QStringLiteral("Entering VisualExcel"));
    QString extension = QStringLiteral(".xls");
    QString extensionText;
    QString separator;
    if (desktop.IniHasSection(QStringLiteral("File Excel"))) {
        extensionText = desktop.IniGetString(QStringLiteral("EXT"), QStringLiteral("File Excel"));
        separator = desktop.IniGetString(QStringLiteral("SEPERATOR"), QStringLiteral("File Excel"));
        extension = QLatin1Char('.') + extensionText;
        WriteExcelTrace(QStringLiteral("Ini file found : File Format >%1< >%2<").arg(extensionText, separator));
    } else {
        WriteExcelTrace(QStringLiteral("No Ini file found : File Format >%1<").arg(extensionText));
    }

    const QString base = QStringLiteral("visual_excel");
    QString file = desktop.BuildWorkingPath(base + extension);
    for (int n = 1; !DeleteFileIfWritable(file); ++n)
        file = desktop.BuildWorkingPath(QStringLiteral("%1%2%3").arg(base).arg(n).arg(extension));
    WriteExcelTrace(QStringLiteral("old FileRemoved"));

    if (extensionText.toLower() != QLatin1String("csv")) {
        QString refused;
        if (!ExportExcel(grid, file, file, &refused) && !refused.isEmpty()) {
            // No spreadsheet was written (the table does not fit one, or the
            // file could not be written): the user is told, nothing is opened.
            WriteExcelTrace(QStringLiteral("Exportation failed"));
            AfxMessageBox(refused, MB_ICONEXCLAMATION);
            return QString();
        }
    } else {
        WriteGridAsCsv(grid, file, separator);
    }
    WriteExcelTrace(QStringLiteral("Exportation done"));

    if (ExcelUsed(extensionText)) {
        WriteExcelTrace(QStringLiteral("ExcelUsed() returned true"));
        QString programId;
        QString command;
        if (desktop.ReadClassesDefault(extension, programId) &&
            desktop.ReadClassesDefault(programId + QStringLiteral("\\shell\\open\\command"), command)) {
            qsizetype cut = command.indexOf(QLatin1String("\"%1\""));
            if (cut < 0)
                cut = command.indexOf(QLatin1String("%1"));
            if (cut >= 0)
                command.truncate(cut);
            WriteExcelTrace(QStringLiteral("Test if Excel is used on the computer"));
            if (!IsProgramRunning(command)) {
                WriteExcelTrace(QStringLiteral("Excel used"));
                // The open command is split into its program and arguments;
                // the file path is one more argument of its own.
                QStringList parts = QProcess::splitCommand(command);
                WriteExcelTrace(command + QStringLiteral(" \"") + file + QLatin1Char('"'));
                if (!parts.isEmpty()) {
                    const QString program = parts.takeFirst();
                    parts << file;
                    oz::StartProgram({program, parts, QString()});
                }
                return file;
            }
            WriteExcelTrace(QStringLiteral("Excel already running"));
        }
    }
    WriteExcelTrace(QStringLiteral("Open Office used"));
    WriteExcelTrace(QStringLiteral("Request to open the file >%1<").arg(file));
    // The desktop may have no program for the file: the user is told where
    // the sheet is, so that it can be opened by hand.
    const auto unopened = [file](int) {
        WriteExcelTrace(QStringLiteral("No program opened the file >%1<").arg(file));
        AfxMessageBox(QStringLiteral("The results were written to the file\n%1\nbut no program could open it.")
                          .arg(QDir::toNativeSeparators(file)),
                      MB_ICONEXCLAMATION);
    };
    if (!oz::OpenDocument(file, unopened))
        unopened(-1);
    return file;
}

} // namespace lanix
