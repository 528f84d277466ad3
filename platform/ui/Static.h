#pragma once
// CStatic: the static control ("Static" windows), as far as this layer needs
// it so far: a child window with a text that other controls derive from. One
// with SS_NOTIFY tells its parent of a click (STN_CLICKED), also when a class
// of the program has subclassed it.
#include "platform/ui/Wnd.h"

class CStatic : public CWnd
{
    DECLARE_DYNAMIC(CStatic)

public:
    CStatic() = default;
    BOOL Create(const QString& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);

protected:
    void OnLButtonUp(UINT nFlags, CPoint point) override;
};
