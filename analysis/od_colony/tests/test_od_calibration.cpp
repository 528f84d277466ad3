// Calibration curves: point collection, fits against least squares, lane
// evaluation and the graph click.
#include "analysis/od_colony/OdCalibration.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lanix;

namespace {

// An analysis with one lane per list of spot volumes, every spot flagged.
void AddLane(CMwAnalyse& a, std::vector<uint32_t> volumes, std::vector<uint16_t> flags = {})
{
    auto lane = std::make_unique<CMwLaneParam>();
    lane->spotVolumes = volumes;
    lane->spotFlags = flags.empty() ? std::vector<uint16_t>(volumes.size(), 1) : flags;
    a.lanes.push_back(std::move(lane));
    a.current = a.lanes.back().get();
}

COdCalibParam Calibrated(CMwAnalyse& a, std::vector<double> known, uint8_t type, bool reversed = false)
{
    COdCalibParam c;
    c.knownValues.values = known;
    c.curveType = type;
    c.reversedOrder = reversed ? 1 : 0;
    CollectCalibrationPoints(c, a, true);
    ComputeInputRange(c);
    ComputeValueRange(c);
    FitCurve(c);
    return c;
}

// Least squares: the residuals are orthogonal to every power of x used.
void ExpectLeastSquares(const std::vector<double>& x, const std::vector<double>& y, int count,
                        const std::function<double(double)>& f)
{
    double scale = 0;
    for (double v : y)
        scale = std::max(scale, std::fabs(v));
    for (int i = 0; i < count; ++i) {
        double g = 0, norm = 0;
        for (size_t k = 0; k < x.size(); ++k) {
            g += (y[k] - f(x[k])) * std::pow(x[k], i);
            norm += std::fabs(std::pow(x[k], i)) * scale;
        }
        EXPECT_NEAR(g / norm, 0.0, 1e-9) << "power " << i;
    }
}

} // namespace

TEST(OdCalibration, FitsAreLeastSquares)
{
    const std::vector<uint32_t> volumes = {1200, 2500, 4100, 5300, 7800, 9100, 12000};
    const std::vector<double> known = {2.0, 3.1, 5.2, 5.9, 9.4, 10.2, 14.9};
    std::vector<double> x, y;
    for (size_t i = 0; i < volumes.size(); ++i) {
        x.push_back(double(volumes[i]) - 1200.0);
        y.push_back(known[i] - 2.0);
    }
    CMwAnalyse a;
    AddLane(a, volumes);
    // Linear.
    auto lin = Calibrated(a, known, kCurveLinear);
    EXPECT_EQ(lin.rawMinimum, 1200u);
    EXPECT_EQ(lin.rawMaximum, 12000u);
    EXPECT_DOUBLE_EQ(lin.valueMinimum, 2.0);
    ExpectLeastSquares(x, y, 2, [&](double v) { return lin.intercept + lin.slope * v; });
    // Polynomial: seven points give five coefficients (degree 4).
    auto poly = Calibrated(a, known, kCurveSmooth);
    ASSERT_EQ(poly.coefficientCount, 5);
    ExpectLeastSquares(x, y, 5, [&](double v) {
        double s = 0, p = 1;
        for (int i = 0; i < 5; ++i, p *= v)
            s += poly.coefficients[i] * p;
        return s;
    });
    // Logarithmic: ln of the shifted values, without the standard at the minimum.
    auto log = Calibrated(a, known, kCurveLogarithmic);
    std::vector<double> lx(x.begin() + 1, x.end()), ly;
    for (size_t i = 1; i < y.size(); ++i)
        ly.push_back(std::log(y[i]));
    ExpectLeastSquares(lx, ly, 2, [&](double v) { return log.intercept + log.slope * v; });

    // Evaluation of the lane: value minimum plus the curve at the shifted volume.
    ASSERT_EQ(CalibrateLane(lin, a), 0);
    ASSERT_EQ(a.current->spotQuantities.size(), volumes.size());
    EXPECT_DOUBLE_EQ(a.current->spotQuantities[3], 2.0 + lin.intercept + lin.slope * 4100.0);
    a.current->spotQuantities.clear();
    ASSERT_EQ(CalibrateLane(log, a), 0);
    EXPECT_DOUBLE_EQ(a.current->spotQuantities[6], 2.0 + std::exp(log.intercept + log.slope * 10800.0));
}

