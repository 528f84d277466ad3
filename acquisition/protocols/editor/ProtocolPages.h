#pragma once
// The pages of the protocol editor in single-image mode (and the general
// page, which also serves the multiple-image mode).
#include "acquisition/protocols/editor/ApplicationCells.h"
#include "acquisition/protocols/editor/ProtocolPage.h"
#include "acquisition/ui/BitmapSlider.h"
#include "acquisition/ui/TransparentControls.h"
#include "platform/ui/Controls.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CButton;
class CIconComboItems;
class CComboBox;
class CMetaProtocol;

// Display mode, gamma, saturation and inverse display, palette, autofit,
// clarity and vignetting correction.
class CConfig_Display : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_Display)
public:
    static constexpr UINT IDD = 260;
    static constexpr UINT_PTR kGammaTimer = 1000;
    explicit CConfig_Display(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    void RefreshControls() override;
    void Refresh();

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void OnGammaTimer();
    void OnPaletteChosen();

    UINT_PTR m_gammaTimer = 0;
    int32_t m_lastPresetKind = -1;
};

// Print options: image name, date and time, text colour, free text.
class CConfig_Print : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_Print)
public:
    static constexpr UINT IDD = 261;
    explicit CConfig_Print(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    void RefreshControls() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// User, avatar, bit depth, single view, file naming and format, folders;
// bound to a protocol or (multiple-image mode) to a meta protocol.
class CConfig_General : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_General)
public:
    static constexpr UINT IDD = 262;
    explicit CConfig_General(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    using CProtocolPage::CreatePage;
    BOOL CreatePage(int left, int top, int right, int bottom, CMetaProtocol* meta, CWnd* parent);
    void RefreshControls() override;
    void Refresh();
    void ApplyVisibility();
    // Fills a combo with the avatar pictures (item i: avatar i), drawn as icons.
    static void FillAvatarCombo(CComboBox& combo);
    static CIconComboItems& AvatarIcons();
    // The image folder browser (the simplified page uses it too).
    void OnBrowseFolder();

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void UpdateSimplified();

    CMetaProtocol* m_pMeta = nullptr;
};

// The preview settings: sensitivity, extended resolution, display grid, and
// the preview's lighting, filter and aperture shown read-only.
class CConfigLive : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfigLive)
public:
    static constexpr UINT IDD = 257;
    explicit CConfigLive(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    void RefreshControls() override;
    void RefreshSelections();
    void ApplyCabinetVisibility();

    // ---- The focus and zoom presets per sample position
    enum : int { IDC_FOCUS_GRID = 1215, IDC_ZOOM_GRID = 1217, IDC_FOCUS_RESET = 1057, IDC_ZOOM_RESET = 1058 };
    static constexpr int kPresetRows = 6;
    void FillPresetGrid(bool focus);
    // A row chosen in a grid (-1: none); the grid's reset button follows it.
    void OnPresetRowChanged(bool focus, int row);
    // The typed value of the selected row, checked, stored and shown again;
    // false when nothing was checked (the cell keeps the typed text).
    bool OnPresetEdited(bool focus, const QString& text);
    void OnResetPreset(bool focus);
    int GetSelectedPresetRow(bool focus) const { return focus ? m_focusRow : m_zoomRow; }
    CGridCtrl* PresetGrid(bool focus);

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    CClickGrid m_focusGrid;
    CClickGrid m_zoomGrid;
    int m_focusRow = -1;
    int m_zoomRow = -1;
    int m_limits[7] = {0, 0, 0, 0, 0, 0, 0};
};

