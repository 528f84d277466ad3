// The bodies of the row kernels (RowKernels.h), without includes or
// namespace: RowKernels.cpp includes this file once for each instruction-set
// path, each time inside its own namespace and target options. Every lane
// computes one pixel with the same integer or floating-point steps in the same
// order as the scalar rule, so the results do not depend on the path (no
// fused multiply-add: the library is built with -ffp-contract=off).
// Not for use anywhere else.

// The widest vector of 16-bit lanes each path works in whole (GCC and Clang
// vector types): 16 bytes on the baseline, whose registers hold no more
// (wider vectors there are taken apart lane by lane), else 32.
#if defined(OZ_KERNEL_AVX2)
constexpr int kLaneBytes = 32;
#else
constexpr int kLaneBytes = 16;
#endif
typedef uint16_t WordLanes __attribute__((vector_size(kLaneBytes), aligned(2)));
constexpr int kWordLanes = int(sizeof(WordLanes) / sizeof(uint16_t));

[[gnu::always_inline]] inline WordLanes LoadWordLanes(const uint16_t* p)
{
    WordLanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void StoreWordLanes(uint16_t* p, const WordLanes& v) { std::memcpy(p, &v, sizeof v); }
// min(x, y), min(x + y, 65535) and max(x - y, 0) lane by lane: single
// instructions where the instruction set has them (the baseline's SSE2 has
// no unsigned 16-bit minimum: x - max(x - y, 0)).
#if defined(OZ_KERNEL_AVX2)
[[gnu::always_inline]] inline WordLanes AddCut(const WordLanes& x, const WordLanes& y)
{
    return (WordLanes)_mm256_adds_epu16((__m256i)x, (__m256i)y);
}
[[gnu::always_inline]] inline WordLanes SubCut(const WordLanes& x, const WordLanes& y)
{
    return (WordLanes)_mm256_subs_epu16((__m256i)x, (__m256i)y);
}
[[gnu::always_inline]] inline WordLanes MinWords(const WordLanes& x, const WordLanes& y)
{
    return (WordLanes)_mm256_min_epu16((__m256i)x, (__m256i)y);
}
#elif defined(__SSE2__)
[[gnu::always_inline]] inline WordLanes AddCut(const WordLanes& x, const WordLanes& y)
{
    return (WordLanes)_mm_adds_epu16((__m128i)x, (__m128i)y);
}
[[gnu::always_inline]] inline WordLanes SubCut(const WordLanes& x, const WordLanes& y)
{
    return (WordLanes)_mm_subs_epu16((__m128i)x, (__m128i)y);
}
[[gnu::always_inline]] inline WordLanes MinWords(const WordLanes& x, const WordLanes& y) { return x - SubCut(x, y); }
#else
[[gnu::always_inline]] inline WordLanes AddCut(const WordLanes& x, const WordLanes& y)
{
    const WordLanes v = x + y;
    return v | (WordLanes)(v < x);
}
[[gnu::always_inline]] inline WordLanes SubCut(const WordLanes& x, const WordLanes& y)
{
    return x > y ? x - y : WordLanes{};
}
[[gnu::always_inline]] inline WordLanes MinWords(const WordLanes& x, const WordLanes& y) { return x < y ? x : y; }
#endif


#include "acquisition/image/WordLoopBody.h"

// a[i] := f(a[i], b[i]) over the row in the aligned loop, 64 bytes a lane
// step with every load of the step before its stores: written load, result,
// store one vector after the other, the compiler keeps that order (a store
// to a might change b), and on a whole image in memory the loads of the next
// vector then waited behind the store (3 to 5 % slower than the peer's same
// sum on the baseline, 4 % faster grouped).
template <class F, class One>
[[gnu::always_inline]] inline void PairWordLoop(uint16_t* a, const uint16_t* b, int n, bool lanes, const F& f,
                                                const One& one)
{
    constexpr int kGroup = 32 / kWordLanes;
    AlignedWordLoop<kGroup * kWordLanes, false>(
        a, nullptr, n, lanes,
        [&](int i) __attribute__((always_inline)) {
            WordLanes x[kGroup], y[kGroup];
            for (int g = 0; g < kGroup; ++g)
                x[g] = LoadWordLanes(a + i + g * kWordLanes);
            for (int g = 0; g < kGroup; ++g)
                y[g] = LoadWordLanes(b + i + g * kWordLanes);
            for (int g = 0; g < kGroup; ++g)
                StoreWordLanes(a + i + g * kWordLanes, f(x[g], y[g]));
        },
        one);
}

void AddMinusOffset16(uint16_t* a, const uint16_t* b, int n, int shift, int k, int fs)
{
    // In 16-bit lanes: with a shift the two values sum to at most 65534;
    // without one (and no offset) a sum past 65535 is cut there, above any
    // full scale.
    const bool lanes =
        fs >= 0 && fs <= 65535 && ((shift >= 1 && shift < 16 && k >= 0 && k <= 65535) || (shift == 0 && k == 0));
    const WordLanes top = WordLanes{} + uint16_t(fs), offset = WordLanes{} + uint16_t(k);
    WhetherPlain(shift == 0 && k == 0 && fs == 65535, [&](auto plain) __attribute__((always_inline)) {
        PairWordLoop(
            a, b, n, lanes,
            [&](const WordLanes& va, const WordLanes& vb) __attribute__((always_inline)) {
                if constexpr (decltype(plain)::value)
                    return AddCut(vb, va);
                else
                    return WordLanes(MinWords(SubCut(AddCut(vb >> shift, va >> shift), offset), top) << shift);
            },
            [&](int i) __attribute__((always_inline)) {
                const int32_t v = int32_t(b[i] >> shift) + int32_t(a[i] >> shift) - k;
                a[i] = uint16_t(uint32_t(std::clamp(v, 0, fs)) << shift);
            });
    });
}

void AddScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs)
{
    const double lo = 0, hi = fs, off = offset;
    for (int i = 0; i < n; ++i) {
        double v = double(int32_t(b[i] >> shift)) * factor + double(int32_t(a[i] >> shift)) - off;
        v = v > lo ? v : lo;   // also a NaN gives 0
        v = v < hi ? v : hi;
        a[i] = uint16_t(uint32_t(int32_t(v)) << shift);
    }
}

