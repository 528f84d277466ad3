// Pixel arithmetic and level operations on small hand-computed images.
#include "DibTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>

using V = std::vector<int>;

// In AddMinusOffset the third argument picks what is taken off the sum: 1 uses the full scale of
// the depth and ignores the given offset, 0 uses the offset itself. Results are clamped to the
// range of the depth.
TEST(PixelArithmetic, AddMinusOffset)
{
    CBaseDib a, b;
    MakeImage(a, Depth::Bits12, 2, 1, {3000, 1000});
    MakeImage(b, Depth::Bits12, 2, 1, {2000, 1000});
    // 3000 + 2000 - 4095 = 905 and 1000 + 1000 - 4095 falls below zero, so it becomes 0. The 7 has
    // no effect here.
    a.AddMinusOffset(b, 7, 1);   // k = full scale 4095
    EXPECT_EQ(Values(a), (V{905, 0}));
    // A 12-bit sample sits in the upper bits of its word, shifted left by 4, so value and stored
    // word differ by a factor of 16.
    EXPECT_EQ(WordAt(a, 0, 0), 905 * 16);

    MakeImage(a, Depth::Bits8, 2, 1, {200, 10});
    MakeImage(b, Depth::Bits8, 2, 1, {100, 5});
    // 200 + 100 - 20 = 280 is cut to 255, and 10 + 5 - 20 = -5 is raised to 0.
    a.AddMinusOffset(b, 20, 0);
    EXPECT_EQ(Values(a), (V{255, 0}));

    MakeImage(a, Depth::Bits16, 1, 1, {60000});
    MakeImage(b, Depth::Bits16, 1, 1, {10000});
    // The sum of 70000 passes 16 bits before the offset brings it back to 65000, so the
    // intermediate value must be wider than a sample.
    a.AddMinusOffset(b, 5000, 0);
    EXPECT_EQ(Values(a), (V{65000}));

    // Other height, other flags, other bit count: unchanged.
    MakeImage(a, Depth::Bits12, 2, 1, {3000, 1000});
    MakeImage(b, Depth::Bits12, 2, 2, {1, 1, 1, 1});
    a.AddMinusOffset(b, 0, 0);
    MakeImage(b, Depth::Bits14, 2, 1, {1, 1});
    a.AddMinusOffset(b, 0, 0);
    MakeImage(b, Depth::Bits8, 2, 1, {1, 1});
    a.AddMinusOffset(b, 0, 0);
    CBaseDib empty;
    a.AddMinusOffset(empty, 0, 0);
    EXPECT_EQ(Values(a), (V{3000, 1000}));
}

