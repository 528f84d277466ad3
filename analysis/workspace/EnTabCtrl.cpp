/*
 * Paints a tab row and the page area under it by itself, and turns clicks and arrow keys into
 * selections. Item pictures are kept in a vector that runs parallel to the base control's items,
 * so tabs have to be inserted through this class for the indices to match. Painting and hit
 * testing both take their rectangles from the same measuring code, so a click lands on the tab
 * that was drawn there. Mouse and keyboard meet in one selection routine, which also sends the
 * notice.
 */
#include "analysis/workspace/EnTabCtrl.h"

#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

IMPLEMENT_DYNAMIC(CEnTabCtrl, CTabCtrl)

namespace {

constexpr int kPad = 6;

} // namespace

int CEnTabCtrl::InsertItem(int nItem, const QString& text, int nImage)
{
    const int at = CTabCtrl::InsertItem(nItem, text);
    m_itemImages.insert(m_itemImages.begin() + at, nImage);
    return at;
}

void CEnTabCtrl::SetItemImage(int nItem, int nImage)
{
    // An index outside the vector is ignored here and reads back as -1 in the getter, which
    // painting takes as no picture.
    if (nItem < 0 || nItem >= int(m_itemImages.size()))
        return;
    m_itemImages[size_t(nItem)] = nImage;
    if (GetSafeHwnd())
        Invalidate();
}

int CEnTabCtrl::GetItemImage(int nItem) const
{
    return nItem >= 0 && nItem < int(m_itemImages.size()) ? m_itemImages[size_t(nItem)] : -1;
}

void CEnTabCtrl::SetColours(COLORREF background, COLORREF active, COLORREF inactive, COLORREF activeText,
                            COLORREF inactiveText)
{
    m_background = background;
    m_active = active;
    m_inactive = inactive;
    m_activeText = activeText;
    m_inactiveText = inactiveText;
    if (GetSafeHwnd())
        Invalidate();
}

void CEnTabCtrl::SetEmptyPagePicture(UINT bitmap)
{
    // Asking for the picture already held costs neither a reload nor a repaint. With 0 the old
    // bitmap is deleted and none loaded, so painting skips the stretch.
    if (bitmap == m_nEmptyPage)
        return;
    m_nEmptyPage = bitmap;
    m_emptyPage.DeleteObject();
    if (bitmap)
        m_emptyPage.LoadBitmap(bitmap);
    if (GetSafeHwnd())
        Invalidate();
}

void CEnTabCtrl::RebuildFont(CFont* from)
{
    CFont* source = from ? from : GetFont();
    if (!source || !source->GetSafeHandle())
        return;
    LOGFONT lf = source->GetLogFont();
    // When the control already uses m_font, deleting it below would destroy the very font being
    // copied, so the call ends here.
    if (source == &m_font)
        return;
    m_font.DeleteObject();
    if (m_font.CreateFontIndirect(&lf))
        SetFont(&m_font, TRUE);
}

QString CEnTabCtrl::VisibleLabel(const QString& label)
{
    // The first marker counts: "LanesAAA" is drawn as "Lanes", and a label that begins with it is
    // drawn empty.
    const qsizetype marker = label.indexOf(QStringLiteral("AAA"));
    return marker < 0 ? label : label.left(marker);
}

int CEnTabCtrl::ItemHeight() const
{
    const int picture = m_images ? m_images->GetImageSize().cy + kPad : 0;
    return std::max(TabHeight(), picture);
}

CRect CEnTabCtrl::ItemRect(int nItem) const
{
    if (nItem < 0 || nItem >= GetItemCount())
        return CRect();
    // A memory DC lets the text be measured outside painting too, as a mouse click needs.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    // Once an image list is set, every tab reserves the picture's width, even one whose image is
    // -1.
    const int picture = m_images ? m_images->GetImageSize().cx + kPad : 0;
    int x = 2;
    // The loop needs no end condition because nItem was checked above. With a 16 pixel picture and
    // a label 40 wide, a tab takes 40 + 22 + 12 = 74, so the first spans 2 to 76 and the next
    // starts at 76.
    for (int i = 0;; ++i) {
        const int width = dc.GetTextExtent(GetItemText(i)).cx + picture + 2 * kPad;
        if (i == nItem)
            return CRect(x, 2, x + width, 2 + ItemHeight());
        x += width;
    }
}

void CEnTabCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, m_flags ? m_background : GetBackgroundColor());
    const int row = 2 + ItemHeight();
    CRect body(rc.left, row, rc.right, rc.bottom);
    if (m_emptyPage.GetSafeHandle()) {
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        CBitmap* old = mem.SelectObject(&m_emptyPage);
        dc.StretchBlt(body.left, body.top, body.Width(), body.Height(), &mem, 0, 0, m_emptyPage.Width(),
                      m_emptyPage.Height(), SRCCOPY);
        // The bitmap has to leave the memory DC, since GDI cannot delete a bitmap that is still
        // selected.
        mem.SelectObject(old);
    }
    if (!(m_flags & ETC_FLAT))
        dc.DrawEdge(&body, EDGE_RAISED, BF_RECT);
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect tab = ItemRect(i);
        const bool selected = i == GetCurSel();
        const COLORREF face = selected ? m_active : m_inactive;
        if ((m_flags & ETC_GRADIENT) && selected) {
            // Lighter at the top, the tab's colour at the bottom.
            for (int y = tab.top; y < tab.bottom; ++y) {
                // k falls from 96 in the top row to 0 in the bottom one, so a channel of 100
                // starts at 158 and ends at 100. The height test avoids a division by zero for a
                // one-row tab.
                const int k = tab.Height() > 1 ? (tab.bottom - 1 - y) * 96 / (tab.Height() - 1) : 0;
                const auto mix = [k](int c) { return c + (255 - c) * k / 255; };
                const CRect line(tab.left, y, tab.right, y + 1);
                dc.FillSolidRect(&line, RGB(mix(GetRValue(face)), mix(GetGValue(face)), mix(GetBValue(face))));
            }
        } else {
            dc.FillSolidRect(&tab, face);
        }
        if (!(m_flags & ETC_FLAT)) {
            CRect edge = tab;
            dc.DrawEdge(&edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        }
        CRect text = tab;
        text.left += kPad;
        if (m_images && GetItemImage(i) >= 0) {
            const CSize size = m_images->GetImageSize();
            m_images->Draw(&dc, GetItemImage(i), CPoint(text.left, tab.top + (tab.Height() - size.cy) / 2),
                           ILD_TRANSPARENT);
            text.left += size.cx + kPad;
        }
        dc.SetTextColor(selected ? m_activeText : m_inactiveText);
        dc.DrawText(VisibleLabel(GetItemText(i)), &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // Drawn after the tabs, since it covers the lowest two pixel rows of the selected one.
    if ((m_flags & ETC_SELECTION) && GetCurSel() >= 0) {
        const CRect tab = ItemRect(GetCurSel());
        const CRect mark(tab.left, row - 2, tab.right, row);
        dc.FillSolidRect(&mark, m_activeText);
    }
}

void CEnTabCtrl::Choose(int nItem)
{
    // The range check also stops the arrow keys at both ends: left on the first tab asks for -1
    // and nothing happens.
    if (nItem < 0 || nItem >= GetItemCount() || nItem == GetCurSel())
        return;
    SetCurSel(nItem);
    if (CWnd* target = m_notify ? m_notify : GetParent())
        target->SendMessage(kSelected, WPARAM(nItem), 0);
}

void CEnTabCtrl::OnLButtonDown(UINT, CPoint point)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        if (ItemRect(i).PtInRect(point)) {
            SetFocus();
            Choose(i);
            return;
        }
    }
}

void CEnTabCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_LEFT)
        Choose(GetCurSel() - 1);
    else if (nChar == VK_RIGHT)
        Choose(GetCurSel() + 1);
}

} // namespace lanix
