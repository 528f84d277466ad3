#include "acquisition/ui/ButtonST.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>

IMPLEMENT_DYNAMIC(CButtonST, CButton)

CButtonST::CButtonST()
{
    SetDefaultColors(FALSE);
}

CButtonST::~CButtonST() = default;

DWORD CButtonST::SetDefaultColors(BOOL bRepaint)
{
    m_colours[BTNST_COLOR_BK_IN] = GetSysColor(COLOR_BTNFACE);
    m_colours[BTNST_COLOR_FG_IN] = GetSysColor(COLOR_BTNTEXT);
    m_colours[BTNST_COLOR_BK_OUT] = GetSysColor(COLOR_BTNFACE);
    m_colours[BTNST_COLOR_FG_OUT] = GetSysColor(COLOR_BTNTEXT);
    m_colours[BTNST_COLOR_BK_FOCUS] = GetSysColor(COLOR_BTNFACE);
    m_colours[BTNST_COLOR_FG_FOCUS] = GetSysColor(COLOR_BTNTEXT);
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

DWORD CButtonST::SetBitmaps(UINT nBitmapIn, COLORREF crTransColorIn, UINT nBitmapOut, COLORREF crTransColorOut)
{
    CBitmap in, out;
    if (!in.LoadBitmap(nBitmapIn))
        return BTNST_INVALIDRESOURCE;
    if (nBitmapOut && !out.LoadBitmap(nBitmapOut))
        return BTNST_INVALIDRESOURCE;
    m_bitmapIn.DeleteObject();
    m_bitmapOut.DeleteObject();
    m_bitmapIn.Attach(in.m_image);
    if (nBitmapOut)
        m_bitmapOut.Attach(out.m_image);
    m_keyIn = crTransColorIn;
    m_keyOut = crTransColorOut;
    if (GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

DWORD CButtonST::SetColor(int nColorIndex, COLORREF crColor, BOOL bRepaint)
{
    if (nColorIndex < 0 || nColorIndex >= BTNST_MAX_COLORS)
        return BTNST_INVALIDINDEX;
    m_colours[size_t(nColorIndex)] = crColor;
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

COLORREF CButtonST::GetColor(int nColorIndex) const
{
    return nColorIndex >= 0 && nColorIndex < BTNST_MAX_COLORS ? m_colours[size_t(nColorIndex)] : 0;
}

DWORD CButtonST::SetAlign(int nAlign, BOOL bRepaint)
{
    m_align = nAlign;
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

DWORD CButtonST::DrawBorder(BOOL bDrawBorder, BOOL bRepaint)
{
    m_drawBorder = bDrawBorder;
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

DWORD CButtonST::SetFlat(BOOL bFlat, BOOL bRepaint)
{
    m_flat = bFlat;
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

DWORD CButtonST::DrawTransparent(BOOL bRepaint)
{
    m_drawTransparent = true;
    if (bRepaint && GetSafeHwnd())
        Invalidate();
    return BTNST_OK;
}

void CButtonST::SizeToContent()
{
    if (!GetSafeHwnd() || !HasBitmap())
        return;
    SetWindowPos(nullptr, 0, 0, m_bitmapIn.Width(), m_bitmapIn.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CButtonST::SetOwnFont(const LOGFONT& font)
{
    m_ownFont = std::make_unique<CFont>();
    m_ownFont->CreateFontIndirect(&font);
    if (GetSafeHwnd())
        Invalidate();
}

void CButtonST::SetOwnFont(int pixelHeight, bool bold, bool italic, const QString& face)
{
    LOGFONT lf;
    if (CFont* f = GetFont())
        lf = f->GetLogFont();
    else
        lf.SetFaceName(QStringLiteral("Tahoma"));
    if (!face.isEmpty())
        lf.SetFaceName(face);
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? 1 : 0;
    SetOwnFont(lf);
}

void CButtonST::DeleteOwnFont()
{
    m_ownFont.reset();
    if (GetSafeHwnd())
        Invalidate();
}

// A push-like automatic check box ("More >") stays a check box when the kit
// draws it; a plain one made as a kit button is a row label (the lens panel's
// "Zoom" and "Aperture") and checks nothing.
bool CButtonST::IsPushLikeCheckBox(DWORD style)
{
    return (style & BS_TYPEMASK) == BS_AUTOCHECKBOX && (style & BS_PUSHLIKE) != 0;
}

void CButtonST::TakeOwnerDraw()
{
    // Always drawn by the kit; what the button was made as is kept first.
    if (Kind() != BS_OWNERDRAW)
        m_checkBox = IsPushLikeCheckBox(GetStyle());
    ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
}

int CButtonST::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    const int r = CButton::OnCreate(lpCreateStruct);
    TakeOwnerDraw();
    return r;
}

void CButtonST::PreSubclassWindow() { TakeOwnerDraw(); }

void CButtonST::ToggleCheck() { SetCheck(GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); }

void CButtonST::OnLButtonUp(UINT nFlags, CPoint point)
{
    // An owner-drawn button checks nothing itself: a check box of the kit turns
    // its check over here, so that the parent reads the new state on BN_CLICKED.
    CRect rc;
    GetClientRect(&rc);
    if (m_checkBox && m_tracking && rc.PtInRect(point) && IsWindowEnabled())
        ToggleCheck();
    CButton::OnLButtonUp(nFlags, point);
}

void CButtonST::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (m_checkBox && nChar == VK_SPACE && m_pushed && IsWindowEnabled())
        ToggleCheck();
    CButton::OnKeyUp(nChar, nRepCnt, nFlags);
}

void CButtonST::OnMouseMove(UINT nFlags, CPoint point)
{
    CButton::OnMouseMove(nFlags, point);
    CRect rc;
    GetClientRect(&rc);
    const bool inside = rc.PtInRect(point) && !m_noHover;
    if (inside != m_mouseOnButton) {
        m_mouseOnButton = inside;
        Invalidate();
        if (inside) {
            // The hover look lasts until the mouse leaves the button.
            TRACKMOUSEEVENT track;
            track.dwFlags = TME_LEAVE;
            track.hwndTrack = GetSafeHwnd();
            TrackMouseEvent(&track);
        }
    }
}

LRESULT CButtonST::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_MOUSELEAVE) {
        if (m_mouseOnButton) {
            m_mouseOnButton = false;
            Invalidate();
        }
        return 0;
    }
    return CButton::WindowProc(message, wParam, lParam);
}

void CButtonST::OnKillFocus(CWnd* pNewWnd)
{
    CButton::OnKillFocus(pNewWnd);
    m_mouseOnButton = false;
}

void CButtonST::OnCaptureChanged(CWnd* pWnd)
{
    CButton::OnCaptureChanged(pWnd);
}

CRect CButtonST::CaptionRect(const CRect& item, const CSize& bitmap, UINT* format) const
{
    CRect rc = item;
    const bool hasCaption = !DrawnCaption().isEmpty();
    if (bitmap.cx > 0 && hasCaption && !m_captionOverFace) {
        // The space the image's alignment leaves.
        switch (m_align) {
        case ST_ALIGN_VERT: rc.top = item.top + 3 + bitmap.cy; break;
        case ST_ALIGN_HORIZ_RIGHT: rc.right = item.right - 3 - bitmap.cx; break;
        case ST_ALIGN_OVERLAP: break;
        default: rc.left = item.left + 3 + bitmap.cx; break;
        }
    }
    if (m_ownFont && m_ownFont->GetLogFont().lfItalic)
        rc.InflateRect(2, 0);
    UINT f = DT_SINGLELINE | DT_VCENTER;
    if (!m_overlayIcon.isNull())
        rc.left += m_overlayBox.cx;
    if (m_leftCaption) {
        rc.left += m_captionIndent + 10;
        f |= DT_LEFT;
    } else {
        f |= DT_CENTER;
    }
    rc.OffsetRect(0, -m_captionOffset);
    if (format)
        *format = f;
    return rc;
}

QString CButtonST::DrawnCaption() const
{
    const QString text = GetWindowText();
    if (m_undrawnLead.isEmpty() || !text.startsWith(m_undrawnLead))
        return text;
    return text.mid(m_undrawnLead.size()).trimmed();
}

void CButtonST::SetOverlayIcon(const QImage& icon, int boxWidth, int boxHeight)
{
    m_overlayIcon = icon;
    m_overlayBox = CSize(std::max(boxWidth, icon.width()), std::max(boxHeight, icon.height()));
    if (GetSafeHwnd())
        Invalidate();
}

void CButtonST::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct)
{
    CDC* dc = lpDrawItemStruct->hDC;
    const CRect item = lpDrawItemStruct->rcItem;
    const UINT state = lpDrawItemStruct->itemState;
    const bool pressed = ((state & ODS_SELECTED) || (m_checkBox && (state & ODS_CHECKED))) && !m_neverPressed;
    const bool focused = (state & ODS_FOCUS) != 0;
    const bool disabled = (state & ODS_DISABLED) != 0;

    // Background.
    if (m_transparentBackground || m_drawTransparent) {
        DrawParentBackground(*this, *dc, item);
    } else {
        const int index = m_mouseOnButton ? BTNST_COLOR_BK_IN : focused ? BTNST_COLOR_BK_FOCUS : BTNST_COLOR_BK_OUT;
        dc->FillSolidRect(&item, m_colours[size_t(index)]);
    }

    // Border.
    if (!m_noBorder && m_drawBorder) {
        CRect edge = item;
        if (pressed)
            dc->DrawEdge(&edge, m_flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
        else if (!m_flat || m_mouseOnButton)
            dc->DrawEdge(&edge, m_flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
    }

    // Image.
    CSize bitmapSize(0, 0);
    const CBitmap& picture = (!m_mouseOnButton && !m_bitmapOut.IsNull()) ? m_bitmapOut : m_bitmapIn;
    const COLORREF key = (&picture == &m_bitmapOut) ? m_keyOut : m_keyIn;
    if (!picture.IsNull()) {
        bitmapSize = CSize(picture.Width(), picture.Height());
        int x = item.left + (item.Width() - bitmapSize.cx) / 2;
        int y = item.top + (item.Height() - bitmapSize.cy) / 2;
        if (!GetWindowText().isEmpty() && !m_captionOverFace && m_align == ST_ALIGN_HORIZ)
            x = item.left + 3;
        if (pressed)
            x += 1, y += 1;
        CBitmap copy(picture.m_image);
        CDC mem;
        mem.CreateCompatibleDC(dc);
        CBitmap* old = mem.SelectObject(&copy);
        dc->TransparentBlt(x, y, bitmapSize.cx, bitmapSize.cy, &mem, 0, 0, bitmapSize.cx, bitmapSize.cy, key);
        mem.SelectObject(old);
    }

    // Overlay icon.
    if (!m_overlayIcon.isNull()) {
        const CRect box(CPoint(item.left, item.top + (item.Height() - m_overlayBox.cy) / 2), m_overlayBox);
        if (QPainter* painter = dc->GetPainter())
            painter->drawImage(QPoint(box.left + (box.Width() - m_overlayIcon.width()) / 2,
                                      box.top + (box.Height() - m_overlayIcon.height()) / 2),
                               m_overlayIcon);
    }

    // Caption.
    const QString caption = DrawnCaption();
    if (!caption.isEmpty()) {
        UINT format = 0;
        CRect rc = CaptionRect(item, bitmapSize, &format);
        if (pressed)
            rc.OffsetRect(1, 1);
        CFont* font = m_ownFont ? m_ownFont.get() : GetFont();
        CFont* oldFont = font ? dc->SelectObject(font) : nullptr;
        dc->SetBkMode(TRANSPARENT);
        const int fg = m_mouseOnButton ? BTNST_COLOR_FG_IN : focused ? BTNST_COLOR_FG_FOCUS : BTNST_COLOR_FG_OUT;
        dc->SetTextColor(disabled ? GetSysColor(COLOR_GRAYTEXT) : m_colours[size_t(fg)]);
        if (dc->GetTextExtent(caption).cx > rc.Width() && caption.contains(u' ')) {
            // Too wide for one line: broken at blanks, the lines centred
            // together in the caption's space.
            format = (format & ~(DT_SINGLELINE | DT_VCENTER)) | DT_WORDBREAK;
            CRect needed = rc;
            dc->DrawText(caption, &needed, format | DT_CALCRECT);
            const int top = rc.top + (rc.Height() - needed.Height()) / 2;
            rc.top = std::max<LONG>(rc.top, top);
        }
        dc->DrawText(caption, &rc, format);
        if (oldFont)
            dc->SelectObject(oldFont);
    }
}
