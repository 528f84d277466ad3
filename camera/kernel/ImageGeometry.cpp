/*
 * Reshapes, corrects and measures the pixels of CamImage records, for the most part in place in
 * the buffer that ImagePixels returns. The public functions leave the pixels of a record that
 * Usable rejects alone; many then choose a uint8_t or uint16_t template from its bits. Operations
 * that change the size pack the pixels at the new row pitch first and call Resize last. 2 x 2
 * binning and correction by an 8-bit flat field go through LUMAKERN_ON_PATH, which is handed two
 * instances of one shared loop that must agree in every sample. Flat-field correction also relies
 * on means already stored in the flat's record, which ComputeChannelMeans fills in.
 */
#include "camera/kernel/ImageGeometry.h"

#include "camera/kernel/VectorLoops.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lumakern {

namespace {

// Bytes of one whole pixel, all channels together: three channels of 16 bits give 3 * 16 / 8 = 6.
size_t PixelBytes(const CamImage* r)
{
    return size_t(r->channels) * r->bits / 8;
}

// Checks the record, its pixel address and its depth only. Width, height and channels may still be
// zero, so code that divides by them or clamps to them needs its own test.
bool Usable(const CamImage* r)
{
    return r && ImagePixels(r) && (r->bits == 8 || r->bits == 16);
}

// Refills the record with a new size, keeping its header length, pixel
// address, resolution index and decoded flag.
void Resize(CamImage* r, int width, int height)
{
    // Channels and depth stay as they were too. Callers move the pixels to the new pitch before
    // this call, so the record and the buffer agree again once it returns.
    FillImageRecord(r, width, height, r->channels, r->bits, r->headerLength, ImagePixels(r), r->resolution,
                    r->decoded);
}

// The caller owns the copy and must test it for null, because a failed allocation is reported that
// way and not by an exception. The buffer must hold at least the given number of bytes.
std::unique_ptr<uint8_t[]> CopyOfPixels(const CamImage* r, size_t bytes)
{
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes ? bytes : 1]);
    if (copy)
        std::memcpy(copy.get(), ImagePixels(r), bytes);
    return copy;
}

// Largest sample value of the type. It only fits one-byte and two-byte samples, the depths that
// Usable lets through.
template <typename T> constexpr uint32_t Limit()
{
    return sizeof(T) == 1 ? 255u : 65535u;
}

// The median exchange network: each step puts the smaller of a pair first.
template <typename T> inline void Order(T& a, T& b)
{
    // Both results are taken before either reference is written; assigning a straight away would
    // lose its old value before the maximum is known.
    T lo = std::min(a, b);
    T hi = std::max(a, b);
    a = lo;
    b = hi;
}

// Works on copies of the samples, so the image is not touched. The order of the exchanges is
// fixed: only p4 ends up settled, and the other eight are not left sorted.
template <typename T> inline T MedianOfNine(T p0, T p1, T p2, T p3, T p4, T p5, T p6, T p7, T p8)
{
    // The first seven exchanges sort each triple (p0 to p2, p3 to p5, p6 to p8). The following
    // ones bring the largest of the three minima to p6, the median of the medians to p4 and the
    // smallest of the maxima to p2; the median of those three is the median of all nine.
    Order(p1, p2); Order(p4, p5); Order(p7, p8); Order(p0, p1); Order(p3, p4); Order(p6, p7);
    Order(p1, p2); Order(p4, p5); Order(p7, p8); Order(p0, p3); Order(p5, p8); Order(p4, p7);
    Order(p3, p6); Order(p1, p4); Order(p2, p5); Order(p4, p7); Order(p4, p2); Order(p6, p4);
    Order(p4, p2);
    return p4;
}

// ---------------------------------------------------------------- binning

// Sums groups of `factor` samples `step` apart (step 1: plain; step 2: same
// Bayer colour) of one row into out[0 .. outCount), limited to the depth.
template <typename T, int Step>
void SumRow(const T* in, T* out, int outCount, int factor)
{
    // Factor 2 has its own loops for both steps; they give the same sums as the general loop at
    // the end.
    if (Step == 1 && factor == 2) {
        for (int k = 0; k < outCount; ++k) {
            uint32_t s = uint32_t(in[2 * k]) + in[2 * k + 1];
            out[k] = T(s > Limit<T>() ? Limit<T>() : s);
        }
        return;
    }
    if (Step == 2 && factor == 2) {
        // Each turn writes one pair of outputs, so outCount must be even. Bin guarantees that by
        // rounding the new width down to a multiple of 4.
        for (int q = 0; q < outCount / 2; ++q) {
            uint32_t a = uint32_t(in[4 * q]) + in[4 * q + 2];
            uint32_t b = uint32_t(in[4 * q + 1]) + in[4 * q + 3];
            out[2 * q] = T(a > Limit<T>() ? Limit<T>() : a);
            out[2 * q + 1] = T(b > Limit<T>() ? Limit<T>() : b);
        }
        return;
    }
    for (int c = 0; c < outCount; ++c) {
        // For Step 2 the outputs come in pairs that keep the two colours of the row. With factor
        // 3, output 2 sums inputs 6, 8 and 10, and output 3 sums inputs 7, 9 and 11.
        const T* from = Step == 1 ? in + size_t(c) * factor : in + size_t(c >> 1) * 2 * factor + (c & 1);
        uint32_t s = 0;
        for (int t = 0; t < factor; ++t)
            s += from[t * Step];
        out[c] = T(s > Limit<T>() ? Limit<T>() : s);
    }
}

