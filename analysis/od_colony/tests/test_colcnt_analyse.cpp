// The colony analysis: runs over the area of analysis, filter limits and
// rejections, the cut line, the analysis file record and the template.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/mw/tests/MwTestSupport.h"

#include "platform/core/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lanix;
using mwtest::Bytes;
using mwtest::Loaded;
using mwtest::Stored;

namespace {

struct Patch { int x, y, w, h, v; };

std::unique_ptr<CDib> Painted(int W, int H, int bits, const std::vector<Patch>& patches)
{
    return mwtest::MakeImage(W, H, bits, [&](int x, int y) {
        int v = 0;
        for (const auto& p : patches)
            if (x >= p.x && x < p.x + p.w && y >= p.y && y < p.y + p.h)
                v = p.v;
        return v;
    });
}

// ---- hand-made analysis records

// A summary block: count 2, maxima 3..200, volumes 40..900 (sum 940),
// areas 5..60 (sum 65), perimeters 6..30, ratios 0.25 0.75 0.5 1.0.
void Summary(Bytes& b, int v)
{
    b.i32(2);
    v == 1 ? b.u8(3).u8(200) : b.i32(3).i32(200);
    b.i32(40).i32(900).i32(940).i32(5).i32(60).i32(65).i32(6).i32(30);
    b.f64(0.25).f64(0.75).f64(0.5).f64(1.0);
}

void EmptySummary(Bytes& b, int v)
{
    b.i32(0);
    v == 1 ? b.u8(0).u8(0) : b.i32(0).i32(0);
    b.zeros(32).f64(0).f64(0).f64(0).f64(0);
}

// Colony: number, centre, maximum, volume 900, area 60, perimeter 30,
// ratios 0.75 and 1.0, kept, a two-point contour, box.
void ColonyRecord(Bytes& b, int v, int number, int x, int y, uint8_t maximum, int kept)
{
    b.i32(number).i32(x).i32(y);
    v == 1 ? b.u8(maximum) : b.i32(maximum);
    b.i32(900).i32(60).i32(30).f64(0.75).f64(1.0).i32(kept);
    b.i16(2).i32(x - 3).i32(y).i32(x + 3).i32(y);
    b.i32(x - 6).i32(y - 6).i32(10).i32(12);
}

// The parameter block of the version: windows in use 100 120 150 175,
// current windows 101 121 151 176, a rectangle area (20, 30)-(220, 180) on
// 640 x 480, one green colony, an empty red list, a triangle zone and one
// red manual colony.
void Block(Bytes& b, int v)
{
    b.i32(v);
    b.i32(1).i32(0).i32(1);                    // numbers, selection, cut line
    b.u8(1);                                   // drawing mode
    b.i32(0).i32(0).i32(77);                   // deleting, editing, stored int
    for (int i = 1; i <= 16; ++i)
        b.u8(uint8_t(i));                      // stored bytes
    b.i32(88);                                 // stored int
    b.i16(1).i32(3).i32(4);                    // stored points
    b.i32(99).i32(0);                          // stored int, busy
    if (v == 1)
        b.u8(100).u8(120).u8(150).u8(175);
    else
        b.i32(100).i32(120).i32(150).i32(175);
    // Filter limits.
    b.i32(0);
    v == 1 ? b.u8(0).u8(200) : b.i32(0).i32(200);
    b.i32(10).i32(5000).i32(0).i32(5).i32(900).i32(0).i32(5).i32(400);
    b.f64(0.1).f64(1.0).f64(0.2).f64(1.0);
    // Area tracker: base record, then its own fields (rectangle shape).
    b.i32(640).i32(480).i32(20).i32(30).i32(220).i32(180).i16(0).i16(0).f64(1.0).f64(1.0);
    b.i32(1).i32(0).u8(1).i32(0).i32(0).i32(0).i32(0).zeros(16).i32(0).i16(0);
    b.i32(101).i32(121).i32(151).i32(176);
    // Green list.
    b.u8(0);
    Summary(b, v);
    Summary(b, v);
    b.i32(1);
    ColonyRecord(b, v, 1, 50, 60, 200, 1);
    // Red list.
    b.u8(1);
    EmptySummary(b, v);
    EmptySummary(b, v);
    b.i32(0);
    // Exclusion zones.
    b.i32(1).i32(3).i32(100).i32(100).i32(150).i32(100).i32(120).i32(140);
    // Manual list: one red colony.
    b.u8(100);
    Summary(b, v);
    Summary(b, v);
    b.i32(1);
    b.i32(1).i32(40).i32(45);
    v == 1 ? b.u8(1) : b.i32(1);
    b.zeros(12).f64(0).f64(0).i32(1).i16(0).zeros(16);
}

Bytes AnalysisRecord(int v)
{
    Bytes b;
    b.i32(3).u8(1).u8(2);                      // version, panel mode, page
    b.i32(1).f64(1.5).f64(1.5);                // zoom
    Block(b, v);
    b.i32(1).i32(0).i32(1);                    // polarity cache
    b.i32(1);                                  // display flags
    for (int f : {1, 0, 1, 1, 1, 1, 1, 1, 1, 0})
        b.i32(f);
    return b;
}

} // namespace