TEST(PixelArithmetic, ScaledSumsOverTheCommonArea)
{
    CBaseDib a, b;
    // 3 x 3 and 4 x 2: 3 x 2 pixels aligned at the top; the last row stays.
    MakeImage(a, Depth::Bits10, 3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
    MakeImage(b, Depth::Bits10, 4, 2, {1, 2, 3, 4, 5, 6, 7, 8});
    // The fourth column of b (4 and 8) lies outside a and takes no part. First pixel: 2.5 x 1 + 10
    // - 5 = 7.5, kept as 7.
    a.AddScaled(b, 5, 2.5);
    EXPECT_EQ(Values(a), (V{7, 20, 32, 47, 60, 72, 70, 80, 90}));   // trunc(2.5 x o + t - 5)
    // The rule is t - scale x o + offset, so here the offset is added. Top row: 7 - 10 + 1 = -2
    // gives 0, 20 - 20 + 1 = 1, 32 - 30 + 1 = 3.
    a.SubtractScaled(b, 1, 10.0);
    EXPECT_EQ(Values(a), (V{0, 1, 3, 0, 1, 3, 70, 80, 90}));
    MakeImage(a, Depth::Bits10, 1, 1, {1000});
    MakeImage(b, Depth::Bits10, 1, 1, {1000});
    a.AddScaled(b, 0, 1.0);
    EXPECT_EQ(Values(a), (V{1023}));
    MakeImage(b, Depth::Bits12, 1, 1, {1});   // other flags: nothing
    a.SubtractScaled(b, 0, 1000.0);
    EXPECT_EQ(Values(a), (V{1023}));
}

TEST(PixelArithmetic, WholeImageOperationsOnRowsWithAndWithoutPadding)
{
    // Rows without padding are worked as one run of words, rows with it one
    // by one: each pixel against its rule, the common area of two heights
    // at the top of the picture, the rest of the taller image unchanged.
    std::mt19937 gen(5);
    // Rows are padded to 4 bytes: 64 samples take 128 bytes and need none, 33 samples take 66
    // bytes and get 2 more. The two widths therefore reach both ways of walking the image.
    for (const int w : {64, 33}) {
        const int ha = 7, hb = 4;
        V va(size_t(w) * ha), vb(size_t(w) * hb);
        for (int& v : va)
            v = int(gen() % 4096);
        for (int& v : vb)
            v = int(gen() % 4096);
        CBaseDib a, b, same;
        MakeImage(a, Depth::Bits12, w, ha, va);
        MakeImage(b, Depth::Bits12, w, hb, vb);
        a.SubtractScaled(b, 100, 1.0);
        V want = va;
        // Values lists the top row first, so the first vb.size() entries are the common rows. The
        // entries after them keep va, which is why want starts as a copy of it.
        for (size_t i = 0; i < vb.size(); ++i)
            want[i] = std::clamp(va[i] - vb[i] + 100, 0, 4095);
        EXPECT_EQ(Values(a), want) << "difference, width " << w;

        MakeImage(a, Depth::Bits12, w, ha, va);
        MakeImage(same, Depth::Bits12, w, ha, va);
        a.AddMinusOffset(same, 300, 0);
        for (size_t i = 0; i < va.size(); ++i)
            want[i] = std::clamp(2 * va[i] - 300, 0, 4095);
        EXPECT_EQ(Values(a), want) << "sum, width " << w;

        // The inversion runs on the sum just checked, so want is turned around in place instead of
        // being computed from va again.
        EXPECT_TRUE(a.Invert());
        for (int& v : want)
            v = 4095 - v;
        EXPECT_EQ(Values(a), want) << "inversion, width " << w;
    }
    // Large enough for the fixed-point contrast and dark-frame weight, rows
    // without padding.
    const int w = 512, h = 520;
    V v(size_t(w) * h), dv(v.size());
    for (int& x : v)
        x = int(gen() % 4096);
    for (int& x : dv)
        x = int(gen() % 4096);
    CBaseDib a, dark;
    MakeImage(a, Depth::Bits12, w, h, v);
    MakeImage(dark, Depth::Bits12, w, h, dv);
    a.SubtractDarkFrame(dark, 0.05f);
    V want(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // The dark value counts only above 2, and its weighted part is truncated before it is
        // subtracted. With v = 1000 and dv = 2010 the part is 100.5, cut to 100, which leaves 900.
        const int P = dv[i] > 2 ? v[i] - int(float(dv[i]) * 0.05f) : v[i];
        // Full scale is tested first, so a saturated pixel stays 4095 whatever its dark value. A
        // result below 19 becomes 9: v = 20 and dv = 50 give 20 - 2 = 18, hence 9.
        want[i] = v[i] >= 4095 ? 4095 : P < 19 ? 9 : std::min(P, 4095);
    }
    EXPECT_EQ(Values(a), want) << "dark frame";

    MakeImage(a, Depth::Bits12, w, h, v);
    EXPECT_TRUE(a.ContrastWide(1.02));
    // The product is truncated, not rounded, and capped: 4050 x 1.02 = 4131 becomes 4095.
    for (int& x : v)
        x = std::min(int(1.02 * x), 4095);
    EXPECT_EQ(Values(a), v);
}

TEST(PixelArithmetic, AddShiftedAndPaintIntoColour)
{
    CBaseDib colour, red, green;
    MakeImage(colour, Depth::Bits24, 2, 2);
    colour.Fill(0);
    MakeImage(red, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    MakeImage(green, Depth::Bits8, 3, 1, {9, 8, 7});
    // The shift chooses the channel of the packed 0xRRGGBB value: 16 puts the grey value in red, 8
    // in green. The first pixel gets 1 and 9, giving 0x010900.
    colour.AddShifted(red, 16);
    colour.AddShifted(green, 8);   // common area: top row only
    EXPECT_EQ(Values(colour), (V{0x010900, 0x020800, 0x030000, 0x040000}));

    CBaseDib canvas, mask;
    MakeImage(canvas, Depth::Bits24, 2, 2, {5, 5, 5, 5});
    MakeImage(mask, Depth::Bits8, 3, 1, {0, 2, 1});   // one row: aligned with the bottom row
    // The table holds 256 entries of three bytes in the order blue, green, red, so entry 2 starts
    // at byte 6.
    std::vector<uint8_t> table(768, 0);
    table[3 * 2 + 0] = 0x11;   // blue
    table[3 * 2 + 2] = 0x33;   // red
    // Mask value 0 is transparent and leaves the 5 in place. Mask value 2 paints table entry 2,
    // and the mask's third column lies outside the canvas.
    canvas.PaintIntoColour(mask, table.data());
    EXPECT_EQ(Values(canvas), (V{5, 5, 5, 0x330011}));
    // Without a table the mask value itself goes into all three channels, so 2 paints 0x020202.
    // Zero remains transparent.
    canvas.PaintIntoColour(mask, nullptr);
    EXPECT_EQ(Values(canvas), (V{5, 5, 5, 0x020202}));
    canvas.PaintIntoColour(canvas, nullptr);   // itself: nothing
    CBaseDib grey;
    MakeImage(grey, Depth::Bits8, 2, 2, {1, 1, 1, 1});
    grey.PaintIntoColour(mask, nullptr);   // this image must be 24 bit
    EXPECT_EQ(Values(grey), (V{1, 1, 1, 1}));
}

TEST(PixelArithmetic, SubtractDarkFrame)
{
    CBaseDib a, dark;
    MakeImage(a, Depth::Bits12, 6, 1, {100, 15, 25, 4095, 100, 5});
    MakeImage(dark, Depth::Bits12, 6, 1, {50, 1, 2, 4000, 10, 0});
    a.SubtractDarkFrame(dark, 2.0f);
    // With weight 2, 100 - 100 = 0 and the untouched 15 and 5 are below 19, so they become 9. The
    // dark value 2 does not exceed 2, so 25 stays; 4095 is saturated and stays; 100 - 20 = 80.
    EXPECT_EQ(Values(a), (V{9, 9, 25, 4095, 80, 9}));

    MakeImage(a, Depth::Bits16, 3, 1, {65535, 65000, 40});
    MakeImage(dark, Depth::Bits16, 3, 1, {3, 3, 3});
    a.SubtractDarkFrame(dark, 0.5f);
    // The dark part is 3 x 0.5 = 1.5, cut to 1, so 65000 and 40 each lose 1, while 65535 is full
    // scale and is kept.
    EXPECT_EQ(Values(a), (V{65535, 64999, 39}));
    MakeImage(a, Depth::Bits8, 3, 1, {250, 255, 30});
    MakeImage(dark, Depth::Bits8, 3, 1, {200, 0, 3});
    a.SubtractDarkFrame(dark, 1.0f);
    EXPECT_EQ(Values(a), (V{50, 255, 27}));
    MakeImage(dark, Depth::Bits8, 2, 1, {0, 0});   // other size: nothing
    a.SubtractDarkFrame(dark, 1.0f);
    EXPECT_EQ(Values(a), (V{50, 255, 27}));
}

TEST(PixelArithmetic, Invert)
{
    struct Case { Depth d; uint16_t in, out, twice; };
    // Each case gives the raw word before, after one and after two inversions. For 14 bits, 0x0007
    // holds the sample 1; 16383 - 1 = 0x3FFE is stored as 0xFFF8, and the way back yields 0x0004
    // because the two low bits were lost.
    for (const Case& c : {Case{Depth::Bits10, 0xFFC0, 0, 0xFFC0}, Case{Depth::Bits12, 0x1230, 0xEDC0, 0x1230},
                          Case{Depth::Flagless16, 0x1234, 0xEDCB, 0x1234}, Case{Depth::Bits16, 0x0001, 0xFFFE, 1},
                          Case{Depth::Bits14, 0x0007, 0xFFF8, 0x0004}}) {
        CBaseDib dib;
        MakeImage(dib, c.d, 1, 1);
        SetWord(dib, 0, 0, c.in);
        EXPECT_TRUE(dib.Invert());
        EXPECT_EQ(WordAt(dib, 0, 0), c.out);
        EXPECT_TRUE(dib.Invert());
        EXPECT_EQ(WordAt(dib, 0, 0), c.twice);   // bits below the shift drop
    }
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 3, 1, {0, 100, 255});
    EXPECT_TRUE(dib.Invert());
    EXPECT_EQ(Values(dib), (V{255, 155, 0}));
    MakeImage(dib, Depth::Bits24, 1, 1, {0x10FF00});
    EXPECT_TRUE(dib.Invert());
    // Each colour byte is inverted on its own: 0x10 becomes 0xEF, 0xFF becomes 0 and 0 becomes
    // 0xFF.
    EXPECT_EQ(Values(dib), (V{0xEF00FF}));
    CBaseDib empty;
    EXPECT_FALSE(empty.Invert());
}

TEST(PixelArithmetic, FillsBordersAndBuffers)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits14, 2, 2);
    dib.Fill(20000);   // kept to 16 bits after the shift
    // 20000 is above the 14-bit full scale of 16383 and Fill does not clamp it: 20000 x 4 = 80000
    // wraps to 14464 in the stored word.
    EXPECT_EQ(WordAt(dib, 1, 1), uint16_t(20000 * 4));
    dib.FillValue(3);
    EXPECT_EQ(Values(dib), (V{3, 3, 3, 3}));

    MakeImage(dib, Depth::Bits8, 9, 9);
    dib.MarkBorder();
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) {
            // The frame is uneven: four pixels deep at the left and top, three at the right and
            // bottom. In a 9 x 9 image only columns and rows 4 and 5 stay unmarked.
            const bool border = y < 4 || y >= 6 || x < 4 || x >= 6;
            EXPECT_EQ(dib.GetPixel(x, y), border ? 20 : 0) << x << "," << y;
        }
    // An image smaller than the frame is marked completely.
    MakeImage(dib, Depth::Bits8, 2, 1);
    dib.MarkBorder();
    EXPECT_EQ(Values(dib), (V{20, 20}));

    MakeImage(dib, Depth::Bits12, 2, 2);
    const double values[4] = {1.9, -0.5, 4095.99, 12.0};
    dib.SetFromDoubles(values, 4);
    // Fractions are cut off and negative values end at 0, so 1.9 gives 1 and 4095.99 still fits as
    // 4095.
    EXPECT_EQ(Values(dib), (V{1, 0, 4095, 12}));
    dib.SetFromDoubles(values, 3);   // too few values: nothing
    EXPECT_EQ(Values(dib), (V{1, 0, 4095, 12}));
    CGlobalMemory floats = dib.ToFloatBuffer();
    ASSERT_FALSE(floats.IsNull());
    ASSERT_EQ(floats.Size(), 16u);
    CGlobalLock lock(floats);
    const float* f = reinterpret_cast<const float*>(lock.data());
    EXPECT_EQ(f[0], 1.0f);
    // Index 2 is the first pixel of the second row from the top. The float buffer thus runs from
    // the top row down, unlike the image memory, which starts with the bottom row.
    EXPECT_EQ(f[2], 4095.0f);
    CBaseDib empty;
    EXPECT_TRUE(empty.ToFloatBuffer().IsNull());

    MakeImage(dib, Depth::Flagless16, 2, 1);
    SetWord(dib, 0, 0, 0x0F01);
    SetWord(dib, 1, 0, 0x8001);
    dib.ShiftSamples(4);
    EXPECT_EQ(WordAt(dib, 0, 0), 0xF010);
    // Bits pushed out at the top are lost: 0x8001 shifted by 4 is 0x80010, of which the word keeps
    // 0x0010.
    EXPECT_EQ(WordAt(dib, 1, 0), 0x0010);
}

