// The bodies of the level and rolling-ball kernels (LevelKernels.h), without
// includes or namespace: LevelKernels.cpp includes this file once for each
// instruction-set path, each time inside its own namespace and target
// options. Integer steps, and float minima and maxima of the same differences
// and sums, give the same values on every path.
// Not for use anywhere else.

// Samples read in blocks of kAheadBlock ask for the samples 8 KiB ahead of
// each block (its eight cache lines), so that more reads from memory are in
// flight than the loop alone keeps.
constexpr int kAheadBlock = 256;
constexpr int kAheadSamples = 4096;   // 8 KiB of samples: how far the row loops read ahead
[[gnu::always_inline]] inline void AskAhead(const uint16_t* block)
{
    for (int k = 0; k < kAheadBlock; k += 32)
        __builtin_prefetch(block + kAheadSamples + k);
}

// The window loop without the steps a window does not need (the clamp of the
// result, the levels 0 and full). The narrow form computes d mul + add in 32
// bits; the wide form splits mul and add at bit 16 for a finer slope:
//   (d mulHigh + addHigh + ((d mulLow + addLow) >> 16)) >> (bits - 16).
template <bool Wide, bool Clamp, bool Zero, bool Full>
[[gnu::always_inline]] inline void WindowLoop(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    const int32_t base = w.base, span = w.span, lo = w.lo, hi = w.hi;
    const int32_t atZero = w.atZero, atFull = w.atFull, full = w.full;
    const int32_t mul = w.mul, add = w.add;
    const uint32_t mulLow = uint32_t(w.mul) & 0xFFFFu, addLow = uint32_t(w.add) & 0xFFFFu;
    const int32_t mulHigh = w.mulHigh, addHigh = w.addHigh;
    const int shift = w.shift, bits = w.bits, wideBits = w.bits - 16;
    const int32_t flip = w.flip;
    // Blocks of 256 samples, the samples 8 KiB ahead asked for at the start
    // of each (the rows come from memory, and the loop alone keeps too few
    // reads in flight).
    int i = 0;
    auto one = [&](int i) __attribute__((always_inline)) {
        const int32_t l = int32_t(s[i] >> shift);
        int32_t t = std::min(std::max(l - base, 0), span);
        if (Wide)
            t = (t * mulHigh + addHigh + int32_t((uint32_t(t) * mulLow + addLow) >> 16)) >> wideBits;
        else
            t = (t * mul + add) >> bits;
        if (Clamp)
            t = std::min(std::max(t, lo), hi);
        if (Zero)
            t = l == 0 ? atZero : t;
        if (Full)
            t = l == full ? atFull : t;
        d[i] = uint8_t(t ^ flip);
    };
    for (; i + kAheadBlock <= n; i += kAheadBlock) {
        AskAhead(s + i);
        for (int j = i; j < i + kAheadBlock; ++j)
            one(j);
    }
    for (; i < n; ++i)
        one(i);
}

template <bool Wide>
[[gnu::always_inline]] inline void WindowSteps(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    if (!w.clamp && !w.zero && !w.fullStep)
        WindowLoop<Wide, false, false, false>(s, d, n, w);
    else if (!w.clamp && !w.zero)
        WindowLoop<Wide, false, false, true>(s, d, n, w);
    else
        WindowLoop<Wide, true, true, true>(s, d, n, w);
}

#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
// 16-bit lanes of the path, for the window and the fixed-point forms below.
#if defined(OZ_KERNEL_AVX2_FMA)
typedef __m256i FixedWords;
#define OZ_W(op) _mm256_##op
#define OZ_WB(op) _mm256_##op##_si256
#else
typedef __m128i FixedWords;
#define OZ_W(op) _mm_##op
#define OZ_WB(op) _mm_##op##_si128
#endif
constexpr int kFixedStep = int(sizeof(FixedWords) / sizeof(uint16_t));
#include "acquisition/image/WordLoopBody.h"
[[gnu::always_inline]] inline FixedWords SplatWords(uint32_t v) { return OZ_W(set1_epi16)(int16_t(uint16_t(v))); }
// (l high + ((l low) >> 16)) >> 16 for 16-bit l, high and low: the upper
// half of l high plus the carry of its lower half and the upper half of
// l low (the sum stays below 2^32).
[[gnu::always_inline]] inline FixedWords FractionOf(FixedWords l, FixedWords high, FixedWords low)
{
    const FixedWords one = SplatWords(1);
    const FixedWords part = OZ_W(mullo_epi16)(l, high);
    const FixedWords sum = OZ_W(add_epi16)(part, OZ_W(mulhi_epu16)(l, low));
    // sum < part (unsigned) where the lower halves carried: kept is -1 where
    // they did not, and the carry is 1 + kept.
    const FixedWords kept = OZ_W(cmpeq_epi16)(OZ_W(subs_epu16)(part, sum), OZ_WB(setzero)());
    return OZ_W(add_epi16)(OZ_W(add_epi16)(OZ_W(mulhi_epu16)(l, high), one), kept);
}
// min(x, y) of unsigned lanes.
[[gnu::always_inline]] inline FixedWords MinOfWords(FixedWords x, FixedWords y)
{
    return OZ_W(sub_epi16)(x, OZ_W(subs_epu16)(x, y));
}
// -1 where x is 0, else 0.
[[gnu::always_inline]] inline FixedWords ZeroWords(FixedWords x) { return OZ_W(cmpeq_epi16)(x, OZ_WB(setzero)()); }
// y where mask is set, else x.
[[gnu::always_inline]] inline FixedWords Choose(FixedWords mask, FixedWords y, FixedWords x)
{
    return OZ_WB(or)(OZ_WB(and)(mask, y), OZ_WB(andnot)(mask, x));
}
// min(x, y) and max(x, y) of unsigned lanes, and y where mask is set, else x,
// in the path's own instructions where it has them.
[[gnu::always_inline]] inline FixedWords MinU16(FixedWords x, FixedWords y)
{
#if defined(OZ_KERNEL_AVX2_FMA)
    return _mm256_min_epu16(x, y);
#else
    return MinOfWords(x, y);
#endif
}
[[gnu::always_inline]] inline FixedWords MaxU16(FixedWords x, FixedWords y)
{
#if defined(OZ_KERNEL_AVX2_FMA)
    return _mm256_max_epu16(x, y);
#else
    return _mm_add_epi16(x, _mm_subs_epu16(y, x));
#endif
}
[[gnu::always_inline]] inline FixedWords Blend(FixedWords mask, FixedWords y, FixedWords x)
{
#if defined(OZ_KERNEL_AVX2_FMA)
    return _mm256_blendv_epi8(x, y, mask);
#else
    return Choose(mask, y, x);
#endif
}
#endif

#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
// The window in sixteen-bit lanes. With the slope and offset split at bit 16
// (mul = mh 2^16 + ml, add = ah 2^16 + al, 0 <= ml, al < 2^16; a wide window
// keeps them split already), t mul + add = 2^16 V + ((t ml + al) mod 2^16)
// for
//   V = t mh + ah + floor((t ml + al) / 2^16),
// and the result is V >> (bits - 16), as both loops above compute it. Where
// V lies inside int16 for every t of 0 .. span (it rises with t, so its ends
// tell), sums taken modulo 2^16 give V exactly: the same bytes, twice as
// many samples per instruction. Returns how many samples it did (a multiple
// of 32; 0 when V leaves int16).
struct Split16
{
    int32_t mh = 0, ml = 0, ah = 0, al = 0, k = 0;
    bool ok = false;
};

inline Split16 SplitWindow(const LinearWindow& w)
{
    Split16 q;
    if (w.wide) {
        q.mh = w.mulHigh;
        q.ml = int32_t(uint32_t(w.mul) & 0xFFFFu);
        q.ah = w.addHigh;
        q.al = int32_t(uint32_t(w.add) & 0xFFFFu);
    } else {
        q.mh = w.mul >> 16;
        q.ml = w.mul & 0xFFFF;
        q.ah = w.add >> 16;
        q.al = w.add & 0xFFFF;
    }
    q.k = w.bits - 16;
    const auto at = [&](int64_t t) { return t * q.mh + q.ah + ((t * q.ml + q.al) >> 16); };
    q.ok = q.mh >= 0 && w.span >= 0 && w.span <= 65535 && w.base >= 0 && w.base <= 65535 && q.k >= 0 &&
           at(0) >= INT16_MIN && at(w.span) <= INT16_MAX;
    return q;
}

