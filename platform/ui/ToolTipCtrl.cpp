#include "platform/ui/ToolTipCtrl.h"

#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)

namespace {
constexpr int kPadX = 3, kPadY = 2;
}

BOOL CToolTipCtrl::Create(CWnd* pParentWnd, DWORD dwStyle)
{
    return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, QStringLiteral("tooltips_class32"), QString(),
                    WS_POPUP | dwStyle, 0, 0, 1, 1, pParentWnd, 0);
}

LRESULT CToolTipCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const auto* info = reinterpret_cast<const TOOLINFO*>(lParam);
    switch (message) {
    case TTM_ADDTOOL:
        if (!info)
            return FALSE;
        m_hasTool = true;
        m_toolId = info->uId;
        m_text = info->lpszText;
        Layout();
        return TRUE;
    case TTM_DELTOOL:
        m_hasTool = false;
        m_text.clear();
        ShowWindow(SW_HIDE);
        return 0;
    case TTM_UPDATETIPTEXT:
        if (info && m_hasTool) {
            m_text = info->lpszText;
            Layout();
        }
        return 0;
    case TTM_TRACKPOSITION:
        m_position = CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        Layout();
        return 0;
    case TTM_TRACKACTIVATE:
        m_tracking = wParam != 0 && m_hasTool;
        Layout();
        return 0;
    default:
        return CWnd::WindowProc(message, wParam, lParam);
    }
}

void CToolTipCtrl::Layout()
{
    if (!GetSafeHwnd())
        return;
    const bool show = m_tracking && !m_text.isEmpty();   // an empty text shows nothing
    if (!show) {
        ShowWindow(SW_HIDE);
        return;
    }
    CSize size;
    {
        CClientDC dc(this);
        size = dc.GetTextExtent(m_text);
    }
    SetWindowPos(&wndTopMost, m_position.x, m_position.y, size.cx + 2 * kPadX + 2, size.cy + 2 * kPadY + 2,
                 SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNA);
    Invalidate();
}

void CToolTipCtrl::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, GetSysColor(COLOR_INFOBK));
    dc.Draw3dRect(&r, GetSysColor(COLOR_WINDOWFRAME), GetSysColor(COLOR_WINDOWFRAME));
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(GetSysColor(COLOR_INFOTEXT));
    dc.TextOut(kPadX + 1, kPadY + 1, m_text);
}
