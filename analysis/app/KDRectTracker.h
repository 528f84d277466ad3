#pragma once
// The analysis program's editable region on an image: a rectangle that can be
// slanted into a parallelogram (offset x shifts the bottom edge sideways,
// offset y drops the right edge), with eight handles, kept 3 pixels inside
// the image and at least 12 pixels wide and high, dragged and resized with
// the mouse, drawn at any zoom and stored in analysis files. The rules it
// shares with the acquisition program's trackers (margin, minimum size,
// handle and body drags, holding the mouse) are those of TrackerGeometry. All coordinates
// given to a tracker are image pixels; drawing converts them into the view
// with the zoom and clip rectangle stored in the tracker.
#include "acquisition/ui/TrackerGeometry.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Object.h"

#include <array>
#include <cstdint>

class CArchive;
class CDC;
class CWnd;

namespace lanix {

class CKDRectTracker : public CObject
{
    DECLARE_DYNCREATE(CKDRectTracker)

public:
    static constexpr int kMargin = oz::toolkit::tracker::kMargin, kMinSize = oz::toolkit::tracker::kMinSize,
                         kMinBounds = oz::toolkit::tracker::kMinBounds, kHandleHalf = 3;
    // Hit parts.
    static constexpr int kHitNothing = -2, kHitBody = -1;
    // The program's colour of lanes and regions.
    static constexpr uint32_t DEF_LANE_COLOR = 506;

    // The first form (true) sets its first rectangle without handles and
    // moves with the arrow cursor; the second (the default) lays out its
    // handles and moves with the four-way cursor.
    CKDRectTracker();
    explicit CKDRectTracker(bool firstForm);
    ~CKDRectTracker() override = default;

    // Bounds width and height (at least 18 each), rectangle, offsets (16-bit),
    // zoom x and y: 44 bytes. Loading applies the rectangle again through
    // SetTrackRect; a short record throws CArchiveException(endOfFile).
    void Serialize(CArchive& ar) override;
    // Bounds, rectangle and zooms (40 bytes), without the offsets; loading
    // takes the rectangle as it is.
    virtual void SerializeRect(CArchive& ar);

    void SetBounds(int width, int height);
    int GetBoundsWidth() const { return m_boundsWidth; }
    int GetBoundsHeight() const { return m_boundsHeight; }
    // Keeps the rectangle inside the bounds (with the offsets) and at least
    // 12 pixels; an empty rectangle empties it; a left or top of 2 or less
    // is refused (false, nothing changes).
    BOOL SetTrackRect(const RECT& rect);
    // With the square flag: a square inside the bounds, the offsets not
    // applied and the handles rebuilt at the next drawing.
    void SetSquareRect(int left, int top, int right, int bottom, bool square);
    const CRect& GetRect() const { return m_rect; }
    void SetOffsetX(int offset);
    void SetOffsetY(int offset);
    int GetOffsetX() const { return m_offsetX; }
    int GetOffsetY() const { return m_offsetY; }
    void UpdateHandles();
    // The handle rectangles (image pixels); an index outside 0..7 throws std::out_of_range.
    const CRect& GetHandle(int index) const;
    // The four corners: top-left, top-right, bottom-right, bottom-left.
    void GetCorners(POINT corners[4]) const;
    void GetBoundingRect(RECT& rect) const;
    int GetHitPart() const { return m_hitPart; }
    bool IsDragging() const { return m_dragging; }
    double GetZoomX() const { return m_zoomX; }
    double GetZoomY() const { return m_zoomY; }
    // The scale the tracker was last drawn at.
    void SetZoom(double zoomX, double zoomY);
    void SetHandlesShown(bool on) { m_handlesShown = on; }

    // Mouse (image pixels).
    BOOL BeginDrag(CWnd* window, int x, int y);
    BOOL EndDrag(CWnd* window, int x, int y);
    // Resizes by the handle or moves the body while the mouse is captured,
    // else follows the hovering pointer; true while something changed.
    BOOL Track(CWnd* window, int x, int y, bool square);
    BOOL OnMouseDown(CWnd* window, int x, int y) { return BeginDrag(window, x, y); }
    BOOL OnMouseUp(CWnd* window, int x, int y) { return EndDrag(window, x, y); }
    BOOL OnMouseMove(CWnd* window, int x, int y) { return Track(window, x, y, false); }

    // Draws in the program's lane colour; at zoom 1 an optional rectangle is
    // drawn in place of the tracker's own.
    void Draw(CDC* dc, const RECT* rect, bool handles, double zoomX, double zoomY, const RECT& clip);
    void DrawScaled(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip);
    void DrawShape(CDC* dc, bool handles, double zoomX, double zoomY, const RECT& clip);
    void DrawOutline(CDC* dc);
    // The eight handles alone, as the last DrawShape placed them, with the
    // DC's pen and a white face: drawn again over what was drawn since.
    void DrawHandles(CDC* dc);

    // Image pixels into the view with the tracker's zoom and clip rectangle.
    void ImageToView(POINT& out, int x, int y) const;
    void ImageRectToView(RECT& out, int left, int top, int right, int bottom) const;
    int ImageToViewX(int x) const;
    int ImageToViewY(int y) const;

protected:
    void SetCursorShape(HCURSOR cursor);
    void LoadCursors();
    // The handle positions of the shape.
    std::array<POINT, 8> HandlePositions() const;

    CRect m_rect;
    int m_boundsWidth = 0;
    int m_boundsHeight = 0;
    std::array<CRect, 8> m_handles{};
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
    bool m_firstForm = false;
    HCURSOR m_cursorArrow = nullptr;
    HCURSOR m_cursorMove = nullptr;
    HCURSOR m_cursorNWSE = nullptr;
    HCURSOR m_cursorNESW = nullptr;
    HCURSOR m_cursorWE = nullptr;
    HCURSOR m_cursorNS = nullptr;
    int m_hitPart = kHitNothing;
    double m_zoomX = 1.0;
    double m_zoomY = 1.0;
    CRect m_clip;
    bool m_handlesShown = true;
};

// The plain area tracker (the frame of annotations, the crop rectangle).
class CKDAreaRectTracker : public CKDRectTracker
{
    DECLARE_DYNCREATE(CKDAreaRectTracker)

public:
    CKDAreaRectTracker() : CKDRectTracker(false) {}
    ~CKDAreaRectTracker() override = default;
    void Serialize(CArchive& ar) override { CKDRectTracker::Serialize(ar); }
};

} // namespace lanix
