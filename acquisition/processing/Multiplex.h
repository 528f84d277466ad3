#pragma once
// The arithmetic of the multiplex and bioluminescence composites: grey
// images of one document shown through their display windows and combined
// into one 24-bit colour image, and the rules of the window editing of the
// composite bar.
#include "platform/gdi/GdiTypes.h"

#include <array>
#include <cstdint>

class CBaseDib;

namespace oz::processing {

// 256 blue-green-red triplets.
using SlotPalette = std::array<uint8_t, 768>;

// The colour table of a design without pegs, cosine interpolation from the
// start colour to the end colour.
SlotPalette CosineRamp(COLORREF start, COLORREF end);

// The three slot palettes a composite bar opens with, by mode (0 multiplex:
// red, green and blue ramps; 1 bioluminescence and 2 paste: grey ramps; the
// bioluminescence signal's palette is replaced by the palette dialog's).
std::array<SlotPalette, 3> OpeningPalettes(int mode);

// The least distance that dragging keeps between minimum and maximum: 800
// for 65536 levels, 75 for 1024 and 4096, 200 for every other count.
int DragStep(int levels);

// Fills display (made 8-bit, the image's size) with the image's levels
// through the window low..high (linear, 0 below, 255 above). False for an
// empty or 24-bit image.
bool MakeWindowDisplay(const CBaseDib& image, int low, int high, CBaseDib& display);

// Where a slot's preview sits: the frame's width and the height in
// proportion, at most 100 pixels high (the width shrinks then).
SIZE PreviewSize(int frameWidth, int imageWidth, int imageHeight);

// One input of a composite: an image (null when the slot is empty), its
// display window and its palette.
struct SCompositeSlot
{
    const CBaseDib* image = nullptr;
    int low = 0, high = 255;
    const uint8_t* palette = nullptr;   // 768 bytes
};

enum class CompositeStatus { Built, ColourImage, TooFewImages };

// Mode 0: each slot's display value into the red (slot 0), green (1) or blue
// (2) byte of a 24-bit image of the first filled slot's size; a slot of the
// same width whose height differs by less than 150 rows is used over the
// common rows, aligned at the top, any other is resampled to the result's
// size. Mode 1: a 24-bit image of the smaller width and height of slots 0 and
// 1, the sample (slot 0) then the signal (slot 1) painted through their
// palettes, black entries leaving what is below. The result is made anew;
// it is untouched unless Built is answered.
CompositeStatus BuildComposite(int mode, const std::array<SCompositeSlot, 3>& slots, CBaseDib& result);

// The window rules of the bar. Typed values: a minimum below 0 becomes 0,
// one not below the maximum becomes maximum - 1; a maximum above the levels
// becomes the levels, one not above the minimum becomes minimum + 1.
void LimitTypedMinimum(int& minimum, int maximum);
void LimitTypedMaximum(int& maximum, int minimum, int levels);
// The scale is 256 pixels wide: a marker sits at trunc(value / levels x 256),
// and a pointer x pixels from the scale's left edge means trunc(x / 256 x levels).
int ScaleX(int value, int levels);
int ScaleValue(int x, int levels);
// A dragged minimum stays in 0..maximum - step, a dragged maximum at or above
// minimum + step (and at most the levels).
int LimitDraggedMinimum(int value, int maximum, int step);
int LimitDraggedMaximum(int value, int minimum, int step, int levels);

} // namespace oz::processing
