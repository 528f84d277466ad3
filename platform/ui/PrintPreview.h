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
#include "platform/ui/Controls.h"
#include "platform/ui/Printing.h"
#include "platform/ui/Wnd.h"

#include <QImage>

#include <memory>

class CView;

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
