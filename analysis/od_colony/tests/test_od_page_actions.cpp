// The optical-density and colony page actions that need no window: the plate
// grid page's edits taken into the grid (kept, refused and put back), its
// reset, the lane list's deletions and copies, the colony filter values.
#include "analysis/od_colony/OdPageActions.h"

#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/Exclusion.h"
#include "platform/gdi/Bitmap.h"
#include "platform/gdi/Dc.h"
#include "platform/gdi/GdiObjects.h"

#include <QImage>
#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/OdRect.h"
#include "analysis/mw/MwLane.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace od_page_actions_test {

using lanix::COdAnalyse;
using lanix::COdRectParam;
using lanix::IGridDefinitionPage;
using lanix::SGridActions;
using Field = IGridDefinitionPage::Field;

// The page's edits and the ranges its up-downs were given.
class FakeGridPage : public IGridDefinitionPage
{
public:
    uint8_t GetGridKind() const override { return kind; }
    int32_t Get(Field f) const override { return values[size_t(f)]; }
    void Set(Field f, int32_t v) override { values[size_t(f)] = v; }
    void SetRange(Field f, int32_t lower, int32_t upper) override { ranges[f] = {lower, upper}; }

    uint8_t kind = 0;
    std::array<int32_t, 8> values{2, 3, 0, 0, 2, 2, 2, 4};
    std::map<Field, std::pair<int32_t, int32_t>> ranges;
};

// A 400 x 300 grid on an 800 x 600 image.
lanix::CKDAutoDoRectTracker Grid(uint8_t autoOD)
{
    lanix::CKDAutoDoRectTracker g;
    g.SetBounds(800, 600);
    g.SetTrackRect(RECT{10, 10, 410, 310});
    g.SetAutoOD(autoOD);
    return g;
}

TEST(GridPageActions, ThePageTakesTheGridAndRebuildsIt)
{
    for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
        auto grid = Grid(1);
        FakeGridPage page;
        page.kind = kind;
        SGridActions::TakePage(grid, page);
        EXPECT_EQ(grid.IsAutoOD(), kind == 0 ? 1 : 0);
        EXPECT_EQ(grid.GetRowCount(), 2);
        EXPECT_EQ(grid.GetColumnCount(), 3);
        // The automatic grid reads the gaps (row gap: outer size), the plate its circles.
        EXPECT_EQ(grid.GetInnerSize(), 2) << int(kind);
        EXPECT_EQ(grid.GetOuterSize(), kind == 0 ? 2 : 4) << int(kind);
        EXPECT_EQ(grid.rowPositions.size(), kind == 0 ? 4u : 2u);
        EXPECT_EQ(grid.columnPositions.size(), kind == 0 ? 6u : 3u);
    }
}

