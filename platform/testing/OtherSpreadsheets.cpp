#include "platform/testing/OtherSpreadsheets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace oz::testing {

namespace {

// RFC 4180 fields: quoted fields may hold separators, doubled quotes and line ends.
SReadSheet ParseCsv(const QString& text)
{
    SReadSheet rows;
    std::vector<SReadCell> row;
    SReadCell cell;
    bool inQuotes = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (inQuotes) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell.text += c;
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                cell.text += c;
            }
            continue;
        }
        any = true;
        if (c == QLatin1Char('"')) {
            inQuotes = true;
            cell.quoted = true;
        } else if (c == QLatin1Char(',')) {
            row.push_back(cell);
            cell = SReadCell();
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            row.push_back(cell);
            rows.push_back(row);
            row.clear();
            cell = SReadCell();
            any = false;
        } else {
            cell.text += c;
        }
    }
    if (any || !cell.text.isEmpty() || cell.quoted) {
        row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

SReadSheet ReadCsvFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return ParseCsv(QString::fromUtf8(f.readAll()));
}

// The converters' surroundings: the C locale and a home folder of their own.
QProcessEnvironment ConverterEnvironment(const QString& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
    env.remove(QStringLiteral("DISPLAY"));
    return env;
}

bool Run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, QString* errors)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, arguments);
    if (!p.waitForFinished(240000)) {
        p.kill();
        p.waitForFinished();
        *errors += program + QStringLiteral(" did not finish\n");
        return false;
    }
    *errors += QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool SameNumber(double want, const QString& text)
{
    bool ok = false;
    const double got = text.trimmed().toDouble(&ok);
    if (!ok)
        return false;
    if (want == got)
        return true;
    return std::fabs(want - got) <= 1e-12 * std::max(std::fabs(want), std::fabs(got));
}

} // namespace

SExpectedCell Text(const QString& text)
{
    return {text, std::nullopt};
}

SExpectedCell Number(double value)
{
    return {QString(), value};
}

std::vector<SSheetReading> ReadWithOtherSpreadsheetPrograms(const QStringList& files, QString* missing)
{
    const QString ssconvert = QStandardPaths::findExecutable(QStringLiteral("ssconvert"));
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (ssconvert.isEmpty() || soffice.isEmpty()) {
        QStringList absent;
        if (ssconvert.isEmpty())
            absent << QStringLiteral("ssconvert");
        if (soffice.isEmpty())
            absent << QStringLiteral("soffice");
        if (missing)
            *missing = QStringLiteral("needs ssconvert (Debian package gnumeric) and soffice (libreoffice-calc-nogui), "
                                      "both installed by scripts/setup; missing: ") +
                       absent.join(QStringLiteral(", "));
        return {};
    }
    QTemporaryDir work;
    const QString home = work.filePath(QStringLiteral("home"));
    QDir().mkpath(home);
    const QProcessEnvironment env = ConverterEnvironment(home);

    std::vector<SSheetReading> readings(2);
    SSheetReading& gnumeric = readings[0];
    gnumeric.program = QStringLiteral("ssconvert");
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString out = work.filePath(QStringLiteral("gnumeric-%1.csv").arg(i));
        Run(ssconvert, {QStringLiteral("--export-type=Gnumeric_stf:stf_csv"), files[i], out}, env, &gnumeric.messages);
        gnumeric.files.push_back(ReadCsvFile(out));
    }

    SSheetReading& office = readings[1];
    office.program = QStringLiteral("soffice");
    office.typesKnown = true;
    const QString outDir = work.filePath(QStringLiteral("office"));
    QDir().mkpath(outDir);
    // Comma-separated, double quotes, UTF-8, from line 1; every text cell
    // quoted; numbers as stored, not as shown.
    QStringList arguments{QStringLiteral("-env:UserInstallation=") +
                              QUrl::fromLocalFile(work.filePath(QStringLiteral("profile"))).toString(),
                          QStringLiteral("--headless"),
                          QStringLiteral("--norestore"),
                          QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false,false,false"),
                          QStringLiteral("--outdir"),
                          outDir};
    // Each file gets a name of its own, so that files of one name in two
    // folders do not overwrite each other's result.
    QStringList copies;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString copy = work.filePath(QStringLiteral("sheet-%1.%2").arg(i).arg(QFileInfo(files[i]).suffix()));
        QFile::copy(files[i], copy);
        copies << copy;
    }
    Run(soffice, arguments + copies, env, &office.messages);
    for (qsizetype i = 0; i < files.size(); ++i)
        office.files.push_back(ReadCsvFile(QDir(outDir).filePath(QStringLiteral("sheet-%1.csv").arg(i))));
    return readings;
}

QString CompareSheetCells(const SSheetReading& reading, size_t file, const SExpectedSheet& expected)
{
    if (file >= reading.files.size())
        return QStringLiteral("file %1 not converted").arg(file);
    const SReadSheet& sheet = reading.files[file];
    if (sheet.empty())
        return QStringLiteral("file %1: no cells read (%2)").arg(file).arg(reading.messages.trimmed());
    size_t rows = std::max(sheet.size(), expected.size());
    for (size_t r = 0; r < rows; ++r) {
        const size_t columns = std::max(r < sheet.size() ? sheet[r].size() : 0, r < expected.size() ? expected[r].size() : 0);
        for (size_t c = 0; c < columns; ++c) {
            const SReadCell got = r < sheet.size() && c < sheet[r].size() ? sheet[r][c] : SReadCell();
            const SExpectedCell want = r < expected.size() && c < expected[r].size() ? expected[r][c] : SExpectedCell();
            const QString where = QStringLiteral("file %1, row %2, column %3: ").arg(file).arg(r).arg(c);
            if (want.number) {
                if (!SameNumber(*want.number, got.text))
                    return where + QStringLiteral("read \"%1\" for the number %2").arg(got.text).arg(*want.number, 0, 'g', 17);
                if (reading.typesKnown && got.quoted)
                    return where + QStringLiteral("the number %1 was read as a text").arg(got.text);
            } else {
                if (got.text != want.text)
                    return where + QStringLiteral("read \"%1\" for the text \"%2\"").arg(got.text, want.text);
                if (reading.typesKnown && !want.text.isEmpty() && !got.quoted)
                    return where + QStringLiteral("the text \"%1\" was read as a number").arg(got.text);
            }
        }
    }
    return QString();
}

} // namespace oz::testing
