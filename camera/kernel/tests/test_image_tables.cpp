/*
 * Checks the table builders, colour conversions, demosaicing, histograms and white balance against
 * hand-worked values or a slow reference. Mosaics come from FillMosaic or random samples, are
 * decoded into a Frame and compared sample by sample. The colour table outlives a single call and
 * changes what DemosaicColourTable produces, so the tests that build it free it at their end.
 */
#include "camera/kernel/CamImage.h"
#include "camera/kernel/ImageTables.h"
#include "camera/kernel/tests/ImageTestUtil.h"

#include <gtest/gtest.h>

#include "platform/cpu/CpuPath.h"

#include <array>
#include <cmath>
#include <cstring>
#include <random>

using namespace lumakern;
using lktest::Frame;

namespace {

// Colour ('B', 'G', 'R') of the mosaic at (x, y) for a pattern code.
char MosaicColour(int pattern, int x, int y)
{
    // Slot 0 is a filler so that codes 1 to 4 index directly. The parities of y and x pick the
    // letter: code 1 at (1, 2) gives index 0 * 2 + 1, a 'G'.
    static const char* const c[5] = {"    ", "BGGR", "GBRG", "RGGB", "GRBG"};
    return c[pattern][(y & 1) * 2 + (x & 1)];
}

// A colour field that bilinear interpolation reproduces exactly: linear with
// even slopes, so every rounded average is exact.
std::array<int, 3> Field(int x, int y, int scale)
{
    // In the order blue, green, red: (1, 1) at scale 1 gives 16, 54, 66. The largest value the
    // tests reach is 118 before scaling, so nothing clips in 8 bits.
    return {scale * (10 + 2 * x + 4 * y), scale * (50 + 2 * x + 2 * y), scale * (60 + 4 * x + 2 * y)};
}

void FillMosaic(const Frame& m, int pattern, int scale)
{
    for (int y = 0; y < m.record->height; ++y)
        for (int x = 0; x < m.record->width; ++x) {
            auto f = Field(x, y, scale);
            char c = MosaicColour(pattern, x, y);
            m.set(x, y, 0, c == 'B' ? f[0] : c == 'G' ? f[1] : f[2]);
        }
}

} // namespace

