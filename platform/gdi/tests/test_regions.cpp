// Region pixels: rectangles, polygons in both fill modes, ellipses, combining,
// point tests, rectangles of a region and offsets, against hand-counted pixels.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/Region.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

enum class Shape { Rect, Ellipse, Polygon };

struct ShapeCase
{
    const char* name;
    Shape shape;
    std::vector<POINT> points;   // rectangle/ellipse: two corners; polygon: the vertices
    int fillMode;
    int64_t pixels;
    RECT box;
};

CRgn Make(const ShapeCase& c)
{
    CRgn r;
    switch (c.shape) {
    case Shape::Rect: r.CreateRectRgn(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y); break;
    case Shape::Ellipse: r.CreateEllipticRgn(c.points[0].x, c.points[0].y, c.points[1].x, c.points[1].y); break;
    case Shape::Polygon: r.CreatePolygonRgn(c.points.data(), int(c.points.size()), c.fillMode); break;
    }
    return r;
}

// Counts the pixels of a region by asking every point of a window around it.
int64_t CountByPoints(const CRgn& r)
{
    int64_t n = 0;
    for (int y = -20; y < 40; ++y)
        for (int x = -20; x < 40; ++x)
            n += r.PtInRegion(x, y) ? 1 : 0;
    return n;
}

