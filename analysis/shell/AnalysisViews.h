#pragma once
// The panes of the analysis and enhancement windows. The analysis image pane
// shows its document's image in the image control; the function panel, the
// result pane and the enhancement panel are empty panes that keep their
// place in the frames until their contents are built.
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/StaticImgView.h"
#include "platform/ui/DocView.h"

namespace lanix {

class CImageDoc;

// The analysis image pane: the image control over the pane, the tool strip
// along its bottom (its zoom and fit commands reach the image control).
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

private:
    void Bind();
    void Layout(int cx, int cy);
    CStaticImgView m_image;
    CDlgToolbarView m_toolbar;
};

// The function panel above the image: its panel kind (0 molecular weight,
// 1 to 3 optical-density kinds, 4 colony counting) and its wanted height.
class CFunctionsFormView : public CView
{
    DECLARE_DYNCREATE(CFunctionsFormView)

public:
    uint8_t m_nPanelKind = 0;
    int GetWantedHeight() const { return 120; }

protected:
    void OnDraw(CDC* pDC) override;
};

// The result pane beside the image.
class CFormResView : public CView
{
    DECLARE_DYNCREATE(CFormResView)

protected:
    void OnDraw(CDC* pDC) override;
};

// The enhancement panel above the image.
class CEnhFunctionFormView : public CView
{
    DECLARE_DYNCREATE(CEnhFunctionFormView)

protected:
    void OnDraw(CDC* pDC) override;
};

} // namespace lanix
