#pragma once
// The time rules of the exposure page and of the programmed series: how a
// time in milliseconds is split into the minute, second and third fields of
// an edit row and read back, the bounds of manual and long exposures, the
// exposure label, the automatic-exposure test time and the number of images.
// The third field is tenths of a second for camera type 12 and milliseconds
// (steps of 40) for every other camera.

#include <QString>

#include <cstdint>
#include <vector>

namespace oz::protocols {

struct STimeFields
{
    int minutes = 0;
    int seconds = 0;
    int third = 0;
    bool operator==(const STimeFields&) const = default;
};

// A time of a serial row or of the programmed series for display. With
// zeroAllowed clear (exposures), a time under one second shows at least 1
// in its third field.
STimeFields SplitSerialTime(int32_t ms, bool zeroAllowed, bool cameraType12);
// A time of the programmed series' table and editors, shown as it is kept
// and used (a typed 1 s 500 ms reads 500 in its millisecond field, not the
// 480 of the step below; at most kMaxSerialMs for cameras other than type 12).
STimeFields SplitSeriesTime(int32_t ms, bool zeroAllowed, bool cameraType12);
// A serial row read back. snap: a spin press moved the third field one step
// away from a multiple of 40, which then reaches the next multiple.
int32_t ReadSerialTime(const STimeFields& fields, bool cameraType12, bool snap);
// The same for the editors of the programmed series (the spin rule differs:
// the milliseconds are not rounded to tens).
int32_t ReadSeriesTime(const STimeFields& fields, bool cameraType12, bool fromSpin);

// The largest time a serial row of a camera other than type 12 takes.
constexpr int32_t kMaxSerialMs = 59960;

// What decides the bounds of a manual exposure.
struct SExposureContext
{
    bool cameraType12 = false;
    int32_t acquisitionKind = 0;
    int32_t range = 0;       // 0: "0 to 4 seconds", 1: "0 to 4 minutes"
    int32_t sensitivity = 0; // codes 0, 1 and 3 are full resolution
};

// The long-exposure bound of a value (ms for camera type 12, slider steps
// of 40 ms otherwise).
int32_t ClampLongExposure(int32_t value, const SExposureContext& context);
// The manual edits' time bounded: at least 100 ms, at most two hours or the
// long-exposure bound of camera type 12.
int32_t BoundManualTime(int32_t ms, const SExposureContext& context);
// The manual edits' fields of a time (tenths at least 1 under one second).
STimeFields SplitManualTime(int32_t ms);
// Whether the slider (rather than the edits) shows the manual exposure.
bool UsesExposureSlider(const SExposureContext& context);

// Exposure label texts; the formats are texts 288 and 286.
QString SliderLabelText(int steps, const QString& format288, const QString& format286);
QString TimeLabelText(int32_t ms, const QString& format286);

// The test time typed (seconds) in milliseconds, before the protocol bounds
// it; false when the text holds other characters than digits, '.' and blanks.
bool IsTimeText(const QString& text);
bool ParseTestTime(const QString& text, bool cameraType13, int32_t& ms);
QString FormatTestTime(int32_t ms, bool cameraType12);

// The number of images of a series: 1 to 99.
int32_t BoundImageCount(int32_t n);
// The arrays of a programmed series brought to n entries: they grow by
// repeating their last value (0 when empty) and shrink from the end.
void ResizeSeries(std::vector<int32_t>& times, int32_t n);

} // namespace oz::protocols
