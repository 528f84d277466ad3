#pragma once
// Editable rectangles drawn over an image: the area selection, the
// auto-exposure and kinetics areas of a document, the regions of a
// composition (in skew mode, where the top and bottom edges shift sideways
// and the rectangle becomes a quadrilateral) and the frame of framed
// annotations. The rectangle is kept in image coordinates inside a bounding
// area, 3 pixels from its edges and at least 12 pixels wide and high.
#include "acquisition/ui/TrackerGeometry.h"
#include "platform/gdi/GdiObjects.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Object.h"

#include <array>
#include <cstdint>

class CArchive;
class CDC;
class CWnd;

class CKDRectTracker : public CObject
{
    DECLARE_DYNCREATE(CKDRectTracker)

public:
    static constexpr int kMargin = oz::toolkit::tracker::kMargin;
    static constexpr int kMinSize = oz::toolkit::tracker::kMinSize;
    static constexpr int kMinBounds = oz::toolkit::tracker::kMinBounds;

    // Hit codes.
    static constexpr int kHitNothing = -2, kHitInside = -1, kHitTopEdge = 15, kHitBottomEdge = 16;

    CKDRectTracker();
    ~CKDRectTracker() override = default;

    // Bounds width, height, rectangle, bottom shift and right drop (16 bits
    // each), view scales. Reading applies the rectangle through SetRect.
    void Serialize(CArchive& ar) override;
    // Bounds, rectangle and view scales only; no clamping on reading.
    virtual void SerializeGeometry(CArchive& ar);

    void SetBounds(int width, int height);
    int GetBoundsWidth() const { return m_boundsWidth; }
    int GetBoundsHeight() const { return m_boundsHeight; }
    void SetRect(const RECT& rect);
    void SetSquareRect(const RECT& rect, bool square);
    const RECT& GetRect() const { return m_rect; }
    void SetSkewMode(bool on) { m_skewMode = on; }
    bool IsSkewMode() const { return m_skewMode; }
    void SetScale(double scale);
    double GetScale() const { return m_scale; }
    void GetOffsets(int& top, int& bottom) const { top = m_topShift, bottom = m_bottomShift; }
    void SetOffsets(int top, int bottom) { m_topShift = top, m_bottomShift = bottom; }
    int GetRightDrop() const { return m_rightDrop; }
    void GetExtendedRect(RECT& rect) const;
    void GetCorners(POINT& tl, POINT& tr, POINT& bl, POINT& br) const;
    void CopyFrom(const CKDRectTracker& other);
    bool IsEditable() const { return m_editable; }
    bool IsDragging() const { return m_dragging; }
    void SetDragging(bool on) { m_dragging = on; }
    int GetHitCode() const { return m_hitCode; }
    const std::array<CRect, 8>& GetHandles() const { return m_handles; }

    int OnLButtonDown(CWnd* window, int x, int y);
    int OnMouseMove(CWnd* window, int x, int y);
    int OnLButtonUp(CWnd* window, int x, int y);
    void DrawTracker(CDC* dc, bool editable, double scaleX, double scaleY, const RECT& clip);

protected:
    void UpdateHandles();
    // The handles used for hit testing: shifts times the scale, half-size 3 x scale.
    std::array<CRect, 8> ScaledHandles() const;
    // The handles around the shape with the given shifts and half-sizes.
    std::array<CRect, 8> MakeHandles(int topShift, int bottomShift, int halfX, int halfY) const;
    // Left and right x of the shape's sides at height y (shifts times the scale).
    void SidesAt(int y, double& leftX, double& rightX) const;
    POINT ToView(int x, int y) const;
    void SetCursorShape(HCURSOR cursor);
    void LoadCursors();

    RECT m_rect{3, 3, 15, 15};
    int m_boundsWidth = kMinBounds;
    int m_boundsHeight = kMinBounds;
    bool m_skewMode = false;
    std::array<CRect, 8> m_handles{};
    double m_scale = 1.0;
    int m_bottomShift = 0;
    int m_topShift = 0;
    int m_rightDrop = 0;
    bool m_dragging = false;
    int m_lastX = 0;
    int m_lastY = 0;
    HCURSOR m_cursorMove = nullptr;
    HCURSOR m_cursorSizeNWSE = nullptr;
    HCURSOR m_cursorSizeNESW = nullptr;
    HCURSOR m_cursorSizeWE = nullptr;
    HCURSOR m_cursorSizeNS = nullptr;
    HCURSOR m_cursorHand = nullptr;
    int m_hitCode = kHitNothing;
    double m_viewScaleX = 1.0;
    double m_viewScaleY = 1.0;
    RECT m_viewClip{0, 0, 0, 0};
    bool m_editable = true;
};

// The tracker with its own pen (solid, 1 pixel, skin colour 391 by default),
// drawn at a display rectangle by the image control.
class CKDAreaRectTracker : public CKDRectTracker
{
    DECLARE_DYNCREATE(CKDAreaRectTracker)

public:
    CKDAreaRectTracker();
    ~CKDAreaRectTracker() override = default;
    void Serialize(CArchive& ar) override { CKDRectTracker::Serialize(ar); }

    void Draw(CDC* dc, const RECT* displayRect, bool editable, double scaleX, double scaleY, const RECT& clip);
    void SetPenColor(COLORREF colour);
    void CopyStyle(const CKDAreaRectTracker& other);
    const CPen& GetPen() const { return m_pen; }

private:
    CPen m_pen;
};
