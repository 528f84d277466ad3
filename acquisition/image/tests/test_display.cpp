// Display mapping: windows, gamma, saturation marks and marked ranges at every
// depth, display palettes, polarity, histograms, levels and the colour-table
// loop into a 32-bit picture.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DisplayServices.h"
#include "acquisition/image/ImageDisplay.h"
#include "acquisition/image/Painting.h"
#include "acquisition/image/Palette.h"
#include "acquisition/image/tests/DibTestUtil.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

// A 16-bit image of w x 1 raw samples (whatever the flags say).
void MakeRaw16(CBaseDib& dib, Depth d, const std::vector<uint16_t>& samples)
{
    // MakeImage only sets up the block here; the words written afterwards go in unshifted. Callers
    // must shift them to the depth's place themselves, as in 4094 << 4 for 12-bit level 4094.
    MakeImage(dib, d, int(samples.size()), 1);
    for (size_t i = 0; i < samples.size(); ++i)
        SetWord(dib, int(i), 0, samples[i]);
}

// Maps src into a fresh display image and returns its pixel values. CreateDisplayFrom has to come
// first, because MapToDisplay leaves a display of another size alone. keep, when given, receives a
// copy of the display, so a test can also look at the colour table after disp is gone.
std::vector<int> Display(CBaseDib& src, int low, int high, float gamma, bool sat, CBaseDib* keep = nullptr)
{
    CBaseDib disp;
    disp.CreateDisplayFrom(&src, false, sat, false);
    src.MapToDisplay(&disp, low, high, false, gamma, sat, false);
    if (keep)
        keep->Copy(&disp);
    return Values(disp);
}

// Reads entry i of the colour table, which starts behind the 40-byte bitmap header and stores
// blue, green, red and a spare byte. Blue ends up in the low byte, so the result reads as
// 0xRRGGBB: pure red is 0xFF0000.
uint32_t EntryBGR(const CBaseDib& dib, int i)
{
    uint8_t* p = dib.Lock();
    uint32_t v = p[40 + 4 * i] | (p[40 + 4 * i + 1] << 8) | (p[40 + 4 * i + 2] << 16);
    dib.Unlock();
    return v;
}

// What Reference16 needs to know about a depth. Samples sit shift bits up in their 16-bit word,
// full is the highest level, and top is the divisor and factor of the gamma curve. The two limits
// agree except for Bits14, where the curve uses 16384 but the highest level is 16383.
struct DepthInfo
{
    Depth depth;
    int shift;
    double top;
    int full;
};
const DepthInfo kDepths[] = {{Depth::Bits10, 6, 1023.0, 1023},
                             {Depth::Bits12, 4, 4095.0, 4095},
                             {Depth::Bits14, 2, 16384.0, 16383},
                             {Depth::Bits16, 0, 65535.0, 65535},
                             {Depth::Flagless16, 0, 65535.0, 65535}};

// The per-pixel formulas of the 16-bit window-and-gamma mapping, written out
// directly, as the reference for the table-driven implementation.
int Reference16(int v, const DepthInfo& d, int low, int high, float gamma, bool sat, bool inverted)
{
    // The gamma curve, cut to a whole level. For an inverted image the curve is applied to the
    // distance from the top and the result mirrored back, so level 0 still gives 0 and the bending
    // starts from the bright end.
    auto G = [&](int level) -> int {
        if (!inverted)
            return int(std::trunc(d.top * std::pow(level / d.top, double(gamma))));
        const uint16_t a = uint16_t(d.top);
        return uint16_t(a - uint16_t(std::trunc(d.top * std::pow(uint16_t(a - level) / d.top, double(gamma)))));
    };
    // With marking on, 255 belongs to the full-scale level alone, so a window that reaches full
    // scale ends one level lower and is spread over 254 steps instead of 255.
    if (sat && high == d.full)
        high = d.full - 1;
    const double q = (sat ? 254.0 : 255.0) / (high - low);
    // Scale and offset are rounded to float separately, and the rounding shows in the results. 255
    // / 4095 rounds up, so level 4095 gives 255; 255 / 16383 rounds down, so level 16383 gives
    // 254.999..., cut to 254.
    const double s = float(q), o = float(q * low);
    // Truncation goes towards zero, so a tiny negative product at the low end becomes 0. Rounding
    // down would give -1, which the cast to uint8_t turns into 255.
    auto scaled = [&](int g) { return int(uint8_t(uint16_t(int64_t(std::trunc(g * s - o))))); };
    const int g = G(v);
    if (!sat)
        return g < low ? 0 : g > high ? 255 : scaled(g);
    // The mark depends on the stored level v, not on the curve value g, so neither gamma nor the
    // window can move it to another level.
    if (v == d.full)
        return 255;
    // In an inverted image level 0 has the display value 0 to itself. That is why the steps below
    // give 1 to the other levels that would fall on 0.
    if (inverted && v == 0)
        return 0;
    const bool below = d.shift == 0 ? g < low : g <= low;
    if (below)
        return inverted ? 1 : 0;
    // Levels above the window but below full scale stop at 254, so they are not taken for
    // saturated ones.
    if (g > high)
        return 254;
    int r = scaled(g);
    if (r == 255)
        r = 254;
    if (inverted && r == 0)
        r = 1;
    return r;
}

} // namespace

