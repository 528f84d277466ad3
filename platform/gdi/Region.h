#pragma once
// CRgn: a set of pixels with the platform's rules, rasterised by our own code
// (pixel counts of colonies, exclusion zones and lane integrals come from it):
// - a rectangle covers left <= x < right, top <= y < bottom;
// - a polygon covers the pixels whose top-left corner (x, y) lies inside it,
//   a point on a left or top edge inside, on a right or bottom edge outside;
//   ALTERNATE fills where an odd number of edges lie to the left, WINDING
//   where the edges' winding number is not zero;
// - an ellipse is inscribed in its rectangle: it covers the pixels whose
//   centre (x + 0.5, y + 0.5) lies inside or on the ellipse touching the
//   rectangle's four sides.
// The pixels are kept as bands of rows with the same spans, so the rectangles
// of a region are its bands' spans, top to bottom and left to right.
#include "platform/gdi/GdiObjects.h"

#include <vector>

class CRgn : public CGdiObject
{
public:
    CRgn() : CGdiObject(Kind::Region) {}
    CRgn(CRgn&& other) noexcept;
    CRgn& operator=(CRgn&& other) noexcept;

    BOOL CreateRectRgn(int left, int top, int right, int bottom);
    BOOL CreateRectRgnIndirect(const RECT* rect);
    BOOL CreateEllipticRgn(int left, int top, int right, int bottom);
    BOOL CreateEllipticRgnIndirect(const RECT* rect);
    // False for fewer than 3 points (the region is then not made), a bad mode,
    // or a shape more than 1048576 rows tall (also for ellipses).
    BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
    BOOL CreatePolyPolygonRgn(const POINT* points, const int* counts, int polygons, int fillMode);
    // Makes this a rectangle region (made or not).
    void SetRectRgn(int left, int top, int right, int bottom);
    void SetRectRgn(const RECT* rect) { SetRectRgn(rect->left, rect->top, rect->right, rect->bottom); }

    // this = a (mode) b; b is ignored for RGN_COPY. Returns the kind of the
    // result (NULLREGION, SIMPLEREGION, COMPLEXREGION) or ERROR (a region not
    // made, a bad mode; this is then unchanged). a or b may be this.
    int CombineRgn(const CRgn* a, const CRgn* b, int mode);
    int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
    BOOL EqualRgn(const CRgn* other) const;
    int OffsetRgn(int dx, int dy);
    int OffsetRgn(POINT p) { return OffsetRgn(p.x, p.y); }
    BOOL PtInRegion(int x, int y) const;
    BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
    // True when some pixel of the rectangle is in the region.
    BOOL RectInRegion(const RECT* rect) const;
    // The bounding rectangle (empty for an empty region); returns the kind.
    int GetRgnBox(RECT* rect) const;
    int GetRgnBox(CRect& rect) const { return GetRgnBox(static_cast<RECT*>(&rect)); }
    // The rectangles that make up the region (bands top to bottom, spans left
    // to right); together they cover each pixel once.
    std::vector<CRect> GetRects() const;
    // The number of pixels in the region.
    int64_t PixelCount() const;
    // The kind of the region: NULLREGION, SIMPLEREGION (one rectangle), COMPLEXREGION; ERROR when not made.
    int GetKind() const;
    BOOL DeleteObject() override;

    struct Band
    {
        int32_t top = 0;
        int32_t bottom = 0;
        std::vector<int32_t> xs;   // pairs of [left, right) spans, sorted, not touching
    };
    const std::vector<Band>& Bands() const { return m_bands; }
    // Makes this region from rows of spans: rows[i] are the [left, right)
    // pairs (sorted, not overlapping) of row top + i.
    void SetFromRows(int32_t top, const std::vector<std::vector<int32_t>>& rows);

private:
    void Normalise();
    std::vector<Band> m_bands;
};
