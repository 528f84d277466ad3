/*
 * Fills an acquisition recipe with defaults that depend on the camera and cabinet, and keeps its
 * dependent values in step. The acquisition kind is settled first, because bit depth, target
 * level, target fraction and sample defaults are each derived from values set before them. Setters
 * for the series rebuild the two timing arrays where noted, and the sample kind rewrites the
 * preview settings. Hardware questions go through AppCabinet() at the moment of the call, so the
 * same record can answer differently once the camera state changes.
 */
#include "acquisition/app/AcqProtocol.h"

#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/FilterList.h"
#include "acquisition/app/LanguageList.h"
#include "platform/settings/Folders.h"

#include <algorithm>

namespace {

// Bounds the timing arrays, whatever image count the record holds.
constexpr int32_t kMaxSerialEntries = 65535;

// Limits a 64-bit result to the 32-bit range instead of letting it wrap: 3000000000 becomes
// 2147483647.
int32_t Saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Count of grey levels for a bit depth code, a power of two: code 0 gives 2^16, code 1 gives 2^14.
// Code 2 and unknown codes give 4096, so the divisor in ComputeTargetFraction is never zero.
int32_t FullScale(int32_t code)
{
    switch (code) {
    case 0: return 65536;
    case 1: return 16384;
    case 3: return 1024;
    case 4: return 256;
    default: return 4096;
    }
}

void GreyRamp(std::array<SPaletteEntry, 256>& palette)
{
    for (int i = 0; i < 256; ++i) {
        palette[size_t(i)].blue = uint8_t(i);
        palette[size_t(i)].green = uint8_t(i);
        palette[size_t(i)].red = uint8_t(i);
    }
}

} // namespace

// The ramp comes first because SetDefaults is told to keep the palette and would leave it all
// black.
CAcqProtocol::CAcqProtocol()
{
    GreyRamp(m_palette);
    SetDefaults(1, true);
}

CAcqProtocol::~CAcqProtocol() = default;

