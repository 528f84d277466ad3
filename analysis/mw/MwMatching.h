#pragma once
// Matching blocks: the selected lanes compared with each other, or with a
// master lane or master value list, into a similarity matrix and dendrogram.
#include "analysis/mw/MwDendro.h"
#include "analysis/mw/MwMarker.h"
#include "analysis/mw/MwMatrix.h"

#include <cstdint>
#include <memory>
#include <vector>

class CArchive;
class CDC;
class CDib;
class CPen;
struct TEXTMETRIC;

namespace lanix {

class CMwAnalyse;
class CGridModel;

class CMWMatchingPara
{
public:
    void Serialize(CArchive& ar);
    std::vector<uint8_t> flags;
    std::vector<double> values;
    std::vector<int32_t> map;
    int32_t masterLane = 0;
    int32_t lane = 0;
};

// What a drawing of a matching block consists of: the dendrogram with the
// lanes' image strips beside it, or the band matrix.
struct MatchingDrawing
{
    struct Strip
    {
        MwRect rect;      // where the strip is drawn
        MwRect source;    // the lane's rectangle in the image (x and y exchanged for vertical lanes)
        int lane = 0;     // lane number (0 for a master value list)
        bool master = false;
    };
    struct Band
    {
        DendroDrawing::Line line;
        bool matched = false;
    };
    DendroDrawing dendrogram;
    std::vector<Strip> strips;
    std::vector<Band> bands;
    std::vector<DendroDrawing::Text> names;
    std::vector<DendroDrawing::Line> dotted;
    MwPoint size;
};

class CMwDendroParam
{
public:
    // The drawing at (x, y): text height, average character width and the
    // height of a label text; size (0, 0) and nothing when valid is 0.
    MatchingDrawing Layout(const CMwAnalyse& analysis, int x, int y, int textHeight, int charWidth, int rowHeight);
    // Draws the block at (x, y) from origin: the dendrogram (with the lanes'
    // strips painted from the image, or the turned image for vertical lanes)
    // or the band matrix. The drawing's size; (0, 0) and nothing drawn when
    // the block is not valid or the matrix has no spread of values.
    MwPoint Draw(CDC* dc, CMwAnalyse& analysis, int x, int y, MwPoint origin, const TEXTMETRIC& tm, CPen* pen,
                 CDib* image, CDib* turnedImage);
    void Compute(CMwAnalyse& analysis, bool masterMode);
    void FillSimilarityGrid(CGridModel& grid, const CMwAnalyse& analysis) const;
    void Serialize(CArchive& ar);
    // The band values of a lane in the analysis unit (-1 for none); false
    // when molecular weights are on and the calibration is unusable.
    static bool LaneBandValues(CMwAnalyse& analysis, int laneIndex, std::vector<double>& values);

    int32_t view = 1;
    double tolerance = 0.0;
    uint8_t toleranceTarget = 1;
    uint8_t coefficient = 0;
    int32_t lanesBeside = 1;
    int32_t valid = 0;
    uint8_t distanceDisplay = 0;
    uint8_t method = 0;
    std::vector<uint8_t> laneSelection;
    CKDMatrix matrix;
    CKDDendro dendrogram;
    CKDMatrix spareMatrix;
    CMwMarkerParam master;
    std::vector<std::unique_ptr<CMWMatchingPara>> records;
};

} // namespace lanix
