#include "platform/ui/TreeCtrl.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>
#include <functional>

IMPLEMENT_DYNAMIC(CTreeCtrl, CWnd)

namespace {
constexpr int kIndent = 19;
}

CTreeCtrl::CTreeCtrl()
{
    m_root.expanded = true;
}

CTreeCtrl::~CTreeCtrl() = default;

BOOL CTreeCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("SysTreeView32"), QString(), dwStyle, rect, pParentWnd, nID);
}

HTREEITEM CTreeCtrl::InsertItem(const QString& text, HTREEITEM hParent, HTREEITEM hInsertAfter)
{
    TreeItem* parent = (hParent == TVI_ROOT || !hParent) ? &m_root : hParent;
    auto item = std::make_unique<TreeItem>();
    item->text = text;
    item->parent = parent;
    HTREEITEM h = item.get();
    auto& kids = parent->children;
    if (hInsertAfter == TVI_FIRST) {
        kids.insert(kids.begin(), std::move(item));
    } else {
        auto at = std::find_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == hInsertAfter; });
        kids.insert(at == kids.end() ? kids.end() : at + 1, std::move(item));
    }
    if (GetSafeHwnd())
        Invalidate();
    return h;
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM hItem)
{
    if (!hItem || hItem == TVI_ROOT)
        return DeleteAllItems();
    TreeItem* parent = hItem->parent;
    if (!parent)
        return FALSE;
    for (TreeItem* p = m_selected; p; p = p->parent)
        if (p == hItem) {
            m_selected = nullptr;
            break;
        }
    auto& kids = parent->children;
    kids.erase(std::remove_if(kids.begin(), kids.end(), [&](const auto& k) { return k.get() == hItem; }), kids.end());
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    m_root.children.clear();
    m_selected = nullptr;
    if (GetSafeHwnd())
        Invalidate();
    return TRUE;
}

HTREEITEM CTreeCtrl::GetRootItem() const
{
    return m_root.children.empty() ? nullptr : m_root.children.front().get();
}

HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM hItem) const
{
    const TreeItem* item = (hItem == TVI_ROOT || !hItem) ? &m_root : hItem;
    return item->children.empty() ? nullptr : item->children.front().get();
}

HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM hItem) const
{
    if (!hItem || !hItem->parent)
        return nullptr;
    const auto& kids = hItem->parent->children;
    for (size_t i = 0; i + 1 < kids.size(); ++i)
        if (kids[i].get() == hItem)
            return kids[i + 1].get();
    return nullptr;
}

HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM hItem) const
{
    return hItem && hItem->parent && hItem->parent != &m_root ? hItem->parent : nullptr;
}

BOOL CTreeCtrl::SetItemText(HTREEITEM hItem, const QString& text)
{
    if (!hItem)
        return FALSE;
    hItem->text = text;
    Invalidate();
    return TRUE;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM hItem, uintptr_t data)
{
    if (!hItem)
        return FALSE;
    hItem->data = data;
    return TRUE;
}

void CTreeCtrl::Notify(UINT code, HTREEITEM oldItem, HTREEITEM newItem, UINT action)
{
    NMTREEVIEW nm;
    nm.hdr.hwndFrom = GetSafeHwnd();
    nm.hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    nm.hdr.code = code;
    nm.action = action;
    nm.itemOld = oldItem;
    nm.itemNew = newItem;
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_NOTIFY, WPARAM(nm.hdr.idFrom), LPARAM(&nm));
}

BOOL CTreeCtrl::Expand(HTREEITEM hItem, UINT nCode)
{
    if (!hItem || hItem->children.empty())
        return FALSE;
    const bool expand = nCode == TVE_TOGGLE ? !hItem->expanded : nCode == TVE_EXPAND;
    if (expand == hItem->expanded)
        return TRUE;
    hItem->expanded = expand;
    if (!expand)   // a hidden selection moves to the collapsed item
        for (TreeItem* p = m_selected ? m_selected->parent : nullptr; p; p = p->parent)
            if (p == hItem) {
                SelectItem(hItem);
                break;
            }
    Invalidate();
    Notify(TVN_ITEMEXPANDED, nullptr, hItem, expand ? TVE_EXPAND : TVE_COLLAPSE);
    return TRUE;
}

