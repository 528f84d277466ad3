#pragma once
// What every rectangle tracker of both programs does alike: the rectangle is
// kept 3 pixels inside its bounds (never smaller than 18 x 18) and at least
// 12 pixels wide and high, a handle drag moves the edges of its handle and
// stops at the minimum size, a body drag stops at the margin, and the mouse
// is held by the window while a drag lasts. The tracker families differ in
// the shape around the rectangle (skewed edges, slanted sides), which reaches
// these rules as the shifts of the far edges.
#include "platform/gdi/GdiTypes.h"

#include <cstdint>

class CWnd;

namespace oz::toolkit::tracker {

constexpr int kMargin = 3;
constexpr int kMinSize = 12;
constexpr int kMinBounds = 18;

// A bounds extent as the trackers keep it.
constexpr int BoundsExtent(int v) { return v < kMinBounds ? kMinBounds : v; }

// The rectangle with its left and top as given (at least the margin once
// shifted by shiftX and shiftY: the horizontal shift of the bottom edge and
// the vertical shift of the right side), at least kMinSize wide and high, and
// its right and bottom (shifted too) at most the margin from the bounds. An
// empty rectangle stays empty.
RECT FitRect(const RECT& r, int boundsWidth, int boundsHeight, int shiftX, int shiftY);

// The movement (dx, dy) of a body drag, limited so that the rectangle stays
// the margin inside the bounds.
void LimitMove(const RECT& r, int boundsWidth, int boundsHeight, int64_t& dx, int64_t& dy);

// The rectangle after handle 0..7 (corners and side middles: 0 top-left,
// 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left, 6 bottom, 7
// bottom-right) was dragged by (dx, dy): the edges of the handle follow, the
// others stay; a dragged edge stops kMinSize from its opposite edge and the
// margin from the bounds.
RECT ResizeByHandle(const RECT& r, int handle, int64_t dx, int64_t dy, int boundsWidth, int boundsHeight);

// A zoom as the trackers keep it: a finite factor above 0 and below a
// million, else 1.
double SaneZoom(double zoom);
// An image coordinate in the view the tracker is drawn in: less the origin of
// the part of the image shown (when one is given; never below 0), times the
// zoom (truncated).
int ToView(int v, bool clipped, int clipOrigin, double zoom);
// The half-size, in image pixels, of a handle drawn at the zoom: 3 pixels of
// the image, or of the view when the image is shown reduced.
int DrawnHandleHalf(double zoom);

// The cursor kind of each handle: 0 NW-SE, 1 N-S, 2 NE-SW, 3 W-E.
constexpr int kHandleCursorKind[8] = {0, 1, 2, 3, 3, 2, 1, 0};
// The order handles are hit in: corners first, since on a tracker at its
// least size the handles touch and a press on a corner is meant for it.
constexpr int kHandleHitOrder[8] = {0, 2, 5, 7, 1, 3, 4, 6};

// A press the tracker takes: window holds the mouse unless some window does already.
void HoldMouse(CWnd* window);
// The end of a drag: the mouse is let go when a window holds it.
void LetMouseGo();

} // namespace oz::toolkit::tracker
