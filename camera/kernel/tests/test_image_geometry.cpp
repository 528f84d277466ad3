#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageExports.h"
#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/tests/ImageTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace lumakern;
using lktest::Frame;

namespace {

// Rows of one-channel samples, row 0 first.
std::vector<std::vector<int>> Rows(const Frame& f)
{
    std::vector<std::vector<int>> rows;
    for (int y = 0; y < f.record->height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < f.record->width; ++x)
            for (int c = 0; c < f.record->channels; ++c)
                rows.back().push_back(f.at(x, y, c));
    }
    return rows;
}

void Set(const Frame& f, const std::vector<std::vector<int>>& rows)
{
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i < rows[y].size(); ++i)
            f.set(int(i) / f.record->channels, int(y), int(i) % f.record->channels, rows[y][i]);
}

using Grid = std::vector<std::vector<int>>;

} // namespace

TEST(ImageGeometry, Flips)
{
    const Grid start = {{1, 2, 3}, {4, 5, 6}};
    struct Case {
        int bits;
        Grid expected;
    } cases[] = {{0, {{4, 5, 6}, {1, 2, 3}}},
                 {1, {{6, 5, 4}, {3, 2, 1}}},
                 {2, {{1, 2, 3}, {4, 5, 6}}},
                 {3, {{3, 2, 1}, {6, 5, 4}}}};
    for (const auto& c : cases) {
        for (int bits : {8, 16}) {
            Frame f(3, 2, 1, bits);
            Set(f, start);
            FlipImage(f.record, c.bits);
            EXPECT_EQ(Rows(f), c.expected) << c.bits;
        }
    }
    // Colour pixels move as wholes.
    Frame f(2, 1, 3, 8);
    Set(f, {{1, 2, 3, 4, 5, 6}});
    FlipImage(f.record, 3);
    EXPECT_EQ(Rows(f), (Grid{{4, 5, 6, 1, 2, 3}}));
}

TEST(ImageGeometry, Rotations)
{
    const Grid start = {{1, 2, 3}, {4, 5, 6}}; // height 2, width 3
    struct Case {
        int code;
        Grid expected;
    } cases[] = {
        // code 2: (i, j) -> (j, height-1-i)
        {2, {{4, 1}, {5, 2}, {6, 3}}},
        // code 1: (i, j) -> (width-1-j, i)
        {1, {{3, 6}, {2, 5}, {1, 4}}},
        {0, start},
        {3, start},
    };
    for (const auto& c : cases) {
        Frame f(3, 2, 1, 16);
        Set(f, start);
        RotateImage(f.record, c.code);
        EXPECT_EQ(Rows(f), c.expected) << c.code;
        EXPECT_EQ(f.record->rowBytes, f.record->width * 2);
    }
}

TEST(ImageGeometry, CropKeepsTheRectangleAndRefusesOneOutside)
{
    Frame f(4, 3, 1, 8);
    Set(f, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}});
    f.record->resolution = 2;
    f.record->decoded = 1;
    EXPECT_FALSE(CropImage(f.record, 2, 1, 3, 1));
    EXPECT_FALSE(CropImage(f.record, -1, 0, 2, 2));
    EXPECT_TRUE(CropImage(f.record, 4 - 4, 0, 4, 3));
    EXPECT_EQ(f.record->width, 4);
    EXPECT_TRUE(CropImage(f.record, 1, 1, 2, 2));
    EXPECT_EQ(Rows(f), (Grid{{6, 7}, {10, 11}}));
    EXPECT_EQ(f.record->headerLength, 48);
    EXPECT_EQ(f.record->resolution, 2);
    EXPECT_EQ(f.record->decoded, 1);
    EXPECT_EQ(ImagePixels(f.record), f.buffer.data() + 48);
}

