#pragma once
// Print preview. CView::OnFilePrintPreview prepares a preview job
// (OnPreparePrinting with m_bPreview set: no print dialog, a default printer
// is needed), begins it (OnBeginPrinting) and opens a CPreviewView: a window
// of its own over the view's frame, which is disabled meanwhile. The window
// draws the current page (OnPrepareDC, OnPrint) into a picture of the default
// printer's paper, at 96 dots an inch, and shows it fitted below a row of
// buttons: Print, Previous page, Next page and Close. Close ends the preview
// through the view's OnEndPrintPreview (whose default ends the sequence with
// OnEndPrinting); Print ends it the same way and then sends ID_FILE_PRINT
// to the main window, which routes it to the active view. One preview is
// open at a time.
//
// A program may give its own preview class (derived from CPreviewView, made
// by a factory) and, instead of the row of buttons, a tool-bar dialog: a
// template whose controls carry the preview's commands (AFX_ID_PREVIEW_...)
// and any of the program's own. oz::DoPrintPreview opens such a preview. The
// bar's commands and notifications go to the preview window, which answers
// the preview commands itself and routes the others through its command map
// (a derived class adds its handlers there); after every command and page the
// update handlers of the preview's command map set the bar's controls.
// Up to two pages are shown side by side (AFX_ID_PREVIEW_NUMPAGE switches,
// when the print info's m_nNumPreviewPages allows two) and the page can be
// zoomed in two steps (ZOOMIN, ZOOMOUT).
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Wnd.h"

#include <QImage>

#include <functional>
#include <memory>

class CView;
class CPreviewView;

namespace oz {
// Opens the print preview of view with the preview class the factory makes
// (a plain CPreviewView when empty) and the bar of dialog template
// toolBarTemplate (0: the standard buttons). FALSE when it could not be
// opened: no default printer, the view's OnPreparePrinting refused, another
// preview is open, or the window or its bar could not be made (the job is
// then ended). CView::OnFilePrintPreview is DoPrintPreview(view, 0, {}).
BOOL DoPrintPreview(CView* view, UINT toolBarTemplate, const std::function<CPreviewView*()>& makeView);
} // namespace oz

// The preview's commands (the ids of the class library's preview bar).
constexpr UINT AFX_ID_PREVIEW_CLOSE = 0xE300, AFX_ID_PREVIEW_NUMPAGE = 0xE301, AFX_ID_PREVIEW_NEXT = 0xE302,
               AFX_ID_PREVIEW_PREV = 0xE303, AFX_ID_PREVIEW_PRINT = 0xE304, AFX_ID_PREVIEW_ZOOMIN = 0xE305,
               AFX_ID_PREVIEW_ZOOMOUT = 0xE306;

class CPreviewView : public CWnd
{
public:
    CPreviewView();
    ~CPreviewView() override;

    // Opens the preview of the view's prepared and begun job: FALSE (nothing
    // opened, the caller ends the job) when the window cannot be made.
    BOOL Start(CView* printView, std::unique_ptr<CPrintInfo> info, const PrinterPaper& paper);
    // The same with the bar of a dialog template (0: the standard buttons).
    BOOL Start(CView* printView, std::unique_ptr<CPrintInfo> info, const PrinterPaper& paper, UINT toolBarTemplate);

    CView* GetPrintView() const { return m_pPrintView; }
    CPrintInfo* GetPrintInfo() const { return m_pPreviewInfo.get(); }
    CDC* GetPreviewDC() const;
    UINT GetCurrentPage() const { return m_nCurrentPage; }
    // The paper of the page shown, with what the view drew on it.
    const QImage& GetPagePicture() const { return m_page; }
    // Shows a page of the job (ignored outside its page range).
    void ShowPage(UINT page);
    // Close and Print (the preview's buttons run these).
    void ClosePreview();
    void PrintAndClose();

    // The preview that is open, null when none.
    static CPreviewView* Active();

    // The tool-bar dialog (null with the standard buttons).
    CDialog* GetToolBar() const { return m_pToolBar.get(); }
    // Pages shown side by side (1 or 2), the most allowed, the zoom step (0: whole pages).
    UINT GetPagesShown() const { return m_nPages; }
    UINT GetMaxPagesShown() const { return m_nMaxPages; }
    int GetZoomState() const { return m_nZoomState; }
    // The second page's picture when two are shown (else null).
    const QImage& GetSecondPagePicture() const { return m_second; }
    // Runs the update handlers for the bar's controls.
    void UpdateToolBar();

    // Called once the preview is shown and its first page drawn.
    virtual void OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    void OnSize(UINT nType, int cx, int cy) override;
    void OnClose() override;
    void PostNcDestroy() override;

private:
    class CPreviewDC;
    void RenderPage();
    void LayoutButtons();
    CRect PageArea() const;
    void End(bool thenPrint);

    class CPreviewBar;
    void SetPagesShown(UINT pages);
    void SetZoom(int state);
    int BarHeight() const;
    bool m_bKeepObject = false;

    std::unique_ptr<CDialog> m_pToolBar;
    QImage m_second;
    UINT m_nPages = 1;
    UINT m_nMaxPages = 1;
    int m_nZoomState = 0;
    CView* m_pPrintView = nullptr;
    HWND m_hPrintView = nullptr;
    HWND m_hDisabledOwner = nullptr;
    std::unique_ptr<CPrintInfo> m_pPreviewInfo;
    std::unique_ptr<CPreviewDC> m_pPreviewDC;
    QImage m_page;
    UINT m_nCurrentPage = 1;
    bool m_bEnding = false;
    CButton m_print, m_prev, m_next, m_close;
};
