#include "acquisition/document/AcquisitionTables.h"

#include <algorithm>
#include <limits>

namespace oz::acq {

bool GateAllows(int32_t mode, int32_t code)
{
    return mode == kModeStopped || code == 6 || code == 7 || code == 8 || (code == 4 && mode == kModeExposure) ||
           code == mode;
}

bool IsStartCommand(int32_t mode, int32_t code)
{
    return ((code == 0 || code == 1 || code == 3) && mode != code) || code == 4;
}

bool IsKeepLiveExposure(int32_t acquisitionKind, int32_t exposureMode, intptr_t lParam)
{
    return acquisitionKind == 0 && exposureMode != 1 && lParam != 1;
}

uint32_t FrameWatchdogPeriod(bool cameraType12, int64_t exposureValue)
{
    const int64_t period = cameraType12 ? std::max<int64_t>(3000, 2 * exposureValue + 600)
                                        : std::max<int64_t>(3000, 80 * exposureValue + 600);
    return uint32_t(std::min<int64_t>(period, std::numeric_limits<uint32_t>::max()));
}

bool AutoPanelExposureElapsed(int64_t elapsedSeconds, int32_t exposureMs)
{
    return elapsedSeconds >= 2 * int64_t(exposureMs / 1000);
}

std::optional<int> CameraBinningCode(int binningIndex)
{
    static constexpr int kCodes[] = {1, 2, 4, 2, 3, 4, 5};
    if (binningIndex < 0 || binningIndex > 6)
        return std::nullopt;
    return kCodes[binningIndex];
}

std::optional<int> CameraBitsForDepthCode(int depthCode)
{
    static constexpr int kBits[] = {14, 14, 12, 10, 8};
    if (depthCode < 0 || depthCode > 4)
        return std::nullopt;
    return kBits[depthCode];
}

int NewImageBits(int depthCode)
{
    return depthCode == 3 ? 10 : depthCode == 4 ? 8 : 12;
}

std::optional<int> ProtocolDepthBits(int depthCode)
{
    static constexpr int kBits[] = {16, 14, 12, 10, 8};
    if (depthCode < 0 || depthCode > 4)
        return std::nullopt;
    return kBits[depthCode];
}

int ResetImageBits(int depthCode)
{
    switch (depthCode) {
    case 0: return 16;
    case 2: return 12;
    case 3: return 10;
    case 4: return 8;
    default: return 14;
    }
}

int ImageKindForPaletteKind(int paletteKind)
{
    switch (paletteKind) {
    case 1: return 6;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 5: return 0;
    case 6: return 5;
    case 7: return 7;
    default: return 1;
    }
}

float PixelAspectFactor(int cameraType)
{
    switch (cameraType) {
    case 4:
    case 6: return 1.171875f;
    case 5: return 1.25f;
    case 7:
    case 8: return 1.08203125f;
    case 9: return 1.412109375f;
    default: return 1.0f;
    }
}

int ZoomPresetPosition(int low, int high, int percent)
{
    return low + int((int64_t(high) - low) * percent / 100);
}

int AutofocusZoomPercent(int trayIndex)
{
    return trayIndex <= 2 ? 50 : 90;
}

SGainChoice GainBoosterChoice(bool cameraType12, int filterSlots, bool preview, int acquisitionKind,
                              const QString& currentFilterName, const QString& chemiluminescenceName)
{
    SGainChoice choice;
    if (!cameraType12 || filterSlots != 4)
        return choice;
    choice.call = true;
    if (preview && acquisitionKind == 0 && currentFilterName != chemiluminescenceName) {
        choice.booster = true;
        choice.lowGain = false;
    }
    return choice;
}

bool LongExposureClampApplies(int acquisitionKind, int binningIndex)
{
    return acquisitionKind == 0 && binningIndex != 0 && binningIndex != 1 && binningIndex != 3;
}

SRegion AutofocusRegion(const SRegion& sensor, int opticsKind, int trayPosition, bool fixedLensMode)
{
    const int32_t w = sensor.right - sensor.left;
    const int32_t h = sensor.bottom - sensor.top;
    if (opticsKind != 4 && opticsKind != 9)
        return {w / 4, h / 4, sensor.right - w / 4, sensor.bottom - h / 4};
    int32_t mx, my;
    if (trayPosition == 2) {
        mx = 7 * w / 100, my = 7 * h / 100;
    } else if (trayPosition == 3) {
        mx = 17 * w / 100, my = 17 * h / 100;
    } else if (trayPosition == 4 || trayPosition == 5) {
        if (fixedLensMode)
            mx = 17 * w / 100, my = 17 * h / 100;
        else
            mx = w / 4, my = h / 4;
    } else if (fixedLensMode) {
        mx = 14 * w / 100, my = 14 * h / 100;
    } else {
        mx = 7 * w / 100, my = 7 * h / 100;
    }
    return {mx, my, w - mx, h - my};
}

SRegion CentredFixedLensRegion(int32_t width, int32_t height)
{
    const int32_t left = (width - 1184) / 2;
    const int32_t top = (height - 890) / 2;
    return {left, top, width - left, height - top};
}

SWhiteLight WhiteLightForTray(const SWhiteLightInputs& in)
{
    SWhiteLight out;
    if (!in.lightingControl) {
        if (in.sampleKind == 0 || in.sampleKind == 1)
            out = {true, false, 0};
        else if (in.sampleKind == 2)
            out = {true, true, 0};
        return out;
    }
    out.apply = true;
    out.enabled = true;
    if (in.firmware510) {
        out.level = 60;
        return out;
    }
    const bool F = in.fixedLensMode;
    const bool B = F && in.fixedLensOptics;
    const bool T = in.cameraType12;
    int level = 0;
    switch (in.trayPosition) {
    case 1:
        if (T && in.fixedLensOptics) {
            out.level = 240;
            return out;
        }
        level = (F ? 215 : 220) + (T ? 12 : 0);
        break;
    case 2: level = (F ? 197 : 204) + (T ? 25 : 0); break;
    case 3: level = (F ? 178 : 185) + (T ? 40 : 0); break;
    case 4: level = (F ? 155 : 165) + (T ? 45 : 0); break;
    case 5:
        if (T && in.fixedLensOptics) {
            out.level = 10;
            return out;
        }
        level = F ? 54 : 75;
        break;
    default: level = 0; break;
    }
    if (B)
        level = std::clamp(int(float(level) * 0.66f), 0, 254);
    if (in.filterSlots == 4)
        level = T ? 100 : 170;
    level = T ? level - 50 : 25;
    out.level = std::clamp(level, 0, 254);
    return out;
}

int WhiteLightLevel(const SWhiteLevelInputs& in)
{
    if (!in.lightingControl)
        return 0;
    bool combined = in.fixedLensMode && in.fixedLensOptics;
    int level = 0;
    if (in.cameraType12) {
        static constexpr int kOff[] = {190, 184, 170, 150, 55};
        static constexpr int kOn[] = {185, 177, 163, 140, 34};
        if (in.trayPosition >= 1 && in.trayPosition <= 5)
            level = (in.fixedLensMode ? kOn : kOff)[in.trayPosition - 1];
        if (in.trayPosition == 1 && in.fixedLensOptics && in.preview) {
            level += 50;
            combined = false;
        }
    }
    if (in.preview && in.cameraType12) {
        if (in.high)
            level = level * 20 / 100;
    } else if (in.high) {
        level = level * (in.fixedLensMode ? 75 : 56) / 100;
    }
    if (combined && in.preview)
        level = std::clamp(int(float(level) * 0.66f), 0, 254);
    level = level * in.intensityPercent / 100;
    if (level >= 254)
        level = 254;
    if (in.filterSlots == 4) {
        if (in.preview && in.cameraType12)
            level = in.chemiluminescenceFilter ? 160 : 1;
        else if (in.preview && in.controllerVariant1)
            level = in.chemiluminescenceFilter ? 220 : 200;
        else if (in.preview)
            level = in.acquisitionKind == 1 ? 170 : 1;
        else if (in.high)
            level = 1;
        else
            level = in.cameraType12 ? 100 : 170;
    }
    if (in.cameraType12)
        return std::max(level, 0);
    if (in.preview)
        return 25;
    return in.high ? 25 : 75;
}

LightingKind LightingKindOf(int code)
{
    switch (code) {
    case 0: return LightingKind::None;
    case 1:
    case 10:
    case 12:
    case 13: return LightingKind::TableSelectorSet;
    case 11: return LightingKind::TableSelectorClear;
    case 2: return LightingKind::EpiWhiteLow;
    case 3: return LightingKind::EpiWhiteHigh;
    case 4: return LightingKind::EpiOutput4;
    case 5: return LightingKind::EpiOutput5;
    case 6:
    case 7:
    case 8: return LightingKind::ColourEpi;
    case 9: return LightingKind::AllColourEpi;
    default: return LightingKind::Outside;
    }
}

std::optional<SEpiValues> EpiValuesForCode(int code, bool lightingControl, int level)
{
    switch (code) {
    case 2:
        return lightingControl ? SEpiValues{true, false, false, true, level} : SEpiValues{true, false, false, false, 0};
    case 3: return SEpiValues{true, false, false, true, level};
    case 4:
        return lightingControl ? SEpiValues{false, false, true, true, 0} : SEpiValues{false, true, false, true, 0};
    case 5:
        return lightingControl ? SEpiValues{true, false, false, false, 0} : SEpiValues{false, false, true, true, 0};
    default: return std::nullopt;
    }
}

std::optional<SColourEpi> ColourEpiForCode(int code, int epiModuleKind, int storedTableType)
{
    const bool dark = epiModuleKind == 2 && storedTableType != 4;
    switch (code) {
    case 6: return SColourEpi{true, true, false, false};
    case 7: return dark ? SColourEpi{} : SColourEpi{true, false, true, false};
    case 8: return dark ? SColourEpi{} : SColourEpi{true, false, false, true};
    case 9: return SColourEpi{true, true, true, true};
    default: return std::nullopt;
    }
}

QString DarkReferenceFile(int binningIndex)
{
    switch (binningIndex) {
    case 0: return QStringLiteral("Data1.dtx");
    case 1:
    case 3: return QStringLiteral("Data2.dtx");
    case 2:
    case 5: return QStringLiteral("Data3.dtx");
    case 6: return QStringLiteral("Data4.dtx");
    default: return QString();
    }
}

float DarkReferenceWeight(int binningIndex, int32_t seconds)
{
    const float t = float(seconds);
    if (binningIndex == 0 || binningIndex == 1 || binningIndex == 3) {
        if (seconds < 600)
            return 0.00083333330f * t + 0.5f;
        if (seconds < 900)
            return 0.0050000000f * t - 2.0f;
        if (seconds < 1200)
            return 0.0066666668f * t - 3.5f;
        return 0.0041666669f * t - 0.5f;
    }
    if (seconds < 120)
        return 0.6f;
    if (seconds < 180)
        return 0.0016666661f * t + 0.40000010f;
    if (seconds < 240)
        return 0.0016666671f * t + 0.39999992f;
    if (seconds < 300)
        return 0.0033333332f * t + 0.000000059604645f;
    if (seconds < 600)
        return 0.0050000000f * t - 0.5f;
    if (seconds < 900)
        return 0.0066666668f * t - 1.5f;
    if (seconds < 1200)
        return 0.0083333338f * t - 3.0f;
    return 0.0100000000f * t - 5.0f;
}

bool DarkCorrectionWanted(bool cameraType12, bool preview, int acquisitionKind, int32_t exposureMs)
{
    return cameraType12 && !preview && (acquisitionKind != 0 || exposureMs >= 2001);
}

int VignettingCodeForLens(bool motorisedZoom, bool fixedLens, bool cameraType12, const QString& first)
{
    auto is = [&](const char* a) { return first == QLatin1String(a); };
    if (!motorisedZoom) {
        if (is("69") || is("50"))
            return 101;
        if (is("30") || is("20"))
            return 102;
        if (is("15") || is("11.5"))
            return 103;
    }
    if (fixedLens) {
        if (is("1.2"))
            return 251;
        if (is("2.2"))
            return 252;
        if (is("4"))
            return 253;
        if (is("5.6"))
            return 254;
        if (cameraType12) {
            if (is("8"))
                return 255;
            if (is("11"))
                return 256;
            if (is("16"))
                return 257;
        }
        return 0;
    }
    if (motorisedZoom) {
        if (is("0.95") || is("0.84"))
            return 201;
        if (is("1.4") || is("1.2"))
            return 202;
        if (is("2"))
            return 203;
        if (is("2.8"))
            return 204;
        if (is("4"))
            return 205;
        if (is("5.6"))
            return 206;
    }
    return 0;
}

int VignettingSubKindForArea(int64_t pixels)
{
    if (pixels <= 1699999)
        return 4;
    if (pixels <= 1999999)
        return 3;
    if (pixels < 3000000)
        return 2;
    if (pixels < 4000000)
        return 1;
    return 0;
}

QString VignettingApertureSuffix(int code, bool lens38mm)
{
    switch (code) {
    case 201: return lens38mm ? QStringLiteral(" 0.84") : QStringLiteral(" 0.95");
    case 202: return lens38mm ? QStringLiteral(" 1.2") : QStringLiteral(" 1.4");
    case 203: return QStringLiteral(" 2");
    case 204: return QStringLiteral(" 2.8");
    case 205: return QStringLiteral(" 4");
    case 206: return QStringLiteral(" 5.6");
    default: return QString();
    }
}

int RecordAcquisitionKindCode(int acquisitionKind, int acquisitionMode)
{
    if (acquisitionMode == kModeSeries)
        return 3;
    if (acquisitionKind == 0)
        return 1;
    if (acquisitionKind == 1)
        return 2;
    return 0;   // no kind the protocol panel offers: left unset
}

int RecordBitDepthCode(int depthCode)
{
    static constexpr int kCodes[] = {3, 2, 1, 5, 0};
    if (depthCode < 0 || depthCode > 4)
        return 4;   // the record's reset value
    return kCodes[depthCode];
}

int RecordBinningCode(int binningIndex)
{
    static constexpr int kCodes[] = {1, 6, 7, 2, 3, 4, 5};
    if (binningIndex < 0 || binningIndex > 6)
        return 0;   // the record's reset value
    return kCodes[binningIndex];
}

int RecordAutoTestBinningCode(int binningFactor, int fallback)
{
    switch (binningFactor) {
    case 1:
    case 2:
    case 3:
    case 4: return binningFactor;
    case 8: return 5;
    default: return fallback;
    }
}

int RecordPanelModeCode(int panelMode)
{
    switch (panelMode) {
    case 1: return 0;
    case 2: return 3;
    case 3: return 1;
    default: return 2;
    }
}

int RecordModeCode(int mode)
{
    return mode >= 0 && mode <= 3 ? mode + 1 : 0;
}

int RecordLensKind(const SLensKindInputs& in)
{
    if (!in.controllerConnected)
        return in.cameraType13 ? 2 : 1;
    if (in.opticsReady)
        return in.motorisedZoom && in.opticsKind != 9 ? 4 : 2;
    return in.secondQueryReady ? 2 : 3;
}

int RecordTrayCode(int trayPosition, int lightingCode)
{
    if (trayPosition >= 1 && trayPosition <= 4)
        return trayPosition;
    if (trayPosition == 5)
        return lightingCode == 10 ? 5 : 6;
    return 0;
}

int RecordFocusValue(bool lightingControl, bool firmware28x, int focusPreset)
{
    if (!lightingControl || firmware28x)
        return -1;
    return -focusPreset;
}

SRegion RecordFrameRect(int cameraType, const SRegion& rect, std::optional<std::pair<int, int>> sensorBin0)
{
    switch (cameraType) {
    case 1: return {0, 0, 1200, 904};
    case 4:
    case 5:
    case 6: return {0, 0, 1600, 1200};
    case 7:
    case 8: return {0, 0, 1472, 1108};
    case 9: return {0, 0, 1920, 1446};
    case 12:
        if (sensorBin0)
            return {0, 0, sensorBin0->first, sensorBin0->second};
        return {0, 0, 2736, 2200};
    default: return rect;
    }
}

int MetaPostProcessToolCode(int function)
{
    switch (function) {
    case 1: return 12;
    case 2: return 18;
    case 3: return 13;
    case 4: return 14;
    case 5: return 16;
    default: return 0;
    }
}

} // namespace oz::acq
