/*
 * Translates between what the editor's controls hold (list positions, typed text) and what the
 * protocol stores. The functions keep no state: code tables give one direction and a search of the
 * same table gives the other, so reordering a table moves both together. Lookups answer -1 when
 * there is no match, except where a default row or code is given instead. Typed gamma and focus
 * values are rounded here before a caller stores them.
 */
#include "acquisition/protocols/editor/PageRules.h"

#include "platform/settings/Folders.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace oz::protocols {

namespace {
// Kind 1 has no row of its own: PalettePositionOfKind shows it on row 1, and reading row 1 back
// gives kind 0.
constexpr int kPaletteKinds[] = {5, 0, 2, 3, 4, 6, 7};

struct SRamp
{
    int32_t kind;
    uint8_t first[3];
    uint8_t second[3];
};
constexpr SRamp kRamps[] = {
    {0, {255, 255, 255}, {0, 0, 0}},   {1, {0, 0, 0}, {255, 255, 255}},   {2, {255, 63, 0}, {0, 0, 0}},
    {3, {127, 255, 0}, {0, 0, 0}},     {4, {255, 255, 255}, {65, 5, 250}}, {6, {255, 255, 42}, {0, 0, 0}},
    {7, {51, 51, 255}, {0, 0, 0}},
};
} // namespace

int PaletteKindAtPosition(int position)
{
    if (position < 0 || position >= int(std::size(kPaletteKinds)))
        return -1;
    return kPaletteKinds[position];
}

int PalettePositionOfKind(int32_t kind)
{
    if (kind == 1)
        return 1;
    for (int i = 0; i < int(std::size(kPaletteKinds)); ++i)
        if (kPaletteKinds[i] == kind)
            return i;
    return -1;
}

bool BuildPresetPalette(int32_t kind, std::array<SPaletteEntry, 256>& palette)
{
    const SRamp* ramp = nullptr;
    for (const SRamp& r : kRamps)
        if (r.kind == kind)
            ramp = &r;
    if (!ramp)
        return false;
    // Fills from entry 255 down. The weight stops at 255/256, so entry 255 gets the first colour
    // exactly while entry 0 falls just short of the second: for kind 1, 255 * 255/256 is cut to
    // 254.
    for (int k = 0; k < 256; ++k) {
        const double f = double(k) / 256.0;
        uint8_t channel[3];
        for (int c = 0; c < 3; ++c)
            channel[c] = uint8_t(int(f * ramp->second[c] + (1.0 - f) * ramp->first[c]));
        SPaletteEntry& entry = palette[size_t(255 - k)];
        entry.red = channel[0];
        entry.green = channel[1];
        entry.blue = channel[2];
    }
    return true;
}

// A foreign character asks for a rewrite and stores nothing. Otherwise the number is cut to two
// decimals: "1.239" becomes 123 hundredths, so 1.23.
SGammaEdit ParseGammaText(const QString& text, double currentGamma)
{
    SGammaEdit result;
    for (const QChar ch : text) {
        if (!ch.isDigit() && ch != QLatin1Char('.') && ch != QLatin1Char(' ')) {
            result.rewrite = true;
            return result;
        }
    }
    // The cap keeps typed * 100 within the range of int.
    const double typed = std::min(std::atof(text.toLatin1().constData()), 1.0e6);
    result.value = double(int(std::floor(typed * 100.0))) * 0.01;
    // An unchanged gamma is not stored again, and the text is left alone while it is short, so
    // "1." can still be continued.
    if (std::fabs(result.value - currentGamma) < 1e-9) {
        const int dot = int(text.indexOf(QLatin1Char('.')));
        if (dot >= 0)
            result.rewrite = int(text.size()) - dot - 1 > 2;
        else
            result.rewrite = text.size() > 2;
        return result;
    }
    result.store = true;
    result.rewrite = true;
    return result;
}

QString FormatGamma(double gamma)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%0.2f", gamma);
    return QString::fromLatin1(buffer);
}

namespace {
constexpr int kFileFormats[] = {12, 0, 3, 8, 11};
} // namespace

int FileFormatAtPosition(int position)
{
    if (position < 0 || position >= int(std::size(kFileFormats)))
        return -1;
    return kFileFormats[position];
}

int FileFormatPosition(int32_t code)
{
    for (int i = 0; i < int(std::size(kFileFormats)); ++i)
        if (kFileFormats[i] == code)
            return i;
    return -1;
}

// Codes 1 and 2 share row 1, which BitDepthAtPosition turns back into 2. Camera type 1 has two
// rows, and there a code other than 4 falls on row 0.
int BitDepthPosition(int32_t code, int cameraType)
{
    if (cameraType == 1)
        return code == 4 ? 1 : 0;
    switch (code) {
    case 0: return 0;
    case 1:
    case 2: return 1;
    case 4: return 2;
    default: return -1;
    }
}

int BitDepthAtPosition(int position, int cameraType)
{
    if (cameraType == 1) {
        if (position == 0)
            return 2;
        return position == 1 ? 4 : -1;
    }
    switch (position) {
    case 0: return 0;
    case 1: return 2;
    case 2: return 4;
    default: return -1;
    }
}

QString CleanImagePrefix(const QString& text)
{
    static const QString forbidden = QStringLiteral("/\\:*?\"><|");
    QString clean;
    clean.reserve(text.size());
    for (const QChar ch : text)
        if (!forbidden.contains(ch))
            clean.append(ch);
    return clean;
}

bool FocusPresetForPosition(int reference, int typed, int low, int high, int32_t& preset)
{
    if (typed < low || typed > high)
        return false;
    // The division cuts toward zero to steps of ten: reference 1000 and typed 637 give 363, stored
    // as 360. The 64-bit subtraction cannot overflow.
    preset = int32_t(((int64_t(reference) - typed) / 10) * 10);
    return true;
}

int32_t BoundZoomPreset(int32_t value)
{
    return std::clamp<int32_t>(value, 0, 100);
}

int32_t UvActivationTimeOfItem(int item)
{
    switch (item) {
    case 1: return 30000;
    case 2: return 60000;
    case 3: return 150000;
    case 4: return 300000;
    default: return -1;
    }
}

// A time outside the four choices falls on item 0, whose own time is -1.
int UvActivationItemOfTime(int32_t ms)
{
    for (int item = 1; item <= 4; ++item)
        if (UvActivationTimeOfItem(item) == ms)
            return item;
    return 0;
}

QString BarTitleName(const QString& name)
{
    // The cut name is 22 characters plus three dots, so the result stays within 25.
    if (name.size() > 25)
        return name.left(22) + QStringLiteral("...");
    return name;
}

int SampleKindItem(int32_t acquisitionKind, int32_t sampleKind)
{
    if (acquisitionKind == 0) {
        if (sampleKind == 2)
            return 0;
        return sampleKind == 0 ? 1 : -1;
    }
    if (acquisitionKind == 1) {
        if (sampleKind == 1)
            return 0;
        return sampleKind == 0 ? 1 : -1;
    }
    return -1;
}

int32_t SampleKindOfItem(int32_t acquisitionKind, int item)
{
    if (item == 0)
        return acquisitionKind == 0 ? 2 : 1;
    return 0;
}

QString ShownFolder(const QString& stored)
{
    return QDir::toNativeSeparators(MapFixedPath(stored));
}

} // namespace oz::protocols
