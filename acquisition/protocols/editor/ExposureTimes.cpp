/*
 * Converts exposure times between stored milliseconds and the numbers an edit row or label shows,
 * and keeps no state between calls. The Split functions and the Read functions form one round
 * trip: a stored time is split for display, and the edited fields are read back with a flag that
 * tells a spin press from typing. The bound functions return the limited value, so the caller has
 * to use the result.
 */
#include "acquisition/protocols/editor/ExposureTimes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace oz::protocols {

STimeFields SplitSerialTime(int32_t ms, bool zeroAllowed, bool cameraType12)
{
    int64_t t = ms;
    if (!cameraType12) {
        // Rounds down to a step of 40 before the cap, so 1500 becomes 1480 and shows as 1 s 480.
        // The cap is itself a multiple of 40 (1499 steps) and keeps the step.
        t = t / 40 * 40;
        t = std::min<int64_t>(t, kMaxSerialMs);
    }
    STimeFields f;
    f.minutes = int(t / 60000);
    f.seconds = int((t - int64_t(f.minutes) * 60000) / 1000);
    const int64_t rest = t - int64_t(f.minutes) * 60000 - int64_t(f.seconds) * 1000;
    const bool underOneSecond = f.minutes == 0 && f.seconds == 0;
    if (cameraType12) {
        // A type 12 time under 100 ms still shows one tenth when zero is not allowed: 50 / 100 is
        // 0 and is raised to 1.
        if (!zeroAllowed && underOneSecond)
            f.third = int(std::max<int64_t>(t / 100, 1));
        else
            f.third = rest < 0 ? 0 : int(rest / 100);
    } else {
        int64_t third = (!zeroAllowed && underOneSecond) ? std::max<int64_t>(t, 1) : std::max<int64_t>(rest, 0);
        f.third = int(third / 40 * 40);
    }
    return f;
}

STimeFields SplitSeriesTime(int32_t ms, bool zeroAllowed, bool cameraType12)
{
    if (cameraType12)
        return SplitSerialTime(ms, zeroAllowed, true);
    const int64_t t = std::min<int64_t>(ms, kMaxSerialMs);
    STimeFields f;
    f.minutes = int(t / 60000);
    f.seconds = int((t - int64_t(f.minutes) * 60000) / 1000);
    const int64_t rest = t - int64_t(f.minutes) * 60000 - int64_t(f.seconds) * 1000;
    const bool underOneSecond = f.minutes == 0 && f.seconds == 0;
    f.third = int((!zeroAllowed && underOneSecond) ? std::max<int64_t>(t, 1) : std::max<int64_t>(rest, 0));
    return f;
}

int32_t ReadSerialTime(const STimeFields& f, bool cameraType12, bool snap)
{
    const int64_t base = int64_t(f.minutes) * 60000 + int64_t(f.seconds) * 1000;
    if (cameraType12)
        return int32_t(base + int64_t(f.third) * 100);
    int third = f.third;
    // The second modulo keeps r in 0 to 39 for a negative field too: -1 gives 39.
    const int r = ((third % 40) + 40) % 40;
    // One spin up from 40 arrives as 41, so r is 1 and the result is 40 * (1 + 1) = 80. One spin
    // down from 80 arrives as 79 and becomes 40.
    if (third == 79 && r == 39)
        third = 40;
    else if (snap && r < 20)
        third = 40 * (third / 40 + r);
    // One spin down from 120 arrives as 119 and gives 110 here, which SplitSerialTime then shows
    // as 80.
    return int32_t(base + third / 10 * 10);
}

int32_t ReadSeriesTime(const STimeFields& f, bool cameraType12, bool fromSpin)
{
    const int64_t base = (int64_t(f.minutes) * 60 + f.seconds) * 1000;
    if (cameraType12)
        return int32_t(base + int64_t(f.third) * 100);
    int ms = f.third;
    const int h = ((ms % 40) + 40) % 40;
    // A spin to 41 gives 80 as in ReadSerialTime, but a typed 41 stays 41.
    if (ms == 79 && h == 39)
        ms = 40;
    else if (fromSpin && h < 20)
        ms = (ms - h) + 40 * h;
    return int32_t(base + ms);
}