TEST(Regions, ShapesHaveTheHandCountedPixels)
{
    const std::vector<ShapeCase> cases = {
        // Right and bottom edges are outside.
        {"rect 10x10", Shape::Rect, {{0, 0}, {10, 10}}, 0, 100, {0, 0, 10, 10}},
        {"rect 3x1", Shape::Rect, {{2, 3}, {5, 4}}, 0, 3, {2, 3, 5, 4}},
        {"rect given reversed", Shape::Rect, {{5, 4}, {2, 3}}, 0, 3, {2, 3, 5, 4}},
        {"rect without width", Shape::Rect, {{0, 0}, {0, 5}}, 0, 0, {0, 0, 0, 0}},
        // A square polygon covers what the rectangle covers.
        {"square polygon", Shape::Polygon, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, ALTERNATE, 100, {0, 0, 10, 10}},
        // Rows 4, 3, 2, 1 pixels: the hypotenuse x = 4 - y is a right edge.
        {"right triangle", Shape::Polygon, {{0, 0}, {4, 0}, {0, 4}}, ALTERNATE, 10, {0, 0, 4, 4}},
        {"right triangle winding", Shape::Polygon, {{0, 0}, {4, 0}, {0, 4}}, WINDING, 10, {0, 0, 4, 4}},
        // A bow tie (0,0)-(4,4)-(4,0)-(0,4): rows 0 to 3 give 0, 2, 4, 2.
        {"bow tie", Shape::Polygon, {{0, 0}, {4, 4}, {4, 0}, {0, 4}}, ALTERNATE, 8, {0, 1, 4, 4}},
        // Inscribed ellipses: a pixel is in when its centre is in the ellipse.
        {"circle 3x3 (all nine)", Shape::Ellipse, {{0, 0}, {3, 3}}, 0, 9, {0, 0, 3, 3}},
        {"circle 4x4 (corners out)", Shape::Ellipse, {{0, 0}, {4, 4}}, 0, 12, {0, 0, 4, 4}},
        {"ellipse 5x3 (3+5+3)", Shape::Ellipse, {{0, 0}, {5, 3}}, 0, 11, {0, 0, 5, 3}},
        {"circle 10x10 (4+8+8+10+10, twice)", Shape::Ellipse, {{0, 0}, {10, 10}}, 0, 80, {0, 0, 10, 10}},
        {"ellipse off the origin", Shape::Ellipse, {{10, 20}, {15, 23}}, 0, 11, {10, 20, 15, 23}},
        {"empty ellipse", Shape::Ellipse, {{3, 3}, {3, 8}}, 0, 0, {0, 0, 0, 0}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CRgn r = Make(c);
        ASSERT_TRUE(r.IsCreated());
        EXPECT_EQ(r.PixelCount(), c.pixels);
        if (c.points[0].x >= -20 && c.points[1].x <= 40) {
            EXPECT_EQ(CountByPoints(r), c.pixels);
        }
        CRect box;
        r.GetRgnBox(box);
        EXPECT_EQ(box, CRect(c.box));
    }
}

TEST(Regions, BowTieRowsAreTheTwoTriangles)
{
    // Edges x = 0, x = y, x = 4 - y and x = 4: row y covers [0, min) and
    // [max, 4) of y and 4 - y; row 0 is empty, row 2 one span.
    const POINT pts[] = {{0, 0}, {4, 4}, {4, 0}, {0, 4}};
    CRgn r;
    ASSERT_TRUE(r.CreatePolygonRgn(pts, 4, ALTERNATE));
    EXPECT_EQ(r.GetRects(), (std::vector<CRect>{{0, 1, 1, 2}, {3, 1, 4, 2}, {0, 2, 4, 3}, {0, 3, 1, 4}, {3, 3, 4, 4}}));
    EXPECT_EQ(r.GetKind(), COMPLEXREGION);
}

TEST(Regions, FillModesDifferWhereTheWindingNumberIsTwo)
{
    // Two overlapping squares, both clockwise, in one poly-polygon: the
    // overlap (4 pixels) has winding number 2.
    const POINT same[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    // The second square the other way round: winding number 0 in the overlap.
    const POINT opposite[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {2, 2}, {2, 6}, {6, 6}, {6, 2}};
    const int counts[] = {4, 4};
    struct Case
    {
        const POINT* pts;
        int mode;
        int64_t pixels;
    } cases[] = {{same, ALTERNATE, 24}, {same, WINDING, 28}, {opposite, ALTERNATE, 24}, {opposite, WINDING, 24}};
    for (const Case& c : cases) {
        CRgn r;
        ASSERT_TRUE(r.CreatePolyPolygonRgn(c.pts, counts, 2, c.mode));
        EXPECT_EQ(r.PixelCount(), c.pixels) << "mode " << c.mode;
        EXPECT_EQ(r.PtInRegion(3, 3) != 0, c.pixels == 28);
        EXPECT_TRUE(r.PtInRegion(0, 0));
        EXPECT_TRUE(r.PtInRegion(5, 5));
    }
}

TEST(Regions, CombineModes)
{
    CRgn a, b;
    a.CreateRectRgn(0, 0, 10, 10);
    b.CreateRectRgn(5, 5, 15, 15);
    struct Case
    {
        int mode;
        int64_t pixels;
        int kind;
    } cases[] = {{RGN_AND, 25, SIMPLEREGION}, {RGN_OR, 175, COMPLEXREGION}, {RGN_XOR, 150, COMPLEXREGION},
                 {RGN_DIFF, 75, COMPLEXREGION}, {RGN_COPY, 100, SIMPLEREGION}};
    for (const Case& c : cases) {
        CRgn r;
        EXPECT_EQ(r.CombineRgn(&a, &b, c.mode), c.kind) << c.mode;
        EXPECT_EQ(r.PixelCount(), c.pixels) << c.mode;
    }
    // Disjoint AND gives an empty region; the destination may be an operand.
    CRgn far;
    far.CreateRectRgn(20, 20, 30, 30);
    CRgn r;
    r.CopyRgn(&a);
    EXPECT_EQ(r.CombineRgn(&r, &far, RGN_AND), NULLREGION);
    EXPECT_EQ(r.PixelCount(), 0);
    // Errors leave the destination alone.
    CRgn unmade;
    r.CopyRgn(&a);
    EXPECT_EQ(r.CombineRgn(&a, &unmade, RGN_OR), ERROR);
    EXPECT_EQ(r.CombineRgn(&a, &b, 9), ERROR);
    EXPECT_EQ(r.PixelCount(), 100);
}

TEST(Regions, RectanglesPointsAndOffsets)
{
    CRgn a, b, l;
    a.CreateRectRgn(0, 0, 4, 2);
    b.CreateRectRgn(0, 2, 2, 4);
    l.CombineRgn(&a, &b, RGN_OR);
    EXPECT_EQ(l.GetRects(), (std::vector<CRect>{{0, 0, 4, 2}, {0, 2, 2, 4}}));
    // Touching rectangles side by side merge into one.
    CRgn c, d, m;
    c.CreateRectRgn(0, 0, 3, 3);
    d.CreateRectRgn(3, 0, 6, 3);
    EXPECT_EQ(m.CombineRgn(&c, &d, RGN_OR), SIMPLEREGION);
    EXPECT_EQ(m.GetRects(), (std::vector<CRect>{{0, 0, 6, 3}}));

    CRgn r;
    r.CreateRectRgn(0, 0, 10, 10);
    const struct
    {
        int x, y;
        bool in;
    } points[] = {{0, 0, true}, {9, 9, true}, {10, 5, false}, {5, 10, false}, {-1, 0, false}, {0, -1, false}};
    for (const auto& p : points)
        EXPECT_EQ(r.PtInRegion(p.x, p.y) != 0, p.in) << p.x << "," << p.y;
    const RECT touching{10, 0, 20, 10}, overlapping{9, 9, 20, 20};
    EXPECT_FALSE(r.RectInRegion(&touching));
    EXPECT_TRUE(r.RectInRegion(&overlapping));

    EXPECT_EQ(r.OffsetRgn(5, -3), SIMPLEREGION);
    CRect box;
    r.GetRgnBox(box);
    EXPECT_EQ(box, CRect(5, -3, 15, 7));
    EXPECT_TRUE(r.PtInRegion(14, 6));
    EXPECT_FALSE(r.PtInRegion(4, 0));

    CRgn e1, e2;
    e1.CreateEllipticRgn(0, 0, 10, 10);
    e2.CreateEllipticRgn(0, 0, 10, 10);
    EXPECT_TRUE(e1.EqualRgn(&e2));
    e2.OffsetRgn(1, 0);
    EXPECT_FALSE(e1.EqualRgn(&e2));
}

TEST(Regions, BadInputIsRefused)
{
    CRgn r;
    const POINT two[] = {{0, 0}, {5, 5}};
    EXPECT_FALSE(r.CreatePolygonRgn(two, 2, ALTERNATE));
    EXPECT_FALSE(r.IsCreated());
    const POINT three[] = {{0, 0}, {5, 0}, {0, 5}};
    EXPECT_FALSE(r.CreatePolygonRgn(three, 3, 7));
    EXPECT_FALSE(r.CreatePolygonRgn(nullptr, 3, ALTERNATE));
    // A flat polygon is made and empty.
    const POINT flat[] = {{0, 0}, {5, 0}, {9, 0}};
    EXPECT_TRUE(r.CreatePolygonRgn(flat, 3, ALTERNATE));
    EXPECT_EQ(r.GetKind(), NULLREGION);
    // Far coordinates do not overflow; a shape too tall to rasterise is refused.
    const POINT wide[] = {{-2000000000, 0}, {2000000000, 0}, {2000000000, 3}, {-2000000000, 3}};
    EXPECT_TRUE(r.CreatePolygonRgn(wide, 4, WINDING));
    EXPECT_EQ(r.PixelCount(), int64_t(4000000000) * 3);
    EXPECT_TRUE(r.PtInRegion(1999999999, 2));
    const POINT tall[] = {{0, -2000000000}, {5, 2000000000}, {0, 2000000000}};
    CRgn refused;
    EXPECT_FALSE(refused.CreatePolygonRgn(tall, 3, ALTERNATE));
    EXPECT_FALSE(refused.CreateEllipticRgn(0, -2000000000, 5, 2000000000));
    EXPECT_FALSE(refused.IsCreated());
    // Huge ellipses do not overflow.
    CRgn big;
    EXPECT_TRUE(big.CreateEllipticRgn(-100000, -3, 100000, 3));
    EXPECT_GT(big.PixelCount(), 0);
    EXPECT_TRUE(big.PtInRegion(0, 0));
}

TEST(Regions, PaintedRegionHasTheRegionsPixels)
{
    CBitmap bitmap;
    bitmap.Attach(QImage(32, 32, QImage::Format_RGB32));
    bitmap.m_image.fill(0xFF000000u);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&bitmap);
    const POINT pts[] = {{3, 1}, {28, 7}, {12, 30}, {1, 18}};
    CRgn r;
    r.CreatePolygonRgn(pts, 4, WINDING);
    CBrush white(RGB(255, 255, 255));
    dc.FillRgn(&r, &white);
    int64_t lit = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool on = dc.GetPixel(x, y) == RGB(255, 255, 255);
            lit += on;
            EXPECT_EQ(on, r.PtInRegion(x, y) != 0) << x << "," << y;
        }
    EXPECT_EQ(lit, r.PixelCount());
}

} // namespace
