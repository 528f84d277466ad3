/*
 * Turns rows of grey values into coloured quad strips, and works out the rectangles and sizes used
 * for captures and printing. BuildRelief is the main path: SampleRelief decides how many rows and
 * columns are used, then a row reader supplies two rows at a time and Strip emits the vertices
 * between them. Columns run along x, values become the height y, and image rows run from z = zoom
 * at the front towards smaller z. The functions share no state; results go into the caller's
 * display list or are returned.
 */
#include "acquisition/view3d/Relief3D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace oz::view3d {

// Each colour is a ramp in which c carries on from one index range to the next, so changing one
// step shifts the entries after it. Entry 0 is red 22, green 62, blue 100. Red is capped at 255
// from entry 241 on, where green has just reached 0, and blue is 0 from entry 154 on, so the last
// entry is pure red.
ColourTable DefaultColourTable()
{
    ColourTable t{};
    auto put = [&t](int i, int byte, int value) { t[size_t(3 * i + byte)] = uint8_t(value & 0xFF); };
    constexpr int kBlue = 0, kGreen = 1, kRed = 2;

    int c = 22;
    for (int i = 0; i <= 63; ++i) {
        put(i, kRed, c);
        if (i % 2 == 0)
            ++c;
    }
    for (int i = 64; i <= 165; ++i) {
        if (i % 4 == 0)
            ++c;
        put(i, kRed, c);
    }
    // c itself runs on past 255; only the stored value is limited. Without that limit the mask in
    // put would wrap bright entries round to dark ones.
    for (int i = 166; i <= 255; ++i) {
        c += 2;
        put(i, kRed, std::min(c, 255));
        if (i % 3 == 0)
            ++c;
    }

    c = 62;
    for (int i = 0; i <= 29; ++i) {
        put(i, kGreen, c);
        c += i % 8 == 0 ? 2 : 1;
    }
    for (int i = 30; i <= 69; ++i) {
        c += i % 3 == 0 ? 2 : 1;
        put(i, kGreen, c);
    }
    for (int i = 70; i <= 129; ++i) {
        if (i % 3 == 0)
            c += 4;
        put(i, kGreen, std::min(c, 255));
    }
    for (int i = 130; i <= 159; ++i) {
        if (i % 2 == 0)
            ++c;
        put(i, kGreen, std::min(c, 255));
    }
    // Starts from 245, so entry 240 gets 2 and entry 241 would be -1 and is stored as 0.
    for (int i = 160; i <= 255; ++i) {
        c -= 3;
        put(i, kGreen, std::max(c, 0));
    }

    c = 100;
    for (int i = 0; i <= 78; ++i) {
        put(i, kBlue, std::min(c, 255));
        c += i % 3 == 0 ? 2 : 1;
    }
    for (int i = 79; i <= 98; ++i) {
        c -= 2;
        put(i, kBlue, c);
    }
    for (int i = 99; i <= 161; ++i) {
        c -= 3;
        put(i, kBlue, std::max(c, 0));
    }
    for (int i = 162; i <= 255; ++i) {
        c -= 1;
        put(i, kBlue, std::max(c, 0));
    }
    return t;
}

namespace {

inline Rgb Lookup(const ColourTable& table, int64_t value, int64_t divisor)
{
    // With divisor 1000, value 500 gives entry 127 and value 1000 gives entry 255. Values beyond
    // the divisor wrap instead of saturating: 300 against 255 gives entry 44. A zero divisor
    // selects entry 0.
    const int64_t index = divisor != 0 ? (value * 255 / divisor) & 0xFF : 0;
    const uint8_t* e = &table[size_t(index) * 3];
    return {float(e[2]) / 255.0f, float(e[1]) / 255.0f, float(e[0]) / 255.0f};
}

// Both rows must hold values up to the last sampled column below m. Height and Colour are template
// parameters so that BuildRelief can pass its lambdas directly, without a std::function call for
// each vertex.
template <class Height, class Colour>
void Strip(CGLDisplayList& list, const int32_t* front, const int32_t* back, int step, int m, float zoom, float zFront,
           float zBack, const Height& height, const Colour& colour)
{
    // m / 2 is an integer division: an even m starts at -zoom, while m = 5 starts at -0.8 zoom.
    // Columns are 2 * zoom / m apart.
    const float x0 = -2.0f * zoom * float(m / 2) / float(m);
    auto x = [&](int j) { return x0 + 2.0f * zoom * float(j) / float(m); };
    list.Begin(GLPrimitive::QuadStrip);
    Rgb c = colour(front[0]);
    list.Colour(c.r, c.g, c.b);
    list.Vertex(x(0), height(front[0]), zFront);
    for (int j = step; j < m; j += step) {
        c = colour(front[j]);
        list.Colour(c.r, c.g, c.b);
        list.Vertex(x(j), height(front[j]), zFront);
        c = colour(back[j]);
        list.Colour(c.r, c.g, c.b);
        list.Vertex(x(j), height(back[j]), zBack);
    }
    list.End();
}

} // namespace