namespace {
bool FullResolution(int32_t sensitivity)
{
    return sensitivity == 0 || sensitivity == 1 || sensitivity == 3;
}
} // namespace

int32_t ClampLongExposure(int32_t value, const SExposureContext& c)
{
    if (c.acquisitionKind != 0 || c.range != 1)
        return value;
    const bool full = FullResolution(c.sensitivity);
    // Both units describe the same limits: 6000 steps of 40 ms are 240000 ms, and 1500 steps are
    // 60000 ms.
    const int32_t bound = c.cameraType12 ? (full ? 240000 : 60000) : (full ? 6000 : 1500);
    return std::min(value, bound);
}

int32_t BoundManualTime(int32_t ms, const SExposureContext& c)
{
    if (ms < 100)
        return 100;
    int32_t upper = 7200000;
    if (c.cameraType12 && c.acquisitionKind == 0 && c.range == 1)
        upper = FullResolution(c.sensitivity) ? 240000 : 60000;
    return std::min(ms, upper);
}

STimeFields SplitManualTime(int32_t ms)
{
    STimeFields f;
    const int32_t t = std::max<int32_t>(ms, 0);
    f.minutes = t / 60000;
    f.seconds = (t % 60000) / 1000;
    f.third = (t % 1000) / 100;
    if (f.minutes == 0 && f.seconds == 0)
        f.third = std::max(f.third, 1);
    return f;
}

bool UsesExposureSlider(const SExposureContext& c)
{
    if (c.acquisitionKind != 0)
        return false;
    return !(c.cameraType12 && c.range == 1);
}

namespace {
QString Format(const QString& format, int a, int b, int c = 0)
{
    char buffer[128];
    const QByteArray f = format.toLatin1();
    std::snprintf(buffer, sizeof buffer, f.constData(), a, b, c);
    return QString::fromLatin1(buffer);
}
} // namespace

QString SliderLabelText(int steps, const QString& format288, const QString& format286)
{
    const int value = std::max(steps, 1);
    const int t = value * 40;
    const int s = t / 1000;
    const int m = t - s * 1000;
    // 37 steps are 1480 ms and fill the short format with 1 and 480; 1500 steps are 60 s and fill
    // the long one with 1, 0 and 0.
    if (s < 59)
        return Format(format288, s, m);
    return Format(format286, s / 60, s % 60, m);
}

QString TimeLabelText(int32_t ms, const QString& format286)
{
    const STimeFields f = SplitManualTime(ms);
    return Format(format286, f.minutes, f.seconds, f.third);
}

bool IsTimeText(const QString& text)
{
    for (const QChar ch : text)
        if (!ch.isDigit() && ch != QLatin1Char('.') && ch != QLatin1Char(' '))
            return false;
    return true;
}

bool ParseTestTime(const QString& text, bool cameraType13, int32_t& ms)
{
    if (!IsTimeText(text))
        return false;
    // An empty text passes the character test and reads as 0; atof stops at a second point, so
    // 1.2.3 reads as 1.2.
    const double v = std::atof(text.toLatin1().constData());
    const double capped = std::min(v, 2.0e6); // far beyond any bound, keeps the integers sound
    if (cameraType13) {
        const int64_t t = std::llround(capped * 1000.0);
        // Rounds to the nearest step of 40, a tie going down: 1.3 s gives 1280 and 1.31 s gives
        // 1320. Other cameras drop what is below a tenth, so 1.25 s gives 1200.
        const int64_t r = t % 40;
        ms = int32_t(r <= 20 ? t - r : t - r + 40);
    } else {
        ms = int32_t(int64_t(std::floor(capped * 10.0)) * 100);
    }
    return true;
}

QString FormatTestTime(int32_t ms, bool cameraType12)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, cameraType12 ? "%0.1f" : "%0.3f", double(ms) / 1000.0);
    return QString::fromLatin1(buffer);
}

int32_t BoundImageCount(int32_t n)
{
    return std::clamp<int32_t>(n, 1, 99);
}

void ResizeSeries(std::vector<int32_t>& times, int32_t n)
{
    const size_t want = size_t(std::max<int32_t>(n, 0));
    // The empty case is tested because back() on an empty vector is undefined.
    const int32_t last = times.empty() ? 0 : times.back();
    times.resize(want, last);
}

} // namespace oz::protocols
