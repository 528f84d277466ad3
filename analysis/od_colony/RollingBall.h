#pragma once
// Rolling-ball background subtraction of a rectangular image area: a grey
// opening (N passes of a 3 x 3 minimum, N of a 3 x 3 maximum) and one 3 x 3
// mean estimate the background, which is subtracted in place (clamped at 0).
#include "analysis/tools/AnalysisArchive.h"

#include <cstdint>

class CDib;
class CIntBuffer;

namespace lanix {

class CMwAnalyse;
class COdAnalyse;
struct CNoiseRollingBall;

// The 3 x 3 passes over buffer columns x0 .. x1 - 1 and rows y0 .. y1 - 1.
// Row y0 keeps its values; row r reads rows r - 1, r and min(r + 1, y1 - 1),
// except the first rewritten row, which reads y0, y0 + 1 and y0 + 2. The
// minimum and maximum give the first and last column the value of their inner
// neighbour; the mean (the unsigned 32-bit sum of nine divided by 9) keeps
// them. Samples compare unsigned. Need x1 - x0 >= 3, y1 >= y0 + 2 and a
// locked buffer holding every row read.
void Filter3x3Minimum(CIntBuffer& buffer, int x0, int y0, int x1, int y1);
void Filter3x3Maximum(CIntBuffer& buffer, int x0, int y0, int x1, int y1);
void Filter3x3Mean(CIntBuffer& buffer, int x0, int y0, int x1, int y1);

// The background estimate of a work buffer of `stride` samples per row whose
// region is `width` x `height` (width >= 3, height >= 2; for height 2 the row
// below the region is read as neighbour). The direct form runs the passes one
// by one; the fast form computes the same samples with running minima and
// maxima over windows of 2N + 1, whatever N.
void RollingBallEstimateDirect(CIntBuffer& buffer, int width, int height, int ballSize);
void RollingBallEstimate(uint32_t* samples, int stride, int width, int height, int ballSize);
// The fast form on 16-bit samples (images of up to 16 bits), the same values.
void RollingBallEstimate16(uint16_t* samples, int stride, int width, int height, int ballSize);

// Subtracts the background of the area (left, top, right, bottom) in place;
// the estimate is computed from image row 0 down to `bottom`, and rows top ..
// bottom - 1, columns left .. right - 1 are changed. False (image unchanged)
// for ball size 0, an area narrower than three columns, a bottom below 2, an
// area outside the image or when the pixels cannot be had.
bool RollingBallFilter(CDib* image, const MwRect& area, int ballSize);

// The filter's area over a box of lanes. The box's right column and bottom
// row are pixels of its lanes, which their spots count, while the filter
// leaves its area's last column and row as they are: the area reaches one
// column and one row past the box, within the image (width x height).
MwRect LanesFilterArea(const MwRect& lanes, int width, int height);

// The block's subtraction: with invert set the image is inverted before and
// after the filter (also when the filter fails); the filter's result.
bool SubtractRollingBall(const CNoiseRollingBall& ball, CDib* image, bool invert, const MwRect& area);

// Ball-size suggestions from the lane geometry: half the widest lane
// (borders compared point by point across the lanes), clamped to 3 .. 150,
// and 1.3 times that, truncated. The analysis' current lane is left on the
// last lane.
int GetMaxLaneWidth(CMwAnalyse& analysis);
int GetDefaultBallSize(CMwAnalyse& analysis);
// The same for optical-density lanes: half the largest smaller side of the
// lane rectangles, clamped to 3 .. 150, and 1.3 times that, truncated. The
// current lane is left on the last lane.
int GetMaxRectSize(COdAnalyse& analysis);
int GetDefaultBallSizeRects(COdAnalyse& analysis);

// Every sample becomes the full scale of its depth minus the sample; false
// when the pixels cannot be locked.
bool InvertSamples(CDib* image);

} // namespace lanix
