#pragma once
// Integer forms of the display window, the grey colour table and the contrast
// factor, used only where an exhaustive check over every level has shown that
// they give exactly what the table or the floating-point rule gives; and the
// rows of the rolling ball.
// Not for use outside acquisition/image.

#include <cstddef>
#include <cstdint>

namespace oz::dib::kernels {

// A monotone level window as integer arithmetic on a level l = sample >> shift:
//   t = (clamp(l - base, 0, span) x mul + add) >> bits, clamped to [lo, hi];
//   level 0 gives atZero and level full gives atFull. A wide window keeps
//   mul and add as 32-bit patterns split at bit 16 (mulHigh, addHigh the
//   upper parts), for up to 38 bits of slope.
struct LinearWindow
{
    int32_t base = 0, span = 0, mul = 0, add = 0, lo = 0, hi = 0, atZero = 0, atFull = 0, full = 0;
    int32_t mulHigh = 0, addHigh = 0;
    int shift = 0, bits = 22;
    bool wide = false;
    bool clamp = true, zero = true, fullStep = true;   // the steps the window needs
    int32_t flip = 0;   // 255 gives 255 - t: the complement of a rising window
    // The same window in sixteen-bit lanes on the level itself, without the
    // clamp of l - base: with u = l + laneOffset (below 2^16 for every level),
    //   V = (u laneHigh + ((u laneLow) >> 16) + laneAdd) mod 2^16 as int16,
    //   t = V >> laneShift,
    // held to [lo, hi] where laneLo / laneHi say so (and to [0, 255] always),
    // then the levels 0 and full as above. Used by the vector paths where
    // lanes is set (every level checked); the plain loops ignore it.
    bool lanes = false, laneLo = false, laneHi = false, laneZero = false, laneFull = false;
    int32_t laneOffset = 0, laneHigh = 0, laneLow = 0, laneAdd = 0, laneShift = 0;
};


// Finds the window that reproduces table[0 .. levels - 1] (levels = 65536 >> shift)
// for every level, and checks it on every level; false when there is none
// (a gamma curve, marked ranges), so the caller keeps the table.
bool FitLinearWindow(const uint8_t* table, int levels, int shift, LinearWindow& window);
void ApplyLinearWindow(const uint16_t* samples, uint8_t* out, int n, const LinearWindow& window);

// out[i] := 0xFF000000 | v x 0x010101 for v = in[i]: the grey ramp as 32-bit
// pixels. stream: written past the caches where the processor allows it, for
// a picture too large to stay in them; the caller ends a run of streamed rows
// with StreamFence() before the picture is written again or handed on (one
// fence per picture: a fence per row holds the stores back).
void ExpandGrey(const uint8_t* in, uint32_t* out, int n, bool stream = false);
// Orders the streamed stores before every later store and hand-over.
void StreamFence();

// The contrast rule w := min(trunc(factor x (w >> shift)), limit) << shift for
// a factor >= 0, as l x whole + ((l x high + ((l x low) >> 16)) >> 16) with the
// fraction rounded up to 32 bits.
struct FixedFactor
{
    uint32_t whole = 0, high = 0, low = 0;
    int shift = 0, limit = 0;
};

// True when the fixed-point factor gives the double rule's result on every
// level (checked level by level).
bool FitContrastFactor(double factor, int shift, int limit, FixedFactor& fixed);
void ContrastFixed16(uint16_t* a, int n, const FixedFactor& fixed);

// The dark frame's weighted level trunc(float(S) x weight) of each level S =
// sample >> shift of the dark frame, for 0 <= weight < 1, as the fraction
// part of a FixedFactor (whole 0); true when it gives the float rule's value
// on every level S > 2 (checked level by level).
bool FitDarkWeight(float weight, int shift, FixedFactor& fixed);
// The dark-frame subtraction with that fitted weight: with Q = a >> shiftA
// and the weighted level D of b (0 for S <= 2), P = Q - D gives 9 below 19,
// else min(P, F); Q >= F stays F; stored << shiftA.
void DarkFrameFixed16(uint16_t* a, const uint16_t* b, int n, int shiftA, const FixedFactor& fixed, int F);

// One row of the rolling ball, for n positions: z[x] := min(z[x], from[x + j] - heights[j])
// and top[x] := max(top[x], from[x - j] + heights[j]) over j = 0 .. w - 1 (from
// points at the first position's own column). Minima and maxima of the same
// float differences and sums in any order are the same value.
void ErodeBallRow(float* z, const float* from, const float* heights, int w, int n);
void DilateBallRow(float* top, const float* from, const float* heights, int w, int n);

// The bicubic sums of a row of n target pixels: out[p] = the sum over r, then k,
// of samples[(4 r + k) n + p] x wx[k n + p] x wy[r], from 0 in that order.
void CubicRowSums(const double* samples, const double* wx, const double* wy, double* out, int n);
// The same sums read from four rows of 16-bit samples (row r from rows[r]):
// pixel p's samples are the levels (word >> shift) of the columns
// first[p] .. first[p] + 3, each inside its row.
void CubicRowSums16(const uint8_t* const* rows, const int* first, int shift, const double* wx, const double* wy,
                    double* out, int n);
// The same sums where every weight is a whole number times scale (a power of
// two) and every pixel p has the same column weights, its first column at
// first + step p (step >= 1): with wx and wy those whole numbers, each pixel's
// sum is a whole number times scale, exact, so out[p] is the double sum
// itself. The caller makes sure that the largest level times the sums of
// |wx| and of |wy| stays below 2^31. columns: room for (n - 1) step + 4.
void CubicRowSumsWhole16(const uint8_t* const* rows, int first, int step, int shift, const int32_t* wx,
                         const int32_t* wy, double scale, double* out, int n, int32_t* columns);
// The bilinear value in extended precision, top = a + fx (b - a),
// v = top + fy ((d + fx (c - d)) - top), truncated toward zero into 64 bits
// (NaN 0, saturating) as it is, or as double(v) + 0.5 where plusHalf[p] is set.
// The fractions are doubles (a double's fraction is one), taken exactly.
void BilinearLongRow(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const double* fx,
                     double fy, const uint8_t* plusHalf, int64_t* out, int n);
// The same for rows of 16-bit samples read in place: a = top[left[p]],
// b = top[right[p]], c = bottom[right[p]], d = bottom[left[p]] (levels: word
// >> shift), where right[p] is left[p] or left[p] + 1, both columns of rows
// width samples wide (at least 2); plusHalf[p] = targetX[p] && targetY.
// shortSteps: the caller knows that no step rounds in doubles (every
// fraction times 2^k is whole, the k of fy and of each fx adding up to at
// most 28), so the doubles give the exact value without a check.
void BilinearLongRow16(const uint8_t* top, const uint8_t* bottom, const int32_t* left, const int32_t* right, int width,
                       int shift, const double* fx, double fy, const uint8_t* targetX, bool targetY, int64_t* out,
                       int n, bool shortSteps = false);

// BilinearLongRow16 where every pixel has the same column fraction wx / 2^px,
// its columns first + step p and the next one (step >= 1), the row fraction
// wy / 2^py, the same plusHalf, and px + py <= 14: no step rounds, so the
// value is a whole number over 2^(px + py), never below 0, truncated as it is
// or after adding a half.
void BilinearWholeRow16(const uint8_t* top, const uint8_t* bottom, int first, int step, int shift, int32_t wx,
                        int px, int32_t wy, int py, bool plusHalf, int64_t* out, int n);

// out[i] := (clamp(s[i], low, low + span) - low) x 255 / span, complemented
// when flip is 255 (0: as it is), for span >= 1 and low + span <= 65535;
// with seenLow and seenHigh given (both or neither), also lowers seenLow to
// the least and raises seenHigh to the largest of the samples. In lanes for
// a span of 256 or more, exact by its steps. stream: as ExpandGrey's.
void SpreadRangeRow(const uint16_t* s, uint8_t* d, int n, uint16_t low, uint16_t span, uint8_t flip,
                    uint16_t* seenLow = nullptr, uint16_t* seenHigh = nullptr, bool stream = false);

// The largest of n words (0 for none).
uint16_t MaxOfWords(const uint16_t* words, size_t n);
// Copies n little-endian words from (any alignment) into to and gives the
// largest of them (0 for none), each word read once for both. stream: as
// ExpandGrey's (StreamFence() after the last row).
uint16_t CopyMaxOfWords(const uint8_t* from, uint16_t* to, size_t n, bool stream = false);
// Lowers low to the least and raises high to the largest of n words.
void WidenWordRange(const uint16_t* words, size_t n, uint16_t& low, uint16_t& high);

// out[i] := (in[i] >> shift) - 32768 as int16 (the median's working values).
void BiasWords(const uint16_t* in, int16_t* out, int n, int shift);

} // namespace oz::dib::kernels
