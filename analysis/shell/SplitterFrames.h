#pragma once
// The analysis window (function panel above, image and result panes below,
// the image column at a chosen share of the width) and the image
// enhancement window (enhancement panel above the image).
#include "acquisition/ui/StaticSplitterWnd.h"
#include "platform/ui/FrameWnd.h"

namespace lanix {

class CFormImageView;
class CFunctionsFormView;
class CFormResView;

class CImageSplitter : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CImageSplitter)

public:
    CFunctionsFormView* GetFunctionsView() const;
    CFormImageView* GetImageView() const;
    CFormResView* GetResultView() const;
    // The image column at percent of the client width (negative: the last percent).
    void SetSplitPercent(int percent);
    int GetImageColumnPercent() const;
    void ActivateFrame(int nCmdShow = -1) override;

    // Print that the active pane does not take (the function panel has the
    // focus most of the time) prints the image pane.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

    CStaticSplitterWnd m_outer;
    CStaticSplitterWnd m_inner;
    int m_nImageColumnWidth = 0;
    int m_nImageColumnPercent = 100;

    // WM_USER+4: the function panel's row takes the panel's wanted height again.
    static constexpr UINT WM_PANEL_HEIGHT = WM_USER + 4;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
    void OnSize(UINT nType, int cx, int cy) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Layout();
};

class CImageEnhSplitter : public CMDIChildWnd
{
    DECLARE_DYNCREATE(CImageEnhSplitter)

public:
    CFormImageView* GetImageView() const;
    void ActivateFrame(int nCmdShow = -1) override;

    CStaticSplitterWnd m_splitter;

    // Print goes to the image pane whichever pane is active.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) override;

protected:
    BOOL OnCreateClient(LPCREATESTRUCT lpcs, CCreateContext* pContext) override;
};

} // namespace lanix
