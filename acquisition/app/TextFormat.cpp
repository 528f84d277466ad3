#include "acquisition/app/TextFormat.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Replaces the placeholders of one conversion letter set in order.
template <class Fill>
QString Format(const QString& text, const QString& conversions, size_t count, Fill fill)
{
    QString out;
    size_t next = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('%') || i + 1 >= text.size()) {
            out += c;
            continue;
        }
        if (text[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        bool zero = false, left = false;
        while (j < text.size() && (text[j] == QLatin1Char('0') || text[j] == QLatin1Char('-'))) {
            zero = zero || text[j] == QLatin1Char('0');
            left = left || text[j] == QLatin1Char('-');
            ++j;
        }
        int width = 0;
        while (j < text.size() && text[j].isDigit() && width < 1000)
            width = width * 10 + text[j++].digitValue();
        if (j < text.size() && text[j] == QLatin1Char('l'))
            ++j;
        if (j < text.size() && conversions.contains(text[j]) && next < count) {
            QString value = fill(next++);
            const QChar pad = (zero && !left) ? QLatin1Char('0') : QLatin1Char(' ');
            if (value.size() < width) {
                if (left)
                    value = value.leftJustified(width, QLatin1Char(' '));
                else if (pad == QLatin1Char('0') && value.startsWith(QLatin1Char('-')))
                    value = QLatin1Char('-') + value.mid(1).rightJustified(width - 1, pad);
                else
                    value = value.rightJustified(width, pad);
            }
            out += value;
            i = j;
            continue;
        }
        out += c; // not a placeholder this call fills
    }
    return out;
}

} // namespace

QString FormatIntegers(const QString& text, std::initializer_list<long long> values)
{
    const std::vector<long long> v(values);
    return Format(text, QStringLiteral("diu"), v.size(), [&](size_t k) { return QString::number(v[k]); });
}

QString FormatTexts(const QString& text, std::initializer_list<QString> values)
{
    const std::vector<QString> v(values);
    return Format(text, QStringLiteral("s"), v.size(), [&](size_t k) { return v[k]; });
}

void EscapeAmpersands(QString& text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

int ScaleAndClamp(double value, double factor, int maximum)
{
    const double scaled = value * factor;
    if (!(scaled < double(maximum))) // also NaN
        return maximum;
    if (scaled <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(scaled);
}

int DivideToInt(double value, double divisor)
{
    const double q = value / divisor;
    if (!std::isfinite(q))
        return 0;
    if (q >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (q <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(q);
}