void SubtractScaled16(uint16_t* a, const uint16_t* b, int n, int shift, double factor, int offset, int fs)
{
    const double lo = 0, hi = fs, off = offset;
    for (int i = 0; i < n; ++i) {
        double v = double(int32_t(a[i] >> shift)) - double(int32_t(b[i] >> shift)) * factor + off;
        v = v > lo ? v : lo;
        v = v < hi ? v : hi;
        a[i] = uint16_t(uint32_t(int32_t(v)) << shift);
    }
}

void ScaledInt16(uint16_t* a, const uint16_t* b, int n, int shift, int32_t factor, int offset, int fs,
                 bool add)
{
    const int64_t f = add ? factor : -int64_t(factor);
    const int64_t off = add ? -int64_t(offset) : int64_t(offset);
    if (f == -1 && off >= 0 && off <= 65535 && fs >= 0 && fs <= 65535 && shift >= 0 && shift < 16) {
        // a - b + off in 16-bit lanes: off + (a - b) cut at 65535 (above
        // any full scale) where a >= b, else off - (b - a) cut at 0.
        const WordLanes top = WordLanes{} + uint16_t(fs), o = WordLanes{} + uint16_t(off);
        const int32_t off32 = int32_t(off);
        // Without an offset the first cut alone is the difference.
        WhetherPlain(shift == 0 && fs == 65535, [&](auto plain) __attribute__((always_inline)) {
            WhetherPlain(off == 0, [&](auto noOffset) __attribute__((always_inline)) {
                constexpr bool kPlain = decltype(plain)::value;
                PairWordLoop(
                    a, b, n, true,
                    [&](WordLanes va, WordLanes vb) __attribute__((always_inline)) {
                        if constexpr (!kPlain) {
                            va >>= shift;
                            vb >>= shift;
                        }
                        WordLanes v;
                        if constexpr (decltype(noOffset)::value)
                            v = SubCut(va, vb);
                        else
                            v = SubCut(AddCut(o, SubCut(va, vb)), SubCut(vb, va));
                        if constexpr (kPlain)
                            return v;
                        else
                            return WordLanes(MinWords(v, top) << shift);
                    },
                    [&](int i) __attribute__((always_inline)) {
                        const int32_t v = int32_t(a[i] >> shift) - int32_t(b[i] >> shift) + off32;
                        a[i] = uint16_t(uint32_t(std::clamp(v, 0, fs)) << shift);
                    });
            });
        });
        return;
    }
    if (factor >= -8192 && factor <= 8192 && off >= -(int64_t(1) << 30) && off <= (int64_t(1) << 30)) {
        // |v| stays below 2^31: the same sums in 32 bits.
        const int32_t f32 = int32_t(f), off32 = int32_t(off);
        for (int i = 0; i < n; ++i) {
            const int32_t v = int32_t(b[i] >> shift) * f32 + int32_t(a[i] >> shift) + off32;
            a[i] = uint16_t(uint32_t(std::clamp(v, 0, fs)) << shift);
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const int64_t v = int64_t(b[i] >> shift) * f + int64_t(a[i] >> shift) + off;
        a[i] = uint16_t(uint32_t(std::clamp<int64_t>(v, 0, fs)) << shift);
    }
}

void DarkFrame16(uint16_t* a, const uint16_t* b, int n, int shiftA, int shiftB, float weight, int F)
{
    // P = Q - trunc(S w) when S > 2, else Q; any P below 19 (a negative one,
    // or Q below 10 with S <= 2) gives 9; else min(P, F); Q >= F stays F.
    const bool small = std::fabs(weight) * 65536.0f < 1e9f;   // trunc(S w) fits without a clamp
    for (int i = 0; i < n; ++i) {
        const int32_t Q = a[i] >> shiftA, S = b[i] >> shiftB;
        float d = float(S) * weight;
        if (!small) {
            d = d < 1e9f ? d : 1e9f;
            d = d > -1e9f ? d : -1e9f;
        }
        const int32_t P = S > 2 ? Q - int32_t(d) : Q;
        const int32_t r = P < 19 ? 9 : std::min(P, F);
        a[i] = uint16_t(uint32_t(Q >= F ? F : r) << shiftA);
    }
}

void Invert16(uint16_t* a, int n, int shift)
{
    // In 16-bit lanes: a >> s is at most top.
    const uint16_t top = uint16_t(65535 >> shift);
    const WordLanes t = WordLanes{} + top;
    WhetherPlain(shift == 0, [&](auto plain) __attribute__((always_inline)) {
        AlignedWordLoop<kWordLanes, true>(
            a, nullptr, n, shift >= 0 && shift < 16,
            [&](int i) __attribute__((always_inline)) {
                if constexpr (decltype(plain)::value)
                    StoreWordLanes(a + i, ~LoadWordLanes(a + i));
                else
                    StoreWordLanes(a + i, (t - (LoadWordLanes(a + i) >> shift)) << shift);
            },
            [&](int i) __attribute__((always_inline)) { a[i] = uint16_t((top - (a[i] >> shift)) << shift); });
    });
}

void Contrast16(uint16_t* a, int n, int shift, double factor, int limit)
{
    const double hi = limit;
    if (factor >= 0.0 && std::isfinite(factor)) {
        // No product is negative: only the upper limit can cut.
        if (shift == 0) {
            for (int i = 0; i < n; ++i) {
                const double v = factor * double(a[i]);
                a[i] = uint16_t(int32_t(v < hi ? v : hi));
            }
        } else {
            for (int i = 0; i < n; ++i) {
                const double v = factor * double(int32_t(a[i] >> shift));
                a[i] = uint16_t(uint32_t(int32_t(v < hi ? v : hi)) << shift);
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        double v = factor * double(int32_t(a[i] >> shift));
        v = v > 0.0 ? v : 0.0;   // also a NaN factor gives 0
        v = v < hi ? v : hi;
        a[i] = uint16_t(uint32_t(int32_t(v)) << shift);
    }
}

// The tie-aware 3 x 3 median. The rule as a plain median of nine: with a
// neighbours above the centre, b below and e equal to it, the rule takes the
// h-th value from the top (a > b) or from the bottom (a < b), h = (a + b) / 2,
// of the neighbours that differ and the centre. Replacing the e ties by the
// largest and smallest values in turn, starting with the largest when a > b
// and with the smallest otherwise, puts that value fifth from the top of the
// nine: the median, found by a fixed network of minima and maxima. Equal
// values are interchangeable, so real extreme values among the neighbours
// change nothing. A square without ties is therefore the plain median of its
// nine values: with its three columns sorted, the middle of (the largest
// lowest, the middle of the middles, the smallest highest).

// Sixteen pixels at once (eight on the baseline, whose registers hold 16
// bytes: wider vectors there are taken apart lane by lane), one per 16-bit
// lane (GCC and Clang vector types). Vectors pass by reference and are never
// returned.
#if defined(OZ_KERNEL_AVX2)
constexpr int kMedianBytes = 32;
#else
constexpr int kMedianBytes = 16;
#endif
typedef int16_t MedianLanes __attribute__((vector_size(kMedianBytes)));
typedef uint16_t MedianWords __attribute__((vector_size(kMedianBytes)));

[[gnu::always_inline]] inline void LoadLanes(MedianLanes& v, const int16_t* p) { std::memcpy(&v, p, sizeof v); }
// (p, q) := (lower, higher) of the two.
[[gnu::always_inline]] inline void SortLanes(MedianLanes& p, MedianLanes& q)
{
    const MedianLanes lo = p < q ? p : q;
    q = p < q ? q : p;
    p = lo;
}
// m := the middle of a, b and c.
[[gnu::always_inline]] inline void MiddleLanes(const MedianLanes& a, const MedianLanes& b, const MedianLanes& c,
                                               MedianLanes& m)
{
    const MedianLanes lo = a < b ? a : b, hi = a < b ? b : a;
    const MedianLanes cut = hi < c ? hi : c;
    m = lo < cut ? cut : lo;
}
// True when any lane of a comparison mask is set.
[[gnu::always_inline]] inline bool AnyLane(const MedianLanes& v)
{
#if defined(OZ_KERNEL_AVX2)
    __m256i m;
    std::memcpy(&m, &v, sizeof m);
    return !_mm256_testz_si256(m, m);
#elif defined(__SSE2__)
    return _mm_movemask_epi8((__m128i)v) != 0;
#else
    uint64_t q[2];
    std::memcpy(q, &v, sizeof q);
    return (q[0] | q[1]) != 0;
#endif
}
// The median of nine held as three columns of three (which it reorders):
// each column sorted, then the middle of (the largest lowest, the middle of
// the middles, the smallest highest).
[[gnu::always_inline]] inline void MedianOfColumns(MedianLanes& u0, MedianLanes& m0, MedianLanes& d0,
                                                   MedianLanes& u1, MedianLanes& m1, MedianLanes& d1,
                                                   MedianLanes& u2, MedianLanes& m2, MedianLanes& d2,
                                                   MedianLanes& median)
{
    SortLanes(u0, m0); SortLanes(m0, d0); SortLanes(u0, m0);
    SortLanes(u1, m1); SortLanes(m1, d1); SortLanes(u1, m1);
    SortLanes(u2, m2); SortLanes(m2, d2); SortLanes(u2, m2);
    MedianLanes lo = u0 < u1 ? u1 : u0;
    lo = lo < u2 ? u2 : lo;
    MedianLanes hi = d0 < d1 ? d0 : d1;
    hi = hi < d2 ? hi : d2;
    MedianLanes mm;
    MiddleLanes(m0, m1, m2, mm);
    MiddleLanes(lo, mm, hi, median);
}

// The neighbours of the lanes' pixels x, x + 1 ... (1 <= x, x + lanes < n) in
// the rule's order (the row above, beside, the row below, each from the
// left) and their centres c. A square cut by the picture's edge (cut: no
// row above) takes its centre in place of the missing row: the rule leaves
// values equal to the centre out, so the three stand-ins change nothing.
struct MedianSquares
{
    MedianLanes n0, n1, n2, n3, n4, n5, n6, n7, c;
};
[[gnu::always_inline]] inline void LoadSquares(MedianSquares& q, const int16_t* up, const int16_t* mid,
                                               const int16_t* down, int x, bool cut)
{
    LoadLanes(q.c, mid + x);
    if (cut) {
        q.n0 = q.n1 = q.n2 = q.c;
    } else {
        LoadLanes(q.n0, up + x - 1);
        LoadLanes(q.n1, up + x);
        LoadLanes(q.n2, up + x + 1);
    }
    LoadLanes(q.n3, mid + x - 1);
    LoadLanes(q.n4, mid + x + 1);
    LoadLanes(q.n5, down + x - 1);
    LoadLanes(q.n6, down + x);
    LoadLanes(q.n7, down + x + 1);
}

// True when any of the lanes' squares holds a neighbour equal to its centre.
[[gnu::always_inline]] inline bool AnyTies(const MedianSquares& q)
{
    const MedianLanes& c = q.c;
#if defined(OZ_KERNEL_AVX2)
    // A neighbour ties where its bits and the centre's differ in none: the
    // least of the eight differences is 0, found with unsigned minima in
    // vector lanes. (Eight comparisons joined by or, as on the baseline,
    // which has no unsigned minimum: the AVX-512 build made each one a mask
    // register and joined them through general registers, two moves and an
    // or apiece.)
    const auto apart = [&](const MedianLanes& n) __attribute__((always_inline)) { return (MedianWords)(n ^ c); };
    const auto least = [](const MedianWords& x, const MedianWords& y)
                           __attribute__((always_inline)) { return x < y ? x : y; };
    const MedianWords d = least(least(least(apart(q.n0), apart(q.n1)), least(apart(q.n2), apart(q.n3))),
                                least(least(apart(q.n4), apart(q.n5)), least(apart(q.n6), apart(q.n7))));
    return AnyLane((MedianLanes)(d == MedianWords{}));
#else
    return AnyLane(((q.n0 == c) | (q.n1 == c)) | ((q.n2 == c) | (q.n3 == c)) | ((q.n4 == c) | (q.n5 == c)) |
                   ((q.n6 == c) | (q.n7 == c)));
#endif
}

// Replaces the neighbours equal to their centre as the rule's median of nine
// needs them.
[[gnu::always_inline]] inline void ReplaceTies(MedianSquares& q)
{
    MedianLanes &n0 = q.n0, &n1 = q.n1, &n2 = q.n2, &n3 = q.n3, &n4 = q.n4, &n5 = q.n5, &n6 = q.n6, &n7 = q.n7;
    const MedianLanes& c = q.c;
    const MedianLanes t0 = n0 == c, t1 = n1 == c, t2 = n2 == c, t3 = n3 == c;
    const MedianLanes t4 = n4 == c, t5 = n5 == c, t6 = n6 == c, t7 = n7 == c;
    // a - b from each neighbour's sign against the centre, the difference of
    // two comparison masks (-1 or 0); then the ties replaced in order,
    // starting with INT16_MAX where a > b, else INT16_MIN, each tie flipping
    // the next.
    const MedianLanes side = (((n0 < c) - (n0 > c)) + ((n1 < c) - (n1 > c))) +
                             (((n2 < c) - (n2 > c)) + ((n3 < c) - (n3 > c))) +
                             ((((n4 < c) - (n4 > c)) + ((n5 < c) - (n5 > c))) +
                              (((n6 < c) - (n6 > c)) + ((n7 < c) - (n7 > c))));
    MedianLanes fill = (MedianLanes{} + INT16_MIN) ^ (side > 0);
    n0 = t0 ? fill : n0; fill ^= t0;
    n1 = t1 ? fill : n1; fill ^= t1;
    n2 = t2 ? fill : n2; fill ^= t2;
    n3 = t3 ? fill : n3; fill ^= t3;
    n4 = t4 ? fill : n4; fill ^= t4;
    n5 = t5 ? fill : n5; fill ^= t5;
    n6 = t6 ? fill : n6; fill ^= t6;
    n7 = t7 ? fill : n7;
}

// The same rule one pixel at a time, for rows too short for the lanes.
inline int16_t Median3Pixel(const int16_t* up, const int16_t* mid, const int16_t* down, int x, bool cut)
{
    const int16_t c = mid[x];
    const int16_t nb[8] = {cut ? c : up[x - 1], cut ? c : up[x], cut ? c : up[x + 1], mid[x - 1],
                           mid[x + 1],          down[x - 1],     down[x],              down[x + 1]};
    return Median3Square(nb, c);
}

// The medians of the pixels 1 .. n - 2: sink(x, m, c) for a vector of lanes,
// pixel(x, m, c) one at a time for rows too short for them.
// ahead, when given: a row of 2 n bytes fetched into the cache meanwhile.
// cut: the squares have no row above (up is not read).
template <class Sink, class Pixel>
[[gnu::always_inline]] inline void Median3Pass(const int16_t* up, const int16_t* mid, const int16_t* down, int n,
                                               Sink& sink, Pixel& pixel, const uint8_t* ahead = nullptr,
                                               bool cut = false)
{
    constexpr int kLanes = int(sizeof(MedianLanes) / sizeof(int16_t));
    if (n < kLanes + 2) {
        for (int x = 1; x < n - 1; ++x)
            pixel(x, Median3Pixel(up, mid, down, x, cut), mid[x]);
        return;
    }
    // Lanes start at 1, 1 + kLanes, 1 + 2 kLanes ...; the last ones are moved back to end at
    // n - 2 (their pixels computed twice, alike). Where squares with ties
    // are rare they come unpredictably, and a branch per lane would often
    // guess wrong: a block of lanes then takes the plain medians first,
    // noting the lanes with ties without a branch, and gives those the
    // rule's medians afterwards. After a block where most lanes had ties
    // (flat or coarsely quantised pictures), the next block decides lane
    // by lane instead, which then mostly guesses right and computes each
    // lane once.
    constexpr int kBlock = 64;
    const int lanes = (n - 2 + kLanes - 1) / kLanes;
    const int last = n - 1 - kLanes;   // where the last lanes start
    // Without a row to fetch, the middle row (in the cache already) is
    // fetched instead: the loops then need no test for it.
    const uint8_t* fetch = ahead ? ahead : reinterpret_cast<const uint8_t*>(mid);
    int tied[kBlock];
    bool mostlyTies = false;
    auto median = [&](MedianSquares& q, int x) __attribute__((always_inline)) {
        const MedianLanes c = q.c;
        MedianLanes m;
        MedianOfColumns(q.n0, q.n3, q.n5, q.n1, q.c, q.n6, q.n2, q.n4, q.n7, m);
        sink(x, m, c);
    };
    // The lanes of a block, i = b .. e - 1, each at min(1 + kLanes i, last):
    // every one but a block's final lanes starts at 1 + kLanes i <= last.
    auto forLanes = [&](int b, int e, auto&& each) __attribute__((always_inline)) {
        int x = 1 + b * kLanes;
        const int whole = std::min(e, (last - 1) / kLanes + 1);
        for (int i = b; i < whole; ++i, x += kLanes)
            each(x);
        if (whole < e)
            each(last);
    };
    for (int b = 0; b < lanes; b += kBlock) {
        const int e = std::min(lanes, b + kBlock);
        int count = 0;
        if (mostlyTies) {
            forLanes(b, e, [&](int x) __attribute__((always_inline)) {
                __builtin_prefetch(fetch + 2 * size_t(x));
                MedianSquares q;
                LoadSquares(q, up, mid, down, x, cut);
                if (AnyTies(q)) {
                    ++count;
                    ReplaceTies(q);
                }
                median(q, x);
            });
        } else {
            forLanes(b, e, [&](int x) __attribute__((always_inline)) {
                __builtin_prefetch(fetch + 2 * size_t(x));
                MedianSquares q;
                LoadSquares(q, up, mid, down, x, cut);
                tied[count] = x;
                count += AnyTies(q) ? 1 : 0;
                median(q, x);
            });
            for (int k = 0; k < count; ++k) {
                MedianSquares q;
                LoadSquares(q, up, mid, down, tied[k], cut);
                ReplaceTies(q);
                median(q, tied[k]);
            }
        }
        mostlyTies = 4 * count > 3 * (e - b);
    }
}

void Median3Row(const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out, int n)
{
    auto sink = [out](int x, const MedianLanes& m, const MedianLanes&) { std::memcpy(out + x, &m, sizeof m); };
    auto pixel = [out](int x, int16_t m, int16_t) { out[x] = m; };
    Median3Pass(up, mid, down, n, sink, pixel);
}

void Median3CutRow(const int16_t* near, const int16_t* mid, int16_t* out, int n)
{
    auto sink = [out](int x, const MedianLanes& m, const MedianLanes&) { std::memcpy(out + x, &m, sizeof m); };
    auto pixel = [out](int x, int16_t m, int16_t) { out[x] = m; };
    Median3Pass(nullptr, mid, near, n, sink, pixel, nullptr, true);
}

void Median3RowBelow(const int16_t* up, const int16_t* mid, const int16_t* down, uint16_t* dst, int n, int shift,
                     int32_t level, const uint8_t* ahead)
{
    // m < level in the biased lanes: a level above every value takes every
    // median, one at or below 0 none.
    const int16_t below = int16_t(std::clamp<int32_t>(level, 0, 65535) - 32768);
    const int16_t every = level > 65535 ? int16_t(-1) : int16_t(0);
    const MedianLanes all = MedianLanes{} + every;
    const MedianLanes bias = MedianLanes{} + INT16_MIN;
    auto pixel = [&](int x, int16_t m, int16_t c) {
        const int16_t v = m < below || level > 65535 ? m : c;
        dst[x] = uint16_t((uint16_t(v) ^ 0x8000u) << shift);
    };
    if (level > 65535 && shift == 0) {
        // Every pixel takes its median (the plain median filter) of
        // full 16-bit values: no choice and no shift to make.
        auto sink = [&](int x, const MedianLanes& m, const MedianLanes&) {
            const MedianLanes v = m ^ bias;
            std::memcpy(dst + x, &v, sizeof v);
        };
        Median3Pass(up, mid, down, n, sink, pixel, ahead);
        return;
    }
    auto sink = [&](int x, const MedianLanes& m, const MedianLanes& c) {
        const MedianLanes take = (m < below) | all;
        const MedianWords v = (MedianWords)((take ? m : c) ^ bias) << shift;
        std::memcpy(dst + x, &v, sizeof v);
    };
    Median3Pass(up, mid, down, n, sink, pixel, ahead);
}

// ChooseMedian for outliers with the rule's kind fixed, so that the loop
// runs in lanes; lim stands for onlyBelow's level (above every value when it is not set).
template <MedianRule::Kind Kind>
[[gnu::always_inline]] inline void ChooseLoop(const int16_t* mid, const int16_t* med, uint16_t* dst, int n,
                                              int shift, int32_t lim, int32_t threshold)
{
    for (int i = 0; i < n; ++i) {
        const int32_t v = int32_t(uint16_t(mid[i]) ^ 0x8000u), m = int32_t(uint16_t(med[i]) ^ 0x8000u);
        bool take;
        if (Kind == MedianRule::Bright)
            take = v < lim && v - m > threshold;
        else
            take = v < lim && m - v > threshold;
        dst[i] = uint16_t(uint32_t(take ? m : v) << shift);
    }
}

void StoreMedianChoice(const int16_t* mid, const int16_t* med, uint16_t* dst, int n, int shift, const MedianRule& rule)
{
    const int32_t lim = rule.onlyBelow ? rule.level : INT32_MAX;   // values are at most 65535
    if (rule.kind == MedianRule::Below) {
        // The median where it lies below the level, compared in the biased
        // 16-bit lanes themselves; a level above every value takes every
        // median, one at or below 0 none.
        if (rule.level > 65535) {
            for (int i = 0; i < n; ++i)
                dst[i] = uint16_t((uint16_t(med[i]) ^ 0x8000u) << shift);
        } else if (rule.level <= 0) {
            for (int i = 0; i < n; ++i)
                dst[i] = uint16_t((uint16_t(mid[i]) ^ 0x8000u) << shift);
        } else {
            const int16_t level = int16_t(rule.level - 32768);
            for (int i = 0; i < n; ++i) {
                const int16_t v = med[i] < level ? med[i] : mid[i];
                dst[i] = uint16_t((uint16_t(v) ^ 0x8000u) << shift);
            }
        }
    } else if (rule.kind == MedianRule::Bright)
        ChooseLoop<MedianRule::Bright>(mid, med, dst, n, shift, lim, rule.threshold);
    else
        ChooseLoop<MedianRule::Dark>(mid, med, dst, n, shift, lim, rule.threshold);
}

// The rotation's value for one target pixel, as RotateRow16 describes it.
inline uint16_t RotatePixel16(double sx, double sy, const RotateSource& src, int level)
{
    const int w = src.width, h = src.height;
    int value = level;
    if (sx >= -0.01 && sx < w && sy >= -0.01 && sy < h) {
        sx = sx < 0 ? 0 : sx >= w - 1 ? w - 1.001 : sx;
        sy = sy < 0 ? 0 : sy > h - 1 ? h - 1.001 : sy;
        // sx, sy >= 0: the conversion truncates as std::trunc does. A
        // position on the last row (sy = h - 1) takes the rows above it,
        // with its fraction from its own row.
        const int ix = int(sx), iy = int(sy);
        const int x0 = std::min(ix, w - 2), y0 = std::min(iy, h - 2);
        const uint8_t* r0 = src.bits + (h - 1 - y0) * src.stride + 2 * int64_t(x0);
        auto at = [&](const uint8_t* p) { return int(uint16_t(p[0] | (p[1] << 8)) >> src.shift); };
        if (y0 <= 1) {
            value = at(r0);
        } else {
            const uint8_t* r1 = r0 - src.stride;
            const double s00 = at(r0), s10 = at(r0 + 2), s01 = at(r1), s11 = at(r1 + 2);
            const double fx = sx - double(ix), fy = sy - double(iy);
            const double top = s00 + fx * (s10 - s00);
            value = int(top + fy * (s01 + fx * (s11 - s01) - top) + 0.5);
        }
    }
    return uint16_t(uint32_t(value) << src.shift);
}

// Four pixels at once, one per double lane, with the same steps in the same
// order as RotatePixel16 (the sample pairs of a row read as one 32-bit word).
typedef double RotateLanes __attribute__((vector_size(32)));
typedef int32_t RotateInts __attribute__((vector_size(16)));
typedef uint32_t RotateWords __attribute__((vector_size(16)));
typedef uint16_t RotateSamples __attribute__((vector_size(8)));

// The X where pred holds, for a pred that holds on a prefix or a suffix of
// 0 .. n - 1 (a test of a position that moves one way along the row), as
// [first, last).
template <class Pred> std::pair<int, int> WhereHolds(int n, const Pred& pred)
{
    if (n <= 0)
        return {0, 0};
    const bool atFirst = pred(0), atLast = pred(n - 1);
    if (atFirst == atLast)
        return atFirst ? std::pair<int, int>{0, n} : std::pair<int, int>{0, 0};
    int lo = 0, hi = n - 1;   // pred(lo) == atFirst != pred(hi)
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        (pred(mid) == atFirst ? lo : hi) = mid;
    }
    return atFirst ? std::pair<int, int>{0, hi} : std::pair<int, int>{hi, n};
}

inline void Meet(std::pair<int, int>& range, const std::pair<int, int>& other)
{
    range.first = std::max(range.first, other.first);
    range.second = std::max(range.first, std::min(range.second, other.second));
}

// Pixels [from, to) by the whole rule (RotatePixel16), four at a time in
// lanes from AVX2 up.
inline void RotateAny16(uint8_t* out, int from, int to, const double* cosX, const double* sinX, double sinY,
                        double cosY, const RotateSource& src, int level)
{
    int X = from;
#if defined(OZ_KERNEL_AVX2)
    const int w = src.width, h = src.height;
    // The pair offsets are 32-bit in the lanes. Without AVX2 (no blends, no
    // 32-bit minimum or product in lanes) the lanes cost more than the
    // pixels one by one, which the baseline path takes.
    if (src.stride * h < (int64_t(1) << 31)) {
        const double right = w - 1.001, bottom = h - 1.001, lastX = w - 1, lastY = h - 1;
        const double width = w, height = h, cx = src.cx, cy = src.cy;
        const int32_t stride = int32_t(src.stride), top = int32_t((h - 1) * src.stride);
        const RotateInts background = RotateInts{} + level;
        const int32_t lastPairX = w - 2, lastPairY = h - 2;
        for (; X + 4 <= to; X += 4) {
            RotateLanes sx, sy;
            std::memcpy(&sx, cosX + X, sizeof sx);
            std::memcpy(&sy, sinX + X, sizeof sy);
            sx = sx - sinY + cx;
            sy = sy + cosY + cy;
            const RotateInts inside = __builtin_convertvector(
                (sx >= -0.01) & (sx < width) & (sy >= -0.01) & (sy < height), RotateInts);
            // Pulled into the picture as the rule does inside; outside, the
            // same steps keep the reads within the picture.
            sx = sx < 0.0 ? RotateLanes{} : sx >= lastX ? RotateLanes{} + right : sx;
            sy = sy < 0.0 ? RotateLanes{} : sy > lastY ? RotateLanes{} + bottom : sy;
            const RotateInts ix = __builtin_convertvector(sx, RotateInts);
            const RotateInts iy = __builtin_convertvector(sy, RotateInts);
            const RotateInts x0 = ix < lastPairX ? ix : lastPairX, y0 = iy < lastPairY ? iy : lastPairY;
            const RotateInts at0 = top - y0 * stride + 2 * x0, at1 = at0 - stride;
            RotateWords p0, p1;
            // One load per pair: on the processors this runs on, separate
            // loads are faster than a gather instruction.
            for (int i = 0; i < 4; ++i) {
                uint32_t a, b;
                std::memcpy(&a, src.bits + at0[i], 4);
                std::memcpy(&b, src.bits + at1[i], 4);
                p0[i] = a;
                p1[i] = b;
            }
            const RotateInts s00 = (RotateInts)((p0 & 0xFFFFu) >> src.shift);
            const RotateInts s10 = (RotateInts)((p0 >> 16) >> src.shift);
            const RotateInts s01 = (RotateInts)((p1 & 0xFFFFu) >> src.shift);
            const RotateInts s11 = (RotateInts)((p1 >> 16) >> src.shift);
            const RotateLanes d00 = __builtin_convertvector(s00, RotateLanes);
            const RotateLanes d10 = __builtin_convertvector(s10, RotateLanes);
            const RotateLanes d01 = __builtin_convertvector(s01, RotateLanes);
            const RotateLanes d11 = __builtin_convertvector(s11, RotateLanes);
            const RotateLanes fx = sx - __builtin_convertvector(ix, RotateLanes);
            const RotateLanes fy = sy - __builtin_convertvector(iy, RotateLanes);
            const RotateLanes upper = d00 + fx * (d10 - d00);
            const RotateLanes v = upper + fy * (d01 + fx * (d11 - d01) - upper) + 0.5;
            RotateInts value = y0 <= 1 ? s00 : __builtin_convertvector(v, RotateInts);
            value = inside ? value : background;
            const RotateSamples samples = __builtin_convertvector((RotateWords)value << src.shift, RotateSamples);
            std::memcpy(out + 2 * size_t(X), &samples, sizeof samples);
        }
    }
#endif
    for (; X < to; ++X) {
        const uint16_t v = RotatePixel16(cosX[X] - sinY + src.cx, sinX[X] + cosY + src.cy, src, level);
        out[2 * size_t(X)] = uint8_t(v);
        out[2 * size_t(X) + 1] = uint8_t(v >> 8);
    }
}

// Pixels [from, to) of a row of the rule's inner part: every position with
// 0 <= sx < w - 1 and 2 <= sy < h - 1, where nothing is pulled in and the
// value is always the bilinear one (x0 = ix, y0 = iy). From AVX2 up the
// lanes of the whole rule; on the baseline two pixels at a time in double
// lanes, with the same operations in the same order as the plain loop after
// them.
inline void RotateInner16(uint8_t* out, int from, int to, const double* cosX, const double* sinX, double sinY,
                          double cosY, const RotateSource& src)
{
    int X = from;
#if defined(OZ_KERNEL_AVX2)
    RotateAny16(out, from, to, cosX, sinX, sinY, cosY, src, 0);
    X = to;
#endif
    const double cx = src.cx, cy = src.cy;
    const uint8_t* const top = src.bits + (src.height - 1) * src.stride;
    const int64_t stride = src.stride;
    const int shift = src.shift;
#if !defined(OZ_KERNEL_AVX2) && defined(__SSE2__)
    // The sample pairs' offsets from the top row, 2 ix - iy stride, are found
    // in the double lanes (exact: whole numbers far below 2^53) and must fit
    // 32 bits.
    if (stride * src.height < (int64_t(1) << 31)) {
        const __m128d plusSinY = _mm_set1_pd(sinY), plusCosY = _mm_set1_pd(cosY);
        const __m128d centreX = _mm_set1_pd(cx), centreY = _mm_set1_pd(cy), half = _mm_set1_pd(0.5);
        const __m128d rowStep = _mm_set1_pd(double(stride));
        const __m128i lowWord = _mm_set1_epi32(0xFFFF);
        const __m128i by = _mm_cvtsi32_si128(shift), byHigh = _mm_cvtsi32_si128(16 + shift);
        const uint8_t* const below = top - stride;
        for (; X + 2 <= to; X += 2) {
            const __m128d sx = _mm_add_pd(_mm_sub_pd(_mm_loadu_pd(cosX + X), plusSinY), centreX);
            const __m128d sy = _mm_add_pd(_mm_add_pd(_mm_loadu_pd(sinX + X), plusCosY), centreY);
            const __m128d tx = _mm_cvtepi32_pd(_mm_cvttpd_epi32(sx)), ty = _mm_cvtepi32_pd(_mm_cvttpd_epi32(sy));
            const __m128d fx = _mm_sub_pd(sx, tx), fy = _mm_sub_pd(sy, ty);
            const uint64_t at = uint64_t(
                _mm_cvtsi128_si64(_mm_cvttpd_epi32(_mm_sub_pd(_mm_add_pd(tx, tx), _mm_mul_pd(ty, rowStep)))));
            const int64_t a = int32_t(uint32_t(at)), b = int32_t(uint32_t(at >> 32));
            int32_t a0, a1, b0, b1;
            std::memcpy(&a0, top + a, 4);
            std::memcpy(&a1, below + a, 4);
            std::memcpy(&b0, top + b, 4);
            std::memcpy(&b1, below + b, 4);
            // The pairs of the upper row, then of the lower: a, b, a, b.
            const __m128i pairs = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(a0), _mm_cvtsi32_si128(b0)),
                                                     _mm_unpacklo_epi32(_mm_cvtsi32_si128(a1), _mm_cvtsi32_si128(b1)));
            const __m128i left = _mm_srl_epi32(_mm_and_si128(pairs, lowWord), by);
            // Differences of whole numbers below 2^16: the same in integers.
            const __m128i step = _mm_sub_epi32(_mm_srl_epi32(pairs, byHigh), left);
            const __m128d s00 = _mm_cvtepi32_pd(left), s01 = _mm_cvtepi32_pd(_mm_unpackhi_epi64(left, left));
            const __m128d d0 = _mm_cvtepi32_pd(step), d1 = _mm_cvtepi32_pd(_mm_unpackhi_epi64(step, step));
            const __m128d upper = _mm_add_pd(s00, _mm_mul_pd(fx, d0));
            const __m128d lower = _mm_add_pd(s01, _mm_mul_pd(fx, d1));
            const __m128d v = _mm_add_pd(_mm_add_pd(upper, _mm_mul_pd(fy, _mm_sub_pd(lower, upper))), half);
            const __m128i value = _mm_sll_epi32(_mm_cvttpd_epi32(v), by);
            const int32_t words = _mm_cvtsi128_si32(_mm_shufflelo_epi16(value, _MM_SHUFFLE(3, 3, 2, 0)));
            std::memcpy(out + 2 * size_t(X), &words, 4);
        }
    }
#endif
    for (; X < to; ++X) {
        const double sx = cosX[X] - sinY + cx, sy = sinX[X] + cosY + cy;
        const int ix = int(sx), iy = int(sy);
        const uint8_t* r0 = top - iy * stride + 2 * int64_t(ix);
        uint32_t p0, p1;
        std::memcpy(&p0, r0, 4);
        std::memcpy(&p1, r0 - stride, 4);
        const double s00 = int((p0 & 0xFFFFu) >> shift), s10 = int(p0 >> (16 + shift));
        const double s01 = int((p1 & 0xFFFFu) >> shift), s11 = int(p1 >> (16 + shift));
        const double fx = sx - double(ix), fy = sy - double(iy);
        const double upper = s00 + fx * (s10 - s00);
        const int value = int(upper + fy * (s01 + fx * (s11 - s01) - upper) + 0.5);
        const uint16_t v = uint16_t(uint32_t(value) << shift);
        std::memcpy(out + 2 * size_t(X), &v, 2);
    }
}

