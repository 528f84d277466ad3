// Pixel arithmetic and level operations of the image buffer: two-image sums
// and differences, dark-frame subtraction, fills, inversion, level curves,
// noise, defect-pixel cleaners, statistics, depth detection and the row
// access helpers. Whole-image loops lock each block once and work row by row
// on line buffers of working values.
#include "acquisition/image/BaseDib.h"

#include "acquisition/image/DibAccess.h"
#include "acquisition/image/LevelKernels.h"
#include "acquisition/image/RowKernels.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace oz::dib;

// ---------------------------------------------------------------- random numbers

namespace {

// A linear congruential generator with the 15-bit output range of the C
// library's rand(); one process-wide state, as the program has always had.
uint32_t g_randomState = 1;

// The polar method gives two normal values for each accepted pair of draws. GaussRandom returns
// the first at once and parks the pair here, so the second is worked out on the next call without
// new random numbers.
struct GaussSpare
{
    bool held = false;
    double u1 = 0, u2 = 0, s = 0;
} g_gaussSpare;

} // namespace

void SeedRandom(uint32_t seed)
{
    // The parked Gauss pair is dropped together with the old state. Otherwise the first
    // GaussRandom after seeding would still come from the earlier sequence, and equal seeds would
    // not give equal noise.
    g_randomState = seed;
    g_gaussSpare = GaussSpare{};
}

int RandomInt()
{
    // The unsigned product wraps modulo 2^32, which the generator relies on. From state 1 the new
    // state is 214013 + 2531011 = 2745024, and its bits 16 to 30 give 41 as the first number.
    g_randomState = g_randomState * 214013u + 2531011u;
    return int((g_randomState >> 16) & 0x7FFF);
}

int RandomBetween(int a, int b)
{
    // The divisor is one more than the largest draw, so the fraction stays below 1 and for 0 <= a
    // < b the result runs from a to b - 1. With a = 10 and b = 20 a draw of 16384 gives 0.5 * 10 +
    // 10 = 15. The cast cuts towards zero, which matters for negative bounds.
    return int(double(RandomInt()) / 32768.0 * (double(b) - double(a)) + double(a));
}

double GaussRandom()
{
    if (g_gaussSpare.held) {
        // The flag is cleared before the spare is used, so a pair serves two calls and then fresh
        // numbers are drawn. The scale factor is the same as for the first value; only u2 takes
        // the place of u1.
        g_gaussSpare.held = false;
        const double s = g_gaussSpare.s;
        return g_gaussSpare.u2 * std::sqrt(-2.0 * std::log(s) / s);
    }
    double u1, u2, s;
    // Pairs are drawn until the point lies inside the unit circle. The centre is refused as well,
    // because s = 0 would mean a logarithm of zero and a division by zero below. Each attempt uses
    // two numbers of the shared generator, so the count used per call varies.
    do {
        u1 = 2.0 * RandomInt() / 32767.0 - 1.0;
        u2 = 2.0 * RandomInt() / 32767.0 - 1.0;
        s = u1 * u1 + u2 * u2;
    } while (!(s > 0.0 && s < 1.0));
    g_gaussSpare = GaussSpare{true, u1, u2, s};
    return u1 * std::sqrt(-2.0 * std::log(s) / s);
}

// ---------------------------------------------------------------- helpers

namespace {

// AddMinusOffset and ScaledCombine read both images with one shift and clamp to one full scale,
// those of the target. Images whose depth flags differ would be mixed on different scales, so they
// are refused.
bool SameFlags(const CBaseDib& a, const CBaseDib& b)
{
    return a.Is10Bit() == b.Is10Bit() && a.Is12Bit() == b.Is12Bit() && a.Is14Bit() == b.Is14Bit() &&
           a.Is16Bit() == b.Is16Bit();
}

// Line buffers of working values for one operation.
struct Lines
{
    // The lines lie one after another in a single vector, line i starting at i * w. The size is
    // computed from the parameter and not from w, since data is declared first and so initialised
    // before w. A width below 1 still gives one element per line.
    explicit Lines(int width, int count = 2) : data(size_t(std::max(width, 1)) * size_t(count)), w(std::max(width, 1)) {}
    int32_t* operator[](int i) { return data.data() + size_t(i) * size_t(w); }
    std::vector<int32_t> data;
    int w;
};

} // namespace

// ---------------------------------------------------------------- two-image operations

void CBaseDib::AddMinusOffset(const CBaseDib& other, int offset, uint8_t useFullScale)
{
    if (&other == this || !SameFlags(*this, other))
        return;
    // Images of different size or bit count are left alone without any report, so a caller cannot
    // tell from here that nothing was added.
    Locked a(*this), b(other);
    if (!a.ok() || !b.ok() || a.width() != b.width() || a.height() != b.height() ||
        a.layout().bitCount != b.layout().bitCount)
        return;
    const int fs = FullScale();
    // With useFullScale the offset argument is ignored and the full scale is taken off the sum. At
    // a full scale of 4095, levels 3000 and 2000 give 3000 + 2000 - 4095 = 905, and a sum below
    // 4095 ends at 0.
    const int k = useFullScale ? fs : offset;
    const int w = a.width(), bpp = a.bpp(), shift = PixelShift();
    if (bpp == 2) {
        std::vector<uint16_t> sa, sb;
        // A run may cover several rows only when one step between rows fits both blocks, so
        // differing strides are passed on as 0. The two scratch vectors are separate because the
        // words of both images are in use at the same time.
        ForWordRuns(a.stride() == b.stride() ? a.stride() : 0, w, a.height(), {a.memRow(0), b.memRow(0)},
                    [&](int m, int n) {
                        const uint16_t* pb = ReadWords(b.memRow(m), n, sb);
                        WithWords(a.memRow(m), n, sa,
                                  [&](uint16_t* pa) { oz::dib::kernels::AddMinusOffset16(pa, pb, n, shift, k, fs); });
                    });
        return;
    }
    Lines lines(w);
    int32_t* pa = lines[0];
    int32_t* pb = lines[1];
    for (int y = 0; y < a.height(); ++y) {
        ReadRow(a.row(y), bpp, shift, w, pa);
        ReadRow(b.row(y), bpp, shift, w, pb);
        for (int x = 0; x < w; ++x)
            pa[x] = std::clamp(int32_t(int64_t(pb[x]) + pa[x] - k), 0, fs);
        WriteRow(a.row(y), bpp, shift, w, pa);
    }
}

