#pragma once
// Fitting a caption into the room its control gives it: the widest line of a
// text in a font, and the largest pixel height of a font (from its own down
// to a floor) at which every line fits a width.
#include "platform/gdi/GdiObjects.h"

#include <QString>

class CWnd;

namespace oz::toolkit {

// The width of the widest line (lines end at CR or LF) in the font, as the
// window's surface measures it (0 without a window).
int TextWidth(CWnd& wnd, const LOGFONT& font, const QString& text);

// The font lowered one pixel at a time until every line of the text is at
// most `width` pixels wide, never below `minHeight` pixels (then the lowest).
LOGFONT FitFontToWidth(CWnd& wnd, LOGFONT font, const QString& text, int width, int minHeight);

} // namespace oz::toolkit