BOOL CTreeCtrl::SelectItem(HTREEITEM hItem)
{
    if (hItem == m_selected)
        return TRUE;
    HTREEITEM old = m_selected;
    m_selected = hItem;
    for (TreeItem* p = hItem ? hItem->parent : nullptr; p && p != &m_root; p = p->parent)
        p->expanded = true;   // the selection is always shown
    Invalidate();
    Notify(TVN_SELCHANGED, old, hItem, 0);
    return TRUE;
}

UINT CTreeCtrl::GetCount() const
{
    std::function<UINT(const TreeItem&)> count = [&](const TreeItem& t) {
        UINT n = UINT(t.children.size());
        for (const auto& k : t.children)
            n += count(*k);
        return n;
    };
    return count(m_root);
}

int CTreeCtrl::RowHeight() const
{
    LOGFONT lf;
    if (CFont* f = GetFont())
        lf = f->GetLogFont();
    else {
        lf.lfHeight = -11;
        lf.SetFaceName(QStringLiteral("Tahoma"));
    }
    return std::max(16, oz::gdi::MetricsOf(lf).tmHeight + 3);
}

std::vector<std::pair<HTREEITEM, int>> CTreeCtrl::Visible() const
{
    std::vector<std::pair<HTREEITEM, int>> rows;
    std::function<void(const TreeItem&, int)> walk = [&](const TreeItem& t, int depth) {
        for (const auto& k : t.children) {
            rows.emplace_back(k.get(), depth);
            if (k->expanded)
                walk(*k, depth + 1);
        }
    };
    walk(m_root, 0);
    return rows;
}

HTREEITEM CTreeCtrl::HitTest(CPoint pt, bool* onButton) const
{
    const auto rows = Visible();
    const int index = pt.y / RowHeight();
    if (pt.y < 0 || index >= int(rows.size()))
        return nullptr;
    const auto [item, depth] = rows[size_t(index)];
    const int level = depth + ((GetStyle() & TVS_LINESATROOT) ? 1 : 0);
    if (onButton)
        *onButton = pt.x >= (level - 1) * kIndent && pt.x < level * kIndent && !item->children.empty();
    return item;
}

void CTreeCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetSysColor(COLOR_WINDOW));
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    const int h = RowHeight();
    int y = 0;
    for (const auto& [item, depth] : Visible()) {
        const int level = depth + ((GetStyle() & TVS_LINESATROOT) ? 1 : 0);
        const int x = level * kIndent;
        if (!item->children.empty() && level > 0) {
            // The expand box: a square with a minus, and a plus while collapsed.
            const int bx = x - kIndent + 5, by = y + h / 2 - 4;
            dc.Draw3dRect(bx, by, 9, 9, GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_BTNSHADOW));
            dc.FillSolidRect(bx + 2, by + 4, 5, 1, GetSysColor(COLOR_WINDOWTEXT));
            if (!item->expanded)
                dc.FillSolidRect(bx + 4, by + 2, 1, 5, GetSysColor(COLOR_WINDOWTEXT));
        }
        const bool selected = item == m_selected;
        const CSize ext = dc.GetTextExtent(item->text);
        CRect text(x + 2, y, x + 2 + ext.cx + 4, y + h);
        if (selected)
            dc.FillSolidRect(&text, GetSysColor(COLOR_HIGHLIGHT));
        dc.SetTextColor(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        dc.DrawText(item->text, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
        y += h;
    }
}

void CTreeCtrl::OnLButtonDown(UINT, CPoint point)
{
    SetFocus();
    bool onButton = false;
    HTREEITEM item = HitTest(point, &onButton);
    if (!item)
        return;
    if (onButton)
        Expand(item, TVE_TOGGLE);
    else
        SelectItem(item);
}

void CTreeCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    const auto rows = Visible();
    if (rows.empty())
        return;
    int at = 0;
    for (int i = 0; i < int(rows.size()); ++i)
        if (rows[size_t(i)].first == m_selected)
            at = i;
    switch (nChar) {
    case VK_DOWN: SelectItem(rows[size_t(std::min(at + (m_selected ? 1 : 0), int(rows.size()) - 1))].first); break;
    case VK_UP: SelectItem(rows[size_t(std::max(at - 1, 0))].first); break;
    case VK_RIGHT:
        if (m_selected)
            Expand(m_selected, TVE_EXPAND);
        break;
    case VK_LEFT:
        if (m_selected && m_selected->expanded)
            Expand(m_selected, TVE_COLLAPSE);
        else if (HTREEITEM parent = GetParentItem(m_selected))
            SelectItem(parent);
        break;
    default: break;
    }
}
