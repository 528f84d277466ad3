// Stored forms of the colony lists and the filter.
#include "analysis/od_colony/Colony.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

namespace {

// A summary: count 1, maximum range 7..9 (bytes in version 1), volumes
// 10, 11, 12, areas 13, 14, 15, perimeters 16, 17, ratios 0.5 0.6 0.7 0.8.
void Summary(Bytes& b, int version)
{
    b.i32(1);
    if (version == 1)
        b.u8(7).u8(9);
    else
        b.i32(7).i32(9);
    for (int v = 10; v <= 17; ++v)
        b.i32(v);
    b.f64(0.5).f64(0.6).f64(0.7).f64(0.8);
}

// A list of class 1 with one colony whose contour has two points.
Bytes ListRecord(int version)
{
    Bytes b;
    b.u8(1);
    Summary(b, version);
    Summary(b, version);
    b.i32(1);                        // colony count
    b.i32(3).i32(40).i32(50);        // number, centre
    if (version == 1)
        b.u8(200);
    else
        b.i32(70000);
    b.i32(1234).i32(56).i32(30);     // volume, area, perimeter
    b.f64(0.785).f64(0.846);
    b.i32(1);                        // kept
    b.i16(2).i32(35).i32(48).i32(44).i32(48);
    b.i32(33).i32(44).i32(12).i32(14);
    return b;
}

} // namespace

TEST(ColonyRecords, ListRecordBothVersions)
{
    for (int version : {1, 2}) {
        const Bytes b = ListRecord(version);
        CListColonie list;
        Loaded(b.b, [&](CArchive& ar) { list.SerializeWithVersion(ar, version); });
        EXPECT_EQ(list.classTag, 1);
        EXPECT_EQ(list.all.maxMaximum, 9u);
        EXPECT_EQ(list.kept.sumArea, 15u);
        EXPECT_DOUBLE_EQ(list.all.maxEccentricity, 0.8);
        ASSERT_EQ(list.GetCount(), 1);
        const CColonie& c = *list.colonies[0];
        EXPECT_EQ(c.number, 3);
        EXPECT_EQ(c.centreY, 50);
        EXPECT_EQ(c.maximum, version == 1 ? 200u : 70000u);
        EXPECT_EQ(c.perimeter, 30u);
        EXPECT_DOUBLE_EQ(c.compacity, 0.785);
        EXPECT_EQ(c.contour, (std::vector<MwPoint>{{35, 48}, {44, 48}}));
        EXPECT_EQ(c.height, 14);
        EXPECT_EQ(Stored([&](CArchive& ar) { list.SerializeWithVersion(ar, version); }), b.b) << version;
        // Loading appends to what the list holds.
        Loaded(b.b, [&](CArchive& ar) { list.SerializeWithVersion(ar, version); });
        EXPECT_EQ(list.GetCount(), 2);
    }
}

TEST(ColonyRecords, CountFormsAndHostileCounts)
{
    // A contour of 65535 points or more takes the long count form.
    CColonie big;
    big.contour.assign(70000, MwPoint{1, 2});
    const QByteArray bytes = Stored([&](CArchive& ar) { big.SerializeWithVersion(ar, 2); });
    ASSERT_EQ(bytes.size(), 48 + 2 + 4 + 70000 * 8 + 16);
    EXPECT_EQ(bytes.mid(48, 6), QByteArray("\xFF\xFF\x70\x11\x01\x00", 6));
    CColonie back;
    Loaded(bytes, [&](CArchive& ar) { back.SerializeWithVersion(ar, 2); });
    EXPECT_EQ(back.contour.size(), 70000u);

    // Counts beyond the file are refused before anything is allocated.
    QByteArray hostile = ListRecord(2).b;
    const int at = 1 + 2 * (4 + 8 + 32 + 32);
    for (int32_t count : {-1, 2, 0x7FFFFFFF}) {
        QByteArray h = hostile;
        for (int i = 0; i < 4; ++i)
            h[at + i] = char(uint32_t(count) >> (8 * i));
        CListColonie list;
        EXPECT_THROW(Loaded(h, [&](CArchive& ar) { list.SerializeWithVersion(ar, 2); }), CArchiveException) << count;
    }
    QByteArray points = ListRecord(2).b;
    points[at + 4 + 48 + 1] = char(0x02); // contour count 0x0202
    CListColonie list;
    EXPECT_THROW(Loaded(points, [&](CArchive& ar) { list.SerializeWithVersion(ar, 2); }), CArchiveException);
}

TEST(ColonyRecords, FilterNumbersKeptColonies)
{
    CListColonie list;
    struct Row { uint32_t volume, area; double compacity; };
    const Row rows[] = {{100, 10, 0.5}, {5000, 50, 0.9}, {300, 30, 0.7}, {200, 20, 0.7005}};
    for (const auto& r : rows) {
        auto c = std::make_unique<CColonie>();
        c->volume = r.volume;
        c->area = r.area;
        c->perimeter = 10;
        c->compacity = r.compacity;
        c->eccentricity = 0.5;
        list.AppendColony(std::move(c));
    }
    // Limits from the all summary keep every colony.
    list.ApplyFilter(list.all);
    EXPECT_EQ(list.kept.count, 4);
    ColonySummary limits = DefaultFilterLimits();
    limits.maxVolume = 1000;
    limits.minCompacity = 0.7; // 0.7005 truncates to the same thousandths
    list.ApplyFilter(limits);
    EXPECT_EQ(list.kept.count, 2);
    EXPECT_EQ(list.colonies[0]->kept, 0);
    EXPECT_EQ(list.colonies[0]->number, 1); // rejected: keeps its number
    EXPECT_EQ(list.colonies[2]->number, 1);
    EXPECT_EQ(list.colonies[3]->number, 2);
    EXPECT_EQ(list.kept.sumVolume, 500u);
}
