/*
 * Translates plain lane data into the lines, quads, strips and labels of a display list, with no
 * access to the analysis or the image. BuildValueScale supplies the axes for both the bar chart
 * and the ribbons, while the relief gets its legend from a separate call to BuildColourScale. Bars
 * and ribbons share a frame: x runs from -1 towards 1, the base lies at y -0.25 and the last lane
 * stands in front at z 1, earlier ones behind it. Shading is painted in by scaling a lane's
 * colour, and a colour holds for the vertices after it, so the order of calls matters.
 */
#include "analysis/view3d/LaneScene.h"

#include <algorithm>
#include <cstdio>

namespace lanix::view3d {

using oz::view3d::Rgb;

// Four colours in rotation: ordinal 4 gets the first again. The second remainder keeps a negative
// ordinal inside the table, so -1 gives entry 3.
Rgb LaneColour(int ordinal)
{
    static constexpr uint8_t kColours[4][3] = {{254, 19, 13}, {73, 222, 115}, {62, 170, 240}, {255, 255, 0}};
    const auto& c = kColours[((ordinal % 4) + 4) % 4];
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f};
}

namespace {

Rgb Scaled(const Rgb& c, float f)
{
    return {c.r * f, c.g * f, c.b * f};
}

void Colour(CGLDisplayList& list, const Rgb& c)
{
    list.Colour(c.r, c.g, c.b);
}

// A negative value is printed as 0 in integer form, since converting it to unsigned is undefined.
// The other form is padded to eight characters: 12.5 becomes two blanks and 12.500.
std::string ValueText(double value, bool integer)
{
    char text[32];
    if (integer)
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(value < 0 ? 0 : value));
    else
        std::snprintf(text, sizeof text, "%8.3f", value);
    return text;
}

} // namespace

// Axes and base plate are drawn for any range; grid lines and numbers need a positive one. The
// numbers count up from zero, and both callers here pass low as 0.
void BuildValueScale(CGLDisplayList& list, float x0, float base, float z, float length, double low, double high,
                     const std::string& title, bool integer)
{
    const float L = length;
    list.Colour(1, 0, 0);
    list.Line(x0, L, z, x0, base, z);
    list.Line(x0, base, z, L, base, z);
    list.Line(x0, base, z, x0, base, L);
    list.Colour(0.55f, 0.55f, 0.55f);
    list.Begin(GLPrimitive::Quads);
    // Slightly below the base, so that the plate does not share a plane with the axis lines and
    // flicker through them.
    const float plate = base - 0.025f;
    list.Vertex(x0, plate, z), list.Vertex(L, plate, z), list.Vertex(L, plate, L), list.Vertex(x0, plate, L);
    list.End();
    const double range = high - low;
    if (range <= 0)
        return;
    // Integer scales use a whole step: a range of 255 gives 51 and the labels 51, 102, 153, 204
    // and 255.
    const double step = integer ? double(int64_t(range) / 5) : range / 5;
    list.Colour(1, 1, 1);
    for (int k = 0; k <= 4; ++k) {
        const float y = float(L * (k * step) / range) - 0.05f;
        list.Line(x0 - 0.1f, y, z, L + 0.1f, y, z);
    }
    for (int k = 1; k <= 5; ++k) {
        const double value = step * k;
        const float y = float(base + L * value / range) - 0.05f;
        const std::string text = ValueText(value, integer);
        size_t digits = text.size();
        // Padding blanks must not push the label outwards. The padded 12.500 counts 6 characters,
        // not 8, and so starts 0.15 + 7 * 0.05 = 0.5 left of x0.
        if (!integer)
            digits = text.size() - size_t(std::count(text.begin(), text.end(), ' '));
        list.Label(x0 - 0.15f - float(digits + 1) * 0.05f, y, z, text);
        list.Label(L + 0.15f, y, z, text);
    }
    if (!title.empty())
        list.Label(x0 - 0.35f, L + 0.1f, z, title);
}

