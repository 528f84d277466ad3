#pragma once
// What the optical-density and colony pages' actions do to their analyses
// where no window is needed: the plate grid page's edits taken into the
// grid, the lane list of the lane page, the colony filter limits shown on
// the filter page. The window carries them out; the page side comes through
// the small interfaces below.
#include <cstdint>
#include <vector>

namespace lanix {

class CKDAutoDoRectTracker;
class CAnalyseAuditTrace;
class CMwAnalyse;
class COdAnalyse;
struct ColonySummary;
struct SColonyFilterValues;

// The plate grid page as the grid actions read and correct it.
class IGridDefinitionPage
{
public:
    enum Field : int { Rows, Columns, RowRotation, ColumnRotation, RowGap, ColumnGap, InnerCircle, OuterCircle };
    virtual ~IGridDefinitionPage() = default;
    // 0 automatic OD grid, 1 microtitration plate.
    virtual uint8_t GetGridKind() const = 0;
    virtual int32_t Get(Field field) const = 0;
    virtual void Set(Field field, int32_t value) = 0;
    // The range of the field's up-down control.
    virtual void SetRange(Field field, int32_t lower, int32_t upper) = 0;
};

struct SGridActions
{
    // Action 56: the grid takes the page's kind and every value, and is rebuilt.
    static void TakePage(CKDAutoDoRectTracker& grid, const IGridDefinitionPage& page);
    // Actions 57 to 64: one edit into the grid. True when the grid kept the
    // value (the grid is then rebuilt); otherwise the edit shows the grid's
    // value and, for counts, gaps and rotations, its up-down ends one below
    // the refused value. A gap taken marks the grid changed by hand, any
    // other value taken clears the mark.
    static bool TakeField(CKDAutoDoRectTracker& grid, IGridDefinitionPage& page, IGridDefinitionPage::Field field);
    // Action 65: one row, two columns, no rotation; circles 1 and 3 on a
    // plate, gaps 1 and 2 on an automatic grid; the grid takes them and is
    // no longer changed by hand.
    static void Reset(CKDAutoDoRectTracker& grid, IGridDefinitionPage& page);
    // The page shows the grid: its counts and rotations, and its circles on
    // a plate or its gaps on an automatic grid.
    static void ShowGrid(const CKDAutoDoRectTracker& grid, IGridDefinitionPage& page);
};

// The lane page's list entries: "Lane" and the lane's name for every lane.
struct SOdLaneList
{
    // Deletes the lanes (1-based) from the highest down, one audit record
    // each with its name.
    static void DeleteLanes(COdAnalyse& od, int mode, std::vector<int32_t> lanes, CAnalyseAuditTrace* trace);
    // Copies the lanes (1-based) from the highest down; stops at the first
    // copy that does not fit (false). Every copy made is logged with the old
    // and the new lane's names; the new lanes' numbers are appended to added.
    static bool CopyLanes(COdAnalyse& od, int mode, std::vector<int32_t> lanes, CAnalyseAuditTrace* trace,
                          std::vector<int32_t>& added);
};

// The separation gap typed on the lane profile: nothing when it is the
// stored gap (true); a gap the lanes cannot take (IsGapValid) is refused
// (false: the edit shows the stored gap again); otherwise the gap is taken
// and the facing ends of the current lane's adjacent spots are brought to it.
bool ChangeSeparationGap(CMwAnalyse& od, int typed);

// The colony filter page's values and the analysis' filter limits.
SColonyFilterValues FilterValuesOf(const ColonySummary& limits);
void TakeFilterValues(ColonySummary& limits, const SColonyFilterValues& values);

} // namespace lanix
