/*
 * Fills, copies, describes and stores the record that goes with an image. The setters and the
 * history methods change the fields, and the text getters turn codes into texts through
 * RecordText, some of them also asking RecordServices about the cabinet. The record has three
 * outside forms: a versioned archive used for the side file, a flat memory form, and the older
 * CGLP form used when no newer side file exists. Each form is read in exactly the order in which
 * it is written, so a new field needs a matching change on both sides.
 */
#include "acquisition/records/ImageRecord.h"

#include "acquisition/records/ByteStream.h"
#include "acquisition/records/RecordServices.h"

#include "platform/core/Archive.h"
#include "platform/core/Exceptions.h"
#include "platform/core/File.h"
#include "platform/core/SafeSave.h"

#include <QFileInfo>
#include <QTime>

#include <climits>

namespace {

// Stands first in the archive form and is compared on loading. With another text here, records
// already stored would be refused.
const QString kMarker = QStringLiteral("_GLP_BPL_");

void PutBool(CArchive& ar, bool v) { ar << uint8_t(v ? 1 : 0); }
// Any byte other than 0 reads as true, though PutBool writes only 0 and 1.
bool GetBool(CArchive& ar)
{
    uint8_t b;
    ar >> b;
    return b != 0;
}
void PutRect(CArchive& ar, const SRecordRect& r) { ar << r.left << r.top << r.right << r.bottom; }
SRecordRect GetRect(CArchive& ar)
{
    SRecordRect r;
    ar >> r.left >> r.top >> r.right >> r.bottom;
    return r;
}
void PutRect(CByteWriter& w, const SRecordRect& r)
{
    w.I32(r.left), w.I32(r.top), w.I32(r.right), w.I32(r.bottom);
}
// The comma operator fixes the order of the four reads, which has to match PutRect: left, top,
// right, bottom.
SRecordRect GetRect(CByteReader& in)
{
    SRecordRect r;
    r.left = in.I32(), r.top = in.I32(), r.right = in.I32(), r.bottom = in.I32();
    return r;
}

// The file name's last dot and what follows removed (the folders keep theirs).
QString WithoutLastExtension(const QString& path)
{
    // The last separator of either kind marks where the file name starts. In data.v1/gel the dot
    // lies before it and the path stays as it is; data.v1/gel.a.tif becomes data.v1/gel.a. With
    // neither dot nor separator both are -1 and nothing is cut.
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > sep ? path.left(dot) : path;
}

// Cut at the first dot of the file name.
QString WithoutAllExtensions(const QString& path)
{
    // The search starts after the last separator, or at 0 when there is none, since -1 + 1 is 0.
    // So data.v1/gel.a.tif becomes data.v1/gel.
    const qsizetype sep = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = path.indexOf(QLatin1Char('.'), sep + 1);
    return dot >= 0 ? path.left(dot) : path;
}

} // namespace

CImageRecord::CImageRecord() { Reset(true); }

// Copy construction takes over the whole data, including the exposure time and the saved lists.
// Assignment keeps the target's own, so the two are not interchangeable.
CImageRecord::CImageRecord(const CImageRecord& other) : CImageRecordData(other) {}

// The exposure text is copied but the numeric exposure time is not; use AssignWithExposure where
// the two have to stay together.
CImageRecord& CImageRecord::operator=(const CImageRecord& other)
{
    if (this != &other)
        CopyFields(other);
    return *this;
}

void CImageRecord::AssignWithExposure(const CImageRecord& other)
{
    if (this != &other) {
        CopyFields(other);
        m_nExposureTime = other.m_nExposureTime;
    }
}

// Sets aside what the target must keep, assigns the whole data part, then puts the kept values
// back. A field added to CImageRecordData is therefore copied without a change here, unless it too
// has to survive an assignment.
void CImageRecord::CopyFields(const CImageRecord& o)
{
    const int32_t exposureTime = m_nExposureTime;
    CListBritContInf savedContrast = m_savedContrast, savedBrightness = m_savedBrightness;
    CListTreatments savedMovements = m_savedMovements;
    CListOtherTreatments savedOthers = m_savedOthers;
    // The assignment goes through the base class; assigning *this directly would call operator=,
    // which calls this method again.
    static_cast<CImageRecordData&>(*this) = static_cast<const CImageRecordData&>(o);
    m_nExposureTime = exposureTime;
    m_savedContrast = std::move(savedContrast);
    m_savedBrightness = std::move(savedBrightness);
    m_savedMovements = std::move(savedMovements);
    m_savedOthers = std::move(savedOthers);
}

