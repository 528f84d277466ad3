#pragma once
// The lane frame laid over the gel: a rectangle (optionally slanted) split
// into equal lanes, vertical or horizontal, with a gap between neighbours;
// and the point-by-point editing of free-form lane borders. In frame mode
// the rectangle is moved and resized with the handles of the tracker family,
// which keeps it 3 pixels inside the image and at least 12 pixels wide and
// high.
#include "analysis/app/KDRectTracker.h"
#include "analysis/tools/AnalysisArchive.h"

#include <cstdint>

class CArchive;
class CDC;
class CWnd;

namespace lanix {

class CMwAnalyse;
class CMwLaneParam;

class CKDMwRectTracker : public CKDAreaRectTracker
{
    DECLARE_DYNCREATE(CKDMwRectTracker)

public:
    CKDMwRectTracker() = default;
    ~CKDMwRectTracker() override = default;

    // ---- the frame as the lanes are laid out from it (the family's
    // rectangle, bounds, offsets and zoom follow these at every drag and drawing)
    MwRect rect;               // left, top, right, bottom in image pixels
    int32_t boundsWidth = 0;   // image bounds
    int32_t boundsHeight = 0;
    int16_t slantX = 0;        // horizontal slant offset (vertical lanes)
    int16_t slantY = 0;        // vertical slant offset (horizontal lanes)
    double zoomX = 1.0;
    double zoomY = 1.0;
    // Stores the rectangle 3 pixels inside the bounds (with the slant) and
    // at least 12 pixels wide and high, as the family keeps it.
    void SetRect(const MwRect& r);
    // The bounds, at least 18 each.
    void SetBounds(int width, int height);

    // ---- own members
    int32_t laneCount = 1;
    int32_t laneGap = 2;
    uint8_t horizontal = 0;
    int32_t freeForm = 0;
    int32_t dragLane = 0;
    int32_t dragPoint = 0;
    uint8_t dragKind = 0;
    MwPoint dragStartFirst;
    MwPoint dragStartSecond;
    MwPoint dragPrevious;
    int32_t dragging = 0;

    // The handle square of border point i of a lane (the first or the
    // second border), in image pixels, right and bottom outside: where the
    // handle is drawn and where a press takes it.
    MwRect HandleSquare(const CMwLaneParam& lane, size_t i, bool first) const;

    // 53 bytes: bounds, rectangle, slant offsets (shorts), zoom, lane count,
    // gap, orientation.
    void Serialize(CArchive& ar) override;

    // True when the lanes would be 16 pixels or narrower, or the frame 15
    // pixels or shorter along the lanes.
    bool IsTooSmall() const;
    // The two borders of lane i (0-based) as the frame lays them out.
    void LaneBorders(int i, MwPoint first[2], MwPoint second[2]) const;

    int BuildLanes(CMwAnalyse& analysis, bool replace, bool force);
    int RelayoutLanes(CMwAnalyse& analysis);
    // Frame drag already done by the caller: re-lays the lanes, or puts the
    // previous rectangle back when they do not fit. True when it stays.
    bool AcceptFrameMove(CMwAnalyse& analysis, const MwRect& previous);

    // ---- frame mode (free-form lanes off), image coordinates
    // Takes the handle or body under the point and begins the drag.
    BOOL OnMouseDown(CWnd* view, int x, int y);
    BOOL OnMouseUp(CWnd* view, int x, int y);
    // Drags the frame and lays the lanes out again; when they no longer fit,
    // the rectangle and the drag state go back to what they were. True while
    // something moved.
    BOOL OnMouseMoveFrame(CWnd* view, int x, int y, CMwAnalyse& analysis);
    // The frame with its handles in the lane colour (nothing with free-form
    // lanes); clip is the part of the image the view shows.
    void Draw(CDC* dc, double zoomX, double zoomY, const RECT& clip);

    // ---- free-form editing, image coordinates; true when the view must redraw
    bool OnLButtonDownPoints(int x, int y, CMwAnalyse& analysis);
    bool OnMouseMovePoints(int x, int y, CMwAnalyse& analysis);
    bool OnLButtonUpPoints(int x, int y, CMwAnalyse& analysis);
    bool OnRButtonDownPoints(int x, int y, CMwAnalyse& analysis);

private:
    // The rectangle as the family keeps it inside the known bounds.
    MwRect Fitted(const MwRect& r) const;
    // The family's state from the frame's fields, and the rectangle back.
    void LoadFamily();
    void StoreFamily();
};

} // namespace lanix
