// Colony detection of one colour class: regions, measurements, contours.
#include "analysis/od_colony/Colony.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/gdi/Region.h"

#include <gtest/gtest.h>

#include <random>

using namespace lanix;

namespace {

CRgn Whole(int w, int h)
{
    CRgn r;
    r.CreateRectRgn(0, 0, w, h);
    return r;
}

// Images from a list of painted rectangles (value v) on a zero ground.
struct Patch { int x, y, w, h, v; };
std::unique_ptr<CDib> Painted(int W, int H, int bits, const std::vector<Patch>& patches)
{
    return mwtest::MakeImage(W, H, bits, [&](int x, int y) {
        int v = 0;
        for (const auto& p : patches)
            if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h)
                v = p.v;
        return v;
    });
}

} // namespace

TEST(ColonyDetect, SquareMeasurementsAndContour)
{
    auto image = Painted(40, 30, 8, {{10, 8, 10, 10, 110}});
    CListColonie list;
    ASSERT_TRUE(DetectColonies(*image, list, 100, 120, Whole(40, 30)));
    ASSERT_EQ(list.GetCount(), 1);
    const CColonie& c = *list.colonies[0];
    EXPECT_EQ(c.number, 1);
    EXPECT_EQ(c.area, 100u);
    EXPECT_EQ(c.volume, 1000u);
    EXPECT_EQ(c.maximum, 10u);
    EXPECT_EQ(c.centreX, 14);
    EXPECT_EQ(c.centreY, 12);
    // Box: two columns left of the region to its right column, three rows
    // above to one below: 11 x 13 spans give 11 / 13.
    EXPECT_EQ(c.left, 8);
    EXPECT_EQ(c.top, 5);
    EXPECT_EQ(c.width, 12);
    EXPECT_EQ(c.height, 14);
    EXPECT_DOUBLE_EQ(c.eccentricity, 0.846);
    EXPECT_LE(c.compacity, 1.0);
    EXPECT_GT(c.compacity, 0.0);
    // Border: the 36 ring pixels; the right column lies on the box outline.
    EXPECT_EQ(c.perimeter, 36u);
    // First row one segment, middle rows a single-pixel run at each side.
    ASSERT_EQ(c.contour.size(), 2u + 8u * 4u + 2u);
    EXPECT_EQ(c.contour[0], (MwPoint{10, 8}));
    EXPECT_EQ(c.contour[1], (MwPoint{19, 8}));
    EXPECT_EQ(c.contour[2], (MwPoint{10, 9}));
    EXPECT_EQ(c.contour[3], (MwPoint{9, 9}));
    EXPECT_EQ(list.all.count, 1);
    EXPECT_EQ(list.kept.sumArea, 100u);
}

TEST(ColonyDetect, EdgeCases)
{
    struct Case
    {
        const char* what;
        std::vector<Patch> patches;
        double low, high;
        int colonies;
    };
    const Case cases[] = {
        {"four pixels are no colony", {{10, 10, 2, 2, 110}}, 100, 120, 0},
        {"a 3 x 2 region is one", {{10, 10, 3, 2, 110}}, 100, 120, 1},
        {"corner contact keeps two", {{10, 10, 5, 5, 110}, {15, 15, 5, 5, 110}}, 100, 120, 2},
        {"outside the window", {{10, 10, 5, 5, 121}, {20, 10, 5, 5, 99}}, 100, 120, 0},
        {"window ends included", {{10, 10, 5, 5, 120}, {20, 10, 5, 5, 100}}, 100, 120, 2},
        {"all values 0 give area 0", {{10, 10, 6, 6, 0}}, 0, 5, 0},
        {"a 1-pixel line is thin", {{5, 10, 20, 1, 110}}, 100, 120, 1},
    };
    for (const auto& c : cases) {
        auto image = Painted(40, 30, 8, c.patches);
        CListColonie list;
        // Zero ground with a low threshold of 0 is one region touching the
        // frame; keep the ground out of the window then.
        ASSERT_TRUE(DetectColonies(*image, list, c.low, c.high, Whole(40, 30))) << c.what;
        EXPECT_EQ(list.GetCount(), c.colonies) << c.what;
    }
}

