#include "acquisition/ui/KDFormView.h"

#include "platform/gdi/Dc.h"

#include <QDate>
#include <QLocale>

IMPLEMENT_DYNCREATE(CKDFormView, CFormView)

CKDFormView::CKDFormView() : CFormView(131) {}

CKDFormView::CKDFormView(UINT nIDTemplate) : CFormView(nIDTemplate) {}

CKDFormView::~CKDFormView() = default;

void CKDFormView::SetBackgroundMode(int mode)
{
    if (mode == 0 || mode == 1 || mode == 2 || mode == 3 || mode == 6 || mode == 7)
        m_nBackgroundMode = mode;
}

int CKDFormView::SetBackgroundBitmaps(UINT first, UINT second)
{
    m_bmpFirst.DeleteObject();
    m_bmpSecond.DeleteObject();
    m_bmpFirst.LoadBitmap(first);
    m_bmpSecond.LoadBitmap(second);
    return 0;
}

int CKDFormView::SetBackgroundBitmap(UINT id)
{
    m_bmpFirst.DeleteObject();
    return m_bmpFirst.LoadBitmap(id) ? 0 : 1;
}

void CKDFormView::SetBackgroundColor(COLORREF colour)
{
    m_pBrush = std::make_unique<CBrush>(colour);
}

void CKDFormView::SetGradient(COLORREF start, COLORREF end, bool horizontal)
{
    m_crGradientStart = start;
    m_crGradientEnd = end;
    m_bGradientVertical = !horizontal;
    m_bGradient = true;
}

namespace {

int Channel(COLORREF c, int shift)
{
    return int((c >> shift) & 0xFF);
}

COLORREF Blend(COLORREF start, COLORREF end, int h, int n)
{
    auto mix = [&](int shift) { return Channel(end, shift) + (Channel(start, shift) - Channel(end, shift)) * h / n; };
    return RGB(mix(0), mix(8), mix(16));
}

void Line(CDC* dc, int x, int y, int w, int h, COLORREF colour)
{
    CBrush brush(colour);
    CBrush* old = dc->SelectObject(&brush);
    dc->PatBlt(x, y, w, h, PATCOPY);
    dc->SelectObject(old);
}

} // namespace

BOOL CKDFormView::OnEraseBkgnd(CDC* pDC)
{
    CRect r;
    GetClientRect(&r);
    if (m_nMinWidth != -1 && r.Width() < m_nMinWidth)
        r.right = r.left + m_nMinWidth;
    const int W = r.Width(), H = r.Height();

    if (m_bGradient) {
        if (m_bGradientVertical) {
            Line(pDC, r.left, r.top, W, std::min(2, H), m_crGradientStart);
            const int N = H - 1;
            if (N > 1)
                for (int h = 1; h <= N - 1; ++h)
                    Line(pDC, r.left, r.bottom - h, W, 1, Blend(m_crGradientStart, m_crGradientEnd, h, N));
        } else {
            const int M = W + 2;
            for (int h = 1; h <= M - 2; ++h)
                Line(pDC, M - h - 1, r.top, 1, H, Blend(m_crGradientStart, m_crGradientEnd, h, M));
        }
    }
    if (m_pBrush) {
        CBrush* oldBrush = pDC->SelectObject(m_pBrush.get());
        CGdiObject* oldPen = pDC->SelectStockObject(NULL_PEN);
        pDC->Rectangle(r.left - 2, r.top - 2, r.right + 2, r.bottom + 2);
        pDC->SelectObject(oldPen);
        pDC->SelectObject(oldBrush);
    } else if (!m_bGradient) {
        CFormView::OnEraseBkgnd(pDC);
    }

    if (!m_bmpFirst.IsNull()) {
        CDC mem;
        mem.CreateCompatibleDC(pDC);
        CBitmap* old = mem.SelectObject(&m_bmpFirst);
        const int W1 = m_bmpFirst.Width(), H1 = m_bmpFirst.Height();
        switch (m_nBackgroundMode) {
        case 2:
            pDC->StretchBlt(0, 0, W, H, &mem, 0, 0, W1, H1, SRCCOPY);
            break;
        case 3:
            for (int y = 0; y < H && H1 > 0; y += H1)
                pDC->BitBlt(0, y, W1, H1, &mem, 0, 0, SRCCOPY);
            break;
        case 6:
            pDC->StretchBlt(0, 0, W, H1, &mem, 0, 0, W1, H1, SRCCOPY);
            if (!m_bmpSecond.IsNull()) {
                mem.SelectObject(&m_bmpSecond);
                const int W2 = m_bmpSecond.Width(), H2 = m_bmpSecond.Height();
                for (int x = 0; x < W && W2 > 0; x += W2)
                    pDC->StretchBlt(x, H1, W2, H - H1 - 31, &mem, 0, 0, W2, H2, SRCCOPY);
            }
            break;
        case 7: {
            const bool unscaled = W < m_nReferenceWidth;
            if (unscaled)
                pDC->BitBlt(0, 0, W, H1, &mem, 0, 0, SRCCOPY);
            else
                pDC->StretchBlt(0, 0, W, H1, &mem, 0, 0, W1, H1, SRCCOPY);
            if (!m_bmpSecond.IsNull()) {
                mem.SelectObject(&m_bmpSecond);
                if (unscaled)
                    pDC->BitBlt(0, H1, W, H1, &mem, 0, 0, SRCCOPY);
                else
                    pDC->StretchBlt(0, H1, W, H1, &mem, 0, 0, W1, H1, SRCCOPY);
            }
            break;
        }
        default:
            pDC->BitBlt(0, 0, W, H, &mem, 0, 0, SRCCOPY);
            break;
        }
        mem.SelectObject(old);
    }
    return TRUE;
}

QString CKDFormView::GetDateText()
{
    // The long date of the neutral (English) locale.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(QDate::currentDate(), QStringLiteral("dddd MMMM dd, yyyy"));
}
