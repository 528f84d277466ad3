#include "acquisition/ui/SuperTooltip.h"

#include "acquisition/ui/ToolkitEnv.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WindowDC.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CXSuperTooltip, CWnd)

namespace {

constexpr int kPad = 6, kGap = 6, kBodyWidth = 220;
// The tip's ground, frame and texts.
constexpr UINT kGroundColour = 187;
constexpr COLORREF kFrame = RGB(118, 118, 118), kText = RGB(34, 34, 34);

std::unique_ptr<CFont> TipFont(bool bold)
{
    LOGFONT lf{};
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -12;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    auto font = std::make_unique<CFont>();
    if (!font->CreateFontIndirect(&lf))
        return nullptr;
    return font;
}

} // namespace

CXSuperTooltip::~CXSuperTooltip()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CXSuperTooltip::Create(CWnd* pOwner)
{
    m_pOwner = pOwner;
    return CreateEx(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, QStringLiteral("SuperTooltip"), QString(), WS_POPUP, 0, 0, 1, 1,
                    pOwner, 0);
}

void CXSuperTooltip::AddTool(CWnd* pTool, const SInfo& info)
{
    if (!pTool)
        return;
    for (STool& tool : m_tools)
        if (tool.wnd == pTool) {
            tool.info = info;
            return;
        }
    m_tools.push_back({pTool, info});
}

bool CXSuperTooltip::HasTool(const CWnd* pTool) const
{
    return std::any_of(m_tools.begin(), m_tools.end(), [pTool](const STool& t) { return t.wnd == pTool; });
}

const CXSuperTooltip::STool* CXSuperTooltip::Find(HWND hwnd) const
{
    if (!hwnd)
        return nullptr;
    for (const STool& tool : m_tools)
        if (tool.wnd && tool.wnd->GetSafeHwnd() == hwnd)
            return &tool;
    return nullptr;
}

BOOL CXSuperTooltip::RelayEvent(const MSG* pMsg)
{
    if (!pMsg || !GetSafeHwnd())
        return FALSE;
    switch (pMsg->message) {
    case WM_MOUSEMOVE: {
        const STool* tool = Find(pMsg->hwnd);
        if (!tool) {
            KillTimer(kShowTimer);
            m_pPending = nullptr;
            Hide();
            break;
        }
        if (tool->wnd == m_pShown || tool->wnd == m_pPending)
            break;
        Hide();
        m_pPending = tool->wnd;
        SetTimer(kShowTimer, kDelayMs, nullptr);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_KEYDOWN:
    case WM_MOUSEWHEEL:
        KillTimer(kShowTimer);
        m_pPending = nullptr;
        Hide();
        break;
    default: break;
    }
    return FALSE;
}

CSize CXSuperTooltip::Measure(const SInfo& info)
{
    CClientDC dc(this);
    int width = 0, height = 0;
    if (!info.header.isEmpty()) {
        std::unique_ptr<CFont> bold = TipFont(true);
        CFont* old = bold ? dc.SelectObject(bold.get()) : nullptr;
        const CSize size = dc.GetTextExtent(info.header);
        width = size.cx;
        height = size.cy + kGap;
        if (old)
            dc.SelectObject(old);
    }
    int pictureWidth = 0, pictureHeight = 0;
    if (info.picture != 0) {
        const QImage picture = oz::res::LoadBitmapResource(info.picture);
        pictureWidth = picture.isNull() ? 0 : picture.width() + kGap;
        pictureHeight = picture.isNull() ? 0 : picture.height();
    }
    int bodyHeight = 0, bodyWidth = 0;
    if (!info.body.isEmpty()) {
        std::unique_ptr<CFont> plain = TipFont(false);
        CFont* old = plain ? dc.SelectObject(plain.get()) : nullptr;
        CRect rc(0, 0, kBodyWidth, 0);
        dc.DrawText(info.body, &rc, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        bodyWidth = rc.Width();
        bodyHeight = rc.Height();
        if (old)
            dc.SelectObject(old);
    }
    width = std::max(width, pictureWidth + bodyWidth);
    height += std::max(pictureHeight, bodyHeight);
    return CSize(width + 2 * kPad, height + 2 * kPad);
}

void CXSuperTooltip::ShowFor(CWnd* pTool, CPoint screen)
{
    const STool* tool = pTool ? Find(pTool->GetSafeHwnd()) : nullptr;
    if (!tool || !GetSafeHwnd())
        return;
    m_pShown = tool->wnd;
    m_shown = tool->info;
    const CSize size = Measure(m_shown);
    // Beside the mouse, over the tool, so that a click on it lands on the tool.
    SetWindowPos(&wndTopMost, screen.x + 2, screen.y + 2, size.cx, size.cy, SWP_NOACTIVATE);
    ShowWindow(SW_SHOWNA);
    Invalidate();
}

void CXSuperTooltip::Hide()
{
    m_pShown = nullptr;
    if (GetSafeHwnd() && IsWindowVisible())
        ShowWindow(SW_HIDE);
}

bool CXSuperTooltip::IsShown() const
{
    return m_pShown && GetSafeHwnd() && IsWindowVisible();
}

void CXSuperTooltip::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kShowTimer) {
        CWnd::OnTimer(nIDEvent);
        return;
    }
    KillTimer(kShowTimer);
    CWnd* tool = m_pPending;
    m_pPending = nullptr;
    if (!tool || !tool->GetSafeHwnd() || !tool->IsWindowVisible())
        return;
    POINT at{};
    GetCursorPos(&at);
    CRect rc;
    tool->GetWindowRect(&rc);
    if (!rc.PtInRect(at))
        at = rc.CenterPoint();   // the mouse is not where the platform last saw it
    ShowFor(tool, at);
}

void CXSuperTooltip::OnLButtonDown(UINT, CPoint point)
{
    CPoint screen = point;
    ClientToScreen(&screen);
    Hide();
    if (m_pOwner && m_pOwner->GetSafeHwnd())
        m_pOwner->PostMessage(WM_TOOLTIP_CLICK, WPARAM(screen.x), LPARAM(screen.y));
}

void CXSuperTooltip::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    dc.FillSolidRect(&rc, oz::toolkit::SkinColour(kGroundColour));
    dc.Draw3dRect(&rc, kFrame, kFrame);
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(kText);
    int y = kPad;
    if (!m_shown.header.isEmpty()) {
        std::unique_ptr<CFont> bold = TipFont(true);
        CFont* old = bold ? dc.SelectObject(bold.get()) : nullptr;
        dc.TextOut(kPad, y, m_shown.header);
        y += dc.GetTextExtent(m_shown.header).cy + kGap;
        if (old)
            dc.SelectObject(old);
    }
    int x = kPad;
    if (m_shown.picture != 0) {
        CBitmap picture;
        if (picture.LoadBitmap(m_shown.picture)) {
            const int w = picture.Width(), h = picture.Height();
            CDC mem;
            mem.CreateCompatibleDC(&dc);
            CBitmap* old = mem.SelectObject(&picture);
            dc.TransparentBlt(x, y, w, h, &mem, 0, 0, w, h, oz::toolkit::SkinColour(147));
            mem.SelectObject(old);
            x += w + kGap;
        }
    }
    if (!m_shown.body.isEmpty()) {
        std::unique_ptr<CFont> plain = TipFont(false);
        CFont* old = plain ? dc.SelectObject(plain.get()) : nullptr;
        CRect body(x, y, rc.right - kPad, rc.bottom - kPad);
        dc.DrawText(m_shown.body, &body, DT_WORDBREAK | DT_NOPREFIX | DT_LEFT);
        if (old)
            dc.SelectObject(old);
    }
}