// The last steps of a window in sixteen-bit lanes: the result v of levels l
// held to [lo, hi] (each bound where Lo, Hi say), then the levels 0 and
// full given their own values.
struct WindowEnds
{
    FixedWords lo, hi, zero, atZero, full, atFull;
    explicit WindowEnds(const LinearWindow& w)
        : lo(OZ_W(set1_epi16)(int16_t(w.lo))), hi(OZ_W(set1_epi16)(int16_t(w.hi))), zero(OZ_WB(setzero)()),
          atZero(OZ_W(set1_epi16)(int16_t(w.atZero))), full(OZ_W(set1_epi16)(int16_t(w.full))),
          atFull(OZ_W(set1_epi16)(int16_t(w.atFull)))
    {
    }
    template <bool Lo, bool Hi, bool Zero, bool Full>
    [[gnu::always_inline]] FixedWords Apply(FixedWords v, FixedWords l) const
    {
        if (Lo)
            v = OZ_W(max_epi16)(v, lo);
        if (Hi)
            v = OZ_W(min_epi16)(v, hi);
        if (Zero)
            v = Blend(OZ_W(cmpeq_epi16)(l, zero), atZero, v);
        if (Full)
            v = Blend(OZ_W(cmpeq_epi16)(l, full), atFull, v);
        return v;
    }
};

// A vector of levels: the samples at p shifted down.
[[gnu::always_inline]] inline FixedWords LevelsAt(const uint16_t* p, __m128i shift)
{
    FixedWords l;
    std::memcpy(&l, p, sizeof l);
    return OZ_W(srl_epi16)(l, shift);
}

// Runs a window of 16-bit lanes (sixteen(p): the results of the samples
// from p on as int16) over the row, thirty-two samples at a time, packed to
// bytes and complemented by flip; returns how many samples it did. The
// frame is read from memory: it is asked for 8 KiB ahead. Stream: the bytes
// are written past the caches (d on a vector boundary).
template <class Sixteen, bool Stream = false>
[[gnu::always_inline]] inline int PackWindowRow(const uint16_t* s, uint8_t* d, int n, int32_t flip, Sixteen sixteen)
{
    const FixedWords flipBytes = OZ_W(set1_epi8)(int8_t(flip));
    int i = 0;
    for (; i + 32 <= n; i += 32) {
        _mm_prefetch(reinterpret_cast<const char*>(s + i + kAheadSamples), _MM_HINT_T0);
#if defined(OZ_KERNEL_AVX2_FMA)
        // Packing works within the 128-bit halves: the quarters put in order.
        FixedWords bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(sixteen(s + i), sixteen(s + i + 16)), 0xD8);
        bytes = OZ_WB(xor)(bytes, flipBytes);
        if (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(d + i), bytes);
        else
            std::memcpy(d + i, &bytes, sizeof bytes);
#else
        const FixedWords first = OZ_WB(xor)(_mm_packus_epi16(sixteen(s + i), sixteen(s + i + 8)), flipBytes);
        const FixedWords second = OZ_WB(xor)(_mm_packus_epi16(sixteen(s + i + 16), sixteen(s + i + 24)), flipBytes);
        if (Stream) {
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + i), first);
            _mm_stream_si128(reinterpret_cast<__m128i*>(d + i + 16), second);
        } else {
            std::memcpy(d + i, &first, sizeof first);
            std::memcpy(d + i + 16, &second, sizeof second);
        }
#endif
    }
    return i;
}

template <bool Clamp, bool Zero, bool Full>
[[gnu::always_inline]] inline int Window16Loop(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w,
                                               const Split16& q)
{
    const __m128i shift = _mm_cvtsi32_si128(w.shift), k = _mm_cvtsi32_si128(std::min(q.k, 15));
    const FixedWords base = OZ_W(set1_epi16)(int16_t(w.base)), span = OZ_W(set1_epi16)(int16_t(w.span));
    const FixedWords mh = OZ_W(set1_epi16)(int16_t(q.mh)), ml = OZ_W(set1_epi16)(int16_t(q.ml));
    const FixedWords al = OZ_W(set1_epi16)(int16_t(q.al)), ah1 = OZ_W(set1_epi16)(int16_t(q.ah + 1));
    const WindowEnds ends(w);
    return PackWindowRow(s, d, n, w.flip, [&](const uint16_t* p) {
        const FixedWords l = LevelsAt(p, shift);
        const FixedWords t = MinU16(OZ_W(subs_epu16)(l, base), span);
        const FixedWords low = OZ_W(mullo_epi16)(t, ml);
        const FixedWords sum = OZ_W(add_epi16)(low, al);
        // -1 where t ml + al does not carry into bit 16, else 0.
        const FixedWords noCarry = OZ_W(cmpeq_epi16)(MaxU16(sum, low), sum);
        FixedWords v = OZ_W(add_epi16)(OZ_W(mullo_epi16)(t, mh), ah1);
        v = OZ_W(add_epi16)(v, OZ_W(add_epi16)(OZ_W(mulhi_epu16)(t, ml), noCarry));
        return ends.Apply<Clamp, Clamp, Zero, Full>(OZ_W(sra_epi16)(v, k), l);
    });
}

#if defined(OZ_KERNEL_AVX2_FMA)
// The window whose sums leave int16 (the spread of a wide range, say) in
// 32-bit lanes, eight at a time, with exactly the integer steps of
// WindowLoop; the clamp and the end levels in sixteen-bit lanes as above
// (packing to int16 saturates, which the clamp to [lo, hi] within [0, 255]
// makes no difference to; without a clamp the window's results lie in
// [0, 255] for every level).
template <bool Wide, bool Clamp, bool Zero, bool Full>
[[gnu::always_inline]] inline int Window32Loop(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    const __m128i shift = _mm_cvtsi32_si128(w.shift), k = _mm_cvtsi32_si128(Wide ? w.bits - 16 : w.bits);
    const __m256i base = _mm256_set1_epi16(int16_t(w.base)), span = _mm256_set1_epi16(int16_t(w.span));
    const __m256i none = _mm256_setzero_si256();
    const __m256i mul = _mm256_set1_epi32(Wide ? w.mulHigh : w.mul), add = _mm256_set1_epi32(Wide ? w.addHigh : w.add);
    const __m256i mulLow = _mm256_set1_epi32(int32_t(uint32_t(w.mul) & 0xFFFFu));
    const __m256i addLow = _mm256_set1_epi32(int32_t(uint32_t(w.add) & 0xFFFFu));
    const WindowEnds ends(w);
    const auto eight = [&](__m256i t) {
        __m256i v = _mm256_add_epi32(_mm256_mullo_epi32(t, mul), add);
        if (Wide)
            v = _mm256_add_epi32(v, _mm256_srli_epi32(_mm256_add_epi32(_mm256_mullo_epi32(t, mulLow), addLow), 16));
        return _mm256_sra_epi32(v, k);
    };
    return PackWindowRow(s, d, n, w.flip, [&](const uint16_t* p) {
        const __m256i l = LevelsAt(p, shift);
        const __m256i t = _mm256_min_epu16(_mm256_subs_epu16(l, base), span);
        // Unpacking and packing within the 128-bit halves keeps the order.
        const __m256i v = _mm256_packs_epi32(eight(_mm256_unpacklo_epi16(t, none)), eight(_mm256_unpackhi_epi16(t, none)));
        return ends.Apply<Clamp, Clamp, Zero, Full>(v, l);
    });
}