Rgb VertexColour(const ColourTable& table, int64_t value, int64_t divisor)
{
    return Lookup(table, value, divisor);
}

// The result is not clamped: in the range 50 to 150, value 75 gives 0.25 and value 200 gives 1.5.
float ReliefHeight(int64_t value, int bottom, int top)
{
    if (top == bottom)
        return 0.0f;   // a flat image lies on the floor
    return float(double(value - bottom) / double(top - bottom));
}

// Images under two pixels either way return the defaults, whose n of 0 tells BuildRelief to stop.
// A 2049 x 2049 image has 2048 spans each way and is thinned: step 4, spans 2046, 512 strips of 1
// + 2 * 511 = 1023 vertices. At 2049 x 1025 the row span is only 1024, so every pixel is used.
ReliefSampling SampleRelief(int width, int height)
{
    ReliefSampling s;
    if (width < 2 || height < 2)
        return s;
    s.n = width - 1;
    s.rows = height - 1;
    s.stepX = 2.0 / s.n;
    const bool full = s.n <= 1024 || s.rows <= 1024;
    s.step = full ? 1 : 4;
    s.spans = full ? s.n : s.n - 2;
    s.depth = full ? s.stepX : 4 * s.stepX;
    if (full)
        s.strips = s.rows;
    else
        s.strips = (s.rows - 4) / 4 + 1;   // front rows rows - 4k while rows - 4k - 4 >= 0
    const int columns = s.spans > s.step ? (s.spans - 1) / s.step : 0;   // j = step, 2 step, ... < m
    s.stripVertices = 1 + 2 * columns;
    return s;
}

// The entry for callers with std::function arguments. It rejects a step of 0, with which the loop
// in Strip would not advance.
void AddReliefStrip(CGLDisplayList& list, const int32_t* front, const int32_t* back, int step, int m, float zoom,
                    float zFront, float zBack, const std::function<float(int32_t)>& height,
                    const std::function<Rgb(int32_t)>& colour)
{
    if (m <= 0 || step <= 0)
        return;
    Strip(list, front, back, step, m, zoom, zFront, zBack, height, colour);
}

void BuildRelief(CGLDisplayList& list, int width, int height, const RowReader& rows, const ColourTable& table,
                 const ReliefRange& range, float zoom, bool grid)
{
    const ReliefSampling s = SampleRelief(width, height);
    if (s.n <= 0 || s.spans <= 0)
        return;
    // Counts what the list already holds, since the relief is appended. The spare room also covers
    // the 26 vertices of the grid box.
    list.Reserve(list.Vertices().size() + size_t(s.strips) * size_t(s.stripVertices) + 64,
                 list.Ranges().size() + size_t(s.strips) + 16);
    if (grid)
        BuildGridBox(list, s.n, s.rows, s.stepX, range.bottom, range.top, zoom);
    std::vector<int32_t> a(size_t(width) + 1), b(size_t(width) + 1);
    const int64_t divisor = range.divisor;
    const double span = double(range.top - range.bottom);
    const double bottom = range.bottom;
    auto heightOf = [&](int32_t v) { return span == 0 ? 0.0f : float((double(v) - bottom) / span); };
    auto colourOf = [&](int32_t v) { return Lookup(table, v, divisor); };
    const int step = s.step;
    // Both choices give the bottom image row, which therefore lies nearest the front. The strips
    // then work up to row 0: with 2048 row spans and step 4, the last strip joins rows 4 and 0.
    int front = step == 1 ? height - 1 : s.rows;
    rows(front, s.n, a.data());
    for (int k = 0; k < s.strips; ++k) {
        const int back = front - step;
        rows(back, s.n, b.data());
        // Depth is computed from k each time instead of being summed up, so rounding does not
        // build up and one strip's back edge meets the next one's front edge.
        const float zFront = float(zoom - zoom * s.depth * k);
        const float zBack = float(zoom - zoom * s.depth * (k + 1));
        Strip(list, a.data(), b.data(), step, s.spans, zoom, zFront, zBack, heightOf, colourOf);
        // Swapping exchanges the buffers without copying values, so each sampled row is read just
        // once.
        std::swap(a, b);   // the back row is the next strip's front row
        front = back;
    }
}