TEST(PixelArithmetic, LevelCurves)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 3, 1, {0, 128, 255});
    // Samples are scaled to the range 0 to 1, raised to the power and scaled back, so both ends
    // stay fixed: 255 x (128 / 255)^2 = 64.25, cut to 64.
    dib.ApplyPower(2.0f);
    EXPECT_EQ(Values(dib), (V{0, 64, 255}));
    MakeImage(dib, Depth::Bits12, 2, 1, {1024, 4095});
    dib.ApplyPower(0.5f);
    EXPECT_EQ(Values(dib), (V{2047, 4095}));   // trunc(4095 x sqrt(1024/4095))

    MakeImage(dib, Depth::Bits8, 4, 2, {10, 10, 10, 10, 100, 100, 100, 100});
    // The factors are percentages that change along the row and repeat in the next one. In the
    // second row 100 x 400 % is clamped to 255.
    dib.ApplyGainRamp();   // n = 2, g = 150: factors 100, 250, 400, 250
    EXPECT_EQ(Values(dib), (V{10, 25, 40, 25, 100, 250, 255, 250}));

    // Vignetting: 5 x 5, cx = cy = 2, R = sqrt(8), half 2, r1 = r2 = 2.
    MakeImage(dib, Depth::Bits16, 5, 5, V(25, 1000));
    // This pixel is as far from the centre as (1, 1) and would be brightened by the same factor if
    // its value were not so low.
    SetWord(dib, 3, 3, 100);
    dib.CorrectVignetting(0.5, 0, 0, 1, 1);
    EXPECT_EQ(dib.GetPixel(2, 2), 1000);              // the centre
    EXPECT_EQ(dib.GetPixel(1, 1), 1333);              // r = sqrt 2: loss 0.25
    EXPECT_EQ(dib.GetPixel(2, 1), 1214);              // r = 1: 1000 / (1 - 0.5 / sqrt 8)
    EXPECT_EQ(dib.GetPixel(3, 3), 100);               // 100 or less stays
    EXPECT_EQ(dib.GetPixel(0, 0), 1000);              // outer rows and columns stay
    EXPECT_EQ(dib.GetPixel(4, 2), 1000);
    MakeImage(dib, Depth::Bits8, 5, 5, V(25, 200));
    // At (1, 1) the loss is 0.9 x sqrt(2) / sqrt(8) = 0.45, so 200 / 0.55 is about 363 and must be
    // clamped.
    dib.CorrectVignetting(0.9, 0, 0, 1, 1);
    EXPECT_EQ(dib.GetPixel(1, 1), 255);               // clamped to the full scale
}