#else
// The same steps on the baseline, which has no 32-bit product in lanes: t mul
// modulo 2^32 (t < 2^16) is t times the low half of mul, whole, plus the
// low half of t times its high half moved up 16 bits.
template <bool Wide, bool Clamp, bool Zero, bool Full>
[[gnu::always_inline]] inline int Window32Loop(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    const __m128i shift = _mm_cvtsi32_si128(w.shift), k = _mm_cvtsi32_si128(Wide ? w.bits - 16 : w.bits);
    const __m128i base = _mm_set1_epi16(int16_t(w.base)), span = _mm_set1_epi16(int16_t(w.span));
    const __m128i none = _mm_setzero_si128();
    const uint32_t mul = uint32_t(Wide ? w.mulHigh : w.mul);
    const __m128i mulLow = SplatWords(mul & 0xFFFFu), mulHigh = SplatWords(mul >> 16);
    const __m128i add = _mm_set1_epi32(Wide ? w.addHigh : w.add);
    const __m128i fineMul = SplatWords(uint32_t(w.mul) & 0xFFFFu);
    const __m128i fineAdd = _mm_set1_epi32(int32_t(uint32_t(w.add) & 0xFFFFu));
    const WindowEnds ends(w);
    return PackWindowRow(s, d, n, w.flip, [&](const uint16_t* p) {
        const __m128i l = LevelsAt(p, shift);
        const __m128i t = MinU16(_mm_subs_epu16(l, base), span);
        const __m128i low = _mm_mullo_epi16(t, mulLow), high = _mm_mulhi_epu16(t, mulLow);
        const __m128i up = _mm_mullo_epi16(t, mulHigh);
        __m128i v0 = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(low, high), _mm_unpacklo_epi16(none, up)), add);
        __m128i v1 = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(low, high), _mm_unpackhi_epi16(none, up)), add);
        if (Wide) {
            const __m128i fl = _mm_mullo_epi16(t, fineMul), fh = _mm_mulhi_epu16(t, fineMul);
            v0 = _mm_add_epi32(v0, _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi16(fl, fh), fineAdd), 16));
            v1 = _mm_add_epi32(v1, _mm_srli_epi32(_mm_add_epi32(_mm_unpackhi_epi16(fl, fh), fineAdd), 16));
        }
        return ends.Apply<Clamp, Clamp, Zero, Full>(_mm_packs_epi32(_mm_sra_epi32(v0, k), _mm_sra_epi32(v1, k)), l);
    });
}
#endif

template <bool Wide>
[[gnu::always_inline]] inline int Window32Steps(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    if (!w.clamp && !w.zero && !w.fullStep)
        return Window32Loop<Wide, false, false, false>(s, d, n, w);
    if (!w.clamp && !w.zero)
        return Window32Loop<Wide, false, false, true>(s, d, n, w);
    return Window32Loop<Wide, true, true, true>(s, d, n, w);
}

// The lane form (LinearWindow::lanes): no clamp of l - base, one product
// of the offset level split at bit 16, one add, one shift; the result held
// to [lo, hi] only where the form needs it (packing holds it to [0, 255]),
// and the complement taken on the packed bytes.
template <bool Lo, bool Hi, bool Zero, bool Full>
[[gnu::always_inline]] inline int LaneLoop(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    const __m128i shift = _mm_cvtsi32_si128(w.shift), k = _mm_cvtsi32_si128(w.laneShift);
    const FixedWords offset = OZ_W(set1_epi16)(int16_t(w.laneOffset)), high = OZ_W(set1_epi16)(int16_t(w.laneHigh));
    const FixedWords low = OZ_W(set1_epi16)(int16_t(w.laneLow)), add = OZ_W(set1_epi16)(int16_t(w.laneAdd));
    const WindowEnds ends(w);
    return PackWindowRow(s, d, n, w.flip, [&](const uint16_t* p) {
        const FixedWords l = LevelsAt(p, shift);
        const FixedWords u = OZ_W(add_epi16)(l, offset);
        const FixedWords v = OZ_W(add_epi16)(OZ_W(mullo_epi16)(u, high), OZ_W(mulhi_epu16)(u, low));
        return ends.Apply<Lo, Hi, Zero, Full>(OZ_W(sra_epi16)(OZ_W(add_epi16)(v, add), k), l);
    });
}

template <bool Lo, bool Hi>
[[gnu::always_inline]] inline int LaneSteps(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    if (!w.laneZero && !w.laneFull)
        return LaneLoop<Lo, Hi, false, false>(s, d, n, w);
    if (!w.laneZero)
        return LaneLoop<Lo, Hi, false, true>(s, d, n, w);
    return LaneLoop<Lo, Hi, true, true>(s, d, n, w);
}

inline int Window16(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    if (w.lanes) {
        if (w.laneLo && w.laneHi)
            return LaneSteps<true, true>(s, d, n, w);
        if (w.laneLo)
            return LaneSteps<true, false>(s, d, n, w);
        if (w.laneHi)
            return LaneSteps<false, true>(s, d, n, w);
        return LaneSteps<false, false>(s, d, n, w);
    }
    const Split16 q = SplitWindow(w);
    if (!q.ok) {
        // The same steps in 32-bit lanes, where the clamp of l - base holds
        // in sixteen-bit lanes and the shift is one of int32.
        const int k = w.wide ? w.bits - 16 : w.bits;
        if (w.span < 0 || w.span > 65535 || w.base < 0 || w.base > 65535 || k < 0 || k > 31)
            return 0;
        return w.wide ? Window32Steps<true>(s, d, n, w) : Window32Steps<false>(s, d, n, w);
    }
    if (!w.clamp && !w.zero && !w.fullStep)
        return Window16Loop<false, false, false>(s, d, n, w, q);
    if (!w.clamp && !w.zero)
        return Window16Loop<false, false, true>(s, d, n, w, q);
    return Window16Loop<true, true, true>(s, d, n, w, q);
}
#endif

#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
// The spread in sixteen-bit lanes, for 256 <= span: with t the sample held
// to [low, low + span] less low, q = floor(255 t / span). Up to span 2^15
// it comes from one high product (t M) >> 16, M = ceil(255 2^16 / span),
// that gives q or q + 1: r = 255 t - q0 span lies in [-span, span) and fits
// int16, and q is q0 less one where r is below 0. Above (Wide), from
// W = ceil(255 2^32 / span) with no remainder to put right: (t W) >> 32 is
// q exactly, since t times W's error (W span - 255 2^32, below span) is
// below 2^32. Both hold for every t below 2^16, so t is only cut at 0 (a
// saturating subtraction): a sample above low + span gives a q of 255 or
// more, which the packing to bytes takes to 255, as long as q stays below
// 2^15, that is for a span of 510 or more; Cut (a span below) holds t to
// span too.
// Seen: the samples' least and largest gathered in least and most on the
// way (on the baseline, which has no unsigned minimum and maximum in
// lanes, as the samples with their top bit turned over, which order as
// signed words do).
template <bool Wide, bool Seen, bool Stream, bool Cut>
[[gnu::always_inline]] inline int SpreadLoop(const uint16_t* s, uint8_t* d, int n, uint32_t low, uint32_t span,
                                             int32_t flip, FixedWords& least, FixedWords& most)
{
    // The running least and largest as values of this loop, given back at
    // its end: kept behind the references, the compiler stored both to the
    // stack on every step.
    FixedWords lowest = least, highest = most;
    const FixedWords top = SplatWords(span);
    const FixedWords m = SplatWords(Wide ? 0 : ((255u << 16) + span - 1) / span);
    const uint64_t w = Wide ? ((uint64_t(255) << 32) + span - 1) / span : 0;
    const FixedWords wh = SplatWords(uint32_t(w >> 16)), wl = SplatWords(uint32_t(w & 0xFFFFu));
    const FixedWords steps = SplatWords(255), one = SplatWords(1);
    const FixedWords base = SplatWords(low);
#if defined(OZ_KERNEL_AVX2_FMA)
    const auto held = [&](FixedWords v) __attribute__((always_inline)) {
        if (Seen) {
            lowest = _mm256_min_epu16(lowest, v);
            highest = _mm256_max_epu16(highest, v);
        }
        const FixedWords t = _mm256_subs_epu16(v, base);
        return Cut ? _mm256_min_epu16(t, top) : t;
    };
#else
    const FixedWords bias = SplatWords(0x8000);
    const auto held = [&](FixedWords v) __attribute__((always_inline)) {
        if (Seen) {
            const FixedWords turned = _mm_xor_si128(v, bias);
            lowest = _mm_min_epi16(lowest, turned);
            highest = _mm_max_epi16(highest, turned);
        }
        const FixedWords t = _mm_subs_epu16(v, base);
        return Cut ? MinU16(t, top) : t;
    };
#endif
    const auto sixteen = [&](const uint16_t* p) __attribute__((always_inline)) {
        FixedWords v;
        std::memcpy(&v, p, sizeof v);
        const FixedWords t = held(v);
        if (!Wide) {
            const FixedWords q = OZ_W(mulhi_epu16)(t, m);
            const FixedWords whole = OZ_W(mullo_epi16)(t, steps);
            return OZ_W(add_epi16)(q, OZ_W(srai_epi16)(OZ_W(sub_epi16)(whole, OZ_W(mullo_epi16)(q, top)), 15));
        }
        // (t W) >> 32 with W = wh 2^16 + wl: the high word of t wh, plus the
        // carry out of its low word and the high word of t wl (q is below
        // 511 here: no more than the packing's cut needs).
        const FixedWords lowWord = OZ_W(mullo_epi16)(t, wh), fine = OZ_W(mulhi_epu16)(t, wl);
        const FixedWords noCarry =
            OZ_W(cmpeq_epi16)(OZ_W(add_epi16)(lowWord, fine), OZ_W(adds_epu16)(lowWord, fine));
        return OZ_W(add_epi16)(OZ_W(add_epi16)(OZ_W(mulhi_epu16)(t, wh), one), noCarry);
    };
    const int done = PackWindowRow<decltype(sixteen), Stream>(s, d, n, flip, sixteen);
    least = lowest;
    most = highest;
    return done;
}
#endif

