// Lane shapes of the optical-density analysis: the stored block, the plate
// grid, rectangle and free-form lanes, and lanes generated from the grid.
#include "analysis/od_colony/OdRect.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

namespace {

// The grid tracker's record: bounds, rectangle, offsets, zooms, then rows,
// columns, first size, second size and kind.
Bytes& Tracker(Bytes& b, int w, int h, MwRect r, int16_t ox, int16_t oy, int16_t rows, int16_t cols, int16_t s1,
               int16_t s2, int16_t kind)
{
    b.i32(w).i32(h).i32(r.left).i32(r.top).i32(r.right).i32(r.bottom).i16(ox).i16(oy).f64(1.0).f64(1.0);
    return b.i16(rows).i16(cols).i16(s1).i16(s2).i16(kind);
}

CMwLaneParam& AddLane(CMwAnalyse& a, std::vector<MwPoint> first, std::vector<MwPoint> second)
{
    a.lanes.push_back(std::make_unique<CMwLaneParam>());
    a.lanes.back()->firstBorder = std::move(first);
    a.lanes.back()->secondBorder = std::move(second);
    return *a.lanes.back();
}

} // namespace

TEST(OdRect, StoredFormBothVersions)
{
    Bytes b;
    b.i32(2).i32(2).i32(2).i32(1).i32(3).i32(0).i32(1);
    Tracker(b, 400, 300, {10, 20, 210, 120}, 4, 0, 2, 3, 2, 5, 1);
    b.i32(6).i16(10).i16(70).i16(80).i16(140).i16(150).i16(210);
    b.i32(4).i16(20).i16(65).i16(75).i16(120);
    COdRectParam p;
    p.freeFormPoints = {{1, 1}};
    Loaded(b.b, [&](CArchive& ar) { p.Serialize(ar); });
    EXPECT_EQ(p.currentLane, 2);
    EXPECT_EQ(p.selectedLanes, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(p.gridOrientation, 0);
    EXPECT_EQ(p.grid.lettersOnRows, 0);
    EXPECT_EQ(p.gridBuilt, 1);
    EXPECT_EQ(p.grid.GetRect(), CRect(10, 20, 210, 120));
    EXPECT_EQ(p.grid.GetOffsetX(), 4);
    EXPECT_EQ(p.grid.rows, 2);
    EXPECT_EQ(p.grid.columns, 3);
    EXPECT_EQ(p.grid.firstSize, 2);
    EXPECT_EQ(p.grid.secondSize, 5);
    EXPECT_EQ(p.grid.autoOD, 1);
    EXPECT_EQ(p.grid.columnPositions, (std::vector<uint16_t>{10, 70, 80, 140, 150, 210}));
    EXPECT_EQ(p.grid.rowPositions, (std::vector<uint16_t>{20, 65, 75, 120}));
    EXPECT_TRUE(p.freeFormPoints.empty());
    EXPECT_EQ(Stored([&](CArchive& ar) { p.Serialize(ar); }), b.b);

    // Version 1 has no positions: they come from the grid (a plate of one
    // row and two columns on a 400 x 300 frame); sizes 0 and 0 become 1 and 2.
    Bytes v1;
    v1.i32(1).i32(0).i32(0).i32(1).i32(0);
    Tracker(v1, 800, 600, {10, 10, 410, 310}, 0, 0, 1, 2, 0, 0, 0);
    COdRectParam q;
    Loaded(v1.b, [&](CArchive& ar) { q.Serialize(ar); });
    EXPECT_EQ(q.grid.firstSize, 1);
    EXPECT_EQ(q.grid.secondSize, 2);
    EXPECT_EQ(q.grid.columnPositions, (std::vector<uint16_t>{10 + 101, 10 + 301}));
    EXPECT_EQ(q.grid.rowPositions, (std::vector<uint16_t>{10 + 151}));
    EXPECT_EQ(q.grid.lettersOnRows, 1);

    // Hostile counts are refused before anything is allocated, and a short
    // record throws.
    QByteArray hugeSelection = b.b;
    hugeSelection.replace(8, 4, Bytes().i32(0x7fffffff).b);
    // The two position arrays take the last 28 bytes.
    const QByteArray hugePositions = b.b.left(b.b.size() - 28) + Bytes().i32(1 << 30).b;
    const QByteArray shortRecord = b.b.left(b.b.size() - 10);
    for (const QByteArray& bad : {hugeSelection, hugePositions, shortRecord}) {
        COdRectParam r;
        EXPECT_THROW(Loaded(bad, [&](CArchive& ar) { r.Serialize(ar); }), CArchiveException);
    }
}

TEST(OdRect, GridPositionsAndLimits)
{
    CKDAutoDoRectTracker plate;
    plate.SetBounds(800, 600);
    plate.SetTrackRect(RECT{10, 10, 410, 310});
    plate.columns = 2;
    plate.secondSize = 3;
    plate.RebuildGrid();
    EXPECT_EQ(plate.columnPositions, (std::vector<uint16_t>{111, 311}));
    EXPECT_EQ(plate.rowPositions, (std::vector<uint16_t>{161}));
    EXPECT_EQ(plate.sizeLimit, 100);
    // Half a row pitch of 3 is refused, 4 accepted (300 / 74 = 4, 300 / 76 = 3).
    plate.SetRowCount(38);
    EXPECT_EQ(plate.rows, 1);
    plate.SetRowCount(37);
    EXPECT_EQ(plate.rows, 37);
    plate.SetRowCount(2); // fewer is always taken
    EXPECT_EQ(plate.rows, 2);
    // The outer radius fits half a column pitch (400 / 4), the inner one half
    // a row pitch (300 / 4).
    plate.SetOuterSize(101);
    EXPECT_EQ(plate.secondSize, 3);
    plate.SetOuterSize(100);
    EXPECT_EQ(plate.secondSize, 100);
    plate.SetInnerSize(76);
    EXPECT_EQ(plate.firstSize, 1);
    plate.SetInnerSize(75);
    EXPECT_EQ(plate.firstSize, 75);

    // Automatic OD grid: 3 rows of 33 pixels on a 100-pixel-high frame, row gap
    // 2, column gap 1; the outer edges stay on the frame, the last row is taller.
    CKDAutoDoRectTracker od;
    od.SetBounds(800, 600);
    od.SetTrackRect(RECT{10, 20, 110, 120});
    od.autoOD = 1;
    od.rows = 3;
    od.columns = 2;
    od.firstSize = 1;
    od.secondSize = 2;
    od.RebuildGrid();
    EXPECT_EQ(od.rowPositions, (std::vector<uint16_t>{20, 51, 55, 84, 88, 120}));
    EXPECT_EQ(od.columnPositions, (std::vector<uint16_t>{10, 59, 61, 110}));
    // A move keeps adjusted positions, shifted.
    od.rowPositions[1] = 50;
    od.ShiftGrid(5, -3);
    EXPECT_EQ(od.rowPositions[1], 47);
    EXPECT_EQ(od.columnPositions[0], 15);
}

TEST(OdRect, RectangleLanes)
{
    CMwAnalyse a;
    a.SetImage(nullptr, 500, 400);
    COdRectParam p;
    // Three default lanes, each 10 pixels further, vertical, 200 pixels long.
    for (int i = 0; i < 3; ++i)
        p.AddDefaultLane(a, COdRectParam::Rectangles);
    ASSERT_EQ(a.lanes.size(), 3u);
    EXPECT_EQ(p.currentLane, 3);
    EXPECT_EQ(a.lanes[2]->firstBorder, (std::vector<MwPoint>{{30, 30}, {30, 230}}));
    EXPECT_EQ(a.lanes[2]->secondBorder, (std::vector<MwPoint>{{60, 30}, {60, 230}}));
    EXPECT_EQ(p.GetLaneRect(a, 2), (MwRect{20, 20, 50, 220}));
    EXPECT_EQ(a.current, a.lanes[1].get());
    EXPECT_EQ(p.GetLaneRect(a, 0), MwRect{});
    EXPECT_EQ(p.GetLaneRect(a, 4), MwRect{});
    EXPECT_EQ(p.GetAllLanesRect(a, COdRectParam::Rectangles), (MwRect{10, 10, 60, 230}));

    // The last lane wins a point that several hold; 3 pixels around count.
    EXPECT_EQ(p.HitTest(a, {25, 25}), 2);
    EXPECT_EQ(p.HitTest(a, {62, 232}), 3);
    EXPECT_EQ(p.HitTest(a, {63, 100}), 0);
    ASSERT_TRUE(p.SelectAt(a, COdRectParam::Rectangles, {15, 15}));
    EXPECT_EQ(p.currentLane, 1);
    EXPECT_EQ(a.frame.rect, (MwRect{10, 10, 40, 210}));
    EXPECT_EQ(a.frame.horizontal, 0);

    // A wide tracker makes the current lane horizontal; a square one vertical.
    a.frame.rect = {100, 100, 300, 150};
    a.frame.slantY = 6;
    p.UpdateLaneFromTracker(a, COdRectParam::Rectangles);
    EXPECT_EQ(a.frame.horizontal, 1);
    EXPECT_EQ(a.lanes[0]->firstBorder, (std::vector<MwPoint>{{100, 100}, {300, 106}}));
    EXPECT_EQ(a.lanes[0]->secondBorder, (std::vector<MwPoint>{{100, 150}, {300, 156}}));
    a.frame.rect = {100, 100, 150, 150};
    a.frame.slantY = 0;
    p.UpdateLaneFromTracker(a, COdRectParam::Rectangles);
    EXPECT_EQ(a.frame.horizontal, 0);

    // A copy lies 10 pixels across the lanes; the current lane stays.
    p.currentLane = 2;
    p.SelectRect(a, COdRectParam::Rectangles);
    p.CopyLane(a, COdRectParam::Rectangles, 2);
    ASSERT_EQ(a.lanes.size(), 4u);
    EXPECT_EQ(a.lanes[3]->firstBorder, (std::vector<MwPoint>{{30, 20}, {30, 220}}));
    EXPECT_EQ(p.currentLane, 2);

    // Deleting lanes: the current number falls to count - 1 when it is past the end.
    p.DeleteLane(a, COdRectParam::Rectangles, 4);
    p.currentLane = 3;
    p.DeleteLane(a, COdRectParam::Rectangles, 3);
    EXPECT_EQ(p.currentLane, 1);
    EXPECT_EQ(a.current, a.lanes[0].get());
    p.DeleteLane(a, COdRectParam::Rectangles, 9); // no such lane
    EXPECT_EQ(a.lanes.size(), 2u);
    p.DeleteLane(a, COdRectParam::Rectangles, 2);
    p.DeleteLane(a, COdRectParam::Rectangles, 1);
    EXPECT_EQ(p.currentLane, 0);
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_EQ(a.current, nullptr);
}

TEST(OdRect, BorderBoxesAndFreeForm)
{
    CMwAnalyse a;
    a.SetImage(nullptr, 500, 400);
    // The box looks at the second border only as far as the first goes.
    CMwLaneParam& l = AddLane(a, {{10, 5}, {12, 50}}, {{30, 4}, {33, 60}, {400, 390}});
    EXPECT_EQ(COdRectParam::GetBorderBox(l), (MwRect{10, 4, 33, 60}));
    l.firstBorder[0].x = -1;
    EXPECT_EQ(COdRectParam::GetBorderBox(l), MwRect{});
    l.firstBorder = {};
    EXPECT_EQ(COdRectParam::GetBorderBox(l), MwRect{});
    l.firstBorder = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    EXPECT_THROW(COdRectParam::GetBorderBox(l), std::invalid_argument);
    a.lanes.clear();

    COdRectParam p;
    p.freeFormPoints = {{10, 10}, {50, 12}};
    EXPECT_FALSE(p.CloseFreeForm(a, COdRectParam::FreeForm));
    EXPECT_EQ(p.freeFormPoints.size(), 2u);
    EXPECT_TRUE(a.lanes.empty());
    // Five points get a sixth one pixel right and below the fifth.
    p.freeFormPoints = {{10, 10}, {50, 12}, {90, 15}, {88, 60}, {48, 58}};
    ASSERT_TRUE(p.CloseFreeForm(a, COdRectParam::FreeForm));
    ASSERT_EQ(a.lanes.size(), 1u);
    EXPECT_EQ(a.lanes[0]->firstBorder, (std::vector<MwPoint>{{10, 10}, {50, 12}, {90, 15}}));
    EXPECT_EQ(a.lanes[0]->secondBorder, (std::vector<MwPoint>{{49, 59}, {48, 58}, {88, 60}}));
    EXPECT_TRUE(p.freeFormPoints.empty());
    EXPECT_EQ(p.currentLane, 1);
    EXPECT_EQ(a.frame.rect, (MwRect{10, 10, 90, 60}));
    EXPECT_EQ(a.frame.horizontal, 1);

    // Free-form lanes follow the tracker by a shift; copies keep their shape.
    a.frame.rect = {20, 30, 100, 80};
    p.UpdateLaneFromTracker(a, COdRectParam::FreeForm);
    EXPECT_EQ(a.lanes[0]->firstBorder, (std::vector<MwPoint>{{20, 30}, {60, 32}, {100, 35}}));
    EXPECT_EQ(a.lanes[0]->secondBorder[0], (MwPoint{59, 79}));
    p.CopyLane(a, COdRectParam::FreeForm, 1);
    ASSERT_EQ(a.lanes.size(), 2u);
    EXPECT_EQ(a.lanes[1]->firstBorder, a.lanes[0]->firstBorder);
    EXPECT_EQ(p.currentLane, 1);
}

TEST(OdRect, GridLanesSpotsAndVolumes)
{
    auto value = [](int x, int y) { return (x * 5 + y * 11) % 40 + 20; };
    auto image = mwtest::MakeImage(300, 200, 8, value);
    for (int32_t orientation : {1, 0}) {
        CMwAnalyse a;
        a.SetImage(image.get(), 300, 200);
        a.SetBackgroundPolarity(0, 0);
        COdRectParam p;
        p.gridOrientation = orientation;
        p.grid.SetBounds(300, 200);
        p.grid.SetTrackRect(RECT{10, 20, 110, 120});
        p.grid.autoOD = 1;
        p.grid.rows = 2;
        p.grid.columns = 2;
        p.grid.firstSize = 0; // cells touch along the lanes
        p.grid.secondSize = 0;
        p.grid.RebuildGrid();
        p.BuildGridLanes(a, image.get(), false);
        ASSERT_EQ(p.gridBuilt, 1);
        ASSERT_EQ(a.lanes.size(), 2u);
        // Spots 0..50 and, starting where the first ended, 51..100.
        for (const auto& lane : a.lanes) {
            EXPECT_EQ(lane->spotLimits, (std::vector<uint16_t>{0, 50, 51, 100}));
            EXPECT_EQ(lane->spotFlags, (std::vector<uint16_t>{1, 1}));
        }
        const CMwLaneParam& first = *a.lanes[0];
        if (orientation) {
            EXPECT_EQ(first.firstBorder, (std::vector<MwPoint>{{10, 20}, {110, 20}}));
        } else
            EXPECT_EQ(first.firstBorder, (std::vector<MwPoint>{{10, 20}, {10, 120}}));
        // Every spot's volume is the plain sum over its range and the lane's width.
        for (size_t n = 0; n < 2; ++n) {
            const CMwLaneParam& lane = *a.lanes[n];
            ASSERT_EQ(lane.spotVolumes.size(), 2u);
            const MwRect box = COdRectParam::GetBorderBox(lane);
            for (size_t s = 0; s < 2; ++s) {
                uint32_t sum = 0;
                for (int j = lane.spotLimits[2 * s]; j <= lane.spotLimits[2 * s + 1]; ++j)
                    for (int k = orientation ? box.top : box.left; k <= (orientation ? box.bottom : box.right); ++k)
                        sum += uint32_t(orientation ? value(box.left + j, k) : value(k, box.top + j));
                EXPECT_EQ(lane.spotVolumes[s], sum) << orientation << " " << n << " " << s;
            }
        }
        // Built once: not rebuilt unless forced.
        a.lanes.pop_back();
        p.BuildGridLanes(a, image.get(), false);
        EXPECT_EQ(a.lanes.size(), 1u);
        p.BuildGridLanes(a, image.get(), true);
        EXPECT_EQ(a.lanes.size(), 2u);
    }

    // A plate: one lane per row centre, one spot per well, radius the inner size.
    CMwAnalyse a;
    a.SetImage(image.get(), 300, 200);
    a.SetBackgroundPolarity(0, 0);
    COdRectParam p;
    p.grid.SetBounds(300, 200);
    p.grid.SetTrackRect(RECT{10, 10, 210, 110});
    p.grid.rows = 2;
    p.grid.columns = 4;
    p.grid.firstSize = 5;
    p.grid.secondSize = 10;
    p.grid.RebuildGrid();
    p.BuildGridLanes(a, image.get(), true);
    ASSERT_EQ(a.lanes.size(), 2u);
    EXPECT_EQ(a.lanes[0]->firstBorder, (std::vector<MwPoint>{{10, 31}, {210, 31}}));
    EXPECT_EQ(a.lanes[0]->secondBorder, (std::vector<MwPoint>{{10, 41}, {210, 41}}));
    EXPECT_EQ(a.lanes[0]->spotLimits, (std::vector<uint16_t>{21, 31, 71, 81, 121, 131, 171, 181}));

    // A grid without height or an image that cannot be read builds nothing.
    COdRectParam flat;
    flat.grid.SetBounds(300, 200);
    flat.grid.SetTrackRect(RECT{0, 0, 0, 0});
    flat.BuildGridLanes(a, image.get(), true);
    EXPECT_TRUE(a.lanes.empty());
    EXPECT_EQ(flat.gridBuilt, 0);
    p.BuildGridLanes(a, nullptr, true);
    EXPECT_TRUE(a.lanes.empty());
}
