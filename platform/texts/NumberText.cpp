#include "platform/texts/NumberText.h"

namespace oz {

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// An optional minus, digits and at most one point, at least one digit.
std::optional<QString> ReadPlain(const QString& t)
{
    qsizetype i = t.startsWith(QLatin1Char('-')) ? 1 : 0;
    int digits = 0;
    int points = 0;
    for (; i < t.size(); ++i) {
        if (IsDigit(t[i]))
            ++digits;
        else if (t[i] != QLatin1Char('.') || ++points > 1)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    return t;
}

// A notation given by its separators, read back into the plain one.
std::optional<QString> ReadUser(const QString& t, const QString& group, const QString& decimal, const QString& minus)
{
    if (decimal.isEmpty() || decimal == group)
        return std::nullopt;
    QString plain;
    qsizetype i = 0;
    if (t.startsWith(QLatin1Char('-'))) {
        i = 1;
    } else if (!minus.isEmpty() && t.startsWith(minus)) {
        i = minus.size();
    }
    if (i > 0)
        plain += QLatin1Char('-');

    // The whole part: digits, grouped by threes when it has separators.
    const qsizetype start = i;
    while (i < t.size() && IsDigit(t[i]))
        plain += t[i++];
    const qsizetype firstGroup = i - start;
    if (!group.isEmpty() && t.mid(i, group.size()) == group) {
        if (firstGroup < 1 || firstGroup > 3 || t[start] == QLatin1Char('0'))
            return std::nullopt;
        while (t.mid(i, group.size()) == group) {
            i += group.size();
            for (int k = 0; k < 3; ++k) {
                if (i >= t.size() || !IsDigit(t[i]))
                    return std::nullopt;
                plain += t[i++];
            }
        }
        if (i < t.size() && IsDigit(t[i]))
            return std::nullopt;   // a group of more than three
    }
    bool digits = i > start;

    // The fraction.
    if (t.mid(i, decimal.size()) == decimal) {
        i += decimal.size();
        plain += QLatin1Char('.');
        while (i < t.size() && IsDigit(t[i])) {
            plain += t[i++];
            digits = true;
        }
    }
    if (i != t.size() || !digits)
        return std::nullopt;
    return plain;
}

} // namespace

std::optional<SNumberText> ReadNumberText(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    const std::optional<QString> plain = ReadPlain(t);
    const std::optional<QString> user =
        ReadUser(t, locale.groupSeparator(), locale.decimalPoint(), locale.negativeSign());
    if (plain && user && *plain != *user)
        return std::nullopt;   // two readings, two values
    if (plain)
        return SNumberText{*plain, false};
    if (user)
        return SNumberText{*user, true};
    return std::nullopt;
}

std::optional<QString> ReadNumberInNotation(const QString& text, const QString& group, const QString& decimal,
                                            const QString& minus)
{
    return ReadUser(text.trimmed(), group, decimal, minus);
}

} // namespace oz
