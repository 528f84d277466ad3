#pragma once
// The band across the top of every image window: the four workflow buttons
// (capture, analysis, edit, post-processing), the file and help buttons, the
// drop-down list of recently used files, the log-in control of the audit
// mode and the two bars that show the current image's intensities and
// display settings. It takes the place of the menu bar, which the image frame
// empties.
#include "acquisition/ui/KDFormView.h"

#include <QStringList>

#include <array>
#include <memory>

class CButtonST;
class CComboBox;
class CDlgImageDisplay;
class CDlgImageInfo;
class CImagesDoc;
class CRecentFileList;
class CTransparentButton;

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
        IDD = 131,
        IDC_EXPOSURE = 1057, IDC_EDIT_PANEL = 1058, IDC_PANEL_2 = 1059, IDC_ANALYSIS = 1060, IDC_PROCESSING = 1244,
        IDC_OPEN = 1107, IDC_SAVE = 1108, IDC_PRINT = 1106, IDC_SETTINGS = 1109, IDC_HELP_BUTTON = 1241,
        IDC_LOGIN = 1394, IDC_RECENT = 1438
    };
    // The nine buttons in the order they are kept.
    static constexpr std::array<UINT, 9> kButtonIds = {IDC_EXPOSURE, IDC_EDIT_PANEL, IDC_ANALYSIS, IDC_PROCESSING,
                                                       IDC_OPEN,     IDC_SAVE,       IDC_PRINT,    IDC_SETTINGS,
                                                       IDC_HELP_BUTTON};

    CImageControlForm();
    ~CImageControlForm() override;

    void OnInitialUpdate() override;
    void ShowButtonGroup(int panel);
    void UpdateLoginButton();
    void UpdateLoginButtonVisibility();
    void ResetButtonStates();
    void LayoutRightButtons(int width, bool later);
    int GetWorkflowEnd() const { return m_nWorkflowEnd; }
    // Which workflow button is highlighted (its id; 0 when none).
    UINT GetHighlightedButton() const { return m_nHighlighted; }
    CButtonST* GetButton(UINT id) const;

    // The two bars above the image.
    CDlgImageInfo* GetInfoBar() const { return m_pDlgInfo.get(); }
    CDlgImageDisplay* GetDisplayBar() const { return m_pDlgDisplay.get(); }
    void SetDisplayImage(CImagesDoc* pDoc, bool withValues, bool redraw, bool placeMarkers);
    void ResetDisplayBar();
    void CloseDisplayBar();
    void SetDisplayMode(int palette, bool clarity, bool saturation, bool inverse);
    void GetDisplayRange(int& minimum, int& maximum, float& gamma) const;
    // Whether the image display bar is made (its range is then the bar's).
    bool HasDisplayBar() const;
    void RedrawDisplayBar();

    // Recently used files (combo 1438): its items, the drop-down, close-up
    // and selection of an entry.
    CComboBox* GetRecentCombo() const { return m_pCombo.get(); }
    QStringList RecentComboItems() const;
    bool IsRecentComboVisible() const;
    void ShowRecentCombo(bool show);
    void OnRecentDropDown();
    void OnRecentCloseUp();
    void OnRecentSelChange(int index);
    bool HasRecentList() const { return m_pRecentList != nullptr; }
    const CRect& GetRecentHotRect() const { return m_rcComboHot; }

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
    void OnFileSaveAs();

protected:
    const CCommandMap* GetCommandMap() const override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    void CreateControls();
    void StyleWorkflowButton(CButtonST& button, UINT hover, UINT normal);
    void StyleToolButton(CButtonST& button, UINT icon);
    void SetWorkflowButtonState(CButtonST& button, bool selected);
    void CreateBars();
    void RecaptureButton(UINT id);
    void OnRecentSelChangeNotify();
    void Navigate(int panel, LPARAM lParam);
    CWnd* Button(UINT id) const { return GetDlgItem(int(id)); }

    std::unique_ptr<CDlgImageInfo> m_pDlgInfo;
    std::unique_ptr<CDlgImageDisplay> m_pDlgDisplay;
    std::array<std::unique_ptr<CButtonST>, 9> m_buttons;
    int m_nWorkflowEnd = 0;
    std::unique_ptr<CFont> m_pLoginFont;
    std::unique_ptr<CTransparentButton> m_pLogin;
    std::unique_ptr<CComboBox> m_pCombo;
    CRect m_rcComboHot;
    std::unique_ptr<CRecentFileList> m_pRecentList;
    // The template's font, given to its controls.
    std::unique_ptr<CFont> m_pFormFont;
    UINT m_nHighlighted = 0;
};
