// Similarity, band pairing, clustering and the matching blocks.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/GridModel.h"

#include <gtest/gtest.h>

using namespace lanix;

TEST(MwSimilarity, PairingAndCoefficients)
{
    struct Case
    {
        std::vector<double> a, b;
        double tolerance;
        bool bothBands;
        double dice, jaccard;
    } cases[] = {
        {{10, 20}, {10, 20}, 0, true, 1.0, 1.0},
        {{10, 20}, {}, 0, true, 0.0, 0.0},
        {{}, {}, 0, true, 0.0, 0.0},
        {{10, 20}, {20, 30}, 0, true, 0.5, 1.0 / 3.0},
        {{100}, {111}, 0.1, true, 1.0, 1.0},
        {{100}, {111}, 0.1, false, 0.0, 0.0},
        {{0}, {0}, 0, true, 1.0, 1.0},         // 0 takes part
        {{-1, 50}, {50}, 0, true, 1.0, 1.0},   // -1 does not
        {{100}, {110}, 0.05, true, 1.0, 1.0},  // windows that only touch overlap
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(BandListSimilarity(0, c.bothBands, c.tolerance, c.a, c.b), c.dice);
        EXPECT_DOUBLE_EQ(BandListSimilarity(1, c.bothBands, c.tolerance, c.a, c.b), c.jaccard);
    }
    // Equal differences: the lower index of the lane list wins.
    std::vector<uint8_t> flags(1, 0);
    std::vector<int32_t> map(2, 255);
    MatchToReference(true, 0.5, {10}, {8, 12}, flags, map);
    EXPECT_EQ(map, (std::vector<int32_t>{0, 255}));
    EXPECT_EQ(flags[0], 1);
    EXPECT_DOUBLE_EQ(FlagSimilarity(0, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}), 2.0 * 2 / 10);
    EXPECT_DOUBLE_EQ(FlagSimilarity(1, {1, 1, 0, 1, 0}, {1, 0, 0, 1, 1}), 2.0 / 8);
    EXPECT_EQ(FlagSimilarity(0, {}, {1}), 0.0);
    EXPECT_EQ(CKDMatrix::GetColour(1.0), 0xFF00FFu);
    EXPECT_EQ(CKDMatrix::GetColour(0.99), 0u);
}

namespace {

// A matrix of n lanes from an upper triangle of similarities (row by row,
// without the diagonal) and band counts.
CKDMatrix MatrixOf(int n, const std::vector<double>& upper, std::vector<int32_t> counts = {})
{
    CKDMatrix m;
    if (counts.empty())
        counts.assign(size_t(n), 1);
    m.SetLaneBandCounts(counts);
    m.laneNumberIds = 0;
    size_t u = 0;
    for (int i = 0; i < n; ++i) {
        m.AddElement(i, i, 1.0);
        for (int j = i + 1; j < n; ++j)
            m.AddElement(i, j, upper[u++]);
    }
    return m;
}

} // namespace

