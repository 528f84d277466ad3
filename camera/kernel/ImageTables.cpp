#include "camera/kernel/ImageTables.h"

#include "camera/kernel/ImageGeometry.h"
#include "camera/kernel/VectorLoops.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#if OZ_CPU_PATHS
#include <immintrin.h>
#endif

namespace lumakern {

// ---------------------------------------------------------------- tables

void BuildGammaTable(int gamma, uint8_t* table, int length)
{
    if (!table || length < 2)
        return;
    // A gamma of zero or below has no exponent; the smallest gamma stands in.
    const double e = 100.0 / double(std::max(gamma, 1));
    const double top = double(length - 1);
    const double scale = std::pow(top, e) / top;
    for (int i = 0; i < length; ++i) {
        const double v = std::pow(double(i), e) / scale;
        table[i] = uint8_t(std::clamp(int(v), 0, length - 1));
    }
}

void BuildContrastTable(int contrast, uint8_t* table, int length)
{
    if (!table)
        return;
    const double pi = 3.1415926535897625;
    const double angle = double((contrast - 128) * 45 / 128 + 44);
    const double slope = std::tan(angle * pi / 180.0);
    for (int i = 0; i < length; ++i) {
        const int v = int(slope * double(i - 128) + 128.5);
        table[i] = uint8_t(std::clamp(v, 0, length - 1));
    }
}

void BuildStretchTable(int low, int high, uint8_t* table, int length)
{
    if (!table)
        return;
    for (int i = 0; i < length; ++i) {
        int v;
        if (i < low)
            v = 0;
        else if (i >= high)
            v = length - 1;
        else
            v = (i - low) * (length - 1) / (high - low);
        table[i] = uint8_t(std::clamp(v, 0, length - 1));
    }
}

void BuildSaturationTable(int saturation, uint8_t* table, int length)
{
    if (!table)
        return;
    for (int i = 0; i < length; ++i)
        for (int j = 0; j < length; ++j) {
            const int v = i + (j - i) * saturation / 100;
            table[i * length + j] = uint8_t(std::clamp(v, 0, length - 1));
        }
}

void BuildGainTable(int gain, uint8_t* table, int length)
{
    if (!table)
        return;
    for (int i = 0; i < length; ++i)
        table[i] = uint8_t(std::clamp(i * gain / 64, 0, length - 1));
}

// ---------------------------------------------------------------- colour table

namespace {

uint8_t* g_colourTable = nullptr;
bool g_colourTableFilled = false;   // the table has no inputs: filled once per block
constexpr size_t kColourEntries = size_t(1) << 24;

// Coefficients of one row of the correction, moved toward the identity for
// highlights: v of 180 or more gives k = (v - 180) / 75.
struct RowCoefficients {
    double diagonal[256], first[256], second[256];
    RowCoefficients(double d, double p1, double p2)
    {
        for (int v = 0; v < 256; ++v) {
            const double k = v >= 180 ? double(v - 180) / 75.0 : 0.0;
            diagonal[v] = d - k * (d - 1.0);
            first[v] = p1 - k * p1;
            second[v] = p2 - k * p2;
        }
    }
};

inline uint8_t Clamp255(double v)
{
    const int i = int(v); // toward zero
    return uint8_t(i < 0 ? 0 : i > 255 ? 255 : i);
}

} // namespace

bool BuildColourTable()
{
    if (!g_colourTable)
        g_colourTable = static_cast<uint8_t*>(std::malloc(kColourEntries * 3));
    if (!g_colourTable)
        return false;
    if (g_colourTableFilled)
        return true;
    // T0 = a D0 - b P01 - c P02;  T1 = b D1 - a P10 - c P12;  T2 = c D2 - b P21 - a P20
    static const RowCoefficients row0(1.6259973472, 0.5043470233, 0.0019609669);
    static const RowCoefficients row1(1.6784839334, 0.5418708657, 0.2271528925);
    static const RowCoefficients row2(1.3442191098, 0.3185587856, 0.0612704825);
    std::vector<double> t0(256), t1(256), t2(256);
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const double a0 = a * row0.diagonal[a] - b * row0.first[a];
            const double b1 = b * row1.diagonal[b] - a * row1.first[b];
            uint8_t* out = g_colourTable + (size_t(a) * 65536 + size_t(b) * 256) * 3;
            for (int c = 0; c < 256; ++c) {
                out[3 * c] = Clamp255(a0 - c * row0.second[a]);
                out[3 * c + 1] = Clamp255(b1 - c * row1.second[b]);
                out[3 * c + 2] = Clamp255(c * row2.diagonal[c] - b * row2.first[c] - a * row2.second[c]);
            }
        }
    }
    g_colourTableFilled = true;
    return true;
}