TEST(GridPageActions, AnEditTheGridRefusesIsPutBackAndItsUpDownNarrowed)
{
    struct Case
    {
        Field field;
        int32_t typed;
        bool kept;
        int32_t shown;   // the edit afterwards
        bool ranged;     // the up-down gets 1 (0 for rotations) .. typed - 1
        uint8_t byHand;  // the grid's changed-by-hand mark afterwards (set before)
    };
    // On the plate a well needs more than 3 pixels of radius: 300 / (2 x 80)
    // rows or 400 / (2 x 200) columns leave no room, nor a radius above 150 / 200.
    const Case cases[] = {
        {Field::Rows, 4, true, 4, false, 0},
        {Field::Rows, 80, false, 1, true, 1},
        {Field::Columns, 200, false, 1, true, 1},
        {Field::RowGap, 5, true, 5, false, 1},
        {Field::ColumnGap, 2, true, 2, false, 1},
        {Field::RowGap, 500, false, 1, true, 1},
        {Field::RowRotation, 7, true, 7, false, 0},
        {Field::InnerCircle, 900, false, 1, false, 1},
        {Field::OuterCircle, 3, true, 3, false, 0},
        {Field::Columns, 0, false, 1, true, 1},   // an empty edit: no grid of no columns
    };
    for (const Case& c : cases) {
        auto grid = Grid(0);
        FakeGridPage page;
        page.Set(c.field, c.typed);
        grid.changedByHand = 1;
        EXPECT_EQ(SGridActions::TakeField(grid, page, c.field), c.kept) << int(c.field) << " " << c.typed;
        EXPECT_EQ(grid.changedByHand, c.byHand) << int(c.field) << " " << c.typed;
        EXPECT_EQ(page.Get(c.field), c.shown) << int(c.field) << " " << c.typed;
        ASSERT_EQ(page.ranges.count(c.field), c.ranged ? 1u : 0u) << int(c.field);
        if (c.ranged) {
            EXPECT_EQ(page.ranges[c.field].second, c.typed - 1);
        }
    }
    // A kept count rebuilds the grid at once.
    auto grid = Grid(1);
    FakeGridPage page;
    page.Set(Field::Columns, 4);
    ASSERT_TRUE(SGridActions::TakeField(grid, page, Field::Columns));
    EXPECT_EQ(grid.columnPositions.size(), 8u);
}

TEST(GridPageActions, ResetGivesOneRowTwoColumnsAndTheKindsSizes)
{
    for (uint8_t kind : {uint8_t(0), uint8_t(1)}) {
        auto grid = Grid(kind == 0 ? 1 : 0);
        FakeGridPage page;
        page.kind = kind;
        page.values = {5, 6, 3, 4, 9, 9, 9, 9};
        grid.changedByHand = 1;
        SGridActions::Reset(grid, page);
        EXPECT_EQ(grid.changedByHand, 0);
        EXPECT_EQ(page.Get(Field::Rows), 1);
        EXPECT_EQ(page.Get(Field::Columns), 2);
        EXPECT_EQ(page.Get(Field::RowRotation), 0);
        EXPECT_EQ(page.Get(Field::ColumnRotation), 0);
        if (kind == 1) {
            EXPECT_EQ(page.Get(Field::InnerCircle), 1);
            EXPECT_EQ(page.Get(Field::OuterCircle), 3);
            EXPECT_EQ(page.Get(Field::RowGap), 9) << "a plate's reset leaves the gaps";
        } else {
            EXPECT_EQ(page.Get(Field::RowGap), 1);
            EXPECT_EQ(page.Get(Field::ColumnGap), 2);
        }
        EXPECT_EQ(grid.GetRowCount(), 1);
        EXPECT_EQ(grid.GetColumnCount(), 2);
        EXPECT_EQ(grid.GetOffsetX(), 0);
        EXPECT_EQ(grid.GetOffsetY(), 0);
    }
}