TEST(ColonyDetect, BorderFrameAreaAndExclusions)
{
    // A square touching the left image border loses its column 0.
    auto image = Painted(40, 30, 8, {{0, 5, 6, 6, 110}, {20, 5, 7, 7, 110}});
    CListColonie list;
    ASSERT_TRUE(DetectColonies(*image, list, 100, 120, Whole(40, 30)));
    ASSERT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.colonies[0]->area, 30u);

    // Only the pixels of the area count: a colony outside the ellipse of the
    // area drops, one with its centre in an excluded zone drops, one that
    // the ellipse cuts keeps its pixels inside it only.
    CRgn area, zone;
    area.CreateEllipticRgn(0, 0, 40, 30);
    zone.CreateRectRgn(20, 5, 25, 10);
    area.CombineRgn(&area, &zone, RGN_DIFF);
    auto corner = Painted(40, 30, 8, {{0, 0, 3, 3, 110}, {20, 5, 7, 7, 110}, {20, 18, 5, 5, 110}, {32, 8, 8, 8, 110}});
    CListColonie kept;
    ASSERT_TRUE(DetectColonies(*corner, kept, 100, 120, area));
    ASSERT_EQ(kept.GetCount(), 2);
    uint32_t inside = 0;
    for (int y = 8; y < 16; ++y)
        for (int x = 32; x < 39; ++x)
            inside += area.PtInRegion(x, y) ? 1 : 0;
    EXPECT_EQ(kept.colonies[0]->area, inside);
    EXPECT_LT(inside, 56u);
    EXPECT_EQ(kept.colonies[1]->centreY, 20);
}

TEST(ColonyDetect, DiscsMatchConnectedComponents)
{
    // Separated discs of varying values on noise below the window, 8 and 16
    // bits (default windows of the depth): counts and weighted centres equal
    // a plain labelling of the thresholded image.
    for (int bits : {8, 12, 16}) {
        const int W = 300, H = 220;
        const int full = bits == 8 ? 255 : bits == 12 ? 4095 : 65535;
        const ColonyWindows win = DefaultColonyWindows(full);
        const int shift = bits == 8 ? 0 : bits == 12 ? 4 : 8;
        std::mt19937 rng(static_cast<uint32_t>(bits));
        struct Disc { int x, y, r; };
        std::vector<Disc> discs;
        for (int gy = 20; gy < H - 20; gy += 30)
            for (int gx = 20; gx < W - 20; gx += 30)
                discs.push_back({gx + int(rng() % 7) - 3, gy + int(rng() % 7) - 3, 3 + int(rng() % 9)});
        std::vector<int> values(static_cast<size_t>(W * H));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                int v = int(rng() % 90) << shift; // below the green window
                for (const auto& d : discs)
                    if ((x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r)
                        v = win.greenLow + int(rng() % uint32_t(win.greenHigh - win.greenLow + 1));
                values[size_t(y * W + x)] = v;
            }
        // 12-bit samples are kept in a 16-bit image with the depth's full scale.
        auto image = mwtest::MakeImage(W, H, 16, [&](int x, int y) { return values[size_t(y * W + x)]; });
        if (bits == 8)
            image = mwtest::MakeImage(W, H, 8, [&](int x, int y) { return values[size_t(y * W + x)]; });
        CListColonie list;
        ASSERT_TRUE(DetectColonies(*image, list, win.greenLow, win.greenHigh, Whole(W, H)));

        // Reference: 4-connected components by breadth-first search.
        std::vector<int> seen(static_cast<size_t>(W * H), 0);
        std::vector<std::pair<int, int>> centres;
        for (int y = 1; y < H - 1; ++y)
            for (int x = 1; x < W - 1; ++x) {
                auto in = [&](int u, int v) {
                    const int s = values[size_t(v * W + u)];
                    return u > 0 && v > 0 && u < W - 1 && v < H - 1 && s >= win.greenLow && s <= win.greenHigh;
                };
                if (!in(x, y) || seen[size_t(y * W + x)])
                    continue;
                double sx = 0, sy = 0, sv = 0;
                std::vector<std::pair<int, int>> q{{x, y}};
                seen[size_t(y * W + x)] = 1;
                for (size_t i = 0; i < q.size(); ++i) {
                    auto [u, v] = q[i];
                    const double d = values[size_t(v * W + u)] - win.greenLow;
                    sx += d * u;
                    sy += d * v;
                    sv += d;
                    for (auto [du, dv] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
                        if (in(u + du, v + dv) && !seen[size_t((v + dv) * W + u + du)]) {
                            seen[size_t((v + dv) * W + u + du)] = 1;
                            q.push_back({u + du, v + dv});
                        }
                }
                centres.push_back({int(sx / sv), int(sy / sv)});
            }
        ASSERT_EQ(size_t(list.GetCount()), centres.size()) << bits;
        ASSERT_EQ(centres.size(), discs.size());
        for (size_t i = 0; i < centres.size(); ++i) {
            EXPECT_EQ(list.colonies[i]->centreX, centres[i].first) << bits << " " << i;
            EXPECT_EQ(list.colonies[i]->centreY, centres[i].second) << bits << " " << i;
        }
    }
}

TEST(ColonyDetect, LargeRaggedRegionIsOneColony)
{
    // A disc of radius 300 pierced by single-pixel holes every 8 columns of
    // every 16th row: each pierced row is split into dozens of runs, so a
    // scanline fill keeps thousands of seeds pending at a time.
    const int W = 700, H = 700;
    auto inDisc = [](int x, int y) {
        return (x - 350) * (x - 350) + (y - 350) * (y - 350) <= 300 * 300 && !(y % 16 == 0 && x % 8 == 0);
    };
    uint32_t pixels = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            pixels += inDisc(x, y);
    auto image = mwtest::MakeImage(W, H, 16, [&](int x, int y) { return inDisc(x, y) ? 30000 : 0; });
    CListColonie list;
    ASSERT_TRUE(DetectColonies(*image, list, 25600, 44800, Whole(W, H)));
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.colonies[0]->area, pixels);
}