void SpreadRangeRow(const uint16_t* s, uint8_t* d, int n, uint16_t low, uint16_t span, uint8_t flip,
                    uint16_t* seenLow, uint16_t* seenHigh, bool stream)
{
    const bool seen = seenLow && seenHigh;
    uint16_t a = seen ? *seenLow : 0, b = seen ? *seenHigh : 0;
    int done = 0;
    if (span == 0)
        return;
    const uint32_t lo = low, hi = uint32_t(low) + span;
    const auto one = [&](int i) __attribute__((always_inline)) {
        const uint32_t v = s[i];
        d[i] = uint8_t(((std::clamp(v, lo, hi) - lo) * 255u / span) ^ flip);
        a = s[i] < a ? s[i] : a;
        b = s[i] > b ? s[i] : b;
    };
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    if (span >= 256) {
        // Streamed stores go to whole vectors: the samples up to the first
        // one are taken one by one.
        if (stream && n >= 64)
            for (; done < n && (reinterpret_cast<uintptr_t>(d + done) & (sizeof(FixedWords) - 1)) != 0; ++done)
                one(done);
        const bool streamed = stream && (reinterpret_cast<uintptr_t>(d + done) & (sizeof(FixedWords) - 1)) == 0;
        const uint16_t* from = s + done;
        uint8_t* to = d + done;
        const int count = n - done;
#if defined(OZ_KERNEL_AVX2_FMA)
        const uint32_t turn = 0;
#else
        const uint32_t turn = 0x8000;
#endif
        FixedWords least = SplatWords(a ^ turn), most = SplatWords(b ^ turn);
        const auto run = [&]<bool Wide, bool Seen, bool Cut>() {
            return streamed ? SpreadLoop<Wide, Seen, true, Cut>(from, to, count, low, span, flip, least, most)
                            : SpreadLoop<Wide, Seen, false, Cut>(from, to, count, low, span, flip, least, most);
        };
        if (span > 32768)
            done += seen ? run.template operator()<true, true, false>() : run.template operator()<true, false, false>();
        else if (span >= 510)
            done += seen ? run.template operator()<false, true, false>() : run.template operator()<false, false, false>();
        else
            done += seen ? run.template operator()<false, true, true>() : run.template operator()<false, false, true>();
        if (seen) {
            uint16_t lows[kFixedStep], highs[kFixedStep];
            std::memcpy(lows, &least, sizeof lows);
            std::memcpy(highs, &most, sizeof highs);
            for (int k = 0; k < kFixedStep; ++k) {
                const uint16_t l = uint16_t(lows[k] ^ turn), h = uint16_t(highs[k] ^ turn);
                a = l < a ? l : a;
                b = h > b ? h : b;
            }
        }
    }
#endif
    for (int i = done; i < n; ++i)
        one(i);
    if (seen) {
        *seenLow = a;
        *seenHigh = b;
    }
}

void ApplyLinearWindow(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    int done = 0;
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    done = Window16(s, d, n, w);
#endif
    if (w.wide)
        WindowSteps<true>(s + done, d + done, n - done, w);
    else
        WindowSteps<false>(s + done, d + done, n - done, w);
}

void ExpandGrey(const uint8_t* in, uint32_t* out, int n, bool stream)
{
    // The first pixels one by one up to a 32-byte boundary of the output:
    // the wide stores then never straddle two cache lines.
    int i = 0;
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 31) != 0; ++i)
        out[i] = 0xFF000000u | (uint32_t(in[i]) * 0x010101u);
    uint32_t* o = static_cast<uint32_t*>(__builtin_assume_aligned(out + i, 32));
    const uint8_t* s = in + i;
    const int m = n - i;
    int k = 0;
#if defined(OZ_KERNEL_AVX2_FMA)
    // Thirty-two pixels at a time: each half of sixteen grey bytes in both
    // lanes, each group of four pixels spread to three bytes by a shuffle.
    {
        const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u));
        const __m256i first = _mm256_setr_epi8(0, 0, 0, -1, 1, 1, 1, -1, 2, 2, 2, -1, 3, 3, 3, -1, 4, 4, 4, -1, 5, 5,
                                               5, -1, 6, 6, 6, -1, 7, 7, 7, -1);
        const __m256i second = _mm256_add_epi8(first, _mm256_set1_epi32(0x00080808));
        const auto put = [&](uint32_t* at, __m256i v) {
            if (stream)
                _mm256_stream_si256(reinterpret_cast<__m256i*>(at), v);
            else
                _mm256_store_si256(reinterpret_cast<__m256i*>(at), v);
        };
        for (; k + 32 <= m; k += 32) {
            __m128i a, b;
            std::memcpy(&a, s + k, sizeof a);
            std::memcpy(&b, s + k + 16, sizeof b);
            const __m256i lowHalf = _mm256_broadcastsi128_si256(a), highHalf = _mm256_broadcastsi128_si256(b);
            put(o + k, _mm256_or_si256(_mm256_shuffle_epi8(lowHalf, first), opaque));
            put(o + k + 8, _mm256_or_si256(_mm256_shuffle_epi8(lowHalf, second), opaque));
            put(o + k + 16, _mm256_or_si256(_mm256_shuffle_epi8(highHalf, first), opaque));
            put(o + k + 24, _mm256_or_si256(_mm256_shuffle_epi8(highHalf, second), opaque));
        }
    }
    // Past the caches: the lines are written whole without being read first.
    if (stream) {
        const __m256i opaque = _mm256_set1_epi32(int(0xFF000000u)), spread = _mm256_set1_epi32(0x010101);
        for (; k + 8 <= m; k += 8) {
            long long eight;
            std::memcpy(&eight, s + k, 8);
            const __m256i v = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(eight));
            _mm256_stream_si256(reinterpret_cast<__m256i*>(o + k),
                                _mm256_or_si256(opaque, _mm256_mullo_epi32(v, spread)));
        }
    }
#else
    (void)stream;
#endif
    for (; k < m; ++k)
        o[k] = 0xFF000000u | (uint32_t(s[k]) * 0x010101u);
}

void StreamFence()
{
#if defined(OZ_KERNEL_AVX2_FMA)
    _mm_sfence();
#endif
}