TEST(DisplayMapping, EdgeCasesOfTheWindow)
{
    CBaseDib img;
    // 0xFFF0 is level 4095 shifted by 4. Through the window 0..4095 level 4094 gives 254.9 and
    // level 2048 gives 127.5, both cut down.
    MakeRaw16(img, Depth::Bits12, {0xFFF0, 4094 << 4, 2048 << 4});
    EXPECT_EQ(Display(img, 0, 4095, 1.0f, false), (std::vector<int>{255, 254, 127}));

    CBaseDib img14;
    MakeRaw16(img14, Depth::Bits14, {16383 << 2});
    // The highest 14-bit level lies at high, not above it, so it is scaled rather than set to 255,
    // and the rounded-down scale leaves it at 254.
    EXPECT_EQ(Display(img14, 0, 16383, 1.0f, false), std::vector<int>{254});

    CBaseDib img16;
    MakeRaw16(img16, Depth::Bits16, {1000, 2000, 2999, 3000, 3001});
    // One display step covers about 8 levels here: 2000 gives 1000 x 255 / 2000 = 127.5, cut to
    // 127. Level 3000, equal to high, still goes through the scale and ends at 254; 3001 is the
    // first to get 255.
    EXPECT_EQ(Display(img16, 1000, 3000, 1.0f, false), (std::vector<int>{0, 127, 254, 254, 255}));

    // High above the depth's full scale is clamped.
    CBaseDib clampA, clampB;
    std::vector<uint16_t> ramp;
    for (int v = 0; v < 4096; v += 7)
        ramp.push_back(uint16_t(v << 4));
    MakeRaw16(clampA, Depth::Bits12, ramp);
    MakeRaw16(clampB, Depth::Bits12, ramp);
    EXPECT_EQ(Display(clampA, 10, 60000, 1.0f, false), Display(clampB, 10, 4095, 1.0f, false));
}

TEST(DisplayMapping, SixteenBitDepthsFollowTheFormulas)
{
    // A fixed seed gives the same windows on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const DepthInfo& d : kDepths) {
        std::vector<uint16_t> samples;
        // Takes about 700 levels per depth, or each level where the range is small. At 16 bits the
        // step is 93 and the last level reached is 65472, so full scale is added by hand after the
        // loop.
        for (int v = 0; v <= d.full; v += std::max(1, d.full / 700))
            samples.push_back(uint16_t(v << d.shift));
        samples.push_back(uint16_t(d.full << d.shift));
        struct Case { int low, high; float gamma; bool sat, inverted; };
        std::vector<Case> cases = {{0, d.full, 1.0f, false, false}, {0, d.full, 1.0f, true, false},
                                   {0, d.full, 1.0f, true, true},   {d.full / 5, d.full / 2, 0.5f, false, false},
                                   {d.full / 7, d.full - 3, 2.2f, true, true}};
        for (int k = 0; k < 4; ++k) {
            // Both ends are drawn from 0 to full - 1, and adding 1 to the larger keeps high above
            // low and no higher than full. Without it two equal draws would make Reference16
            // divide by zero.
            const int a = int(rng() % unsigned(d.full)), b = int(rng() % unsigned(d.full));
            cases.push_back({std::min(a, b), std::max(a, b) + 1, 0.3f + float(k) * 0.6f, k % 2 == 1, k >= 2});
        }
        for (const Case& c : cases) {
            CBaseDib img;
            MakeRaw16(img, d.depth, samples);
            img.SetInverted(c.inverted);
            const std::vector<int> got = Display(img, c.low, c.high, c.gamma, c.sat);
            for (size_t i = 0; i < samples.size(); ++i) {
                // The window is given in levels, so the reference gets the sample with its shift
                // taken off.
                const int v = samples[i] >> d.shift;
                ASSERT_EQ(got[i], Reference16(v, d, c.low, c.high, c.gamma, c.sat, c.inverted))
                    << "shift " << d.shift << " level " << v << " window " << c.low << ".." << c.high
                    << " gamma " << c.gamma << " sat " << c.sat << " inv " << c.inverted;
            }
        }
    }
}

