// The result, dendrogram and matrix pages' actions on the analysis: lane
// selections, the result pane's display choices, the lane list's lines and
// the master list written from the value editor.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwComparisonActions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using lanix::SMwComparisonActions;

namespace {

TEST(MwComparisonActions, LaneSelectionsFollowTheListAndCoverEveryLane)
{
    std::vector<uint8_t> flags;
    // The list shows fewer lines than the analysis has lanes: the rest keep their flags.
    SMwComparisonActions::SetAll(flags, 5, true);
    SMwComparisonActions::TakeSelection(flags, 5, {false, true, false});
    EXPECT_EQ(flags, (std::vector<uint8_t>{0, 1, 0, 1, 1}));
    // A longer list than lanes stops at the last lane.
    SMwComparisonActions::TakeSelection(flags, 2, {true, true, true, true});
    EXPECT_EQ(flags, (std::vector<uint8_t>{1, 1}));
    SMwComparisonActions::SetAll(flags, 4, false);
    EXPECT_EQ(flags, (std::vector<uint8_t>(4, 0)));
}

TEST(MwComparisonActions, DisplayChoicesSetViewAndLanesBeside)
{
    struct Row
    {
        uint8_t choice;
        bool matrixPage;
        int view, beside, mode;
    };
    const Row rows[] = {
        {0, false, 1, 0, 1}, {1, false, 1, 1, 1}, {2, false, 0, 1, 0}, {255, false, 0, 1, 0},
        {0, true, 1, 0, 1},  {1, true, 1, 1, 1},  {2, true, 0, 1, 1},
    };
    for (const Row& r : rows) {
        lanix::CMwDendroParam block;
        block.lanesBeside = 1;
        EXPECT_EQ(SMwComparisonActions::ApplyDisplayChoice(block, r.choice, r.matrixPage), r.mode) << int(r.choice);
        EXPECT_EQ(block.view, r.view) << int(r.choice);
        EXPECT_EQ(block.lanesBeside, r.beside) << int(r.choice);
    }
}

TEST(MwComparisonActions, AnEditedMasterListGoesToTheFileOnly)
{
    lanix::CMwAnalyse mw;
    mw.SetImage(nullptr, 200, 100);
    mw.frame.SetBounds(200, 100);
    mw.frame.rect = lanix::MwRect{10, 10, 190, 90};
    mw.frame.laneCount = 3;
    ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
    mw.lanes[2]->name = QStringLiteral("ref");
    EXPECT_EQ(SMwComparisonActions::LaneListTexts(mw, QStringLiteral("Lane")),
              (std::vector<QString>{QStringLiteral("Lane   A"), QStringLiteral("Lane   B"), QStringLiteral("Lane ref")}));

    lanix::CMwMarkerParam& master = mw.secondMatching.master;
    master.values = {800.0, 400.0};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.Mas"));
    ASSERT_TRUE(SMwComparisonActions::SaveEditedList(mw, master, {750.0, 120.25}, path));
    EXPECT_EQ(master.values, (std::vector<double>{800.0, 400.0}));
    EXPECT_TRUE(mw.marker.values.empty()) << "only the block given";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(lanix::CMwMarkerParam::ParseValues(file.readAll()), (std::vector<double>{750.0, 120.25}));
}

} // namespace