void FreeColourTable()
{
    std::free(g_colourTable);
    g_colourTable = nullptr;
    g_colourTableFilled = false;
}

const uint8_t* ColourTable()
{
    return g_colourTable;
}

// ---------------------------------------------------------------- YUV

void ConvertYuv422ToBgr(const uint8_t* source, CamImage* destination, int width, int height, bool yuy2)
{
    uint8_t* out = ImagePixels(destination);
    if (!source || !out || width < 0 || height < 0)
        return;
    const size_t pixels = size_t(width) * height;
    auto convert = [](int y, int u, int v, uint8_t* p) {
        const int c = y - 16, d = u - 128, e = v - 128;
        p[0] = uint8_t(std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255));
        p[1] = uint8_t(std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255));
        p[2] = uint8_t(std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255));
    };
    for (size_t i = 0; i < pixels; i += 2) {
        const uint8_t* s = source + i * 2;
        const int y0 = yuy2 ? s[0] : s[1], u = yuy2 ? s[1] : s[0];
        if (i + 1 == pixels) {
            // An odd last pixel has no pair: its two bytes only, without a V sample.
            convert(y0, u, 128, out + i * 3);
            break;
        }
        const int y1 = yuy2 ? s[2] : s[3], v = yuy2 ? s[3] : s[2];
        convert(y0, u, v, out + i * 3);
        convert(y1, u, v, out + (i + 1) * 3);
    }
}

// ---------------------------------------------------------------- demosaicing