TEST(DisplayMapping, SaturationMarksOnlyTheFullScaleLevel)
{
    for (const DepthInfo& d : kDepths) {
        if (d.depth == Depth::Flagless16)
            continue;
        std::vector<uint16_t> samples;
        for (int v = 0; v <= d.full; v += std::max(1, d.full / 2000))
            samples.push_back(uint16_t(v << d.shift));
        // The last two samples are the level just below full scale and full scale itself, whatever
        // the step of the loop was; the check on got.size() - 2 relies on this order.
        samples.push_back(uint16_t((d.full - 1) << d.shift));
        samples.push_back(uint16_t(d.full << d.shift));
        CBaseDib img, disp;
        MakeRaw16(img, d.depth, samples);
        const std::vector<int> got = Display(img, 0, d.full, 1.0f, true, &disp);
        for (size_t i = 0; i < samples.size(); ++i) {
            const int v = samples[i] >> d.shift;
            // Checked both ways: full scale must give 255, and no other sampled level may.
            EXPECT_EQ(got[i] == 255, v == d.full) << "level " << v;
        }
        EXPECT_EQ(EntryBGR(disp, 255), 0xFF0000u);   // red: blue 0, green 0, red 255
        // Level full - 1 lies exactly at the lowered high. It is expected to reach 254 at 10 and
        // 12 bits; for the other depths the loop above only requires that it is not 255.
        if (d.full == 4095 || d.full == 1023) {
            EXPECT_EQ(got[got.size() - 2], 254);
        }
    }
    // Orange instead of red.
    CBaseDib img, disp;
    MakeRaw16(img, Depth::Bits12, {0});
    // The fourth argument picks orange (255, 200, 0) for entry 255 in place of red.
    disp.CreateDisplayFrom(&img, false, true, true);
    EXPECT_EQ(EntryBGR(disp, 255), 0xFFC800u);
}

TEST(DisplayMapping, SaturationMarksOfAnInvertedImage)
{
    CBaseDib img, disp;
    MakeRaw16(img, Depth::Bits16, {0, 50, 65535});
    img.SetInverted(true);
    img.SetPolarity(2, 0.1f);
    // Level 0 keeps 0 for itself. Level 50 lies below low but gets 1, because the image is
    // inverted, and 65535 still gets 255.
    EXPECT_EQ(Display(img, 100, 60000, 1.0f, true, &disp), (std::vector<int>{0, 1, 255}));
    // The palette is built from the polarity set on the display image itself. With mode 2 the red
    // mark also goes to entry 0, the value that level 0 alone received above.
    disp.SetPolarity(2, 0.1f);
    disp.CreateDisplayPalette(true, false);
    EXPECT_EQ(EntryBGR(disp, 0), 0xFF0000u);
}

