#pragma once
// The angle tracker of the rotation bar: a tilted line through a centre
// that the user drags on the image to give a rotation angle, measured from
// the horizontal or the vertical axis. Points are in image pixels.
#include "platform/ui/Object.h"
#include "platform/gdi/GdiObjects.h"

#include <cstdint>

class CDC;
class CWnd;

class CKDAngleTracker : public CObject
{
    DECLARE_DYNCREATE(CKDAngleTracker)

public:
    CKDAngleTracker();
    ~CKDAngleTracker() override;

    // Centre and start point := the point, end point := (0, 0).
    void Init(int x, int y);
    void SetBounds(int left, int top, int right, int bottom);
    CRect GetRect(CPoint* pCentre = nullptr) const;
    CPoint GetCentre() const { return m_centre; }
    // When the angle differs: takes it and recomputes the end points.
    void SetAngle(double degrees);
    double GetAngle() const { return m_angle; }
    void SetHorizontalReference(bool horizontal);
    bool IsHorizontalReference() const { return m_horizontalReference != 0; }
    void ComputeAngle();
    void SetLimit(double degrees) { m_limit = degrees; }
    double GetLimit() const { return m_limit; }
    void SetScale(double imagePixelsPerScreenPixel) { m_scale = imagePixelsPerScreenPixel; }
    void SetNotifyWindow(CWnd* pWnd) { m_pNotify = pWnd; }

    // Mouse in image pixels; non-zero when the tracker took the event.
    int OnLButtonDown(CWnd* pWnd, int x, int y);
    int OnMouseMove(int x, int y);
    int OnLButtonUp(CWnd* pWnd, int x, int y);
    // Hit code of a point: 1 centre, 4 and 5 the handles, 3 the vertical
    // band, 2 the horizontal band, 0 elsewhere.
    int HitTest(int x, int y) const;
    bool IsDragging() const { return m_dragging != 0; }

    // Draws the line, the reference and the handles; the bounds and the
    // centre given in view coordinates.
    void Draw(CDC* pDC, const CRect& bounds, CPoint centre) const;
    // The two ends of the tilted line (2 points).
    void GetLinePoints(CPoint* pPoints, int& count) const;

private:
    void ComputeEndPoints();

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
    CRect m_bounds{0, 0, 0, 0};
    int32_t m_dragging = 0;
};
