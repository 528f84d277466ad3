/*
 * Keeps every setting of one acquisition in a copyable value with two parallel sets of optical
 * settings, one for the live preview and one for the exposure. Most setters only store, so a
 * caller that changes a kind, mode or level must itself ask for the values that depend on it. The
 * timing arrays, the exposure time copy and the target fraction are such derived values. Serialize
 * leads to Load or Store, while SaveToFile and LoadFromFile wrap it with the file handling.
 * Nothing here locks, so threads sharing a record need their own order of access.
 */
#pragma once
// The acquisition protocol ("Application" in the user interface): the whole
// recipe of one acquisition, with its protocol file form (versions 1 to 12
// read, 12 written).

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class CArchive;
class CListFilter;

// Lighting, filter, sensitivity, aperture and exposure of the live preview or
// of the exposure.
struct CExposureSettings
{
    int32_t lighting = 0;
    // Slot index in the filter wheel, kept apart from filterId: the slot says where, the id says
    // which filter, and rules may set one without the other.
    uint8_t filterPosition = 0;
    // Loading without a type 12 camera turns 1 into 3 and 2 into 5.
    int32_t sensitivity = 0;
    uint8_t aperture = 0;
    int32_t exposureTime = 0;
    bool extendedResolution = false;
    // Not part of the block that SerializeExposureSettings handles; both ids sit near the end of
    // the stream from version 10 on. The value -1 stands for no known filter.
    int32_t filterId = -1;

    // Used through the record's own comparison, so a new field here counts in IsEqual without
    // further work.
    bool operator==(const CExposureSettings&) const = default;
};

// One palette entry: blue, green, red and a reserved byte (not stored).
struct SPaletteEntry
{
    // The reserved byte takes part in the comparison although loading never changes it.
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
    bool operator==(const SPaletteEntry&) const = default;
};

// Construction already asks the cabinet for its camera type and filter slots, so AppCabinet() must
// be usable before the first record is made. Strings and arrays are held by value; a copy shares
// no later change with its source.
class CAcqProtocol
{
public:
    // Written by Store and the highest version Load tells apart. A new field needs a higher
    // number, a place at the end of the stream in both directions, and a default for older files.
    static constexpr uint8_t kCurrentVersion = 12;
    // Size of the focus, white light and zoom preset arrays, and part of the file form. The zoom
    // presets are read without a count of their own, so another value here would shift all that
    // follows them in existing files.
    static constexpr int kPositions = 7;

    CAcqProtocol();
    ~CAcqProtocol();
    // Takes every field, file name included, unlike CopyFrom. LoadFromFile and IsEqual rely on
    // this full copy.
    CAcqProtocol(const CAcqProtocol&) = default;
    CAcqProtocol& operator=(const CAcqProtocol&) = default;

    // With keepPalette the palette and its kind stay; every other default is set again.
    void SetDefaults(int32_t requestedKind, bool keepPalette);
    void CopyFrom(const CAcqProtocol& source);
    bool IsEqual(const CAcqProtocol& other) const;

    // ---- Protocol file
    // Writes (storing) or reads (loading) the stream. Loading throws
    // CArchiveException on a short or malformed stream, with the record
    // partly read: use LoadFromFile or read into a copy.
    void Serialize(CArchive& ar);
    static void SerializeExposureSettings(CArchive& ar, CExposureSettings& settings);
    // Writes the file safely (a failed save keeps the previous file). True on
    // success; error receives a description otherwise.
    bool SaveToFile(const QString& path, bool keepStoreUser, QString* error = nullptr);
    // Reads the file, or resets the record when the path is empty; true when
    // the loaded protocol suits the camera state. A file that cannot be opened
    // or read (truncated, damaged) leaves the record unchanged, gives false and
    // a description in error.
    bool LoadFromFile(const QString& path, QString* error = nullptr);