// Compares chosen fields, not the whole record. The treatment lists and their saved copies, the
// numeric exposure time, the focus value, the stored table type and the controller product id are
// left out, so records that differ only in those count as equal.
bool CImageRecord::IsEqual(const CImageRecord& o) const
{
    return m_bInformation == o.m_bInformation && m_strTitle == o.m_strTitle && m_strComments == o.m_strComments
        && m_strDate == o.m_strDate && m_strTime == o.m_strTime && m_strImageName == o.m_strImageName
        && m_strSoftware == o.m_strSoftware && m_bCommentsInserted == o.m_bCommentsInserted && m_bLens == o.m_bLens
        && m_nLensKind == o.m_nLensKind && m_strObjectDistance == o.m_strObjectDistance
        && m_strIrisAperture == o.m_strIrisAperture && m_strFocalLength == o.m_strFocalLength
        && m_bAcquisition == o.m_bAcquisition && m_bLive == o.m_bLive && m_strExposure == o.m_strExposure
        && m_nAcqMode == o.m_nAcqMode && m_bPositive == o.m_bPositive && m_nResolution == o.m_nResolution
        && m_strCameraInfo == o.m_strCameraInfo && m_nPixelDepth == o.m_nPixelDepth
        && m_strVignetting == o.m_strVignetting && m_bExtendedResolution == o.m_bExtendedResolution
        && m_sensorArea == o.m_sensorArea && m_strConfigName == o.m_strConfigName
        && m_nExposureMode == o.m_nExposureMode && m_nTrayPosition == o.m_nTrayPosition
        && m_nAutoMode == o.m_nAutoMode && m_nAutoCoef == o.m_nAutoCoef && m_nSerialMode == o.m_nSerialMode
        && m_strApplicationName == o.m_strApplicationName && m_strUsbStatus == o.m_strUsbStatus
        && m_strImagingSystem == o.m_strImagingSystem && m_strCameraSerial == o.m_strCameraSerial
        && m_strUsbCoding == o.m_strUsbCoding && m_strTemperature == o.m_strTemperature
        && m_filterNames == o.m_filterNames && m_nLightTableType == o.m_nLightTableType
        && m_strTrayCalibration == o.m_strTrayCalibration && m_bLensOption == o.m_bLensOption
        && m_bEpiModule == o.m_bEpiModule && m_bLightTableCode == o.m_bLightTableCode && m_nEpiKind == o.m_nEpiKind
        && m_strSeriesPosition == o.m_strSeriesPosition && m_bSummed == o.m_bSummed
        && m_nLightingBoard == o.m_nLightingBoard && m_nLightingCode == o.m_nLightingCode
        && m_strFilterText == o.m_strFilterText && m_bManipulated == o.m_bManipulated
        && m_bInversion == o.m_bInversion && m_crop == o.m_crop && m_bLongExposure == o.m_bLongExposure;
}

// Puts the fields that archives of version 2 and later added to their starting values. Both Reset
// and ImportFromGLP use it, so a default changed here reaches both.
void CImageRecord::ResetSystemGroup()
{
    m_nTrayPosition = 0;
    m_strApplicationName.clear();
    m_nAutoMode = 0;
    m_nSerialMode = 0;
    m_strUsbStatus.clear();
    m_strImagingSystem.clear();
    m_strCameraSerial.clear();
    m_strUsbCoding.clear();
    m_strTemperature.clear();
    for (QString& f : m_filterNames)
        f.clear();
    m_nLightTableType = 0;
    m_strTrayCalibration.clear();
    m_nControllerProductId = 0;
    m_nFocusValue = 0;
    // A percentage, shown by GetAutoModeText in mode 4. Archives before version 3 do not hold it
    // and keep this 100.
    m_nAutoCoef = 100;
    m_bLensOption = true;
    m_bEpiModule = false;
    m_bLightTableCode = false;
    m_nEpiKind = 0;
    // Lies outside the 0 to 3 that GetStoredTableText knows, so the text for an unknown table is
    // shown.
    m_nStoredTableType = -1;
}

// Gives a new record's values, with the current date and time. The four saved lists are not
// touched; the loading paths overwrite them afterwards.
void CImageRecord::Reset(bool clearLighting)
{
    m_bLongExposure = false;
    m_bInformation = false;
    m_strTitle.clear();
    m_strComments.clear();
    m_strDate = RecordServices().FormatNow();
    m_strTime = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
    m_strImageName.clear();
    m_strSoftware.clear();
    m_bCommentsInserted = false;
    m_bLens = false;
    m_nLensKind = 0;
    m_strObjectDistance.clear();
    m_strIrisAperture.clear();
    m_strFocalLength.clear();
    m_bAcquisition = false;
    m_bLive = true;
    m_strExposure.clear();
    m_nExposureTime = 40;
    m_nAcqMode = 0;
    m_bPositive = true;
    m_nResolution = 0;
    m_strCameraInfo.clear();
    // Code 4 has no case of its own in GetPixelDepthText and so gives the default text. Exposure
    // mode 2 below does the same in the details rows.
    m_nPixelDepth = 4;
    m_strVignetting.clear();
    m_bExtendedResolution = false;
    m_sensorArea = SRecordRect();
    m_strConfigName.clear();
    m_nExposureMode = 2;
    ResetSystemGroup();
    m_strSeriesPosition.clear();
    m_bSummed = false;
    // A caller that passes false keeps board, code and filter text as they were before the reset.
    if (clearLighting) {
        m_nLightingBoard = 0;
        m_nLightingCode = 0;
        m_strFilterText.clear();
    }
    m_bManipulated = false;
    m_bInversion = false;
    m_crop = SRecordRect();
    m_contrast.RemoveAll();
    m_brightness.RemoveAll();
    m_movements.RemoveAll();
    m_others.RemoveAll();
}

// ---- history

