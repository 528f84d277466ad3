#pragma once
// Calibration curves of the optical-density block: collection of the
// calibration points (measured volume, known value), their ranges, the
// linear, smooth (polynomial) and logarithmic fits, and the evaluation of a
// lane's spots. Fits work on volumes shifted by the raw minimum and values
// shifted by the value minimum.
#include "analysis/od_colony/OdBlocks.h"

#include "platform/gdi/GdiTypes.h"

#include <vector>

class CDC;
class CPen;
struct TEXTMETRIC;

namespace lanix {

class CMwAnalyse;

enum OdCurveType : uint8_t { kCurveExperimental = 0, kCurveLinear = 1, kCurveSmooth = 2, kCurveLogarithmic = 3 };

// With rebuild false an existing point set stays. Otherwise the points are
// the flagged spots of the current lane (reference lane n > 0), or one point
// per known value filled from the assignment table (reference lane 0; entries
// naming a value past the known values are removed from the table).
void CollectCalibrationPoints(COdCalibParam& calib, CMwAnalyse& analysis, bool rebuild);
void ComputeInputRange(COdCalibParam& calib);
void ComputeValueRange(COdCalibParam& calib);
void FitCurve(COdCalibParam& calib);
// Appends one calibrated value per spot of the current lane to its spot
// quantities (-1 for spots that take no part); 1 (nothing appended) when the
// ranges are empty, the value minimum is not positive or the curve cannot be
// evaluated, else 0.
int CalibrateLane(COdCalibParam& calib, CMwAnalyse& analysis);
// The quantity step of every lane that has spot volumes: its quantities
// emptied and computed again, by the volume reference in its modes 1, 2 and 4
// and by the calibration curve otherwise; a lane whose quantities cannot be
// computed gets -1 for every spot. The current lane stays current.
void ComputeLaneQuantities(CMwAnalyse& analysis);
// The value of one volume on the fitted curve; false when it has none.
bool EvaluateCurve(const COdCalibParam& calib, uint32_t volume, double& value);
// The known value index paired with point j by the fits (paired count m) or
// by the experimental curve (number of known values); -1 outside the values.
int PairedValueIndex(const COdCalibParam& calib, int j, bool experimental);

// The click test on the last drawn graph: toggles the used flag of the first
// point whose 8 x 8 square holds (x, y); false when none does.
bool TogglePointUse(COdCalibParam& calib, int x, int y);

// Least-squares polynomial with `count` coefficients (c0 upwards) through the
// points, by the normal equations; false when they are singular.
bool FitPolynomial(const std::vector<double>& x, const std::vector<double>& y, int count, double* coefficients);

// The calibration graph of the result pane, from origin over the pane width,
// in the context's font of the given metrics: title, plot frame and axes,
// and with non-empty ranges the ticks, the points (used and excluded pens),
// their legend and the curve (or, for contradictory experimental data, the
// message saying so). Stores the plot rectangle for the click test; gives
// the plot's size, 0 x 0 when the ranges are empty.
SIZE DrawGraph(COdCalibParam& calib, CDC* dc, POINT origin, int width, const TEXTMETRIC& tm, CPen* usedPen,
               CPen* excludedPen, CPen* curvePen);
// The consistency message of experimental data (empty when consistent).
QString ConsistencyMessage(const COdCalibParam& calib);

} // namespace lanix
