#pragma once
// The shape editor of the colony analysis: the area of analysis (an ellipse
// inscribed in the tracker's rectangle, the rectangle itself, or a polygon
// clicked point by point) and, in polygon shape, the editor of exclusion
// zones. Coordinates are image pixels.
#include "analysis/app/KDRectTracker.h"

#include <cstdint>
#include <vector>

class CArchive;
class CRgn;
class CWnd;

namespace lanix {

class CKDColonyRectTracker : public CKDRectTracker
{
    DECLARE_DYNCREATE(CKDColonyRectTracker)

public:
    enum Shape : uint8_t { Ellipse = 0, Rectangle = 1, Polygon = 2 };

    CKDColonyRectTracker() = default;
    ~CKDColonyRectTracker() override = default;

    // The base record, then: int 1 (version, ignored on reading), int polygon
    // count, byte shape, ints button down and drawing, the rubber point (two
    // ints), the polygon bounds (four ints), int square, the vertices (the
    // archive's count form, then x and y of each) and the polygon points.
    // Reading sets both offsets to 0; hostile counts are refused.
    void Serialize(CArchive& ar) override;
    // The record of old colony files: image width and height, the rectangle
    // (four ints), then the fields above from the version on. Reading stops,
    // without error, after a version other than 1; a rectangle reaching
    // outside 0 .. width, 0 .. height is refused.
    void SerializeOld(CArchive& ar);

    // Drawing on; the vertices and the polygon are discarded.
    void StartPolygon();
    // Polygon shape only: drawing off. With accept and at least 3 vertices
    // the vertices become the polygon (with its bounds) and the result is
    // true; otherwise the vertices are discarded and the polygon stays.
    bool ClosePolygon(bool accept);
    bool IsDrawing() const { return shape == Polygon && drawing != 0; }

    // Mouse (image pixels); true when the event was used.
    bool OnLButtonDown(CWnd* window, int x, int y);
    bool OnMouseMove(CWnd* window, int x, int y);
    void OnLButtonUp(CWnd* window, int x, int y);

    // Sets the rectangle again with the square constraint.
    void ApplySquare();
    // The base tracker's bounding rectangle, widened by the polygon's bounds
    // in polygon shape.
    void GetBoundingRect(RECT& rect) const;
    // The area as a region in image pixels: the inscribed ellipse, the
    // rectangle (right and bottom edges outside) or the polygon (winding
    // rule). False, with no region, for a polygon shape without a polygon.
    bool CreateRegion(CRgn& region) const;

    // The full reset of the area: the shape, square flag, offsets and the
    // rectangle (square flag applied).
    void Reset(uint8_t newShape, bool squareOn, const RECT& rect);

    std::vector<POINT> vertices;
    std::vector<POINT> polygon;
    int32_t square = 0;
    uint8_t shape = Ellipse;
    int32_t buttonDown = 0;
    int32_t drawing = 0;
    POINT rubber{0, 0};
    RECT polygonBounds{0, 0, 0, 0};

private:
    void SerializeFields(CArchive& ar, bool stopOnOtherVersion);
};

} // namespace lanix