void BuildBarChart(CGLDisplayList& list, const std::vector<LaneBars>& lanes, int quantity, const std::string& title)
{
    const int n = int(lanes.size());
    if (n == 0)
        return;
    // The lanes share the depth from z 1 to -0.5, where the value scale stands. Three lanes get
    // 0.5 each and start at 1, 0.5 and 0.
    const float t = 1.5f / float(n);
    size_t bands = 0;
    double largest = 0;
    for (const LaneBars& lane : lanes) {
        // The lane with the most bands sets the bar width for all, so band i stands at the same x
        // in each lane; shorter lanes leave their right end free.
        bands = std::max(bands, lane.values.size());
        for (double v : lane.values)
            largest = std::max(largest, v);
    }
    // Drawn before the test below, so lanes without bands still show the axes. Only quantity 1 is
    // labelled with decimals.
    BuildValueScale(list, -1, -0.25f, -0.5f, 1, 0, largest, title, quantity != 1);
    // Both are divisors further down.
    if (bands == 0 || largest <= 0)
        return;
    const float width = 2.0f / float(bands);
    for (int k = 0; k < n; ++k) {
        const int index = n - 1 - k;   // from the last lane to the first
        const LaneBars& lane = lanes[size_t(index)];
        const Rgb full = lane.colour, dim = Scaled(lane.colour, 0.65f);
        // The 0.02 here and the 0.01 in x1 are the gaps between neighbouring bars.
        const float z0 = 1.0f - t * float(k), z1 = z0 - (t - 0.02f);
        for (size_t i = 0; i < lane.values.size(); ++i) {
            const float x0 = width * float(i) - 1.0f, x1 = x0 + width - 0.01f;
            // The largest value of all lanes has height 1 and half of it 0.5, ending at y 0.25.
            // The minimum of 0.005 keeps a zero band visible as a thin slab.
            const float y0 = -0.25f, y1 = y0 + std::max(0.005f, float(lane.values[i] / largest));
            // Four sides as one strip: front left and back right in the lane
            // colour, front right and back left at 0.65 of it.
            list.Begin(GLPrimitive::QuadStrip);
            Colour(list, full), list.Vertex(x0, y0, z0), list.Vertex(x0, y1, z0);
            Colour(list, dim), list.Vertex(x1, y0, z0), list.Vertex(x1, y1, z0);
            Colour(list, full), list.Vertex(x1, y0, z1), list.Vertex(x1, y1, z1);
            Colour(list, dim), list.Vertex(x0, y0, z1), list.Vertex(x0, y1, z1);
            // Repeats the first edge to close the strip round the bar.
            Colour(list, full), list.Vertex(x0, y0, z0), list.Vertex(x0, y1, z0);
            list.End();
            list.Begin(GLPrimitive::Quads);
            // The lid and then the bottom, four vertices each within one Quads block.
            Colour(list, dim), list.Vertex(x0, y1, z0), list.Vertex(x1, y1, z0);
            Colour(list, full), list.Vertex(x1, y1, z1), list.Vertex(x0, y1, z1);
            list.Vertex(x0, y0, z0), list.Vertex(x1, y0, z0), list.Vertex(x1, y0, z1), list.Vertex(x0, y0, z1);
            list.End();
        }
        Colour(list, full);
        // Longer names start further left, by 0.02 per character, to keep clear of the bars.
        const float labelX = (quantity == 0 ? -1.45f : -1.35f) - float(lane.label.size() + 1) * 0.02f;
        list.Label(labelX, -0.25f, 1.0f - 0.85f * t * float(k + 1), lane.label);
    }
}

