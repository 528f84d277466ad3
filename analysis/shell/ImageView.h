#pragma once
// The plain image view of the analysis program: the image of its document,
// scaled to the window with its aspect kept, on the program's dark
// background. On its first update it asks the main frame for the analysis of
// a document opened from an old analysis file or cut from an enhancement window.
#include "platform/ui/DocView.h"

#include <memory>

namespace lanix {

class CImageDoc;
class CSelectFunction;

class CImageView : public CView
{
    DECLARE_DYNCREATE(CImageView)

public:
    CImageView();
    ~CImageView() override;
    CImageDoc* GetDocument() const;
    // The function selection panel beside the image (null before the first update).
    CSelectFunction* GetSelectFunction() const { return m_pSelect.get(); }
    void RefreshDialogFont();
    void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView) override;
    void OnInitialUpdate() override;
    void OnDraw(CDC* pDC) override;
    // The rectangle the image is drawn into for a client area (centred, aspect kept).
    static RECT FitRect(int imageWidth, int imageHeight, int clientWidth, int clientHeight);

    int m_nDisplayLow = -1, m_nDisplayHigh = -1;
    bool m_bPostModeOnFirstUpdate = true;

protected:
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnDestroy() override;

private:
    // The client area left of the image: the panel's width and margins.
    int PanelWidth() const;

    std::unique_ptr<CSelectFunction> m_pSelect;
};

} // namespace lanix
