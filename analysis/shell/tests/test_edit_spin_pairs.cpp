// Every edit with a spin button in the analysis program's windows, walked as
// a user does: a number typed into the cleared edit stays as typed, caret at
// its end; the arrows are drawn; clicking down reaches the low end and
// clicking up the high end, and one more click changes nothing there.
#include "acquisition/ui/ToolkitEnv.h"
#include "analysis/mw/MWDendroDlg.h"
#include "analysis/mw/MWDetectParamDlg.h"
#include "analysis/mw/MWDistanceDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWMatrixDlg.h"
#include "analysis/mw/MWResDlg.h"
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "analysis/tools/AutoODGridDefDlg.h"
#include "analysis/tools/AutoPosNegDlg.h"
#include "analysis/tools/EnhDialogs.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "platform/testing/EditSpinTable.h"
#include "platform/testing/EditSpinWalk.h"
#include "platform/testing/ServiceDoubles.h"
#include "platform/testing/SourceResources.h"
#include "platform/testing/WindowDriver.h"
#include "platform/texts/ColourTable.h"
#include "platform/texts/StringTable.h"
#include "platform/texts/TableFiles.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace lanix;
using oz::test::CWindowDriver;
using oz::test::SEditSpinEnd;

namespace {

// One pair: the spin's id, what is typed near each end and how many clicks
// reach it, and the end's text.
struct SPairCase
{
    UINT spin;
    SEditSpinEnd nearLow;
    QString low;
    SEditSpinEnd nearHigh;
    QString high;
};

// One window: how the program makes it (and sets it up as its owner does),
// its pairs, and the spins it keeps hidden or disabled in this state, which are counted.
struct SWindowCase
{
    const char* name;
    std::function<std::unique_ptr<CWnd>(CWnd* owner)> make;
    std::vector<SPairCase> pairs;
    int hidden = 0;
};

template <class Page> std::unique_ptr<CWnd> StepPage(CWnd* owner, const std::function<void(Page&)>& setUp = {})
{
    auto page = std::make_unique<Page>(uint8_t(1), owner);
    page->SetNotifyGroup(1);
    EXPECT_TRUE(page->Create(Page::IDD, owner));
    page->ShowWindow(SW_SHOW);
    if (setUp)
        setUp(*page);
    return page;
}

SPairCase Whole(UINT spin, int low, int high, int clicks = 3)
{
    return {spin, {QString::number(low + clicks), clicks}, QString::number(low), {QString::number(high - clicks), clicks},
            QString::number(high)};
}

class AnalysisEditSpinPairs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString root = oz::test::SourceTreeDir();
        oz::SetTextsFolder(root + QStringLiteral("/resources/texts"));
        Texts().Load(root + QStringLiteral("/resources/texts/lanix.ENU.texts"));
        Colours().Load(root + QStringLiteral("/resources/texts/lanix.ENU.colours"));
        oz::toolkit::Env().loadText = [](uint32_t n) { return Texts().Text(n); };
        oz::toolkit::Env().skinColour = [](uint32_t n) { return COLORREF(Colours().ColourRef(n)); };
        ASSERT_TRUE(owner.CreateEx(0, QString(), QStringLiteral("owner"), WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 400),
                                   nullptr, 0));
        CWindowDriver::Prepare(&owner);
    }
    void TearDown() override
    {
        owner.DestroyWindow();
        oz::toolkit::ResetEnv();
    }
    static oz::CStringTable& Texts()
    {
        static oz::CStringTable table;
        return table;
    }
    static oz::CColourTable& Colours()
    {
        static oz::CColourTable table;
        return table;
    }

    oz::test::CSourceResources resources{QStringLiteral("lanix")};
    oz::test::CServiceDoubles doubles;
    oz::test::WindowRecorder owner;
};

SPairCase Text(UINT spin, const char* nearLow, int lowClicks, const char* low, const char* nearHigh, int highClicks,
                const char* high)
{
    return {spin, {QString::fromLatin1(nearLow), lowClicks}, QString::fromLatin1(low),
            {QString::fromLatin1(nearHigh), highClicks}, QString::fromLatin1(high)};
}

template <class Dialog> std::unique_ptr<CWnd> Shown(std::unique_ptr<Dialog> dlg, bool made)
{
    EXPECT_TRUE(made);
    dlg->ShowWindow(SW_SHOW);
    return dlg;
}

