#pragma once
// The angle tracker drawn over an image to show and set a rotation angle: a
// reference cross through a centre, a line through the centre tilted by the
// angle, two handles on that line and arcs that mark the angle. The angle is
// in degrees, positive counter-clockwise on screen, measured from the
// horizontal or the vertical axis and kept within a limit. Positions are in
// image pixels; drawing takes view coordinates.
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Object.h"

#include <cstdint>

class CArchive;
class CDC;
class CWnd;

class CKDAngleTracker : public CObject
{
    DECLARE_DYNCREATE(CKDAngleTracker)

public:
    // Colour numbers of the pens.
    static constexpr uint32_t DEF_COL_PEN_REFANGLE = 686, DEF_COL_PEN_ROTANGLE = 687, DEF_COL_PEN_VISUANGLE = 688;
    // Hit codes: what a press there drags.
    enum : int { kHitNothing = 0, kHitCentre = 1, kHitCentreY = 2, kHitCentreX = 3, kHitHandleA = 4, kHitHandleB = 5 };

    CKDAngleTracker();
    ~CKDAngleTracker() override;

    // Centre and start point := the point, end point := (0, 0).
    void Init(int x, int y);
    void SetBounds(int left, int top, int right, int bottom);
    // The bounds (and the centre).
    CRect GetRect(CPoint* pCentre = nullptr) const;
    CPoint GetCentre() const { return m_centre; }
    // When the angle differs: takes it and recomputes the end points.
    void SetAngle(double degrees);
    double GetAngle() const { return m_angle; }
    // Sets the reference axis and measures the angle again from the end point.
    void SetHorizontalReference(bool horizontal);
    bool IsHorizontalReference() const { return m_horizontalReference != 0; }
    // The angle of the line from the centre through a point (the end point
    // when none is given), kept within the limit.
    void ComputeAngle(int x, int y);
    void ComputeAngle() { ComputeAngle(m_end.x, m_end.y); }
    void SetLimit(double degrees) { m_limit = degrees; }
    double GetLimit() const { return m_limit; }
    // Image pixels per screen pixel, set before each mouse move.
    void SetScale(double imagePixelsPerScreenPixel) { m_scale = imagePixelsPerScreenPixel; }
    // Gets WM_SHOWWINDOW (0, 0) each time a handle drag computes a new angle.
    void SetNotifyWindow(CWnd* pWnd) { m_pNotify = pWnd; }

    // Mouse in image pixels; non-zero when the tracker took the event.
    int OnLButtonDown(CWnd* pWnd, int x, int y);
    int OnMouseMove(CWnd* pWnd, int x, int y);
    int OnMouseMove(int x, int y) { return OnMouseMove(nullptr, x, y); }
    int OnLButtonUp(CWnd* pWnd, int x, int y);
    // The hit code of a point (the regions in the order centre, handle A,
    // handle B, vertical band, horizontal band).
    int HitTest(int x, int y) const;
    bool IsDragging() const { return m_dragging != 0; }

    // Draws the reference cross, the line, its handles and (for an angle
    // other than 0) the arcs; the bounds and the centre in view coordinates.
    void Draw(CDC* pDC, const CRect& bounds, CPoint centre) const;
    // The two ends of the tilted line: start, end.
    void GetLinePoints(CPoint* pPoints, int& count) const;
    CPoint GetHandleA() const { return m_handleA; }
    CPoint GetHandleB() const { return m_handleB; }

    // The two values, the centre, the end point and the reference flag
    // (int16); loading measures the angle from the end point.
    void Serialize(CArchive& ar) override;

    // End points (start, end) and handles (A, B) of an angle about a centre
    // within bounds.
    static void LineThrough(double angle, bool horizontal, const RECT& bounds, CPoint centre, CPoint& start,
                            CPoint& end, CPoint& handleA, CPoint& handleB);

private:
    void ComputeEndPoints();
    void SetCursorFor(int hit);
    void Notify();

    double m_scale = 0.0;
    double m_limit = 20.0;
    CWnd* m_pNotify = nullptr;
    CPoint m_handleA{0, 0}, m_handleB{0, 0};
    CPoint m_centre{0, 0};
    uint8_t m_dragCode = 0;
    CPoint m_end{0, 0}, m_start{0, 0};
    int32_t m_value1 = 0, m_value2 = 0;
    double m_angle = 0.0;
    int32_t m_horizontalReference = 1;
    CPen m_linePen;
    CPen m_referencePen;
    CPen m_arcPen;
    CRect m_bounds{0, 0, 0, 0};
    int32_t m_dragging = 0;
    HCURSOR m_cursorAll = nullptr, m_cursorWE = nullptr, m_cursorNS = nullptr;
};
