#pragma once
// Shared utilities of both programs: the working folder, folder and file
// operations, locale number texts, spreadsheet column names, small text
// operations, 3 by 3 neighbourhood values, image-to-view transforms, solid and
// gradient fills and the grid report. All operations are static.
//
// Paths use '/' separators. The folders of the desktop platform ("the
// program's folder", "the documents folder") are those of platform/settings
// Folders.h.

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class CFile;
class QPainter;
class QWidget;

class CUtil
{
public:
    // ---- Working folder and folders
    static QString GetProgramFolder();
    static bool GetDocumentsFolder(QString& folder);
    // Creates every folder of the path up to its last separator (the text
    // behind it, a file name or nothing, is not created). An existing folder
    // is success.
    static bool CreateFolderPath(const QString& path);
    // <documents>/Kestrane Dornak/<cabinet name>/Working/ (created when
    // missing; ends with '/').
    static bool GetDocumentsSubfolder(QString& folder);
    // Full path of a file of the working folder.
    static QString BuildWorkingPath(const QString& name);
    // The cabinet name used in the documents sub-folder; the application
    // installs its own (the default gives "Ozmira").
    static void SetCabinetNameSource(std::function<QString()> source);

    // ---- Files and processes
    static bool FileExistsNotEmpty(const QString& path);
    static void SetReadOnly(const QString& path, bool readOnly);
    static void ClearReadOnly(const QString& path);
    static bool CopyFolderFiles(const QString& source, const QString& target);
    static void DeleteFolder(const QString& folder);
    static bool IsFileShownInWindow(const QString& path);
    static int DeleteFileIfNotShown(const QString& path);
    // True when a running process's executable path equals the argument
    // (ignoring case; trailing blanks removed in place).
    static bool IsProgramRunning(QString& programPath);
    // Starts the program with its arguments (split like a command line, no
    // shell involved); does not wait. False when it cannot be started.
    static bool RunProgram(const QString& program, const QString& arguments, bool fullScreen);
    static bool IsExcelDefaultSpreadsheet();
    // Writes the text in the 8-bit code page, without terminator.
    static void WriteString(CFile& file, const QString& text);

    // ---- Numbers and texts
    // The user's number settings; by default those of the program's locale
    // (the system's, unless a default locale was set): what numbers are
    // formatted with here is what number texts are read back with.
    struct SNumberFormat
    {
        QString thousands = QStringLiteral(",");
        QString decimal = QStringLiteral(".");
        QString grouping = QStringLiteral("3;0"); // the registry's grouping form
        int negativeMode = 1;                     // 0 "(%s)", 1 "-%s", 2 "- %s", 3 "%s-", 4 "%s -"
    };
    static SNumberFormat UserNumberFormat();
    static void SetUserNumberFormat(const SNumberFormat* format); // null: the system's

    static QString FormatNegativeLocale(const QString& text);
    static void GetDigitGrouping(uint8_t* table, int count);
    static QString FormatIntegerLocale(int64_t value, const uint8_t* grouping = nullptr);
    static QString FormatDoubleLocale(double value, const char* format, const uint8_t* grouping = nullptr);
    static QString FormatDecimalLocale(const QString& number, const uint8_t* grouping = nullptr);
    // The number a text stands for in the user's notation (its thousands
    // separator only between groups of three digits, its decimal separator
    // once), with a point and no thousands separators; nothing for any other
    // text, such as "17.12.2024", or "12.34" where the decimal separator is
    // a comma. Every export of both programs reads number texts with this.
    static std::optional<QString> ReadLocaleNumber(const QString& text);
    // ReadLocaleNumber's number, or the text as it stands when it is none.
    static QString ParseLocaleNumber(const QString& number);
    static QString ColumnLetters(int column);
    static void TrimLeftInPlace(QString& text);
    static void TrimRightInPlace(QString& text);
    static void TrimInPlace(QString& text);
    static QString RemoveBlanks(const QString& text);
    static QString PadLeft(const QString& text, QChar fill, int width);
    static QString PadRight(const QString& text, QChar fill, int width);
    static bool IsNumber(const QString& text);
    static bool IsInteger(double value);
    static QString FormatDouble(const char* format, double value);
    static int Interpolate(int y1, int x1, int y2, int x2, int x);
    static double LogBase(double value, double base);

    // ---- Image operations
    static int Max3x3(const int rows[3][3]);
    static int Min3x3(const int rows[3][3]);
    static int Mean3x3(const int rows[3][3]);
    static int ImageToViewX(int x, double scale, const QRect& clip);
    static int ImageToViewY(int y, double scale, const QRect& clip);
    static QPoint ImageToViewPoint(const QPoint& point, double scaleX, double scaleY, const QRect& clip);
    static QRect ImageToViewRect(const QRect& rect, double scaleX, double scaleY, const QRect& clip);
    static int MonitorLeft(const QWidget* window, int x);

    // ---- Drawing and reports
    static void FillSolidRect(QPainter& painter, int x, int y, int width, int height, uint32_t colourRef);
    // rect: left, top, right, bottom as the desktop platform counts them
    // (right and bottom exclusive).
    static void DrawGradientRect(QPainter& painter, const QRect& rect, uint32_t colourA, uint32_t colourB,
                                 bool vertical);
    // The grid as rows of cell texts; fixedRows: the number of header rows.
    struct SGrid
    {
        std::vector<QStringList> rows;
        int fixedRows = 1;
        int columnCount = 0;
    };
    static void GridToText(CFile& file, const SGrid& grid);
    static QString GridToText(const SGrid& grid);
};
