#pragma once
// The optical-density analysis of one document: the lanes and blocks of the
// molecular-weight analysis, with the lane shapes (rectangles, free form or
// plate grid), one template file per shape, its own mouse routing and the
// copies of the spot data read from the last template.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/od_colony/OdRect.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CArchive;
class CDC;
class CWnd;

namespace lanix {

class CGridModel;

class COdAnalyse : public CMwAnalyse
{
public:
    static constexpr int32_t kTemplateVersion = 3;
    // Sent to the clicked window while spot picking is on: lane and spot
    // numbers (both 0 when no spot was hit).
    static constexpr unsigned kSpotHitMessage = 0x0400 + 41;

    COdAnalyse();
    // Saves the template (complete lanes) unless the template is the
    // molecular-weight one, when lanes exist or the mode is free form or grid.
    ~COdAnalyse() override;

    // 0 rectangles, 1 free form, 2 grid: the template name follows; any
    // other value is only stored.
    void SetOdMode(int mode);
    static QString TemplateName(int mode);

    // Analysis body: the lane analysis, the mode (16-bit), the lane shapes.
    void Serialize(CArchive& ar) override;
    // Template body (versions 1 to 3 read, 3 written): 1 on success, 0 when
    // the archive fails or the stored frame or lanes do not fit the image.
    int SerializeTemplate(CArchive& ar, int lanesOnly);
    // 0 when the file is missing or cannot be read or written.
    int ReadWriteTemplateFile(const QString& path, bool load, int lanesOnly);
    int SaveTemplate(int lanesOnly);
    // Entry into the analysis; loaded is the document's template-loaded flag.
    void LoadTemplate(int32_t& loaded, bool force);
    void InitAnalysis(bool force, int32_t& loaded) { LoadTemplate(loaded, force); }
    // Puts back the saved step and the template's spot data and replays a
    // stored background subtraction on the document's image, whose display
    // is then rebuilt and the views updated.
    void RestoreTemplateState();

    // The threshold of the separation block's lane to every lane, then the
    // spots of every lane measured again.
    void ApplyThresholdToAllLanes();
    // The spot layout of the separation block's lane to every lane of the
    // same size (the gap enforced on the others first), then the spots of
    // every lane measured again.
    void ApplySpotLayoutToAllLanes();

    // The analysis container's names of the two bodies.
    void SerializeOd(CArchive& ar) { Serialize(ar); }
    int SerializeOdParameters(CArchive& ar) { return SerializeTemplate(ar, 0); }

    // Mouse (image pixels); non-zero when handled. Rectangle lanes are moved
    // and resized by their handles with the lane tracker, which needs the
    // view's window for its mouse capture.
    int OnLButtonDown(CWnd* window, int x, int y);
    int OnLButtonUp(CWnd* window, int x, int y);
    int OnMouseMove(CWnd* window, int x, int y);
    int OnLButtonDownProfile(CWnd* window, int x, int y);
    // The same with the analysis's own mouse window (the image control that
    // the molecular-weight handlers use too).
    int OnLButtonDown(int x, int y) { return OnLButtonDown(mouseWindow, x, y); }
    int OnLButtonUp(int x, int y) { return OnLButtonUp(mouseWindow, x, y); }
    int OnMouseMove(int x, int y) { return OnMouseMove(mouseWindow, x, y); }
    int OnLButtonDownProfile(int x, int y) { return OnLButtonDownProfile(profileWindow, x, y); }
    // The lane and spot (1-based) under the point; the current lane is kept.
    bool HitTestSpot(int x, int y, int& lane, int& spot);
    void SetSpotPicking(uint8_t flag) { pickFlag = flag; }
    // False when a border point of a lane lies right of or below the image.
    bool LanesInsideImage();

    // ---- drawing (platform device context; image pixels into the view
    // through the zoom block)
    // The overlay of the image view: the lane frame or the grid, the lane
    // being drawn, the lanes with their handles and names. The zoom factors
    // and the view's offsets (image pixels) are stored in the zoom block.
    void Draw(CDC* dc, const RECT& view, double zoomX, double zoomY, POINT offset);
    void DrawLanes(CDC* dc);
    // The handle squares of lane n (image pixels): 9 x 9 at the ends of both
    // borders, in the free-form lane mode also at the inner points, each
    // lying inside the lane.
    std::vector<CRect> LaneHandleRects(int n) const;
    // The end of a border of lane n whose corner square (one of the first
    // four of LaneHandleRects) holds the image point, edges included.
    bool CornerHandleAt(int n, int x, int y, MwPoint& corner) const;
    // The lane whose corner square holds the image point: the current lane's
    // first, then the others from the last drawn; 0 when none.
    int CornerLaneAt(int x, int y, MwPoint& corner) const;
    // Where lane n's name of the text extents goes (image pixels): left of a
    // horizontal lane's start or above a vertical lane's start, else after
    // its end; false for a lane without a name place.
    bool LaneNamePosition(int n, int textWidth, int textHeight, POINT& at) const;
    // The marks of lane n's spots (image pixels): a line across the lane at
    // the start and at the end of every spot in use, positions counted from
    // the start of the lane's box along the lane. spots, when given, gets the
    // spot number (from 1) of each line.
    std::vector<CKDAutoDoRectTracker::Segment> SpotLines(int n, std::vector<int>* spots = nullptr) const;
    // The report of the result pane: the calibration graph in group 2 step 2
    // (its size), else 1 x 1.
    void GetReportSize(CDC* dc, double zoom, int& width, int& height);
    // Fills the result grid with the spot table in groups 1 and 2; 1 x 1.
    void GetResultTableSize(CDC* dc, CGridModel& grid, int& width, int& height);

    // Called for the document's views after lanes changed (may be empty).
    std::function<void()> updateViews;

    COdRectParam rects;
    // The handles of the current lane's rectangle while the mouse edits it;
    // the lane frame takes its rectangle (and slant) back.
    CKDRectTracker laneTracker;
    int32_t dragFlag = 0;
    std::vector<std::unique_ptr<CMwLaneParam>> templateLanes;
    int16_t odMode = 0;
    uint8_t pickFlag = 0;
    // The last mouse point while a free-form outline is drawn.
    MwPoint lastMouse;
    // The last spot hit reported while picking (lane, spot).
    MwPoint lastSpotHit;

private:
    bool DrawingOutline() const { return odMode == COdRectParam::FreeForm && !rects.freeFormPoints.empty(); }
    void RecomputeLanes();
    // The lane tracker on the lane frame's rectangle (and slant in the
    // rectangle mode); false when the frame is empty.
    bool LoadLaneTracker();
    bool OnLaneTracker(int x, int y) const;
    void FrameFromLaneTracker();
    // The tracker's rectangle and slant when the drag began.
    CRect m_trackedFrom;
    MwPoint m_trackedSlant;
};

} // namespace lanix
