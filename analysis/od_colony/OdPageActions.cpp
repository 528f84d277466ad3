#include "analysis/od_colony/OdPageActions.h"

#include "analysis/od_colony/OdAnalyse.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/Colony.h"
#include "analysis/od_colony/OdRect.h"
#include "analysis/od_colony/SpotSeparation.h"
#include "analysis/tools/AnalyseAuditTrace.h"

#include <algorithm>
#include <functional>

namespace lanix {

namespace {

using Field = IGridDefinitionPage::Field;

int32_t GridValue(const CKDAutoDoRectTracker& grid, Field field)
{
    switch (field) {
    case Field::Rows: return grid.GetRowCount();
    case Field::Columns: return grid.GetColumnCount();
    case Field::RowRotation: return grid.GetOffsetY();
    case Field::ColumnRotation: return grid.GetOffsetX();
    // The rows' gap is the grid's outer size, the columns' its inner size,
    // as the circles of a plate.
    case Field::RowGap:
    case Field::OuterCircle: return grid.GetOuterSize();
    case Field::ColumnGap:
    case Field::InnerCircle: return grid.GetInnerSize();
    }
    return 0;
}

void SetGridValue(CKDAutoDoRectTracker& grid, Field field, int32_t value)
{
    // No row or column count below 1, no negative size: an empty edit reads 0.
    const bool count = field == Field::Rows || field == Field::Columns;
    const bool rotation = field == Field::RowRotation || field == Field::ColumnRotation;
    if ((count && value < 1) || (!count && !rotation && value < 0))
        return;
    switch (field) {
    case Field::Rows: grid.SetRowCount(value); break;
    case Field::Columns: grid.SetColumnCount(value); break;
    case Field::RowRotation: grid.SetOffsetY(value); break;
    case Field::ColumnRotation: grid.SetOffsetX(value); break;
    case Field::RowGap:
    case Field::OuterCircle: grid.SetOuterSize(value); break;
    case Field::ColumnGap:
    case Field::InnerCircle: grid.SetInnerSize(value); break;
    }
}

void SortDescending(std::vector<int32_t>& lanes)
{
    std::sort(lanes.begin(), lanes.end(), std::greater<>());
    lanes.erase(std::unique(lanes.begin(), lanes.end()), lanes.end());
}

} // namespace

void SGridActions::TakePage(CKDAutoDoRectTracker& grid, const IGridDefinitionPage& page)
{
    const bool plate = page.GetGridKind() != 0;
    grid.SetAutoOD(plate ? 0 : 1);
    // Counts first: the sizes the grid allows follow from them.
    for (Field f : {Field::Rows, Field::Columns, Field::RowRotation, Field::ColumnRotation})
        SetGridValue(grid, f, page.Get(f));
    if (plate) {
        SetGridValue(grid, Field::InnerCircle, page.Get(Field::InnerCircle));
        SetGridValue(grid, Field::OuterCircle, page.Get(Field::OuterCircle));
    } else {
        SetGridValue(grid, Field::ColumnGap, page.Get(Field::ColumnGap));
        SetGridValue(grid, Field::RowGap, page.Get(Field::RowGap));
    }
    grid.RebuildGrid();
}

bool SGridActions::TakeField(CKDAutoDoRectTracker& grid, IGridDefinitionPage& page, Field field)
{
    const int32_t typed = page.Get(field);
    SetGridValue(grid, field, typed);
    const int32_t kept = GridValue(grid, field);
    if (kept == typed) {
        grid.RebuildGrid();
        grid.changedByHand = field == Field::RowGap || field == Field::ColumnGap ? 1 : 0;
        return true;
    }
    switch (field) {
    case Field::Rows:
    case Field::Columns:
    case Field::RowGap:
    case Field::ColumnGap: page.SetRange(field, 1, typed - 1); break;
    case Field::RowRotation:
    case Field::ColumnRotation: page.SetRange(field, 0, typed - 1); break;
    case Field::InnerCircle:
    case Field::OuterCircle: break;
    }
    page.Set(field, kept);
    return false;
}

void SGridActions::Reset(CKDAutoDoRectTracker& grid, IGridDefinitionPage& page)
{
    page.Set(Field::Rows, 1);
    page.Set(Field::Columns, 2);
    page.Set(Field::RowRotation, 0);
    page.Set(Field::ColumnRotation, 0);
    if (page.GetGridKind() != 0) {
        page.Set(Field::InnerCircle, 1);
        page.Set(Field::OuterCircle, 3);
    } else {
        page.Set(Field::RowGap, 1);
        page.Set(Field::ColumnGap, 2);
    }
    TakePage(grid, page);
    grid.changedByHand = 0;
}

void SGridActions::ShowGrid(const CKDAutoDoRectTracker& grid, IGridDefinitionPage& page)
{
    for (Field f : {Field::Rows, Field::Columns, Field::RowRotation, Field::ColumnRotation})
        page.Set(f, GridValue(grid, f));
    if (grid.IsAutoOD()) {
        page.Set(Field::ColumnGap, GridValue(grid, Field::ColumnGap));
        page.Set(Field::RowGap, GridValue(grid, Field::RowGap));
    } else {
        page.Set(Field::InnerCircle, GridValue(grid, Field::InnerCircle));
        page.Set(Field::OuterCircle, GridValue(grid, Field::OuterCircle));
    }
}

void SOdLaneList::DeleteLanes(COdAnalyse& od, int mode, std::vector<int32_t> lanes, CAnalyseAuditTrace* trace)
{
    SortDescending(lanes);
    for (int32_t n : lanes) {
        if (n < 1 || n > int32_t(od.lanes.size()))
            continue;
        const QString name = od.GetLaneName(n);
        od.rects.DeleteLane(od, mode, n);
        if (trace)
            trace->LogLaneDeleted(name);
    }
}

bool SOdLaneList::CopyLanes(COdAnalyse& od, int mode, std::vector<int32_t> lanes, CAnalyseAuditTrace* trace,
                            std::vector<int32_t>& added)
{
    SortDescending(lanes);
    for (int32_t n : lanes) {
        if (n < 1 || n > int32_t(od.lanes.size()))
            continue;
        const size_t before = od.lanes.size();
        od.rects.CopyLane(od, mode, n);
        if (od.lanes.size() <= before)
            return false;
        const int32_t copy = int32_t(od.lanes.size());
        added.push_back(copy);
        if (trace)
            trace->LogLaneCopied(od.GetLaneName(n), od.GetLaneName(copy));
    }
    return true;
}

bool ChangeSeparationGap(CMwAnalyse& od, int typed)
{
    if (typed == od.separation.gap)
        return true;
    if (typed < 0 || !IsGapValid(od, typed))
        return false;
    od.separation.gap = typed;
    EnforceGap(od.separation, od);
    // The moved limits may hold other peaks: found again, whatever is kept.
    RecomputePeaks(od, true);
    return true;
}

SColonyFilterValues FilterValuesOf(const ColonySummary& s)
{
    SColonyFilterValues v;
    v.whole = {int32_t(s.minVolume), int32_t(s.maxVolume),       int32_t(s.minArea),
               int32_t(s.maxArea),   int32_t(s.minPerimeter), int32_t(s.maxPerimeter)};
    v.real = {s.minCompacity, s.maxCompacity, s.minEccentricity, s.maxEccentricity};
    return v;
}

void TakeFilterValues(ColonySummary& s, const SColonyFilterValues& v)
{
    const auto u = [](int32_t x) { return uint32_t(std::max(x, 0)); };
    s.minVolume = u(v.whole[0]);
    s.maxVolume = u(v.whole[1]);
    s.minArea = u(v.whole[2]);
    s.maxArea = u(v.whole[3]);
    s.minPerimeter = u(v.whole[4]);
    s.maxPerimeter = u(v.whole[5]);
    s.minCompacity = v.real[0];
    s.maxCompacity = v.real[1];
    s.minEccentricity = v.real[2];
    s.maxEccentricity = v.real[3];
}

} // namespace lanix
