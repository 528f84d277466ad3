// Integer forms of table look-ups and of the contrast factor, and the rows of
// the rolling ball. Each integer form is taken only after it has been run on
// every level and compared with the table or the rule it replaces, so the
// pictures are the same bit for bit. The loops (LevelKernelsBody.h) are built
// once per instruction-set path and chosen per call by oz::cpu::Active().
#include "acquisition/image/LevelKernels.h"

#include "platform/cpu/CpuPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#if OZ_CPU_PATHS
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace oz::dib::kernels {

namespace baseline {
#include "acquisition/image/LevelKernelsBody.h"
} // namespace baseline

#if OZ_CPU_PATHS
// The paths below may use AVX2 and FMA intrinsics.
#define OZ_KERNEL_AVX2_FMA 1
OZ_BEGIN_AVX2
namespace avx2 {
#include "acquisition/image/LevelKernelsBody.h"
} // namespace avx2
OZ_END_PATH

OZ_BEGIN_AVX512
namespace avx512 {
#include "acquisition/image/LevelKernelsBody.h"
} // namespace avx512
OZ_END_PATH
#undef OZ_KERNEL_AVX2_FMA

#endif

void ApplyLinearWindow(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    OZ_CPU_DISPATCH(ApplyLinearWindow, s, d, n, w);
}

void ExpandGrey(const uint8_t* in, uint32_t* out, int n, bool stream)
{
    OZ_CPU_DISPATCH(ExpandGrey, in, out, n, stream);
}

void StreamFence() { OZ_CPU_DISPATCH(StreamFence); }

void ContrastFixed16(uint16_t* a, int n, const FixedFactor& fixed) { OZ_CPU_DISPATCH(ContrastFixed16, a, n, fixed); }

void DarkFrameFixed16(uint16_t* a, const uint16_t* b, int n, int shiftA, const FixedFactor& fixed, int F)
{
    OZ_CPU_DISPATCH(DarkFrameFixed16, a, b, n, shiftA, fixed, F);
}

void ErodeBallRow(float* z, const float* from, const float* heights, int w, int n)
{
    OZ_CPU_DISPATCH(ErodeBallRow, z, from, heights, w, n);
}

void DilateBallRow(float* top, const float* from, const float* heights, int w, int n)
{
    OZ_CPU_DISPATCH(DilateBallRow, top, from, heights, w, n);
}

void CubicRowSums(const double* samples, const double* wx, const double* wy, double* out, int n)
{
    OZ_CPU_DISPATCH(CubicRowSums, samples, wx, wy, out, n);
}

void CubicRowSums16(const uint8_t* const* rows, const int* first, int shift, const double* wx, const double* wy,
                    double* out, int n)
{
    OZ_CPU_DISPATCH(CubicRowSums16, rows, first, shift, wx, wy, out, n);
}

void CubicRowSumsWhole16(const uint8_t* const* rows, int first, int step, int shift, const int32_t* wx,
                         const int32_t* wy, double scale, double* out, int n, int32_t* columns)
{
    OZ_CPU_DISPATCH(CubicRowSumsWhole16, rows, first, step, shift, wx, wy, scale, out, n, columns);
}

void BilinearWholeRow16(const uint8_t* top, const uint8_t* bottom, int first, int step, int shift, int32_t wx,
                        int px, int32_t wy, int py, bool plusHalf, int64_t* out, int n)
{
    OZ_CPU_DISPATCH(BilinearWholeRow16, top, bottom, first, step, shift, wx, px, wy, py, plusHalf, out, n);
}

void BilinearLongRow(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const double* fx,
                     double fy, const uint8_t* plusHalf, int64_t* out, int n)
{
    OZ_CPU_DISPATCH(BilinearLongRow, a, b, c, d, fx, fy, plusHalf, out, n);
}

void BilinearLongRow16(const uint8_t* top, const uint8_t* bottom, const int32_t* left, const int32_t* right, int width,
                       int shift, const double* fx, double fy, const uint8_t* targetX, bool targetY, int64_t* out,
                       int n, bool shortSteps)
{
    OZ_CPU_DISPATCH(BilinearLongRow16, top, bottom, left, right, width, shift, fx, fy, targetX, targetY, out, n,
                    shortSteps);
}

void SpreadRangeRow(const uint16_t* s, uint8_t* d, int n, uint16_t low, uint16_t span, uint8_t flip,
                    uint16_t* seenLow, uint16_t* seenHigh, bool stream)
{
    OZ_CPU_DISPATCH(SpreadRangeRow, s, d, n, low, span, flip, seenLow, seenHigh, stream);
}

uint16_t MaxOfWords(const uint16_t* words, size_t n) { OZ_CPU_DISPATCH(MaxOfWords, words, n); }

uint16_t CopyMaxOfWords(const uint8_t* from, uint16_t* to, size_t n, bool stream)
{
    OZ_CPU_DISPATCH(CopyMaxOfWords, from, to, n, stream);
}

void WidenWordRange(const uint16_t* words, size_t n, uint16_t& low, uint16_t& high)
{
    OZ_CPU_DISPATCH(WidenWordRange, words, n, low, high);
}

void BiasWords(const uint16_t* in, int16_t* out, int n, int shift) { OZ_CPU_DISPATCH(BiasWords, in, out, n, shift); }

#undef OZ_DISPATCH

namespace {

int64_t FloorDiv(int64_t a, int64_t b)   // b > 0
{
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }   // b > 0

// Every sample of every level: level l as l << shift (the low bits are not
// read by either form).
std::vector<uint16_t> LevelRamp(int levels, int shift)
{
    std::vector<uint16_t> ramp(static_cast<size_t>(levels));
    for (int l = 0; l < levels; ++l)
        ramp[size_t(l)] = uint16_t(uint32_t(l) << shift);
    return ramp;
}

} // namespace

namespace {

// mul and add (with 2^bits as one output step) such that every output k in
// lo + 1 .. hi starts at d = first[k] - base: (d_k mul + add) >> bits >= k and
// ((d_k - 1) mul + add) >> bits < k. The least mul that any pair of steps
// allows, then the least add, raised to lo at d = 0 where the steps allow it.
bool SolveSteps(const int32_t* first, int lo, int hi, int32_t base, int bits, int64_t& mulOut, int64_t& addOut,
                int64_t* mulHiOut = nullptr)
{
    int64_t mulLo = 0, mulHi = int64_t(1) << 40;
    for (int k = lo + 1; k <= hi; ++k)
        for (int j = lo + 1; j <= hi; ++j) {
            const int64_t dk = first[k] - base, dj = first[j] - base;
            const int64_t c = dj - 1 - dk;
            const int64_t r = (int64_t(j - k) << bits) - 1;
            if (c > 0)
                mulHi = std::min(mulHi, FloorDiv(r, c));
            else if (c < 0)
                mulLo = std::max(mulLo, CeilDiv(-r, -c));
            else if (r < 0)
                return false;
        }
    if (mulLo > mulHi)
        return false;
    if (mulHiOut)
        *mulHiOut = mulHi;
    const int64_t mul = mulLo;
    int64_t addLo = std::numeric_limits<int64_t>::min(), addHi = std::numeric_limits<int64_t>::max();
    for (int k = lo + 1; k <= hi; ++k) {
        const int64_t dk = first[k] - base;
        addLo = std::max(addLo, (int64_t(k) << bits) - dk * mul);
        addHi = std::min(addHi, (int64_t(k) << bits) - (dk - 1) * mul - 1);
    }
    if (addLo > addHi)
        return false;
    mulOut = mul;
    addOut = std::min(std::max(addLo, int64_t(lo) << bits), addHi);
    return true;
}

bool Fits32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// The byte the lane form gives for level l: what the vector loop computes,
// one sample at a time.
inline uint8_t LaneWindowLevel(int32_t l, const LinearWindow& w)
{
    const uint32_t u = uint32_t(l + w.laneOffset) & 0xFFFFu;
    const uint32_t high = uint32_t(w.laneHigh) & 0xFFFFu, low = uint32_t(w.laneLow) & 0xFFFFu;
    const uint32_t sum = (u * high + ((u * low) >> 16) + uint32_t(w.laneAdd)) & 0xFFFFu;
    int32_t t = int32_t(int16_t(uint16_t(sum))) >> w.laneShift;
    if (w.laneLo)
        t = std::max(t, w.lo);
    if (w.laneHi)
        t = std::min(t, w.hi);
    if (w.laneZero && l == 0)
        t = w.atZero;
    if (w.laneFull && l == w.full)
        t = w.atFull;
    return uint8_t(std::clamp(t, 0, 255) ^ w.flip);
}

// The lane form of a rising window (lo < hi, first[] as in FitLinearWindow,
// levels 0 .. full): a line t = ((l + c) M + A) >> (16 + k) on the level
// itself, its value times 2^k inside int16 at every level, with A a
// multiple of 2^16 (the offset c brings the rest of the line's add).
// [mulLo, mulHi] are the slopes the steps allow at 2^bits as one output
// step; at 16 + k >= bits each of them, scaled, is a slope there too. The
// widest k that the line's ends allow, slopes from the middle of the range
// outwards, the least offsets; every level checked against the table.
// False when none is found within the search's bounds.
bool FitLanes(const uint8_t* table, const int32_t* first, int lo, int hi, int full, int bits, int64_t mulLo,
              int64_t mulHi, double atZero, double atFull, LinearWindow& w)
{
    if (lo >= hi || full < 2 || full > 65535 || mulLo > mulHi)
        return false;
    const double reach = std::max({-atZero, atFull + 1.0, 1.0});
    const int widest = std::min(int(std::floor(std::log2(32767.0 / reach))), 15);
    const int64_t cMax = 65535 - int64_t(full);
    for (int k = widest; k >= std::max(widest - 1, bits - 16); --k) {
        const int lineBits = 16 + k, up = lineBits - bits;
        const int64_t first64 = mulLo << up, last64 = (mulHi << up) + ((int64_t(1) << up) - 1);
        const int64_t middle = first64 + (last64 - first64) / 2;
        const auto inRange = [&](int64_t m, int64_t a) {
            const int64_t v0 = FloorDiv(a, 65536), v1 = FloorDiv(int64_t(full) * m + a, 65536);
            return v0 >= INT16_MIN && v1 <= INT16_MAX;
        };
        int64_t budget = int64_t(1) << 16;   // offsets tried in all
        for (int tried = 0; tried < 64 && budget > 0; ++tried) {
            const int64_t m = middle + ((tried & 1) ? -(tried + 1) / 2 : tried / 2);
            if (m < first64 || m > last64 || m >= (int64_t(1) << 31))
                continue;
            int64_t addLo = std::numeric_limits<int64_t>::min(), addHi = std::numeric_limits<int64_t>::max();
            for (int s = lo + 1; s <= hi; ++s) {
                addLo = std::max(addLo, (int64_t(s) << lineBits) - int64_t(first[s]) * m);
                addHi = std::min(addHi, (int64_t(s) << lineBits) - int64_t(first[s] - 1) * m - 1);
            }
            if (addLo > addHi || !inRange(m, addLo) || !inRange(m, addHi))
                continue;
            // The least c whose c M lands in [addLo, addHi] modulo 2^16.
            const int64_t width = addHi - addLo;
            const uint32_t low = uint32_t(m & 0xFFFF);
            uint32_t residue = uint32_t((-addLo) & 0xFFFF);   // (c M - addLo) mod 2^16 at c = 0
            for (int64_t c = 0; c <= cMax && budget > 0; ++c, --budget, residue = (residue + low) & 0xFFFFu) {
                if (residue > width)
                    continue;
                const int64_t total = addLo + residue;   // c M + A with A a multiple of 2^16
                LinearWindow f = w;
                f.laneOffset = int32_t(c);
                f.laneHigh = int32_t((m >> 16) & 0xFFFF);
                f.laneLow = int32_t(low);
                f.laneAdd = int32_t(((total - c * m) / 65536) & 0xFFFF);
                f.laneShift = k;
                const int64_t t0 = FloorDiv(total, int64_t(1) << lineBits);
                const int64_t t1 = FloorDiv(int64_t(full) * m + total, int64_t(1) << lineBits);
                f.laneLo = lo > 0 && t0 < lo;
                f.laneHi = hi < 255 && t1 > hi;
                f.laneZero = f.laneFull = false;
                f.laneZero = LaneWindowLevel(0, f) != table[0];
                f.laneFull = LaneWindowLevel(full, f) != table[full];
                bool same = true;
                for (int l = 0; l <= full && same; ++l)
                    same = LaneWindowLevel(l, f) == table[l];
                if (!same)
                    return false;
                f.lanes = true;
                w = f;
                return true;
            }
        }
    }
    return false;
}

} // namespace


bool FitLinearWindow(const uint8_t* table, int levels, int shift, LinearWindow& w)
{
    if (!table || levels < 4 || shift < 0 || shift > 15 || levels != (65536 >> shift))
        return false;
    LinearWindow f;
    f.shift = shift;
    f.full = levels - 1;
    f.atZero = table[0];
    f.atFull = table[f.full];
    f.lo = table[1];
    f.hi = table[f.full - 1];
    // Levels 1 .. full - 1 must rise step by step; each output k in lo + 1 .. hi
    // starts at the level first[k].
    int32_t first[256] = {};
    for (int v = 2; v < f.full; ++v) {
        if (table[v] < table[v - 1])
            return false;
        for (int k = table[v - 1] + 1; k <= table[v]; ++k)
            first[k] = v;
    }
    bool solved = false;
    int64_t mul64 = 0, add64 = 0;   // the whole mul and add
    bool narrowFound = false;       // the slopes at 22 bits (the same for any base)
    int64_t narrowLo = 0, narrowHi = 0;
    if (f.lo == f.hi) {
        f.bits = 22;
        f.add = f.lo << f.bits;
        add64 = f.add;
        solved = true;
    } else {
        // d = level - base (the first step at d = 1), held to [0, span].
        f.base = first[f.lo + 1] - 1;
        f.span = first[f.hi] - f.base;
        int64_t mul = 0, add = 0;
        narrowFound = SolveSteps(first, f.lo, f.hi, f.base, 22, mul, add, &narrowHi);
        narrowLo = mul;
        if (narrowFound && Fits32(add) &&
            Fits32(int64_t(f.span) * mul + add)) {
            f.bits = 22;
            f.mul = int32_t(mul);
            f.add = int32_t(add);
            mul64 = mul;
            add64 = add;
            solved = true;
        }
        // A wide window needs a finer slope than 22 bits give.
        // The finest slope whose mul stays below 2^32 first.
        const double slope = double(f.hi - f.lo) / double(f.span);
        const int finest = std::clamp(int(std::floor(31.5 - std::log2(slope))), 23, 38);
        for (int bits = finest; !solved && bits > 22; --bits) {
            if (!SolveSteps(first, f.lo, f.hi, f.base, bits, mul, add) || mul >= (int64_t(1) << 32))
                continue;
            const int64_t mulHigh = mul >> 16, addHigh = FloorDiv(add, 65536);
            if (!Fits32(addHigh) || !Fits32(int64_t(f.span) * mulHigh + addHigh + 65536))
                continue;
            f.wide = true;
            f.bits = bits;
            f.mul = int32_t(uint32_t(uint64_t(mul) & 0xFFFFFFFFu));
            f.add = int32_t(uint32_t(uint64_t(add) & 0xFFFFFFFFu));
            f.mulHigh = int32_t(mulHigh);
            f.addHigh = int32_t(addHigh);
            mul64 = mul;
            add64 = add;
            solved = true;
        }
    }
    if (!solved)
        return false;
    // Which steps the window needs: the clamp (d is 0 at level 0 and span at
    // the level full, monotone in between) and the two end levels.
    {
        const int64_t raw0 = FloorDiv(mul64 * 0 + add64, int64_t(1) << f.bits);
        const int64_t raw1 = FloorDiv(int64_t(f.span) * mul64 + add64, int64_t(1) << f.bits);
        f.clamp = raw0 < f.lo || raw1 > f.hi;
        f.zero = std::clamp<int64_t>(raw0, f.lo, f.hi) != f.atZero;
        f.fullStep = std::clamp<int64_t>(raw1, f.lo, f.hi) != f.atFull;
    }
    // The lane form where one is found (the vector paths take it).
    f.lanes = false;
    if (f.lo != f.hi) {
        // The fitted line's values at the levels 0 and full, unclamped.
        const double scale = std::ldexp(1.0, -f.bits);
        const double atZero = (double(-f.base) * double(mul64) + double(add64)) * scale;
        const double atFull = (double(f.full - f.base) * double(mul64) + double(add64)) * scale;
        if (narrowFound)
            FitLanes(table, first, f.lo, f.hi, f.full, 22, narrowLo, narrowHi, atZero, atFull, f);
    }
    // The whole table, level by level, through the loop that will run.
    const std::vector<uint16_t> ramp = LevelRamp(levels, shift);
    std::vector<uint8_t> out(static_cast<size_t>(levels));
    ApplyLinearWindow(ramp.data(), out.data(), levels, f);
    if (!std::equal(out.begin(), out.end(), table))
        return false;
    w = f;
    return true;
}

namespace {

bool CheckDarkWeight(float weight, int shift, FixedFactor& fixed)
{
    if (!(weight >= 0.0f) || !(weight < 1.0f) || shift < 0 || shift > 15)
        return false;
    const int levels = 65536 >> shift;
    // The levels through the kernel itself: Q at full scale minus D, with
    // F = 65535 and Q = 65534 so that every D (below 65535) shows as 65534 - D
    // (or 9).
    std::vector<uint16_t> dark = LevelRamp(levels, shift);
    std::vector<uint16_t> result(static_cast<size_t>(levels));
    // The fraction rounded up to 32 bits and the one below it: the float
    // product's rounding decides which (if either) matches every level.
    const double scaled = double(weight) * 4294967296.0;
    for (const double frac : {std::ceil(scaled), std::floor(scaled)}) {
        if (frac >= 4294967296.0)
            continue;
        FixedFactor f;
        f.shift = shift;
        f.high = uint32_t(frac) >> 16;
        f.low = uint32_t(frac) & 0xFFFFu;
        std::fill(result.begin(), result.end(), uint16_t(65534));
        DarkFrameFixed16(result.data(), dark.data(), levels, 0, f, 65535);
        bool same = true;
        for (int S = 3; S < levels && same; ++S) {
            const int32_t P = 65534 - int32_t(float(S) * weight);
            same = uint32_t(result[size_t(S)]) == uint32_t(P < 19 ? 9 : P);
        }
        for (int S = 0; S < 3 && S < levels && same; ++S)
            same = result[size_t(S)] == 65534;
        if (same) {
            fixed = f;
            return true;
        }
    }
    return false;
}

bool CheckContrastFactor(double factor, int shift, int limit, FixedFactor& fixed)
{
    if (!(factor >= 0.0) || !(factor < 32768.0) || shift < 0 || shift > 15 || limit < 0 || limit > 65535)
        return false;
    FixedFactor f;
    f.shift = shift;
    f.limit = limit;
    double whole = std::floor(factor);
    // The fraction rounded up to 32 bits (exact: a power-of-two scale).
    double frac = std::ceil((factor - whole) * 4294967296.0);
    if (frac >= 4294967296.0) {
        whole += 1.0;
        frac = 0.0;
    }
    f.whole = uint32_t(whole);
    f.high = uint32_t(frac) >> 16;
    f.low = uint32_t(frac) & 0xFFFFu;
    const int levels = 65536 >> shift;
    std::vector<uint16_t> ramp = LevelRamp(levels, shift);
    ContrastFixed16(ramp.data(), levels, f);
    const double hi = limit;
    for (int l = 0; l < levels; ++l) {
        const double v = factor * double(l);
        const uint32_t rule = uint32_t(int32_t(v < hi ? v : hi));
        if (uint32_t(ramp[size_t(l)]) != uint32_t(uint16_t(rule << shift)))
            return false;
    }
    fixed = f;
    return true;
}

// The last answer of a check on this thread, with what it was asked and the
// path whose kernel it ran: the image operations ask again with the same
// factor on every call, and each check runs every level through the kernel.
template <class Key> struct LastFit
{
    bool known = false, fits = false;
    Key key{};
    oz::cpu::Path path = oz::cpu::Path::Baseline;
    FixedFactor fixed;

    template <class Check> bool Answer(const Key& asked, FixedFactor& out, const Check& check)
    {
        const oz::cpu::Path now = oz::cpu::Active();
        if (!known || path != now || std::memcmp(&key, &asked, sizeof key) != 0) {
            FixedFactor f;
            fits = check(f);
            fixed = f;
            key = asked;
            path = now;
            known = true;
        }
        if (fits)
            out = fixed;
        return fits;
    }
};

struct DarkKey
{
    float weight;
    int shift;
};
struct ContrastKey
{
    double factor;
    int shift, limit;
};

} // namespace

bool FitDarkWeight(float weight, int shift, FixedFactor& fixed)
{
    thread_local LastFit<DarkKey> last;
    return last.Answer(DarkKey{weight, shift}, fixed,
                       [&](FixedFactor& f) { return CheckDarkWeight(weight, shift, f); });
}

bool FitContrastFactor(double factor, int shift, int limit, FixedFactor& fixed)
{
    thread_local LastFit<ContrastKey> last;
    return last.Answer(ContrastKey{factor, shift, limit}, fixed,
                       [&](FixedFactor& f) { return CheckContrastFactor(factor, shift, limit, f); });
}

} // namespace oz::dib::kernels