TEST(ColCntAnalyse, GreyDepthSetsWindowsAndResetsTheArea)
{
    const struct { int scale, gl, gh, rl, rh; } cases[] = {
        {255, 100, 120, 150, 175}, {1023, 400, 480, 600, 700}, {4095, 1600, 1920, 2400, 2800},
        {16383, 6400, 7680, 9600, 11200}, {65535, 25600, 30720, 38400, 44800}, {2000, 100, 120, 150, 175}};
    CColCntAnalyse a;
    a.SetImage(nullptr, 640, 480);
    for (const auto& c : cases) {
        a.showNumbers = 1;
        a.area.shape = CKDColonyRectTracker::Polygon;
        a.area.square = 1;
        a.area.SetOffsetX(7);
        a.SetGreyDepth(c.scale);
        EXPECT_EQ(a.greenLow, c.gl) << c.scale;
        EXPECT_EQ(a.greenHigh, c.gh) << c.scale;
        EXPECT_EQ(a.redLow, c.rl) << c.scale;
        EXPECT_EQ(a.redHigh, c.rh) << c.scale;
        EXPECT_EQ(a.showNumbers, 0);
        EXPECT_EQ(a.area.shape, CKDColonyRectTracker::Ellipse);
        EXPECT_EQ(a.area.square, 0);
        EXPECT_EQ(a.area.GetOffsetX(), 0);
        EXPECT_EQ(a.area.GetRect(), CRect(10, 10, 400, 300));
    }
}

TEST(ColCntAnalyse, AreaRegionInImageOrView)
{
    CColCntAnalyse a;
    a.SetImage(nullptr, 640, 480);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 30, 30});
    CRgn region;
    ASSERT_TRUE(a.CreateAreaRegion(region));
    EXPECT_EQ(region.PixelCount(), 20 * 20);
    // Mapped: zoom 2, then also relative to a view starting at (5, 5).
    ASSERT_TRUE(a.CreateAreaRegion(region, 2.0, 2.0));
    EXPECT_TRUE(region.PtInRegion(59, 59));
    EXPECT_FALSE(region.PtInRegion(60, 59));
    ASSERT_TRUE(a.CreateAreaRegion(region, 2.0, 2.0, RECT{5, 5, 400, 300}));
    EXPECT_TRUE(region.PtInRegion(10, 10));
    EXPECT_FALSE(region.PtInRegion(9, 10));
    a.area.shape = CKDColonyRectTracker::Polygon;
    a.area.polygon = {{10, 10}, {30, 10}, {30, 20}, {10, 20}};
    ASSERT_TRUE(a.CreateAreaRegion(region, 2.0, 2.0, RECT{5, 5, 400, 300}));
    EXPECT_EQ(region.PixelCount(), 40 * 20);
    EXPECT_TRUE(region.PtInRegion(10, 10));
}

