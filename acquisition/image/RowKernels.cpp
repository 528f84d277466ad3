// Row kernels for 16-bit samples, built for AVX-512, AVX2 and the baseline
// instruction set (RowKernelsBody.h, once per path) and chosen per call by
// oz::cpu::Active(), which tests and OZ_CPU_PATH can force.
#include "acquisition/image/RowKernels.h"

#include "platform/cpu/CpuPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#if OZ_CPU_PATHS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oz::dib::kernels {

// The bodies hold 32-byte vector types, which the baseline keeps in pairs of
// 16-byte registers; they never cross a call (always inlined), so the note on
// how such values would be passed does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace baseline {
#include "acquisition/image/RowKernelsBody.h"
} // namespace baseline

#if OZ_CPU_PATHS
// The paths below may use AVX2 intrinsics.
#define OZ_KERNEL_AVX2 1
OZ_BEGIN_AVX2
namespace avx2 {
#include "acquisition/image/RowKernelsBody.h"
} // namespace avx2
OZ_END_PATH

OZ_BEGIN_AVX512
namespace avx512 {
#include "acquisition/image/RowKernelsBody.h"
} // namespace avx512
OZ_END_PATH
#undef OZ_KERNEL_AVX2

#endif

#pragma GCC diagnostic pop

void AddMinusOffset16(uint16_t* a, const uint16_t* b, int n, int shift, int k, int fs)
{
    OZ_CPU_DISPATCH(AddMinusOffset16, a, b, n, shift, k, fs);
}

void AddScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs)
{
    OZ_CPU_DISPATCH(AddScaled16, a, b, n, shift, factor, offset, fs);
}

void SubtractScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs)
{
    OZ_CPU_DISPATCH(SubtractScaled16, a, b, n, shift, factor, offset, fs);
}

void ScaledInt16(uint16_t* a, const uint16_t* b, int n, int shift, int32_t factor, int offset, int fs, bool add)
{
    OZ_CPU_DISPATCH(ScaledInt16, a, b, n, shift, factor, offset, fs, add);
}

void DarkFrame16(uint16_t* a, const uint16_t* b, int n, int shiftA, int shiftB, float weight, int fullScale)
{
    OZ_CPU_DISPATCH(DarkFrame16, a, b, n, shiftA, shiftB, weight, fullScale);
}

void Invert16(uint16_t* a, int n, int shift) { OZ_CPU_DISPATCH(Invert16, a, n, shift); }

void Contrast16(uint16_t* a, int n, int shift, double factor, int limit)
{
    OZ_CPU_DISPATCH(Contrast16, a, n, shift, factor, limit);
}

void Median3Row(const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out, int n)
{
    OZ_CPU_DISPATCH(Median3Row, up, mid, down, out, n);
}

int16_t Median3Square(const int16_t* neighbours, int16_t c)
{
    // The ties take the largest and the smallest value in turn, starting
    // with the largest where more neighbours lie above the centre than
    // below; then the middle of nine from three sorted columns of three.
    int side = 0;
    for (int i = 0; i < 8; ++i)
        side += int(neighbours[i] > c) - int(neighbours[i] < c);
    int16_t fill = side > 0 ? INT16_MAX : INT16_MIN;
    int16_t v[9];
    for (int i = 0; i < 8; ++i) {
        const bool tie = neighbours[i] == c;
        v[i] = tie ? fill : neighbours[i];
        fill = tie ? int16_t(~fill) : fill;   // INT16_MAX <-> INT16_MIN
    }
    v[8] = c;
    auto order = [&v](int i, int j) {
        const int16_t lo = std::min(v[i], v[j]);
        v[j] = std::max(v[i], v[j]);
        v[i] = lo;
    };
    for (int k = 0; k < 9; k += 3) {
        order(k, k + 1);
        order(k + 1, k + 2);
        order(k, k + 1);
    }
    const auto middle = [](int16_t a, int16_t b, int16_t d) {
        return std::max(std::min(a, b), std::min(std::max(a, b), d));
    };
    const int16_t lo = std::max({v[0], v[3], v[6]}), hi = std::min({v[2], v[5], v[8]});
    return middle(lo, middle(v[1], v[4], v[7]), hi);
}

void Median3CutRow(const int16_t* near, const int16_t* mid, int16_t* out, int n)
{
    OZ_CPU_DISPATCH(Median3CutRow, near, mid, out, n);
}

void Median3RowBelow(const int16_t* up, const int16_t* mid, const int16_t* down, uint16_t* dst, int n, int shift,
                     int32_t level, const uint8_t* ahead)
{
    OZ_CPU_DISPATCH(Median3RowBelow, up, mid, down, dst, n, shift, level, ahead);
}

void StoreMedianChoice(const int16_t* mid, const int16_t* med, uint16_t* dst, int n, int shift, const MedianRule& rule)
{
    OZ_CPU_DISPATCH(StoreMedianChoice, mid, med, dst, n, shift, rule);
}

void RotateRow16(uint8_t* out, int n, const double* cosX, const double* sinX, double sinY, double cosY,
                 const RotateSource& src, int level)
{
    OZ_CPU_DISPATCH(RotateRow16, out, n, cosX, sinX, sinY, cosY, src, level);
}

void AccumulatePairs(float* acc, const int32_t* lo, const int32_t* hi, float k, int n)
{
    OZ_CPU_DISPATCH(AccumulatePairs, acc, lo, hi, k, n);
}

void StartAccumulate(float* acc, const int32_t* in, float k0, int n)
{
    OZ_CPU_DISPATCH(StartAccumulate, acc, in, k0, n);
}

#undef OZ_DISPATCH

} // namespace oz::dib::kernels
