#pragma once
// The panels of the function pane's capture side and its work sides:
// - the home banner at the top of the pane, naming the capture mode;
// - the capture panel offering automatic, manual and serial exposure (the
//   entry to the networked imaging unit when no camera is ready);
// - the Edit, Publish, Analyse and Post-processing sides.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"
#include "platform/ui/Controls.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CBitmapSlider;
class CFont;
class CTransparentStatic;
class CUndoHistoryPopup;
class CXSuperTooltip;
class CImageOpList;
struct CImageOpRecord;

// A flat button drawn as its picture (magenta transparent) with its
// caption over it in Arial.
void StyleFaceButton(CButtonST& button, UINT bitmap, COLORREF text, int fontPixels, bool bold);

class CDlgHome : public CBDialog
{
    DECLARE_DYNAMIC(CDlgHome)

public:
    enum { IDD = 196 };
    enum : UINT { IDC_TITLE = 1057 };

    explicit CDlgHome(CWnd* pParent = nullptr);
    ~CDlgHome() override;

    BOOL Create(CWnd* pParent);
    // Names the capture mode (empty for 0, 4 and unknown modes).
    void SetMode(int mode);
    static QString TitleOf(int mode);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CButtonST m_btnTitle;
};

class CDlgCapture : public CBDialog
{
    DECLARE_DYNAMIC(CDlgCapture)

public:
    enum { IDD = 186 };
    enum : UINT { IDC_AUTO = 1058, IDC_MANUAL = 1105, IDC_SERIAL = 1106 };

    explicit CDlgCapture(CWnd* pParent = nullptr);
    ~CDlgCapture() override;

    BOOL Create(CWnd* pParent);
    // Shows or hides the three buttons; without a ready camera only the
    // Manual button, as the entry to the networked unit.
    void ShowControls(bool show);
    // The function code a button sends now (0: nothing).
    static WPARAM CodeOf(UINT id, bool cameraReady);
    // Whether the camera was ready when the panel was made (the hints of
    // Auto and Serial exist only then).
    bool HasCameraHints() const { return m_bCameraHints; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CXSuperTooltip* GetTooltips() const { return m_pTips.get(); }

    CButtonST m_btnAuto, m_btnManual, m_btnSerial;

protected:
    void OnPaint() override;

private:
    void Click(UINT id);

    std::unique_ptr<CFont> m_pHintFont;
    std::unique_ptr<CXSuperTooltip> m_pTips;
    bool m_bCameraHints = false;
};

// One work side of the pane (1 Edit, 2 Publish, 3 Analyse, 4 Post-processing).
class CDlgSidePanel : public CBDialog
{
    DECLARE_DYNAMIC(CDlgSidePanel)

public:
    CDlgSidePanel(UINT nIDTemplate, int panel, CWnd* pParent = nullptr);
    ~CDlgSidePanel() override;

    BOOL Create(CWnd* pParent);
    int GetPanelNumber() const { return m_nPanel; }
    // The title painted at the top of the side.
    QString GetTitle() const;

protected:
    // The tools of one side read as one list: every caption takes the size
    // of the smallest one, which a long caption needed to stay clear of the arrow.
    static void EvenCaptionSizes(const std::vector<CButtonST*>& buttons);
    void OnPaint() override;

    // Subclasses the template's button into the side's list (null when the
    // template has no such item); Button finds it again.
    CButtonST* TakeButton(UINT id);
    CButtonST* Button(UINT id);
    // The title plate at the top of the side, on picture 201.
    void TakeTitlePlate(UINT id);
    // A tool's toggle face: pressed while its tool is open.
    void SetToggleFace(UINT id, bool on);
    bool IsToggleOn(UINT id) const;

private:
    UINT m_nTemplate;
    int m_nPanel;
    std::vector<std::pair<UINT, std::unique_ptr<CButtonST>>> m_buttons;
    std::vector<UINT> m_on;
};

// The Edit side: text, crop, rotation and mirrors, pseudo colour, the
// "Reset" list of the image's processing steps, brightness and contrast
// sliders and the progress of a running operation. Its buttons send codes
// and operations; the image view opens the tools and runs them, and tells
// the panel when a tool opens or closes.
class CDlgEdit : public CDlgSidePanel
{
public:
    enum : UINT {
        IDC_TITLE = 1113, IDC_TEXT = 1244, IDC_CROP = 1245, IDC_ROTATION = 1246, IDC_PSEUDO_COLOR = 1247,
        IDC_PUBLISH = 1248, IDC_RESET = 1249, IDC_POSITIVE = 1250, IDC_BRIGHTNESS = 1292, IDC_CONTRAST = 1293,
        IDC_BRIGHTNESS_LABEL = 1294, IDC_CONTRAST_LABEL = 1296, IDC_PROGRESS = 1344
    };
    enum : UINT { IDM_ROTATION = 384 };
    enum : UINT {
        ID_ROTATE_LEFT = 32775, ID_ROTATE_RIGHT = 32776, ID_MIRROR_HORIZONTAL = 32777, ID_MIRROR_VERTICAL = 32778,
        ID_ROTATE_ANGLE = 32817
    };

    explicit CDlgEdit(CWnd* pParent = nullptr);
    ~CDlgEdit() override;

    // The line of the "Reset" list that names one processing step.
    static QString HistoryLine(const CImageOpRecord& record);
    // The lines of an image's steps, newest first.
    static QStringList HistoryLines(CImageOpList& steps);
    // The two history buttons show the current image's brightness and contrast.
    void InvalidateEditButtons(int brightness, int contrast);
    int GetBrightness() const { return m_nBrightness; }
    int GetContrast() const { return m_nContrast; }

