// Rotation by an angle of 8- and 16-bit images against the straightforward
// per-pixel rule (the source position in doubles, BilinearAt, the value
// stored by SetPixelValue) on random images of every depth and odd sizes, on
// every instruction-set path.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/tests/DibTestUtil.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// The rotated working values, picture rows from the top.
std::vector<int> Reference(CBaseDib& img, double angle, int shift, int& nw, int& nh)
{
    // Target pixels whose source position falls outside the picture keep this level.
    int level = 0;
    img.DetectPolarity(&level);
    // The angle is negated because the loops below go from target pixel back to source position.
    const double theta = -angle * 0.017453292519943295;
    const double c = std::cos(theta), s = std::sin(theta);
    const int w = img.GetWidth(), h = img.GetHeight(), b = img.GetBitCount() / 8;
    const double cx = w / 2.0, cy = h / 2.0;
    double mx = 0, my = 0;
    for (int sx : {-1, 1})
        for (int sy : {-1, 1}) {
            const double x = sx * cx, y = sy * cy;
            // The largest corner distances, cut to whole pixels, give half the new size, so both
            // sides come out even: 37 x 23 at angle 0 has half sizes 18.5 and 11.5, cut to 18 and
            // 11, which makes 38 x 24.
            mx = std::max(mx, std::abs(std::trunc(c * x - s * y)));
            my = std::max(my, std::abs(std::trunc(s * x + c * y)));
        }
    nw = 2 * int(mx) + 2;
    nh = 2 * int(my) + 2;
    const int dx = std::max(0, (nw - w) / 2), dy = std::max(0, (nh - h) / 2);
    // bits points into the locked memory and is used until the last pixel, so Unlock has to wait
    // for the end of the loops.
    uint8_t* p = img.Lock();
    const uint8_t* bits = FindDIBBits(p);
    const int stride = int(Stride(8 * b, w));
    std::vector<int> out;
    for (int Y = 0; Y < nh; ++Y)
        for (int X = 0; X < nw; ++X) {
            const double x = double(X - dx) - cx, y = double(Y - dy) - cy;
            double sx = c * x - s * y + cx;
            double sy = s * x + c * y + cy;
            int value = level;
            // The small allowance keeps border pixels that rounding put just below 0; they are
            // then moved to 0.
            if (sx >= -0.01 && sx < w && sy >= -0.01 && sy < h) {
                sx = std::max(sx, 0.0);
                sy = std::max(sy, 0.0);
                // Leaves a column to the right for the interpolation: with 37 columns, 36.4
                // becomes 35.999. The row test differs at equality, where sy = h - 1 stays as it
                // is.
                if (sx >= w - 1)
                    sx = w - 1.001;
                if (sy > h - 1)
                    sy = h - 1.001;
                value = int(img.BilinearAt(sx, sy, bits, w, h, stride, b) + 0.5);
            }
            // 8-bit values are clamped, but 16-bit ones go through a shifted word and lose what
            // does not fit: at shift 4, 4096 becomes 65536 and so 0.
            out.push_back(b == 1 ? std::clamp(value, 0, 255) : int(uint16_t(uint32_t(value) << shift)) >> shift);
        }
    img.Unlock();
    return out;
}

} // namespace

TEST(RotateRows, SameAsThePerPixelRule)
{
    struct Case { Depth depth; int shift, full, w, h; };
    const Case cases[] = {{Depth::Bits8, 0, 255, 37, 23},      {Depth::Bits12, 4, 4095, 41, 29},
                          {Depth::Bits14, 2, 16383, 2, 2},     {Depth::Bits16, 0, 65535, 33, 51},
                          {Depth::Flagless16, 4, 4095, 3, 5},  {Depth::Bits10, 6, 1023, 64, 3},
                          {Depth::Bits16, 0, 65535, 130, 97}};
    // No turn, quarter and half turns, a nearly full turn, a tiny angle and ordinary slanted ones.
    const double angles[] = {10.0, -33.3, 90.0, 180.0, 7.5, 359.9, 0.001, 0.0, 271.0};
    std::mt19937 rng(10);
    for (int p = 0; p < oz::cpu::kPathCount; ++p) {
        if (!oz::cpu::CanRun(oz::cpu::Path(p)))
            continue;
        oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
        SCOPED_TRACE(oz::cpu::Name(oz::cpu::Path(p)));
        for (const Case& k : cases) {
            std::vector<int> v(size_t(k.w) * k.h);
            for (int& x : v)
                x = int(rng() % unsigned(k.full + 1));
            for (double angle : angles) {
                CBaseDib img;
                MakeImage(img, k.depth, k.w, k.h, v);
                int nw = 0, nh = 0;
                // Must come before RotateBy, which changes the image that Reference reads.
                const std::vector<int> want = Reference(img, angle, k.shift, nw, nh);
                ASSERT_NE(img.RotateBy(angle), nullptr);
                // Sizes are checked before values, because the value lists are flat and hold no
                // row length.
                ASSERT_EQ(img.GetWidth(), nw);
                ASSERT_EQ(img.GetHeight(), nh);
                EXPECT_EQ(Values(img), want) << k.w << " x " << k.h << " angle " << angle << " shift " << k.shift;
            }
        }
    }
}
