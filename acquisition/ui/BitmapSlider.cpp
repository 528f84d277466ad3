/*
 * Draws and runs a slider control built from bitmaps: a channel, an optional second channel
 * picture for the stretch before the thumb's centre, and a thumb, with masks where a key colour is
 * to be see-through. Loading the bitmaps fixes the sizes with which Pos2Pixel and Pixel2Pos
 * convert between a value and the pixel of the thumb's centre. Mouse and keyboard handlers change
 * m_nPos, invalidate the control and post the new position to the parent, and OnPaint draws from
 * that state. Where no opaque channel covers the old picture, OnPaint saves the pixels under the
 * thumb so that the next paint can restore them.
 */
#include "acquisition/ui/BitmapSlider.h"

#include "acquisition/ui/MemDC.h"
#include "platform/services/Services.h"
#include "platform/ui/ToolTipCtrl.h"
#include "platform/ui/WindowDC.h"

#include <QImage>

#include <algorithm>
#include <cstdlib>

IMPLEMENT_DYNAMIC(CBitmapSlider, CStatic)

CBitmapSlider::CBitmapSlider() = default;

CBitmapSlider::~CBitmapSlider()
{
    // The same cleanup runs in OnDestroy when the window goes first; here it also serves an object
    // whose window was never created. The tooltip goes before the window because its timer belongs
    // to that window.
    DestroyTooltip();
    DeleteBitmaps();
    if (GetSafeHwnd())
        DestroyWindow();
}

// ---------------------------------------------------------------- bitmaps

bool CBitmapSlider::PrepareMask(CBitmap& bitmap, CBitmap& mask, COLORREF key, int x, int y)
{
    // The mask is white where the bitmap shows the key colour, black elsewhere;
    // the bitmap's key pixels become black, so that drawing is the target AND
    // the mask, then OR the bitmap.
    bitmap.MakeDrawable();
    QImage& pixels = bitmap.m_image;
    if (pixels.isNull())
        return false;
    QRgb keyRgb;
    if (key == kKeyFromPixel) {
        // A key pixel outside the bitmap is pulled to the nearest edge: x = 25 in a bitmap 20 wide
        // reads column 19. The top byte is dropped so that only the colour is compared.
        x = std::clamp(x, 0, pixels.width() - 1);
        y = std::clamp(y, 0, pixels.height() - 1);
        keyRgb = pixels.pixel(x, y) & 0xFFFFFF;
    } else {
        keyRgb = ColorRefToRgb(key) & 0xFFFFFF;
    }
    QImage m(pixels.size(), QImage::Format_RGB32);
    for (int row = 0; row < pixels.height(); ++row) {
        auto* src = reinterpret_cast<QRgb*>(pixels.scanLine(row));
        auto* dst = reinterpret_cast<QRgb*>(m.scanLine(row));
        for (int col = 0; col < pixels.width(); ++col) {
            const bool isKey = (src[col] & 0xFFFFFF) == keyRgb;
            dst[col] = isKey ? 0xFFFFFFFF : 0xFF000000;
            // Black leaves the target unchanged in the OR step; a key colour left here would be
            // mixed into the background.
            if (isKey)
                src[col] = 0xFF000000;
        }
    }
    mask.DeleteObject();
    mask.Attach(std::move(m));
    return true;
}

void CBitmapSlider::DeleteChannel()
{
    m_bmChannel.DeleteObject();
    m_bmChannelMask.DeleteObject();
    m_bmChannelActive.DeleteObject();
    m_bmChannelActiveMask.DeleteObject();
}

void CBitmapSlider::DeleteThumb()
{
    m_bmThumb.DeleteObject();
    m_bmThumbMask.DeleteObject();
    m_bmThumbActive.DeleteObject();
    m_bmThumbActiveMask.DeleteObject();
}

void CBitmapSlider::DeleteBitmaps()
{
    DeleteChannel();
    DeleteThumb();
    m_bmThumbBg.DeleteObject();
}

