#include "platform/ui/Static.h"

IMPLEMENT_DYNAMIC(CStatic, CWnd)

BOOL CStatic::Create(const QString& text, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID)
{
    return CWnd::Create(QStringLiteral("Static"), text, dwStyle, rect, pParentWnd, nID);
}
