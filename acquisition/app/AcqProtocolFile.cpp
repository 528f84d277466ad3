// The protocol file: versions 1 to 12 read, version 12 written.
#include "acquisition/app/AcqProtocol.h"

#include "acquisition/app/ArchiveFiles.h"
#include "acquisition/app/CabinetAccess.h"
#include "acquisition/app/LanguageList.h"
#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// The caller must have checked that count is at most kPositions. Entries beyond a smaller count
// keep the values filled in before.
void ReadPositions(CArchive& ar, std::array<int32_t, CAcqProtocol::kPositions>& values, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ar >> values[size_t(i)];
}

} // namespace

// Both directions must name the fields in the same order, since the stream carries no field names.
// The block is used twice in each file, and its form is the same for all versions, so newer fields
// such as the filter id are stored elsewhere.
void CAcqProtocol::SerializeExposureSettings(CArchive& ar, CExposureSettings& s)
{
    if (ar.IsStoring()) {
        ar << s.aperture << s.exposureTime << s.filterPosition << s.lighting << s.sensitivity;
        WriteFlag(ar, s.extendedResolution);
    } else {
        ar >> s.aperture >> s.exposureTime >> s.filterPosition >> s.lighting >> s.sensitivity;
        s.extendedResolution = ReadFlag(ar);
        // Converts on loading only. The results 3 and 5 are not converted again, so saving and
        // reloading them changes nothing.
        if (!AppCabinet().IsCameraType12()) {
            if (s.sensitivity == 1)
                s.sensitivity = 3;
            else if (s.sensitivity == 2)
                s.sensitivity = 5;
        }
    }
}

void CAcqProtocol::Serialize(CArchive& ar)
{
    if (ar.IsStoring())
        Store(ar);
    else
        Load(ar);
}

// Brings the exposure time into its allowed steps and range first, then writes the fields in the
// order Load expects. The record itself changes, so the caller sees the adjusted time afterwards.
void CAcqProtocol::Store(CArchive& ar)
{
    int32_t& t = m_exposure.exposureTime;
    if (m_acquisitionKind == 0) {
        // Rounds down to a multiple of 40 before limiting: 130 becomes 120, 30 becomes 0 and then
        // 1. In exposure mode 0, 4010 becomes 4000, while 5000 is cut to 4001.
        t = t / 40 * 40;
        t = std::max(t, 1);
        t = std::min(t, m_exposureMode == 0 ? 4001 : 240001);
    } else {
        // Other kinds use steps of 100: 250 becomes 200, and 70 becomes 0 and then 100.
        t = t / 100 * 100;
        t = std::max(t, 100);
        t = std::min(t, 7200000);
    }
    m_version = kCurrentVersion;

    ar << m_version << m_acquisitionKind;
    SerializeExposureSettings(ar, m_preview);
    WriteFlag(ar, m_displayGrid);
    SerializeExposureSettings(ar, m_exposure);
    // Follows the adjusted time, so GetExposureTime agrees with what was written.
    m_exposureTimeCopy = m_exposure.exposureTime;
    ar << m_targetLevel << m_testTime << m_autoExposureMax << m_autoExposureMin << m_targetFraction
       << m_serialImageCount;
    ar.WriteIntArray(m_serialExposureTimes);
    ar.WriteIntArray(m_serialWaitTimes);
    ar << m_gamma;
    WriteFlag(ar, m_inverse);
    WriteFlag(ar, m_reservedFlag);
    WriteFlag(ar, m_showSaturation);
    // Three bytes per entry, 768 in all; the reserved byte is left out.
    for (const SPaletteEntry& e : m_palette)
        ar << e.blue << e.green << e.red;
    ar << m_paletteKind << m_reservedValue << m_userName << m_name << m_fileNameMode << m_imageFolder
       << m_fileFormat << m_settingsFolder << m_imagePrefix << m_printText;
    WriteFlag(ar, m_printImageName);
    WriteFlag(ar, m_printDateTime);
    // The colour travels as a signed number and Load casts it back, which keeps all its bits.
    ar << int32_t(m_printTextColour) << m_bitDepthCode << m_avatar << m_sampleKind << m_autoRangePercent
       << m_autoExposureMode << m_exposureMode << m_serialMode;
    WriteFlag(ar, m_stopAtSaturation);
    ar << m_serialIncrement << m_firstExposureTime << m_serialExposureTime << m_serialWaitTime
       << m_programmedKind << m_displayMode;
    WriteFlag(ar, m_singleView);
    // Version 2 to 12 additions.
    ar << m_secondReserved << m_acquisitionMode << m_reservedMode << m_autofit;
    WriteFlag(ar, m_openLastFolder);
    // One count serves both the focus and the white light presets that follow; Load checks it
    // before reading them.
    ar << int32_t(kPositions);
    for (int32_t v : m_focusPresets)
        ar << v;
    for (int32_t v : m_whiteLight)
        ar << v;
    WriteFlag(ar, m_subtractBackground);
    ar << m_backgroundLevel;
    WriteFlag(ar, m_whiteSpots);
    WriteFlag(ar, m_flatField);
    ar << m_flatFieldLevel;
    WriteFlag(ar, m_flatFieldImageKind);
    WriteFlag(ar, m_removeArtifact);
    ar << m_artifactRadius << m_artifactThreshold;
    WriteFlag(ar, m_artifactKind);
    ar << m_autoExposureCoef;
    WriteFlag(ar, m_vignettingCorrection);
    ar << m_vignettingAperture;
    // No count precedes these, so Load always reads kPositions values.
    for (int32_t v : m_zoomPresets)
        ar << v;
    WriteFlag(ar, m_clarity);
    // The filter ids came later than the two settings blocks and stand here so that the layout of
    // those blocks stays readable for older versions.
    ar << m_preview.filterId << m_exposure.filterId << m_uvActivation << m_type13Aperture << m_zoomChoice;
}