BOOL CBitmapSlider::SetBitmapChannel(UINT nChannelID, UINT nActiveID, BOOL bTransparent, COLORREF clrpTransColor,
                                     int iTransPixelX, int iTransPixelY)
{
    // ID 0 is a request for no channel, so it succeeds. A later SetBitmapThumb then takes the
    // slider's size from the client area.
    if (nChannelID == 0) {
        DeleteChannel();
        m_bChannel = FALSE;
        return TRUE;
    }
    DeleteChannel();
    if (!m_bmChannel.LoadBitmap(nChannelID)) {
        m_bChannel = FALSE;
        return FALSE;
    }
    if (bTransparent)
        PrepareMask(m_bmChannel, m_bmChannelMask, clrpTransColor, iTransPixelX, iTransPixelY);
    if (nActiveID) {
        // Without its active picture the normal one is dropped too, so a failed call leaves no
        // channel rather than half of one.
        if (!m_bmChannelActive.LoadBitmap(nActiveID)) {
            DeleteChannel();
            m_bChannel = FALSE;
            return FALSE;
        }
        if (bTransparent)
            PrepareMask(m_bmChannelActive, m_bmChannelActiveMask, clrpTransColor, iTransPixelX, iTransPixelY);
        m_bChannelActive = TRUE;
    } else {
        m_bChannelActive = FALSE;
    }
    // PrepareMask has done this only for transparent bitmaps; opaque ones still need it.
    m_bmChannel.MakeDrawable();
    m_bmChannelActive.MakeDrawable();
    // The control takes the size of the channel picture. m_rect is read after the resize, since
    // OnPaint uses it for its buffer and for the focus rectangle.
    m_nWidth = m_bmChannel.Width();
    m_nHeight = m_bmChannel.Height();
    if (GetSafeHwnd())
        SetWindowPos(nullptr, 0, 0, m_nWidth, m_nHeight, SWP_NOMOVE | SWP_NOZORDER);
    GetClientRect(&m_rect);
    m_bTransparentChannel = bTransparent;
    m_bChannel = TRUE;
    return TRUE;
}

BOOL CBitmapSlider::SetBitmapThumb(UINT nThumbID, UINT nActiveID, BOOL bTransparent, COLORREF clrpTransColor,
                                   int iTransPixelX, int iTransPixelY)
{
    DeleteThumb();
    // Cleared first, so that each failing return below leaves the slider without a thumb.
    m_bThumb = FALSE;
    if (!m_bmThumb.LoadBitmap(nThumbID))
        return FALSE;
    if (bTransparent)
        PrepareMask(m_bmThumb, m_bmThumbMask, clrpTransColor, iTransPixelX, iTransPixelY);
    if (nActiveID) {
        if (!m_bmThumbActive.LoadBitmap(nActiveID)) {
            DeleteThumb();
            return FALSE;
        }
        if (bTransparent)
            PrepareMask(m_bmThumbActive, m_bmThumbActiveMask, clrpTransColor, iTransPixelX, iTransPixelY);
        m_bThumbActive = TRUE;
    } else {
        m_bThumbActive = FALSE;
    }
    m_bmThumb.MakeDrawable();
    m_bmThumbActive.MakeDrawable();
    m_nThumbWidth = m_bmThumb.Width();
    m_nThumbHeight = m_bmThumb.Height();
    // With a channel, SetBitmapChannel has already set the slider's size from the picture; without
    // one the client area is the track.
    if (!m_bChannel) {
        GetClientRect(&m_rect);
        m_nWidth = m_rect.Width();
        m_nHeight = m_rect.Height();
    }
    m_bTransparentThumb = bTransparent;
    m_bThumb = TRUE;
    return TRUE;
}

// ---------------------------------------------------------------- values

void CBitmapSlider::SetMargin(int nLeft, int nTop, int nRight, int nBottom)
{
    // Along the slider the margins limit the thumb's travel. Across it, the left margin is the
    // thumb's x when vertical and the top margin its y when horizontal. Nothing is invalidated
    // here, so the change shows at the next paint.
    m_nMarginLeft = nLeft;
    m_nMarginTop = nTop;
    m_nMarginRight = nRight;
    m_nMarginBottom = nBottom;
}

void CBitmapSlider::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    // Set the range before the position: m_nPos is clamped when it is set, not when the range
    // changes.
    m_nMin = nMin;
    m_nMax = nMax;
    if (bRedraw)
        Invalidate();
}

void CBitmapSlider::SetRangeMin(int nMin, BOOL bRedraw)
{
    SetRange(nMin, m_nMax, bRedraw);
}

