// Smiling and migration corrections on synthetic images.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"

#include "acquisition/image/IntBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lanix;

namespace {

// Copies the whole image row by row, so pixel (x, y) sits at y * width + x and one vector
// comparison covers every pixel, inside and outside the lanes.
std::vector<int32_t> Pixels(CDib& dib)
{
    CDibOpen px(&dib, false);
    px.Open();
    const int w = px.GetWidth(), h = px.GetHeight();
    std::vector<int32_t> all(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        px.GetRow(0, y, w, &all[size_t(y) * size_t(w)]);
    px.Close();
    return all;
}

// Vertical lanes over (20, 20) .. (220, 280) of a 240 x 300 image.
void Lanes(CMwAnalyse& a, CDib* image, int count)
{
    // The size is passed explicitly as well as through the image, so tests that only need lane
    // geometry can give a null image.
    a.SetImage(image, 240, 300);
    a.frame.SetBounds(240, 300);
    a.frame.SetRect({20, 20, 220, 280});
    a.frame.laneCount = count;
    a.frame.laneGap = 4;
    a.frame.BuildLanes(a, true, true);
}

// Values run from 50 to 146, which fits 8 bits without clipping. Neighbours in a row differ by 7
// or, where the modulo wraps, by 90, so a shift or a median pass leaves a visible trace.
int Texture(int x, int y) { return (x * 7 + y * 13) % 97 + 50; }

} // namespace

TEST(MwSmiling, StraightLinesChangeOnlyTheMedian)
{
    auto image = mwtest::MakeImage(240, 300, 8, Texture);
    CMwAnalyse a;
    Lanes(a, image.get(), 4);
    const std::vector<int32_t> before = Pixels(*image);
    CMwSmilingCorrectionParam& s = a.smiling;
    s.originLine = {{20, 60}, {220, 60}};
    s.endLine = {{20, 240}, {120, 240}, {220, 240}};
    s.Apply(a, *image);
    std::vector<int32_t> expected = before;
    // Both lines are level, so no column moves and the 3-wide median along each row is the only
    // change left. The lanes rectangle counts its right and bottom edges, hence the + 1 and the
    // <=; 240 is the image width.
    const MwRect R = CMwDetectParam::GetLanesRect(a);
    for (int y = R.top; y <= R.bottom; ++y)
        MedianFilter3(R.right - R.left + 1, &expected[size_t(y) * 240 + size_t(R.left)]);
    EXPECT_EQ(Pixels(*image), expected);

    // Fewer than two points on a line: nothing changes at all.
    auto other = mwtest::MakeImage(240, 300, 8, Texture);
    // One end line point stops the whole correction, so even the median pass is skipped and the
    // texture stays as it was made.
    s.endLine = {{120, 240}};
    s.Apply(a, *other);
    EXPECT_EQ(Pixels(*other), before);
}

TEST(MwSmiling, BentFrontBecomesStraight)
{
    // A bright front that smiles: row 100 at the sides, 120 in the middle.
    const auto front = [](int x) { return 100 + int(20.0 * (1.0 - std::fabs(x - 120) / 100.0)); };
    auto image = mwtest::MakeImage(240, 300, 8, [&](int x, int y) { return std::abs(y - front(x)) <= 1 ? 250 : 40; });
    CMwAnalyse a;
    Lanes(a, image.get(), 4);
    a.smiling.originLine = {{20, 100}, {120, 120}, {220, 100}};
    a.smiling.endLine = {{20, 250}, {220, 250}};
    a.smiling.Apply(a, *image);
    // The front must land on row 100, the highest point of the origin line. Row 110 shows that it
    // really moved: at x = 70 the front was drawn at 100 + 20 * 0.5 = 110, and that pixel has to
    // be dark now.
    for (int x = 30; x < 210; x += 10) {
        EXPECT_GT(mwtest::PixelAt(*image, x, 100), 200) << x;
        EXPECT_LT(mwtest::PixelAt(*image, x, 110), 100) << x;
    }
}

TEST(MwSmiling, LinePointsByClick)
{
    CMwAnalyse a;
    Lanes(a, nullptr, 4);
    CMwSmilingCorrectionParam& s = a.smiling;
    // With 0 the clicks go to the end line, with 1 to the origin line.
    s.definingOrigin = 0;
    EXPECT_TRUE(s.ClickPoint(a, 100, 200));
    EXPECT_TRUE(s.ClickPoint(a, 50, 210));
    EXPECT_TRUE(s.ClickPoint(a, 150, 205));
    EXPECT_FALSE(s.ClickPoint(a, 150, 230)); // same x: nothing added
    // Points are kept in order of x, whatever order they were clicked in.
    EXPECT_EQ(s.endLine, (std::vector<MwPoint>{{50, 210}, {100, 200}, {150, 205}}));
    EXPECT_EQ(s.PositionAt(10, false), 210);  // before the first point
    EXPECT_EQ(s.PositionAt(230, false), 205); // after the last
    // Halfway between (50, 210) and (100, 200) the line is interpolated: 210 - 10 * 25 / 50 = 205.
    // Outside the points it stays level at the nearest one.
    EXPECT_EQ(s.PositionAt(75, false), 205);

    s.definingOrigin = 1;
    EXPECT_FALSE(s.ClickPoint(a, 100, 220)); // below the end line
    EXPECT_TRUE(s.ClickPoint(a, 60, 80));
    // The end line is at 200 + 5 * 40 / 50 = 204 for x = 140, so an origin point at 215 would lie
    // below it.
    EXPECT_FALSE(s.ClickPoint(a, 140, 215)); // would cross the end line
    EXPECT_TRUE(s.ClickPoint(a, 140, 90));
    // Removing a point also returns true: the click is 2 columns and 3 rows from (60, 80), so that
    // point goes and none is added.
    EXPECT_TRUE(s.ClickPoint(a, 62, 83));    // within 4 pixels of a point: removed
    EXPECT_EQ(s.originLine, (std::vector<MwPoint>{{140, 90}}));

    // After loading, lines outside the frame are dropped whole.
    s.originLine.push_back({300, 90});
    // x = 300 is past the frame's right edge at 220. This single point clears both lines, although
    // all end line points lie inside.
    s.DropIfOutside(a.frame.rect);
    EXPECT_TRUE(s.originLine.empty());
    EXPECT_TRUE(s.endLine.empty());
}

TEST(MwMigration, MarkerLaneListAndChecks)
{
    CMwMigrationCorrectionParam m;
    for (int lane : {3, 1, 3, 5, 0, 4})
        m.SetMarkerLane(lane, true);
    // The list stays sorted, and lane 3, set twice, appears once.
    EXPECT_EQ(m.markerLanes, (std::vector<uint16_t>{0, 1, 3, 4, 5}));
    m.SetMarkerLane(3, false);
    EXPECT_FALSE(m.IsMarkerLane(3));
    EXPECT_TRUE(m.IsMarkerLane(4));

    mwtest::InstallTexts();
    CMwAnalyse a;
    Lanes(a, nullptr, 4);
    CMwMigrationCorrectionParam c;
    c.SetMarkerLane(0, true);
    // The codes follow the setup step by step: 181 for a single marker lane, 183 for two without
    // bands, 185 for unequal band counts (2 against 1). Equal counts give 0 even when the
    // positions differ.
    EXPECT_EQ(c.CheckMarkerLanes(a), 181);
    c.SetMarkerLane(2, true);
    EXPECT_EQ(c.CheckMarkerLanes(a), 183);
    a.lanes[0]->bandPositions = {40, 80};
    a.lanes[2]->bandPositions = {40};
    EXPECT_EQ(c.CheckMarkerLanes(a), 185);
    a.lanes[2]->bandPositions = {42, 85};
    EXPECT_EQ(c.CheckMarkerLanes(a), 0);
    EXPECT_EQ(LoadText(187), "So much distortion that lanes could not be corrected!");
}

TEST(MwMigration, IdenticalMarkersGiveTheIdentity)
{
    auto image = mwtest::MakeImage(240, 300, 8, Texture);
    CMwAnalyse a;
    Lanes(a, image.get(), 4);
    for (auto& lane : a.lanes)
        lane->bandPositions = {40, 120, 200};
    const std::vector<int32_t> before = Pixels(*image);
    CMwMigrationCorrectionParam& m = a.migration;
    m.SetMarkerLane(0, true);
    m.SetMarkerLane(3, true);
    EXPECT_TRUE(m.Apply(a, *image));
    // Unlike the smiling correction, this one runs no median, so without a shift the pixels stay
    // exactly equal.
    EXPECT_EQ(Pixels(*image), before);
    for (auto& lane : a.lanes)
        EXPECT_EQ(lane->bandPositions, (std::vector<uint16_t>{40, 120, 200}));
}

TEST(MwMigration, ShiftedMarkersLineUp)
{
    // Bands run lower towards the right: marker 2 shows each band 12 rows below marker 1.
    const auto row = [](int k, int x) { return 20 + 40 * (k + 1) + (x - 20) * 12 / 200; };
    auto image = mwtest::MakeImage(240, 300, 8, [&](int x, int y) {
        for (int k = 0; k < 4; ++k)
            if (std::abs(y - row(k, x)) <= 1)
                return 250;
        return 40;
    });
    CMwAnalyse a;
    Lanes(a, image.get(), 4); // lanes at 20..68, 72..118, 122..168, 172..220
    // Band positions count from the frame's top at row 20, so 40 here is image row 60.
    a.lanes[0]->bandPositions = {40, 80, 120, 160};
    a.lanes[3]->bandPositions = {52, 92, 132, 172};
    // This lane's middle is x = 95, where the bands have dropped 75 * 12 / 200 = 4 rows, hence 44
    // and 84.
    a.lanes[1]->bandPositions = {44, 84};
    CMwMigrationCorrectionParam& m = a.migration;
    m.SetMarkerLane(0, true);
    m.SetMarkerLane(3, true);
    ASSERT_EQ(m.CheckMarkerLanes(a), 0);
    EXPECT_TRUE(m.Apply(a, *image));
    EXPECT_EQ(a.lanes[3]->bandPositions, a.lanes[0]->bandPositions);
    // One column from each lane, including lane 2, which has no band positions of its own: the
    // image is corrected across all lanes.
    for (int x : {30, 100, 150, 200})
        for (int k = 0; k < 4; ++k)
            EXPECT_GT(mwtest::PixelAt(*image, x, 20 + 40 * (k + 1)), 200) << x << " band " << k;
    // The lane between the markers follows the corrected image.
    ASSERT_EQ(a.lanes[1]->bandPositions.size(), 2u);
    EXPECT_NEAR(a.lanes[1]->bandPositions[0], 40, 2);
    EXPECT_NEAR(a.lanes[1]->bandPositions[1], 80, 2);

    // With three marker lanes every marker ends with the first one's positions.
    CMwAnalyse b;
    auto image2 = mwtest::MakeImage(240, 300, 8, Texture);
    Lanes(b, image2.get(), 4);
    b.lanes[0]->bandPositions = {40, 80};
    b.lanes[1]->bandPositions = {44, 86};
    b.lanes[3]->bandPositions = {48, 90};
    for (int lane : {0, 1, 3})
        b.migration.SetMarkerLane(lane, true);
    EXPECT_TRUE(b.migration.Apply(b, *image2));
    EXPECT_EQ(b.lanes[1]->bandPositions, b.lanes[0]->bandPositions);
    EXPECT_EQ(b.lanes[3]->bandPositions, b.lanes[0]->bandPositions);

    CMwMigrationCorrectionParam one;
    one.SetMarkerLane(0, true);
    // A single marker lane gives nothing to align with, so Apply reports failure.
    EXPECT_FALSE(one.Apply(b, *image2));
}

TEST(MwSmiling, ReloadedAnalysisReplaysItsCorrection)
{
    const auto bent = [](int x, int y) {
        const int front = 100 + int(20.0 * (1.0 - std::fabs(x - 120) / 100.0));
        return std::abs(y - front) <= 1 ? 250 : 40 + (x + y) % 7;
    };
    auto corrected = mwtest::MakeImage(240, 300, 8, bent);
    CMwAnalyse a;
    Lanes(a, corrected.get(), 4);
    // Inside the frame (its right and bottom edges excluded), so the lines survive the reload.
    a.smiling.originLine = {{21, 100}, {120, 120}, {219, 100}};
    a.smiling.endLine = {{21, 250}, {219, 250}};
    a.smiling.Apply(a, *corrected);
    a.smiling.correctionApplied = 1;
    for (bool parameterForm : {false, true}) {
        const QByteArray stored = mwtest::Stored([&](CArchive& ar) {
            if (parameterForm)
                a.SerializeParameters(ar);
            else
                a.Serialize(ar);
        });
        // Each round starts from a fresh bent image, so the correction is replayed once and never
        // on top of itself.
        auto untreated = mwtest::MakeImage(240, 300, 8, bent);
        CMwAnalyse b;
        b.SetImage(untreated.get(), 0, 0);
        mwtest::Loaded(stored, [&](CArchive& ar) {
            if (parameterForm) {
                EXPECT_EQ(b.SerializeParameters(ar), 1);
            } else
                b.Serialize(ar);
        });
        EXPECT_EQ(b.smiling.originLine, a.smiling.originLine);
        EXPECT_EQ(b.smiling.correctionApplied, 1);
        // Replay on the untreated image gives the corrected pixels again.
        if (parameterForm) {
            // RunTemplate replays the stored correction itself, while after a plain Serialize the
            // test calls Apply directly. Both ways must give the same pixels.
            b.RunTemplate(*untreated);
        } else {
            b.smiling.Apply(b, *untreated);
        }
        EXPECT_EQ(Pixels(*untreated), Pixels(*corrected)) << parameterForm;
    }
}