// Works in four steps: defaults for fields an older file lacks, the part common to all versions,
// the additions up to the file's version, and last the adjustments to the connected camera and
// cabinet. Those adjustments mean the loaded record can differ from the file.
void CAcqProtocol::Load(CArchive& ar)
{
    CCabinetAccess& cab = AppCabinet();

    // Values that an older file leaves so.
    m_autoRangePercent = 50;
    m_autoExposureMode = 0;
    m_exposureMode = 0;
    m_secondReserved = 0;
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
    m_autoExposureCoef = 100;
    m_vignettingCorrection = false;
    m_vignettingAperture = -1;
    m_zoomPresets.fill(0);
    m_clarity = true;
    m_uvActivation = -1;
    m_type13Aperture = 0;
    m_zoomChoice = 0;

    uint8_t version = 0;
    ar >> version >> m_acquisitionKind;
    // A higher version is read as 12, and whatever follows the fields known here is left unread.
    m_version = std::min<uint8_t>(version, kCurrentVersion);
    const int v = m_version;

    SerializeExposureSettings(ar, m_preview);
    // The stored preview block had to be read to move the stream on, but kind 0 replaces its
    // filter and lighting with fixed values: the last filter slot, id 11 and lighting 2. From
    // version 10 on, the id read further down replaces the 11.
    if (m_acquisitionKind == 0) {
        if (!cab.IsCameraType12())
            m_preview.aperture = cab.HasLightBoard() ? 1 : 3;
        m_preview.filterPosition = uint8_t(cab.GetFilterSlotCount() - 1);
        m_preview.filterId = 11;
        m_preview.lighting = 2;
    }
    m_displayGrid = ReadFlag(ar);
    SerializeExposureSettings(ar, m_exposure);
    m_exposureTimeCopy = m_exposure.exposureTime;
    ar >> m_targetLevel >> m_testTime >> m_autoExposureMax >> m_autoExposureMin >> m_targetFraction
        >> m_serialImageCount;
    m_serialExposureTimes = ar.ReadIntArray();
    m_serialWaitTimes = ar.ReadIntArray();
    ar >> m_gamma;
    m_inverse = ReadFlag(ar);
    m_reservedFlag = ReadFlag(ar);
    m_showSaturation = ReadFlag(ar);
    for (SPaletteEntry& e : m_palette)
        ar >> e.blue >> e.green >> e.red;
    ar >> m_paletteKind >> m_reservedValue >> m_userName >> m_name >> m_fileNameMode >> m_imageFolder
        >> m_fileFormat >> m_settingsFolder >> m_imagePrefix >> m_printText;
    m_printImageName = ReadFlag(ar);
    m_printDateTime = ReadFlag(ar);
    int32_t colour = 0;
    ar >> colour >> m_bitDepthCode >> m_avatar >> m_sampleKind >> m_autoRangePercent >> m_autoExposureMode
        >> m_exposureMode >> m_serialMode;
    m_printTextColour = uint32_t(colour);
    m_stopAtSaturation = ReadFlag(ar);
    ar >> m_serialIncrement >> m_firstExposureTime >> m_serialExposureTime >> m_serialWaitTime
        >> m_programmedKind >> m_displayMode;
    m_singleView = ReadFlag(ar);

    // A lambda, so that a return at the end of a version's fields skips only the remaining reads;
    // the camera adjustments after it still run for every version.
    [&] {
        if (v < 2)
            return;
        ar >> m_secondReserved;
        // Version 2 has no acquisition mode in the file; later versions replace these three values
        // in the next read.
        m_acquisitionMode = 1;
        m_reservedMode = 1;
        m_autofit = 1;
        if (v == 2)
            return;
        ar >> m_acquisitionMode >> m_reservedMode >> m_autofit;
        // Values for version 3; from version 4 on the file replaces them, except presets beyond
        // its count, which stay at 0 for focus and 100 for white light.
        m_openLastFolder = true;
        m_focusPresets.fill(0);
        m_whiteLight.fill(100);
        if (v == 3)
            return;
        m_openLastFolder = ReadFlag(ar);
        int32_t count = 0;
        ar >> count;
        // The record holds seven presets per array; a file that claims more
        // (or a negative count) is refused rather than read past them.
        if (count < 0 || count > kPositions)
            throw CArchiveException(CArchiveException::badIndex);
        // Both arrays share the count: 7 positions mean 14 values, or 56 bytes, checked before the
        // first is read.
        ar.CheckCount(uint64_t(count) * 2, sizeof(int32_t));
        ReadPositions(ar, m_focusPresets, count);
        ReadPositions(ar, m_whiteLight, count);
        if (v == 4)
            return;
        m_subtractBackground = ReadFlag(ar);
        ar >> m_backgroundLevel;
        m_whiteSpots = ReadFlag(ar);
        m_flatField = ReadFlag(ar);
        ar >> m_flatFieldLevel;
        m_flatFieldImageKind = ReadFlag(ar);
        m_removeArtifact = ReadFlag(ar);
        ar >> m_artifactRadius >> m_artifactThreshold;
        m_artifactKind = ReadFlag(ar);
        if (v == 5) {
            // Version 5 stores no coefficient, so it comes from the mode read earlier, with the
            // same numbers as SetAutoExposureMode.
            m_autoExposureCoef = m_autoExposureMode == 1 ? 120 : m_autoExposureMode == 2 ? 80 : 100;
            return;
        }
        ar >> m_autoExposureCoef;
        if (v == 6)
            return;
        m_vignettingCorrection = ReadFlag(ar);
        ar >> m_vignettingAperture;
        if (v == 7)
            return;
        ReadPositions(ar, m_zoomPresets, kPositions);
        if (v == 8)
            return;
        m_clarity = ReadFlag(ar);
        // Version 9 stores no filter ids. The exposure gets 11 for kind 1 and otherwise -1, for a
        // filter still to be defined.
        if (v == 9) {
            m_preview.filterId = 11;
            m_exposure.filterId = m_acquisitionKind == 1 ? 11 : -1;
            return;
        }
        ar >> m_preview.filterId >> m_exposure.filterId;
        if (v == 10)
            return;
        ar >> m_uvActivation;
        if (v == 11)
            return;
        ar >> m_type13Aperture >> m_zoomChoice;
    }();

    // One aperture choice serves both settings on this camera and overrides the values in their
    // blocks. It has to wait until the choice itself has been read.
    if (cab.IsCameraType13()) {
        m_preview.aperture = uint8_t(m_type13Aperture);
        m_exposure.aperture = uint8_t(m_type13Aperture);
    }
    // Applies to kind 1 only, and only when the archive has a file behind it. The exposure then
    // takes the filter that the sample kind gives the preview; the sample defaults also reset the
    // preview's lighting and aperture.
    if (!cab.HasLightingControl() && cab.HasLightBoard() && ar.GetFile() != nullptr && m_acquisitionKind == 1) {
        ApplySampleKindDefaults();
        m_exposure.filterPosition = m_preview.filterPosition;
        m_exposure.filterId = m_preview.filterId;
    }
    if (cab.IsCameraType12() && m_acquisitionKind == 0 && m_exposureMode == 1) {
        const int s = m_exposure.sensitivity;
        // Sensitivities 0, 1 and 3 allow up to 240000, the others 60000: a stored 120000 stays
        // with sensitivity 1 but becomes 60000 with sensitivity 2.
        const int32_t limit = (s == 0 || s == 1 || s == 3) ? 240000 : 60000;
        m_exposure.exposureTime = std::min(m_exposure.exposureTime, limit);
    }
}

