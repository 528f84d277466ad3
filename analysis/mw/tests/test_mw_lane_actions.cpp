// The lane page's actions on the analysis: orientation, lane count, gap and
// rotation with their roll-backs, the question before lane modifications are
// dropped, and the lane part of the resets.
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLaneActions.h"
#include "analysis/mw/tests/MwTestSupport.h"

#include <functional>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using lanix::CMwAnalyse;
using lanix::SLaneActions;
using lanix::SMwSideActions;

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

// ---------------------------------------------------------------- side actions

// The bands cleared while the smiling panel is open come back, hand edits
// and all, when it closes with no correction of the image; a correction, new
// lanes or bands found meanwhile keep what stands.
TEST_F(LaneActions, SmilingPanelGivesTheBandsBackUnlessTheImageWasCorrected)
{
    struct Case
    {
        const char* what;
        int applied;
        std::function<void(CMwAnalyse&)> meanwhile;
        bool back;
    };
    const std::vector<Case> cases{
        {"nothing done", 0, [](CMwAnalyse&) {}, true},
        {"a correction applied then undone", 0, [](CMwAnalyse& a) { a.smiling.originLine = {{10, 40}, {300, 50}}; }, true},
        {"the image corrected", 1, [](CMwAnalyse&) {}, false},
        {"the lanes rebuilt elsewhere", 0, [](CMwAnalyse& a) { a.frame.rect.left += 8; a.frame.BuildLanes(a, true, false); }, false},
        {"bands found meanwhile", 0, [](CMwAnalyse& a) { a.lanes[1]->bandPositions = {99}; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mw.frame.rect = lanix::MwRect{20, 20, 380, 280};
        mw.frame.BuildLanes(mw, true, false);
        mw.lanes[0]->bandPositions = {30, 61};
        mw.lanes[0]->bandLimits = {25, 35, 56, 66};
        mw.lanes[0]->bandEditLog = {{61, 1}};
        mw.detection.bandsDetected = 1;
        const auto lane = *mw.lanes[0];
        SMwSideActions::OpenSmiling(mw);
        ASSERT_TRUE(mw.lanes[0]->bandPositions.empty()) << "the panel shows the gel without its bands";
        mw.smiling.correctionApplied = c.applied;
        c.meanwhile(mw);
        SMwSideActions::CloseSmiling(mw);
        if (c.back) {
            EXPECT_EQ(mw.lanes[0]->bandPositions, lane.bandPositions);
            EXPECT_EQ(mw.lanes[0]->bandLimits, lane.bandLimits);
            EXPECT_EQ(mw.lanes[0]->bandEditLog, lane.bandEditLog);
            EXPECT_EQ(mw.detection.bandsDetected, 1);
        } else {
            EXPECT_TRUE(mw.lanes[0]->bandPositions.empty());
            EXPECT_TRUE(mw.lanes[0]->bandEditLog.empty());
        }
        mw.smiling.correctionApplied = 0;
        mw.smiling.FreeBuffers();
    }
}

TEST_F(LaneActions, CorrectionDialogsKeepAndDropWhatTheyNeed)
{
    mw.lanes[0]->bandPositions = {30, 60};
    SMwSideActions::OpenSmiling(mw);
    EXPECT_EQ(mw.smiling.dialogOpen, 1);
    EXPECT_EQ(mw.smiling.definingOrigin, 1);
    EXPECT_TRUE(mw.lanes[0]->bandPositions.empty()) << "opening clears the bands";
    for (int applied : {0, 1}) {
        mw.smiling.originLine = {{10, 40}, {300, 50}};
        mw.smiling.correctionApplied = applied;
        SMwSideActions::CloseSmiling(mw);
        EXPECT_EQ(mw.smiling.dialogOpen, 0);
        EXPECT_EQ(mw.smiling.originLine.empty(), applied == 0) << "an applied correction keeps its lines";
    }

    auto image = mwtest::MakeImage(400, 300, 8, [](int x, int) { return x % 200; });
    mw.lanes[1]->bandPositions = {12, 40};
    SMwSideActions::OpenMigration(mw, image.get());
    EXPECT_EQ(mw.migration.dialogOpen, 1);
    ASSERT_NE(mw.migration.KeptImage(), nullptr);
    EXPECT_EQ(mw.lanes[1]->savedBandPositions, (std::vector<uint16_t>{12, 40}));
    SMwSideActions::SetMigrationLanes(mw, {true, false, true, false});
    EXPECT_EQ(mw.migration.markerLanes, (std::vector<uint16_t>{0, 2}));
    // Closing after a correction keeps the standard lanes; closing with the correction undone drops them.
    mw.migration.correctionUndone = 0;
    SMwSideActions::CloseMigration(mw);
    EXPECT_EQ(mw.migration.KeptImage(), nullptr);
    EXPECT_EQ(mw.migration.markerLanes.size(), 2u);
    mw.migration.correctionUndone = 1;
    SMwSideActions::CloseMigration(mw);
    EXPECT_TRUE(mw.migration.markerLanes.empty());
}

TEST_F(LaneActions, MigrationLaneTextPadsTheName)
{
    mw.lanes[0]->name = QStringLiteral("M");
    mw.lanes[1]->name = QStringLiteral("long");
    EXPECT_EQ(SMwSideActions::MigrationLaneText(mw, 1, QStringLiteral("Lane")), QStringLiteral("Lane   M"));
    EXPECT_EQ(SMwSideActions::MigrationLaneText(mw, 2, QStringLiteral("Lane")), QStringLiteral("Lane long"));
    EXPECT_EQ(SMwSideActions::MigrationLaneText(mw, 3, QStringLiteral("Lane")), QStringLiteral("Lane   C"));
}

TEST_F(LaneActions, DistanceValuesKeepTheFrontAboveTheOrigin)
{
    mw.rf.originValue = 0.0;
    mw.rf.frontValue = 1.0;
    struct Row
    {
        bool origin;
        double typed, shown, origin_, front;
    };
    const Row rows[] = {
        {true, 0.5, 0.5, 0.5, 1.0}, {true, 1.0, 0.5, 0.5, 1.0},  // equal to the front: refused
        {false, 0.4, 1.0, 0.5, 1.0},                             // below the origin: refused
        {false, 3.0, 3.0, 0.5, 3.0}, {true, -2.0, -2.0, -2.0, 3.0},
    };
    for (const Row& r : rows) {
        const double shown = r.origin ? SMwSideActions::TakeOrigin(mw, r.typed) : SMwSideActions::TakeFront(mw, r.typed);
        EXPECT_DOUBLE_EQ(shown, r.shown) << r.typed;
        EXPECT_DOUBLE_EQ(mw.rf.originValue, r.origin_) << r.typed;
        EXPECT_DOUBLE_EQ(mw.rf.frontValue, r.front) << r.typed;
    }
}

TEST_F(LaneActions, LaneNamesAreOfferedWithDefaultsAndStored)
{
    mw.lanes[1]->name = QStringLiteral("ladder");
    EXPECT_EQ(SMwSideActions::LaneNamesToOffer(mw),
              (std::vector<QString>{QStringLiteral("A"), QStringLiteral("ladder"), QStringLiteral("C"), QStringLiteral("D")}));
    // The dialog answers three names: the fourth lane keeps its own.
    mw.lanes[3]->name = QStringLiteral("kept");
    const std::vector<QString> answered = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};
    SMwSideActions::StoreLaneNames(
        mw,
        [&](int n, QString& text) {
            if (n > int(answered.size()))
                return false;
            text = answered[size_t(n - 1)];
            return true;
        },
        3, 5);
    EXPECT_EQ(mw.lanes[2]->name, QStringLiteral("z"));
    EXPECT_EQ(mw.lanes[2]->labelOrientation, 3);
    EXPECT_EQ(mw.lanes[2]->labelFont, 5);
    EXPECT_EQ(mw.lanes[3]->name, QStringLiteral("kept"));
    EXPECT_EQ(mw.lanes[3]->labelOrientation, 1);
}

TEST_F(LaneActions, PaneLanesFollowTheListSelection)
{
    SMwSideActions::SelectPaneLanes(mw, {false, true, false, true, true});
    EXPECT_EQ(mw.detection.paneLanes, (std::vector<uint16_t>{2, 4, 5}));
    SMwSideActions::SelectPaneLanes(mw, std::vector<bool>(3, true));
    EXPECT_EQ(mw.detection.paneLanes, (std::vector<uint16_t>{1, 2, 3}));
    SMwSideActions::SelectPaneLanes(mw, {});
    EXPECT_TRUE(mw.detection.paneLanes.empty());
}

TEST_F(LaneActions, AnEditedMarkerListGoesToTheFileOnly)
{
    QTemporaryDir dir;
    mw.marker.values = {1000.0, 500.0};
    mw.marker.bandOfValue = {0, 0};
    const QString path = dir.filePath(QStringLiteral("edited.Mk"));
    ASSERT_TRUE(SMwSideActions::SaveEditedMarkerList(mw, {900.0, 300.5, 100.0}, path));
    EXPECT_EQ(mw.marker.values, (std::vector<double>{1000.0, 500.0}));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(lanix::CMwMarkerParam::ParseValues(file.readAll()), (std::vector<double>{900.0, 300.5, 100.0}));
    EXPECT_FALSE(SMwSideActions::SaveEditedMarkerList(mw, {1.0}, dir.filePath(QStringLiteral("no/such/folder.Mk"))));
    EXPECT_EQ(mw.marker.values, (std::vector<double>{1000.0, 500.0}));
}

TEST(MwSideActions, DetectParamPathGetsItsExtensionWithoutADot)
{
    const std::pair<QString, QString> rows[] = {
        {QStringLiteral("/data/gel"), QStringLiteral("/data/gel.DTP")},
        {QStringLiteral("/data/gel.txt"), QStringLiteral("/data/gel.txt")},
        {QStringLiteral("/data.v2/gel"), QStringLiteral("/data.v2/gel.DTP")},
        {QStringLiteral("C:\\data.v2\\gel"), QStringLiteral("C:\\data.v2\\gel.DTP")},
    };
    for (const auto& [chosen, written] : rows)
        EXPECT_EQ(SMwSideActions::DetectParamPath(chosen), written) << chosen.toStdString();
}

} // namespace

