// The bodies of the level and rolling-ball kernels (LevelKernels.h), without
// includes or namespace: LevelKernels.cpp includes this file once for each
// instruction-set path, each time inside its own namespace and target
// options. Integer steps, and float minima and maxima of the same differences
// and sums, give the same values on every path.
// Not for use anywhere else.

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
    for (int i = 0; i < n; ++i) {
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
        d[i] = uint8_t(t);
    }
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

void ApplyLinearWindow(const uint16_t* s, uint8_t* d, int n, const LinearWindow& w)
{
    if (w.wide)
        WindowSteps<true>(s, d, n, w);
    else
        WindowSteps<false>(s, d, n, w);
}

void ExpandGrey(const uint8_t* in, uint32_t* out, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = 0xFF000000u | (uint32_t(in[i]) * 0x010101u);
}

void ContrastFixed16(uint16_t* a, int n, const FixedFactor& f)
{
    const uint32_t whole = f.whole, high = f.high, low = f.low, limit = uint32_t(f.limit);
    const int shift = f.shift;
    for (int i = 0; i < n; ++i) {
        const uint32_t l = uint32_t(a[i] >> shift);
        uint32_t r = l * whole + ((l * high + ((l * low) >> 16)) >> 16);
        r = std::min(r, limit);
        a[i] = uint16_t(r << shift);
    }
}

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

void BilinearLongRow(const int32_t* a, const int32_t* b, const int32_t* c, const int32_t* d, const long double* fx,
                     long double fy, const uint8_t* plusHalf, int64_t* out, int n)
{
    for (int p = 0; p < n; ++p) {
        const long double f = fx[p];
        const long double top = (long double)a[p] + f * ((long double)b[p] - (long double)a[p]);
        const long double v = top + fy * (((long double)d[p] + f * ((long double)c[p] - (long double)d[p])) - top);
        if (plusHalf[p]) {
            const double h = double(v) + 0.5;
            out[p] = !(h == h) ? 0 : h >= 9.2e18 ? INT64_MAX : h <= -9.2e18 ? INT64_MIN : int64_t(h);
        } else {
            out[p] = !(v == v) ? 0 : v >= 9.2e18L ? INT64_MAX : v <= -9.2e18L ? INT64_MIN : int64_t(v);
        }
    }
}

uint16_t MaxOfWords(const uint16_t* words, size_t n)
{
    uint16_t top = 0;
    for (size_t i = 0; i < n; ++i)
        top = words[i] > top ? words[i] : top;
    return top;
}

void BiasWords(const uint16_t* in, int16_t* out, int n, int shift)
{
    for (int i = 0; i < n; ++i)
        out[i] = int16_t(uint16_t(in[i] >> shift) ^ 0x8000u);
}
