#pragma once
// The arithmetic of the automatic exposure, free of windows and hardware:
// the levels read from the test image's histogram and the exposure time that
// brings the signal to the protocol's target.
#include <cstdint>

namespace oz::acq {

// What the histogram of a test image gives.
struct STestLevels
{
    bool saturated = false;
    int topLevel = 0;      // average of the brightest populated levels
    int bottomLevel = 0;   // average of the darkest populated levels
    int firstTop = 0;      // the brightest populated level
    int firstBottom = 0;   // the darkest populated level
};

// histogram: one count per grey level 0 .. last. A level is populated when
// its count is above 10 (at the top, above 0 for acquisition kinds other than
// 0). Each average divides the sum of the levels found by one more than their
// number. On cameras other than the cooled one (type 12), 11 or more pixels at
// the full-scale level make the image saturated.
STestLevels MeasureTestLevels(const uint32_t* histogram, int last, bool cameraType12, int acquisitionKind,
                              int topCount, int bottomCount);

struct SAutoExposureInputs
{
    int32_t testTimeMs = 0;
    double targetFraction = 0;   // of the 12-bit full scale
    int cameraType = 0;
    int acquisitionKind = 0;
    int binningIndex = 0;
    int autoExposureMode = 0;    // 0: the coefficient is not applied
    int coefficient = 100;       // percent
    int bitDepthCode = 1;        // of the saved images (the weak-signal text)
};

struct SAutoExposureTime
{
    enum Outcome { Ok, TooLong, NoSignal, TooWeak } outcome = Ok;
    int32_t ms = 0;         // the calculated time (Ok and TooLong)
    int shownLevel = 0;     // the maximum as the weak-signal text writes it
};

inline constexpr int32_t kMaxAutoExposureMs = 7200000;   // two hours

// A top level at the threshold itself (32, or 10 on the cooled camera) that
// differs from the bottom level counts as a weak signal.
SAutoExposureTime ComputeAutoExposure(const SAutoExposureInputs& in, int bottomLevel, int topLevel);

// Minutes, seconds and tenths of a time; a time under a tenth counts as one tenth.
inline void SplitExposureTime(int32_t ms, int& minutes, int& seconds, int& tenths)
{
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    tenths = (ms % 1000) / 100;
    if (minutes == 0 && seconds == 0 && tenths == 0)
        tenths = 1;
}

} // namespace oz::acq
