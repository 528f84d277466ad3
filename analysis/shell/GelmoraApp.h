#pragma once
// The analysis program's application object: reads the start switches and the
// settings, registers the document templates, creates the main frame, opens
// the handed-over image and asks the main frame for the requested analysis.
// It also answers the program-wide services: texts and skin colours by
// number, product name and version, dialog font and default annotation,
// manual, clipboard poll and audit mode.
#include "analysis/shell/StartSwitches.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DocView.h"

#include <functional>
#include <memory>

class CLanguageList;
class CSettingsStore;
class CDisplayServices;


namespace lanix {

class CMainFrame;
class CCommentaire;

class CGelmoraApp : public CWinApp
{
    DECLARE_DYNAMIC(CGelmoraApp)

public:
    // store: the settings (null: the user's store of the program's key).
    explicit CGelmoraApp(std::unique_ptr<CSettingsStore> store = nullptr);
    ~CGelmoraApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    // ---- services
    // The installed languages and the chosen one (the language menu).
    CLanguageList& GetLanguageList() { return *m_languages; }
    QString LoadText(UINT id) const;
    QString LoadString(UINT id) const override { return LoadText(id); }
    // The colour entry as red + 256 green + 65536 blue; 0 when missing.
    uint32_t GetDefaultColour(uint32_t id) const;
    uint32_t GetResourceColour(uint32_t id) const override { return GetDefaultColour(id); }
    CSettingsStore* GetSettingsStore() override;

    QString GetProductName() const { return m_strProductName; }
    static QString GetVersionText() { return QStringLiteral("15.07"); }
    static QString GetCompanyName() { return QStringLiteral("Kestrane-Dornak"); }
    static QString GetComputerName();
    // The help viewer at the topic's context; false when no help file is installed.
    bool ShowHelpTopic(int topic);
    bool HasHelp() const;
    // "Manual.pdf" of the program folder; true when it exists.
    bool GetManualPath(QString& path) const;
    static QString GetDateText();
    static QString GetTimeText();
    // Column title "%s (%s)" and unit of a molecular-weight result kind 0 to 4.
    bool GetMwResultTitles(int kind, QString& title, QString& unit) const;
    // The clipboard poll: a new document for a hand-over block on the clipboard.
    void CheckClipboardImage();
    void CloseAuditTrails();
    void RefreshAllViews();

    // The text of the screen check (131, 132) or 0.
    static int ScreenWarningText(int width, int height, int dpiX, int dpiY);

    // ---- state
    bool IsAuditMode() const { return m_bAuditMode; }
    const QString& GetAuditFolder() const { return m_strAuditFolder; }
    // The mode selection's choice; the computer's audit configuration keeps
    // the mode on (in its folder) when it has it on.
    void SetAuditMode(bool on, const QString& folder);
    const SStartSwitches& GetSwitches() const { return m_switches; }
    int GetPaletteCode() const { return m_nPaletteCode; }
    bool IsMwVariant() const { return m_bMwVariant; }
    bool IsNewDocumentFromHandOver() const { return m_bNewDocFromHandOver; }
    CMultiDocTemplate* GetTemplate(int index) const { return index >= 0 && index < 5 ? m_templates[index] : nullptr; }
    CMultiDocTemplate* GetTemplateOf(UINT resource) const;
    const QString& GetImageFolder() const { return m_strImageFolder; }
    int GetOpenFilterIndex() const { return m_nOpenFilterIndex; }
    // A file dialog's choice: its folder becomes the image folder (as written:
    // folder names are case-sensitive here) and its filter index is remembered.
    void RememberFileChoice(const QString& path, int filterIndex);
    // A file chosen in any other dialog (a value list, an export): its folder
    // becomes the image folder, where the next file dialogs open.
    void RememberFolderOf(const QString& path);
    uint8_t GetOpenPolarity() const { return m_nOpenPolarity; }
    float GetOpenTolerance() const { return m_fOpenTolerance; }
    CFont* GetDialogFont() { return m_bDialogFont ? &m_dialogFont : nullptr; }
    CFont& GetTitleFont() { return m_titleFont; }
    CCommentaire* GetDefaultAnnotation() const { return m_pDefaultAnnotation.get(); }
    bool Is96DpiDialogs() const { return m_b96Dpi; }
    int GetArrayFontCoefficient() const { return m_nArrayFontCoefficient; }
    int GetOptimalDisplay() const { return m_nOptimalDisplay; }
    CMainFrame* GetMainFrame() const;

