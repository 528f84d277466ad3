#pragma once
// The pens and fonts of the molecular-weight drawings (overlay, report and
// result grid), made once for each drawing.
#include "platform/gdi/GdiObjects.h"

#include <cstdint>

class CDC;

namespace lanix {

// The analysis's pens by their numbers (1 to 13), in the colours of the
// program's colour table.
struct MwPens
{
    MwPens();
    CPen& operator[](int number) { return pens[number - 1]; }
    CPen pens[13];
};

// The label fonts: index 0 the height-14 label font, 1 to 8 heights 10 to 24.
void MakeMwLabelFont(CFont& font, int index);

class CMwAnalyse;

// The lane outlines, band marks, handles and labels of the overlay, drawn
// with the given pens (the outlines in the pen selected).
void DrawLaneOverlay(CMwAnalyse& analysis, CDC* dc, MwPens& pens);

// A colour of the program's colour table; the shipped colour when the table
// has none.
COLORREF MwTableColour(uint32_t entry, COLORREF shipped);

} // namespace lanix
