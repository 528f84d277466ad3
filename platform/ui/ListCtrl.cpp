#include "platform/ui/ListCtrl.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/Resources.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

#include <algorithm>

IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

// ================================================================ CImageList

BOOL CImageList::Create(int cx, int cy, UINT, int, int)
{
    if (cx <= 0 || cy <= 0)
        return FALSE;
    m_size = CSize(cx, cy);
    m_images.clear();
    return TRUE;
}

int CImageList::Add(const QImage& strip, COLORREF crMask)
{
    if (strip.isNull() || strip.height() < m_size.cy || strip.width() < m_size.cx)
        return -1;
    const int first = GetImageCount();
    const QRgb key = ColorRefToRgb(crMask);
    for (int x = 0; x + m_size.cx <= strip.width(); x += m_size.cx) {
        QImage piece = strip.copy(x, 0, m_size.cx, m_size.cy).convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < piece.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(piece.scanLine(y));
            for (int i = 0; i < piece.width(); ++i)
                if ((row[i] | 0xFF000000u) == key)
                    row[i] = 0;
        }
        m_images.push_back(piece);
    }
    return first;
}

int CImageList::Add(UINT nBitmapId, COLORREF crMask)
{
    return Add(oz::res::LoadBitmapResource(nBitmapId), crMask);
}

BOOL CImageList::Draw(CDC* pDC, int nImage, POINT pt, UINT) const
{
    if (!pDC || nImage < 0 || nImage >= GetImageCount())
        return FALSE;
    QPainter* painter = pDC->GetPainter();
    if (!painter)
        return FALSE;
    painter->drawImage(pt.x, pt.y, m_images[size_t(nImage)]);
    return TRUE;
}

BOOL CImageList::Remove(int nImage)
{
    if (nImage == -1) {
        m_images.clear();
        return TRUE;
    }
    if (nImage < 0 || nImage >= GetImageCount())
        return FALSE;
    m_images.erase(m_images.begin() + nImage);
    return TRUE;
}

// ================================================================ CListCtrl

BOOL CListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("SysListView32"), QString(), dwStyle, rect, pParentWnd, nID);
}

int CListCtrl::InsertColumn(int nCol, const QString& heading, int nFormat, int nWidth)
{
    nCol = std::clamp(nCol, 0, GetColumnCount());
    m_columns.insert(m_columns.begin() + nCol, Column{heading, nWidth, nFormat});
    for (Item& item : m_items)
        if (nCol > 0 && nCol <= item.texts.size())
            item.texts.insert(nCol, QString());
    if (GetSafeHwnd())
        Invalidate();
    return nCol;
}

BOOL CListCtrl::DeleteColumn(int nCol)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    m_columns.erase(m_columns.begin() + nCol);
    for (Item& item : m_items)
        if (nCol < item.texts.size())
            item.texts.removeAt(nCol);
    Invalidate();
    return TRUE;
}

int CListCtrl::GetColumnWidth(int nCol) const
{
    return nCol >= 0 && nCol < GetColumnCount() ? m_columns[size_t(nCol)].width : 0;
}

BOOL CListCtrl::SetColumnWidth(int nCol, int cx)
{
    if (nCol < 0 || nCol >= GetColumnCount())
        return FALSE;
    m_columns[size_t(nCol)].width = std::max(0, cx);
    Invalidate();
    return TRUE;
}

int CListCtrl::InsertItem(int nItem, const QString& text, int nImage)
{
    nItem = std::clamp(nItem, 0, GetItemCount());
    Item item;
    item.texts << text;
    item.image = nImage;
    m_items.insert(m_items.begin() + nItem, item);
    if (m_focus >= nItem)
        ++m_focus;
    if (GetSafeHwnd())
        Invalidate();
    return nItem;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_items.erase(m_items.begin() + nItem);
    if (m_focus == nItem)
        m_focus = -1;
    else if (m_focus > nItem)
        --m_focus;
    Invalidate();
    return TRUE;
}