TEST(DisplayMapping, EightBitWindowsGammaAndColours)
{
    CBaseDib img;
    // Under gamma 2 the curve gives 255 x (128/255)^2 = 64.25 for level 128 and 253.004 for 254,
    // both cut down.
    MakeImage(img, Depth::Bits8, 4, 1, {0, 128, 254, 255});
    // Inside the window a curve value at or below low shows as 1 (level 0 here).
    EXPECT_EQ(Display(img, 0, 255, 2.0f, false), (std::vector<int>{1, 64, 253, 255}));
    EXPECT_EQ(Display(img, 0, 255, 1.0f, false), (std::vector<int>{1, 128, 254, 255}));
    // Saturation marking: only 255 reaches 255 (T = 254, scale 254 / 255).
    EXPECT_EQ(Display(img, 0, 255, 1.0f, true), (std::vector<int>{1, 127, 253, 255}));
    // For an inverted source a level below the window shows as 1. The same window on the image
    // without inversion, tested next, gives 0.
    img.SetInverted(true);
    EXPECT_EQ(Display(img, 100, 200, 1.0f, false)[0], 1);
    img.SetInverted(false);
    // A window: below low 0, at or above high 255, inside stretched.
    EXPECT_EQ(Display(img, 100, 200, 1.0f, false), (std::vector<int>{0, 71, 255, 255}));

    // A pseudo-colour source passes its table when asked, a grey one does not.
    CBaseDib colour, grey, disp;
    MakeImage(colour, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    MakeImage(grey, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    // A single entry that is not grey is enough to make this a pseudo-colour image. The table is
    // written straight into the locked block, at the blue byte of entry 3, so 200 shows up as the
    // low byte C8 below.
    uint8_t* p = colour.Lock();
    p[40 + 4 * 3] = 200;   // entry 3 blue
    colour.Unlock();
    disp.CreateDisplayFrom(&colour, false, false, false);
    colour.MapToDisplay(&disp, 0, 255, true, 1.0f, false, false);
    EXPECT_EQ(EntryBGR(disp, 3), 0x0303C8u);
    disp.CreateDisplayFrom(&grey, false, false, false);
    grey.MapToDisplay(&disp, 0, 255, true, 1.0f, false, false);
    EXPECT_EQ(EntryBGR(disp, 3), 0x030303u);
}

TEST(DisplayMapping, TwentyFourBitSourcesGoThroughTheGreyLevel)
{
    CBaseDib img;
    // Green weighs most in the grey level and blue least: 182, 54 for red and 18 for blue. The
    // three add up to 254, which is also what white gives.
    MakeImage(img, Depth::Bits24, 4, 1, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF});
    EXPECT_EQ(Display(img, 0, 255, 1.0f, false), (std::vector<int>{254, 54, 182, 18}));
    // The inversion flag makes no difference to a 24-bit source mapped this way: the expected
    // values are the same as before.
    img.SetInverted(true);
    EXPECT_EQ(Display(img, 0, 255, 1.0f, false), (std::vector<int>{254, 54, 182, 18}));
    // Gamma 2 on level 182: trunc(255 x (182/255)^2) = 129.
    img.SetInverted(false);
    EXPECT_EQ(Display(img, 0, 255, 2.0f, false)[2], 129);
}

TEST(DisplayMapping, MarkedRanges)
{
    CBaseDib img, disp;
    MakeRaw16(img, Depth::Bits12, {5 << 4, 100 << 4, 3000 << 4, 4000 << 4, 2000 << 4});
    // Two marked ranges, 0..10 and 3900..4095, catch the levels 5 and 4000. Those take the display
    // values 0 and 255, and the unmarked levels are kept within 1..254 even at the ends of the
    // window.
    img.SetMarkedRanges(0, 10, 3900, 4095);
    EXPECT_EQ(img.IsMarked(), 1);
    const std::vector<int> got = Display(img, 100, 3000, 1.0f, false, &disp);
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[1], 1);     // at low
    EXPECT_EQ(got[2], 254);   // at high
    EXPECT_EQ(got[3], 255);
    EXPECT_EQ(got[4], 167);   // trunc(1900 x 255 / 2900)
    CBaseDib disp2;
    disp2.CreateDisplayFrom(&img, false, false, false);
    // For a marked image the returned palette is filled with 256 entries, and the display takes
    // over the marked state. Compare CreateDisplayPalette, tested further down, whose palette has
    // no entries.
    CPalette* pal = img.MapToDisplay(&disp2, 100, 3000, false, 1.0f, false, false);
    ASSERT_NE(pal, nullptr);
    EXPECT_EQ(pal->m_entries.size(), 256u);
    EXPECT_EQ(disp2.IsMarked(), 1);
    // The marked palette: entry 0 skin colour 130, entry 255 skin colour 128 (green by default).
    EXPECT_EQ(EntryBGR(disp, 0), 0x00FF00u);
    EXPECT_EQ(EntryBGR(disp, 255), 0x00FF00u);
    img.ClearMarked();
    EXPECT_EQ(img.IsMarked(), 0);
}

TEST(DisplayMapping, OtherMappingModesAndEmptyImages)
{
    CBaseDib img;
    MakeRaw16(img, Depth::Bits12, {10 << 4, 50 << 4, 400 << 4});
    // Mode 0 subtracts low and cuts to 0..255 without stretching: 50 - 20 = 30, and 400 - 20 = 380
    // becomes 255.
    img.SetMappingMode(0);
    EXPECT_EQ(Display(img, 20, 300, 1.0f, false), (std::vector<int>{0, 30, 255}));
    // Mode 1 takes no notice of the window and drops the four lowest bits of the 12-bit level: 50
    // / 16 = 3 and 400 / 16 = 25.
    img.SetMappingMode(1);
    EXPECT_EQ(Display(img, 20, 300, 1.0f, false), (std::vector<int>{0, 3, 25}));
    img.SetMappingMode(7);
    EXPECT_EQ(Display(img, 20, 300, 1.0f, false), (std::vector<int>{0, 127, 255}));   // the ramp as created
    CBaseDib empty, disp;
    EXPECT_EQ(empty.MapToDisplay(&disp, 0, 255, false, 1.0f, false, false), nullptr);
    EXPECT_EQ(img.MapToDisplay(nullptr, 0, 255, false, 1.0f, false, false), nullptr);
    // A display of the wrong size is left alone.
    MakeImage(disp, Depth::Bits8, 2, 1, {7, 7});
    // The window mapping has to be active again here. Mode 7 leaves a display as it was created,
    // so the size check would pass without being reached.
    img.SetMappingMode(2);
    img.MapToDisplay(&disp, 0, 4095, false, 1.0f, false, false);
    EXPECT_EQ(Values(disp), (std::vector<int>{7, 7}));
    // A window of no width does not divide by zero.
    EXPECT_EQ(Display(img, 50, 50, 1.0f, false), (std::vector<int>{0, 0, 255}));
}