TEST(PixelArithmetic, ContrastAndBrightness)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 4, 1, {0, 1, 200, 255});
    // For 8-bit samples the offset runs from -128 at 0 percent to 127 at 100 percent. The middle
    // setting therefore gives -1 and is not neutral.
    EXPECT_TRUE(dib.OffsetByPercent(50));   // offset -1
    EXPECT_EQ(Values(dib), (V{0, 0, 199, 254}));
    MakeImage(dib, Depth::Bits8, 2, 1, {0, 200});
    EXPECT_TRUE(dib.OffsetByPercent(100));
    EXPECT_EQ(Values(dib), (V{127, 255}));
    MakeImage(dib, Depth::Bits8, 2, 1, {0, 200});
    EXPECT_TRUE(dib.OffsetByPercent(0));
    EXPECT_EQ(Values(dib), (V{0, 72}));
    MakeImage(dib, Depth::Bits8, 3, 1, {10, 100, 200});
    // The factor is percent / 50, so 50 leaves values as they are and 100 doubles them. Here 200 x
    // 1.5 = 300 is clamped to 255.
    EXPECT_TRUE(dib.ScaleByPercent(75));   // x 1.5
    EXPECT_EQ(Values(dib), (V{15, 150, 255}));

    // Marker colours in the table: the marker levels stay, grey stays out of them.
    MakeImage(dib, Depth::Bits8, 6, 1, {5, 240, 0, 250, 255, 100});
    uint8_t* p = dib.Lock();
    // The colour table follows the 40-byte header with four bytes per entry, blue first, so offset
    // 2 within an entry is its red byte.
    p[40 + 4 * 3 + 2] = 0xFF;   // entry 3 red
    dib.Unlock();
    EXPECT_TRUE(dib.Brightness8(10));
    // Levels 5 and 250 are the marker levels. 240 + 10 would land on 250 and is held at 245
    // instead, so a grey pixel cannot turn into a marker.
    EXPECT_EQ(Values(dib), (V{5, 245, 10, 250, 255, 110}));
    EXPECT_TRUE(dib.Contrast8(0.0));
    // Factor 0 would take the grey pixels to 0, but Contrast8 keeps them at 10 or more, while
    // Brightness8 below lets them reach 0.
    EXPECT_EQ(Values(dib), (V{5, 10, 10, 250, 10, 10}));
    EXPECT_TRUE(dib.Brightness8(-300));
    EXPECT_EQ(Values(dib), (V{5, 0, 0, 250, 0, 0}));

    MakeImage(dib, Depth::Bits12, 3, 1, {100, 3000, 4000});
    EXPECT_TRUE(dib.ContrastWide(1.5));
    EXPECT_EQ(Values(dib), (V{150, 4095, 4095}));
    // The operations build on each other: the two pixels clamped to 4095 before now both give
    // 3895, so their former difference cannot be recovered.
    EXPECT_TRUE(dib.BrightnessWide(-200));
    EXPECT_EQ(Values(dib), (V{0, 3895, 3895}));
    // The 8-bit operations refuse a 12-bit image and report it by returning false. Further down, a
    // 24-bit image is refused too.
    EXPECT_FALSE(dib.Contrast8(2.0));
    MakeImage(dib, Depth::Bits16, 4, 1, {0, 1000, 33000, 65535});
    EXPECT_TRUE(dib.ContrastWide(1.02));
    EXPECT_EQ(Values(dib), (V{0, 1020, 33660, 65535}));
    EXPECT_TRUE(dib.ContrastWide(-1.0));
    EXPECT_EQ(Values(dib), (V{0, 0, 0, 0}));
    MakeImage(dib, Depth::Bits16, 2, 1, {0, 7});
    // Infinity times 7 is clamped to full scale. Infinity times 0 gives a NaN, whose conversion to
    // an integer is undefined in C++, so it needs a case of its own.
    EXPECT_TRUE(dib.ContrastWide(std::numeric_limits<double>::infinity()));   // inf x 0 is no number: 0
    EXPECT_EQ(Values(dib), (V{0, 65535}));
    MakeImage(dib, Depth::Bits16, 1, 1, {40000});
    // 40000 + 32765 = 72765 is clamped to 65535.
    EXPECT_TRUE(dib.OffsetByPercent(100));   // K = 65532: + 32765
    EXPECT_EQ(Values(dib), (V{65535}));
    MakeImage(dib, Depth::Flagless16, 1, 1, {1});
    EXPECT_FALSE(dib.OffsetByPercent(60));
    MakeImage(dib, Depth::Bits24, 1, 1, {0x000100});
    // The three colour bytes are scaled as one number, not channel by channel.
    EXPECT_TRUE(dib.ScaleByPercent(100));    // packed value x 2
    EXPECT_EQ(Values(dib), (V{0x000200}));
    EXPECT_FALSE(dib.Brightness8(1));
}

