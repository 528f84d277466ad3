#pragma once
// The acquisition record that travels with every image: what the image is,
// how it was acquired and what was done to it afterwards. Stored in the
// ".STB" side file, in a TIFF record block and in the audit archive (archive
// form), and in the clipboard hand-over block (memory form).
#include "acquisition/records/Glp.h"
#include "acquisition/records/Treatments.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

class CArchive;
class CFile;

// The record's fields, in the record's order.
struct CImageRecordData
{
    bool m_bInformation = false;
    QString m_strTitle;
    QString m_strComments;
    QString m_strDate;
    QString m_strTime;
    QString m_strImageName;
    QString m_strSoftware;
    bool m_bCommentsInserted = false;
    bool m_bLens = false;
    int32_t m_nLensKind = 0;
    QString m_strObjectDistance;
    QString m_strIrisAperture;
    QString m_strFocalLength;
    bool m_bAcquisition = false;
    bool m_bLive = true;
    QString m_strExposure;
    int32_t m_nAcqMode = 0;
    bool m_bPositive = true;
    int32_t m_nResolution = 0;
    QString m_strCameraInfo;
    int32_t m_nPixelDepth = 4;
    QString m_strVignetting;
    bool m_bExtendedResolution = false;
    SRecordRect m_sensorArea;
    QString m_strConfigName;
    int32_t m_nExposureMode = 2;
    int32_t m_nTrayPosition = 0;
    int32_t m_nAutoMode = 0;
    int32_t m_nAutoCoef = 100;
    int32_t m_nSerialMode = 0;
    QString m_strApplicationName;
    QString m_strUsbStatus;
    QString m_strImagingSystem;
    QString m_strCameraSerial;
    QString m_strUsbCoding;
    QString m_strTemperature;
    std::array<QString, 6> m_filterNames;
    uint8_t m_nLightTableType = 0;
    QString m_strTrayCalibration;
    bool m_bLensOption = true;
    bool m_bEpiModule = false;
    bool m_bLightTableCode = false;
    uint8_t m_nEpiKind = 0;
    int32_t m_nStoredTableType = -1;
    QString m_strSeriesPosition;
    bool m_bSummed = false;
    int32_t m_nLightingBoard = 0;
    int32_t m_nLightingCode = 0;
    QString m_strFilterText;
    bool m_bManipulated = false;
    bool m_bInversion = false;
    SRecordRect m_crop;
    CListBritContInf m_contrast;
    CListBritContInf m_brightness;
    CListTreatments m_movements;
    CListOtherTreatments m_others;
    bool m_bLongExposure = false;
    int32_t m_nExposureTime = 40;
    CListBritContInf m_savedContrast;
    CListBritContInf m_savedBrightness;
    CListTreatments m_savedMovements;
    CListOtherTreatments m_savedOthers;
    int32_t m_nControllerProductId = 0;
    int32_t m_nFocusValue = 0;

};

class CImageRecord : public CImageRecordData
{
public:
    CImageRecord();
    ~CImageRecord() = default;
    // A whole copy, the exposure time and the saved lists included.
    CImageRecord(const CImageRecord& other);
    // Copies every field but the exposure time and the four saved lists.
    CImageRecord& operator=(const CImageRecord& other);
    // The assignment above, and the exposure time with it: for a record that
    // takes the place of another image's (a copy of the image, Revert).
    void AssignWithExposure(const CImageRecord& other);
    // Fields 1 to 52 and the long-exposure flag, the stored table type excepted.
    bool IsEqual(const CImageRecord& other) const;
    void Reset(bool clearLighting);

    // ---- history (each sets the manipulated flag)
    void AddTreatment(int32_t code);
    void AddContrastStep(int32_t percent);
    void AddBrightnessStep(int32_t percent);
    void AddOtherTreatment(int32_t type, const QStringList& parameters);
    void SetInversionModified(bool on);
    void SetInversionFlag(bool on) { m_bInversion = on; }
    void SetCropRect(const SRecordRect& rect);
    void ClearCropRect() { m_crop = SRecordRect(); }
    CListBritContInf& GetContrastSteps() { return m_contrast; }
    CListBritContInf& GetBrightnessSteps() { return m_brightness; }
    CListTreatments& GetTreatments() { return m_movements; }
    CListOtherTreatments& GetOtherTreatments() { return m_others; }

