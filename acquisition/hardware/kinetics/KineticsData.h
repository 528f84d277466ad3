#pragma once
// The data behind the kinetics chart of an image series: per image its
// maximum grey level, the accumulated exposure up to it (in tenths of a
// second) and its path; the chart's axis labels and its exports as a text
// table and a spreadsheet.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

class CFileException;
class CListImageCapture;
namespace miniexcel {
class excelSheet;
}

struct KineticsData
{
    std::vector<int32_t> values; // maximum grey level per image
    std::vector<int32_t> times;  // accumulated exposure / 100, shown x 0.1 as seconds
    QStringList names;           // full path per image

    int Count() const { return static_cast<int>(values.size()); }
    // The largest value, 0 for none.
    int32_t Maximum() const;
};

// Fills the data from the series' images in list order: each image's display
// high as its value, and the running sum of the exposures that exposureOf
// gives for the image paths, divided by 100.
KineticsData ComputeKineticsData(const CListImageCapture& images, const std::function<int64_t(const QString&)>& exposureOf);

// The step between two value-axis labels: a quarter of the maximum, of the
// maximum rounded down to whole thousands above 1000.
int32_t ValueLabelStep(int32_t maximum);

// Where the time labels of the bars go. Each label is drawn only when its
// left edge lies right of the last label drawn; from 6 to 20 bars the labels
// alternate between two rows and none is suppressed.
struct TimeLabel
{
    bool drawn = false;
    int top = 0;  // pixels below the time axis
    int left = 0; // left edge of the text
};
std::vector<TimeLabel> LayoutTimeLabels(const std::vector<int>& barCentres, const std::vector<int>& textWidths);

// "%5.1f" of a time value x 0.1.
QByteArray FormatKineticsTime(int32_t time);

// The text table: single-byte text, CR LF line ends; each heading centred in
// its column between ten blanks, each number ending at the middle of its
// column. timeHeading and valueHeading are the texts of the chart's axes.
QByteArray KineticsTextTable(const KineticsData& data, const QString& timeHeading, const QString& valueHeading);
bool SaveKineticsText(const QString& path, const KineticsData& data, const QString& timeHeading,
                      const QString& valueHeading, CFileException* error = nullptr);

// The spreadsheet: the two headings, then per image the time in seconds and
// the value, every cell framed. A series with more images than a spreadsheet
// file has rows for (KineticsSheetFits false) is refused: nothing is written.
bool KineticsSheetFits(const KineticsData& data);
void FillKineticsSheet(miniexcel::excelSheet& sheet, const KineticsData& data, const QString& timeHeading,
                       const QString& valueHeading);
bool SaveKineticsSheet(const QString& path, const KineticsData& data, const QString& timeHeading,
                       const QString& valueHeading, CFileException* error = nullptr);
