/*
 * Carries out the choices made on the result, dendrogram and matrix pages. All methods are static
 * and keep nothing between calls: they change the caller's flags, block or analysis in place, or
 * return texts.
 */
#include "analysis/mw/MwComparisonActions.h"

#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLaneActions.h"

#include <algorithm>

namespace lanix {

void SMwComparisonActions::TakeSelection(std::vector<uint8_t>& flags, size_t laneCount,
                                         const std::vector<bool>& selected)
{
    // Unlike assign, resize keeps the flags already there, so just the lanes new to the vector
    // start at 0.
    flags.resize(laneCount, 0);
    const size_t n = std::min(flags.size(), selected.size());
    for (size_t i = 0; i < n; ++i)
        flags[i] = selected[i] ? 1 : 0;
}

void SMwComparisonActions::SetAll(std::vector<uint8_t>& flags, size_t laneCount, bool on)
{
    flags.assign(laneCount, on ? 1 : 0);
}

int SMwComparisonActions::ApplyDisplayChoice(CMwDendroParam& block, uint8_t choice, bool matrixPage)
{
    if (choice == 0 || choice == 1) {
        block.view = 1;
        block.lanesBeside = choice;
        return 1;
    }
    block.view = 0;
    return matrixPage ? 1 : 0;
}

std::vector<QString> SMwComparisonActions::LaneListTexts(const CMwAnalyse& mw, const QString& laneWord)
{
    std::vector<QString> texts;
    for (size_t i = 0; i < mw.lanes.size(); ++i)
        texts.push_back(SMwSideActions::MigrationLaneText(mw, int(i) + 1, laneWord));
    return texts;
}

bool SMwComparisonActions::SaveEditedList(CMwAnalyse& mw, CMwMarkerParam& block, const std::vector<double>& edited,
                                          const QString& path)
{
    // Saving works on the block itself, so its three value fields are copied first. They go back
    // whether or not the write succeeded, and the assignments are then checked against the
    // restored values.
    const std::vector<double> values = block.values;
    const std::vector<int32_t> bands = block.bandOfValue;
    const uint8_t typed = block.typedValues;
    block.SetValues(edited);
    const bool written = block.SaveValues(path);
    block.values = values;
    block.bandOfValue = bands;
    block.typedValues = typed;
    block.CheckAssignments(mw, false);
    return written;
}

} // namespace lanix
