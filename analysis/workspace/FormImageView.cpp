#include "analysis/workspace/FormImageView.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace lanix {

IMPLEMENT_DYNCREATE(CFormImageView, CView)

CImageDoc* CFormImageView::GetDocument() const { return dynamic_cast<CImageDoc*>(m_pDocument); }

int CFormImageView::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CView::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_image.Create(QString(), WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), this, 1057);
    m_image.CreateScrollBars();
    return 0;
}

void CFormImageView::Bind()
{
    CImageDoc* doc = GetDocument();
    m_image.SetDocument(doc);
    CDib* image = doc ? doc->GetImage() : nullptr;
    m_image.SetImage(image ? image->GetDisplayImage() : nullptr);
    m_image.UpdateClientSize();
    int w = 0, h = 0;
    m_image.GetImageSize(w, h);
    m_image.UpdateScrollBars(w, h, false);
    m_image.Invalidate(TRUE);
}

void CFormImageView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!m_toolbar.GetSafeHwnd()) {
        CImageDoc* doc = GetDocument();
        const int16_t type = doc && doc->GetAnalyse() ? doc->GetAnalyse()->type : 0;
        m_toolbar.CreateBar(this, type);
        m_toolbar.ShowMwButton();
        CRect client;
        GetClientRect(&client);
        Layout(client.Width(), client.Height());
    }
    Bind();
}

void CFormImageView::Layout(int cx, int cy)
{
    int bar = 0;
    if (m_toolbar.GetSafeHwnd()) {
        m_toolbar.PlaceAtViewBottom(this);
        CRect r;
        m_toolbar.GetWindowRect(&r);
        bar = r.Height();
    }
    if (m_image.GetSafeHwnd())
        m_image.MoveWindow(0, 0, cx, std::max(0, cy - bar));
}

LRESULT CFormImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_TOOLBAR_OPERATION)
        return CView::WindowProc(message, wParam, lParam);
    // The image control's share of the strip's operations; the others come
    // with the analysis windows.
    switch (wParam) {
    case kOpFitToWindow: m_image.SetFitToWindow(!m_image.IsFitToWindow()); break;
    case kOpZoom:
        m_image.SetFitToWindow(false);
        m_image.SetZoomPercent(int(lParam));
        break;
    case kOpClipboard: {
        // The image as shown, with what is drawn over it.
        CBaseDib shown;
        CClientDC dc(&m_image);
        if (m_image.CopyToBitmap(&dc, &shown))
            m_image.CopyToClipboard(this, &shown);
        return 0;
    }
    default: return 0;
    }
    Bind();
    return 0;
}

void CFormImageView::OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint)
{
    CView::OnUpdate(pSender, lHint, pHint);
    Bind();
}

void CFormImageView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    if (m_image.GetSafeHwnd()) {
        Layout(cx, cy);
        Bind();
    }
}

} // namespace lanix