namespace {

// Site kinds: 0 blue, 1 red, 2 green in a row with blue, 3 green in a row with red.
enum Site { kBlue = 0, kRed = 1, kGreenBlueRow = 2, kGreenRedRow = 3 };

// Colour of the mosaic at column and row parity: 'B', 'G' or 'R'.
char ColourAt(int pattern, int column, int row)
{
    static const char* const colours[5] = {"    ", "BGGR", "GBRG", "RGGB", "GRBG"};
    return colours[pattern][(row & 1) * 2 + (column & 1)];
}

int SiteAt(int pattern, int column, int row)
{
    const char c = ColourAt(pattern, column, row);
    if (c == 'B')
        return kBlue;
    if (c == 'R')
        return kRed;
    return ColourAt(pattern, column + 1, row) == 'B' ? kGreenBlueRow : kGreenRedRow;
}

// One output pixel from the 3 x 3 window: c the centre, cross = N+S+E+W,
// diag = the four diagonals, ew = E+W, ns = N+S.
template <typename T, int Kind>
inline void Interpolate(uint32_t c, uint32_t ew, uint32_t ns, uint32_t diag, T* out)
{
    if constexpr (Kind == kBlue || Kind == kRed) {
        const T own = T(c);
        const T green = T((ew + ns + 2) >> 2);
        const T other = T((diag + 2) >> 2);
        out[0] = Kind == kBlue ? own : other;
        out[1] = green;
        out[2] = Kind == kBlue ? other : own;
    } else {
        const T green = T((4 * c + diag) >> 3);
        const T rowColour = T((ew + 1) >> 1);
        const T columnColour = T((ns + 1) >> 1);
        out[0] = Kind == kGreenBlueRow ? rowColour : columnColour;
        out[1] = green;
        out[2] = Kind == kGreenBlueRow ? columnColour : rowColour;
    }
}

// Interpolates count pixels whose centres are mid[1 .. count] (neighbours at
// mid[0 .. count+1] of the three rows). RedRow: the row holds red and green
// sites, else blue and green; GreenFirst: the even pixels are the green ones.
// Every pixel computes both site formulas and keeps one by its parity, which
// lets the compiler turn the loop into vector code.
// 8-bit sums fit 16 bits (at most 8 x 255), which keeps more pixels per vector.
template <typename T> using SumOf = std::conditional_t<sizeof(T) == 1, uint16_t, uint32_t>;

template <typename T, bool RedRow, bool GreenFirst>
LUMAKERN_ALWAYS_INLINE void InterpolateRow(const T* LUMAKERN_RESTRICT below, const T* LUMAKERN_RESTRICT mid,
                                           const T* LUMAKERN_RESTRICT above, int count, T* LUMAKERN_RESTRICT out,
                                           T* LUMAKERN_RESTRICT scratch)
{
    using Sum = SumOf<T>;
    // The three colours go to separate rows first, then are interleaved:
    // both loops vectorise well, whichever colour the row carries.
    T* LUMAKERN_RESTRICT planeB = scratch;
    T* LUMAKERN_RESTRICT planeG = scratch + count;
    T* LUMAKERN_RESTRICT planeR = scratch + 2 * size_t(count);
    for (int x = 0; x < count; ++x) {
        const Sum c = mid[x + 1];
        const Sum ew = Sum(mid[x] + mid[x + 2]);
        const Sum ns = Sum(below[x + 1] + above[x + 1]);
        const Sum diag = Sum(below[x] + below[x + 2] + above[x] + above[x + 2]);
        const bool green = bool(x & 1) != GreenFirst;
        // colour site: own colour, green from the cross, the other colour from the diagonals;
        // green site: smoothed green, the row's colour from E and W, the column's from N and S.
        const T rowColour = green ? T(Sum(ew + 1) >> 1) : T(c);
        const T g = green ? T(Sum(4 * c + diag) >> 3) : T(Sum(ew + ns + 2) >> 2);
        const T otherColour = green ? T(Sum(ns + 1) >> 1) : T(Sum(diag + 2) >> 2);
        planeB[x] = RedRow ? otherColour : rowColour;
        planeG[x] = g;
        planeR[x] = RedRow ? rowColour : otherColour;
    }
    for (int x = 0; x < count; ++x) {
        out[3 * x] = planeB[x];
        out[3 * x + 1] = planeG[x];
        out[3 * x + 2] = planeR[x];
    }
}

template <typename T>
LUMAKERN_ALWAYS_INLINE void InterpolateRowOfKind(int k0, const T* below, const T* mid, const T* above, int count,
                                                 T* out, T* scratch)
{
    // Bayer rows alternate blue with green or red with green.
    switch (k0) {
    case kBlue: InterpolateRow<T, false, false>(below, mid, above, count, out, scratch); break;
    case kGreenBlueRow: InterpolateRow<T, false, true>(below, mid, above, count, out, scratch); break;
    case kRed: InterpolateRow<T, true, false>(below, mid, above, count, out, scratch); break;
    default: InterpolateRow<T, true, true>(below, mid, above, count, out, scratch); break;
    }
}


template <typename T>
void InterpolateRunBase(int k0, const T* below, const T* mid, const T* above, int count, T* out, T* scratch)
{
    InterpolateRowOfKind<T>(k0, below, mid, above, count, out, scratch);
}

#if OZ_CPU_PATHS
// The helpers below pass 32-byte vectors; they are always inlined into the
// AVX2 rows, so the note on how such values cross a call does not apply.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
OZ_BEGIN_AVX2
// Byte shuffles that interleave 16 blue, 16 green and 16 red samples into 48
// bytes B G R B G R ...: kInterleave[k][colour] gives output bytes 16k ..
// 16k + 15 their samples of that colour (0x80 elsewhere), once per 128-bit lane.
struct InterleaveMasks {
    alignas(32) uint8_t mask[3][3][32];
};

constexpr InterleaveMasks MakeInterleaveMasks()
{
    InterleaveMasks m{};
    for (int k = 0; k < 3; ++k)
        for (int colour = 0; colour < 3; ++colour)
            for (int j = 0; j < 32; ++j) {
                const int p = 16 * k + (j & 15);
                m.mask[k][colour][j] = p % 3 == colour ? uint8_t(p / 3) : uint8_t(0x80);
            }
    return m;
}

constexpr InterleaveMasks kInterleave = MakeInterleaveMasks();

// 8-bit rows, 32 pixels a step: sums in 16-bit lanes, both site formulas
// worked out and one kept by a fixed mask of the green lanes, the colours
// packed back to bytes and interleaved by shuffles. The same sums and the
// same rounding as InterpolateRow. Returns how many pixels it did (a multiple
// of 32, so the rest keeps its parity).
template <bool RedRow, bool GreenFirst>
LUMAKERN_AVX2 int InterpolateRow8Avx2(const uint8_t* below, const uint8_t* mid, const uint8_t* above, int count,
                                      uint8_t* out)
{
    // Lane i is a green site when (i & 1) != GreenFirst.
    const __m256i green = _mm256_set1_epi32(GreenFirst ? 0x0000FFFF : int(0xFFFF0000u));
    const __m256i one = _mm256_set1_epi16(1), two = _mm256_set1_epi16(2);
    auto load = [](const uint8_t* p) {
        return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    };
    // 16 pixels from x: blue, green and red in 16-bit lanes.
    auto sixteen = [&](int x, __m256i& b, __m256i& g, __m256i& r) {
        const __m256i c = load(mid + x + 1);
        const __m256i ew = _mm256_add_epi16(load(mid + x), load(mid + x + 2));
        const __m256i ns = _mm256_add_epi16(load(below + x + 1), load(above + x + 1));
        const __m256i diag = _mm256_add_epi16(_mm256_add_epi16(load(below + x), load(below + x + 2)),
                                              _mm256_add_epi16(load(above + x), load(above + x + 2)));
        const __m256i rowColour =
            _mm256_blendv_epi8(c, _mm256_srli_epi16(_mm256_add_epi16(ew, one), 1), green);
        g = _mm256_blendv_epi8(_mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(ew, ns), two), 2),
                               _mm256_srli_epi16(_mm256_add_epi16(_mm256_slli_epi16(c, 2), diag), 3), green);
        const __m256i otherColour = _mm256_blendv_epi8(_mm256_srli_epi16(_mm256_add_epi16(diag, two), 2),
                                                       _mm256_srli_epi16(_mm256_add_epi16(ns, one), 1), green);
        b = RedRow ? otherColour : rowColour;
        r = RedRow ? rowColour : otherColour;
    };
    auto pack = [](__m256i low, __m256i high) {
        return _mm256_permute4x64_epi64(_mm256_packus_epi16(low, high), 0xD8);
    };
    auto mask = [](int k, int colour) {
        return _mm256_load_si256(reinterpret_cast<const __m256i*>(kInterleave.mask[k][colour]));
    };
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        __m256i b0, g0, r0, b1, g1, r1;
        sixteen(x, b0, g0, r0);
        sixteen(x + 16, b1, g1, r1);
        // Lane 0 holds pixels x .. x+15, lane 1 pixels x+16 .. x+31.
        const __m256i b = pack(b0, b1), g = pack(g0, g1), r = pack(r0, r1);
        uint8_t* o = out + 3 * size_t(x);
        for (int k = 0; k < 3; ++k) {
            const __m256i v = _mm256_or_si256(
                _mm256_or_si256(_mm256_shuffle_epi8(b, mask(k, 0)), _mm256_shuffle_epi8(g, mask(k, 1))),
                _mm256_shuffle_epi8(r, mask(k, 2)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k), _mm256_castsi256_si128(v));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 48 + 16 * k), _mm256_extracti128_si256(v, 1));
        }
    }
    return x;
}

