#pragma once
// Tabbed dialogs: CTabCtrl (a row of tabs, TCN_SELCHANGING that the parent
// may refuse, then TCN_SELCHANGE), CPropertyPage (a child dialog on its own
// template) and CPropertySheet (the tabs, the pages inside them and the OK,
// Cancel and Apply buttons; modal or modeless).
#include "platform/ui/Dialog.h"

#include <QStringList>

#include <vector>

constexpr UINT TCN_FIRST = 0u - 550u;
constexpr UINT TCN_SELCHANGE = TCN_FIRST - 1, TCN_SELCHANGING = TCN_FIRST - 2;
constexpr UINT ID_APPLY_NOW = 0x3021;
constexpr UINT PSM_CHANGED = WM_USER + 104;

class CTabCtrl : public CWnd, public CSubclassable
{
    DECLARE_DYNAMIC(CTabCtrl)

public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int InsertItem(int nItem, const QString& text);
    BOOL DeleteItem(int nItem);
    int GetItemCount() const { return int(m_items.size()); }
    QString GetItemText(int nItem) const { return nItem >= 0 && nItem < GetItemCount() ? m_items[nItem] : QString(); }
    int GetCurSel() const { return m_cur; }
    int SetCurSel(int nItem);   // answers the previous selection; sends nothing
    // The tab's rectangle and the area below the tabs, in client coordinates.
    BOOL GetItemRect(int nItem, RECT* rect) const;
    void AdjustRect(BOOL bLarger, RECT* rect) const;
    int TabHeight() const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    UINT OnGetDlgCode() override { return DLGC_WANTARROWS; }
    // A change asked by the user: TCN_SELCHANGING (refused when the parent answers TRUE), then TCN_SELCHANGE.
    void UserSelect(int nItem);

    QStringList m_items;
    int m_cur = -1;
};

class CPropertySheet;

class CPropertyPage : public CDialog
{
    DECLARE_DYNAMIC(CPropertyPage)

public:
    explicit CPropertyPage(UINT nIDTemplate, const QString& caption = QString());
    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();   // UpdateData(TRUE)
    virtual BOOL OnApply();        // OnOK, then the page is no longer modified
    void OnOK() override {}
    void OnCancel() override {}
    void SetModified(BOOL bChanged = TRUE);
    bool IsModified() const { return m_modified; }
    QString GetCaption() const { return m_caption; }
    CPropertySheet* m_pSheet = nullptr;

private:
    QString m_caption;
    bool m_modified = false;
};

class CPropertySheet : public CDialog
{
    DECLARE_DYNAMIC(CPropertySheet)

public:
    explicit CPropertySheet(const QString& caption, CWnd* pParentWnd = nullptr, UINT iSelectPage = 0);
    void AddPage(CPropertyPage* pPage);
    int GetPageCount() const { return int(m_pages.size()); }
    CPropertyPage* GetPage(int n) const { return n >= 0 && n < GetPageCount() ? m_pages[size_t(n)] : nullptr; }
    CPropertyPage* GetActivePage() const { return GetPage(m_active); }
    int GetActiveIndex() const { return m_active; }
    BOOL SetActivePage(int nPage);
    CTabCtrl* GetTabControl() { return &m_tab; }
    INT_PTR DoModal() override;
    BOOL Create(CWnd* pParentWnd = nullptr);
    // Any page modified: Apply is enabled.
    void PageChanged();

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    void OnOK() override;
    void OnCancel() override;
    oz::res::DialogTemplate MakeTemplate() const;

    QString m_caption;
    std::vector<CPropertyPage*> m_pages;
    int m_active = 0;
    CTabCtrl m_tab;
};