BOOL CListCtrl::DeleteAllItems()
{
    m_items.clear();
    m_focus = -1;
    m_top = 0;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, const QString& text)
{
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0)
        return FALSE;
    QStringList& texts = m_items[size_t(nItem)].texts;
    while (texts.size() <= nSubItem)
        texts << QString();
    texts[nSubItem] = text;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

QString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    if (nItem < 0 || nItem >= GetItemCount() || nSubItem < 0)
        return QString();
    return m_items[size_t(nItem)].texts.value(nSubItem);
}

BOOL CListCtrl::SetItemData(int nItem, uintptr_t data)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_items[size_t(nItem)].data = data;
    return TRUE;
}

uintptr_t CListCtrl::GetItemData(int nItem) const
{
    return nItem >= 0 && nItem < GetItemCount() ? m_items[size_t(nItem)].data : 0;
}

void CListCtrl::Notify(UINT code, int item, UINT oldState, UINT newState, CPoint at)
{
    NMLISTVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.iItem = item;
    nm.uOldState = oldState;
    nm.uNewState = newState;
    nm.uChanged = code == LVN_ITEMCHANGED ? 0x8 : 0;   // LVIF_STATE
    nm.ptAction = at;
    nm.lParam = item >= 0 && item < GetItemCount() ? LPARAM(m_items[size_t(item)].data) : 0;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, WPARAM(nm.hdr.idFrom), LPARAM(&nm));
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask)
{
    if (nItem < -1 || nItem >= GetItemCount())
        return FALSE;
    const int first = nItem < 0 ? 0 : nItem, last = nItem < 0 ? GetItemCount() - 1 : nItem;
    for (int i = first; i <= last; ++i) {
        Item& item = m_items[size_t(i)];
        const UINT old = item.state;
        UINT now = (old & ~nMask) | (nState & nMask);
        if ((now & LVIS_SELECTED) && (GetStyle() & LVS_SINGLESEL))
            for (int k = 0; k < GetItemCount(); ++k)
                if (k != i && (m_items[size_t(k)].state & LVIS_SELECTED)) {
                    const UINT o = m_items[size_t(k)].state;
                    m_items[size_t(k)].state &= ~LVIS_SELECTED;
                    Notify(LVN_ITEMCHANGED, k, o, m_items[size_t(k)].state);
                }
        if (now & LVIS_FOCUSED) {
            if (m_focus >= 0 && m_focus != i && m_focus < GetItemCount())
                m_items[size_t(m_focus)].state &= ~LVIS_FOCUSED;
            m_focus = i;
        }
        item.state = now;
        if (now != old)
            Notify(LVN_ITEMCHANGED, i, old, now);
    }
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

UINT CListCtrl::GetItemState(int nItem, UINT nMask) const
{
    return nItem >= 0 && nItem < GetItemCount() ? m_items[size_t(nItem)].state & nMask : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    for (int i = nItem + 1; i < GetItemCount(); ++i)
        if (!(nFlags & LVNI_SELECTED) || (m_items[size_t(i)].state & LVIS_SELECTED))
            return i;
    return -1;
}

int CListCtrl::GetSelectedCount() const
{
    return int(std::count_if(m_items.begin(), m_items.end(), [](const Item& i) { return (i.state & LVIS_SELECTED) != 0; }));
}

CImageList* CListCtrl::SetImageList(CImageList* pImageList, int)
{
    CImageList* previous = m_pImages;
    m_pImages = pImageList;
    return previous;
}

int CListCtrl::HeaderHeight() const
{
    return (GetStyle() & LVS_NOCOLUMNHEADER) ? 0 : RowHeight() + 4;
}

int CListCtrl::RowHeight() const
{
    LOGFONT lf;
    if (CFont* f = GetFont())
        lf = f->GetLogFont();
    else {
        lf.lfHeight = -11;
        lf.SetFaceName(QStringLiteral("Tahoma"));
    }
    const int text = oz::gdi::MetricsOf(lf).tmHeight + 2;
    return std::max(text, m_pImages ? int(m_pImages->GetImageSize().cy) + 1 : 0);
}

int CListCtrl::HitTest(CPoint pt) const
{
    const int y = pt.y - HeaderHeight();
    if (y < 0)
        return -1;
    const int item = m_top + y / std::max(1, RowHeight());
    return item < GetItemCount() ? item : -1;
}

BOOL CListCtrl::EnsureVisible(int nItem, BOOL)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    CRect rc;
    GetClientRect(&rc);
    const int rows = std::max(1, (rc.Height() - HeaderHeight()) / std::max(1, RowHeight()));
    if (nItem < m_top)
        m_top = nItem;
    else if (nItem >= m_top + rows)
        m_top = nItem - rows + 1;
    Invalidate();
    return TRUE;
}

void CListCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    const int header = HeaderHeight(), row = RowHeight();
    int x = 0;
    if (header > 0) {
        for (const Column& c : m_columns) {
            CRect cell(x, 0, x + c.width, header);
            dc.FillSolidRect(&cell, GetSysColor(COLOR_BTNFACE));
            CRect e = cell;
            dc.DrawEdge(&e, EDGE_RAISED, BF_RECT);
            dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
            CRect t = cell;
            t.DeflateRect(6, 0);
            dc.DrawText(c.heading, &t, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
            x += c.width;
        }
    }
    int y = header;
    for (int i = m_top; i < GetItemCount() && y < rc.bottom; ++i, y += row) {
        const Item& item = m_items[size_t(i)];
        const bool selected = (item.state & LVIS_SELECTED) != 0;
        int cx = 0;
        for (int c = 0; c < GetColumnCount(); ++c) {
            const int w = m_columns[size_t(c)].width;
            CRect cell(cx, y, cx + w, y + row);
            int textLeft = cell.left + 2;
            if (c == 0 && m_pImages && item.image >= 0) {
                m_pImages->Draw(&dc, item.image, CPoint(cell.left + 2, cell.top), ILD_TRANSPARENT);
                textLeft += m_pImages->GetImageSize().cx + 2;
            }
            CRect text(textLeft, cell.top, cell.right - 2, cell.bottom);
            if (c == 0 && selected) {
                CRect band(textLeft - 1, cell.top, cell.right, cell.bottom);
                dc.FillSolidRect(&band, GetSysColor(COLOR_HIGHLIGHT));
            } else if (selected) {
                dc.FillSolidRect(&cell, GetSysColor(COLOR_HIGHLIGHT));
            }
            dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
            const int align = m_columns[size_t(c)].format & 3;
            dc.DrawText(item.texts.value(c), &text,
                        DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (align == 1 ? DT_RIGHT : align == 2 ? DT_CENTER : DT_LEFT));
            cx += w;
        }
    }
}

void CListCtrl::Select(int item, bool add)
{
    if (!add)
        for (int i = 0; i < GetItemCount(); ++i)
            if (i != item && (m_items[size_t(i)].state & LVIS_SELECTED))
                SetItemState(i, 0, LVIS_SELECTED);
    if (item >= 0)
        SetItemState(item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

void CListCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    SetFocus();
    const int item = HitTest(point);
    const bool add = (nFlags & MK_CONTROL) && !(GetStyle() & LVS_SINGLESEL);
    if (add && item >= 0 && (m_items[size_t(item)].state & LVIS_SELECTED))
        SetItemState(item, 0, LVIS_SELECTED);
    else
        Select(item, add);
    Notify(NM_CLICK, item, 0, 0, point);
}

void CListCtrl::OnLButtonDblClk(UINT, CPoint point)
{
    Notify(NM_DBLCLK, HitTest(point), 0, 0, point);
}

void CListCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    int next = m_focus;
    if (nChar == VK_DOWN)
        next = std::min(GetItemCount() - 1, m_focus + 1);
    else if (nChar == VK_UP)
        next = std::max(0, m_focus - 1);
    else if (nChar == VK_HOME)
        next = 0;
    else if (nChar == VK_END)
        next = GetItemCount() - 1;
    else
        return;
    if (next >= 0 && next != m_focus) {
        Select(next, false);
        EnsureVisible(next, FALSE);
    }
}