TEST(ImageGeometry, ResizeBilinearAndItsExport)
{
    // Horizontal ramp 0, 10, 20, 30 on 4 rows, halved: samples at x = 0 and 2.
    Frame src(4, 4, 1, 8, 512);
    for (int y = 0; y < 4; ++y)
        Set(src, {{0, 10, 20, 30}, {0, 10, 20, 30}, {0, 10, 20, 30}, {0, 10, 20, 30}});
    std::vector<uint8_t> out(512 + 64 + 64);
    // The export finds the source pixels at the header length even when the
    // record's own address field is stale.
    src.record->pixelRef = 0;
    ASSERT_EQ(ResizeImage(src.record, out.data(), 2, 2), 0);
    auto* dst = reinterpret_cast<CamImage*>(out.data());
    EXPECT_EQ(dst->headerLength, 512);
    EXPECT_EQ(ImagePixels(dst), out.data() + 512);
    EXPECT_EQ(out[512], 0);
    EXPECT_EQ(out[513], 20);
    EXPECT_EQ(out[514], 0);
    EXPECT_EQ(out[515], 20);

    // Upscaling a 2 x 2 ramp to 4 x 4: interior rows interpolate forward;
    // the last three rows take neighbours to the left (weights as given).
    Frame a(2, 8, 1, 16);
    for (int y = 0; y < 8; ++y) {
        a.set(0, y, 0, 100);
        a.set(1, y, 0, 300);
    }
    Frame b(4, 8, 1, 16);
    ResizeBilinear(a.record, b.record);
    EXPECT_EQ(b.at(0, 0), 100);
    EXPECT_EQ(b.at(1, 0), 200); // x = 0.5 between 100 and 300
    EXPECT_EQ(b.at(3, 0), 300); // x = 1.5, right neighbour held at the edge
    EXPECT_EQ(b.at(1, 7), 100); // x = 0.5, left neighbour held at the edge
    EXPECT_EQ(b.at(3, 7), 200); // x = 1.5: 0.5 x 300 + 0.5 x 100
    EXPECT_EQ(ResizeImage(nullptr, out.data(), 2, 2), -2);
    EXPECT_EQ(ResizeImage(src.record, out.data(), 0, 2), -2);
}

TEST(ImageGeometry, SumBinning)
{
    // 8 x 8 16-bit, sample = 1000 + x; 2 x 2 binning gives 4 x 4 sums.
    Frame f(8, 8, 1, 16);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            f.set(x, y, 0, 1000 * (y + 1) + x);
    BinImage(f.record, 2, 2);
    ASSERT_EQ(f.record->width, 4);
    ASSERT_EQ(f.record->height, 4);
    EXPECT_EQ(f.record->rowBytes, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(f.at(x, y), 2000 * (2 * y + 1) + 2000 * (2 * y + 2) + 8 * x + 2) << x << "," << y;

    // 8-bit sums are limited after each pass; a factor of 1 only rounds the size down.
    Frame g(10, 9, 1, 8);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 10; ++x)
            g.set(x, y, 0, 100 + x);
    BinImage(g.record, 1, 2);
    ASSERT_EQ(g.record->width, 8);
    ASSERT_EQ(g.record->height, 4);
    EXPECT_EQ(g.at(0, 0), 200);
    EXPECT_EQ(g.at(7, 3), 214);
    Frame h(16, 8, 1, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
            h.set(x, y, 0, 100);
    BinImage(h.record, 4, 2);
    ASSERT_EQ(h.record->width, 4);
    EXPECT_EQ(h.at(0, 0), 255);
    // 4 x 4 binning of a 3-level image and a factor of 3.
    Frame k(24, 12, 1, 16);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 24; ++x)
            k.set(x, y, 0, 1);
    BinImage(k.record, 3, 3);
    ASSERT_EQ(k.record->width, 8);
    ASSERT_EQ(k.record->height, 4);
    EXPECT_EQ(k.at(7, 3), 9);
}

TEST(ImageGeometry, BayerBinningKeepsThePattern)
{
    // Mosaic with code 1 (blue green / green red): blue 1, green 10, red 100,
    // plus the cell index so neighbouring cells differ.
    for (int factor : {2, 4}) {
        Frame f(32, 16, 1, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x) {
                int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 1 : 10) : ((x & 1) == 0 ? 10 : 100);
                f.set(x, y, 0, colour + 100 * (x / 2));
            }
        BinBayerImage(f.record, factor, factor);
        ASSERT_EQ(f.record->width, 32 / factor / 4 * 4);
        ASSERT_EQ(f.record->height, 16 / factor / 4 * 4);
        const int n = factor * factor;
        for (int y = 0; y < f.record->height; ++y)
            for (int x = 0; x < f.record->width; ++x) {
                int colour = (y & 1) == 0 ? ((x & 1) == 0 ? 1 : 10) : ((x & 1) == 0 ? 10 : 100);
                // cells q*factor .. q*factor+factor-1 of the source
                int cellSum = 0;
                for (int t = 0; t < factor; ++t)
                    cellSum += 100 * ((x / 2) * factor + t);
                EXPECT_EQ(f.at(x, y), n * colour + factor * cellSum) << factor << " " << x << "," << y;
            }
    }
}