template <bool RedRow, bool GreenFirst>
LUMAKERN_AVX2 void InterpolateRun8Avx2Of(const uint8_t* below, const uint8_t* mid, const uint8_t* above, int count,
                                         uint8_t* out, uint8_t* scratch)
{
    const int done = InterpolateRow8Avx2<RedRow, GreenFirst>(below, mid, above, count, out);
    InterpolateRow<uint8_t, RedRow, GreenFirst>(below + done, mid + done, above + done, count - done,
                                                out + 3 * size_t(done), scratch);
}
OZ_END_PATH
#pragma GCC diagnostic pop
#endif

template <typename T>
LUMAKERN_AVX2 void InterpolateRunAvx2(int k0, const T* below, const T* mid, const T* above, int count, T* out,
                                      T* scratch)
{
#if OZ_CPU_PATHS
    if constexpr (sizeof(T) == 1) {
        switch (k0) {
        case kBlue: InterpolateRun8Avx2Of<false, false>(below, mid, above, count, out, scratch); break;
        case kGreenBlueRow: InterpolateRun8Avx2Of<false, true>(below, mid, above, count, out, scratch); break;
        case kRed: InterpolateRun8Avx2Of<true, false>(below, mid, above, count, out, scratch); break;
        default: InterpolateRun8Avx2Of<true, true>(below, mid, above, count, out, scratch); break;
        }
        return;
    }
#endif
    InterpolateRowOfKind<T>(k0, below, mid, above, count, out, scratch);
}

