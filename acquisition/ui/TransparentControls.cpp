#include "acquisition/ui/TransparentControls.h"

#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CTransparentButton, CButton)
IMPLEMENT_DYNAMIC(CTransparentGroupBox, CButton)
IMPLEMENT_DYNAMIC(CTransparentStatic, CStatic)
IMPLEMENT_DYNAMIC(CKDButton, CButtonST)
IMPLEMENT_DYNAMIC(CButtonSTZoom, CButtonST)

namespace {

const QString kMarker = QStringLiteral("///");

// The LOGFONT of a window's font, or the fallback (height -11, normal, default character set).
LOGFONT WindowLogFont(const CWnd* wnd)
{
    if (CFont* f = wnd->GetFont())
        return f->GetLogFont();
    LOGFONT lf;
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    return lf;
}

std::unique_ptr<CFont> ArialFont(const CWnd* wnd, int pixelHeight, bool bold)
{
    LOGFONT lf = WindowLogFont(wnd);
    lf.SetFaceName(QStringLiteral("Arial"));
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    auto font = std::make_unique<CFont>();
    font->CreateFontIndirect(&lf);
    return font;
}

// Splits A///B///C; false unless both markers are there with something between.
bool SplitMarked(const QString& text, QString& a, QString& b, QString& c)
{
    const qsizetype first = text.indexOf(kMarker);
    if (first < 0)
        return false;
    const qsizetype second = text.indexOf(kMarker, first + kMarker.size());
    if (second < 0 || second == first + kMarker.size())
        return false;
    a = text.left(first);
    b = text.mid(first + kMarker.size(), second - first - kMarker.size());
    c = text.mid(second + kMarker.size());
    return true;
}

// Draws A, then B in a font two thirds of the window font's height, then C.
void DrawThreeParts(CDC& dc, const CWnd* wnd, int x, int y, const QString& a, const QString& b, const QString& c)
{
    dc.TextOut(x, y, a);
    const int wa = dc.GetTextExtent(a).cx;
    LOGFONT small = WindowLogFont(wnd);
    small.lfHeight = 2 * small.lfHeight / 3;
    CFont smallFont;
    smallFont.CreateFontIndirect(&small);
    CFont* old = dc.SelectObject(&smallFont);
    dc.TextOut(x + wa, y, b);
    const int wb = dc.GetTextExtent(b).cx;
    dc.SelectObject(old);
    if (CFont* f = wnd->GetFont())
        dc.SelectObject(f);
    dc.TextOut(x + wa + wb, y, c);
}

} // namespace

// ================================================================ CTransparentButton

void CTransparentButton::SetBkColor(COLORREF colour)
{
    m_brush = std::make_unique<CBrush>();
    m_brush->CreateSolidBrush(colour);
}

CBrush* CTransparentButton::CtlColor(CDC* pDC, UINT)
{
    pDC->SetBkMode(TRANSPARENT);
    if (m_textColour)
        pDC->SetTextColor(*m_textColour);
    if (m_brush)
        return m_brush.get();
    static CBrush nullBrush;
    static const bool made = [] {
        LOGBRUSH lb;
        lb.lbStyle = BS_NULL;
        return nullBrush.CreateBrushIndirect(lb) != 0;
    }();
    (void)made;
    return &nullBrush;
}

// ================================================================ CTransparentGroupBox

CTransparentGroupBox::CTransparentGroupBox()
    : m_shadowColour(GetSysColor(COLOR_BTNSHADOW)),
      m_highlightColour(GetSysColor(COLOR_ACTIVEBORDER)),
      m_textColour(GetSysColor(COLOR_WINDOWTEXT))
{
}

void CTransparentGroupBox::MakeOwnFont()
{
    m_ownFont = std::make_unique<CFont>();
    m_ownFont->CreateFontIndirect(&m_logFont);
}

void CTransparentGroupBox::PreSubclassWindow()
{
    CButton::PreSubclassWindow();
    ModifyStyle(0, BS_ICON);
    if (CFont* f = GetFont()) {
        m_logFont = f->GetLogFont();
    } else {
        m_logFont = LOGFONT();
        m_logFont.lfHeight = 16;   // the system font
        m_logFont.lfWeight = FW_BOLD;
        m_logFont.SetFaceName(QStringLiteral("System"));
    }
    MakeOwnFont();
}

