// Focus correction, time texts and numbers of the application home.
#include "acquisition/app/AppHome.h"

#include "acquisition/app/AcqProtocol.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/TextFormat.h"

#include <QComboBox>
#include <QDateTime>
#include <QLocale>

#include <algorithm>

// Places z linearly in the calibrated range lo to hi: with lo 20 and hi 220, z 70 gives 50 * 100 /
// 200 = 25. A result of -1 means the zoom cannot be placed. Only the low side is clamped, so z 240
// gives 110.
int CAppHome::GetZoomPercent(int z)
{
    CCabinetAccess& cab = AppCabinet();
    // A busy controller answers 0 rather than -1; GetFocusCurve treats both alike, since both lie
    // at or below 25.
    if (!cab.IsControllerIdle())
        return 0;
    if (!cab.IsCameraType12())
        return -1;
    int lo = 0, hi = 0;
    if (!cab.GetZoomCalibration(lo, hi))
        return -1; // no lens calibration: the zoom cannot be placed
    // A position of 255 is accepted only when the calibrated range itself reaches 255.
    if (z == 255 && hi <= 254)
        return -1;
    // An empty or reversed range is answered here, because the division below would otherwise
    // divide by zero or by a negative span.
    if (hi <= lo)
        return 100;
    // The 64-bit arithmetic keeps the subtraction and the factor of 100 from overflowing int.
    return std::max(0, int((int64_t(z) - lo) * 100 / (int64_t(hi) - lo)));
}

int CAppHome::GetCurrentZoomPercent()
{
    const int z = AppCabinet().GetZoomPosition();
    return z < 0 ? -1 : GetZoomPercent(z);
}

// The result is constant up to 25 percent zoom, then follows one falling line up to 50 and a
// second one above. For curve 1, 20 percent gives 880, 40 percent gives 900 - 32 = 868, and 80
// percent gives 1171 - 502 = 669.
int CAppHome::GetFocusCurve(int curve)
{
    struct Row { int base; int a0; double s0; int a1; double s1; };
    static constexpr Row kCurves[3] = {{880, 900, 0.8, 1171, 6.28}, {1437, 1734, 11.88, 1680, 11.2}, {1760, 1840, 3.2, 2160, 9.6}};
    // Curve numbers count from 1. One out of range takes the nearest row, so 0 uses the first and
    // 7 the third.
    const Row& r = kCurves[std::clamp(curve, 1, 3) - 1];
    const int z = AppCabinet().GetZoomPosition();
    if (z < 0)
        return r.base;
    // A percentage of -1 also takes the first branch, so a zoom that cannot be placed yields the
    // base value.
    const int p = GetZoomPercent(z);
    if (p <= 25)
        return r.base;
    if (p <= 50)
        return r.a0 - int(p * r.s0);
    return r.a1 - int(p * r.s1);
}

// Looks the offset up by table and sample position index; table 1 with index 3 gives -40. A
// missing protocol, an unlisted index or an unknown table gives 0.
int CAppHome::GetTrayFocusOffset(int table)
{
    if (!m_pProtocol)
        return 0;
    const int i = GetSamplePositionIndex(*m_pProtocol);
    switch (table) {
    case 0: return i == 0 ? -110 : i == 1 ? -100 : (i == 2 || i == 3) ? -80 : 0;
    case 1: return i == 0 ? -80 : (i == 1 || i == 2) ? -60 : i == 3 ? -40 : 0;
    case 2: return i == 1 ? -20 : 0;
    default: return 0;
    }
}

// Each failed query ends in 0, meaning no correction. When several sources are on, the first match
// in the order bit0, bit1, bit2 decides. In general a fixed lens takes a curve from GetFocusCurve
// and other optics take the tray table.
int CAppHome::GetFocusOffset(bool skip)
{
    CCabinetAccess& cab = AppCabinet();
    if (skip || !cab.DetectEpiModule())
        return 0;
    bool on = false;
    if (!cab.GetUvEpiState(on))
        return 0;
    bool available = false, bit0 = false, bit2 = false, bit1 = false;
    // bit2 is passed ahead of bit1, unlike the order of the tests below; keep the two in step with
    // the callee's parameters.
    if (!cab.GetUvEpiSources(available, bit0, bit2, bit1) || !available)
        return 0;
    const bool fixed = cab.HasFixedLens();
    const int k = cab.GetEpiModuleKind();
    if (bit0) {
        if (k == 1 || k == 3)
            return fixed ? GetFocusCurve(2) : GetTrayFocusOffset(1);
        return k == 2 ? (fixed ? 160 : 0) : 0;
    }
    // Module kind 3 has no correction for this source, although it has one for bit0 and bit2.
    if (bit1) {
        if (k == 1)
            return fixed ? GetFocusCurve(3) : GetTrayFocusOffset(0);
        return k == 2 ? (fixed ? 160 : 0) : 0;
    }
    if (bit2) {
        switch (k) {
        case 1: return fixed ? GetFocusCurve(1) : GetTrayFocusOffset(2);
        case 2: return fixed ? 160 : GetTrayFocusOffset(2);
        case 3: return fixed ? GetFocusCurve(1) : GetTrayFocusOffset(2);
        default: return 0;
        }
    }
    return 0;
}

