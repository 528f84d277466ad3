#pragma once
// A small bordered pop-up that shows one short text next to the mouse (the
// value under a dragged separation line, for instance) and sizes itself to
// its text: 3 pixels wider and 2 higher than the text's extent.
#include "platform/gdi/GdiObjects.h"
#include "platform/ui/Wnd.h"

namespace lanix {

class CKDToolTip : public CWnd
{
public:
    CKDToolTip(COLORREF background, COLORREF text);
    ~CKDToolTip() override;

    // The owner's client coordinates place the tooltip; false when the window cannot be made.
    bool Create(CWnd* owner);
    // Replaces the text; the window is not repainted here.
    void SetText(const QString& text) { m_text = text; }
    const QString& GetText() const { return m_text; }
    // Moves the window to the point (owner's client coordinates) with the
    // size of its text and repaints it; its visibility does not change.
    void ShowAt(POINT point);
    void Hide()
    {
        if (GetSafeHwnd())
            ShowWindow(SW_HIDE);
    }
    // Where it was last placed (the owner's client coordinates).
    POINT GetPlace() const { return POINT{m_lastX, m_lastY}; }
    // The size the window takes for a text.
    CSize SizeFor(const QString& text);

protected:
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }

private:
    CWnd* m_pOwner = nullptr;
    QString m_text;
    COLORREF m_background;
    COLORREF m_textColour;
    int32_t m_lastX = 0, m_lastY = 0;
    CFont m_font;
};

} // namespace lanix
