// Band detection on profiles and on synthetic gels.
#include "MwTestSupport.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwDetect.h"
#include "platform/cpu/CpuPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace lanix;

namespace {

CMwLaneParam ProfileLane(std::vector<uint32_t> p)
{
    CMwLaneParam lane;
    lane.profile = std::move(p);
    return lane;
}

// A flat profile of the given length with triangular peaks (position, height).
std::vector<uint32_t> Peaks(int n, std::vector<std::pair<int, int>> peaks, int base = 10)
{
    std::vector<uint32_t> p(static_cast<size_t>(n), static_cast<uint32_t>(base));
    for (auto [at, h] : peaks)
        for (int d = -3; d <= 3; ++d)
            if (at + d >= 0 && at + d < n)
                p[size_t(at + d)] = std::max<uint32_t>(p[size_t(at + d)], uint32_t(base + h - 3 * std::abs(d) * h / 10));
    return p;
}

} // namespace

TEST(MwPeakSearch, Rules)
{
    // Peaks 8 apart: the second is too near the first accepted band.
    CMwLaneParam a = ProfileLane(Peaks(80, {{20, 50}, {28, 60}, {50, 40}}));
    CMwDetectParam::FindPeaks(a, 4, 2, 3);
    EXPECT_EQ(a.bandPositions, (std::vector<uint16_t>{20, 50}));
    // Two peaks: the second searches its left limit from the first one.
    CMwLaneParam b = ProfileLane(Peaks(80, {{20, 50}, {50, 40}}));
    b.profile[10] = 5; // lower than anything between the peaks, but before the first peak
    CMwDetectParam::FindPeaks(b, 4, 2, 3);
    ASSERT_EQ(b.bandLimits.size(), 4u);
    EXPECT_EQ(b.bandLimits[0], 10);
    EXPECT_GE(b.bandLimits[2], 20);
    // A single candidate at the end of the list still yields a peak.
    std::vector<uint32_t> p(40, 10);
    p[35] = 30;
    CMwLaneParam c = ProfileLane(p);
    CMwDetectParam::FindPeaks(c, 1, 2, 3);
    EXPECT_EQ(c.bandPositions, (std::vector<uint16_t>{35}));
    // Not higher than its lower limit by more than the height: no band.
    CMwLaneParam d = ProfileLane(Peaks(80, {{40, 3}}));
    CMwDetectParam::FindPeaks(d, 4, 1, 3);
    EXPECT_TRUE(d.bandPositions.empty());
    // An empty profile gives no band.
    CMwLaneParam e;
    CMwDetectParam::FindPeaks(e, 4, 1, 3);
    EXPECT_TRUE(e.bandPositions.empty());
}

TEST(MwPeakSearch, PeakListOutOfOrder)
{
    // The merge leaves the peaks as 9, 6: the right limit of 9 is searched
    // from 6 down to 10, an empty range, and is its bound 6; the peak's own
    // position would make the contrast filter compare the band with itself.
    CMwLaneParam lane = ProfileLane({14, 1, 15, 14, 3, 0, 15, 2, 7, 17, 12, 10});
    CMwDetectParam::FindPeaks(lane, 1, 2, 3);
    EXPECT_EQ(lane.bandPositions, (std::vector<uint16_t>{9}));
    EXPECT_EQ(lane.bandLimits, (std::vector<uint16_t>{5, 6}));
}

