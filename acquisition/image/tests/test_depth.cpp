// Depth stretches, grey conversion, constant subtraction and the variance measure.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"

#include <gtest/gtest.h>

TEST(DepthStretch, To16Bits)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits12, 3, 1, {0, 4095, 2048});
    img.StretchTo16Bit(0);
    EXPECT_TRUE(img.Is16Bit());
    EXPECT_FALSE(img.Is12Bit());
    EXPECT_EQ(WordAt(img, 0, 0), 0);
    EXPECT_EQ(WordAt(img, 1, 0), 65534);   // trunc(4095 x 16.003662)
    EXPECT_EQ(WordAt(img, 2, 0), 32775);   // trunc(2048 x 16.003662)

    // A black level moves the zero: gain 65535 / 3995, offset (100 - 1640) / 4 = -385.
    MakeImage(img, Depth::Bits12, 3, 1, {100, 4095, 50});
    img.StretchTo16Bit(100);
    EXPECT_EQ(WordAt(img, 0, 0), 1255);
    EXPECT_EQ(WordAt(img, 1, 0), 65535);
    EXPECT_EQ(WordAt(img, 2, 0), 435);

    // Black at or above the top: gain 16.003908, offset 1, whatever the depth.
    MakeImage(img, Depth::Bits10, 2, 1, {0, 1000});
    img.StretchTo16Bit(5000);
    EXPECT_EQ(WordAt(img, 0, 0), 1);
    EXPECT_EQ(WordAt(img, 1, 0), 16004);

    // 14 bits: full scale becomes exactly 65535.
    MakeImage(img, Depth::Bits14, 2, 1, {16383, 1});
    img.StretchTo16Bit(0);
    EXPECT_EQ(WordAt(img, 0, 0), 65535);
    EXPECT_EQ(WordAt(img, 1, 0), 4);

    // Already 16 bits, or no depth flag: nothing.
    MakeImage(img, Depth::Bits16, 1, 1, {1234});
    img.StretchTo16Bit(0);
    EXPECT_EQ(WordAt(img, 0, 0), 1234);
    CBaseDib flagless;
    MakeImage(flagless, Depth::Flagless16, 1, 1);
    SetWord(flagless, 0, 0, 77);
    flagless.StretchTo16Bit(0);
    EXPECT_EQ(WordAt(flagless, 0, 0), 77);
    EXPECT_FALSE(flagless.Is16Bit());
}

TEST(DepthStretch, To14Bits)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits12, 3, 1, {0, 4095, 1000});
    img.StretchTo14Bit(0);
    EXPECT_TRUE(img.Is14Bit());
    EXPECT_FALSE(img.Is12Bit());
    EXPECT_EQ(img.GetPixel(0, 0), 0);
    EXPECT_EQ(img.GetPixel(1, 0), 16383);
    EXPECT_EQ(img.GetPixel(2, 0), 4000);   // trunc(1000 x 16384 / 4095 = 4000.98)
    MakeImage(img, Depth::Bits10, 2, 1, {1023, 10});
    img.StretchTo14Bit(2000);   // black above the top: x 16 + 1
    EXPECT_EQ(img.GetPixel(0, 0), 16369);
    EXPECT_EQ(img.GetPixel(1, 0), 161);
    for (Depth d : {Depth::Bits14, Depth::Bits16}) {
        MakeImage(img, d, 1, 1, {500});
        img.StretchTo14Bit(0);
        EXPECT_EQ(img.GetPixel(0, 0), 500);
    }
}

TEST(DepthStretch, ColourToGrey)
{
    CBaseDib colour, grey;
    MakeImage(colour, Depth::Bits24, 4, 1, {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF});
    grey.ConvertColourToGrey(colour);
    EXPECT_EQ(grey.GetBitCount(), 8);
    EXPECT_EQ(Values(grey), (std::vector<int>{254, 54, 182, 18}));
    EXPECT_EQ(colour.GetBitCount(), 8);
    EXPECT_EQ(Values(colour), Values(grey));
    CBaseDib eight, other;
    MakeImage(eight, Depth::Bits8, 1, 1, {9});
    other.ConvertColourToGrey(eight);
    EXPECT_TRUE(other.IsEmpty());
    EXPECT_EQ(Values(eight), std::vector<int>{9});
}

TEST(DepthStretch, SubtractConstant)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits12, 3, 1, {5, 100, 4095});
    img.SubtractConstant(10);
    EXPECT_EQ(Values(img), (std::vector<int>{0, 90, 4085}));
    img.SubtractConstant(-10000);
    EXPECT_EQ(Values(img), (std::vector<int>{4095, 4095, 4095}));
    MakeImage(img, Depth::Bits8, 2, 1, {5, 200});
    img.SubtractConstant(10);
    EXPECT_EQ(Values(img), (std::vector<int>{0, 190}));
}

TEST(DepthStretch, Variance)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 4, 2, {7, 7, 7, 7, 7, 7, 7, 7});
    EXPECT_EQ(img.MeasureVariance(0, 0, 4, 2, false), 0.0);
    MakeImage(img, Depth::Bits8, 4, 2, {0, 0, 200, 200, 0, 0, 200, 200});
    EXPECT_DOUBLE_EQ(img.MeasureVariance(0, 0, 4, 2, false), 1.0);
    EXPECT_EQ(img.GetHistogram(), nullptr);
    // Empty rectangle: the image less its last row and column (0, 0, 200 of row 0).
    EXPECT_NEAR(img.MeasureVariance(0, 0, 0, 0, false), 8888.888888 * 0.0001, 1e-9);
    // Dim outside: pixels outside the rectangle are halved, the measured ones kept.
    img.MeasureVariance(1, 0, 3, 1, true);
    EXPECT_EQ(Values(img), (std::vector<int>{0, 0, 200, 100, 0, 0, 100, 100}));
    // No pixel: 0.
    EXPECT_EQ(img.MeasureVariance(9, 9, 10, 10, false), 0.0);
}
