#pragma once
// Hierarchical clustering of a similarity matrix (eight methods) and the
// geometry of its horizontal dendrogram drawing.
#include "analysis/tools/AnalysisArchive.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CArchive;
class CDC;
struct TEXTMETRIC;

namespace lanix {

class CKDMatrix;
class CMwAnalyse;

// What a drawing of the dendrogram consists of, in device pixels.
struct DendroDrawing
{
    struct Line
    {
        MwPoint from;
        MwPoint to;
    };
    struct Text
    {
        MwPoint at;
        QString text;
    };
    MwRect frame;             // the white frame
    Text title;
    std::vector<Line> scale;  // axis and ticks
    std::vector<Text> scaleLabels;
    std::vector<Text> labels; // one per leaf
    std::vector<Line> tree;
    std::vector<MwRect> dots; // node dots (ellipse bounds)
};

class CKDDendro
{
public:
    static QString MethodTitleSuffix(int method);
    void SetDistanceDisplay(bool flag);
    void Build(int method, const CKDMatrix& matrix, int threshold);
    // Geometry of the drawing at (x, y) with the text height and average
    // character width; rowHeight is the height of a label text.
    DendroDrawing Layout(int x, int y, int textHeight, int charWidth, int rowHeight, bool lanesBeside,
                         const CMwAnalyse* names);
    // Draws the dendrogram at (x, y) in the context's font of the given
    // metrics; the drawing extent is left in extent. Nothing without leaves.
    void Draw(CDC* dc, int x, int y, const TEXTMETRIC& tm, bool lanesBeside, const CMwAnalyse* names);
    // The scale's labels where they are drawn in the context's font: as laid
    // out, except that the end labels are kept inside the frame and where
    // they would run into their neighbours they move outwards and, when that
    // is not enough, the neighbour moves inwards, until a blank separates
    // each pair.
    static std::vector<DendroDrawing::Text> SpacedScaleLabels(CDC* dc, const DendroDrawing& drawing);
    void Serialize(CArchive& ar);

    QStringList leafLabels;
    std::vector<int32_t> history;
    std::vector<int32_t> leafOrder;
    int32_t n = 0;
    int32_t method = 0;
    int32_t distanceDisplay = 0;
    double tolerance = 0.0;
    QString title;
    const CKDMatrix* matrix = nullptr;
    std::vector<int32_t> levelMarks1 = std::vector<int32_t>(202, -1); // 101 pairs
    std::vector<int32_t> levelMarks2 = std::vector<int32_t>(202, -1);
    std::vector<int32_t> levelMarks3 = std::vector<int32_t>(101, 1);
    int32_t reserved[3] = {};
    int32_t workOrigins[10] = {};
    int32_t rowHeight = 0;
    int32_t layout[14] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    MwPoint extent;
    int32_t lanesBeside = 0;
    int32_t groupingLaneCount = 0;
    int32_t threshold = -1;
    QStringList groupLists;
    std::vector<int32_t> groupInts;
    QStringList groupTexts1;
    QStringList groupTexts2;
    std::vector<int32_t> patternCounts;
    int32_t spareInt = 0;
    uint8_t spareFlag = 0;

private:
    void BuildTitle();
};

} // namespace lanix
