#include "analysis/tools/AnalysisTexts.h"

#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"

#include <cstdio>
#include <memory>

namespace lanix {

namespace {
const oz::CStringTable* g_table = nullptr;

// The program's own table beside it, read once when no table was installed.
const oz::CStringTable& ProgramTable()
{
    static std::unique_ptr<oz::CStringTable> table;
    if (!table) {
        table = std::make_unique<oz::CStringTable>();
        try {
            table->Load(oz::TextTablePath(QStringLiteral("lanix")));
        } catch (...) {
        }
    }
    return *table;
}
} // namespace

void SetTextTable(const oz::CStringTable* table) { g_table = table; }

QString LoadText(uint32_t number) { return g_table ? g_table->Text(number) : ProgramTable().Text(number); }

QString ColumnLetters(int number)
{
    QString letters;
    while (number > 0) {
        const int d = (number - 1) % 26;
        letters.prepend(QChar(char16_t(u'A' + d)));
        number = (number - 1) / 26;
    }
    return letters;
}

QString Format73(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%7.3f", value);
    return QString::fromLatin1(buffer);
}

QString Format73Trimmed(double value)
{
    QString s = Format73(value);
    qsizetype i = 0;
    while (i < s.size() && s[i] == u' ')
        ++i;
    return s.mid(i);
}

} // namespace lanix

#include <QLocale>

namespace lanix {

QString FormatDecimalLocale(const QString& number)
{
    QString text = number;
    text.remove(u' ');
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const qsizetype dot = text.indexOf(u'.');
    const QString integer = dot < 0 ? text : text.left(dot);
    const QLocale locale = QLocale::system();
    QString grouped;
    for (qsizetype i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0)
            grouped += locale.groupSeparator();
        grouped += integer[i];
    }
    if (dot >= 0)
        grouped += locale.decimalPoint() + text.mid(dot + 1);
    return negative ? QStringLiteral("-") + grouped : grouped;
}

} // namespace lanix