// The acquisition half of the protocol (editor layout).
class CConfig_Exposure : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_Exposure)
public:
    static constexpr UINT IDD = 259;
    static constexpr UINT_PTR kTestTimeTimer = 1412;
    static constexpr UINT_PTR kSerialTimer = 1529;
    static constexpr UINT_PTR kSecondRowTimer = 1530;
    // Started by a filter or aperture change in the bar during an acquisition.
    static constexpr UINT_PTR kFilterWaitTimer = 1388;
    static constexpr UINT_PTR kLensRefreshTimer = 1136;
    explicit CConfig_Exposure(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    void RefreshControls() override { LoadFromProtocol(0); }
    void LoadFromProtocol(int showMessages);
    void OnLightingChanged();
    void OnSampleTypeChanged(bool fluorescence);
    void FillFilterCombo();
    void SelectProtocolFilter();
    void ApplyCabinetVisibility();
    void PlaceSampleCombo();
    static void FillExtraModeCombo(CComboBox& combo);
    void ShowManualExposureControls();
    void ShowSerialMode();

    // ---- The bar layout (the acquisition-time protocol bar)
    // capture mode: 2 serial, 3 automatic, other values a single exposure.
    void FillFromProtocol(int captureMode, bool firstTime);
    // A defined filter list whose filter this protocol has not chosen (no
    // filter selected, or a protocol older than version 10) is framed in
    // colour 446 around the filter label.
    bool ShowsFilterWarning();
    void EnableControls(bool stopped, bool livePreview, bool autofocus);
    void RefreshFromProtocol();
    void RefillSensitivityCombo();
    void MarkModified();
    void ShowBarTitle(bool modified);
    // The protocol as it is now becomes the reference of the modified mark.
    void ResetReference();
    bool IsBarLayout() const { return m_bBar; }
    bool IsModified() const;
    // The bar's notification of the modified mark and its save routine.
    std::function<void(bool)> m_onModified;
    std::function<bool()> m_saveApplication;
    BOOL PreTranslateMessage(MSG* pMsg) override;

    // ---- The bar's lens and white-light rows
    static constexpr UINT_PTR kFocusMoveTimer = 1460;
    static constexpr UINT_PTR kWhiteLightTimer = 1462;
    // Sent by the zoom arrows while held (wParam 1 or 2) and at release (0).
    static constexpr UINT WM_ZOOM_ARROW = WM_USER + 113;
    enum : int { IDC_FOCUS_LABEL = 1414, IDC_FOCUS_UP80 = 1452, IDC_FOCUS_UP10 = 1127, IDC_FOCUS_DOWN10 = 1128,
                 IDC_FOCUS_DOWN80 = 1453, IDC_FOCUS_VALUE = 1415, IDC_FOCUS_RESET = 1456, IDC_ZOOMROW_LABEL = 1416,
                 IDC_ZOOM_RUN0 = 1454, IDC_ZOOM_STEP0 = 1129, IDC_ZOOM_STEP1 = 1130, IDC_ZOOM_RUN1 = 1455,
                 IDC_ZOOM_VALUE = 1418, IDC_WHITE_LABEL = 1457, IDC_WHITE_SLIDER = 1458, IDC_WHITE_VALUE = 1417,
                 IDC_WHITE_RESET = 1459 };
    void RefreshFocusDisplay();
    // False when the value would put the focus outside the calibration.
    bool ChangeFocusPreset(int value);
    void OnFocusButton(int id);
    void OnZoomArrow(WPARAM direction);
    void OnZoomStep(bool direction);
    void MoveLensToFocusPreset();
    void ShowZoomValue(int value);
    void RefreshZoomDisplay();
    void InitWhiteLightSlider();
    void ShowWhiteLightValue(bool moveThumb);
    void OnWhiteLightSlider(int position, bool moved);
    void ApplyWhiteLight(int position, bool send);
    void OnWhiteLightReset();
    int GetTrayPosition() const { return m_tray; }
    bool IsFilterWaitPending() const { return m_filterTimer; }
    bool IsLensRefreshPending() const { return m_lensTimer; }
    // The bar's one-time styling: label colours and fonts, the pictures of
    // the focus and zoom buttons.
    void StyleBarControls();
    bool IsFocusMovePending() const { return m_focusTimer; }

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowTimeInEdits(int32_t ms, bool secondRow);
    void CommitSerialTime(bool secondRow, bool snap);
    void ShowManualEdits(int32_t ms);
    void ShowExposureLabel(int32_t value, bool slider);
    // After a new sensitivity in the editor: the manual exposure held to the
    // long-exposure bound of that sensitivity.
    void BoundExposureToSensitivity();
    void OnTestTime();
    void OnManualEditsChanged();
    bool LightingCorrection();
    BOOL HandleCommand(WPARAM wParam, LPARAM lParam);
    void PlaceRow(int labelId, int controlId, int x, int y, int labelWidth, int controlWidth);
    void PlaceTimeRow(int labelId, const int (&ids)[6], int x, int y);
    void DrawFilterWarning();

    std::unique_ptr<CAcqProtocol> m_reference;
    bool m_bBar = false;
    bool m_bSuppress = false;
    bool m_bManualActive = true;
    int32_t m_lastSerial = -1;
    int32_t m_lastSecond = -1;
    int32_t m_lastSliderStep = 0;
    // The lens rows: tray position code (1-based) with its lens reference,
    // the lens limits, the focus calibration, the white-light position index
    // (-1 until read) and whether the two timers run.
    void ReadTrayPosition();
    void PlaceLensRows(int captureMode);
    bool WhiteLightLighting();
    int AcquisitionMode();
    int WhiteLightIndex();
    void SendWhiteLight(int group, bool live);
    // In the bar: the lighting, filter and aperture changes sent to the cabinet.
    void OnBarLightingChanged();
    void OnBarFilterChanged();
    void OnBarApertureChanged(int previous);
    void OnFilterWait();
    void OnLensRefresh();
    int m_tray = 1;
    int m_focusRef = 0;
    int m_limits[7] = {0, 0, 0, 0, 0, 0, 0};
    int m_focusMin = 0, m_focusMax = 0;
    int m_whitePos = -1;
    bool m_focusTimer = false, m_whiteTimer = false;
    bool m_filterTimer = false, m_lensTimer = false;
    // The zoom arrows send WM_ZOOM_ARROW while held; the focus buttons and
    // the zoom steps carry pictures in the bar.
    CButtonSTZoom m_zoomArrows[2];
    CButtonST m_lensButtons[6];
    std::vector<std::unique_ptr<CTransparentStatic>> m_barLabels;
    CBitmapSlider m_whiteSlider;
};

