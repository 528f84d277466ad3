// A lab user saves a colony count as an analysis file, leaves the program
// and opens the analysis again, with the mouse and the keyboard only: the
// result pane's choices read as they did before, and only a real change of
// the analysis makes leaving the program ask to save it first. Captures of
// each step go where OZ_JOURNEY_SHOTS (or OZ_SCREENSHOTS) points.
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "analysis/od_colony/AutoCCDetectDlg.h"
#include "analysis/od_colony/AutoCCExcluDlg.h"
#include "analysis/od_colony/AutoCCFilterDlg.h"
#include "analysis/od_colony/ColCntAnalyse.h"
#include "analysis/od_colony/ManualCCDlg.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/shell/StaticImgView.h"
#include "analysis/app/SkinnedDialog.h"
#include "analysis/tools/GridModel.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewCCResult.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/services/Services.h"

#include <QDir>
#include <QFile>

#include <set>
#include <vector>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using lanix::CSelectFunction;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::WaitUntil;

namespace {

constexpr int kW = 320, kH = 240;
const QString kQuestion = QStringLiteral("Do you want to save analysis first ?");

struct Disc { int x, y, r, value; };

// A plate of agar with a few green and red colonies inside the area the
// analysis starts with.
const std::vector<Disc> kPlate = {{90, 80, 7, 110}, {130, 70, 7, 112}, {200, 75, 6, 108}, {110, 150, 6, 160}, {180, 90, 6, 165}};

QString SavePlate(const QString& folder, const std::vector<Disc>& discs = kPlate)
{
    CDib dib;
    dib.CreateGreyWedge(kW, kH, 8, false, true, true);
    std::vector<double> values;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            int v = 60;
            for (const Disc& d : discs)
                v = (x - d.x) * (x - d.x) + (y - d.y) * (y - d.y) <= d.r * d.r ? d.value : v;
            values.push_back(double(v));
        }
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/plate");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

class ColonyReopenJourney : public lanixtest::CLanixJourney
{
protected:
    ColonyReopenJourney() : CLanixJourney({{311, IDNO}, {0, IDNO}}) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CLanixJourney::SetUp());
        previousStarter = oz::InstallProgramStarter(starter);
        shots = lanixtest::ShotFolder(home.path() + QStringLiteral("/shots"));
        QDir().mkpath(shots);
        std::printf("screenshots in %s\n", qPrintable(shots));
        ana = home.path() + QStringLiteral("/plate1.Ana");
    }
    void TearDown() override
    {
        oz::InstallProgramStarter(previousStarter);
        CLanixJourney::TearDown();
    }

    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    lanix::CColCntAnalyse* Record()
    {
        const lanix::CAnalyse* a = Doc() ? Doc()->GetAnalyse() : nullptr;
        return a && a->type == lanix::CAnalyse::Colonies ? a->colonies.get() : nullptr;
    }
    template <class P> P* Page()
    {
        for (int slot = 0; slot < lanix::CFunctionsFormView::kSlotCount; ++slot)
            if (auto* p = dynamic_cast<P*>(Panel()->GetPage(slot)))
                return p;
        return nullptr;
    }
    void Shot(const QString& name)
    {
        CWindowDriver::ProcessEvents(50);
        CWindowDriver::SaveCapture(main, shots + QStringLiteral("/reopen_%1.png").arg(name));
    }
    void Start(const QString& plate)
    {
        main->ShowWindow(SW_RESTORE);
        main->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(100);
        ASSERT_NO_FATAL_FAILURE(OpenAndChoose(plate, CSelectFunction::IDC_COLONIES, "the plate"));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr && View() != nullptr && Record() != nullptr; }))
            << "the colony window opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
    }
    // File > Open on the analysis file.
    void Reopen()
    {
        main->ShowWindow(SW_RESTORE);
        main->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(100);
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Panel() != nullptr && View() != nullptr && Record() != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(500);
    }
    void Tab(int index, uint8_t mode)
    {
        CRect tab;
        Panel()->m_tab.GetItemRect(index, &tab);
        CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
        ASSERT_TRUE(WaitUntil([&] { return Record()->panelMode == mode; })) << "tab " << index;
        CWindowDriver::ProcessEvents(200);
    }
    // " Save analysis/Template" of a page into the analysis file.
    void Save(CWnd* page)
    {
        ASSERT_NE(page, nullptr);
        QFile::remove(ana);
        dialogs->ChooseFile(ana);
        ASSERT_NO_FATAL_FAILURE(ClickButton(page->GetDlgItem(1113)));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(ana); })) << "the analysis is saved" << boxes->Listed();
        CWindowDriver::ProcessEvents(200);
    }
    void Click(CWnd* page, UINT id)
    {
        ASSERT_NE(page, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(page->GetDlgItem(int(id))));
        CWindowDriver::ProcessEvents(100);
    }
    void ClickImage(int x, int y)
    {
        CWindowDriver::Click(&View()->ImageControl(), lanixtest::ImageToClient(View()->ImageControl(), x, y));
        CWindowDriver::ProcessEvents(100);
    }
    // What the user checks of a count: the result table's cells and the
    // pixels the overlay paints green and red.
    struct Count
    {
        std::vector<QString> cells;
        std::set<std::pair<int, int>> green, red;
        bool operator==(const Count&) const = default;
    };
    Count Shown()
    {
        Count out;
        lanix::CGridModel table;
        Frame()->GetResultView()->ReadGrid(table);
        for (int r = 0; r < table.Rows(); ++r)
            for (int k = 0; k < table.Columns(); ++k)
                out.cells.push_back(table.At(r, k).text);
        const COLORREF green = lanix::ResourceColour(519) ? lanix::ResourceColour(519) : RGB(0, 250, 16);
        const COLORREF red = lanix::ResourceColour(520) ? lanix::ResourceColour(520) : RGB(205, 16, 41);
        out.green = lanixtest::PixelsShownIn(View()->ImageControl(), green, kW, kH);
        out.red = lanixtest::PixelsShownIn(View()->ImageControl(), red, kW, kH);
        return out;
    }
    void SendToSpreadsheet()
    {
        const size_t before = starter->started.size();
        ASSERT_NO_FATAL_FAILURE(ClickButton(Frame()->GetResultView()->Toolbar().GetDlgItem(lanix::CDlgToolBarRes::IDC_SEND)));
        ASSERT_TRUE(WaitUntil([&] { return starter->started.size() > before; })) << "the table goes to the spreadsheet";
        CWindowDriver::ProcessEvents(100);
    }
    // How many times leaving asked to save the analysis since box n.
    int AskedSince(size_t n)
    {
        int asked = 0;
        const auto shown = boxes->Shown();
        for (size_t i = n; i < shown.size(); ++i)
            asked += shown[i].text == kQuestion ? 1 : 0;
        return asked;
    }
    // The result page's three choices as the user sees them: each label
    // shows its text lighter than the band under it, and no part of it is
    // black.
    void ExpectChoicesReadable(const QString& when)
    {
        auto* results = Frame()->GetResultView()->ColonyDialog();
        ASSERT_NE(results, nullptr);
        ASSERT_TRUE(results->IsWindowVisible()) << qPrintable(when);
        CWindowDriver::SaveCapture(results, shots + QStringLiteral("/reopen_%1_choices.png").arg(when));
        const QImage page = CWindowDriver::Capture(results);
        for (UINT id : {1539u, 1540u, 1541u}) {
            CWnd* label = results->GetDlgItem(int(id));
            ASSERT_NE(label, nullptr);
            ASSERT_TRUE(label->IsWindowVisible()) << qPrintable(when) << ": label " << id;
            CRect r;
            label->GetWindowRect(&r);
            results->ScreenToClient(&r);
            ASSERT_FALSE(r.IsRectEmpty());
            int black = 0, light = 0, total = 0;
            for (int y = std::max(0, int(r.top)); y < std::min(page.height(), int(r.bottom)); ++y)
                for (int x = std::max(0, int(r.left)); x < std::min(page.width(), int(r.right)); ++x) {
                    const uint32_t p = oz::test::PixelAt(page, x, y);
                    const int red = int(p >> 16) & 255, green = int(p >> 8) & 255, blue = int(p) & 255;
                    black += red + green + blue < 30 ? 1 : 0;
                    light += red > 170 && green > 170 && blue > 170 ? 1 : 0;
                    ++total;
                }
            EXPECT_LT(black, total / 20) << qPrintable(when) << ": label " << id << " has " << black << " black pixels of "
                                         << total;
            EXPECT_GT(light, 10) << qPrintable(when) << ": label " << id << " shows its text";
        }
    }

    QString shots;
    QString ana;
    std::shared_ptr<lanixtest::CKeptStarts> starter = std::make_shared<lanixtest::CKeptStarts>();
    std::shared_ptr<oz::IProgramStarter> previousStarter;
};

} // namespace

