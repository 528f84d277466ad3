#pragma once
// The analysis image pane: the image control over the pane, the tool strip
// along its bottom (its zoom and fit commands reach the image control). It is
// the image pane of the analysis frame and of the enhancement frame.
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/StaticImgView.h"
#include "platform/ui/DocView.h"

#include <cstdint>
#include <memory>

namespace lanix {

class CImageDoc;
class CCommentaire;
class CKDAreaRectTracker;
class CEnhFunctionFormView;
class CEnhCroppingDlg;
class CEnhRotateDlg;
class CEnhCommentDlg;
class CSingleDialog;

class CFormImageView : public CView
{
    DECLARE_DYNCREATE(CFormImageView)

public:
    CImageDoc* GetDocument() const;
    CStaticImgView& ImageControl() { return m_image; }
    CDlgToolbarView& Toolbar() { return m_toolbar; }
    void OnInitialUpdate() override;
    void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnSize(UINT nType, int cx, int cy) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnDraw(CDC*) override {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

public:
    // WM_USER + 24: the image enhancement commands (FormImageViewEnhance.cpp).
    LRESULT OnEnhancement(WPARAM wParam, LPARAM lParam);

private:
    void Bind();
    void Layout(int cx, int cy);
    CStaticImgView m_image;
    CDlgToolbarView m_toolbar;

public:
    // (added for the function panel)
    // Whether the user may enter step (group, step) of each panel kind.
    bool IsMwStepAvailable(uint8_t group, uint8_t step) const;
    bool IsOdStepAvailable(uint8_t group, uint8_t step) const;
    bool IsColonyStepAvailable(uint8_t group, uint8_t step) const;

    // (added for the image enhancement)
public:
    // The pseudo-colour palette of a code (0: the user's design) into the document.
    void SetPalette(int32_t code);
    // The document's enhancement list applied again to its image, oldest first.
    void ReplayEnhancements(bool withPanel, bool audit);
    void EditPseudoColor();
    void UndoPseudoColorStep();
    void ResetPseudoColor();
    void AskOptimalDisplay();
    // The enhancement panel above the image (the frame's pane (0, 0)); null
    // in other frames.
    CEnhFunctionFormView* GetEnhancementPanel() const;
    CEnhCroppingDlg* GetCropDialog() const { return m_pEnhCropDlg.get(); }
    CEnhRotateDlg* GetRotateDialog() const { return m_pEnhRotateDlg.get(); }
    CEnhCommentDlg* GetCommentDialog() const { return m_pEnhCommentDlg.get(); }
    CKDAreaRectTracker* GetEnhCropTracker() const { return m_pEnhCropTracker.get(); }
    CCommentaire* GetEnhCurrentAnnotation() const { return m_pEnhAnnotation; }
    // The optimal display question's remembered answer (0 ask, 1 yes, 2 no).
    int m_nOptimalAnswer = 0;
    bool m_bOptimalLastNo = false;

private:
    void EnhRotate90(bool audit);
    void EnhMirror(bool rows, bool audit);
    void EnhInvert(LPARAM lParam);
    void EnhBrightnessContrast(bool contrast, int value);
    void EnhReset();
    void EnhUndo(int count);
    void EnhCrop(int action);
    void EnhRotation(int action);
    void EnhAnnotation(int action);
    void EnhRestoreUnprocessed();
    void EnhRelayout();
    void EnhPlaceToolDialog(CSingleDialog& dlg, int extendUp, int extendDown);
    void EnhSetAnnotation(CCommentaire* annotation);
    std::shared_ptr<CEnhCroppingDlg> m_pEnhCropDlg;
    std::shared_ptr<CEnhRotateDlg> m_pEnhRotateDlg;
    std::shared_ptr<CEnhCommentDlg> m_pEnhCommentDlg;
    std::shared_ptr<CKDAreaRectTracker> m_pEnhCropTracker;
    CCommentaire* m_pEnhAnnotation = nullptr;
};

} // namespace lanix
