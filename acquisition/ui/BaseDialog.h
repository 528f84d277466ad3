#pragma once
// The two base classes of the acquisition program's dialogs.
// CTranslucentDialog: a dialog whose opacity steps toward a target level on a
// 5 ms timer (id 99), layered only once the opacity changes.
// CBDialog: the painted background (a two-colour gradient and an optional
// bitmap in one of several layouts), Escape never closing and Enter closing
// only where the dialog allows it, the one-second guard against repeated
// commands (timer 1612), the font scaling at initialisation, and the skinned
// look of buttons from the skin colours.
#include "acquisition/ui/DialogFontScaler.h"
#include "platform/gdi/Bitmap.h"
#include "platform/ui/Dialog.h"

#include <array>
#include <cstdint>

class CButtonST;

class CTranslucentDialog : public CDialog
{
    DECLARE_DYNAMIC(CTranslucentDialog)

public:
    static constexpr UINT_PTR kFadeTimer = 99;
    static constexpr UINT kFadeMs = 5;

    CTranslucentDialog(UINT nIDTemplate, CWnd* pParent, uint8_t initialAlpha);

    void SetAlphaTarget(uint8_t alpha) { m_targetAlpha = alpha; }
    void FadeTo(int level);
    virtual void FadeOutStep();
    virtual void FadeInStep();

    uint8_t GetAlpha() const { return m_alpha; }
    uint8_t GetAlphaTarget() const { return m_targetAlpha; }
    bool IsLayered() const { return (GetExStyle() & WS_EX_LAYERED) != 0; }

protected:
    int OnCreate(LPCREATESTRUCT lpCreateStruct) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    bool StepAlpha();
    void ApplyFadeStep();
    // The layered attribute (the window's opacity); false when it cannot be set.
    bool SetLayeredAlpha(uint8_t alpha);

    bool m_bFading = true;
    COLORREF m_keyColour = 0;
    uint8_t m_alpha;
    bool m_bFadeOutRequest = false;
    bool m_bFadeInRequest = false;
    uint8_t m_targetAlpha = 220;
    bool m_bUp = false;
};

class CBDialog : public CTranslucentDialog
{
    DECLARE_DYNAMIC(CBDialog)

public:
    static constexpr UINT_PTR kGuardTimer = 1612;
    static constexpr UINT kGuardMs = 1000;

    CBDialog(UINT nIDTemplate, CWnd* pParent, uint8_t initialAlpha = 220);
    ~CBDialog() override;

    // Modes 0, 1, 2, 3, 5, 50, 51, 52; any other number is ignored (mode 4
    // comes only from SetBandBitmaps). value: the offset of mode 5.
    void SetBackgroundMode(int mode, int value = 0);
    void SetBackgroundColors(COLORREF colour1, COLORREF colour2, bool horizontal);
    // 0 when loaded, 1 when the bitmap could not be loaded.
    int SetBackgroundBitmap(UINT nBitmap);
    int SetBandBitmaps(UINT nLeft, UINT nMiddle, UINT nBottom, UINT nTop);
    BOOL ShowChildrenInRect(const RECT* rect = nullptr);
    int PlaceBeside(int nFirstId, int nSecondId);
    void StartGuardTimer();
    bool IsGuardTimerRunning() const { return m_guardTimer != 0; }
    // Docks the panel across the parent's client width with its bottom edge
    // at `bottom` (-1: the client's bottom). Panels docked together are
    // stacked by giving each the top of the one docked below it.
    void DockToBottom(CWnd* pParent, int bottom = -1);
    // The look of the image window's bottom bars: bitmap 452 stretched over
    // the bar (mode 5, no offset).
    void SetBarBackground();
    virtual void BuildGradient(COLORREF colourA, COLORREF colourB, double percent);
    // The gradient between colour 1 and colour 2 over a w x h area.
    void PaintGradient(CDC* pDC, int width, int height) const;

    int GetBackgroundMode() const { return m_mode; }
    int GetMode5Offset() const { return m_mode5Offset; }
    int GetBandBottom() const { return m_bandBottom; }
    int GetLeftPieceWidth() const { return m_leftWidth; }
    const std::array<COLORREF, 256>& GetGradientTable() const { return m_gradient; }
    CBitmap& GetBackgroundBitmap() { return m_background; }
    void SetIgnoreEnter(bool ignore) { m_bIgnoreEnter = ignore; }

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    // Whether the focused control takes this key for itself (a multi-line
    // edit's new line, a combo box's Enter or Escape while its list is
    // down), so that the dialog leaves it to the control.
    bool FocusTakesKey(MSG* pMsg) const;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    // ------------------------------------------------------------ button styling
    void StyleButton(CButtonST& button, COLORREF textColour, int ignored, UINT nBitmap, int fontHeight);
    void StyleBitmapButton(CButtonST& button, UINT nBitmap, COLORREF textColour, COLORREF key);
    // The state is the view's acquisition mode; the second (start) button is
    // disabled in modes 0 and 2, when the view ignores a start, the first
    // (preview) button in every mode but 0 and 5, when it ignores a preview.
    void StyleStateButtons(int state, CButtonST& first, CButtonST& second);
    void StyleCheckButton(CButtonST& button, bool on);
    void SetButtonTextColor(CButtonST& button, COLORREF colour);
    void SetButtonHighlight(CButtonST& button, bool on);
    void StyleTitleButton(CButtonST& button, UINT nBitmap);
    void StyleButtonRow(CButtonST& first, CButtonST& second, CButtonST& third);
    void StyleToggleButton(CButtonST& button, bool enlarge, bool on);

protected:
    void OnTimer(UINT_PTR nIDEvent) override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC* pDC) override;
    void DeleteBandBitmaps();

    bool m_bIgnoreEnter = true;
    std::array<COLORREF, 256> m_gradient{};
    COLORREF m_colour1;
    COLORREF m_colour2;
    bool m_bVertical = false;
    CBitmap m_background;
    int m_mode = 0;
    int m_mode5Offset = 0;
    CBitmap m_middle, m_bottom, m_top;
    int m_bandBottom = 0;
    int m_leftWidth = 0;
    CDialogFontScaler m_scaler;
    UINT_PTR m_guardTimer = 0;
};

// Shows or hides a window unless it already is as asked (SW_SHOW on a window
// with the visible style, SW_HIDE on one without it; its parents' state does
// not count).
void ShowWindowIfChanged(CWnd* pWnd, int nCmdShow);
// A press at a client point of `pressed` drags `target` (a caption press at
// the same screen point is posted to it).
void DragByCaption(CWnd& pressed, CWnd& target, CPoint point);
// Fills a rectangle with a solid brush of the colour (the previous brush is selected again).
void FillRectWithBrush(CDC* pDC, int x, int y, int width, int height, COLORREF colour);
