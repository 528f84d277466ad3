// Depth stretches (10, 12 or 14 significant bits to 14 or 16), colour to grey
// conversion, subtraction of a constant level and the variance measure.
#include "acquisition/image/BaseDib.h"
#include "acquisition/image/DibAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace oz::dib;

// Reworks pixel samples in place under a lock. The two stretches read left-aligned 10, 12 or
// 14-bit samples from 16-bit words, apply a gain and offset worked out from the black level,
// clamp, write back and then change the depth flags, which tell later calls how to read the words.
// A 12-bit image can therefore pass through StretchTo14Bit and then StretchTo16Bit. Grey
// conversion replaces its argument's content, subtraction clamps at both ends, and the variance
// measure works from a temporary histogram.
void CBaseDib::StretchTo16Bit(int black)
{
    if (m_b16Bit || !(m_b10Bit || m_b12Bit || m_b14Bit))
        return;
    Locked lock(*this);
    if (!lock.ok() || lock.layout().bitCount != 16)
        return;
    const int shift = m_b10Bit ? 6 : m_b12Bit ? 4 : 2;
    const int top = (1 << (16 - shift)) - 1;
    float gain;
    int offset;
    if (black < top) {
        gain = float(65535.0 / double(top - black));
        // With 12-bit data and black 100 the gain is 65535 / 3995 = 16.404 and the offset (100 -
        // 1640) / 4 = -385, so a sample of 100 becomes 1255, while 4095 runs past the top and is
        // clamped to 65535.
        offset = (black - int(gain * float(black))) / 4;
    } else {
        gain = 16.003908f;
        offset = 1;
    }
    for (int m = 0; m < lock.height(); ++m) {
        uint8_t* row = lock.memRow(m);
        for (int x = 0; x < lock.width(); ++x) {
            uint8_t* p = row + 2 * size_t(x);
            const int v = int(Rd16(p) >> shift);
            // A value of 16383 can occur only in 14-bit data; it goes straight to 65535 so that
            // float rounding cannot leave full scale one short.
            int64_t w = v == 16383 ? 65535 : int64_t(gain * float(v)) + offset;
            Wr16(p, uint16_t(std::clamp<int64_t>(w, 0, 65535)));
        }
    }
    m_b10Bit = m_b12Bit = m_b14Bit = 0;
    m_b16Bit = 1;
}

void CBaseDib::StretchTo14Bit(int black)
{
    if (m_b14Bit || !(m_b10Bit || m_b12Bit))
        return;
    Locked lock(*this);
    if (!lock.ok() || lock.layout().bitCount != 16)
        return;
    const int shift = m_b12Bit ? 2 : 4;
    const int readShift = m_b12Bit ? 4 : 6;
    const int top = (1 << (14 - shift)) - 1;
    double gain;
    int64_t offset;
    if (black < top) {
        gain = 16384.0 / double(top - black);
        // The offset puts the black level back on itself: 12-bit data with black 100 gives gain
        // 4.101 and offset 100 - 410 = -310, so 100 stays 100.
        offset = int64_t(black) - int64_t(gain * black);
    } else {
        gain = 16.0;
        offset = 1;
    }
    const float g = float(gain);
    for (int m = 0; m < lock.height(); ++m) {
        uint8_t* row = lock.memRow(m);
        for (int x = 0; x < lock.width(); ++x) {
            uint8_t* p = row + 2 * size_t(x);
            const int v = int(Rd16(p) >> readShift);
            const int64_t w = std::clamp<int64_t>(offset + int64_t(g * float(v)), 0, 16383);
            // Times 4 left-aligns the 14-bit value, which is why StretchTo16Bit reads it back with
            // a shift of 2.
            Wr16(p, uint16_t(w * 4));
        }
    }
    m_b10Bit = m_b12Bit = m_b16Bit = 0;
    m_b14Bit = 1;
}

void CBaseDib::ConvertColourToGrey(CBaseDib& colour)
{
    if (&colour == this || colour.GetBitCount() != 24 || colour.IsEmpty())
        return;
    CreateDisplayWithAppPalette(&colour);
    {
        Locked from(colour);
        Locked to(*this);
        if (!from.ok() || !to.ok() || to.width() != from.width() || to.height() != from.height())
            return;
        for (int m = 0; m < from.height(); ++m) {
            const uint8_t* s = from.memRow(m);
            uint8_t* d = to.memRow(m);
            for (int x = 0; x < from.width(); ++x) {
                const uint8_t* p = s + 3 * size_t(x);
                // Each product is cut to a whole number before adding, so white gives 54 + 182 +
                // 18 = 254, not 255.
                const int grey = int(0.2125 * p[2]) + int(0.7154 * p[1]) + int(0.0721 * p[0]);
                d[x] = uint8_t(std::min(grey, 255));
            }
        }
    }
    // Both locks ended with the block above; the grey result now replaces the colour image in the
    // caller's object.
    colour.Copy(this);
}

void CBaseDib::SubtractConstant(int level)
{
    const int full = FilterFullScale();
    Locked lock(*this);
    if (!lock.ok())
        return;
    const int b = lock.bpp();
    for (int y = 0; y < lock.height(); ++y) {
        uint8_t* row = lock.row(y);
        for (int x = 0; x < lock.width(); ++x) {
            uint8_t* p = row + size_t(x) * size_t(b);
            const int64_t v = int64_t(ReadSample(p, b)) - level;
            SetPixelValue(p, b, int(std::clamp<int64_t>(v, 0, full)));
        }
    }
}

double CBaseDib::MeasureVariance(int left, int top, int right, int bottom, bool dimOutside)
{
    Locked lock(*this);
    if (!lock.ok() || lock.layout().bitCount != 8)
        return 0;
    const int w = lock.width(), h = lock.height();
    if (right <= left || bottom <= top) {
        left = top = 0;
        right = w - 1;
        bottom = h - 1;
    }
    left = std::clamp(left, 0, w);
    right = std::clamp(right, left, w);
    top = std::clamp(top, 0, h);
    bottom = std::clamp(bottom, top, h);
    DeleteHistogram();
    m_pHistogram = std::make_unique<uint32_t[]>(256);
    m_nHistogramLength = 256;
    uint32_t* hist = m_pHistogram.get();
    for (int y = top; y < bottom; ++y) {
        const uint8_t* row = lock.row(y);
        for (int x = left; x < right; ++x)
            ++hist[row[x]];
    }
    // Dimming halves the stored bytes, row padding included, so it changes the image itself and a
    // second call halves them again.
    if (dimOutside) {
        const size_t stride = lock.stride();
        for (int y = 0; y < h; ++y) {
            uint8_t* row = lock.row(y);
            const bool inside = y >= top && y < bottom;
            for (size_t x = 0; x < stride; ++x)
                if (!inside || int64_t(x) < left || int64_t(x) >= right)
                    row[x] = uint8_t(row[x] >> 1);
        }
    }
    uint64_t n = 0;
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
        n += hist[v];
        sum += double(v) * hist[v];
    }
    double variance = 0;
    if (n) {
        const double mean = sum / double(n);
        for (int v = 0; v < 256; ++v)
            variance += (v - mean) * (v - mean) * hist[v];
        variance /= double(n);
    }
    DeleteHistogram();
    // Half the pixels at 0 and half at 255 give a variance of 16256.25, returned as 1.625625; an
    // empty area returns 0.
    return variance * 0.0001;
}
