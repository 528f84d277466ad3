/*
 * Paints a framed tile with an image above its centred name, in one of two text colours depending
 * on whether it is selected. The setters only store name, image, colours and font, and OnPaint
 * reads them at the next paint. A name with a part between two markers is taken apart by
 * SplitMarkedName and drawn in three pieces, the middle one smaller.
 */
#include "acquisition/processing/StaticImageCtrl1.h"

#include "acquisition/image/BaseDib.h"
#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"

IMPLEMENT_DYNAMIC(CStaticImageCtrl1, CWnd)

namespace {
const QString kMarker = QStringLiteral("///");
} // namespace

CStaticImageCtrl1::CStaticImageCtrl1() = default;

// The window is destroyed here, while the font, pen and brush members still exist.
CStaticImageCtrl1::~CStaticImageCtrl1()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

// Keeps the bare pointer, so the image must outlive its use in OnPaint, and does not request a
// repaint. Null shows the name alone.
void CStaticImageCtrl1::SetImage(const QString& name, CBaseDib* pImage)
{
    m_name = name;
    m_pImage = pImage;
}

void CStaticImageCtrl1::SetColors(COLORREF background, COLORREF normalText, COLORREF selectedText, COLORREF frame)
{
    m_brush = std::make_unique<CBrush>(background);
    m_pen = std::make_unique<CPen>(PS_SOLID, 1, frame);
    m_normalText = normalText;
    m_selectedText = selectedText;
}

void CStaticImageCtrl1::SetFont(int pixelHeight, bool bold)
{
    LOGFONT lf;
    // Starts from the window's present font, if any, so that settings not overwritten below carry
    // over.
    if (CFont* current = GetSafeHwnd() ? GetFont() : nullptr)
        lf = current->GetLogFont();
    else {
        lf.lfHeight = -11;
        lf.lfWeight = FW_NORMAL;
        lf.lfCharSet = DEFAULT_CHARSET;
    }
    lf.SetFaceName(QStringLiteral("Arial"));
    // A negative height asks GDI for the character height instead of the cell height.
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfQuality = ANTIALIASED_QUALITY;
    auto font = std::make_unique<CFont>();
    // On failure the previous font stays in use.
    if (!font->CreateFontIndirect(&lf))
        return;
    m_font = std::move(font);
    if (GetSafeHwnd())
        CWnd::SetFont(m_font.get());
}

// "Cy///2///dye" gives "Cy", "2" and "dye". No marker, a single one or nothing between the two
// gives nullopt; the outer parts may be empty.
std::optional<CStaticImageCtrl1::SMarkedName> CStaticImageCtrl1::SplitMarkedName(const QString& name)
{
    const qsizetype first = name.indexOf(kMarker);
    if (first < 0)
        return std::nullopt;
    const qsizetype second = name.indexOf(kMarker, first + kMarker.size());
    if (second < 0 || second == first + kMarker.size())
        return std::nullopt;
    return SMarkedName{name.left(first), name.mid(first + kMarker.size(), second - first - kMarker.size()),
                       name.mid(second + kMarker.size())};
}

void CStaticImageCtrl1::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CPen* oldPen = m_pen ? dc.SelectObject(m_pen.get()) : nullptr;
    CBrush* oldBrush = m_brush ? dc.SelectObject(m_brush.get()) : nullptr;
    dc.Rectangle(&client);
    if (oldPen)
        dc.SelectObject(oldPen);
    if (oldBrush)
        dc.SelectObject(oldBrush);
    if (m_pImage) {
        // Leaves 30 pixels below for the name: a client area of 120 x 100 gives the image 100 x
        // 65.
        const CRect place(client.left + 10, client.top + 5, client.right - 10, client.bottom - 30);
        if (!place.IsRectEmpty())
            m_pImage->Paint(&dc, QRect(place.left, place.top, place.Width(), place.Height()), false);
    }
    CFont* windowFont = GetFont();
    CFont* oldFont = windowFont ? dc.SelectObject(windowFont) : nullptr;
    dc.SetBkMode(TRANSPARENT);
    dc.SetTextColor(m_selected ? m_selectedText : m_normalText);
    const CSize size = dc.GetTextExtent(m_name);
    int x = client.CenterPoint().x - size.cx / 2;
    const int y = client.bottom - size.cy - 9;
    if (const auto marked = SplitMarkedName(m_name)) {
        const qsizetype first = m_name.indexOf(kMarker);
        // x was centred for the name with both markers; as they are not drawn, the start moves
        // right by one marker's width, half of what is missing.
        x += dc.GetTextExtent(kMarker).cx + dc.GetTextExtent(m_name.mid(first, marked->b.size())).cx / 2;
        dc.TextOut(x, y, marked->a);
        const int wa = dc.GetTextExtent(marked->a).cx;
        LOGFONT small = windowFont ? windowFont->GetLogFont() : LOGFONT{};
        // Two thirds of the height, truncated: -11 becomes -7.
        small.lfHeight = small.lfHeight * 2 / 3;
        CFont smallFont;
        smallFont.CreateFontIndirect(&small);
        CFont* previous = dc.SelectObject(&smallFont);
        dc.TextOut(x + wa, y, marked->b);
        // Measured before the normal font returns, because the third piece starts where the small
        // text ends.
        const int wb = dc.GetTextExtent(marked->b).cx;
        dc.SelectObject(previous);
        dc.TextOut(x + wa + wb, y, marked->c);
    } else {
        dc.TextOut(x, y, m_name);
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}