TEST(DisplayPalettes, UnscaledImagesKeepTheirTableAndPalettesFollowTheRules)
{
    CBaseDib disp;
    MakeImage(disp, Depth::Bits8, 2, 2);
    // An unscaled image refuses the red saturation entry, so 255 stays white. The same call
    // succeeds once the flag is cleared.
    disp.SetUnscaled(true);
    disp.CreateDisplayPalette(true, false);
    EXPECT_EQ(EntryBGR(disp, 255), 0xFFFFFFu);
    disp.SetUnscaled(false);
    CPalette* pal = disp.CreateDisplayPalette(true, false);
    ASSERT_NE(pal, nullptr);
    // The colours go into the image's own table; the palette object that comes back is valid but
    // holds no entries.
    EXPECT_FALSE(pal->HasEntries());
    EXPECT_EQ(EntryBGR(disp, 255), 0xFF0000u);
    // Puts the grey ramp back, so the threshold palettes below start from grey entries.
    disp.ResetDisplayPalette(false, false);
    EXPECT_EQ(EntryBGR(disp, 255), 0xFFFFFFu);

    // Threshold palette: entry 0 skin colour 131.
    pal = disp.CreateThresholdPalette();
    EXPECT_EQ(EntryBGR(disp, 0), 0x00FF00u);
    EXPECT_EQ(pal->m_entries.size(), 256u);

    // Threshold bands on a 4096-level image: levels divided by 16.
    disp.CreateThresholdBandPalette(160, 800, 1600, 3200, 4096, false);
    EXPECT_EQ(EntryBGR(disp, 10), 0x0A0A0Au);
    EXPECT_EQ(EntryBGR(disp, 11), 0x00FF00u);
    EXPECT_EQ(EntryBGR(disp, 45), 0x00FF00u);
    EXPECT_EQ(EntryBGR(disp, 46), 0x2E2E2Eu);
    EXPECT_EQ(EntryBGR(disp, 100), 0xFF0000u);
    EXPECT_EQ(EntryBGR(disp, 201), 0xFF0000u);
    EXPECT_EQ(EntryBGR(disp, 202), 0xCACACAu);

    // Seven ascending limits. Entry 13 lies beyond the last of them and still shows the green of
    // the threshold band 11..45 from the call before, so the order of these two calls matters for
    // the checks.
    const uint8_t bands[7] = {0, 2, 4, 6, 8, 10, 12};
    disp.CreateBandPalette(0, bands);
    EXPECT_EQ(EntryBGR(disp, 0), 0x00FFFFu);
    EXPECT_EQ(EntryBGR(disp, 2), 0xFF00FFu);
    EXPECT_EQ(EntryBGR(disp, 12), 0xFF0000u);
    EXPECT_EQ(EntryBGR(disp, 13), 0x00FF00u);   // unchanged

    disp.ResetDisplayPalette(false, false);
    disp.SetMarkerColors(true);
    EXPECT_EQ(EntryBGR(disp, 3), 0xFF0000u);
    EXPECT_TRUE(disp.HasColorMarks(8));
    // Removing the marker colours does not bring the ramp back: entry 3 becomes grey level 2, not
    // 3. On this table HasColorMarks is false while HasColorEntries is still true, so the two
    // cannot replace each other.
    disp.SetMarkerColors(false);
    EXPECT_EQ(EntryBGR(disp, 3), 0x020202u);
    EXPECT_FALSE(disp.HasColorMarks(8));
    uint8_t* p = disp.Lock();
    EXPECT_TRUE(HasColorEntries(8, p));
    disp.Unlock();

    CBaseDib empty;
    EXPECT_EQ(empty.CreateDisplayPalette(true, false), nullptr);
    EXPECT_EQ(empty.CreateThresholdPalette(), nullptr);
}

