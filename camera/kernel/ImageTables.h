// Look-up tables, the colour-correction table, YUV conversion, demosaicing,
// histograms and the white-balance estimate on image records.
#pragma once

#include "camera/kernel/CamImage.h"

namespace lumakern {

void BuildGammaTable(int gamma, uint8_t* table, int length);
void BuildContrastTable(int contrast, uint8_t* table, int length);
void BuildStretchTable(int low, int high, uint8_t* table, int length);
// length x length entries, [grey][colour].
void BuildSaturationTable(int saturation, uint8_t* table, int length);
void BuildGainTable(int gain, uint8_t* table, int length);

// The shared colour-correction table (16,777,216 entries of 3 bytes). Build
// returns false when the block cannot be had.
bool BuildColourTable();
void FreeColourTable();
const uint8_t* ColourTable();

void ConvertYuv422ToBgr(const uint8_t* source, CamImage* destination, int width, int height,
                        bool yuy2);

// Pattern codes: 1 BG/GR, 2 GB/RG, 3 RG/GB, 4 GR/BG, 0 no mosaic. False when
// the records do not fit together (depths, sizes, a destination without three
// channels) or the code is unknown; the destination is then left alone.
bool DemosaicBilinear(const CamImage* mosaic, CamImage* destination, int pattern);
bool DemosaicColourTable(const CamImage* mosaic, CamImage* destination, int pattern);

// Histogram blocks behind the pixels. 0, or -3 without a usable record.
int ComputeHistogram(CamImage* record);

// Gains in 1/64 units, channel 0 to 2. 0, or -1 with fewer than 10 counted pixels.
int ComputeWhiteBalanceGains(const CamImage* image, const CamImage* mask, int* gains);
int EstimateWhiteBalance(const CamImage* image, int* gains);

} // namespace lumakern
