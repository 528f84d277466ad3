#pragma once
// CBitmapSlider: a slider drawn entirely from bitmaps: a channel (with an
// optional active channel drawn on the filled side of the thumb) and a thumb
// (with an optional active thumb shown while dragged), each optionally
// transparent through a key colour. Horizontal or vertical, keyboard-operable;
// it tells its parent of movements by posted messages (wParam the control's
// id, lParam the new position) and can show its value in a tracking tooltip.
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Static.h"

class CToolTipCtrl;

class CBitmapSlider : public CStatic
{
    DECLARE_DYNAMIC(CBitmapSlider)

public:
    // Posted to the parent while the thumb is dragged to a new position.
    static constexpr UINT WM_BITMAPSLIDER_MOVING = WM_USER + 9425;   // 10449
    // Posted after a keyboard step or the release of the left button.
    static constexpr UINT WM_BITMAPSLIDER_MOVED = WM_USER + 9426;    // 10450
    static constexpr UINT_PTR kTooltipTimer = 1344;
    static constexpr UINT kTooltipMs = 1000;
    // The key colour that stands for the colour of the bitmap's pixel at (pixel x, pixel y).
    static constexpr COLORREF kKeyFromPixel = 0xFF000000;

    CBitmapSlider();
    ~CBitmapSlider() override;

    // Bitmaps by resource number; 0 removes the channel. FALSE when a bitmap
    // cannot be loaded (then no half-loaded channel or thumb is left).
    BOOL SetBitmapChannel(UINT nChannelID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                          COLORREF clrpTransColor = kKeyFromPixel, int iTransPixelX = 0, int iTransPixelY = 0);
    BOOL SetBitmapThumb(UINT nThumbID, UINT nActiveID = 0, BOOL bTransparent = FALSE,
                        COLORREF clrpTransColor = kKeyFromPixel, int iTransPixelX = 0, int iTransPixelY = 0);
    void SetMargin(int nLeft, int nTop, int nRight, int nBottom);
    void SetRange(int nMin, int nMax, BOOL bRedraw = FALSE);
    void SetRangeMin(int nMin, BOOL bRedraw = FALSE);
    void SetRangeMax(int nMax, BOOL bRedraw = FALSE);
    void GetRange(int& nMin, int& nMax) const { nMin = m_nMin; nMax = m_nMax; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    int GetPageSize() const { return m_nPage; }
    // Clamped to the maximum, then to the minimum; repaints.
    void SetPos(int nPos);
    int GetPos() const { return m_nPos; }
    void SetVertical(BOOL bVertical = TRUE) { m_bVertical = bVertical; }
    BOOL IsVertical() const { return m_bVertical; }
    // A disabled slider ignores clicks, drags and keys, draws no thumb and no
    // active channel; disabling during a drag ends it.
    void Enable(BOOL bEnable = TRUE);
    BOOL IsEnabled() const { return m_bEnable; }
    void DrawFocusRect(BOOL bDraw = TRUE, BOOL bRedraw = FALSE);
    BOOL IsDragging() const { return m_bLButtonDown; }
    // The tooltip window while it shows (null otherwise).
    CToolTipCtrl* GetValueTip() const { return m_pTip; }

    // Set by the owner: show the position in a tooltip that follows the mouse.
    BOOL m_bValueTooltip = FALSE;

    // The thumb centre's pixel for a position, and the position of a pixel.
    int Pos2Pixel(int nPos) const;
    int Pixel2Pos(int nPixel) const;

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    UINT OnGetDlgCode() override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnSetFocus(CWnd* pOldWnd) override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR nIDEvent) override;

private:
    static bool PrepareMask(CBitmap& bitmap, CBitmap& mask, COLORREF key, int x, int y);
    void DeleteChannel();
    void DeleteThumb();
    void DeleteBitmaps();
    void DrawBitmap(CDC* pDC, int x, int y, int cx, int cy, CBitmap& bitmap, CBitmap& mask, bool transparent,
                    int xSrc = 0, int ySrc = 0);
    void ShowTooltip(CPoint client, const QString& text);
    void DestroyTooltip();
    int ClampPos(int pos) const;
    void NotifyParent(UINT message);

    int m_nMax = 100, m_nMin = 0, m_nPos = 0, m_nPage = 20;
    CRect m_rect;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nThumbWidth = 0, m_nThumbHeight = 0;
    int m_nMarginLeft = 0, m_nMarginRight = 0, m_nMarginTop = 0, m_nMarginBottom = 0;
    int m_nThumbBgX = -1, m_nThumbBgY = -1;
    int m_nMouseOffset = 0;
    BOOL m_bVertical = FALSE;
    BOOL m_bChannelActive = FALSE, m_bThumbActive = FALSE;
    BOOL m_bTransparentChannel = FALSE, m_bTransparentThumb = FALSE;
    BOOL m_bThumb = FALSE, m_bChannel = FALSE;
    BOOL m_bLButtonDown = FALSE, m_bFocus = FALSE;
    BOOL m_bFocusRect = FALSE;
    BOOL m_bDrawFocusRect = TRUE, m_bEnable = TRUE;
    CBitmap m_bmChannel, m_bmChannelMask, m_bmChannelActive, m_bmChannelActiveMask;
    CBitmap m_bmThumb, m_bmThumbMask, m_bmThumbActive, m_bmThumbActiveMask, m_bmThumbBg;
    CToolTipCtrl* m_pTip = nullptr;
    QString m_tipText;
};
