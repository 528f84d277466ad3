#pragma once
// The five pages of the settings window: the cabinet's description with a few
// cabinet options, the interface language, the filters of the filter wheel,
// the lens calibration and the audit mode. Each page is a child dialog moved
// into the settings window's page area; a press on a page's background drags
// the whole window.
#include "acquisition/app/FilterList.h"
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/Grid.h"
#include "platform/ui/Controls.h"

#include <functional>
#include <memory>

class CDlgSettings;

// The settings window's collaborators that tests replace: the administrator's
// password prompt (true when the right password was given), the choice of the
// user definition file (false on Cancel) and the conversion-screen choice (0
// none, 1 thin, 2 thick; false on Cancel).
struct SSettingsPrompts
{
    std::function<bool(const QString& folder, const QString& administrator)> askAdministratorPassword;
    std::function<bool(const QString& startFolder, QString& chosenPath)> chooseUserDefinitionFile;
    std::function<bool(int& screenKind)> chooseConversionScreen;
};
SSettingsPrompts& SettingsPrompts();

class CSettings_General : public CBDialog
{
public:
    static constexpr UINT IDD = 251, IDC_GRID = 1215, IDC_LEGAL = 1439, IDC_WEB = 1440, IDC_MAIL = 1441,
                          IDC_EPI_LIGHT = 1532, IDC_MANUAL = 1543, IDC_OTHER_TABLE = 1533, IDC_DPI_LABEL = 1610,
                          IDC_DPI = 1611;
    CSettings_General() : CBDialog(IDD, nullptr, 220) {}

    // Builds the system description again (at creation and after the
    // other-table choice changed).
    void BuildSystemDescription();
    CGridCtrl& Grid() { return m_grid; }
    CComboBox& EpiLightCombo() { return m_epiLight; }
    CComboBox& OtherTableCombo() { return m_otherTable; }
    CComboBox& DpiCombo() { return m_dpi; }

    int m_nDpiChoice = 1; // 1: 300 dots per inch, 2: 600

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void PlaceBesideRow(CComboBox& combo, int row);

    CGridCtrl m_grid;
    CComboBox m_epiLight, m_otherTable, m_dpi;
    int m_epiRow = -1, m_transRow = -1;
};

class CSettings_Language : public CBDialog
{
public:
    static constexpr UINT IDD = 252, IDC_LANGUAGE = 1242;
    CSettings_Language() : CBDialog(IDD, nullptr, 220) {}
    CComboBox& LanguageCombo() { return m_language; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;

    CComboBox m_language;
};

class CSettings_Filters : public CBDialog
{
public:
    static constexpr UINT IDD = 253, IDC_GRID = 1215, IDC_FORMER_GRID = 1216, IDC_RESET = 1244,
                          IDC_POSITION = 1057, IDC_NEW_LABEL = 1573, IDC_FORMER_LABEL = 1574,
                          IDC_FIRST_COMBO = 1575;
    static constexpr UINT_PTR kWheelGuardTimer = 1142;
    static constexpr UINT kWheelGuardMs = 2000;
    static constexpr int kRowHeight = 25;

    CSettings_Filters() : CBDialog(IDD, nullptr, 220) {}

    // "Reset to factory settings": the factory list for the wheel (in the id
    // form in filter-upgrade mode), laid out again.
    void OnResetFactory();
    bool IsComboMode() const { return m_bFilterUpgrade || m_bIdForm; }
    CGridCtrl& Grid() { return m_grid; }
    CGridCtrl& FormerGrid() { return m_formerGrid; }
    CComboBox& Combo(int i) { return m_combos[size_t(i)]; }
    // A row of the list grid chosen (1-based grid row; 0 or less: none).
    void OnRowChosen(int row);
    // The names typed in the list grid taken into the working list.
    void OnNameEditEnd();
    void OnComboChanged();
    void OnPositionButton();
    bool IsWheelGuardRunning() const { return m_wheelGuard != 0; }

    bool m_bFilterUpgrade = false;
    CListFilter m_workingList;
    CListFilter m_formerList;
    CRect m_rcGrid;
    uint8_t m_nChosenPosition = 255;
    uint8_t m_nWheelAtOpening = 0;
    bool m_bIdForm = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void LayoutGrid();
    void FillFormerGrid();

    CGridCtrl m_grid, m_formerGrid;
    std::array<CComboBox, 6> m_combos;
    UINT_PTR m_wheelGuard = 0;
    bool m_bLaidOut = false;
};

class CSettings_LensCalibration : public CBDialog
{
public:
    static constexpr UINT IDD = 254, IDC_STEP1 = 1290, IDC_STEP2 = 1291, IDC_STEP3 = 1292, IDC_AUTOFOCUS = 1116,
                          IDC_SCREEN_AUTOFOCUS = 1057, IDC_CHECK_POSITION = 1403, IDC_POSITION_TEXT = 1404,
                          IDC_CALIBRATION = 1244, IDC_POSITION_GROUP = 1270, IDC_MANUAL_GROUP = 1288,
                          IDC_LENS_38 = 1287, IDC_LENS_50 = 1289, IDC_FAST = 1470;
    // Check box and value text of sample positions 1 to 6.
    static constexpr UINT kPositionBoxes[6] = {1281, 1282, 1283, 1284, 1285, 1286};
    static constexpr UINT kValueTexts[6] = {1405, 1406, 1407, 1408, 1409, 1411};

    CSettings_LensCalibration() : CBDialog(IDD, nullptr, 220) {}

    // The end of one autofocus run of the image view (end index 0 or more:
    // the calibration ends at once and stores nothing).
    void OnAutofocusDone(bool completed, int endIndex);
    void OnStartCalibration(bool conversionScreen);
    void OnCheckPosition();
    // Trials a calibration needs on this cabinet.
    int TrialsNeeded() const;
    // The position kept from the trials (the largest, unless it lies more than
    // 150 steps from both others).
    static int ChooseBestPosition(int best, const int trials[3], int count);
    const QString& StatusText() const { return m_strStatus; }

    uint8_t m_nTrials = 0;
    int m_nBestPosition = 0;
    int m_anTrialPositions[3] = {0, 0, 0};
    QString m_strStatus;
    bool m_bConversionScreen = false;
    int m_nScreenKind = 0;
    bool m_bFast = false;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void ShowFocusLimits();
    void StartTrial();
    void OnManualLens(bool lens38);
    CDlgSettings* SettingsWindow() const;

    bool m_bNoStore = false;
    bool m_bRunning = false;
};

class CSettings_CFR21 : public CBDialog
{
public:
    static constexpr UINT IDD = 255, IDC_ACTIVE = 1392;
    CSettings_CFR21() : CBDialog(IDD, nullptr, 220) {}
    void SetState(bool active, const QString& folder);
    bool GetState(QString& folder) const;
    // The check box pressed (it has already changed its state).
    void OnActiveClicked();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    bool CheckAdministrator(const QString& folder);
    void LogAction(int32_t code);

    bool m_bActive = false;
    QString m_strFolder;
};
