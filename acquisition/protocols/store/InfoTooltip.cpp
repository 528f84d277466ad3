/*
 * Shows and hides a small text window in answer to the mouse and key messages passed to it.
 * RelayEvent decides whether the tip is to appear; ShowTip measures the current texts through
 * ContentSize and places the window, and OnPaint draws them with the same fonts, margins and gap.
 * Whether the tip is up is read from the window style, so no separate flag has to be kept in step.
 * Create must succeed before anything can show, while SetContent may come earlier.
 */
#include "acquisition/protocols/store/InfoTooltip.h"

#include "platform/gdi/SystemTables.h"
#include "platform/services/Services.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

namespace {

constexpr int kGap = 6;   // between the title and the body

} // namespace

CInfoTooltip::CInfoTooltip()
{
    m_titleFont.CreateFont(-13, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Tahoma"));
    m_bodyFont.CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, QStringLiteral("Tahoma"));
}

CInfoTooltip::~CInfoTooltip()
{
    // The window goes here, before the member fonts it draws with are destroyed.
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CInfoTooltip::Create(CWnd* owner, CWnd* tool)
{
    m_tool = tool;
    return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, QString(), QStringLiteral("Information"), WS_POPUP | WS_BORDER,
                    CRect(0, 0, 0, 0), owner, 0) != FALSE;
}

void CInfoTooltip::SetContent(const QString& title, const QString& body)
{
    m_title = title;
    m_body = body;
    // New texts change the needed size, so a tip on screen is measured and placed again.
    if (IsTipShown())
        ShowTip();
}

CSize CInfoTooltip::ContentSize()
{
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_titleFont);
    CRect title(0, 0, kBodyWidth, 0);
    dc.DrawText(m_title, &title, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    dc.SelectObject(&m_bodyFont);
    CRect body(0, 0, kBodyWidth, 0);
    dc.DrawText(m_body, &body, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    dc.SelectObject(old);
    const int width = std::max(title.Width(), body.Width());
    // A 100 x 16 title over a 320 x 42 body gives 336 x 80.
    return CSize(width + 2 * kMargin, title.Height() + kGap + body.Height() + 2 * kMargin);
}

void CInfoTooltip::ShowTip()
{
    if (!GetSafeHwnd())
        return;
    CRect anchor(0, 0, 0, 0);
    // Without a tool window the rectangle stays zero and the tip lands at (0, 2) on the screen.
    if (m_tool && m_tool->GetSafeHwnd())
        m_tool->GetWindowRect(&anchor);
    const CSize size = ContentSize();
    SetWindowPos(&CWnd::wndTopMost, anchor.left, anchor.bottom + 2, size.cx, size.cy, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Invalidate();
}

void CInfoTooltip::HideTip()
{
    if (IsTipShown())
        ShowWindow(SW_HIDE);
}

bool CInfoTooltip::IsTipShown() const
{
    return GetSafeHwnd() && (GetStyle() & WS_VISIBLE);
}

bool CInfoTooltip::RelayEvent(const MSG* msg)
{
    if (!msg || !GetSafeHwnd())
        return false;
    switch (msg->message) {
    case WM_MOUSEMOVE:
        // A move over the tip itself matches neither branch, so the tip stays as it is.
        if (m_tool && msg->hwnd == m_tool->GetSafeHwnd()) {
            if (!IsTipShown())
                ShowTip();
        } else if (msg->hwnd != GetSafeHwnd()) {
            HideTip();
        }
        return false;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        HideTip();
        return false;
    case WM_KEYDOWN:
        // Tested before hiding, since HideTip clears the visible style. With no tip shown, Escape
        // is reported as not done.
        if (msg->wParam == VK_ESCAPE && IsTipShown()) {
            HideTip();
            return true;
        }
        HideTip();
        return false;
    default:
        return false;
    }
}

void CInfoTooltip::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(COLOR_INFOBK));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    CFont* old = dc.SelectObject(&m_titleFont);
    CRect title(kMargin, kMargin, client.right - kMargin, client.bottom - kMargin);
    const int titleHeight = dc.DrawText(m_title, &title, DT_WORDBREAK | DT_NOPREFIX);
    dc.SelectObject(&m_bodyFont);
    CRect body(kMargin, kMargin + titleHeight + kGap, client.right - kMargin, client.bottom - kMargin);
    dc.DrawText(m_body, &body, DT_WORDBREAK | DT_NOPREFIX);
    dc.SelectObject(old);
}
