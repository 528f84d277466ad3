#pragma once
// The geometry of the analysis program's 3-D view, built without a rendering
// context: the value scale, the bar charts of a band quantity per lane, the
// lane relief and the lanes' intensity ribbons.
#include "acquisition/view3d/Relief3D.h"
#include "platform/gl/GLDisplayList.h"

#include <string>
#include <vector>

namespace lanix::view3d {

// One drawn lane: its label ("Lane" and its name), its colour, its band
// values of the chart quantity and its profile.
struct LaneBars
{
    std::string label;
    oz::view3d::Rgb colour;
    std::vector<double> values;
};

struct LaneRibbon
{
    std::string label;
    oz::view3d::Rgb colour;
    std::vector<int32_t> profile;
};

// The lane colours by ordinal among the drawn lanes, modulo 4.
oz::view3d::Rgb LaneColour(int ordinal);

// The value scale (families 0 and 2). integer: labels "%lu", else "%8.3f".
void BuildValueScale(CGLDisplayList& list, float x0, float base, float z, float length, double low, double high,
                     const std::string& title, bool integer);

// Bar charts: lanes in list order (the first lane drawn last, at the back).
// quantity: 0 volume, 1 concentration, 2 maximum intensity.
void BuildBarChart(CGLDisplayList& list, const std::vector<LaneBars>& lanes, int quantity, const std::string& title);

// Ribbons of the lanes' profiles against the full scale; light: values
// inverted. flagSet: the lanes' direction flag (half-thickness rule).
void BuildLaneProfiles(CGLDisplayList& list, const std::vector<LaneRibbon>& lanes, int fullScale, bool light,
                       bool flagSet);

// The colour scale beside the lane relief: three prisms stacked at x = 0
// for the thirds of the level range 0..full, each as ten nested blocks
// coloured from the table, with labels at every full / 255 * 50 levels.
void BuildColourScale(CGLDisplayList& list, const oz::view3d::ColourTable& table, int fullScale);

// One lane's relief: rows of its pixels joined as strips (the acquisition
// view's strip rule), heights value / full (or inverted), from zFront back.
struct LanePixels
{
    int width = 0, height = 0;
    std::vector<int32_t> values;   // row by row, top row first
};
void BuildLaneRelief(CGLDisplayList& list, const std::vector<LanePixels>& lanes,
                     const oz::view3d::ColourTable& table, int fullScale, bool light, float zoom);

} // namespace lanix::view3d
