#pragma once
// The kinetics chart drawn on a device context, and its picture export: the
// chart with its two headings as a 24-bit BMP file.
#include <QByteArray>
#include <QString>

#include <vector>

class CDC;
class CFileException;
class QImage;
struct KineticsData;

// Chart colours: the bars run from the start colour at their top to the end
// colour at their foot.
constexpr uint32_t kKineticStartRgb = 0x00FF68; // red 0, green 255, blue 104
constexpr uint32_t kKineticEndRgb = 0x1D46C0;   // red 29, green 70, blue 192

struct KineticsBar
{
    int left, top, right, bottom; // right and bottom exclusive
};

// Draws the axes, the value labels, the bars and the time labels into the
// chart area (left, top, right, bottom) and returns the bars' rectangles (the
// hit areas of the bars). A maximum of zero draws bars of no height.
std::vector<KineticsBar> PaintKineticsChart(CDC& dc, int left, int top, int right, int bottom, const KineticsData& data);

// The picture: the value heading at the top left, the chart, the time
// heading at the bottom right, on white.
QImage RenderKineticsPicture(const KineticsData& data, const QString& timeHeading, const QString& valueHeading,
                             int width = 560, int height = 360);
// A 24-bit bottom-up BMP file of an image (file header, information header,
// rows padded to 4 bytes).
QByteArray EncodeBmp24(const QImage& image);
bool SaveKineticsPicture(const QString& path, const KineticsData& data, const QString& timeHeading,
                         const QString& valueHeading, CFileException* error = nullptr);
