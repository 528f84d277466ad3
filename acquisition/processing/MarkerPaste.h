#pragma once
// The arithmetic of the marker paste: a rectangle of a blot marker image
// written into a copy of the blot signal image, shifted in grey level so that
// the marker's background meets the signal's.
#include "platform/gdi/GdiTypes.h"

#include <QString>

class CBaseDib;

namespace oz::processing {

// A source rectangle scaled into a target of another width:
// (trunc(l / f), trunc(t / f), trunc(l / f) + trunc(w / f), trunc(t / f) + trunc(h / f))
// with f = source width / target width as a float.
RECT ScaleRectInto(const RECT& source, int sourceWidth, int targetWidth);

// The most frequent grey level inside a rectangle (right and bottom
// excluded; the first highest bin counted from 0). The image is not changed.
int MostFrequentLevel(const CBaseDib& image, const RECT& rect);

// Whether the marker is pasted with the inverse offset rule: the "Inverse
// blot marker" box, read the other way round when the marker copy is not
// inverted and the target copy is.
bool InverseRuleInForce(bool boxChecked, bool markerInverted, bool targetInverted);

// The grey-level offset for the slider position x, given the signal's
// background level s and the marker's number of grey levels:
// levels - s - x - 1 under the inverse rule, s - x otherwise.
int PasteOffset(bool inverseRule, int markerLevels, int signalBackground, int sliderPosition);

// Writes the source region over the target rectangle, resampled to its size
// (nearest pixel): every source value v > 0 becomes min(v + offset, target
// levels - 1), or, when inverse, the marker's levels minus that, never below
// 0; source pixels of 0 leave the target as it is. Both images must have the
// same bit count; false (nothing written) otherwise or for empty rectangles.
bool PasteRegion(const CBaseDib& source, const RECT& sourceRect, CBaseDib& target, const RECT& targetRect,
                 bool inverse, int offset);

// The treatment text of a paste: "(signal) marker (l t r b) offset", without
// the offset when an optional image is pasted too.
QString PasteTreatmentText(const QString& signalName, const QString& sourceName, const RECT& rect, int offset,
                           bool withOffset);

} // namespace oz::processing