TEST(DisplayPalettes, ProtocolPalettes)
{
    // Stands in for the program's display settings. Entry e of its palette has blue 255 - e, green
    // e / 2 and red e, so an entry read back tells which index it came from.
    struct Services : CDisplayServices
    {
        uint8_t pal[1024];
        int kind = 2;
        bool sat = true;
        Services()
        {
            for (int i = 0; i < 256; ++i) {
                pal[4 * i] = uint8_t(255 - i);
                pal[4 * i + 1] = uint8_t(i / 2);
                pal[4 * i + 2] = uint8_t(i);
                pal[4 * i + 3] = 0;
            }
        }
        bool ShowSaturation() const override { return sat; }
        int32_t PaletteKind() const override { return kind; }
        const uint8_t* Palette() const override { return pal; }
    } services;
    // The services are installed for the whole program by pointer to this local object. They must
    // be taken out again before the test ends, or later calls would reach a destroyed object.
    InstallDisplayServices(&services);
    CBaseDib disp;
    MakeImage(disp, Depth::Bits8, 2, 2);
    disp.ApplyProtocolPalette();
    EXPECT_EQ(EntryBGR(disp, 10), uint32_t(245 | (5 << 8) | (10 << 16)));
    // The palette itself has (255, 127, 0) at entry 255; pure red shows that the saturation mark
    // replaced it.
    EXPECT_EQ(EntryBGR(disp, 255), 0xFF0000u);
    // Kind 2 with saturation: entry 255 orange; entry 0 marked blue.
    disp.CreateProtocolMarkPalette(true, true, 0, false);
    EXPECT_EQ(EntryBGR(disp, 255), 0xFFC800u);
    EXPECT_EQ(EntryBGR(disp, 0), 0x0000FFu);
    // Kind 0 without saturation, inverse: entry 255 = (0, 0, 0); entry 0 unmarked: z = 255 (white).
    services.kind = 0;
    disp.CreateProtocolMarkPalette(false, false, 0, true);
    EXPECT_EQ(EntryBGR(disp, 255), 0x000000u);
    EXPECT_EQ(EntryBGR(disp, 0), 0xFFFFFFu);
    // Kind 4 without saturation: entry 255 = P[0] (255 - e with e = 255).
    services.kind = 4;
    disp.CreateProtocolMarkPalette(true, false, 0, false);
    // P[0] has blue 255 and nothing else, hence 0x0000FF.
    EXPECT_EQ(EntryBGR(disp, 255), 0x0000FFu);
    EXPECT_EQ(EntryBGR(disp, 0), 0x00FF00u);   // green mark
    InstallDisplayServices(nullptr);
}

TEST(DisplayLevels, ReserveMarkLevels)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 6, 1, {0, 1, 8, 9, 247, 255});
    // Levels 1 to 8 are lifted to 9 and 247 is lowered to 246, which frees the entries next to
    // both ends for marks; 0 and 255 stay. The result is false here and true once the image
    // carries marker colours.
    EXPECT_FALSE(img.ReserveMarkLevels(8));
    EXPECT_EQ(Values(img), (std::vector<int>{0, 9, 9, 9, 246, 255}));
    img.SetMarkerColors(true);
    EXPECT_TRUE(img.ReserveMarkLevels(8));
}

TEST(DisplayPolarity, ModesAndAutomaticDetection)
{
    CBaseDib img;
    // 40 % at 50, 60 % at 200 (10 x 10, the last row and column not counted:
    // they hold level 50 so the counted part keeps the proportion).
    std::vector<int> v(100, 50);
    int bright = 0;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x)
            if (bright < 49 && (y * 9 + x) % 5 < 3)
                v[size_t(y * 10 + x)] = 200, ++bright;
    MakeImage(img, Depth::Bits8, 10, 10, v);
    EXPECT_EQ(img.DetectPolarity(nullptr), 1);
    EXPECT_TRUE(img.IsInverted());
    // The histogram needed for the decision is not left behind on the image.
    EXPECT_EQ(img.GetHistogram(), nullptr);
    int level = 0;
    EXPECT_EQ(img.DetectPolarity(&level), 1);
    EXPECT_EQ(level, 200);

    // Modes 1 and 2 overrule the detection: the same pixels give 0 under mode 1 and 1 under mode
    // 2, and the inversion flag follows.
    img.SetPolarity(1, 0.1f);
    EXPECT_EQ(img.DetectPolarity(&level), 0);
    EXPECT_FALSE(img.IsInverted());
    img.SetPolarity(2, 0.1f);
    EXPECT_EQ(img.DetectPolarity(nullptr), 1);
    EXPECT_TRUE(img.IsInverted());
    uint8_t mode;
    float lv;
    img.GetPolarity(mode, lv);
    EXPECT_EQ(mode, 2);

    // A narrow occupied range is never inverted, though B > A.
    CBaseDib narrow;
    std::vector<int> n(100, 100);
    for (int i = 0; i < 60; ++i)
        n[size_t(i)] = 150;
    MakeImage(narrow, Depth::Bits8, 10, 10, n);
    // The return value and the flag part ways here: the result is 1 but the image is not inverted.
    // A caller that wants the state of the display has to ask IsInverted.
    EXPECT_EQ(narrow.DetectPolarity(nullptr), 1);
    EXPECT_FALSE(narrow.IsInverted());
    // Asking for the level changes the outcome: with a pointer the same narrow image does become
    // inverted, and the level returned is the more frequent one, 150.
    level = 0;
    narrow.DetectPolarity(&level);
    EXPECT_TRUE(narrow.IsInverted());
    EXPECT_EQ(level, 150);
}