TEST(OdLaneListActions, SelectedLanesAreDeletedFromTheHighestDown)
{
    COdAnalyse od;
    od.SetImage(nullptr, 500, 400);
    for (int i = 0; i < 4; ++i)
        od.rects.AddDefaultLane(od, COdRectParam::Rectangles);
    // Known values paired with spots of lanes 1, 2 and 4.
    od.calibration.assignmentValues = {1, 2, 3};
    od.calibration.assignmentLanes = {1, 2, 4};
    od.calibration.assignmentSpots = {1, 1, 2};
    // Lanes start 10 pixels apart: their first border tells them apart.
    // Deleting 1 and 3 (listed out of order, 3 twice) keeps the second and the fourth.
    lanix::SOdLaneList::DeleteLanes(od, COdRectParam::Rectangles, {1, 3, 3, 9}, nullptr);
    ASSERT_EQ(od.lanes.size(), 2u);
    EXPECT_EQ(od.lanes[0]->firstBorder.front().x, 20);
    EXPECT_EQ(od.lanes[1]->firstBorder.front().x, 40);
    // The pair of the deleted lane 1 is gone; the others stay with their
    // spots, under the lanes' new numbers.
    EXPECT_EQ(od.calibration.assignmentValues, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(od.calibration.assignmentLanes, (std::vector<uint16_t>{1, 2}));
    EXPECT_EQ(od.calibration.assignmentSpots, (std::vector<uint16_t>{1, 2}));

    std::vector<int32_t> added;
    EXPECT_TRUE(lanix::SOdLaneList::CopyLanes(od, COdRectParam::Rectangles, {1, 2}, nullptr, added));
    EXPECT_EQ(od.lanes.size(), 4u);
    EXPECT_EQ(added, (std::vector<int32_t>{3, 4}));
}

// The first border of each lane's valley in a list: lane n's valleys are
// tagged n (valley list), 10 n (linear list) at setup.
std::vector<int32_t> ValleyTags(const std::vector<lanix::CNoiseValley>& list)
{
    std::vector<int32_t> tags;
    for (const lanix::CNoiseValley& v : list)
        tags.push_back(v.points.empty() ? -1 : v.points.front().y);
    return tags;
}

// Every per-lane record of the analysis after deleting the first, a middle or
// the last of three lanes: the deleted lane's entries are gone and the later
// lanes' entries follow them to their new numbers.
TEST(OdLaneListActions, EveryPerLaneRecordFollowsItsLaneWhenALaneIsDeleted)
{
    using V = std::vector<uint16_t>;
    struct Case
    {
        int deleted;
        std::vector<int32_t> valleys, linears;
        int32_t backgroundLane, separationLane;
        V tableLanes;
        int16_t referenceLane;
        V referenceLanes;
        int16_t calibrationLane;
        V calibrationLanes;
    };
    // Before: background lane 2, separation lane 3, table {1, 3}, reference
    // lane 2 with list {2, 3}, calibration lane 3 with list {1, 3}.
    const Case cases[] = {
        {1, {2, 3}, {20, 30}, 1, 2, {2}, 1, {1, 2}, 2, {2}},
        // A deleted reference lane leaves none; the lane worked on is the one
        // now at its number.
        {2, {1, 3}, {10, 30}, 2, 2, {1, 2}, 0, {2}, 2, {1, 2}},
        // A deleted calibration lane gives way to lane 1; the last lane
        // worked on gives way to the new last.
        {3, {1, 2}, {10, 20}, 2, 2, {1}, 2, {2}, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("lane " + std::to_string(c.deleted) + " deleted");
        COdAnalyse od;
        od.SetImage(nullptr, 500, 400);
        for (int i = 0; i < 3; ++i)
            od.rects.AddDefaultLane(od, COdRectParam::Rectangles);
        lanix::COdNoiseParam& b = od.background;
        b.CreateValleys(3);
        b.CreateValleys2(3);
        for (int n = 1; n <= 3; ++n) {
            b.valleys[size_t(n - 1)].points = {{0, n}, {50, n}};
            b.linears[size_t(n - 1)].points = {{0, 10 * n}, {50, 10 * n}};
        }
        b.valleysBackup = b.valleys;
        b.linearsBackup = b.linears;
        b.currentLane = 2;
        od.separation.lane = 3;
        od.separation.tableLanes = {1, 3};
        od.reference.referenceLane = 2;
        od.reference.referenceLanes = {2, 3};
        od.calibration.referenceLane = 3;
        od.calibration.referenceLanes = {1, 3};

        lanix::SOdLaneList::DeleteLanes(od, COdRectParam::Rectangles, {c.deleted}, nullptr);
        ASSERT_EQ(od.lanes.size(), 2u);
        EXPECT_EQ(ValleyTags(b.valleys), c.valleys);
        EXPECT_EQ(ValleyTags(b.linears), c.linears);
        EXPECT_EQ(ValleyTags(b.valleysBackup), c.valleys) << "restoring the valleys keeps them with their lanes";
        EXPECT_EQ(ValleyTags(b.linearsBackup), c.linears);
        EXPECT_EQ(b.currentLane, c.backgroundLane);
        EXPECT_EQ(od.separation.lane, c.separationLane);
        EXPECT_EQ(od.separation.tableLanes, c.tableLanes);
        EXPECT_EQ(od.reference.referenceLane, c.referenceLane);
        EXPECT_EQ(od.reference.referenceLanes, c.referenceLanes);
        EXPECT_EQ(od.calibration.referenceLane, c.calibrationLane);
        EXPECT_EQ(od.calibration.referenceLanes, c.calibrationLanes);
    }

    // The calibration over all lanes stays so; the last lane deleted leaves
    // no lane worked on.
    COdAnalyse od;
    od.SetImage(nullptr, 500, 400);
    od.rects.AddDefaultLane(od, COdRectParam::Rectangles);
    od.background.CreateValleys(1);
    od.background.currentLane = 1;
    od.separation.lane = 1;
    od.calibration.referenceLane = 0;
    lanix::SOdLaneList::DeleteLanes(od, COdRectParam::Rectangles, {1}, nullptr);
    EXPECT_TRUE(od.background.valleys.empty());
    EXPECT_EQ(od.background.currentLane, 0);
    EXPECT_EQ(od.separation.lane, 0);
    EXPECT_EQ(od.calibration.referenceLane, 0);
}

TEST(OdSeparationGap, AGapTheSpotsCannotTakeIsRefusedAndAGoodOneMovesTheFacingEnds)
{
    COdAnalyse od;
    od.SetImage(nullptr, 500, 400);
    od.rects.AddDefaultLane(od, COdRectParam::Rectangles);
    ASSERT_TRUE(od.SelectLane(1));
    lanix::CMwLaneParam& lane = *od.lanes[0];
    lane.bandPositions = {10, 30, 50};
    lane.spotLimits = {5, 18, 22, 40, 42, 60};
    od.separation.gap = 4;
    // Bands 20 apart allow gaps below 18.
    EXPECT_FALSE(lanix::ChangeSeparationGap(od, 18));
    EXPECT_EQ(od.separation.gap, 4);
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{5, 18, 22, 40, 42, 60}));
    EXPECT_TRUE(lanix::ChangeSeparationGap(od, 4)) << "the stored gap changes nothing";
    EXPECT_TRUE(lanix::ChangeSeparationGap(od, 6));
    EXPECT_EQ(od.separation.gap, 6);
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{5, 17, 23, 38, 44, 60}));
}

