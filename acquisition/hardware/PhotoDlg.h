#pragma once
// The side panel of a manual exposure: live preview, the exposure time of the
// current protocol on a bitmap slider (40 ms steps) or as minutes, seconds and
// tenths, the exposure with its progress and time left, and the UV activation
// that precedes an exposure. It never talks to the camera: every action is a
// message to its parent, and the image view runs the acquisition and calls
// back the operations below.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/ProgressCtrlST.h"
#include "acquisition/ui/TransparentControls.h"

#include <cstdint>
#include <memory>

class CPhotoDlg : public CBDialog
{
    DECLARE_DYNAMIC(CPhotoDlg)

public:
    enum { IDD = 199 };
    enum : UINT {
        IDC_SLIDER = 1126, IDC_TITLE_TIME = 1111, IDC_PREVIEW = 1057, IDC_START = 1112, IDC_SETUP = 1058,
        IDC_PROGRESS = 1223, IDC_MINUTES = 1061, IDC_SECONDS = 1062, IDC_TENTHS = 1065,
        IDC_SPIN_MINUTES = 1063, IDC_SPIN_SECONDS = 1064, IDC_SPIN_TENTHS = 1066, IDC_TITLE = 1270,
        IDC_ICON = 1446, IDC_UV_PROGRESS = 1595, IDC_UV_TIME = 1597, IDC_UV_CHECK = 1470
    };
    static constexpr UINT_PTR kPreviewRestartTimer = 1000;
    static constexpr UINT kPreviewRestartMs = 1600;
    // The longest exposure typed in (120 min), and the long-exposure limits of
    // camera type 12 for wide and other binning codes.
    static constexpr int32_t kMaxExposureMs = 7200000, kLongWideMs = 240000, kLongNarrowMs = 60000;

    explicit CPhotoDlg(CWnd* pParent = nullptr);
    ~CPhotoDlg() override;

    // Creates the panel from its template as a child of parent (hidden until
    // the function panel shows it); FALSE when that fails.
    BOOL CreateModeless(CWnd* pParent);
    // Shows the view's acquisition mode (Preview and Start states, the title
    // time, the slider, the UV activation).
    void SetMode(int mode);
    // Shows the slider or the time edits for the protocol and loads its exposure time.
    void UpdateControls(BOOL bShowSlider);
    // Shows or hides the buttons, slider and edits by the multiple-imaging flag.
    void LayoutControls(BOOL bShow);
    // The slider's bitmaps and range for the protocol.
    void InitSlider();
    // Puts an exposure time (ms) on the slider.
    void SetExposureSlider(int32_t ms);
    // Puts an exposure time (ms) into the minutes, seconds and tenths edits.
    void ShowExposureTime(int32_t ms);
    void SetProgressRange(int nMin, int nMax, bool bStepMode);
    void ShowRemainingTime(int ignored, int seconds);
    // Hides both bars and enables the edits again.
    void HideProgress();
    // Starts (ms >= 0) or hides (-1) the UV activation countdown.
    void ShowCountdown(int32_t ms);
    // One second of the UV activation countdown has passed.
    void OnCountdownTimer();
    // The Start button's action (also when the view's preview-then-expose timer runs out).
    void OnStartExposure();
    // When visible, the Preview button drops its cached background.
    void ReleasePreviewButton();
    void SetSetupButtonState(bool bOn);

    // The title text of a value: 40 ms slider steps in slider mode,
    // milliseconds in time-entry mode.
    void ShowSliderTime(int value);
    // The UV activation button and check box for an acquisition mode.
    void ShowUvActivation(int mode);
    // Slider mode: acquisition kind 0 and, with camera type 12, exposure mode 0.
    bool IsSliderMode() const;
    static bool IsWideBinning(int code) { return code == 0 || code == 1 || code == 3; }

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // ---- Controls
    CBitmapSlider m_slider;
    CTransparentStatic m_stTime;
    CButtonST m_btnPreview, m_btnStart, m_btnSetup;
    CProgressCtrlST m_progress;
    CEdit m_edMinutes, m_edSeconds, m_edTenths;
    CSpinButtonCtrl m_spinMinutes, m_spinSeconds, m_spinTenths;
    CButtonST m_btnTitle, m_btnIcon;
    CProgressCtrlST m_uvProgress;
    CButtonST m_btnUvTime;
    CButton m_chkUv;

    // ---- State, in this order
    int32_t m_nSliderExposure = 80;
    UINT_PTR m_nPreviewTimer = 0;
    bool m_bStepMode = false;
    bool m_bEditsReady = false;
    int m_nLastSliderValue = 0;
    std::unique_ptr<CFont> m_pTitleFont;
    int m_nProgressSpan = 0;
    int m_nCountdown = 0;

protected:
    const CMessageMap* GetMessageMap() const override;
    LRESULT OnSliderMoving(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnDestroy() override;
    void OnEditChange();
    void OnPreview();
    void OnUvCheck();
    void PostToParent(UINT message, WPARAM wParam);
    void ShowTimeEdits(int nCmdShow);
    void PaintUnder(CWnd& child);
    void EnableTimeEdits(BOOL bEnable);
};