void ContrastFixed16(uint16_t* a, int n, const FixedFactor& f)
{
    const uint32_t whole = f.whole, high = f.high, low = f.low, limit = uint32_t(f.limit);
    const int shift = f.shift;
    auto one = [&](int i) __attribute__((always_inline)) {
        const uint32_t l = uint32_t(a[i] >> shift);
        uint32_t r = l * whole + ((l * high + ((l * low) >> 16)) >> 16);
        r = std::min(r, limit);
        a[i] = uint16_t(r << shift);
    };
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    // A factor below 2 in 16-bit lanes: l plus the fraction's part cut at
    // 65535 (above any limit).
    const FixedWords h = SplatWords(high), lw = SplatWords(low), top = SplatWords(limit);
    const FixedWords keep = SplatWords(whole ? 0xFFFFu : 0u);
    const __m128i by = _mm_cvtsi32_si128(shift);
    const bool lanes = whole <= 1 && high <= 0xFFFFu && low <= 0xFFFFu && limit <= 0xFFFFu && shift >= 0 && shift < 16;
    // Plain: a factor of at least 1 on words without a shift, cut only at 65535.
    WhetherPlain(whole == 1 && limit == 0xFFFFu && shift == 0, [&](auto plain) __attribute__((always_inline)) {
        AlignedWordLoop<kFixedStep, true>(
            a, nullptr, n, lanes,
            [&](int i) __attribute__((always_inline)) {
                FixedWords w;
                std::memcpy(&w, a + i, sizeof w);
                if constexpr (decltype(plain)::value) {
                    w = OZ_W(adds_epu16)(w, FractionOf(w, h, lw));
                } else {
                    const FixedWords l = OZ_W(srl_epi16)(w, by);
                    const FixedWords r =
                        MinOfWords(OZ_W(adds_epu16)(OZ_WB(and)(l, keep), FractionOf(l, h, lw)), top);
                    w = OZ_W(sll_epi16)(r, by);
                }
                std::memcpy(a + i, &w, sizeof w);
            },
            one);
    });
#else
    for (int i = 0; i < n; ++i)
        one(i);
#endif
}

void DarkFrameFixed16(uint16_t* a, const uint16_t* b, int n, int shiftA, const FixedFactor& f, int F)
{
    // D = (S high + ((S low) >> 16)) >> 16 for S > 2, else 0; P = Q - D;
    // 9 below 19, else min(P, F); Q >= F stays F.
    const uint32_t high = f.high, low = f.low;
    const int shiftB = f.shift;
    const auto one = [&](int i) __attribute__((always_inline)) {
        const uint32_t Q = uint32_t(a[i] >> shiftA), S = uint32_t(b[i] >> shiftB);
        const uint32_t D = S > 2 ? (S * high + ((S * low) >> 16)) >> 16 : 0;
        const int32_t P = int32_t(Q) - int32_t(D);
        const int32_t r = P < 19 ? 9 : std::min(P, F);
        a[i] = uint16_t(uint32_t(int32_t(Q) >= F ? F : r) << shiftA);
    };
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    const bool lanes = f.whole == 0 && high <= 0xFFFFu && low <= 0xFFFFu && F >= 0 && F <= 65535 && shiftA >= 0 &&
                       shiftA < 16 && shiftB >= 0 && shiftB < 16;
    const FixedWords h = SplatWords(high), lw = SplatWords(low), full = SplatWords(uint32_t(F));
    const FixedWords two = SplatWords(2), eighteen = SplatWords(18), nine = SplatWords(9);
    const __m128i byA = _mm_cvtsi32_si128(shiftA), byB = _mm_cvtsi32_si128(shiftB);
    // Below Q < F, P <= Q needs no cut at F. A fraction below 1/2 gives
    // D = 0 for S <= 2 by itself. Plain: neither image's words are shifted.
    WhetherPlain(shiftA == 0 && shiftB == 0, [&](auto plain) __attribute__((always_inline)) {
        WhetherPlain(high < 0x8000u, [&](auto unmasked) __attribute__((always_inline)) {
            AlignedWordLoop<kFixedStep, true>(
                a, b, n, lanes,
                [&](int i) __attribute__((always_inline)) {
                    FixedWords Q, S;
                    std::memcpy(&Q, a + i, sizeof Q);
                    std::memcpy(&S, b + i, sizeof S);
                    if constexpr (!decltype(plain)::value) {
                        Q = OZ_W(srl_epi16)(Q, byA);
                        S = OZ_W(srl_epi16)(S, byB);
                    }
                    FixedWords D = FractionOf(S, h, lw);
                    if constexpr (!decltype(unmasked)::value)
                        D = OZ_WB(andnot)(ZeroWords(OZ_W(subs_epu16)(S, two)), D);
                    const FixedWords P = OZ_W(subs_epu16)(Q, D);   // a negative P as 0: below 19 alike
                    const FixedWords r = Blend(ZeroWords(OZ_W(subs_epu16)(P, eighteen)), nine, P);
                    FixedWords out = Blend(ZeroWords(OZ_W(subs_epu16)(full, Q)), full, r);
                    if constexpr (!decltype(plain)::value)
                        out = OZ_W(sll_epi16)(out, byA);
                    std::memcpy(a + i, &out, sizeof out);
                },
                one);
        });
    });
#else
    for (int i = 0; i < n; ++i)
        one(i);
#endif
}
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
#undef OZ_W
#undef OZ_WB
#endif

// Sixteen positions at a time held in registers while the ball's row passes
// over them (GCC and Clang vector types), the rest one by one.
#if defined(__GNUC__)
typedef float V8 __attribute__((vector_size(32)));
// Vectors pass by reference: the baseline has no 32-byte registers to pass them in.
[[gnu::always_inline]] inline void Load8(V8& v, const float* p) { std::memcpy(&v, p, sizeof v); }
[[gnu::always_inline]] inline void Store8(float* p, const V8& v) { std::memcpy(p, &v, sizeof v); }
#endif

void ErodeBallRow(float* z, const float* from, const float* heights, int w, int n)
{
    int x = 0;
#if defined(__GNUC__)
    for (; x + 16 <= n; x += 16) {
        V8 a0, a1;
        Load8(a0, z + x);
        Load8(a1, z + x + 8);
        for (int j = 0; j < w; ++j) {
            const V8 b = V8{} + heights[j];
            const float* f = from + x + j;
            V8 d0, d1;
            Load8(d0, f);
            Load8(d1, f + 8);
            d0 -= b;
            d1 -= b;
            a0 = d0 < a0 ? d0 : a0;
            a1 = d1 < a1 ? d1 : a1;
        }
        Store8(z + x, a0);
        Store8(z + x + 8, a1);
    }
#endif
    for (; x < n; ++x) {
        float a = z[x];
        for (int j = 0; j < w; ++j) {
            const float d = from[x + j] - heights[j];
            a = d < a ? d : a;
        }
        z[x] = a;
    }
}

void DilateBallRow(float* top, const float* from, const float* heights, int w, int n)
{
    int x = 0;
#if defined(__GNUC__)
    for (; x + 16 <= n; x += 16) {
        V8 a0, a1;
        Load8(a0, top + x);
        Load8(a1, top + x + 8);
        for (int j = 0; j < w; ++j) {
            const V8 b = V8{} + heights[j];
            const float* f = from + x - j;
            V8 r0, r1;
            Load8(r0, f);
            Load8(r1, f + 8);
            r0 += b;
            r1 += b;
            a0 = r0 > a0 ? r0 : a0;
            a1 = r1 > a1 ? r1 : a1;
        }
        Store8(top + x, a0);
        Store8(top + x + 8, a1);
    }
#endif
    for (; x < n; ++x) {
        float a = top[x];
        for (int j = 0; j < w; ++j) {
            const float r = from[x - j] + heights[j];
            a = r > a ? r : a;
        }
        top[x] = a;
    }
}

void CubicRowSums(const double* samples, const double* wx, const double* wy, double* out, int n)
{
    for (int p = 0; p < n; ++p)
        out[p] = 0;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) {
            const double* sp = samples + size_t(r * 4 + k) * size_t(n);
            const double* wp = wx + size_t(k) * size_t(n);
            const double y = wy[r];
            for (int p = 0; p < n; ++p)
                out[p] += sp[p] * wp[p] * y;
        }
}

