#pragma once
// The band across the top of every image window: the four workflow buttons
// (capture, analysis, edit, post-processing), the file and help buttons, the
// drop-down list of recently used files and the log-in control of the audit
// mode. It takes the place of the menu bar, which the image frame empties.
#include "acquisition/ui/KDFormView.h"

#include <QStringList>

#include <memory>

class CRecentFileList;

// Message numbers the image window's panes exchange.
constexpr UINT WM_IMAGE_DISPLAY_UPDATE = WM_USER + 4, WM_IMAGE_PROCESS_COMMAND = WM_USER + 5,
               WM_IMAGE_TOOL_COMMAND = WM_USER + 6, WM_NAVIGATE = WM_USER + 20, WM_IMAGE_SELECT = WM_USER + 21,
               WM_CAPTURE_BUTTON = WM_USER + 22, WM_VIEW_FUNCTION = WM_USER + 23, WM_PANEL_FUNCTION = WM_USER + 50,
               WM_ACQUISITION_COMMAND = WM_USER + 52;

class CImageControlForm : public CKDFormView
{
    DECLARE_DYNCREATE(CImageControlForm)

public:
    enum : UINT {
        IDC_EXPOSURE = 1057, IDC_EDIT_PANEL = 1058, IDC_PANEL_2 = 1059, IDC_ANALYSIS = 1060, IDC_PROCESSING = 1244,
        IDC_OPEN = 1107, IDC_SAVE = 1108, IDC_PRINT = 1106, IDC_SETTINGS = 1109, IDC_HELP_BUTTON = 1241,
        IDC_LOGIN = 1394, IDC_RECENT = 1438
    };

    CImageControlForm();
    ~CImageControlForm() override;

    void OnInitialUpdate() override;
    void ShowButtonGroup(int panel);
    void UpdateLoginButton();
    void UpdateLoginButtonVisibility();
    void LayoutRightButtons(int width, bool later);
    int GetWorkflowEnd() const { return m_nWorkflowEnd; }
    // Which workflow button is highlighted (its id; 0 when none).
    UINT GetHighlightedButton() const { return m_nHighlighted; }

    // Recently used files (combo 1438): its items, the drop-down, close-up
    // and selection of an entry.
    const QStringList& RecentComboItems() const { return m_comboItems; }
    bool IsRecentComboVisible() const { return m_bComboVisible; }
    void ShowRecentCombo(bool show);
    void OnRecentDropDown();
    void OnRecentCloseUp();
    void OnRecentSelChange(int index);
    bool HasRecentList() const { return m_pRecentList != nullptr; }

    // The work of each button (the commands of the form).
    void OnExposure();
    void OnEditPanel();
    void OnPanel2();
    void OnAnalysis();
    void OnProcessing();
    void OnOpen();
    void OnSave();
    void OnPrint();
    void OnSettings();
    void OnHelp();
    void OnLogin();

protected:
    const CCommandMap* GetCommandMap() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void CreateButtons();
    void Navigate(int panel, LPARAM lParam);
    CWnd* Button(UINT id) const { return GetDlgItem(int(id)); }

    int m_nWorkflowEnd = 0;
    bool m_bLoginUnderlined = false;
    std::unique_ptr<CRecentFileList> m_pRecentList;
    QStringList m_comboItems;
    int m_nComboSel = -1;
    bool m_bComboVisible = false;
    CRect m_rcComboHot;
    CRect m_rcCombo;
    UINT m_nHighlighted = 0;
};