void CTransparentGroupBox::SetFont(int pixelHeight, bool bold)
{
    m_ownFont = ArialFont(this, pixelHeight, bold);
    m_logFont = m_ownFont->GetLogFont();
    CWnd::SetFont(m_ownFont.get(), TRUE);
}

void CTransparentGroupBox::SetLineColor(COLORREF colour)
{
    if (!m_pen) {
        m_pen = std::make_unique<CPen>(PS_SOLID, 1, colour);
        m_penColour = colour;
    }
    m_bSeparator = true;
}

void CTransparentGroupBox::SetLineColorAndText(COLORREF line, COLORREF text)
{
    if (!m_pen) {
        m_pen = std::make_unique<CPen>(PS_SOLID, 1, line);
        m_penColour = line;
    }
    m_bHeader = true;
    m_textColour = text;
}

bool CTransparentGroupBox::DrawMarkedCaption(CDC& dc, int x, int y, const QString& text, bool moveStart)
{
    QString a, b, c;
    if (!SplitMarked(text, a, b, c))
        return false;
    if (moveStart) {
        const qsizetype first = text.indexOf(kMarker);
        x += dc.GetTextExtent(text.mid(first, b.size())).cx / 2 + dc.GetTextExtent(kMarker).cx;
    }
    DrawThreeParts(dc, this, x, y, a, b, c);
    return true;
}

void CTransparentGroupBox::OnPaint()
{
    CPaintDC dc(this);
    CRect area;
    GetClientRect(&area);
    area.DeflateRect(1, 1);
    CFont* oldFont = m_ownFont ? dc.SelectObject(m_ownFont.get()) : nullptr;
    if (!m_bHeader)
        m_caption = GetWindowText();
    QString caption = m_caption;
    CSize size(0, 10);
    if (!caption.isEmpty()) {
        caption = QLatin1Char(' ') + caption + QLatin1Char(' ');
        size = dc.GetTextExtent(caption);
    }
    const CRect captionRect = caption.isEmpty() ? CRect() : CRect(area.left + 10, area.top, area.left + 10 + size.cx, area.top + size.cy);
    CRect frame(area.left, area.top + size.cy / 2, area.right, area.bottom);
    dc.SetTextColor(m_textColour);
    dc.SetBkMode(TRANSPARENT);
    LOGBRUSH lb;
    lb.lbStyle = BS_NULL;
    CBrush hollow;
    hollow.CreateBrushIndirect(lb);
    CBrush* oldBrush = dc.SelectObject(&hollow);
    CPen* oldPen = nullptr;
    if (m_bHeader) {
        const CSize ext = dc.GetTextExtent(caption);
        if (m_pen)
            oldPen = dc.SelectObject(m_pen.get());
        dc.MoveTo(frame.left, frame.top + 2 * ext.cy - 1);
        dc.LineTo(frame.right, frame.top + 2 * ext.cy - 1);
        dc.Rectangle(frame.left, frame.top, frame.left + 2 * ext.cx, frame.top + 2 * ext.cy);
        dc.SetTextColor(RGB(0, 100, 200));
        const int x = frame.left + ext.cx / 2, y = captionRect.top + ext.cy;
        if (!DrawMarkedCaption(dc, x, y, caption, true))
            dc.TextOut(x, y, caption);
    } else if (!caption.isEmpty()) {
        dc.TextOut(captionRect.left, captionRect.top, caption);
    }
    CPen shadow(PS_SOLID, 1, m_shadowColour);
    CPen* before = dc.SelectObject(&shadow);
    if (!oldPen)
        oldPen = before;
    if (!m_bHeader) {
        if (!caption.isEmpty())
            dc.ExcludeClipRect(&captionRect);
        dc.RoundRect(frame.left, frame.top, frame.right, frame.bottom, 10, 10);
    }
    frame.OffsetRect(-1, -1);
    CPen highlight(PS_SOLID, 1, m_highlightColour);
    dc.SelectObject(&highlight);
    if (!m_bHeader && m_b3dFrame)
        dc.RoundRect(frame.left, frame.top, frame.right, frame.bottom, 10, 10);
    if (m_bSeparator && m_pen) {
        dc.SelectObject(m_pen.get());
        dc.MoveTo(frame.left, frame.top + 22);
        dc.LineTo(frame.right, frame.top + 22);
    }
    dc.SelectObject(oldPen);
    dc.SelectObject(oldBrush);
    if (oldFont)
        dc.SelectObject(oldFont);
}

