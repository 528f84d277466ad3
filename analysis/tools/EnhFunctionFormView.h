#pragma once
// The image enhancement panel above the image: eighteen function buttons, the
// contrast and brightness values and the progress bar of a replay. It never
// touches pixels: each function is a command to the image view of its frame
// (WM_USER + 24), a tool dialog the image view opens, a modal dialog or a
// template file of the document.
#include "analysis/shell/KDFormView.h"

#include <QString>
#include <QStringList>

#include <array>
#include <memory>

class CButtonST;
class CEdit;
class CProgressCtrl;
class CSliderCtrl;
class CTransparentButton;
class CUndoHistoryPopup;
class CImageOpList;

namespace lanix {

class CSelectFunction;
class CImageDoc;
class CTransparentGroupBox;

class CEnhFunctionFormView : public CKDFormView
{
    DECLARE_DYNCREATE(CEnhFunctionFormView)

public:
    static constexpr UINT IDD = 107;
    enum : UINT {
        IDC_SAVE = 1136, IDC_PRINT = 1169, IDC_UNDO = 1277, IDC_CANCEL_ALL = 1274, IDC_SAVE_TEMPLATE = 1292,
        IDC_LOAD_TEMPLATE = 1293, IDC_GLP = 1298, IDC_HELP_BUTTON = 1284, IDC_HOME = 1223, IDC_TEXT = 1224,
        IDC_PSEUDO = 1273, IDC_INVERSION = 1275, IDC_CROP = 1276, IDC_ROTATION = 1291, IDC_ROTATE90 = 1281,
        IDC_MIRROR_H = 1282, IDC_MIRROR_V = 1283, IDC_ANALYSE = 1300,
        IDC_GROUP = 1285, IDC_LABEL_CONTRAST = 1286, IDC_LABEL_BRIGHTNESS = 1287, IDC_TRACK_CONTRAST = 1288,
        IDC_TRACK_BRIGHTNESS = 1289, IDC_EDIT_CONTRAST = 1046, IDC_EDIT_BRIGHTNESS = 1047, IDC_PROGRESS = 1290
    };
    // The function buttons in the order of the template (top row, then bottom row).
    static constexpr std::array<UINT, 18> kButtonIds = {
        IDC_SAVE, IDC_PRINT, IDC_UNDO, IDC_CANCEL_ALL, IDC_SAVE_TEMPLATE, IDC_LOAD_TEMPLATE, IDC_GLP,
        IDC_HELP_BUTTON, IDC_HOME, IDC_TEXT, IDC_PSEUDO, IDC_INVERSION, IDC_CROP, IDC_ROTATION, IDC_ROTATE90,
        IDC_MIRROR_H, IDC_MIRROR_V, IDC_ANALYSE};
    static constexpr UINT_PTR kValueTimer = 1000;
    static constexpr UINT kValueDelay = 500;
    // The tool dialog kinds CloseToolDialogs keeps.
    enum ToolKind : int { kKeepNone = 0, kKeepCrop = 1, kKeepRotation = 2, kKeepText = 3 };

    CEnhFunctionFormView();
    ~CEnhFunctionFormView() override;

    CImageDoc* GetDocument() const;
    void OnInitialUpdate() override;

    // Every button unhighlighted but the one given (0: none), highlighted when on.
    void HighlightFunctionButton(UINT id, bool on);
    UINT GetHighlightedButton() const { return m_nHighlighted; }
    void SetContrast(int percent);
    void SetBrightness(int percent);
    void ShowProgress(int count);
    void StepProgress();
    void HideProgress();
    // The n newest enhancements undone (the undo history's choice).
    void UndoActions(int n);
    void ApplyDialogFont();
    void CloseToolDialogs(int keep);
    // The undo history's lines, newest first.
    static QStringList UndoHistoryLines(CImageOpList& ops);
    // A click on a function button (its right tested first).
    void OnFunctionButton(UINT id);

    CButtonST* GetButton(UINT id) const;
    CEdit* ContrastEdit() const { return m_pEdits[0].get(); }
    CEdit* BrightnessEdit() const { return m_pEdits[1].get(); }
    CSliderCtrl* ContrastTrack() const { return m_pTracks[0].get(); }
    CSliderCtrl* BrightnessTrack() const { return m_pTracks[1].get(); }
    CProgressCtrl* Progress() const { return m_pProgress.get(); }
    CUndoHistoryPopup* GetUndoPopup() const { return m_pUndoPopup; }
    CSelectFunction* GetSelectFunction() const { return m_pSelectFunction.get(); }
    int GetPendingKind() const { return m_nPendingKind; }

    // The window the commands go to (null: the image view of the frame).
    CWnd* m_pTargetView = nullptr;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateControls();
    void StyleButtons();
    CWnd* ImageView() const;
    LRESULT SendToView(WPARAM wParam, LPARAM lParam);
    bool HasRight(int right) const;
    void SetValue(int which, int percent);
    void OnValueEdit(int which);
    void OnValueScroll(int which, UINT code);
    void StartValueTimer(int kind);
    void StopValueTimer();
    void OpenUndoHistory();
    void OnTemplate(bool load);
    void OnGlp();
    void OnAnalyse();

    std::array<std::unique_ptr<CButtonST>, 18> m_buttons;
    std::array<std::unique_ptr<CEdit>, 2> m_pEdits;       // contrast, brightness
    std::array<std::unique_ptr<CSliderCtrl>, 2> m_pTracks; // contrast, brightness
    std::array<std::unique_ptr<CTransparentButton>, 2> m_pLabels;
    std::unique_ptr<CTransparentGroupBox> m_pGroup;
    std::unique_ptr<CProgressCtrl> m_pProgress;
    std::unique_ptr<CFont> m_pFormFont;
    CBitmap m_background[2];   // 321, 322
    std::unique_ptr<CSelectFunction> m_pSelectFunction;
    CUndoHistoryPopup* m_pUndoPopup = nullptr;
    UINT_PTR m_nTimer = 0;
    int m_nPendingKind = 0;   // 1 brightness, 2 contrast
    uint8_t m_nBrightness = 50, m_nContrast = 50;
    bool m_bProgrammatic = true;
    bool m_bMouseSeen = false;
    UINT m_nHighlighted = 0;
};

} // namespace lanix