// 2 x 2 binning in one pass: each output sample is the limited sum of two
// limited horizontal sums, exactly as the two passes give it. Step 1 sums
// neighbours, Step 2 the samples of one Bayer colour (two apart).
template <typename T, int Step>
LUMAKERN_ALWAYS_INLINE void BinRow2x2(const T* LUMAKERN_RESTRICT a, const T* LUMAKERN_RESTRICT b,
                                      T* LUMAKERN_RESTRICT out, int count)
{
    constexpr uint32_t top = Limit<T>();
    // Samples are never negative, so limiting the row sums and then the total equals limiting the
    // sum of all four once. With 8 bits, 200 + 100 is limited to 255, and adding 10 + 20 from the
    // other row still gives 255.
    auto sum = [](uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
        uint32_t h0 = a0 + a1, h1 = b0 + b1;
        h0 = h0 > top ? top : h0;
        h1 = h1 > top ? top : h1;
        const uint32_t v = h0 + h1;
        return T(v > top ? top : v);
    };
    if constexpr (Step == 1) {
        for (int x = 0; x < count; ++x)
            out[x] = sum(a[2 * x], a[2 * x + 1], b[2 * x], b[2 * x + 1]);
    } else {
        for (int q = 0; q < count / 2; ++q) {
            out[2 * q] = sum(a[4 * q], a[4 * q + 2], b[4 * q], b[4 * q + 2]);
            out[2 * q + 1] = sum(a[4 * q + 1], a[4 * q + 3], b[4 * q + 1], b[4 * q + 3]);
        }
    }
}


#if defined(__SSE2__)
// The same sums for 16-bit neighbours in the baseline set's lanes, eight
// outputs at a time (the plain loop is not turned into lanes there): in each
// 32-bit lane (a0, a1), a0 + a1 limited at 65535 is the saturating 16-bit sum
// of the lane and the lane shifted down by 16, and so is the sum of the two
// rows' sums; the low halves then pack exactly as signed words once extended.
// Returns how many outputs it did.
inline int BinRow2x2Lanes(const uint16_t* a, const uint16_t* b, uint16_t* out, int count)
{
    // The low half of each 32-bit lane ends up with the limited sum. The high half keeps the
    // second sample as a leftover, which the shifts before packing throw away. The copy through
    // memcpy puts no alignment demand on the row.
    const auto pairs = [](const uint16_t* p) {
        __m128i v;
        std::memcpy(&v, p, sizeof v);
        return _mm_adds_epu16(v, _mm_srli_epi32(v, 16));
    };
    int x = 0;
    // Eight outputs use sixteen samples of each row, so the loop stops while a full group still
    // fits.
    for (; x + 8 <= count; x += 8) {
        const __m128i low = _mm_adds_epu16(pairs(a + 2 * x), pairs(b + 2 * x));
        const __m128i high = _mm_adds_epu16(pairs(a + 2 * x + 8), pairs(b + 2 * x + 8));
        // SSE2 can only pack 32-bit lanes with signed limits. Shifting left and then
        // arithmetically right makes the low half a signed word, which packs without being
        // limited: 65535 becomes -1 and is stored as 0xFFFF again.
        const __m128i packed = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(low, 16), 16),
                                               _mm_srai_epi32(_mm_slli_epi32(high, 16), 16));
        std::memcpy(out + x, &packed, sizeof packed);
    }
    return x;
}
#endif

// Lanes asks for the hand-written SSE2 loop. It takes effect only for 16-bit neighbours; with Step
// 2 or 8-bit samples the flag changes nothing.
template <typename T, int Step, bool Lanes = false>
LUMAKERN_ALWAYS_INLINE void BinRowPair(const T* a, const T* b, T* out, int count)
{
#if defined(__SSE2__)
    if constexpr (Lanes && Step == 1 && std::is_same_v<T, uint16_t>) {
        const int done = BinRow2x2Lanes(a, b, out, count);
        // Finishes the up to seven outputs the lanes left over. The inputs advance two samples for
        // each output, hence 2 * done against done.
        BinRow2x2<T, Step>(a + 2 * done, b + 2 * done, out + done, count - done);
        return;
    }
#endif
    BinRow2x2<T, Step>(a, b, out, count);
}

template <typename T, int Step, bool Lanes = false>
LUMAKERN_ALWAYS_INLINE void BinRows2x2Loop(T* p, int width, int newWidth, int newHeight, T* row)
{
    for (int y = 0; y < newHeight; ++y) {
        // With Step 2, output rows 0, 1, 2, 3 start at source rows 0, 1, 4, 5, and the partner row
        // is two further down, so rows of one colour layout are added together.
        const int first = Step == 1 ? 2 * y : (y >> 1) * 4 + (y & 1);
        const T* a = p + size_t(first) * width;
        const T* b = a + size_t(Step) * width;
        T* out = p + size_t(y) * newWidth;
        // The first output rows overlap their source rows: they go through a spare row.
        if (out + newWidth > a) {
            // BinRow2x2 declares its pointers restrict, so it must not write into rows it still
            // reads. Output row 0 starts exactly where its source row starts and therefore needs
            // the detour.
            BinRowPair<T, Step, Lanes>(a, b, row, newWidth);
            std::memcpy(out, row, size_t(newWidth) * sizeof(T));
        } else {
            // From here on the output ends before its first source row. The rows it covers have
            // already been summed, so writing directly loses nothing.
            BinRowPair<T, Step, Lanes>(a, b, out, newWidth);
        }
    }
}

template <typename T, int Step> void BinRows2x2Base(T* p, int width, int newWidth, int newHeight, T* row)
{
    BinRows2x2Loop<T, Step, true>(p, width, newWidth, newHeight, row);
}