namespace {

// this := clamp(sign x other x factor + this - sign x offset ...) over the common area.
void ScaledCombine(CBaseDib& self, const CBaseDib& other, int offset, double factor, bool add, int fs, int shift)
{
    if (&other == &self || !SameFlags(self, other))
        return;
    Locked a(self), b(other);
    if (!a.ok() || !b.ok() || a.layout().bitCount != b.layout().bitCount)
        return;
    // Images of different size are combined over their common area, lined up at the top left
    // corner, because row(y) counts from the top of the picture. The rest of the target keeps its
    // pixels.
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    const int bpp = a.bpp();
    if (bpp == 2) {
        // A whole-number factor makes every double step exact: integers give the same result.
        const bool wholeFactor = std::trunc(factor) == factor && std::fabs(factor) <= 65536;
        std::vector<uint16_t> sa, sb;
        // Picture rows h - 1 .. 0 lie upwards in memory from row(h - 1) in
        // both blocks; all in one run where both hold rows of w pixels alone.
        const bool same = a.width() == w && b.width() == w && a.stride() == b.stride();
        // Memory holds the bottom row first, so the last common picture row is where the upward
        // walk starts. With heights 100 and 80, h is 80 and row(79) is memory row 20 of the first
        // block but memory row 0 of the second.
        uint8_t* const firstA = a.row(h - 1);
        const uint8_t* const firstB = b.row(h - 1);
        ForWordRuns(same ? a.stride() : 0, w, h, {firstA, firstB}, [&](int m, int n) {
            const uint16_t* pb = ReadWords(firstB + size_t(m) * b.stride(), n, sb);
            WithWords(firstA + size_t(m) * a.stride(), n, sa, [&](uint16_t* pa) {
                // A factor such as 2 or -3 takes the integer kernel, while 1.5 goes through the
                // double ones. A factor that is not a number fails the equality test above and
                // also ends in the double kernels.
                if (wholeFactor)
                    oz::dib::kernels::ScaledInt16(pa, pb, n, shift, int32_t(factor), offset, fs, add);
                else if (add)
                    oz::dib::kernels::AddScaled16(pa, pb, n, shift, factor, offset, fs);
                else
                    oz::dib::kernels::SubtractScaled16(pa, pb, n, shift, factor, offset, fs);
            });
        });
        return;
    }
    Lines lines(w);
    int32_t* pa = lines[0];
    int32_t* pb = lines[1];
    for (int y = 0; y < h; ++y) {
        ReadRow(a.row(y), bpp, shift, w, pa);
        ReadRow(b.row(y), bpp, shift, w, pb);
        // The offset changes sign with the operation: it is taken off a sum and added to a
        // difference. For this = 1000, other = 200, factor 1.5 and offset 100 the sum is 300 +
        // 1000 - 100 = 1200 and the difference 1000 - 300 + 100 = 800.
        if (add) {
            for (int x = 0; x < w; ++x)
                pa[x] = ClampToInt(double(pb[x]) * factor + double(pa[x]) - double(offset), 0, fs);
        } else {
            for (int x = 0; x < w; ++x)
                pa[x] = ClampToInt(double(pa[x]) - double(pb[x]) * factor + double(offset), 0, fs);
        }
        WriteRow(a.row(y), bpp, shift, w, pa);
    }
}

} // namespace

void CBaseDib::AddScaled(const CBaseDib& other, int offset, double factor)
{
    ScaledCombine(*this, other, offset, factor, true, FullScale(), PixelShift());
}

void CBaseDib::SubtractScaled(const CBaseDib& other, int offset, double factor)
{
    ScaledCombine(*this, other, offset, factor, false, FullScale(), PixelShift());
}

void CBaseDib::AddShifted(const CBaseDib& other, uint8_t shift)
{
    if (&other == this)
        return;
    Locked a(*this), b(other);
    if (!a.ok() || !b.ok())
        return;
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    const int ps = PixelShift();   // both read with this image's flags
    Lines lines(w);
    int32_t* pa = lines[0];
    int32_t* pb = lines[1];
    // Bit counts may differ here, so each image is read with its own bytes per pixel. The sum is
    // formed in unsigned arithmetic, which wraps instead of overflowing, and is not clamped to the
    // full scale. A shift of 32 or more is undefined in C++ and therefore adds 0. Level 100 with
    // shift 2 adds 400.
    for (int y = 0; y < h; ++y) {
        ReadRow(a.row(y), a.bpp(), ps, w, pa);
        ReadRow(b.row(y), b.bpp(), ps, w, pb);
        for (int x = 0; x < w; ++x)
            pa[x] = int32_t(uint32_t(pa[x]) + (shift < 32 ? uint32_t(pb[x]) << shift : 0u));
        WriteRow(a.row(y), a.bpp(), ps, w, pa);
    }
}

void CBaseDib::PaintIntoColour(const CBaseDib& other, const uint8_t* table)
{
    if (&other == this)
        return;
    Locked a(*this), b(other);
    if (!a.ok() || !b.ok() || a.layout().bitCount != 24 || b.layout().bitCount != 8)
        return;
    const int w = std::min(a.width(), b.width());
    const int h = std::min(a.height(), b.height());
    for (int m = 0; m < h; ++m) {   // rows aligned at the bottom of both pictures
        uint8_t* dst = a.memRow(m);
        const uint8_t* src = b.memRow(m);
        for (int x = 0; x < w; ++x) {
            // The 8-bit level selects a three-byte table entry, level 5 the bytes 15 to 17, copied
            // in the byte order of the 24-bit pixel. The table must reach as far as the highest
            // level in the image, 768 bytes for all 256 levels.
            const unsigned v = src[x];
            uint8_t* p = dst + 3 * size_t(x);
            if (table) {
                const uint8_t* e = table + 3 * size_t(v);
                // An all-zero entry means transparent, so the colour pixel below stays visible.
                // Without a table level 0 plays that part, and other levels are painted as grey.
                if (e[0] || e[1] || e[2]) {
                    p[0] = e[0];
                    p[1] = e[1];
                    p[2] = e[2];
                }
            } else if (v) {
                p[0] = p[1] = p[2] = uint8_t(v);
            }
        }
    }
}