// The order of the blocks matters: later ones read fields that earlier ones set. The requested
// kind counts only with a type 12 camera; otherwise the record gets kind 0.
void CAcqProtocol::SetDefaults(int32_t requestedKind, bool keepPalette)
{
    CCabinetAccess& cab = AppCabinet();
    const int32_t kind = cab.IsCameraType12() ? requestedKind : 0;

    m_version = kCurrentVersion;
    m_fileName.clear();
    m_acquisitionKind = kind;
    m_sampleKind = kind == 1 ? 1 : 2;

    m_preview.lighting = 2;
    m_preview.sensitivity = 0;
    m_preview.exposureTime = 40;
    m_preview.extendedResolution = false;
    m_displayGrid = false;

    m_exposure.lighting = (kind == 0 && cab.GetLightTableType() == 1) ? 1 : 0;
    m_exposure.filterPosition = kind == 1 ? uint8_t(cab.GetFilterSlotCount() - 1) : 0;
    m_exposure.filterId = kind == 1 ? 11 : 1;
    m_exposure.sensitivity = kind == 1 ? 2 : 0;
    m_exposure.aperture = kind == 0 ? 4 : 0;
    m_exposure.exposureTime = kind == 1 ? 100 : 80;
    m_exposureTimeCopy = m_exposure.exposureTime;
    m_exposure.extendedResolution = false;

    m_bitDepthCode = (kind == 0 || kind == 1) ? 0 : 2;
    // Reads the acquisition kind and the bit depth code, so both must be set by now. Kind 0 with
    // code 0 gives 56000.
    m_targetLevel = GetDefaultTargetLevel();
    if (kind == 0)
        m_testTime = cab.IsCameraType13() ? 40 : 120;
    else if (kind == 1)
        m_testTime = cab.IsFixedLensMode() ? 10000 : 2000;
    else
        m_testTime = 100;

    m_autoExposureMax = 10;
    m_autoExposureMin = 10;
    m_autoExposureMode = 0;
    m_autoExposureCoef = 100;
    m_exposureMode = 0;
    // Follows the target level: 56000 / 65536 is about 0.854 for kind 0, 64000 / 65536 about 0.977
    // for kind 1.
    m_targetFraction = ComputeTargetFraction();

    m_serialImageCount = 5;
    m_serialMode = 0;
    m_serialIncrement = 500;
    m_firstExposureTime = 500;
    // Mode 0 needs only the count, increment and first time set above, giving 500, 1000, 1500,
    // 2000 and 2500 with waits of 0. The fixed exposure and wait times set next play no part in
    // that mode.
    FillSerialArrays();
    m_serialExposureTime = 500;
    m_serialWaitTime = 500;
    m_programmedKind = 2;
    m_stopAtSaturation = false;

    m_gamma = 1.0;
    m_inverse = false;
    m_reservedFlag = true;
    m_showSaturation = false;

    if (!keepPalette) {
        m_paletteKind = 0;
        GreyRamp(m_palette);
    }

    m_displayMode = 0;
    m_reservedValue = 0;
    m_userName = QStringLiteral("Default");
    m_name = AppLoadText(254);
    m_fileNameMode = 0;
    m_imageFolder = QStringLiteral("c:\\KDImages");
    m_openLastFolder = true;
    m_lastFolder.clear();
    m_fileFormat = 12;
    m_settingsFolder = QStringLiteral("c:\\KDConf");
    m_imagePrefix = QStringLiteral("IM");
    m_avatar = 0;
    m_printText.clear();
    m_printImageName = false;
    m_printDateTime = false;
    m_printTextColour = 200u | (200u << 8) | (200u << 16);
    m_autoRangePercent = 50;
    m_singleView = false;

    // Replaces part of the preview settings made above. Kind 0 has sample kind 2, so its preview
    // lighting ends as 3, not 2.
    ApplySampleKindDefaults();

    m_secondReserved = 0;
    m_focusPresets.fill(0);
    m_whiteLight.fill(100);
    m_zoomPresets.fill(0);

    // The same modes that FitsCameraState accepts, so fresh defaults suit the camera state they
    // were made in.
    m_acquisitionMode = cab.IsCameraReady() ? 2 : 4;
    m_reservedMode = 1;

    m_autofit = 1;
    m_subtractBackground = false;
    m_backgroundLevel = 10;
    m_whiteSpots = true;
    m_flatField = false;
    m_flatFieldLevel = 160;
    m_flatFieldImageKind = false;
    m_removeArtifact = false;
    m_artifactRadius = 1;
    m_artifactThreshold = 1000;
    m_artifactKind = true;

    // Must follow ApplySampleKindDefaults, which decides the preview's filter position.
    if (!cab.HasLightingControl())
        m_exposure.filterPosition = m_preview.filterPosition;

    m_vignettingCorrection = false;
    m_vignettingAperture = -1;
    m_clarity = true;
    m_uvActivation = -1;
    m_type13Aperture = 0;
    m_zoomChoice = 0;
}

// Takes over the recipe but not the identity of the source: this record keeps its file name, its
// second reserved value and its exposure time copy.
void CAcqProtocol::CopyFrom(const CAcqProtocol& source)
{
    // Copying onto itself must change nothing, yet the last step could replace the stored bit
    // depth code with the reported one.
    if (&source == this)
        return;
    const QString fileName = m_fileName;
    const int32_t secondReserved = m_secondReserved;
    const int32_t exposureCopy = m_exposureTimeCopy;
    *this = source;
    m_fileName = fileName;
    m_secondReserved = secondReserved;
    m_exposureTimeCopy = exposureCopy;
    m_bitDepthCode = source.GetBitDepthCode();
}

// Works on copies in which the fields that CopyFrom keeps, and the last folder, are made the same,
// so they never count as a difference.
bool CAcqProtocol::IsEqual(const CAcqProtocol& other) const
{
    CAcqProtocol a(*this);
    CAcqProtocol b(other);
    b.m_fileName = a.m_fileName;
    b.m_lastFolder = a.m_lastFolder;
    b.m_secondReserved = a.m_secondReserved;
    b.m_exposureTimeCopy = a.m_exposureTimeCopy;
    // Matches CopyFrom, which stores the reported code; a record just filled from another one
    // therefore compares equal to it.
    b.m_bitDepthCode = other.GetBitDepthCode();
    return a == b;
}