void InterpolateRun8(int k0, const uint8_t* below, const uint8_t* mid, const uint8_t* above, int count, uint8_t* out,
                     uint8_t* scratch)
{
    LUMAKERN_ON_PATH(InterpolateRunBase<uint8_t>, InterpolateRunAvx2<uint8_t>)(k0, below, mid, above, count, out,
                                                                               scratch);
}

void InterpolateRun16(int k0, const uint16_t* below, const uint16_t* mid, const uint16_t* above, int count,
                      uint16_t* out, uint16_t* scratch)
{
    LUMAKERN_ON_PATH(InterpolateRunBase<uint16_t>, InterpolateRunAvx2<uint16_t>)(k0, below, mid, above, count, out,
                                                                                 scratch);
}

// Interpolates count pixels whose centres are mid[1 .. count]; scratch holds
// room for 3 x count samples.
template <typename T>
void InterpolateRunOfKinds(int k0, const T* below, const T* mid, const T* above, int count, T* out, T* scratch)
{
    if constexpr (sizeof(T) == 1)
        InterpolateRun8(k0, below, mid, above, count, out, scratch);
    else
        InterpolateRun16(k0, below, mid, above, count, out, scratch);
}

// One pixel whose window may pass the end of a row: the mosaic is read as one
// run of samples, and a sample past the end of the mosaic is taken from two
// places before it (the same colour in the same row).
template <typename T>
void InterpolateAt(const T* m, size_t total, size_t width, size_t centre, int kind, T* out)
{
    auto at = [&](size_t i) -> uint32_t { return m[i < total ? i : i - 2]; };
    const uint32_t ew = at(centre - 1) + at(centre + 1), ns = at(centre - width) + at(centre + width);
    const uint32_t diag = at(centre - width - 1) + at(centre - width + 1) + at(centre + width - 1) +
                          at(centre + width + 1);
    switch (kind) {
    case kBlue: Interpolate<T, kBlue>(at(centre), ew, ns, diag, out); break;
    case kRed: Interpolate<T, kRed>(at(centre), ew, ns, diag, out); break;
    case kGreenBlueRow: Interpolate<T, kGreenBlueRow>(at(centre), ew, ns, diag, out); break;
    default: Interpolate<T, kGreenRedRow>(at(centre), ew, ns, diag, out); break;
    }
}

