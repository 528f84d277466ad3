#pragma once
// Controls that draw over the painted backgrounds of the toolkit's dialogs
// without erasing what lies behind them: CTransparentButton,
// CTransparentGroupBox and CTransparentStatic; and two buttons of the button
// kit: CKDButton (tells its parent when pressed and released) and
// CButtonSTZoom (sends a zoom request while held).
#include "acquisition/ui/ButtonST.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Static.h"

#include <memory>
#include <optional>

class CTransparentButton : public CButton
{
    DECLARE_DYNAMIC(CTransparentButton)

public:
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour) { m_textColour = colour; }
    // The reflected WM_CTLCOLOR: transparent text mode, the text colour when
    // one is stored; answers the own brush, or the null brush when none.
    CBrush* CtlColor(CDC* pDC, UINT nCtlColor);
    std::optional<COLORREF> GetTextColor() const { return m_textColour; }

private:
    std::unique_ptr<CBrush> m_brush;
    std::optional<COLORREF> m_textColour;
};

class CTransparentGroupBox : public CButton
{
    DECLARE_DYNAMIC(CTransparentGroupBox)

public:
    CTransparentGroupBox();
    void PreSubclassWindow() override;
    void SetFont(int pixelHeight, bool bold);
    void SetTextColor(COLORREF colour) { m_textColour = colour; }
    void SetCaption(const QString& text) { m_caption = text; }
    void SetLineColor(COLORREF colour);
    void SetLineColorAndText(COLORREF line, COLORREF text);
    // Draws A///B///C as A, B in a font two thirds as high, C; false (nothing
    // drawn) unless the text has the two markers with something between.
    bool DrawMarkedCaption(CDC& dc, int x, int y, const QString& text, bool moveStart);

    bool m_b3dFrame = true;
    bool m_bSeparator = false;
    bool m_bHeader = false;
    COLORREF GetPenColour() const { return m_penColour; }
    bool HasPen() const { return m_pen != nullptr; }

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void MakeOwnFont();

    std::unique_ptr<CPen> m_pen;
    COLORREF m_penColour = 0;
    LOGFONT m_logFont;
    std::unique_ptr<CFont> m_ownFont;
    QString m_caption;
    COLORREF m_shadowColour, m_highlightColour, m_textColour;
};

class CTransparentStatic : public CStatic, public CSubclassable
{
    DECLARE_DYNAMIC(CTransparentStatic)

public:
    void SetTextColor(COLORREF colour);
    void SetFont(int pixelHeight, bool bold);
    QString m_strOverride;
    bool m_bLineBreak = false;
    int m_nLeftOffset = 0;
    // The marked-text rule without moving the start point.
    bool DrawMarkedText(CDC& dc, int x, int y, const QString& text);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return FALSE; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::optional<COLORREF> m_textColour;
    std::unique_ptr<CFont> m_ownFont;
};

class CKDButton : public CButtonST
{
    DECLARE_DYNAMIC(CKDButton)

public:
    static constexpr UINT WM_KDBUTTON = WM_USER + 95;   // 1119: lParam 0 pressed, 1 released
    void SetBackColor(COLORREF colour);

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};

class CButtonSTZoom : public CButtonST
{
    DECLARE_DYNAMIC(CButtonSTZoom)

public:
    void SetZoomMessage(bool enabled, UINT message, bool direction);

protected:
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    bool m_enabled = false;
    bool m_direction = false;
    UINT m_message = 0;
};
