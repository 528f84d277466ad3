#pragma once
// The 3-D intensity view of an image: a dialog that takes the image
// control's place in the image view and shows the image as a surface, with
// its zoom and scale-mode sliders, colour bar and buttons.
#include "acquisition/ui/BaseDialog.h"

#include <cstdint>

class CImageDoc;

class CDlg3DView : public CBDialog
{
    DECLARE_DYNAMIC(CDlg3DView)

public:
    static constexpr UINT IDD = 714;
    static constexpr UINT_PTR kRotationTimer = 1000;

    // reduced: the view is a pane of the image comparison frame.
    explicit CDlg3DView(CWnd* pParent = nullptr, bool reduced = false);
    ~CDlg3DView() override;

    // Opens the view over the rectangle (parent coordinates) for an image;
    // FALSE for no image, a colour image or when the window cannot be made.
    BOOL CreateView(CWnd* pView, const CRect& rect, CImageDoc* pImage);
    void SetPosition(int left, int top, int right, int bottom);
    void SetPosition(const CRect& rect) { SetPosition(rect.left, rect.top, rect.right, rect.bottom); }
    BOOL ShowImage(CImageDoc* pImage);
    void SetLivePreview(bool live, CImageDoc* pImage);
    void FreezeForImage(bool freeze, CImageDoc* pImage);
    void RedrawView();
    void StopRotation();
    void PrintView(CDC* pDC, void* pPrintInfo);
    void DrawToDC(CDC* pDC);
    void EndPrinting();
    BOOL OnCopy();

    CImageDoc* GetImage() const { return m_pImage; }
    bool IsReduced() const { return m_reduced; }
    bool IsRotating() const { return m_rotationTimer != 0; }
    bool AreButtonsHidden() const { return m_buttonsHidden; }

protected:
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    void ShowButtons(bool show);

    CImageDoc* m_pImage = nullptr;
    UINT_PTR m_rotationTimer = 0;
    bool m_reduced = false;
    int m_initialZoomPosition = 2;
    int m_lastScaleMode = -1;
    int m_savedScalePosition = 2;
    bool m_defaultShown = false;
    int m_presetIndex = 0;
    bool m_frozen = false;
    bool m_live = false;
    bool m_buttonsHidden = false;
};