    // The function code of a tool button (0: none).
    static WPARAM CodeOf(UINT id);
    // What an item of the rotation menu sends: an image operation
    // (WM_IMAGE_PROCESS_COMMAND) or a function code (WM_PANEL_FUNCTION).
    // False for other commands.
    static bool RotationRequest(UINT command, UINT& message, WPARAM& wParam);

    // A tool opened (on) or closed: the button's face follows; the pseudo
    // colour's also disables the sliders while it is open.
    void SetButtonState(UINT id, bool on);
    bool IsButtonOn(UINT id) const;
    void EnableSliders(bool enable);
    void SetSliderPos(UINT id, int pos);
    void StartProgress(int count);
    void StepProgress();
    void HideProgress();
    // Redraws the band of the parent from the Reset button's bottom down.
    void RedrawBelowReset();

    // The "Reset" drop-down: the current image's steps, newest first.
    void OnReset();
    // The rotation menu under its button (runs until an item is chosen).
    void ShowRotationMenu();
    void OnRotationCommand(UINT command);
    CUndoHistoryPopup* GetHistoryPopup() const { return m_pHistory; }
    CBitmapSlider* GetSlider(UINT id);
    CProgressCtrl* GetProgress() { return &m_progress; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;

private:
    void PostToPane(UINT message, WPARAM wParam, LPARAM lParam);
    void CloseHistory();

    int m_nBrightness = 0;
    int m_nContrast = 0;
    std::unique_ptr<CBitmapSlider> m_pBrightness, m_pContrast;
    std::unique_ptr<CTransparentStatic> m_pBrightnessLabel, m_pContrastLabel;
    CProgressCtrl m_progress;
    CUndoHistoryPopup* m_pHistory = nullptr;   // cleared by the pop-up when it goes
    std::unique_ptr<CFont> m_pHistoryFont;
};

// The navigation strip of the Edit side: back to capture, on to the
// analyses (the parent frame switches the pane). The pane does not make it.
class CDlgNavigEdit : public CBDialog
{
    DECLARE_DYNAMIC(CDlgNavigEdit)

public:
    enum { IDD = 375 };
    enum : UINT { IDC_CAPTURE = 1296, IDC_ANALYSE = 1297 };

    explicit CDlgNavigEdit(CWnd* pParent = nullptr);
    ~CDlgNavigEdit() override;

    BOOL Create(CWnd* pParent);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    CButtonST m_btnCapture, m_btnAnalyse;

    void DoDataExchange(CDataExchange* pDX) override;
};

class CDlgPublish : public CDlgSidePanel
{
public:
    explicit CDlgPublish(CWnd* pParent = nullptr) : CDlgSidePanel(188, 2, pParent) {}
};

// The Analyse side: each button hands the current image to the analysis
// program for one analysis (function code 19 with the analysis's
// sub-code). A click starts a guard of 2 seconds that drops further clicks
// of any of its buttons.
class CDlgAnalyse : public CDlgSidePanel
{
public:
    enum : UINT {
        IDC_TITLE = 1113, IDC_MOLECULAR_WEIGHT = 1057, IDC_COLONIES = 1058, IDC_DISTANCE = 1059, IDC_SEND = 1060,
        IDC_QUANTIFICATION = 1061
    };
    static constexpr UINT_PTR kGuardTimer = 1000;
    static constexpr UINT kGuardMs = 2000;

    explicit CDlgAnalyse(CWnd* pParent = nullptr) : CDlgSidePanel(189, 3, pParent) {}
    ~CDlgAnalyse() override;

    // The sub-code of code 19 a button sends (-1: none).
    static int SubCodeOf(UINT id);
    bool IsGuarded() const { return m_nGuardTimer != 0; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    std::vector<std::unique_ptr<CButtonST>> m_buttons;
    UINT_PTR m_nGuardTimer = 0;
};

// The post-processing side: the compositions of several images and the
// corrections of one, each button a function code of the pane.
class CDlgPostProcess : public CDlgSidePanel
{
public:
    enum : UINT {
        IDC_TITLE = 1113, IDC_MULTIPLE_ICON = 1445, IDC_MULTIPLE = 1270, IDC_SINGLE_ICON = 1446, IDC_SINGLE = 1271,
        IDC_MERGE_MARKER = 1396, IDC_MULTIPLEX = 1397, IDC_BIOLUMINESCENCE = 1398, IDC_SUBTRACT_BACKGROUND = 1399,
        IDC_SUBTRACT_IMAGE = 1400, IDC_UNMIXING = 1401, IDC_PASTE_MARKER = 1402, IDC_FLAT_FIELD = 1403,
        IDC_ARTIFACTS = 1405
    };
    static constexpr UINT WM_TOOLTIP_CLICK = WM_USER + 9;

    explicit CDlgPostProcess(CWnd* pParent = nullptr);
    ~CDlgPostProcess() override;

    // The function code of a tool button (0: none).
    static WPARAM CodeOf(UINT id);
    // A tool opened (on) or closed: the button's face follows.
    void SetToolButtonState(UINT id, bool on);
    bool IsToolButtonOn(UINT id) const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CXSuperTooltip* GetTooltips() const { return m_pTips.get(); }

protected:
    void OnPaint() override;

private:
    void Post(UINT id);

    std::unique_ptr<CXSuperTooltip> m_pTips;
};
