#pragma once
// The home of the acquisition program's shared state that the application
// object owns: the settings, the interface language, the filter and
// configuration lists, the current protocol, and the small services the rest
// of the program asks of the application (cabinet description, lighting and
// lens vocabularies, system services, focus correction, time texts).
// CTessaroApp derives from it; headless, it starts up and shuts down the same
// way, so the loads and saves can be tested.

#include "acquisition/app/FilterList.h"
#include "acquisition/app/LanguageList.h"
#include "acquisition/app/ShellHooks.h"
#include "acquisition/app/UserConfigList.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>

class CAcqProtocol;
class CSettingsStore;
class CComboBox;
class QComboBox;
class QWidget;

class CAppHome
{
public:
    // store: the settings store to use (tests); null: the program's own
    // ("Kestrane Dornak", "Acquisition software").
    explicit CAppHome(std::unique_ptr<CSettingsStore> store = nullptr);
    virtual ~CAppHome();
    CAppHome(const CAppHome&) = delete;
    CAppHome& operator=(const CAppHome&) = delete;

    // The records of later subsystems (none until installed).
    void SetMetaProtocolFactory(MetaProtocolFactory factory) { m_metaFactory = std::move(factory); }
    void SetAnnotationStyleFactory(AnnotationStyleFactory factory) { m_commentFactory = std::move(factory); }

    // ---- Start-up and shut-down of the home
    // Language, folders, protocol records, settings, lists, filter list.
    bool StartUp();
    // Annotation style and settings (only when they were loaded).
    void ShutDown();

    CSettingsStore& Store() { return *m_store; }

    // ---- Settings and list files
    void LoadSettings();
    void SaveSettings();
    void SaveImageIndex();
    QString GetImageFolder() const { return m_strImageFolder; }
    void LoadFilterList();
    // False (with the reason when asked) when neither the controller nor the
    // list file took the list.
    bool SaveFilterList(QString* error = nullptr);
    void LoadUserConfigList();
    bool SaveUserConfigList();
    void LoadMetaConfigList();
    bool SaveMetaConfigList();
    void AddUserConfigFile(const QString& path, const QString& userName, int32_t avatar);
    void AddMetaConfigFile(const QString& path, const QString& name, int32_t postProcess);
    void RemoveCurrentUserConfig();
    void RemoveCurrentMetaConfig();
    void ResetUserConfigFiles();
    bool ImportPredefinedProtocols();
    bool ImportPredefinedMetaProtocols();
    void LoadDefaultComment();
    void SaveDefaultComment();
    // The problems met while loading (damaged list files), for the caller to
    // show; emptied by each LoadSettings.
    const QStringList& GetLoadProblems() const { return m_loadProblems; }

    // ---- Access code of the lens-calibration page (kept hashed)
    static constexpr const char* kFactoryLensCalibrationCode = "7362";
    bool CheckLensCalibrationCode(const QString& typed) const;
    bool SetLensCalibrationCode(const QString& code);

    // ---- Texts and colours (current language)
    QString LoadText(uint32_t number) const { return m_languages.LoadText(number); }
    uint32_t GetResourceColour(uint32_t number) const { return m_languages.GetResourceColour(number); }

    // ---- Cabinet description and application services
    void GetCabinetModelName(QString& product, QString& suffix);
    QString GetCabinetTitle();
    QString GetCabinetName();
    QString GetVersionText();
    int GetOpticsLevel();
    QString GetSystemDescription();
    bool GetCurrentFilterText(QString& text);
    void FillLightSourceCombo(QComboBox& combo);
    void GetSelectedLighting(int32_t& code, const QComboBox& combo);
    void SelectLightingItemByTable(int32_t code, QComboBox& combo);
    void GetLightingFilterCode(int32_t lighting, int32_t& recordCode);
    static void MapLightingCode(int32_t recordCode, int32_t& lighting);
    bool IsLightTableUsable();
    QString GetOtherTableText(bool asOtherTable);
    void SyncOtherTable(bool leaveOff);
    void FillSampleSizeCombo(QComboBox& combo, bool withTransilluminator);
    void FillTrayPositionCombo(QComboBox& combo);
    int GetSamplePositionIndex(const CAcqProtocol& protocol);
    void FillFilterCatalogueCombo(QComboBox& combo);
    static int32_t GetFilterCatalogueId(const QComboBox& combo);
    void SelectFilterCatalogueItem(int32_t id, QComboBox& combo);
    // The same on the dialogs' combo boxes.
    void FillFilterCatalogueCombo(CComboBox& combo);
    static int32_t GetFilterCatalogueId(const CComboBox& combo);
    void SelectFilterCatalogueItem(int32_t id, CComboBox& combo);
    QString GetFilterNameById(int32_t id) const { return ::GetFilterNameById(id); }
    void FillUvActivationCombo(QComboBox& combo);
    static int32_t GetUvActivationTime(int item);
    static void SelectUvActivationItem(int32_t ms, QComboBox& combo);
    static QString GetApertureText(int index);
    void FillApertureCombo(QComboBox& combo);
    void FillZoomScaleCombo(QComboBox& combo);
    void FillBitDepthCombo(QComboBox& combo);
    void FillSensitivityCombo(QComboBox& combo);
    bool GetSensorSizeForBinning(int index, int& width, int& height);
    bool IsDefaultOpticsCamera();
    bool NeedsFilterIndexSetup();
    void ApplyPlexaStudioSampleKind(int32_t& sampleKind);
    bool IsConfigForThisCabinet(const QString& name);

