/*
 * Merges two grey images by working on copies: the inputs are checked, the blend position becomes
 * two weights, the larger image is stretched where needed, and the weighted signal is added to or
 * subtracted from the weighted marker. The sum is cut to the common size and copied to the result
 * as the last step, so an early return leaves the result alone.
 */
#include "acquisition/processing/MarkerMerge.h"

#include "acquisition/image/BaseDib.h"

#include <algorithm>
#include <cmath>

namespace oz::processing {

SMergeWeights MergeWeights(int blend)
{
    // One weight is always 1 while the other fades: 50 gives marker 1 and signal 0.5, 150 gives
    // 0.5 and 1. A blend beyond the range acts like its nearer end.
    const int b = std::clamp(blend, 0, 200);
    return SMergeWeights{std::min(1.0, (200 - b) / 100.0), std::min(1.0, b / 100.0)};
}

namespace {

// A grey image of the given size with the depth of a model, all zero.
bool MakeLike(CBaseDib& image, const CBaseDib& model, int width, int height)
{
    if (!image.Create(model.GetBitCount(), 0, width, height))
        return false;
    image.CopyDepthFlags(model);
    // The zero fill matters because the weighted images are accumulated onto this buffer.
    image.Fill(0);
    return true;
}

void Combine(CBaseDib& result, const CBaseDib& other, double factor, bool add)
{
    if (add)
        result.AddScaled(other, 0, factor);
    else
        result.SubtractScaled(other, 0, factor);
}

} // namespace

MergeStatus MergeMarkerSignal(const CBaseDib& marker, const CBaseDib& signal, bool add, int blend,
                              bool reverseMarker, CBaseDib& result)
{
    if (marker.GetBitCount() == 24 || signal.GetBitCount() == 24 || marker.IsColour() || signal.IsColour())
        return MergeStatus::ColourImage;
    if (marker.GetNumLevels() != signal.GetNumLevels() || marker.GetBitCount() != signal.GetBitCount())
        return MergeStatus::OtherDepth;
    const SMergeWeights w = MergeWeights(blend);
    const int mw = marker.GetWidth(), mh = marker.GetHeight();
    const int sw = signal.GetWidth(), sh = signal.GetHeight();
    // Also protects the divisions by mh and sh below.
    if (mw <= 0 || mh <= 0 || sw <= 0 || sh <= 0)
        return MergeStatus::OtherDepth;
    const int width = std::min(mw, sw), height = std::min(mh, sh);
    int rw = width, rh = height;
    // Ratios are compared in whole hundredths, so small differences pass: 400 x 300 and 401 x 300
    // both give 133.
    const bool otherRatio = int(100.0 * mw / mh) != int(100.0 * sw / sh);
    if (otherRatio) {
        // The wider image sets the ratio. Marker 400 x 200 with signal 300 x 300: ratio 2,
        // combined at 308 x 154, then cut to 300 x 154.
        const double ratio = mw >= sw ? double(mw) / mh : double(sw) / sh;
        rw = width + 8;
        rh = std::max(1, int((width + 8) / ratio));
    }

    CBaseDib m, s;
    m.Copy(&marker);
    s.Copy(&signal);
    // Only the copy is inverted; the result later takes its depth flags from the original marker.
    if (reverseMarker) {
        m.SetInverted(false);
        m.Invert();
    }
    CBaseDib out;
    if (!MakeLike(out, m, rw, rh))
        return MergeStatus::OtherDepth;
    // An image is stretched only when it is larger in both directions. Equal or mixed sizes go to
    // the last branch unstretched.
    if (sw < mw && sh < mh) {
        out.StretchFrom(m.GetHandle(), 0, nullptr, w.marker);
        Combine(out, s, w.signal, add);
    } else if (mw < sw && mh < sh) {
        CBaseDib stretched;
        if (!MakeLike(stretched, s, rw, rh))
            return MergeStatus::OtherDepth;
        stretched.StretchFrom(s.GetHandle(), 0, nullptr, w.signal);
        out.AddScaled(m, 0, w.marker);
        // The signal's weight was already applied as the gain of the stretch, hence the factor
        // 1.0.
        Combine(out, stretched, 1.0, add);
    } else {
        out.AddScaled(m, 0, w.marker);
        Combine(out, s, w.signal, add);
    }
    // Cut to the common size (the combining width was widened for the ratio).
    if (out.GetWidth() != width || out.GetHeight() != height) {
        // The crop reads from a duplicate because it rewrites out itself. Its last column and row
        // are inclusive, hence the - 1.
        CGlobalMemory whole = out.DuplicateBlock();
        if (!out.CropFrom(whole, 0, 0, std::min(width, rw) - 1, std::min(height, rh) - 1, false))
            return MergeStatus::OtherDepth;
    }
    result.Copy(&out);
    result.CopyDepthFlags(marker);
    return MergeStatus::Built;
}

} // namespace oz::processing
