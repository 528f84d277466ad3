// The bodies of the row kernels (RowKernels.h), without includes or
// namespace: RowKernels.cpp includes this file once for each instruction-set
// path, each time inside its own namespace and target options. Every lane
// computes one pixel with the same integer or floating-point steps in the same
// order as the scalar rule, so the results do not depend on the path (no
// fused multiply-add: the library is built with -ffp-contract=off).
// Not for use anywhere else.

void AddMinusOffset16(uint16_t* a, const uint16_t* b, int n, int shift, int k, int fs)
{
    for (int i = 0; i < n; ++i) {
        const int32_t v = int32_t(b[i] >> shift) + int32_t(a[i] >> shift) - k;
        a[i] = uint16_t(uint32_t(std::clamp(v, 0, fs)) << shift);
    }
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
    const uint16_t top = uint16_t(65535 >> shift);
    for (int i = 0; i < n; ++i)
        a[i] = uint16_t((top - (a[i] >> shift)) << shift);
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

#define OZ_SORT2(p, q)                                                                                             \
    do {                                                                                                           \
        const int16_t lo_ = std::min(p, q);                                                                        \
        q = std::max(p, q);                                                                                        \
        p = lo_;                                                                                                   \
    } while (0)

void Median3Row(const int16_t* up, const int16_t* mid, const int16_t* down, int16_t* out, int n)
{
    // The tie rule as a plain median of nine: with a neighbours above the
    // centre, b below and e equal to it, the rule takes the h-th value from
    // the top (a > b) or from the bottom (a < b), h = (a + b) / 2, of the
    // neighbours that differ and the centre. Replacing the e ties by the
    // largest and smallest values in turn, starting with the largest when
    // a > b and with the smallest otherwise, puts that value fifth from the
    // top of the nine: the median, found by a fixed network of minima and
    // maxima. Equal values are interchangeable, so real extreme values among
    // the neighbours change nothing.
    for (int x = 1; x < n - 1; ++x) {
        const int16_t c = mid[x];
        int16_t n0 = up[x - 1], n1 = up[x], n2 = up[x + 1], n3 = mid[x - 1];
        int16_t n4 = mid[x + 1], n5 = down[x - 1], n6 = down[x], n7 = down[x + 1];
        // a - b in 16-bit lanes: each neighbour's sign against the centre
        // (1, 0 or -1) as the difference of two comparisons, whose masks the
        // lanes subtract directly.
        auto sign = [c](int16_t v) { return int16_t(int16_t(v > c) - int16_t(v < c)); };
        const int16_t side = int16_t(sign(n0) + sign(n1) + sign(n2) + sign(n3) + sign(n4) + sign(n5) + sign(n6) +
                                     sign(n7));
        // INT16_MAX where a > b, else INT16_MIN; each tie flips it (an
        // exclusive or with the comparison's mask, not a select).
        int16_t fill = int16_t(INT16_MIN ^ -int16_t(side > 0));
#define OZ_TIE(v)                                                                                                  \
    do {                                                                                                           \
        const int16_t tie_ = int16_t(-int16_t(v == c));                                                            \
        v = tie_ ? fill : v;                                                                                       \
        fill = int16_t(fill ^ tie_);   /* INT16_MAX <-> INT16_MIN */                                               \
    } while (0)
        OZ_TIE(n0); OZ_TIE(n1); OZ_TIE(n2); OZ_TIE(n3); OZ_TIE(n4); OZ_TIE(n5); OZ_TIE(n6); OZ_TIE(n7);
#undef OZ_TIE
        int16_t n8 = c;
        // The median of nine in nineteen exchanges.
        OZ_SORT2(n1, n2); OZ_SORT2(n4, n5); OZ_SORT2(n7, n8);
        OZ_SORT2(n0, n1); OZ_SORT2(n3, n4); OZ_SORT2(n6, n7);
        OZ_SORT2(n1, n2); OZ_SORT2(n4, n5); OZ_SORT2(n7, n8);
        OZ_SORT2(n0, n3); OZ_SORT2(n5, n8); OZ_SORT2(n4, n7);
        OZ_SORT2(n3, n6); OZ_SORT2(n1, n4); OZ_SORT2(n2, n5);
        OZ_SORT2(n4, n7); OZ_SORT2(n4, n2); OZ_SORT2(n6, n4);
        OZ_SORT2(n4, n2);
        out[x] = n4;
    }
}

#undef OZ_SORT2

// ChooseMedian with the rule's kind fixed, so that the loop runs in lanes;
// lim stands for onlyBelow's level (above every value when it is not set).
template <MedianRule::Kind Kind>
[[gnu::always_inline]] inline void ChooseLoop(const int16_t* mid, const int16_t* med, uint16_t* dst, int n,
                                              int shift, int32_t level, int32_t lim, int32_t threshold)
{
    for (int i = 0; i < n; ++i) {
        const int32_t v = int32_t(uint16_t(mid[i]) ^ 0x8000u), m = int32_t(uint16_t(med[i]) ^ 0x8000u);
        bool take;
        if (Kind == MedianRule::Below)
            take = m < level;
        else if (Kind == MedianRule::Bright)
            take = v < lim && v - m > threshold;
        else
            take = v < lim && m - v > threshold;
        dst[i] = uint16_t(uint32_t(take ? m : v) << shift);
    }
}

void StoreMedianChoice(const int16_t* mid, const int16_t* med, uint16_t* dst, int n, int shift, const MedianRule& rule)
{
    const int32_t lim = rule.onlyBelow ? rule.level : INT32_MAX;   // values are at most 65535
    if (rule.kind == MedianRule::Below)
        ChooseLoop<MedianRule::Below>(mid, med, dst, n, shift, rule.level, lim, rule.threshold);
    else if (rule.kind == MedianRule::Bright)
        ChooseLoop<MedianRule::Bright>(mid, med, dst, n, shift, rule.level, lim, rule.threshold);
    else
        ChooseLoop<MedianRule::Dark>(mid, med, dst, n, shift, rule.level, lim, rule.threshold);
}

void StartAccumulate(float* acc, const int32_t* in, float k0, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] = float(in[i]) * k0;
}

void AccumulatePairs(float* acc, const int32_t* lo, const int32_t* hi, float k, int n)
{
    for (int i = 0; i < n; ++i)
        acc[i] += k * float(lo[i] + hi[i]);
}