TEST(ColCntAnalyse, RunsOverTheAreaWithoutExcludedCentres)
{
    // Green squares (110) and red ones (160) of 8 x 8 on a 200 x 150 plate.
    auto image = Painted(200, 150, 8,
                         {{15, 15, 8, 8, 110},     // inside the rectangle, outside the ellipse
                          {60, 40, 8, 8, 110},
                          {100, 70, 8, 8, 110},    // inside the zone below
                          {130, 90, 8, 8, 160},
                          {80, 100, 8, 8, 160}});
    CColCntAnalyse a;
    a.SetImage(image.get(), 200, 150);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 190, 140});
    a.ApplyFilters(1);
    EXPECT_EQ(a.greenList.GetCount(), 3);
    EXPECT_EQ(a.redList.GetCount(), 2);
    EXPECT_EQ(a.busy, 0);
    EXPECT_EQ(a.useRedHigh, 175);

    // The ellipse inscribed in the same rectangle leaves out the corner colony.
    a.area.shape = CKDColonyRectTracker::Ellipse;
    a.ApplyFilters(1);
    EXPECT_EQ(a.greenList.GetCount(), 2);

    // A zone around a colony's centre removes it, even with pixels outside.
    const POINT zone[] = {{98, 68}, {105, 68}, {105, 75}, {98, 75}};
    a.exclusions.Add(std::make_unique<CRgnExclude>(zone, 4));
    a.ApplyFilters(1);
    ASSERT_EQ(a.greenList.GetCount(), 1);
    EXPECT_EQ(a.greenList.colonies[0]->centreX, 63);
    EXPECT_EQ(a.redList.GetCount(), 2);

    // Windows in use are those of the run; thresholds empty the lists.
    a.greenLow = 90;
    a.SetThresholds();
    EXPECT_EQ(a.useGreenLow, 90);
    EXPECT_EQ(a.greenList.GetCount() + a.redList.GetCount(), 0);

    // A polygon area without points detects nothing and leaves busy off.
    a.ApplyFilters(1);
    EXPECT_EQ(a.redList.GetCount(), 2);
    a.area.shape = CKDColonyRectTracker::Polygon;
    a.area.StartPolygon();
    a.busy = 1;
    a.ApplyFilters(1);
    EXPECT_EQ(a.greenList.GetCount() + a.redList.GetCount(), 0);
    EXPECT_EQ(a.busy, 0);
    // So does an area too tall to be made a region (a damaged file).
    a.area.SetBounds(200, 3000000);
    a.area.Reset(CKDColonyRectTracker::Ellipse, false, RECT{10, 10, 190, 2500000});
    a.ApplyFilters(1);
    EXPECT_EQ(a.greenList.GetCount() + a.redList.GetCount(), 0);
    EXPECT_EQ(a.busy, 0);
}

TEST(ColCntAnalyse, FilterLimitsFromBothListsKeepEveryColony)
{
    auto image = Painted(200, 150, 8,
                         {{30, 30, 6, 6, 105}, {60, 30, 12, 9, 119}, {90, 40, 20, 20, 112},
                          {30, 90, 7, 7, 151}, {60, 90, 15, 8, 170}});
    CColCntAnalyse a;
    a.SetImage(image.get(), 200, 150);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 190, 140});
    a.ApplyFilters(1);
    ASSERT_EQ(a.greenList.GetCount(), 3);
    ASSERT_EQ(a.redList.GetCount(), 2);

    const ColonySummary limits = a.GetFilterLimits();
    EXPECT_EQ(limits.minArea, std::min(a.greenList.all.minArea, a.redList.all.minArea));
    EXPECT_EQ(limits.maxVolume, std::max(a.greenList.all.maxVolume, a.redList.all.maxVolume));
    a.FilterColonies(limits, 1);
    EXPECT_EQ(a.greenList.kept.count + a.redList.kept.count, 5);

    // Tight limits reject; keep 0 replaces them by the detected ranges.
    ColonySummary tight = DefaultFilterLimits();
    tight.maxArea = 40;
    a.FilterColonies(tight, 1);
    EXPECT_EQ(a.filterLimits.maxArea, 40u);
    EXPECT_LT(a.greenList.kept.count + a.redList.kept.count, 5);
    a.FilterColonies(tight, 0);
    EXPECT_EQ(a.greenList.kept.count + a.redList.kept.count, 5);
    EXPECT_EQ(a.filterLimits.maxArea, limits.maxArea);

    // A minimum of 0 is unset: the other list's value wins.
    a.greenList.all.minVolume = 0;
    EXPECT_EQ(a.GetFilterLimits().minVolume, a.redList.all.minVolume);
    // One list alone gives its summary; none leaves the limits.
    a.redList.RemoveAll();
    EXPECT_EQ(a.GetFilterLimits().maxArea, a.greenList.all.maxArea);
    a.greenList.RemoveAll();
    EXPECT_EQ(a.GetFilterLimits().maxArea, a.filterLimits.maxArea);
}