// Runs the same loop as the base version but leaves Lanes off, so the samples come from the plain
// loop of BinRow2x2.
template <typename T, int Step>
LUMAKERN_AVX2 void BinRows2x2Avx2(T* p, int width, int newWidth, int newHeight, T* row)
{
    BinRows2x2Loop<T, Step>(p, width, newWidth, newHeight, row);
}

template <typename T, int Step> void BinRows2x2(T* p, int width, int newWidth, int newHeight, T* row)
{
    // The parentheses around each instance keep the comma between the template arguments from
    // splitting the macro's arguments.
    LUMAKERN_ON_PATH((BinRows2x2Base<T, Step>), (BinRows2x2Avx2<T, Step>))(p, width, newWidth, newHeight, row);
}

// Bins in place and then shrinks the record. Rows are addressed as width samples each, so it works
// on one sample per pixel. Step 1 adds neighbours, Step 2 samples of the same Bayer colour.
template <typename T, int Step> void Bin(CamImage* r, int factorX, int factorY)
{
    T* p = reinterpret_cast<T*>(ImagePixels(r));
    const int width = r->width, height = r->height;
    // Factors below 1 count as 1, which also keeps the divisions below from dividing by zero.
    const int fx = std::max(factorX, 1), fy = std::max(factorY, 1);
    // Both new sizes are rounded down to a multiple of 4, even with factor 1, and the samples
    // beyond them are dropped. A width of 1030 with factor 2 gives 515 and then 512.
    const int newWidth = width / fx / 4 * 4;
    const int newHeight = height / fy / 4 * 4;
    std::vector<T> row(static_cast<size_t>(std::max(newWidth, 1)));
    // The common case is done in one pass, which spares walking the whole buffer twice. The spare
    // row must hold newWidth samples.
    if (fx == 2 && fy == 2) {
        BinRows2x2<T, Step>(p, width, newWidth, newHeight, row.data());
        Resize(r, newWidth, newHeight);
        return;
    }

    // Pass 1: along the rows, each row written over the start of its old place.
    for (int y = 0; y < height; ++y) {
        // Every source row is packed here, not just newHeight of them, because the second pass
        // reads them all at the new pitch.
        const T* in = p + size_t(y) * width;
        T* out = p + size_t(y) * newWidth;
        if (fx >= 2) {
            SumRow<T, Step>(in, row.data(), newWidth, fx);
            std::memcpy(out, row.data(), size_t(newWidth) * sizeof(T));
        } else if (out != in) {
            // With factor 1 the row only moves to the new pitch. The two ranges can overlap when
            // the width shrinks by a few samples, hence memmove.
            std::memmove(out, in, size_t(newWidth) * sizeof(T));
        }
    }
    // Pass 2: across the rows.
    if (fy >= 2) {
        std::vector<uint32_t> sum(size_t(std::max(newWidth, 1)));
        for (int y = 0; y < newHeight; ++y) {
            // With Step 2 and fy 3, output row 3 starts at 1 * 2 * 3 + 1 = 7 and adds rows 7, 9
            // and 11.
            const int first = Step == 1 ? y * fy : (y >> 1) * 2 * fy + (y & 1);
            T* out = p + size_t(y) * newWidth;
            const T* a = p + size_t(first) * newWidth;
            const T* b = p + size_t(first + Step) * newWidth;
            if (fy == 2) {
                for (int x = 0; x < newWidth; ++x) {
                    // For the first row out and a are the same memory. That works because each
                    // sample is read before its own place is written.
                    uint32_t s = uint32_t(a[x]) + b[x];
                    out[x] = T(s > Limit<T>() ? Limit<T>() : s);
                }
                continue;
            }
            // For larger factors the sums are built in 32 bits beside the image and limited only
            // at the end. The output row may be one of the source rows, so it is written after all
            // of them have been read.
            for (int x = 0; x < newWidth; ++x)
                sum[size_t(x)] = a[x];
            for (int t = 1; t < fy; ++t) {
                const T* in = p + size_t(first + t * Step) * newWidth;
                for (int x = 0; x < newWidth; ++x)
                    sum[size_t(x)] += in[x];
            }
            for (int x = 0; x < newWidth; ++x)
                out[x] = T(sum[size_t(x)] > Limit<T>() ? Limit<T>() : sum[size_t(x)]);
        }
    }
    Resize(r, newWidth, newHeight);
}

// ---------------------------------------------------------------- flat field

// FlatChannels 0: the flat field's channel count is only known at run time.
template <typename T, typename F, int Channels, int FlatChannels>
LUMAKERN_ALWAYS_INLINE void FlatField(T* LUMAKERN_RESTRICT image, const F* LUMAKERN_RESTRICT flat, size_t pixels,
                                      int flatChannelsAtRunTime, const float* means)
{
    // When FlatChannels is set the count is a constant in the loop; otherwise the value passed at
    // run time is used.
    const size_t flatChannels = FlatChannels ? size_t(FlatChannels) : size_t(flatChannelsAtRunTime);
    const float m0 = means[0], m1 = means[1], m2 = means[2], m3 = means[3];
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < Channels; ++c) {
            const T s = image[i * Channels + c];
            // Only the high byte of a 16-bit sample is corrected, the low byte is carried over.
            // Sample 0x6412 with flat 80 and mean 120 gives 100 * 120 / 80 = 150, so 0x9612 is
            // stored.
            const int high = sizeof(T) == 2 ? int(s >> 8) : int(s);
            // A one-channel flat serves all image channels. A one-channel image with a flat of
            // several channels uses channel 1, which matches the mean ApplyFlatField picks for it.
            const size_t fc = flatChannels == 1 ? 0 : (Channels == 1 ? 1 : size_t(c));
            int f = int(flat[i * flatChannels + fc]);
            if (sizeof(F) == 2)
                f >>= 8;
            f |= int(f == 0); // a zero flat sample counts as 1 (no branch: keeps the loop vectorisable)
            const float mean = c == 0 ? m0 : c == 1 ? m1 : c == 2 ? m2 : m3;
            // Quotients below 256 are exact in single precision; larger ones are limited anyway.
            const int q = int(float(high) * mean / float(f));
            const int v = q > 255 ? 255 : q;
            if (sizeof(T) == 2)
                image[i * Channels + c] = T((v << 8) | (s & 0xFF));
            else
                image[i * Channels + c] = T(v);
        }
    }
}


