/*
 * Stores and loads a pair of zoom factors, and maps image points and rectangles to the view by
 * passing them, with the zooms and the crop rectangle, to the shared CUtil transforms.
 */
#include "analysis/app/ZoomAnalyseParam.h"

#include "analysis/app/Util.h"
#include "platform/core/Archive.h"

#include <QPoint>
#include <QRect>

namespace lanix {

IMPLEMENT_SERIAL(CZoomAnalyseParam, CObject, 1)

namespace {

QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

CZoomAnalyseParam::~CZoomAnalyseParam() = default;

void CZoomAnalyseParam::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar << int32_t(1) << m_zoomX << m_zoomY;
        return;
    }
    // Everything is read into locals first, so an end-of-file exception part way leaves both
    // members as they were.
    int32_t version;
    double zoomX, zoomY;
    ar >> version >> zoomX >> zoomY;
    m_zoomX = zoomX;
    m_zoomY = zoomY;
}

CPoint CZoomAnalyseParam::ImageToView(int x, int y) const
{
    const QPoint p = CUtil::ImageToViewPoint(QPoint(x, y), m_zoomX, m_zoomY, ToQRect(m_cropRect));
    return CPoint(p.x(), p.y());
}

CRect CZoomAnalyseParam::ImageRectToView(const RECT& rect) const
{
    const QRect r = CUtil::ImageToViewRect(ToQRect(rect), m_zoomX, m_zoomY, ToQRect(m_cropRect));
    // QRect::right() is left + width - 1, so the exclusive edges are rebuilt from the size: left
    // 20 and width 20 give right 40.
    return CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

} // namespace lanix
