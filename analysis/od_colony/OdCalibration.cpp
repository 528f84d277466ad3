#include "analysis/od_colony/OdCalibration.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"

#include <algorithm>
#include <cmath>

namespace lanix {

namespace {

const std::vector<double>& Known(const COdCalibParam& c) { return c.knownValues.values; }

// The used points with a valid pairing, shifted.
void FitPoints(const COdCalibParam& c, std::vector<double>& xs, std::vector<double>& ys)
{
    const auto& known = Known(c);
    const size_t n = std::min(c.rawValues.size(), c.usedFlags.size());
    for (size_t j = 0; j < n; ++j) {
        if (!c.usedFlags[j])
            continue;
        const int k = PairedValueIndex(c, int(j), false);
        if (k < 0)
            continue;
        xs.push_back(double(c.rawValues[j]) - double(c.rawMinimum));
        ys.push_back(known[size_t(k)] - c.valueMinimum);
    }
}

void LeastSquaresLine(const std::vector<double>& x, const std::vector<double>& y, double& slope, double& intercept)
{
    slope = intercept = 0.0;
    const double n = double(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    const double denominator = n * sxx - sx * sx;
    // All volumes equal: no line (the denominator vanishes).
    if (sxx == 0 || sx == 0 || n == 0 || denominator == 0)
        return;
    slope = (n * sxy - sx * sy) / denominator;
    intercept = (sy - slope * sx) / n;
}

double Interpolate(double v, double x0, double y0, double x1, double y1)
{
    return x1 == x0 ? y0 : y0 + (v - x0) * (y1 - y0) / (x1 - x0);
}

} // namespace

int PairedValueIndex(const COdCalibParam& c, int j, bool experimental)
{
    const int k = int(Known(c).size());
    const int m = experimental ? k : c.pairedCount;
    const int index = c.reversedOrder ? m - 1 - j : j;
    return index >= 0 && index < k ? index : -1;
}

void CollectCalibrationPoints(COdCalibParam& c, CMwAnalyse& analysis, bool rebuild)
{
    if (!rebuild && !c.rawValues.empty() && !c.usedFlags.empty())
        return;
    c.rawValues.clear();
    c.usedFlags.clear();
    if (c.referenceLane != 0) {
        const CMwLaneParam* lane = analysis.current;
        if (!lane)
            return;
        for (size_t i = 0; i < lane->spotVolumes.size(); ++i)
            if (i < lane->spotFlags.size() && lane->spotFlags[i]) {
                c.rawValues.push_back(lane->spotVolumes[i]);
                c.usedFlags.push_back(1);
            }
        return;
    }
    const size_t known = Known(c).size();
    c.rawValues.assign(known, 0);
    c.usedFlags.assign(known, 0);
    size_t entries = std::min({c.assignmentLanes.size(), c.assignmentSpots.size(), c.assignmentValues.size()});
    for (size_t i = 0; i < entries;) {
        const int a = c.assignmentValues[i], b = c.assignmentLanes[i], s = c.assignmentSpots[i];
        if (size_t(a) > known) {
            c.assignmentLanes.erase(c.assignmentLanes.begin() + ptrdiff_t(i));
            c.assignmentSpots.erase(c.assignmentSpots.begin() + ptrdiff_t(i));
            c.assignmentValues.erase(c.assignmentValues.begin() + ptrdiff_t(i));
            --entries;
            continue;
        }
        ++i;
        if (a == 0 || b < 1 || size_t(b) > analysis.lanes.size())
            continue;
        const CMwLaneParam& lane = *analysis.lanes[size_t(b - 1)];
        if (s < 1 || size_t(s) > lane.spotVolumes.size())
            continue;
        c.rawValues[size_t(a - 1)] = lane.spotVolumes[size_t(s - 1)];
        c.usedFlags[size_t(a - 1)] = 1;
    }
}

void ComputeInputRange(COdCalibParam& c)
{
    c.rawMinimum = c.rawMaximum = 0;
    if (c.rawValues.empty())
        return;
    const auto [lo, hi] = std::minmax_element(c.rawValues.begin(), c.rawValues.end());
    c.rawMinimum = *lo;
    c.rawMaximum = *hi;
}

void ComputeValueRange(COdCalibParam& c)
{
    c.valueMinimum = c.valueMaximum = 0.0;
    const auto& known = Known(c);
    const size_t m = std::min(known.size(), c.rawValues.size());
    c.pairedCount = int32_t(m);
    if (m == 0)
        return;
    const auto [lo, hi] = std::minmax_element(known.begin(), known.begin() + ptrdiff_t(m));
    c.valueMinimum = *lo;
    c.valueMaximum = *hi;
}

bool FitPolynomial(const std::vector<double>& x, const std::vector<double>& y, int count, double* coefficients)
{
    const int n = count;
    std::vector<double> a(size_t(n * n), 0.0), b(size_t(n), 0.0);
    auto power = [](double v, int e) {
        double r = 1.0;
        for (int i = 0; i < e; ++i)
            r *= v;
        return r;
    };
    for (int i = 0; i < n; ++i) {
        for (int p = 0; p < n; ++p)
            for (size_t k = 0; k < x.size(); ++k)
                a[size_t(i * n + p)] += power(x[k], i) * power(x[k], p);
        for (size_t k = 0; k < x.size(); ++k)
            b[size_t(i)] += power(x[k], i) * y[k];
    }
    // Rows reordered column by column, the largest magnitude first among the
    // remaining rows; then a decomposition with unit upper diagonal.
    for (int c = 0; c < n; ++c) {
        int best = c;
        for (int r = c + 1; r < n; ++r)
            if (std::fabs(a[size_t(r * n + c)]) > std::fabs(a[size_t(best * n + c)]))
                best = r;
        if (best != c) {
            for (int p = 0; p < n; ++p)
                std::swap(a[size_t(c * n + p)], a[size_t(best * n + p)]);
            std::swap(b[size_t(c)], b[size_t(best)]);
        }
    }
    std::vector<double> L(size_t(n * n), 0.0), U(size_t(n * n), 0.0);
    for (int j = 0; j < n; ++j) {
        for (int i = j; i < n; ++i) {
            double s = a[size_t(i * n + j)];
            for (int k = 0; k < j; ++k)
                s -= L[size_t(i * n + k)] * U[size_t(k * n + j)];
            L[size_t(i * n + j)] = s;
        }
        if (L[size_t(j * n + j)] == 0.0 || !std::isfinite(L[size_t(j * n + j)]))
            return false;
        U[size_t(j * n + j)] = 1.0;
        for (int i = j + 1; i < n; ++i) {
            double s = a[size_t(j * n + i)];
            for (int k = 0; k < j; ++k)
                s -= L[size_t(j * n + k)] * U[size_t(k * n + i)];
            U[size_t(j * n + i)] = s / L[size_t(j * n + j)];
        }
    }
    std::vector<double> z(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        double s = b[size_t(i)];
        for (int k = 0; k < i; ++k)
            s -= L[size_t(i * n + k)] * z[size_t(k)];
        z[size_t(i)] = s / L[size_t(i * n + i)];
    }
    for (int i = n - 1; i >= 0; --i) {
        double s = z[size_t(i)];
        for (int k = i + 1; k < n; ++k)
            s -= U[size_t(i * n + k)] * coefficients[k];
        coefficients[i] = s;
    }
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(coefficients[i]))
            return false;
    return true;
}

void FitCurve(COdCalibParam& c)
{
    std::vector<double> x, y;
    switch (c.curveType) {
    case kCurveLinear:
        FitPoints(c, x, y);
        LeastSquaresLine(x, y, c.slope, c.intercept);
        break;
    case kCurveLogarithmic: {
        FitPoints(c, x, y);
        std::vector<double> lx, ly;
        for (size_t i = 0; i < x.size(); ++i)
            if (y[i] > 0.0) { // the standard at the value minimum takes no part
                lx.push_back(x[i]);
                ly.push_back(std::log(y[i]));
            }
        LeastSquaresLine(lx, ly, c.slope, c.intercept);
        break;
    }
    case kCurveSmooth: {
        c.coefficientCount = 0;
        FitPoints(c, x, y);
        if (x.size() < 2)
            break;
        const int count = std::min(int(x.size()) - 1, 5);
        double coefficients[6] = {};
        // Singular equations (repeated volumes) leave no polynomial.
        if (FitPolynomial(x, y, count, coefficients)) {
            std::copy(coefficients, coefficients + count, c.coefficients);
            c.coefficientCount = int16_t(count);
        }
        break;
    }
    default:
        break;
    }
}

bool EvaluateCurve(const COdCalibParam& c, uint32_t volume, double& value)
{
    const double d = double(volume) - double(c.rawMinimum);
    switch (c.curveType) {
    case kCurveLinear:
        value = c.valueMinimum + c.intercept + c.slope * d;
        return true;
    case kCurveSmooth: {
        if (c.coefficientCount < 2)
            return false;
        double sum = 0.0, p = 1.0;
        for (int i = 0; i < std::min<int>(c.coefficientCount, 5); ++i, p *= d)
            sum += c.coefficients[i] * p;
        value = c.valueMinimum + sum;
        return true;
    }
    case kCurveLogarithmic:
        value = c.valueMinimum + std::exp(c.intercept + c.slope * d);
        return true;
    case kCurveExperimental: {
        std::vector<double> X, Y;
        const auto& known = Known(c);
        const size_t n = std::min(c.rawValues.size(), c.usedFlags.size());
        for (size_t j = 0; j < n; ++j) {
            if (!c.usedFlags[j])
                continue;
            const int k = PairedValueIndex(c, int(j), true);
            X.push_back(double(c.rawValues[j]));
            Y.push_back(k < 0 ? -1.0 : known[size_t(k)]);
        }
        if (X.size() < 2)
            return false;
        const double v = double(volume);
        value = -1.0;
        for (size_t k = 0; k < X.size(); ++k)
            if (X[k] == v) {
                value = Y[k];
                return true;
            }
        auto pairAt = [&](size_t a, size_t b) {
            const size_t k = std::min(a, b), l = std::max(a, b);
            value = Interpolate(v, X[k], Y[k], X[l], Y[l]);
        };
        auto extrapolate = [&](double end, bool towardsNext) {
            const auto at = std::find(X.begin(), X.end(), end);
            if (at == X.end())
                return;
            const size_t a = size_t(at - X.begin());
            if (towardsNext ? a + 1 < X.size() : a > 0)
                pairAt(a, towardsNext ? a + 1 : a - 1);
        };
        if (v > double(c.rawMaximum)) {
            extrapolate(double(c.rawMaximum), c.reversedOrder != 0);
        } else if (v < double(c.rawMinimum)) {
            extrapolate(double(c.rawMinimum), c.reversedOrder == 0);
        } else {
            for (size_t k = 0; k + 1 < X.size(); ++k)
                if ((X[k] <= v && v <= X[k + 1]) || (X[k + 1] <= v && v <= X[k])) {
                    pairAt(k, k + 1);
                    break;
                }
        }
        return true;
    }
    default:
        return false;
    }
}

int CalibrateLane(COdCalibParam& c, CMwAnalyse& analysis)
{
    CMwLaneParam* lane = analysis.current;
    if (!lane || c.rawMinimum == c.rawMaximum || c.valueMinimum == c.valueMaximum || c.valueMinimum <= 0)
        return 1;
    double probe = 0.0;
    if (c.curveType == kCurveSmooth && c.coefficientCount < 2)
        return 1;
    if (c.curveType == kCurveExperimental && !EvaluateCurve(c, c.rawMinimum, probe))
        return 1;
    for (size_t i = 0; i < lane->spotVolumes.size(); ++i) {
        double value = -1.0;
        if (i < lane->spotFlags.size() && lane->spotFlags[i] && !EvaluateCurve(c, lane->spotVolumes[i], value))
            value = -1.0;
        lane->spotQuantities.push_back(value);
    }
    return 0;
}

void ComputeLaneQuantities(CMwAnalyse& analysis)
{
    CMwLaneParam* const saved = analysis.current;
    for (const auto& lane : analysis.lanes) {
        if (lane->spotVolumes.empty())
            continue;
        analysis.current = lane.get();
        lane->spotQuantities.clear();
        const uint8_t mode = analysis.reference.mode;
        const int failed = mode == 1 || mode == 2 || mode == 4 ? analysis.reference.ComputeLaneValues(analysis)
                                                               : CalibrateLane(analysis.calibration, analysis);
        if (failed) {
            lane->spotQuantities.clear();
            lane->spotQuantities.assign(lane->spotVolumes.size(), -1.0);
        }
    }
    analysis.current = saved;
}

bool TogglePointUse(COdCalibParam& c, int x, int y)
{
    const double rawRange = double(c.rawMaximum) - double(c.rawMinimum);
    const double valueRange = c.valueMaximum - c.valueMinimum;
    if (rawRange == 0 || valueRange == 0)
        return false;
    const MwRect& g = c.graphRect;
    const size_t known = Known(c).size();
    const size_t n = std::min({c.rawValues.size(), c.usedFlags.size(), known});
    for (size_t j = 0; j < n; ++j) {
        const int k = PairedValueIndex(c, int(j), false);
        if (k < 0)
            continue;
        const int py = int(g.bottom - (double(c.rawValues[j]) - double(c.rawMinimum)) / rawRange * (g.bottom - g.top));
        const int px = int(g.left + (Known(c)[size_t(k)] - c.valueMinimum) / valueRange * (g.right - g.left));
        if (x >= px - 4 && x < px + 4 && y >= py - 4 && y < py + 4) {
            c.usedFlags[j] = c.usedFlags[j] ? 0 : 1;
            return true;
        }
    }
    return false;
}

} // namespace lanix