template <typename T, typename F>
LUMAKERN_ALWAYS_INLINE void FlatFieldOf(T* image, int channels, const F* flat, int flatChannels, size_t pixels,
                                        const float* means)
{
    // The two cases with equal counts get loops with fixed channel numbers, the others read the
    // flat's count at run time. An image whose channel count is not 1, 3 or 4 is left unchanged.
    if (channels == 1 && flatChannels == 1)
        FlatField<T, F, 1, 1>(image, flat, pixels, 1, means);
    else if (channels == 3 && flatChannels == 3)
        FlatField<T, F, 3, 3>(image, flat, pixels, 3, means);
    else if (channels == 1)
        FlatField<T, F, 1, 0>(image, flat, pixels, flatChannels, means);
    else if (channels == 3)
        FlatField<T, F, 3, 0>(image, flat, pixels, flatChannels, means);
    else if (channels == 4)
        FlatField<T, F, 4, 0>(image, flat, pixels, flatChannels, means);
}

template <typename T>
void FlatFieldBase(T* image, int channels, const uint8_t* flat, int flatChannels, size_t pixels, const float* means)
{
    FlatFieldOf(image, channels, flat, flatChannels, pixels, means);
}

template <typename T>
LUMAKERN_AVX2 void FlatFieldAvx2(T* image, int channels, const uint8_t* flat, int flatChannels, size_t pixels,
                                 const float* means)
{
    FlatFieldOf(image, channels, flat, flatChannels, pixels, means);
}

// Takes 8-bit flat fields only. Flats of 16 bits are handled by FlatFieldDispatch, which calls
// FlatFieldOf itself.
void FlatField16(uint16_t* image, int channels, const uint8_t* flat, int flatChannels, size_t pixels,
                 const float* means)
{
    LUMAKERN_ON_PATH(FlatFieldBase<uint16_t>, FlatFieldAvx2<uint16_t>)(image, channels, flat, flatChannels, pixels,
                                                                       means);
}

void FlatField8(uint8_t* image, int channels, const uint8_t* flat, int flatChannels, size_t pixels,
                const float* means)
{
    LUMAKERN_ON_PATH(FlatFieldBase<uint8_t>, FlatFieldAvx2<uint8_t>)(image, channels, flat, flatChannels, pixels, means);
}

template <typename T, typename F>
void FlatFieldDispatch(CamImage* image, const CamImage* flat, const float* means)
{
    T* p = reinterpret_cast<T*>(ImagePixels(image));
    const F* f = reinterpret_cast<const F*>(ImagePixels(flat));
    const size_t pixels = size_t(image->width) * image->height;
    // The choice has to be made with if constexpr: in the other instances the pointer types do not
    // match FlatField16 or FlatField8, and a plain if would not compile.
    if constexpr (sizeof(F) == 1 && sizeof(T) == 2)
        FlatField16(p, image->channels, f, flat->channels, pixels, means);
    else if constexpr (sizeof(F) == 1 && sizeof(T) == 1)
        FlatField8(p, image->channels, f, flat->channels, pixels, means);
    else
        FlatFieldOf(p, image->channels, f, flat->channels, pixels, means);
}

// ---------------------------------------------------------------- resize

template <typename T> void Bilinear(const CamImage* src, CamImage* dst)
{
    const T* s = reinterpret_cast<const T*>(ImagePixels(src));
    T* d = reinterpret_cast<T*>(ImagePixels(dst));
    const int sw = src->width, sh = src->height, dw = dst->width, dh = dst->height;
    const int sc = src->channels, dc = dst->channels;
    // Source pixels per destination pixel. Going from width 4 to 8 gives 0.5, so column 3 lies at
    // 1.5 and mixes columns 1 and 2 in equal parts.
    const float scaleX = float(sw) / float(dw), scaleY = float(sh) / float(dh);
    // Coordinates are clamped, so neighbours outside the image repeat the edge. If the destination
    // has more channels than the source, the extra ones repeat the last source channel.
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, sw - 1);
        y = std::clamp(y, 0, sh - 1);
        return float(s[(size_t(y) * sw + x) * sc + std::min(c, sc - 1)]);
    };
    for (int j = 0; j < dh; ++j) {
        const float py = scaleY * float(j);
        const int y0 = int(py);
        const float fy = py - float(y0);
        // The last three rows take their neighbours to the left and below.
        const int dir = j >= dh - 3 ? -1 : 1;
        for (int k = 0; k < dw; ++k) {
            const float px = scaleX * float(k);
            const int x0 = int(px);
            const float fx = px - float(x0);
            for (int c = 0; c < dc; ++c) {
                float v = (1 - fx) * (1 - fy) * at(x0, y0, c) + fx * (1 - fy) * at(x0 + dir, y0, c) +
                          (1 - fx) * fy * at(x0, y0 + dir, c) + fx * fy * at(x0 + dir, y0 + dir, c);
                // The conversion cuts off the fraction and does not round.
                d[(size_t(j) * dw + k) * dc + c] = T(v);
            }
        }
    }
}

// ---------------------------------------------------------------- measurements