TEST(PixelArithmetic, StatisticsAndDepthDetection)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits12, 3, 2, {5, 300, 7, 4000, 2, 9});
    // The limit 6 applies to the minimum only: 5 and 2 are passed over, which leaves 7, while the
    // maximum is taken over all pixels.
    double mn = -1, mx = -1;
    dib.GetMinMax(mn, mx, 6);
    EXPECT_EQ(mn, 7);
    EXPECT_EQ(mx, 4000);
    dib.GetMinMax(mn, mx, 5000);
    // When no pixel reaches the limit, the minimum keeps its start value 65536, one more than a
    // 16-bit sample can hold.
    EXPECT_EQ(mn, 65536);
    EXPECT_EQ(mx, 4000);
    CBaseDib empty;
    empty.GetMinMax(mn, mx, 0);
    EXPECT_EQ(mx, 4000);   // unwritten

    // Right and bottom are exclusive, so this covers two pixels: (5 + 300) / 2. A rectangle
    // without width or height gives 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(dib.MeanOfRect(0, 0, 2, 1), 152.5);
    EXPECT_DOUBLE_EQ(dib.MeanOfRect(3, 0, 3, 5), 0);
    EXPECT_DOUBLE_EQ(dib.MeanOfRect(0, 1, 3, 1), 0);
    EXPECT_DOUBLE_EQ(dib.MeanOfRect(-5, -5, 10, 10), (5 + 300 + 7 + 4000 + 2 + 9) / 6.0);   // clipped

    uint16_t low = 1, high = 1;
    MakeImage(dib, Depth::Flagless16, 2, 1);
    SetWord(dib, 0, 0, 0x2000);
    SetWord(dib, 1, 0, 0x8000);
    // The last argument names the depth or, with 255, lets the data decide. A newly set depth flag
    // replaces the previous one.
    dib.SetDepthFromData(low, high, 12);
    EXPECT_TRUE(dib.Is12Bit());
    EXPECT_FALSE(dib.Is10Bit() || dib.Is14Bit() || dib.Is16Bit());
    EXPECT_EQ(low, 256);
    EXPECT_EQ(high, 4095);
    SetWord(dib, 0, 0, 0x0100);
    SetWord(dib, 1, 0, 0x3FF0);
    // The largest word decides: 0x3FF0 shifted right by 4 is 1023, which fits 10 bits. Further
    // down 0xFFF0 gives 4095 and needs 12.
    dib.SetDepthFromData(low, high, 255);
    EXPECT_TRUE(dib.Is10Bit());
    EXPECT_FALSE(dib.Is12Bit());
    EXPECT_EQ(low, 0x10);
    EXPECT_EQ(high, 1023);
    SetWord(dib, 1, 0, 0xFFF0);
    dib.SetDepthFromData(low, high, 255);
    EXPECT_TRUE(dib.Is12Bit());
    EXPECT_EQ(high, 4095);
    dib.SetDepthFromData(low, high, 16);
    EXPECT_TRUE(dib.Is16Bit());
    EXPECT_EQ(high, 65535);
    MakeImage(dib, Depth::Bits8, 1, 1);
    // The flag is planted on purpose: an 8-bit image must lose it, although depth 14 is asked for.
    dib.Set14Bit(true);
    dib.SetDepthFromData(low, high, 14);
    EXPECT_TRUE(dib.HasNoDepthFlag());
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);
}