void CImageRecord::AddTreatment(int32_t code)
{
    // The flag matters as much as the entry: DetailsRows shows the history only when the record is
    // marked as manipulated. The other methods of this group set it for the same reason.
    m_movements.Add(code);
    m_bManipulated = true;
}
void CImageRecord::AddContrastStep(int32_t percent)
{
    m_contrast.Add(percent);
    m_bManipulated = true;
}
void CImageRecord::AddBrightnessStep(int32_t percent)
{
    m_brightness.Add(percent);
    m_bManipulated = true;
}
void CImageRecord::AddOtherTreatment(int32_t type, const QStringList& parameters)
{
    m_others.Add(type, parameters);
    m_bManipulated = true;
}
// Switching the inversion off counts as a change too, so the record is marked whichever way it
// goes.
void CImageRecord::SetInversionModified(bool on)
{
    m_bInversion = on;
    m_bManipulated = true;
}
// An empty rectangle also marks the record, though the details rows then show no crop.
void CImageRecord::SetCropRect(const SRecordRect& rect)
{
    m_crop = rect;
    m_bManipulated = true;
}

// ---- setters

void CImageRecord::SetGeneralInfo(const QString& software, const QString& cameraInfo)
{
    m_bInformation = true;
    m_strSoftware = software;
    m_strCameraInfo = cameraInfo;
}

void CImageRecord::SetLensInfo(int32_t kind, const QString& objectDistance, const QString& iris, const QString& focal)
{
    m_bLens = true;
    m_nLensKind = kind;
    m_strObjectDistance = objectDistance;
    m_strIrisAperture = iris;
    m_strFocalLength = focal;
}

void CImageRecord::SetAcquisitionParameters(bool exposureTaken, int32_t mode, int32_t depthCode,
                                            int32_t resolutionCode, bool extendedResolution, int32_t exposureMode,
                                            const SRecordRect& sensorArea, bool positive,
                                            const QString& applicationName, int32_t trayPosition)
{
    m_bAcquisition = true;
    // Live is the opposite of an exposure having been taken, and ExportToGLP turns it round again
    // for the integrated flag.
    m_bLive = !exposureTaken;
    m_nAcqMode = mode;
    m_nPixelDepth = depthCode;
    m_nResolution = resolutionCode;
    m_bExtendedResolution = extendedResolution;
    m_nExposureMode = exposureMode;
    m_sensorArea = sensorArea;
    m_bPositive = positive;
    m_strApplicationName = applicationName;
    m_nTrayPosition = trayPosition;
}

// Number and text are set together so that they agree; setting one field alone would leave the
// display and the stored time apart.
void CImageRecord::SetExposureTime(int32_t value)
{
    m_nExposureTime = value;
    m_strExposure = FormatExposureTime(value);
}

void CImageRecord::SetLighting(int32_t board, int32_t code, const QString& filterText)
{
    m_nLightingBoard = board;
    m_nLightingCode = code;
    m_strFilterText = filterText;
}

void CImageRecord::SetSeriesInfo(bool summed, const QString& position)
{
    m_bSummed = summed;
    m_strSeriesPosition = position;
}

// Takes most values from the caller, but reads the stored table type and the controller's product
// id from the record services, so those two describe the system at the moment of the call.
void CImageRecord::SetSystemInfo(int32_t autoMode, int32_t serialMode, const QString& usbStatus,
                                 const QString& imagingSystem, const QString& cameraSerial, const QString& usbCoding,
                                 const QString& temperature, const QStringList& filterNames, uint8_t lightTableType,
                                 const QString& trayCalibration, bool lensOption, bool epiModule,
                                 bool lightTableCode, uint8_t epiKind)
{
    m_nAutoMode = autoMode;
    m_nSerialMode = serialMode;
    m_strUsbStatus = usbStatus;
    m_strImagingSystem = imagingSystem;
    m_strCameraSerial = cameraSerial;
    m_strUsbCoding = usbCoding;
    m_strTemperature = temperature;
    // A list shorter than the array clears the remaining names, so none is left from an earlier
    // call; surplus names are ignored.
    for (size_t i = 0; i < m_filterNames.size(); ++i)
        m_filterNames[i] = qsizetype(i) < filterNames.size() ? filterNames[qsizetype(i)] : QString();
    m_nLightTableType = lightTableType;
    m_strTrayCalibration = trayCalibration;
    m_bLensOption = lensOption;
    m_bEpiModule = epiModule;
    m_bLightTableCode = lightTableCode;
    m_nEpiKind = epiKind;
    m_nStoredTableType = RecordServices().GetStoredTableType();
    ReadControllerProductId();
}

// Codes 1 to 4 are kept, and code 5 becomes 5 with the conversion screen and 6 without it.
// Anything else, negative codes included, becomes 0, for which GetTrayPositionText picks a text by
// the cabinet.
void CImageRecord::SetTrayPosition(int32_t code, bool conversionScreen)
{
    if (code >= 1 && code <= 4)
        m_nTrayPosition = code;
    else if (code == 5)
        m_nTrayPosition = conversionScreen ? 5 : 6;
    else
        m_nTrayPosition = 0;
}

// The list has 5 and 6 the other way round from the record, so they are swapped. Other values pass
// unchecked, and the text getter handles those outside 1 to 6.
void CImageRecord::SetTrayPositionFromList(int32_t value)
{
    m_nTrayPosition = value == 5 ? 6 : value == 6 ? 5 : value;
}