template <typename T>
void CellMeans(const T* p, size_t stride, int width, int height, int pattern, float* average, float* blue,
               float* green1, float* green2, float* red)
{
    // Sums are kept by position in the 2 x 2 cell: 0 and 1 in the upper row, 2 and 3 in the lower.
    // Colours are assigned only at the end.
    double sum[4] = {0, 0, 0, 0};
    // An odd last column or row belongs to no full cell and is left out.
    const int cellsX = width / 2, cellsY = height / 2;
    for (int j = 0; j < cellsY; ++j) {
        // The stride counts samples, not bytes. It is the width of the whole image, so a rectangle
        // inside it can be measured without copying.
        const T* r0 = p + size_t(2 * j) * stride;
        const T* r1 = r0 + stride;
        // Each row pair is summed in integers and added to the doubles once, so the inner loop
        // needs no floating point.
        uint64_t a = 0, b = 0, c = 0, d = 0;
        for (int i = 0; i < cellsX; ++i) {
            a += r0[2 * i];
            b += r0[2 * i + 1];
            c += r1[2 * i];
            d += r1[2 * i + 1];
        }
        sum[0] += double(a);
        sum[1] += double(b);
        sum[2] += double(c);
        sum[3] += double(d);
    }
    const double cells = double(cellsX) * cellsY;
    float m[4];
    for (int i = 0; i < 4; ++i)
        m[i] = cells > 0 ? float(sum[i] / cells) : 0.0f;
    // Each row gives the cell positions of blue, green1, green2 and red. Pattern 3 is {3, 1, 2,
    // 0}: blue lower right, red upper left. Values outside 1 to 4 use row 0, which equals pattern
    // 1.
    static const int order[5][4] = {{0, 1, 2, 3}, {0, 1, 2, 3}, {1, 0, 3, 2}, {3, 1, 2, 0}, {2, 0, 3, 1}};
    const int* o = order[pattern >= 1 && pattern <= 4 ? pattern : 0];
    float out[4] = {m[o[0]], m[o[1]], m[o[2]], m[o[3]]};
    // Callers may pass null for results they do not need.
    if (blue)
        *blue = out[0];
    if (green1)
        *green1 = out[1];
    if (green2)
        *green2 = out[2];
    if (red)
        *red = out[3];
    if (average)
        *average = (out[0] + out[1] + out[2] + out[3]) / 4.0f;
}

} // namespace

// ---------------------------------------------------------------- flips and rotation

void FlipImage(CamImage* r, int bits)
{
    if (!Usable(r))
        return;
    uint8_t* p = ImagePixels(r);
    const size_t rowBytes = ImageRowBytes(r);
    const int height = r->height, width = r->width;
    // Bit 1 works the other way round from bit 0: rows are swapped top to bottom when it is clear.
    // So 0 flips vertically, 1 flips both ways, 2 changes nothing and 3 mirrors left to right.
    if (!(bits & 2)) {
        for (int i = 0; i < height / 2; ++i)
            std::swap_ranges(p + size_t(i) * rowBytes, p + size_t(i + 1) * rowBytes,
                             p + size_t(height - 1 - i) * rowBytes);
    }
    if (bits & 1) {
        const size_t pb = PixelBytes(r);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = p + size_t(y) * rowBytes;
            // Whole pixels are swapped, so the order of the channels inside each one stays. The
            // middle column of an odd width keeps its place.
            for (int x = 0; x < width / 2; ++x)
                std::swap_ranges(row + x * pb, row + (x + 1) * pb, row + (width - 1 - x) * pb);
        }
    }
}

// Turns the image by a quarter through a full copy, as source and target places are scattered over
// the same buffer. Other codes, or a failed copy, leave the image as it was. In memory row order
// the first pixel goes to the end of the first row with code 2 and to the start of the last row
// with code 1.
void RotateImage(CamImage* r, int code)
{
    if (!Usable(r) || (code != 1 && code != 2))
        return;
    const int width = r->width, height = r->height;
    const size_t pb = PixelBytes(r);
    auto copy = CopyOfPixels(r, ImageBytes(r));
    if (!copy)
        return;
    uint8_t* p = ImagePixels(r);
    // The turned image has as many pixels in a row as the old one had rows, so its pitch comes
    // from the height.
    const size_t srcRow = size_t(width) * pb, dstRow = size_t(height) * pb;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            const uint8_t* from = copy.get() + i * srcRow + j * pb;
            // code 2: (i, j) -> (j, height-1-i); code 1: (i, j) -> (width-1-j, i)
            uint8_t* to = code == 2 ? p + size_t(j) * dstRow + size_t(height - 1 - i) * pb
                                    : p + size_t(width - 1 - j) * dstRow + size_t(i) * pb;
            std::memcpy(to, from, pb);
        }
    }
    Resize(r, height, width);
}

bool CropImage(CamImage* r, int x, int y, int width, int height)
{
    if (!Usable(r) || x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > r->width ||
        y + height > r->height)
        return false;
    // The full rectangle counts as success and needs no copying.
    if (x == 0 && y == 0 && width == r->width && height == r->height)
        return true;
    uint8_t* p = ImagePixels(r);
    const size_t pb = PixelBytes(r), rowBytes = ImageRowBytes(r), newRow = size_t(width) * pb;
    // Rows are packed from the top down. A target row never reaches past its own source row, so
    // rows still to be read stay intact; within one row the ranges can overlap, hence memmove.
    for (int k = 0; k < height; ++k)
        std::memmove(p + k * newRow, p + size_t(y + k) * rowBytes + size_t(x) * pb, newRow);
    Resize(r, width, height);
    return true;
}