bool Compatible(const CamImage* mosaic, const CamImage* destination, int pattern)
{
    if (!mosaic || !destination || !ImagePixels(mosaic) || !ImagePixels(destination))
        return false;
    if (pattern < 0 || pattern > 4 || (mosaic->bits != 8 && mosaic->bits != 16))
        return false;
    if (pattern == 0)
        return ImageBytes(destination) >= size_t(mosaic->width) * mosaic->height * mosaic->bits / 8;
    return destination->channels == 3 && destination->bits == mosaic->bits &&
           destination->width == mosaic->width && destination->height == mosaic->height && mosaic->width >= 3;
}

void CopyMosaic(const CamImage* mosaic, CamImage* destination)
{
    std::memcpy(ImagePixels(destination), ImagePixels(mosaic),
                size_t(mosaic->width) * mosaic->height * mosaic->bits / 8);
    destination->decoded = 1;
}

template <typename T> void Bilinear(const CamImage* mosaic, CamImage* destination, int pattern)
{
    const T* m = reinterpret_cast<const T*>(ImagePixels(mosaic));
    T* d = reinterpret_cast<T*>(ImagePixels(destination));
    const int width = mosaic->width, height = mosaic->height;
    const size_t total = size_t(width) * height, outRow = size_t(width) * 3;
    std::vector<T> scratch(3 * static_cast<size_t>(width));
    // Output pixel (x, y) is interpolated at mosaic position (x+1, y+1).
    for (int y = 0; y + 2 < height; ++y) {
        const int row = y + 1;
        const T* mid = m + size_t(row) * width;
        T* out = d + size_t(y) * outRow;
        const int k0 = SiteAt(pattern, 1, row), k1 = SiteAt(pattern, 2, row);
        InterpolateRunOfKinds<T>(k0, mid - width, mid, mid + width, width - 2, out, scratch.data());
        for (int x = width - 2; x < width; ++x)
            InterpolateAt<T>(m, total, size_t(width), size_t(row) * width + x + 1, (x & 1) ? k1 : k0,
                             out + 3 * size_t(x));
    }
    for (int y = std::max(height - 2, 0); y < height; ++y)
        if (y - 2 >= 0)
            std::memcpy(d + size_t(y) * outRow, d + size_t(y - 2) * outRow, outRow * sizeof(T));
}

template <typename T> void WithColourTable(const CamImage* mosaic, CamImage* destination, int pattern)
{
    const T* m = reinterpret_cast<const T*>(ImagePixels(mosaic));
    T* d = reinterpret_cast<T*>(ImagePixels(destination));
    const int width = mosaic->width, height = mosaic->height;
    const size_t outRow = size_t(width) * 3;
    const uint8_t* table = ColourTable();
    std::vector<T> scratch(3 * static_cast<size_t>(width));
    for (int y = 1; y <= height - 3; ++y) {
        const T* mid = m + size_t(y) * width;
        T* out = d + size_t(y) * outRow + 3;
        InterpolateRunOfKinds<T>(SiteAt(pattern, 1, y), mid - width, mid, mid + width, width - 2, out,
                                 scratch.data());
        if (!table)
            continue;
        for (int x = 0; x < width - 2; ++x) {
            T* p = out + 3 * x;
            if constexpr (sizeof(T) == 1) {
                const uint8_t* e = table + (size_t(p[0]) * 65536 + size_t(p[1]) * 256 + p[2]) * 3;
                p[0] = e[0];
                p[1] = e[1];
                p[2] = e[2];
            } else {
                const uint8_t* e = table + (size_t(p[0] >> 8) * 65536 + size_t(p[1] >> 8) * 256 + (p[2] >> 8)) * 3;
                p[0] = T(e[0] << 8 | (p[0] & 0xFF));
                p[1] = T(e[1] << 8 | (p[1] & 0xFF));
                p[2] = T(e[2] << 8 | (p[2] & 0xFF));
            }
        }
    }
}