TEST(DisplayHistogram, RectanglesSparseAndLevels)
{
    CBaseDib img;
    std::vector<int> v(16);
    for (int i = 0; i < 16; ++i)
        v[size_t(i)] = i * 10;
    MakeImage(img, Depth::Bits8, 4, 4, v);
    // A rectangle of four zeros stands for the whole image, so all 16 pixels are counted.
    img.ComputeHistogram(0, 0, 0, 0, false);
    ASSERT_EQ(img.GetHistogramLength(), 256);
    int total = 0;
    for (int i = 0; i < 256; ++i)
        total += int(img.GetHistogram()[i]);
    EXPECT_EQ(total, 16);
    // The sparse form counts each second pixel of each second row, 4 of the 16; level 10 at (1, 0)
    // is skipped.
    img.ComputeHistogram(0, 0, 0, 0, true);
    const uint32_t* h = img.GetHistogram();
    EXPECT_EQ(h[0] + h[20] + h[80] + h[100], 4u);   // (0,0), (2,0), (0,2), (2,2)
    EXPECT_EQ(h[10], 0u);
    // Right and bottom are exclusive: the rectangle holds only (1, 1) and (2, 1), levels 50 and
    // 60. Both occur once, and the peak is the lower one.
    img.ComputeHistogram(1, 1, 3, 2, false);
    EXPECT_EQ(img.GetHistogram()[50] + img.GetHistogram()[60], 2u);
    EXPECT_EQ(img.GetHistogramPeak(), 50);

    EXPECT_EQ(img.GetMinLevel(), 50);   // uses the existing histogram
    // Without a histogram GetMinLevel looks at the whole image, finds 0 and leaves no histogram
    // behind. With the one from the rectangle it answered 50, so a stale histogram changes the
    // result.
    img.DeleteHistogram();
    EXPECT_EQ(img.GetMinLevel(), 0);
    EXPECT_EQ(img.GetHistogram(), nullptr);
    double lo, hi;
    img.GetLevelRange(lo, hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 150.0);
    int low = -5, high = 0;
    EXPECT_EQ(img.SuggestWindow(low, high), 75);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);

    // Depth lengths and a 12-bit window suggestion.
    CBaseDib img12;
    std::vector<int> w(100, 1000);
    w[0] = 3000;
    w[1] = 900;
    MakeImage(img12, Depth::Bits12, 10, 10, w);
    img12.ComputeHistogram(0, 0, 0, 0, false);
    EXPECT_EQ(img12.GetHistogramLength(), 4096);
    // Both ends are passed by reference and overwritten. high becomes the largest level, 3000,
    // while the single pixel at 900 does not pull low down: it lands one below the 98 pixels at
    // 1000.
    low = 0;
    img12.SuggestWindow(low, high);
    EXPECT_EQ(high, 3000);
    EXPECT_EQ(low, 999);
    CBaseDib img24;
    MakeImage(img24, Depth::Bits24, 1, 1, {0xFFFFFF});
    img24.ComputeHistogram(0, 0, 0, 0, false);
    EXPECT_EQ(img24.GetHistogramLength(), 65536);
    EXPECT_EQ(img24.GetHistogram()[65535], 1u);

    // GetHighLevel: the display-range percent counts sampled pixels from the top.
    // With the default 50 the 25 sampled pixels never reach the count.
    EXPECT_EQ(img12.GetHighLevel(), 0);
    // 2 percent of the 100 pixels is a count of 2. Sampling from the top, the pixel at 3000 is the
    // first and one at 1000 the second, so 1000 is the answer. Half the pixels would be 50, more
    // than the 25 sampled.
    struct Percent : CDisplayServices
    {
        int32_t DisplayRangePercent() const override { return 2; }
    } percent;
    InstallDisplayServices(&percent);
    EXPECT_EQ(img12.GetHighLevel(), 1000);
    InstallDisplayServices(nullptr);
}