// The destination's own width, height and channels set the scale, so they must be filled in
// beforehand. The two records need separate pixel buffers, because the source is read while the
// destination is written.
void ResizeBilinear(const CamImage* source, CamImage* destination)
{
    // An empty source is refused because clamping to 0 .. size - 1 needs at least one pixel;
    // nothing is written then.
    if (!Usable(source) || !Usable(destination) || source->bits != destination->bits || source->width == 0 ||
        source->height == 0 || source->channels == 0)
        return;
    if (source->bits == 16)
        Bilinear<uint16_t>(source, destination);
    else
        Bilinear<uint8_t>(source, destination);
}

// ---------------------------------------------------------------- binning and decimation

void BinImage(CamImage* r, int factorX, int factorY)
{
    if (!Usable(r))
        return;
    if (r->bits == 16)
        Bin<uint16_t, 1>(r, factorX, factorY);
    else
        Bin<uint8_t, 1>(r, factorX, factorY);
}

// The same as BinImage but with samples two apart, so the result still has the Bayer layout of the
// input.
void BinBayerImage(CamImage* r, int factorX, int factorY)
{
    if (!Usable(r))
        return;
    if (r->bits == 16)
        Bin<uint16_t, 2>(r, factorX, factorY);
    else
        Bin<uint8_t, 2>(r, factorX, factorY);
}

// Shrinks by leaving samples out instead of adding them. Pairs of rows and columns are kept
// together to preserve the Bayer layout: with step 2, places 0, 1, 4, 5 survive. Steps below 1
// count as 1.
void SkipBayerImage(CamImage* r, int stepX, int stepY)
{
    if (!Usable(r))
        return;
    const int sx = std::max(stepX, 1), sy = std::max(stepY, 1);
    const int width = r->width, newWidth = r->width / sx, newHeight = r->height / sy;
    const size_t pb = PixelBytes(r);
    uint8_t* p = ImagePixels(r);
    // Every destination position lies at or before its source: a forward pass is safe.
    for (int y = 0; y < newHeight; ++y) {
        const int sourceRow = (y >> 1) * 2 * sy + (y & 1);
        const uint8_t* in = p + size_t(sourceRow) * width * pb;
        uint8_t* out = p + size_t(y) * newWidth * pb;
        for (int x = 0; x < newWidth; ++x) {
            const int sourceColumn = (x >> 1) * 2 * sx + (x & 1);
            std::memmove(out + x * pb, in + sourceColumn * pb, pb);
        }
    }
    Resize(r, newWidth, newHeight);
}

// ---------------------------------------------------------------- raw frame repair

void SwapSampleBytes(CamImage* r, int mode)
{
    if (!Usable(r) || r->bits != 16)
        return;
    uint8_t* p = ImagePixels(r);
    const size_t samples = size_t(r->width) * r->height * r->channels;
    // Mode 0 exchanges the two bytes of each sample; modes other than 0 and 1 leave the samples
    // alone.
    if (mode == 0) {
        for (size_t i = 0; i < samples; ++i)
            std::swap(p[2 * i], p[2 * i + 1]);
    } else if (mode == 1) {
        for (size_t i = 0; i < samples; ++i) {
            // The first byte becomes the high byte and the lower four bits of the second move to
            // the top of the low byte. Bytes 0xAB, 0x0C become 0xC0, 0xAB, which read in
            // little-endian order is 0xABC0.
            const uint8_t high = p[2 * i], low = uint8_t(p[2 * i + 1] << 4);
            p[2 * i] = low;
            p[2 * i + 1] = high;
        }
    }
}

// Weaves two stored fields into alternate rows: even rows come from startRow on, odd rows from
// fieldLength rows further. With startRow 1 and fieldLength 300, rows 0 to 3 come from source rows
// 1, 301, 2 and 302.
void InterleaveFields(CamImage* r, int startRow, int fieldLength, int sourceRows)
{
    if (!Usable(r) || startRow < 0 || fieldLength < 0)
        return;
    // This many rows are copied before anything is written, so the buffer must really hold them.
    // Zero or less stands for the record's own height.
    const int rows = sourceRows > 0 ? sourceRows : r->height;
    const size_t rowBytes = ImageRowBytes(r);
    auto copy = CopyOfPixels(r, rowBytes * size_t(rows));
    if (!copy)
        return;
    uint8_t* p = ImagePixels(r);
    // Rows are written in pairs, so the last row of an odd height keeps its content.
    for (int i = 0; i < r->height / 2; ++i) {
        const int first = startRow + i, second = startRow + fieldLength + i;
        if (first < rows)
            std::memcpy(p + size_t(2 * i) * rowBytes, copy.get() + size_t(first) * rowBytes, rowBytes);
        if (second < rows)
            std::memcpy(p + size_t(2 * i + 1) * rowBytes, copy.get() + size_t(second) * rowBytes, rowBytes);
    }
}

void InterleaveFields(CamImage* r, int startRow, int fieldLength)
{
    InterleaveFields(r, startRow, fieldLength, 0);
}

// ---------------------------------------------------------------- hot pixels