TEST(MwPeakSearch, GapRefinement)
{
    // A weak peak inside a wide gap between two bands, its limits well inside the gap.
    // Its limits are the lowest values of the gap, more than 16 inside it.
    std::vector<uint32_t> p = Peaks(200, {{20, 80}, {100, 30}, {180, 80}});
    p[60] = p[140] = 5;
    CMwLaneParam lane = ProfileLane(p);
    CMwDetectParam::FindPeaksInGap(lane, 20, 180, 0, 4, 3);
    EXPECT_EQ(lane.bandPositions, (std::vector<uint16_t>{100}));
    // Two gap peaks 16 apart: the second is too near the first.
    std::vector<uint32_t> q = Peaks(240, {{20, 80}, {100, 30}, {116, 30}, {220, 80}});
    q[60] = q[108] = q[160] = 5;
    CMwLaneParam two = ProfileLane(q);
    CMwDetectParam::FindPeaksInGap(two, 20, 220, 0, 4, 3);
    EXPECT_EQ(two.bandPositions, (std::vector<uint16_t>{100}));
    // A little further apart both count.
    CMwLaneParam apart = ProfileLane(Peaks(240, {{20, 80}, {100, 30}, {120, 30}, {220, 80}}));
    apart.profile[60] = apart.profile[110] = apart.profile[160] = 5;
    CMwDetectParam::FindPeaksInGap(apart, 20, 220, 0, 4, 3);
    EXPECT_EQ(apart.bandPositions, (std::vector<uint16_t>{100, 120}));
    // A peak whose limits lie within 16 of the gap's ends is not taken.
    CMwLaneParam near = ProfileLane(Peaks(200, {{20, 80}, {40, 30}, {60, 80}}));
    CMwDetectParam::FindPeaksInGap(near, 20, 60, 0, 4, 3);
    EXPECT_TRUE(near.bandPositions.empty());

    // A peak rejected for its height leaves an empty place in the peak list:
    // the next peak searches its left limit from position 0, finds the deep
    // value before the gap and is no band. From the gap's start it would
    // have become a band at 46 with the limits 28 and 50.
    std::vector<uint32_t> r(80, 60);
    r[5] = 30;               // before the gap
    r[19] = r[21] = 65;      // a low peak at 20
    r[20] = 69;
    r[28] = 59;              // the valley after it
    r[46] = 100;             // a strong peak
    r[50] = 55;              // and its right valley
    CMwLaneParam rejected = ProfileLane(r);
    CMwDetectParam::FindPeaksInGap(rejected, 10, 70, 0, 2, 20);
    EXPECT_TRUE(rejected.bandPositions.empty());
    EXPECT_TRUE(rejected.bandLimits.empty());
}

namespace {

struct Gel
{
    std::unique_ptr<CDib> image;
    std::vector<std::vector<int>> bands; // image rows per lane
};

// Gaussian bands on a sloped background with noise; lanes 50 pixels wide.
Gel MakeGel(int bits, bool lightBackground, uint32_t seed, int H = 640)
{
    const int W = 420, lanes = 6;
    const int scale = bits == 8 ? 1 : 64;
    std::mt19937 rng(seed);
    Gel gel;
    std::vector<std::vector<std::pair<int, int>>> spec(static_cast<size_t>(lanes));
    for (int l = 0; l < lanes; ++l) {
        int y = 60 + int(rng() % 20);
        while (y < 560) {
            const int amp = 50 + int(rng() % 100);
            spec[size_t(l)].push_back({y, amp});
            gel.bands.resize(size_t(lanes));
            gel.bands[size_t(l)].push_back(y);
            y += 45 + int(rng() % 40);
        }
    }
    std::normal_distribution<double> noise(0.0, 1.0);
    gel.image = mwtest::MakeImage(W, H, bits, [&](int x, int y) {
        double v = 20.0 + 0.03 * y + 0.02 * x + noise(rng);
        const int l = (x - 30) / 60;
        const int inLane = (x - 30) % 60;
        if (x >= 30 && l < lanes && inLane >= 5 && inLane < 55) {
            v += 15; // the lane itself
            for (auto [at, amp] : spec[size_t(l)])
                v += amp * std::exp(-(y - at) * (y - at) / 18.0);
        }
        v = std::clamp(v, 0.0, 250.0);
        if (lightBackground)
            v = 255.0 - v;
        return int(v * scale);
    });
    return gel;
}

} // namespace

TEST(MwDetection, SyntheticGels)
{
    struct Case
    {
        int bits;
        bool light;
        uint32_t seed;
    } cases[] = {{8, false, 1}, {16, false, 2}, {8, true, 3}, {16, false, 4}};
    for (const Case& c : cases) {
        Gel gel = MakeGel(c.bits, c.light, c.seed);
        ASSERT_TRUE(gel.image);
        CMwAnalyse a;
        a.SetImage(gel.image.get(), 0, 0);
        a.frame.SetBounds(420, 640);
        a.frame.SetRect({30, 20, 390, 600});
        a.frame.laneCount = 6;
        a.frame.laneGap = 10;
        ASSERT_EQ(a.frame.BuildLanes(a, true, false), 1);
        a.detection.DetectMwLanes(*gel.image, a, true);
        for (size_t l = 0; l < 6; ++l) {
            const auto& found = a.lanes[l]->bandPositions;
            const auto& truth = gel.bands[l];
            if (found.size() != truth.size()) {
                QString f, t, pr;
                for (auto v : found) f += QString::number(v + 20) + " ";
                for (auto v : truth) t += QString::number(v) + " ";
                for (size_t i = 0; i < a.lanes[l]->profile.size(); i += 4) pr += QString::number(a.lanes[l]->profile[i]) + " ";
                ADD_FAILURE() << f.toStdString() << " | " << t.toStdString() << "\n" << pr.toStdString();
            }
            ASSERT_EQ(found.size(), truth.size()) << "lane " << l << " seed " << c.seed;
            for (size_t i = 0; i < truth.size(); ++i) {
                EXPECT_NEAR(found[i] + 20, truth[i], 2) << "lane " << l << " band " << i;
                EXPECT_GT(found[i], 8);
                EXPECT_LT(found[i], 580 - 8);
            }
            EXPECT_TRUE(a.lanes[l]->bandEditLog.empty());
        }
        EXPECT_EQ(a.current, a.lanes.back().get());
        // The lane count proposed for the frame.
        const int estimate = a.detection.EstimateLaneCount(*gel.image, a);
        EXPECT_GE(estimate, 6);
        EXPECT_LE(estimate, 7);
    }
}