TEST(ImageGeometry, BayerDecimationKeepsCells)
{
    Frame f(8, 4, 1, 8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            f.set(x, y, 0, y * 10 + x);
    SkipBayerImage(f.record, 2, 1);
    ASSERT_EQ(f.record->width, 4);
    ASSERT_EQ(f.record->height, 4);
    EXPECT_EQ(Rows(f), (Grid{{0, 1, 4, 5}, {10, 11, 14, 15}, {20, 21, 24, 25}, {30, 31, 34, 35}}));
    SkipBayerImage(f.record, 1, 2);
    EXPECT_EQ(Rows(f), (Grid{{0, 1, 4, 5}, {10, 11, 14, 15}}));
}

TEST(ImageGeometry, RawFrameRepair)
{
    Frame f(2, 1, 1, 16);
    f.pixels()[0] = 0x12;
    f.pixels()[1] = 0x34;
    f.pixels()[2] = 0xAB;
    f.pixels()[3] = 0x0C;
    Frame g(2, 1, 1, 16);
    std::memcpy(g.pixels(), f.pixels(), 4);
    SwapSampleBytes(f.record, 0);
    EXPECT_EQ(f.at16(0, 0), 0x1234);
    EXPECT_EQ(f.at16(1, 0), 0xAB0C);
    SwapSampleBytes(g.record, 1);
    EXPECT_EQ(g.at16(0, 0), 0x1240);
    EXPECT_EQ(g.at16(1, 0), 0xABC0);

    Frame h(1, 6, 1, 8);
    Set(h, {{0}, {1}, {2}, {3}, {4}, {5}});
    InterleaveFields(h.record, 0, 3);
    EXPECT_EQ(Rows(h), (Grid{{0}, {3}, {1}, {4}, {2}, {5}}));
    // A field that reaches past the record's rows: only with the buffer's row count.
    Frame k(1, 4, 1, 8, 48, 8);
    Set(k, {{0}, {1}, {2}, {3}});
    k.pixels()[4] = 4;
    k.pixels()[5] = 5;
    InterleaveFields(k.record, 1, 3);
    EXPECT_EQ(Rows(k), (Grid{{1}, {1}, {2}, {3}})); // rows 4 and 5 are not the record's
    Set(k, {{0}, {1}, {2}, {3}});
    InterleaveFields(k.record, 1, 3, 6);
    EXPECT_EQ(Rows(k), (Grid{{1}, {4}, {2}, {5}}));
}

TEST(ImageGeometry, HotPixelsFoundAndFixed)
{
    std::vector<uint16_t> list(2 * 16);
    Frame small(640, 480, 1, 8);
    EXPECT_EQ(FindHotPixels(small.record, list.data(), 16), -3);

    for (int bits : {8, 16}) {
        Frame f(800, 400, 1, bits);
        const int unit = bits == 16 ? 256 : 1;
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 800; ++x)
                f.set(x, y, 0, 10 * unit);
        f.set(100, 50, 0, 200 * unit);  // hot
        f.set(300, 60, 0, 31 * unit);   // 3.1 x its neighbours but below the floor
        f.set(500, 70, 0, 130 * unit);  // hot: 3 x 40 < 130
        f.set(502, 70, 0, 40 * unit);   // bright, but its neighbour 500 exceeds the knee
        f.set(1, 80, 0, 200 * unit);    // outside the scanned columns
        EXPECT_EQ(FindHotPixels(f.record, list.data(), 3), -3) << "no room at all";
        int n = FindHotPixels(f.record, list.data(), 16);
        ASSERT_EQ(n, 2) << bits;
        EXPECT_EQ(list[0], 50);
        EXPECT_EQ(list[1], 100);
        EXPECT_EQ(list[2], 70);
        EXPECT_EQ(list[3], 500);
        EXPECT_EQ(FindHotPixels(f.record, list.data(), 4), -3) << "second entry does not fit";
        EXPECT_EQ(list[1], 100);
        FixHotPixels(f.record, list.data(), 2);
        EXPECT_EQ(f.at(100, 50), 10 * unit);
        EXPECT_EQ(f.at(500, 70), 10 * unit);
    }
}

