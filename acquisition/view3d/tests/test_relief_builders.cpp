/*
 * Checks the functions that turn an image into the 3-D relief and its surroundings, on plain
 * numbers and without a window. ReliefImage makes pixels from a formula and hands them out row by
 * row, BuildRelief samples them into a CGLDisplayList, and the tests read vertices, ranges and
 * labels from that list. A ReliefRange holds the divisor for the colours first, then the low and
 * high values that set the heights. The last test covers the capture rectangles and the page fit,
 * which need no display list.
 */
#include "acquisition/view3d/Relief3D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using oz::view3d::BuildAxisGizmo;
using oz::view3d::BuildGridBox;
using oz::view3d::BuildRelief;
using oz::view3d::CaptureRectInset;
using oz::view3d::CaptureRectWidened;
using oz::view3d::DefaultColourTable;
using oz::view3d::FitToPage;
using oz::view3d::ReliefRange;
using oz::view3d::SampleRelief;
using oz::view3d::VertexColour;

namespace {

// An image whose pixel (x, y) is the function's value.
struct ReliefImage
{
    int width, height;
    std::function<int32_t(int, int)> value;
    // The returned function keeps a pointer to this object, so the image must outlive every use of
    // its reader.
    oz::view3d::RowReader Reader() const
    {
        return [this](int row, int count, int32_t* out) {
            for (int x = 0; x < count; ++x)
                out[x] = value(x, row);
        };
    }
};

} // namespace

TEST(ReliefBuilders, DefaultColourTableHasItsAnchorEntries)
{
    const auto table = DefaultColourTable();
    struct Entry { int index, red, green, blue; };
    for (const Entry e : {Entry{0, 22, 62, 100}, Entry{60, 52, 138, 180}, Entry{120, 69, 218, 100},
                          Entry{165, 80, 227, 0}, Entry{210, 184, 92, 0}, Entry{255, 255, 0, 0}}) {
        SCOPED_TRACE(e.index);
        // Entry i takes bytes 3 * i to 3 * i + 2. Entry 60, for example, has blue 180 at byte 180,
        // green 138 at 181 and red 52 at 182.
        EXPECT_EQ(table[size_t(3 * e.index + 2)], e.red);
        EXPECT_EQ(table[size_t(3 * e.index + 1)], e.green);
        EXPECT_EQ(table[size_t(3 * e.index)], e.blue) << "stored blue, green, red";
    }
}

TEST(ReliefBuilders, VertexColourMapsAgainstTheDivisorAndWrapsTheIndex)
{
    // Green and blue stay zero; with red equal to the index, the returned red tells which entry
    // was chosen.
    oz::view3d::ColourTable table{};
    for (int i = 0; i < 256; ++i)
        table[size_t(3 * i + 2)] = uint8_t(i);   // red = index
    EXPECT_FLOAT_EQ(VertexColour(table, 4095, 4095).r, 1.0f);
    // The division drops the fraction: 2048 * 255 / 4095 is 127.
    EXPECT_FLOAT_EQ(VertexColour(table, 2048, 4095).r, float(2048 * 255 / 4095) / 255.0f);
    // 512 * 255 / 256 is 510, and 510 & 255 is 254.
    EXPECT_FLOAT_EQ(VertexColour(table, 512, 256).r, 254 / 255.0f) << "index 510 keeps its low 8 bits";
}

