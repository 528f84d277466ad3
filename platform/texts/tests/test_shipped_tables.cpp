// The programs' own tables as shipped in resources/texts: they load, and they
// hold the numbered texts and colours that the programs quote.
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"

#include <QString>
#include <gtest/gtest.h>

#include <cstdlib>

using oz::CColourTable;
using oz::CStringTable;

namespace {

QString Shipped(const char* file)
{
    const char* root = std::getenv("OZ_SOURCE_DIR");
    return QString::fromLocal8Bit(root ? root : ".") + QStringLiteral("/resources/texts/") + QString::fromUtf8(file);
}

} // namespace

TEST(ShippedTables, QuotedTextsAndColoursArePresent)
{
    CStringTable lanix, ozmira;
    ASSERT_NO_THROW(lanix.Load(Shipped("lanix.ENU.texts")));
    ASSERT_NO_THROW(ozmira.Load(Shipped("ozmira.ENU.texts")));
    for (uint32_t n : {131u, 132u, 133u, 135u, 172u, 230u, 233u, 273u, 282u, 303u, 359u, 475u})
        EXPECT_FALSE(lanix.Text(n).isEmpty()) << "analysis text " << n;
    EXPECT_EQ(lanix.Text(359),
              QStringLiteral("1) Click on the image to define the first point of the area.\n2) Move the mouse to define "
                             "one edge of the area.\n3) Click to validate the edge.\n4) Repeat steps 1 to 4 as many "
                             "times as necessary\n5) Click on \"Validate\" button to define the area, on \"Abort\" to "
                             "cancel the definition."));
    // File filters end with the double bar that closes the list.
    for (uint32_t n : {133u, 230u, 233u, 282u})
        EXPECT_TRUE(lanix.Text(n).endsWith(QStringLiteral("||"))) << n;
    EXPECT_EQ(ozmira.Text(777),
              QStringLiteral("Plexa studio needs the filter wheel management method to changed.\n\nIn order to use "
                             "Plexa studio you need to upgrade the filter definitions.\n\nThe previous defined "
                             "application protocols will no longer be available.\nDo you want to proceed?"));

    CColourTable colours;
    ASSERT_NO_THROW(colours.Load(Shipped("lanix.ENU.colours")));
    EXPECT_TRUE(colours.Contains(254));
    EXPECT_TRUE(colours.Contains(319));
    EXPECT_NE(colours.Colour(254), colours.Colour(319));   // the on and off states differ
}
