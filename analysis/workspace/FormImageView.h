#pragma once
// The analysis image pane: the image control over the pane, the tool strip
// along its bottom (its zoom and fit commands reach the image control). It is
// the image pane of the analysis frame and of the enhancement frame.
#include "analysis/shell/DlgToolbarView.h"
#include "analysis/shell/StaticImgView.h"
#include "platform/ui/DocView.h"

namespace lanix {

class CImageDoc;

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

    // (added for the result pane)
public:
    // Saves what the result pane shows to a file chosen by the user (ResultExport.cpp).
    void ExportResults();
};

} // namespace lanix