// Reads the leading hexadecimal digits of the product string. For 1A2F the value runs 1, 26, 418,
// 6703. The first other character ends the number, and a string that is empty or does not begin
// with a digit gives 0.
void CImageRecord::ReadControllerProductId()
{
    const QString product = RecordServices().GetControllerProductString();
    int64_t value = 0;
    for (QChar c : product) {
        const int digit = c.isDigit() ? c.digitValue()
            : (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')) ? c.toLower().unicode() - 'a' + 10
                                                                                  : -1;
        if (digit < 0)
            break;
        // The limit is applied at each digit, so the 64-bit product cannot overflow however long
        // the string is.
        value = std::min<int64_t>(value * 16 + digit, INT32_MAX); // the conversion stops at the largest value
    }
    m_nControllerProductId = int32_t(value);
}

// ---- texts

QString CImageRecord::GetAcquisitionModeText() const
{
    switch (m_nAcqMode) {
    case 1: return RecordText(184);
    case 2: return RecordText(185);
    case 3: return RecordText(186);
    default: return RecordText(301);
    }
}

QString CImageRecord::GetResolutionText() const
{
    switch (m_nResolution) {
    case 1: return RecordText(191);
    case 2: return RecordText(192) + QStringLiteral(" 2x2");
    case 3: return RecordText(192) + QStringLiteral(" 3x3");
    case 4: return RecordText(192) + QStringLiteral(" 4x4");
    case 5: return RecordText(192) + QStringLiteral(" 8x8");
    case 6: return RecordText(193);
    case 7: return RecordText(194);
    // Code 12 is known but has no text, unlike an unknown code, which gets text 301.
    case 12: return QString();
    default: return RecordText(301);
    }
}

// The default case returns at once, so bits is never null when the text is put together.
QString CImageRecord::GetPixelDepthText() const
{
    const char* bits = nullptr;
    switch (m_nPixelDepth) {
    case 0: bits = "8"; break;
    case 1: bits = "12"; break;
    case 2: bits = "14"; break;
    case 3: bits = "16"; break;
    case 5: bits = "10"; break;
    default: return RecordText(189);
    }
    return QString::fromLatin1(bits) + QLatin1Char(' ') + RecordText(197) + QLatin1Char(' ');
}

QString CImageRecord::GetAutoModeText() const
{
    switch (m_nAutoMode) {
    case 1: return RecordText(306);
    case 2: return RecordText(307);
    case 3: return RecordText(308);
    // The second percent sign is literal: a coefficient of 100 gives the text followed by 100%.
    case 4: return RecordText(657) + QStringLiteral(" %1%").arg(m_nAutoCoef);
    default: return RecordText(301);
    }
}

QString CImageRecord::GetSerialModeText() const
{
    // The texts are numbered in a row, so mode 1 gives 311 and mode 4 gives 314. The range test
    // keeps other modes from picking an unrelated text.
    if (m_nSerialMode >= 1 && m_nSerialMode <= 4)
        return RecordText(uint32_t(310 + m_nSerialMode));
    return RecordText(301);
}

QString CImageRecord::GetTrayPositionText() const
{
    // Positions 1 to 6 map to texts 503 to 508. For other values the answer depends on the cabinet
    // as it is now: with lighting control, fewer than five filter slots give 189 and otherwise
    // 502.
    if (m_nTrayPosition >= 1 && m_nTrayPosition <= 6)
        return RecordText(uint32_t(502 + m_nTrayPosition));
    CRecordServices& cabinet = RecordServices();
    if (cabinet.HasLightingControl())
        return RecordText(cabinet.GetFilterSlotCount() < 5 ? 189 : 502);
    return RecordText(134);
}

QString CImageRecord::GetNimbraText() const { return RecordText(m_bLightTableCode ? 540 : 541); }

QString CImageRecord::GetTransilluminationText() const
{
    CRecordServices& cabinet = RecordServices();
    // This test comes before the record's own table type, so a cabinet with a board but no
    // lighting control gives 535 whatever the record holds.
    if (cabinet.HasLightingBoard() && !cabinet.HasLightingControl())
        return RecordText(535);
    switch (m_nLightTableType) {
    case 1: return RecordText(535);
    case 2: return RecordText(536);
    case 3:
        // The short text needs both conditions, late firmware and fewer than six slots. In the
        // other cases the text of m_bLightTableCode is added in brackets.
        if (cabinet.IsLateControllerFirmware() && cabinet.GetFilterSlotCount() < 6)
            return RecordText(537);
        return QStringLiteral("%1 (%2)").arg(RecordText(537), GetNimbraText());
    case 4: return cabinet.GetOtherTableText();
    case 6: return RecordText(859);
    case 7: return RecordText(863);
    default: return RecordText(534);
    }
}

QString CImageRecord::GetEpiLightText() const
{
    // Without the module the kind is not looked at, so a leftover kind has no effect. With the
    // module, an unknown kind gives an empty text.
    if (!m_bEpiModule)
        return RecordText(541);
    switch (m_nEpiKind) {
    case 1: return QStringLiteral("%1 %2").arg(RecordText(693), RecordText(540));
    case 2:
        return QStringLiteral("%1 %2").arg(RecordText(RecordServices().GetStoredTableType() == 4 ? 872 : 732),
                                           RecordText(540));
    case 3: return QStringLiteral("%1 %2").arg(RecordText(692), RecordText(540));
    default: return QString();
    }
}

QString CImageRecord::GetLensConfigurationText() const { return RecordText(134); }

QString CImageRecord::GetStoredTableText() const
{
    // Types 0 to 3 map to texts 733 to 736. The starting value -1 falls outside and gives 189.
    if (m_nStoredTableType >= 0 && m_nStoredTableType <= 3)
        return RecordText(uint32_t(733 + m_nStoredTableType));
    return RecordText(189);
}

QString CImageRecord::GetBlueEpiText() const
{
    CRecordServices& cabinet = RecordServices();
    if (cabinet.HasLightingBoard())
        return RecordText(cabinet.HasLightingControl() ? 593 : 211);
    // Without a lighting board the answer comes from the recorded USB status. Upper case is forced
    // first, so v 3 and V 3 match alike.
    return RecordText(m_strUsbStatus.toUpper().contains(QStringLiteral("V 3")) ? 211 : 593);
}

// ---- GLP conversion

void CImageRecord::ExportToGLP(CGLP& g) const
{
    // Writes into an existing CGLP and changes only the fields named here. The list of other
    // treatments and the system fields are not passed on.
    g.m_strTitle = m_strTitle;
    g.m_strComments = m_strComments;
    g.m_strDate = m_strDate;
    g.m_strTime = m_strTime;
    g.m_strImageName = m_strImageName;
    g.m_strObjectDistance = m_strObjectDistance;
    g.m_strIrisAperture = m_strIrisAperture;
    g.m_strFocalLength = m_strFocalLength;
    g.m_nIntegrated = m_bLive ? 0 : 1;
    g.m_nLongExposure = m_bLongExposure ? 1 : 0;
    g.SetExposureTime(m_nExposureTime);
    g.m_nNegative = m_bPositive ? 0 : 1;
    // The series text goes along only for a summed image. Otherwise it is cleared, so that g keeps
    // no text from before.
    if (m_bSummed) {
        g.m_strSeries = m_strSeriesPosition;
        g.m_nSummed = 1;
    } else {
        g.m_strSeries.clear();
        g.m_nSummed = 0;
    }
    // The vignetting flag is not kept in this record but derived from the text: empty means 0.
    if (m_strVignetting.isEmpty()) {
        g.m_strVignetting.clear();
        g.m_nVignetting = 0;
    } else {
        g.m_strVignetting = m_strVignetting;
        g.m_nVignetting = 1;
    }
    // Turns over the flag that g already has and does not set it, so the result depends on what g
    // held. A second export of an inverted record into the same g would turn it back.
    if (m_bInversion)
        g.m_nInversion = g.m_nInversion ? 0 : 1;
    g.m_crop = m_crop;
    // The export fills the current lists of g, while ImportFromGLP reads the loaded ones. They are
    // emptied first so that entries do not pile up over several exports.
    g.m_currentContrast.RemoveAll();
    for (int32_t v : m_contrast.Values())
        g.m_currentContrast.AddValue(v);
    g.m_currentBrightness.RemoveAll();
    for (int32_t v : m_brightness.Values())
        g.m_currentBrightness.AddValue(v);
    m_movements.ExportToGLP(g.m_currentMovements);
}

// Rebuilds the whole record from the older form. Without acquisition data the information, lens,
// acquisition and manipulated flags all stay off, so the details rows show their texts for missing
// values, while title, comments and name are still taken over.
void CImageRecord::ImportFromGLP(const CGLP& g)
{
    Reset(true);
    const bool none = g.HasNoAcquisitionData();
    m_bInformation = !none;
    m_strTitle = g.m_strTitle;
    m_strComments = g.m_strComments;
    m_strDate = g.m_strDate;
    m_strTime = g.m_strTime;
    m_strImageName = g.m_strImageName;
    m_bLens = !none;
    m_nLensKind = 0;
    m_strObjectDistance = g.m_strObjectDistance;
    m_strIrisAperture = g.m_strIrisAperture;
    m_strFocalLength = g.m_strFocalLength;
    m_bAcquisition = !none;
    m_bLive = g.m_nIntegrated == 0;
    m_nExposureTime = g.m_nExposureTime;
    m_strExposure = g.FormatDuration(g.m_nExposureTime);
    m_bPositive = g.m_nNegative == 0;
    m_nPixelDepth = 4;
    // The text is taken only when the flag is set; otherwise it stays empty from the reset, which
    // is how this record says that there was no vignetting correction.
    if (g.m_nVignetting)
        m_strVignetting = g.m_strVignetting;
    m_nExposureMode = 2;
    m_bSummed = g.m_nSummed == 1;
    m_strSeriesPosition = g.m_strSeries;
    m_bManipulated = !none;
    m_bInversion = g.m_nInversion == 1;
    m_crop = g.m_crop;
    // Adds straight to the list, because AddContrastStep would mark the record as manipulated, and
    // that flag was already decided above.
    for (int32_t v : g.m_loadedContrast.Values())
        m_contrast.Add(v);
    for (int32_t v : g.m_loadedBrightness.Values())
        m_brightness.Add(v);
    // The older codes 0 to 3 become 1 to 4 here, so 2 turns into 3. A code outside that range,
    // such as 7 or -1, becomes 0.
    for (int32_t v : g.m_loadedMovements.Values())
        m_movements.Add(v >= 0 && v <= 3 ? v + 1 : 0);
    ResetSystemGroup();
    // Has to follow ResetSystemGroup, which sets 0, a value the details rows would show as a real
    // focus.
    m_nFocusValue = -1;
    // The saved lists start equal to the lists just loaded, as they do after an archive load. They
    // are copied last, when the lists are complete.
    m_savedContrast.CopyFrom(m_contrast);
    m_savedBrightness.CopyFrom(m_brightness);
    m_savedMovements.CopyFrom(m_movements);
    m_savedOthers.CopyFrom(m_others);
}

// ---- archive form

bool CImageRecord::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        // The version tells the loader how many fields follow. A new field goes at the end with a
        // higher number here and its own version test when loading; inserted anywhere else it
        // would shift what follows for archives already stored.
        ar << kMarker << int32_t(6);
        PutBool(ar, m_bInformation);
        ar << m_strTitle << m_strComments << m_strDate << m_strTime << m_strImageName << m_strSoftware;
        PutBool(ar, m_bCommentsInserted);
        PutBool(ar, m_bLens);
        ar << m_nLensKind << m_strObjectDistance << m_strIrisAperture << m_strFocalLength;
        PutBool(ar, m_bAcquisition);
        PutBool(ar, m_bLive);
        ar << m_strExposure << m_nExposureTime << m_nAcqMode;
        PutBool(ar, m_bPositive);
        ar << m_nResolution << m_strCameraInfo << m_nPixelDepth << m_strVignetting;
        PutBool(ar, m_bExtendedResolution);
        PutRect(ar, m_sensorArea);
        ar << m_strConfigName << m_nExposureMode << m_strSeriesPosition;
        PutBool(ar, m_bSummed);
        ar << m_nLightingBoard << m_nLightingCode << m_strFilterText;
        PutBool(ar, m_bManipulated);
        PutBool(ar, m_bInversion);
        PutRect(ar, m_crop);
        m_contrast.Serialize(ar);
        m_brightness.Serialize(ar);
        m_movements.Serialize(ar);
        m_others.Serialize(ar);
        PutBool(ar, m_bLongExposure);
        ar << m_nTrayPosition << m_strApplicationName << m_nAutoMode << m_nSerialMode;
        ar << m_strUsbStatus << m_strImagingSystem << m_strCameraSerial << m_strUsbCoding << m_strTemperature;
        for (const QString& f : m_filterNames)
            ar << f;
        ar << m_nLightTableType << m_strTrayCalibration;
        PutBool(ar, m_bLensOption);
        PutBool(ar, m_bEpiModule);
        PutBool(ar, m_bLightTableCode);
        ar << m_nAutoCoef << m_nEpiKind << m_nStoredTableType << m_nControllerProductId << m_nFocusValue;
        return true;
    }

    // Fields that an older archive lacks keep the values set here, so the reset has to come before
    // the first read.
    Reset(true);
    m_nAutoCoef = 100;
    QString marker;
    ar >> marker;
    // On a foreign marker the record stays freshly reset and nothing after the marker has been
    // read.
    if (marker != kMarker)
        return false;
    int32_t version;
    ar >> version;
    m_bInformation = GetBool(ar);
    ar >> m_strTitle >> m_strComments >> m_strDate >> m_strTime >> m_strImageName >> m_strSoftware;
    m_bCommentsInserted = GetBool(ar);
    m_bLens = GetBool(ar);
    ar >> m_nLensKind >> m_strObjectDistance >> m_strIrisAperture >> m_strFocalLength;
    m_bAcquisition = GetBool(ar);
    m_bLive = GetBool(ar);
    ar >> m_strExposure >> m_nExposureTime >> m_nAcqMode;
    m_bPositive = GetBool(ar);
    ar >> m_nResolution >> m_strCameraInfo >> m_nPixelDepth >> m_strVignetting;
    m_bExtendedResolution = GetBool(ar);
    m_sensorArea = GetRect(ar);
    ar >> m_strConfigName >> m_nExposureMode >> m_strSeriesPosition;
    m_bSummed = GetBool(ar);
    ar >> m_nLightingBoard >> m_nLightingCode >> m_strFilterText;
    m_bManipulated = GetBool(ar);
    m_bInversion = GetBool(ar);
    m_crop = GetRect(ar);
    m_contrast.Serialize(ar);
    m_brightness.Serialize(ar);
    m_movements.Serialize(ar);
    m_others.Serialize(ar);
    m_bLongExposure = GetBool(ar);
    // The saved lists are not in the archive, so they are set from the lists just read. This
    // stands before the version test because the oldest archives return there.
    m_savedContrast.CopyFrom(m_contrast);
    m_savedBrightness.CopyFrom(m_brightness);
    m_savedMovements.CopyFrom(m_movements);
    m_savedOthers.CopyFrom(m_others);
    // Version 1 ends with the long exposure flag; reading on would run past the record. It has no
    // separate imaging system, so the software text takes its place.
    if (version <= 1) {
        m_strImagingSystem = m_strSoftware;
        return true;
    }
    ar >> m_nTrayPosition >> m_strApplicationName >> m_nAutoMode >> m_nSerialMode;
    ar >> m_strUsbStatus >> m_strImagingSystem >> m_strCameraSerial >> m_strUsbCoding >> m_strTemperature;
    for (QString& f : m_filterNames)
        ar >> f;
    ar >> m_nLightTableType >> m_strTrayCalibration;
    m_bLensOption = GetBool(ar);
    m_bEpiModule = GetBool(ar);
    m_bLightTableCode = GetBool(ar);
    // The kind is in the archive only from version 4. For older ones it follows from the module
    // flag: 3 when there is a module, 0 when there is none. A newer archive overwrites it below.
    m_nEpiKind = m_bEpiModule ? 3 : 0;
    // Unknown until version 6 supplies it; the details rows show a negative focus as a text.
    m_nFocusValue = -1;
    m_nStoredTableType = -1;
    m_nControllerProductId = 0;
    // The tests build on each other in the order of storing: a version 4 archive reads the
    // coefficient, the kind and the table type and stops there, while version 6 reads them all.
    if (version >= 3)
        ar >> m_nAutoCoef;
    if (version >= 4)
        ar >> m_nEpiKind >> m_nStoredTableType;
    if (version >= 5)
        ar >> m_nControllerProductId;
    if (version >= 6)
        ar >> m_nFocusValue;
    return true;
}