// Replaces placeholder user names with a program text and takes the file name from the path before
// writing. These changes stay in the record even when the write fails.
bool CAcqProtocol::SaveToFile(const QString& path, bool keepStoreUser, QString* error)
{
    if (m_userName.compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0)
        m_userName = AppLoadText(658);
    if (!keepStoreUser && m_userName.compare(QStringLiteral("Plexa Studio"), Qt::CaseInsensitive) == 0)
        m_userName = AppLoadText(658);
    QString p = path;
    // Turned to forward slashes so that the folder part is recognised on every platform. Only the
    // name is taken from this form; the file is written to the path as given.
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Drops just the last extension: "Gel.v2.dat" gives "Gel.v2".
    m_fileName = QFileInfo(p).completeBaseName();
    return WriteArchiveFile(path, [this](CArchive& ar) { Serialize(ar); }, error);
}

// False has two meanings: with a failed read the record is unchanged, but when only the
// acquisition mode does not suit the camera, the record has already been replaced.
bool CAcqProtocol::LoadFromFile(const QString& path, QString* error)
{
    if (path.isEmpty()) {
        SetDefaults(1, false);
        return true;
    }
    // Starts as a copy of this record, so fields that the stream does not carry, such as the last
    // folder, keep their present values.
    CAcqProtocol loaded(*this);
    if (!ReadArchiveFile(path, [&loaded](CArchive& ar) { loaded.Serialize(ar); }, error))
        return false;
    *this = loaded;
    return FitsCameraState();
}
