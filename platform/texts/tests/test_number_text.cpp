// Number texts: the plain notation, the user's notation, and texts that must
// stay texts (separators out of place, dates, two readings of two values).
#include "platform/texts/NumberText.h"

#include <gtest/gtest.h>

namespace {

// The plain form of the number, "text" when it stays a text, "user" marking
// a reading in the user's notation alone.
QString Reading(const QString& text, const QLocale& locale)
{
    const auto n = oz::ReadNumberText(text, locale);
    if (!n)
        return QStringLiteral("text");
    return n->plain + (n->userNotation ? QStringLiteral(" user") : QString());
}

} // namespace

TEST(NumberText, ReadsOneConsistentNotationAndLeavesEverythingElseAText)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale french(QLocale::French, QLocale::France);
    const QString frenchGroup = french.groupSeparator();
    struct Case
    {
        const QLocale& locale;
        QString text;
        const char* reading;
    };
    const Case cases[] = {
        // German: "." groups, "," decimals.
        {german, QStringLiteral("0.5"), "0.5"},
        {german, QStringLiteral("0.123"), "0.123"},        // an eccentricity, not 123
        {german, QStringLiteral("17.12.2024"), "text"},    // a date
        {german, QStringLiteral("1.234,5"), "1234.5 user"},
        {german, QStringLiteral("-3,5"), "-3.5 user"},
        {german, QStringLiteral("1.234.567"), "1234567 user"},
        {german, QStringLiteral("1.234"), "text"},         // 1234 or 1.234: no way to tell
        {german, QStringLiteral(" 12 "), "12"},
        {german, QStringLiteral("1,2,3"), "text"},
        {german, QStringLiteral("12.34,5"), "text"},       // a group of two
        {german, QStringLiteral("1234.567,5"), "text"},    // a first group of four
        {german, QStringLiteral("1.2345,5"), "text"},      // a group of four
        {german, QStringLiteral("1,5.0"), "text"},         // separators of both notations
        // English: "," groups, "." decimals.
        {english, QStringLiteral("1,2,3"), "text"},
        {english, QStringLiteral("1,234.5"), "1234.5 user"},
        {english, QStringLiteral("1.5"), "1.5"},
        {english, QStringLiteral("0,123"), "text"},
        {english, QStringLiteral("-7"), "-7"},
        {english, QStringLiteral("1.2.3"), "text"},
        {english, QStringLiteral("n/a"), "text"},
        {english, QStringLiteral("-"), "text"},
        {english, QString(), "text"},
        // French: a narrow blank groups.
        {french, QStringLiteral("1") + frenchGroup + QStringLiteral("234,5"), "1234.5 user"},
        {french, QStringLiteral("1 2"), "text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Reading(c.text, c.locale), QString::fromLatin1(c.reading)) << c.text.toStdString() << " in "
                                                                            << c.locale.name().toStdString();
}
