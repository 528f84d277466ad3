#pragma once
// The workflow function pane at the left of an image window. It owns the
// side panels that lead the user through capture, edit, publish, analyse and
// post-processing, the darkroom status panel, the lens panel and the capture
// tool bar; it shows one work panel at a time and receives every command of
// those panels as a function code (WM_PANEL_FUNCTION): the capture codes it
// handles itself, the tool codes go to the image view through the frame.
#include "acquisition/document/DarkRoomStatus.h"
#include "acquisition/ui/KDFormView.h"

#include <cstdint>
#include <functional>
#include <memory>

class CAutoExpoDlg;
class CDlgAnalyse;
class CDlgCapture;
class CDlgEdit;
class CDlgHome;
class CDlgPostProcess;
class CDlgProtocol;
class CDlgPublish;
class CImageView;
class CPhotoDlg;
class CToolBarCaptureDlg;
class CVideoDlg;
class CZoomCtrlDlg;

class CFunctionDialog : public CKDFormView
{
    DECLARE_DYNCREATE(CFunctionDialog)

public:
    enum { IDD = 130 };
    // Capture modes: none chosen, manual, serial, automatic, application store.
    enum : uint8_t { kModeNone = 0, kModeManual = 1, kModeSerial = 2, kModeAuto = 3, kModeStore = 4 };
    // Side panels: capture, Edit, Publish, Analyse, PostProcess.
    enum : int { kPanelCapture = 0, kPanelEdit = 1, kPanelPublish = 2, kPanelAnalyse = 3, kPanelPostProcess = 4 };
    // Below this height a resize is ignored while the lens panel of a
    // motorised lens is shown.
    static constexpr int kMinLensHeight = 710;

    CFunctionDialog();
    ~CFunctionDialog() override;

    void OnInitialUpdate() override;
    // Shows one side panel; FALSE when it had to show PostProcess instead
    // (the current image feeds a processing tool).
    virtual BOOL ShowPanel(int panel);
    // The Edit panel again when it is visible.
    void RefreshEditPanel();
    // Back to the capture mode saved when the application store opened.
    void RestoreCaptureMode();
    void UpdateDarkRoomStatus();
    void RedrawStatus();
    void UpdateStatusVisibility();
    // The Edit panel's two history buttons show these values.
    void InvalidateEditButtons(int brightness, int contrast);
    // Relays to the Edit panel while the view processes.
    void SetEditSliders(int brightness, int contrast);
    void StartEditProgress(int count);
    void StepEditProgress();
    void HideEditProgress();
    void RedrawBelowReset();
    // The Edit panel's tool buttons follow the view's open tools.
    void ShowEditToolStates(bool text, bool crop, bool rotation, bool publish, bool pseudoColor);
    // Device change: the lens panel made anew, the status panel re-placed.
    void DestroyZoomControl();
    void CreateZoomControl();
    void RelayoutStatus();
    void RefreshZoomControl();
    // Relays to the image view: its exposure-settings page follows the mode
    // (-1 closes it, and an open catalogue closes), and its editing tools end.
    void ForwardToolToView(int tool);
    void ForwardModeToView(int mode);
    void ResetViewTools();
    void RecalcLayout();
    // One function code (the WM_PANEL_FUNCTION handler).
    LRESULT OnPanelFunction(WPARAM code, LPARAM subCode);

    // ---- what the image view shows on the capture panels (each only
    // when the panel exists; the mode only on visible panels)
    void SetPanelsMode(int mode);
    void SetPanelsProgressRange(int low, int high, bool step);
    void ShowPanelsRemainingTime(int elapsed, int remaining);
    // The automatic exposure's test or calculated time on its panel.
    void ShowAutoExposureTime(int32_t ms);
    void HidePanelsProgress();
    // The photo panel lays its controls out for a running meta protocol (or
    // for none) and the auto-exposure panel shows its meta-protocol controls.
    void ShowPanelsMetaControls(bool layoutForRun);
    void PanelsCountdownTick();
    void PressStartExposure();
    void ReleasePreviewButtons();
    // An exposure time on the photo and auto-exposure panels: in their time
    // fields, else on the photo panel's slider and as the clamped time.
    void ShowPanelsExposureTime(int32_t ms, bool timeFields);
    // The lens panel selects an aperture index in its list.
    void SelectLensAperture(int index);

