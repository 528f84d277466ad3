#pragma once
// Texts that stand for numbers, as the exports meet them in result tables.
// A number is written either plainly, as the program formats numbers for
// files ("-1234.5": an optional minus, digits and at most one point), or in
// the user's notation (QLocale: its thousands separator only between groups
// of three digits after a first group of one to three that does not start
// with 0, its decimal separator once after the groups: "1.234,5" in German).
//
// A text is a number only when it reads so in one of the two notations, or
// in both with the same value. Anything else stays a text: "1,2,3", the
// German "17.12.2024", and the German "1.234", which is 1234 in the user's
// notation but 1.234 plainly.
#include <QLocale>
#include <QString>

#include <optional>

namespace oz {

struct SNumberText
{
    // The number in the plain notation: an optional minus, digits and at most
    // one point (no thousands separators).
    QString plain;
    // Read in the user's notation only (it is not also a plain number).
    bool userNotation = false;
};

// The number a text stands for (blanks around it ignored), or nothing.
std::optional<SNumberText> ReadNumberText(const QString& text, const QLocale& locale = QLocale());

// The number a text stands for in one notation alone, given by its thousands
// separator, its decimal separator and its minus sign (a '-' is always taken
// too): the separator only between groups of three digits after a first group
// of one to three that does not start with 0, the decimal separator once.
// Blanks around the text are ignored. The number comes back in the plain
// notation; any other text gives nothing. With "." and ",", as in German,
// "-1.000" is -1000, while "12.34", "0.5" and "17.12.2024" are no numbers.
std::optional<QString> ReadNumberInNotation(const QString& text, const QString& group, const QString& decimal,
                                            const QString& minus = QStringLiteral("-"));

} // namespace oz
