#pragma once
// CColorButton: a push button of the button kit showing a colour swatch and
// a small drop-down arrow; a click opens the colour popup under it, and the
// chosen colour is kept and reported to the parent (SendMessage, lParam the
// button's id): 2025 selection changed, 2026 drop-down, 2027 close-up, 2028
// selection ended with a colour, 2029 selection cancelled; wParam the colour.
#include "acquisition/ui/ButtonST.h"

class CColourPopup;

class CColorButton : public CButtonST
{
    DECLARE_DYNAMIC(CColorButton)

public:
    static constexpr UINT CPN_SELCHANGE = WM_USER + 1001, CPN_DROPDOWN = WM_USER + 1002, CPN_CLOSEUP = WM_USER + 1003,
                          CPN_SELENDOK = WM_USER + 1004, CPN_SELENDCANCEL = WM_USER + 1005;
    static constexpr COLORREF kAutomatic = 0xFF000000;

    CColorButton();
    COLORREF GetColor() const { return m_colour; }
    void SetColor(COLORREF colour);
    COLORREF GetDefaultColor() const { return m_defaultColour; }
    bool IsPopupActive() const { return m_popupActive; }

    void PreSubclassWindow() override;
    void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QString m_strDefaultText = QStringLiteral("Automatic");
    QString m_strCustomText = QStringLiteral("More Colors...");

protected:
    void OnClicked();
    void Tell(UINT message, COLORREF colour);

    COLORREF m_colour = kAutomatic;
    COLORREF m_defaultColour;
    bool m_popupActive = false;
};