TEST(ImageGeometry, FlatFieldCorrection)
{
    // Colour image 2 x 1, flat field means (100, 50, 200).
    Frame flat(2, 1, 3, 8);
    Set(flat, {{50, 100, 0, 200, 25, 100}});
    ComputeChannelMeans(flat.record, 0); // zero becomes 1
    EXPECT_EQ(flat.at(0, 0, 2), 1);
    EXPECT_EQ(flat.record->mean[0], 125);
    EXPECT_EQ(flat.record->mean[1], 62);
    EXPECT_EQ(flat.record->mean[2], 50);
    Frame img(2, 1, 3, 16);
    Set(img, {{40 << 8 | 7, 100 << 8, 3 << 8, 200 << 8, 10 << 8, 50 << 8}});
    ApplyFlatField(img.record, flat.record);
    EXPECT_EQ(img.at(0, 0, 0), (40 * 125 / 50) << 8 | 7); // low byte kept
    EXPECT_EQ(img.at(0, 0, 1), (100 * 62 / 100) << 8);
    EXPECT_EQ(img.at(0, 0, 2), 150 << 8);
    EXPECT_EQ(img.at(1, 0, 0), 125 << 8);
    EXPECT_EQ(img.at(1, 0, 1), 24 << 8);
    EXPECT_EQ(img.at(1, 0, 2), 25 << 8);
    // One channel uses the second mean; results are limited to 255; a zero flat sample counts as 1.
    Frame flat1(3, 1, 1, 8);
    Set(flat1, {{10, 20, 0}});
    flat1.record->mean[1] = 40;
    Frame grey(3, 1, 1, 8);
    Set(grey, {{5, 200, 3}});
    ApplyFlatField(grey.record, flat1.record);
    EXPECT_EQ(Rows(grey), (Grid{{20, 255, 120}}));
}

TEST(ImageGeometry, NoiseFilters)
{
    // A single spike disappears under the median; a flat field stays flat under the blur.
    for (int bits : {8, 16}) {
        Frame f(5, 5, 1, bits);
        const int unit = bits == 16 ? 256 : 1;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                f.set(x, y, 0, 50 * unit + (bits == 16 ? 9 : 0));
        f.set(2, 2, 0, 250 * unit + (bits == 16 ? 9 : 0));
        DenoiseImage(f.record, 1);
        EXPECT_EQ(f.at(2, 2), 50 * unit + (bits == 16 ? 9 : 0));
        f.set(2, 2, 0, 50 * unit + 16 * unit);
        DenoiseImage(f.record, 2);
        EXPECT_EQ(f.at(2, 2) / unit, 50 + 4);
        EXPECT_EQ(f.at(0, 2) / unit, 50); // first column untouched
    }
    // The blur works in place: each sample sees the already-filtered sample to its left.
    Frame g(4, 1, 1, 8);
    Set(g, {{0, 160, 0, 0}});
    DenoiseImage(g.record, 2);
    // x=1: (0 + 2*160 + 0) * 4 / 16 = 80; x=2: (80 + 0 + 0) * 4 / 16 = 20
    EXPECT_EQ(Rows(g), (Grid{{0, 80, 20, 0}}));

    // The 16-bit median against a brute-force median of nine.
    std::mt19937 rng(5);
    Frame src(9, 7, 1, 16), dst(9, 7, 1, 16);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
            src.set(x, y, 0, int(rng() % 65536));
    MedianFilter16(src.record, dst.record);
    for (int y = 0; y < 7; ++y) {
        for (int x = 1; x < 8; ++x) {
            std::vector<int> v;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    v.push_back(src.at(x + dx, std::clamp(y + dy, 0, 6)));
            std::nth_element(v.begin(), v.begin() + 4, v.end());
            EXPECT_EQ(dst.at(x, y), v[4]) << x << "," << y;
        }
        EXPECT_EQ(dst.at(0, y), src.at(0, std::max(y - 1, 0)));
        EXPECT_EQ(dst.at(8, y), dst.at(7, y));
    }
}

