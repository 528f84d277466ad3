#include "platform/core/Codepage.h"

#include <gtest/gtest.h>

TEST(Codepage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = FromAnsi(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToAnsi(text), all);
}

TEST(Codepage, HighRangeCharacters)
{
    struct Case { uint8_t byte; char16_t ch; };
    const Case cases[] = {
        {0x80, 0x20AC}, // euro sign
        {0x84, 0x201E}, // low double quotation mark
        {0x85, 0x2026}, {0x8A, 0x0160}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9F, 0x0178},
        // the five bytes the code page leaves undefined keep their own value
        {0x81, 0x0081}, {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x9D, 0x009D},
        {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF}, {0x41, 0x0041},
    };
    for (const Case& c : cases) {
        const QByteArray byte(1, static_cast<char>(c.byte));
        EXPECT_EQ(FromAnsi(byte), QString(QChar(c.ch))) << int(c.byte);
        EXPECT_EQ(ToAnsi(QString(QChar(c.ch))), byte) << int(c.byte);
    }
}

TEST(Codepage, CharactersOutsideBecomeQuestionMarks)
{
    EXPECT_EQ(ToAnsi(QString::fromUtf8("a\u03A9b")), QByteArray("a?b"));
    // one character outside the basic plane is one '?'
    EXPECT_EQ(ToAnsi(QString::fromUtf8("x\U0001F600y")), QByteArray("x?y"));
    // control characters of 0x80..0x9F that are no undefined byte
    EXPECT_EQ(ToAnsi(QString(QChar(0x0080))), QByteArray("?"));
    EXPECT_EQ(ToAnsi(QString(QChar(0x009F))), QByteArray("?"));
    // a lone surrogate
    EXPECT_EQ(ToAnsi(QString(QChar(0xD800))), QByteArray("?"));
    EXPECT_EQ(ToAnsi(QString()), QByteArray());
    EXPECT_EQ(FromAnsi(QByteArray()), QString());
}
