// The area tracker of the colony analysis: polygon drawing, the square
// constraint, its region and its stored forms.
#include "analysis/od_colony/ColonyAreaTracker.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"
#include "platform/gdi/Region.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

namespace {

// Base record: bounds 640 x 480, rectangle (20, 30)-(220, 180), the offsets
// given, zooms 1 and 2.
void BaseRecord(Bytes& b, int16_t offsetX, int16_t offsetY)
{
    b.i32(640).i32(480).i32(20).i32(30).i32(220).i32(180).i16(offsetX).i16(offsetY).f64(1.0).f64(2.0);
}

// From the version on: a closed triangle, one pending vertex, square on.
void OwnFields(Bytes& b)
{
    b.i32(1);                                 // version
    b.i32(3);                                 // polygon count
    b.u8(2);                                  // shape: polygon
    b.i32(0).i32(1);                          // button down, drawing
    b.i32(7).i32(8);                          // rubber point
    b.i32(50).i32(60).i32(150).i32(160);      // polygon bounds
    b.i32(1);                                 // square
    b.i16(1).i32(9).i32(10);                  // vertices, count form
    b.i32(50).i32(60).i32(150).i32(60).i32(100).i32(160);
}

Bytes Record(int16_t offsetX, int16_t offsetY)
{
    Bytes b;
    BaseRecord(b, offsetX, offsetY);
    OwnFields(b);
    return b;
}

} // namespace

TEST(ColonyAreaTracker, RecordReadsBackWithOffsetsZero)
{
    CKDColonyRectTracker t;
    Loaded(Record(5, -4).b, [&](CArchive& ar) { t.Serialize(ar); });
    EXPECT_EQ(t.GetOffsetX(), 0);
    EXPECT_EQ(t.GetOffsetY(), 0);
    EXPECT_EQ(t.GetRect(), CRect(20, 30, 220, 180));
    EXPECT_EQ(t.shape, CKDColonyRectTracker::Polygon);
    EXPECT_EQ(t.drawing, 1);
    EXPECT_EQ(t.square, 1);
    EXPECT_EQ(t.rubber.x, 7);
    EXPECT_EQ(t.polygonBounds.bottom, 160);
    ASSERT_EQ(t.vertices.size(), 1u);
    EXPECT_EQ(t.vertices[0].y, 10);
    ASSERT_EQ(t.polygon.size(), 3u);
    EXPECT_EQ(t.polygon[2].x, 100);
    // Written back byte for byte, with the offsets now 0.
    EXPECT_EQ(Stored([&](CArchive& ar) { t.Serialize(ar); }), Record(0, 0).b);
}

