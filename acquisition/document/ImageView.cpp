#include "acquisition/document/ImageView.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"

IMPLEMENT_DYNCREATE(CImageView, CFormView)

CImageView::CImageView() : CFormView(130) {}

void CImageView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_APPWORKSPACE));
}