TEST(ReliefBuilders, SamplingAndVertexCountsFollowTheImageSize)
{
    struct Case { int width, height, step, spans, strips, stripVertices; };
    // 1025 x 2000: one span of 1024 keeps every pixel; 2000 x 2000 and the
    // 2736 x 2200 camera image take every fourth row and column.
    for (const Case c : {Case{1025, 2000, 1, 1024, 1999, 1 + 2 * 1023}, Case{2000, 1025, 1, 1999, 1024, 1 + 2 * 1998},
                         Case{2000, 2000, 4, 1997, 499, 1 + 2 * 499}, Case{2736, 2200, 4, 2733, 549, 1 + 2 * 683}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // With step 4, 2000 rows give 500 sampled rows and so 499 strips between neighbours; 2200
        // rows give 550 and 549. A strip has one starting vertex and two for each further sampled
        // column: 2000 columns give 1 + 2 * 499 = 999.
        const auto s = SampleRelief(c.width, c.height);
        EXPECT_EQ(s.step, c.step);
        EXPECT_EQ(s.spans, c.spans);
        EXPECT_EQ(s.strips, c.strips);
        EXPECT_EQ(s.stripVertices, c.stripVertices);
        // The mask keeps the values within 0 to 255, the range passed to BuildRelief.
        ReliefImage image{c.width, c.height, [](int x, int y) { return (x + y) & 255; }};
        CGLDisplayList list;
        BuildRelief(list, c.width, c.height, image.Reader(), DefaultColourTable(), {255, 0, 255}, 1.0f, false);
        // Each strip is a range of its own, so vertices shared by neighbouring strips are stored
        // twice.
        EXPECT_EQ(list.Vertices().size(), size_t(c.strips) * size_t(c.stripVertices));
        EXPECT_EQ(list.Ranges().size(), size_t(c.strips));
    }
    EXPECT_EQ(SampleRelief(1, 100).strips, 0) << "a single column spans nothing";
}

TEST(ReliefBuilders, StripsJoinRowsFromTheFrontWithTheirVertexOrder)
{
    // 3 x 3 pixels: values 10 * row + column; two strips, three vertices each.
    ReliefImage image{3, 3, [](int x, int y) { return 10 * y + x; }};
    CGLDisplayList list;
    // The zoom of 2 stretches x and z but not the heights. Heights are the value over 20 and are
    // not cut at the top: pixel 21 gives 1.05. The 100 serves the colours alone.
    BuildRelief(list, 3, 3, image.Reader(), DefaultColourTable(), {100, 0, 20}, 2.0f, false);
    ASSERT_EQ(list.Vertices().size(), 6u);
    struct V { float x, y, z; };
    // Strip 0: bottom row 2 at the front (z = zoom), row 1 behind it (z = 0);
    // strip 1: row 1 in front, row 0 at z = -zoom. Column 2 is not drawn.
    const V expected[] = {{-2, 20 / 20.0f, 2}, {0, 21 / 20.0f, 2}, {0, 11 / 20.0f, 0},
                          {-2, 10 / 20.0f, 0}, {0, 11 / 20.0f, 0}, {0, 1 / 20.0f, -2}};
    // A strip opens with a single front vertex at column 0; column 1 then adds its front and its
    // back vertex.
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(list.Vertices()[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(list.Vertices()[i].y, expected[i].y);
        EXPECT_FLOAT_EQ(list.Vertices()[i].z, expected[i].z);
    }
    EXPECT_EQ(list.Ranges()[1].first, 3u);
    EXPECT_EQ(list.Ranges()[1].kind, GLPrimitive::QuadStrip);
}

TEST(ReliefBuilders, ScaleRangesSetHeightsButNotColours)
{
    // A 12-bit image reaching a quarter of its full scale, 100 to 1023.
    ReliefImage image{8, 8, [](int, int y) { return 100 + y * 923 / 7; }};
    // Builds the relief with the given range and returns its lowest and highest vertex. When
    // colours is given, it also receives one number per vertex in drawing order.
    auto heights = [&](ReliefRange range, std::vector<float>* colours) {
        CGLDisplayList list;
        BuildRelief(list, 8, 8, image.Reader(), DefaultColourTable(), range, 1.0f, false);
        // Both start far outside the expected heights, so the first vertex replaces them.
        float low = 9, high = -9;
        for (const GLVertex& v : list.Vertices()) {
            low = std::min(low, v.y), high = std::max(high, v.y);
            if (colours)
                colours->push_back(v.r + 2 * v.g + 4 * v.b);
        }
        return std::pair(low, high);
    };
    std::vector<float> full, minMax;
    const auto fullScale = heights({4095, 0, 4095}, &full);
    // 1023 / 4095 is about 0.25.
    EXPECT_NEAR(fullScale.second, 1023 / 4095.0f, 0.01f) << "a quarter of the box high";
    // Row 0 holds 100 and row 7 holds 1023, so this range spreads the same pixels over heights
    // from 0 to 1.
    const auto stretched = heights({4095, 100, 1023}, &minMax);
    EXPECT_GE(stretched.first, 0.0f);
    EXPECT_LE(stretched.second, 1.0f);
    EXPECT_EQ(full, minMax) << "colours always map against the full scale";
    // Low equals high, so the span that the heights are divided by is zero.
    const auto flat = heights({4095, 500, 500}, nullptr);
    EXPECT_EQ(flat, std::pair(0.0f, 0.0f)) << "a flat range lies on the floor, no NaN";
}

TEST(ReliefBuilders, GridBoxHasTwelveWallLinesFourEdgesAndSixLabels)
{
    CGLDisplayList list;
    BuildGridBox(list, 100, 50, 2.0 / 100, 100, 4095, 1.0f);
    // 13 lines with two end points each.
    EXPECT_EQ(list.Vertices().size(), 2u * (4 + 9));
    ASSERT_EQ(list.Labels().size(), 6u);
    EXPECT_EQ(list.Labels()[0].text, "4095");
    // The scale runs from 100 to 4095, a span of 3995. The label at 0.66 reads 100 + 2636 = 2736,
    // the one at 0.33 reads 100 + 1318 = 1418.
    EXPECT_EQ(list.Labels()[2].text, std::to_string(100 + int(std::floor(0.66 * 3995))));
    EXPECT_EQ(list.Labels()[4].text, std::to_string(100 + int(std::floor(0.33 * 3995))));
    EXPECT_FLOAT_EQ(list.Labels()[0].x, -1.2f);
    EXPECT_FLOAT_EQ(list.Labels()[1].x, 1.05f);
    // The box is 2 units wide for 100 pixels, hence 0.02 per pixel; 50 rows put the back wall at z
    // = 0.
    EXPECT_FLOAT_EQ(list.Labels()[0].z, 1.0f - 0.02f * 50) << "on the back wall";
    EXPECT_EQ(BuildAxisGizmo().Vertices().size(), 2u * 17) << "3 axes, 6 arrowhead lines, 2 + 3 + 3 letter lines";
}

TEST(ReliefBuilders, CaptureRectanglesAndPageFit)
{
    const RECT view{100, 50, 500, 450};
    const RECT wide{1000, 0, 2000, 900}, narrow{0, 0, 560, 900};
    // The right edge moves out by 100, from 500 to 600, as long as the main window leaves room;
    // 560 - 18 = 542 cuts it short.
    EXPECT_EQ(CaptureRectWidened(view, &wide).right, 600);
    EXPECT_EQ(CaptureRectWidened(view, &narrow).right, 542) << "18 pixels inside the main window";
    EXPECT_EQ(CaptureRectWidened(view, nullptr).right, 600);
    const RECT tiny{0, 0, 300, 900};
    // 300 - 18 = 282 lies left of the view's own edge, so 500 stays.
    EXPECT_EQ(CaptureRectWidened(view, &tiny).right, 500) << "never narrower than the view";
    // 19 comes off the top, 4 off each of the other sides.
    const RECT inset = CaptureRectInset(view, 19, 4, 4);
    EXPECT_EQ(inset.left, 104);
    EXPECT_EQ(inset.top, 69);
    EXPECT_EQ(inset.right, 496);
    EXPECT_EQ(inset.bottom, 446);

    struct Fit { int pageW, pageH, clientW, clientH; int64_t limit; int w, h; };
    // The picture grows until it meets one page edge: 800 x 600 on 4800 x 6600 scales by 6, 400 x
    // 800 by 8.25. On the double page it would be 9600 x 7200, or 69.12 million pixels. Halving
    // both sides leaves 17.28 million, under the limit of 40 million; a limit of 15 million takes
    // a second halving. A client width of 0 gives an empty size.
    for (const Fit f : {Fit{4800, 6600, 800, 600, 40000000, 4800, 3600},
                        Fit{4800, 6600, 400, 800, 40000000, 3300, 6600},
                        Fit{9600, 13200, 800, 600, 40000000, 4800, 3600},
                        Fit{9600, 13200, 800, 600, 15000000, 2400, 1800},
                        Fit{4800, 6600, 0, 600, 40000000, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << f.pageW << " " << f.clientW << " " << f.limit);
        const SIZE s = FitToPage(f.pageW, f.pageH, f.clientW, f.clientH, f.limit);
        EXPECT_EQ(s.cx, f.w);
        EXPECT_EQ(s.cy, f.h);
    }
}
