#include "acquisition/ui/ProgressCtrlST.h"

IMPLEMENT_DYNAMIC(CProgressCtrlST, CProgressCtrl)

BOOL CProgressCtrlST::SetBitmap(UINT nBitmap, BOOL bRepaint)
{
    m_bitmap.DeleteObject();
    BOOL ok = TRUE;
    if (nBitmap != 0)
        ok = m_bitmap.LoadBitmap(nBitmap);
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return ok;
}

void CProgressCtrlST::SetBkColor(COLORREF colour)
{
    m_bkColour = colour;
    if (GetSafeHwnd())
        Invalidate();
}

void CProgressCtrlST::SetText(const QString& text)
{
    m_text = text;
    if (GetSafeHwnd())
        Invalidate();
}

void CProgressCtrlST::OnPaint()
{
    CProgressCtrl::OnPaint();
}
