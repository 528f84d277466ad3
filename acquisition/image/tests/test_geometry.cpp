// Geometric operations on small images with known answers.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/messages/Messages.h"
#include "platform/testing/MessageRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

int32_t ImageSizeField(const CBaseDib& dib)
{
    uint8_t* p = dib.Lock();
    int32_t v;
    std::memcpy(&v, p + 20, 4);
    dib.Unlock();
    return v;
}

std::vector<int> Ramp(int n, int step = 1, int start = 1)
{
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = start + i * step;
    return v;
}

} // namespace

TEST(Geometry, QuarterTurns)
{
    for (Depth d : {Depth::Bits8, Depth::Bits12, Depth::Bits24}) {
        CBaseDib img;
        MakeImage(img, d, 3, 2, {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(img.Rotate90());
        EXPECT_EQ(img.GetWidth(), 2);
        EXPECT_EQ(img.GetHeight(), 3);
        EXPECT_EQ(Values(img), (std::vector<int>{4, 1, 5, 2, 6, 3}));
        if (d == Depth::Bits8) {
            EXPECT_EQ(ImageSizeField(img), 3 * 4);
        }
        MakeImage(img, d, 3, 2, {1, 2, 3, 4, 5, 6});
        ASSERT_TRUE(img.Rotate90Back());
        EXPECT_EQ(Values(img), (std::vector<int>{3, 6, 2, 5, 1, 4}));
    }
    CBaseDib empty;
    EXPECT_FALSE(empty.Rotate90());
}

TEST(Geometry, Flips)
{
    CBaseDib img;
    MakeImage(img, Depth::Bits8, 3, 3, Ramp(9));
    ASSERT_TRUE(img.FlipVertical());
    EXPECT_EQ(Values(img), (std::vector<int>{7, 8, 9, 4, 5, 6, 1, 2, 3}));
    ASSERT_TRUE(img.FlipHorizontal());
    EXPECT_EQ(Values(img), (std::vector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1}));
    MakeImage(img, Depth::Bits16, 3, 1, {100, 20000, 65535});
    img.FlipHorizontal();
    EXPECT_EQ(Values(img), (std::vector<int>{65535, 20000, 100}));
    CBaseDib empty;
    EXPECT_FALSE(empty.FlipVertical());
    EXPECT_FALSE(empty.FlipHorizontal());
}

TEST(Geometry, CropAndErase)
{
    CBaseDib src, dst;
    MakeImage(src, Depth::Bits8, 4, 3, Ramp(12));
    CGlobalMemory& block = const_cast<CGlobalMemory&>(src.GetHandle());
    ASSERT_NE(dst.CropFrom(block, 1, 1, 2, 2, true), nullptr);
    EXPECT_EQ(dst.GetWidth(), 2);
    EXPECT_EQ(dst.GetHeight(), 2);
    EXPECT_EQ(Values(dst), (std::vector<int>{6, 7, 10, 11}));
    // A rectangle reaching below the source: the missing rows stay 0.
    dst.CropFrom(block, 0, 2, 1, 3, true);
    EXPECT_EQ(Values(dst), (std::vector<int>{9, 10, 0, 0}));
    // 1 x 1, cutting: the source pixel becomes full scale.
    dst.CropFrom(block, 3, 0, 3, 0, false);
    EXPECT_EQ(Values(dst), std::vector<int>{4});
    EXPECT_EQ(src.GetPixel(3, 0), 255);
    EXPECT_EQ(src.GetPixel(2, 0), 3);

    CBaseDib src16;
    MakeImage(src16, Depth::Bits16, 2, 2, {1, 2, 3, 4});
    dst.Set16Bit();
    dst.CropFrom(const_cast<CGlobalMemory&>(src16.GetHandle()), 0, 1, 0, 1, false);
    EXPECT_EQ(Values(dst), std::vector<int>{3});
    EXPECT_EQ(WordAt(src16, 0, 1), 65535);

    // Cropping an image from its own block.
    dst.CropFrom(const_cast<CGlobalMemory&>(dst.GetHandle()), 0, 0, 0, 0, true);
    EXPECT_EQ(Values(dst), std::vector<int>{3});
    CGlobalMemory none;
    EXPECT_EQ(dst.CropFrom(none, 0, 0, 0, 0, true), nullptr);
    EXPECT_EQ(Values(dst), std::vector<int>{3});

    MakeImage(src, Depth::Bits8, 3, 3, Ramp(9));
    ASSERT_NE(src.EraseRect(1, 0, 3, 2), nullptr);
    EXPECT_EQ(Values(src), (std::vector<int>{1, 255, 255, 4, 255, 255, 7, 8, 9}));
}

TEST(Geometry, ResampleLine)
{
    CBaseDib img8;
    MakeImage(img8, Depth::Bits8, 1, 1);
    uint8_t line[8] = {0, 100, 200};
    img8.ResampleLine(3, 5, line, 1);
    EXPECT_EQ(std::vector<int>(line, line + 5), (std::vector<int>{0, 50, 100, 150, 200}));
    uint8_t down[5] = {0, 10, 20, 30, 40};
    img8.ResampleLine(5, 3, down, 1);
    EXPECT_EQ(std::vector<int>(down, down + 3), (std::vector<int>{0, 20, 40}));
    uint8_t one[4] = {7, 9, 9, 9};
    img8.ResampleLine(1, 4, one, 1);
    EXPECT_EQ(one[1], 9);

    // 12-bit samples interpolate on levels: 0 and level 3 (0x30) over 4 pixels.
    CBaseDib img12;
    MakeImage(img12, Depth::Bits12, 1, 1);
    uint16_t words[4] = {0, 3 << 4, 0, 0};
    img12.ResampleLine(2, 4, reinterpret_cast<uint8_t*>(words), 2);
    EXPECT_EQ(std::vector<int>(words, words + 4), (std::vector<int>{0, 1 << 4, 2 << 4, 3 << 4}));
    // 24-bit pixels as one packed number.
    CBaseDib img24;
    MakeImage(img24, Depth::Bits24, 1, 1);
    uint8_t rgb[9] = {0, 0, 0, 0, 2, 0};   // 0 and 512
    img24.ResampleLine(2, 3, rgb, 3);
    EXPECT_EQ(rgb[3] | (rgb[4] << 8), 256);
}

TEST(Geometry, ResizeNearest)
{
    CBaseDib src, dst;
    MakeImage(src, Depth::Bits8, 2, 2, {1, 2, 3, 4});
    dst.ResizeNearest(src.GetHandle(), 4, 4, true);
    EXPECT_EQ(Values(dst), (std::vector<int>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    dst.ResizeNearest(src.GetHandle(), 4, 2, false);
    EXPECT_EQ(Values(dst), (std::vector<int>{1, 1, 2, 2, 1, 1, 2, 2}));
    dst.ResizeNearest(src.GetHandle(), 4, 2, true);
    EXPECT_EQ(Values(dst), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4}));
}

TEST(Geometry, ResizeNearestOfRandomImagesPicksTheRuleColumns)
{
    // Half sizes (every second column), the same size, whole multiples and
    // odd ratios, each against the column and row rule; the rows' padding
    // and the whole header and table are those of a zeroed block.
    struct ResizeCase { int sw, sh, nw, nh; };
    const ResizeCase cases[] = {{64, 40, 32, 20}, {37, 11, 18, 5}, {37, 11, 37, 11}, {10, 7, 30, 21},
                                {90, 30, 31, 10}, {45, 45, 16, 13}, {6, 4, 1, 1}};
    std::mt19937 rng(5);
    for (const auto& c : cases) {
        std::vector<int> values(size_t(c.sw) * size_t(c.sh));
        for (auto& v : values)
            v = int(rng() % 256);
        CBaseDib src, dst;
        MakeImage(src, Depth::Bits8, c.sw, c.sh, values);
        dst.ResizeNearest(src.GetHandle(), c.nw, c.nh, true);
        ASSERT_EQ(dst.GetWidth(), c.nw);
        ASSERT_EQ(dst.GetHeight(), c.nh);
        const long double sx = (long double)c.nw / c.sw, sy = (long double)c.nh / c.sh;
        std::vector<int> want;
        for (int i = 0; i < c.nh; ++i)
            for (int j = 0; j < c.nw; ++j) {
                const int x = j == 0 ? 0 : std::min<int>(c.sw - 1, int((long double)j / sx));
                const int y = i == 0 ? 0 : std::min<int>(c.sh - 1, int((long double)i / sy));
                want.push_back(values[size_t(y) * size_t(c.sw) + size_t(x)]);
            }
        EXPECT_EQ(Values(dst), want) << c.sw << "x" << c.sh << " to " << c.nw << "x" << c.nh;
        const uint8_t* p = dst.Lock();
        const size_t stride = (size_t(c.nw) + 3) / 4 * 4;
        int padding = 0;
        for (int y = 0; y < c.nh; ++y)
            for (size_t x = size_t(c.nw); x < stride; ++x)
                padding += p[40 + 1024 + size_t(y) * stride + x];
        EXPECT_EQ(padding, 0);
        dst.Unlock();
    }
}

TEST(Geometry, StretchWithGainFloorAndProgress)
{
    // A 16-bit image without a depth flag holds 12-bit levels: its results
    // stop at 4095 as those of a 12-bit image do.
    for (Depth depth : {Depth::Bits12, Depth::Flagless16}) {
        SCOPED_TRACE(int(depth));
        CBaseDib src, dst;
        MakeImage(src, depth, 4, 4, {2100, 4095, 2000, 10, 2100, 2100, 2100, 2100, 30, 30, 30, 30, 2, 2, 2, 2});
        MakeImage(dst, depth, 4, 4);
        oz::test::MessageRecorder progress;
        dst.StretchFrom(src.GetHandle(), 100, progress.GetSafeHwnd(), 2.0);
        EXPECT_EQ(progress.Positions(WM_USER + 2), (std::vector<int>{0, 25, 50, 75}));
        // Same size: x = j - 0.5 and y = i - 0.5; the samples are bilinear at the
        // edge and bicubic inside. A result at or above 4095 is 4095 only where
        // the source pixel is saturated.
        const std::vector<int> v = Values(dst);
        EXPECT_EQ(v[0], 4094);   // 2100 x 2, source at (0, 0) not saturated
        EXPECT_EQ(v[1], 4094);   // x = 0.5: bilinear 3097 x 2, source at (0, 0) not saturated
        EXPECT_EQ(v[2], 4095);   // x = 1.5: the source at (1, 0) is saturated
        EXPECT_EQ(v[3], 2010);   // (2000 + 10) / 2 x 2
        for (int x : v)
            EXPECT_GE(x, 100);
        EXPECT_EQ(v[15], 100);        // 2 x 2 raised to the floor
        dst.StretchFrom(src.GetHandle(), 0, nullptr, 1.0);
        EXPECT_EQ(Values(dst)[14], 16);   // (30 + 2) / 2 + 0.5, bilinear near the edge
    }
}

TEST(Geometry, RotateByZeroAddsABorderOfTheBackground)
{
    CBaseDib img;
    std::vector<int> v = Ramp(12, 10, 100);   // 4 x 3: levels 100 .. 210
    MakeImage(img, Depth::Bits8, 4, 2, std::vector<int>(v.begin(), v.begin() + 8));
    ASSERT_NE(img.RotateBy(0), nullptr);
    ASSERT_EQ(img.GetWidth(), 6);
    ASSERT_EQ(img.GetHeight(), 4);
    const std::vector<int> r = Values(img);
    // The background: the occupied range's lower end (a normal image): 100.
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(r[size_t(x)], 100);
        EXPECT_EQ(r[size_t(18 + x)], 100);
    }
    EXPECT_EQ(r[6], 100);
    // Inner pixels with x < W - 1 and y < H - 1 are copied exactly.
    EXPECT_EQ(r[7], 100);
    EXPECT_EQ(r[8], 110);
    EXPECT_EQ(r[9], 120);
    // The last column comes from the sampler at W - 1.001: rows 0 and 1 give
    // the sample at column W - 2.
    EXPECT_EQ(r[10], 120);

    CBaseDib even;
    MakeImage(even, Depth::Bits12, 6, 6, Ramp(36, 50, 1000));
    even.RotateBy(0);
    EXPECT_EQ(even.GetWidth(), 8);
    EXPECT_EQ(even.GetHeight(), 8);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(even.GetPixel(x + 1, y + 1), 1000 + 50 * (y * 6 + x)) << x << "," << y;
    int w, h;
    CBaseDib again;
    MakeImage(again, Depth::Bits12, 6, 6, Ramp(36, 50, 1000));
    again.GetRotatedSize(0, w, h);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(h, 7);
    CBaseDib empty;
    empty.GetRotatedSize(30, w, h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 10);
}