// Each profile becomes a ridge in the lane's colour with a surface falling off to a nearly black
// shoulder on either side. The scale comes first, so its axes appear even without lanes.
void BuildLaneProfiles(CGLDisplayList& list, const std::vector<LaneRibbon>& lanes, int fullScale, bool light,
                       bool flagSet)
{
    BuildValueScale(list, -1, -0.25f, 0, 1, 0, fullScale, std::string(), true);
    const int n = int(lanes.size());
    if (n == 0 || fullScale <= 0)
        return;
    const float t = 1.0f / float(n);
    // Half the ribbon's depth. With two lanes t is 0.5: the ribbons reach 0.25 to each side when
    // the flag is set, otherwise 0.1.
    const float half = (flagSet ? t : std::min(t, 0.2f)) / 2;
    for (int k = 0; k < n; ++k) {
        const LaneRibbon& lane = lanes[size_t(n - 1 - k)];
        const size_t m = lane.profile.size();
        if (m == 0)
            continue;
        const float z = 1.0f - float(k) * t;
        // On a light background the value is turned over so that dark bands rise: 55 of 255 counts
        // as 200 and lies at about y 0.53.
        auto y = [&](int32_t v) { return -0.25f + float(light ? fullScale - v : v) / float(fullScale); };
        // Divides by the number of points, so four points lie at -1, -0.5, 0 and 0.5.
        auto x = [&](size_t j) { return -1.0f + 2.0f * float(j) / float(m); };
        const Rgb full = lane.colour, shoulder = Scaled(lane.colour, 0.08f);
        list.Begin(GLPrimitive::QuadStrip);
        Colour(list, full), list.Vertex(x(0), y(lane.profile[0]), z);
        for (size_t j = 1; j < m; ++j) {
            const float px = x(j), py = y(lane.profile[j]);
            Colour(list, full), list.Vertex(px, py, z);
            Colour(list, shoulder), list.Vertex(px + 0.01f, py + 0.01f, z - half);
        }
        list.End();
        // The same ridge again, with the shoulder now on the side towards larger z.
        list.Begin(GLPrimitive::QuadStrip);
        for (size_t j = 1; j < m; ++j) {
            const float px = x(j), py = y(lane.profile[j]);
            Colour(list, full), list.Vertex(px, py, z);
            Colour(list, shoulder), list.Vertex(px - 0.01f, py - 0.01f, z + half);
        }
        list.End();
        // From 20 lanes on the spacing is 0.05 or less, and the names are left out.
        if (n < 20) {
            Colour(list, full);
            list.Label(-1.35f - float(lane.label.size() + 1) * 0.02f, y(light ? lane.profile[m - 1] : lane.profile[0]),
                       z, lane.label);
        }
    }
}

