/*
 * Holds one marker's position within its range, draws it on the bar and keeps the rectangle where
 * it was last drawn. InitRanges ties two markers together by limiting each one's range by the
 * other's position. SetPosition then enforces the gap, so InitRanges has to run again once either
 * marker has moved.
 */
#include "acquisition/app/Position.h"

#include "acquisition/app/LanguageList.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <cmath>

CPosition::CPosition() = default;
CPosition::~CPosition() = default;

void CPosition::SetRange(int32_t minimum, int32_t maximum)
{
    // Only the bounds change; a position now outside them stays until the next SetPosition.
    m_minimum = minimum;
    m_maximum = maximum;
}

bool CPosition::SetPosition(int32_t position, bool clamp)
{
    if (position >= m_minimum && position <= m_maximum) {
        m_position = position;
        return true;
    }
    if (clamp)
        m_position = position < m_minimum ? m_minimum : m_maximum;
    return false;
}

QRect CPosition::GetMarkerRect() const
{
    // The rectangle is null until the first Draw, so nothing can be hit before then.
    if (m_hit.isNull())
        return {};
    return QRect(QPoint(m_hit.left(), m_hit.top() - 40), m_hit.bottomRight());
}

void CPosition::Draw(QPainter& painter, int xOffset, int yTop)
{
    const uint32_t c = AppResourceColour(377);
    // The lowest byte is red, then green, then blue: 0x0000FF gives pure red.
    const QColor colour(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
    const int x = m_position + xOffset;
    painter.save();
    painter.setPen(QPen(colour, 3));
    painter.setBrush(QBrush(colour));
    // Both corners belong to the rectangle, so it is 9 pixels wide and 15 high.
    m_hit = QRect(QPoint(x - 4, yTop), QPoint(x + 4, yTop + 14));
    const QPolygon square({QPoint(x - 2, yTop + 5), QPoint(x + 2, yTop + 5), QPoint(x + 2, yTop + 9), QPoint(x - 2, yTop + 9)});
    painter.drawPolygon(square);
    painter.drawLine(x, yTop - 40, x, yTop + 5);
    painter.setPen(QPen(colour, 1));
    painter.drawLine(x - 3, yTop + 10, x + 4, yTop + 10);
    painter.restore();
}

void CPosition::InitRanges(CPosition& low, CPosition& high, int32_t lowValue, int32_t highValue, int32_t gap,
                           int32_t maximum, double factor)
{
    low.SetRange(0, maximum);
    high.SetRange(0, maximum);
    if (factor != 0) {
        const double l = std::trunc(lowValue / factor), h = std::trunc(highValue / factor);
        // Checked before the cast, because converting a double outside the int32_t range is
        // undefined. A value off the bar leaves the marker where it was.
        if (l >= 0 && l <= maximum)
            low.SetPosition(int32_t(l), false);
        if (h >= 0 && h <= maximum)
            high.SetPosition(int32_t(h), false);
    }
    // With low 100, high 300, gap 10 and maximum 512, low may move in 0 to 290 and high in 110 to
    // 512.
    const int64_t lowTop = int64_t(high.GetPosition()) - gap;
    if (lowTop < 0) {
        low.SetRange(0, 0);
        const int64_t moved = int64_t(low.GetPosition()) + gap + 1;
        if (moved >= 0 && moved <= maximum)
            high.SetPosition(int32_t(moved), false);
    } else {
        low.SetRange(0, int32_t(lowTop));
    }
    high.SetRange(int32_t(std::min<int64_t>(int64_t(low.GetPosition()) + gap, INT32_MAX)), maximum);
}