void CubicRowSums16(const uint8_t* const* rows, const int* first, int shift, const double* wx, const double* wy,
                    double* out, int n)
{
    int p = 0;
#if defined(OZ_KERNEL_AVX2_FMA)
    // Four pixels at once: each pixel's four samples of a row gathered as
    // one 64-bit word, each level made a double exactly (a level below 2^52
    // in the low bits of 2^52, less 2^52), then the same products and sums.
    const __m256i magic = _mm256_castpd_si256(_mm256_set1_pd(4503599627370496.0));
    const __m256d magicD = _mm256_set1_pd(4503599627370496.0);
    const __m256i mask = _mm256_set1_epi64x(0xFFFF >> shift);
    const __m128i shiftBy[4] = {_mm_cvtsi32_si128(shift), _mm_cvtsi32_si128(16 + shift),
                                _mm_cvtsi32_si128(32 + shift), _mm_cvtsi32_si128(48 + shift)};
    // Eight pixels at once as two independent groups of four: each pixel's
    // sum is one chain of sixteen additions, so two chains side by side keep
    // the adder busy.
    for (; p + 8 <= n; p += 8) {
        __m128i columns0, columns1;
        std::memcpy(&columns0, first + p, 16);
        std::memcpy(&columns1, first + p + 4, 16);
        const __m128i offsets0 = _mm_add_epi32(columns0, columns0);   // bytes
        const __m128i offsets1 = _mm_add_epi32(columns1, columns1);
        __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
        for (int r = 0; r < 4; ++r) {
            const long long* row = reinterpret_cast<const long long*>(rows[r]);
            const __m256i words0 = _mm256_i32gather_epi64(row, offsets0, 1);
            const __m256i words1 = _mm256_i32gather_epi64(row, offsets1, 1);
            const __m256d y = _mm256_set1_pd(wy[r]);
            for (int k = 0; k < 4; ++k) {
                const __m256i level0 = _mm256_and_si256(_mm256_srl_epi64(words0, shiftBy[k]), mask);
                const __m256i level1 = _mm256_and_si256(_mm256_srl_epi64(words1, shiftBy[k]), mask);
                const __m256d sample0 = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(level0, magic)), magicD);
                const __m256d sample1 = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(level1, magic)), magicD);
                const double* w = wx + size_t(k) * size_t(n) + size_t(p);
                acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(_mm256_mul_pd(sample0, _mm256_loadu_pd(w)), y));
                acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(_mm256_mul_pd(sample1, _mm256_loadu_pd(w + 4)), y));
            }
        }
        _mm256_storeu_pd(out + p, acc0);
        _mm256_storeu_pd(out + p + 4, acc1);
    }
    for (; p + 4 <= n; p += 4) {
        __m128i columns;
        std::memcpy(&columns, first + p, 16);
        const __m128i offsets = _mm_add_epi32(columns, columns);   // bytes
        __m256d acc = _mm256_setzero_pd();
        for (int r = 0; r < 4; ++r) {
            const __m256i words =
                _mm256_i32gather_epi64(reinterpret_cast<const long long*>(rows[r]), offsets, 1);
            const __m256d y = _mm256_set1_pd(wy[r]);
            for (int k = 0; k < 4; ++k) {
                const __m256i level = _mm256_and_si256(_mm256_srl_epi64(words, _mm_cvtsi32_si128(16 * k + shift)), mask);
                const __m256d sample = _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(level, magic)), magicD);
                const __m256d w = _mm256_loadu_pd(wx + size_t(k) * size_t(n) + size_t(p));
                acc = _mm256_add_pd(acc, _mm256_mul_pd(_mm256_mul_pd(sample, w), y));
            }
        }
        _mm256_storeu_pd(out + p, acc);
    }
#endif
    for (; p < n; ++p) {
        double acc = 0;
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                const uint8_t* s = rows[r] + 2 * size_t(first[p] + k);
                const double sample = double(int(uint16_t(s[0] | (s[1] << 8)) >> shift));
                acc += sample * wx[size_t(k) * size_t(n) + size_t(p)] * wy[r];
            }
        out[p] = acc;
    }
}

// The level of column c of a row of 16-bit samples.
[[gnu::always_inline]] inline int32_t WordLevel(const uint8_t* row, int c, int shift)
{
    uint16_t w;
    std::memcpy(&w, row + 2 * size_t(c), sizeof w);
    return int32_t(w >> shift);
}

// Each column's weighted sum over the four rows first (whole numbers), then
// each pixel's weighted sum of its four column sums: the same whole number
// in any order, so the double it is scaled into is the sum itself.
void CubicRowSumsWhole16(const uint8_t* const* rows, int first, int step, int shift, const int32_t* wx,
                         const int32_t* wy, double scale, double* out, int n, int32_t* columns)
{
    if (n <= 0)
        return;
    const int m = (n - 1) * step + 4;
    const uint8_t* r0 = rows[0] + 2 * size_t(first);
    const uint8_t* r1 = rows[1] + 2 * size_t(first);
    const uint8_t* r2 = rows[2] + 2 * size_t(first);
    const uint8_t* r3 = rows[3] + 2 * size_t(first);
    const int32_t y0 = wy[0], y1 = wy[1], y2 = wy[2], y3 = wy[3];
    for (int c = 0; c < m; ++c)
        columns[c] = y0 * WordLevel(r0, c, shift) + y1 * WordLevel(r1, c, shift) + y2 * WordLevel(r2, c, shift) +
                     y3 * WordLevel(r3, c, shift);
    const int32_t x0 = wx[0], x1 = wx[1], x2 = wx[2], x3 = wx[3];
    const int32_t* v = columns;
    if (step == 2) {
        for (int p = 0; p < n; ++p)
            out[p] = double(x0 * v[2 * p] + x1 * v[2 * p + 1] + x2 * v[2 * p + 2] + x3 * v[2 * p + 3]) * scale;
    } else if (step == 1) {
        for (int p = 0; p < n; ++p)
            out[p] = double(x0 * v[p] + x1 * v[p + 1] + x2 * v[p + 2] + x3 * v[p + 3]) * scale;
    } else {
        for (int p = 0; p < n; ++p) {
            const int32_t* q = v + size_t(p) * size_t(step);
            out[p] = double(x0 * q[0] + x1 * q[1] + x2 * q[2] + x3 * q[3]) * scale;
        }
    }
}

// One pixel of BilinearLongRow, in extended precision.
inline int64_t BilinearLongPixel(int32_t a, int32_t b, int32_t c, int32_t d, long double f, long double fy,
                                 bool plusHalf)
{
    const long double top = (long double)a + f * ((long double)b - (long double)a);
    const long double v = top + fy * (((long double)d + f * ((long double)c - (long double)d)) - top);
    if (plusHalf) {
        const double h = double(v) + 0.5;
        return !(h == h) ? 0 : h >= 9.2e18 ? INT64_MAX : h <= -9.2e18 ? INT64_MIN : int64_t(h);
    }
    return !(v == v) ? 0 : v >= 9.2e18L ? INT64_MAX : v <= -9.2e18L ? INT64_MIN : int64_t(v);
}

#if defined(OZ_KERNEL_AVX2_FMA)
// The rounding error of s = u + v (two-sum steps).
#define OZ_TWO_SUM_ERROR(u, v, s)                                                                                  \
    _mm256_add_pd(_mm256_sub_pd((u), _mm256_sub_pd((s), _mm256_sub_pd((s), (u)))),                                 \
                  _mm256_sub_pd((v), _mm256_sub_pd((s), (u))))

