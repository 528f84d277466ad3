// The result grid of the colony analysis.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/tools/GridModel.h"
#include "analysis/mw/tests/MwTestSupport.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace lanix;

namespace {

void AddColonies(CListColonie& list, int n, uint32_t volume, uint32_t area)
{
    for (int i = 0; i < n; ++i) {
        auto c = std::make_unique<CColonie>();
        c->centreX = 7 + i;
        c->centreY = 1234;
        c->volume = volume;
        c->area = area;
        c->perimeter = 12;
        c->maximum = 40;
        c->compacity = 0.5;
        c->eccentricity = 0.846;
        list.AppendColony(std::move(c));
    }
}

QString Sep() { return QLocale::system().groupSeparator(); }

} // namespace

TEST(ColCntResults, ColonyTable)
{
    CColCntAnalyse a;
    a.display.flags[CColonyGridDisplayParam::Summary] = 0;
    CGridModel grid;
    EXPECT_EQ(a.FillResultGrid(grid).cx, 1);
    EXPECT_EQ(a.drawingMode, 1);
    // No kept colony: the header row only, one column per shown measurement.
    EXPECT_EQ(grid.Rows(), 1);
    EXPECT_EQ(grid.Columns(), 8);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedColumns(), 1);
    EXPECT_EQ(grid.At(0, 1).text, QStringLiteral("Centre of gravity (X, Y)"));
    EXPECT_EQ(grid.At(0, 7).text, QStringLiteral("Compacity"));

    AddColonies(a.greenList, 3, 1234567, 80);
    AddColonies(a.redList, 2, 20, 1000);
    a.greenList.colonies[1]->kept = 0;
    a.display.flags[CColonyGridDisplayParam::Volume] = 0;
    a.display.flags[CColonyGridDisplayParam::Perimeter] = 0;
    a.FillResultGrid(grid);
    ASSERT_EQ(grid.Rows(), 1 + 2 + 2);
    ASSERT_EQ(grid.Columns(), 6);
    const QStringList headers{"Centre of gravity (X, Y)", "Area", "Max. Intensity", "Eccentricity", "Compacity"};
    for (int c = 1; c < 6; ++c)
        EXPECT_EQ(grid.At(0, c).text, headers[c - 1]);
    // Kept colonies only, numbered per list; red after green.
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("Colony 1"));
    EXPECT_EQ(grid.At(2, 0).text, QStringLiteral("Colony 2"));
    EXPECT_EQ(grid.At(2, 1).text, QStringLiteral("(  9, 1234)"));
    EXPECT_EQ(grid.At(3, 0).text, QStringLiteral("Colony 1"));
    EXPECT_EQ(grid.At(3, 2).text, QStringLiteral("1") + Sep() + QStringLiteral("000"));
    EXPECT_EQ(grid.At(1, 3).text, QStringLiteral("40"));
    EXPECT_EQ(grid.At(1, 4).text, QStringLiteral("0.846"));
    EXPECT_EQ(grid.At(1, 5).text, QStringLiteral("0.500"));
    EXPECT_EQ(grid.At(1, 0).textColour, grid.At(2, 5).textColour);
    EXPECT_EQ(grid.fixedBackground, 473u);

    // The volume with the user's thousands separators; only the red list.
    a.display.flags[CColonyGridDisplayParam::Volume] = 1;
    a.display.flags[CColonyGridDisplayParam::Green] = 0;
    a.redList.colonies[0]->volume = 1234567;
    a.FillResultGrid(grid);
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.At(1, 2).text, QStringLiteral("1") + Sep() + QStringLiteral("234") + Sep() + QStringLiteral("567"));
}

TEST(ColCntResults, SummaryShares)
{
    CColCntAnalyse a;
    AddColonies(a.greenList, 30, 100, 10);
    AddColonies(a.redList, 10, 100, 30);
    a.useGreenLow = 100, a.useGreenHigh = 120, a.useRedLow = 150, a.useRedHigh = 175;
    CGridModel grid;
    a.FillResultGrid(grid);
    ASSERT_EQ(grid.Rows(), 3);
    ASSERT_EQ(grid.Columns(), 7);
    EXPECT_EQ(grid.FixedRows(), 1);
    EXPECT_EQ(grid.FixedColumns(), 0);
    EXPECT_EQ(grid.At(0, 0).text, QStringLiteral("Total colony number"));
    EXPECT_EQ(grid.At(0, 1).text, QStringLiteral("(%)"));
    EXPECT_EQ(grid.At(0, 6).text, QStringLiteral("Detection parameters"));
    // Each total and its share in two cells, both numbers.
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("30"));
    EXPECT_EQ(grid.At(1, 0).value, 30.0);
    EXPECT_EQ(grid.At(1, 1).text, QStringLiteral(" 75.00"));
    EXPECT_EQ(grid.At(1, 1).value, 75.0);
    EXPECT_EQ(grid.At(2, 0).text, QStringLiteral("10"));
    EXPECT_EQ(grid.At(2, 1).text, QStringLiteral(" 25.00"));
    EXPECT_EQ(grid.At(1, 2).text, QStringLiteral("3") + Sep() + QStringLiteral("000"));
    EXPECT_EQ(grid.At(1, 2).value, 3000.0);
    EXPECT_EQ(grid.At(1, 3).text, QStringLiteral(" 75.00"));
    EXPECT_EQ(grid.At(2, 4).text, QStringLiteral("300"));
    EXPECT_EQ(grid.At(2, 5).text, QStringLiteral(" 50.00"));
    EXPECT_EQ(grid.At(1, 6).text, QStringLiteral("100 <=Green<= 120"));
    EXPECT_EQ(grid.At(2, 6).text, QStringLiteral("150 <=Red<= 175"));

    // Only red: its data in the first data row; neither: both rows empty.
    a.display.flags[CColonyGridDisplayParam::Green] = 0;
    a.FillResultGrid(grid);
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("10"));
    EXPECT_TRUE(grid.At(2, 0).text.isEmpty());
    a.display.flags[CColonyGridDisplayParam::Red] = 0;
    a.FillResultGrid(grid);
    EXPECT_EQ(grid.Rows(), 3);
    for (int c = 0; c < 7; ++c)
        EXPECT_TRUE(grid.At(1, c).text.isEmpty() && grid.At(2, c).text.isEmpty());

    // Empty lists: shares 0.
    CColCntAnalyse empty;
    empty.FillResultGrid(grid);
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("0"));
    EXPECT_EQ(grid.At(1, 1).text, QStringLiteral("  0.00"));
}