// Saved from the manual counting, then only looked at (the automatic
// counting tab, the table sent to the spreadsheet): leaving asks nothing.
// Opened again, the result page's choices read as before; looked at again
// and recounted to the same result, leaving asks nothing; a manual mark
// added, leaving asks to save.
TEST_F(ColonyReopenJourney, TheReopenedAnalysisReadsAsSavedAndAsksOnlyAfterAChange)
{
    const QString plate = SavePlate(home.path());
    size_t boxesBefore = 0;
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Start(plate));
        Shot(QStringLiteral("1_counted"));
        ASSERT_NO_FATAL_FAILURE(ExpectChoicesReadable(QStringLiteral("1_counted")));
        ASSERT_NO_FATAL_FAILURE(Tab(1, lanix::CColCntAnalyse::ManualCounting));
        CWindowDriver::Click(&View()->ImageControl(), CPoint(60, 60), Qt::RightButton);
        CWindowDriver::ProcessEvents(100);
        ASSERT_NO_FATAL_FAILURE(Save(Page<lanix::CManualCCDlg>()));
        ASSERT_NO_FATAL_FAILURE(Tab(0, lanix::CColCntAnalyse::AutomaticCounting));
        ASSERT_NO_FATAL_FAILURE(SendToSpreadsheet());
        Shot(QStringLiteral("2_saved_looked_at"));
        boxesBefore = boxes->Shown().size();
    });
    EXPECT_EQ(AskedSince(boxesBefore), 0) << "asked to save an analysis just saved and only looked at";

    boxesBefore = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Reopen());
        ASSERT_EQ(Record()->manualList.GetCount(), 1);
        if (Record()->panelMode != lanix::CColCntAnalyse::AutomaticCounting) {
            ASSERT_NO_FATAL_FAILURE(Tab(0, lanix::CColCntAnalyse::AutomaticCounting));
        }
        Shot(QStringLiteral("3_reopened"));
        ASSERT_NO_FATAL_FAILURE(ExpectChoicesReadable(QStringLiteral("3_reopened")));
        ASSERT_NO_FATAL_FAILURE(Tab(1, lanix::CColCntAnalyse::ManualCounting));
        ASSERT_NO_FATAL_FAILURE(Tab(0, lanix::CColCntAnalyse::AutomaticCounting));
        // The green window typed again as it stands: a recount to the same result.
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        ASSERT_NE(detect, nullptr);
        const int32_t high = Record()->greenHigh;
        const int32_t counted = Record()->greenList.kept.count;
        lanixtest::TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), QString::number(high));
        oz::test::session::Pause(300);
        ASSERT_EQ(Record()->useGreenHigh, high);
        ASSERT_EQ(Record()->greenList.kept.count, counted);
        ASSERT_NO_FATAL_FAILURE(SendToSpreadsheet());
        Shot(QStringLiteral("3b_looked_at"));
    });
    EXPECT_EQ(AskedSince(boxesBefore), 0) << "asked to save a reopened analysis that was only looked at";

    boxesBefore = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Reopen());
        ASSERT_NO_FATAL_FAILURE(Tab(1, lanix::CColCntAnalyse::ManualCounting));
        CWindowDriver::Click(&View()->ImageControl(), CPoint(90, 60), Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([&] { return Record()->manualList.GetCount() == 2; })) << "the mark is added";
        Shot(QStringLiteral("4_changed"));
    });
    EXPECT_EQ(AskedSince(boxesBefore), 1) << "leaving after a change asks to save the analysis";
}