TEST(Geometry, RotateByQuarterTurnsAndAnyAngle)
{
    // Quadrants of an 8 x 8 image: top-left 200, top-right 50, bottom-left 100,
    // bottom-right 150. +90 turns clockwise: the top-left quadrant goes to the
    // top right; -90 takes it to the bottom left.
    std::vector<int> q(64);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            q[size_t(y * 8 + x)] = y < 4 ? (x < 4 ? 200 : 50) : (x < 4 ? 100 : 150);
    CBaseDib cw, ccw;
    MakeImage(cw, Depth::Bits8, 8, 8, q);
    MakeImage(ccw, Depth::Bits8, 8, 8, q);
    cw.RotateBy(90);
    ccw.RotateBy(-90);
    ASSERT_EQ(cw.GetWidth(), 10);
    ASSERT_EQ(cw.GetHeight(), 10);
    EXPECT_EQ(cw.GetPixel(7, 3), 200);
    EXPECT_EQ(cw.GetPixel(7, 7), 50);
    EXPECT_EQ(cw.GetPixel(3, 7), 150);
    EXPECT_EQ(cw.GetPixel(3, 3), 100);
    EXPECT_EQ(ccw.GetPixel(3, 7), 200);
    EXPECT_EQ(ccw.GetPixel(3, 3), 50);
    EXPECT_EQ(ccw.GetPixel(7, 3), 150);
    EXPECT_EQ(ccw.GetPixel(7, 7), 100);

    // 45 degrees on a flat image: inside pixels keep the level, the corners
    // take the background.
    CBaseDib flat;
    MakeImage(flat, Depth::Bits16, 20, 20, std::vector<int>(400, 30000));
    flat.SetPolarity(1, 0.1f);
    flat.RotateBy(45);
    EXPECT_EQ(flat.GetWidth(), 2 * 14 + 2);
    EXPECT_EQ(flat.GetPixel(15, 15), 30000);
    EXPECT_EQ(flat.GetPixel(0, 0), 0);
    int w, h;
    CBaseDib sized;
    MakeImage(sized, Depth::Bits16, 20, 20);
    sized.GetRotatedSize(45 + 360, w, h);
    EXPECT_EQ(w, flat.GetWidth() - 1);
    EXPECT_EQ(h, flat.GetHeight() - 1);
}

