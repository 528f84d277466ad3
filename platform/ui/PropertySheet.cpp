#include "platform/ui/PropertySheet.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/Fonts.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/ResourceScript.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CDialog)

namespace {
constexpr int kMargin = 7, kButtonWidth = 75, kButtonHeight = 23, kButtonGap = 6;
}

// ================================================================ CTabCtrl

BOOL CTabCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("SysTabControl32"), QString(), dwStyle, rect, pParentWnd, nID);
}

int CTabCtrl::InsertItem(int nItem, const QString& text)
{
    nItem = std::clamp(nItem, 0, GetItemCount());
    m_items.insert(nItem, text);
    if (m_cur < 0)
        m_cur = 0;
    else if (m_cur >= nItem && GetItemCount() > 1)
        ++m_cur;
    if (GetSafeHwnd())
        Invalidate();
    return nItem;
}

BOOL CTabCtrl::DeleteItem(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount())
        return FALSE;
    m_items.removeAt(nItem);
    if (m_cur >= GetItemCount())
        m_cur = GetItemCount() - 1;
    Invalidate();
    return TRUE;
}

int CTabCtrl::SetCurSel(int nItem)
{
    const int previous = m_cur;
    if (nItem < 0 || nItem >= GetItemCount())
        return -1;
    m_cur = nItem;
    if (GetSafeHwnd())
        Invalidate();
    return previous;
}

int CTabCtrl::TabHeight() const
{
    CFont* font = GetFont();
    LOGFONT lf;
    if (font)
        lf = font->GetLogFont();
    else {
        lf.lfHeight = -11;
        lf.SetFaceName(QStringLiteral("Tahoma"));
    }
    return oz::gdi::MetricsOf(lf).tmHeight + 8;
}

BOOL CTabCtrl::GetItemRect(int nItem, RECT* rect) const
{
    if (nItem < 0 || nItem >= GetItemCount() || !rect)
        return FALSE;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    int x = 2;
    for (int i = 0; i < nItem; ++i)
        x += dc.GetTextExtent(m_items[i]).cx + 12;
    *rect = CRect(x, 2, x + dc.GetTextExtent(m_items[nItem]).cx + 12, TabHeight());
    return TRUE;
}

void CTabCtrl::AdjustRect(BOOL bLarger, RECT* rect) const
{
    const int top = TabHeight();
    if (bLarger) {
        rect->left -= 4;
        rect->right += 4;
        rect->top -= top + 2;
        rect->bottom += 4;
    } else {
        rect->left += 4;
        rect->right -= 4;
        rect->top += top + 2;
        rect->bottom -= 4;
    }
}

void CTabCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, GetBackgroundColor());
    CRect body(rc.left, TabHeight(), rc.right, rc.bottom);
    dc.DrawEdge(&body, EDGE_RAISED, BF_RECT);
    if (CFont* f = GetFont())
        dc.SelectObject(f);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect tab;
        GetItemRect(i, &tab);
        if (i == m_cur) {
            tab.InflateRect(2, 2, 2, 1);   // the selected tab stands out and joins the body
            tab.bottom += 1;
        }
        dc.FillSolidRect(&tab, GetBackgroundColor());
        CRect edge = tab;
        dc.DrawEdge(&edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
        dc.DrawText(m_items[i], &tab, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CTabCtrl::UserSelect(int nItem)
{
    if (nItem < 0 || nItem >= GetItemCount() || nItem == m_cur)
        return;
    NMHDR hdr;
    hdr.hwndFrom = GetSafeHwnd();
    hdr.idFrom = UINT_PTR(GetDlgCtrlID());
    hdr.code = TCN_SELCHANGING;
    CWnd* parent = GetParent();
    if (parent && parent->SendMessage(WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(&hdr)))
        return;   // refused
    SetCurSel(nItem);
    hdr.code = TCN_SELCHANGE;
    if (parent)
        parent->SendMessage(WM_NOTIFY, WPARAM(hdr.idFrom), LPARAM(&hdr));
}

void CTabCtrl::OnLButtonDown(UINT, CPoint point)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        CRect tab;
        GetItemRect(i, &tab);
        if (tab.PtInRect(point)) {
            SetFocus();
            UserSelect(i);
            return;
        }
    }
}