// Stores the test time after raising it to the minimum and, except for type 12 outside kind 0 with
// exposure mode 0, rounding it down to a multiple of 40. Returns false when rounding changed it;
// notRaised is false when the value was at or below the minimum. With a minimum of 120, 130 is
// stored as 120 with notRaised true and result false; 50 is stored as 120 with notRaised false and
// result true.
bool CAcqProtocol::ClampTestTime(int32_t value, bool& notRaised)
{
    CCabinetAccess& cab = AppCabinet();
    bool result = true;
    if (cab.IsCameraType12()) {
        if (m_acquisitionKind == 0 && m_exposureMode == 0) {
            notRaised = value > 120;
            if (!notRaised)
                value = 120;
            const int32_t rounded = value / 40 * 40;
            result = rounded == value;
            value = rounded;
        } else {
            notRaised = value > 100;
            if (!notRaised)
                value = 100;
        }
    } else {
        const int32_t minimum = cab.IsCameraType13() ? 40 : 120;
        notRaised = value > minimum;
        if (!notRaised)
            value = minimum;
        // Both minimums are multiples of 40, so rounding down cannot go below them.
        const int32_t rounded = value / 40 * 40;
        result = rounded == value;
        value = rounded;
    }
    m_testTime = value;
    return result;
}

// Modes 0, 1 and 2 bring their own coefficient; another mode leaves the current one in place.
void CAcqProtocol::SetAutoExposureMode(int32_t mode)
{
    m_autoExposureMode = mode;
    if (mode == 0)
        m_autoExposureCoef = 100;
    else if (mode == 1)
        m_autoExposureCoef = 120;
    else if (mode == 2)
        m_autoExposureCoef = 80;
}

void CAcqProtocol::SetGamma(double gamma)
{
    if (gamma < 0.05)
        gamma = 0.05;
    else if (gamma > 5)
        gamma = 5;
    m_gamma = gamma;
}

// Camera type 1 reports code 2 for everything but code 4. The stored code stays as it is, so it
// shows again with another camera.
int32_t CAcqProtocol::GetBitDepthCode() const
{
    if (AppCabinet().GetCameraType() == 1 && m_bitDepthCode != 4)
        return 2;
    return m_bitDepthCode;
}

// Rebuilds both arrays with equal length, dropping entries edited one by one. A negative image
// count gives empty arrays.
void CAcqProtocol::FillSerialArrays()
{
    m_serialExposureTimes.clear();
    m_serialWaitTimes.clear();
    const int32_t count = std::clamp(m_serialImageCount, 0, kMaxSerialEntries);
    for (int32_t i = 0; i < count; ++i) {
        if (m_serialMode == 0) {
            // Multiplied in 64 bits because a high index times a long increment can pass the
            // 32-bit range.
            m_serialExposureTimes.push_back(Saturate(int64_t(i) * m_serialIncrement + m_firstExposureTime));
            m_serialWaitTimes.push_back(0);
        } else {
            m_serialExposureTimes.push_back(m_serialExposureTime);
            m_serialWaitTimes.push_back(m_serialWaitTime);
        }
    }
}

// Zero is stored as one image and reported with false.
bool CAcqProtocol::SetImageCount(int32_t n)
{
    // An unchanged count leaves the arrays alone, so individually edited times survive.
    const bool rebuild = n == 0 || n != m_serialImageCount;
    m_serialImageCount = n == 0 ? 1 : n;
    if (rebuild)
        FillSerialArrays();
    return n != 0;
}

void CAcqProtocol::SetSerialIncrement(int32_t t)
{
    m_serialIncrement = t;
    FillSerialArrays();
}

void CAcqProtocol::SetFirstExposureTime(int32_t t)
{
    m_firstExposureTime = std::max(t, 40);
    FillSerialArrays();
}

void CAcqProtocol::SetSerialExposureTime(int32_t t)
{
    // Without a type 12 camera the time is rounded down to a multiple of 40: 510 becomes 480. The
    // arrays keep their old entries until FillSerialArrays runs.
    m_serialExposureTime = AppCabinet().IsCameraType12() ? t : t / 40 * 40;
}

void CAcqProtocol::SetSampleKind(int32_t kind)
{
    m_sampleKind = kind;
    ApplySampleKindDefaults();
}