TEST(MwDendrogram, MethodsTiesAndTruncation)
{
    mwtest::InstallTexts();
    // distances 10, 50, 20 as similarities 0.9, 0.5, 0.8
    const CKDMatrix m = MatrixOf(3, {0.905, 0.505, 0.805});
    CKDDendro d;
    d.Build(1, m, -1);
    EXPECT_EQ(d.history, (std::vector<int32_t>{9, 1, 0, 2, 0, -1, 19, 1, 2, 0, 3, 0, -1}));
    EXPECT_EQ(d.leafOrder, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(d.leafLabels, (QStringList{"1", "2", "3"}));
    d.Build(2, m, -1);
    EXPECT_EQ(d.history[6], 49);

    // UPGMA: similarities 0.80, 0.40, 0.61 give 80, then the truncated mean 50.
    d.Build(0, MatrixOf(3, {0.80, 0.40, 0.61}), -1);
    EXPECT_EQ(d.history, (std::vector<int32_t>{80, 1, 0, 2, 0, -1, 50, 1, 2, 0, 3, 0, -1}));
    // Truncation: 0.666 is 66 or the distance 33; 0.9 gives the distance 9.
    d.Build(0, MatrixOf(2, {0.666}), -1);
    EXPECT_EQ(d.history[0], 66);
    d.Build(3, MatrixOf(2, {0.666}), -1);
    EXPECT_EQ(d.history[0], 33);
    d.Build(3, MatrixOf(2, {0.9}), -1);
    EXPECT_EQ(d.history[0], 9);

    // Two pairs at the same best distance: the first row by row merges first.
    d.Build(1, MatrixOf(4, {0.2, 0.1, 0.1, 0.1, 0.1, 0.2}), -1);
    EXPECT_EQ(d.history[0], 80);
    EXPECT_EQ(std::vector<int32_t>(d.history.begin() + 1, d.history.begin() + 6), (std::vector<int32_t>{1, 0, 2, 0, -1}));
    EXPECT_EQ(std::vector<int32_t>(d.history.begin() + 6, d.history.begin() + 12), (std::vector<int32_t>{80, 3, 0, 4, 0, -1}));

    // UPGMA groups everything linked at the best value in one merge.
    d.Build(0, MatrixOf(3, {0.7, 0.7, 0.2}), -1);
    EXPECT_EQ(d.history, (std::vector<int32_t>{70, 1, 0, 2, 0, 3, 0, -1}));

    // Centroid reversal is drawn flat: levels never decrease.
    d.Build(5, MatrixOf(3, {0.5, 0.45, 0.9}, {1, 20, 20}), -1);
    std::vector<int> levels;
    for (size_t i = 0; i < d.history.size(); ++i)
        if (i == 0 || d.history[i - 1] == -1)
            levels.push_back(d.history[i]);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_LE(levels[0], levels[1]);

    // Band-count weights: average linkage weights clusters by their bands.
    d.Build(4, MatrixOf(3, {0.9, 0.5, 0.7}, {1, 3, 2}), -1);
    EXPECT_EQ(d.history[6], int((1.0 * 50 + 3.0 * 30) / 4.0));
}

TEST(MwDendrogram, TitleAxisAndGeometry)
{
    mwtest::InstallTexts();
    CKDMatrix m = MatrixOf(3, {0.80, 0.40, 0.61});
    m.tolerance = 0.05;
    CKDDendro d;
    d.Build(0, m, -1);
    EXPECT_EQ(d.title, "Dendrogram with homology coefficient %:5.0 ( UPGMA )");
    m.tolerance = 0.025;
    d.Build(3, m, -1);
    EXPECT_EQ(d.title, "Dendrogram with homology coefficient %:2.5 ( AVERAGE LINKAGE UNWEIGHTED )");
    d.SetDistanceDisplay(true);
    EXPECT_EQ(d.title, "Dendrogram with distance coefficient %:2.5 ( AVERAGE LINKAGE UNWEIGHTED )");

    d.SetDistanceDisplay(false);
    d.Build(0, m, -1);
    const DendroDrawing g = d.Layout(50, 50, 14, 7, 16, false, nullptr);
    EXPECT_EQ(g.scaleLabels.front().text, "100%");
    EXPECT_EQ(g.scaleLabels.back().text, "0%");
    EXPECT_EQ(g.frame, (MwRect{50, 75, 50 + 75 * 7 - 5, 4 * 16 + 75 + 33}));
    EXPECT_EQ(d.extent, (MwPoint{50 + 75 * 7, 4 * 16 + 75 + 33 + 50}));
    ASSERT_EQ(g.labels.size(), 3u);
    // Joins: two per merge, each with two horizontal lines and one vertical.
    EXPECT_EQ(g.tree.size(), 6u);
    const int scaleLeft = 50 + 15 * 7, W = 50 + 75 * 7 - 15 - scaleLeft;
    EXPECT_EQ(g.tree[0].to.x, scaleLeft + (100 - 80) * W / 100);
    EXPECT_EQ(g.tree[0].from.x, scaleLeft); // a single lane starts at 100
    EXPECT_EQ(g.dots.size(), 1u);           // the {1, 2} cluster formed at 80 joins at 50
    d.SetDistanceDisplay(true);
    const DendroDrawing h = d.Layout(50, 50, 14, 7, 16, false, nullptr);
    EXPECT_EQ(h.scaleLabels.front().text, "0%");
    EXPECT_EQ(h.scaleLabels.back().text, "100%");
    EXPECT_EQ(h.tree.size(), g.tree.size());
}

namespace {

// Lanes with values given directly (relative mobility = value through lines 0..1000).
void Lanes(CMwAnalyse& a, const std::vector<std::vector<int>>& bands)
{
    a.SetImage(nullptr, 2000, 2000);
    a.frame.SetBounds(2000, 2000);
    a.frame.rect = {0, 0, 40 * int(bands.size()), 1500};
    a.frame.laneCount = int(bands.size());
    a.frame.BuildLanes(a, true, true);
    a.rf.originLine = 0;
    a.rf.frontLine = 1000;
    a.rf.originValue = 0;
    a.rf.frontValue = 1000;
    for (size_t i = 0; i < bands.size(); ++i)
        for (int b : bands[i])
            a.lanes[i]->bandPositions.push_back(uint16_t(b));
}

} // namespace

TEST(MwMatchingBlock, LaneComparison)
{
    mwtest::InstallTexts();
    CMwDendroParam fresh;
    EXPECT_EQ(fresh.view, 1);
    EXPECT_EQ(fresh.tolerance, 0.0);
    EXPECT_EQ(fresh.toleranceTarget, 1);
    EXPECT_EQ(fresh.coefficient, 0);
    EXPECT_EQ(fresh.lanesBeside, 1);
    EXPECT_EQ(fresh.distanceDisplay, 0);
    EXPECT_EQ(fresh.method, 0);

    CMwAnalyse a;
    Lanes(a, {{100, 200}, {100, 200}, {}});
    CMwDendroParam& b = a.firstMatching;
    b.laneSelection = {1, 1, 1};
    b.Compute(a, false);
    ASSERT_EQ(b.matrix.elements.size(), 4u);
    EXPECT_EQ(b.matrix.elements[2].value, 1.0);
    EXPECT_EQ(b.valid, 2);
    CGridModel g;
    b.FillSimilarityGrid(g, a);
    EXPECT_EQ(g.Rows(), 3);
    EXPECT_EQ(g.At(1, 1).text, "100");
    EXPECT_EQ(g.At(2, 1).text, "100");
    EXPECT_EQ(g.At(2, 2).text, "100");
    EXPECT_EQ(g.At(0, 2).text, "Lane   B");
    b.distanceDisplay = 1;
    b.Compute(a, false);
    b.FillSimilarityGrid(g, a);
    EXPECT_EQ(g.At(2, 1).text, "0");

    b.laneSelection = {1, 0, 0};
    b.Compute(a, false);
    EXPECT_EQ(b.valid, 0);
}

TEST(MwMatchingBlock, MasterModes)
{
    mwtest::InstallTexts();
    CMwAnalyse a;
    Lanes(a, {{100, 200, 300}, {100, 300}, {200, 400, 500, 600}});
    CMwDendroParam& b = a.secondMatching;
    b.laneSelection = {1, 1, 1};
    b.master.markerLane = 0;
    b.master.values = {100, 200, 300, 400, 500};
    b.Compute(a, true);
    ASSERT_EQ(b.records.size(), 4u);
    EXPECT_EQ(b.records[0]->lane, 0);
    EXPECT_EQ(b.records[0]->map, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(b.matrix.bandCounts, (std::vector<int32_t>{5, 3, 2, 4}));
    EXPECT_EQ(b.matrix.laneNumberIds, 1);
    EXPECT_EQ(b.records[1]->flags, (std::vector<uint8_t>{1, 1, 1, 0, 0}));
    // Nei and Li between two lanes: shared matched master values over the master count.
    const CKDMatrixElement& e12 = b.matrix.elements[1 + 4 + 1]; // (1, 2) after the header and row 0
    EXPECT_EQ(e12.first, 1);
    EXPECT_EQ(e12.second, 2);
    EXPECT_DOUBLE_EQ(e12.value, 2.0 / 5.0);
    EXPECT_EQ(b.valid, 4);

    // Master lane 2 among lanes 1, 2, 3: records 2, 1, 3.
    b.master.markerLane = 2;
    b.Compute(a, true);
    ASSERT_EQ(b.records.size(), 3u);
    EXPECT_EQ(b.records[0]->lane, 2);
    EXPECT_EQ(b.records[1]->lane, 1);
    EXPECT_EQ(b.records[2]->lane, 3);
    EXPECT_EQ(b.records[1]->map, (std::vector<int32_t>{0, 255, 1})); // band 200 matches no master band
    EXPECT_EQ(b.matrix.bandCounts, (std::vector<int32_t>{2, 3, 4}));

    // No master at all: only the header.
    b.master.markerLane = 0;
    b.master.values.clear();
    b.Compute(a, true);
    EXPECT_EQ(b.matrix.elements.size(), 1u);
    EXPECT_EQ(b.valid, 0);

    // Molecular weights on without a usable calibration: nothing is computed.
    a.molecularWeightsOn = 1;
    b.master.values = {1, 2};
    b.Compute(a, true);
    EXPECT_EQ(b.valid, 0);
}

TEST(MwMatchingBlock, DrawingGeometry)
{
    mwtest::InstallTexts();
    CMwAnalyse a;
    Lanes(a, {{100, 200, 300}, {100, 300}, {200, 400, 500}});
    CMwDendroParam& b = a.secondMatching;
    b.laneSelection = {1, 1, 1};
    b.master.markerLane = 1;
    b.view = 0;
    b.Compute(a, true);
    ASSERT_EQ(b.records.size(), 3u);
    const MatchingDrawing m = b.Layout(a, 50, 50, 14, 7, 16);
    ASSERT_EQ(m.strips.size(), 3u);
    const int L = a.frame.rect.Height();
    EXPECT_EQ(m.strips[1].rect, (MwRect{50 + 7 + 49, 50 + 98, 50 + 7 + 49 + 35, 50 + 98 + L}));
    EXPECT_TRUE(m.strips[0].master);
    // Relative mobilities: the smallest at the start of the strip, the largest at its end.
    const MwRect& s0 = m.strips[0].rect;
    EXPECT_EQ(m.bands[0].line.from.y, s0.top + 3);
    EXPECT_EQ(m.bands[2].line.from.y, s0.top + 3 + (300 - 100) * (L - 6) / 400);
    // Band 200 of the last lane matches the master's 200; its 400 and 500 match nothing.
    size_t unmatched = 0;
    for (const auto& band : m.bands)
        unmatched += band.matched ? 0 : 1;
    EXPECT_EQ(unmatched, 2u);
    // Each master band is joined to its match: 100 and 300 in lane 2, 200 in lane 3.
    ASSERT_EQ(m.dotted.size(), 3u);
    EXPECT_EQ(m.dotted[0].from, m.bands[0].line.to);
    EXPECT_EQ(m.dotted[0].to, m.bands[3].line.from);
    EXPECT_EQ(m.size, (MwPoint{7 * 7 * 3 + 50, s0.bottom}));
    // Molecular weights reverse the scale.
    a.molecularWeightsOn = 1;
    const MatchingDrawing r = b.Layout(a, 50, 50, 14, 7, 16);
    EXPECT_EQ(r.bands[0].line.from.y, s0.bottom - 3);

    // The dendrogram with the lanes' strips beside it.
    a.molecularWeightsOn = 0;
    CMwDendroParam& d = a.firstMatching;
    d.laneSelection = {1, 1, 1};
    d.Compute(a, false);
    const MatchingDrawing t = d.Layout(a, 20, 50, 14, 7, 16);
    ASSERT_EQ(t.strips.size(), 3u);
    EXPECT_EQ(t.strips[0].rect.Width(), 200);
    EXPECT_EQ(d.dendrogram.rowHeight, 30);
    EXPECT_EQ(t.strips[1].rect.top - t.strips[0].rect.top, 30);
    EXPECT_EQ(t.size, d.dendrogram.extent);
    d.valid = 0;
    EXPECT_EQ(d.Layout(a, 20, 50, 14, 7, 16).size, (MwPoint{0, 0}));
}
