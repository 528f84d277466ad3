#include "platform/ui/Static.h"

#include "platform/ui/Controls.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(const QString& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("Static"), text, dwStyle, rect, pParentWnd, nID);
}

void CStatic::OnLButtonUp(UINT nFlags, CPoint point)
{
    if (GetStyle() & SS_NOTIFY)
        NotifyParent(this, 0);   // STN_CLICKED
    CWnd::OnLButtonUp(nFlags, point);
}
