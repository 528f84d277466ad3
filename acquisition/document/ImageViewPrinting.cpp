// The image view's part in printing and print preview: the image is printed
// at 100 percent of the image control, whose fit-to-window state and zoom
// are kept while a preview runs and put back at the end.
#include "acquisition/document/ImageView.h"

#include "acquisition/document/StaticImgView.h"
#include "acquisition/workflow/Dlg3DView.h"
#include "acquisition/workflow/DlgToolbarView.h"
#include "platform/gdi/PrinterDC.h"
#include "platform/ui/Printing.h"

BOOL CImageView::OnPreparePrinting(CPrintInfo* pInfo)
{
    if (!pInfo->m_bPreview) {
        // A print without a preview keeps the display's state too, so that
        // a cancelled dialog and the end of the job give it back unchanged.
        SavePrintedZoom();
        // The page is laid out for the default printer before its dialog shows.
        PrinterPaper paper;
        if (oz::PrinterService().GetDefaultPaper(paper)) {
            CPrinterDC dc(QString(), paper);   // measures only: no document is started
            const int saved = dc.SaveDC();
            OnBeginPrinting(&dc, pInfo);
            dc.RestoreDC(saved);
        }
    }
    pInfo->SetMaxPage(1);
    if (DoPreparePrinting(pInfo))
        return TRUE;
    RestorePrintedZoom();
    return FALSE;
}

void CImageView::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    if (pInfo && pInfo->m_bPreview)
        SavePrintedZoom();
    if (m_p3DView) {
        m_p3DView->PrintView(pDC, pInfo);
        return;
    }
    m_imageControl->SetFitToWindow(false);
    if (m_toolbarPanel->GetSafeHwnd())
        m_toolbarPanel->EnableZoomEdit(true);
    m_imageControl->SetZoomPercent(100);
    LayoutImageControl(true);
    CKDFormView::OnBeginPrinting(pDC, pInfo);
}

void CImageView::OnEndPrinting(CDC* pDC, CPrintInfo* pInfo)
{
    CKDFormView::OnEndPrinting(pDC, pInfo);
    RestorePrintedZoom();
    if (m_p3DView && !m_relayoutOnDraw)
        m_p3DView->EndPrinting();
    m_relayoutOnDraw = 1;
}

void CImageView::SavePrintedZoom()
{
    m_printSavedFit = m_imageControl->IsFitToWindow() ? 1 : 0;
    m_printSavedZoom = m_imageControl->GetZoom();
    m_printSavedZoomFigure = m_toolbarPanel->GetSafeHwnd() ? m_toolbarPanel->GetZoom() : 100;
}

void CImageView::RestorePrintedZoom()
{
    if (!m_imageControl->GetSafeHwnd())
        return;
    m_imageControl->SetZoomPercent(int(m_printSavedZoom * 100));
    m_imageControl->SetFitToWindow(m_printSavedFit != 0);
    // The tool bar shows the display as it was: the Autofit button's state
    // and the zoom figure (typed only without Autofit).
    if (m_toolbarPanel->GetSafeHwnd())
        m_toolbarPanel->SetZoom(m_printSavedFit == 0, m_printSavedZoomFigure);
    LayoutImageControl(true);
}
