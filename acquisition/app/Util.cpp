#include "acquisition/app/Util.h"

#include "acquisition/app/LanguageList.h"
#include "platform/core/Codepage.h"
#include "platform/core/File.h"
#include "platform/settings/Folders.h"
#include "platform/texts/NumberText.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

std::function<QString()>& CabinetNameSource()
{
    static std::function<QString()> source;
    return source;
}

std::optional<CUtil::SNumberFormat>& NumberFormatOverride()
{
    static std::optional<CUtil::SNumberFormat> format;
    return format;
}

QString Normalised(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return p;
}

bool IsBlank(QChar c)
{
    return c == QLatin1Char(' ');
}

QColor FromColourRef(uint32_t c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

} // namespace

// ---- Working folder and folders

QString CUtil::GetProgramFolder()
{
    return GetFixedFolder(FixedFolder::Program);
}

bool CUtil::GetDocumentsFolder(QString& folder)
{
    folder = GetFixedFolder(FixedFolder::Documents);
    return !folder.isEmpty();
}

bool CUtil::CreateFolderPath(const QString& path)
{
    const QString p = Normalised(path);
    const int last = p.lastIndexOf(QLatin1Char('/'));
    if (last <= 0)
        return true;
    const QString folder = p.left(last);
    if (QFileInfo(folder).isDir())
        return true;
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir();
}

void CUtil::SetCabinetNameSource(std::function<QString()> source)
{
    CabinetNameSource() = std::move(source);
}

bool CUtil::GetDocumentsSubfolder(QString& folder)
{
    QString documents;
    if (!GetDocumentsFolder(documents))
        return false;
    const QString cabinet = CabinetNameSource() ? CabinetNameSource()() : QStringLiteral("Ozmira");
    folder = QStringLiteral("%1/%2/%3/%4/").arg(documents, QStringLiteral("Kestrane Dornak"), cabinet,
                                                QStringLiteral("Working"));
    if (!QFileInfo(folder).isDir() && !CreateFolderPath(folder))
        return false;
    return true;
}

QString CUtil::BuildWorkingPath(const QString& name)
{
    const QString candidate = GetProgramFolder() + QStringLiteral("/working");
    if (QFileInfo(candidate).isDir())
        return candidate + QLatin1Char('/') + name;
    QString documents;
    if (GetDocumentsSubfolder(documents))
        return documents + name;
    QDir().mkpath(candidate);
    return candidate + QLatin1Char('/') + name;
}

// ---- Files and processes

bool CUtil::FileExistsNotEmpty(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() != 0;
}

void CUtil::SetReadOnly(const QString& path, bool readOnly)
{
    if (!QFileInfo::exists(path))
        return;
    QFile::Permissions p = QFile::permissions(path);
    if (readOnly)
        p &= ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther);
    else
        p |= QFile::WriteOwner | QFile::WriteUser;
    QFile::setPermissions(path, p);
}

void CUtil::ClearReadOnly(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists() && !(QFile::permissions(path) & QFile::WriteOwner))
        SetReadOnly(path, false);
}

bool CUtil::CopyFolderFiles(const QString& source, const QString& target)
{
    CreateFolderPath(Normalised(target) + QLatin1Char('/'));
    const QDir dir(source);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QString to = Normalised(target) + QLatin1Char('/') + entry.fileName();
        if (FileExistsNotEmpty(to)) {
            ClearReadOnly(to);
            QFile::remove(to);
        }
        QFile::copy(entry.filePath(), to); // refuses to overwrite
    }
    return true;
}

void CUtil::DeleteFolder(const QString& folder)
{
    const QDir dir(folder);
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        ClearReadOnly(entry.filePath());
        QFile::remove(entry.filePath());
    }
    QDir().rmdir(folder);
}

bool CUtil::IsFileShownInWindow(const QString& path)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString name = QFileInfo(Normalised(path)).fileName();
    if (name.isEmpty())
        return false;
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* w : widgets)
        if (w->windowTitle().left(259).contains(name))
            return true;
    return false;
}

