#pragma once
// One draggable limit marker of the display-range bar.

#include <QRect>

#include <cstdint>

class QPainter;

class CPosition
{
public:
    CPosition();
    virtual ~CPosition();

    void SetRange(int32_t minimum, int32_t maximum);
    // Inside [minimum, maximum]: sets the position, true. Outside: false and,
    // with clamp, the position moves to the nearer bound.
    bool SetPosition(int32_t position, bool clamp);
    int32_t GetPosition() const { return m_position; }
    int32_t GetMinimum() const { return m_minimum; }
    int32_t GetMaximum() const { return m_maximum; }
    // The hit rectangle with its top raised by 40 pixels (the marker's line).
    QRect GetMarkerRect() const;
    // Draws the marker at position + xOffset below yTop (skin colour 377).
    void Draw(QPainter& painter, int xOffset, int yTop);

    // Both markers at least gap apart within [0, maximum].
    static void InitRanges(CPosition& low, CPosition& high, int32_t lowValue, int32_t highValue, int32_t gap,
                           int32_t maximum, double factor);

private:
    int32_t m_position = 0;
    QRect m_hit; // left, top, right, bottom kept as the desktop platform counts them
    int32_t m_minimum = 0;
    int32_t m_maximum = 512;
};
