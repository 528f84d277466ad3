#pragma once
// The calibration of a molecular-weight analysis: the marker lane, the known
// values of its bands and which band carries each value. A band position
// becomes a value by a natural cubic spline through four consecutive marker
// points, and outside the marker range by the straight line through the two
// nearest points.
#include "analysis/tools/AnalysisArchive.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CArchive;
class CDC;
class CPen;
struct TEXTMETRIC;

namespace lanix {

class CMwAnalyse;
class CMwLaneParam;

// Calibration points built for one calibration (x increasing).
struct CalibrationPoints
{
    std::vector<double> x;
    std::vector<double> y;
    int Count() const { return int(x.size()); }
};

class CMwMarkerParam
{
public:
    void Serialize(CArchive& ar);

    void SetValues(const std::vector<double>& newValues);
    // Value-list files: one value a line, "%7.3f" without its leading blanks;
    // a 0 after the first line ends the list. A file that cannot be read, or
    // is no value list (bytes that are not text, a line before the end that
    // is not one finite, positive number, no value at all), leaves the block
    // unchanged; error then names the file and why (the first bad line).
    bool LoadValues(const QString& path, QString* error = nullptr);
    // LoadValues, telling the user in a box when the file was refused.
    bool LoadValuesOrTell(const QString& path);
    bool SaveValues(const QString& path);
    // The reading of LoadValues from the file's bytes.
    static std::vector<double> ParseValues(const QByteArray& bytes);
    // Why the bytes are no value list; empty when ParseValues may read them.
    static QString ValueListFault(const QByteArray& bytes);

    // Fits the band-of-value array to the marker lane (which becomes the
    // analysis's current lane).
    void CheckAssignments(CMwAnalyse& analysis, bool rebuild);
    // On the analysis's current lane: removes bands at the position of the
    // band before them; the band count left.
    int RemoveDuplicateBands(CMwAnalyse& analysis);
    int CountAssignedValues() const;
    // The points of the marker lane; the largest value collected (0 for none).
    double CollectCalibrationPoints(const CMwLaneParam* markerLane, CalibrationPoints& points) const;
    // The calibrated value of a whole-pixel position (at least 4 points).
    static double CalibratedValueAt(int position, int laneLength, const CalibrationPoints& points);
    // The spline of four points evaluated on interval k (1 to 3), without the guard.
    static double SplineValue(const double x[4], const double y[4], int k, double p);
    // The two outer lines of a calibration (at least 2 points): the front
    // line's value at position 0, and where the rear line reaches 0 (or the
    // lane's end) with its value there.
    static double FrontLineAtZero(const CalibrationPoints& points);
    static void RearLineEnd(const CalibrationPoints& points, int laneLength, int& position, double& value);
    void CorrectMarkerLaneValues(CMwLaneParam& lane) const;
    void EnforceDecreasingValues(CMwLaneParam& lane, std::vector<double>& values) const;
    // Manual assignment: may the 0-based band go to the selected value?
    bool CanAssignBand(const CMwAnalyse& analysis, int band) const;

    // Where the marker display stands: the lane strip's origin, the marker
    // lane's size, the orientation and the report font's metrics.
    struct DisplayGeometry
    {
        int ox = 0;
        int oy = 0;
        int laneWidth = 0;
        int laneHeight = 0;
        bool horizontal = false;
        int charHeight = 14;  // H
        int charWidth = 7;    // W
        int topLimit = 0;
    };
    // The first value box as the marker values are drawn; stored for the
    // hit tests.
    // The marker display as the analysis was last drawn; the character
    // metrics from the given ones, else from the analysis's.
    static DisplayGeometry GeometryOf(CMwAnalyse& analysis, const TEXTMETRIC* tm = nullptr);
    MwRect ComputeFirstBox(const DisplayGeometry& g);
    MwRect ValueBox(const DisplayGeometry& g, int k) const;
    enum class Click { NotHandled, Handled, HandledWithBeep };
    // A left click in the drawing space of the marker display.
    Click OnLButtonDown(int x, int y, const CMwAnalyse& analysis, const DisplayGeometry& g);
    // True while the mouse should be captured (manual mode, a value
    // selected, the point over the marker lane strip).
    bool WantsCapture(int x, int y, const DisplayGeometry& g) const;

    // The marker value boxes and the calibration graph of the marker page's
    // report; each gives the right and bottom extent of what it drew, (0, 0)
    // when there is nothing to draw.
    MwPoint DrawMarkerValues(CDC* dc, CMwAnalyse& analysis, int topLimit, int bottomLimit, CPen* oddPen,
                             CPen* evenPen, const TEXTMETRIC& tm);
    MwPoint DrawCalibrationCurve(CDC* dc, CMwAnalyse& analysis, int rightLimit, int bottomLimit, CPen* pen,
                                 const TEXTMETRIC& tm);

    QString fileRead;
    QString fileWritten;
    uint8_t typedValues = 1;
    int32_t markerLane = 1;
    int16_t assignmentMode = 0;
    std::vector<double> values;
    std::vector<int32_t> bandOfValue;
    MwRect firstBox;
    int32_t selectedValue = 0;

private:
    // Value i carries a band of the lane (index 1 to the band count).
    bool HasBand(size_t i, const CMwLaneParam& lane) const;
    // ... and is not 0: it is a calibration point.
    bool TakesPart(size_t i, const CMwLaneParam& lane) const;
};

} // namespace lanix
