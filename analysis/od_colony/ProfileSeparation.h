#pragma once
// Overlays edited on the plot of a lane profile: the background line (a
// polyline of draggable points, or one level dragged up and down) and the
// numbered separations drawn as bars along the plot's bottom. None of these
// objects has a window of its own: the profile viewer passes them its mouse
// events, scroll offsets and plot rectangle and lets them draw into its
// device context. Profile coordinates are a position along the lane and a
// grey value; screen coordinates are the viewer's client coordinates.
#include "analysis/app/KDToolTip.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Wnd.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CDC;

namespace lanix {

// One point of the background line: a position along the profile and a
// grey value, with its handle on the plot.
class CDefinedPoint : public CWnd
{
public:
    CDefinedPoint();                    // (0, 0) without a pen
    CDefinedPoint(int x, int value);    // with the point pen
    ~CDefinedPoint() override;

    void SetPoint(int x, int value);
    void GetPoint(int& x, int& value) const;
    void SetLimits(int xMin, int xMax);
    // The value at a screen height: clamped to 0 .. valueMax.
    int ValueFromY(int screenY) const;
    // The point on the screen for the given scroll offsets.
    POINT ScreenPoint(int scrollX, int scrollY) const;
    void CopyDisplay(const CDefinedPoint& from);
    void CreateToolTip(CWnd* owner);

    void Draw(CDC* dc, int scrollX, int scrollY, const RECT& plot);
    // Editable line: drags the point while the left button is down.
    BOOL OnMouseMove(UINT flags, int x, int y, CWnd* owner);
    // Level form: a press at the height of the handle grabs the level.
    BOOL GrabLevel(UINT flags, int x, int y, int scrollX, int scrollY);
    BOOL OnMouseMoveLevel(UINT flags, int x, int y, CWnd* owner);
    // The value pop-up at a point of the owner's client area, or hidden.
    void ShowTip(int x, int y);
    void HideTip();

    HCURSOR dragCursor = nullptr;
    HCURSOR normalCursor = nullptr;
    int x = 0;
    int value = 0;
    CRect handle;
    int xOffset = 0;
    int yBase = 0;
    int valueMin = 0;
    float scale = 1.0f;
    int scrollX = 0;
    int scrollY = 0;
    int valueMax = 0;
    uint8_t dragging = 0;
    std::unique_ptr<CKDToolTip> tooltip;
    std::unique_ptr<CPen> pen;
    int xMin = 0;
    int xMax = 0;

private:
    void Follow(int mx, int my);
};

// The background line: points in increasing position, editable (drag,
// add by a click, delete by a right click) or one level.
class CBrokenLine
{
public:
    CBrokenLine();
    virtual ~CBrokenLine();
    CBrokenLine(const CBrokenLine&) = delete;
    CBrokenLine& operator=(const CBrokenLine&) = delete;

    void RemoveAll();
    BOOL GetFirstPoint(CDefinedPoint*& point);
    BOOL GetNextPoint(CDefinedPoint*& point);
    size_t GetCount() const { return points.size(); }
    CDefinedPoint* GetAt(size_t i) const { return i < points.size() ? points[i].get() : nullptr; }
    void SetMode(bool editable, int endX);
    void SetEditable(bool editable);
    // Level form: refused (the point is deleted) when a point is held.
    BOOL AddPoint(std::unique_ptr<CDefinedPoint> point);
    // Editable form: index 0 puts it first, n after the n-th point.
    void InsertPointAfter(std::unique_ptr<CDefinedPoint> point, int index);
    // Between the two neighbours whose positions enclose it; not taken
    // without such a pair.
    BOOL InsertPoint(std::unique_ptr<CDefinedPoint> point, CWnd* owner);
    void SetDisplay(int xOffset, int yBase, int valueMin, float scale, int valueMax, CWnd* owner);
    // Inner points may move up to 2 positions from their neighbours.
    void UpdateLimits();

    // TRUE when a point was added.
    BOOL OnLButtonDown(UINT flags, int x, int y, int scrollX, int scrollY, CWnd* owner);
    // The point under or moved by the mouse, or null.
    CDefinedPoint* OnMouseMove(UINT flags, int x, int y, CWnd* owner);
    BOOL OnLButtonUp(CWnd* owner);
    // TRUE when an inner point was deleted.
    BOOL OnRButtonDown(UINT flags, int x, int y, CWnd* owner);
    void Draw(CDC* dc, int scrollX, int scrollY, int plotLeft, int plotTop, int plotRight, int plotBottom);

