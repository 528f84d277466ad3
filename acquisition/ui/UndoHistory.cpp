#include "acquisition/ui/UndoHistory.h"

#include "acquisition/ui/MemDC.h"
#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace {
constexpr UINT WM_NCACTIVATE_ = 0x0086;
}

// ================================================================ the popup

CUndoHistoryPopup::CUndoHistoryPopup()
{
    InitColours();
    m_list.m_pColours = &m_colours;
    m_list.m_pFont = &m_font;
    m_list.m_pPopup = this;
}

CUndoHistoryPopup::~CUndoHistoryPopup() = default;

COLORREF CUndoHistoryPopup::BlendColour(COLORREF a, COLORREF b, int percent)
{
    const auto ch = [percent](int x, int y) { return x + (y - x) * percent / 100; };
    return RGB(ch(GetRValue(a), GetRValue(b)), ch(GetGValue(a), GetGValue(b)), ch(GetBValue(a), GetBValue(b)));
}

void CUndoHistoryPopup::InitColours()
{
    const COLORREF skin = oz::toolkit::SkinColour(353);
    m_colours = {GetSysColor(COLOR_WINDOW), GetSysColor(COLOR_WINDOWTEXT), skin, GetSysColor(COLOR_BTNTEXT),
                 GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_BTNSHADOW),
                 GetSysColor(COLOR_3DDKSHADOW), GetSysColor(COLOR_3DLIGHT),
                 BlendColour(GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_WINDOW), 70),
                 BlendColour(skin, GetSysColor(COLOR_WINDOW), 90)};
}

void CUndoHistoryPopup::SetItems(const QStringList& items)
{
    m_items = items;
    m_list.m_items = items;
}

void CUndoHistoryPopup::CalcSize(CWnd*)
{
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&m_font);
    const CSize item = dc.GetTextExtent(QStringLiteral("Some Undo Action"));
    m_list.m_itemHeight = item.cy + 4;
    m_listHeight = CUndoHistoryList::kRows * m_list.m_itemHeight;
    m_statusHeight = dc.GetTextExtent(QStringLiteral("sdsUndo ## Actions")).cy + 6;
    m_listWidth = m_statusWidth = m_width - 6;
}

BOOL CUndoHistoryPopup::Show(CPoint point, CPoint alternativePoint, CWnd* pParent, UINT commandId, BOOL flag, CFont* pFont)
{
    m_pParentWnd = pParent;
    m_commandId = commandId;
    m_flag = flag;
    if (pFont)
        m_font.CreateFontIndirect(&pFont->GetLogFont());
    else
        m_font.CreatePointFont(20, QStringLiteral("MS Sans Serif"));
    CalcSize(pParent);
    CRect rc(point.x, point.y, point.x + m_listWidth + 6, point.y + m_listHeight + m_statusHeight + 9);
    CRect screen = rc;
    if (pParent)
        pParent->ClientToScreen(&screen);
    RECT work{};
    oz::ScreenService().WorkArea(work);
    if (screen.right >= work.right) {
        rc.OffsetRect(alternativePoint.x - rc.right, alternativePoint.y - rc.top);
        screen = rc;
        if (pParent)
            pParent->ClientToScreen(&screen);
    }
    CWnd* owner = pParent ? pParent->GetTopLevelParent() : nullptr;
    if (owner)
        owner->SendMessage(WM_SETREDRAW, FALSE, 0);
    const BOOL created = CreateEx(0 /* WS_EX_LEFT */, QStringLiteral("UndoHistoryPopup"), QString(), WS_POPUP | WS_VISIBLE, screen,
                                  pParent, 0);
    if (owner) {
        owner->SendMessage(WM_NCACTIVATE_, TRUE, 0);
        owner->SendMessage(WM_SETREDRAW, TRUE, 0);
    }
    if (!created)
        return FALSE;
    if (!m_list.Create(CRect(3, 3, m_listWidth + 3, m_listHeight + 2), this))
        return FALSE;
    m_list.SendMessage(WM_SETFONT, WPARAM(&m_font), 0);
    m_list.GetWindowRect(&m_listRect);
    return TRUE;
}