TEST(MwDetection, AllLanesTogetherAsEachOnItsOwn)
{
    // Detection over all lanes reads their profiles together; each lane
    // detected on its own on the same copy gives the same profile and bands.
    // A bent lane, a slanted one, one with a step (two points on one row),
    // one whose points are out of order (a damaged file), one reaching past
    // the image, and one that keeps its bands (no force). The profiles are
    // read while the copy is made, in bands of rows: the height is no
    // multiple of a band.
    for (int bits : {8, 16}) {
        Gel gel = MakeGel(bits, bits == 16, uint32_t(9 + bits), 633);
        ASSERT_TRUE(gel.image);
        CMwAnalyse together, alone;
        for (CMwAnalyse* a : {&together, &alone}) {
            a->SetImage(gel.image.get(), 0, 0);
            a->frame.SetBounds(420, 633);
            a->frame.SetRect({30, 20, 390, 600});
            a->frame.laneCount = 6;
            a->frame.laneGap = 10;
            ASSERT_EQ(a->frame.BuildLanes(*a, true, false), 1);
            auto& bent = a->lanes[1]->firstBorder;
            bent.insert(bent.begin() + 1, MwPoint{bent.front().x + 5, 300});
            a->lanes[2]->secondBorder.back().x += 7;
            auto& step = a->lanes[0]->secondBorder;
            step.insert(step.begin() + 1, {MwPoint{step.front().x, 250}, MwPoint{step.front().x - 40, 250}});
            std::reverse(a->lanes[4]->firstBorder.begin(), a->lanes[4]->firstBorder.end());
            for (MwPoint& q : a->lanes[5]->secondBorder)
                q.x = 500;
            a->lanes[3]->bandPositions = {100, 200};
        }
        together.detection.DetectMwLanes(*gel.image, together, false);
        auto copy = DetectionCopy(*gel.image, alone.IsLightBackground());
        ASSERT_TRUE(copy);
        CDibOpen pixels(copy.get(), false);
        ASSERT_TRUE(pixels.Open());
        for (auto& lane : alone.lanes) {
            alone.current = lane.get();
            if (lane->bandPositions.empty())
                alone.detection.DetectMwLane(alone, pixels);
        }
        size_t bands = 0;
        for (size_t l = 0; l < 6; ++l) {
            EXPECT_EQ(together.lanes[l]->profile, alone.lanes[l]->profile) << bits << " bits, lane " << l;
            EXPECT_EQ(together.lanes[l]->bandPositions, alone.lanes[l]->bandPositions) << bits << " bits, lane " << l;
            EXPECT_EQ(together.lanes[l]->bandLimits, alone.lanes[l]->bandLimits) << bits << " bits, lane " << l;
            bands += together.lanes[l]->bandPositions.size();
        }
        EXPECT_EQ(together.lanes[3]->bandPositions, (std::vector<uint16_t>{100, 200}));
        EXPECT_GT(bands, 20u);
    }
}