int FindHotPixels(const CamImage* r, uint16_t* list, int capacity)
{
    // The capacity counts pairs, of which three always stay unused. Images below 320000 pixels are
    // refused with the same -3: 640 x 480 has only 307200.
    if (!Usable(r) || !list || capacity - 3 < 0 || size_t(r->width) * r->height < 320000)
        return -3;
    const bool wide = r->bits == 16;
    const uint32_t floor = wide ? 8192 : 32, knee = wide ? 21844 : 84, top = wide ? 65535 : 255;
    const uint8_t* p = ImagePixels(r);
    const size_t rowBytes = ImageRowBytes(r);
    int count = 0;
    for (int y = 2; y <= r->height - 3; ++y) {
        const uint8_t* row = p + size_t(y) * rowBytes;
        // Puts 16-bit samples together from bytes, low byte first.
        auto sample = [&](int x) -> uint32_t {
            return wide ? uint32_t(row[2 * x] | row[2 * x + 1] << 8) : row[x];
        };
        // The comparison looks two samples to each side, which is the same colour in a Bayer row,
        // so two columns at either edge cannot be tested.
        for (int x = 2; x <= r->width - 3; ++x) {
            const uint32_t v = sample(x);
            if (v <= floor)
                continue;
            const uint32_t neighbour = std::max(sample(x - 2), sample(x + 2));
            // A sample must exceed three times its brighter neighbour: with 8 bits and neighbours
            // 20 and 30, a value of 91 is reported and 90 is not. Above the knee the limit is the
            // largest value, which no sample can exceed; up to the knee the product still fits (3
            // * 84 = 252).
            const uint32_t limit = neighbour > knee ? top : 3 * neighbour;
            if (v <= limit)
                continue;
            // A full list ends the search with -3. The pairs written so far remain in the list,
            // but their number is not reported.
            if (count + 1 > capacity - 3)
                return -3;
            list[2 * count] = uint16_t(y);
            list[2 * count + 1] = uint16_t(x);
            ++count;
        }
    }
    return count;
}

// Replaces each listed sample by the one two places to its left, the same colour in a Bayer row.
// The list uses the order FindHotPixels writes, and going left to right lets a repaired sample
// serve as source for the next. A negative count, such as -3, does nothing.
void FixHotPixels(CamImage* r, const uint16_t* list, int count)
{
    if (!Usable(r) || !list)
        return;
    uint8_t* p = ImagePixels(r);
    const size_t rowBytes = ImageRowBytes(r), sb = r->bits / 8;
    const int samplesPerRow = r->width * r->channels;
    for (int i = 0; i < count; ++i) {
        const int y = list[2 * i], x = list[2 * i + 1];
        // Entries with no sample two to the left, or outside the image, are skipped. The column
        // counts samples, not pixels.
        if (y >= r->height || x < 2 || x >= samplesPerRow)
            continue;
        uint8_t* row = p + size_t(y) * rowBytes;
        std::memcpy(row + x * sb, row + (x - 2) * sb, sb);
    }
}

// ---------------------------------------------------------------- flat field

void ApplyFlatField(CamImage* image, const CamImage* flat)
{
    if (!Usable(image) || !Usable(flat) || image->width != flat->width || image->height != flat->height ||
        flat->channels == 0)
        return;
    float means[4];
    // The means must already be in the flat's record and are on the scale of the high byte, like
    // the samples FlatField compares them with. Index 1 also fits a one-channel flat, since
    // ComputeChannelMeans stores its mean in all three places.
    for (int c = 0; c < 4; ++c)
        means[c] = image->channels == 1 ? float(flat->mean[1]) : float(flat->mean[std::min(c, 2)]);
    // A flat with two channels cannot serve an image of three, for example, and the image then
    // stays unchanged.
    if (flat->channels != 1 && flat->channels < std::min<int>(image->channels, 3))
        return;
    const bool wideImage = image->bits == 16, wideFlat = flat->bits == 16;
    if (wideImage && wideFlat)
        FlatFieldDispatch<uint16_t, uint16_t>(image, flat, means);
    else if (wideImage)
        FlatFieldDispatch<uint16_t, uint8_t>(image, flat, means);
    else if (wideFlat)
        FlatFieldDispatch<uint8_t, uint16_t>(image, flat, means);
    else
        FlatFieldDispatch<uint8_t, uint8_t>(image, flat, means);
}

// ---------------------------------------------------------------- noise filters

void DenoiseImage(CamImage* r, int mode)
{
    if (!Usable(r) || (mode != 1 && mode != 2))
        return;
    uint8_t* p = ImagePixels(r);
    const int width = r->width, height = r->height, channels = r->channels;
    const size_t sb = r->bits / 8, step = channels * sb, rowBytes = ImageRowBytes(r);
    const size_t high = sb - 1; // the byte that is filtered
    // Each channel is filtered by itself and in place. The left neighbour and the row before
    // therefore already hold filtered values, so the scan order is part of the result.
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            uint8_t* mid = p + size_t(y) * rowBytes + c * sb + high;
            // The first and last rows use themselves in place of the missing neighbour row. The
            // first and last columns are not filtered.
            const uint8_t* below = y == 0 ? mid : mid - rowBytes;
            const uint8_t* above = y == height - 1 ? mid : mid + rowBytes;
            for (int x = 1; x < width - 1; ++x) {
                const size_t l = (x - 1) * step, m = x * step, n = (x + 1) * step;
                if (mode == 1) {
                    mid[m] = MedianOfNine<uint8_t>(below[l], below[m], below[n], mid[l], mid[m], mid[n], above[l],
                                                   above[m], above[n]);
                } else {
                    // The weights 1 2 1, 2 4 2, 1 2 1 add up to 16, so the shift by 4 gives the
                    // weighted mean: nine samples of 100 make 1600 and return 100.
                    const uint32_t s = below[l] + 2u * below[m] + below[n] + 2u * mid[l] + 4u * mid[m] +
                                       2u * mid[n] + above[l] + 2u * above[m] + above[n];
                    mid[m] = uint8_t(s >> 4);
                }
            }
        }
    }
}

