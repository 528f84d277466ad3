// Exclusion zones: stored form, deletion by point and the area of analysis.
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/Exclusion.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

TEST(Exclusion, StoredFormAndDeletion)
{
    // Two overlapping squares and a triangle.
    Bytes b;
    b.i32(3);
    b.i32(4).i32(10).i32(10).i32(30).i32(10).i32(30).i32(30).i32(10).i32(30);
    b.i32(4).i32(20).i32(20).i32(40).i32(20).i32(40).i32(40).i32(20).i32(40);
    b.i32(3).i32(50).i32(0).i32(60).i32(10).i32(50).i32(10);
    CListExclude list;
    Loaded(b.b, [&](CArchive& ar) { list.Serialize(ar); });
    ASSERT_EQ(list.zones.size(), 3u);
    EXPECT_EQ(list.zones[1]->Points()[2].x, 40);
    EXPECT_EQ(list.zones[0]->Region().PixelCount(), 400);
    EXPECT_EQ(Stored([&](CArchive& ar) { list.Serialize(ar); }), b.b);

    // A point in both squares deletes only the first one; a point outside
    // every zone deletes nothing.
    EXPECT_TRUE(list.DeleteAt(25, 25));
    ASSERT_EQ(list.zones.size(), 2u);
    EXPECT_EQ(list.zones[0]->Points()[0].x, 20);
    EXPECT_FALSE(list.DeleteAt(5, 5));
    EXPECT_EQ(list.zones.size(), 2u);

    // Hostile counts are refused.
    for (int32_t count : {-1, 1000000}) {
        Bytes h;
        h.i32(1).i32(count).i32(0).i32(0);
        CListExclude bad;
        EXPECT_THROW(Loaded(h.b, [&](CArchive& ar) { bad.Serialize(ar); }), CArchiveException) << count;
    }
}

TEST(Exclusion, ColonyCentredInAZoneIsDropped)
{
    // Two squares; a zone covers the centre of the first and the edge of the
    // second: only the second is counted, without its excluded columns.
    auto image = mwtest::MakeImage(60, 40, 8, [](int x, int y) {
        return (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 30 && x < 40 && y >= 5 && y < 15) ? 110 : 0;
    });
    CListExclude zones;
    const POINT first[] = {{8, 8}, {13, 8}, {13, 13}, {8, 13}};
    const POINT edge[] = {{37, 0}, {45, 0}, {45, 20}, {37, 20}};
    zones.Add(std::make_unique<CRgnExclude>(first, 4));
    zones.Add(std::make_unique<CRgnExclude>(edge, 4));
    CRgn area;
    area.CreateRectRgn(0, 0, 60, 40);
    zones.SubtractFrom(area);
    CListColonie list;
    ASSERT_TRUE(DetectColonies(*image, list, 100, 120, area));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.colonies[0]->centreX, 33);
    EXPECT_EQ(list.colonies[0]->area, 70u);
    zones.DeleteAll();
    EXPECT_TRUE(zones.zones.empty());
}

TEST(Exclusion, LoadingAZoneReplacesItsRegion)
{
    const POINT square[] = {{10, 10}, {30, 10}, {30, 30}, {10, 30}};
    CRgnExclude zone(square, 4);
    ASSERT_EQ(zone.Region().PixelCount(), 400);
    Bytes b;
    b.i32(3).i32(50).i32(0).i32(60).i32(10).i32(50).i32(10);
    Loaded(b.b, [&](CArchive& ar) { zone.Serialize(ar); });
    EXPECT_FALSE(zone.Region().PtInRegion(20, 20));
    EXPECT_TRUE(zone.Region().PtInRegion(51, 5));
}