// A pair's ends are those of its spin's range, or nearer where the window
// keeps its values in order (the colony thresholds, the filter limits, the
// plate's circles); each pair is walked on a window just made.
TEST_F(AnalysisEditSpinPairs, TypingStaysAndTheArrowsReachBothEnds)
{
    auto colonyFilter = [](CWnd* o) {
        return StepPage<CAutoCCFilterDlg>(o, [](CAutoCCFilterDlg& p) {
            SColonyFilterValues ranges;
            ranges.whole = {10, 900, 5, 400, 8, 120};
            ranges.real = {0.10, 0.98, 0.0, 0.90};
            p.SetFilterRanges(ranges);
            SColonyFilterValues limits;
            limits.whole = ranges.whole;
            limits.real = {0.1, 0.9, 0.1, 0.9};
            p.SetFilterValues(limits);
        });
    };
    const std::vector<SWindowCase> windows = {
        {"lane definition page", [](CWnd* o) { return StepPage<CMWLaneDefDlg>(o); },
         {Whole(CMWLaneDefDlg::IDC_LANES_SPIN, 1, 328), Whole(CMWLaneDefDlg::IDC_GAP_SPIN, 0, 50)}, 1},
        {"optical-density grid page, plate",
         [](CWnd* o) { return StepPage<CAutoODGridDefDlg>(o); },
         {Whole(CAutoODGridDefDlg::IDC_ROWS_SPIN, 1, 328), Whole(CAutoODGridDefDlg::IDC_ROW_ROTATION_SPIN, -45, 45),
          Whole(CAutoODGridDefDlg::IDC_COLUMNS_SPIN, 1, 328), Whole(CAutoODGridDefDlg::IDC_COLUMN_ROTATION_SPIN, -45, 45),
          Text(CAutoODGridDefDlg::IDC_INNER_SPIN, "4", 3, "1", "2", 3, "4"),   // below the outer circle (5)
          Whole(CAutoODGridDefDlg::IDC_OUTER_SPIN, 1, 328)},
         2},
        {"optical-density grid page, automatic grid",
         [](CWnd* o) {
             return StepPage<CAutoODGridDefDlg>(o, [](CAutoODGridDefDlg& p) {
                 p.SetGridKind(0);
                 p.ShowGridKindControls();
             });
         },
         {Whole(CAutoODGridDefDlg::IDC_ROWS_SPIN, 1, 328), Whole(CAutoODGridDefDlg::IDC_ROW_ROTATION_SPIN, -45, 45),
          Whole(CAutoODGridDefDlg::IDC_ROW_GAP_SPIN, 0, 50), Whole(CAutoODGridDefDlg::IDC_COLUMNS_SPIN, 1, 328),
          Whole(CAutoODGridDefDlg::IDC_COLUMN_ROTATION_SPIN, -45, 45), Whole(CAutoODGridDefDlg::IDC_COLUMN_GAP_SPIN, 0, 50)},
         2},
        {"colony detection page",
         [](CWnd* o) {
             return StepPage<CAutoCCDetectDlg>(o, [](CAutoCCDetectDlg& p) {
                 p.SetIntensityRange(true, 0, 255);
                 p.SetThresholds(20, 60, 100, 139);
             });
         },
         // In order, at least (255 + 1) / 64 = 4 between each colour's ends.
         {Whole(1366, 0, 59), Whole(1368, 21, 99), Whole(1370, 61, 138), Whole(1372, 101, 255)}, 0},
        {"colony filter page", colonyFilter,
         {Whole(1389, 10, 900), Whole(1392, 10, 900), Whole(1394, 5, 400), Whole(1396, 5, 400), Whole(1399, 8, 120),
          Whole(1401, 8, 120), Text(1404, "0.030", 3, "0.000", "0.870", 3, "0.900"),
          Text(1406, "0.130", 3, "0.100", "0.970", 3, "1.000"), Text(1409, "0.030", 3, "0.000", "0.870", 3, "0.900"),
          Text(1411, "0.130", 3, "0.100", "0.970", 3, "1.000")},
         0},
        {"result page", [](CWnd* o) { return StepPage<CMWResDlg>(o); }, {}, 1},
        {"dendrogram page", [](CWnd* o) { return StepPage<CMWDendroDlg>(o); }, {Text(1144, "3", 3, "0.00", "7", 3, "10.00")}, 0},
        {"similarity matrix page", [](CWnd* o) { return StepPage<CMWMatrixDlg>(o); },
         {Text(1144, "3", 3, "0.00", "7", 3, "10.00")}, 0},
        {"distance page", [](CWnd* o) { return StepPage<CMWDistanceDlg>(o); },
         {Text(1165, "3", 3, "0.00", "97", 3, "100.00"), Text(1166, "3", 3, "0.00", "97", 3, "100.00")}, 0},
        {"background subtraction page",
         [](CWnd* o) {
             auto page = std::make_unique<CODNoiseSubtract>(uint8_t(1), o, false);
             const bool made = page->Create(CODNoiseSubtract::IDD, o);
             return Shown(std::move(page), made);
         },
         {Whole(1212, 1, 500)}, 0},
        {"lane profile dialog",
         [](CWnd* o) {
             auto page = std::make_unique<CNoiseSubtractDlg>(int16_t(0), 0, 1, 2, o);
             const bool made = page->CreatePage(o);
             return Shown(std::move(page), made);
         },
         {}, 1},
        {"detection parameters",
         [](CWnd* o) {
             auto dlg = std::make_unique<CMWDetectParamDlg>(o, 80, 5, 25, 7, uint8_t(1), uint8_t(0), o);
             const bool made = dlg->Create(CMWDetectParamDlg::IDD, o);
             return Shown(std::move(dlg), made);
         },
         {Whole(1182, 0, 100), Whole(1183, 0, 100), Whole(1184, 0, 100), Whole(1185, 0, 100)}, 0},
        {"rotation tool",
         [](CWnd* o) {
             auto dlg = std::make_unique<CEnhRotateDlg>();
             const bool made = dlg->Create(o);
             return Shown(std::move(dlg), made);
         },
         {Text(1306, "-27", 3, "-30.00", "27", 3, "30.00")}, 0},
        {"band polarity",
         [](CWnd* o) {
             auto dlg = std::make_unique<CAutoPosNegDlg>(o);
             const bool made = dlg->Create(CAutoPosNegDlg::IDD, o);
             return Shown(std::move(dlg), made);
         },
         // Steps of a tenth, the hundredths truncated as the dialog does
         // (9.70 is 969.99... hundredths in binary, one step up 9.79).
         {Text(1449, "0.50", 5, " 0.00", "9.50", 6, "10.00")}, 0},
    };
    for (const SWindowCase& w : windows) {
        SCOPED_TRACE(w.name);
        {
            // Every spin of the window is in the table or counted as hidden (or disabled).
            std::unique_ptr<CWnd> window = w.make(&owner);
            ASSERT_TRUE(window && window->GetSafeHwnd());
            int visible = 0, hidden = 0;
            for (const auto& pair : oz::test::EditSpinPairs(window.get())) {
                if (!pair.spin->IsWindowVisible() || !pair.spin->IsWindowEnabled()) {
                    ++hidden;
                    continue;
                }
                ++visible;
                const UINT id = UINT(pair.spin->GetDlgCtrlID());
                EXPECT_TRUE(std::any_of(w.pairs.begin(), w.pairs.end(), [&](const SPairCase& c) { return c.spin == id; }))
                    << "spin " << id << " is not in the table";
            }
            EXPECT_EQ(visible, int(w.pairs.size()));
            EXPECT_EQ(hidden, w.hidden);
            window->DestroyWindow();
        }
        for (const SPairCase& c : w.pairs) {
            SCOPED_TRACE(testing::Message() << "spin " << c.spin);
            std::unique_ptr<CWnd> window = w.make(&owner);
            oz::test::SEditSpinPair pair;
            for (const auto& p : oz::test::EditSpinPairs(window.get()))
                if (UINT(p.spin->GetDlgCtrlID()) == c.spin)
                    pair = p;
            ASSERT_TRUE(pair.spin && pair.edit);
            oz::test::ExpectWalksToBothEnds(pair, c.nearLow, c.low, c.nearHigh, c.high);
            window->DestroyWindow();
        }
    }
}

} // namespace