// The few settings a routine user needs.
class CConfig_Simplified : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_Simplified)
public:
    static constexpr UINT IDD = 720;
    explicit CConfig_Simplified(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    BOOL CreateInParent(int left, int top, int right, int bottom, CAcqProtocol* protocol, CWnd* parent);
    void RefreshControls() override { RefreshFromProtocol(true); }
    void RefreshFromProtocol(bool quiet);
    void UpdateLightingControls();
    void FillFilterCombo();
    void UpdateVisibility();

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void SelectFilter(bool quiet);
    void RefillFilters();
    void AfterAcquisitionChange();
};

// The treatments applied after each acquisition.
class CConfig_Process : public CProtocolPage
{
    DECLARE_DYNAMIC(CConfig_Process)
public:
    static constexpr UINT IDD = 630;
    explicit CConfig_Process(CWnd* pParent = nullptr) : CProtocolPage(IDD, pParent) {}
    BOOL CreateInParent(int left, int top, int right, int bottom, CAcqProtocol* protocol, CWnd* parent)
    {
        return CreatePage(left, top, right, bottom, protocol, parent);
    }
    void RefreshControls() override;
    int GetThresholdMin() const { return m_thresholdMin; }

protected:
    void FillControls() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnThresholdChanged();

    bool m_bWriting = false;
    int m_thresholdMin = -1;
    int m_thresholdMax = -1;
};

// Combo helpers the pages and the image view share.
int ComboGetCurSel(CComboBox& combo);
void GetComboSelection(CComboBox& combo, uint8_t& value);
void GetFilterFromCombo(CComboBox& combo, uint8_t& position, bool fluorescenceOnly);