// Two touching colonies cut apart and one colony rejected on the data
// filtering, the analysis saved from the exclusion areas and opened again:
// the table and the overlay show the saved count, and keep showing it
// through each later recount the user makes (a least area typed that drops
// nothing, the green window typed as it stands), as they did before saving.
TEST_F(ColonyReopenJourney, TheReopenedAnalysisKeepsItsCutAndRejectionThroughEveryRecount)
{
    std::vector<Disc> discs = kPlate;
    discs.push_back({150, 120, 6, 110});
    discs.push_back({161, 120, 6, 110});
    const QString plate = SavePlate(home.path(), discs);
    // The recounts, from the exclusion areas or the data filtering; the data
    // filtering is shown afterwards.
    const auto recount = [&](const char* what, const Count& saved) {
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        ASSERT_TRUE(detect && filter);
        if (!filter->IsWindowVisible()) {
            ASSERT_NO_FATAL_FAILURE(Click(Page<lanix::CAutoCCExcluDlg>(), 1099));
            ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Back shows the data filtering";
        }
        // A least area below every colony's.
        const UINT least = filter->GetDlgItemInt(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN));
        ASSERT_GT(least, 1u);
        lanixtest::TypeInto(filter->GetDlgItem(int(lanix::CAutoCCFilterDlg::IDC_AREA_MIN)), QString::number(least - 1));
        ASSERT_TRUE(WaitUntil([&] { return Record()->filterLimits.minArea == least - 1; })) << what << ": the least area counts";
        oz::test::session::Pause(200);
        Shot(QStringLiteral("%1_least_area").arg(QLatin1String(what)));
        EXPECT_TRUE(Shown() == saved) << what << ": a least area typed shows another count";
        // The green window narrowed by one level, then typed back.
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1099));
        ASSERT_TRUE(WaitUntil([&] { return detect->IsWindowVisible() != FALSE; })) << "Back shows the detection";
        const int32_t high = Record()->greenHigh;
        for (const int32_t typed : {high - 1, high}) {
            lanixtest::TypeInto(detect->GetDlgItem(int(lanix::CAutoCCDetectDlg::IDC_GREEN_HIGH)), QString::number(typed));
            ASSERT_TRUE(WaitUntil([&] { return Record()->useGreenHigh == typed; })) << what << ": the window counts";
        }
        oz::test::session::Pause(200);
        Shot(QStringLiteral("%1_window").arg(QLatin1String(what)));
        EXPECT_TRUE(Shown() == saved) << what << ": the green window typed again shows another count";
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Next shows the data filtering";
    };
    Count saved, uncut;
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Start(plate));
        uncut = Shown();
        auto* detect = Page<lanix::CAutoCCDetectDlg>();
        auto* filter = Page<lanix::CAutoCCFilterDlg>();
        auto* exclusion = Page<lanix::CAutoCCExcluDlg>();
        ASSERT_TRUE(detect && filter && exclusion);
        ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
        ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Next shows the data filtering";
        // "Manual separation", a line across the pair; " Delete / add
        // colony", a click on a red colony.
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT));
        ClickImage(155, 110);
        ClickImage(155, 130);
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_CUT));
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_SELECT));
        ClickImage(180, 90);
        ASSERT_NO_FATAL_FAILURE(Click(filter, lanix::CAutoCCFilterDlg::IDC_SELECT));
        Shot(QStringLiteral("5_cut_and_rejected"));
        saved = Shown();
        ASSERT_EQ(Record()->greenList.kept.count, 5) << "the pair is cut apart";
        ASSERT_EQ(Record()->redList.kept.count, 1) << "one red colony is rejected";
        ASSERT_FALSE(saved == uncut);
        ASSERT_NO_FATAL_FAILURE(recount("5b_before_saving", saved));
        // A look at the manual counting, then the exclusion areas.
        ASSERT_NO_FATAL_FAILURE(Tab(1, lanix::CColCntAnalyse::ManualCounting));
        ASSERT_NO_FATAL_FAILURE(Tab(0, lanix::CColCntAnalyse::AutomaticCounting));
        if (!filter->IsWindowVisible()) {
            ASSERT_NO_FATAL_FAILURE(Click(detect, lanix::CAutoCCDetectDlg::IDC_NEXT));
            ASSERT_TRUE(WaitUntil([&] { return filter->IsWindowVisible() != FALSE; })) << "Next shows the data filtering";
        }
        EXPECT_TRUE(Shown() == saved) << "the manual counting looked at changes the count";
        ASSERT_NO_FATAL_FAILURE(Click(filter, 1098));
        ASSERT_TRUE(WaitUntil([&] { return exclusion->IsWindowVisible() != FALSE; })) << "Next shows the exclusion areas";
        ASSERT_NO_FATAL_FAILURE(Save(exclusion));
        EXPECT_TRUE(Shown() == saved) << "saving changes the count";
    });
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Reopen());
        ASSERT_EQ(Record()->page, lanix::CColCntAnalyse::ExclusionPage);
        Shot(QStringLiteral("6_reopened_on_exclusion"));
        EXPECT_TRUE(Shown() == saved) << "the reopened analysis shows another count than the saved one";
        ASSERT_NO_FATAL_FAILURE(recount("7_reopened", saved));
        ASSERT_NO_FATAL_FAILURE(recount("8_again", saved));
    });
}

