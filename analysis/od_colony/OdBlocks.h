#pragma once
// The optical-density parameter blocks that every lane analysis carries:
// background subtraction, spot separation, volume reference and calibration.
// Their data and stored forms; the operations on them are in the files beside
// (RollingBall, OdBackground, SpotSeparation, OdCalibration).
#include "analysis/mw/MwMarker.h"
#include "analysis/tools/AnalysisArchive.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDib;

namespace lanix {

class CMwAnalyse;

// Presence flag (int, 1 when there is an image) then the image's archived form.
void SerializeDibPointer(CArchive& ar, std::unique_ptr<CDib>& image);

struct CNoiseValley
{
    std::vector<MwPoint> points;
    int32_t applied = 0;
    void Serialize(CArchive& ar);
};

struct CNoiseRollingBall
{
    int16_t ballSize = 1;
    void Serialize(CArchive& ar);
};

class COdNoiseParam
{
public:
    COdNoiseParam();
    ~COdNoiseParam();
    // templateFlag: parameter form (no kept image; subtracted flag read as 0).
    void SerializeData(CArchive& ar, bool templateFlag);
    void CreateValleys(int n);
    void CreateValleys2(int n);
    // Highest level of the points of both lists.
    int32_t HighestValleyLevel() const;
    int32_t GetMaxValleyLevel() const { return HighestValleyLevel(); }
    // The current lane's valley of the valley (linear) list, or null.
    CNoiseValley* GetCurrentValley();
    CNoiseValley* GetCurrentValley2();
    // The current lane's valley of the method's list (method 2 the valley
    // list, any other the linear list) is applied and has two points or more.
    bool HasValleys();
    // Every other valley of the list takes the current valley's points.
    void CopyValleysToAllLanes();
    void CopyValleysToAllLanes2();
    void SetAppliedFlags(int32_t value);
    // Both lists become copies of their backups taken at loading.
    void RestoreValleys();
    // Keeps a full copy of the image as it was before subtraction.
    void KeepOriginalImage(const CDib& image);
    void DeleteImageCopy();
    // The image the baselines are taken off and drawn on: the kept
    // unprocessed image once a subtraction is on the shown one (when it is of
    // the shown image's size), else the shown image itself.
    const CDib* BaselineImage(const CDib* shown) const;
    // Lane n (1-based) was deleted out of count + 1 lanes: its valleys go
    // (from both lists and their backups) and the later lanes' follow them.
    void LaneDeleted(int n, int count);

    int16_t method = 1;
    CNoiseRollingBall rollingBall;
    std::vector<CNoiseValley> valleys;
    std::vector<CNoiseValley> linears;
    std::vector<CNoiseValley> valleysBackup;
    std::vector<CNoiseValley> linearsBackup;
    int32_t currentLane = 0;
    std::unique_ptr<CDib> keptImage;
    int32_t subtracted = 0;
    int32_t storedSubtracted = 0;
    int32_t defaultLinearLevel = 0;
};

struct COdSeperationParam
{
    int32_t lane = 0; // 1-based lane the block works on, 0 none
    int32_t gap = 2;
    int32_t showVolume = 1;
    int32_t showHeight = 1;
    int32_t showArea = 1;
    int32_t showQuantity = 1;
    int32_t showMwRf = 1;
    std::vector<uint16_t> tableLanes;
    void SetDefaults();
    void Serialize(CArchive& ar);
    // Lane n was deleted: it leaves the table's lanes, the later lanes take
    // their new numbers, and a lane worked on that is gone gives way to the
    // one now at its number (the last when it was the last).
    void LaneDeleted(int n, int count);
};

struct COdReferenceParam
{
    COdReferenceParam();
    uint8_t mode = 1;
    int16_t referenceLane = 1;
    QString units[4];
    double quantities[3] = {100.0, 100.0, 100.0};
    std::vector<uint16_t> referenceLanes;
    void Serialize(CArchive& ar);
    // Lane n was deleted: a reference lane that is gone leaves no reference
    // lane (0) until one is chosen again; later lanes take their new numbers.
    void LaneDeleted(int n);

    // Quantities of the analysis' current lane by proportion to reference
    // spots (modes 1, 2 and 4), appended to its quantity array: 0 on
    // success, 1 on failure (the array is then left as it was).
    int ComputeLaneValues(CMwAnalyse& analysis);
    // The first lane with the most reference spots (1 when none has any);
    // the current lane is kept. The second form walks the lane frame's lane
    // count instead of the lane list.
    int GetLaneWithMostReferences(CMwAnalyse& analysis);
    int GetLaneWithMostReferencesOfFrame(CMwAnalyse& analysis);
    void SetQuantityForAllLanes(CMwAnalyse& analysis, double quantity);
    // Empty: the result grids then use their own title.
    QString GetColumnTitle() const { return {}; }
};

struct COdCalibParam
{
    CMwMarkerParam knownValues;
    int16_t referenceLane = 1;
    uint8_t curveType = 1;
    uint32_t rawMinimum = 0;
    uint32_t rawMaximum = 0;
    double valueMinimum = 0.0;
    double valueMaximum = 0.0;
    uint8_t reversedOrder = 1;
    std::vector<uint32_t> rawValues;
    std::vector<uint8_t> usedFlags;
    double slope = 0.0;
    double intercept = 0.0;
    double coefficients[6] = {};
    int16_t coefficientCount = 0;
    MwRect graphRect;
    std::vector<uint16_t> referenceLanes;
    int32_t pairedCount = 0;
    std::vector<uint16_t> assignmentLanes;
    std::vector<uint16_t> assignmentSpots;
    std::vector<uint16_t> assignmentValues;
    void Serialize(CArchive& ar);
    // Lane n was deleted: the known values paired with its spots lose their
    // pairs, and the pairs and lane numbers of the later lanes follow their
    // lanes. A calibration lane that is gone gives way to lane 1, the one a
    // new analysis starts from (0 stays: the calibration over all lanes).
    void LaneDeleted(int n);
};

} // namespace lanix
