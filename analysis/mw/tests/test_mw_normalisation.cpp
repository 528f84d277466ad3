// The normalisation assignment: grid clicks marking one band per lane, the
// grid's row count, and the lanes' normalisation-band lists read and written.
#include "analysis/mw/DlgNormalisation.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwNormalisation.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/workspace/Analyse.h"

#include "acquisition/image/Dib.h"
#include "platform/testing/WindowDriver.h"

#include "MwPageSupport.h"

using lanix::CNormalisationAssignment;
using Cell = lanix::CNormalisationAssignment::SCell;
using Cells = std::vector<Cell>;
using Pairs = std::vector<lanix::SNormalisationPair>;

namespace {

// Three lanes with 4, 10 and 30 measured bands.
struct Normalisation : ::testing::Test
{
    lanix::CMwAnalyse mw;
    void SetUp() override
    {
        mw.SetImage(nullptr, 300, 200);
        mw.frame.SetBounds(300, 200);
        mw.frame.rect = lanix::MwRect{10, 10, 290, 190};
        mw.frame.laneCount = 3;
        ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
        for (int i : {0, 1, 2})
            mw.lanes[size_t(i)]->spotVolumes.assign(size_t(i == 0 ? 4 : i == 1 ? 10 : 30), 100u);
    }
};

TEST_F(Normalisation, GridRowsCoverTheLongestLane)
{
    EXPECT_EQ(CNormalisationAssignment::GridRowCount(mw), 32);
    mw.lanes[2]->spotVolumes.resize(12);
    EXPECT_EQ(CNormalisationAssignment::GridRowCount(mw), 27);
}

TEST_F(Normalisation, ClicksMarkOneBandPerLane)
{
    CNormalisationAssignment a;
    struct Row
    {
        int row, col;
        bool text;
        Cells changed;
    };
    const Row rows[] = {
        {1, 1, true, {}},                                  // a header row: nothing
        {4, 1, true, {{4, 1, true}}},                      // band 3 of lane 2
        {6, 1, true, {{4, 1, false}, {6, 1, true}}},       // band 5 of lane 2 takes its place
        {3, 0, true, {{3, 0, true}}},                      // band 2 of lane 1
        {3, 0, true, {{3, 0, false}}},                     // clicked again: unmarked
        {20, 1, false, {{6, 1, false}}},                   // an empty cell of a marked lane
        {20, 1, false, {}},
        {7, 2, true, {{7, 2, true}}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(a.Click(r.row, r.col, r.text), r.changed) << r.row << "," << r.col;
    EXPECT_EQ(a.Pairs(), (Pairs{{3, 6}}));
    EXPECT_EQ(a.Reset(), (Cells{{7, 2, false}}));
    EXPECT_TRUE(a.Pairs().empty());
}

TEST_F(Normalisation, ListsAreReadAndWrittenWithOneEntryPerLane)
{
    // Lane 1's first entry points past its 4 bands and goes; lane 3's list is empty.
    mw.lanes[0]->selectedBands = {9, 2, 1};
    mw.lanes[1]->selectedBands = {0};
    EXPECT_EQ(CNormalisationAssignment::Read(mw), (Pairs{{1, 3}, {2, 1}}));
    EXPECT_EQ(mw.lanes[0]->selectedBands, (std::vector<uint16_t>{2, 1}));

    CNormalisationAssignment a;
    for (const auto& p : CNormalisationAssignment::Read(mw))
        a.AddInitialPair(p.lane, p.band);
    a.Click(12, 2, true);
    a.Click(4, 0, true);   // lane 1's marked band: unmarked
    CNormalisationAssignment::Write(mw, a.Pairs());
    EXPECT_TRUE(mw.lanes[0]->selectedBands.empty());
    EXPECT_EQ(mw.lanes[1]->selectedBands, (std::vector<uint16_t>{0}));
    EXPECT_EQ(mw.lanes[2]->selectedBands, (std::vector<uint16_t>{10}));
    // Cancel: the lists as they were found.
    CNormalisationAssignment::Write(mw, a.InitialPairs());
    EXPECT_EQ(mw.lanes[0]->selectedBands, (std::vector<uint16_t>{2}));
    EXPECT_TRUE(mw.lanes[2]->selectedBands.empty());
    CNormalisationAssignment::Write(mw, {});
    for (const auto& lane : mw.lanes)
        EXPECT_TRUE(lane->selectedBands.empty());
}

// The dialog on a document whose molecular-weight analysis has lanes of 4, 10 and 30 bands.
class NormalisationDialog : public mwtest::PageTest
{
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        doc.NewAnalyse();
        lanix::CAnalyse& a = *doc.GetAnalyse();
        a.type = lanix::CAnalyse::MolecularWeight;
        a.mw = std::make_unique<lanix::CMwAnalyse>();
        lanix::CMwAnalyse& mw = *a.mw;
        mw.SetImage(nullptr, 300, 200);
        mw.frame.SetBounds(300, 200);
        mw.frame.rect = lanix::MwRect{10, 10, 290, 190};
        mw.frame.laneCount = 3;
        ASSERT_TRUE(mw.frame.BuildLanes(mw, true, false));
        for (int i : {0, 1, 2})
            mw.lanes[size_t(i)]->spotVolumes.assign(size_t(i == 0 ? 4 : i == 1 ? 10 : 30), 1000u + uint32_t(i));
        mw.lanes[1]->selectedBands = {2};
        for (const auto& p : CNormalisationAssignment::Read(mw))
            dlg.AddInitialPair(p.lane, p.band);
        dlg.Setup(true, &doc, 50);
        ASSERT_TRUE(dlg.Create(lanix::CDlgNormalisation::IDD, &owner));
        dlg.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        dlg.DestroyWindow();
        PageTest::TearDown();
    }
    void Click(UINT id) { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    lanix::CMwAnalyse& Mw() { return *doc.GetAnalyse()->mw; }

    lanix::CImageDoc doc;
    lanix::CDlgNormalisation dlg{&owner};
};

TEST_F(NormalisationDialog, GridShowsVolumesAndMarksGoIntoTheAnalysis)
{
    EXPECT_EQ(Mw().pickMode, 1) << "band picking on";
    EXPECT_TRUE(dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_TEXT))->GetWindowText().endsWith(QStringLiteral("to 50")));
    CKDGrid& grid = dlg.Grid();
    EXPECT_EQ(grid.GetRowCount(), 32);
    EXPECT_EQ(grid.GetColumnCount(), 3);
    EXPECT_EQ(grid.GetItemText(0, 2), QStringLiteral("C"));
    EXPECT_EQ(grid.GetItemText(1, 0), QStringLiteral("Volume"));
    EXPECT_FALSE(grid.GetItemText(5, 0).isEmpty());
    EXPECT_TRUE(grid.GetItemText(6, 0).isEmpty()) << "lane 1 has 4 bands";
    const COLORREF marked = lanix::ResourceColour(539);
    EXPECT_EQ(grid.GetItemBkColour(4, 1), marked) << "the mark found at opening";

    dlg.ClickCell(6, 1);   // band 5 of lane 2 replaces band 3
    dlg.ClickCell(3, 2);
    EXPECT_EQ(grid.GetItemBkColour(4, 1), lanix::ResourceColour(504));
    EXPECT_EQ(grid.GetItemBkColour(6, 1), marked);
    EXPECT_EQ(Mw().lanes[1]->selectedBands, (std::vector<uint16_t>{4}));
    EXPECT_EQ(Mw().lanes[2]->selectedBands, (std::vector<uint16_t>{1}));

    dlg.BuildAssignmentTable();
    EXPECT_EQ(dlg.Table().GetItemText(0, 1), QStringLiteral("Band"));
    EXPECT_EQ(dlg.Table().GetItemText(2, 1), QStringLiteral("5"));
    EXPECT_EQ(dlg.Table().GetItemText(2, 2), grid.GetItemText(6, 1));
    EXPECT_TRUE(dlg.Table().GetItemText(1, 1).isEmpty());
    SaveShot(&dlg, "normalisation_dialog.png");

    Click(lanix::CDlgNormalisation::IDC_RESET);
    EXPECT_TRUE(dlg.Assignment().Pairs().empty());
    EXPECT_EQ(grid.GetItemBkColour(6, 1), lanix::ResourceColour(504));
    for (const auto& lane : Mw().lanes)
        EXPECT_TRUE(lane->selectedBands.empty());
    EXPECT_EQ(dlg.Assignment().InitialPairs(), (Pairs{{2, 3}}));
}

TEST_F(NormalisationDialog, ModesAndZoomSteps)
{
    EXPECT_EQ(dlg.GetViewMode(), 1);
    EXPECT_FALSE(dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_ZOOM))->IsWindowVisible());
    Click(lanix::CDlgNormalisation::IDC_IMAGE);
    EXPECT_EQ(dlg.GetViewMode(), 0);
    EXPECT_FALSE(dlg.Grid().IsWindowVisible());
    EXPECT_TRUE(dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_ZOOM))->IsWindowVisible());
    for (int i = 0; i < 10; ++i)
        Click(lanix::CDlgNormalisation::IDC_ZOOM_UP);
    EXPECT_EQ(dlg.GetZoom(), 300);
    EXPECT_EQ(dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_ZOOM))->GetWindowText(), QStringLiteral("300 %"));
    for (int i = 0; i < 20; ++i)
        Click(lanix::CDlgNormalisation::IDC_ZOOM_DOWN);
    EXPECT_EQ(dlg.GetZoom(), 25);
    Click(lanix::CDlgNormalisation::IDC_AUTOFIT);
    EXPECT_FALSE(dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_ZOOM))->IsWindowVisible());
    Click(lanix::CDlgNormalisation::IDC_VOLUMES);
    EXPECT_TRUE(dlg.Grid().IsWindowVisible());
}