    // ---- Accessors
    uint8_t GetVersion() const { return m_version; }
    // Makes NeedsFilterDefinition consider the exposure filter id of a record that came from an
    // older file.
    void SetCurrentVersion() { m_version = kCurrentVersion; }
    int32_t GetAcquisitionKind() const { return m_acquisitionKind; }
    // Only stores the kind. Sample kind, target level and filter defaults still belong to the old
    // kind until the caller sets them, for example through GetSampleKindForAcquisitionKind and
    // SetSampleKind.
    void SetAcquisitionKind(int32_t v) { m_acquisitionKind = v; }
    // Points into the record, so it is valid only as long as the record lives, and writes through
    // it bypass the setters.
    CExposureSettings* GetPreviewSettings() { return &m_preview; }
    const CExposureSettings* GetPreviewSettings() const { return &m_preview; }
    bool GetDisplayGrid() const { return m_displayGrid; }
    void SetDisplayGrid(bool v) { m_displayGrid = v; }
    // Set the exposure time through SetExposureTime rather than this pointer, or the copy that
    // GetExposureTime returns falls behind.
    CExposureSettings* GetExposureSettings() { return &m_exposure; }
    const CExposureSettings* GetExposureSettings() const { return &m_exposure; }
    int32_t GetExposureMode() const { return m_exposureMode; }
    void SetExposureMode(int32_t v) { m_exposureMode = v; }
    int32_t GetTargetLevel() const { return m_targetLevel; }
    int32_t GetTestTime() const { return m_testTime; }
    bool ClampTestTime(int32_t value, bool& notRaised);
    int32_t GetAutoExposureMax() const { return m_autoExposureMax; }
    int32_t GetAutoExposureMin() const { return m_autoExposureMin; }
    // The fraction as last set by SetDefaults or read from a file; ComputeTargetFraction works it
    // out anew from the current level and code.
    double GetTargetFraction() const { return m_targetFraction; }
    int32_t GetAutoExposureMode() const { return m_autoExposureMode; }
    void SetAutoExposureMode(int32_t mode);
    int32_t GetAutoExposureCoef() const { return m_autoExposureCoef; }
    // Holds until SetAutoExposureMode is next called with mode 0, 1 or 2, which puts that mode's
    // own coefficient back.
    void SetAutoExposureCoef(int32_t v) { m_autoExposureCoef = v; }
    int32_t GetSerialImageCount() const { return m_serialImageCount; }
    bool SetImageCount(int32_t n);
    // Entries may be edited in place, but any call that ends in FillSerialArrays discards the
    // edits. Both arrays should keep the same length.
    std::vector<int32_t>* GetSerialExposureTimes() { return &m_serialExposureTimes; }
    std::vector<int32_t>* GetSerialWaitTimes() { return &m_serialWaitTimes; }
    void FillSerialArrays();
    int32_t GetSerialMode() const { return m_serialMode; }
    // Does not rebuild the arrays. Call FillSerialArrays afterwards to have the times follow the
    // new mode.
    void SetSerialMode(int32_t v) { m_serialMode = v; }
    bool GetStopAtSaturation() const { return m_stopAtSaturation; }
    void SetStopAtSaturation(bool v) { m_stopAtSaturation = v; }
    int32_t GetSerialIncrement() const { return m_serialIncrement; }
    void SetSerialIncrement(int32_t t);
    int32_t GetFirstExposureTime() const { return m_firstExposureTime; }
    // Raises times below 40 to 40, then rebuilds the arrays.
    void SetFirstExposureTime(int32_t t);
    int32_t GetSerialExposureTime() const { return m_serialExposureTime; }
    void SetSerialExposureTime(int32_t t);
    int32_t GetSerialWaitTime() const { return m_serialWaitTime; }
    // Reaches the wait array at the next FillSerialArrays, and only in a serial mode other than 0.
    void SetSerialWaitTime(int32_t t) { m_serialWaitTime = t; }
    int32_t GetProgrammedKind() const { return m_programmedKind; }
    void SetProgrammedKind(int32_t v) { m_programmedKind = v; }
    int32_t GetSampleKind() const { return m_sampleKind; }
    void SetSampleKind(int32_t kind);
    double GetGamma() const { return m_gamma; }
    // Limits the value to the range 0.05 to 5.
    void SetGamma(double gamma);
    bool GetInverse() const { return m_inverse; }
    void SetInverse(bool v) { m_inverse = v; }
    bool GetShowSaturation() const { return m_showSaturation; }
    void SetShowSaturation(bool v) { m_showSaturation = v; }
    std::array<SPaletteEntry, 256>* GetPalette() { return &m_palette; }
    const std::array<SPaletteEntry, 256>* GetPalette() const { return &m_palette; }
    QString GetFileName() const { return m_fileName; }
    QString GetUserName() const { return m_userName; }
    void SetUserName(const QString& v) { m_userName = v; }
    int32_t GetAvatar() const { return m_avatar; }
    void SetAvatar(int32_t v) { m_avatar = v; }
    QString GetName() const { return m_name; }
    void SetName(const QString& v) { m_name = v; }
    int32_t GetFileNameMode() const { return m_fileNameMode; }
    void SetFileNameMode(int32_t v) { m_fileNameMode = v; }
    QString GetImageFolder() const { return m_imageFolder; }
    void SetImageFolder(const QString& v) { m_imageFolder = v; }
    int32_t GetFileFormat() const { return m_fileFormat; }
    void SetFileFormat(int32_t v) { m_fileFormat = v; }
    QString GetSettingsFolder() const { return m_settingsFolder; }
    void SetSettingsFolder(const QString& v) { m_settingsFolder = v; }
    QString GetImagePrefix() const { return m_imagePrefix; }
    void SetImagePrefix(const QString& v) { m_imagePrefix = v; }
    bool GetOpenLastFolder() const { return m_openLastFolder; }
    void SetOpenLastFolder(bool v) { m_openLastFolder = v; }
    void SetLastFolder(const QString& folder);
    QString GetSaveFolder() const;
    QString GetPrintText() const { return m_printText; }
    void SetPrintText(const QString& v) { m_printText = v; }
    bool GetPrintImageName() const { return m_printImageName; }
    void SetPrintImageName(bool v) { m_printImageName = v; }
    bool GetPrintDateTime() const { return m_printDateTime; }
    void SetPrintDateTime(bool v) { m_printDateTime = v; }
    // The colour as red + 256 green + 65536 blue.
    uint32_t* GetPrintTextColour() { return &m_printTextColour; }
    void SetPrintTextColour(uint32_t v) { m_printTextColour = v; }
    // May differ from the value given to SetBitDepthCode, because the connected camera type has a
    // say.
    int32_t GetBitDepthCode() const;
    // The target level keeps its number; after a change from code 0 to 1, 56000 would lie above
    // the 16384 levels unless the caller adapts it.
    void SetBitDepthCode(int32_t v) { m_bitDepthCode = v; }
    int32_t GetPaletteKind() const { return m_paletteKind; }
    void SetPaletteKindValue(int32_t v) { m_paletteKind = v; }
    int32_t GetAutoRangePercent() const { return m_autoRangePercent; }
    int32_t GetDisplayModeOption() const { return m_displayMode; }
    void SetDisplayModeOption(int32_t v) { m_displayMode = v; }
    bool GetSingleView() const { return m_singleView; }
    void SetSingleView(bool v) { m_singleView = v; }
    // Answers the copy, not the field inside the exposure settings.
    int32_t GetExposureTime() const { return m_exposureTimeCopy; }
    // Writes both places so that the settings block and the copy agree.
    void SetExposureTime(int32_t t)
    {
        m_exposure.exposureTime = t;
        m_exposureTimeCopy = t;
    }
    int32_t GetAcquisitionMode() const { return m_acquisitionMode; }
    void SetAcquisitionMode(int32_t v) { m_acquisitionMode = v; }
    uint8_t GetAutofit() const { return m_autofit; }
    void SetAutofit(uint8_t v) { m_autofit = v; }
    // The position must be 0 to 6 here and in the other preset accessors; the index is not
    // checked.
    int32_t GetWhiteLightIntensity(int position) const { return m_whiteLight[size_t(position)]; }
    void SetWhiteLightIntensity(int position, int32_t v) { m_whiteLight[size_t(position)] = v; }
    int32_t GetFocusPreset(int position) const { return m_focusPresets[size_t(position)]; }
    void SetFocusPreset(int position, int32_t v) { m_focusPresets[size_t(position)] = v; }
    int32_t GetZoomPreset(int position) const { return m_zoomPresets[size_t(position)]; }
    void SetZoomPreset(int position, int32_t v) { m_zoomPresets[size_t(position)] = v; }
    bool GetSubtractBackground() const { return m_subtractBackground; }
    void SetSubtractBackground(bool v) { m_subtractBackground = v; }
    int32_t GetBackgroundLevel() const { return m_backgroundLevel; }
    void SetBackgroundLevel(int32_t v) { m_backgroundLevel = v; }
    bool GetWhiteSpots() const { return m_whiteSpots; }
    void SetWhiteSpots(bool v) { m_whiteSpots = v; }
    bool GetFlatField() const { return m_flatField; }
    void SetFlatField(bool v) { m_flatField = v; }
    int32_t GetFlatFieldLevel() const { return m_flatFieldLevel; }
    void SetFlatFieldLevel(int32_t v) { m_flatFieldLevel = v; }
    bool GetFlatFieldImageKind() const { return m_flatFieldImageKind; }
    void SetFlatFieldImageKind(bool v) { m_flatFieldImageKind = v; }
    bool GetRemoveArtifact() const { return m_removeArtifact; }
    void SetRemoveArtifact(bool v) { m_removeArtifact = v; }
    int32_t GetArtifactRadius() const { return m_artifactRadius; }
    void SetArtifactRadius(int32_t v) { m_artifactRadius = v; }
    int32_t GetArtifactThreshold() const { return m_artifactThreshold; }
    void SetArtifactThreshold(int32_t v) { m_artifactThreshold = v; }
    bool GetArtifactKind() const { return m_artifactKind; }
    void SetArtifactKind(bool v) { m_artifactKind = v; }
    bool GetVignettingCorrection() const { return m_vignettingCorrection; }
    void SetVignettingCorrection(bool v) { m_vignettingCorrection = v; }
    int32_t GetVignettingAperture() const { return m_vignettingAperture; }
    void SetVignettingAperture(int32_t v) { m_vignettingAperture = v; }
    bool GetClarity() const { return m_clarity; }
    void SetClarity(bool v) { m_clarity = v; }
    int32_t GetUvActivation() const { return m_uvActivation; }
    void SetUvActivation(int32_t v) { m_uvActivation = v; }
    // With a type 13 camera, Load puts this value into both the preview and the exposure aperture.
    int32_t GetType13Aperture() const { return m_type13Aperture; }
    void SetType13Aperture(int32_t v) { m_type13Aperture = v; }
    int32_t GetZoomChoice() const { return m_zoomChoice; }
    void SetZoomChoice(int32_t v) { m_zoomChoice = v; }