TEST(ColonyDetect, DefaultWindowsAndRounding)
{
    const ColonyWindows w8 = DefaultColonyWindows(255), w12 = DefaultColonyWindows(4095);
    EXPECT_EQ(w8.greenLow, 100);
    EXPECT_EQ(w8.redHigh, 175);
    EXPECT_EQ(w12.greenLow, 1600);
    EXPECT_EQ(w12.greenHigh, 1920);
    EXPECT_EQ(w12.redLow, 2400);
    EXPECT_EQ(w12.redHigh, 2800);
    EXPECT_EQ(DefaultColonyWindows(65535).greenLow, 25600);
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(0.8461538), 0.846);
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(0.0125), 0.013);
    EXPECT_DOUBLE_EQ(RoundTo3Decimals(0.99949), 0.999);
}

TEST(ColonyDetect, WindowsOverTheWholeScaleCountTheAreaAsOneColony)
{
    // Every pixel in the window: the area itself is one colony, centred in
    // it, also when its volume passes 32 bits on a 16-bit plate.
    for (int bits : {8, 16}) {
        constexpr int W = 1200, H = 1200;
        auto image = mwtest::MakeImage(W, H, bits, [&](int x, int y) {
            return bits == 8 ? 60 + (x + y) % 2 : 30000 + (x + y) % 2;
        });
        CRgn area;
        area.CreateEllipticRgn(10, 10, W - 10, H - 10);
        CListColonie list;
        ASSERT_TRUE(DetectColonies(*image, list, 0, bits == 8 ? 255 : 65535, area)) << bits;
        ASSERT_EQ(list.GetCount(), 1) << bits;
        EXPECT_EQ(int64_t(list.colonies[0]->area), area.PixelCount()) << bits;
        EXPECT_NEAR(list.colonies[0]->centreX, W / 2, 2) << bits;
        EXPECT_NEAR(list.colonies[0]->centreY, H / 2, 2) << bits;
        if (bits == 16) {
            EXPECT_EQ(list.colonies[0]->volume, UINT32_MAX) << "the largest volume the record holds";
        }
    }
}
