#include "platform/ui/Menu.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/ResourceScript.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <QEventLoop>

#include <algorithm>

namespace {

void Fill(CMenu& menu, const std::vector<oz::res::MenuItem>& items);

// The pop-up window of TrackPopupMenu.
class CPopupMenuWnd : public CWnd
{
public:
    CPopupMenuWnd(const CMenu& menu, QEventLoop& loop) : m_menu(menu), m_loop(loop)
    {
        m_font.CreatePointFont(80, QStringLiteral("MS Shell Dlg"));
        m_row = oz::gdi::MetricsOf(m_font.GetLogFont()).tmHeight + 6;
    }
    int chosen = 0;
    CSize Measure()
    {
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        dc.SelectObject(&m_font);
        int width = 80, height = 4;
        for (const auto& item : m_menu.Items()) {
            width = std::max<int>(width, dc.GetTextExtent(QString(item.text).remove(QLatin1Char('&'))).cx + 40);
            height += (item.flags & MF_SEPARATOR) ? 8 : m_row;
        }
        return CSize(width, height);
    }
    int ItemAt(CPoint p) const
    {
        int y = 2;
        for (int i = 0; i < int(m_menu.Items().size()); ++i) {
            const int h = (m_menu.Items()[size_t(i)].flags & MF_SEPARATOR) ? 8 : m_row;
            if (p.y >= y && p.y < y + h)
                return i;
            y += h;
        }
        return -1;
    }
    bool Selectable(int i) const
    {
        if (i < 0 || i >= int(m_menu.Items().size()))
            return false;
        const UINT f = m_menu.Items()[size_t(i)].flags;
        return !(f & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_POPUP));
    }
    void Finish(int id)
    {
        chosen = id;
        m_loop.exit(0);
    }
    void Highlight(int i)
    {
        m_hot = i;
        Invalidate();
    }
    int Hot() const { return m_hot; }

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CRect rc;
        GetClientRect(&rc);
        dc.FillSolidRect(&rc, GetSysColor(COLOR_MENU));
        CRect edge = rc;
        dc.DrawEdge(&edge, EDGE_RAISED, BF_RECT);
        dc.SelectObject(&m_font);
        dc.SetBkMode(TRANSPARENT);
        int y = 2;
        for (int i = 0; i < int(m_menu.Items().size()); ++i) {
            const auto& item = m_menu.Items()[size_t(i)];
            if (item.flags & MF_SEPARATOR) {
                CRect line(rc.left + 2, y + 3, rc.right - 2, y + 5);
                dc.DrawEdge(&line, EDGE_ETCHED, BF_TOP);
                y += 8;
                continue;
            }
            CRect row(rc.left + 2, y, rc.right - 2, y + m_row);
            const bool hot = i == m_hot;
            if (hot)
                dc.FillSolidRect(&row, GetSysColor(COLOR_HIGHLIGHT));
            dc.SetTextColor(GetSysColor((item.flags & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT
                                        : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
            const QImage& picture = (item.flags & MF_CHECKED) ? item.checked : item.unchecked;
            const bool pictured = !item.unchecked.isNull() || !item.checked.isNull();
            if (!picture.isNull()) {
                const int side = std::min(16, m_row);
                CBitmap bitmap(picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
                CDC memory;
                memory.CreateCompatibleDC(&dc);
                CBitmap* old = memory.SelectObject(&bitmap);
                const CSize size = bitmap.GetBitmapDimension();
                dc.AlphaBlend(row.left + 2 + (16 - size.cx) / 2, row.top + (m_row - size.cy) / 2, size.cx, size.cy,
                              &memory, 0, 0, size.cx, size.cy, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
                memory.SelectObject(old);
            } else if (!pictured && (item.flags & MF_CHECKED)) {
                CRect mark(row.left + 2, row.top, row.left + 18, row.bottom);
                dc.DrawText(QStringLiteral("\u2713"), &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
            }
            CRect text(row.left + 20, row.top, row.right - 4, row.bottom);
            dc.DrawText(item.text, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
            y += m_row;
        }
    }
    void OnMouseMove(UINT, CPoint point) override
    {
        const int i = ItemAt(point);
        if (i != m_hot)
            Highlight(Selectable(i) ? i : -1);
    }
    void OnLButtonUp(UINT, CPoint point) override
    {
        CRect rc;
        GetClientRect(&rc);
        if (!rc.PtInRect(point)) {
            Finish(0);
            return;
        }
        const int i = ItemAt(point);
        if (Selectable(i))
            Finish(int(m_menu.Items()[size_t(i)].id));
    }
    void OnKeyDown(UINT nChar, UINT, UINT) override
    {
        const int n = int(m_menu.Items().size());
        if (nChar == VK_ESCAPE) {
            Finish(0);
        } else if (nChar == VK_RETURN) {
            if (Selectable(m_hot))
                Finish(int(m_menu.Items()[size_t(m_hot)].id));
        } else if (nChar == VK_DOWN || nChar == VK_UP) {
            const int step = nChar == VK_DOWN ? 1 : -1;
            int i = m_hot;
            for (int k = 0; k < n; ++k) {
                i = (i + step + n) % n;
                if (Selectable(i)) {
                    Highlight(i);
                    break;
                }
            }
        }
    }
    void OnKillFocus(CWnd*) override
    {
        if (!chosen)
            m_loop.exit(0);
    }

private:
    const CMenu& m_menu;
    QEventLoop& m_loop;
    CFont m_font;
    int m_row = 19;
    int m_hot = -1;
};

CPopupMenuWnd* g_active = nullptr;

void Fill(CMenu& menu, const std::vector<oz::res::MenuItem>& items)
{
    for (const auto& item : items) {
        if (item.separator) {
            menu.AppendMenu(MF_SEPARATOR);
        } else if (item.popup) {
            menu.AppendMenu(MF_POPUP, 0, item.text);
            Fill(*menu.GetSubMenu(menu.GetMenuItemCount() - 1), item.children);
        } else {
            UINT flags = MF_STRING;
            if (item.flags & oz::res::kMenuGrayed)
                flags |= MF_GRAYED;
            if (item.flags & oz::res::kMenuChecked)
                flags |= MF_CHECKED;
            menu.AppendMenu(flags, item.id, item.text);
        }
    }
}

} // namespace

BOOL CMenu::LoadMenu(UINT nIDResource)
{
    oz::res::MenuTemplate t;
    if (!oz::res::LoadMenuTemplate(nIDResource, t))
        return FALSE;
    m_items.clear();
    Fill(*this, t.items);
    return TRUE;
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const QString& text)
{
    Item item;
    item.flags = nFlags;
    item.id = (nFlags & (MF_POPUP | MF_SEPARATOR)) ? 0 : UINT(nIDNewItem);
    item.text = text;
    if (nFlags & MF_POPUP)
        item.popup = std::make_unique<CMenu>();
    m_items.push_back(std::move(item));
    return TRUE;
}

CMenu* CMenu::GetSubMenu(int nPos) const
{
    return nPos >= 0 && nPos < GetMenuItemCount() ? m_items[size_t(nPos)].popup.get() : nullptr;
}

UINT CMenu::GetMenuItemID(int nPos) const
{
    if (nPos < 0 || nPos >= GetMenuItemCount())
        return UINT(-1);
    return m_items[size_t(nPos)].popup ? UINT(-1) : m_items[size_t(nPos)].id;
}

CMenu::Item* CMenu::Find(UINT id, UINT flags)
{
    if (flags & MF_BYPOSITION)
        return int(id) < GetMenuItemCount() ? &m_items[id] : nullptr;
    for (auto& item : m_items) {
        if (!(item.flags & (MF_SEPARATOR | MF_POPUP)) && item.id == id)
            return &item;
        if (item.popup)
            if (Item* inner = item.popup->Find(id, flags))
                return inner;
    }
    return nullptr;
}

const CMenu::Item* CMenu::Find(UINT id, UINT flags) const
{
    return const_cast<CMenu*>(this)->Find(id, flags);
}

QString CMenu::GetMenuString(UINT nIDItem, UINT nFlags) const
{
    const Item* item = Find(nIDItem, nFlags);
    return item ? item->text : QString();
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap* pBmpUnchecked, const CBitmap* pBmpChecked)
{
    Item* item = Find(nPosition, nFlags & MF_BYPOSITION);
    if (!item)
        return FALSE;
    auto picture = [](const CBitmap* bitmap) {
        return bitmap && !bitmap->IsNull() ? bitmap->m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                                           : QImage();
    };
    item->unchecked = picture(pBmpUnchecked);
    item->checked = picture(pBmpChecked);
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck)
{
    Item* item = Find(nIDCheckItem, nCheck & MF_BYPOSITION);
    if (!item)
        return UINT(-1);
    const UINT previous = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~MF_CHECKED) | (nCheck & MF_CHECKED);
    return previous;
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags)
{
    if (nFlags & MF_BYPOSITION) {
        // Positions: the range and the item count along the items.
        if (nIDItem < nIDFirst || nIDItem > nIDLast || nIDItem >= m_items.size())
            return FALSE;
        for (UINT i = nIDFirst; i <= nIDLast && i < m_items.size(); ++i)
            m_items[i].flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
        m_items[nIDItem].flags |= MF_CHECKED | MFT_RADIOCHECK;
        return TRUE;
    }
    if (nIDItem < nIDFirst || nIDItem > nIDLast)
        return FALSE;
    // The range is that of the menu which holds the item itself.
    for (Item& item : m_items)
        if (item.popup && item.popup->CheckMenuRadioItem(nIDFirst, nIDLast, nIDItem, nFlags))
            return TRUE;
    auto holds = [&](const Item& item) { return !(item.flags & (MF_SEPARATOR | MF_POPUP)) && !item.popup; };
    Item* chosen = nullptr;
    for (Item& item : m_items)
        if (holds(item) && item.id == nIDItem)
            chosen = &item;
    if (!chosen)
        return FALSE;
    for (Item& item : m_items)
        if (holds(item) && item.id >= nIDFirst && item.id <= nIDLast)
            item.flags &= ~(MF_CHECKED | MFT_RADIOCHECK);
    chosen->flags |= MF_CHECKED | MFT_RADIOCHECK;
    return TRUE;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable)
{
    Item* item = Find(nIDEnableItem, nEnable & MF_BYPOSITION);
    if (!item)
        return UINT(-1);
    const UINT previous = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const
{
    const Item* item = Find(nID, nFlags);
    return item ? item->flags : UINT(-1);
}

CWnd* CMenu::ActivePopup()
{
    return g_active;
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd* pWnd, const RECT*)
{
    if (m_items.empty() || g_active)
        return FALSE;
    QEventLoop loop;
    CPopupMenuWnd popup(*this, loop);
    const CSize size = popup.Measure();
    if (nFlags & TPM_RIGHTALIGN)
        x -= size.cx;
    else if (nFlags & TPM_CENTERALIGN)
        x -= size.cx / 2;
    if (nFlags & TPM_BOTTOMALIGN)
        y -= size.cy;
    else if (nFlags & TPM_VCENTERALIGN)
        y -= size.cy / 2;
    if (!popup.CreateEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, QStringLiteral("#32768"), QString(), WS_POPUP | WS_VISIBLE, x, y,
                        size.cx, size.cy, pWnd, 0))
        return FALSE;
    popup.SetFocus();
    g_active = &popup;
    loop.exec();
    g_active = nullptr;
    const int chosen = popup.chosen;
    popup.DestroyWindow();
    if (nFlags & TPM_RETURNCMD)
        return chosen;
    if (chosen && pWnd && !(nFlags & TPM_NONOTIFY))
        pWnd->PostMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return chosen != 0;
}