// Touches only the preview settings. Sample kinds 0 and 1 leave its filter id unchanged, and
// unknown kinds change nothing.
void CAcqProtocol::ApplySampleKindDefaults()
{
    switch (m_sampleKind) {
    case 0:
        m_preview.filterPosition = 5, m_preview.lighting = 2, m_preview.aperture = 0;
        break;
    case 1:
        m_preview.filterPosition = 4, m_preview.lighting = 2, m_preview.aperture = 0;
        break;
    case 2:
        if (m_acquisitionKind == 0)
            m_preview.filterPosition = 0, m_preview.filterId = 1;
        else
            m_preview.filterPosition = 5, m_preview.filterId = 11;
        m_preview.lighting = 3;
        m_preview.aperture = 4;
        break;
    default:
        break;
    }
}

void CAcqProtocol::SetLastFolder(const QString& folder)
{
    // With the option off, the folder remembered earlier stays stored but GetSaveFolder ignores
    // it.
    if (m_openLastFolder)
        m_lastFolder = folder;
}

// On this machine: a stored "c:\KDImages" is the user's image folder; the
// protocol keeps the stored text.
QString CAcqProtocol::GetSaveFolder() const
{
    return MapFixedPath((m_openLastFolder && !m_lastFolder.isEmpty()) ? m_lastFolder : m_imageFolder);
}

int32_t CAcqProtocol::GetDefaultFilterPosition() const
{
    return m_acquisitionKind == 1 ? AppCabinet().GetFilterSlotCount() - 1 : 0;
}

int32_t CAcqProtocol::GetDefaultFilterId() const
{
    return m_acquisitionKind == 1 ? 11 : 1;
}

bool CAcqProtocol::IsUvTableDefault() const
{
    return m_acquisitionKind == 0 && AppCabinet().GetLightTableType() == 1;
}

int32_t CAcqProtocol::GetSampleKindForAcquisitionKind(int32_t kind)
{
    return kind == 1 ? 1 : 2;
}

// Kind 0 aims at seven eighths of the other kinds' level, cut to a whole number: 250 * 7 / 8 =
// 218.75 gives 218. Uses the stored code, not the one GetBitDepthCode reports.
int32_t CAcqProtocol::GetDefaultTargetLevel() const
{
    const bool kind0 = m_acquisitionKind == 0;
    switch (m_bitDepthCode) {
    case 0: return kind0 ? 56000 : 64000;
    case 1: return kind0 ? 14000 : 16000;
    case 3: return kind0 ? 875 : 1000; // 7/8 of the other kinds' level, as for every depth
    case 4: return kind0 ? 218 : 250;
    default: return kind0 ? 3500 : 4000;
    }
}

double CAcqProtocol::ComputeTargetFraction() const
{
    return double(m_targetLevel) / double(FullScale(m_bitDepthCode));
}

int32_t CAcqProtocol::GetExportTypeOf(int32_t fileFormat)
{
    switch (fileFormat) {
    case 0: return 2;
    case 3: return 3;
    case 8: return 4;
    case 11: return 5;
    default: return 1;
    }
}

// Mode 3 counts only with programmed kind 1, so the default programmed kind 2 does not qualify.
bool CAcqProtocol::IsCumulativeSerial() const
{
    return m_serialMode == 0 || m_serialMode == 1 || (m_serialMode == 3 && m_programmedKind == 1);
}

bool CAcqProtocol::FitsCameraState() const
{
    if (AppCabinet().IsCameraReady())
        return m_acquisitionMode == 2 || m_acquisitionMode == 3;
    return m_acquisitionMode == 4;
}

bool CAcqProtocol::NeedsFilterDefinition() const
{
    const CListFilter* filters = AppFilterList();
    if (filters)
        return NeedsFilterDefinition(*filters);
    // Without an application list an empty one stands in, so the kind and version rules still
    // decide.
    const CListFilter none;
    return NeedsFilterDefinition(none);
}

bool CAcqProtocol::NeedsFilterDefinition(const CListFilter& filters) const
{
    if (m_acquisitionKind == 1)
        return false;
    // Filter ids are in the file only from version 10 on, so an id in an older record does not
    // count even if the list contains it.
    if (m_version >= 10 && filters.ContainsFilterId(m_exposure.filterId))
        return false;
    return true;
}