TEST(PixelArithmetic, RandomNumbersAreSeededAndRepeatable)
{
    SeedRandom(42);
    std::vector<int> first;
    for (int i = 0; i < 50; ++i)
        first.push_back(RandomInt());
    SeedRandom(42);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(RandomInt(), first[size_t(i)]);
    std::set<int> seen;
    // The upper bound is exclusive. With 20000 draws over ten values, missing one by chance is
    // practically impossible, so all ten must turn up.
    for (int i = 0; i < 20000; ++i) {
        const int r = RandomBetween(0, 10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 10u);
    SeedRandom(7);
    double sum = 0, sq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double g = GaussRandom();
        sum += g;
        sq += g * g;
    }
    // The standard error of the mean is 1 / sqrt(20000), about 0.007, so 0.05 leaves a wide
    // margin. The second check takes the root mean square as the deviation, which holds because
    // the mean is near 0.
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(std::sqrt(sq / n), 1.0, 0.05);
}

TEST(PixelArithmetic, DarkNoise)
{
    auto run = [](Depth d, const V& v, double amp, uint8_t all) {
        CBaseDib dib;
        MakeImage(dib, d, int(v.size()), 1, v);
        // Seeding inside the helper restarts the random sequence for each run, so equal arguments
        // must give equal images.
        SeedRandom(1234);
        dib.AddDarkNoise(amp, all);
        return Values(dib);
    };
    const V in{0, 3, 50, 69, 70, 500};
    const V out = run(Depth::Bits12, in, 6.25, 0);
    EXPECT_EQ(out, run(Depth::Bits12, in, 6.25, 0));   // repeatable
    EXPECT_EQ(out[4], 70);                              // at or above the threshold: not written
    EXPECT_EQ(out[5], 500);
    for (int i = 0; i < 4; ++i) {
        EXPECT_GE(out[size_t(i)], 0);
        EXPECT_LE(out[size_t(i)], 4095);
    }
    // Amplitude 0: dark pixels are raised to the floor 7.
    EXPECT_EQ(run(Depth::Bits8, {0, 3, 7, 50, 69}, 0.0, 0), (V{7, 7, 7, 50, 69}));
    // For 16 bits the threshold and floor are 16 times as large: 70 x 16 = 1120 and 7 x 16 = 112.
    EXPECT_EQ(run(Depth::Bits16, {0, 1119, 1120, 2000}, 0.0, 0), (V{112, 1119, 1120, 2000}));
    EXPECT_EQ(run(Depth::Bits16, {0, 1120, 2000}, 0.0, 1), (V{112, 1120, 2000}));   // all pixels below 65535
    // A huge amplitude cannot hang the redraw loop.
    const V wild = run(Depth::Bits8, {0, 0, 0}, 1e6, 0);
    for (int v : wild)
        EXPECT_LE(v, 255);
}