void CBitmapSlider::SetRangeMax(int nMax, BOOL bRedraw)
{
    SetRange(m_nMin, nMax, bRedraw);
}

int CBitmapSlider::ClampPos(int pos) const
{
    // To the maximum first, then to the minimum (so an inverted range gives the minimum).
    if (pos > m_nMax)
        pos = m_nMax;
    // With minimum 10 and maximum 0, position 5 becomes 0 above and then 10 here.
    if (pos < m_nMin)
        pos = m_nMin;
    return pos;
}

void CBitmapSlider::SetPos(int nPos)
{
    // The parent is not notified, so it may call this while handling a slider message without
    // causing another one.
    m_nPos = ClampPos(nPos);
    Invalidate();
}

void CBitmapSlider::Enable(BOOL bEnable)
{
    m_bEnable = bEnable;
    // Disabling ends a drag here, because OnLButtonUp returns at once on a disabled slider and
    // would not release the capture. No final position is posted.
    if (!m_bEnable && m_bLButtonDown) {
        m_bLButtonDown = FALSE;
        if (GetCapture() == this)
            ReleaseCapture();
    }
    Invalidate();
}

void CBitmapSlider::DrawFocusRect(BOOL bDraw, BOOL bRedraw)
{
    m_bDrawFocusRect = bDraw;
    if (bRedraw)
        Invalidate();
}

int CBitmapSlider::Pos2Pixel(int nPos) const
{
    // A range of one value has no travel: the thumb stays at the start.
    const int64_t range = int64_t(m_nMax) - m_nMin;
    if (m_bVertical) {
        const int64_t travel = int64_t(m_nHeight) - m_nMarginBottom - m_nThumbHeight - m_nMarginTop;
        const int offset = range == 0 ? 0 : int(travel * (int64_t(nPos) - m_nMin) / range);
        return m_nMarginTop + offset + m_nThumbHeight / 2;
    }
    // Travel is the distance the thumb can move. Width 200, margins of 10 and a thumb 20 wide give
    // 160; in a range of 0 to 100, position 50 gives offset 80 and centre 10 + 80 + 10 = 100. The
    // 64-bit product keeps large ranges from overflowing.
    const int64_t travel = int64_t(m_nWidth) - m_nMarginRight - m_nThumbWidth - m_nMarginLeft;
    const int offset = range == 0 ? 0 : int(travel * (int64_t(nPos) - m_nMin) / range);
    return m_nMarginLeft + offset + m_nThumbWidth / 2;
}

int CBitmapSlider::Pixel2Pos(int nPixel) const
{
    double travel, along;
    if (m_bVertical) {
        travel = double(m_nHeight) - m_nMarginBottom - m_nThumbHeight - m_nMarginTop;
        along = double(nPixel) - m_nThumbHeight / 2 - m_nMarginTop;
    } else {
        travel = double(m_nWidth) - m_nMarginRight - m_nThumbWidth - m_nMarginLeft;
        along = double(nPixel) - m_nThumbWidth / 2 - m_nMarginLeft;
    }
    if (travel <= 0)
        return m_nMin;   // no travel: every pixel is the minimum
    // The reverse of Pos2Pixel, with the fraction cut off: for travel 160, margin 10, a thumb of
    // 20 and a range of 0 to 100, pixel 100 gives 80 / 160 * 100 = 50, and pixel 101 gives 50.625,
    // so also 50.
    return int(along / travel * (double(m_nMax) - m_nMin) + m_nMin);
}

// ---------------------------------------------------------------- painting

void CBitmapSlider::DrawBitmap(CDC* pDC, int x, int y, int cx, int cy, CBitmap& bitmap, CBitmap& mask,
                               bool transparent, int xSrc, int ySrc)
{
    // An empty area is normal here: with the thumb's centre at pixel 0, the active part of the
    // channel has no width.
    if (cx <= 0 || cy <= 0 || bitmap.IsNull())
        return;
    CDC source;
    source.CreateCompatibleDC(pDC);
    CBitmap* oldSource = source.SelectObject(&bitmap);
    if (transparent && !mask.IsNull()) {
        CDC maskDC;
        maskDC.CreateCompatibleDC(pDC);
        CBitmap* oldMask = maskDC.SelectObject(&mask);
        // The AND must come first: it blackens the target where the picture will show and keeps it
        // under key pixels. The OR then adds the picture to the black area.
        pDC->BitBlt(x, y, cx, cy, &maskDC, xSrc, ySrc, SRCAND);
        pDC->BitBlt(x, y, cx, cy, &source, xSrc, ySrc, SRCPAINT);
        if (oldMask)
            maskDC.SelectObject(oldMask);
        maskDC.DeleteDC();
    } else {
        pDC->BitBlt(x, y, cx, cy, &source, xSrc, ySrc, SRCCOPY);
    }
    // A bitmap still selected into a device context cannot be deleted, so the old one is put back
    // first.
    if (oldSource)
        source.SelectObject(oldSource);
    source.DeleteDC();
}