int CUtil::DeleteFileIfNotShown(const QString& path)
{
    if (!QFileInfo::exists(path))
        return 1;
    if (IsFileShownInWindow(path))
        return 0;
    return QFile::remove(path) ? 1 : 0;
}

bool CUtil::IsProgramRunning(QString& programPath)
{
    while (!programPath.isEmpty() && IsBlank(programPath.back()))
        programPath.chop(1);
    if (programPath.isEmpty())
        return false;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList pids = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        pid.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!exe.isEmpty() && exe.compare(programPath, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool CUtil::RunProgram(const QString& program, const QString& arguments, bool fullScreen)
{
    (void)fullScreen; // a started program chooses its own window state here
    return QProcess::startDetached(program, QProcess::splitCommand(arguments));
}

bool CUtil::IsExcelDefaultSpreadsheet()
{
    // No per-user association of ".xls" is kept on this platform: the answer
    // for a missing association.
    return true;
}

void CUtil::WriteString(CFile& file, const QString& text)
{
    const QByteArray bytes = ToAnsi(text);
    file.Write(bytes.constData(), size_t(bytes.size()));
}

// ---- Numbers and texts

CUtil::SNumberFormat CUtil::UserNumberFormat()
{
    if (NumberFormatOverride())
        return *NumberFormatOverride();
    SNumberFormat f;
    const QLocale locale;
    f.thousands = locale.groupSeparator();
    f.decimal = locale.decimalPoint();
    f.negativeMode = 1;
    return f;
}

void CUtil::SetUserNumberFormat(const SNumberFormat* format)
{
    if (format)
        NumberFormatOverride() = *format;
    else
        NumberFormatOverride().reset();
}

QString CUtil::FormatNegativeLocale(const QString& text)
{
    switch (UserNumberFormat().negativeMode) {
    case 0: return QStringLiteral("(%1)").arg(text);
    case 2: return QStringLiteral("- %1").arg(text);
    case 3: return QStringLiteral("%1-").arg(text);
    case 4: return QStringLiteral("%1 -").arg(text);
    default: return QStringLiteral("-%1").arg(text);
    }
}

void CUtil::GetDigitGrouping(uint8_t* table, int count)
{
    if (!table || count <= 0)
        return;
    const QStringList groups = UserNumberFormat().grouping.split(QLatin1Char(';'));
    table[0] = 0;
    int i = 1;
    int last = 0;
    for (const QString& g : groups) {
        const int size = g.trimmed().toInt();
        if (size <= 0 || i >= count)
            break;
        table[i] = uint8_t(table[i - 1] + size);
        last = size;
        ++i;
    }
    for (; i < count; ++i)
        table[i] = uint8_t(table[i - 1] + last);
}

namespace {

QString GroupDigits(const QString& digits, const uint8_t* grouping)
{
    uint8_t own[4];
    if (!grouping) {
        CUtil::GetDigitGrouping(own, 4);
        grouping = own;
    }
    const QString separator = CUtil::UserNumberFormat().thousands;
    QString out = digits;
    // Separator positions counted from the right, at most three of them.
    // Rightmost first, so that the positions further left stay valid.
    for (int k = 1; k <= 3; ++k) {
        const int pos = grouping[k];
        if (pos <= grouping[k - 1] || pos >= digits.size())
            break;
        out.insert(digits.size() - pos, separator);
    }
    return out;
}

QString FormatNumberText(QString text, bool negative, const uint8_t* grouping)
{
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('-'));
    const int dot = text.indexOf(QLatin1Char('.'));
    QString integer = dot < 0 ? text : text.left(dot);
    QString result = GroupDigits(integer, grouping);
    if (dot >= 0)
        result += CUtil::UserNumberFormat().decimal + text.mid(dot + 1);
    return negative ? CUtil::FormatNegativeLocale(result) : result;
}

} // namespace

QString CUtil::FormatIntegerLocale(int64_t value, const uint8_t* grouping)
{
    const uint64_t magnitude = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    const QString result = GroupDigits(QString::number(magnitude), grouping);
    return value < 0 ? FormatNegativeLocale(result) : result;
}

QString CUtil::FormatDoubleLocale(double value, const char* format, const uint8_t* grouping)
{
    return FormatNumberText(QString::asprintf(format, value), value < 0, grouping);
}

QString CUtil::FormatDecimalLocale(const QString& number, const uint8_t* grouping)
{
    return FormatNumberText(number, number.contains(QLatin1Char('-')), grouping);
}

std::optional<QString> CUtil::ReadLocaleNumber(const QString& text)
{
    const SNumberFormat f = UserNumberFormat();
    return oz::ReadNumberInNotation(text, f.thousands, f.decimal);
}

QString CUtil::ParseLocaleNumber(const QString& number)
{
    return ReadLocaleNumber(number).value_or(number);
}

QString CUtil::ColumnLetters(int column)
{
    if (column <= 0)
        return AppLoadText(231);
    QString letters;
    while (column > 0) {
        --column;
        letters.prepend(QChar(u'A' + column % 26));
        column /= 26;
    }
    return letters;
}

void CUtil::TrimLeftInPlace(QString& text)
{
    int i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    text.remove(0, i);
}

void CUtil::TrimRightInPlace(QString& text)
{
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
}

void CUtil::TrimInPlace(QString& text)
{
    TrimRightInPlace(text);
    TrimLeftInPlace(text);
}

QString CUtil::RemoveBlanks(const QString& text)
{
    QString out = text;
    out.remove(QLatin1Char(' '));
    return out;
}

QString CUtil::PadLeft(const QString& text, QChar fill, int width)
{
    return text.size() >= width ? text : QString(width - text.size(), fill) + text;
}

QString CUtil::PadRight(const QString& text, QChar fill, int width)
{
    return text.size() >= width ? text : text + QString(width - text.size(), fill);
}

bool CUtil::IsNumber(const QString& text)
{
    QString t = text;
    TrimInPlace(t);
    if (t.isEmpty())
        return false;
    return std::all_of(t.begin(), t.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char(',') || c == QLatin1Char('.');
    });
}