TEST(OdSeparationGap, ANewGapFindsEachSpotsPeakAgainInItsMovedLimits)
{
    COdAnalyse od;
    od.SetImage(nullptr, 500, 400);
    od.rects.AddDefaultLane(od, COdRectParam::Rectangles);
    ASSERT_TRUE(od.SelectLane(1));
    lanix::CMwLaneParam& lane = *od.lanes[0];
    // The profile read over the lane's rectangle: its first point is the
    // lane's top row.
    const lanix::MwRect r = od.rects.GetLaneRect(od, 1);
    lane.profileOrigin = r.right - r.left > r.bottom - r.top ? r.left : r.top;
    lane.profile.assign(70, 10);
    lane.profile[12] = 90;
    lane.profile[24] = 80;   // just inside the second spot once its start moves
    lane.profile[45] = 70;
    // One peak per spot already, but not where the profile peaks.
    lane.bandPositions = {10, 30, 50};
    lane.spotLimits = {5, 18, 22, 40, 42, 60};
    od.separation.gap = 4;
    ASSERT_TRUE(lanix::ChangeSeparationGap(od, 6));
    EXPECT_EQ(lane.spotLimits, (std::vector<uint16_t>{5, 17, 23, 38, 44, 60}));
    EXPECT_EQ(lane.bandPositions, (std::vector<uint16_t>{12, 24, 45})) << "recomputed, not kept";
}