// A run keeps the limits the user typed and lets the others follow the
// colonies found; an analysis read back keeps the limits that reject.
TEST(ColCntAnalyse, TypedLimitsStayAndTheOthersFollowTheColoniesFound)
{
    auto image = Painted(200, 150, 8,
                         {{30, 30, 6, 6, 105}, {60, 30, 12, 9, 119}, {90, 40, 20, 20, 112},
                          {30, 90, 7, 7, 151}, {60, 90, 15, 8, 170}});
    CColCntAnalyse a;
    a.SetImage(image.get(), 200, 150);
    const auto kept = [&] { return a.greenList.kept.count + a.redList.kept.count; };
    // Counted first in a narrow area (areas 36 and 49), then over all five.
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 50, 140});
    a.ApplyFilters(0);
    ASSERT_EQ(kept(), 2);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 190, 140});
    a.ApplyFilters(1);
    EXPECT_EQ(kept(), 5) << "limits nobody set follow the colonies found";
    EXPECT_EQ(a.filterLimits.maxArea, 400u);
    // A least area typed; the page sends all ten limits as it shows them.
    ColonySummary typed = a.filterLimits;
    typed.minArea = 40;
    a.TakeTypedLimits(typed);
    a.ApplyFilters(1);
    EXPECT_EQ(kept(), 4);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 50, 140});
    a.ApplyFilters(1);
    EXPECT_EQ(kept(), 1) << "the typed least area stays";
    EXPECT_EQ(a.filterLimits.minArea, 40u);
    EXPECT_EQ(a.filterLimits.maxArea, 49u);
    // Read back: the least area rejects a colony found, so it stays set.
    CColCntAnalyse b;
    b.SetImage(image.get(), 200, 150);
    Loaded(Stored([&](CArchive& ar) { a.Serialize(ar); }), [&](CArchive& ar) { b.Serialize(ar); });
    EXPECT_EQ(b.limitsSet, (std::array<uint8_t, 10>{0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    // "Reset filtering" (a run with 0): every limit follows again.
    a.ApplyFilters(0);
    EXPECT_EQ(kept(), 2);
    EXPECT_EQ(a.limitsSet, (std::array<uint8_t, 10>{}));
}

TEST(ColCntAnalyse, ToggleRebuildsOrDecrementsTheKeptSummary)
{
    CColCntAnalyse a;
    CListColonie& list = a.greenList;
    for (uint32_t k : {1u, 2u, 3u}) {
        auto c = std::make_unique<CColonie>();
        c->maximum = k;
        c->volume = 100 * k;
        c->area = 10 * k;
        c->perimeter = 5 * k;
        c->compacity = 0.1 * k;
        c->eccentricity = 0.2 * k;
        list.AppendColony(std::move(c));
    }
    // The average colony: count and sums shrink, the ranges stay.
    a.ToggleColony(list, *list.colonies[1]);
    EXPECT_EQ(list.colonies[1]->kept, 0);
    EXPECT_EQ(list.kept.count, 2);
    EXPECT_EQ(list.kept.sumVolume, 400u);
    EXPECT_EQ(list.kept.maxVolume, 300u);
    // The largest: rebuilt over the kept colonies.
    a.ToggleColony(list, *list.colonies[2]);
    EXPECT_EQ(list.kept.count, 1);
    EXPECT_EQ(list.kept.maxVolume, 100u);
    EXPECT_EQ(list.kept.sumArea, 10u);
    // Accepted again: added; numbers never change.
    a.ToggleColony(list, *list.colonies[2]);
    EXPECT_EQ(list.kept.count, 2);
    EXPECT_EQ(list.kept.maxVolume, 300u);
    EXPECT_EQ(list.colonies[2]->number, 3);
}

TEST(ColCntAnalyse, CutLineSplitsTouchingColonies)
{
    const struct { int x0, y0, x1, y1; std::vector<POINT> pixels; } lines[] = {
        {0, 0, 3, 0, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {0, 0, 0, -2, {{0, 0}, {0, -1}, {0, -2}}},
        {0, 0, 2, 2, {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}}},
        {5, 5, 2, 4, {{5, 5}, {4, 5}, {3, 5}, {3, 4}, {2, 4}}},
    };
    for (const auto& l : lines) {
        const auto got = CColCntAnalyse::CutLinePixels(l.x0, l.y0, l.x1, l.y1);
        ASSERT_EQ(got.size(), l.pixels.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(got[i].x == l.pixels[i].x && got[i].y == l.pixels[i].y) << l.x1 << "," << l.y1 << " " << i;
    }

    // Two colonies joined into one region, split by a vertical cut.
    auto image = Painted(120, 80, 8, {{30, 30, 40, 12, 110}, {50, 20, 1, 40, 165}});
    CColCntAnalyse a;
    a.SetImage(image.get(), 120, 80);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{5, 5, 115, 75});
    a.ApplyFilters(1);
    ASSERT_EQ(a.greenList.GetCount(), 2) << "split by the red column already";
    // Join them: the red column becomes green; then cut it again at x = 60.
    for (int y = 30; y < 42; ++y) {
        CDibOpen px(image.get(), false);
        px.Open();
        int32_t v = 110;
        px.PutRow(50, y, 1, &v);
    }
    a.ApplyFilters(1);
    ASSERT_EQ(a.greenList.GetCount(), 1);
    int changes = 0;
    a.imageChanged = [&] { ++changes; };
    a.CutLineClick(60, 25);
    EXPECT_TRUE(a.cutLineActive);
    EXPECT_EQ(a.greenList.GetCount(), 1) << "the first click only starts the line";
    a.CutLineClick(60, 50);
    EXPECT_FALSE(a.cutLineActive);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(a.greenList.GetCount(), 2);
    EXPECT_EQ(mwtest::PixelAt(*image, 60, 35), 121);  // green high + 1
    EXPECT_EQ(mwtest::PixelAt(*image, 60, 27), 121);
    // The ranges of the detected colonies became the limits: all kept.
    EXPECT_EQ(a.greenList.kept.count, 2);
    EXPECT_EQ(a.filterLimits.maxArea, a.greenList.all.maxArea);

    // Across the red column: its pixel gets red high + 1.
    a.CutLineClick(45, 50);
    a.CutLineClick(55, 50);
    EXPECT_EQ(mwtest::PixelAt(*image, 50, 50), 176);
    EXPECT_EQ(mwtest::PixelAt(*image, 45, 50), 121);
}

// The cut lines and the rejections made by hand outlast the image put back
// as it came and new windows; an analysis read back takes its cut lines from
// the image it was saved with and its rejections from its stored colonies.
TEST(ColCntAnalyse, CutLinesAndRejectionsOutlastEveryRunAndAFile)
{
    auto image = Painted(120, 80, 8, {{30, 30, 41, 12, 110}});
    CDib uncut;
    uncut.CopyFrom(*image);
    CColCntAnalyse a;
    a.SetImage(image.get(), 120, 80);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{5, 5, 115, 75});
    a.ApplyFilters(1);
    ASSERT_EQ(a.greenList.GetCount(), 1);
    a.CutLineClick(50, 25);
    a.CutLineClick(50, 50);
    ASSERT_EQ(a.greenList.GetCount(), 2);
    a.ToggleColony(a.greenList, *a.greenList.colonies[0]);
    ASSERT_EQ(a.greenList.kept.count, 1);
    const auto counted = [](const CColCntAnalyse& c) {
        return std::pair(c.greenList.GetCount(), c.greenList.kept.count);
    };
    // The image put back, a wider green window: cut at the new level.
    image->CopyFrom(uncut);
    a.greenHigh = 125;
    int changes = 0;
    a.imageChanged = [&] { ++changes; };
    a.ApplyFilters(1);
    EXPECT_EQ(counted(a), std::pair(2, 1));
    EXPECT_EQ(mwtest::PixelAt(*image, 50, 35), 126);
    EXPECT_EQ(changes, 1) << "the image's display is out of date";
    a.ApplyFilters(1);
    EXPECT_EQ(changes, 1) << "nothing written twice";
    // Read back on the image as it came, with the image it was saved with.
    CDib saved;
    saved.CopyFrom(*image);
    auto fresh = std::make_unique<CDib>();
    fresh->CopyFrom(uncut);
    CColCntAnalyse b;
    b.SetImage(fresh.get(), 120, 80);
    Loaded(Stored([&](CArchive& ar) { a.Serialize(ar); }), [&](CArchive& ar) { b.Serialize(ar); });
    b.TakeCutLines(saved);
    EXPECT_EQ(b.cutPixels.size(), 26u) << "the line's pixels";
    b.ApplyFilters(1);
    EXPECT_EQ(counted(b), std::pair(2, 1));
    EXPECT_EQ(b.greenList.colonies[0]->kept, 0) << "the colony rejected by hand";
    // The filters reset: neither is kept any more.
    b.ForgetCutsAndRejections();
    fresh->CopyFrom(uncut);
    b.ApplyFilters(0);
    EXPECT_EQ(counted(b), std::pair(1, 1));
}

// A window reaching the end of the scale: the line's usual level would lie
// inside it (red high + 1 is past full scale), so the cut takes the nearest
// level outside both windows: the pair is split and the line on the agar
// adds no colony.
TEST(ColCntAnalyse, CutLineStaysOutsideAWindowThatReachesFullScale)
{
    const struct { int value, gl, gh, rl, rh, top, want; } levels[] = {
        {110, 100, 120, 150, 175, 255, 121},  // the usual rule
        {165, 100, 120, 150, 175, 255, 176},
        {210, 0, 60, 180, 255, 255, 61},      // red high + 1 past full scale
        {120, 0, 60, 180, 255, 255, 61},
        {30, 0, 60, 61, 255, 255, 61},        // no level between: none outside
        {200, 1, 60, 61, 255, 255, 0},        // only below the green window
    };
    for (const auto& l : levels)
        EXPECT_EQ(CColCntAnalyse::CutLineValue(l.value, l.gl, l.gh, l.rl, l.rh, l.top), l.want)
            << l.value << " in " << l.gl << "-" << l.gh << " / " << l.rl << "-" << l.rh;

    // Two bright colonies touching on an agar of 120, red window up to 255.
    auto image = Painted(120, 80, 8, {{0, 0, 120, 80, 120}, {30, 30, 20, 12, 210}, {50, 30, 20, 12, 210}});
    CColCntAnalyse a;
    a.SetImage(image.get(), 120, 80);
    a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{5, 5, 115, 75});
    a.greenLow = 0, a.greenHigh = 60, a.redLow = 180, a.redHigh = 255;
    a.ApplyFilters(1);
    ASSERT_EQ(a.redList.GetCount(), 1);
    ASSERT_EQ(a.greenList.GetCount(), 0);
    a.CutLineClick(50, 20);
    a.CutLineClick(50, 50);
    EXPECT_EQ(a.redList.GetCount(), 2) << "the cut splits the pair";
    EXPECT_EQ(a.greenList.GetCount(), 0) << "the line on the agar is no colony";
    EXPECT_EQ(a.redList.all.sumArea, uint64_t(2 * 20 * 12 - 12)) << "the colonies lose the line's pixels, no more";
    EXPECT_EQ(mwtest::PixelAt(*image, 50, 35), 61);
    EXPECT_EQ(mwtest::PixelAt(*image, 50, 22), 61);
}