void CTabCtrl::OnKeyDown(UINT nChar, UINT, UINT)
{
    if (nChar == VK_LEFT)
        UserSelect(m_cur - 1);
    else if (nChar == VK_RIGHT)
        UserSelect(m_cur + 1);
}

// ================================================================ CPropertyPage

CPropertyPage::CPropertyPage(UINT nIDTemplate, const QString& caption) : CDialog(nIDTemplate, nullptr), m_caption(caption) {}

BOOL CPropertyPage::OnSetActive()
{
    return TRUE;
}

BOOL CPropertyPage::OnKillActive()
{
    return UpdateData(TRUE);
}

BOOL CPropertyPage::OnApply()
{
    OnOK();
    m_modified = false;
    return TRUE;
}

void CPropertyPage::SetModified(BOOL bChanged)
{
    m_modified = bChanged;
    if (m_pSheet)
        m_pSheet->PageChanged();
}

// ================================================================ CPropertySheet

CPropertySheet::CPropertySheet(const QString& caption, CWnd* pParentWnd, UINT iSelectPage)
    : CDialog(0, pParentWnd), m_caption(caption), m_active(int(iSelectPage))
{
}

void CPropertySheet::AddPage(CPropertyPage* pPage)
{
    pPage->m_pSheet = this;
    m_pages.push_back(pPage);
}

oz::res::DialogTemplate CPropertySheet::MakeTemplate() const
{
    oz::res::DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
    t.caption = m_caption;
    t.pointSize = 8;
    t.weight = 400;
    t.faceName = QStringLiteral("MS Shell Dlg");
    t.cx = 200;
    t.cy = 100;
    const auto button = [](const QString& text, int id, uint32_t kind) {
        oz::res::DialogControl c;
        c.text = text;
        c.id = id;
        c.className = QStringLiteral("Button");
        c.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind;
        c.cx = 50;
        c.cy = 14;
        return c;
    };
    t.controls.push_back(button(QStringLiteral("OK"), IDOK, BS_DEFPUSHBUTTON));
    t.controls.push_back(button(QStringLiteral("Cancel"), IDCANCEL, BS_PUSHBUTTON));
    t.controls.push_back(button(QStringLiteral("&Apply"), int(ID_APPLY_NOW), BS_PUSHBUTTON));
    return t;
}

INT_PTR CPropertySheet::DoModal()
{
    InitModalIndirect(MakeTemplate());
    return CDialog::DoModal();
}

BOOL CPropertySheet::Create(CWnd* pParentWnd)
{
    oz::res::DialogTemplate t = MakeTemplate();
    t.style |= WS_VISIBLE;
    return CreateIndirect(t, pParentWnd);
}

