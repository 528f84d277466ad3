#pragma once
// The geometry of the 3-D intensity views, built without a rendering context:
// the default colour table, the vertex colour of a grey value, the relief
// strips of an image, the calibrated box around it, the axis gizmo, and the
// arithmetic of captures and print-outs. Both programs' 3-D views use them.
#include "platform/gdi/GdiTypes.h"
#include "platform/gl/GLDisplayList.h"

#include <array>
#include <cstdint>
#include <functional>

namespace oz::view3d {

// 256 entries of 3 bytes: blue, green, red.
using ColourTable = std::array<uint8_t, 768>;

ColourTable DefaultColourTable();

struct Rgb
{
    float r, g, b;
};
// The colour of grey value v against the divisor f: entry (v * 255 / f),
// low 8 bits, each byte / 255.
Rgb VertexColour(const ColourTable& table, int64_t value, int64_t divisor);

// Reads `count` values of image row `row` (numbered from the top) from
// column 0 into out.
using RowReader = std::function<void(int row, int count, int32_t* out)>;

struct ReliefRange
{
    int divisor = 255;   // colours
    int bottom = 0;      // heights: bottom at 0, top at 1
    int top = 255;
};

// How an image of that size is sampled: every pixel, or every fourth row
// and column when both spans exceed 1024.
struct ReliefSampling
{
    int n = 0;         // columns spanned (width - 1)
    int rows = 0;      // rows spanned (height - 1)
    int step = 1;      // sample step
    int spans = 0;     // m: the column count the x positions divide by
    int strips = 0;
    int stripVertices = 0;
    double stepX = 0;  // 2 / n
    double depth = 0;  // z step per strip, before the zoom
};
ReliefSampling SampleRelief(int width, int height);

// The normalised height of a value (0 when the range is flat).
float ReliefHeight(int64_t value, int bottom, int top);

// One strip between two rows of values: the front row's value at column 0
// alone, then for each sampled column j = step, 2 step, ... below m the
// front and the back row's value at j. Heights and colours by the functions.
void AddReliefStrip(CGLDisplayList& list, const int32_t* front, const int32_t* back, int step, int m, float zoom,
                    float zFront, float zBack, const std::function<float(int32_t)>& height,
                    const std::function<Rgb(int32_t)>& colour);

// The relief of a width x height image (with the grid box when asked).
void BuildRelief(CGLDisplayList& list, int width, int height, const RowReader& rows, const ColourTable& table,
                 const ReliefRange& range, float zoom, bool grid);

// The calibrated box: edges, three levels on the left, back and right walls,
// and the value labels on the back wall.
void BuildGridBox(CGLDisplayList& list, int n, int rows, double stepX, int bottom, int top, float zoom);

// The axis gizmo: three coloured axes with arrowheads and letters.
CGLDisplayList BuildAxisGizmo();

// The rectangle of the acquisition view's capture: the view's screen
// rectangle widened 100 pixels to the right, but not past 18 pixels inside
// the main window's right edge (never narrower than the view).
RECT CaptureRectWidened(const RECT& view, const RECT* mainWindow);
// The analysis view's capture: the view's rectangle less the caption at the
// top and the frame at the other sides.
RECT CaptureRectInset(const RECT& view, int caption, int frameX, int frameY);

// The print-out size: the page width and the client's height-to-width ratio
// (or the page height when that does not fit), halved while width x height
// exceeds the limit.
SIZE FitToPage(int pageWidth, int pageHeight, int clientWidth, int clientHeight, int64_t limit);

} // namespace oz::view3d
