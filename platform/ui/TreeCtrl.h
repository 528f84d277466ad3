#pragma once
// CTreeCtrl: a tree of items (text, data, expanded or not) drawn with
// indentation and expand boxes; a click on a box expands or collapses the
// item, a click on the text selects it, the keys move the selection and
// expand (Right) or collapse (Left). The parent hears WM_NOTIFY:
// TVN_SELCHANGED and TVN_ITEMEXPANDED (NMTREEVIEW).
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QString>

#include <memory>
#include <vector>

struct TreeItem;
using HTREEITEM = TreeItem*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(uintptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(uintptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(uintptr_t(-0x0FFFE));

constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3;
constexpr UINT TVN_FIRST = 0u - 400u;
constexpr UINT TVN_SELCHANGED = TVN_FIRST - 2, TVN_ITEMEXPANDED = TVN_FIRST - 6;
constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4;

struct NMTREEVIEW
{
    NMHDR hdr;
    UINT action = 0;
    HTREEITEM itemOld = nullptr;
    HTREEITEM itemNew = nullptr;
};

struct TreeItem
{
    QString text;
    uintptr_t data = 0;
    bool expanded = false;
    TreeItem* parent = nullptr;
    std::vector<std::unique_ptr<TreeItem>> children;
};

class CTreeCtrl : public CWnd
{
    DECLARE_DYNAMIC(CTreeCtrl)

public:
    CTreeCtrl();
    ~CTreeCtrl() override;
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    HTREEITEM InsertItem(const QString& text, HTREEITEM hParent = TVI_ROOT, HTREEITEM hInsertAfter = TVI_LAST);
    BOOL DeleteItem(HTREEITEM hItem);
    BOOL DeleteAllItems();
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM hItem) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM hItem) const;
    HTREEITEM GetParentItem(HTREEITEM hItem) const;
    QString GetItemText(HTREEITEM hItem) const { return hItem ? hItem->text : QString(); }
    BOOL SetItemText(HTREEITEM hItem, const QString& text);
    BOOL SetItemData(HTREEITEM hItem, uintptr_t data);
    uintptr_t GetItemData(HTREEITEM hItem) const { return hItem ? hItem->data : 0; }
    BOOL Expand(HTREEITEM hItem, UINT nCode);
    bool IsExpanded(HTREEITEM hItem) const { return hItem && hItem->expanded; }
    BOOL SelectItem(HTREEITEM hItem);
    HTREEITEM GetSelectedItem() const { return m_selected; }
    UINT GetCount() const;
    int RowHeight() const;
    // The item on a row and whether the point is on its expand box.
    HTREEITEM HitTest(CPoint pt, bool* onButton = nullptr) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }
    // The visible items in order with their depth.
    std::vector<std::pair<HTREEITEM, int>> Visible() const;
    void Notify(UINT code, HTREEITEM oldItem, HTREEITEM newItem, UINT action);

    TreeItem m_root;
    HTREEITEM m_selected = nullptr;
};
