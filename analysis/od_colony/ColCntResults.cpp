// The result grid of the colony analysis: the table of kept colonies, the
// summary of both colour classes, or the counts of the manual counting.
#include "analysis/od_colony/ColCntAnalyse.h"

#include "analysis/app/SkinnedDialog.h"
#include "analysis/tools/AnalysisTexts.h"
#include "analysis/tools/GridModel.h"

namespace lanix {

namespace {

constexpr uint32_t DEF_BK_COLOR_GRID = 473;
constexpr uint32_t DEF_COL_LOW_COLONY_TEXT = 521;
constexpr uint32_t DEF_COL_HIGH_COLONY_TEXT = 522;
constexpr int kColumnMargin = 20; // pixels beside a column's text

QString Grouped(uint64_t value) { return FormatDecimalLocale(QString::number(value)); }

// Area, perimeter and maximum: "%10ld", then the user's grouping, which drops
// the padding blanks, so the cell holds the grouped number alone.
QString GroupedColumn(uint32_t value) { return FormatDecimalLocale(QString::asprintf("%10lld", (long long)value)); }

// A share in percent, computed in single precision; 0 of a total of 0.
float Share(uint64_t part, uint64_t total) { return total ? float(part) / float(total) * 100.0f : 0.0f; }

void PaintRow(CGridModel& grid, int row, uint32_t colourEntry)
{
    const uint32_t colour = uint32_t(ResourceColour(colourEntry));
    for (int c = 0; c < grid.Columns(); ++c)
        grid.At(row, c).textColour = colour;
}

} // namespace

SIZE CColCntAnalyse::FillResultGrid(CGridModel& grid)
{
    if (panelMode == ManualCounting) {
        drawingMode = 2;
        FillManualGrid(grid);
    } else {
        drawingMode = 1;
        if (display.Shown(CColonyGridDisplayParam::Summary))
            FillSummaryGrid(grid);
        else
            FillColonyGrid(grid);
    }
    return SIZE{1, 1};
}

void CColCntAnalyse::FillColonyGrid(CGridModel& grid) const
{
    using F = CColonyGridDisplayParam;
    static const F::Flag kColumns[] = {F::Centre, F::Volume, F::Area, F::Perimeter,
                                        F::Maximum, F::Eccentricity, F::Compacity};
    static const char* const kHeaders[] = {"Centre of gravity (X, Y)", "Volume", "Area", "Perimeter",
                                           "Max. Intensity", "Eccentricity", "Compacity"};
    std::vector<int> shown;
    for (int i = 0; i < 7; ++i)
        if (display.Shown(kColumns[i]))
            shown.push_back(i);
    auto keptOf = [](const CListColonie& list) {
        int n = 0;
        for (const auto& c : list.colonies)
            n += c->kept ? 1 : 0;
        return n;
    };
    const bool green = display.Shown(F::Green), red = display.Shown(F::Red);
    const int rows = 1 + (green ? keptOf(greenList) : 0) + (red ? keptOf(redList) : 0);
    grid.Clear();
    grid.SetShape(rows, 1 + int(shown.size()), 1, 1);
    grid.fixedBackground = DEF_BK_COLOR_GRID;
    grid.defaultBackground = DEF_BK_COLOR_GRID;
    for (size_t i = 0; i < shown.size(); ++i)
        grid.SetText(0, int(i) + 1, QString::fromLatin1(kHeaders[shown[i]]), CGridModel::Align::Centre);
    const QString rowFormat = QStringLiteral("%1 %2").arg(QStringLiteral("Colony"));
    int row = 1;
    auto fill = [&](const CListColonie& list, uint32_t colour) {
        int number = 1;
        for (const auto& c : list.colonies) {
            if (!c->kept)
                continue;
            grid.SetText(row, 0, rowFormat.arg(number++), CGridModel::Align::Left);
            int column = 1;
            for (int i : shown) {
                CGridModel::Cell& cell = grid.At(row, column++);
                cell.align = CGridModel::Align::Right;
                switch (kColumns[i]) {
                case F::Centre:
                    cell.text = QString::asprintf("(%3d, %3d)", c->centreX, c->centreY);
                    cell.align = CGridModel::Align::Centre;
                    break;
                case F::Volume: cell.text = Grouped(c->volume), cell.value = c->volume; break;
                case F::Area: cell.text = GroupedColumn(c->area), cell.value = c->area; break;
                case F::Perimeter: cell.text = GroupedColumn(c->perimeter), cell.value = c->perimeter; break;
                case F::Maximum: cell.text = GroupedColumn(c->maximum), cell.value = c->maximum; break;
                case F::Eccentricity:
                    cell.text = QString::asprintf("%5.3f", c->eccentricity), cell.value = c->eccentricity;
                    break;
                default: cell.text = QString::asprintf("%5.3f", c->compacity), cell.value = c->compacity; break;
                }
            }
            PaintRow(grid, row++, colour);
        }
    };
    if (green)
        fill(greenList, DEF_COL_LOW_COLONY_TEXT);
    if (red)
        fill(redList, DEF_COL_HIGH_COLONY_TEXT);
    // Each value column as wide as its header plus 20 pixels, wider where a
    // value needs it.
    for (size_t i = 0; i < shown.size(); ++i)
        grid.columnFits.push_back({int(i) + 1, kColumnMargin, QString()});
}

void CColCntAnalyse::FillSummaryGrid(CGridModel& grid) const
{
    // Each total in its own cell and its share of both classes in the cell
    // beside it, so that both are numbers to a spreadsheet.
    grid.Clear();
    grid.SetShape(3, 7, 1, 0);
    grid.fixedBackground = DEF_BK_COLOR_GRID;
    grid.defaultBackground = DEF_BK_COLOR_GRID;
    const char* const headers[] = {"Total colony number", "(%)", "Total volume", "(%)", "Total Area", "(%)",
                                   "Detection parameters"};
    for (int c = 0; c < 7; ++c)
        grid.SetText(0, c, QString::fromLatin1(headers[c]), CGridModel::Align::Centre);
    const ColonySummary& g = greenList.kept;
    const ColonySummary& r = redList.kept;
    const uint64_t count = uint64_t(int64_t(g.count) + r.count > 0 ? int64_t(g.count) + r.count : 0);
    const uint64_t volume = g.sumVolume + r.sumVolume;
    const uint64_t areaSum = g.sumArea + r.sumArea;
    int row = 1;
    auto put = [&](int column, const QString& text, double value) {
        grid.SetText(row, column, text, CGridModel::Align::Right);
        grid.At(row, column).value = value;
    };
    auto share = [&](int column, float value) {
        // The share as shown, two decimals.
        const QString text = QString::asprintf("%6.2f", double(value));
        put(column, text, text.trimmed().toDouble());
    };
    auto fill = [&](const ColonySummary& s, int32_t low, int32_t high, const char* between, uint32_t colour) {
        const uint64_t n = s.count > 0 ? uint64_t(s.count) : 0;
        put(0, QString::asprintf("%ld", long(s.count)), s.count);
        share(1, Share(n, count));
        put(2, Grouped(s.sumVolume), s.sumVolume);
        share(3, Share(s.sumVolume, volume));
        put(4, Grouped(s.sumArea), s.sumArea);
        share(5, Share(s.sumArea, areaSum));
        grid.SetText(row, 6, QString::asprintf("%d %s %d", low, between, high), CGridModel::Align::Centre);
        PaintRow(grid, row++, colour);
    };
    if (display.Shown(CColonyGridDisplayParam::Green))
        fill(g, useGreenLow, useGreenHigh, "<=Green<=", DEF_COL_LOW_COLONY_TEXT);
    if (display.Shown(CColonyGridDisplayParam::Red))
        fill(r, useRedLow, useRedHigh, "<=Red<=", DEF_COL_HIGH_COLONY_TEXT);
    // Every column as wide as its widest text plus 20 pixels.
    for (int c = 0; c < 7; ++c)
        grid.columnFits.push_back({c, kColumnMargin, QString()});
}

void CColCntAnalyse::FillManualGrid(CGridModel& grid) const
{
    grid.Clear();
    grid.SetShape(3, 2, 2, 0);
    grid.fixedBackground = DEF_BK_COLOR_GRID;
    grid.defaultBackground = DEF_BK_COLOR_GRID;
    grid.SetText(0, 0, QStringLiteral("Manual colony counting"), CGridModel::Align::Centre);
    grid.SetText(1, 0, QStringLiteral("Green colonies"), CGridModel::Align::Centre);
    grid.SetText(1, 1, QStringLiteral("Red colonies"), CGridModel::Align::Centre);
    int32_t g = 0, r = 0;
    CountColoniesByColour(g, r);
    grid.SetText(2, 0, QString::asprintf("%d", g), CGridModel::Align::Centre);
    grid.At(2, 0).value = g;
    grid.SetText(2, 1, QString::asprintf("%d", r), CGridModel::Align::Centre);
    grid.At(2, 1).value = r;
    for (int c = 0; c < 2; ++c)
        grid.columnFits.push_back({c, kColumnMargin, grid.At(0, 0).text});
}

} // namespace lanix