    // The working folder of the font files (tests point it elsewhere).
    QString WorkingPath(const QString& name) const;
    QString m_strWorkingFolder;
    // Run after the main frame exists (the program installs its services there).
    std::function<void()> m_afterStartUp;

    // ---- commands
    void OnFileNew();
    void OnFileOpen();
    // The File Open list: the image kinds and the analysis files.
    QString OpenFilter() const;
    void OnViewManual();
    void OnUpdateViewManual(CCmdUI* pCmdUI);
    void OnAppAbout();
    void OnDialogFont();

    static constexpr const char* kMainWindowClass = "ZorAnaModuleClass";
    static constexpr UINT kTemplateResources[5] = {129, 164, 388, 389, 322};

protected:
    const CCommandMap* GetCommandMap() const override;

private:
    void LoadSettings();
    void SaveSettings();
    void LoadDialogFont();
    void SaveDialogFont();
    void InstallAnalyseAuditEnv();
    void LoadDefaultAnnotation();
    void SaveDefaultAnnotation();
    void CheckScreen();
    // False, after telling the caller, when the audit folder switch names a
    // file rather than a folder.
    bool UsableAuditFolderSwitch();
    // Opens the image of the start switches and asks the main frame for the
    // analysis they name.
    void OpenStartImage();
    // The analysis windows of every document but the one kept close (a
    // document goes with its last window).
    void CloseAnalysisWindowsBut(const CDocument* kept);
    // The changes a user chose to leave unsaved are asked about again: the
    // window they were to be left with stays.
    void AskAgainForDiscardedChanges();

    SStartSwitches m_switches;
    bool m_bAuditMode = false;
    int m_nPaletteCode = 1;
    QString m_strProductName;
    QString m_strCallerClass;
    QString m_strStartImage;
    int m_nStartKind = 0;
    bool m_bMwVariant = false;
    int m_nDisplayLow = 0, m_nDisplayHigh = 0;
    bool m_bImageReaderFlag = false;
    bool m_bSwitch11 = false;
    float m_fDisplayFactor = 0;
    QString m_strAuditFolder;
    int m_nArrayFontCoefficient = 100;
    std::unique_ptr<CLanguageList> m_languages;
    // The toolkit's text and colour lookups before this program put its own in.
    std::function<QString(uint32_t)> m_toolkitTexts;
    std::function<COLORREF(uint32_t)> m_toolkitColours;
    bool m_bToolkitTexts = false;
    bool m_bNewDocFromHandOver = false;
    CMultiDocTemplate* m_templates[5] = {};
    CFont m_dialogFont;
    bool m_bDialogFont = false;
    std::unique_ptr<CCommentaire> m_pDefaultAnnotation;
    CFont m_titleFont;
    uint8_t m_nOpenPolarity = 0;
    float m_fOpenTolerance = 0.1f;
    bool m_b96Dpi = true;
    QString m_strImageFolder = QStringLiteral("c:\\KdImages");
    int m_nOpenFilterIndex = 1;
    int m_nOptimalDisplay = 50;

    std::unique_ptr<CSettingsStore> m_store;
    std::unique_ptr<CDisplayServices> m_displayServices;
    bool m_bStarted = false;
};

CGelmoraApp* GetGelmoraApp();

} // namespace lanix
