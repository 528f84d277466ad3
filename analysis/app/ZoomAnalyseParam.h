#pragma once
// CZoomAnalyseParam: the zoom and crop record of an analysis, with which the
// overlay of an analysis is placed over the shown part of its image. Stored as
// int32 1 and the two zoom factors; the crop rectangle is not stored.
#include "platform/gdi/GdiTypes.h"
#include "platform/ui/Object.h"

class CArchive;

namespace lanix {

class CZoomAnalyseParam : public CObject
{
    DECLARE_SERIAL(CZoomAnalyseParam)

public:
    CZoomAnalyseParam() = default;
    ~CZoomAnalyseParam() override;

    // Loading reads the int32 and ignores it, then both zooms.
    void Serialize(CArchive& ar) override;

    // Image coordinates to view coordinates: relative to the crop rectangle
    // (clamped at 0) and scaled by the zoom factors.
    CPoint ImageToView(int x, int y) const;
    CRect ImageRectToView(const RECT& rect) const;

    double m_zoomX = 1.0;
    double m_zoomY = 1.0;
    RECT m_cropRect{};
};

} // namespace lanix
