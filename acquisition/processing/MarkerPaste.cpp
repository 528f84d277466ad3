/*
 * Provides the steps of a marker paste as functions without shared state; the caller carries the
 * values from one to the next. The rectangle is scaled to the target, the most frequent level
 * serves as background, the inverse rule and slider position turn it into an offset, and
 * PasteRegion writes the shifted pixels. Rectangles count rows from the top, while the buffers
 * store them bottom-up; Samples converts between the two.
 */
#include "acquisition/processing/MarkerPaste.h"

#include "acquisition/image/BaseDib.h"

#include <algorithm>
#include <vector>

namespace oz::processing {

RECT ScaleRectInto(const RECT& source, int sourceWidth, int targetWidth)
{
    if (sourceWidth <= 0 || targetWidth <= 0)
        return source;
    // The width ratio serves both directions. Size is truncated apart from position, so it does
    // not depend on where the rectangle lies: with f = 2.5, left 104 and right 206 give 41 and 41
    // + 40 = 81, not 82.
    const float f = float(sourceWidth) / float(targetWidth);
    const int left = int(float(source.left) / f), top = int(float(source.top) / f);
    return RECT{left, top, left + int(float(source.right - source.left) / f),
                top + int(float(source.bottom - source.top) / f)};
}

int MostFrequentLevel(const CBaseDib& image, const RECT& rect)
{
    if (image.IsEmpty())
        return 0;
    // The histogram is kept by the buffer it is computed on: count on a copy.
    CBaseDib probe;
    probe.Copy(&image);
    probe.ComputeHistogram(rect.left, rect.top, rect.right, rect.bottom, false);
    const uint32_t* histogram = probe.GetHistogram();
    if (!histogram)
        return 0;
    const int levels = std::max(1, image.GetNumLevels());
    int best = 0;
    // The strict comparison keeps the lowest level when several bins tie.
    for (int v = 1; v < levels; ++v)
        if (histogram[v] > histogram[best])
            best = v;
    return best;
}

bool InverseRuleInForce(bool boxChecked, bool markerInverted, bool targetInverted)
{
    // The condition covers both flags: a plain marker on an inverted target turns an unchecked box
    // into true; other combinations return the box as it is.
    return !markerInverted && targetInverted ? !boxChecked : boxChecked;
}

int PasteOffset(bool inverseRule, int markerLevels, int signalBackground, int sliderPosition)
{
    // With background 200, slider 10 and 256 levels the offset is 190, which takes marker level 10
    // to 200; under the inverse rule it is 45.
    return inverseRule ? markerLevels - signalBackground - sliderPosition - 1 : signalBackground - sliderPosition;
}

namespace {

// Sample access by picture rows from the top (the buffer's rows run upwards).
struct Samples
{
    // Stays null when the lock fails; such a Samples must be neither read nor unlocked.
    uint8_t* base = nullptr;
    size_t stride = 0;
    int height = 0, bytes = 1;
    // Picture row 0 is the last one in memory: at height 100 it is buffer row 99.
    uint8_t* At(int x, int y) const { return base + size_t(height - 1 - y) * stride + size_t(x) * size_t(bytes); }
};

// Leaves the image locked on success, so the caller has to call Unlock once it is done with the
// pointers.
Samples Open(const CBaseDib& image)
{
    Samples s;
    uint8_t* block = image.Lock();
    if (!block)
        return s;
    s.base = FindDIBBits(block);
    s.bytes = image.GetBitCount() / 8;
    s.height = image.GetHeight();
    // Rows are padded to 4 bytes: 10 pixels of 8 bits take 12 bytes.
    s.stride = size_t((image.GetBitCount() * image.GetWidth() + 31) / 32) * 4;
    return s;
}

bool Inside(const RECT& r, const CBaseDib& image)
{
    // Right and bottom are exclusive, so they may equal the image's width and height.
    return r.left >= 0 && r.top >= 0 && r.right > r.left && r.bottom > r.top && r.right <= image.GetWidth() &&
           r.bottom <= image.GetHeight();
}

} // namespace

bool PasteRegion(const CBaseDib& source, const RECT& sourceRect, CBaseDib& target, const RECT& targetRect,
                 bool inverse, int offset)
{
    const int bits = source.GetBitCount();
    if (bits != target.GetBitCount() || (bits != 8 && bits != 16) || !Inside(sourceRect, source) ||
        !Inside(targetRect, target))
        return false;
    const int sw = sourceRect.right - sourceRect.left, sh = sourceRect.bottom - sourceRect.top;
    const int tw = targetRect.right - targetRect.left, th = targetRect.bottom - targetRect.top;
    const int targetTop = std::max(1, target.GetNumLevels()) - 1;
    const int markerLevels = std::max(1, source.GetNumLevels());
    // Read the region first: source and target may share pixels.
    std::vector<int> region(size_t(sw) * size_t(sh));
    {
        const Samples s = Open(source);
        if (!s.base)
            return false;
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                region[size_t(y) * size_t(sw) + size_t(x)] =
                    source.ReadSample(s.At(sourceRect.left + x, sourceRect.top + y), s.bytes);
        // Released before the target is opened, so an image passed as both is not locked twice at
        // once.
        source.Unlock();
    }
    const Samples t = Open(target);
    if (!t.base)
        return false;
    for (int y = 0; y < th; ++y) {
        // Since y < th, sy stays below sh; 3 source rows over 6 target rows are read as 0 0 1 1 2
        // 2. The 64-bit product cannot overflow.
        const int sy = int(int64_t(y) * sh / th);
        for (int x = 0; x < tw; ++x) {
            const int v = region[size_t(sy) * size_t(sw) + size_t(int64_t(x) * sw / tw)];
            if (v <= 0)
                continue;
            // The upper limit applies before the inversion. With offset 45 and 256 levels, inverse
            // turns 100 into 145 and then 111, and 250 into 255 and then 1.
            int out = std::min(v + offset, targetTop);
            if (inverse)
                out = std::max(0, markerLevels - out);
            target.SetPixelValue(t.At(targetRect.left + x, targetRect.top + y), t.bytes, std::clamp(out, 0, targetTop));
        }
    }
    target.Unlock();
    return true;
}

QString PasteTreatmentText(const QString& signalName, const QString& sourceName, const RECT& rect, int offset,
                           bool withOffset)
{
    QString text = QStringLiteral("(%1) %2 (%3 %4 %5 %6)")
                       .arg(signalName, sourceName)
                       .arg(rect.left)
                       .arg(rect.top)
                       .arg(rect.right)
                       .arg(rect.bottom);
    if (withOffset)
        text += QStringLiteral(" %1").arg(offset);
    return text;
}

} // namespace oz::processing