void CBaseDib::SubtractDarkFrame(const CBaseDib& other, float weight, int /*unused*/)
{
    if (&other == this)
        return;
    Locked a(*this), b(other);
    if (!a.ok() || !b.ok() || a.width() != b.width() || a.height() != b.height())
        return;
    const int F = FullScale();
    const int w = a.width();
    // Unlike the sums above, this method accepts images with different depth flags or bit counts.
    // Each is therefore read with its own shift, and only the result is written with the shift of
    // this image.
    const int shiftA = PixelShift(), shiftB = other.PixelShift();
    if (a.bpp() == 2 && b.bpp() == 2) {
        // A large image in fixed point when that gives the same weighted
        // level on every level of the dark frame.
        oz::dib::kernels::FixedFactor fixed;
        // 2^18 pixels is a 512 x 512 image. For smaller images the && stops before FitDarkWeight
        // is called, and fixed is then not used because fast is false.
        const bool fast = size_t(w) * size_t(a.height()) >= (size_t(1) << 18) &&
                          oz::dib::kernels::FitDarkWeight(weight, shiftB, fixed);
        std::vector<uint16_t> sa, sb;
        ForWordRuns(a.stride() == b.stride() ? a.stride() : 0, w, a.height(), {a.memRow(0), b.memRow(0)},
                    [&](int m, int n) {
                        const uint16_t* pb = ReadWords(b.memRow(m), n, sb);
                        WithWords(a.memRow(m), n, sa, [&](uint16_t* pa) {
                            if (fast)
                                oz::dib::kernels::DarkFrameFixed16(pa, pb, n, shiftA, fixed, F);
                            else
                                oz::dib::kernels::DarkFrame16(pa, pb, n, shiftA, shiftB, weight, F);
                        });
                    });
        return;
    }
    Lines lines(w);
    int32_t* q = lines[0];
    int32_t* s = lines[1];
    for (int y = 0; y < a.height(); ++y) {
        ReadRow(a.row(y), a.bpp(), shiftA, w, q);
        ReadRow(b.row(y), b.bpp(), shiftB, w, s);
        for (int x = 0; x < w; ++x) {
            const int Q = q[x], S = s[x];
            const float d = float(S) * weight;
            // Converting a float outside the int range is undefined, so the weighted dark level is
            // limited first. The bound of 1e9 also leaves room for Q - dark in 32 bits.
            const int dark = d >= 1e9f ? 1000000000 : d <= -1e9f ? -1000000000 : int(d);
            // A dark level of 2 or less counts as no dark signal, and nothing is subtracted for
            // it. For larger ones, Q = 1000, S = 200 and weight 1 give 800, while Q = 210 gives
            // 10, which the floor below turns into 9.
            int P = S > 2 ? Q - dark : Q;
            P = P < 0 ? 9 : P;                       // a negative difference becomes 9
            P = (S <= 2 && Q < 10) ? 9 : P;
            int r = P < 19 ? 9 : std::min(P, F);
            // A pixel that was at full scale before the subtraction stays there, so saturated
            // areas remain recognisable as such. Other results below 19 become 9, and none exceeds
            // F.
            q[x] = Q >= F ? F : r;
        }
        WriteRow(a.row(y), a.bpp(), shiftA, w, q);
    }
}

// ---------------------------------------------------------------- fills

void CBaseDib::Fill(int value)
{
    Locked a(*this);
    if (!a.ok())
        return;
    const int w = a.width();
    Lines lines(w, 1);
    // The value is a working level and not a raw sample: the line is filled once and WriteRow is
    // handed the pixel shift with it for each row.
    std::fill(lines[0], lines[0] + w, value);
    for (int y = 0; y < a.height(); ++y)
        WriteRow(a.row(y), a.bpp(), PixelShift(), w, lines[0]);
}

void CBaseDib::MarkBorder()
{
    Locked a(*this);
    if (!a.ok())
        return;
    const int w = a.width(), h = a.height(), bpp = a.bpp();
    for (int y = 0; y < h; ++y) {
        uint8_t* row = a.row(y);
        // The frame is not symmetric: four rows at the top and four columns at the left, but three
        // at the bottom and right. At a width of 100 these are columns 0 to 3 and 97 to 99. An
        // image up to 7 pixels wide or high is covered completely.
        const bool full = y < 4 || y >= h - 3;
        for (int x = 0; x < w; ++x) {
            if (full || x < 4 || x >= w - 3)
                SetPixelValue(row + size_t(x) * size_t(bpp), bpp, 20);
        }
    }
}

void CBaseDib::SetFromDoubles(const double* values, size_t count)
{
    Locked a(*this);
    if (!a.ok() || !values)
        return;
    const int w = a.width(), h = a.height();
    // The values are expected without padding, w per row and top row first. Too few leave the
    // image unchanged, and extra ones are ignored.
    if (count < size_t(w) * size_t(h))
        return;
    Lines lines(w, 1);
    int32_t* line = lines[0];
    for (int y = 0; y < h; ++y) {
        const double* src = values + size_t(y) * size_t(w);
        // The fraction is cut off and the number brought into the int range before conversion,
        // since a larger double has no defined int value. This is not yet a limit to the full
        // scale of the image.
        for (int x = 0; x < w; ++x)
            line[x] = ClampToInt(std::trunc(src[x]), std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max());
        WriteRow(a.row(y), a.bpp(), PixelShift(), w, line);
    }
}

CGlobalMemory CBaseDib::ToFloatBuffer() const
{
    if (IsEmpty())
        return CGlobalMemory();
    const int w = GetWidth(), h = GetHeight();
    CGlobalMemory out = CGlobalMemory::Alloc(size_t(w) * size_t(h) * sizeof(float));
    if (!out)
        return out;
    Locked a(*this);
    // An image that cannot be locked must not hand out a block with no pixels in it, so the memory
    // is freed again before the return.
    if (!a.ok()) {
        out.Free();
        return out;
    }
    {
        // The lock lives in its own block so that it ends before the memory goes back to the
        // caller.
        CGlobalLock lock(out);
        float* dst = reinterpret_cast<float*>(lock.data());
        Lines lines(a.width(), 1);
        // The buffer was sized from GetWidth and GetHeight before the image was locked, so the
        // loops respect both those sizes and the locked ones. Row y starts at element y * w, top
        // row first and without padding.
        for (int y = 0; y < a.height() && y < h; ++y) {
            ReadRow(a.row(y), a.bpp(), PixelShift(), a.width(), lines[0]);
            for (int x = 0; x < a.width() && x < w; ++x)
                dst[size_t(y) * size_t(w) + size_t(x)] = float(lines[0][x]);
        }
    }
    return out;
}

void CBaseDib::ShiftSamples(int bits)
{
    Locked a(*this);
    if (!a.ok() || a.layout().bitCount != 16 || bits < 0)
        return;
    const int w = a.width();
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int m = 0; m < a.height(); ++m) {
        // This works on the stored words and not on levels, so no pixel shift is involved. Bits
        // pushed out at the top are lost: 0x0FFF shifted by 4 gives 0xFFF0, and shifted by 8 gives
        // 0xFF00. From 16 bits on the result is set to 0 outright.
        LoadWords(a.memRow(m), w, row.data());
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = bits >= 16 ? 0 : uint16_t(uint32_t(row[size_t(x)]) << bits);
        StoreWords(a.memRow(m), w, row.data());
    }
}

// ---------------------------------------------------------------- inversion and level curves

bool CBaseDib::Invert()
{
    Locked a(*this);
    // The result tells whether there is a block at all. One that exists but does not pass ok()
    // returns true with its pixels unchanged.
    if (!a.base() || !a.ok())
        return a.base() != nullptr;
    const int w = a.width();
    const int bits = a.layout().bitCount;
    if (bits == 8) {
        // The stored index is mirrored, 10 becoming 245, while the colour table stays as it is.
        // The visible effect therefore depends on the table.
        for (int m = 0; m < a.height(); ++m) {
            uint8_t* row = a.memRow(m);
            for (int x = 0; x < w; ++x)
                row[x] = uint8_t(255 - row[x]);
        }
    } else if (bits == 16) {
        const int s = SignificantShift();
        std::vector<uint16_t> scratch;
        ForWordRuns(a.stride(), w, a.height(), {a.memRow(0)}, [&](int m, int n) {
            WithWords(a.memRow(m), n, scratch, [&](uint16_t* r) { oz::dib::kernels::Invert16(r, n, s); });
        });
    } else {
        for (int m = 0; m < a.height(); ++m) {
            // Only the 3 * w colour bytes are inverted, each on its own; bytes that pad the row to
            // its stride are left out.
            uint8_t* row = a.memRow(m);
            for (size_t i = 0; i < 3 * size_t(w); ++i)
                row[i] = uint8_t(255 - row[i]);
        }
    }
    return true;
}