TEST(ColonyFilterValues, TheFilterPageAndTheLimitsAgree)
{
    lanix::ColonySummary limits;
    limits.minVolume = 10;
    limits.maxVolume = 900;
    limits.minArea = 3;
    limits.maxArea = 80;
    limits.minPerimeter = 6;
    limits.maxPerimeter = 40;
    limits.minCompacity = 0.25;
    limits.maxCompacity = 1.5;
    limits.minEccentricity = 0.1;
    limits.maxEccentricity = 0.9;
    const lanix::SColonyFilterValues v = lanix::FilterValuesOf(limits);
    EXPECT_EQ(v.whole, (std::array<int32_t, 6>{10, 900, 3, 80, 6, 40}));
    EXPECT_EQ(v.real, (std::array<double, 4>{0.25, 1.5, 0.1, 0.9}));
    lanix::ColonySummary back;
    lanix::SColonyFilterValues typed = v;
    typed.whole[0] = -5;   // a negative minimum reads as 0
    lanix::TakeFilterValues(back, typed);
    EXPECT_EQ(back.minVolume, 0u);
    EXPECT_EQ(back.maxArea, 80u);
    EXPECT_EQ(back.maxEccentricity, 0.9);
}

// A colony of two rows: (x0..x1, y) pairs.
std::unique_ptr<lanix::CColonie> Colony(int x, int y, int kept)
{
    auto c = std::make_unique<lanix::CColonie>();
    c->centreX = x;
    c->centreY = y;
    c->kept = kept;
    c->contour = {{x - 2, y}, {x + 2, y}, {x - 1, y + 1}, {x + 1, y + 1}};
    return c;
}

TEST(ColonyOverlay, KeptContoursAreDrawnAtTheViewsZoomInTheirClassColour)
{
    lanix::CColCntAnalyse c;
    c.SetImage(nullptr, 200, 100);
    c.area.Reset(lanix::CKDColonyRectTracker::Rectangle, false, RECT{0, 0, 200, 100});
    c.greenList.AppendColony(Colony(40, 20, 1));
    c.greenList.AppendColony(Colony(60, 20, 0));   // rejected: not drawn
    c.redList.AppendColony(Colony(80, 40, 1));
    // Zoom 2 from image pixel (10, 5): image x maps to 2 (x - 10).
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    CBitmap bitmap;
    bitmap.Attach(image);
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* old = dc.SelectObject(&bitmap);
    c.DrawOverlay(&dc, RECT{0, 0, 400, 200}, 2.0, 2.0, POINT{10, 5});
    dc.SelectObject(old);
    const auto segments = [&](const lanix::CListColonie& list) {
        std::vector<std::array<int, 4>> out;
        for (const auto& s : c.ContourSegments(list))
            out.push_back({int(s.from.x), int(s.from.y), int(s.to.x), int(s.to.y)});
        return out;
    };
    EXPECT_EQ(segments(c.greenList), (std::vector<std::array<int, 4>>{{56, 30, 64, 30}, {58, 32, 62, 32}}));
    EXPECT_EQ(segments(c.redList), (std::vector<std::array<int, 4>>{{136, 70, 144, 70}, {138, 72, 142, 72}}));
    // On the picture: the kept green row in green, the rejected one left black.
    const QImage& drawn = bitmap.m_image;
    const QColor green = drawn.pixelColor(60, 30), red = drawn.pixelColor(140, 70), rejected = drawn.pixelColor(100, 30);
    EXPECT_GT(green.green(), 200);
    EXPECT_LT(green.red(), 50);
    EXPECT_GT(red.red(), 150);
    EXPECT_LT(red.green(), 50);
    EXPECT_EQ(rejected, QColor(Qt::black));
    if (const QByteArray folder = qgetenv("OZ_SCREENSHOTS"); !folder.isEmpty())
        drawn.save(QString::fromUtf8(folder) + "/lanix_colony_overlay.png");
}

} // namespace od_page_actions_test