BOOL CBitmapSlider::OnEraseBkgnd(CDC*)
{
    return TRUE;   // everything is painted in OnPaint
}

void CBitmapSlider::OnPaint()
{
    CPaintDC paint(this);
    CMemDC_KD dc(&paint, &m_rect, m_bTransparentChannel != 0);

    // The focus rectangle of last time goes (XOR) where nothing covers it.
    if (m_bFocusRect && (m_bTransparentChannel || !m_bChannel)) {
        // The rectangle was the last thing drawn, so it is removed first; restoring the thumb's
        // background before this would upset the XOR.
        dc.DrawFocusRect(&m_rect);
        m_bFocusRect = FALSE;
    }
    // What the thumb covered last time comes back.
    if (m_nThumbBgX != -1) {
        CDC bg;
        bg.CreateCompatibleDC(&dc);
        CBitmap* old = bg.SelectObject(&m_bmThumbBg);
        dc.BitBlt(m_nThumbBgX, m_nThumbBgY, m_nThumbWidth, m_nThumbHeight, &bg, 0, 0, SRCCOPY);
        if (old)
            bg.SelectObject(old);
        bg.DeleteDC();
        // -1 means nothing is saved. Without the reset, a paint that draws no thumb, as when
        // disabled, would leave old pixels to be restored again.
        m_nThumbBgX = -1;
        m_nThumbBgY = -1;
    }

    const int centre = Pos2Pixel(m_nPos);
    const bool transparentChannel = m_bTransparentChannel != 0;
    if (m_bChannel) {
        if (m_bChannelActive && m_bEnable) {
            if (m_bVertical) {
                // The source offset equals the target offset, so both pictures stay aligned and
                // meet at the thumb's centre. In a horizontal slider 200 wide with centre 100,
                // columns 0 to 99 are active and 100 to 199 normal.
                DrawBitmap(&dc, 0, centre, m_nWidth, m_nHeight - centre, m_bmChannel, m_bmChannelMask,
                           transparentChannel, 0, centre);
                DrawBitmap(&dc, 0, 0, m_nWidth, centre, m_bmChannelActive, m_bmChannelActiveMask, transparentChannel);
            } else {
                DrawBitmap(&dc, centre, 0, m_nWidth - centre, m_nHeight, m_bmChannel, m_bmChannelMask,
                           transparentChannel, centre, 0);
                DrawBitmap(&dc, 0, 0, centre, m_nHeight, m_bmChannelActive, m_bmChannelActiveMask, transparentChannel);
            }
        } else {
            DrawBitmap(&dc, 0, 0, m_nWidth, m_nHeight, m_bmChannel, m_bmChannelMask, transparentChannel);
        }
    }

    if (m_bThumb && m_bEnable) {
        // A disabled slider shows no thumb at all; the active picture appears only while the
        // button is held.
        const bool active = m_bLButtonDown && m_bThumbActive;
        CBitmap& thumb = active ? m_bmThumbActive : m_bmThumb;
        CBitmap& mask = active ? m_bmThumbActiveMask : m_bmThumbMask;
        const int x = m_bVertical ? m_nMarginLeft : centre - m_nThumbWidth / 2;
        const int y = m_bVertical ? centre - m_nThumbHeight / 2 : m_nMarginTop;
        if (m_bTransparentChannel || !m_bChannel) {
            // Keep what lies under the thumb, to put it back next time.
            m_bmThumbBg.DeleteObject();
            // At least 1 x 1, so that a bitmap without size is never requested.
            m_bmThumbBg.CreateCompatibleBitmap(&dc, std::max(m_nThumbWidth, 1), std::max(m_nThumbHeight, 1));
            CDC bg;
            bg.CreateCompatibleDC(&dc);
            CBitmap* old = bg.SelectObject(&m_bmThumbBg);
            bg.BitBlt(0, 0, m_nThumbWidth, m_nThumbHeight, &dc, x, y, SRCCOPY);
            if (old)
                bg.SelectObject(old);
            bg.DeleteDC();
            m_nThumbBgX = x;
            m_nThumbBgY = y;
        }
        DrawBitmap(&dc, x, y, m_nThumbWidth, m_nThumbHeight, thumb, mask, m_bTransparentThumb != 0);
    }

    if (m_bDrawFocusRect && m_bFocus && m_bEnable) {
        dc.DrawFocusRect(&m_rect);
        // Remembered so that the next paint knows there is a rectangle to XOR away.
        m_bFocusRect = TRUE;
    }
}

