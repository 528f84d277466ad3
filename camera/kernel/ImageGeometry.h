// Geometry, corrections and measurements on image records: flips, rotation,
// crop, resize, binning and Bayer decimation, raw-frame repair, hot pixels,
// flat field, noise filters, means and intensities.
#pragma once

#include "camera/kernel/CamImage.h"

namespace lumakern {

void FlipImage(CamImage* record, int bits);
void RotateImage(CamImage* record, int code);
// False (and nothing changed) when the rectangle does not lie inside the image.
bool CropImage(CamImage* record, int x, int y, int width, int height);
void ResizeBilinear(const CamImage* source, CamImage* destination);
void BinImage(CamImage* record, int factorX, int factorY);
void BinBayerImage(CamImage* record, int factorX, int factorY);
void SkipBayerImage(CamImage* record, int stepX, int stepY);
void SwapSampleBytes(CamImage* record, int mode);
void InterleaveFields(CamImage* record, int startRow, int fieldLength);
// The same over a buffer that holds sourceRows rows of pixels (more than the
// record's height when the frame carries both fields); rows whose source lies
// beyond them are left as they are.
void InterleaveFields(CamImage* record, int startRow, int fieldLength, int sourceRows);
// list: pairs of u16 (row, column). Result: the count, or -3.
int FindHotPixels(const CamImage* record, uint16_t* list, int capacity);
void FixHotPixels(CamImage* record, const uint16_t* list, int count);
void ApplyFlatField(CamImage* image, const CamImage* flatField);
void DenoiseImage(CamImage* record, int mode);
void MedianFilter16(const CamImage* source, CamImage* destination);
void ShiftSamples(CamImage* record, int shift);
double MeanSampleValue(const CamImage* record);
void ComputeChannelMeans(CamImage* record, int mode);
void ComputeBayerCellMeans(const CamImage* record, float* average, float* blue, float* green1,
                           float* green2, float* red);
// Cell means of the rectangle at (x, y) of the given size, without moving pixels
// (x and y even keep the record's pattern). False when it does not fit.
bool BayerCellMeansOfRectangle(const CamImage* record, int x, int y, int width, int height,
                               float* average, float* blue, float* green1, float* green2,
                               float* red);

} // namespace lumakern
