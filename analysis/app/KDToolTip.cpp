#include "analysis/app/KDToolTip.h"

#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

namespace lanix {

CKDToolTip::CKDToolTip(COLORREF background, COLORREF text) : m_background(background), m_textColour(text)
{
    LOGFONT font;
    font.lfHeight = -12;
    font.lfWeight = 400;
    font.lfCharSet = 0; // ANSI
    font.lfPitchAndFamily = 0x20;
    font.SetFaceName(QStringLiteral("Arial"));
    m_font.CreateFontIndirect(&font);
}

CKDToolTip::~CKDToolTip()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

bool CKDToolTip::Create(CWnd* owner)
{
    m_pOwner = owner;
    return CreateEx(0, QStringLiteral("KDToolTip"), QStringLiteral("ParamTooltip"), WS_POPUP | WS_BORDER,
                    CRect(0, 0, 0, 0), owner, 0) != FALSE;
}

CSize CKDToolTip::SizeFor(const QString& text)
{
    CClientDC dc(this);
    CFont* old = dc.SelectObject(&m_font);
    const CSize extent = dc.GetTextExtent(text);
    dc.SelectObject(old);
    return CSize(extent.cx + 3, extent.cy + 2);
}

void CKDToolTip::ShowAt(POINT point)
{
    m_lastX = point.x;
    m_lastY = point.y;
    CPoint screen(point);
    if (m_pOwner)
        m_pOwner->ClientToScreen(&screen);
    const CSize size = SizeFor(m_text);
    MoveWindow(screen.x, screen.y, size.cx, size.cy, TRUE);
    Invalidate(TRUE);
}

void CKDToolTip::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(&client, m_background);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(m_textColour);
    dc.SetBkColor(m_background);
    dc.TextOut(0, 0, m_text);
    dc.SelectObject(old);
}

} // namespace lanix
