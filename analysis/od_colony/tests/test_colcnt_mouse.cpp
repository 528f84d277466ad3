// Mouse editing of the colony analysis by panel mode and page, and the
// manual counting.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include <gtest/gtest.h>

using namespace lanix;

namespace {

// Green squares at (40, 40) and (70, 40), a red one at (46, 46), 6 x 6 on a
// 160 x 120 plate; the area is the rectangle (20, 20)-(140, 100).
struct Plate
{
    std::unique_ptr<CDib> image = mwtest::MakeImage(160, 120, 8, [](int x, int y) {
        auto in = [&](int x0, int y0) { return x >= x0 && x < x0 + 6 && y >= y0 && y < y0 + 6; };
        return in(40, 40) || in(70, 40) ? 110 : in(46, 46) ? 160 : in(10, 10) ? 110 : 0;
    });
    CColCntAnalyse a;
    int redraws = 0;

    Plate()
    {
        a.SetImage(image.get(), 160, 120);
        a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{20, 20, 140, 100});
        a.updateViews = [this] { ++redraws; };
        a.ApplyFilters(1);
        a.panelMode = CColCntAnalyse::AutomaticCounting;
        a.page = CColCntAnalyse::FilterPage;
    }
    int Kept() const { return a.greenList.kept.count + a.redList.kept.count; }
};

} // namespace

TEST(ColCntMouse, SelectionToggles)
{
    Plate p;
    ASSERT_EQ(p.a.greenList.GetCount(), 2);
    ASSERT_EQ(p.a.redList.GetCount(), 1);
    const CColonie& green = *p.a.greenList.colonies[0];
    const CColonie& red = *p.a.redList.colonies[0];
    ASSERT_EQ(green.centreX, 42);
    ASSERT_EQ(red.centreY, 48);

    // Without selection mode nothing happens.
    EXPECT_FALSE(p.a.OnLButtonDown(nullptr, 42, 42));
    p.a.selectionMode = 1;
    // Within 4 pixels of both: the green one.
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 45, 45));
    EXPECT_EQ(green.kept, 0);
    EXPECT_EQ(red.kept, 1);
    EXPECT_EQ(p.redraws, 1);
    // 5 pixels away: nothing; near the red one only: red.
    EXPECT_FALSE(p.a.OnLButtonDown(nullptr, 42, 52));
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 50, 51));
    EXPECT_EQ(red.kept, 0);
    EXPECT_EQ(p.Kept(), 1);
    // Outside the area nothing is toggled, even over a colony.
    p.a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{60, 20, 140, 100});
    EXPECT_FALSE(p.a.ToggleColonyAt(42, 42));
    EXPECT_EQ(green.kept, 0);
    // The next run rejects them again; one accepted again stays accepted;
    // the filters reset accept every colony.
    p.a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{20, 20, 140, 100});
    p.a.ApplyFilters(1);
    EXPECT_EQ(p.Kept(), 1);
    EXPECT_EQ(p.a.greenList.colonies[0]->kept, 0);
    EXPECT_EQ(p.a.redList.colonies[0]->kept, 0);
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 45, 45));
    EXPECT_EQ(p.a.greenList.colonies[0]->kept, 1);
    p.a.ApplyFilters(1);
    EXPECT_EQ(p.Kept(), 2);
    EXPECT_EQ(p.a.redList.colonies[0]->kept, 0);
    p.a.ForgetCutsAndRejections();
    p.a.ApplyFilters(1);
    EXPECT_EQ(p.Kept(), 3);
}