TEST(DisplayBlocks, DuplicateDimensionsAndHighBytes)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 3, 2, {1, 2, 3, 4, 5, 6});
    CGlobalMemory copy = img.DuplicateBlock();
    ASSERT_FALSE(copy.IsNull());
    uint16_t w, h;
    GetDIBDimensions(copy, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    CBaseDib other;
    other.SetFromHandle(copy);
    EXPECT_EQ(Values(other), Values(img));
    CBaseDib empty;
    EXPECT_TRUE(empty.DuplicateBlock().IsNull());

    CBaseDib frameImg;
    MakeImage(frameImg, Depth::Bits8, 4, 2);
    // A frame is a 24-byte header and rows of 2112 bytes with two bytes per sample, low byte
    // first. The + 1 below fills the high bytes, and these are what must arrive in the 8-bit
    // image.
    std::vector<uint8_t> frame(24 + 2 * 2112, 0);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame[24 + size_t(y) * 2112 + 2 * size_t(x) + 1] = uint8_t(10 * y + x);
    frameImg.CopyHighBytesFromFrame(frame.data(), frame.size(), 0, 0, true);
    EXPECT_EQ(Values(frameImg), (std::vector<int>{0, 1, 2, 3, 10, 11, 12, 13}));
    // A frame too short for its rows fills what it holds.
    frameImg.CopyHighBytesFromFrame(frame.data(), 30, 0, 0, false);

    EXPECT_EQ(DIBFullScale(nullptr), 255u);
    uint8_t table[1024];
    SetInvertedGreyTable(table);
    EXPECT_EQ(table[0], 255);
    EXPECT_EQ(table[4 * 255 + 2], 0);
}

TEST(DisplayPicture, ColourTableLoopIntoAReusedImage)
{
    CBaseDib src, disp;
    MakeRaw16(src, Depth::Bits12, {0, 4095 << 4, 2048 << 4});
    disp.CreateDisplayFrom(&src, false, true, false);
    src.MapToDisplay(&disp, 0, 4095, false, 1.0f, true, false);
    QImage picture;
    ASSERT_TRUE(RenderDisplayImage(disp, picture));
    EXPECT_EQ(picture.format(), QImage::Format_RGB32);
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 0, 0));   // saturated: red
    // With marking on, the window ends at 4094 and has 254 steps: 2048 x 254 / 4094 = 127.06, cut
    // to 127.
    EXPECT_EQ(picture.pixel(2, 0), qRgb(127, 127, 127));
    const uchar* bits = picture.constBits();
    ASSERT_TRUE(RenderDisplayImage(disp, picture));
    // The same buffer address after a second call means that a picture of fitting size and format
    // is filled in place. The taller image below forces a new size.
    EXPECT_EQ(picture.constBits(), bits);   // reused

    // Rows come top first.
    CBaseDib tall;
    MakeImage(tall, Depth::Bits8, 1, 2, {10, 20});
    ASSERT_TRUE(RenderDisplayImage(tall, picture));
    EXPECT_EQ(picture.size(), QSize(1, 2));
    EXPECT_EQ(picture.pixel(0, 0), qRgb(10, 10, 10));
    EXPECT_EQ(picture.pixel(0, 1), qRgb(20, 20, 20));
    CBaseDib empty;
    EXPECT_FALSE(RenderDisplayImage(empty, picture));
    // src still holds 16-bit samples. Only an image already mapped to display values can be
    // rendered, and a refusal is reported as false.
    EXPECT_FALSE(RenderDisplayImage(src, picture));
}

// Bright spots over a background that rises across and down the image: half
// of the histogram's range is not where the background lies, the corners are.
TEST(DisplayPolarity, TheCornersTellTheBackgroundOfASlopedImage)
{
    constexpr int w = 140, h = 100;
    // The plain ramp runs from 2000 up to 13904, and the spot of radius below 6 in the middle
    // reaches about 11000, so the background's far corner is brighter than the spot. The negative
    // form has a much flatter ramp, and subtracting from 65535 turns its strong spot dark.
    const auto ramp = [&](bool negative) {
        std::vector<int> v(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                int p = negative ? 2000 + 6 * x + 4 * y : 2000 + 60 * x + 36 * y;
                if ((x - 70) * (x - 70) + (y - 50) * (y - 50) < 36)
                    p += negative ? 20000 : 3000;
                v[size_t(y) * w + x] = negative ? 65535 - p : p;
            }
        return v;
    };
    CBaseDib img;
    MakeImage(img, Depth::Bits16, w, h, ramp(false));
    EXPECT_EQ(img.DetectPolarity(nullptr), 1) << "the halves of the range take it for a light background";
    EXPECT_EQ(img.DetectPolarityFromCorners(), 0);
    EXPECT_EQ(img.GetHistogram(), nullptr);

    // Dark spots on a light, gently sloping background.
    CBaseDib negative;
    MakeImage(negative, Depth::Bits16, w, h, ramp(true));
    // Unlike DetectPolarity, the corner test only reports its finding and does not set the
    // inversion flag. A mode set with SetPolarity still takes precedence over the pixels.
    EXPECT_EQ(negative.DetectPolarityFromCorners(), 1);
    EXPECT_FALSE(negative.IsInverted()) << "the display is left as it is";
    negative.SetPolarity(1, 0.1f);
    EXPECT_EQ(negative.DetectPolarityFromCorners(), 0) << "the kind the user chose";
}
