// Calibration band assignment: the pairing rules, the tables' size and
// colours, the pairs reaching the calibration block while the dialog is
// open, the assignment files and the zoom limits.
#include "analysis/od_colony/CalibCurveElement.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/ODCalibrationAssignValue.h"
#include "analysis/mw/DlgNormalisation.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWLaneNameDlg.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "acquisition/ui/Grid.h"
#include "platform/texts/TableFiles.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"

#include <QTemporaryDir>

#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

using lanix::CCalibAssignmentPairs;
using lanix::CCalibCurveElement;
using lanix::CODCalibrationAssignValue;

namespace {

// Checks the calibration band pairing at two levels. The pairing rules run on a bare
// CCalibAssignmentPairs object, with no window involved. The dialog tests use a fixture that fills
// an analysis with lanes and known values, opens the dialog on it and drives it through its cell
// handlers and WM_COMMAND messages. What the user would see is read from the grids, and what the
// analysis receives is read from its calibration block. The last test opens several dialogs in
// turn and inspects their buttons, partly by pixel.
TEST(CalibAssignmentPairs, ChoosingBandsFollowsThePairingRules)
{
    using O = CCalibAssignmentPairs::Outcome;
    struct Step
    {
        int value, lane, spot;
        O outcome;
        // The whole list in its order, so a moved pair must keep its place: value 1 going from
        // lane 1, spot 2 to lane 3, spot 3 stays ahead of value 2.
        std::vector<CCalibCurveElement> after;
    };
    const Step steps[] = {
        {1, 1, 2, O::Added, {{1, 1, 2}}},
        {2, 1, 2, O::Refused, {{1, 1, 2}}},             // the band belongs to value 1
        {2, 2, 1, O::Added, {{1, 1, 2}, {2, 2, 1}}},
        {1, 3, 3, O::Moved, {{1, 3, 3}, {2, 2, 1}}},     // value 1 takes another free band
        {1, 2, 1, O::Refused, {{1, 3, 3}, {2, 2, 1}}},   // not a band of another value
        {1, 3, 3, O::Undone, {{2, 2, 1}}},               // the same band again undoes the pair
        {0, 4, 4, O::Nothing, {{2, 2, 1}}},
        {0, 2, 1, O::Removed, {}},                       // no value selected: the band's pair goes
    };
    // One object runs through all the steps, so each expected list builds on the step before it;
    // inserting or reordering a step changes the lists that follow.
    CCalibAssignmentPairs pairs;
    for (const Step& s : steps) {
        EXPECT_EQ(pairs.Choose(s.value, s.lane, s.spot), s.outcome) << s.value << " " << s.lane << "," << s.spot;
        EXPECT_EQ(pairs.edited, s.after) << s.value << " " << s.lane << "," << s.spot;
    }
}

// Holds an analysis and at most one dialog on it. The lane lengths differ on purpose: the middle
// lane is the longest, so table sizes cannot come out right by looking at the first or last lane
// alone.
class CalibAssignmentDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without OZ_SOURCE_DIR the texts are looked up under the current directory, so the test
        // then has to be started from the source root.
        const char* src = std::getenv("OZ_SOURCE_DIR");
        oz::SetTextsFolder(QString::fromLocal8Bit(src ? src : ".") + QStringLiteral("/resources/texts"));
        // An optical-density analysis of three lanes with 3, 30 and 2 spots.
        const int spots[3] = {3, 30, 2};
        for (int lane = 0; lane < 3; ++lane) {
            auto l = std::make_unique<lanix::CMwLaneParam>();
            // The volume names its spot: 1000 times the lane number plus the spot number. Lane 2,
            // spot 1 holds 2001 and lane 1, spot 3 holds 1003, so an expected text shows which
            // spot a cell came from.
            for (int s = 0; s < spots[lane]; ++s)
                l->spotVolumes.push_back(uint32_t(1000 * (lane + 1) + s + 1));
            analyse.od->lanes.push_back(std::move(l));
        }
        Block().knownValues.values = {10.0, 20.0, 40.0};
    }
    void TearDown() override
    {
        // The dialog goes first, while the texts folder is still set and the analysis it was given
        // still exists.
        dlg.reset();
        oz::SetTextsFolder(QString());
    }
    lanix::COdCalibParam& Block() { return analyse.od->calibration; }
    // The analysis is handed over before the window is created. EXPECT_TRUE is used because the
    // fatal ASSERT macros need a function returning void.
    CODCalibrationAssignValue& Open()
    {
        dlg = std::make_unique<CODCalibrationAssignValue>(nullptr);
        dlg->InitAnalysis(0, &analyse);
        EXPECT_TRUE(dlg->Create(CODCalibrationAssignValue::IDD, nullptr));
        dlg->ShowWindow(SW_SHOW);
        return *dlg;
    }
    // SendMessage returns after the command has been handled, so a test can check the result on
    // its next line.
    void Click(UINT id) { dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Flattens the block's three parallel vectors into value, lane, spot triples in stored order.
    // {3, 1, 1, 1, 2, 2} reads as value 3 on lane 1, spot 1, then value 1 on lane 2, spot 2. The
    // loop runs over the lanes vector, so the other two must be at least as long.
    std::vector<uint16_t> Table() const
    {
        std::vector<uint16_t> t;
        const lanix::COdCalibParam& b = analyse.od->calibration;
        for (size_t i = 0; i < b.assignmentLanes.size(); ++i)
            t.insert(t.end(), {b.assignmentValues[i], b.assignmentLanes[i], b.assignmentSpots[i]});
        return t;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    lanix::CAnalyse analyse;
    // Declared last and so destroyed first, before the analysis it points to and the test doubles.
    std::unique_ptr<CODCalibrationAssignValue> dlg;
};

TEST_F(CalibAssignmentDialog, TablesGrowToTheLongestLaneAndShowValuesAndVolumes)
{
    CODCalibrationAssignValue& d = Open();
    EXPECT_EQ(analyse.od->pickFlag, 1);   // spot picking is on while the dialog exists
    // The larger of the longest lane and the number of known values: 30 spots against 3 values
    // gives 30.
    EXPECT_EQ(d.TableRows(), 30);
    CGridCtrl& values = *d.ValueGrid();
    CGridCtrl& bands = *d.BandGrid();
    // Two heading rows come on top of the 30, so grid row r stands for value or spot r - 1; row 2
    // is the first.
    EXPECT_EQ(values.GetRowCount(), 32);
    EXPECT_EQ(bands.GetRowCount(), 32);
    EXPECT_EQ(bands.GetColumnCount(), 3);
    EXPECT_EQ(values.GetItemText(0, 0), QStringLiteral("Calibration values"));
    EXPECT_EQ(values.GetItemText(2, 0), QStringLiteral("10.000"));
    EXPECT_TRUE(values.GetItemText(5, 0).isEmpty());
    EXPECT_EQ(bands.GetItemText(0, 1), QStringLiteral("B"));
    EXPECT_EQ(bands.GetItemText(1, 1), QStringLiteral("Volume"));
    EXPECT_EQ(bands.GetItemText(2, 1), QStringLiteral("2,001"));   // spot 1 of lane 2
    EXPECT_TRUE(bands.GetItemText(5, 0).isEmpty());               // lane 1 has 3 spots
    EXPECT_EQ(bands.GetItemBkColour(2, 0), RGB(140, 170, 220));
    EXPECT_EQ(bands.GetItemBkColour(2, 1), RGB(223, 235, 248));
    EXPECT_GE(values.GetColumnWidth(1), 75);

    // More known values than spots enlarge the tables to the values.
    Block().knownValues.values.assign(40, 1.0);
    // The old dialog is closed first, and the new size is read from one opened after the values
    // changed.
    dlg.reset();
    EXPECT_EQ(Open().TableRows(), 40);
}

TEST_F(CalibAssignmentDialog, PairsReachTheBlockWhileOpenAndCancelLeavesThemToTheCaller)
{
    CODCalibrationAssignValue& d = Open();
    // The pair counts both as an initial one and as an edited one: it appears in the table below,
    // and FirstInitial still returns it at the end when the edited list is empty.
    d.AddElement(3, 1, 1);   // as the window gives the pairs it had
    d.OnValueCell(2, 0, false);                       // value 1
    EXPECT_EQ(d.SelectedRow(), 2);
    EXPECT_EQ(d.ValueGrid()->GetItemBkColour(2, 0), RGB(245, 49, 44));
    // The handler takes row and column: row 3 is spot 2, column 1 is lane 2.
    d.OnBandCell(3, 1);                               // lane 2, spot 2
    EXPECT_EQ(Table(), (std::vector<uint16_t>{3, 1, 1, 1, 2, 2}));
    EXPECT_EQ(d.BandGrid()->GetItemBkColour(3, 1), RGB(34, 255, 34));
    EXPECT_EQ(d.ValueGrid()->GetItemText(2, 1), QStringLiteral("2,002"));
    d.OnBandCell(3, 1);                               // a second click undoes, the table is kept until closing
    EXPECT_TRUE(d.ValueGrid()->GetItemText(2, 1).isEmpty());
    EXPECT_EQ(Table(), (std::vector<uint16_t>{3, 1, 1, 1, 2, 2}));
    d.OnValueCell(3, 0, false);                       // value 2
    d.OnBandCell(2, 0);                               // lane 1 spot 1 belongs to value 3: refused
    EXPECT_EQ(d.Edited(), (std::vector<CCalibCurveElement>{{3, 1, 1}}));
    d.OnValueCell(4, 0, true);                        // a double click on value 3 drops its pair
    EXPECT_TRUE(d.Edited().empty());

    int value = 0, lane = 0, spot = 0;
    ASSERT_TRUE(d.FirstInitial(value, lane, spot));
    // The initial pairs survive all the edits, which is what lets a caller put them back after
    // Cancel.
    EXPECT_EQ(std::vector<int>({value, lane, spot}), std::vector<int>({3, 1, 1}));
    EXPECT_FALSE(d.NextInitial(value, lane, spot));
    EXPECT_FALSE(d.FirstEdited(value, lane, spot));
}

TEST_F(CalibAssignmentDialog, AssignmentFilesAndNewAssignment)
{
    QTemporaryDir dir;
    CODCalibrationAssignValue& d = Open();
    d.OnValueCell(2, 0, false);
    d.OnBandCell(4, 0);   // value 1: lane 1, spot 3
    const QString path = dir.filePath("pairs.Cld");
    ASSERT_TRUE(d.SaveAssignment(path));
    // New empties the block's table as well as the edited list, unlike undoing a pair by a second
    // click, which leaves the block's table as it was.
    Click(CODCalibrationAssignValue::IDC_NEW);
    EXPECT_TRUE(d.Edited().empty());
    EXPECT_TRUE(Table().empty());
    ASSERT_TRUE(d.LoadAssignment(path));
    EXPECT_EQ(d.Edited(), (std::vector<CCalibCurveElement>{{1, 1, 3}}));
    EXPECT_EQ(d.ValueGrid()->GetItemText(2, 1), QStringLiteral("1,003"));
    // A damaged file changes nothing.
    QFile damaged(dir.filePath("bad.Cld"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The length is given because the data contains zero bytes; without it, write would stop at
    // the first one.
    damaged.write("\x01\x00\x00\x00\xff\xff\x00\x00", 8);
    // Closing flushes the buffered bytes, so the load below reads the complete file.
    damaged.close();
    EXPECT_FALSE(d.LoadAssignment(damaged.fileName()));
    EXPECT_EQ(d.Edited(), (std::vector<CCalibCurveElement>{{1, 1, 3}}));
    // A pair of a value past the known values stays out of the tables.
    std::vector<CCalibCurveElement> far{{9, 2, 1}};
    ASSERT_TRUE(lanix::SaveCalibAssignment(path, far));
    // Loading succeeds although value 9 exceeds the three known values; the pair is just not
    // shown.
    ASSERT_TRUE(d.LoadAssignment(path));
    // Starts at 2 to skip the heading rows, which do have text.
    for (int r = 2; r < d.ValueGrid()->GetRowCount(); ++r)
        EXPECT_TRUE(d.ValueGrid()->GetItemText(r, 1).isEmpty()) << r;
    d.FillPrintTable();
    EXPECT_EQ(d.PrintGrid()->GetRowCount(), 4);
    EXPECT_EQ(d.PrintGrid()->GetItemText(0, 3), QStringLiteral("Volume"));
}

TEST_F(CalibAssignmentDialog, ViewModesAndZoomLimits)
{
    CODCalibrationAssignValue& d = Open();
    EXPECT_EQ(d.ViewMode(), 0);   // the image first, fitted
    EXPECT_FALSE(d.BandGrid()->IsWindowVisible());
    Click(CODCalibrationAssignValue::IDC_VOLUMES);
    EXPECT_EQ(d.ViewMode(), 1);
    EXPECT_TRUE(d.BandGrid()->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(int(CODCalibrationAssignValue::IDC_AUTOFIT))->IsWindowVisible());
    Click(CODCalibrationAssignValue::IDC_SHOW_IMAGE);
    // Fitting is on when the dialog opens, so this one click switches it off.
    Click(CODCalibrationAssignValue::IDC_AUTOFIT);   // off: the zoom buttons appear
    EXPECT_TRUE(d.GetDlgItem(int(CODCalibrationAssignValue::IDC_ZOOM_IN))->IsWindowVisible());
    // Twelve clicks are enough to reach the upper limit, and the zoom must stop at exactly 300;
    // the fourteen clicks out below do the same for 25.
    for (int i = 0; i < 12; ++i)
        Click(CODCalibrationAssignValue::IDC_ZOOM_IN);
    EXPECT_EQ(d.Zoom(), 300);
    EXPECT_EQ(d.GetDlgItem(int(CODCalibrationAssignValue::IDC_ZOOM_TEXT))->GetWindowText(), QStringLiteral("300 %"));
    for (int i = 0; i < 14; ++i)
        Click(CODCalibrationAssignValue::IDC_ZOOM_OUT);
    EXPECT_EQ(d.Zoom(), 25);
    // Runs when a screenshot folder is set. The pair is made for the picture and nothing is
    // checked here.
    if (const char* out = std::getenv("OZ_SCREENSHOTS")) {
        Click(CODCalibrationAssignValue::IDC_VOLUMES);
        d.OnValueCell(2, 0, false);
        d.OnBandCell(3, 1);
        oz::test::CWindowDriver::SaveCapture(&d, QString::fromLocal8Bit(out) + "/calib_assignment.png");
    }
}

TEST_F(CalibAssignmentDialog, OkEndsSpotPickingAndWritesThePairs)
{
    CODCalibrationAssignValue& d = Open();
    d.OnValueCell(2, 0, false);
    // Takes lane and spot numbers directly, unlike OnBandCell, which takes a grid row and column.
    d.OnImageClick(3, 2);   // a spot hit on the image: lane 3, spot 2
    EXPECT_EQ(d.Edited(), (std::vector<CCalibCurveElement>{{1, 3, 2}}));
    Click(IDOK);
    // The flag drops on OK itself: the dialog object still exists here, as the fixture keeps it
    // until TearDown.
    EXPECT_EQ(analyse.od->pickFlag, 0);
    EXPECT_EQ(Table(), (std::vector<uint16_t>{1, 3, 2}));
}

} // namespace

// The standard buttons of the skinned dialogs as the user sees them: each
// visible push button carries a caption (the help button its "?"), and OK is
// a text button, not the closing cross.
TEST_F(CalibAssignmentDialog, TheStandardButtonsOfTheDialogsShowTheirCaptions)
{
    oz::test::WindowRecorder owner;
    ASSERT_TRUE(owner.CreateEx(0, QStringLiteral("View"), QString(), WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0));
    struct SDialog
    {
        const char* name;
        // A factory rather than a finished dialog, so that one dialog at a time exists while the
        // loop runs.
        std::function<std::unique_ptr<lanix::CSingleDialog>()> make;
        UINT template_;
    };
    const SDialog dialogs[] = {
        {"calibration band assignment",
         [&] {
             // Kept as its own type until InitAnalysis has been called, then handed on as the base
             // type the loop works with.
             auto d = std::make_unique<CODCalibrationAssignValue>(nullptr);
             d->InitAnalysis(0, &analyse);
             return std::unique_ptr<lanix::CSingleDialog>(std::move(d));
         },
         CODCalibrationAssignValue::IDD},
        {"detection parameters",
         [&] { return std::make_unique<lanix::CMWDetectParamDlg>(&owner, 80, 5, 25, 7, 1, 1, &owner); },
         lanix::CMWDetectParamDlg::IDD},
        {"normalisation", [&] { return std::make_unique<lanix::CDlgNormalisation>(&owner); },
         lanix::CDlgNormalisation::IDD},
        {"lane names", [&] { return std::make_unique<lanix::CMWLaneNameDlg>(&owner); }, lanix::CMWLaneNameDlg::IDD},
        {"value editor",
         [&] {
             return std::make_unique<lanix::CValuEditorDlg>(3, std::vector<double>{1, 2}, lanix::CValuEditorDlg::kOther,
                                                            &owner, 1, &owner);
         },
         lanix::CValuEditorDlg::IDD},
    };
    for (const SDialog& d : dialogs) {
        std::unique_ptr<lanix::CSingleDialog> dialog = d.make();
        ASSERT_TRUE(dialog->Create(d.template_, &owner)) << d.name;
        dialog->ShowWindow(SW_SHOW);
        oz::test::CWindowDriver::Prepare(dialog.get());
        // 1191 is the help button. A button that is missing or hidden is skipped here, but the
        // checks below use 1191 and IDOK directly, so a dialog added to the list needs both.
        for (int id : {IDOK, IDCANCEL, 1191}) {
            CWnd* button = dialog->GetDlgItem(id);
            if (!button || !button->IsWindowVisible())
                continue;
            EXPECT_FALSE(button->GetWindowText().trimmed().isEmpty()) << d.name << ", button " << id;
        }
        EXPECT_EQ(dialog->GetDlgItem(1191)->GetWindowText(), QStringLiteral("?")) << d.name;
        // No red of the closing cross on OK.
        const QImage ok = oz::test::CWindowDriver::Capture(dialog->GetDlgItem(IDOK));
        int red = 0;
        for (int y = 0; y < ok.height(); ++y)
            for (int x = 0; x < ok.width(); ++x) {
                const QRgb c = ok.pixel(x, y);
                // Adds 1 for a strongly red pixel. RGB(245, 49, 44) counts, since 245 > 150 and
                // both 49 and 44 are below 90.
                red += qRed(c) > 150 && qGreen(c) < 90 && qBlue(c) < 90;
            }
        EXPECT_LT(red, 5) << d.name << ": OK shows the closing cross";
        // The window is destroyed before its C++ object goes at the end of the round, and before
        // the owner window is destroyed after the loop.
        dialog->DestroyWindow();
    }
    owner.DestroyWindow();
}