// ---------------------------------------------------------------- mouse

void CBitmapSlider::OnLButtonDown(UINT nFlags, CPoint point)
{
    if (!m_bEnable)
        return;
    // Capture keeps the moves and the release coming when the mouse leaves the control.
    SetCapture();
    SetFocus();
    m_bLButtonDown = TRUE;
    const int pixel = m_bVertical ? point.y : point.x;
    const int half = m_bVertical ? m_nThumbHeight / 2 : m_nThumbWidth / 2;
    // With centre 100 and half a thumb of 10, a press at 106 keeps an offset of 6, while one at
    // 130 gets offset 0 and so moves the centre to 130, within the limits.
    const int centre = Pos2Pixel(m_nPos);
    // On the thumb the grab point stays under the mouse; beside it the thumb jumps there.
    m_nMouseOffset = std::abs(pixel - centre) > half ? 0 : pixel - centre;
    // Runs the press through the drag code, so a jump beside the thumb is clamped and posted like
    // a move.
    OnMouseMove(nFlags, point);
    Invalidate();
}

void CBitmapSlider::OnMouseMove(UINT, CPoint point)
{
    // This part also runs without a pressed button, so hovering is enough to show the value. The
    // tip sits 5 pixels outside the client area, level with the thumb's leading edge.
    if (m_bValueTooltip) {
        CRect client;
        GetClientRect(&client);
        const int centre = Pos2Pixel(m_nPos);
        const CPoint at = m_bVertical ? CPoint(client.right + 5, centre - m_nThumbHeight / 2)
                                      : CPoint(centre - m_nThumbWidth / 2, client.bottom + 5);
        ShowTooltip(at, QString::asprintf("%d %%", m_nPos));
    }
    if (!m_bLButtonDown || !m_bEnable)
        return;
    const int pixel = m_bVertical ? point.y : point.x;
    const int half = m_bVertical ? m_nThumbHeight / 2 : m_nThumbWidth / 2;
    const int start = (m_bVertical ? m_nMarginTop : m_nMarginLeft) + half;
    const int end = (m_bVertical ? m_nHeight - m_nMarginBottom : m_nWidth - m_nMarginRight) - half;
    int centre = pixel - m_nMouseOffset;
    // The limits apply to the thumb's centre: width 200, margins of 10 and a thumb of 20 allow 20
    // to 180. If the thumb does not fit, the start wins because it is applied last.
    centre = std::max(std::min(centre, end), start);
    // Pixels are compared, not values. In a coarse range the mouse can rest between two values, so
    // the parent may receive the same position several times during a drag.
    if (centre != Pos2Pixel(m_nPos)) {
        m_nPos = ClampPos(Pixel2Pos(centre));
        Invalidate();
        NotifyParent(WM_BITMAPSLIDER_MOVING);
    }
}

void CBitmapSlider::OnLButtonUp(UINT, CPoint)
{
    if (!m_bEnable)
        return;
    if (GetCapture() == this)
        ReleaseCapture();
    m_bLButtonDown = FALSE;
    Invalidate();
    // WM_BITMAPSLIDER_MOVING is posted during a drag, this message once at its end, so a parent
    // can leave costly work until the release.
    NotifyParent(WM_BITMAPSLIDER_MOVED);
}

void CBitmapSlider::NotifyParent(UINT message)
{
    // Posted, not sent: the handler here finishes before the parent reacts. The control ID tells
    // several sliders apart, and the position travels with the message.
    if (CWnd* parent = GetParent())
        parent->PostMessage(message, WPARAM(GetDlgCtrlID()), LPARAM(m_nPos));
}