// The per-colony table scrolled to its last columns with its scroll bar,
// then the summary chosen again: the summary shows from its first column,
// as it did before.
TEST_F(ColonyReopenJourney, EachResultTableShowsFromItsFirstColumn)
{
    const QString plate = SavePlate(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(Start(plate));
        CKDGrid& grid = Frame()->GetResultView()->Grid();
        CWnd* results = Frame()->GetResultView()->ColonyDialog();
        ASSERT_NE(results, nullptr);
        CWindowDriver::ProcessEvents(100);
        const QImage summary = CWindowDriver::Capture(&grid);
        Shot(QStringLiteral("s1_summary"));
        ASSERT_NO_FATAL_FAILURE(Click(results, 1541));
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::Capture(&grid);
        CWnd* bar = grid.GetDlgItem(0xFFFC);
        ASSERT_NE(bar, nullptr) << "the per-colony table is wider than its pane";
        CRect r;
        bar->GetClientRect(&r);
        for (int i = 0; i < 10; ++i)
            CWindowDriver::Click(bar, CPoint(r.right - 5, r.Height() / 2));
        CWindowDriver::ProcessEvents(100);
        ASSERT_GT(grid.GetLeftColumn(), grid.GetFixedColumnCount()) << "the table is scrolled";
        Shot(QStringLiteral("s2_each_colony_scrolled"));
        ASSERT_NO_FATAL_FAILURE(Click(results, 1541));
        CWindowDriver::ProcessEvents(100);
        Shot(QStringLiteral("s3_summary_again"));
        EXPECT_TRUE(CWindowDriver::Capture(&grid) == summary) << "the summary shows as before the scrolling";
    });
}