TEST(ImageGeometry, MeansAndIntensityExports)
{
    // ShiftOperation
    Frame f(2, 1, 1, 8);
    Set(f, {{100, 3}});
    EXPECT_EQ(ShiftOperation(f.record, 9), -2);
    EXPECT_EQ(ShiftOperation(f.record, 2), 0);
    EXPECT_EQ(Rows(f), (Grid{{255, 12}}));
    Frame w(1, 1, 1, 16);
    w.set(0, 0, 0, 65535);
    EXPECT_EQ(ShiftOperation(w.record, -8), 0);
    EXPECT_EQ(w.at(0, 0), 255);
    w.record->tag[3] = 'X';
    EXPECT_EQ(ShiftOperation(w.record, 1), -4);
    EXPECT_EQ(CalcAverage(w.record), -4);
    EXPECT_EQ(ShiftOperation(nullptr, 1), -4);

    // GetPointIntensity
    Frame c(30, 30, 3, 8);
    c.set(10, 20, 0, 10);
    c.set(10, 20, 1, 20);
    c.set(10, 20, 2, 30);
    EXPECT_EQ(GetPointIntensity(10, 20, c.record), 22);
    EXPECT_EQ(GetPointIntensity(30, 0, c.record), -1);
    EXPECT_EQ(GetPointIntensity(0, -1, c.record), -1);
    c.record->tag[1] = 'x'; // only the first character is tested
    EXPECT_EQ(GetPointIntensity(10, 20, c.record), 22);
    c.record->tag[0] = 'x';
    EXPECT_EQ(GetPointIntensity(10, 20, c.record), -1);

    // CalcAverage on a grey 16-bit image: high bytes, one mean in all three fields
    Frame g(2, 2, 1, 16);
    Set(g, {{10 << 8, 20 << 8}, {30 << 8, 0xFF}});
    EXPECT_EQ(CalcAverage(g.record), 0);
    EXPECT_EQ(g.record->mean[0], (10 + 20 + 30 + 1) / 4);
    EXPECT_EQ(g.record->mean[2], g.record->mean[0]);
    EXPECT_DOUBLE_EQ(MeanSampleValue(g.record), 15.25);
}

TEST(ImageGeometry, BayerCellIntensities)
{
    // 16 x 12 mosaic: P00 = 1, P01 = 2, P10 = 3, P11 = 4 everywhere except a
    // marked block inside (2, 4) .. (10, 12) which carries 10x the values.
    Frame f(16, 12, 1, 16, 512);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            int v = 1 + (x & 1) + 2 * (y & 1);
            bool inside = x >= 2 && x < 10 && y >= 4 && y < 12;
            f.set(x, y, 0, inside ? 10 * v : v);
        }
    struct Case {
        int pattern;
        float blue, green1, green2, red;
    } cases[] = {{1, 10, 20, 30, 40}, {2, 20, 10, 40, 30}, {3, 40, 20, 30, 10}, {4, 30, 10, 40, 20}};
    for (const auto& c : cases) {
        f.record->bayerPattern = uint8_t(c.pattern);
        float avg = 0, b = 0, g1 = 0, g2 = 0, r = 0;
        // x 3 -> 2, y 5 -> 4, width 10 -> 8, height 9 -> 8 (cut to 12 - 4).
        ASSERT_EQ(GetImageIntensity(f.record, 3, 5, 10, 9, &avg, &b, &g1, &g2, &r), 0);
        EXPECT_FLOAT_EQ(b, c.blue);
        EXPECT_FLOAT_EQ(g1, c.green1);
        EXPECT_FLOAT_EQ(g2, c.green2);
        EXPECT_FLOAT_EQ(r, c.red);
        EXPECT_FLOAT_EQ(avg, 25);
    }
    float v[5];
    EXPECT_EQ(GetImageIntensity(f.record, -2, 0, 8, 8, v, v + 1, v + 2, v + 3, v + 4), -2);
    EXPECT_EQ(GetImageIntensity(f.record, 18, 0, 8, 8, v, v + 1, v + 2, v + 3, v + 4), -2);
    EXPECT_EQ(GetImageIntensity(f.record, 0, 0, 3, 8, v, v + 1, v + 2, v + 3, v + 4), -2);
    EXPECT_EQ(GetImageIntensity(f.record, 16, 0, 8, 8, v, v + 1, v + 2, v + 3, v + 4), -2);
    f.record->decoded = 1;
    EXPECT_EQ(GetImageIntensity(f.record, 0, 0, 8, 8, v, v + 1, v + 2, v + 3, v + 4), -4);
    f.record->decoded = 0;
    f.record->tag[0] = 'X';
    EXPECT_EQ(GetImageIntensity(f.record, 0, 0, 8, 8, v, v + 1, v + 2, v + 3, v + 4), -4);
}