// ---- memory form

QByteArray CImageRecord::MemoryForm() const
{
    // Close to the archive form but not the same: there is no marker, the exposure time comes
    // after the long exposure flag, and the saved lists are included. One form cannot be read with
    // the other's reader.
    CByteWriter w;
    // A fixed leading number; ReadFromMemory reads past it without testing it, so it does not
    // select a layout.
    w.I32(1);
    w.U8(m_bInformation);
    for (const QString* s : {&m_strTitle, &m_strComments, &m_strDate, &m_strTime, &m_strImageName, &m_strSoftware})
        w.Text(*s);
    w.U8(m_bCommentsInserted);
    w.U8(m_bLens);
    w.I32(m_nLensKind);
    w.Text(m_strObjectDistance), w.Text(m_strIrisAperture), w.Text(m_strFocalLength);
    w.U8(m_bAcquisition);
    w.U8(m_bLive);
    w.Text(m_strExposure);
    w.I32(m_nAcqMode);
    w.U8(m_bPositive);
    w.I32(m_nResolution);
    w.Text(m_strCameraInfo);
    w.I32(m_nPixelDepth);
    w.Text(m_strVignetting);
    w.U8(m_bExtendedResolution);
    PutRect(w, m_sensorArea);
    w.Text(m_strConfigName);
    w.I32(m_nExposureMode);
    w.Text(m_strSeriesPosition);
    w.U8(m_bSummed);
    w.I32(m_nLightingBoard);
    w.I32(m_nLightingCode);
    w.Text(m_strFilterText);
    w.U8(m_bManipulated);
    w.U8(m_bInversion);
    PutRect(w, m_crop);
    m_contrast.WriteToMemory(w);
    m_brightness.WriteToMemory(w);
    m_movements.WriteToMemory(w);
    m_others.WriteToMemory(w);
    w.U8(m_bLongExposure);
    w.I32(m_nExposureTime);
    // Because the saved lists travel along, a record restored from memory can still hold lists
    // that differ from its saved ones, which an archive load would make equal.
    m_savedContrast.WriteToMemory(w);
    m_savedBrightness.WriteToMemory(w);
    m_savedMovements.WriteToMemory(w);
    m_savedOthers.WriteToMemory(w);
    w.I32(m_nTrayPosition);
    w.Text(m_strApplicationName);
    w.I32(m_nAutoMode);
    w.I32(m_nSerialMode);
    for (const QString* s : {&m_strUsbStatus, &m_strImagingSystem, &m_strCameraSerial, &m_strUsbCoding,
                             &m_strTemperature})
        w.Text(*s);
    for (const QString& f : m_filterNames)
        w.Text(f);
    w.U8(m_nLightTableType);
    w.Text(m_strTrayCalibration);
    w.U8(m_bLensOption);
    w.U8(m_bEpiModule);
    w.U8(m_bLightTableCode);
    w.I32(m_nAutoCoef);
    w.U8(m_nEpiKind);
    w.I32(m_nStoredTableType);
    w.I32(m_nControllerProductId);
    w.I32(m_nFocusValue);
    return w.bytes;
}