TEST(ColCntAnalyse, AnalysisRecordBothBlockVersions)
{
    const Bytes v2 = AnalysisRecord(2);
    for (int v : {2, 1}) {
        CColCntAnalyse a;
        a.SetImage(nullptr, 640, 480);
        Loaded(AnalysisRecord(v).b, [&](CArchive& ar) {
            a.Serialize(ar);
            EXPECT_EQ(ar.BytesLeft(), 0u);
        });
        EXPECT_EQ(a.panelMode, 1);
        EXPECT_EQ(a.page, 2);
        EXPECT_DOUBLE_EQ(a.zoom.m_zoomX, 1.5);
        EXPECT_EQ(a.showNumbers, 1);
        EXPECT_EQ(a.cutLineMode, 1);
        EXPECT_EQ(a.storedInt1, 77);
        EXPECT_EQ(a.storedBytes[15], 16);
        ASSERT_EQ(a.storedPoints.size(), 1u);
        EXPECT_EQ(a.storedInt3, 99);
        EXPECT_EQ(a.useGreenLow, 100);
        EXPECT_EQ(a.useRedHigh, 175);
        EXPECT_EQ(a.filterLimits.maxMaximum, 200u);
        EXPECT_EQ(a.filterLimits.maxVolume, 5000u);
        EXPECT_DOUBLE_EQ(a.filterLimits.minEccentricity, 0.2);
        EXPECT_EQ(a.area.shape, CKDColonyRectTracker::Rectangle);
        EXPECT_EQ(a.area.GetRect(), CRect(20, 30, 220, 180));
        EXPECT_EQ(a.greenLow, 101);
        EXPECT_EQ(a.redHigh, 176);
        ASSERT_EQ(a.greenList.GetCount(), 1);
        EXPECT_EQ(a.greenList.colonies[0]->maximum, 200u);
        EXPECT_EQ(a.greenList.all.maxMaximum, 200u);
        EXPECT_EQ(a.redList.classTag, 1);
        ASSERT_EQ(a.exclusions.zones.size(), 1u);
        EXPECT_TRUE(a.exclusions.zones[0]->Region().PtInRegion(120, 110));
        int32_t g = 0, r = 0;
        a.CountColoniesByColour(g, r);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(a.polarityComputed, 1);
        EXPECT_EQ(a.display.flags[1], 0);
        EXPECT_FALSE(a.display.Shown(CColonyGridDisplayParam::Summary));
        // Written in the current version whatever was read.
        EXPECT_EQ(Stored([&](CArchive& ar) { a.Serialize(ar); }), v2.b) << v;
    }
}