// The frame of both decodings: the images checked, pattern 0 copied as it
// is, otherwise run(sample) with a sample of the mosaic's type (8 or 16 bit).
template <typename Run>
bool Demosaic(const CamImage* mosaic, CamImage* destination, int pattern, Run run)
{
    if (!Compatible(mosaic, destination, pattern))
        return false;
    if (pattern == 0) {
        CopyMosaic(mosaic, destination);
        return true;
    }
    if (mosaic->bits == 16)
        run(uint16_t{});
    else
        run(uint8_t{});
    destination->decoded = 1;
    return true;
}

} // namespace

bool DemosaicBilinear(const CamImage* mosaic, CamImage* destination, int pattern)
{
    return Demosaic(mosaic, destination, pattern, [&](auto sample) {
        Bilinear<decltype(sample)>(mosaic, destination, pattern);
    });
}

bool DemosaicColourTable(const CamImage* mosaic, CamImage* destination, int pattern)
{
    return Demosaic(mosaic, destination, pattern, [&](auto sample) {
        WithColourTable<decltype(sample)>(mosaic, destination, pattern);
    });
}

// ---------------------------------------------------------------- histogram

namespace {

constexpr int kGroup = 258;

// The high level: from start downward, summing counts, until the sum passes
// the threshold or the walk passes the low level.
int32_t HighLevel(const int32_t* counts, int start, int low, int64_t threshold)
{
    int64_t sum = 0;
    int32_t high = start;
    for (int level = start; level >= low; --level) {
        sum += counts[level];
        high = level;
        if (sum > threshold)
            break;
    }
    return high;
}

} // namespace

int ComputeHistogram(CamImage* record)
{
    if (!record || !ImagePixels(record) || (record->bits != 8 && record->bits != 16) ||
        (record->channels != 1 && record->channels != 3))
        return -3;
    const uint8_t* p = ImagePixels(record);
    const size_t pixels = size_t(record->width) * record->height;
    const size_t sb = record->bits / 8, high = sb - 1;
    const int groups = record->channels == 1 ? 1 : 4;
    std::vector<int32_t> block(size_t(groups) * kGroup, 0);
    const int64_t threshold = int64_t(pixels / 1000);
    if (record->channels == 1) {
        for (size_t i = 0; i < pixels; ++i)
            ++block[p[i * sb + high]];
        int lowest = -1, highest = -1;
        for (int l = 0; l < 256; ++l)
            if (block[size_t(l)]) {
                if (lowest < 0)
                    lowest = l;
                highest = l;
            }
        block[256] = 0;
        block[257] = lowest < 0 ? 0 : HighLevel(block.data(), highest, lowest, threshold);
    } else {
        int32_t* g1 = block.data() + kGroup;
        int32_t* g2 = g1 + kGroup;
        int32_t* g3 = g2 + kGroup;
        for (size_t i = 0; i < pixels; ++i) {
            const uint8_t* px = p + i * 3 * sb + high;
            ++g1[px[0]];
            ++g2[px[sb]];
            ++g3[px[2 * sb]];
        }
        for (int l = 0; l < 256; ++l)
            block[size_t(l)] = int32_t((int64_t(g1[l]) + 6 * int64_t(g2[l]) + 3 * int64_t(g3[l])) / 10);
        for (int g = 0; g < 4; ++g) {
            int32_t* counts = block.data() + g * kGroup;
            int low = 0;
            while (low < 256 && counts[low] == 0)
                ++low;
            if (low == 256)
                low = 0;
            int start = 255;
            while (start >= 1 && counts[start] == 0)
                --start;
            start = std::max(start, 0);
            counts[256] = low;
            counts[257] = HighLevel(counts, start, low, threshold);
        }
    }
    std::memcpy(ImagePixels(record) + ImageBytes(record), block.data(), block.size() * sizeof(int32_t));
    return 0;
}

// ---------------------------------------------------------------- white balance

