#include "acquisition/ui/ColorButton.h"

#include "acquisition/ui/ColourPopup.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"

IMPLEMENT_DYNAMIC(CColorButton, CButtonST)

CColorButton::CColorButton() : m_defaultColour(GetSysColor(COLOR_APPWORKSPACE)) {}

void CColorButton::SetColor(COLORREF colour)
{
    m_colour = colour;
    if (GetSafeHwnd())
        RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

void CColorButton::PreSubclassWindow()
{
    CButtonST::PreSubclassWindow();
}

void CColorButton::Tell(UINT message, COLORREF colour)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(message, WPARAM(colour), LPARAM(GetDlgCtrlID()));
}

BOOL CColorButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        OnClicked();
        return TRUE;   // the click is not passed on to the parent
    }
    return CButtonST::OnChildNotify(message, wParam, lParam, pResult);
}

void CColorButton::OnClicked()
{
    m_popupActive = true;
    CRect rc;
    GetWindowRect(&rc);
    new CColourPopup(CPoint(rc.left, rc.bottom), m_colour, this, m_strDefaultText, m_strCustomText);
    Invalidate();
    Tell(CPN_DROPDOWN, m_colour);
}

LRESULT CColorButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case CPN_SELENDOK: {
        const COLORREF before = m_colour;
        m_popupActive = false;
        SetColor(COLORREF(wParam));
        Tell(CPN_CLOSEUP, m_colour);
        Tell(CPN_SELENDOK, m_colour);
        if (m_colour != before)
            Tell(CPN_SELCHANGE, m_colour);
        return TRUE;
    }
    case CPN_SELENDCANCEL:
        m_popupActive = false;
        SetColor(COLORREF(wParam));
        Tell(CPN_CLOSEUP, m_colour);
        Tell(CPN_SELENDCANCEL, m_colour);
        return TRUE;
    case CPN_SELCHANGE:
        Tell(CPN_SELCHANGE, COLORREF(wParam));   // the button keeps its colour
        return TRUE;
    default: return CButtonST::WindowProc(message, wParam, lParam);
    }
}

void CColorButton::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    DRAWITEMSTRUCT dis = *lpDrawItemStruct;
    if (m_popupActive)
        dis.itemState |= ODS_SELECTED | ODS_FOCUS;
    CButtonST::DrawItem(&dis);
    CDC* dc = dis.hDC;
    const int cxEdge = GetSystemMetrics(SM_CXEDGE), cyEdge = GetSystemMetrics(SM_CYEDGE);
    CRect rc = dis.rcItem;
    if (dis.itemState & ODS_SELECTED)
        rc.OffsetRect(1, 1);
    rc.DeflateRect(4 * cxEdge, 2 * cyEdge);
    const bool disabled = (dis.itemState & ODS_DISABLED) != 0;
    // The arrow.
    const int c = rc.right - cxEdge / 2;
    const int m = rc.top + rc.Height() / 2;
    const POINT arrow[3] = {{c - 4, m - 1}, {c, m - 1}, {c - 2, m + 1}};
    const COLORREF arrowColour = disabled ? GetSysColor(COLOR_GRAYTEXT) : RGB(0, 0, 0);
    CBrush brush;
    brush.CreateSolidBrush(arrowColour);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, arrowColour);
    CBrush* oldBrush = dc->SelectObject(&brush);
    CPen* oldPen = dc->SelectObject(&pen);
    dc->SetPolyFillMode(WINDING);
    dc->Polygon(arrow, 3);
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    // The divider and the swatch.
    rc.right = c - cxEdge / 2 - 4;
    CRect divider = rc;
    dc->DrawEdge(&divider, EDGE_ETCHED, BF_RIGHT);
    rc.right -= 2 * cxEdge + 1;
    if (disabled)
        return;
    dc->FillSolidRect(&rc, m_colour == kAutomatic ? m_defaultColour : m_colour);
    dc->Draw3dRect(&rc, RGB(0, 0, 0), RGB(0, 0, 0));
}
