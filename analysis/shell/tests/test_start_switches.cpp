// The twelve start switches: forms, skipped positions, counts and numbers.
#include "analysis/shell/StartSwitches.h"

#include <gtest/gtest.h>

using lanix::ParseStartSwitches;
using lanix::SStartSwitches;

TEST(StartSwitches, SevenArgumentsAreEnoughSixAreNot)
{
    EXPECT_FALSE(ParseStartSwitches({"-a", "-b", "-c", "-0", "-0", "-0"}).has_value());
    const auto s = ParseStartSwitches({"-Gel Doc", "-", "-/img/gel.tif", "-3", "-0", "-10", "-4000"});
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->productName, "Gel Doc");
    EXPECT_FALSE(s->AuditMode());
    EXPECT_EQ(s->imagePath, "/img/gel.tif");
    EXPECT_EQ(s->analysisKind, 3);
    EXPECT_EQ(s->displayLow, 10);
    EXPECT_EQ(s->displayHigh, 4000);
    EXPECT_EQ(s->paletteCode, 1) << "palette code keeps its default without switch 9";
}

TEST(StartSwitches, AllTwelvePositionsAndSlashForm)
{
    const QStringList args{"/Cabinet", "/audit/folder", "-/x/gel.tif", "/2", "-7", "/-5", "-65535", "/1.5",
                           "-PellixZorClass", "/4", "-1", "/1", "-ignored"};
    const auto s = ParseStartSwitches(args);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->productName, "Cabinet");
    EXPECT_TRUE(s->AuditMode());
    EXPECT_EQ(s->auditFolder, "audit/folder");
    EXPECT_EQ(s->imagePath, "/x/gel.tif");
    EXPECT_EQ(s->analysisKind, 2);
    EXPECT_TRUE(s->MwVariant());
    EXPECT_EQ(s->unused4, 7);
    EXPECT_EQ(s->displayLow, -5);
    EXPECT_EQ(s->displayHigh, 65535);
    EXPECT_FLOAT_EQ(s->displayFactor, 1.5f);
    EXPECT_EQ(s->callerClass, "PellixZorClass");
    EXPECT_EQ(s->paletteCode, 4);
    EXPECT_TRUE(s->imageReaderFlag);
    EXPECT_TRUE(s->secondFlag);
}

TEST(StartSwitches, AnArgumentWithoutMarkUsesUpItsPosition)
{
    // Position 0 is skipped: no product name, and "-folder" is still position 1.
    const auto s = ParseStartSwitches({"Cabinet", "-folder", "x", "-1", "-0", "-0", "-0", "-0", "-0", "-0", "-2", "-0"});
    ASSERT_TRUE(s.has_value());
    EXPECT_TRUE(s->productName.isEmpty());
    EXPECT_EQ(s->auditFolder, "folder");
    EXPECT_TRUE(s->imagePath.isEmpty());
    EXPECT_EQ(s->analysisKind, 1);
    EXPECT_FALSE(s->imageReaderFlag) << "only the value 1 sets the flag";
    EXPECT_FALSE(s->secondFlag);
    // The same value with either mark gives the same switch.
    const auto dash = ParseStartSwitches({"-P", "-", "-a.tif", "-0", "-0", "-0", "-0"});
    const auto slash = ParseStartSwitches({"/P", "/", "/a.tif", "/0", "/0", "/0", "/0"});
    ASSERT_TRUE(dash && slash);
    EXPECT_EQ(dash->productName, slash->productName);
    EXPECT_EQ(dash->imagePath, slash->imagePath);
}

TEST(StartSwitches, NumbersReadAsTheCLibraryDoes)
{
    const struct
    {
        const char* text;
        int32_t value;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"  -7", -7}, {"", 0}, {"99999999999", 2147483647}, {"+3", 3}};
    for (const auto& c : cases)
        EXPECT_EQ(lanix::ReadIntLikeC(QString::fromLatin1(c.text)), c.value) << c.text;
    EXPECT_FLOAT_EQ(lanix::ReadFloatLikeC("2.5x"), 2.5f);
    EXPECT_FLOAT_EQ(lanix::ReadFloatLikeC("x"), 0.0f);
}

TEST(StartSwitches, AnalysisKindsGiveTheirModes)
{
    const int expected[] = {2, 3, 2, 7};
    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ(lanix::ModeForAnalysisKind(kind), expected[kind]) << kind;
    EXPECT_EQ(lanix::ModeForAnalysisKind(4), -1);
    EXPECT_EQ(lanix::ModeForAnalysisKind(-1), -1);
}