TEST(PixelArithmetic, NeighbourMeans)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits8, 4, 3, {8, 8, 8, 8, 8, 100, 0, 8, 8, 8, 8, 8});
    dib.SmoothNeighbours8();   // (1,1): 56/8 = 7; (2,1) sees the new 7: (8*5 + 7 + 100... ) in place
    EXPECT_EQ(dib.GetPixel(1, 1), (8 * 6 + 0 + 8) / 8);   // neighbours 8 x 7 and 0
    // Rows are worked in place from left to right. The left neighbour is already 7, so 63 / 8 = 7;
    // with the old 100 it would be 156 / 8 = 19.
    EXPECT_EQ(dib.GetPixel(2, 1), (8 * 7 + 7) / 8);        // sees the new left neighbour
    EXPECT_EQ(dib.GetPixel(0, 0), 8);
    MakeImage(dib, Depth::Bits12, 3, 3, {9, 9, 9, 9, 0, 9, 9, 9, 10});
    dib.SmoothBox9();
    // The centre pixel counts as well: seven nines, the 0 in the middle and the 10 make 73,
    // divided by 9.
    EXPECT_EQ(dib.GetPixel(1, 1), 73 / 9);
    MakeImage(dib, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    dib.SmoothBox9();   // too small: nothing
    EXPECT_EQ(Values(dib), (V{1, 2, 3, 4}));

    MakeImage(dib, Depth::Bits8, 50, 50, V(2500, 77));
    EXPECT_TRUE(dib.IsNeighbourSmoothed());
    uint8_t* p = dib.Lock();
    // One pixel that differs from the mean of its neighbours is enough to turn the answer to
    // false.
    dib.SetPixelValue(PixelAt(p, 26, 26), 1, 78);   // 53 % of 50
    dib.Unlock();
    EXPECT_FALSE(dib.IsNeighbourSmoothed());
    MakeImage(dib, Depth::Bits8, 10, 10, V(100, 1));
    // A flat 10 x 10 image is not reported as smoothed although the flat 50 x 50 one was, so the
    // size matters too.
    EXPECT_FALSE(dib.IsNeighbourSmoothed());
}