    uint8_t armed = 0;
    std::vector<std::unique_ptr<CDefinedPoint>> points;
    size_t cursor = 0;
    COLORREF penColour;
    uint8_t editable = 1;
    int endX = 0;
};

// A numbered interval of profile positions, drawn as a labelled bar.
class CSeparation : public CWnd
{
public:
    CSeparation(int start, int end, int number, bool hatched);
    ~CSeparation() override;

    void GetRange(int& start, int& end, uint8_t& hatched) const;
    void GetRects(CRect& bar, CRect& startHandle, CRect& endHandle) const;
    void GetBoundaryRects(CRect& start, CRect& end) const;
    // The bar's column: its left and right, the start handle's top, its bottom.
    CRect Column() const;

    BOOL OnLButtonDown(UINT flags, int x, int y, int scrollX, int scrollY, bool toggle);
    // A press on a gap mark beside the bar takes that end of the bar (asked
    // only when no separation's bar or handles take the press).
    BOOL GrabGapMark(int x, int y, int scrollX, int scrollY);
    BOOL OnMouseMove(UINT flags, int x, int y, CWnd* owner, bool toggle);
    void Draw(CDC* dc, int scrollX, int scrollY, int plotLeft, int plotTop, int plotRight, int plotBottom,
              int bottomMargin, CBrush* gapBrush);
    void DrawBoundaries(CDC* dc, int scrollX, int scrollY, int left, int top, int right, int bottom,
                        int bottomMargin);

    HCURSOR dragCursor = nullptr;
    HCURSOR normalCursor = nullptr;
    int start = 0;
    int end = 0;
    uint8_t hatched = 0;
    int number = 0;
    uint8_t dragging = 0;
    int xOffset = 0;
    uint8_t dragMode = 0;   // 0 none, 1 whole bar, 2 start edge, 3 end edge
    CRect bar;
    CRect startHandle;
    CRect endHandle;
    CRect startMark;   // the gap marks beside the bar, as last drawn
    CRect endMark;
    CRect startBoundary;
    CRect endBoundary;
    int lowerLimit = 0;
    int upperLimit = 0;
    int scrollX = 0;
    int scrollY = 0;
    CBrush barBrush;
    CPen hatchPen;
    CPen boundaryPen;
    int gap = 3;
};

// The separations of a profile in position order, numbered from 1.
class CListSeparation
{
public:
    CListSeparation() = default;
    virtual ~CListSeparation();
    CListSeparation(const CListSeparation&) = delete;
    CListSeparation& operator=(const CListSeparation&) = delete;

    // Takes the separation in position order; false when it overlaps.
    BOOL AddSorted(std::unique_ptr<CSeparation> separation);
    // A new separation numbered index (the later ones move up); refused
    // unless start + 2 < end. TRUE when it stands at place index.
    BOOL AddSeparation(int start, int end, int index, bool hatched);
    void InsertAfter(std::unique_ptr<CSeparation> separation, int index);
    BOOL RemoveAt(int index, int& start, int& end, uint8_t& hatched);
    BOOL GetAt(int index, CSeparation*& separation) const;   // 1-based
    BOOL GetFirst(CSeparation*& separation);
    BOOL GetNext(CSeparation*& separation);
    int GetCount() const { return int(separations.size()); }

    void SetDisplay(int xOffset, int minPosition, int maxPosition);
    void SetGap(int gap);
    void UpdateLimits();

    BOOL OnLButtonDown(UINT flags, int x, int y, int scrollX, int scrollY, CWnd* owner, bool toggle);
    BOOL OnLButtonUp(CWnd* owner);
    CSeparation* OnMouseMove(UINT flags, int x, int y, CWnd* owner, bool toggle);
    // The place for a click: the first separation whose start handle lies
    // right of x, or count + 1.
    BOOL FindInsertIndex(int x, int& index) const;
    BOOL FindAt(int x, int y, int& index) const;

    void Draw(CDC* dc, int scrollX, int scrollY, int plotLeft, int plotTop, int plotRight, int plotBottom,
              int bottomMargin);
    void DrawBoundaries(CDC* dc, int scrollX, int scrollY, int left, int top, int right, int bottom,
                        int bottomMargin);

    std::vector<std::unique_ptr<CSeparation>> separations;
    size_t cursor = 0;
    int xOffset = 0;   // given by SetDisplay, taken by each separation added
    int minPosition = 0;
    int maxPosition = 0;
    int gap = 3;
};

} // namespace lanix
