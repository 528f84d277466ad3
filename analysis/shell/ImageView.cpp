#include "analysis/shell/ImageView.h"

#include "acquisition/image/Dib.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/SelectFunction.h"
#include "analysis/workspace/Analyse.h"
#include "platform/gdi/Dc.h"

#include <algorithm>

namespace lanix {

namespace {
constexpr int kPanelMargin = 8;
}

IMPLEMENT_DYNCREATE(CImageView, CView)

CImageView::CImageView() = default;

CImageView::~CImageView() = default;

CImageDoc* CImageView::GetDocument() const { return dynamic_cast<CImageDoc*>(m_pDocument); }

RECT CImageView::FitRect(int imageWidth, int imageHeight, int clientWidth, int clientHeight)
{
    RECT r{0, 0, 0, 0};
    if (imageWidth <= 0 || imageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return r;
    // The larger of the two reductions decides, so the whole image shows.
    int64_t w = clientWidth;
    int64_t h = int64_t(imageHeight) * clientWidth / imageWidth;
    if (h > clientHeight) {
        h = clientHeight;
        w = int64_t(imageWidth) * clientHeight / imageHeight;
    }
    r.left = int((clientWidth - w) / 2);
    r.top = int((clientHeight - h) / 2);
    r.right = r.left + int(w);
    r.bottom = r.top + int(h);
    return r;
}

void CImageView::OnInitialUpdate()
{
    CView::OnInitialUpdate();
    if (!m_pSelect) {
        m_pSelect = std::make_unique<CSelectFunction>(this);
        if (m_pSelect->Create(this)) {
            CRect r;
            m_pSelect->GetWindowRect(&r);
            m_pSelect->MoveWindow(kPanelMargin, kPanelMargin, r.Width(), r.Height());
            m_pSelect->ShowDialog(SW_SHOW);
        } else {
            m_pSelect.reset();
        }
    }
    CImageDoc* doc = GetDocument();
    CGelmoraApp* app = GetGelmoraApp();
    CMainFrame* frame = app ? app->GetMainFrame() : nullptr;
    // A view made while the document moves to another frame asks for nothing.
    if (doc && frame && m_bPostModeOnFirstUpdate && doc->m_bSwitchDone) {
        m_bPostModeOnFirstUpdate = false;
        int mode = -1;
        const CAnalyse* analyse = doc->GetAnalyse();
        if (doc->m_bOldAnalysisFile && analyse) {
            switch (analyse->type) {
            case CAnalyse::MolecularWeight: mode = 2; break;
            case CAnalyse::OpticalDensity: mode = 3 + std::clamp(int(analyse->odMode), 0, 2); break;
            case CAnalyse::Colonies: mode = 7; break;
            default: break;
            }
        } else if (doc->m_bCropDocument) {
            mode = 1;
        }
        if (mode > 0)
            frame->PostMessage(WM_ANALYSIS_MODE, WPARAM(mode), 0);
    }
    if (doc && doc->GetImage() && !doc->m_bHandOver && !doc->m_bLoadedFromAnalysisFile) {
        m_nDisplayLow = doc->GetImage()->GetLow();
        m_nDisplayHigh = doc->GetImage()->GetHigh();
    }
    if (doc && doc->m_bCropDocument)
        doc->SetModifiedFlag(TRUE);
    if (frame)
        frame->MaximizeActiveChild();
}

int CImageView::PanelWidth() const
{
    if (!m_pSelect || !m_pSelect->GetSafeHwnd() || !m_pSelect->IsWindowVisible())
        return 0;
    CRect r;
    m_pSelect->GetWindowRect(&r);
    return r.Width() + 2 * kPanelMargin;
}

void CImageView::OnActivateView(BOOL bActivate, CView* pActivateView, CView* pDeactiveView)
{
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    if (m_pSelect)
        m_pSelect->SetOwnerActive(bActivate != FALSE);
    CGelmoraApp* app = GetGelmoraApp();
    if (bActivate && app && app->GetMainFrame())
        app->GetMainFrame()->ShowActiveFunctionPanels();
}

void CImageView::RefreshDialogFont()
{
    if (m_pSelect && m_pSelect->GetSafeHwnd())
        m_pSelect->SendMessage(WM_COMMAND, CSelectFunction::ID_REFRESH_FONT, 0);
}

void CImageView::OnDestroy()
{
    if (m_pSelect && m_pSelect->GetSafeHwnd())
        m_pSelect->DestroyWindow();
    m_pSelect.reset();
    CView::OnDestroy();
}

BOOL CImageView::OnEraseBkgnd(CDC* pDC)
{
    (void)pDC;
    return TRUE; // OnDraw paints every pixel
}

void CImageView::OnSize(UINT nType, int cx, int cy)
{
    CView::OnSize(nType, cx, cy);
    Invalidate(FALSE);
}

void CImageView::OnDraw(CDC* pDC)
{
    CRect client;
    GetClientRect(&client);
    CGelmoraApp* app = GetGelmoraApp();
    const uint32_t background = app ? app->GetDefaultColour(472) : 0x121212;
    pDC->FillSolidRect(&client, background);
    CImageDoc* doc = GetDocument();
    int w = 0, h = 0;
    if (!doc)
        return;
    doc->GetImageSize(w, h);
    // The image takes the room right of the function panel.
    const int panel = std::min(PanelWidth(), client.Width() / 2);
    RECT target = FitRect(w, h, client.Width() - panel, client.Height());
    target.left += panel;
    target.right += panel;
    if (target.right > target.left)
        doc->DrawImage(pDC, target, true);
}

} // namespace lanix