// The caller provides the room. The whole form is copied to p with no check of the space there.
void CImageRecord::WriteToMemory(uint8_t* p) const
{
    const QByteArray form = MemoryForm();
    std::memcpy(p, form.constData(), size_t(form.size()));
}

// Returns the number of bytes used, so that a caller can go on with what follows the record, or -1
// when the reader throws. The fields are set as they are read, so after -1 the record is a mix of
// new and former values; read into a spare record if the old one is still needed.
int32_t CImageRecord::ReadFromMemory(const uint8_t* p, size_t size)
{
    CByteReader in(p, size);
    try {
        // Read only to move past the leading number.
        in.I32();
        m_bInformation = in.U8();
        for (QString* s : {&m_strTitle, &m_strComments, &m_strDate, &m_strTime, &m_strImageName, &m_strSoftware})
            *s = in.Text();
        m_bCommentsInserted = in.U8();
        m_bLens = in.U8();
        m_nLensKind = in.I32();
        m_strObjectDistance = in.Text(), m_strIrisAperture = in.Text(), m_strFocalLength = in.Text();
        m_bAcquisition = in.U8();
        m_bLive = in.U8();
        m_strExposure = in.Text();
        m_nAcqMode = in.I32();
        m_bPositive = in.U8();
        m_nResolution = in.I32();
        m_strCameraInfo = in.Text();
        m_nPixelDepth = in.I32();
        m_strVignetting = in.Text();
        m_bExtendedResolution = in.U8();
        m_sensorArea = GetRect(in);
        m_strConfigName = in.Text();
        m_nExposureMode = in.I32();
        m_strSeriesPosition = in.Text();
        m_bSummed = in.U8();
        m_nLightingBoard = in.I32();
        m_nLightingCode = in.I32();
        m_strFilterText = in.Text();
        m_bManipulated = in.U8();
        m_bInversion = in.U8();
        m_crop = GetRect(in);
        m_contrast.ReadFromMemory(in);
        m_brightness.ReadFromMemory(in);
        m_movements.ReadFromMemory(in);
        m_others.ReadFromMemory(in);
        m_bLongExposure = in.U8();
        m_nExposureTime = in.I32();
        m_savedContrast.ReadFromMemory(in);
        m_savedBrightness.ReadFromMemory(in);
        m_savedMovements.ReadFromMemory(in);
        m_savedOthers.ReadFromMemory(in);
        m_nTrayPosition = in.I32();
        m_strApplicationName = in.Text();
        m_nAutoMode = in.I32();
        m_nSerialMode = in.I32();
        for (QString* s : {&m_strUsbStatus, &m_strImagingSystem, &m_strCameraSerial, &m_strUsbCoding,
                           &m_strTemperature})
            *s = in.Text();
        for (QString& f : m_filterNames)
            f = in.Text();
        m_nLightTableType = in.U8();
        m_strTrayCalibration = in.Text();
        m_bLensOption = in.U8();
        m_bEpiModule = in.U8();
        m_bLightTableCode = in.U8();
        m_nAutoCoef = in.I32();
        m_nEpiKind = in.U8();
        m_nStoredTableType = in.I32();
        m_nControllerProductId = in.I32();
        m_nFocusValue = in.I32();
    } catch (const CArchiveException&) {
        return -1;
    }
    return int32_t(in.Offset());
}