    // ---- System services (portable equivalents)
    static bool IsWindowsVistaOrLater();
    static bool IsWindows7OrLater();
    static bool IsWow64();
    static QString GetComputerNameText();
    static bool IsProgramRunning(const QString& programName, int& count);
    static bool FindProgramPath(const QString& programName, QString& path);
    // The help file beside the program, opened at the topic (false when there is none).
    bool ShowHelpTopic(int topic);
    QString HelpTopicUrl(int topic) const;
    static bool HasManual();
    bool SwitchControllerPid(const QString& productId);
    static QString GetMakerName() { return QStringLiteral("Kestrane Dornak"); }
    // The user-right test belongs to the main frame; outside the audit mode
    // every right is granted.
    virtual bool IsActionDenied(int right);
    void DeleteAnalysisTempFiles();
    void DeletePseudoColorTempFiles();
    void DeleteOldXxxFiles();
    static void ClearReadOnlyIfExists(const QString& path);

    // ---- Focus correction, time texts and numbers
    int GetZoomPercent(int zoomPosition);
    int GetCurrentZoomPercent();
    int GetFocusCurve(int curve); // 1, 2, 3: F1, F2, F3
    int GetTrayFocusOffset(int table);
    int GetFocusOffset(bool skip);
    static void SplitExposureTime(int32_t ms, int& minutes, int& seconds, int& tenths);
    static void SplitExposureTimeMs(int32_t ms, int& minutes, int& seconds, int& milliseconds);
    QString FormatExposureText(int32_t ms);
    QString FormatDateText() const;
    static QString FormatTimeText();
    static QString FormatDateTimeForFileName();
    QString NextNewImageName(bool advance);
    static int GetStrengthPercent(int index);
    static int GetArtifactThresholdForLevels(int numLevels);
    // By the image's number of grey levels: 256 gives 3, 1024 15, 4096 62, 16384 250, others 1000.
    // (The image buffer CBaseDib, or anything with GetNumLevels.)
    template <class Image> static int GetArtifactThresholdForDepth(const Image& image)
    {
        return GetArtifactThresholdForLevels(image.GetNumLevels());
    }
    void FillPaletteCombo(QComboBox& combo);

    // Whether an image frame is active (the exposure texts of other kinds
    // need one); the main frame answers. Headless: none.
    virtual bool HasActiveImageFrame() const { return false; }

protected:
    // Shows a message box with the caption; the application object shows it,
    // the headless home keeps it for the caller.
    virtual void ShowMessage(const QString& text, const QString& caption);

public:
    // ---- Members of the application object kept here
    bool m_bImageJustAdded = false;
    bool m_bLens38mm = false;
    CLanguageList m_languages;
    bool m_bFastStart = false;
    int32_t m_nCoolingWaitSeconds = 180;
    bool m_bCoolingDone = false;
    bool m_bScaleDialogFonts = true;
    bool m_bCheckProtocolOnPanel = false;
    uint8_t m_nOpenPolarityMode = 0;
    float m_fOpenPolarityLevel = 0.1f;
    CListFilter m_filters;
    CListUserConfig m_userConfigs;
    CListUserConfig m_metaConfigs;
    int32_t m_nCurrentConfig = 0;
    int32_t m_nCurrentMetaConfig = 0;
    std::unique_ptr<CAcqProtocol> m_pProtocol;
    std::unique_ptr<CMetaProtocolAccess> m_pMetaProtocol;
    bool m_bMetaConfigUsed = false;
    bool m_bCfr21Active = false;
    QString m_strCfr21Path;
    int32_t m_nArrayFontCoefficient = 100;
    uint8_t m_nLastApertureIndex = 0;
    bool m_bAnotherInstance = false;
    int32_t m_nImageIndex = 1;
    std::unique_ptr<CAnnotationStyleAccess> m_pDefaultComment;
    QString m_strImageFolder;
    int32_t m_nExtension = 1;
    int32_t m_nSavedZoomChoice = 0;
    bool m_bUvActivationAllowed = true;
    int32_t m_nNewImageCounter = 0;
    int32_t m_nDpiInformation = 1;
    std::array<int32_t, 9> m_avatarIcons{336, 611, 612, 613, 703, 704, 705, 706, 707};
    QString m_strUnitAddress;
    bool m_bUnitUseDns = true;
    bool m_bUnitNeedPassword = false;
    // The unit's network name and login; the program reads them and never
    // writes them back.
    QString m_strUnitName;
    QString m_strUnitUser;
    QString m_strUnitPassword;
    // The unit's FTP port (21 unless the settings name another: a unit
    // behind a port forward, or a local test server).
    int32_t m_nUnitPort = 21;
    int32_t m_nOtherTableKind = 0;
    // Messages the headless home was asked to show (text, caption).
    std::vector<std::pair<QString, QString>> m_shownMessages;

private:
    QString Section() const;
    QString PredefinedFolder() const;
    static bool MarkerAbove(const QString& path, int32_t k);
    static bool WriteMarker(const QString& path, int32_t value);
    void ImportPlexaStudioFolders();

    std::unique_ptr<CSettingsStore> m_store;
    MetaProtocolFactory m_metaFactory;
    AnnotationStyleFactory m_commentFactory;
    bool m_bSettingsLoaded = false;
    QStringList m_loadProblems;
};
