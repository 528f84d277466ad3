// The lane page's actions on the analysis: orientation, lane count, gap and
// rotation with their roll-backs, the question before lane modifications are
// dropped, and the lane part of the resets.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLaneActions.h"

#include <gtest/gtest.h>

using lanix::CMwAnalyse;
using lanix::SLaneActions;

namespace {

// The page side: the edits' values and what the question answers.
struct FakeLanePage : lanix::ILaneDefinitionPage
{
    uint8_t orientation = 1;
    uint32_t count = 0, gap = 2;
    int32_t rotation = 0;
    int32_t rangeLower = 1, rangeUpper = 328;
    bool answer = true;
    int questions = 0;

    uint8_t GetGelOrientation() const override { return orientation; }
    uint32_t GetLaneCount() const override { return count; }
    void SetLaneCount(uint32_t v) override { count = v; }
    uint32_t GetLaneGap() const override { return gap; }
    void SetLaneGap(uint32_t v) override { gap = v; }
    int32_t GetLaneRotation() const override { return rotation; }
    void SetLaneRotation(int32_t v) override { rotation = v; }
    void SetLaneCountRange(int32_t lower, int32_t upper) override
    {
        rangeLower = lower;
        rangeUpper = upper;
    }
    bool AskDropLaneChanges() override
    {
        ++questions;
        return answer;
    }
};

// A 400 x 300 image with a vertical frame 360 pixels wide: with gap 2 up to 17 lanes fit.
struct LaneActions : ::testing::Test
{
    CMwAnalyse mw;
    FakeLanePage page;
    int32_t modified = 0;

    void SetUp() override
    {
        mw.SetImage(nullptr, 400, 300);
        mw.frame.SetBounds(400, 300);
        mw.frame.rect = lanix::MwRect{20, 20, 380, 280};
        mw.frame.horizontal = 0;
        mw.frame.laneGap = 2;
        mw.frame.laneCount = 4;
        ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
        page.count = 4;
    }
    int Lanes() const { return int(mw.lanes.size()); }
};

TEST_F(LaneActions, TheLaneCountIsTakenOrRolledBack)
{
    struct Row
    {
        uint32_t typed;
        int frameCount;   // and the lanes built, and the count the page shows
    };
    for (const Row& r : {Row{10, 10}, Row{17, 17}, Row{18, 17}, Row{30, 17}, Row{1, 1}}) {
        page.count = r.typed;
        SLaneActions::LaneCount(mw, page, modified);
        EXPECT_EQ(mw.frame.laneCount, r.frameCount) << r.typed;
        EXPECT_EQ(Lanes(), r.frameCount) << r.typed;
        EXPECT_EQ(page.count, uint32_t(r.frameCount)) << r.typed;
        EXPECT_EQ(page.rangeUpper, 100);
    }
    EXPECT_EQ(page.questions, 0);
}

TEST_F(LaneActions, ModifiedLanesAskOnceAndNoKeepsThem)
{
    mw.lanes[0]->bandPositions = {30, 60};
    modified = 1;
    page.answer = false;
    page.count = 8;
    SLaneActions::LaneCount(mw, page, modified);
    EXPECT_EQ(page.questions, 1);
    EXPECT_EQ(page.count, 4u) << "the edit shows the count again";
    EXPECT_EQ(Lanes(), 4);
    EXPECT_EQ(mw.lanes[0]->bandPositions.size(), 2u);
    EXPECT_EQ(modified, 1);
    // The restored edit comes back as the same count: no second question.
    SLaneActions::LaneCount(mw, page, modified);
    EXPECT_EQ(page.questions, 1);
    page.gap = 9;
    SLaneActions::Gap(mw, page, modified);
    EXPECT_EQ(page.gap, 2u);
    EXPECT_EQ(page.questions, 2);
    page.answer = true;
    page.count = 8;
    SLaneActions::LaneCount(mw, page, modified);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(Lanes(), 8);
    EXPECT_EQ(page.questions, 3);
}

TEST_F(LaneActions, GapAndRotationRelayTheLanesOrRollBack)
{
    page.count = 10;
    SLaneActions::LaneCount(mw, page, modified);
    page.gap = 5;   // 36 pixels a lane, 26 left inside the gaps
    SLaneActions::Gap(mw, page, modified);
    EXPECT_EQ(mw.frame.laneGap, 5);
    EXPECT_EQ(mw.lanes[1]->firstBorder[0].x, 20 + 36 + 2);
    page.gap = 10;  // 36 - 20 is no lane
    SLaneActions::Gap(mw, page, modified);
    EXPECT_EQ(mw.frame.laneGap, 5);
    EXPECT_EQ(page.gap, 5u);

    page.rotation = 12;
    SLaneActions::Rotation(mw, page, modified);
    EXPECT_EQ(mw.frame.slantX, 12);
    EXPECT_EQ(mw.frame.slantY, 0);
    EXPECT_EQ(mw.lanes[0]->firstBorder[1].x - mw.lanes[0]->firstBorder[0].x, 12);
}

TEST_F(LaneActions, OrientationRebuildsWhatFitsAndNarrowsTheRange)
{
    page.count = 17;
    SLaneActions::LaneCount(mw, page, modified);
    mw.frame.slantX = 7;
    page.rotation = 7;
    page.orientation = 0;   // the horizontal-gel radio: 260 pixels across, 12 lanes fit
    SLaneActions::Orientation(mw, page, modified);
    EXPECT_EQ(mw.frame.horizontal, 1);
    EXPECT_EQ(mw.frame.slantX, 0);
    EXPECT_EQ(page.rotation, 0);
    EXPECT_EQ(mw.frame.laneCount, 12);
    EXPECT_EQ(Lanes(), 12);
    EXPECT_EQ(page.count, 12u);
    EXPECT_EQ(page.rangeUpper, 12);
    EXPECT_EQ(mw.detection.paneHorizontal, 1);
    page.orientation = 1;
    SLaneActions::Orientation(mw, page, modified);
    EXPECT_EQ(mw.frame.horizontal, 0);
    EXPECT_EQ(page.rangeUpper, 100) << "the first build fitted";
    page.orientation = 255;
    SLaneActions::Orientation(mw, page, modified);
    EXPECT_EQ(mw.frame.horizontal, 0);
}

TEST_F(LaneActions, ResetsPutGapTwoAndRotationZero)
{
    mw.lanes[0]->name = QStringLiteral("ladder");
    modified = 1;
    mw.frame.slantX = 9;
    mw.frame.laneGap = 5;
    SLaneActions::ResetLanes(mw, page, modified, false);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(mw.frame.laneGap, 2);
    EXPECT_EQ(mw.frame.slantX, 0);
    EXPECT_EQ(page.gap, 2u);
    EXPECT_EQ(mw.lanes[0]->name, QStringLiteral("ladder")) << "action 12 keeps the names";

    // "Reset" with a gap below 2 and too many lanes for gap 2: the count comes down.
    mw.frame.laneGap = 0;
    mw.frame.laneCount = 19;
    SLaneActions::ResetLanes(mw, page, modified, true);
    EXPECT_EQ(mw.frame.laneCount, 17);
    EXPECT_EQ(page.count, 17u);
    EXPECT_EQ(Lanes(), 17);
    EXPECT_TRUE(mw.lanes[0]->name.isEmpty());
}

} // namespace