TEST(ColCntAnalyse, DamagedRecordsAreRefused)
{
    // Every cut of the record fails cleanly.
    const QByteArray full = AnalysisRecord(2).b;
    for (qsizetype n = 0; n < full.size(); n += 7) {
        CColCntAnalyse a;
        EXPECT_THROW(Loaded(full.left(n), [&](CArchive& ar) { a.Serialize(ar); }), CArchiveException) << n;
    }
    // A stored point count far past the end.
    QByteArray hostile = full;
    const qsizetype at = 4 + 2 + 20 + 4 + 12 + 1 + 12 + 16 + 4;
    ASSERT_EQ(hostile[at], char(1));
    hostile[at] = char(0xFF);
    hostile[at + 1] = char(0xFF);
    hostile.insert(at + 2, QByteArray("\xF0\xFF\xFF\x7F", 4));
    CColCntAnalyse a;
    EXPECT_THROW(Loaded(hostile, [&](CArchive& ar) { a.Serialize(ar); }), CArchiveException);
}

TEST(ColCntAnalyse, TemplateFileAcrossImages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto wide16 = mwtest::MakeImage(640, 480, 16, [](int, int) { return 0; });
    auto wide8 = mwtest::MakeImage(640, 480, 8, [](int, int) { return 0; });
    auto small8 = mwtest::MakeImage(200, 200, 8, [](int, int) { return 0; });
    auto save = [&](CDib* image, const QString& name, int32_t greenLow) {
        CColCntAnalyse a;
        a.workingFolder = dir.path();
        a.imageFileName = name;
        a.SetImage(image, image->GetWidth(), image->GetHeight());
        a.greenLow = greenLow;
        a.area.Reset(CKDColonyRectTracker::Rectangle, false, RECT{10, 10, 400, 300});
        // The destructor saves the template.
    };
    auto load = [&](CDib* image, const QString& name, int mode, int32_t& loaded) {
        auto a = std::make_unique<CColCntAnalyse>();
        a->imageFileName = name;
        a->SetImage(image, image->GetWidth(), image->GetHeight());
        a->workingFolder = dir.path();
        a->LoadDefaultTemplate(mode, loaded);
        a->workingFolder.clear(); // no saving on the way out
        return a;
    };

    save(wide8.get(), QStringLiteral("/data/Plate1.TIF"), 90);
    int32_t loaded = 0;
    auto a = load(wide8.get(), QStringLiteral("C:/other/plate1.tif"), 0, loaded);
    EXPECT_EQ(loaded, 1) << "same file name, lower case, without folder";
    EXPECT_EQ(a->greenLow, 90);
    EXPECT_EQ(a->area.shape, CKDColonyRectTracker::Rectangle);
    EXPECT_EQ(a->templateImageName, QStringLiteral("plate1.tif"));
    // Loaded once: a second entry without force does nothing.
    a->greenLow = 95;
    a->workingFolder = dir.path();
    a->LoadDefaultTemplate(0, loaded);
    EXPECT_EQ(a->greenLow, 95);
    a->workingFolder.clear();

    // Another image name applies the settings but not the flag.
    loaded = 0;
    a = load(wide8.get(), QStringLiteral("plate2.tif"), 0, loaded);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(a->greenLow, 90);

    // An area larger than the image: refused, area and windows reset.
    a = load(small8.get(), QStringLiteral("plate1.tif"), 1, loaded = 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(a->greenLow, 100);
    EXPECT_EQ(a->area.shape, CKDColonyRectTracker::Ellipse);
    EXPECT_EQ(a->area.GetBoundsWidth(), 200);

    // Made on a 16-bit image: refused on an 8-bit one, taken on a 16-bit one.
    save(wide16.get(), QStringLiteral("deep.tif"), 24000);
    a = load(wide8.get(), QStringLiteral("deep.tif"), 1, loaded = 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(a->greenLow, 100);
    a = load(wide16.get(), QStringLiteral("deep.tif"), 1, loaded = 0);
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(a->greenLow, 24000);

    // A damaged template is not applied.
    const QString path = QDir(dir.path()).filePath(CColCntAnalyse::TemplateName());
    QFile::resize(path, 100);
    a = load(wide16.get(), QStringLiteral("deep.tif"), 1, loaded = 0);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(a->greenLow, 25600);

    // An area not wider than 10 pixels is not saved.
    {
        CColCntAnalyse narrow;
        narrow.workingFolder = dir.path();
        ASSERT_LE(narrow.area.GetRect().Width(), 10);
    }
    EXPECT_EQ(QFileInfo(path).size(), 100);
}

TEST(ColCntAnalyse, TemplateBodyVersionOne)
{
    // Version 1: no full scale and no file name.
    Bytes b;
    b.i32(1).u8(2).u8(3).i32(1).f64(1.0).f64(1.0);
    Block(b, 2);
    b.i32(1);
    for (int i = 0; i < 10; ++i)
        b.i32(1);
    CColCntAnalyse a;
    a.SetImage(nullptr, 640, 480);
    int result = 0;
    Loaded(b.b, [&](CArchive& ar) { result = a.SerializeTemplate(ar); });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(a.templatePanelMode, 2);
    EXPECT_EQ(a.templatePage, 3);
    EXPECT_EQ(a.panelMode, 1) << "the analysis keeps its own mode";
    EXPECT_EQ(a.greenLow, 101);
    // Written as version 3: full scale, modes, ..., the file name.
    const QByteArray out = Stored([&](CArchive& ar) { a.SerializeTemplate(ar); });
    Bytes head;
    head.i32(3).i32(255).u8(1).u8(1);
    EXPECT_EQ(out.left(10), head.b);
    EXPECT_EQ(out.right(1), QByteArray(1, 0)) << "an empty file name";
}

TEST(ColCntAnalyse, PolarityCache)
{
    auto dark = Painted(60, 60, 8, {{20, 20, 10, 10, 200}});
    CColCntAnalyse a;
    a.SetImage(dark.get(), 60, 60);
    a.polarityValue = 1;
    a.polarityCacheEnabled = 0;
    EXPECT_TRUE(a.IsInvertedImage()) << "the stored value while the cache is off";
    EXPECT_EQ(a.polarityComputed, 0);
    a.polarityCacheEnabled = 1;
    const bool computed = a.IsInvertedImage();
    EXPECT_EQ(a.polarityComputed, 1);
    a.polarityValue = computed ? 0 : 1;
    EXPECT_NE(a.IsInvertedImage(), computed) << "computed once";
    CColCntAnalyse none;
    EXPECT_FALSE(none.IsInvertedImage());
}