// ================================================================ CTransparentStatic

void CTransparentStatic::SetTextColor(COLORREF colour)
{
    m_textColour = colour;
    if (GetSafeHwnd())
        Invalidate();
}

void CTransparentStatic::SetFont(int pixelHeight, bool bold)
{
    auto font = ArialFont(this, pixelHeight, bold);
    CWnd::SetFont(font.get(), TRUE);
    m_ownFont = std::move(font);
}

LRESULT CTransparentStatic::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = CStatic::WindowProc(message, wParam, lParam);
    if (message == WM_SETTEXT)
        Invalidate();
    return r;
}

bool CTransparentStatic::DrawMarkedText(CDC& dc, int x, int y, const QString& text)
{
    QString a, b, c;
    if (!SplitMarked(text, a, b, c))
        return false;
    DrawThreeParts(dc, this, x, y, a, b, c);
    return true;
}

void CTransparentStatic::OnPaint()
{
    CPaintDC dc(this);
    CRect area;
    GetClientRect(&area);
    // What the parent shows under the control is its background.
    DrawParentBackground(*this, dc, area);
    area.left += m_nLeftOffset;
    const QString text = m_strOverride.isEmpty() ? GetWindowText() : m_strOverride;
    CFont* oldFont = GetFont() ? dc.SelectObject(GetFont()) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    if (m_textColour)
        dc.SetTextColor(*m_textColour);
    if ((GetStyle() & SS_TYPEMASK) == SS_CENTER) {
        const int w = dc.GetTextExtent(text).cx;
        dc.TextOut(area.left + (area.right - w - area.left) / 2, area.top, text);
    } else {
        area.top += GetSystemMetrics(SM_CYEDGE);
        if (m_bLineBreak) {
            const QStringList lines = text.split(QLatin1Char('\r'));
            int y = area.top;
            for (qsizetype i = 0; i < lines.size(); ++i) {
                const QString& line = lines[i];
                if (i + 1 < lines.size()) {
                    if (!DrawMarkedText(dc, area.left, y, line))
                        dc.TextOut(area.left, y, line);
                    y += dc.GetTextExtent(line.isEmpty() ? QStringLiteral(" ") : line).cy;
                } else {
                    dc.TextOut(area.left, y, line);
                }
            }
        } else {
            dc.DrawText(text, &area, UINT(GetStyle() & 0xFFFF));
        }
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}

// ================================================================ CKDButton and CButtonSTZoom

void CKDButton::SetBackColor(COLORREF colour)
{
    SetColor(BTNST_COLOR_BK_IN, colour, FALSE);
    SetColor(BTNST_COLOR_BK_OUT, colour, TRUE);
}

void CKDButton::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_KDBUTTON, WPARAM(GetSafeHwnd()), 0);
    CButtonST::OnLButtonDown(nFlags, point);
}

void CKDButton::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (CWnd* parent = GetParent())
        parent->SendMessage(WM_KDBUTTON, WPARAM(GetSafeHwnd()), 1);
    CButtonST::OnLButtonUp(nFlags, point);
}

void CButtonSTZoom::SetZoomMessage(bool enabled, UINT message, bool direction)
{
    m_enabled = enabled;
    m_message = message;
    m_direction = direction;
}

void CButtonSTZoom::OnLButtonDown(UINT nFlags, CPoint point)
{
    CButtonST::OnLButtonDown(nFlags, point);
    if (GetSafeHwnd() && m_enabled && GetParent())
        GetParent()->SendMessage(m_message, m_direction ? 1 : 2, 0);
}

void CButtonSTZoom::OnLButtonUp(UINT nFlags, CPoint point)
{
    CButtonST::OnLButtonUp(nFlags, point);
    if (GetSafeHwnd() && m_enabled && GetParent())
        GetParent()->SendMessage(m_message, 0, 0);
}