TEST(Geometry, PastesAndInsertion)
{
    // Unscaled with extended edges, margin 2 on a 10 x 10 source.
    CBaseDib src, pad;
    std::vector<int> v(100);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            v[size_t(y * 10 + x)] = 10 * y + x + 1;
    MakeImage(src, Depth::Bits8, 10, 10, v);
    MakeImage(pad, Depth::Bits8, 14, 14);
    pad.PasteScaled(src.GetHandle(), 2, 2, 12, 12, true, true);
    ASSERT_EQ(pad.GetWidth(), 14);
    for (int y : {0, 1})
        for (int x = 2; x < 11; ++x)
            EXPECT_EQ(pad.GetPixel(x, y), 10 + x - 2 + 1) << x << "," << y;
    for (int y = 0; y < 14; ++y) {
        EXPECT_EQ(pad.GetPixel(0, y), pad.GetPixel(2, y));
        EXPECT_EQ(pad.GetPixel(1, y), pad.GetPixel(2, y));
        EXPECT_EQ(pad.GetPixel(11, y), pad.GetPixel(10, y));
        EXPECT_EQ(pad.GetPixel(12, y), pad.GetPixel(10, y));
    }
    EXPECT_EQ(pad.GetPixel(5, 7), v[5 * 10 + 3]);
    EXPECT_EQ(pad.GetPixel(5, 12), v[8 * 10 + 3]);   // the source's row H - 2

    // Scaled: a 2 x 2 source into the rectangle 1..3 x 0..2 of a 3 x 2 image grows it.
    CBaseDib small, target;
    MakeImage(small, Depth::Bits8, 2, 2, {0, 100, 100, 200});
    MakeImage(target, Depth::Bits8, 3, 2, {1, 2, 3, 4, 5, 6});
    target.PasteScaled(small.GetHandle(), 1, 0, 3, 2, false, false);
    ASSERT_EQ(target.GetWidth(), 4);
    ASSERT_EQ(target.GetHeight(), 3);
    EXPECT_EQ(Values(target), (std::vector<int>{1, 0, 50, 100, 4, 50, 100, 150, 255, 100, 150, 200}));
    CBaseDib target2;
    MakeImage(target2, Depth::Bits8, 3, 2, {1, 2, 3, 4, 5, 6});
    target2.InsertFrom(small.GetHandle(), 1, 0, 3, 2);
    EXPECT_EQ(Values(target2), Values(target));

    // Unscaled copy of a rectangle.
    CBaseDib into;
    MakeImage(into, Depth::Bits8, 3, 3);
    ASSERT_NE(into.PasteInto(src.GetHandle(), 1, 1, 3, 3, 1, 1), nullptr);
    EXPECT_EQ(Values(into), (std::vector<int>{0, 0, 0, 0, 12, 13, 0, 22, 23}));
    into.PasteInto(src.GetHandle(), 8, 8, 12, 12, 2, 2);   // clipped
    EXPECT_EQ(into.GetPixel(2, 2), 89);
    // Equal rectangles paste unscaled; others resample.
    MakeImage(into, Depth::Bits8, 4, 4);
    into.PasteScaledRect(small.GetHandle(), 0, 0, 2, 2, 0, 0, 0, 0, 2, 2);
    EXPECT_EQ(into.GetPixel(1, 1), 200);
    into.PasteScaledRect(small.GetHandle(), 0, 0, 2, 2, 1, 1, 0, 0, 3, 3);
    EXPECT_EQ(Values(into), (std::vector<int>{0, 100, 0, 0, 100, 0, 50, 100, 0, 50, 100, 150, 0, 100, 150, 200}));
}

