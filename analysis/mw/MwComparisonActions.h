#pragma once
// What the result, dendrogram and matrix pages' actions do to a
// molecular-weight analysis: the lane selections of the result table and of
// the two matching blocks, the result pane's display choices, and the master
// list written from the value editor. The window carries them out.
#include <QString>

#include <cstdint>
#include <vector>

namespace lanix {

class CMwAnalyse;
class CMwDendroParam;
class CMwMarkerParam;

struct SMwComparisonActions
{
    // A lane selection (one flag per lane of the analysis) from the
    // selection states of a list; flags past the list keep their value.
    static void TakeSelection(std::vector<uint8_t>& flags, size_t laneCount, const std::vector<bool>& selected);
    // Every lane of the analysis on or off, whatever the list shows.
    static void SetAll(std::vector<uint8_t>& flags, size_t laneCount, bool on);

    // The result pane's first display choice (0 "Dendrogram or", 1
    // "Dendrogram && Lane or", 2 "Matrix", 255 none) applied to a block;
    // answers the result view's display mode. The dendrogram page's block
    // shows its matrix alone (mode 0); the matrix page's keeps mode 1.
    static int ApplyDisplayChoice(CMwDendroParam& block, uint8_t choice, bool matrixPage);

    // The lines of the lane selection dialog: "Lane" and each lane's name as "%s %3s".
    static std::vector<QString> LaneListTexts(const CMwAnalyse& mw, const QString& laneWord);

    // An edited value list written to a file while the block keeps its own
    // values (the marker block, or a matching block's master).
    static bool SaveEditedList(CMwAnalyse& mw, CMwMarkerParam& block, const std::vector<double>& edited,
                               const QString& path);
};

} // namespace lanix
