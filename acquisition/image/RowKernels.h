#pragma once
// Row kernels of the image buffer's hottest loops on 16-bit samples, built
// for several instruction sets and chosen at run time. Each computes exactly
// the rule of the operation that calls it, one pixel per lane.
// Not for use outside acquisition/image.

#include <cstdint>

namespace oz::dib::kernels {

// a := clamp((b >> s) + (a >> s) - k, 0, fs) << s
void AddMinusOffset16(uint16_t* a, const uint16_t* b, int n, int shift, int k, int fs);
// a := trunc(clamp(sign-combined double value, 0, fs)) << s
void AddScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs);
void SubtractScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs);
// The same for a whole-number factor (|factor| <= 65536), where the double
// sums are exact: computed in integers with identical results.
void ScaledInt16(uint16_t* a, const uint16_t* b, int n, int shift, int32_t factor, int offset, int fs, bool add);
// Weighted dark-frame subtraction with its floor of 9.
void DarkFrame16(uint16_t* a, const uint16_t* b, int n, int shiftA, int shiftB, float weight, int fullScale);
// w := ((65535 >> s) - (w >> s)) << s
void Invert16(uint16_t* a, int n, int shift);
// w := clamp(trunc(x (w >> s)), 0, g) << s
void Contrast16(uint16_t* a, int n, int shift, double factor, int limit);
// The tie-aware 3 x 3 median of the pixels 1 .. n-2 of the middle row; values
// are working values biased into int16 (v - 32768).
void Median3Row(const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out, int n);
// The rule's median of one square from its eight neighbours (any order) and
// its centre c, biased values; a square cut by the picture's edge gives c for
// each missing neighbour (the rule leaves values equal to the centre out).
int16_t Median3Square(const int16_t* neighbours, int16_t c);
// The same for the first or last row of a picture (n >= 3): the squares of
// its pixels 1 .. n-2 cut to two rows, mid and its one neighbour row near.
void Median3CutRow(const int16_t* near, const int16_t* mid, int16_t* out, int n);
// The same medians m with the values v of the middle row, each pixel's
// choice stored into dst[1 .. n-2] as a sample: (m < level ? m : v) << shift.
// ahead, when given, is the next row of 2 n bytes the caller will read: it is
// fetched into the cache while the medians are computed.
void Median3RowBelow(const int16_t* up, const int16_t* mid, const int16_t* down, uint16_t* dst, int n, int shift,
                     int32_t level, const uint8_t* ahead = nullptr);

// Which of a pixel's working value v and the median m of its square a median
// pass keeps: m where m < level (below), or where v lies more than threshold
// above m (bright) or below it (dark), with onlyBelow skipping v >= level.
struct MedianRule
{
    enum Kind : uint8_t { Below, Bright, Dark } kind = Below;
    int32_t level = 0;
    int32_t threshold = 0;
    bool onlyBelow = false;
};
inline int32_t ChooseMedian(const MedianRule& r, int32_t v, int32_t m)
{
    if (r.kind == MedianRule::Below)
        return m < r.level ? m : v;
    if (r.onlyBelow && v >= r.level)
        return v;
    const int32_t diff = r.kind == MedianRule::Dark ? m - v : v - m;   // working values: no overflow
    return diff > r.threshold ? m : v;
}
// dst[i] := ChooseMedian(rule, v, m) << shift for the biased rows mid (v)
// and med (m) of the 3 x 3 pass.
void StoreMedianChoice(const int16_t* mid, const int16_t* med, uint16_t* dst, int n, int shift, const MedianRule& rule);
// A 16-bit image (rows stored bottom-up) read by the bilinear rotation.
struct RotateSource
{
    const uint8_t* bits;
    int64_t stride;
    int width, height;   // at least 2 x 2
    int shift;           // the sample shift of the depth flag
    double cx, cy;       // the centre (width / 2, height / 2)
};
// One target row of the bilinear rotation, n pixels written as samples into
// out (2 n bytes): for column X the source position is
// sx = cosX[X] - sinY + cx, sy = sinX[X] + cosY + cy (summed in that order);
// positions from -0.01 to below the size take the bilinear value + 0.5 of
// the position pulled into the picture (the first two picture rows take
// the sample itself), others the level.
void RotateRow16(uint8_t* out, int n, const double* cosX, const double* sinX, double sinY, double cosY,
                 const RotateSource& src, int level);
// acc[i] += k (lo[i] + hi[i]), and acc[i] = in[i] k0, for the Gaussian blur.
void AccumulatePairs(float* acc, const int32_t* lo, const int32_t* hi, float k, int n);
void StartAccumulate(float* acc, const int32_t* in, float k0, int n);

} // namespace oz::dib::kernels