TEST(ColCntMouse, SelectionAndCutLineTogether)
{
    Plate p;
    p.a.selectionMode = 1;
    p.a.cutLineMode = 1;
    int refreshed = 0;
    p.a.refreshFilterPage = [&] { ++refreshed; };
    // The first click toggles the colony and starts a line.
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 72, 42));
    EXPECT_EQ(p.a.greenList.colonies[1]->kept, 0);
    EXPECT_TRUE(p.a.cutLineActive);
    // Moves drag the end point.
    EXPECT_TRUE(p.a.OnMouseMove(nullptr, 72, 30));
    EXPECT_EQ(p.a.cutLineEnd.y, 30);
    // The second click ends the line; the run keeps every colony but the
    // one rejected.
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 100, 30));
    EXPECT_FALSE(p.a.cutLineActive);
    EXPECT_EQ(p.a.greenList.kept.count, p.a.greenList.GetCount() - 1);
    EXPECT_EQ(p.a.greenList.colonies[1]->kept, 0);
    EXPECT_EQ(p.a.redList.kept.count, 1);
    EXPECT_EQ(refreshed, 2);
    EXPECT_FALSE(p.a.OnMouseMove(nullptr, 72, 20)) << "no line in progress";
}

TEST(ColCntMouse, AreaReleaseRunsTheDetection)
{
    Plate p;
    p.a.page = CColCntAnalyse::AreaPage;
    int refreshed = 0;
    p.a.refreshFilterPage = [&] { ++refreshed; };
    p.a.greenList.RemoveAll();
    p.a.OnLButtonDown(nullptr, 30, 30);
    EXPECT_EQ(p.a.area.buttonDown, 1);
    EXPECT_TRUE(p.a.OnLButtonUp(nullptr, 30, 30));
    EXPECT_EQ(p.a.area.buttonDown, 0);
    EXPECT_EQ(p.a.greenList.GetCount(), 2);
    EXPECT_EQ(refreshed, 1);

    // A polygon area: clicks add vertices while it is drawn.
    p.a.area.shape = CKDColonyRectTracker::Polygon;
    p.a.area.StartPolygon();
    for (POINT v : {POINT{20, 20}, POINT{140, 20}, POINT{80, 100}})
        EXPECT_TRUE(p.a.OnLButtonDown(nullptr, v.x, v.y));
    EXPECT_TRUE(p.a.OnMouseMove(nullptr, 90, 90));
    EXPECT_EQ(p.a.area.rubber.x, 90);
    EXPECT_TRUE(p.a.area.ClosePolygon(true));
    p.a.OnLButtonUp(nullptr, 80, 100);
    EXPECT_EQ(p.a.greenList.GetCount(), 2);
    EXPECT_EQ(p.a.redList.GetCount(), 1);
}

TEST(ColCntMouse, ExclusionPage)
{
    Plate p;
    p.a.page = CColCntAnalyse::ExclusionPage;
    // Editing off: presses are not used and a pending tracker goes.
    EXPECT_FALSE(p.a.OnLButtonDown(nullptr, 30, 30));
    // Editing on: the zone around the first green colony, point by point.
    p.a.exclusionEditing = 1;
    for (POINT v : {POINT{36, 36}, POINT{50, 36}, POINT{50, 48}, POINT{36, 48}})
        EXPECT_TRUE(p.a.OnLButtonDown(nullptr, v.x, v.y));
    ASSERT_TRUE(p.a.exclusionTracker);
    EXPECT_EQ(p.a.exclusionTracker->shape, CKDColonyRectTracker::Polygon);
    EXPECT_EQ(p.a.exclusionTracker->GetBoundsWidth(), p.a.area.GetBoundsWidth());
    EXPECT_TRUE(p.a.OnMouseMove(nullptr, 40, 40));
    p.a.ValidateExclusion();
    EXPECT_FALSE(p.a.exclusionTracker);
    EXPECT_EQ(p.a.exclusionEditing, 0);
    ASSERT_EQ(p.a.exclusions.zones.size(), 1u);
    EXPECT_EQ(p.a.greenList.GetCount(), 1) << "the run follows the new zone";

    // A second zone over the same place; deleting inside both removes the first.
    p.a.exclusionEditing = 1;
    for (POINT v : {POINT{30, 30}, POINT{60, 30}, POINT{45, 60}})
        p.a.OnLButtonDown(nullptr, v.x, v.y);
    p.a.ValidateExclusion();
    ASSERT_EQ(p.a.exclusions.zones.size(), 2u);
    p.a.exclusionDeleting = 1;
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 42, 42));
    ASSERT_EQ(p.a.exclusions.zones.size(), 1u);
    EXPECT_EQ(p.a.exclusions.zones[0]->Points().size(), 3u);
    EXPECT_EQ(p.a.exclusionDeleting, 0);
    // Outside every zone: nothing deleted, the run still made, deleting off.
    p.a.exclusionDeleting = 1;
    p.a.greenList.RemoveAll();
    EXPECT_TRUE(p.a.OnLButtonDown(nullptr, 130, 90));
    EXPECT_EQ(p.a.exclusions.zones.size(), 1u);
    EXPECT_EQ(p.a.greenList.GetCount(), 1);
    EXPECT_EQ(p.a.exclusionDeleting, 0);

    // Two clicks do not make a zone; moves with editing off drop the tracker.
    p.a.exclusionEditing = 1;
    p.a.OnLButtonDown(nullptr, 100, 30);
    p.a.OnLButtonDown(nullptr, 120, 30);
    p.a.exclusionEditing = 0;
    EXPECT_FALSE(p.a.OnMouseMove(nullptr, 110, 50));
    EXPECT_FALSE(p.a.exclusionTracker);
    p.a.exclusionEditing = 1;
    p.a.OnLButtonDown(nullptr, 100, 30);
    p.a.OnLButtonDown(nullptr, 120, 30);
    p.a.ValidateExclusion();
    EXPECT_EQ(p.a.exclusions.zones.size(), 1u);
    p.a.ResetExclusions();
    EXPECT_TRUE(p.a.exclusions.zones.empty());
}

