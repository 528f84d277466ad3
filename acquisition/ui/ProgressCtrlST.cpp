#include "acquisition/ui/ProgressCtrlST.h"

#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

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
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_bkColour ? *m_bkColour : GetSysColor(COLOR_BTNFACE));
    CRect edge = rc;
    dc.DrawEdge(&edge, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    int lower = 0, upper = 0;
    GetRange(lower, upper);
    const int span = upper - lower;
    const int filled = span > 0 ? int(int64_t(edge.Width()) * std::clamp(GetPos() - lower, 0, span) / span) : 0;
    if (filled > 0) {
        if (!m_bitmap.IsNull()) {
            CDC mem;
            mem.CreateCompatibleDC(&dc);
            if (CBitmap* old = mem.SelectObject(&m_bitmap)) {
                dc.StretchBlt(edge.left, edge.top, filled, edge.Height(), &mem, 0, 0, m_bitmap.Width(),
                              m_bitmap.Height(), SRCCOPY);
                mem.SelectObject(old);
            }
        } else {
            dc.FillSolidRect(edge.left, edge.top, filled, edge.Height(), GetSysColor(COLOR_HIGHLIGHT));
        }
    }
    if (m_text.isEmpty())
        return;
    CFont* font = GetFont() ? GetFont() : (GetParent() ? GetParent()->GetFont() : nullptr);
    CFont* oldFont = font ? dc.SelectObject(font) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    // The text reads over both parts: the bar's colours' opposite where it is filled.
    CRect left = edge, right = edge;
    left.right = edge.left + filled;
    right.left = left.right;
    dc.SaveDC();
    dc.IntersectClipRect(&left);
    dc.SetTextColor(GetSysColor(COLOR_HIGHLIGHTTEXT));
    dc.DrawText(m_text, &edge, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.RestoreDC(-1);
    dc.SaveDC();
    dc.IntersectClipRect(&right);
    dc.SetTextColor(m_textColour);
    dc.DrawText(m_text, &edge, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.RestoreDC(-1);
    if (oldFont)
        dc.SelectObject(oldFont);
}
