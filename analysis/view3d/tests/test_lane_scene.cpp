#include "analysis/view3d/Dlg3DViewSimple.h"
#include "analysis/view3d/LaneScene.h"

#include <gtest/gtest.h>

#include <cmath>

using lanix::CDlg3DViewSimple;
using lanix::view3d::BuildBarChart;
using lanix::view3d::BuildLaneProfiles;
using lanix::view3d::BuildLaneRelief;
using lanix::view3d::LaneBars;
using lanix::view3d::LaneColour;
using lanix::view3d::LanePixels;
using lanix::view3d::LaneRibbon;

TEST(LaneScene, BarsShareTheWidestLaneAndStandInRowsByLane)
{
    // Three lanes of 4, 6 and 5 bands: bars 2/6 - 0.01 wide, rows 1.5/3 apart.
    std::vector<LaneBars> lanes;
    for (int bands : {4, 6, 5}) {
        LaneBars lane{"Lane " + std::to_string(bands), LaneColour(int(lanes.size())), {}};
        for (int i = 0; i < bands; ++i)
            lane.values.push_back(100.0 * (i + 1));
        lanes.push_back(lane);
    }
    CGLDisplayList list;
    BuildBarChart(list, lanes, 0, "Volume");
    // The side strips: 10 vertices each, one per band.
    std::vector<const GLRange*> strips;
    for (const GLRange& r : list.Ranges())
        if (r.kind == GLPrimitive::QuadStrip)
            strips.push_back(&r);
    ASSERT_EQ(strips.size(), 15u);
    const GLVertex* first = &list.Vertices()[strips[0]->first];   // the last lane's first band, front row
    EXPECT_NEAR(first[2].x - first[0].x, 2.0 / 6 - 0.01, 1e-6);
    EXPECT_FLOAT_EQ(first[0].z, 1.0f);
    const GLVertex* second = &list.Vertices()[strips[5]->first];  // the middle lane, one row back
    EXPECT_NEAR(first[0].z - second[0].z, 0.5, 1e-6);
    EXPECT_NEAR(first[1].y - first[0].y, 100.0 / 600, 1e-6) << "value / the largest value";
    // The colour of a lane is that of its ordinal from the first lane.
    EXPECT_FLOAT_EQ(first[0].r, LaneColour(2).r);
    int laneLabels = 0;
    for (const GLLabel& label : list.Labels())
        laneLabels += label.text.rfind("Lane ", 0) == 0;
    EXPECT_EQ(laneLabels, 3);
}

TEST(LaneScene, ProfilesLoseTheirLabelsFromTwentyLanes)
{
    for (const int count : {19, 25}) {
        std::vector<LaneRibbon> lanes(size_t(count), LaneRibbon{"Lane", LaneColour(0), {10, 20, 30, 40}});
        CGLDisplayList list;
        BuildLaneProfiles(list, lanes, 255, false, true);
        int laneLabels = 0;
        for (const GLLabel& label : list.Labels())
            laneLabels += label.text == "Lane";
        EXPECT_EQ(laneLabels, count < 20 ? count : 0) << count;
    }
}

TEST(LaneScene, LightBackgroundPutsTheBrightestPixelOnTheFloor)
{
    LanePixels lane{3, 3, {0, 255, 0, 0, 255, 0, 0, 255, 0}};
    for (const bool light : {false, true}) {
        CGLDisplayList list;
        BuildLaneRelief(list, {lane}, oz::view3d::DefaultColourTable(), 255, light, 1.0f);
        ASSERT_EQ(list.Vertices().size(), 6u);
        // Vertex 1 is column 1, the bright one.
        EXPECT_FLOAT_EQ(list.Vertices()[1].y, light ? 0.0f : 1.0f);
        EXPECT_FLOAT_EQ(list.Vertices()[0].y, light ? 1.0f : 0.0f);
    }
}

TEST(LaneScene, WindowPlacementZoomListAndSaveFilter)
{
    const RECT frame{0, 0, 1280, 1024};
    const CRect bars = CDlg3DViewSimple::Placement(0, frame, 20);
    EXPECT_EQ(bars.Width(), 576);
    EXPECT_EQ(bars.Height(), 451);
    EXPECT_EQ(bars.bottom, 1024 - 50);
    EXPECT_EQ(bars.left, (1280 - 576) / 2);
    EXPECT_EQ(CDlg3DViewSimple::Placement(1, frame, 20).left, 1280 - 64 - 576);
    EXPECT_EQ(CDlg3DViewSimple::Placement(2, frame, 20).top, 20 + 50);
    EXPECT_EQ(CDlg3DViewSimple::ZoomIndex(150), 3);
    EXPECT_EQ(CDlg3DViewSimple::ZoomIndex(80), -1);
}

TEST(LaneScene, ColourScaleIsThreePrismsOfTenBlocksWithLabelsEveryFiftyLevels)
{
    using lanix::view3d::BuildColourScale;
    const oz::view3d::ColourTable table = oz::view3d::DefaultColourTable();
    struct Case { int full; std::vector<std::string> labels; };
    const Case cases[] = {
        {255, {"  0", " 50", "100", "150", "200", "250"}},
        {4095, {"  0", "800", "1600", "2400", "3200", "4000"}},
        {100, {}},   // below 255 levels: no labels
    };
    for (const Case& c : cases) {
        CGLDisplayList list;
        BuildColourScale(list, table, c.full);
        int strips = 0, quads = 0;
        for (const GLRange& r : list.Ranges())
            (r.kind == GLPrimitive::QuadStrip ? strips : quads) += 1;
        EXPECT_EQ(strips, 30) << c.full;
        std::vector<std::string> labels;
        for (const GLLabel& label : list.Labels())
            labels.push_back(label.text);
        EXPECT_EQ(labels, c.labels) << c.full;
        // The floor under the first block; no block reaches above 0.98 with
        // the full level on top, so there is no lid.
        EXPECT_EQ(quads, 1) << c.full;
    }

    // 255 levels: the second prism's blocks stand on 0.33, the last block of
    // the first prism rises to 0.33 x 72 / 85; each block's front edges are
    // in the table's colour of its levels, its back-right edges at 0.65.
    CGLDisplayList list;
    BuildColourScale(list, table, 255);
    std::vector<const GLRange*> strips;
    for (const GLRange& r : list.Ranges())
        if (r.kind == GLPrimitive::QuadStrip)
            strips.push_back(&r);
    const GLVertex* last = &list.Vertices()[strips[9]->first];
    EXPECT_EQ(strips[9]->count, 10u);
    EXPECT_FLOAT_EQ(last[0].y, 0.0f);
    EXPECT_NEAR(last[1].y, 0.33 * 72 / 85, 1e-6);   // level 0 + 9 x 8
    const oz::view3d::Rgb bottom = oz::view3d::VertexColour(table, 72, 255);
    const oz::view3d::Rgb top = oz::view3d::VertexColour(table, 81, 255);   // 72 + 8 + 1
    EXPECT_FLOAT_EQ(last[0].r, bottom.r);
    EXPECT_FLOAT_EQ(last[1].g, top.g);
    EXPECT_FLOAT_EQ(last[2].b, bottom.b * 0.65f);
    EXPECT_FLOAT_EQ(list.Vertices()[strips[10]->first].y, 0.33f);
    // The labels sit at x 0.05 at their level's height within its prism.
    EXPECT_FLOAT_EQ(list.Labels()[1].x, 0.05f);
    EXPECT_NEAR(list.Labels()[1].y, 0.33 * 50 / 85, 1e-6);
}