TEST(PixelArithmetic, DefectCleaners)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Bits16, 3, 3, {600, 600, 600, 600, 1000, 600, 600, 600, 600});
    // 1000 is above 1.5 x 600 = 900, so the pixel takes the mean of its neighbours.
    dib.RemoveHotPixels(0);
    EXPECT_EQ(dib.GetPixel(1, 1), 600);
    MakeImage(dib, Depth::Bits16, 3, 3, {2000, 2000, 2000, 2000, 5000, 600, 600, 600, 600});
    // The neighbour mean is 1300 and 5000 lies far above it, so only the count of low neighbours
    // protects this pixel.
    dib.RemoveHotPixels(0);   // only 4 neighbours below 2000
    EXPECT_EQ(dib.GetPixel(1, 1), 5000);
    MakeImage(dib, Depth::Bits12, 3, 3, {200, 200, 200, 200, 300, 200, 200, 200, 200});
    // Mode 1 is stricter than mode 0: 300 against 200 is replaced here but kept in the next case.
    dib.RemoveHotPixels(1);
    EXPECT_EQ(dib.GetPixel(1, 1), 200);
    MakeImage(dib, Depth::Bits12, 3, 3, {200, 200, 200, 200, 300, 200, 200, 200, 200});
    dib.RemoveHotPixels(0);   // 300 is not above 1.5 x 200
    EXPECT_EQ(dib.GetPixel(1, 1), 300);

    // Border and corners: a hot top-row pixel and a hot corner.
    MakeImage(dib, Depth::Bits12, 4, 3, {500, 900, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    dib.RemoveHotPixels(0);
    EXPECT_EQ(dib.GetPixel(1, 0), (500 + 100 + 300) / 5);   // mean5
    // The top-row pixel is already down to 180, so the corner mean is 380 / 3 = 126. With the old
    // 900 it would be 366, so the order of the passes matters.
    EXPECT_EQ(dib.GetPixel(0, 0), (180 + 100 + 100) / 3);   // mean3, read after the border pass

    MakeImage(dib, Depth::Bits8, 3, 3, {100, 100, 100, 100, 50, 100, 100, 100, 100});
    dib.RemoveDarkPixelsInner();
    EXPECT_EQ(dib.GetPixel(1, 1), 100);
    MakeImage(dib, Depth::Bits8, 3, 3, {100, 100, 100, 100, 79, 100, 100, 100, 100});
    dib.RemoveDarkPixelsInner();   // 79 is not below 78
    EXPECT_EQ(dib.GetPixel(1, 1), 79);
    MakeImage(dib, Depth::Bits8, 3, 3, {100, 100, 100, 100, 126, 100, 100, 100, 100});
    dib.RemoveBrightPixelsInner();
    EXPECT_EQ(dib.GetPixel(1, 1), 100);
    MakeImage(dib, Depth::Bits8, 3, 3, {100, 10, 100, 100, 100, 100, 100, 100, 0});
    // Unlike the Inner variant this one also treats the border and corners, where a pixel has only
    // five or three neighbours.
    dib.RemoveDarkPixels();
    EXPECT_EQ(dib.GetPixel(1, 0), 100);   // border, mean5
    EXPECT_EQ(dib.GetPixel(2, 2), 100);   // corner, mean3
}

TEST(PixelArithmetic, LimitRowSteps)
{
    struct Case { V in, out; };
    // A pixel that rises too far above its left neighbour takes that neighbour's already corrected
    // value, so 200 becomes 100 and not 120. A rise of a tenth passes (40 to 44), 44 to 49 does
    // not, and falls are kept.
    for (const Case& c : {Case{{100, 120, 200}, {100, 100, 100}}, Case{{100, 110}, {100, 110}},
                          Case{{0, 5}, {0, 0}}, Case{{0, 0}, {0, 0}}, Case{{50, 40, 44, 49}, {50, 40, 44, 44}}}) {
        CBaseDib dib;
        MakeImage(dib, Depth::Bits12, int(c.in.size()), 1, c.in);
        dib.LimitRowSteps();
        EXPECT_EQ(Values(dib), c.out);
    }
}

TEST(PixelArithmetic, RowAccessAndSampling)
{
    CBaseDib dib;
    MakeImage(dib, Depth::Flagless16, 3, 2);
    SetWord(dib, 0, 0, 0x1234);
    SetWord(dib, 2, 1, 0xFFFF);
    uint8_t* base = dib.Lock();
    uint8_t* bits = FindDIBBits(base);
    int row[4] = {9, 9, 9, 9};
    // The last three arguments are bytes per pixel, bytes per row and height. Three 16-bit samples
    // take 6 bytes, padded to 8.
    dib.GetRowInts(0, 0, 3, row, bits, 2, 8, 2);   // flagless: all 16 bits
    EXPECT_EQ(row[0], 0x1234);
    EXPECT_EQ(dib.GetSampleAt(2, 1, bits, 2, 8, 2), 0xFFFF);
    dib.GetRowInts(2, 0, 4, row, bits, 2, 8, 2);   // beyond the row: zeroes only
    EXPECT_EQ(row[0], 0);
    dib.Set12Bit(true);
    // 0x1FFF shifted left by 4 is 0x1FFF0, and the word keeps 0xFFF0.
    dib.SetSampleAt(1, 0, 0x1FFF, bits, 2, 8, 2);   // kept to 16 bits after the shift
    dib.Unlock();
    EXPECT_EQ(WordAt(dib, 1, 0), 0xFFF0);

    CBaseDib eight;
    MakeImage(eight, Depth::Bits8, 4, 4, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150});
    base = eight.Lock();
    bits = FindDIBBits(base);
    const int in[2] = {300, -1};
    eight.PutRowInts(0, 3, 2, in, bits, 1, 4, 4);   // low byte, no clamping
    EXPECT_EQ(eight.GetSampleAt(0, 3, bits, 1, 4, 4), 300 & 0xFF);
    EXPECT_EQ(eight.GetSampleAt(1, 3, bits, 1, 4, 4), 255);
    // Coordinates outside the image are moved to the nearest edge, here to (0, 3), which
    // PutRowInts has just set to 44.
    EXPECT_DOUBLE_EQ(eight.SampleAtClamped(-3, 9, bits, 4, 4, 1, 4), 44);
    EXPECT_DOUBLE_EQ(eight.SampleAtClamped(2, 1, bits, 4, 4, 1, 4), 60);
    // y0 of 0 or 1: the sample at (x0, y0).
    EXPECT_DOUBLE_EQ(eight.BilinearAt(1.5, 1.5, bits, 4, 4, 4, 1), 50);
    // y0 = 2: s00 = 90, s10 = 100, s01 = 255 (row 3 now 44, 255, 140, 150).
    EXPECT_DOUBLE_EQ(eight.BilinearAt(1.5, 2.25, bits, 4, 4, 4, 1),
                     95 + 0.25 * (255 + 0.5 * (140 - 255) - 95));
    EXPECT_DOUBLE_EQ(eight.BilinearAt(9.0, 9.0, bits, 4, 4, 4, 1), 100);   // clamped to (2, 2)
    eight.Unlock();
    EXPECT_EQ(MedianOf3(3, 1, 2), 2u);
    EXPECT_EQ(MedianOf3(5, 5, 1), 5u);
}

TEST(PixelArithmetic, EmptyImagesAreLeftAlone)
{
    CBaseDib empty, other;
    MakeImage(other, Depth::Bits8, 1, 1, {1});
    // The calls pass if they return without touching memory that an empty image does not have.
    // Methods with a result report false or 0.
    empty.AddMinusOffset(other, 0, 0);
    empty.AddScaled(other, 0, 1);
    empty.SubtractDarkFrame(other, 1);
    empty.Fill(1);
    empty.MarkBorder();
    empty.ApplyPower(2);
    empty.ApplyGainRamp();
    empty.CorrectVignetting(1, 1, 1, 1, 1);
    empty.AddDarkNoise(2, 1);
    empty.SmoothBox9();
    empty.RemoveHotPixels(1);
    empty.LimitRowSteps();
    EXPECT_FALSE(empty.ScaleByPercent(50));
    EXPECT_FALSE(empty.OffsetByPercent(50));
    EXPECT_DOUBLE_EQ(empty.MeanOfRect(0, 0, 1, 1), 0);
    uint16_t lo = 5, hi = 6;
    empty.SetDepthFromData(lo, hi, 255);
    // Output arguments are left as they were, so a caller must set them before the call.
    EXPECT_EQ(lo, 5);
    EXPECT_TRUE(empty.IsEmpty());
    other.AddMinusOffset(empty, 0, 0);
    EXPECT_EQ(Values(other), (V{1}));
}