bool CUtil::IsInteger(double value)
{
    return value == std::trunc(value);
}

QString CUtil::FormatDouble(const char* format, double value)
{
    return PadLeft(QString::asprintf(format, value), QLatin1Char(' '), 15);
}

int CUtil::Interpolate(int y1, int x1, int y2, int x2, int x)
{
    if (x1 == x2)
        return int((int64_t(y1) + y2) / 2);
    const double v = y1 + double(y2 - y1) * double(x - x1) / double(x2 - x1);
    if (!std::isfinite(v) || v >= 2147483647.0 || v <= -2147483648.0)
        return v < 0 ? INT32_MIN : INT32_MAX;
    return int(v);
}

double CUtil::LogBase(double value, double base)
{
    return std::log(value) / std::log(base);
}

// ---- Image operations

int CUtil::Max3x3(const int rows[3][3])
{
    int m = rows[0][0];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m = std::max(m, rows[r][c]);
    return m;
}

int CUtil::Min3x3(const int rows[3][3])
{
    int m = rows[0][0];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m = std::min(m, rows[r][c]);
    return m;
}

int CUtil::Mean3x3(const int rows[3][3])
{
    int64_t sum = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            sum += rows[r][c];
    return int(double(sum) * (1.0 / 9.0));
}

namespace {
int ToView(int v, double scale, bool clipped, int origin)
{
    if (clipped) {
        v -= origin;
        if (v < 0)
            v = 0;
    }
    if (scale != 1.0)
        v = int(v * scale);
    return v;
}
} // namespace

