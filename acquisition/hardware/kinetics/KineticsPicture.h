#pragma once
// The kinetics chart drawn on a device context, and its picture export: the
// chart window's client area from the value heading to the time heading, as
// a 24-bit BMP file.
#include "platform/gdi/GdiTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class CDC;
class CFileException;
class CFont;
class QImage;
struct KineticsData;

// Skin colours of the bars (the program's colour table): the start colour on
// their top row, the end colour at their foot.
constexpr uint32_t kKineticStartColour = 103; // DEF_KINETIC_START
constexpr uint32_t kKineticEndColour = 735;   // DEF_KINETIC_END

struct KineticsBar
{
    int left, top, right, bottom; // right and bottom exclusive
};

// Draws the axes, the value labels, the bars and the time labels into the
// chart area (left, top, right, bottom) and returns the bars' rectangles (the
// hit areas of the bars). A maximum of zero draws bars of no height.
std::vector<KineticsBar> PaintKineticsChart(CDC& dc, int left, int top, int right, int bottom, const KineticsData& data);

// Where the parts of the chart window lie, in its client coordinates.
struct KineticsPictureLayout
{
    CRect valueHeading; // its text on the left, as the window shows it
    CRect timeHeading;  // its text on the right
    CRect chart;        // the chart area
    // The part of the window the picture shows: from the value heading's top
    // left to the time heading's bottom right.
    CRect Capture() const;
};

// The picture of the chart window's capture rectangle: the window's face
// colour, the two headings as their controls draw them (clipped to the
// controls) and the chart, all in the window's font (null: the context's
// default). A null image when the capture rectangle is empty.
QImage RenderKineticsPicture(const KineticsPictureLayout& layout, const KineticsData& data,
                             const QString& valueHeading, const QString& timeHeading, CFont* font);
// A 24-bit bottom-up BMP file of an image: the 14-byte file header (file-size
// field 0, pixels at offset 54), the 40-byte information header, then the
// rows padded to 4 bytes.
QByteArray EncodeBmp24(const QImage& image);
// Writes the picture as a BMP file; the old file stays whole on failure.
bool SaveKineticsPicture(const QString& path, const QImage& picture, CFileException* error = nullptr);
