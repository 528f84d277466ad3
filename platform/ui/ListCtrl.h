#pragma once
// CImageList (pictures of one size, drawn by index with the key colour
// transparent) and CListCtrl in report view (columns with headers, items
// with sub-item texts, item data and an optional picture, single or multiple
// selection). The list tells its parent with WM_NOTIFY: NM_CLICK, NM_DBLCLK
// and LVN_ITEMCHANGED (NMLISTVIEW with the item and its old and new state).
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/DialogDefs.h"
#include "platform/ui/Wnd.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class CDC;

constexpr UINT ILD_NORMAL = 0x0, ILD_TRANSPARENT = 0x1;

class CImageList
{
public:
    BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow);
    // A strip of pictures (width a multiple of cx); answers the first index, -1 on failure.
    int Add(const QImage& strip, COLORREF crMask);
    int Add(UINT nBitmapId, COLORREF crMask);
    int GetImageCount() const { return int(m_images.size()); }
    CSize GetImageSize() const { return m_size; }
    BOOL Draw(CDC* pDC, int nImage, POINT pt, UINT nStyle) const;
    BOOL Remove(int nImage);

private:
    CSize m_size{16, 16};
    std::vector<QImage> m_images;   // ARGB, the key colour transparent
};

constexpr DWORD LVS_ICON = 0x0, LVS_REPORT = 0x1, LVS_SMALLICON = 0x2, LVS_LIST = 0x3, LVS_SINGLESEL = 0x4,
                LVS_SHOWSELALWAYS = 0x8, LVS_NOCOLUMNHEADER = 0x4000;
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2;
constexpr UINT LVN_FIRST = 0u - 100u;
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0, LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr int LVSIL_SMALL = 1;
constexpr UINT LVNI_ALL = 0x0, LVNI_SELECTED = 0x2;

struct NMLISTVIEW
{
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
    UINT uNewState = 0;
    UINT uOldState = 0;
    UINT uChanged = 0;
    POINT ptAction{};
    LPARAM lParam = 0;
};

class CListCtrl : public CWnd
{
    DECLARE_DYNAMIC(CListCtrl)

public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int InsertColumn(int nCol, const QString& heading, int nFormat = 0, int nWidth = 80);
    BOOL DeleteColumn(int nCol);
    int GetColumnWidth(int nCol) const;
    BOOL SetColumnWidth(int nCol, int cx);
    int GetColumnCount() const { return int(m_columns.size()); }
    int InsertItem(int nItem, const QString& text, int nImage = -1);
    BOOL DeleteItem(int nItem);
    BOOL DeleteAllItems();
    int GetItemCount() const { return int(m_items.size()); }
    BOOL SetItemText(int nItem, int nSubItem, const QString& text);
    QString GetItemText(int nItem, int nSubItem) const;
    BOOL SetItemData(int nItem, uintptr_t data);
    uintptr_t GetItemData(int nItem) const;
    BOOL SetItemState(int nItem, UINT nState, UINT nMask);
    UINT GetItemState(int nItem, UINT nMask) const;
    int GetNextItem(int nItem, int nFlags) const;
    int GetSelectedCount() const;
    CImageList* SetImageList(CImageList* pImageList, int nImageListType);
    int HitTest(CPoint pt) const;
    int HeaderHeight() const;
    int RowHeight() const;
    BOOL EnsureVisible(int nItem, BOOL bPartialOK);
    int GetTopIndex() const { return m_top; }

protected:
    struct Item
    {
        QStringList texts;
        int image = -1;
        uintptr_t data = 0;
        UINT state = 0;
    };
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }
    void Notify(UINT code, int item, UINT oldState, UINT newState, CPoint at = CPoint(0, 0));
    void Select(int item, bool add);

    struct Column
    {
        QString heading;
        int width = 80;
        int format = 0;
    };
    std::vector<Column> m_columns;
    std::vector<Item> m_items;
    CImageList* m_pImages = nullptr;
    int m_top = 0;
    int m_focus = -1;
};
