#pragma once
// CButtonST: the skinned push button of the toolkit: bitmaps for the pointer
// inside and outside (with a transparent key colour), colours for its three
// states (pointer inside, outside, focused), an optional border and flat look,
// and the options this system adds: an own caption font, no hover, caption
// over the face, left-aligned caption with an indent, caption offset, never
// drawn pressed, no border, transparent background. A button made as a
// push-like automatic check box ("More >") stays one: a click turns its check
// over before the parent hears of it, and a checked one is drawn pressed. A
// plain automatic check box made as a kit button (a row label) checks nothing.
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Controls.h"

#include <QImage>

#include <array>
#include <memory>

class CButtonST : public CButton
{
    DECLARE_DYNAMIC(CButtonST)

public:
    enum ColourIndex { BTNST_COLOR_BK_IN = 0, BTNST_COLOR_FG_IN, BTNST_COLOR_BK_OUT, BTNST_COLOR_FG_OUT,
                       BTNST_COLOR_BK_FOCUS, BTNST_COLOR_FG_FOCUS, BTNST_MAX_COLORS };
    enum Align { ST_ALIGN_HORIZ = 0, ST_ALIGN_VERT, ST_ALIGN_HORIZ_RIGHT, ST_ALIGN_OVERLAP };
    enum { BTNST_OK = 0, BTNST_INVALIDRESOURCE = 1, BTNST_INVALIDINDEX = 2 };

    CButtonST();
    ~CButtonST() override;

    // The bitmaps for the pointer inside and outside; 0 for outside uses the inside one.
    DWORD SetBitmaps(UINT nBitmapIn, COLORREF crTransColorIn, UINT nBitmapOut = 0, COLORREF crTransColorOut = 0);
    DWORD SetColor(int nColorIndex, COLORREF crColor, BOOL bRepaint = TRUE);
    COLORREF GetColor(int nColorIndex) const;
    DWORD SetDefaultColors(BOOL bRepaint = TRUE);
    DWORD SetAlign(int nAlign, BOOL bRepaint = TRUE);
    DWORD DrawBorder(BOOL bDrawBorder = TRUE, BOOL bRepaint = TRUE);
    DWORD SetFlat(BOOL bFlat = TRUE, BOOL bRepaint = TRUE);
    // The kit's transparent mode: the parent's background behind the button.
    DWORD DrawTransparent(BOOL bRepaint = FALSE);
    // Resizes the button to its bitmap.
    void SizeToContent();

    // ------------------------------------------------------------ this system's options
    void SetOwnFont(const LOGFONT& font);
    void SetOwnFont(int pixelHeight, bool bold, bool italic = false, const QString& face = QString());
    void DeleteOwnFont();
    CFont* GetOwnFont() const { return m_ownFont.get(); }
    void SetNoHover(bool on) { m_noHover = on; }
    void SetCaptionOverFace(bool on) { m_captionOverFace = on; }
    void SetLeftAlignedCaption(bool on) { m_leftCaption = on; }
    void SetCaptionIndent(int pixels) { m_captionIndent = pixels; }
    void SetCaptionOffset(int pixels) { m_captionOffset = pixels; }
    // A lead of the window text that the face leaves undrawn (a template's
    // placeholder before the words of the caption); the text itself stays.
    void SetUndrawnCaptionLead(const QString& lead) { m_undrawnLead = lead; }
    // The caption as the face draws it.
    QString DrawnCaption() const;
    void SetNeverPressed(bool on) { m_neverPressed = on; }
    void SetNoBorder(bool on) { m_noBorder = on; }
    void SetTransparentBackground(bool on) { m_transparentBackground = on; }
    // A small picture drawn at the left of the face, centred in a box of the
    // given size that is vertically centred on the button; the caption moves
    // right by the box's width. A null picture removes it.
    void SetOverlayIcon(const QImage& icon, int boxWidth, int boxHeight);
    bool HasOverlayIcon() const { return !m_overlayIcon.isNull(); }

    bool IsNoHover() const { return m_noHover; }
    bool IsCaptionOverFace() const { return m_captionOverFace; }
    bool IsLeftAlignedCaption() const { return m_leftCaption; }
    int GetCaptionIndent() const { return m_captionIndent; }
    int GetCaptionOffset() const { return m_captionOffset; }
    bool IsNeverPressed() const { return m_neverPressed; }
    bool IsNoBorder() const { return m_noBorder; }
    bool IsTransparentBackground() const { return m_transparentBackground; }
    bool IsKitTransparent() const { return m_drawTransparent; }
    bool IsCheckBox() const { return m_checkBox; }
    // The styles the kit keeps a check box for (a push-like automatic one).
    static bool IsPushLikeCheckBox(DWORD style);
    bool HasBitmap() const { return !m_bitmapIn.IsNull(); }
    const CBitmap& GetBitmapIn() const { return m_bitmapIn; }
    COLORREF GetBitmapKey() const { return m_keyIn; }

    // Where the caption is drawn in an item rectangle, and its format.
    CRect CaptionRect(const CRect& item, const CSize& bitmap, UINT* format = nullptr) const;

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void OnCaptureChanged(CWnd* pWnd) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::array<COLORREF, BTNST_MAX_COLORS> m_colours{};
    CBitmap m_bitmapIn, m_bitmapOut;
    COLORREF m_keyIn = 0, m_keyOut = 0;
    int m_align = ST_ALIGN_HORIZ;
    bool m_drawBorder = true;
    bool m_flat = true;
    bool m_drawTransparent = false;
    bool m_mouseOnButton = false;
    std::unique_ptr<CFont> m_ownFont;
    bool m_noHover = false;
    bool m_captionOverFace = false;
    bool m_leftCaption = false;
    int m_captionIndent = 0;
    int m_captionOffset = 0;
    QString m_undrawnLead;
    bool m_neverPressed = false;
    bool m_noBorder = false;
    bool m_transparentBackground = false;
    QImage m_overlayIcon;
    CSize m_overlayBox{0, 0};
    bool m_checkBox = false;   // made as an automatic check box

private:
    // Makes the button owner-drawn, keeping first whether it is a check box.
    void TakeOwnerDraw();
    void ToggleCheck();
};
