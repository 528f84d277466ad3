#pragma once
// The panels of the function pane's capture side and its work sides:
// - the home banner at the top of the pane, naming the capture mode;
// - the capture panel offering automatic, manual and serial exposure (the
//   entry to the networked imaging unit when no camera is ready);
// - the Edit, Publish, Analyse and Post-processing sides. These hold no
//   buttons yet: each is an empty side of the pane showing its title.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/ButtonST.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class CFont;
class CImageOpList;
struct CImageOpRecord;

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

    CButtonST m_btnAuto, m_btnManual, m_btnSerial;

protected:
    void OnPaint() override;

private:
    void Click(UINT id);

    std::unique_ptr<CFont> m_pHintFont;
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
    void OnPaint() override;

private:
    UINT m_nTemplate;
    int m_nPanel;
};

class CDlgEdit : public CDlgSidePanel
{
public:
    explicit CDlgEdit(CWnd* pParent = nullptr) : CDlgSidePanel(187, 1, pParent) {}
    // The line of the "Reset" list that names one processing step.
    static QString HistoryLine(const CImageOpRecord& record);
    // The lines of an image's steps, newest first.
    static QStringList HistoryLines(CImageOpList& steps);
    // The two history buttons show the current image's brightness and contrast.
    void InvalidateEditButtons(int brightness, int contrast);
    int GetBrightness() const { return m_nBrightness; }
    int GetContrast() const { return m_nContrast; }

private:
    int m_nBrightness = 0;
    int m_nContrast = 0;
};

class CDlgPublish : public CDlgSidePanel
{
public:
    explicit CDlgPublish(CWnd* pParent = nullptr) : CDlgSidePanel(188, 2, pParent) {}
};

class CDlgAnalyse : public CDlgSidePanel
{
public:
    explicit CDlgAnalyse(CWnd* pParent = nullptr) : CDlgSidePanel(189, 3, pParent) {}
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

    explicit CDlgPostProcess(CWnd* pParent = nullptr) : CDlgSidePanel(427, 4, pParent) {}
    ~CDlgPostProcess() override;

    // The function code of a tool button (0: none).
    static WPARAM CodeOf(UINT id);
    // A tool opened (on) or closed: the button's face follows.
    void SetToolButtonState(UINT id, bool on);
    bool IsToolButtonOn(UINT id) const;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    void OnPaint() override;

private:
    CButtonST* Button(UINT id);
    void Post(UINT id);

    std::vector<std::pair<UINT, std::unique_ptr<CButtonST>>> m_buttons;
    std::vector<UINT> m_on;
};
