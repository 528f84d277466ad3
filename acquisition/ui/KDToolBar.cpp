#include "acquisition/ui/KDToolBar.h"

#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/SystemTables.h"
#include "platform/resources/Resources.h"
#include "platform/ui/WindowDC.h"

#include <QPainter>

IMPLEMENT_DYNAMIC(CKDToolBar, CToolBar)

CKDToolBar::CKDToolBar() : m_crKeyReplacement(GetSysColor(COLOR_BTNFACE)) {}

CKDToolBar::~CKDToolBar() = default;

BOOL CKDToolBar::CreateAndLoad(CWnd* pParent, UINT nIDResource)
{
    if (!CreateEx(pParent, TBSTYLE_FLAT,
                  WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_BORDER_TOP | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC,
                  CRect(0, 0, 0, 0), 0xE800))
        return FALSE;
    return LoadToolBar(nIDResource);
}

void CKDToolBar::LoadBackground(UINT nIDBitmap)
{
    m_background = oz::res::LoadBitmapResource(nIDBitmap);
    if (!m_background.isNull()) {
        m_nBackgroundWidth = m_background.width();
        m_nBackgroundHeight = m_background.height();
    }
    m_crKeyReplacement = 0;
    m_pLabelFont.reset();
}

void CKDToolBar::ReplaceKeyColour(QImage& bitmap, int keyType, COLORREF colour)
{
    QRgb key;
    switch (keyType) {
    case 1: key = qRgb(242, 242, 242); break;
    case 2: key = qRgb(117, 4, 4); break;
    default: key = qRgb(192, 192, 192); break;
    }
    const QRgb replacement = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
    if (bitmap.format() != QImage::Format_RGB32)
        bitmap = bitmap.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x)
            if ((row[x] & 0x00FFFFFFu) == (key & 0x00FFFFFFu))
                row[x] = replacement;
    }
}

QImage CKDToolBar::LoadImageList(UINT nIDBitmap, int, int, int, int keyType, COLORREF colour) const
{
    QImage bitmap = oz::res::LoadBitmapResource(nIDBitmap);
    if (bitmap.isNull())
        return QImage();
    ReplaceKeyColour(bitmap, keyType, colour);
    return bitmap;
}

void CKDToolBar::SetImageLists(UINT normal, UINT disabled, UINT hot, int width, int height, int count, int keyType,
                               UINT pressed)
{
    m_normalList = LoadImageList(normal, width, height, count, keyType, m_crKeyReplacement);
    m_disabledList = LoadImageList(disabled, width, height, count, keyType, m_crKeyReplacement);
    m_hotList = LoadImageList(hot, width, height, count, keyType, m_crKeyReplacement);
    m_pressedList = pressed ? LoadImageList(pressed, width, height, count, keyType, m_crKeyReplacement) : QImage();
    m_sizeImage = CSize(width, height);
    SetImageStrip(m_normalList, m_disabledList, m_hotList);
}

void CKDToolBar::SetLabelFont()
{
    LOGFONT lf{};
    lf.lfCharSet = DEFAULT_CHARSET;
    if (CFont* font = GetFont())
        font->GetLogFont(&lf);
    lf.lfHeight = 18;
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = ANTIALIASED_QUALITY;
    lf.SetFaceName(QStringLiteral("Arial"));
    m_pLabelFont = std::make_unique<CFont>();
    m_pLabelFont->CreateFontIndirect(&lf);
}

BOOL CKDToolBar::OnEraseBkgnd(CDC* pDC)
{
    const BOOL result = CToolBar::OnEraseBkgnd(pDC);
    if (!m_background.isNull()) {
        CRect rc;
        GetClientRect(&rc);
        if (rc.Height() > m_nBackgroundHeight + 6) {
            SetWindowPos(nullptr, 0, 0, rc.Width(), m_nBackgroundHeight + 6, SWP_NOMOVE | SWP_NOZORDER);
            GetClientRect(&rc);
        }
        CBitmap bitmap(m_background);
        CDC mem;
        mem.CreateCompatibleDC(pDC);
        CBitmap* old = mem.SelectObject(&bitmap);
        pDC->StretchBlt(0, 0, rc.Width(), rc.Height(), &mem, 0, 0, m_nBackgroundWidth, m_nBackgroundHeight, SRCCOPY);
        mem.SelectObject(old);
        if (m_pressedList.isNull() && m_nHot >= 0) {
            int left = 0;
            for (int i = 0; i < m_nHot; ++i) {
                CRect item;
                GetItemRect(i, &item);
                left += item.Width();
            }
            CPen pen(PS_SOLID, 1, GetSysColor(COLOR_BTNFACE));
            CPen* oldPen = pDC->SelectObject(&pen);
            CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
            pDC->RoundRect(left, 0, left + m_sizeButton.cx, m_sizeButton.cy, 5, 5);
            pDC->SelectObject(oldBrush);
            pDC->SelectObject(oldPen);
        }
    }
    return result;
}

void CKDToolBar::OnPaint()
{
    if (m_background.isNull()) {
        CToolBar::OnPaint();
        return;
    }
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    const int offX = (m_sizeButton.cx - m_sizeImage.cx - 1) / 2;
    const int offY = (m_sizeButton.cy - m_sizeImage.cy - 1) / 2;
    CFont* oldFont = nullptr;
    if (m_pLabelFont) {
        dc.SetBkMode(TRANSPARENT);
        oldFont = dc.SelectObject(m_pLabelFont.get());
    }
    int x = 0;
    int labelOffset = 40;
    for (int i = 0; i < GetCount(); ++i) {
        const Button& b = m_buttons[size_t(i)];
        const int ix = x + offX, iy = offY;
        const QImage* list = &m_normalList;
        if (b.nStyle & TBBS_CHECKED)
            list = &m_hotList;
        else if (b.nStyle & TBBS_DISABLED)
            list = &m_disabledList;
        else if (i == m_nHot)
            list = (m_bPressed && !m_pressedList.isNull()) ? &m_pressedList : &m_hotList;
        DrawImage(dc, *list, b.iImage, ix, iy);
        if (i < m_labels.size()) {
            dc.SetTextColor(i == 0 ? m_crFirstLabel : m_crLabel);
            dc.TextOut(ix + labelOffset, iy + 2, m_labels[i]);
        }
        labelOffset -= 10;
        CRect item;
        GetItemRect(i, &item);
        x += item.Width();
    }
    if (oldFont)
        dc.SelectObject(oldFont);
}

void CKDToolBar::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bPressed = true;
    CToolBar::OnLButtonDown(nFlags, point);
}

void CKDToolBar::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bPressed = false;
    CToolBar::OnLButtonUp(nFlags, point);
}