void CUndoHistoryPopup::DrawFrame(CDC& target)
{
    CRect client;
    GetClientRect(&client);
    CMemDC_KD dc(&target, &client);
    dc.FillSolidRect(&client, m_colours[9]);
    dc.Draw3dRect(&client, m_colours[6], m_colours[6]);
    if (m_list.m_lastSelected != -1) {
        dc.SelectObject(&m_font);
        dc.SetTextColor(m_colours[3]);
        dc.SetBkMode(TRANSPARENT);
        CRect status(3, m_listHeight + 6, m_statusWidth + 2, m_listHeight + m_statusHeight + 5);
        QString text = oz::toolkit::LoadText(kStatusText);
        text.replace(QStringLiteral("%d"), QString::number(m_list.m_lastSelected + 1));
        dc.DrawText(text, &status, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
}

void CUndoHistoryPopup::OnPaint()
{
    CPaintDC dc(this);
    // The list's rectangle is left to the list.
    CRect list = m_listRect;
    ScreenToClient(&list);
    dc.ExcludeClipRect(&list);
    DrawFrame(dc);
}

void CUndoHistoryPopup::DrawStatus()
{
    if (!GetSafeHwnd())
        return;
    CClientDC dc(this);
    CRect list = m_listRect;
    ScreenToClient(&list);
    dc.ExcludeClipRect(&list);
    DrawFrame(dc);
}

LRESULT CUndoHistoryPopup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kCloseMessage) {
        DestroyWindow();   // deletes this
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

CRect CUndoHistoryPopup::StatusRect() const
{
    return CRect(3, m_listHeight + 3, m_statusWidth + 3, m_listHeight + m_statusHeight + 6);
}

void CUndoHistoryPopup::OnLButtonDown(UINT, CPoint point)
{
    // The status line under the list is a button: it acts when the mouse
    // button comes up over it.
    if (StatusRect().PtInRect(point) && m_list.m_lastSelected >= 0)
        return;
    SetFocus();   // the list loses the focus, which closes the popup
}

void CUndoHistoryPopup::OnLButtonUp(UINT, CPoint point)
{
    // "Undo n action(s)": the actions it counts are undone.
    if (StatusRect().PtInRect(point) && m_list.m_lastSelected >= 0)
        m_list.Accept();
}

void CUndoHistoryPopup::PostNcDestroy()
{
    if (m_ppOwnerSlot)
        *m_ppOwnerSlot = nullptr;
    delete this;
}

// ================================================================ the list

BOOL CUndoHistoryList::Create(const RECT& rect, CUndoHistoryPopup* pPopup)
{
    m_pPopup = pPopup;
    if (!CWnd::Create(QStringLiteral("UndoHistoryList"), QString(), WS_CHILD | WS_VISIBLE, rect, pPopup, 0))
        return FALSE;
    const int count = int(m_items.size());
    m_scrollInfo = SCROLLINFO{};
    if (count > kRows) {
        ModifyStyle(0, WS_VSCROLL);
        m_scrollInfo.fMask = SIF_ALL;
        m_scrollInfo.nMin = 0;
        m_scrollInfo.nMax = count - 1;
        m_scrollInfo.nPage = kRows;
        m_scrollInfo.nPos = 0;
        CRect rc;
        GetClientRect(&rc);
        const int w = GetSystemMetrics(SM_CXVSCROLL);
        m_pScrollBar = std::make_unique<CScrollBar>();
        m_pScrollBar->Create(SBS_VERT | WS_CHILD | WS_VISIBLE, CRect(rc.right - w, 0, rc.right, rc.bottom), this, 1);
        m_pScrollBar->SetScrollInfo(&m_scrollInfo, TRUE);
    }
    m_firstVisible = 0;
    m_lastSelected = 0;   // the most recent operation is chosen from the start
    SetFocus();
    return TRUE;
}

void CUndoHistoryList::SetSelection(int index)
{
    m_lastSelected = index;
    Invalidate(TRUE);
    if (m_pPopup)
        m_pPopup->DrawStatus();
}

void CUndoHistoryList::Accept()
{
    if (CWnd* view = oz::toolkit::ActiveImageView())
        view->PostMessage(CUndoHistoryPopup::kUndoMessage, CUndoHistoryPopup::kUndoCode, LPARAM(m_lastSelected + 1));
    CWnd* parent = m_pPopup ? m_pPopup->GetParent() : nullptr;
    if (!parent && m_pPopup)
        parent = m_pPopup->GetOwner();
    if (parent)
        parent->SetFocus();
    else if (m_pPopup)
        m_pPopup->DestroyWindow();
}

void CUndoHistoryList::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    if (m_pScrollBar)
        client.right -= GetSystemMetrics(SM_CXVSCROLL);
    CMemDC_KD dc(&paint, &client);
    const auto& c = *m_pColours;
    dc.FillSolidRect(&client, c[0]);
    if (m_lastSelected >= m_firstVisible) {
        CRect band(client.left, client.top, client.right,
                   client.top + (m_lastSelected - m_firstVisible + 1) * m_itemHeight - 1);
        band.bottom = std::min(band.bottom, client.bottom);
        dc.FillSolidRect(&band, c[10]);
        dc.Draw3dRect(&band, c[2], c[2]);
    }
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(c[1]);
    if (m_pFont)
        dc.SelectObject(m_pFont);
    const int last = std::min(int(m_items.size()), m_firstVisible + kRows);
    for (int i = m_firstVisible; i < last; ++i) {
        CRect row(client.left, client.top + (i - m_firstVisible) * m_itemHeight, client.right,
                  client.top + (i - m_firstVisible + 1) * m_itemHeight);
        row.DeflateRect(2, 1);
        dc.DrawText(m_items[i], &row, DT_SINGLELINE);
    }
}

void CUndoHistoryList::OnMouseMove(UINT, CPoint point)
{
    const int row = point.y / std::max(1, m_itemHeight) + m_firstVisible;
    if (row >= 0 && row <= int(m_items.size()) - 1 && row != m_lastSelected)
        SetSelection(row);
}

void CUndoHistoryList::OnLButtonUp(UINT, CPoint)
{
    Accept();
}

void CUndoHistoryList::OnKeyDown(UINT nChar, UINT, UINT)
{
    UINT code = 0;
    switch (nChar) {
    case VK_RETURN: Accept(); return;
    case VK_ESCAPE:
        if (m_pPopup)
            m_pPopup->SetFocus();
        return;
    case VK_PRIOR: code = SB_PAGEUP; break;
    case VK_NEXT: code = SB_PAGEDOWN; break;
    case VK_END: code = SB_BOTTOM; break;
    case VK_HOME: code = SB_TOP; break;
    case VK_UP: code = SB_LINEUP; break;
    case VK_DOWN: code = SB_LINEDOWN; break;
    default: return;
    }
    SendMessage(WM_VSCROLL, MAKEWPARAM(int(code), 0), 0);
}

void CUndoHistoryList::OnKillFocus(CWnd*)
{
    // The popup goes once the focus change has finished (the window taking the
    // focus may be the popup itself).
    if (m_pPopup && m_pPopup->GetSafeHwnd())
        m_pPopup->PostMessage(CUndoHistoryPopup::kCloseMessage);
}

LRESULT CUndoHistoryList::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL) {
        OnVScroll(LOWORD(wParam), int(int16_t(HIWORD(wParam))));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

int CUndoHistoryList::ScrollChange(UINT code, int pos, int last, int thumb)
{
    switch (code) {
    case SB_LINEUP: return -std::min(1, pos);
    case SB_LINEDOWN: return std::min(1, last - pos);
    case SB_PAGEUP: return -std::min(kRows, pos);
    case SB_PAGEDOWN: return std::min(kRows, last - pos);
    case SB_TOP: return -pos;
    case SB_BOTTOM: return last - pos;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: return thumb - pos;
    default: return 0;
    }
}

void CUndoHistoryList::OnVScroll(UINT code, int thumb)
{
    const int last = int(m_items.size()) - kRows;
    const int pos = m_scrollInfo.nPos;
    const int change = ScrollChange(code, pos, last, thumb);
    if (change == 0)
        return;
    m_scrollInfo.nPos = pos + change;
    m_firstVisible = m_scrollInfo.nPos;
    if (change < 0)
        SetSelection(m_firstVisible);
    else
        SetSelection(m_firstVisible + kRows - 1);
    if (m_pScrollBar)
        m_pScrollBar->SetScrollPos(m_scrollInfo.nPos, TRUE);
}