namespace {

// Applies a table indexed by the raw sample (byte or word) to every pixel of
// an 8- or 16-bit image.
void ApplyRawTable(const Locked& a, const std::vector<uint16_t>& table)
{
    // There is no range check on the lookup, so the table must cover every raw value: 256 entries
    // for bytes, 65536 for words. A 24-bit image must not come here, as it would be read as words.
    const int w = a.width();
    if (a.bpp() == 1) {
        for (int m = 0; m < a.height(); ++m) {
            uint8_t* row = a.memRow(m);
            for (int x = 0; x < w; ++x)
                row[x] = uint8_t(table[row[x]]);
        }
        return;
    }
    std::vector<uint16_t> row(static_cast<size_t>(w));
    for (int m = 0; m < a.height(); ++m) {
        LoadWords(a.memRow(m), w, row.data());
        for (int x = 0; x < w; ++x)
            row[size_t(x)] = table[row[size_t(x)]];
        StoreWords(a.memRow(m), w, row.data());
    }
}

} // namespace

void CBaseDib::ApplyPower(float exponent)
{
    Locked a(*this);
    if (!a.ok())
        return;
    // L is the level that the curve maps onto itself. If several depth flags were set the deepest
    // would win, and without a flag the size of the colour table decides.
    int L;
    if (m_b16Bit)
        L = 65535;
    else if (m_b14Bit)
        L = 16383;
    else if (m_b12Bit)
        L = 4095;
    else if (m_b10Bit)
        L = 1023;
    else
        L = DIBNumColors(a.base(), true) - 1;
    if (L <= 0)
        return;   // a level of 0 would divide by zero
    const double p = exponent;
    // The level is scaled to 0..1, raised to the power and scaled back, so for a positive exponent
    // 0 and L stay fixed. With L = 4095 and exponent 0.5, level 1024 becomes 4095 * sqrt(1024 /
    // 4095) = 2047.75, cut to 2047.
    auto curve = [&](int v) { return ClampToInt(std::trunc(L * std::pow(double(v) / L, p)), 0, L); };
    const int bpp = a.bpp();
    if (bpp <= 2) {
        // The power is computed once per possible raw value instead of once per pixel. The word
        // table has all 65536 entries because it is indexed by the raw sample, including any bits
        // below the shift. Those bits do not affect the level and come out as 0.
        std::vector<uint16_t> table(bpp == 1 ? 256 : 65536);
        const int shift = PixelShift();
        for (size_t raw = 0; raw < table.size(); ++raw) {
            const int v = bpp == 1 ? int(raw) : int(raw >> shift);
            const int r = curve(v);
            table[raw] = bpp == 1 ? uint16_t(std::clamp(r, 0, 255)) : uint16_t(uint32_t(r) << shift);
        }
        ApplyRawTable(a, table);
        return;
    }
    // A table for 24 bits would need 16 million entries, so here the curve runs for each pixel.
    // The three bytes are taken as one number and not as separate colours.
    for (int m = 0; m < a.height(); ++m) {
        uint8_t* row = a.memRow(m);
        for (int x = 0; x < a.width(); ++x)
            WriteSample24(row + 3 * size_t(x), uint32_t(curve(int(ReadSample24(row + 3 * size_t(x))))));
    }
}

void CBaseDib::ApplyGainRamp()
{
    Locked a(*this);
    // A width of 1 would make n zero and the division for g undefined.
    if (!a.ok() || a.width() < 2)
        return;
    // The gain is in percent and peaks in the middle. A width of 200 gives n = 100 and g = 3, so
    // it climbs from 100 at column 0 to 397 at column 99, is 400 at column 100 and falls to 103 at
    // column 199.
    const int w = a.width(), n = w / 2, g = 300 / n;
    const int64_t fs = FullScale();
    // The factors are 64-bit because a 24-bit level times 400 percent is about 6.7e9, too much for
    // 32 bits before the division by 100.
    std::vector<int64_t> factor(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x)
        factor[size_t(x)] = x < n ? 100 + int64_t(g) * x : 100 + int64_t(g) * (w - x);
    Lines lines(w, 1);
    int32_t* line = lines[0];
    for (int y = 0; y < a.height(); ++y) {
        ReadRow(a.row(y), a.bpp(), PixelShift(), w, line);
        for (int x = 0; x < w; ++x)
            line[x] = int32_t(std::min(fs, factor[size_t(x)] * line[x] / 100));
        WriteRow(a.row(y), a.bpp(), PixelShift(), w, line);
    }
}

void CBaseDib::CorrectVignetting(double a, double b, double c, double d, double e)
{
    Locked img(*this);
    if (!img.ok())
        return;
    const int w = img.width(), h = img.height();
    if (w < 3 || h < 3)
        return;
    const int cx = (w - 1) / 2, cy = (h - 1) / 2;
    // R is the distance from the centre to the far corner, the largest radius in the picture. The
    // zone limits r1 and r2 are fractions d and e of half the longer side. With d and e from 0 to
    // 1 both stay below R, which keeps the divisors in loss positive.
    const double R = std::sqrt(double(w - 1 - cx) * (w - 1 - cx) + double(h - 1 - cy) * (h - 1 - cy));
    const double half = w > h ? cx : cy;
    const double r1 = std::trunc(half * d), r2 = std::trunc(half * e);
    // The light loss is a chain of three straight lines with strengths a, b and c, each starting
    // from the value where the previous one ended, so there is no visible ring at r1 or r2. This
    // needs d <= e.
    auto loss = [&](double r) {
        if (r < r1)
            return a * r / R;
        if (r < r2)
            return a * r1 / R + b * (r - r1) / (R - r1);
        return a * r1 / R + b * (r2 - r1) / (R - r1) + c * (r - r2) / (R - r2);
    };
    const int fs = FullScale(), bpp = img.bpp();
    for (int y = 1; y <= h - 2; ++y) {
        uint8_t* row = img.row(y);
        for (int x = 1; x <= w - 2; ++x) {
            uint8_t* p = row + size_t(x) * size_t(bpp);
            const int v = ReadSample(p, bpp);
            // Levels up to 100 are left alone, as is the outermost ring of pixels that the loops
            // skip.
            if (v <= 100)
                continue;
            const double r = std::sqrt(double(x - cx) * (x - cx) + double(y - cy) * (y - cy));
            // Dividing by what is left of the light restores the level, which requires a loss
            // below 1. In a 1001 x 1001 image R is about 707; with a = 0.2 and r = 100 inside the
            // first zone the loss is 0.028, and level 1000 becomes 1029.
            SetPixelValue(p, bpp, ClampToInt(double(v) / (1.0 - loss(r)), 0, fs));
        }
    }
}