TEST(OdCalibration, ExactCurvesAndFailures)
{
    CMwAnalyse a;
    // An exact exponential above the minimum standard is recovered.
    AddLane(a, {100, 200, 300, 400});
    auto log = Calibrated(a, {1.0, 1.0 + std::exp(0.5), 1.0 + std::exp(1.0), 1.0 + std::exp(1.5)}, kCurveLogarithmic);
    EXPECT_NEAR(log.slope, 0.005, 1e-12);
    EXPECT_NEAR(log.intercept, 0.0, 1e-9);

    // Two points: the smooth curve is a constant and cannot be evaluated.
    CMwAnalyse two;
    AddLane(two, {100, 300});
    auto smooth = Calibrated(two, {1.0, 3.0}, kCurveSmooth);
    EXPECT_EQ(smooth.coefficientCount, 1);
    EXPECT_DOUBLE_EQ(smooth.coefficients[0], 1.0);
    EXPECT_EQ(CalibrateLane(smooth, two), 1);
    EXPECT_TRUE(two.current->spotQuantities.empty());

    // A blank standard (value minimum 0) or equal volumes: no evaluation.
    auto blank = Calibrated(two, {0.0, 3.0}, kCurveLinear);
    EXPECT_EQ(CalibrateLane(blank, two), 1);
    CMwAnalyse same;
    AddLane(same, {500, 500, 500});
    auto flat = Calibrated(same, {1.0, 2.0, 3.0}, kCurveLinear);
    EXPECT_EQ(flat.slope, 0.0);
    EXPECT_EQ(CalibrateLane(flat, same), 1);
    auto singular = Calibrated(same, {1.0, 2.0, 3.0}, kCurveSmooth);
    EXPECT_EQ(singular.coefficientCount, 0);

    // Unflagged spots take no part and get -1.
    CMwAnalyse flagged;
    AddLane(flagged, {100, 999, 300}, {1, 0, 1});
    auto lin = Calibrated(flagged, {1.0, 3.0}, kCurveLinear);
    ASSERT_EQ(lin.rawValues, (std::vector<uint32_t>{100, 300}));
    ASSERT_EQ(CalibrateLane(lin, flagged), 0);
    EXPECT_EQ(flagged.current->spotQuantities, (std::vector<double>{1.0, -1.0, 3.0}));
}

TEST(OdCalibration, ExperimentalCurveAndReversedOrder)
{
    CMwAnalyse a;
    AddLane(a, {50, 100, 400, 200, 900});
    auto c = Calibrated(a, {1.0, 2.0, 6.0, 4.0}, kCurveExperimental);
    // Points 50, 100, 400, 200 paired with 1, 2, 6, 4; the point 900 is
    // paired with no value (-1). A volume on a point gives its value; between
    // points the first consecutive pair around it is interpolated.
    struct Case { uint32_t v; double expected; };
    const Case cases[] = {{100, 2.0}, {200, 4.0}, {75, 1.5}, {300, 2.0 + 200.0 * 4.0 / 300.0},
                          {900, -1.0}, {650, 4.0 + 450.0 * -5.0 / 700.0}};
    for (const auto& k : cases) {
        double v = 0;
        ASSERT_TRUE(EvaluateCurve(c, k.v, v));
        EXPECT_DOUBLE_EQ(v, k.expected) << k.v;
    }
    // Below the raw minimum: the point at the minimum and the next one.
    double v = 0;
    ASSERT_TRUE(EvaluateCurve(c, 40, v));
    EXPECT_DOUBLE_EQ(v, 1.0 + (40.0 - 50.0) * 1.0 / 50.0);
    // Above the maximum: the point at the maximum and the previous one.
    ASSERT_TRUE(EvaluateCurve(c, 1000, v));
    EXPECT_DOUBLE_EQ(v, 4.0 + (1000.0 - 200.0) * (-1.0 - 4.0) / 700.0);

    // Reversed order with fewer spots than values: the fits pair the first spot
    // with value m (the spot count), the experimental curve with the last value.
    CMwAnalyse r;
    AddLane(r, {100, 200});
    auto rev = Calibrated(r, {1.0, 2.0, 3.0, 4.0}, kCurveLinear, true);
    EXPECT_EQ(rev.pairedCount, 2);
    EXPECT_EQ(PairedValueIndex(rev, 0, false), 1);
    EXPECT_EQ(PairedValueIndex(rev, 0, true), 3);
    EXPECT_DOUBLE_EQ(rev.slope, -0.01);
}

