#pragma once
// The bundled fonts and the substitution map. A face asked for by name is
// drawn with a bundled font: "Tahoma", "MS Shell Dlg" (and "MS Shell Dlg 2",
// "MS Sans Serif") with the Tahoma of the system's Wine fonts, "Arial" with
// Liberation Sans, "Times New Roman" with Liberation Serif, "Courier New" and
// the fixed face "LCD" with Liberation Mono; any other face by its pitch and
// family (fixed: Liberation Mono, roman: Liberation Serif, else Liberation
// Sans). Text metrics come from the font file's own tables, scaled as the
// platform scales outline fonts, so they are the same on every machine.
#include "platform/gdi/GdiObjects.h"

class QFont;
class QString;

namespace oz::gdi {

// The bundled family that draws a face (e.g. "Tahoma" for "MS Shell Dlg").
QString SubstituteFace(const QString& face, BYTE pitchAndFamily = 0);
// The font file drawing the face in that weight and slant (empty when the
// bundled files are missing).
QString FontFileFor(const QString& face, BYTE pitchAndFamily, bool bold, bool italic);
// Registers the bundled font files with Qt (once; any thread after the
// application object exists). False when none could be registered.
bool RegisterBundledFonts();
// The size in pixels of the em square of a font (its character height).
int EmPixels(const LOGFONT& font);
// The metrics of a font at 96 pixels an inch.
TEXTMETRIC MetricsOf(const LOGFONT& font);
// The Qt font that draws a LOGFONT (pixel size, weight, slant, underline,
// strike-out; no antialiasing unless the quality asks for it).
QFont QFontOf(const LOGFONT& font);

} // namespace oz::gdi