void CBaseDib::AddDarkNoise(double amplitude, uint8_t allPixels)
{
    Locked a(*this);
    if (!a.ok())
        return;
    int threshold, base, limit;
    // The 16-bit constants are 16 times those of the other depths: 112 = 16 * 7 and 1120 = 16 *
    // 70, with the amplitude scaled alike. The allPixels switch acts only in this branch, where it
    // lifts the threshold to 65535.
    if (m_b16Bit) {
        amplitude *= 16;
        threshold = allPixels ? 65535 : 1120;
        base = 112;
        limit = 65535;
    } else {
        threshold = 70;
        base = 7;
        limit = m_b14Bit ? 16383 : m_b12Bit ? 4095 : m_b10Bit ? 1023 : 255;
    }
    // One random floor is drawn for the whole image. Pixels below it are raised to it before their
    // own noise is added, so t must be fixed before the loop starts.
    const int t = base + int(std::trunc(GaussRandom() * amplitude));
    const int w = a.width(), bpp = a.bpp();
    for (int y = 0; y < a.height(); ++y) {
        uint8_t* row = a.row(y);
        for (int x = 0; x < w; ++x) {
            uint8_t* p = row + size_t(x) * size_t(bpp);
            // The raised level is used for the test, but a pixel at or above the threshold is
            // skipped without being written. Only the dark part of the picture receives noise.
            const int wv = std::max(ReadSample(p, bpp), t);
            if (wv >= threshold)
                continue;
            int A = 0;
            bool found = false;
            // The draw is repeated until it lies in range; a floor outside the
            // range could make that endless, so the number of draws is bounded.
            for (int attempt = 0; attempt < 1000 && !found; ++attempt) {
                A = wv + int(std::trunc(GaussRandom() * amplitude));
                // A draw that falls to the floor or below is set to the floor. With t inside
                // 0..limit such a draw is accepted, and only draws above the limit are repeated.
                if (A <= t)
                    A = t;
                found = A >= 0 && A <= limit;
            }
            if (!found)
                A = std::clamp(A, 0, limit);
            SetPixelValue(p, bpp, A);
        }
    }
}

// ---------------------------------------------------------------- in-place neighbour means

namespace {

// Each inner pixel, row by row and in place (a pixel sees its upper and left
// neighbours already smoothed), replaced by mean() of the sum of its 3x3
// neighbourhood, the centre counted only when withCentre.
template <class Mean>
void SmoothInPlace3x3(const CBaseDib& dib, bool withCentre, Mean mean)
{
    Locked a(dib);
    if (!a.ok() || a.width() < 3 || a.height() < 3)
        return;
    const int bpp = a.bpp();
    for (int y = 1; y <= a.height() - 2; ++y) {
        for (int x = 1; x <= a.width() - 2; ++x) {
            int64_t sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (withCentre || dx || dy)
                        sum += dib.ReadSample(a.row(y + dy) + size_t(x + dx) * size_t(bpp), bpp);
            // The mean is written before the next pixel is read, which makes the result depend on
            // the scan order. Smoothing through a copy or in parallel rows would give different
            // pixels.
            dib.SetPixelValue(a.row(y) + size_t(x) * size_t(bpp), bpp, mean(sum));
        }
    }
}

} // namespace

void CBaseDib::SmoothNeighbours8()
{
    // The shift divides by the 8 neighbours and drops the fraction, so a sum of 807 gives 100.
    SmoothInPlace3x3(*this, false, [](int64_t sum) { return int(sum >> 3); });
}

void CBaseDib::SmoothBox9()
{
    SmoothInPlace3x3(*this, true, [](int64_t sum) { return int(sum / 9); });
}