// Four pixels of BilinearLongRow in doubles, each step's rounding error
// found exactly (the product's by a fused multiply-add, the sum's by the
// two-sum steps). Where no step rounds, the doubles hold the exact value,
// which the extended steps hold as well: the result is the same. Where a
// step rounds, both forms lie within far less than 2^-20 of the exact value
// (levels below 2^24), so a value at least that far from the next whole
// number truncates alike. False, with nothing stored, when a lane is
// neither (or its level is out of that range): those pixels take the
// extended steps.
// With shortSteps no step rounds, as the caller knows: no check is needed.
[[gnu::always_inline]] inline bool BilinearLanes(__m256d da, __m256d db, __m256d dc, __m256d dd, __m256d f,
                                                 __m256d y, __m256i plusMask, int64_t* out, bool shortSteps = false)
{
    const __m256d half = _mm256_set1_pd(0.5), zero = _mm256_setzero_pd();
    const __m256d margin = _mm256_set1_pd(1.0 / 1048576.0), limit = _mm256_set1_pd(16777216.0);
    const __m256d t1 = _mm256_sub_pd(db, da), t2 = _mm256_sub_pd(dc, dd);   // exact
    const __m256d p1 = _mm256_mul_pd(f, t1);
    const __m256d top = _mm256_add_pd(da, p1);
    const __m256d p2 = _mm256_mul_pd(f, t2);
    const __m256d bot = _mm256_add_pd(dd, p2);
    const __m256d diff = _mm256_sub_pd(bot, top);
    const __m256d p3 = _mm256_mul_pd(y, diff);
    const __m256d v = _mm256_add_pd(top, p3);
    if (shortSteps) {
        const __m256d g = _mm256_blendv_pd(v, _mm256_add_pd(v, half), _mm256_castsi256_pd(plusMask));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(g)));
        return true;
    }
    __m256d err = _mm256_or_pd(_mm256_fmsub_pd(f, t1, p1), OZ_TWO_SUM_ERROR(da, p1, top));
    err = _mm256_or_pd(err, _mm256_or_pd(_mm256_fmsub_pd(f, t2, p2), OZ_TWO_SUM_ERROR(dd, p2, bot)));
    err = _mm256_or_pd(err, OZ_TWO_SUM_ERROR(bot, _mm256_sub_pd(zero, top), diff));
    err = _mm256_or_pd(err, _mm256_or_pd(_mm256_fmsub_pd(y, diff, p3), OZ_TWO_SUM_ERROR(top, p3, v)));
    // An error of -0 is none either: compare, do not test bits.
    const __m256d exact = _mm256_cmp_pd(err, zero, _CMP_EQ_OQ);
    const __m256d g = _mm256_blendv_pd(v, _mm256_add_pd(v, half), _mm256_castsi256_pd(plusMask));
    const __m256d lo = _mm256_round_pd(_mm256_sub_pd(g, margin), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d hi = _mm256_round_pd(_mm256_add_pd(g, margin), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256d clear = _mm256_or_pd(exact, _mm256_cmp_pd(lo, hi, _CMP_EQ_OQ));
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(g, _mm256_sub_pd(zero, limit), _CMP_GT_OQ),
                                          _mm256_cmp_pd(g, limit, _CMP_LT_OQ));
    if (_mm256_movemask_pd(_mm256_and_pd(clear, inRange)) != 0xF)
        return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_cvtepi32_epi64(_mm256_cvttpd_epi32(g)));
    return true;
}
#undef OZ_TWO_SUM_ERROR
#endif

void BilinearLongRow(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const double* fx,
                     double fy, const uint8_t* plusHalf, int64_t* out, int n)
{
    int p = 0;
#if defined(OZ_KERNEL_AVX2_FMA)
    const __m256d y = _mm256_set1_pd(fy);
    for (; p + 4 <= n; p += 4) {
        __m128i ia, ib, ic, id;
        std::memcpy(&ia, a + p, 16);
        std::memcpy(&ib, b + p, 16);
        std::memcpy(&ic, c + p, 16);
        std::memcpy(&id, d + p, 16);
        uint32_t halves;
        std::memcpy(&halves, plusHalf + p, 4);
        const __m256i plusMask = _mm256_cmpgt_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(halves))),
                                                    _mm256_setzero_si256());
        if (!BilinearLanes(_mm256_cvtepi32_pd(ia), _mm256_cvtepi32_pd(ib), _mm256_cvtepi32_pd(ic),
                           _mm256_cvtepi32_pd(id), _mm256_loadu_pd(fx + p), y, plusMask, out + p))
            for (int q = p; q < p + 4; ++q)
                out[q] = BilinearLongPixel(a[q], b[q], c[q], d[q], fx[q], fy, plusHalf[q] != 0);
    }
#endif
    for (; p < n; ++p)
        out[p] = BilinearLongPixel(a[p], b[p], c[p], d[p], fx[p], fy, plusHalf[p] != 0);
}

void BilinearLongRow16(const uint8_t* top, const uint8_t* bottom, const int32_t* left, const int32_t* right, int width,
                       int shift, const double* fx, double fy, const uint8_t* targetX, bool targetY, int64_t* out,
                       int n, bool shortSteps)
{
    auto level = [shift](const uint8_t* row, int c) {
        const uint8_t* s = row + 2 * size_t(c);
        return int32_t(uint16_t(s[0] | (s[1] << 8)) >> shift);
    };
    int p = 0;
    (void)width;   // only the lanes read pairs and take the short steps
    (void)shortSteps;
#if defined(OZ_KERNEL_AVX2_FMA)
    // Each pixel's pair of samples read as one word from the column
    // m = min(left, width - 2): left and right are m or m + 1.
    const __m256d y = _mm256_set1_pd(fy);
    const __m128i lastPair = _mm_set1_epi32(width - 2), low = _mm_set1_epi32(0xFFFF);
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i plusRow = _mm256_set1_epi64x(targetY ? -1 : 0);
    for (; p + 4 <= n; p += 4) {
        __m128i l, r;
        std::memcpy(&l, left + p, 16);
        std::memcpy(&r, right + p, 16);
        const __m128i m = _mm_min_epi32(l, lastPair);
        const __m128i at = _mm_add_epi32(m, m);
        const __m128i wt = _mm_i32gather_epi32(reinterpret_cast<const int*>(top), at, 1);
        const __m128i wb = _mm_i32gather_epi32(reinterpret_cast<const int*>(bottom), at, 1);
        const __m128i t0 = _mm_srl_epi32(_mm_and_si128(wt, low), count), t1 = _mm_srl_epi32(_mm_srli_epi32(wt, 16), count);
        const __m128i b0 = _mm_srl_epi32(_mm_and_si128(wb, low), count), b1 = _mm_srl_epi32(_mm_srli_epi32(wb, 16), count);
        const __m128i leftLow = _mm_cmpeq_epi32(l, m), rightLow = _mm_cmpeq_epi32(r, m);
        const __m128i ia = _mm_blendv_epi8(t1, t0, leftLow), ib = _mm_blendv_epi8(t1, t0, rightLow);
        const __m128i ic = _mm_blendv_epi8(b1, b0, rightLow), id = _mm_blendv_epi8(b1, b0, leftLow);
        uint32_t columns;
        std::memcpy(&columns, targetX + p, 4);
        const __m256i plusMask = _mm256_and_si256(
            plusRow, _mm256_cmpgt_epi64(_mm256_cvtepu8_epi64(_mm_cvtsi32_si128(int(columns))), _mm256_setzero_si256()));
        if (!BilinearLanes(_mm256_cvtepi32_pd(ia), _mm256_cvtepi32_pd(ib), _mm256_cvtepi32_pd(ic),
                           _mm256_cvtepi32_pd(id), _mm256_loadu_pd(fx + p), y, plusMask, out + p, shortSteps))
            for (int q = p; q < p + 4; ++q)
                out[q] = BilinearLongPixel(level(top, left[q]), level(top, right[q]), level(bottom, right[q]),
                                           level(bottom, left[q]), fx[q], fy, targetY && targetX[q]);
    }
#endif
    for (; p < n; ++p)
        out[p] = BilinearLongPixel(level(top, left[p]), level(top, right[p]), level(bottom, right[p]),
                                   level(bottom, left[p]), fx[p], fy, targetY && targetX[p]);
}

// The bilinear value as a whole number over 2^(px + py): with a and b the
// top pair, d and c the bottom pair (left, right),
//   V = (a 2^px + wx (b - a)) 2^py + wy ((d 2^px + wx (c - d)) - (a 2^px + wx (b - a))),
// all in 32 bits (levels below 2^16, px + py at most 14).
template <int Step>
[[gnu::always_inline]] inline void BilinearWholeLoop(const uint8_t* top, const uint8_t* bottom, int shift, int step,
                                                    int32_t wx, int px, int32_t wy, int py, int32_t add, int k,
                                                    int64_t* out, int n)
{
    const int s = Step > 0 ? Step : step;
    for (int p = 0; p < n; ++p) {
        const int c0 = s * p;
        const int32_t a = WordLevel(top, c0, shift), b = WordLevel(top, c0 + 1, shift);
        const int32_t d = WordLevel(bottom, c0, shift), c = WordLevel(bottom, c0 + 1, shift);
        const int32_t upper = (a << px) + wx * (b - a);
        const int32_t lower = (d << px) + wx * (c - d);
        out[p] = int64_t(((upper << py) + wy * (lower - upper) + add) >> k);
    }
}

void BilinearWholeRow16(const uint8_t* top, const uint8_t* bottom, int first, int step, int shift, int32_t wx,
                        int px, int32_t wy, int py, bool plusHalf, int64_t* out, int n)
{
    const int k = px + py;
    const int32_t add = plusHalf && k > 0 ? int32_t(1) << (k - 1) : 0;
    top += 2 * size_t(first);
    bottom += 2 * size_t(first);
    if (step == 2)
        BilinearWholeLoop<2>(top, bottom, shift, step, wx, px, wy, py, add, k, out, n);
    else if (step == 1)
        BilinearWholeLoop<1>(top, bottom, shift, step, wx, px, wy, py, add, k, out, n);
    else
        BilinearWholeLoop<0>(top, bottom, shift, step, wx, px, wy, py, add, k, out, n);
}