void RotateRow16(uint8_t* out, int n, const double* cosX, const double* sinX, double sinY, double cosY,
                 const RotateSource& src, int level)
{
    // sx and sy move one way along the row (each is a sum of c x or s x, which
    // rounding keeps in order, and constants), so each of the rule's tests
    // holds on a prefix or a suffix of it: the row splits into the pixels
    // outside the picture (the level), those of the inner part (no pulling
    // in, no first rows) and, between them, those that take the whole rule.
    const double w = src.width, h = src.height, cx = src.cx, cy = src.cy;
    const auto sxAt = [&](int X) { return cosX[X] - sinY + cx; };
    const auto syAt = [&](int X) { return sinX[X] + cosY + cy; };
    std::pair<int, int> inside{0, n};
    Meet(inside, WhereHolds(n, [&](int X) { return sxAt(X) >= -0.01; }));
    Meet(inside, WhereHolds(n, [&](int X) { return sxAt(X) < w; }));
    Meet(inside, WhereHolds(n, [&](int X) { return syAt(X) >= -0.01; }));
    Meet(inside, WhereHolds(n, [&](int X) { return syAt(X) < h; }));
    std::pair<int, int> inner = inside;
    Meet(inner, WhereHolds(n, [&](int X) { return sxAt(X) >= 0.0; }));
    Meet(inner, WhereHolds(n, [&](int X) { return sxAt(X) < w - 1; }));
    Meet(inner, WhereHolds(n, [&](int X) { return syAt(X) >= 2.0; }));
    Meet(inner, WhereHolds(n, [&](int X) { return syAt(X) < h - 1; }));
    if (inner.first >= inner.second)
        inner = {inside.first, inside.first};
    const uint16_t background = uint16_t(uint32_t(level) << src.shift);
    const auto fill = [&](int from, int to) {
        for (int X = from; X < to; ++X)
            std::memcpy(out + 2 * size_t(X), &background, 2);
    };
    fill(0, inside.first);
    RotateAny16(out, inside.first, inner.first, cosX, sinX, sinY, cosY, src, level);
    RotateInner16(out, inner.first, inner.second, cosX, sinX, sinY, cosY, src);
    RotateAny16(out, inner.second, std::max(inner.second, inside.second), cosX, sinX, sinY, cosY, src, level);
    fill(std::max(inner.second, inside.second), n);
}