// ---------------------------------------------------------------- keyboard and focus

UINT CBitmapSlider::OnGetDlgCode()
{
    // A negative state means Tab is down. Then the base class answers, so the dialog can still
    // move the focus; otherwise the arrow keys are claimed for the slider.
    if (GetKeyState(VK_TAB) >= 0)
        return DLGC_WANTARROWS;
    return CStatic::OnGetDlgCode();
}

void CBitmapSlider::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags)
{
    if (!m_bEnable)
        return;
    int pos = m_nPos;
    switch (nChar) {
    case VK_PRIOR: pos -= m_nPage; break;
    case VK_NEXT: pos += m_nPage; break;
    case VK_END: pos = m_nMax; break;
    case VK_HOME: pos = m_nMin; break;
    case VK_LEFT:
    case VK_UP: pos -= 1; break;
    case VK_RIGHT:
    case VK_DOWN: pos += 1; break;
    default:
        CStatic::OnKeyDown(nChar, nRepCnt, nFlags);
        return;
    }
    // Page and arrow steps may overshoot: position 95 plus a page of 10 gives 105, which becomes
    // 100 if that is the maximum.
    m_nPos = ClampPos(pos);
    Invalidate();
    NotifyParent(WM_BITMAPSLIDER_MOVED);   // even when the clamped position did not change
}

void CBitmapSlider::OnSetFocus(CWnd* pOldWnd)
{
    CStatic::OnSetFocus(pOldWnd);
    m_bFocus = TRUE;
    // The focus rectangle is drawn and removed only in OnPaint, so a change of focus needs a
    // repaint.
    Invalidate();
}

void CBitmapSlider::OnKillFocus(CWnd* pNewWnd)
{
    CStatic::OnKillFocus(pNewWnd);
    m_bFocus = FALSE;
    Invalidate();
}

// ---------------------------------------------------------------- tooltip

void CBitmapSlider::ShowTooltip(CPoint client, const QString& text)
{
    // Setting the same timer again restarts it, so the tip disappears kTooltipMs after the last
    // call, not after the first.
    SetTimer(kTooltipTimer, kTooltipMs);
    if (text.isEmpty())
        return;
    TOOLINFO info;
    info.uFlags = TTF_TRACK | TTF_IDISHWND | TTF_ABSOLUTE;
    info.hwnd = GetSafeHwnd();
    info.uId = UINT_PTR(GetSafeHwnd());
    info.lpszText = text;
    if (!m_pTip) {
        m_pTip = new CToolTipCtrl;
        // On failure the pointer returns to null, so the next call tries to create the tip again.
        if (!m_pTip->Create(this, TTS_ALWAYSTIP | TTS_NOPREFIX)) {
            delete m_pTip;
            m_pTip = nullptr;
            return;
        }
        m_pTip->SendMessage(TTM_ADDTOOL, 0, LPARAM(&info));
    } else if (text != m_tipText) {
        m_pTip->SendMessage(TTM_UPDATETIPTEXT, 0, LPARAM(&info));
    }
    m_tipText = text;
    // The tip is tracked in screen coordinates, while callers pass client ones.
    ClientToScreen(&client);
    m_pTip->SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(client.x, client.y));
    m_pTip->SendMessage(TTM_TRACKACTIVATE, TRUE, LPARAM(&info));
}

void CBitmapSlider::DestroyTooltip()
{
    if (GetSafeHwnd())
        KillTimer(kTooltipTimer);
    if (m_pTip) {
        m_pTip->DestroyWindow();
        delete m_pTip;
        // Null marks the tip as gone: a second call does nothing here, and ShowTooltip creates a
        // new one.
        m_pTip = nullptr;
    }
    m_tipText.clear();
}

void CBitmapSlider::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kTooltipTimer) {
        KillTimer(kTooltipTimer);
        DestroyTooltip();
        return;
    }
    CStatic::OnTimer(nIDEvent);
}

void CBitmapSlider::OnDestroy()
{
    // Done before the base class handler, while the window handle is still there to stop the
    // timer.
    DestroyTooltip();
    DeleteBitmaps();
    CStatic::OnDestroy();
}