TEST(MwDetection, EdgesFilterAndSettling)
{
    // Bands near the frame's ends are dropped.
    auto image = mwtest::MakeImage(200, 300, 8, [](int x, int y) {
        const bool inLane = x >= 40 && x < 100;
        double v = 20;
        for (int at : {25, 150, 277})
            v += inLane ? 120 * std::exp(-(y - at) * (y - at) / 18.0) : 0;
        return int(v);
    });
    CMwAnalyse a;
    a.SetImage(image.get(), 0, 0);
    a.frame.SetBounds(200, 300);
    a.frame.SetRect({40, 20, 100, 282});
    a.frame.laneCount = 1;
    a.frame.BuildLanes(a, true, false);
    a.detection.DetectMwLanes(*image, a, true);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{130}));

    // With the enhancement filter, a spot of a quarter of the lane width or less is dropped.
    auto spots = mwtest::MakeImage(200, 300, 8, [](int x, int y) {
        double v = 20;
        if (x >= 40 && x < 100)
            v += 150 * std::exp(-(y - 100) * (y - 100) / 18.0);
        if (x >= 66 && x < 74)
            v += 150 * std::exp(-(y - 200) * (y - 200) / 18.0);
        return int(v);
    });
    CMwAnalyse b;
    b.SetImage(spots.get(), 0, 0);
    b.frame.SetBounds(200, 300);
    b.frame.SetRect({40, 20, 100, 282});
    b.frame.laneCount = 1;
    b.frame.BuildLanes(b, true, false);
    b.detection.DetectMwLanes(*spots, b, true);
    EXPECT_EQ(b.lanes[0]->bandPositions, (std::vector<uint16_t>{80, 180}));
    b.detection.mwParams.filter = 1;
    b.detection.DetectMwLanes(*spots, b, true);
    EXPECT_EQ(b.lanes[0]->bandPositions, (std::vector<uint16_t>{80}));
    EXPECT_EQ(CMwDetectParam::SearchHeight(b.detection.mwParams), 3); // restored after the run

    // Only lanes without bands unless forced.
    b.detection.mwParams.filter = 0;
    b.lanes[0]->bandPositions = {7};
    b.lanes[0]->bandEditLog = {{0, 0}};
    b.detection.DetectMwLanes(*spots, b, false);
    EXPECT_EQ(b.lanes[0]->bandPositions, (std::vector<uint16_t>{7}));
    EXPECT_TRUE(b.lanes[0]->bandEditLog.empty());
}

TEST(MwDetection, ContrastFilterBySensitivity)
{
    // A faint band (about 1.2 times its surroundings) stays at 100 and goes at 80.
    auto image = mwtest::MakeImage(200, 300, 8, [](int x, int y) {
        double v = 100;
        if (x >= 40 && x < 100) {
            v += 150 * std::exp(-(y - 100) * (y - 100) / 18.0);
            v += 20 * std::exp(-(y - 200) * (y - 200) / 18.0);
        }
        return int(v);
    });
    CMwAnalyse a;
    a.SetImage(image.get(), 0, 0);
    a.frame.SetBounds(200, 300);
    a.frame.SetRect({40, 20, 100, 282});
    a.frame.laneCount = 1;
    a.frame.BuildLanes(a, true, false);
    a.detection.DetectMwLanes(*image, a, true);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{80, 180}));
    a.detection.mwParams.sensitivity = 80; // a band must exceed 1.2 x ((l + r) / 2 + 1)
    a.detection.DetectMwLanes(*image, a, true);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{80}));
}

TEST(MwDetection, OpticalDensityLanes)
{
    auto image = mwtest::MakeImage(200, 300, 8, [](int x, int y) {
        double v = 20;
        if (x >= 40 && x < 100)
            v += 150 * std::exp(-(y - 120) * (y - 120) / 18.0);
        return int(v);
    });
    CMwAnalyse a;
    a.SetImage(image.get(), 0, 0);
    a.frame.SetBounds(200, 300);
    a.frame.SetRect({40, 20, 130, 282});
    a.frame.laneCount = 1;
    a.frame.BuildLanes(a, true, true);
    const std::vector<MwRect> rects{{40, 20, 100, 282}};
    a.detection.DetectOdLanes(*image, a, rects, false, false);
    EXPECT_EQ(a.detection.odParams.sensitivity, 96);
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{100}));
    EXPECT_FALSE(a.lanes[0]->profile.empty());

    // Free-form lanes: one spot over the lane; narrower than 32 pixels the separations are 0 and the length.
    a.detection.DetectOdLanes(*image, a, rects, false, true);
    EXPECT_EQ(a.lanes[0]->spotLimits, (std::vector<uint16_t>{8, 254}));
    EXPECT_EQ(a.lanes[0]->bandPositions, (std::vector<uint16_t>{131}));
    a.detection.DetectOdLanes(*image, a, {{40, 20, 70, 282}}, false, true);
    EXPECT_EQ(a.lanes[0]->spotLimits, (std::vector<uint16_t>{0, 262}));
    EXPECT_EQ(a.lanes[0]->spotFlags, (std::vector<uint16_t>{1}));
}