// Filters full 16-bit samples, while DenoiseImage filters only the high byte. Source and
// destination should not share pixels, or row y would read row y - 1 after it has been filtered.
void MedianFilter16(const CamImage* source, CamImage* destination)
{
    if (!Usable(source) || !Usable(destination) || source->bits != 16 || destination->bits != 16 ||
        source->channels != 1 || destination->channels != 1 || source->width != destination->width ||
        source->height != destination->height)
        return;
    const int width = source->width, height = source->height;
    const auto* s = reinterpret_cast<const uint16_t*>(ImagePixels(source));
    auto* d = reinterpret_cast<uint16_t*>(ImagePixels(destination));
    for (int y = 0; y < height; ++y) {
        const uint16_t* mid = s + size_t(y) * width;
        const uint16_t* below = y == 0 ? mid : mid - width;
        const uint16_t* above = y == height - 1 ? mid : mid + width;
        uint16_t* out = d + size_t(y) * width;
        out[0] = below[0];
        for (int x = 1; x < width - 1; ++x)
            out[x] = MedianOfNine<uint16_t>(below[x - 1], below[x], below[x + 1], mid[x - 1], mid[x], mid[x + 1],
                                            above[x - 1], above[x], above[x + 1]);
        // Has to follow the loop, because the last column repeats the result next to it.
        if (width >= 2)
            out[width - 1] = out[width - 2];
    }
}

// ---------------------------------------------------------------- samples and means

void ShiftSamples(CamImage* r, int shift)
{
    if (!Usable(r) || shift == 0)
        return;
    const size_t samples = size_t(r->width) * r->height * r->channels;
    // Left shifts are limited: an 8-bit 100 shifted by 2 is 400 and becomes 255. The value is
    // widened to 32 bits first, so the limit is reliable for 16-bit samples up to a shift of 16.
    // Right shifts drop the low bits.
    auto apply = [&](auto* p, uint32_t top) {
        if (shift > 0) {
            for (size_t i = 0; i < samples; ++i) {
                const uint32_t v = uint32_t(p[i]) << shift;
                p[i] = decltype(+p[i])(v > top ? top : v);
            }
        } else {
            for (size_t i = 0; i < samples; ++i)
                p[i] = decltype(+p[i])(uint32_t(p[i]) >> -shift);
        }
    };
    if (r->bits == 16)
        apply(reinterpret_cast<uint16_t*>(ImagePixels(r)), 65535u);
    else
        apply(ImagePixels(r), 255u);
}

double MeanSampleValue(const CamImage* r)
{
    if (!Usable(r))
        return 0.0;
    const size_t samples = size_t(r->width) * r->height;
    if (samples == 0)
        return 0.0;
    const uint8_t* p = ImagePixels(r);
    uint64_t sum = 0;
    // For 16 bits only the high byte is added, so the result lies between 0 and 255 at either
    // depth.
    if (r->bits == 16) {
        for (size_t i = 0; i < samples; ++i)
            sum += p[2 * i + 1];
    } else {
        for (size_t i = 0; i < samples; ++i)
            sum += p[i];
    }
    return double(sum) / double(samples);
}

// Stores the mean high byte of up to three channels in the record, rounded down. Modes other than
// 0 and 1, or a record without usable pixels, store zeros.
void ComputeChannelMeans(CamImage* r, int mode)
{
    if (!r)
        return;
    uint64_t sums[3] = {0, 0, 0};
    const size_t pixels = size_t(r->width) * r->height;
    const int channels = std::min<int>(r->channels, 3);
    if ((mode == 0 || mode == 1) && Usable(r) && pixels > 0 && channels > 0) {
        uint8_t* p = ImagePixels(r);
        const size_t sb = r->bits / 8, step = size_t(r->channels) * sb;
        for (size_t i = 0; i < pixels; ++i) {
            for (int c = 0; c < channels; ++c) {
                uint8_t& v = p[i * step + c * sb + sb - 1];
                // This changes the image: a zero high byte is written back as 1, so 0x0034 becomes
                // 0x0134. A flat measured here holds no zero divisors in the channels it covers.
                if (v == 0)
                    v = 1;
                sums[c] += v;
            }
        }
        for (int c = 0; c < channels; ++c)
            sums[c] /= pixels;
    }
    // A single channel's mean goes into all three places, so readers need not know the channel
    // count.
    for (int c = 0; c < 3; ++c)
        r->mean[c] = uint16_t(channels == 1 ? sums[0] : sums[c]);
}

// Averages whole samples, so 16-bit records give means up to 65535, not high bytes. If the record
// is not usable the results are left unwritten.
void ComputeBayerCellMeans(const CamImage* r, float* average, float* blue, float* green1, float* green2, float* red)
{
    if (!Usable(r))
        return;
    if (r->bits == 16)
        CellMeans(reinterpret_cast<const uint16_t*>(ImagePixels(r)), r->width, r->width, r->height, r->bayerPattern,
                  average, blue, green1, green2, red);
    else
        CellMeans(ImagePixels(r), r->width, r->width, r->height, r->bayerPattern, average, blue, green1, green2,
                  red);
}

bool BayerCellMeansOfRectangle(const CamImage* r, int x, int y, int width, int height, float* average, float* blue,
                               float* green1, float* green2, float* red)
{
    // A rectangle smaller than one 2 x 2 cell is accepted, even an empty one; it returns true with
    // all means 0.
    if (!Usable(r) || x < 0 || y < 0 || width < 0 || height < 0 || x + width > r->width || y + height > r->height)
        return false;
    // Counts samples, with one sample per pixel. An odd x or y would start in the middle of a cell
    // and exchange the colours.
    const size_t offset = size_t(y) * r->width + x;
    if (r->bits == 16)
        CellMeans(reinterpret_cast<const uint16_t*>(ImagePixels(r)) + offset, r->width, width, height,
                  r->bayerPattern, average, blue, green1, green2, red);
    else
        CellMeans(ImagePixels(r) + offset, r->width, width, height, r->bayerPattern, average, blue, green1, green2,
                  red);
    return true;
}

} // namespace lumakern
