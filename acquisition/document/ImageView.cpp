#include "acquisition/document/ImageView.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/Printing.h"
#include "acquisition/document/ImageControlForm.h"
#include "acquisition/document/ImageFrameHost.h"

IMPLEMENT_DYNCREATE(CImageView, CFormView)

CImageView::CImageView() : CFormView(130) {}

void CImageView::OnDraw(CDC* pDC)
{
    CRect rc;
    GetClientRect(&rc);
    pDC->FillSolidRect(&rc, GetSysColor(COLOR_APPWORKSPACE));
}

void CImageView::PrintImage(bool print)
{
    if (!oz::PrinterService().HasDefaultPrinter()) {
        oz::CMessageBoxRequest box;
        box.text = ImageFrameHost().LoadText(372);
        box.caption = ImageFrameHost().GetCabinetName();
        box.type = MB_OK;
        box.textId = 372;
        oz::MessageBoxService().Show(box);
        return;
    }
    CPrintInfo info;
    info.m_bPreview = print ? FALSE : TRUE;
    info.m_strTitle = GetDocument() ? GetDocument()->GetTitle() : QString();
    oz::PrintView(*this, info);
}

LRESULT CImageView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_IMAGE_TOOL_COMMAND) {
        if (wParam == 2)
            PrintImage(lParam != 0);
        return 0;
    }
    return CFormView::WindowProc(message, wParam, lParam);
}