TEST(MwSideActions, SearchForLanesFindsTheLanesOfAClearGel)
{
    // Lanes of sharp bands, each lane's bands at rows of its own, on a flat
    // background with a margin round the lanes, dark on light and light on
    // dark; the frame drawn loosely over the gel or tightly round the lanes.
    // The search finds every lane, the frame's lanes stand on them, and the
    // page shows the count.
    struct Case
    {
        int lanes, width, gap;
        bool light;
        bool tight;
        bool horizontal = false;   // lanes running across the image
    } cases[] = {
        {6, 40, 20, true, false},   {10, 40, 20, true, false}, {10, 40, 20, false, true},
        {11, 30, 15, true, true},   {11, 30, 15, false, false}, {16, 30, 15, false, false},
        {16, 24, 8, true, true},    {10, 40, 20, true, false, true}, {6, 30, 15, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lanes << " lanes of " << c.width << " gap " << c.gap
                                          << (c.light ? " light" : " dark") << (c.tight ? " tight" : " loose")
                                          << (c.horizontal ? " horizontal" : ""));
        const int margin = 40, pitch = c.width + c.gap;
        const int across = 2 * margin + c.lanes * pitch - c.gap, along = 420;
        const int W = c.horizontal ? along : across, H = c.horizontal ? across : along;
        const auto left = [&](int lane) { return margin + lane * pitch; };
        auto image = mwtest::MakeImage(W, H, 16, [&](int px, int py) {
            const int x = c.horizontal ? py : px, y = c.horizontal ? px : py;
            const int lane = (x - margin) / pitch;
            bool band = false;
            if (x >= margin && lane < c.lanes && x < left(lane) + c.width)
                for (int k = 0; k < 5; ++k) {
                    const int row = 70 + k * 60 + (lane * 13) % 40;
                    band = band || (y >= row && y < row + 6);
                }
            const bool dark = band == c.light;
            return dark ? 6000 : 58000;
        });
        ASSERT_TRUE(image);
        CMwAnalyse mw;
        mw.SetImage(image.get(), 0, 0);
        mw.frame.SetBounds(W, H);
        mw.frame.horizontal = c.horizontal ? 1 : 0;
        const lanix::MwRect r = c.tight ? lanix::MwRect{margin - 3, 20, across - margin + 3, along - 20}
                                        : lanix::MwRect{8, 10, across - 8, along - 10};
        mw.frame.rect = c.horizontal ? lanix::MwRect{r.top, r.left, r.bottom, r.right} : r;
        mw.frame.laneCount = 5;
        mw.frame.laneGap = 2;
        ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
        FakeLanePage page;
        page.count = 5;
        ASSERT_TRUE(SMwSideActions::SearchLanes(mw, *image, page));
        ASSERT_EQ(int(mw.lanes.size()), c.lanes);
        EXPECT_EQ(page.count, uint32_t(c.lanes));
        EXPECT_EQ(mw.frame.laneGap, 2) << "the user's gap stays";
        for (int l = 0; l < c.lanes; ++l) {
            const lanix::CMwLaneParam& lane = *mw.lanes[size_t(l)];
            const auto at = [&](const lanix::MwPoint& p) { return c.horizontal ? p.y : p.x; };
            const double centre = (at(lane.firstBorder.front()) + at(lane.secondBorder.front())) / 2.0;
            EXPECT_NEAR(centre, left(l) + c.width / 2.0, 2.5) << "lane " << l + 1;
            EXPECT_LE(at(lane.firstBorder.front()), left(l)) << "lane " << l + 1 << " holds its lane";
            EXPECT_GE(at(lane.secondBorder.front()), left(l) + c.width) << "lane " << l + 1;
        }
        EXPECT_FALSE(mw.lanes[0]->bandPositions.empty()) << "the bands are detected on the lanes found";
    }
}

TEST(MwSideActions, SearchForLanesOnAnEmptyGelKeepsTheLanes)
{
    auto image = mwtest::MakeImage(300, 200, 16, [](int, int) { return 30000; });
    ASSERT_TRUE(image);
    CMwAnalyse mw;
    mw.SetImage(image.get(), 0, 0);
    mw.frame.SetBounds(300, 200);
    mw.frame.horizontal = 0;
    const lanix::MwRect frame{10, 10, 290, 190};
    mw.frame.rect = frame;
    mw.frame.laneCount = 4;
    ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
    FakeLanePage page;
    page.count = 4;
    EXPECT_FALSE(SMwSideActions::SearchLanes(mw, *image, page));
    EXPECT_EQ(mw.lanes.size(), 4u);
    EXPECT_EQ(mw.frame.rect, frame);
    EXPECT_EQ(page.count, 4u);
}