TEST(Geometry, Overlays)
{
    CBaseDib src, dst;
    MakeImage(src, Depth::Bits8, 3, 1, {0, 1, 200});
    MakeImage(dst, Depth::Bits8, 3, 1, {7, 7, 7});
    dst.BlendFrom(src, 0, 0, 3, 1, 0, 0, 3, 1, false, 0);
    EXPECT_EQ(Values(dst), (std::vector<int>{7, 1, 200}));
    MakeImage(dst, Depth::Bits8, 3, 1, {7, 7, 7});
    dst.BlendFrom(src, 0, 0, 3, 1, 0, 0, 3, 1, true, 0);
    EXPECT_EQ(Values(dst), (std::vector<int>{7, 255, 56}));
    MakeImage(dst, Depth::Bits8, 3, 1, {7, 7, 7});
    dst.BlendFrom(src, 0, 0, 3, 1, 0, 0, 3, 1, false, 100);
    EXPECT_EQ(Values(dst), (std::vector<int>{7, 101, 255}));
    // A 16-bit image without a depth flag holds 12-bit levels: the sum stops
    // at 4095, the inversion counts 4096 levels.
    CBaseDib wide, into;
    MakeImage(wide, Depth::Flagless16, 3, 1, {0, 1, 4000});
    MakeImage(into, Depth::Flagless16, 3, 1, {7, 7, 7});
    into.BlendFrom(wide, 0, 0, 3, 1, 0, 0, 3, 1, false, 200);
    EXPECT_EQ(Values(into), (std::vector<int>{7, 201, 4095}));
    into.BlendFrom(wide, 0, 0, 3, 1, 0, 0, 3, 1, true, 0);
    EXPECT_EQ(Values(into), (std::vector<int>{7, 4095, 96}));

    // A region: the parallelogram's rows, only pixels strictly inside.
    CBaseDib big, out;
    MakeImage(big, Depth::Bits8, 6, 4, std::vector<int>(24, 9));
    MakeImage(out, Depth::Bits8, 6, 4);
    const int quad[8] = {0, 0, 5, 0, 0, 4, 5, 4};
    out.BlendRegion(big, quad, 0, 0, 6, 4, false, 1);
    EXPECT_EQ(Values(out)[0], 0);
    EXPECT_EQ(Values(out)[1], 10);
    EXPECT_EQ(Values(out)[5], 0);

    // Rows keep their order from the top of the picture: source row k goes
    // to target row tt + k (d + 1 rows, d = min(sb - st, tb - tt)).
    MakeImage(src, Depth::Bits8, 2, 3, {1, 2, 3, 4, 5, 6});
    MakeImage(dst, Depth::Bits8, 4, 4);
    dst.BlendFrom(src, 0, 0, 2, 2, 1, 1, 3, 3, false, 0);
    EXPECT_EQ(Values(dst), (std::vector<int>{0, 0, 0, 0, 0, 1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0}));
    std::vector<int> rows(24);
    for (int i = 0; i < 24; ++i)
        rows[size_t(i)] = 10 * (i / 6 + 1);
    MakeImage(big, Depth::Bits8, 6, 4, rows);
    MakeImage(out, Depth::Bits8, 6, 4);
    out.BlendRegion(big, quad, 0, 1, 6, 4, false, 0);
    EXPECT_EQ(Values(out), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 10, 10, 10, 10, 0,
                                             0, 20, 20, 20, 20, 0, 0, 30, 30, 30, 30, 0}));
}

TEST(Geometry, StretchFromTruncatesTheBilinearSampleInExtendedPrecision)
{
    // 2 x 1 onto 5 x 1: column 3 lies at x = 0.7 (just below, as a double),
    // on the bilinear edge path, where 0 + 0.7 x 10 = 6.99999999999999955...
    // truncates to 6; rounded to double first it would give 7.
    CBaseDib src, dst;
    MakeImage(src, Depth::Bits12, 2, 1, {0, 10});
    MakeImage(dst, Depth::Bits12, 5, 1);
    dst.StretchFrom(src.GetHandle(), 0, nullptr, 1.0);
    EXPECT_EQ(Values(dst)[3], 6);
    // 2 x 1 onto 3 x 1: column 1 at x = 0.1666...: 2 + x 6 = 2.99999999999999977...
    MakeImage(src, Depth::Bits12, 2, 1, {2, 8});
    MakeImage(dst, Depth::Bits12, 3, 1);
    dst.StretchFrom(src.GetHandle(), 0, nullptr, 1.0);
    EXPECT_EQ(Values(dst)[1], 2);
}
