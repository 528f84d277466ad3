#pragma once
// CFilter: filters on integer rows of an image: three-by-three erosion,
// dilation and mean passes and weighted smoothing, background subtraction,
// the top-hat background removal, and one-dimensional operations on
// profiles. Static operations; no CFilter object is needed.
//
// Rectangles are left x0, top y0, right x1, bottom y1 with x1 and y1
// exclusive, rows counted from the top. A three-by-three pass leaves the
// rectangle's top row as it is and filters its bottom row with itself as the
// row below; a rectangle of fewer than three rows or columns is left alone.
#include <cstdint>
#include <vector>

class CIntBuffer;
class CDibOpen;
class CDib;

class CFilter
{
public:
    static void Erode3x3(CDibOpen& image, int x0, int y0, int x1, int y1);
    static void Dilate3x3(CDibOpen& image, int x0, int y0, int x1, int y1);
    static void Erode3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1);
    static void Dilate3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1);
    static void Mean3x3Buffer(CIntBuffer& buffer, int x0, int y0, int x1, int y1);
    // Weighted (strong or gentle) and equal-weight smoothing of the source
    // image of a displayed image: 1, or 0 when it cannot be opened.
    static int SmoothWeighted(CDib* image, int x0, int y0, int x1, int y1, bool strong);
    static int SmoothEqual(CDib* image, int x0, int y0, int x1, int y1);

    // The kernels: rows above, own and below, each at the column left of the
    // centre.
    static int32_t WeightedMean3x3(const int32_t* rows[3], bool strong);
    static int32_t EqualMean3x3(const int32_t* rows[3]);

    // Image rectangle at (ix, iy) minus the buffer rectangle, never below 0.
    static void SubtractBuffer(CIntBuffer& buffer, int bx, int by, int bx1, int by1, CDibOpen& image, int ix, int iy);
    // Buffer minus image inside the inner rectangle (inner edges included),
    // the buffer's values around it; written back into the image.
    static void SubtractInRect(CIntBuffer& buffer, CDibOpen& image, int x0, int y0, int x1, int y1, int innerX0,
                               int innerY0, int innerX1, int innerY1);
    // Top-hat background removal over (x0, y0, x1, y1) with n passes: 1 on
    // success, 0 when n is 0 or the image or buffer cannot be had.
    static int RemoveBackgroundTopHat(CDib* image, int, int, int, int, int x0, int y0, int x1, int y1, int passes);

    // One-dimensional erosion and dilation (window cut at the ends).
    static void RunningMinimum3(int count, uint32_t* values);
    static void RunningMaximum3(int count, uint32_t* values);
    // Opening with n passes; each entry minus its opened value, never below 0.
    static void TopHatProfile(std::vector<uint32_t>& profile, int passes);
};

// Moving average of half width h, in place.
void SmoothProfile(std::vector<uint32_t>& profile, int halfWidth);
