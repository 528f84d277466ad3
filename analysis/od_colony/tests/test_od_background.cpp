// Valley-to-valley and linear backgrounds: baselines and lane subtraction.
#include "analysis/od_colony/OdBackground.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/tests/MwTestSupport.h"

#include <gtest/gtest.h>

using namespace lanix;

namespace {

std::vector<int32_t> Baseline(std::vector<MwPoint> points, int offset, int n)
{
    CNoiseValley v;
    v.points = points;
    std::vector<int32_t> out(static_cast<size_t>(n));
    BuildBaseline(v, offset, n, out.data());
    return out;
}

// One vertical lane over columns 10 .. 20, rows 5 .. 30 (a rectangle), on an
// image of constant value 100 (or a function).
struct Fixture
{
    std::unique_ptr<CDib> image;
    CMwAnalyse analysis;
    COdNoiseParam noise;
    Fixture(const std::function<int(int, int)>& value, bool light = false)
    {
        image = mwtest::MakeImage(40, 40, 8, value);
        analysis.SetImage(image.get(), 40, 40);
        analysis.SetBackgroundPolarity(light ? 1 : 0, 0);
        analysis.frame.rect = {0, 5, 39, 30};
        analysis.frame.horizontal = 0;
        auto lane = std::make_unique<CMwLaneParam>();
        lane->firstBorder = {{10, 5}, {10, 30}};
        lane->secondBorder = {{20, 5}, {20, 30}};
        analysis.lanes.push_back(std::move(lane));
        noise.method = 2;
        noise.CreateValleys(1);
        noise.CreateValleys2(1);
    }
};

} // namespace

