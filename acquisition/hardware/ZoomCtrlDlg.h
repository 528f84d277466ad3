#pragma once
// The lens control panel of the image frame's side panel: focus, zoom and
// aperture motors driven by hold (run) and click (step) buttons, zoom and
// aperture presets chosen from lists, and the Auto Focus request. On camera
// type 13, which has no motorised lens, it is a digital crop control (a slider
// of crop steps with the step's text below it). Every hardware action goes
// through the camera and cabinet facade.
#include "acquisition/ui/BaseDialog.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/ButtonST.h"
#include "acquisition/ui/TransparentControls.h"

#include <cstdint>
#include <initializer_list>
#include <memory>

// A step or run button of the lens panel: its bitmap, sized to it, and for a
// run button (hold flag) a press and a release told to the parent
// (WM_USER+51 sent with the button's id and 0 pressed / 1 released).
class CZoomButton : public CButtonST
{
    DECLARE_DYNAMIC(CZoomButton)

public:
    CZoomButton() = default;
    CZoomButton(UINT nBitmap, bool bHold) : m_nBitmap(nBitmap), m_bHold(bHold ? 1 : 0) {}
    void Setup(UINT nBitmap, bool bHold) { m_nBitmap = nBitmap, m_bHold = bHold ? 1 : 0; }
    uint32_t GetBitmapId() const { return m_nBitmap; }
    bool IsHoldButton() const { return m_bHold != 0; }

    void PreSubclassWindow() override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

    uint32_t m_nBitmap = 0;
    uint8_t m_bHold = 0;
};

class CZoomCtrlDlg : public CBDialog
{
    DECLARE_DYNAMIC(CZoomCtrlDlg)

public:
    enum { IDD = 202 };
    enum : UINT {
        IDC_AUTOFOCUS = 1116, IDC_FOCUS_LABEL = 1120, IDC_ZOOM_LABEL = 1119, IDC_APERTURE_LABEL = 1118,
        IDC_FOCUS_RUN1 = 1057, IDC_ZOOM_RUN1 = 1059, IDC_APERTURE_RUN1 = 1061,
        IDC_FOCUS_STEP1 = 1127, IDC_ZOOM_STEP1 = 1129, IDC_APERTURE_STEP1 = 1131,
        IDC_FOCUS_STEP2 = 1058, IDC_ZOOM_STEP2 = 1060, IDC_APERTURE_STEP2 = 1062,
        IDC_FOCUS_RUN2 = 1128, IDC_ZOOM_RUN2 = 1130, IDC_APERTURE_RUN2 = 1132,
        IDC_APERTURE_LIST = 1133, IDC_APERTURE_NEXT = 1137, IDC_APERTURE_PREV = 1138,
        IDC_ZOOM_LIST = 1134, IDC_ZOOM_PREV = 1139, IDC_ZOOM_NEXT = 1140,
        IDC_CROP_SLIDER = 1126, IDC_CROP_TEXT = 1603, IDC_PICTURE = 1464
    };
    // Timer ids: the repeat timers of camera type 13 (zoom out, zoom in,
    // focus down, focus up), the short and the long position refresh.
    static constexpr UINT_PTR kRepeatZoomOut = 1000, kRepeatZoomIn = 1001, kRepeatFocusDown = 1002,
                              kRepeatFocusUp = 1003, kShortRefresh = 1135, kLongRefresh = 1136;

    explicit CZoomCtrlDlg(CWnd* pParent = nullptr);
    ~CZoomCtrlDlg() override;

    // Creates the panel from its template as a child of the parent and
    // arranges it for the lens (or the crop control); FALSE when that fails.
    BOOL CreateModeless(CWnd* pParent);
    // A crop step was chosen: with fromSlider the slider moves to it;
    // otherwise the protocol panel learns whether the step changed. Then the
    // crop text, the facade's crop step and the protocol's zoom choice follow.
    void RefreshPanels(int step, bool fromSlider);
    // Remembers the index as the aperture selection and selects it in the list.
    void SelectComboItem(int index);
    // Camera type 13: hides and shows the crop slider again (forces its repaint).
    void RefreshCropButton();

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ---- Controls
    CButtonST m_btnAutoFocus, m_btnFocusLabel, m_btnZoomLabel, m_btnApertureLabel;
    CZoomButton m_btnFocusRun1{217, true}, m_btnZoomRun1{217, true}, m_btnApertureRun1{217, true};
    CZoomButton m_btnFocusStep1{218, false}, m_btnZoomStep1{218, false}, m_btnApertureStep1{218, false};
    CZoomButton m_btnFocusStep2{222, false}, m_btnZoomStep2{222, false}, m_btnApertureStep2{222, false};
    CZoomButton m_btnFocusRun2{221, true}, m_btnZoomRun2{221, true}, m_btnApertureRun2{221, true};
    CComboBox m_cbAperture;
    CZoomButton m_btnApertureNext{218, false}, m_btnAperturePrev{222, false};
    CComboBox m_cbZoom;
    CZoomButton m_btnZoomPrev{218, false}, m_btnZoomNext{222, false};
    CBitmapSlider m_sliderCrop;
    CTransparentStatic m_stCropText;
    CStatic m_picture;

    // ---- State
    UINT_PTR m_nShortTimer = 0;
    UINT_PTR m_nLongTimer = 0;
    UINT_PTR m_nRepeatTimer = 0;
    bool m_bRefreshing = false;
    uint8_t m_nZoomSelection = 0;
    uint8_t m_nApertureSelection = 0;

protected:
    const CMessageMap* GetMessageMap() const override;
    LRESULT OnZoomButton(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderMoving(WPARAM wParam, LPARAM lParam);
    LRESULT OnSliderMoved(WPARAM wParam, LPARAM lParam);
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnPaint() override;

    void OnStepButton(UINT id);
    void OnZoomListChange();
    void OnApertureListChange();
    void OnListButton(UINT id);
    void OnAutoFocus();
    void StartRepeatTimer(UINT_PTR id);
    void StopRepeatTimer();
    void RefreshPositions();
    void ArrangeLens();
    void ArrangeCrop();
    void HideUnusedRows();
    void StyleRowLabel(CButtonST& label);
    // Places a label and up to four buttons side by side with 2-pixel gaps.
    void LayoutRow(CWnd& label, std::initializer_list<CWnd*> buttons);
    void SetCropText(int step);

    std::unique_ptr<CFont> m_pCropFont;
};