TEST(ColCntMouse, ManualCounting)
{
    CColCntAnalyse a;
    a.panelMode = CColCntAnalyse::ManualCounting;
    std::vector<std::pair<int, int>> shown;
    a.updateColonyCounts = [&](int32_t g, int32_t r) { shown.emplace_back(g, r); };
    // Twice on the same spot rejects, a third time accepts again.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(a.OnLButtonDown(nullptr, 100, 100));
    EXPECT_EQ(shown, (std::vector<std::pair<int, int>>{{1, 0}, {0, 0}, {1, 0}}));
    EXPECT_EQ(a.manualList.GetCount(), 1);
    // Within 4 pixels of a red colony a left click makes a new green one.
    EXPECT_TRUE(a.OnRButtonDown(nullptr, 200, 100));
    EXPECT_EQ(a.AddManualColony(203, 104, 0), 1);
    EXPECT_EQ(a.manualList.GetCount(), 3);
    // 5 pixels apart: distinct; a click between toggles the first within 4.
    a.AddManualColony(105, 100, 0);
    EXPECT_EQ(a.manualList.GetCount(), 4);
    EXPECT_EQ(a.AddManualColony(103, 100, 0), 0);
    EXPECT_EQ(a.manualList.colonies[0]->kept, 0);
    EXPECT_EQ(a.manualList.colonies[3]->kept, 1);
    int32_t g = 0, r = 0;
    a.CountColoniesByColour(g, r);
    EXPECT_EQ(g, 2);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(a.manualList.colonies[3]->number, 4);
    // Other classes are not counted.
    a.AddManualColony(10, 10, 7);
    a.CountColoniesByColour(g, r);
    EXPECT_EQ(g + r, 3);
    // Reset: counts 0, numbering from the list count again.
    a.ClearManualColonies();
    a.CountColoniesByColour(g, r);
    EXPECT_EQ(g + r, 0);
    a.AddManualColony(50, 50, 1);
    EXPECT_EQ(a.manualList.colonies[0]->number, 1);
    // Other events and modes do nothing in manual counting.
    EXPECT_FALSE(a.OnMouseMove(nullptr, 1, 1));
    EXPECT_FALSE(a.OnLButtonUp(nullptr, 1, 1));
    a.panelMode = CColCntAnalyse::AutomaticCounting;
    EXPECT_FALSE(a.OnRButtonDown(nullptr, 50, 50));
    EXPECT_EQ(a.manualList.GetCount(), 1);
}