TEST(OdBackground, Baselines)
{
    struct Case
    {
        std::vector<MwPoint> points;
        int offset, n;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        // Interpolation, truncated towards zero; the last value repeats.
        {{{0, 10}, {3, 20}}, 0, 6, {10, 13, 16, 20, 20, 20}},
        // Before the first point the first segment continues backwards.
        {{{12, 10}, {14, 20}}, 10, 6, {0, 5, 10, 15, 20, 20}},
        // Two points at one position: constant at the first level there.
        {{{12, 7}, {12, 40}}, 10, 4, {7, 7, 7, 7}},
        // Points left of the area clamp to position 0.
        {{{2, 30}, {13, 60}}, 10, 5, {30, 40, 50, 60, 60}},
        // A later pair behind filled positions adds nothing.
        {{{10, 0}, {14, 40}, {12, 90}, {16, 50}}, 10, 8, {0, 10, 20, 30, 40, 60, 50, 50}},
        // Descending line with negative steps truncated towards zero.
        {{{0, 10}, {3, 0}}, 0, 4, {10, 7, 4, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Baseline(c.points, c.offset, c.n), c.expected);
}

TEST(OdBackground, TheFloorOfALaneIsTheLineUnderItsMeanProfile)
{
    // A background rising down the image and across it, with a bump in rows
    // 20 .. 24 of columns 10 .. 13.
    const auto value = [](int x, int y) { return 50 + x + 2 * y + (y >= 20 && y <= 24 && x >= 10 && x <= 13 ? 100 : 0); };
    std::unique_ptr<CDib> image = mwtest::MakeImage(40, 40, 16, value);
    CDibOpen pixels(image.get(), false);
    ASSERT_TRUE(pixels.Open());
    // Along the rows of columns 10 .. 13: the mean across them (61.5, cut to
    // 61) plus twice the row, from its first row to its last, the bump under it.
    EXPECT_EQ(LaneProfileFloor(pixels, MwRect{10, 5, 14, 35}, true), (std::vector<MwPoint>{{5, 71}, {34, 129}}));
    // Along the columns of a background that bows: every position but the
    // bump's is a valley of it.
    std::unique_ptr<CDib> bowed =
        mwtest::MakeImage(40, 8, 16, [](int x, int) { return 100 + (x - 30) * (x - 30) + (x == 28 ? 50 : 0); });
    CDibOpen bowedPixels(bowed.get(), false);
    ASSERT_TRUE(bowedPixels.Open());
    EXPECT_EQ(LaneProfileFloor(bowedPixels, MwRect{26, 2, 34, 6}, false),
              (std::vector<MwPoint>{{26, 116}, {27, 109}, {29, 101}, {30, 100}, {31, 101}, {32, 104}, {33, 109}}));
    // An area reaching outside the image is read where it lies on it.
    EXPECT_EQ(LaneProfileFloor(pixels, MwRect{-5, 36, 2, 45}, true), (std::vector<MwPoint>{{36, 122}, {39, 128}}));
    EXPECT_TRUE(LaneProfileFloor(pixels, MwRect{50, 0, 60, 10}, true).empty());
}

TEST(OdBackground, EveryLanePixelOnce)
{
    // A flat baseline of 30 on a lane of value 100: every pixel of the
    // rectangle, first and last row and column included, becomes 70 once;
    // pixels outside stay.
    Fixture f([](int, int) { return 100; });
    f.noise.valleys[0].points = {{0, 30}, {50, 30}};
    SubtractBackground(f.noise, f.image.get(), f.analysis);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool lane = x >= 10 && x <= 20 && y >= 5 && y <= 30;
            ASSERT_EQ(mwtest::PixelAt(*f.image, x, y), lane ? 70 : 100) << x << "," << y;
        }
    EXPECT_EQ(f.noise.valleys[0].applied, 1);

    // A valley along the rows of the vertical lane; a darker pixel clamps to 0.
    Fixture g([](int x, int y) { return x == 15 && y == 20 ? 5 : 100; });
    g.noise.valleys[0].points = {{0, 10}, {5, 10}, {30, 60}};
    SubtractBackground(g.noise, g.image.get(), g.analysis);
    EXPECT_EQ(mwtest::PixelAt(*g.image, 12, 5), 90);
    EXPECT_EQ(mwtest::PixelAt(*g.image, 12, 15), 100 - 30);
    EXPECT_EQ(mwtest::PixelAt(*g.image, 20, 30), 40);
    EXPECT_EQ(mwtest::PixelAt(*g.image, 15, 20), 0);

    // The linear method uses the linear list: one point twice is a flat level.
    Fixture l([](int, int) { return 100; });
    l.noise.method = 3;
    l.noise.linears[0].points = {{17, 25}, {17, 25}};
    l.noise.valleys[0].points = {{0, 99}, {50, 99}};
    SubtractBackground(l.noise, l.image.get(), l.analysis);
    EXPECT_EQ(mwtest::PixelAt(*l.image, 10, 5), 75);
    EXPECT_EQ(mwtest::PixelAt(*l.image, 20, 30), 75);

    // A valley of one point leaves the lane alone.
    Fixture one([](int, int) { return 100; });
    one.noise.valleys[0].points = {{3, 30}};
    SubtractBackground(one.noise, one.image.get(), one.analysis);
    EXPECT_EQ(mwtest::PixelAt(*one.image, 15, 15), 100);
    EXPECT_EQ(one.noise.valleys[0].applied, 0);
}

TEST(OdBackground, LightBackground)
{
    // Flat level L = 200 as seen in the image: pixels at least as light
    // become full scale, darker ones full scale - (L - p).
    Fixture f([](int x, int) { return x == 12 ? 150 : 220; }, true);
    f.noise.valleys[0].points = {{0, 200}, {50, 200}};
    SubtractBackground(f.noise, f.image.get(), f.analysis);
    EXPECT_EQ(mwtest::PixelAt(*f.image, 15, 15), 255);
    EXPECT_EQ(mwtest::PixelAt(*f.image, 12, 15), 255 - 50);
    EXPECT_EQ(mwtest::PixelAt(*f.image, 5, 15), 220);
    EXPECT_EQ(f.noise.valleys[0].points[0].y, 200); // levels turned back
}

TEST(OdBackground, ValleyLists)
{
    COdNoiseParam n;
    n.CreateValleys(3);
    n.CreateValleys2(3);
    n.currentLane = 2;
    n.GetCurrentValley()->points = {{1, 5}, {9, 7}};
    n.GetCurrentValley2()->points = {{4, 30}, {4, 30}};
    n.valleys[0].applied = 1;
    // The method's list decides; the flag and two points are needed.
    n.method = 2;
    EXPECT_FALSE(n.HasValleys());
    n.SetAppliedFlags(1);
    EXPECT_TRUE(n.HasValleys());
    n.method = 1; // the linear list is consulted for the rolling ball too
    EXPECT_TRUE(n.HasValleys());
    n.CopyValleysToAllLanes();
    EXPECT_EQ(n.valleys[0].points, n.valleys[1].points);
    EXPECT_EQ(n.valleys[2].points, n.valleys[1].points);
    EXPECT_TRUE(n.linears[0].points.empty());
    n.CopyValleysToAllLanes2();
    EXPECT_EQ(n.linears[2].points, (std::vector<MwPoint>{{4, 30}, {4, 30}}));
    EXPECT_EQ(n.GetMaxValleyLevel(), 30);
    n.currentLane = 4;
    EXPECT_EQ(n.GetCurrentValley(), nullptr);
    EXPECT_FALSE(n.HasValleys());
    // Restoring brings back the lists as loaded (here: empty backups).
    n.RestoreValleys();
    EXPECT_TRUE(n.valleys.empty());

    // Restore then apply again gives the first result: every application
    // starts from the kept copy.
    Fixture f([](int x, int y) { return 60 + x + y; });
    f.noise.KeepOriginalImage(*f.image);
    f.noise.valleys[0].points = {{0, 30}, {50, 30}};
    SubtractBackground(f.noise, f.image.get(), f.analysis);
    const int first = mwtest::PixelAt(*f.image, 15, 15);
    f.image->CopyFrom(*f.noise.keptImage);
    SubtractBackground(f.noise, f.image.get(), f.analysis);
    EXPECT_EQ(mwtest::PixelAt(*f.image, 15, 15), first);
    EXPECT_EQ(first, 60 + 30 - 30);
    f.noise.DeleteImageCopy();
    EXPECT_EQ(f.noise.keptImage, nullptr);
}
