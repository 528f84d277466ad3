#include "analysis/workspace/FormResView.h"

#include "analysis/shell/GelmoraApp.h"
#include "platform/gdi/Dc.h"

namespace lanix {

IMPLEMENT_DYNCREATE(CFormResView, CView)

void CFormResView::OnDraw(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    CGelmoraApp* app = GetGelmoraApp();
    pDC->FillSolidRect(&r, app ? app->GetDefaultColour(473) : 0);   // DEF_BK_COLOR_GRID
}

} // namespace lanix
