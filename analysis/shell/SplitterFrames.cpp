#include "analysis/shell/SplitterFrames.h"

#include "analysis/shell/AnalysisViews.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/MainFrame.h"
#include "platform/services/Services.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNCREATE(CImageSplitter, CMDIChildWnd)
IMPLEMENT_DYNCREATE(CImageEnhSplitter, CMDIChildWnd)

namespace {

SIZE ScreenPaneSize()
{
    RECT screen{};
    oz::ScreenService().ScreenRect(screen);
    return {std::max<int32_t>(screen.right - screen.left, 800), std::max<int32_t>(screen.bottom - screen.top, 600)};
}

} // namespace

BOOL CImageSplitter::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    const SIZE pane = ScreenPaneSize();
    if (!m_outer.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_outer.CreateView(0, 0, RUNTIME_CLASS(CFunctionsFormView), pane, pContext))
        return FALSE;
    if (!m_inner.CreateStatic(&m_outer, 1, 2, WS_CHILD | WS_VISIBLE | WS_BORDER, m_outer.IdFromRowCol(1, 0)))
        return FALSE;
    if (!m_inner.CreateView(0, 0, RUNTIME_CLASS(CFormImageView), SIZE{pane.cx, pane.cy}, pContext) ||
        !m_inner.CreateView(0, 1, RUNTIME_CLASS(CFormResView), SIZE{100, pane.cy}, pContext))
        return FALSE;
    m_inner.SetSplitterWidth(false, 20);
    m_outer.SetSplitterWidth(true, 1);
    RECT screen{};
    oz::ScreenService().ScreenRect(screen);
    m_nImageColumnWidth = screen.right - screen.left;
    Layout();
    m_inner.SetBitmaps(200, 201, 202);
    return TRUE;
}

LRESULT CImageSplitter::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PANEL_HEIGHT) {
        if (m_outer.GetSafeHwnd()) {
            const CFunctionsFormView* panel = GetFunctionsView();
            m_outer.SetRowInfo(0, std::max(panel ? panel->GetWantedHeight() : 100, 100), 100);
            m_outer.RecalcLayout();
        }
        return 0;
    }
    const LRESULT result = CMDIChildWnd::WindowProc(message, wParam, lParam);
    if (message == WM_MDIACTIVATE && HWND(lParam) == GetSafeHwnd()) {
        // Activated: the image column at its last share again, and only this
        // document's function panels shown.
        SetSplitPercent(-1);
        CGelmoraApp* app = GetGelmoraApp();
        if (app && app->GetMainFrame())
            app->GetMainFrame()->ShowActiveFunctionPanels();
    }
    return result;
}

void CImageSplitter::Layout()
{
    if (!m_outer.GetSafeHwnd() || !m_inner.GetSafeHwnd())
        return;
    const CFunctionsFormView* panel = GetFunctionsView();
    m_outer.SetRowInfo(0, std::max(panel ? panel->GetWantedHeight() : 100, 100), 100);
    m_outer.SetRowInfo(1, 0, 0);
    m_inner.SetColumnInfo(0, std::max(m_nImageColumnWidth, 0), 100);
    m_outer.RecalcLayout();
    m_inner.RecalcLayout();
}

void CImageSplitter::OnSize(UINT nType, int cx, int cy)
{
    CMDIChildWnd::OnSize(nType, cx, cy);
    Layout();
}

CFunctionsFormView* CImageSplitter::GetFunctionsView() const
{
    return m_outer.GetSafeHwnd() ? dynamic_cast<CFunctionsFormView*>(m_outer.GetPane(0, 0)) : nullptr;
}

CFormImageView* CImageSplitter::GetImageView() const
{
    return m_inner.GetSafeHwnd() ? dynamic_cast<CFormImageView*>(m_inner.GetPane(0, 0)) : nullptr;
}

CFormResView* CImageSplitter::GetResultView() const
{
    return m_inner.GetSafeHwnd() ? dynamic_cast<CFormResView*>(m_inner.GetPane(0, 1)) : nullptr;
}

void CImageSplitter::SetSplitPercent(int percent)
{
    CRect client;
    GetClientRect(&client);
    if (client.IsRectEmpty())
        return;
    const int w = client.Width();
    if (percent < 0) {
        m_nImageColumnWidth = w * m_nImageColumnPercent / 100;
    } else {
        m_nImageColumnWidth = percent * w / 100;
        m_nImageColumnPercent = percent;
    }
    m_inner.SetColumnInfo(0, m_nImageColumnWidth, 100);
    m_inner.SetColumnInfo(1, std::max(0, w - m_nImageColumnWidth), 100);
    m_inner.RecalcLayout();
}

int CImageSplitter::GetImageColumnPercent() const
{
    CRect client;
    GetClientRect(&client);
    if (client.Width() <= 0)
        return 0;
    int current = 0, minimum = 0;
    m_inner.GetColumnInfo(0, current, minimum);
    return (current + m_inner.GetSplitterWidth(false) + 2) * 100 / client.Width();
}

void CImageSplitter::ActivateFrame(int nCmdShow)
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->SendMessage(WM_MDIMAXIMIZE, WPARAM(GetSafeHwnd()), 0);
    CMDIChildWnd::ActivateFrame(nCmdShow);
}

BOOL CImageEnhSplitter::OnCreateClient(LPCREATESTRUCT, CCreateContext* pContext)
{
    const SIZE pane = ScreenPaneSize();
    if (!m_splitter.CreateStatic(this, 2, 1, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST))
        return FALSE;
    if (!m_splitter.CreateView(0, 0, RUNTIME_CLASS(CEnhFunctionFormView), pane, pContext) ||
        !m_splitter.CreateView(1, 0, RUNTIME_CLASS(CFormImageView), pane, pContext))
        return FALSE;
    m_splitter.SetSplitterWidth(true, 1);
    m_splitter.SetRowInfo(0, 200, 100);
    m_splitter.SetRowInfo(1, 0, 0);
    return TRUE;
}

namespace {

// Print (its command and the question whether anything takes it, which
// greys or enables the menu item) goes to the image pane.
bool RoutePrintToImage(CFormImageView* view, UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    return nID == ID_FILE_PRINT && (nCode == CN_COMMAND || nCode == CN_UPDATE_COMMAND_UI) && view &&
           view->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

} // namespace

BOOL CImageSplitter::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (CMDIChildWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return RoutePrintToImage(GetImageView(), nID, nCode, pExtra, pHandlerInfo) ? TRUE : FALSE;
}

BOOL CImageEnhSplitter::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo)
{
    if (RoutePrintToImage(GetImageView(), nID, nCode, pExtra, pHandlerInfo))
        return TRUE;
    return CMDIChildWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

CFormImageView* CImageEnhSplitter::GetImageView() const
{
    return m_splitter.GetSafeHwnd() ? dynamic_cast<CFormImageView*>(m_splitter.GetPane(1, 0)) : nullptr;
}

void CImageEnhSplitter::ActivateFrame(int nCmdShow)
{
    if (CMDIFrameWnd* frame = GetMDIFrame())
        frame->SendMessage(WM_MDIMAXIMIZE, WPARAM(GetSafeHwnd()), 0);
    CMDIChildWnd::ActivateFrame(nCmdShow);
}

} // namespace lanix
