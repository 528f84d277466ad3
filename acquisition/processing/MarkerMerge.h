#pragma once
// The weighted sum or difference of a marker image and a signal image of the
// same object, as the marker merge and image subtraction bar builds it.
#include <cstdint>

class CBaseDib;

namespace oz::processing {

// Weights of the blend position b (0 to 200): marker min(1, (200 - b) / 100),
// signal min(1, b / 100); both are 1 at b = 100.
struct SMergeWeights
{
    double marker = 1.0;
    double signal = 1.0;
};
SMergeWeights MergeWeights(int blend);

enum class MergeStatus { Built, ColourImage, OtherDepth };

// result := marker x wm + signal x ws (add) or marker x wm - signal x ws,
// every sample clamped to 0 and the marker's full scale. The marker is
// inverted first when reverseMarker is set. Images of other sizes: the larger
// is resampled (with its weight as gain) to the size of the smaller; images of
// other width-to-height ratios are combined at the smaller width + 8 and then
// cut to the smaller width and height. Neither source is changed; the result
// is untouched unless Built is answered.
MergeStatus MergeMarkerSignal(const CBaseDib& marker, const CBaseDib& signal, bool add, int blend,
                              bool reverseMarker, CBaseDib& result);

} // namespace oz::processing
