// The string and colour tables shipped in resources/texts/ parse and hold
// texts and colours the programs rely on.
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableError.h"
#include "platform/texts/TableFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using oz::CColourTable;
using oz::CStringTable;

namespace {

class ShippedTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString source = qEnvironmentVariable("OZ_SOURCE_DIR");
        ASSERT_FALSE(source.isEmpty()) << "OZ_SOURCE_DIR not set";
        oz::SetTextsFolder(QDir(source).filePath("resources/texts"));
    }
    void TearDown() override { oz::SetTextsFolder(QString()); }
};

CStringTable LoadTexts(const QString& program)
{
    CStringTable table;
    table.Load(oz::TextTablePath(program));
    return table;
}

CColourTable LoadColours(const QString& program)
{
    CColourTable table;
    table.Load(oz::ColourTablePath(program));
    return table;
}

} // namespace

TEST_F(ShippedTables, AcquisitionProgramTexts)
{
    const CStringTable t = LoadTexts("ozmira");
    EXPECT_GT(t.Count(), 600u);
    EXPECT_EQ(t.Text(168), QStringLiteral("Not enough disk space to save file!"));
    EXPECT_EQ(t.Text(169), QStringLiteral("General"));
    EXPECT_EQ(t.Text(340), QStringLiteral("You must restart the software to apply the changes!"));
    EXPECT_EQ(t.Text(355), QStringLiteral("Undo %d action(s)"));
    EXPECT_EQ(t.Text(286), QStringLiteral("%d min %d.%d sec ")); // trailing blank kept
    EXPECT_TRUE(t.Text(217).startsWith(QStringLiteral("The USB controller has been unplugged while software was running !\n\nIn order")));
    EXPECT_EQ(t.Text(61216), QStringLiteral("USB detected - v"));
    EXPECT_EQ(t.Text(609), QStringLiteral("Table\r\nposition"));
    EXPECT_TRUE(t.Text(127).isEmpty());
}

TEST_F(ShippedTables, AnalysisProgramTextsAreNumberedOnTheirOwn)
{
    const CStringTable t = LoadTexts("lanix");
    EXPECT_GT(t.Count(), 100u);
    EXPECT_EQ(t.Text(169), QStringLiteral("Master"));
    EXPECT_EQ(t.Text(138), QStringLiteral("General"));
    EXPECT_EQ(t.Text(179), QStringLiteral("Lane"));
    EXPECT_EQ(t.Text(175), QStringLiteral("Marker files (*.Mk)|*.Mk||"));
    EXPECT_EQ(t.Text(265), QStringLiteral("\tType the new value in the edit field\r\n\tor move the indicator on the image"));
    EXPECT_EQ(t.Text(305), QStringLiteral("The change in the lane number, gap or angle setting will delete your lane "
                                          "modifications. \n Do you want to continue ?"));
}

TEST_F(ShippedTables, SkinColours)
{
    const CColourTable ozmira = LoadColours("ozmira");
    EXPECT_EQ(ozmira.Count(), 101u);
    EXPECT_EQ(ozmira.ColourRef(447), 0u + 250u * 256u);
    EXPECT_EQ(ozmira.Colour(447), qRgb(0, 250, 0));
    EXPECT_EQ(ozmira.Colour(130), qRgb(0, 255, 0));
    EXPECT_EQ(ozmira.Label(130), QStringLiteral("DEF_COL_LOW COLONY"));
    EXPECT_EQ(ozmira.Colour(139), qRgb(20, 89, 152));
    EXPECT_EQ(ozmira.Colour(823), qRgb(160, 161, 161));
    EXPECT_EQ(ozmira.ColourRef(104), 0u);

    const CColourTable lanix = LoadColours("lanix");
    EXPECT_EQ(lanix.Colour(507), qRgb(58, 247, 32));
    EXPECT_EQ(lanix.Label(507), QStringLiteral("DEF_BAND_COLOR"));
    EXPECT_EQ(lanix.Colour(451), qRgb(240, 240, 240));
    EXPECT_EQ(lanix.Colour(632), qRgb(255, 255, 255));
}

TEST(TablesBesideTheProgram, LoadFromTheDefaultFolder)
{
    // The build copies resources/texts/ to bin/texts/ beside the programs.
    if (!QFile::exists(oz::TextTablePath("ozmira")))
        GTEST_SKIP() << "no tables beside the program (resources not copied in this build)";
    CStringTable texts;
    texts.Load(oz::TextTablePath("ozmira"));
    EXPECT_EQ(texts.Text(168), QStringLiteral("Not enough disk space to save file!"));
    CColourTable colours;
    colours.Load(oz::ColourTablePath("ozmira"));
    EXPECT_EQ(colours.Colour(447), qRgb(0, 250, 0));
}