int CUtil::ImageToViewX(int x, double scale, const QRect& clip)
{
    return ToView(x, scale, !clip.isEmpty(), clip.left());
}

int CUtil::ImageToViewY(int y, double scale, const QRect& clip)
{
    return ToView(y, scale, !clip.isEmpty(), clip.top());
}

QPoint CUtil::ImageToViewPoint(const QPoint& point, double scaleX, double scaleY, const QRect& clip)
{
    return {ImageToViewX(point.x(), scaleX, clip), ImageToViewY(point.y(), scaleY, clip)};
}

QRect CUtil::ImageToViewRect(const QRect& rect, double scaleX, double scaleY, const QRect& clip)
{
    const int left = ImageToViewX(rect.left(), scaleX, clip);
    const int top = ImageToViewY(rect.top(), scaleY, clip);
    const int right = ImageToViewX(rect.left() + rect.width(), scaleX, clip);
    const int bottom = ImageToViewY(rect.top() + rect.height(), scaleY, clip);
    return QRect(left, top, right - left, bottom - top);
}

int CUtil::MonitorLeft(const QWidget* window, int x)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    return screen ? x + screen->geometry().left() : x;
}

// ---- Drawing and reports

void CUtil::FillSolidRect(QPainter& painter, int x, int y, int width, int height, uint32_t colourRef)
{
    painter.fillRect(x, y, width, height, FromColourRef(colourRef));
}

void CUtil::DrawGradientRect(QPainter& painter, const QRect& rect, uint32_t colourA, uint32_t colourB,
                             bool vertical)
{
    const int left = rect.left(), top = rect.top();
    const int right = left + rect.width(), bottom = top + rect.height();
    const int a[3] = {int(colourA & 0xFF), int((colourA >> 8) & 0xFF), int((colourA >> 16) & 0xFF)};
    const int b[3] = {int(colourB & 0xFF), int((colourB >> 8) & 0xFF), int((colourB >> 16) & 0xFF)};
    auto step = [&](int k, int steps) {
        int c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = steps ? b[i] + (a[i] - b[i]) * k / steps : a[i];
        return QColor(c[0], c[1], c[2]);
    };
    if (vertical) {
        painter.fillRect(left, top, right - left, 2, FromColourRef(colourA));
        const int steps = bottom - top - 1;
        for (int k = 1, y = bottom - 1; y >= top + 2; ++k, --y)
            painter.fillRect(left, y, right - left, 1, step(k, steps));
    } else {
        const int steps = right - left + 2;
        for (int k = 1, x = right + 1; x >= left; ++k, --x)
            painter.fillRect(x, top, 1, bottom - top, step(k, steps));
    }
}

QString CUtil::GridToText(const SGrid& grid)
{
    if (grid.rows.empty() || grid.columnCount < 2)
        return {};
    static constexpr int kWidths[8] = {16, 19, 19, 13, 13, 13, 13, 13};
    const QString rule = QString(120, QLatin1Char('-')) + QStringLiteral("\r\n");
    const int columns = std::min(grid.columnCount, 8);
    QString out = rule;
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const QStringList& row = grid.rows[r];
        for (int c = 0; c < columns; ++c) {
            QString cell = QLatin1Char(' ') + (c < row.size() ? row[c] : QString());
            const int width = kWidths[c];
            if (c < 3) {
                out += PadRight(cell, QLatin1Char(' '), width);
            } else {
                if (cell.size() > width)
                    cell = QStringLiteral("...") + cell.right(width - 3);
                out += PadLeft(cell, QLatin1Char(' '), width);
            }
        }
        out += QStringLiteral("\r\n");
        if (int(r) + 1 == grid.fixedRows)
            out += rule;
    }
    out += rule + QStringLiteral("\r\n");
    return out;
}

void CUtil::GridToText(CFile& file, const SGrid& grid)
{
    const QString text = GridToText(grid);
    if (!text.isEmpty())
        WriteString(file, text);
}