// Cuts down to whole tenths without rounding: 75340 ms becomes 1 min, 15 s and 3 tenths.
void CAppHome::SplitExposureTime(int32_t ms, int& minutes, int& seconds, int& tenths)
{
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    tenths = (ms % 1000) / 100;
    // Times below 100 ms would otherwise read as zero, so they show as one tenth.
    if (minutes == 0 && seconds == 0 && tenths == 0)
        tenths = 1;
}

void CAppHome::SplitExposureTimeMs(int32_t ms, int& minutes, int& seconds, int& milliseconds)
{
    minutes = ms / 60000;
    seconds = (ms % 60000) / 1000;
    milliseconds = std::max(ms % 1000, 40);
}

// For acquisition kind 0, times under a minute show seconds and milliseconds (2500 gives 2 and
// 500), and longer ones drop the milliseconds (75340 gives 1 and 15). Other kinds need an active
// image frame; without one the text is empty.
QString CAppHome::FormatExposureText(int32_t ms)
{
    if (m_pProtocol && m_pProtocol->GetAcquisitionKind() == 0) {
        const int s = ms / 1000;
        if (s < 60)
            return FormatIntegers(LoadText(288), {s, ms % 1000});
        return FormatIntegers(LoadText(289), {s / 60, s % 60});
    }
    if (HasActiveImageFrame()) {
        int m = 0, s = 0, t = 0;
        SplitExposureTime(ms, m, s, t);
        return FormatIntegers(LoadText(286), {m, s, t});
    }
    return {};
}

QString CAppHome::FormatDateText() const
{
    const QDate today = QDate::currentDate();
    // The C locale keeps the month names English whatever the system language is.
    if (m_bCfr21Active)
        return QLocale::c().toString(today, QStringLiteral("d MMM yy"));
    return QLatin1Char(' ') + QLocale::system().toString(today, QLocale::LongFormat);
}

QString CAppHome::FormatTimeText()
{
    const QTime now = QTime::currentTime();
    const QString text = QLocale::system().toString(now, QLocale::ShortFormat);
    if (!text.isEmpty())
        return text;
    return QStringLiteral("%1:%2 ").arg(now.hour()).arg(now.minute());
}

QString CAppHome::FormatDateTimeForFileName()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QLocale locale = QLocale::system();
    // Date and time separators such as "/" and ":" are not allowed in file names on every
    // platform, so 14:05:09 becomes 14_05_09.
    auto underscores = [](QString text) {
        for (QChar& c : text)
            if (!c.isLetterOrNumber())
                c = QLatin1Char('_');
        return text;
    };
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    timeFormat.remove(QLatin1Char('t')); // no time-zone name in a file name
    // Dropping the zone letter can leave a blank at the end of the format; without the trim it
    // would become a trailing underscore.
    return underscores(locale.toString(now.date(), QLocale::ShortFormat)) + QLatin1Char('_') +
           underscores(locale.toString(now.time(), timeFormat.trimmed()));
}

// The counter moves before it is read, so a call with advance false repeats the latest name.
QString CAppHome::NextNewImageName(bool advance)
{
    if (advance)
        ++m_nNewImageCounter;
    return LoadText(328) + QLatin1Char(' ') + QString::number(m_nNewImageCounter);
}

int CAppHome::GetStrengthPercent(int index)
{
    switch (index) {
    case 0: return 20;
    case 1: return 30;
    case 2: return 50;
    case 3: return 70;
    case 4: return 80;
    case 5: case 6: return 85;
    case 7: return 90;
    case 8: case 9: return 95;
    default: return 100;
    }
}

// Only the exact level counts match; any other count, 65536 included, gets 1000.
int CAppHome::GetArtifactThresholdForLevels(int numLevels)
{
    switch (numLevels) {
    case 256: return 3;
    case 1024: return 15;
    case 4096: return 62;
    case 16384: return 250;
    default: return 1000;
    }
}

void CAppHome::FillPaletteCombo(QComboBox& combo)
{
    // Clearing first keeps a repeated call from doubling the entries. Item indexes follow the
    // order of the text numbers.
    combo.clear();
    for (uint32_t n : {233u, 234u, 235u, 236u, 237u, 260u, 614u})
        combo.addItem(LoadText(n));
}