// Adds up a size from the fields without building the form. A field added to MemoryForm has to be
// counted here as well.
int32_t CImageRecord::GetMemorySize() const
{
    int64_t size = 146 + 9;
    // Texts count by their ANSI bytes, not their characters, plus 6 each: abc adds 9 and an empty
    // text still adds 6.
    for (const QString* s :
         {&m_strTitle, &m_strComments, &m_strDate, &m_strTime, &m_strImageName, &m_strSoftware, &m_strObjectDistance,
          &m_strIrisAperture, &m_strFocalLength, &m_strExposure, &m_strCameraInfo, &m_strVignetting, &m_strConfigName,
          &m_strSeriesPosition, &m_strFilterText, &m_strApplicationName, &m_strUsbStatus, &m_strImagingSystem,
          &m_strCameraSerial, &m_strUsbCoding, &m_strTemperature, &m_strTrayCalibration})
        size += ToAnsi(*s).size() + 6;
    for (const QString& f : m_filterNames)
        size += ToAnsi(f).size() + 6;
    // List entries take 4 bytes each, so three contrast steps add 12. The saved lists count too,
    // because they are part of the memory form.
    size += 4
        * (m_contrast.Count() + m_brightness.Count() + m_movements.Count() + m_savedContrast.Count()
           + m_savedBrightness.Count() + m_savedMovements.Count());
    // The other treatments carry texts of varying length, so these lists work out their own size.
    size += m_others.GetMemorySize() + m_savedOthers.GetMemorySize();
    return int32_t(size);
}

