#include "acquisition/ui/TextFit.h"

#include "platform/gdi/Dc.h"
#include "platform/ui/WindowDC.h"
#include "platform/ui/Wnd.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace oz::toolkit {

int TextWidth(CWnd& wnd, const LOGFONT& font, const QString& text)
{
    if (!wnd.GetSafeHwnd())
        return 0;
    CFont made;
    made.CreateFontIndirect(&font);
    CClientDC dc(&wnd);
    CFont* old = dc.SelectObject(&made);
    int widest = 0;
    static const QRegularExpression lineEnd(QStringLiteral("[\\r\\n]"));
    for (const QString& line : text.split(lineEnd))
        widest = std::max<int>(widest, dc.GetTextExtent(line).cx);
    if (old)
        dc.SelectObject(old);
    return widest;
}

LOGFONT FitFontToWidth(CWnd& wnd, LOGFONT font, const QString& text, int width, int minHeight)
{
    const bool cellHeight = font.lfHeight > 0;
    int height = std::abs(font.lfHeight);
    while (height > minHeight && TextWidth(wnd, font, text) > width) {
        --height;
        font.lfHeight = cellHeight ? height : -height;
    }
    return font;
}

} // namespace oz::toolkit