TEST(OdCalibration, AssignmentTableAndClick)
{
    CMwAnalyse a;
    AddLane(a, {100, 200, 300});
    AddLane(a, {400, 500});
    COdCalibParam c;
    c.knownValues.values = {1.0, 2.0, 3.0};
    c.referenceLane = 0;
    // (value, lane, spot): valid, value past the list (removed), missing
    // lane, spot out of range, value 0 (skipped), valid.
    c.assignmentValues = {1, 5, 2, 2, 0, 3};
    c.assignmentLanes = {2, 1, 3, 1, 1, 1};
    c.assignmentSpots = {1, 1, 1, 4, 1, 3};
    CollectCalibrationPoints(c, a, true);
    EXPECT_EQ(c.rawValues, (std::vector<uint32_t>{400, 0, 300}));
    EXPECT_EQ(c.usedFlags, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(c.assignmentValues, (std::vector<uint16_t>{1, 2, 2, 0, 3}));
    EXPECT_EQ(c.assignmentLanes.size(), 5u);
    // Without rebuild an existing set stays.
    c.assignmentValues.clear();
    CollectCalibrationPoints(c, a, false);
    EXPECT_EQ(c.rawValues.size(), 3u);

    // The click: point 0 (volume 400, value 1) sits at the graph's right
    // bottom... of its ranges: raw 0 .. 400, values 1 .. 3.
    ComputeInputRange(c);
    ComputeValueRange(c);
    c.reversedOrder = 0;
    c.graphRect = {100, 50, 300, 200};
    // Point 0: y = 200 - 400/400 * 150 = 50, x = 100 + 0 = 100.
    EXPECT_TRUE(TogglePointUse(c, 103, 53));
    EXPECT_EQ(c.usedFlags[0], 0);
    EXPECT_FALSE(TogglePointUse(c, 104, 50)); // the right edge is outside
    EXPECT_TRUE(TogglePointUse(c, 96, 46));
    EXPECT_EQ(c.usedFlags[0], 1);
}

TEST(OdQuantityStep, EveryLaneWithVolumesGetsItsQuantitiesOrMinusOneForEachSpot)
{
    lanix::CMwAnalyse a;
    for (int n = 0; n < 3; ++n)
        a.lanes.push_back(std::make_unique<lanix::CMwLaneParam>());
    // Each lane's own reference spots (mode 2): lane 1 holds 30 units in its first spot.
    a.reference.mode = 2;
    lanix::CMwLaneParam& one = *a.lanes[0];
    one.spotVolumes = {300, 600, 150};
    one.spotFlags = {1, 1, 0};
    one.referenceSpots = {0};
    one.referenceQuantity = 30.0;
    one.spotQuantities = {99.0};   // stale
    // Lane 2 has no quantity of reference: every spot -1.
    lanix::CMwLaneParam& two = *a.lanes[1];
    two.spotVolumes = {100, 200};
    two.spotFlags = {1, 1};
    two.referenceSpots = {1};
    // Lane 3 has no spots and keeps what it has.
    a.lanes[2]->spotQuantities = {5.0};
    a.current = a.lanes[1].get();
    lanix::ComputeLaneQuantities(a);
    EXPECT_EQ(one.spotQuantities, (std::vector<double>{30.0, 60.0, -1.0}));
    EXPECT_EQ(two.spotQuantities, (std::vector<double>{-1.0, -1.0}));
    EXPECT_EQ(a.lanes[2]->spotQuantities, (std::vector<double>{5.0}));
    EXPECT_EQ(a.current, a.lanes[1].get()) << "the current lane stays";
    // The calibration curve (mode 3) without a fitted curve gives -1 too.
    a.reference.mode = 3;
    lanix::ComputeLaneQuantities(a);
    EXPECT_EQ(one.spotQuantities, (std::vector<double>{-1.0, -1.0, -1.0}));
}