int ComputeWhiteBalanceGains(const CamImage* image, const CamImage* mask, int* gains)
{
    if (!image || !mask || !gains || !ImagePixels(image) || !ImagePixels(mask) || image->bits != 8 ||
        mask->bits != 8 || image->width != mask->width || image->height != mask->height ||
        (image->channels != 1 && image->channels != 3))
        return -1;
    const uint8_t* p = ImagePixels(image);
    const uint8_t* k = ImagePixels(mask);
    const size_t pixels = size_t(image->width) * image->height, maskStep = mask->channels;
    uint64_t sums[3] = {0, 0, 0}, count = 0;
    for (size_t i = 0; i < pixels; ++i) {
        if (!k[i * maskStep])
            continue;
        if (image->channels == 3) {
            sums[0] += p[3 * i];
            sums[1] += p[3 * i + 1];
            sums[2] += p[3 * i + 2];
            ++count;
        } else if (p[i] < 253) {
            sums[0] += p[i];
            ++count;
        }
    }
    if (count < 10)
        return -1;
    if (image->channels == 1)
        sums[1] = sums[2] = sums[0];
    int64_t means[3];
    for (int c = 0; c < 3; ++c)
        means[c] = std::max<int64_t>(int64_t(sums[c] / count), 1);
    const int64_t hi = std::max({means[0], means[1], means[2]});
    const int64_t lo = std::min({means[0], means[1], means[2]});
    const int64_t f = hi * 64 / lo > 250 ? lo * 250 : hi * 64;
    for (int c = 0; c < 3; ++c)
        gains[c] = int(f / means[c]);
    return 0;
}

int EstimateWhiteBalance(const CamImage* image, int* gains)
{
    if (!image || !gains || !ImagePixels(image) || image->bits != 8 ||
        (image->channels != 1 && image->channels != 3) || image->width == 0 || image->height == 0)
        return -1;
    const int width = std::min<int>(image->width, 512), height = std::min<int>(image->height, 512);
    CamImage* work = CreateImageRecord(width, height, 8, image->channels, 48, 0);
    CamImage* mask = CreateImageRecord(width, height, 8, 1, 48, 0);
    int result = -1;
    if (work && mask) {
        ResizeBilinear(image, work);
        const uint8_t* w = ImagePixels(work);
        uint8_t* k = ImagePixels(mask);
        const size_t pixels = size_t(width) * height;
        int64_t histogram[256] = {};
        int smallest = 256, largest = -1;
        for (size_t i = 0; i < pixels; ++i) {
            const int l = image->channels == 3 ? (3 * w[3 * i] + 6 * w[3 * i + 1] + w[3 * i + 2]) / 10 : w[i];
            ++histogram[l];
            k[i] = uint8_t(l);
            if (l < 250) {
                smallest = std::min(smallest, l);
                largest = std::max(largest, l);
            }
        }
        // Threshold between the levels below and above it, maximising
        // count_low x count_high x (mean_low - mean_high)^2; the first maximum wins.
        int threshold = 0;
        if (largest >= 0) {
            double best = 0;
            int64_t n1 = 0, s1 = 0, n = 0, s = 0;
            for (int l = smallest; l <= largest; ++l) {
                n += histogram[l];
                s += histogram[l] * l;
            }
            for (int level = smallest; level < largest; ++level) {
                n1 += histogram[level];
                s1 += histogram[level] * level;
                if (!histogram[level])
                    continue;
                const int64_t n2 = n - n1, s2 = s - s1;
                if (n2 <= 0)
                    continue;
                const double difference = double(s1) / double(n1) - double(s2) / double(n2);
                const double criterion = double(n1) * double(n2) * difference * difference;
                if (criterion > best) {
                    best = criterion;
                    threshold = level;
                }
            }
        }
        for (size_t i = 0; i < pixels; ++i)
            if (k[i] < threshold || k[i] > 250)
                k[i] = 0;
        result = ComputeWhiteBalanceGains(work, mask, gains);
    }
    FreeImageRecord(work);
    FreeImageRecord(mask);
    return result;
}

} // namespace lumakern