    // ---- Rules
    int32_t GetDefaultFilterPosition() const;
    int32_t GetDefaultFilterId() const;
    bool IsUvTableDefault() const;
    static int32_t GetSampleKindForAcquisitionKind(int32_t kind);
    void ApplySampleKindDefaults();
    int32_t GetDefaultTargetLevel() const;
    double ComputeTargetFraction() const;
    int32_t GetExportType() const { return GetExportTypeOf(m_fileFormat); }
    static int32_t GetExportTypeOf(int32_t fileFormat);
    bool IsCumulativeSerial() const;
    bool FitsCameraState() const;
    // Against the application's filter list, or the given one.
    bool NeedsFilterDefinition() const;
    // The given list is only read during the call and not kept.
    bool NeedsFilterDefinition(const CListFilter& filters) const;

private:
    // Expects a loading archive. An exception can leave the fields half replaced, which is why
    // LoadFromFile works on a copy.
    void Load(CArchive& ar);
    // Not const: it rounds and limits the exposure time in the record itself and sets the current
    // version.
    void Store(CArchive& ar);
    // Compares all fields, including the file name and last folder; IsEqual evens out those that
    // should not count.
    bool operator==(const CAcqProtocol&) const = default;

    // After loading, the file's version, limited to 12. It stays at the old number until a save,
    // SetCurrentVersion or SetDefaults.
    uint8_t m_version = kCurrentVersion;
    int32_t m_acquisitionKind = 0;
    CExposureSettings m_preview;
    bool m_displayGrid = false;
    CExposureSettings m_exposure;
    int32_t m_exposureMode = 0;
    int32_t m_targetLevel = 0;
    int32_t m_testTime = 0;
    int32_t m_autoExposureMax = 10;
    int32_t m_autoExposureMin = 10;
    double m_targetFraction = 0;
    int32_t m_autoExposureMode = 0;
    int32_t m_autoExposureCoef = 100;
    int32_t m_serialImageCount = 5;
    // Built by FillSerialArrays from the mode, count and times below, but stored in the file in
    // their own right, so edited entries survive a save.
    std::vector<int32_t> m_serialExposureTimes;
    std::vector<int32_t> m_serialWaitTimes;
    int32_t m_serialMode = 0;
    bool m_stopAtSaturation = false;
    int32_t m_serialIncrement = 500;
    int32_t m_firstExposureTime = 500;
    int32_t m_serialExposureTime = 500;
    int32_t m_serialWaitTime = 500;
    int32_t m_programmedKind = 2;
    int32_t m_sampleKind = 2;
    double m_gamma = 1.0;
    bool m_inverse = false;
    // No accessor leads to it; it is carried from file to file to keep its place in the stream.
    bool m_reservedFlag = true;
    bool m_showSaturation = false;
    std::array<SPaletteEntry, 256> m_palette{};
    int32_t m_reservedValue = 0;
    // Base name without folder or extension, set by SaveToFile and cleared by SetDefaults. It is
    // not part of the stream.
    QString m_fileName;
    QString m_userName;
    int32_t m_avatar = 0;
    QString m_name;
    int32_t m_fileNameMode = 0;
    QString m_imageFolder;
    int32_t m_fileFormat = 12;
    QString m_settingsFolder;
    QString m_imagePrefix;
    bool m_openLastFolder = true;
    // Lives only in memory: the stream holds the option but not the folder.
    QString m_lastFolder;
    QString m_printText;
    bool m_printImageName = false;
    bool m_printDateTime = false;
    uint32_t m_printTextColour = 0xC8C8C8;
    // The stored code; readers outside the record get it through GetBitDepthCode.
    int32_t m_bitDepthCode = 0;
    int32_t m_paletteKind = 0;
    int32_t m_autoRangePercent = 50;
    int32_t m_displayMode = 0;
    bool m_singleView = false;
    // Stored from version 2 on, yet kept by CopyFrom and ignored by IsEqual.
    int32_t m_secondReserved = 0;
    // Kept beside m_exposure.exposureTime and refreshed by SetDefaults, SetExposureTime, Store and
    // Load.
    int32_t m_exposureTimeCopy = 0;
    // FitsCameraState accepts 2 or 3 with the camera ready and 4 without it.
    int32_t m_acquisitionMode = 2;
    int32_t m_reservedMode = 1;
    uint8_t m_autofit = 1;
    std::array<int32_t, kPositions> m_focusPresets{};
    std::array<int32_t, kPositions> m_whiteLight{};
    std::array<int32_t, kPositions> m_zoomPresets{};
    bool m_subtractBackground = false;
    int32_t m_backgroundLevel = 10;
    bool m_whiteSpots = true;
    bool m_flatField = false;
    int32_t m_flatFieldLevel = 160;
    bool m_flatFieldImageKind = false;
    bool m_removeArtifact = false;
    int32_t m_artifactRadius = 1;
    int32_t m_artifactThreshold = 1000;
    bool m_artifactKind = true;
    bool m_vignettingCorrection = false;
    int32_t m_vignettingAperture = -1;
    bool m_clarity = true;
    int32_t m_uvActivation = -1;
    int32_t m_type13Aperture = 0;
    int32_t m_zoomChoice = 0;
};