// The legend is split into three prisms set one above the other, each covering a third of the
// levels and made of ten blocks coloured from the table.
void BuildColourScale(CGLDisplayList& list, const oz::view3d::ColourTable& table, int fullScale)
{
    if (fullScale <= 0)
        return;
    const int64_t full = fullScale;
    constexpr float kWidth = 0.04f, kFront = 0.0f, kBack = -0.09f, kPrism = 0.33f;
    auto levelColour = [&](int64_t level, float f) { return Scaled(oz::view3d::VertexColour(table, level, full), f); };
    struct Prism { int64_t low, high; float base; };
    // Whole-number thirds that neither overlap nor leave a level out: for 255 they are 0 to 85, 86
    // to 170 and 171 to 255.
    const Prism prisms[3] = {{0, full / 3, 0.0f}, {full / 3 + 1, 2 * full / 3, 0.33f}, {2 * full / 3 + 1, full, 0.66f}};
    for (const Prism& prism : prisms) {
        const int64_t step = (prism.high - prism.low) / 10;
        for (int block = 0; block < 10; ++block) {
            const int64_t i = prism.low + step * block;
            // The limit keeps the colour lookup within the full scale.
            const int64_t topLevel = std::min(full, i + step + 1);
            const float y0 = prism.base;
            const float y1 = prism.base + (prism.high > 0 ? std::min(kPrism, float(kPrism * double(i) / double(prism.high)))
                                                           : 0.0f);
            const float x0 = 0.0f, x1 = kWidth;
            // Four sides as one strip: the edges at x0 in full colour, those at x1 at 0.65.
            list.Begin(GLPrimitive::QuadStrip);
            // Corner k of the outline is xs[k], zs[k]; the fifth repeats the first to close the
            // strip.
            const float zs[5] = {kFront, kFront, kBack, kBack, kFront};
            const float xs[5] = {x0, x1, x1, x0, x0};
            for (int k = 0; k < 5; ++k) {
                // The exact comparison works because xs holds copies of x0.
                const float f = xs[k] == x0 ? 1.0f : 0.65f;
                Colour(list, levelColour(i, f)), list.Vertex(xs[k], y0, zs[k]);
                Colour(list, levelColour(topLevel, f)), list.Vertex(xs[k], y1, zs[k]);
            }
            list.End();
            if (topLevel == full && y1 > 0.98f) {
                list.Begin(GLPrimitive::Quads);
                Colour(list, levelColour(topLevel, 1.0f)), list.Vertex(x0, y1, kFront), list.Vertex(x0, y1, kBack);
                Colour(list, levelColour(topLevel, 0.65f)), list.Vertex(x1, y1, kBack), list.Vertex(x1, y1, kFront);
                list.End();
            }
            // Closes the underside once, at the lowest block of the lowest prism.
            if (block == 0 && prism.base == 0.0f) {
                list.Begin(GLPrimitive::Quads);
                Colour(list, levelColour(i, 1.0f)), list.Vertex(x0, y0, kFront), list.Vertex(x0, y0, kBack);
                Colour(list, levelColour(i, 0.65f)), list.Vertex(x1, y0, kBack), list.Vertex(x1, y0, kFront);
                list.End();
            }
        }
    }
    // The labels: levels divisible by full / 255 * 50, at their height within their prism.
    const int64_t every = full / 255 * 50;
    // A full scale below 255 gives 0 here, and the loop would never advance. For 255 the step is
    // 50 and the labels run from 0 to 250.
    if (every <= 0)
        return;
    list.Colour(1, 1, 1);
    for (int64_t level = 0; level <= full; level += every) {
        const Prism& prism = level <= prisms[0].high ? prisms[0] : level <= prisms[1].high ? prisms[1] : prisms[2];
        const int64_t span = prism.high - prism.low;
        // For a full scale of 255, level 100 is 14 of 84 levels into the second prism: 0.33 + 0.33
        // * 14 / 84 = 0.385.
        const float y = prism.base + (span > 0 ? float(kPrism * double(level - prism.low) / double(span)) : 0.0f);
        char text[24];
        std::snprintf(text, sizeof text, "%3lld", static_cast<long long>(level));
        list.Label(0.05f, y, kFront, text);
    }
}

// Lays the lanes one behind the other in the order given, starting at z = zoom and going back,
// each pair of neighbouring rows forming one strip.
void BuildLaneRelief(CGLDisplayList& list, const std::vector<LanePixels>& lanes,
                     const oz::view3d::ColourTable& table, int fullScale, bool light, float zoom)
{
    int total = 0;
    // Counts all rows, although a lane of h rows yields only h - 1 strips. Two lanes of 10 rows
    // give a depth of 1/20 and 18 strips, so the relief ends a little short of z 0.
    for (const LanePixels& lane : lanes)
        total += lane.height;
    if (total <= 0 || fullScale <= 0)
        return;
    const double depth = 1.0 / total;
    auto height = [&](int32_t v) { return float(light ? fullScale - v : v) / float(fullScale); };
    auto colour = [&](int32_t v) { return oz::view3d::VertexColour(table, v, fullScale); };
    // Runs on across lanes, so that each lane starts where the one before it ended.
    int strip = 0;
    for (const LanePixels& lane : lanes) {
        if (lane.width < 2)
            continue;
        // Rows from the bottom (front) upwards.
        for (int y = lane.height - 1; y >= 1; --y, ++strip) {
            const int32_t* front = &lane.values[size_t(y) * size_t(lane.width)];
            const int32_t* back = &lane.values[size_t(y - 1) * size_t(lane.width)];
            // The back of one strip equals the front of the next, which leaves no gap: with zoom 2
            // and depth 1/20 the first runs from 2 to 1.9 and the second from 1.9 to 1.8.
            const float zFront = float(zoom - zoom * depth * strip), zBack = float(zoom - zoom * depth * (strip + 1));
            oz::view3d::AddReliefStrip(list, front, back, 1, lane.width - 1, zoom, zFront, zBack, height, colour);
        }
    }
}

} // namespace lanix::view3d
