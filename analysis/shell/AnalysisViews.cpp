#include "analysis/shell/AnalysisViews.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/gdi/Dc.h"

namespace lanix {

IMPLEMENT_DYNCREATE(CEnhFunctionFormView, CView)

void CEnhFunctionFormView::OnDraw(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    CGelmoraApp* app = GetGelmoraApp();
    pDC->FillSolidRect(&r, app ? app->GetDefaultColour(550) : 0);   // DEF_COLBK_DLG
}

} // namespace lanix