TEST_F(NormalisationDialog, APressOnTheImageMarksTheBandUnderIt)
{
    lanix::CMwAnalyse& mw = Mw();
    mw.lanes[1]->bandPositions = {40, 80};
    Click(lanix::CDlgNormalisation::IDC_IMAGE);
    ASSERT_EQ(dlg.GetViewMode(), 0);
    const auto& first = mw.lanes[1]->firstBorder;
    const auto& second = mw.lanes[1]->secondBorder;
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    const int x = (first.front().x + second.front().x) / 2;
    // The view shows the image from its corner at 100 %.
    const auto press = [&](int imageY) {
        dlg.View().SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, imageY));
        dlg.View().SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(x, imageY));
    };
    press(mw.FrameOrigin() + 81);
    EXPECT_EQ(mw.lanes[1]->selectedBands, (std::vector<uint16_t>{1})) << "band 2 of lane B (0-based entry 1)";
    EXPECT_EQ(dlg.Grid().GetItemBkColour(3, 1), lanix::ResourceColour(539));
    press(mw.FrameOrigin() + 60);
    EXPECT_EQ(mw.lanes[1]->selectedBands, (std::vector<uint16_t>{1})) << "no band under the press: nothing changes";
    press(mw.FrameOrigin() + 79);
    EXPECT_TRUE(mw.lanes[1]->selectedBands.empty()) << "the marked band pressed again is unmarked";
}

