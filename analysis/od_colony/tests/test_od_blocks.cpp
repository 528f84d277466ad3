// Stored forms of the optical-density parameter blocks of a lane analysis.
#include "analysis/mw/tests/MwTestSupport.h"

#include "analysis/od_colony/OdBlocks.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

TEST(OdBlocks, BackgroundDataForm)
{
    // version 2, method 2, rolling ball (version 1, size 5), one valley of two points,
    // an empty linear list, current lane 1, subtracted 1, no kept image, level 40.
    Bytes b;
    b.i32(2).i16(2).i32(1).i16(5);
    b.i32(1).i32(1).i32(2).i32(10).i32(3).i32(90).i32(4).i32(1);
    b.i32(0).i32(1).i32(1).i32(0).i32(40);
    COdNoiseParam n;
    Loaded(b.b, [&](CArchive& ar) { n.SerializeData(ar, false); });
    EXPECT_EQ(n.method, 2);
    EXPECT_EQ(n.rollingBall.ballSize, 5);
    ASSERT_EQ(n.valleys.size(), 1u);
    EXPECT_EQ(n.valleys[0].points, (std::vector<MwPoint>{{10, 3}, {90, 4}}));
    EXPECT_EQ(n.valleysBackup.size(), 1u);
    EXPECT_EQ(n.subtracted, 1);
    EXPECT_EQ(n.storedSubtracted, 1);
    EXPECT_EQ(n.defaultLinearLevel, 40);
    EXPECT_EQ(Stored([&](CArchive& ar) { n.SerializeData(ar, false); }), b.b);

    // The template form has no image field and reads the subtracted flag as 0.
    QByteArray t = b.b;
    t.remove(t.size() - 8, 4);
    COdNoiseParam m;
    Loaded(t, [&](CArchive& ar) { m.SerializeData(ar, true); });
    EXPECT_EQ(m.subtracted, 0);
    EXPECT_EQ(m.defaultLinearLevel, 40);
    // Version 1 has no default level; a hostile valley count is refused.
    Bytes v1;
    v1.i32(1).i16(1).i32(1).i16(1).i32(0).i32(0).i32(0).i32(0);
    COdNoiseParam o;
    o.defaultLinearLevel = 7;
    Loaded(v1.b, [&](CArchive& ar) { o.SerializeData(ar, true); });
    EXPECT_EQ(o.defaultLinearLevel, 7);
    Bytes bad;
    bad.i32(2).i16(1).i32(1).i16(1).i32(1000000);
    EXPECT_THROW(Loaded(bad.b, [&](CArchive& ar) { o.SerializeData(ar, true); }), CArchiveException);
}

TEST(OdBlocks, SeparationAndReferenceForms)
{
    Bytes s;
    s.i32(1).i32(2).i32(3).i32(1).i32(0).i32(1).i32(0).i32(1).i32(1).b.append("\x04\x00", 2);
    COdSeperationParam sep;
    Loaded(s.b, [&](CArchive& ar) { sep.Serialize(ar); });
    EXPECT_EQ(sep.gap, 3);
    EXPECT_EQ(sep.showHeight, 0);
    EXPECT_EQ(sep.tableLanes, (std::vector<uint16_t>{4}));
    EXPECT_EQ(Stored([&](CArchive& ar) { sep.Serialize(ar); }), s.b);
    // A new block works on no lane, with a gap of 2, every column shown.
    Bytes initial;
    initial.i32(1).i32(0).i32(2).i32(1).i32(1).i32(1).i32(1).i32(1).i32(0);
    COdSeperationParam newBlock;
    EXPECT_EQ(Stored([&](CArchive& ar) { newBlock.Serialize(ar); }), initial.b);
    // A stored lane 0 and gap 0 are kept as they are.
    Bytes zero;
    zero.i32(1).i32(0).i32(0).i32(1).i32(1).i32(1).i32(1).i32(1).i32(0);
    Loaded(zero.b, [&](CArchive& ar) { sep.Serialize(ar); });
    EXPECT_EQ(sep.lane, 0);
    EXPECT_EQ(sep.gap, 0);
    EXPECT_TRUE(sep.tableLanes.empty());

    // Version 1: no quantity, one unit for all four, quantities stay.
    Bytes r1;
    r1.i32(1).u8(2).i16(3).str("ng").i32(0);
    COdReferenceParam ref;
    Loaded(r1.b, [&](CArchive& ar) { ref.Serialize(ar); });
    EXPECT_EQ(ref.mode, 2);
    EXPECT_EQ(ref.units[3], "ng");
    EXPECT_EQ(ref.quantities[2], 100.0);
    // Version 2: quantity 1 given, the others become it.
    Bytes r2;
    r2.i32(2).u8(1).i16(1).str("ng").i32(0).f64(5.0);
    Loaded(r2.b, [&](CArchive& ar) { ref.Serialize(ar); });
    EXPECT_EQ(ref.quantities[1], 5.0);
    EXPECT_EQ(ref.quantities[2], 5.0);
    // Written now: version 4 with every field; the default unit in the 8-bit code page.
    COdReferenceParam fresh;
    Bytes r4;
    r4.i32(4).u8(1).i16(1);
    r4.b.append("\x02\xB5g", 3);
    r4.i32(0).f64(100.0);
    for (int i = 0; i < 3; ++i)
        r4.b.append("\x02\xB5g", 3);
    r4.f64(100.0).f64(100.0);
    EXPECT_EQ(Stored([&](CArchive& ar) { fresh.Serialize(ar); }).toHex(), r4.b.toHex());
}

TEST(OdBlocks, CalibrationFormByVersion)
{
    const auto head = [](Bytes& b, int version) {
        b.i32(version);
        b.i32(1).i32(1).i16(0).i32(1).f64(2.5).i32(0).zeros(16).i32(0); // known values
        b.i16(2).u8(3).i32(10).i32(900).f64(1.0).f64(50.0).u8(0);
        b.i32(2).i32(10).i32(900).i32(2).u8(1).u8(0);
        b.f64(0.5).f64(1.5);
        for (int i = 0; i < 6; ++i)
            b.f64(i);
        b.i16(3).i32(1).i32(2).i32(3).i32(4).i32(1).b.append("\x02\x00", 2);
    };
    Bytes v1;
    head(v1, 1);
    COdCalibParam c;
    c.assignmentLanes = {9};
    Loaded(v1.b, [&](CArchive& ar) { c.Serialize(ar); });
    EXPECT_EQ(c.knownValues.values, (std::vector<double>{2.5}));
    EXPECT_EQ(c.curveType, 3);
    EXPECT_EQ(c.rawValues, (std::vector<uint32_t>{10, 900}));
    EXPECT_EQ(c.coefficients[5], 5.0);
    EXPECT_EQ(c.graphRect, (MwRect{1, 2, 3, 4}));
    EXPECT_EQ(c.assignmentLanes, (std::vector<uint16_t>{9})); // not in version 1
    Bytes v3;
    head(v3, 3);
    v3.i32(1).b.append("\x01\x00", 2);
    v3.i32(1).b.append("\x02\x00", 2);
    v3.i32(1).b.append("\x03\x00", 2);
    Loaded(v3.b, [&](CArchive& ar) { c.Serialize(ar); });
    EXPECT_EQ(c.assignmentValues, (std::vector<uint16_t>{3}));
    EXPECT_EQ(Stored([&](CArchive& ar) { c.Serialize(ar); }), v3.b);
}