    // ---- setters used at acquisition
    void SetGeneralInfo(const QString& software, const QString& cameraInfo);
    void SetLensInfo(int32_t kind, const QString& objectDistance, const QString& iris, const QString& focal);
    void SetAcquisitionParameters(bool exposureTaken, int32_t mode, int32_t depthCode, int32_t resolutionCode,
                                  bool extendedResolution, int32_t exposureMode, const SRecordRect& sensorArea,
                                  bool positive, const QString& applicationName, int32_t trayPosition);
    void SetExposureTime(int32_t value);
    void SetConfigName(const QString& s) { m_strConfigName = s; }
    void SetVignettingText(const QString& s) { m_strVignetting = s; }
    void SetImageName(const QString& s) { m_strImageName = s; }
    void SetObjectDistance(const QString& s) { m_strObjectDistance = s; }
    void SetTitle(const QString& s) { m_strTitle = s; }
    void SetComments(const QString& s) { m_strComments = s; }
    void SetIrisAperture(const QString& s) { m_strIrisAperture = s; }
    void SetLighting(int32_t board, int32_t code, const QString& filterText);
    void SetSeriesInfo(bool summed, const QString& position);
    void SetSystemInfo(int32_t autoMode, int32_t serialMode, const QString& usbStatus, const QString& imagingSystem,
                       const QString& cameraSerial, const QString& usbCoding, const QString& temperature,
                       const QStringList& filterNames, uint8_t lightTableType, const QString& trayCalibration,
                       bool lensOption, bool epiModule, bool lightTableCode, uint8_t epiKind);
    void SetAutoExposureCoef(int32_t percent) { m_nAutoCoef = percent; }
    void SetFocusValue(int32_t value) { m_nFocusValue = value; }
    void SetLightingCode(int32_t value) { m_nLightingCode = value; }
    void SetTrayPosition(int32_t controllerCode, bool conversionScreen);
    void SetTrayPositionFromList(int32_t value);
    void ReadControllerProductId();

    // ---- getters, one per field
    bool IsInformation() const { return m_bInformation; }
    QString GetTitle() const { return m_strTitle; }
    QString GetComments() const { return m_strComments; }
    QString GetDateText() const { return m_strDate; }
    QString GetTimeText() const { return m_strTime; }
    QString GetImageName() const { return m_strImageName; }
    QString GetSoftwareText() const { return m_strSoftware; }
    bool IsCommentsInserted() const { return m_bCommentsInserted; }
    bool HasLensInfo() const { return m_bLens; }
    int32_t GetLensKind() const { return m_nLensKind; }
    QString GetObjectDistance() const { return m_strObjectDistance; }
    QString GetIrisAperture() const { return m_strIrisAperture; }
    QString GetFocalLength() const { return m_strFocalLength; }
    bool HasAcquisitionInfo() const { return m_bAcquisition; }
    bool IsLive() const { return m_bLive; }
    QString GetExposureText() const { return m_strExposure; }
    int32_t GetAcquisitionMode() const { return m_nAcqMode; }
    bool IsPositive() const { return m_bPositive; }
    int32_t GetResolutionCode() const { return m_nResolution; }
    QString GetCameraInformation() const { return m_strCameraInfo; }
    int32_t GetPixelDepthCode() const { return m_nPixelDepth; }
    QString GetVignettingText() const { return m_strVignetting; }
    bool IsExtendedResolution() const { return m_bExtendedResolution; }
    SRecordRect GetSensorArea() const { return m_sensorArea; }
    QString GetConfigName() const { return m_strConfigName; }
    int32_t GetExposureMode() const { return m_nExposureMode; }
    int32_t GetTrayPosition() const { return m_nTrayPosition; }
    int32_t GetAutoExposureMode() const { return m_nAutoMode; }
    int32_t GetAutoExposureCoef() const { return m_nAutoCoef; }
    int32_t GetSerialMode() const { return m_nSerialMode; }
    QString GetApplicationName() const { return m_strApplicationName; }
    QString GetUsbStatusText() const { return m_strUsbStatus; }
    QString GetImagingSystemText() const { return m_strImagingSystem; }
    QString GetCameraSerialText() const { return m_strCameraSerial; }
    QString GetUsbCodingText() const { return m_strUsbCoding; }
    QString GetTemperatureText() const { return m_strTemperature; }
    uint8_t GetLightTableType() const { return m_nLightTableType; }
    QString GetTrayCalibrationText() const { return m_strTrayCalibration; }
    bool GetLensOption() const { return m_bLensOption; }
    bool HasEpiModule() const { return m_bEpiModule; }
    bool GetLightTableCodeFlag() const { return m_bLightTableCode; }
    uint8_t GetEpiModuleKind() const { return m_nEpiKind; }
    int32_t GetStoredTableType() const { return m_nStoredTableType; }
    QString GetSeriesPosition() const { return m_strSeriesPosition; }
    bool IsSummed() const { return m_bSummed; }
    int32_t GetLightingBoard() const { return m_nLightingBoard; }
    int32_t GetLightingCode() const { return m_nLightingCode; }
    QString GetFilterText() const { return m_strFilterText; }
    bool IsManipulated() const { return m_bManipulated; }
    bool IsInverted() const { return m_bInversion; }
    SRecordRect GetCropRect() const { return m_crop; }
    bool IsLongExposure() const { return m_bLongExposure; }
    int32_t GetExposureTime() const { return m_nExposureTime; }
    int32_t GetControllerProductId() const { return m_nControllerProductId; }
    int32_t GetFocusValue() const { return m_nFocusValue; }
    QString GetFilterName(int index) const { return index >= 0 && index < 6 ? m_filterNames[size_t(index)] : QString(); }