// x0 and z1 follow the formulas of the relief so that the box encloses it. With n = 200, rows =
// 100 and zoom 1, x runs from -1 to 1 and z from 1 back to 0.
void BuildGridBox(CGLDisplayList& list, int n, int rows, double stepX, int bottom, int top, float zoom)
{
    if (n <= 0)
        return;
    const float x0 = -2.0f * zoom * float(n / 2) / float(n), x1 = zoom;
    const float z0 = zoom, z1 = float(zoom - zoom * stepX * rows);
    list.Colour(10 / 255.0f, 10 / 255.0f, 250 / 255.0f);
    list.Begin(GLPrimitive::Lines);
    for (float x : {x0, x1})
        for (float z : {z0, z1}) {
            list.Vertex(x, 0, z);
            list.Vertex(x, 1, z);
        }
    for (float y : {1.0f, 0.66f, 0.33f}) {
        list.Vertex(x0, y, z1), list.Vertex(x0, y, z0);
        list.Vertex(x0, y, z1), list.Vertex(x1, y, z1);
        list.Vertex(x1, y, z1), list.Vertex(x1, y, z0);
    }
    list.End();
    list.Colour(1, 1, 1);
    // Labels show the grey values at the three levels: for 0 to 255 they are 255, 168 and 84.
    const int values[3] = {top, bottom + int(std::floor(0.66 * (top - bottom))),
                           bottom + int(std::floor(0.33 * (top - bottom)))};
    // Each label sits 0.05 below its level line.
    const float heights[3] = {0.95f, 0.61f, 0.28f};
    for (int i = 0; i < 3; ++i) {
        // Sixteen bytes hold the longest 32-bit value, eleven characters with its sign, and the
        // terminator.
        char text[16];
        std::snprintf(text, sizeof text, "%d", values[i]);
        list.Label(x0 - 0.2f, heights[i], z1, text);
        list.Label(x1 + 0.05f, heights[i], z1, text);
    }
}

// Every two vertices make a separate line, and a colour holds until the next one is set. Axes have
// length 1, with the letters between 1.1 and 1.3.
CGLDisplayList BuildAxisGizmo()
{
    CGLDisplayList g;
    g.Begin(GLPrimitive::Lines);
    // x: the axis, its arrowhead and an X past its tip
    g.Colour(1, 0.5f, 0.5f);
    g.Vertex(0, 0, 0), g.Vertex(1, 0, 0);
    g.Vertex(1, 0, 0), g.Vertex(0.9f, 0.1f, 0);
    g.Vertex(1, 0, 0), g.Vertex(0.9f, -0.1f, 0);
    g.Vertex(1.1f, 0.1f, 0), g.Vertex(1.3f, -0.1f, 0);
    g.Vertex(1.1f, -0.1f, 0), g.Vertex(1.3f, 0.1f, 0);
    // y: a Y meeting at 1.2 with its stem down to 1.1
    g.Colour(0.5f, 1, 0.5f);
    g.Vertex(0, 0, 0), g.Vertex(0, 1, 0);
    g.Vertex(0, 1, 0), g.Vertex(0.1f, 0.9f, 0);
    g.Vertex(0, 1, 0), g.Vertex(-0.1f, 0.9f, 0);
    g.Vertex(-0.1f, 1.3f, 0), g.Vertex(0, 1.2f, 0);
    g.Vertex(0.1f, 1.3f, 0), g.Vertex(0, 1.2f, 0);
    g.Vertex(0, 1.2f, 0), g.Vertex(0, 1.1f, 0);
    // z: a Z of three lines
    g.Colour(0.5f, 0.5f, 1);
    g.Vertex(0, 0, 0), g.Vertex(0, 0, 1);
    g.Vertex(0, 0, 1), g.Vertex(0.1f, 0, 0.9f);
    g.Vertex(0, 0, 1), g.Vertex(-0.1f, 0, 0.9f);
    g.Vertex(0, 0.1f, 1.1f), g.Vertex(0, 0.1f, 1.3f);
    g.Vertex(0, 0.1f, 1.3f), g.Vertex(0, -0.1f, 1.1f);
    g.Vertex(0, -0.1f, 1.1f), g.Vertex(0, -0.1f, 1.3f);
    g.End();
    return g;
}

// With the view's right edge at 900 and the main window's at 950, the result ends at 932. If the
// main window ends at 900, the limit of 882 would cut into the view, so the last step restores
// 900. Without a main window the full 100 pixels are added.
RECT CaptureRectWidened(const RECT& view, const RECT* mainWindow)
{
    RECT r = view;
    r.right = view.right + 100;
    if (mainWindow)
        r.right = std::min<int32_t>(r.right, mainWindow->right - 18);
    r.right = std::max(r.right, view.right);
    return r;
}

RECT CaptureRectInset(const RECT& view, int caption, int frameX, int frameY)
{
    RECT r = view;
    r.top += caption;
    r.left += frameX;
    r.right -= frameX;
    r.bottom -= frameY;
    // Borders larger than the view leave an empty rectangle, never one with negative sides.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// A 400 x 800 client on a 2000 x 3000 page would need height 4000, so it becomes 1500 x 3000. With
// a limit of 1000000 it is halved twice, to 375 x 750. The limit must not be negative, because the
// halving ends at 0 x 0 at the latest.
SIZE FitToPage(int pageWidth, int pageHeight, int clientWidth, int clientHeight, int64_t limit)
{
    if (pageWidth <= 0 || pageHeight <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return SIZE{0, 0};
    const double ratio = double(clientHeight) / double(clientWidth);
    int64_t w = pageWidth, h = int64_t(double(pageWidth) * ratio);
    if (h > pageHeight) {
        h = pageHeight;
        w = int64_t(double(pageHeight) / ratio);
    }
    while (w * h > limit) {
        w /= 2;
        h /= 2;
    }
    return SIZE{int32_t(w), int32_t(h)};
}

} // namespace oz::view3d