    uint8_t GetCaptureMode() const { return m_nCaptureMode; }
    uint8_t GetSavedCaptureMode() const { return m_nSavedCaptureMode; }
    CPhotoDlg* GetPhotoPanel() const { return m_pPhoto.get(); }
    CAutoExpoDlg* GetAutoExpoPanel() const { return m_pAutoExpo.get(); }
    CVideoDlg* GetVideoPanel() const { return m_pVideo.get(); }
    CZoomCtrlDlg* GetZoomControl() const { return m_pZoom.get(); }
    CToolBarCaptureDlg* GetToolBar() const { return m_pToolBar.get(); }
    CDlgHome* GetHomeBanner() const { return m_pHome.get(); }
    CDlgCapture* GetCapturePanel() const { return m_pCapture.get(); }
    CDlgEdit* GetEditPanel() const { return m_pEdit.get(); }
    // The application selection panel (null before the pane's first update).
    CDlgProtocol* GetProtocolPanel() const { return m_pProtocolPanel.get(); }
    // The work panel of a number 1 to 4 (null otherwise).
    CWnd* GetWorkPanel(int panel) const;
    CDarkRoomStatus& GetStatusPanel() { return m_status; }

    // The side panel shown (0 to 4); the frame sets it to 0 when the
    // EXPOSURE button asks for the first step of a multiple-imaging protocol.
    int m_nCurrentPanel = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    const CCommandMap* GetCommandMap() const override;
    void OnFileSave();

private:
    CImageView* View() const;
    bool IsBusy() const;
    // The mode's panel on the capture side (null in mode 0).
    CWnd* ModePanel() const;
    bool IsWorkPanelVisible() const;
    void PlaceStatus();

    // ---- members in the order of the design
    CDarkRoomStatus m_status;
    uint8_t m_nCaptureMode = kModeNone;
    uint8_t m_nSavedCaptureMode = kModeNone;
    std::unique_ptr<CZoomCtrlDlg> m_pZoom;
    std::unique_ptr<CToolBarCaptureDlg> m_pToolBar;
    std::unique_ptr<CVideoDlg> m_pVideo;
    std::unique_ptr<CAutoExpoDlg> m_pAutoExpo;
    std::unique_ptr<CPhotoDlg> m_pPhoto;
    std::unique_ptr<CDlgHome> m_pHome;
    std::unique_ptr<CDlgCapture> m_pCapture;
    std::unique_ptr<CDlgEdit> m_pEdit;
    std::unique_ptr<CDlgPublish> m_pPublish;
    std::unique_ptr<CDlgAnalyse> m_pAnalyse;
    std::unique_ptr<CDlgPostProcess> m_pPostProcess;
    std::unique_ptr<CDlgProtocol> m_pProtocolPanel;
};

namespace oz::document {

// What the function pane asks of the program around it; the acquisition
// program installs its answers, the defaults answer as a program without them.
struct CFunctionPanelEnv
{
    // Reads and clears the program's "an image was just added" flag: when
    // set, the catalogue of the series stays open across one panel change.
    std::function<bool()> takeImageJustAdded;
    // The main frame's multiple-imaging panel is shown or hidden.
    std::function<void(bool)> showMetaProtocolPanel;
    // The light table follows the program's "Kind of Othertable" setting.
    std::function<void()> syncOtherTable;
};

CFunctionPanelEnv& FunctionPanelEnv();
void ResetFunctionPanelEnv();

// The function pane of the active image window (null without one).
CFunctionDialog* ActiveFunctionDialog();
// Points the acquisition's panel hooks (mode, progress, countdown, darkroom
// status, capture mode, the automatic exposure's time) at the active image
// window's function pane.
void InstallFunctionPanelHooks();

} // namespace oz::document