    // ---- text getters
    QString GetAcquisitionModeText() const;
    QString GetResolutionText() const;
    QString GetPixelDepthText() const;
    QString GetAutoModeText() const;
    QString GetSerialModeText() const;
    QString GetTrayPositionText() const;
    QString GetTransilluminationText() const;
    QString GetNimbraText() const;
    QString GetEpiLightText() const;
    QString GetLensConfigurationText() const;
    QString GetStoredTableText() const;
    QString GetBlueEpiText() const;

    // ---- image information texts (ImageReport.cpp). They never change the
    // record: a given image name and the cabinet's focal-length rule apply to
    // the text only.
    // Writes the text file (safe save); false, with message 138, when it could not be written.
    bool BuildReportText(const QString& path, const QString* imageName = nullptr) const;
    // The audit export's form, written at the open file's position.
    void WriteReportText(CFile& file, const QString* imageName = nullptr) const;
    // The text itself: the file form, or with auditExport the audit export's form.
    QString ReportText(bool auditExport, const QString* imageName = nullptr) const;
    // The same information as one-line rows.
    void FillReportGrid(CTextRowSink& grid, const QString* imageName = nullptr) const;
    QString GetLightingText() const;

    // ---- conversion to and from the GLP record
    void ExportToGLP(CGLP& glp) const;
    void ImportFromGLP(const CGLP& glp);

    QString FormatExposureTime(int32_t value) const { return FormatRecordDuration(value, m_bLongExposure); }

    // ---- stored forms
    // Archive form (version 6 written, 1 to 6 read); loading returns false
    // when the marker differs (the record is then reset).
    bool Serialize(CArchive& ar);
    int32_t GetMemorySize() const;
    QByteArray MemoryForm() const;
    void WriteToMemory(uint8_t* p) const;
    // Reads a memory form of at most size bytes and returns the bytes it took;
    // -1 when a count or length runs past them (the record as far as it got).
    int32_t ReadFromMemory(const uint8_t* p, size_t size);
    // Runs Serialize over an open file; file errors are dropped, archive errors reach the caller.
    void SerializeFile(CFile* file, bool load);
    // The side file: the path without the file name's last extension, plus ".STB".
    static QString SideFilePath(const QString& path);
    void LoadSideFile(const QString& path);
    bool SaveSideFile(const QString& path);

private:
    void ResetSystemGroup();
    void CopyFields(const CImageRecord& other);
};