uint16_t MaxOfWords(const uint16_t* words, size_t n)
{
    uint16_t top = 0;
    size_t i = 0;
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    // Four running maxima side by side: one alone waits on itself at every
    // step (the baseline's unsigned maximum takes two instructions).
#if defined(OZ_KERNEL_AVX2_FMA)
    typedef __m256i Words;
#define OZ_MOST(a, b) _mm256_max_epu16(a, b)
    const Words none = _mm256_setzero_si256();
#else
    typedef __m128i Words;
#define OZ_MOST(a, b) _mm_add_epi16(a, _mm_subs_epu16(b, a))
    const Words none = _mm_setzero_si128();
#endif
    constexpr size_t kStep = sizeof(Words) / sizeof(uint16_t);
    Words t[4] = {none, none, none, none};
    for (; i + 4 * kStep <= n; i += 4 * kStep)
        for (size_t k = 0; k < 4; ++k) {
            Words v;
            std::memcpy(&v, words + i + k * kStep, sizeof v);
            t[k] = OZ_MOST(t[k], v);
        }
    uint16_t lanes[kStep];
    const Words pair0 = OZ_MOST(t[0], t[1]), pair1 = OZ_MOST(t[2], t[3]);
    const Words all = OZ_MOST(pair0, pair1);
#undef OZ_MOST
    std::memcpy(lanes, &all, sizeof all);
    for (const uint16_t v : lanes)
        top = v > top ? v : top;
#endif
    for (; i < n; ++i)
        top = words[i] > top ? words[i] : top;
    return top;
}

#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
// The vector part of CopyMaxOfWords from word at on, four vectors a step:
// gives the largest word of each lane and leaves at after the last step.
// The four running maxima are named values, not an array: the compiler kept
// an array's copy on the stack, one ordinary store per vector between the
// streamed ones, and that halved the copy's speed.
template <bool Stream>
[[gnu::always_inline]] inline FixedWords CopyMaxRun(const uint8_t* from, uint16_t* to, size_t& at, size_t n)
{
    constexpr size_t kStep = 4 * size_t(kFixedStep);
    FixedWords t0 = SplatWords(0), t1 = t0, t2 = t0, t3 = t0;
    const auto put = [](uint16_t* where, FixedWords v) __attribute__((always_inline)) {
        if constexpr (Stream)
#if defined(OZ_KERNEL_AVX2_FMA)
            _mm256_stream_si256(reinterpret_cast<FixedWords*>(where), v);
#else
            _mm_stream_si128(reinterpret_cast<FixedWords*>(where), v);
#endif
        else
            std::memcpy(where, &v, sizeof v);
    };
    size_t i = at;
    for (; i + kStep <= n; i += kStep) {
        // The words ahead asked for (they come from memory).
        for (size_t line = 0; line < 2 * kStep; line += 64)
            _mm_prefetch(reinterpret_cast<const char*>(from + 2 * i + 4 * kAheadSamples + line), _MM_HINT_T0);
        FixedWords v0, v1, v2, v3;
        std::memcpy(&v0, from + 2 * i, sizeof v0);
        std::memcpy(&v1, from + 2 * (i + size_t(kFixedStep)), sizeof v1);
        std::memcpy(&v2, from + 2 * (i + 2 * size_t(kFixedStep)), sizeof v2);
        std::memcpy(&v3, from + 2 * (i + 3 * size_t(kFixedStep)), sizeof v3);
        put(to + i, v0);
        put(to + i + size_t(kFixedStep), v1);
        put(to + i + 2 * size_t(kFixedStep), v2);
        put(to + i + 3 * size_t(kFixedStep), v3);
        t0 = MaxU16(t0, v0);
        t1 = MaxU16(t1, v1);
        t2 = MaxU16(t2, v2);
        t3 = MaxU16(t3, v3);
    }
    at = i;
    return MaxU16(MaxU16(t0, t1), MaxU16(t2, t3));
}
#endif

uint16_t CopyMaxOfWords(const uint8_t* from, uint16_t* to, size_t n, bool stream)
{
    uint16_t top = 0;
    size_t i = 0;
    const auto one = [&](size_t i) __attribute__((always_inline)) {
        const uint16_t v = uint16_t(from[2 * i] | from[2 * i + 1] << 8);
        to[i] = v;
        top = v > top ? v : top;
    };
#if defined(OZ_KERNEL_AVX2_FMA) || defined(__SSE2__)
    // Each vector stored as it was loaded and taken into its lane's maximum.
    // Streamed stores go to whole vectors of the target: the words up to
    // the first one are taken one by one.
    if (stream && n >= 8 * size_t(kFixedStep))
        for (; i < n && (reinterpret_cast<uintptr_t>(to + i) & (sizeof(FixedWords) - 1)) != 0; ++i)
            one(i);
    const bool streamed = stream && (reinterpret_cast<uintptr_t>(to + i) & (sizeof(FixedWords) - 1)) == 0;
    const FixedWords all = streamed ? CopyMaxRun<true>(from, to, i, n) : CopyMaxRun<false>(from, to, i, n);
    uint16_t lanes[kFixedStep];
    std::memcpy(lanes, &all, sizeof all);
    for (const uint16_t v : lanes)
        top = v > top ? v : top;
#endif
    for (; i < n; ++i)
        one(i);
    return top;
}

void WidenWordRange(const uint16_t* words, size_t n, uint16_t& low, uint16_t& high)
{
    uint16_t a = low, b = high;
    size_t i = 0;
#if !defined(OZ_KERNEL_AVX2_FMA) && defined(__SSE2__)
    // The baseline set has no unsigned 16-bit minimum or maximum in lanes
    // (the plain loop would take the words one by one): the words with their
    // top bit turned over order as signed words do, whose minimum and maximum
    // it has.
    if (n >= size_t(kAheadBlock)) {
        const __m128i bias = _mm_set1_epi16(int16_t(0x8000));
        __m128i least = _mm_set1_epi16(int16_t(a ^ 0x8000u)), most = _mm_set1_epi16(int16_t(b ^ 0x8000u));
        for (; i + kAheadBlock <= n; i += kAheadBlock) {
            AskAhead(words + i);
            for (size_t j = i; j < i + kAheadBlock; j += 8) {
                __m128i v;
                std::memcpy(&v, words + j, sizeof v);
                v = _mm_xor_si128(v, bias);
                least = _mm_min_epi16(least, v);
                most = _mm_max_epi16(most, v);
            }
        }
        uint16_t lows[8], highs[8];
        least = _mm_xor_si128(least, bias);
        most = _mm_xor_si128(most, bias);
        std::memcpy(lows, &least, sizeof lows);
        std::memcpy(highs, &most, sizeof highs);
        for (int k = 0; k < 8; ++k) {
            a = lows[k] < a ? lows[k] : a;
            b = highs[k] > b ? highs[k] : b;
        }
    }
#endif
    for (; i + kAheadBlock <= n; i += kAheadBlock) {
        AskAhead(words + i);
        for (size_t j = i; j < i + kAheadBlock; ++j) {
            a = words[j] < a ? words[j] : a;
            b = words[j] > b ? words[j] : b;
        }
    }
    for (; i < n; ++i) {
        a = words[i] < a ? words[i] : a;
        b = words[i] > b ? words[i] : b;
    }
    low = a;
    high = b;
}

void BiasWords(const uint16_t* in, int16_t* out, int n, int shift)
{
    int i = 0;
#if defined(OZ_KERNEL_AVX2_FMA)
    // In sixteen-bit lanes (the plain loop widens every word to 32 bits).
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m256i bias = _mm256_set1_epi16(int16_t(0x8000));
    for (; i + 16 <= n; i += 16) {
        __m256i v;
        std::memcpy(&v, in + i, sizeof v);
        v = _mm256_xor_si256(_mm256_srl_epi16(v, count), bias);
        std::memcpy(out + i, &v, sizeof v);
    }
#endif
    for (; i < n; ++i)
        out[i] = int16_t(uint16_t(in[i] >> shift) ^ 0x8000u);
}