TEST(ColonyAreaTracker, HostileCountsAreRefused)
{
    struct Case
    {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    {
        Bytes b;
        BaseRecord(b, 0, 0);
        b.i32(1).i32(-1);   // negative polygon count
        cases.push_back({"negative polygon count", b});
    }
    {
        Bytes b;
        BaseRecord(b, 0, 0);
        b.i32(1).i32(0x10000000).u8(2).i32(0).i32(0).zeros(24).i32(0).i16(0);
        cases.push_back({"polygon count past the end", b});
    }
    {
        Bytes b;
        BaseRecord(b, 0, 0);
        b.i32(1).i32(0).u8(2).i32(0).i32(0).zeros(24).i32(0).i16(-1).i32(0x7FFFFFF0);
        cases.push_back({"vertex count past the end", b});
    }
    {
        Bytes b = Record(0, 0);
        b.b.chop(4);
        cases.push_back({"short record", b});
    }
    for (const Case& c : cases) {
        CKDColonyRectTracker t;
        EXPECT_THROW(Loaded(c.bytes.b, [&](CArchive& ar) { t.Serialize(ar); }), CArchiveException) << c.name;
    }
}

// The rectangle of an old record lies in the image it names; one outside is
// refused and the tracker keeps its rectangle (a width beyond an int broke
// everything that measured it).
TEST(ColonyAreaTracker, OldRecordRefusesARectangleOutsideItsImage)
{
    struct Case
    {
        int32_t l, t, r, b;
        bool read;
    };
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    const Case cases[] = {
        {0, 0, 640, 480, true},   {220, 180, 20, 30, true}, {-1, 30, 220, 180, false}, {20, -1, 220, 180, false},
        {20, 30, 641, 180, false}, {20, 30, 220, 481, false}, {lo, 30, hi, 180, false}, {20, hi, 220, lo, false},
    };
    for (const Case& c : cases) {
        Bytes b;
        b.i32(640).i32(480).i32(c.l).i32(c.t).i32(c.r).i32(c.b);
        OwnFields(b);
        CKDColonyRectTracker t;
        t.SetBounds(100, 100);
        const CRect before = t.GetRect();
        if (c.read) {
            Loaded(b.b, [&](CArchive& ar) { t.SerializeOld(ar); });
            EXPECT_EQ(t.GetRect(), CRect(c.l, c.t, c.r, c.b));
        } else {
            EXPECT_THROW(Loaded(b.b, [&](CArchive& ar) { t.SerializeOld(ar); }), CArchiveException)
                << c.l << " " << c.t << " " << c.r << " " << c.b;
            EXPECT_EQ(t.GetRect(), before);
        }
    }
}

TEST(ColonyAreaTracker, OldRecordStopsAfterAnotherVersion)
{
    Bytes v1;
    v1.i32(640).i32(480).i32(20).i32(30).i32(220).i32(180);
    OwnFields(v1);
    CKDColonyRectTracker t;
    Loaded(v1.b, [&](CArchive& ar) { t.SerializeOld(ar); });
    EXPECT_EQ(t.GetBoundsWidth(), 640);
    EXPECT_EQ(t.GetRect(), CRect(20, 30, 220, 180));
    EXPECT_EQ(t.polygon.size(), 3u);
    EXPECT_EQ(Stored([&](CArchive& ar) { t.SerializeOld(ar); }), v1.b);

    Bytes v2;
    v2.i32(300).i32(200).i32(11).i32(12).i32(13).i32(14).i32(2);
    CKDColonyRectTracker u;
    Loaded(v2.b, [&](CArchive& ar) {
        u.SerializeOld(ar);
        EXPECT_EQ(ar.BytesLeft(), 0u);
    });
    EXPECT_EQ(u.GetBoundsHeight(), 200);
    EXPECT_EQ(u.GetRect(), CRect(11, 12, 13, 14));
    EXPECT_TRUE(u.polygon.empty());
}

TEST(ColonyAreaTracker, PolygonDrawing)
{
    CKDColonyRectTracker t;
    t.SetBounds(200, 100);
    t.shape = CKDColonyRectTracker::Polygon;
    EXPECT_FALSE(t.OnLButtonDown(nullptr, 5, 5)) << "not drawing";
    t.StartPolygon();
    EXPECT_TRUE(t.IsDrawing());
    for (POINT p : {POINT{10, 10}, POINT{60, 12}, POINT{30, 50}})
        EXPECT_TRUE(t.OnLButtonDown(nullptr, p.x, p.y));
    EXPECT_TRUE(t.ClosePolygon(true));
    EXPECT_FALSE(t.IsDrawing());
    EXPECT_EQ(t.polygon.size(), 3u);
    EXPECT_TRUE(t.vertices.empty());
    EXPECT_EQ(CRect(t.polygonBounds), CRect(10, 10, 60, 50));

    // Two clicks: the previous polygon stays.
    t.drawing = 1;
    t.OnLButtonDown(nullptr, 1, 1);
    t.OnLButtonDown(nullptr, 2, 2);
    EXPECT_FALSE(t.ClosePolygon(true));
    EXPECT_EQ(t.polygon.size(), 3u);
    EXPECT_TRUE(t.vertices.empty());

    // The rubber point follows the mouse inside the image only.
    t.drawing = 1;
    EXPECT_TRUE(t.OnMouseMove(nullptr, 200, 100));
    EXPECT_FALSE(t.OnMouseMove(nullptr, 201, 50));
    EXPECT_FALSE(t.OnMouseMove(nullptr, 50, 101));
    EXPECT_EQ(t.rubber.x, 200);
    EXPECT_EQ(t.rubber.y, 100);

    // The bounding rectangle holds the polygon.
    RECT box;
    t.GetBoundingRect(box);
    EXPECT_LE(box.left, 10);
    EXPECT_GE(box.bottom, 50);

    // Its region follows the winding rule; a polygon of fewer points is an
    // empty area, and no polygon is no region.
    CRgn region;
    ASSERT_TRUE(t.CreateRegion(region));
    EXPECT_TRUE(region.PtInRegion(30, 20));
    EXPECT_FALSE(region.PtInRegion(5, 5));
    t.StartPolygon();
    EXPECT_FALSE(t.CreateRegion(region));
}

TEST(ColonyAreaTracker, SquareAndShapes)
{
    CKDColonyRectTracker t;
    t.SetBounds(640, 480);
    t.Reset(CKDColonyRectTracker::Ellipse, false, RECT{10, 10, 400, 300});
    EXPECT_EQ(t.GetRect(), CRect(10, 10, 400, 300));
    t.square = 1;
    t.ApplySquare();
    EXPECT_EQ(t.GetRect().Width(), t.GetRect().Height());

    // The ellipse is inscribed in the rectangle; the rectangle leaves out its
    // right and bottom edges.
    t.Reset(CKDColonyRectTracker::Ellipse, false, RECT{10, 10, 110, 60});
    CRgn e, r;
    ASSERT_TRUE(t.CreateRegion(e));
    EXPECT_TRUE(e.PtInRegion(60, 35));
    EXPECT_FALSE(e.PtInRegion(11, 11));
    t.shape = CKDColonyRectTracker::Rectangle;
    ASSERT_TRUE(t.CreateRegion(r));
    EXPECT_TRUE(r.PtInRegion(11, 11));
    EXPECT_FALSE(r.PtInRegion(110, 30));
    EXPECT_EQ(r.PixelCount(), 100 * 50);
}