TEST(MwDetection, LanesBeyondTheImage)
{
    // Borders from a damaged file: runs that leave the image read as zeros, nothing is allocated for them.
    auto image = mwtest::MakeImage(100, 120, 8, [](int, int) { return 30; });
    CMwAnalyse a;
    a.SetImage(image.get(), 0, 0);
    a.frame.SetBounds(100, 120);
    a.frame.SetRect({10, 10, 90, 110});
    a.frame.laneCount = 1;
    a.frame.BuildLanes(a, true, true);
    a.lanes[0]->secondBorder = {{2000000000, 10}, {2000000000, 110}};
    a.detection.mwParams.filter = 1;
    a.detection.DetectMwLanes(*image, a, true);
    EXPECT_TRUE(a.lanes[0]->bandPositions.empty());
    EXPECT_EQ(a.lanes[0]->profile, std::vector<uint32_t>(a.lanes[0]->profile.size(), 0u));
    a.smiling.originLine = {{10, 20}, {90, 20}};
    a.smiling.endLine = {{10, 100}, {90, 100}};
    a.smiling.Apply(a, *image);
    a.lanes[0]->bandPositions = {30};
    a.frame.laneCount = 2;
    a.frame.BuildLanes(a, false, true);
    a.lanes[1]->bandPositions = {30};
    a.migration.SetMarkerLane(0, true);
    a.migration.SetMarkerLane(1, true);
    a.migration.Apply(a, *image); // reads only inside the image
}

TEST(MwDetection, CopySpreadsLevelsAsTheRuleOnEveryPath)
{
    // Random 16-bit images (odd widths pad the copy's rows; the larger ones
    // take the integer form of the spread), a flat image, and an 8-bit one;
    // each pixel against (v - least) x 255 / (largest - least), inverted
    // when asked.
    struct CopyCase { int w, h, bits, lo, hi; };
    const CopyCase cases[] = {{7, 5, 16, 100, 60000}, {301, 260, 16, 0, 65535}, {300, 250, 16, 3000, 3400},
                              {257, 300, 16, 40000, 40001}, {64, 40, 16, 500, 500}, {33, 9, 8, 0, 255}};
    std::mt19937 rng(17);
    for (const auto& c : cases) {
        std::uniform_int_distribution<int> level(c.lo, c.hi);
        auto image = mwtest::MakeImage(c.w, c.h, c.bits, [&](int, int) { return level(rng); });
        ASSERT_TRUE(image);
        std::vector<int32_t> samples(size_t(c.w) * size_t(c.h));
        {
            CDibOpen px(image.get(), false);
            ASSERT_TRUE(px.Open());
            for (int y = 0; y < c.h; ++y)
                px.GetRow(0, y, c.w, &samples[size_t(y) * size_t(c.w)]);
        }
        const auto [least, largest] = std::minmax_element(samples.begin(), samples.end());
        const uint32_t lo = uint32_t(*least), span = std::max(uint32_t(*largest), lo + 1) - lo;
        for (int p = 0; p < oz::cpu::kPathCount; ++p) {
            if (!oz::cpu::CanRun(oz::cpu::Path(p)))
                continue;
            oz::cpu::ForcedPath forced{oz::cpu::Path(p)};
            for (bool invert : {false, true}) {
                auto copy = DetectionCopy(*image, invert);
                ASSERT_TRUE(copy);
                CDibOpen px(copy.get(), false);
                ASSERT_TRUE(px.Open());
                ASSERT_EQ(px.GetBitCount(), 8);
                std::vector<int32_t> row(static_cast<size_t>(c.w));
                int wrong = 0;
                for (int y = 0; y < c.h; ++y) {
                    px.GetRow(0, y, c.w, row.data());
                    for (int x = 0; x < c.w; ++x) {
                        const uint32_t v = uint32_t(samples[size_t(y) * size_t(c.w) + size_t(x)]);
                        const int g = c.bits == 8 ? int(v) : int((v - lo) * 255u / span);
                        wrong += row[size_t(x)] != (invert ? 255 - g : g);
                    }
                }
                EXPECT_EQ(wrong, 0) << c.w << "x" << c.h << " " << c.bits << " bits, invert " << invert << " "
                                    << oz::cpu::Name(oz::cpu::Path(p));
            }
        }
    }
}

