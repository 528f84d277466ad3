#pragma once
// The lane shapes of an optical-density analysis: rectangles (possibly
// slanted) drawn with the lane frame, free-form outlines clicked point by
// point, and lanes generated from a plate grid. Every shape ends up as an
// ordinary lane with two borders; this block holds what the shapes need
// besides the lanes and builds the lanes' borders.
#include "analysis/app/KDRectTracker.h"
#include "analysis/tools/AnalysisArchive.h"

#include <QString>

#include <cstdint>
#include <vector>

class CArchive;
class CDib;
class CWnd;

namespace lanix {

class CMwAnalyse;
class CMwLaneParam;

// The plate grid laid over an image: a rectangle, optionally sheared, split
// into rows and columns of rectangular cells (automatic OD grid) or of
// circular wells (microtitration plate).
class CKDAutoDoRectTracker : public CKDRectTracker
{
    DECLARE_DYNCREATE(CKDAutoDoRectTracker)

public:
    CKDAutoDoRectTracker() = default;
    ~CKDAutoDoRectTracker() override = default;

    // The base tracker's record, then rows, columns, first size, second size
    // and the kind as five 16-bit values. Loading turns a first size of 0
    // into 1 and keeps the second size above the first.
    void Serialize(CArchive& ar) override;

    int GetRowCount() const { return rows; }
    int GetColumnCount() const { return columns; }
    int GetInnerSize() const { return firstSize; }
    int GetOuterSize() const { return secondSize; }
    uint8_t IsAutoOD() const { return autoOD; }
    void SetAutoOD(uint8_t value) { autoOD = value; }
    // Each setter takes a smaller value, or a larger one that the cells allow.
    void SetRowCount(int n);
    void SetColumnCount(int n);
    void SetInnerSize(int v);
    void SetOuterSize(int v);
    bool CanSetCounts(int r, int c) const;
    bool CanSetSizes(int s2, int s1) const;
    // Row and column positions from the frame, counts and sizes; clamps the sizes.
    void RebuildGrid();
    void ShiftGrid(int dx, int dy);

    // ---- geometry of the drawing (image pixels)
    struct Segment
    {
        POINT from;
        POINT to;
    };
    // How far the lines and labels of later rows (columns) are pushed down
    // (right): the last row's extra height over the first, 0 for one row.
    int RowStagger() const;
    int ColumnStagger() const;
    // Automatic OD grid: the two lines of every row edge, then of every column edge.
    std::vector<Segment> GridLines() const;
    // Microtitration plate: the box of every well's circle of the radius, row
    // by row (one pixel wider than high, as the wells are drawn).
    std::vector<CRect> WellBoxes(int radius) const;
    // Row and column label texts ("%2d " numbers, "%2s " letters).
    QString RowLabel(int i) const;
    QString ColumnLabel(int j) const;
    // Places the labels for a font of the average character width and text
    // height: fills the row and column label rectangles.
    void LayoutLabels(int charWidth, int textHeight);
    // Automatic OD grid: fills the gap handle rectangles (two per row and per
    // column) and gives the lines that join the drawn ones to the frame.
    void LayoutGapHandles(std::vector<Segment>* joins);

    // The frame (with its handles when asked), the grid lines or wells, the
    // labels and the gap handles, through the base tracker's zoom and clip.
    // Outer wells and grid lines take the pen and brush the caller selected.
    void Draw(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip);

    // Mouse (image pixels). A press on a label drags its row or column, on a
    // gap handle (automatic OD grid, not the outer edges) that edge; anything
    // else goes to the base tracker, whose move keeps the positions (shifted)
    // and whose resize rebuilds them.
    BOOL OnLButtonDown(CWnd* window, int x, int y);
    BOOL OnMouseMove(CWnd* window, int x, int y);
    BOOL OnLButtonUp(CWnd* window, int x, int y);

    std::vector<uint16_t> columnPositions;
    std::vector<uint16_t> rowPositions;
    int32_t rows = 1;
    int32_t columns = 1;
    int32_t firstSize = 1;
    int32_t secondSize = 1;
    int32_t sizeLimit = 1;
    std::vector<CRect> rowLabelRects;
    std::vector<CRect> columnLabelRects;
    // 0 none, 1 row label, 2 column label, 3 row gap edge, 4 column gap edge.
    int32_t dragKind = 0;
    int32_t dragIndex = 0;
    uint8_t autoOD = 0;
    // Set when a gap typed on the grid page was taken, cleared when a count,
    // rotation or circle was taken or the definitions reset (not stored).
    uint8_t changedByHand = 0;
    int32_t lettersOnRows = 0;
    std::vector<CRect> rowGapRects;
    std::vector<CRect> columnGapRects;

private:
    void DragRow(int i, int delta);
    void DragColumn(int j, int delta);
};

class COdRectParam
{
public:
    // Optical-density modes of the analysis.
    enum Mode : int { Rectangles = 0, FreeForm = 1, Grid = 2 };

    COdRectParam() { grid.lettersOnRows = gridOrientation; }

    // Version 2 when written: version, current lane, selected lanes (count,
    // then ints), grid orientation, grid built flag, the grid tracker, then
    // (version 2 on) the column and row positions as word arrays. A version-1
    // record rebuilds the positions from the grid. Free-form points are not
    // stored.
    void Serialize(CArchive& ar);

    // The lane operations below take the analysis whose lanes they edit and
    // its optical-density mode.

    // Makes lane n current and gives its bounding rectangle (empty when there
    // is no lane n).
    MwRect GetLaneRect(CMwAnalyse& analysis, int n) const;
    // Smallest and largest x and y over the first border and the same indices
    // of the second; all 0 when the first border is empty or reaches left of
    // the image. Throws std::invalid_argument when the second border is
    // shorter than the first.
    static MwRect GetBorderBox(const CMwLaneParam& lane);
    // The last lane whose box grown by 3 pixels holds the point; 0 when none.
    int HitTest(CMwAnalyse& analysis, MwPoint point) const;
    bool SelectRect(CMwAnalyse& analysis, int mode);
    bool SelectAt(CMwAnalyse& analysis, int mode, MwPoint point);
    void UpdateLaneFromTracker(CMwAnalyse& analysis, int mode);
    MwRect GetAllLanesRect(CMwAnalyse& analysis, int mode) const;
    bool CloseFreeForm(CMwAnalyse& analysis, int mode);
    void DeleteLane(CMwAnalyse& analysis, int mode, int n);
    void CopyLane(CMwAnalyse& analysis, int mode, int n);
    void AddDefaultLane(CMwAnalyse& analysis, int mode);
    // A new rectangle lane from the analysis' lane frame as it stands.
    void AddTrackerLane(CMwAnalyse& analysis, int mode);
    // Lanes and their spots from the plate grid; nothing when the grid is
    // already built and force is false. A grid of zero width or height, or
    // an image whose pixels cannot be read, builds no lane.
    void BuildGridLanes(CMwAnalyse& analysis, CDib* image, bool force);

    int32_t currentLane = 0;
    std::vector<int32_t> selectedLanes;
    std::vector<MwPoint> freeFormPoints;
    CKDAutoDoRectTracker grid;
    int32_t gridOrientation = 1;
    int32_t gridBuilt = 0;

private:
    // Sets the analysis' lane orientation from a lane box (the grid's in grid mode).
    void SetOrientation(CMwAnalyse& analysis, int mode, const MwRect& box) const;
};

} // namespace lanix
