#pragma once
// The acquisition program's application object: a multiple-document
// application on the framework's document/view classes that owns the home of
// the program's shared state (settings, language, lists, protocol), the
// hardware host and the camera and cabinet facade. Start-up: one instance
// only, language, settings and lists, the image document templates, the
// camera, the main frame and a first empty image window; shut-down saves
// what was loaded.
#include "acquisition/app/AppHardware.h"
#include "acquisition/app/AppHome.h"
#include "acquisition/document/ImageFrameHost.h"
#include "platform/ui/DocView.h"

#include <array>
#include <functional>
#include <memory>

class CCarte;
class CMainFrame;
class CMultiDocTemplate;

class CTessaroApp : public CWinApp, public CAppHome, public CImageFrameHost
{
    DECLARE_DYNAMIC(CTessaroApp)

public:
    // store: the settings store (tests); null: the program's own.
    explicit CTessaroApp(std::unique_ptr<CSettingsStore> store = nullptr);
    ~CTessaroApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;

    BOOL ActivatePreviousInstance();
    BOOL RegisterMainWindowClass();
    BOOL FindAnalysisProgram(bool close);
    BOOL OpenSettingsWindow(bool filterUpgrade) override;
    void CloseAddedImages();
    void OnFileOpen();
    void OpenRecentFile(int n);
    void OnMultipleViews();
    void OnCloseMultipleViews();

    CMainFrame* GetMainFrame() const;
    CCarte& Carte() { return *m_carte; }

    // Framework texts and colours from the program's tables.
    QString LoadString(UINT id) const override { return CAppHome::LoadText(id); }
    uint32_t GetResourceColour(uint32_t id) const override { return CAppHome::GetResourceColour(id); }
    CSettingsStore* GetSettingsStore() override { return &Store(); }
    // The help file's page of a help context (the context-help mode).
    void WinHelp(uintptr_t dwData, UINT nCmd = HELP_CONTEXT) override;
    bool IsActionDenied(int right) override;
    bool HasActiveImageFrame() const override;

    // The image windows' questions (CImageFrameHost).
    bool IsCfr21Active() override { return m_bCfr21Active; }
    bool IsUserLoggedIn() override;
    void Login() override;
    void LogoutUser() override;
    bool CheckUserRight(int right, bool ask) override;
    void UpdateLanguageMenu(CCmdUI* pCmdUI, UINT firstId) override;
    void OnLanguageCommand(UINT nID) override;
    QString GetCabinetName() override { return CAppHome::GetCabinetName(); }
    QString LoadText(UINT id) override { return CAppHome::LoadText(id); }
    CImageView* GetActiveImageView() override;
    CImagesDoc* GetActiveImageDocument() override;
    const std::array<bool, 12>* GetCompareSelection() override { return &m_abCompareSelected; }
    CImagesDoc* GetCompareSourceDocument() override;
    void SetOpenPolarity(int mode, float level) override;

    // Run after the camera is prepared and before the main frame is made
    // (the program installs its display and image services there), and at
    // the start of the shut-down.
    std::function<void()> m_afterStartUp;
    std::function<void()> m_beforeShutDown;
    // Runs the settings window (tests script it); empty: modally.
    std::function<intptr_t(class CDlgSettings&)> m_settingsRunner;
    // Run the "Images to compare" dialog and the conversion-screen chooser
    // (tests script them); empty: modally.
    std::function<intptr_t(class CDlgSelectImageMultiSplitter&)> m_compareRunner;
    std::function<intptr_t(class CDlgFocusConvScreen&)> m_conversionScreenRunner;

    bool m_bMultipleViewsOpen = false;
    bool m_bOpenFromCompareDialog = false;
    bool m_bCompareFromDisk = false;
    int32_t m_nImagesBeforeCompare = 0;
    std::array<bool, 12> m_abCompareSelected{};
    uint32_t m_nScreenSaverWasActive = 0;
    CMultiDocTemplate* m_pImagesTemplate = nullptr;
    std::unique_ptr<CMultiDocTemplate> m_pMultipleViewsTemplate;

    static constexpr const char* kMainWindowClass = "PellixZorClass";
    static constexpr const char* kAnalysisWindowClass = "ZorAnaModuleClass";

protected:
    const CCommandMap* GetCommandMap() const override;
    void OnAppAbout() {}
    void OnSaveFallback();
    void OnCloseFallback();
    void OnSettings() { OpenSettingsWindow(false); }
    void OnRecentFile(UINT nID) { OpenRecentFile(int(nID) - 57615); }
    void OnUpdateMultipleViews(CCmdUI* pCmdUI);

private:
    std::unique_ptr<CAppControllerHost> m_hardwareHost;
    std::unique_ptr<CCarte> m_carte;
    bool m_bClassRegistered = false;
    bool m_bStarted = false;
};

// The application object (null when none).
CTessaroApp* GetTessaroApp();