// Eight samples at once in explicit vectors, pixel for pixel the same sums
// as the scalar loops of the tails. Written out so that they stay vectors in
// every build: a checked (sanitizer) build does not vectorise a plain loop,
// and the Gaussian filters spend most of their time here.
typedef float AccumulateLanes __attribute__((vector_size(32)));
typedef int32_t AccumulateInts __attribute__((vector_size(32)));
typedef uint32_t AccumulateWords __attribute__((vector_size(32)));

void StartAccumulate(float* acc, const int32_t* in, float k0, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        AccumulateInts v;
        std::memcpy(&v, in + i, sizeof v);
        const AccumulateLanes a = __builtin_convertvector(v, AccumulateLanes) * k0;
        std::memcpy(acc + i, &a, sizeof a);
    }
    for (; i < n; ++i)
        acc[i] = float(in[i]) * k0;
}

void AccumulatePairs(float* acc, const int32_t* lo, const int32_t* hi, float k, int n)
{
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        AccumulateInts a, b;
        AccumulateLanes sum;
        std::memcpy(&a, lo + i, sizeof a);
        std::memcpy(&b, hi + i, sizeof b);
        std::memcpy(&sum, acc + i, sizeof sum);
        // Added as words: a checked build tests a signed vector sum lane by
        // lane. The samples' sums lie far inside 32 bits, so it is the same sum.
        const AccumulateInts pair = (AccumulateInts)((AccumulateWords)a + (AccumulateWords)b);
        sum += k * __builtin_convertvector(pair, AccumulateLanes);
        std::memcpy(acc + i, &sum, sizeof sum);
    }
    for (; i < n; ++i)
        acc[i] += k * float(lo[i] + hi[i]);
}