bool CBaseDib::IsNeighbourSmoothed() const
{
    Locked a(*this);
    // Every test block must lie inside the image.
    if (!a.ok() || a.width() < 50 || a.height() < 50)
        return false;
    // Each percentage gives both x and y, so the test points lie along the diagonal. At the
    // smallest accepted size of 50 the 2 percent point is pixel 1, whose block just starts at 0,
    // and the 80 percent point is pixel 40.
    static constexpr int kPercent[15] = {2, 7, 25, 53, 54, 60, 65, 75, 10, 5, 52, 80, 11, 20, 60};
    const int bpp = a.bpp();
    for (int g : kPercent) {
        const int x = a.width() * g / 100, y = a.height() * g / 100;
        int64_t sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    sum += ReadSample(a.row(y + dy) + size_t(x + dx) * size_t(bpp), bpp);
        // The centre must equal the truncated mean of its eight neighbours exactly, and the first
        // point that differs settles the answer. A completely flat image also passes.
        if (ReadSample(a.row(y) + size_t(x) * size_t(bpp), bpp) != sum / 8)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- defect-pixel cleaners

namespace {

// Dark and Hot also treat the border and the corners, while DarkInner and BrightInner stop after
// the interior.
enum class Cleaner { Dark, Hot, DarkInner, BrightInner };

// The limit is cut to a whole level before the comparison. For a mean of 1000 and f = 0.8 it is
// 800, so 799 is replaced as a dark pixel and 800 stays.
int LimitOf(int64_t mean, double f) { return int(std::trunc(double(uint64_t(mean)) * f)); }

} // namespace

static void CleanDefects(CBaseDib& dib, Cleaner kind, uint8_t mode)
{
    // The size is taken outside the locked block because the corner step needs it after that lock
    // has ended. The return for images below 3 x 3 leaves the whole function, so the corners can
    // rely on having inner neighbours.
    const int w = dib.GetWidth(), h = dib.GetHeight();
    {
        Locked a(dib);
        if (!a.ok() || a.width() < 3 || a.height() < 3)
            return;
        const int bpp = a.bpp();
        auto at = [&](int x, int y) { return a.row(y) + size_t(x) * size_t(bpp); };
        auto val = [&](int x, int y) { return dib.ReadSample(at(x, y), bpp); };
        // Interior.
        for (int y = 1; y <= h - 2; ++y) {
            for (int x = 1; x <= w - 2; ++x) {
                // Corrections are made in place, so the neighbours above and to the left may
                // already have been replaced. A repaired defect then no longer distorts the mean
                // of the pixels after it.
                int64_t sum = 0;
                int below2000 = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        if (dx || dy) {
                            const int v = val(x + dx, y + dy);
                            sum += v;
                            below2000 += v < 2000;
                        }
                const int64_t mean8 = sum >> 3;
                const int c = val(x, y);
                bool replace = false;
                switch (kind) {
                case Cleaner::Dark: replace = c < LimitOf(mean8, 0.8); break;
                case Cleaner::DarkInner: replace = c < LimitOf(mean8, 0.78); break;
                case Cleaner::BrightInner: replace = c > LimitOf(mean8, 1.25); break;
                case Cleaner::Hot: {
                    // A nonzero mode tightens the test, most of all for levels below 270. With a
                    // neighbour mean of 200 a pixel at 240 is replaced in that mode, but not in
                    // mode 0, where the limit is 300. At least five neighbours must also lie below
                    // 2000, which keeps bright picture areas out.
                    const double f = mode ? (c < 270 ? 1.15 : 1.3) : 1.5;
                    replace = below2000 >= 5 && c > LimitOf(mean8, f);
                    break;
                }
                }
                if (replace)
                    dib.SetPixelValue(at(x, y), bpp, int(mean8));
            }
        }
        if (kind == Cleaner::DarkInner || kind == Cleaner::BrightInner)
            return;
        // The border uses one factor per kind. For Hot this is 1.1 whatever the mode, and the
        // count of neighbours below 2000 plays no part here.
        const double f = kind == Cleaner::Dark ? 0.8 : 1.1;
        auto fix = [&](int x, int y, int64_t mean) {
            const int c = val(x, y);
            const bool replace = kind == Cleaner::Dark ? c < LimitOf(mean, f) : c > LimitOf(mean, f);
            if (replace)
                dib.SetPixelValue(at(x, y), bpp, int(mean));
        };
        // Border: top row, bottom row, left column, right column (corners excluded).
        for (int edge = 0; edge < 2; ++edge) {
            const int y = edge == 0 ? 0 : h - 1, inner = edge == 0 ? 1 : h - 2;
            // An edge pixel has five neighbours: two along the edge and three in the next row
            // inwards. The side columns below work the same way, after the rows, and both loops
            // leave out the corners.
            for (int x = 1; x <= w - 2; ++x)
                fix(x, y, (int64_t(val(x - 1, y)) + val(x + 1, y) + val(x - 1, inner) + val(x, inner) +
                           val(x + 1, inner)) / 5);
        }
        for (int edge = 0; edge < 2; ++edge) {
            const int x = edge == 0 ? 0 : w - 1, inner = edge == 0 ? 1 : w - 2;
            for (int y = 1; y <= h - 2; ++y)
                fix(x, y, (int64_t(val(x, y - 1)) + val(x, y + 1) + val(inner, y - 1) + val(inner, y) +
                           val(inner, y + 1)) / 5);
        }
    }
    // Corners, read pixel by pixel after the border passes.
    const int xs[4] = {0, w - 1, 0, w - 1}, ys[4] = {0, 0, h - 1, h - 1};
    const double f = kind == Cleaner::Dark ? 0.8 : 1.1;
    for (int i = 0; i < 4; ++i) {
        const int x = xs[i], y = ys[i];
        const int nx = x == 0 ? 1 : w - 2, ny = y == 0 ? 1 : h - 2;
        // A corner has three neighbours, one along each edge and the diagonal one. The edge
        // neighbours have been through the border pass by now, so the order of the steps affects
        // this mean.
        const int64_t mean3 = (int64_t(dib.GetPixel(nx, y)) + dib.GetPixel(x, ny) + dib.GetPixel(nx, ny)) / 3;
        const int c = dib.GetPixel(x, y);
        const bool replace = kind == Cleaner::Dark ? c < LimitOf(mean3, f) : c > LimitOf(mean3, f);
        if (replace) {
            // The lock is taken again only for the write, since the one used for the interior and
            // border ended with its block.
            Locked a(dib);
            if (a.ok())
                dib.SetPixelValue(a.row(y) + size_t(x) * size_t(a.bpp()), a.bpp(), int(mean3));
        }
    }
}

void CBaseDib::RemoveDarkPixels() { CleanDefects(*this, Cleaner::Dark, 0); }
void CBaseDib::RemoveHotPixels(uint8_t mode) { CleanDefects(*this, Cleaner::Hot, mode); }
void CBaseDib::RemoveDarkPixelsInner() { CleanDefects(*this, Cleaner::DarkInner, 0); }
void CBaseDib::RemoveBrightPixelsInner() { CleanDefects(*this, Cleaner::BrightInner, 0); }

void CBaseDib::LimitRowSteps()
{
    Locked a(*this);
    if (!a.ok())
        return;
    const int w = a.width();
    Lines lines(w, 1);
    int32_t* v = lines[0];
    for (int y = 0; y < a.height(); ++y) {
        ReadRow(a.row(y), a.bpp(), PixelShift(), w, v);
        // Each pixel is compared with its left neighbour after that one was limited, so a held
        // level carries on until the row comes back within 10 percent. The row 100, 120, 125, 108
        // becomes 100, 100, 100, 108. Falling steps are kept. A zero on the left has no ratio, so
        // there any positive level counts as a rise.
        for (int x = 1; x < w; ++x) {
            const bool rise = v[x - 1] == 0 ? v[x] > 0 : double(v[x]) / double(v[x - 1]) > 1.1;
            if (rise)
                v[x] = v[x - 1];
        }
        WriteRow(a.row(y), a.bpp(), PixelShift(), w, v);
    }
}

// ---------------------------------------------------------------- contrast and brightness

bool CBaseDib::ScaleByPercent(int percent)
{
    // 50 percent is the neutral setting with factor 1, and 100 percent doubles the levels.
    const double x = percent * 0.02;
    switch (GetBitCount()) {
    case 8: return Contrast8(x);
    case 16:
    case 24: return ContrastWide(x);
    default: return false;
    }
}

bool CBaseDib::OffsetByPercent(int percent)
{
    const double x = percent * double(0.01f);   // the single-precision constant is part of the result
    const int bits = GetBitCount();
    int K;
    if (bits == 8)
        K = 256;
    else if (bits == 16 && m_b10Bit)
        K = 1022;
    else if (bits == 16 && m_b12Bit)
        K = 4092;
    else if (bits == 16 && m_b14Bit)
        K = 16380;
    else if (bits == 16 && m_b16Bit)
        K = 65532;
    else if (bits == 24)
        K = 16777212;
    else
        return false;
    // Half the range is taken off so that the offset runs from negative to positive. Since 0.01f
    // is slightly below 0.01, 50 percent at 8 bits gives 127.99, cut to 127, and an offset of -1;
    // 0 percent gives -128 and 100 percent gives 127.
    const int offset = int(std::trunc(K * x)) - K / 2;
    return bits == 8 ? Brightness8(offset) : BrightnessWide(offset);
}

namespace {

bool HasGreyMarkerFreeTable(const Locked& a)
{
    const Layout& l = a.layout();
    // The check reads four-byte entries, so it needs a table of that form with at least the first
    // nine entries present.
    if (l.core || l.tableBytes < 9 * 4)
        return false;
    const uint8_t* t = a.base() + l.tableOffset;
    // The table counts as plain grey when entries 0 to 8 hold their own index in all three
    // colours. Level8 then treats all 256 levels as picture data; otherwise it keeps levels 1 to 9
    // and 246 to 254 for markers.
    for (int i = 0; i < 9; ++i)
        if (t[4 * i] != i || t[4 * i + 1] != i || t[4 * i + 2] != i)
            return false;
    return true;
}

template <class F> bool Level8(const CBaseDib& dib, F f)
{
    Locked a(dib);
    if (!a.ok() || a.layout().bitCount != 8)
        return false;
    std::vector<uint16_t> table(256);
    const bool grey = HasGreyMarkerFreeTable(a);
    for (int v = 0; v < 256; ++v) {
        const double r = f(v);
        if (grey) {
            table[size_t(v)] = uint16_t(ClampToInt(r, 0, 255));
        } else if ((v > 9 && v < 246) || v == 0 || v == 255) {
            // Picture levels must not land on marker levels. A result above 255 becomes 255 and
            // one below 0 becomes 0, but one from 0 to 9 is moved to 10 and one from 246 to 255 to
            // 245. Level 200 times 1.24 is 248 and so ends at 245.
            int n;
            if (r > 255)
                n = 255;
            else if (r < 0)
                n = 0;
            else if (r <= 9)
                n = 10;
            else if (r >= 246)
                n = 245;
            else
                n = int(r);
            table[size_t(v)] = uint16_t(n);
        } else {
            table[size_t(v)] = uint16_t(v);   // marker levels stay
        }
    }
    ApplyRawTable(a, table);
    return true;
}

} // namespace

bool CBaseDib::Contrast8(double factor) { return Level8(*this, [&](int v) { return factor * v; }); }

bool CBaseDib::Brightness8(int offset) { return Level8(*this, [&](int v) { return double(v) + offset; }); }

namespace {

// limit: the flags' full scale, or 0 for the largest value of the bit count.
template <class F> bool LevelWide(const CBaseDib& dib, int limit, int shift, F f)
{
    Locked a(dib);
    if (!a.ok() || (a.layout().bitCount != 16 && a.layout().bitCount != 24))
        return false;
    // The function runs once per raw word, on the level without its low shift bits. The result is
    // clamped before it is shifted back, so it cannot spill over the top of the word as long as
    // the limit fits the shift.
    if (a.layout().bitCount == 16) {
        const int g = limit ? limit : 65535;
        std::vector<uint16_t> table(65536);
        for (uint32_t w = 0; w < 65536; ++w)
            table[w] = uint16_t(uint32_t(ClampToInt(f(double(w >> shift)), 0, g)) << shift);
        ApplyRawTable(a, table);
        return true;
    }
    const int g = limit ? limit : 16777215;
    for (int m = 0; m < a.height(); ++m) {
        uint8_t* row = a.memRow(m);
        for (int x = 0; x < a.width(); ++x) {
            uint8_t* p = row + 3 * size_t(x);
            WriteSample24(p, uint32_t(ClampToInt(f(double(ReadSample24(p))), 0, g)));
        }
    }
    return true;
}

} // namespace

bool CBaseDib::ContrastWide(double factor)
{
    // The 16-bit flag is not asked for: a limit of 0 stands for the largest value the bit count
    // can hold, which is 65535 for words.
    const int limit = m_b14Bit ? 16383 : m_b12Bit ? 4095 : m_b10Bit ? 1023 : 0;
    if (GetBitCount() == 16) {
        Locked a(*this);
        if (!a.ok())
            return false;
        const int s = SignificantShift(), w = a.width();
        // A large image in fixed point when that gives the same value on every level.
        oz::dib::kernels::FixedFactor fixed;
        // The size test comes first, so the fit is tried only from 262144 pixels on. Either path
        // must give the same levels, as the choice depends on the image size and on whether the
        // factor fits.
        const bool fast = size_t(w) * size_t(a.height()) >= (size_t(1) << 18) &&
                          oz::dib::kernels::FitContrastFactor(factor, s, limit ? limit : 65535, fixed);
        std::vector<uint16_t> scratch;
        ForWordRuns(a.stride(), w, a.height(), {a.memRow(0)}, [&](int m, int n) {
            WithWords(a.memRow(m), n, scratch, [&](uint16_t* r) {
                if (fast)
                    oz::dib::kernels::ContrastFixed16(r, n, fixed);
                else
                    oz::dib::kernels::Contrast16(r, n, s, factor, limit ? limit : 65535);
            });
        });
        return true;
    }
    // 16-bit images have returned by now, so this handles 24 bits, and LevelWide answers false for
    // other bit counts.
    return LevelWide(*this, limit, SignificantShift(), [&](double v) { return std::trunc(factor * v); });
}

bool CBaseDib::BrightnessWide(int offset)
{
    const int limit = m_b14Bit ? 16383 : m_b12Bit ? 4095 : m_b10Bit ? 1023 : 0;
    return LevelWide(*this, limit, SignificantShift(), [&](double v) { return v + offset; });
}

// ---------------------------------------------------------------- statistics and detection

void CBaseDib::GetMinMax(double& minimum, double& maximum, int threshold) const
{
    Locked a(*this);
    if (!a.ok())
        return;
    // The start value 65536 lies above any 16-bit level and is what the caller gets as minimum
    // when no pixel exceeds the threshold. The threshold applies to the minimum only; the maximum
    // covers all pixels. If the image cannot be locked both outputs keep their old values.
    int mn = 65536, mx = 0;
    const int w = a.width();
    Lines lines(w, 1);
    int32_t* v = lines[0];
    for (int y = 0; y < a.height(); ++y) {
        ReadRow(a.row(y), a.bpp(), PixelShift(), w, v);
        for (int x = 0; x < w; ++x) {
            mx = std::max(mx, v[x]);
            if (v[x] > threshold)
                mn = std::min(mn, v[x]);
        }
    }
    minimum = mn;
    maximum = mx;
}

double CBaseDib::MeanOfRect(int x0, int y0, int x1, int y1) const
{
    Locked a(*this);
    if (!a.ok() || y0 >= y1)
        return 0;
    // The rectangle includes x0 and y0 but not x1 and y1. It is cut to the image first, and if
    // nothing remains the mean is 0, so the division below has a nonzero area.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, a.width());
    y1 = std::min(y1, a.height());
    if (x0 >= x1 || y0 >= y1)
        return 0;
    double sum = 0;
    Lines lines(a.width(), 1);
    for (int y = y0; y < y1; ++y) {
        // The row is read from column 0 up to x1 so that the buffer can be indexed by the picture
        // column itself.
        ReadRow(a.row(y), a.bpp(), PixelShift(), x1, lines[0]);
        for (int x = x0; x < x1; ++x)
            sum += lines[0][x];
    }
    return sum / (double(x1 - x0) * double(y1 - y0));
}

void CBaseDib::SetDepthFromData(uint16_t& low, uint16_t& high, uint8_t depthCode)
{
    Locked a(*this);
    if (!a.ok())
        return;
    // For 8 bits the range is fixed without looking at the pixels, and the depth flags are
    // cleared. For 24 bits the outputs and flags stay as they were.
    if (a.layout().bitCount == 8) {
        low = 0;
        high = 255;
        m_b10Bit = m_b12Bit = m_b14Bit = m_b16Bit = 0;
        return;
    }
    if (a.layout().bitCount != 16)
        return;
    uint32_t lo = 4096, hi = 0;
    std::vector<uint16_t> row(static_cast<size_t>(a.width()));
    for (int m = 0; m < a.height(); ++m) {
        LoadWords(a.memRow(m), a.width(), row.data());
        for (uint16_t w : row) {
            lo = std::min<uint32_t>(lo, w);
            hi = std::max<uint32_t>(hi, w);
        }
    }
    lo >>= 4;
    hi >>= 4;
    // Code 255 asks for the depth to be found from the highest sample: a raw maximum of 16000 is
    // level 1000 after the shift and sets the 10-bit flag. Another code sets the flag it names and
    // reports that depth's full scale as high. A code that names none clears all four and keeps
    // the measured maximum.
    if (depthCode == 255) {
        m_b10Bit = hi > 255 && hi < 1024;
        m_b12Bit = hi > 1023 && hi < 4096;
        m_b14Bit = hi > 4095 && hi < 16384;
        m_b16Bit = hi > 16383;
    } else {
        m_b10Bit = depthCode == 10;
        m_b12Bit = depthCode == 12;
        m_b14Bit = depthCode == 14;
        m_b16Bit = depthCode == 16;
        if (m_b10Bit)
            hi = 1023;
        else if (m_b12Bit)
            hi = 4095;
        else if (m_b14Bit)
            hi = 16383;
        else if (m_b16Bit)
            hi = 65535;
    }
    low = uint16_t(lo);
    high = uint16_t(hi);
}

// ---------------------------------------------------------------- row and pixel access

namespace {

// The span must fit into the stride in bytes, not just into the pixel count. The sum is formed in
// 64 bits so that a large x or count cannot wrap round and pass.
bool RowSpan(int x, int y, int count, int bpp, int stride, int height)
{
    return x >= 0 && y >= 0 && y < height && count >= 0 && bpp >= 1 && bpp <= 3 &&
           (int64_t(x) + count) * bpp <= stride;
}

} // namespace

void CBaseDib::GetRowInts(int x, int y, int count, int* out, const uint8_t* bits, int bytesPerPixel, int stride,
                          int height) const
{
    if (!out || count <= 0)
        return;
    // The output is cleared before the request is checked, so a caller with a row outside the
    // picture gets zeros and not old values.
    std::fill(out, out + count, 0);
    if (!bits || !RowSpan(x, y, count, bytesPerPixel, stride, height))
        return;
    // y counts from the top while the bits start with the bottom row: at height 100, y = 0 is
    // memory row 99. The caller supplies the pointer and must keep it valid, as nothing is locked
    // here.
    const uint8_t* row = bits + size_t(height - 1 - y) * size_t(stride) + size_t(x) * size_t(bytesPerPixel);
    ReadRow(row, bytesPerPixel, SignificantShift(), count, out);
}

void CBaseDib::PutRowInts(int x, int y, int count, const int* in, uint8_t* bits, int bytesPerPixel, int stride,
                          int height) const
{
    if (!in || !bits || count <= 0 || !RowSpan(x, y, count, bytesPerPixel, stride, height))
        return;
    uint8_t* row = bits + size_t(height - 1 - y) * size_t(stride) + size_t(x) * size_t(bytesPerPixel);
    const int s = SignificantShift();
    // Nothing is limited to the full scale, so callers must pass levels that fit. With a shift of
    // 4 the level 5000 becomes 80000, of which the word keeps 14464.
    for (int i = 0; i < count; ++i) {
        uint8_t* p = row + size_t(i) * size_t(bytesPerPixel);
        if (bytesPerPixel == 1)
            p[0] = uint8_t(in[i]);   // the low byte, no clamping
        else if (bytesPerPixel == 2)
            Wr16(p, uint16_t(uint32_t(in[i]) << s));
        else
            WriteSample24(p, uint32_t(in[i]));
    }
}

int CBaseDib::GetSampleAt(int x, int y, const uint8_t* bits, int bytesPerPixel, int stride, int height) const
{
    int v = 0;
    // A position outside the picture gives 0, which cannot be told from a black pixel.
    GetRowInts(x, y, 1, &v, bits, bytesPerPixel, stride, height);
    return v;
}

void CBaseDib::SetSampleAt(int x, int y, int value, uint8_t* bits, int bytesPerPixel, int stride, int height) const
{
    PutRowInts(x, y, 1, &value, bits, bytesPerPixel, stride, height);
}

double CBaseDib::SampleAtClamped(int x, int y, const uint8_t* bits, int width, int height, int bytesPerPixel,
                                 int stride) const
{
    if (!bits || width <= 0 || height <= 0 || bytesPerPixel < 1 || bytesPerPixel > 3 ||
        int64_t(width) * bytesPerPixel > stride)
        return 0;
    // Positions outside the picture take the nearest edge pixel, so the border continues outwards.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return ReadSample(bits + size_t(height - 1 - y) * size_t(stride) + size_t(x) * size_t(bytesPerPixel),
                      bytesPerPixel);
}

double CBaseDib::BilinearAt(double x, double y, const uint8_t* bits, int width, int height, int stride,
                            int bytesPerPixel) const
{
    if (!bits || width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return 0;
    const double tx = std::trunc(x), ty = std::trunc(y);
    // The coordinates are limited before the conversion to int, which would be undefined for very
    // large doubles. One step beyond the edges is kept and then cut by the clamps that follow.
    const int xi = ClampToInt(tx, -1, width + 1);
    const int yi = ClampToInt(ty, -1, height + 1);
    auto sample = [&](int sx, int sy) {
        return SampleAtClamped(sx, sy, bits, width, height, bytesPerPixel, stride);
    };
    if (width < 2 || height < 2)
        return sample(xi, yi);
    // The upper bound is width - 2 so that the right neighbour x0 + 1 still exists, and likewise
    // for the lower row.
    const int x0 = std::clamp(xi, 0, width - 2);
    const int y0 = std::clamp(yi, 0, height - 2);
    if (y0 == 0 || y0 == 1)
        return sample(x0, y0);
    const double s00 = sample(x0, y0), s10 = sample(x0 + 1, y0);
    const double s01 = sample(x0, y0 + 1), s11 = sample(x0 + 1, y0 + 1);
    // The result blends along x in both rows, then along y between them. At x = 10.25, y = 20.5
    // with samples 100 and 200 above and 300 and 340 below, the rows give 125 and 310 and the
    // result is 217.5.
    const double fx = x - tx, fy = y - ty;
    const double top = s00 + fx * (s10 - s00);
    return top + fy * (s01 + fx * (s11 - s01) - top);
}