// The same dialog on a 16-bit blot: its left half at 1000, its right half at
// 3000, shown through the window 1000..3000.
class NormalisationDialogOnBlot : public NormalisationDialog
{
protected:
    void SetUp() override
    {
        std::vector<double> values(size_t(300) * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                values[size_t(y) * 300 + size_t(x)] = x < 150 ? 1000.0 : 3000.0;
        CDib dib;
        dib.CreateGreyWedge(300, 200, 16, false, true, true);
        dib.SetPixelsFromArray(values);
        dib.SetLevels(1000, 3000);
        dib.RebuildDisplay(false, false);
        doc.SetImage(dib);
        NormalisationDialog::SetUp();
    }
};

TEST_F(NormalisationDialogOnBlot, TheImageModeShowsTheBlotAsTheViewDoes)
{
    using oz::test::CWindowDriver;
    CWnd* image = dlg.GetDlgItem(int(lanix::CDlgNormalisation::IDC_IMAGE));
    ASSERT_NE(image, nullptr);
    CRect r;
    image->GetClientRect(&r);
    CWindowDriver::Click(image, r.CenterPoint());
    CWindowDriver::ProcessEvents(50);
    ASSERT_EQ(dlg.GetViewMode(), 0);
    SaveShot(&dlg, "normalisation_dialog_image.png");
    // At 100 % the view shows the image from its corner: the dark half black,
    // the light half white.
    const QImage shown = CWindowDriver::Capture(&dlg.View());
    const auto grey = [&](int x, int y) { return qGray(oz::test::PixelAt(shown, x, y)); };
    POINT dark{75, 100}, light{225, 100};
    ASSERT_GT(shown.width(), 240);
    ASSERT_GT(shown.height(), 110);
    EXPECT_LT(grey(dark.x, dark.y), 40);
    EXPECT_GT(grey(light.x, light.y), 215);
}

} // namespace
