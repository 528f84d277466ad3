#pragma once
// One run of text as a context hands it to a device that keeps text as text.
#include "platform/gdi/Dc.h"

#include <QColor>
#include <QFont>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTransform>

struct CDC::TextRun
{
    QFont font;
    QColor colour;
    // From the text's own axes (turned by the escapement) to device pixels.
    QTransform transform;
    QRegion clip;        // device pixels
    QPoint baseline;     // where the text starts, in the text's axes
    QString text;
    QRect underline;     // in the text's axes; empty for none

    // Draws the run with painter, whose coordinates are device pixels.
    void Draw(QPainter& painter) const;
};