TEST(ImageTables, LookUpTables)
{
    uint8_t t[256];
    BuildGammaTable(100, t, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(t[i], i);
    BuildGammaTable(200, t, 256); // exponent 0.5
    // 8 x 15.97 is about 127.7 and is truncated to 127, not rounded.
    EXPECT_EQ(t[64], int(std::sqrt(64.0) * std::sqrt(255.0)));
    EXPECT_EQ(t[255], 255);
    BuildGammaTable(0, t, 256); // no exponent: stays a valid table
    EXPECT_EQ(t[0], 0);

    // The values fit a line through (128, 128) at 44 degrees, slope 0.966: level 255 gives 128 +
    // 122.6, rounded to 251, and level 0 gives 128 - 123.6, rounded to 4.
    BuildContrastTable(128, t, 256);
    EXPECT_EQ(t[255], 251);
    EXPECT_EQ(t[0], 4);
    EXPECT_EQ(t[128], 128);
    BuildContrastTable(0, t, 256); // (0-128)*45/128 = -45: angle -1 degree, falling slope
    EXPECT_EQ(t[128], 128);
    EXPECT_EQ(t[0], 130);

    // Levels 50 to 100 spread over 0 to 255 with truncation: 75 gives 127 and 99 gives 249.
    BuildStretchTable(50, 100, t, 256);
    EXPECT_EQ(t[49], 0);
    EXPECT_EQ(t[50], 0);
    EXPECT_EQ(t[75], 25 * 255 / 50);
    EXPECT_EQ(t[99], 49 * 255 / 50);
    EXPECT_EQ(t[100], 255);
    // Equal bounds leave a width of zero, which cannot be divided by, so the table must become a
    // step at 80.
    BuildStretchTable(80, 80, t, 256);
    EXPECT_EQ(t[79], 0);
    EXPECT_EQ(t[80], 255);

    // The row is the grey level and the column the sample; the result is row + (column - row) *
    // percent / 100, clamped. At 150 percent, row 100 sends 200 to 250, 250 to 325 and so 255, and
    // 10 to -35 and so 0.
    std::vector<uint8_t> s(256 * 256);
    BuildSaturationTable(100, s.data(), 256);
    EXPECT_EQ(s[10 * 256 + 200], 200);
    BuildSaturationTable(0, s.data(), 256);
    EXPECT_EQ(s[10 * 256 + 200], 10);
    BuildSaturationTable(150, s.data(), 256);
    EXPECT_EQ(s[100 * 256 + 200], 250);
    EXPECT_EQ(s[100 * 256 + 250], 255);
    EXPECT_EQ(s[100 * 256 + 10], 0);

    // Gains count in 64ths: 100 * 96 / 64 = 150, while 200 would give 300 and is held at 255.
    BuildGainTable(96, t, 256);
    EXPECT_EQ(t[100], 150);
    EXPECT_EQ(t[200], 255);
}

TEST(ImageTables, ColourTable)
{
    ASSERT_TRUE(BuildColourTable());
    ASSERT_TRUE(BuildColourTable()); // the block is reused
    const uint8_t* t = ColourTable();
    // Three bytes per entry with the first index most significant, so (100, 100, 100) starts at
    // byte 19737900. The lambda holds t by reference and therefore follows it when t is set again
    // after the rebuild.
    auto entry = [&](int a, int b, int c) {
        const uint8_t* e = t + (size_t(a) * 65536 + size_t(b) * 256 + c) * 3;
        return std::array<int, 3>{e[0], e[1], e[2]};
    };
    EXPECT_EQ(entry(255, 255, 255), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(entry(180, 0, 0), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(entry(100, 100, 100), (std::array<int, 3>{111, 90, 96}));
    EXPECT_EQ(entry(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
    FreeColourTable();
    EXPECT_EQ(ColourTable(), nullptr);
    // Freeing with no table held must be harmless.
    FreeColourTable();
    // A block had again after freeing is filled again.
    ASSERT_TRUE(BuildColourTable());
    t = ColourTable();
    EXPECT_EQ(entry(0, 0, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(entry(100, 100, 100), (std::array<int, 3>{111, 90, 96}));
    FreeColourTable();
}

TEST(ImageTables, Yuv422)
{
    // Both arrays hold the same four pixels, as Y U Y V and as U Y V Y; two neighbouring pixels
    // share one U and V. The first pair is black (Y 16) and white (Y 235) with neutral chroma,
    // which must stretch to 0 and 255.
    const uint8_t yuy2[] = {16, 128, 235, 128, 81, 90, 145, 240};
    const uint8_t uyvy[] = {128, 16, 128, 235, 90, 81, 240, 145};
    for (bool isYuy2 : {true, false}) {
        Frame f(4, 1, 3, 8);
        ConvertYuv422ToBgr(isYuy2 ? yuy2 : uyvy, f.record, 4, 1, isYuy2);
        EXPECT_EQ(f.at(0, 0, 0), 0);
        EXPECT_EQ(f.at(0, 0, 2), 0);
        EXPECT_EQ(f.at(1, 0, 0), 255);
        EXPECT_EQ(f.at(1, 0, 1), 255);
        EXPECT_EQ(f.at(1, 0, 2), 255);
        // Y 81, U 90, V 240: red of the standard conversion
        EXPECT_EQ(f.at(2, 0, 2), 255);
        EXPECT_EQ(f.at(2, 0, 1), 0);
        EXPECT_EQ(f.at(2, 0, 0), 0);
    }
}

TEST(ImageTables, BilinearDemosaicOfALinearField)
{
    for (int bits : {8, 16})
        for (int pattern = 1; pattern <= 4; ++pattern) {
            // A factor of 97 makes 16-bit samples use both bytes, so a decoder that drops the low
            // byte fails.
            const int scale = bits == 16 ? 97 : 1;
            Frame m(12, 8, 1, bits);
            FillMosaic(m, pattern, scale);
            Frame out(12, 8, 3, bits);
            ASSERT_TRUE(DemosaicBilinear(m.record, out.record, pattern));
            EXPECT_EQ(out.record->decoded, 1);
            // Output (x, y) is mosaic position (x + 1, y + 1), because the window needs a
            // neighbour on each side. Of 12 x 8 positions, 10 x 6 have a full window.
            for (int y = 0; y + 2 < 8; ++y)
                for (int x = 0; x + 2 < 12; ++x) {
                    auto f = Field(x + 1, y + 1, scale);
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(out.at(x, y, c), f[size_t(c)])
                            << "bits " << bits << " pattern " << pattern << " at " << x << "," << y << " c" << c;
                }
            // The last two rows repeat the two above them.
            for (int x = 0; x < 12; ++x)
                for (int c = 0; c < 3; ++c) {
                    EXPECT_EQ(out.at(x, 6, c), out.at(x, 4, c));
                    EXPECT_EQ(out.at(x, 7, c), out.at(x, 5, c));
                }
        }
}

TEST(ImageTables, BilinearDemosaicRounding)
{
    // Code 1: blue at even x of even rows. One blue sample of 101 at (4, 4).
    Frame m(10, 10, 1, 8);
    // A single lit sample shows where each average takes its input. 101 is odd, so its half tells
    // rounding up (51) from truncation (50).
    m.set(4, 4, 0, 101);
    Frame out(10, 10, 3, 8);
    ASSERT_TRUE(DemosaicBilinear(m.record, out.record, 1));
    auto px = [&](int x, int y) { // output of mosaic position (x, y)
        return std::array<int, 3>{out.at(x - 1, y - 1, 0), out.at(x - 1, y - 1, 1), out.at(x - 1, y - 1, 2)};
    };
    EXPECT_EQ(px(4, 4), (std::array<int, 3>{101, 0, 0}));
    EXPECT_EQ(px(5, 4), (std::array<int, 3>{51, 0, 0})); // green in a blue row: blue (101+1)/2 from E and W
    EXPECT_EQ(px(4, 5), (std::array<int, 3>{51, 0, 0})); // green in a red row: blue from N and S
    EXPECT_EQ(px(5, 5), (std::array<int, 3>{25, 0, 0})); // red site: blue (101+2)/4 from the diagonals
    EXPECT_EQ(px(6, 4), (std::array<int, 3>{0, 0, 0}));
    // Green at a green site is smoothed with its diagonals: (4 x 80 + 9) / 8.
    m.set(5, 4, 0, 80);
    // (6, 5) is a diagonal neighbour of green site (5, 4) and the direct lower neighbour of blue
    // site (6, 4), so it enters both green rules: 329 / 8 = 41 and 91 / 4 = 22.
    m.set(6, 5, 0, 9);
    ASSERT_TRUE(DemosaicBilinear(m.record, out.record, 1));
    EXPECT_EQ(px(5, 4)[1], (4 * 80 + 9) / 8);
    EXPECT_EQ(px(6, 4)[1], (80 + 9 + 2) / 4); // blue site: green from the four direct neighbours
}

// Every processor path decodes a random mosaic to the same bytes as a
// literal per-pixel decoding, at widths around the vector steps.
TEST(ImageTables, BilinearDemosaicPathsMatchTheLiteralDecoding)
{
    // The fixed seed makes a failure repeatable. Width 3 leaves a single decoded column; 34, 66
    // and 130 leave exactly 32, 64 and 128, and the others leave remainders for the code after the
    // last full vector step.
    std::mt19937 rng(7);
    for (int bits : {8, 16})
        for (int width : {3, 4, 31, 33, 34, 35, 64, 66, 97, 130})
            for (int pattern = 1; pattern <= 4; ++pattern) {
                const int height = 5;
                Frame m(width, height, 1, bits);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x)
                        m.set(x, y, 0, int(rng() % (bits == 8 ? 256u : 65536u)));
                // Output (x, y) is decoded at mosaic (x + 1, y + 1) from its 3 x 3 window.
                auto literal = [&](int x, int y, int c) {
                    const int cx = x + 1, cy = y + 1;
                    const int centre = m.at(cx, cy);
                    const int ew = m.at(cx - 1, cy) + m.at(cx + 1, cy), ns = m.at(cx, cy - 1) + m.at(cx, cy + 1);
                    const int diag = m.at(cx - 1, cy - 1) + m.at(cx + 1, cy - 1) + m.at(cx - 1, cy + 1) +
                                     m.at(cx + 1, cy + 1);
                    const char own = MosaicColour(pattern, cx, cy), want = "BGR"[c];
                    // At a blue or red site green lies on the four direct neighbours and the
                    // opposite colour on the four diagonals; adding 2 rounds the quarter.
                    if (own != 'G')
                        return want == own ? centre : want == 'G' ? (ew + ns + 2) >> 2 : (diag + 2) >> 2;
                    if (want == 'G')
                        return (4 * centre + diag) >> 3;
                    // At a green site one missing colour lies left and right, the other above and
                    // below, and the right neighbour tells which. For code 1 at (1, 2) it is blue,
                    // so blue is averaged across and red down.
                    return MosaicColour(pattern, cx + 1, cy) == want ? (ew + 1) >> 1 : (ns + 1) >> 1;
                };
                for (int path = 0; path < oz::cpu::kPathCount; ++path) {
                    if (!oz::cpu::CanRun(oz::cpu::Path(path)))
                        continue;
                    oz::cpu::ForcedPath forced{oz::cpu::Path(path)};
                    // A new output for each path, so bytes left by an earlier path cannot hide a
                    // wrong result.
                    Frame out(width, height, 3, bits);
                    ASSERT_TRUE(DemosaicBilinear(m.record, out.record, pattern));
                    for (int y = 0; y + 2 < height; ++y)
                        for (int x = 0; x + 2 < width; ++x)
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(out.at(x, y, c), literal(x, y, c))
                                    << oz::cpu::Name(oz::cpu::Path(path)) << " bits " << bits << " width " << width
                                    << " pattern " << pattern << " at " << x << "," << y << " c" << c;
                }
            }
}

TEST(ImageTables, ColourTableDemosaicKeepsAlignmentAndBorders)
{
    // The pass without a table has to run first: once built, the table stays until the end of the
    // test.
    for (bool withTable : {false, true}) {
        if (withTable) {
            ASSERT_TRUE(BuildColourTable());
        }
        for (int bits : {8, 16}) {
            // Scale 256 puts the field value in the high byte, so dividing by it gives the 8-bit
            // table index and multiplying puts the table's answer back.
            const int scale = bits == 16 ? 256 : 1;
            Frame m(10, 8, 1, bits);
            FillMosaic(m, 3, scale);
            Frame out(10, 8, 3, bits);
            // 7 is below every field value (the least is 10), so it marks pixels the decoder must
            // not touch.
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x)
                    for (int c = 0; c < 3; ++c)
                        out.set(x, y, c, 7);
            ASSERT_TRUE(DemosaicColourTable(m.record, out.record, 3));
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x) {
                    // Unlike the bilinear decoder, this one does not shift: output (x, y) is
                    // mosaic (x, y). The untouched border is one column on each side, one row at
                    // the top and two at the bottom.
                    const bool inside = y >= 1 && y <= 5 && x >= 1 && x <= 8;
                    auto f = Field(x, y, scale);
                    if (inside && withTable) {
                        const uint8_t* e = ColourTable() + (size_t(f[0] / scale) * 65536 +
                                                            size_t(f[1] / scale) * 256 + size_t(f[2] / scale)) * 3;
                        for (int c = 0; c < 3; ++c)
                            f[size_t(c)] = e[c] * scale;
                    }
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(out.at(x, y, c), inside ? f[size_t(c)] : 7) << x << "," << y << " " << withTable;
                }
        }
    }
    FreeColourTable();
}

TEST(ImageTables, MonochromeCopyAndRefusals)
{
    Frame m(4, 4, 1, 16);
    for (int i = 0; i < 16; ++i)
        m.pixels16()[i] = uint16_t(i * 1000);
    Frame out(4, 4, 1, 16);
    ASSERT_TRUE(DemosaicBilinear(m.record, out.record, 0));
    EXPECT_EQ(out.record->decoded, 1);
    EXPECT_EQ(std::memcmp(out.pixels(), m.pixels(), 32), 0);
    Frame wrongDepth(4, 4, 3, 8);
    EXPECT_FALSE(DemosaicBilinear(m.record, wrongDepth.record, 1));
    EXPECT_FALSE(DemosaicBilinear(m.record, out.record, 1)); // one channel
    EXPECT_FALSE(DemosaicColourTable(m.record, out.record, 5));
    // A refused call must not mark its output as decoded.
    EXPECT_EQ(wrongDepth.record->decoded, 0);
}

TEST(ImageTables, Histograms)
{
    // 100 x 20 grey 8-bit: threshold 2000 / 1000 = 2.
    Frame g(100, 20, 1, 8);
    for (int i = 0; i < 2000; ++i)
        g.pixels()[i] = 40;
    g.pixels()[0] = 10;
    g.pixels()[1] = 200; // one sample: within the threshold
    g.pixels()[2] = 180;
    g.pixels()[3] = 180; // sum passes 2 at level 180
    ASSERT_EQ(ComputeHistogram(g.record), 0);
    int32_t block[258];
    // The block lies straight after the pixels, here at byte 2000: 256 counts, then the low and
    // high bounds. The frame needs room for it there, 1032 bytes for grey and four times that for
    // colour.
    std::memcpy(block, g.pixels() + 2000, sizeof block);
    EXPECT_EQ(block[10], 1);
    EXPECT_EQ(block[40], 1996);
    EXPECT_EQ(block[256], 0);
    EXPECT_EQ(block[257], 180);

    // Colour 16-bit: counts of high bytes per channel, weighted intensity group.
    Frame c(10, 10, 3, 16);
    for (int i = 0; i < 100; ++i) {
        // The low byte 0xFF must not round the level up: the sample counts at 20.
        c.pixels16()[3 * i] = uint16_t(20 << 8 | 0xFF);
        c.pixels16()[3 * i + 1] = uint16_t(i < 50 ? 30 << 8 : 90 << 8);
        c.pixels16()[3 * i + 2] = uint16_t(250 << 8);
    }
    ASSERT_EQ(ComputeHistogram(c.record), 0);
    std::vector<int32_t> blocks(4 * 258);
    std::memcpy(blocks.data(), c.pixels() + 600, blocks.size() * 4);
    const int32_t* g0 = blocks.data();
    const int32_t* g1 = g0 + 258;
    const int32_t* g2 = g1 + 258;
    const int32_t* g3 = g2 + 258;
    EXPECT_EQ(g1[20], 100);
    EXPECT_EQ(g2[30], 50);
    EXPECT_EQ(g3[250], 100);
    // The intensity group is a weighted sum of the channel counts, not a luminance per pixel. The
    // values fit weights 0.1 blue, 0.6 green and 0.3 red: 100 * 0.1 = 10, 50 * 0.6 = 30, 100 * 0.3
    // = 30.
    EXPECT_EQ(g0[20], 10);
    EXPECT_EQ(g0[30], 30);
    EXPECT_EQ(g0[250], 30);
    EXPECT_EQ(g1[256], 20);
    EXPECT_EQ(g1[257], 20);
    EXPECT_EQ(g2[256], 30);
    EXPECT_EQ(g2[257], 90);
    EXPECT_EQ(g0[256], 20);
    EXPECT_EQ(g0[257], 250);
    EXPECT_EQ(ComputeHistogram(nullptr), -3);
}

TEST(ImageTables, WhiteBalance)
{
    // A tinted card (luminance 117) beside grey backgrounds of luminance 20
    // and 10, with a few clipped pixels. The threshold search splits at 20:
    // level 10 and the clipped pixels leave the mask, level 20 stays in it.
    Frame img(64, 64, 3, 8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            std::array<int, 3> bgr = x < 32 ? std::array<int, 3>{100, 120, 150}
                                     : x < 48 ? std::array<int, 3>{20, 20, 20}
                                              : std::array<int, 3>{10, 10, 10};
            if (x < 4 && y < 4)
                bgr = {255, 255, 255};
            for (int c = 0; c < 3; ++c)
                img.set(x, y, c, bgr[size_t(c)]);
        }
    int gains[3] = {};
    // Gains count in 64ths. The brightest channel keeps 64 and the others are raised to its mean:
    // 6784 / 73 = 92 and 6784 / 86 = 78, truncated.
    ASSERT_EQ(EstimateWhiteBalance(img.record, gains), 0);
    // means over 2032 card and 1024 grey pixels: 73, 86, 106
    EXPECT_EQ(gains[0], 106 * 64 / 73);
    EXPECT_EQ(gains[1], 106 * 64 / 86);
    EXPECT_EQ(gains[2], 64);

    // A strong cast: the dimmest channel is held at 250.
    Frame cast(16, 16, 3, 8);
    for (int i = 0; i < 256; ++i) {
        cast.pixels()[3 * i] = 10;
        cast.pixels()[3 * i + 1] = 100;
        cast.pixels()[3 * i + 2] = 100;
    }
    // Blue would need 100 * 64 / 10 = 640. It is held at 250 and the others drop in proportion,
    // 250 * 10 / 100 = 25, so the ratio between the channels is kept.
    ASSERT_EQ(EstimateWhiteBalance(cast.record, gains), 0);
    EXPECT_EQ(gains[0], 250);
    EXPECT_EQ(gains[1], 25);
    EXPECT_EQ(gains[2], 25);

    // Too few usable pixels.
    Frame tiny(3, 3, 3, 8);
    for (int i = 0; i < 27; ++i)
        tiny.pixels()[i] = 100;
    EXPECT_EQ(EstimateWhiteBalance(tiny.record, gains), -1);
    Frame wide(3, 3, 3, 16);
    EXPECT_EQ(EstimateWhiteBalance(wide.record, gains), -1);
}
