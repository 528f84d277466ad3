// The spot result grid of the optical-density steps: one lane's spots, or
// several lanes side by side in coloured blocks.
#include "analysis/od_colony/SpotSeparation.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/tools/GridModel.h"

#include "acquisition/app/Util.h"

#include <algorithm>

namespace lanix {

namespace {

enum : uint32_t {
    DEF_COMPARE_GRID_BKGND_1 = 503,
    DEF_BK_COLOR_GRID = 473,
};

// Value columns in their order: quantity, volume, height, area, MW-RF.
enum Kind { Quantity, Volume, Height, Area, MwRf };

// The order of these tests is the order of the columns, from left to right.
std::vector<Kind> ShownKinds(const COdSeperationParam& b)
{
    std::vector<Kind> kinds;
    if (b.showQuantity)
        kinds.push_back(Quantity);
    if (b.showVolume)
        kinds.push_back(Volume);
    if (b.showHeight)
        kinds.push_back(Height);
    if (b.showArea)
        kinds.push_back(Area);
    if (b.showMwRf)
        kinds.push_back(MwRf);
    return kinds;
}

QString Title(Kind k)
{
    // Indexed by the enum value, so the titles must stay in the order of Kind.
    static const char* const titles[] = {"Vol. %", "Volume", "Height", "Area", "MW-RF"};
    return QString::fromLatin1(titles[k]);
}

size_t SpotCount(const CMwLaneParam& lane) { return lane.spotVolumes.size(); }

// Spot i's cell of a kind (the text stays empty for a missing value).
void PutValue(CGridModel::Cell& cell, const CMwLaneParam& lane, size_t i, Kind k)
{
    cell.align = CGridModel::Align::Right;
    // A whole number is shown even when it is 0; only a spot beyond the end of the list leaves the
    // cell empty.
    auto integer = [&](const std::vector<uint32_t>& v) {
        if (i < v.size()) {
            cell.text = ::CUtil::FormatIntegerLocale(int64_t(v[i]));
            cell.value = double(v[i]);
        }
    };
    // Values of 0 or less count as missing, which also hides the -1 that stands for an unused
    // spot's quantity.
    auto real = [&](const std::vector<double>& v) {
        if (i < v.size() && v[i] > 0) {
            cell.text = SpotValueText(v[i]);
            cell.value = v[i];
        }
    };
    switch (k) {
    case Quantity: real(lane.spotQuantities); break;
    case Volume: integer(lane.spotVolumes); break;
    case Height: integer(lane.spotMaxima); break;
    case Area: integer(lane.spotPixelCounts); break;
    case MwRf: real(lane.bandValues); break;
    }
}

bool SpotUsed(const CMwLaneParam& lane, size_t i) { return i < lane.spotFlags.size() && lane.spotFlags[i] != 0; }

} // namespace

QString SpotValueText(double value)
{
    if (!(value > 0))
        return {};
    // Three decimals while the text stays under 9 characters, whole numbers beyond. If the locale
    // step keeps the length, 1234.5 gives "1234.500", while 12345.678 would take 9 characters and
    // becomes 12346, padded to a width of 8.
    QString text = ::CUtil::FormatDecimalLocale(QString::asprintf("%5.3f", value));
    if (text.size() >= 9)
        text = ::CUtil::FormatDecimalLocale(QString::asprintf("%8.0f", value));
    return text;
}

void FillResultTable(COdSeperationParam& block, CGridModel& grid, CMwAnalyse& analysis)
{
    // Cleared before the tests below, so that an early return does not leave the previous lane's
    // values on show.
    grid.Clear();
    analysis.UpdateLaneProfiles();
    if (analysis.lanes.empty() || block.tableLanes.empty())
        return;
    const std::vector<Kind> kinds = ShownKinds(block);
    const int c = int(kinds.size());
    const auto centre = CGridModel::Align::Centre;

    // The layout depends on how many lanes the analysis has, not on how many the table lists.
    if (analysis.lanes.size() == 1) {
        const CMwLaneParam* lane = analysis.Lane(block.tableLanes.front());
        if (!lane || SpotCount(*lane) == 0 || c == 0)
            return;
        const int spots = int(SpotCount(*lane));
        grid.SetShape(spots + 1, c + 1, 1, 1);
        grid.fixedBackground = DEF_BK_COLOR_GRID;
        grid.headerGroupSize = 0;
        grid.SetText(0, 0, QStringLiteral("Number"), centre);
        for (int k = 0; k < c; ++k)
            grid.SetText(0, k + 1, Title(kinds[size_t(k)]), centre);
        for (int i = 0; i < spots; ++i) {
            grid.SetText(i + 1, 0, QStringLiteral("No %1").arg(i + 1), centre);
            // An unused spot keeps its numbered row and has blank values, so row numbers still
            // match spot numbers.
            if (SpotUsed(*lane, size_t(i)))
                for (int k = 0; k < c; ++k)
                    PutValue(grid.At(i + 1, k + 1), *lane, size_t(i), kinds[size_t(k)]);
        }
        return;
    }

    auto& list = block.tableLanes;
    // Prunes the block's own list, not a copy. The unchecked uses of Lane() below rely on it.
    list.erase(std::remove_if(list.begin(), list.end(), [&](uint16_t n) { return !analysis.Lane(n); }), list.end());
    const size_t shown = std::min(list.size(), analysis.lanes.size());
    size_t r = 0;
    // The lane with the most spots sets the row count; shorter lanes get coloured but empty cells
    // at the bottom.
    for (size_t l = 0; l < shown; ++l)
        r = std::max(r, SpotCount(*analysis.Lane(list[l])));
    if (r == 0)
        return;
    // Two header rows, lane names above column titles. Three kinds, two lanes and at most five
    // spots give 7 rows and 7 columns.
    grid.SetShape(int(r) + 2, 1 + c * int(shown), 2, 1);
    grid.fixedBackground = DEF_BK_COLOR_GRID;
    grid.headerGroupSize = c;
    grid.SetText(1, 0, QStringLiteral("Number"), centre);
    for (size_t i = 0; i < r; ++i)
        grid.SetText(int(i) + 2, 0, QStringLiteral("No %1").arg(i + 1), centre);
    for (size_t l = 0; l < shown; ++l) {
        const int n = list[l];
        const CMwLaneParam& lane = *analysis.Lane(n);
        // Column 0 holds the spot numbers. With three kinds the second lane (l = 1) starts at
        // column 4.
        const int first = 1 + c * int(l);
        // The block colours repeat after three lanes.
        const uint32_t colour = DEF_COMPARE_GRID_BKGND_1 + uint32_t(l % 3);
        for (int k = 0; k < c; ++k) {
            grid.At(0, first + k).background = colour;
            grid.SetText(1, first + k, Title(kinds[size_t(k)]), centre);
            for (size_t i = 0; i < r; ++i) {
                CGridModel::Cell& cell = grid.At(int(i) + 2, first + k);
                cell.background = colour;
                if (i < SpotCount(lane) && SpotUsed(lane, i))
                    PutValue(cell, lane, i, kinds[size_t(k)]);
            }
        }
        // Puts the name near the middle of the block: offset 0 for one or two columns, 1 for three
        // or four, 2 for five. Without value columns there is no cell to put it in.
        if (c > 0)
            grid.SetText(0, first + int(c / 2.5), QStringLiteral("Lane %1").arg(analysis.GetLaneName(n)), centre);
    }
}

} // namespace lanix