namespace {

// Steps 1 to 3 of the peak search written out as the rule states it, every
// window scanned: windows j = A .. last over the range A .. B, the candidates
// above both edge points plus the margin, their runs and the merge.
std::vector<int> LiteralPeakList(const std::vector<uint32_t>& p, int A, int B, int last, int w, uint32_t margin)
{
    std::vector<int> cand;
    for (int j = A; j <= last; ++j) {
        const int lo = std::max(j - 2 * w - 2, A), hi = std::min(j + 2 * w + 2, B);
        const uint32_t a = p[size_t(lo)] + margin, b = p[size_t(hi)] + margin;
        for (int k = std::max(j - 2 * w, A); k <= std::min(j + 2 * w, B); ++k)
            if (p[size_t(k)] > a && p[size_t(k)] > b)
                cand.push_back(k);
    }
    std::vector<int> M;
    for (size_t i = 0; i < cand.size();) {
        int best = cand[i];
        size_t j = i + 1;
        for (; j < cand.size() && std::abs(cand[j] - cand[j - 1]) <= 2; ++j)
            if (p[size_t(cand[j])] >= p[size_t(best)])
                best = cand[j];
        M.push_back(best);
        i = j;
    }
    for (size_t a = 0; a < M.size(); ++a) {
        const int e = M[a];
        if (e == 0)
            continue;
        size_t best = a;
        for (size_t b = a + 1; b < M.size(); ++b) {
            if (M[b] == 0 || std::abs(M[b] - e) > 2)
                continue;
            if (p[size_t(M[b])] > p[size_t(M[best])]) {
                M[best] = 0;
                best = b;
            } else {
                M[b] = 0;
            }
        }
        if (best != a)
            M[a] = 0;
    }
    std::erase(M, 0);
    return M;
}

// The limits of a peak: the first smallest value from the left bound up to
// the peak and from the right bound down to it (the bound for an empty range).
std::pair<int, int> LiteralLimits(const std::vector<uint32_t>& p, int from, int peak, int to)
{
    int ll = from, rl = to;
    if (from <= peak - 1)
        for (int k = from + 1; k <= peak - 1; ++k)
            ll = p[size_t(k)] < p[size_t(ll)] ? k : ll;
    if (to >= peak + 1)
        for (int k = to - 1; k >= peak + 1; --k)
            rl = p[size_t(k)] < p[size_t(rl)] ? k : rl;
    return {ll, rl};
}

// The peak search as the rule states it.
std::vector<uint16_t> LiteralPeakSearch(const std::vector<uint32_t>& p, int w, int slope, int height,
                                        std::vector<uint16_t>& limits)
{
    limits.clear();
    std::vector<uint16_t> bands;
    const int n = int(p.size());
    std::vector<int> M = LiteralPeakList(p, 0, n - 1, n - 1, w, uint32_t(slope));
    int prev = 0;
    for (size_t i = 0; i < M.size(); ++i) {
        // A rejected peak is 0: the next one's left limit is searched from 0.
        const int from = i == 0 ? 0 : M[i - 1], to = i + 1 < M.size() ? M[i + 1] : n - 1;
        const auto [ll, rl] = LiteralLimits(p, from, M[i], to);
        const uint32_t h = std::min(p[size_t(ll)], p[size_t(rl)]);
        if (p[size_t(M[i])] > h + uint32_t(height) && M[i] > prev + 8) {
            bands.push_back(uint16_t(M[i]));
            limits.push_back(uint16_t(ll));
            limits.push_back(uint16_t(rl));
            prev = M[i];
        } else {
            M[i] = 0;
        }
    }
    return bands;
}

// The search between the bands a and b (profile positions) as the rule states
// it: new bands (less origin) and their limits.
std::vector<uint16_t> LiteralGapSearch(const std::vector<uint32_t>& p, int a, int b, int origin, int w, int height,
                                       std::vector<uint16_t>& limits)
{
    limits.clear();
    std::vector<uint16_t> bands;
    const int A = a + 1, B = std::min(b - 1, int(p.size()) - 1);
    if (A < 0 || B <= A)
        return bands;
    std::vector<int> M = LiteralPeakList(p, A, B, B - 1, w, 8u);
    int prev = 0;
    for (size_t i = 0; i < M.size(); ++i) {
        const int from = i == 0 ? A : M[i - 1], to = i + 1 < M.size() ? M[i + 1] : B;
        const auto [ll, rl] = LiteralLimits(p, from, M[i], to);
        const uint32_t h = std::min(p[size_t(ll)], p[size_t(rl)]);
        if (p[size_t(M[i])] <= h + uint32_t(height / 2)) {
            M[i] = 0;
            continue;
        }
        if (ll < M[i] && M[i] < rl && ll > a + 16 && rl < b - 16 && M[i] > prev + 16) {
            bands.push_back(uint16_t(M[i] - origin));
            limits.push_back(uint16_t(ll));
            limits.push_back(uint16_t(rl));
            prev = M[i];
        }
    }
    return bands;
}

// A gel lane's profile: a sloped background with noise, bands of Gaussian
// shape (some close together, some broad), grey levels of the 8-bit copy.
std::vector<uint32_t> GelProfile(std::mt19937& rng, int n)
{
    std::vector<double> v(static_cast<size_t>(n));
    const double base = 10 + rng() % 30, slope = double(rng() % 20) / n, noise = double(rng() % 30) / 10;
    std::normal_distribution<double> grain(0.0, 1.0);
    for (int i = 0; i < n; ++i)
        v[size_t(i)] = base + slope * i + noise * grain(rng);
    for (int at = 20 + int(rng() % 60); at < n; at += 15 + int(rng() % 180)) {
        const double amp = 2 + rng() % 200, width = 1 + rng() % 40;
        for (int d = -60; d <= 60; ++d)
            if (at + d >= 0 && at + d < n)
                v[size_t(at + d)] += amp * std::exp(-d * d / width);
    }
    std::vector<uint32_t> p(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        p[size_t(i)] = uint32_t(std::clamp(v[size_t(i)], 0.0, 255.0));
    return p;
}

// FindPeaks on a profile against the literal search; the literal bands.
std::vector<uint16_t> SearchBothWays(const std::vector<uint32_t>& p, int w, int slope, int height, int round)
{
    std::vector<uint16_t> limits;
    const auto bands = LiteralPeakSearch(p, w, slope, height, limits);
    CMwLaneParam lane = ProfileLane(p);
    CMwDetectParam::FindPeaks(lane, w, slope, height);
    EXPECT_EQ(lane.bandPositions, bands) << "round " << round;
    EXPECT_EQ(lane.bandLimits, limits) << "round " << round;
    return bands;
}

} // namespace

TEST(MwPeakSearch, EqualsTheWindowScanOnGelProfiles)
{
    // Whole lanes of a tall gel with the default window and wider and
    // narrower ones (the enhancement filter adds 10), and the searches in the
    // gaps between their bands.
    std::mt19937 rng(41);
    size_t found = 0, inGaps = 0;
    const int widths[] = {30, 40, 3, 13, 0};
    for (int round = 0; round < 10; ++round) {
        const std::vector<uint32_t> p = GelProfile(rng, 1500 + int(rng() % 2600));
        const int w = widths[round % 5], slope = round % 3 == 0 ? 0 : 4, height = round % 2 ? 3 : 15;
        const auto bands = SearchBothWays(p, w, slope, height, round);
        found += bands.size();
        std::vector<uint16_t> limits;
        // Gaps between neighbouring bands, and over one band (which the
        // gap's search finds again).
        for (size_t span : {1, 2})
            for (size_t i = 0; i + span < bands.size(); ++i) {
                const int origin = int(rng() % 3);
                const auto gap = LiteralGapSearch(p, bands[i], bands[i + span], origin, w, height, limits);
                CMwLaneParam g = ProfileLane(p);
                CMwDetectParam::FindPeaksInGap(g, bands[i], bands[i + span], origin, w, height);
                ASSERT_EQ(g.bandPositions, gap) << "round " << round << " gap " << i << " over " << span;
                ASSERT_EQ(g.bandLimits, limits) << "round " << round << " gap " << i << " over " << span;
                inGaps += gap.size();
            }
    }
    EXPECT_GT(found, 100u);
    EXPECT_GT(inGaps, 50u);
}

TEST(MwPeakSearch, EqualsTheWindowScanOnRandomProfiles)
{
    // Noisy profiles with bands of random heights and widths, flat stretches
    // and steps, searched with narrow and wide windows.
    std::mt19937 rng(23);
    size_t found = 0;
    for (int round = 0; round < 60; ++round) {
        const int n = 40 + int(rng() % 700);
        std::vector<uint32_t> p(static_cast<size_t>(n));
        const uint32_t base = rng() % 60, noise = 1 + rng() % 6;
        for (auto& v : p)
            v = base + rng() % noise;
        for (int b = int(rng() % 12); b > 0; --b) {
            const int at = int(rng() % uint32_t(n)), half = 1 + int(rng() % 12), h = int(rng() % 120);
            for (int d = -half; d <= half; ++d)
                if (at + d >= 0 && at + d < n)
                    p[size_t(at + d)] += uint32_t(h * (half + 1 - std::abs(d)) / (half + 1));
        }
        if (round % 5 == 0)
            std::fill(p.begin() + n / 3, p.begin() + n / 2, p[size_t(n / 3)] + 40);
        const int w = 1 + int(rng() % 20), slope = int(rng() % 6), height = 1 + int(rng() % 10);
        found += SearchBothWays(p, w, slope, height, round).size();
    }
    EXPECT_GT(found, 60u); // the profiles do hold bands
}

TEST(MwDetection, BandValueAsEachRunIsRead)
{
    // The band value of the contrast filter against the runs read one by
    // one (17 runs of 16 samples across the band's centre): lanes of both
    // orientations centred on both sides of the image's edges, positions from
    // before the image to past it, and thresholds the bands pass and fail.
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> level(0, 30);
    const int W = 150, H = 110;
    // Noise with a bright row and column every 16: bands along both directions.
    const auto bright = [](int t) { return t % 16 == 8 ? 70 : 0; };
    auto image = mwtest::MakeImage(W, H, 8, [&](int x, int y) { return 20 + bright(x) + bright(y) + level(rng); });
    ASSERT_TRUE(image);
    CDibOpen pixels(image.get(), false);
    ASSERT_TRUE(pixels.Open());
    const auto literal = [&](const CMwAnalyse& a, int position, bool presence, int height) {
        const CMwLaneParam& lane = *a.current;
        const bool h = a.frame.horizontal != 0;
        int32_t buf[17];
        const int c = h ? (CMwDetectParam::BorderYAt(lane, position, true) + CMwDetectParam::BorderYAt(lane, position, false)) / 2
                        : (CMwDetectParam::BorderXAt(lane, position, true) + CMwDetectParam::BorderXAt(lane, position, false)) / 2;
        if (presence) {
            int counting = 0;
            const int t0 = std::max(position - 8, 0);
            for (int r = c - 8; r <= c + 8; ++r) {
                if (h)
                    pixels.GetRow(t0, r, 16, buf);
                else
                    pixels.GetColumn(r, t0, 16, buf);
                counting += buf[8] > std::min(buf[0], buf[15]) + height;
            }
            if (counting < 10)
                return 0;
        }
        if (h)
            pixels.GetColumn(position, c - 8, 16, buf);
        else
            pixels.GetRow(c - 8, position, 16, buf);
        int64_t sum = 0;
        for (int i = 0; i < 16; ++i)
            sum += buf[i];
        return int(sum / 16);
    };
    int present = 0;
    for (bool horizontal : {false, true}) {
        CMwAnalyse a;
        a.SetImage(image.get(), 0, 0);
        a.frame.SetBounds(W, H);
        a.frame.horizontal = horizontal ? 1 : 0;
        a.lanes.push_back(std::make_unique<CMwLaneParam>());
        a.current = a.lanes.front().get();
        CMwLaneParam& lane = *a.current;
        const int along = horizontal ? W : H, across = horizontal ? H : W;
        // Lane centres on both sides of each edge of the image, and one inside.
        std::vector<int> centres = {across / 2};
        for (int d = -2; d <= 12; ++d) {
            centres.push_back(d);
            centres.push_back(across - 1 - d);
        }
        for (int c : centres) {
            if (horizontal) {
                lane.firstBorder = {{0, c - 5}, {W - 1, c - 5}};
                lane.secondBorder = {{0, c + 5}, {W - 1, c + 5}};
            } else {
                lane.firstBorder = {{c - 5, 0}, {c - 5, H - 1}};
                lane.secondBorder = {{c + 5, 0}, {c + 5, H - 1}};
            }
            for (int position = -3; position < along + 3; ++position)
                for (int height : {-1, 0, 20, 60}) {
                    const int value = CMwDetectParam::BandValue(a, pixels, position, true, height);
                    ASSERT_EQ(value, literal(a, position, true, height)) << "horizontal " << horizontal << " centre "
                                                                         << c << " position " << position << " height "
                                                                         << height;
                    present += value != 0;
                }
        }
    }
    EXPECT_GT(present, 100);
}