TEST(ColCntResults, ManualCounts)
{
    CColCntAnalyse a;
    a.panelMode = CColCntAnalyse::ManualCounting;
    a.AddManualColony(10, 10, 0);
    a.AddManualColony(30, 10, 0);
    a.AddManualColony(60, 10, 1);
    a.AddManualColony(30, 12, 0); // rejects the second
    CGridModel grid;
    a.FillResultGrid(grid);
    EXPECT_EQ(a.drawingMode, 2);
    ASSERT_EQ(grid.Rows(), 3);
    ASSERT_EQ(grid.Columns(), 2);
    EXPECT_EQ(grid.FixedRows(), 2);
    EXPECT_EQ(grid.At(0, 0).text, QStringLiteral("Manual colony counting"));
    EXPECT_EQ(grid.At(1, 0).text, QStringLiteral("Green colonies"));
    EXPECT_EQ(grid.At(1, 1).text, QStringLiteral("Red colonies"));
    EXPECT_EQ(grid.At(2, 0).text, QStringLiteral("1"));
    EXPECT_EQ(grid.At(2, 1).text, QStringLiteral("1"));
}

// A large plate of a deep image: the summed volume and area of a class pass
// 32 bits. The table shows them whole, the list record keeps its 32-bit
// fields (the largest int when a sum is larger) and reading it gives the
// sums whole again.
TEST(ColCntResults, SumsOfALargePlatePassThirtyTwoBits)
{
    CColCntAnalyse a;
    AddColonies(a.greenList, 3, 3000000000u, 1500000000u);
    AddColonies(a.redList, 1, 1000000000u, 500000000u);
    EXPECT_EQ(a.greenList.kept.sumVolume, 9000000000u);
    EXPECT_EQ(a.greenList.kept.sumArea, 4500000000u);
    CGridModel grid;
    a.FillResultGrid(grid);
    ASSERT_EQ(grid.Rows(), 3);
    EXPECT_EQ(grid.At(1, 2).value, std::optional<double>(9e9));
    EXPECT_EQ(grid.At(1, 2).text, QStringLiteral("9") + Sep() + QStringLiteral("000") + Sep() + QStringLiteral("000") + Sep() + QStringLiteral("000"));
    EXPECT_EQ(grid.At(1, 3).text.trimmed(), QStringLiteral("90.00"));
    EXPECT_EQ(grid.At(1, 4).value, std::optional<double>(4.5e9));
    EXPECT_EQ(grid.At(1, 5).text.trimmed(), QStringLiteral("90.00"));
    // Taking one colony out, and putting it back, keeps the whole sums.
    a.ToggleColony(a.greenList, *a.greenList.colonies[1]);
    EXPECT_EQ(a.greenList.kept.sumVolume, 6000000000u);
    a.ToggleColony(a.greenList, *a.greenList.colonies[1]);
    EXPECT_EQ(a.greenList.kept.sumVolume, 9000000000u);

    const QByteArray bytes = mwtest::Stored([&](CArchive& ar) { a.greenList.SerializeWithVersion(ar, 2); });
    // Class tag, then the all summary: count, the maximum's range, the
    // volume's range and sum.
    const auto storedInt = [&](int at) {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
        return v;
    };
    EXPECT_EQ(storedInt(1 + 4 + 8 + 8), UINT32_MAX) << "the sum in its 32-bit field";
    CListColonie back;
    mwtest::Loaded(bytes, [&](CArchive& ar) { back.SerializeWithVersion(ar, 2); });
    EXPECT_EQ(back.all.sumVolume, 9000000000u);
    EXPECT_EQ(back.kept.sumVolume, 9000000000u);
    EXPECT_EQ(back.kept.sumArea, 4500000000u);
    EXPECT_EQ(mwtest::Stored([&](CArchive& ar) { back.SerializeWithVersion(ar, 2); }), bytes);
}
