#include "acquisition/ui/MemDC.h"

#include <QImage>

#include <algorithm>

CMemDC_KD::CMemDC_KD(CDC* pDC, const CRect* pRect, bool bCopyFirst)
    : m_pDC(pDC), m_bMemDC(pDC && !pDC->IsPrinting())
{
    if (!pDC)
        return;
    if (pRect)
        m_rect = *pRect;
    else
        pDC->GetClipBox(&m_rect);

    if (!m_bMemDC) {
        // A printer: draw straight onto the page, with the target's mapping.
        if (QImage* page = pDC->GetSurface())
            AttachSurface(page, CPoint(0, 0), CSize(page->width(), page->height()));
        SetPrinting(true);
        SetMapMode(pDC->GetMapMode());
        SetWindowExt(pDC->GetWindowExt());
        SetViewportExt(pDC->GetViewportExt());
        SetWindowOrg(pDC->GetWindowOrg());
        SetViewportOrg(pDC->GetViewportOrg());
        return;
    }

    CreateCompatibleDC(pDC);
    CRect device = m_rect;
    pDC->LPtoDP(&device);
    device.NormalizeRect();
    m_bitmap.CreateCompatibleBitmap(pDC, std::max(device.Width(), 1), std::max(device.Height(), 1));
    m_oldBitmap = SelectObject(&m_bitmap);
    SetMapMode(pDC->GetMapMode());
    SetWindowExt(pDC->GetWindowExt());
    SetViewportExt(pDC->GetViewportExt());
    SetWindowOrg(m_rect.left, m_rect.top);

    if (bCopyFirst)
        BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), pDC, m_rect.left, m_rect.top, SRCCOPY);
    else
        FillSolidRect(&m_rect, pDC->GetBkColor());
}

CMemDC_KD::~CMemDC_KD()
{
    if (!m_pDC)
        return;
    if (m_bMemDC) {
        m_pDC->BitBlt(m_rect.left, m_rect.top, m_rect.Width(), m_rect.Height(), this, m_rect.left, m_rect.top, SRCCOPY);
        if (m_oldBitmap)
            SelectObject(m_oldBitmap);
        DeleteDC();   // nothing of ours stays selected
    } else {
        DetachSurface();   // the page was borrowed, not made
    }
}
