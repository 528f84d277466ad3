#pragma once
// CColourPopup: the colour picker that drops down under a colour button: an
// "Automatic" row, a grid of 40 colours and a "More Colors..." row. It tells
// its parent (the button) with SendMessage: 2025 while the colour under the
// pointer changes, 2028 when a colour is chosen, 2029 when cancelled
// (Escape, a click outside, the loss of the focus); wParam the colour.
// It deletes itself when its window is destroyed.
#include "platform/ui/Wnd.h"

#include <QString>

class CColourPopup : public CWnd
{
public:
    static constexpr UINT CPN_SELCHANGE = WM_USER + 1001, CPN_DROPDOWN = WM_USER + 1002, CPN_CLOSEUP = WM_USER + 1003,
                          CPN_SELENDOK = WM_USER + 1004, CPN_SELENDCANCEL = WM_USER + 1005;
    static constexpr COLORREF kAutomatic = 0xFF000000;
    static constexpr int kColumns = 8, kRows = 5, kCell = 18, kMargin = 4, kTextRow = 22;

    CColourPopup(CPoint topLeft, COLORREF colour, CWnd* pParent, const QString& defaultText, const QString& customText);

    // The colour of grid cell i (0 .. 39).
    static COLORREF GridColour(int index);
    // Which choice lies at a client point: -1 none, -2 automatic, -3 custom, else a grid index.
    int ChoiceAt(CPoint point) const;
    // Chooses as a click does.
    void Choose(int choice);
    void Cancel();

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnMouseMove(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnKillFocus(CWnd* pNewWnd) override;
    void PostNcDestroy() override { delete this; }
    void End(UINT message, COLORREF colour);

    CWnd* m_pNotify;
    COLORREF m_initial;
    QString m_defaultText, m_customText;
    int m_hover = -1;
    bool m_ending = false;
};