// ---- files

void CImageRecord::SerializeFile(CFile* file, bool load)
{
    try {
        CArchive ar(file, load ? CArchive::load : CArchive::store);
        Serialize(ar);
        // Closed inside the try, so that a file error raised by the close itself reaches the
        // handler below.
        ar.Close();
    } catch (const CFileException&) {
        // dropped: the record stays as far as it got
    }
}

// Only the last extension is replaced, so gel.v2.tif gives gel.v2.STB. Images that differ only in
// their last extension share one side file.
QString CImageRecord::SideFilePath(const QString& path) { return WithoutLastExtension(path) + QStringLiteral(".STB"); }

// Prefers the newer side file and falls back to the older CGLP form only when that file does not
// exist. One that exists but cannot be read does not lead to the fallback.
void CImageRecord::LoadSideFile(const QString& path)
{
    const QString side = SideFilePath(path);
    if (!QFileInfo::exists(side)) {
        // The older files are looked up by the name up to its first dot: for gel.v2.tif the newer
        // file is gel.v2.STB, but the older one is gel.STA.
        const QString base = WithoutAllExtensions(side);
        CGLP glp;
        glp.ReadSideFile(base);
        // Runs even when no older file was found. Importing resets the record first, so nothing of
        // the previous image remains in it.
        ImportFromGLP(glp);
        // Without an older side file either, the record is dated as a new
        // one is, in the program's form, not in the older file's MM/DD/YY.
        if (!QFileInfo::exists(base + QStringLiteral(".STA")))
            m_strDate = RecordServices().FormatNow();
        return;
    }
    try {
        CFile file(side, CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        Serialize(ar);
    } catch (const CFileException& e) {
        // An exception with the cause none is passed over silently; the others show message 136.
        // Either way the record stays as far as it was filled, and the caller gets no result to
        // test.
        if (e.m_cause != CFileException::none)
            RecordServices().ShowMessage(136);
    }
}

// SaveFileSafely opens the file and calls the lambda to write the record. The user sees message
// 135 on failure, so a caller needs only the result and no message of its own.
bool CImageRecord::SaveSideFile(const QString& path)
{
    CFileException error;
    const bool saved = SaveFileSafely(
        SideFilePath(path),
        [&](CFile& file) {
            CArchive ar(&file, CArchive::store);
            Serialize(ar);
            // The archive is closed before the lambda returns, so that its data has been handed to
            // the file when SaveFileSafely goes on.
            ar.Close();
        },
        &error);
    if (!saved)
        RecordServices().ShowMessage(135);
    return saved;
}