BOOL CPropertySheet::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(m_caption);
    m_tab.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 10, 10), this, 0x3020);
    m_tab.SetFont(GetDialogFont(), FALSE);
    // The pages, as children, and the largest of them.
    CSize largest(0, 0);
    for (CPropertyPage* page : m_pages) {
        oz::res::DialogTemplate t;
        if (!oz::res::LoadDialogTemplate(page->GetTemplateId(), t))
            continue;
        t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | DS_MODALFRAME)) | WS_CHILD;
        page->CreateIndirect(t, this);
        CRect rc;
        page->GetClientRect(&rc);
        largest.cx = std::max<int>(largest.cx, rc.Width());
        largest.cy = std::max<int>(largest.cy, rc.Height());
        m_tab.InsertItem(m_tab.GetItemCount(), page->GetCaption().isEmpty() ? t.caption : page->GetCaption());
    }
    CRect tab(0, 0, largest.cx, largest.cy);
    m_tab.AdjustRect(TRUE, &tab);
    tab.OffsetRect(kMargin - tab.left, kMargin - tab.top);
    m_tab.MoveWindow(&tab);
    m_tab.SetWindowPos(&CWnd::wndBottom, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);   // under the pages
    CRect inside = tab;
    m_tab.AdjustRect(FALSE, &inside);
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd())
            page->MoveWindow(inside.left, inside.top, largest.cx, largest.cy);
    const int width = tab.right + kMargin;
    const int height = tab.bottom + kMargin + kButtonHeight + kMargin;
    CRect me;
    GetWindowRect(&me);
    MoveWindow(me.left, me.top, width, height);
    int x = width - kMargin - kButtonWidth;
    for (int id : {int(ID_APPLY_NOW), IDCANCEL, IDOK}) {
        if (CWnd* b = GetDlgItem(id))
            b->MoveWindow(x, tab.bottom + kMargin, kButtonWidth, kButtonHeight);
        x -= kButtonWidth + kButtonGap;
    }
    if (CWnd* apply = GetDlgItem(int(ID_APPLY_NOW)))
        apply->EnableWindow(FALSE);
    if (m_active < 0 || m_active >= GetPageCount())
        m_active = 0;
    const int first = m_active;
    m_active = -1;
    SetActivePage(first);
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(int nPage)
{
    CPropertyPage* next = GetPage(nPage);
    if (!next || !next->GetSafeHwnd())
        return FALSE;
    if (CPropertyPage* current = GetActivePage(); current && current != next && !current->OnKillActive())
        return FALSE;
    for (CPropertyPage* page : m_pages)
        if (page != next && page->GetSafeHwnd())
            page->ShowWindow(SW_HIDE);
    m_active = nPage;
    m_tab.SetCurSel(nPage);
    next->OnSetActive();
    next->ShowWindow(SW_SHOW);
    return TRUE;
}

void CPropertySheet::PageChanged()
{
    bool any = false;
    for (CPropertyPage* page : m_pages)
        any = any || page->IsModified();
    if (CWnd* apply = GetDlgItem(int(ID_APPLY_NOW)))
        apply->EnableWindow(any);
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult)
{
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr && hdr->hwndFrom == m_tab.GetSafeHwnd()) {
        if (hdr->code == TCN_SELCHANGING) {
            CPropertyPage* current = GetActivePage();
            *pResult = current && !current->OnKillActive() ? TRUE : FALSE;   // TRUE keeps the page
            return TRUE;
        }
        if (hdr->code == TCN_SELCHANGE) {
            const int next = m_tab.GetCurSel();
            for (CPropertyPage* page : m_pages)
                if (page->GetSafeHwnd())
                    page->ShowWindow(SW_HIDE);
            m_active = next;
            if (CPropertyPage* page = GetActivePage()) {
                page->OnSetActive();
                page->ShowWindow(SW_SHOW);
            }
            *pResult = 0;
            return TRUE;
        }
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (LOWORD(wParam) == ID_APPLY_NOW && HIWORD(wParam) == BN_CLICKED) {
        CPropertyPage* current = GetActivePage();
        if (current && !current->OnKillActive())
            return TRUE;
        for (CPropertyPage* page : m_pages)
            if (page->IsModified())
                page->OnApply();
        PageChanged();
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

void CPropertySheet::OnOK()
{
    CPropertyPage* current = GetActivePage();
    if (current && !current->OnKillActive())
        return;   // the page keeps the focus
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd())
            page->OnApply();
    EndDialog(IDOK);
}

void CPropertySheet::OnCancel()
{
    for (CPropertyPage* page : m_pages)
        if (page->GetSafeHwnd())
            page->CPropertyPage::OnCancel();
    EndDialog(IDCANCEL);
}
