// A lab user measures the spots of a gel's lanes by optical density in the
// analysis program as it runs: the gel opened with File > Open, "Optical
// density" on rectangles chosen, three lanes added and one resized with the
// mouse, the background subtracted with the rolling ball, the touching spots
// separated. Captures of each step go where OZ_JOURNEY_SHOTS points, else to
// a folder the test names on its output.
#include "analysis/tests/OdJourneySupport.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/Grid.h"
#include "analysis/od_colony/ODLaneDefDlg.h"
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "analysis/od_colony/ODSpotSeparation.h"
#include "analysis/od_colony/ODVolumeReference.h"
#include "analysis/od_colony/ProfileSeparation.h"
#include "analysis/mw/ProfilViewer.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/ODCalibrationAssignValue.h"
#include "analysis/workspace/StepPageControls.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <span>

using namespace lanixtest::od;
using lanix::CProfilViewer;
using lanix::CSeparation;
using lanixtest::CWhenModal;

namespace {

constexpr const char* kShots = "lanix_od_lanes";

// A capture of the step, in the journey\'s folder (named on the output).
void Shot(CWnd* wnd, const char* journey, const char* step) { oz::test::session::JourneyShot(wnd, journey, step); }

// The gel: three vertical lanes 30 pixels wide, each with four bands (the
// last two touching) over a background that slopes down the gel.
constexpr int kWidth = 160, kHeight = 220;
constexpr int kLaneLeft[3] = {20, 65, 110}, kLaneWidth = 30;
constexpr int kBands[4] = {40, 90, 140, 154};

// Saves the samples, row by row, as the 16-bit image <folder>/<name>.
QString SaveSamples(const QString& folder, const char* name, int width, int height, const std::vector<double>& values)
{
    CDib dib;
    dib.CreateGreyWedge(width, height, 16, false, true, true);
    dib.SetPixelsFromArray(values);
    QString path = folder + QLatin1Char('/') + QLatin1String(name);
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

// width: wider than the gel's own, the lanes keep to its left part.
QString SaveGel(const QString& folder, int width = kWidth)
{
    std::vector<double> values(size_t(width) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < width; ++x) {
            double v = 3000.0 + 20.0 * y;
            for (int lane = 0; lane < 3; ++lane)
                if (x >= kLaneLeft[lane] + 3 && x < kLaneLeft[lane] + kLaneWidth - 3)
                    for (int b = 0; b < 4; ++b)
                        v += (8000.0 + 3000.0 * lane) * std::exp(-std::pow(y - kBands[b], 2) / (2 * 16.0));
            values[size_t(y) * size_t(width) + size_t(x)] = std::round(v);
        }
    return SaveSamples(folder, "lanes", width, kHeight, values);
}

// The grey the image control shows at an image point.
int GreyAt(CWnd* control, CPoint p)
{
    const QImage picture = CWindowDriver::Capture(control);
    const CPoint at = ClientOf(*static_cast<lanix::CStaticImgView*>(control), p);
    const uint32_t c = oz::test::PixelAt(picture, at.x, at.y);
    return int(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
}

// How much brighter the view shows lane A's first band than the gap under it.
int BandContrast(CWnd* control)
{
    const int x = kLaneLeft[0] + kLaneWidth / 2;
    return GreyAt(control, CPoint(x, kBands[0])) - GreyAt(control, CPoint(x, (kBands[0] + kBands[1]) / 2));
}

// Each row of the list as the user sees it: '1' where it is drawn
// highlighted (its colour differs from the list's empty part below the rows).
std::string RowsHighlighted(CListBox* list)
{
    CWindowDriver::ProcessEvents(100);
    const QImage picture = CWindowDriver::Capture(list);
    RECT client{};
    list->GetClientRect(&client);
    const int h = list->GetItemHeight(), x = client.right - 6;
    const uint32_t empty = oz::test::PixelAt(picture, x, h * list->GetCount() + h / 2);
    std::string rows;
    for (int i = 0; i < list->GetCount(); ++i)
        rows += oz::test::PixelAt(picture, x, h * i + h / 2) != empty ? '1' : '0';
    return rows;
}

// Each lane as the lane page's picture shows it: '1' where the lane frame's
// handle (a white square) stands in the middle of the lane's left edge.
std::string LanesFramed(lanix::COdAnalyse& od, lanix::CStaticImgView& control)
{
    CWindowDriver::ProcessEvents(100);
    const QImage picture = CWindowDriver::Capture(&control);
    std::string shown;
    for (int n = 1; n <= int(od.lanes.size()); ++n) {
        const lanix::MwRect r = od.rects.GetLaneRect(od, n);
        const CPoint at = ClientOf(control, CPoint(r.left, (r.top + r.bottom) / 2));
        int white = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                white += (oz::test::PixelAt(picture, at.x + dx, at.y + dy) & 0xFFFFFFu) == 0xFFFFFFu ? 1 : 0;
        shown += white >= 2 ? '1' : '0';
    }
    return shown;
}

} // namespace

class OdLanesJourney : public COdJourney
{
protected:
    enum class Window { AsOpened, Wide };

    // The gel opened in "Optical density 1D" (on a screen wide enough for
    // the profile's buttons when wide), the lane page and the analysis
    // taken, and a lane added at each of lefts with its top at top.
    void OpenWithLanes(const QString& gel, std::span<const int> lefts, lanix::CODLaneDefDlg*& lanes,
                       lanix::COdAnalyse*& od, int top = 10, Window window = Window::AsOpened)
    {
        ASSERT_NO_FATAL_FAILURE(OpenIn(gel, CSelectFunction::IDC_OD_LANES));
        if (window == Window::Wide) {
            main->MoveWindow(0, 0, 1280, 1024);
            CWindowDriver::ProcessEvents(300);
        }
        lanes = Page<lanix::CODLaneDefDlg>(12);
        ASSERT_NE(lanes, nullptr);
        od = Od();
        ASSERT_NE(od, nullptr);
        for (const int left : lefts)
            ASSERT_NO_FATAL_FAILURE(AddLaneAt(lanes, left, top));
    }

    // "Next  >>" on the lane page: the background page.
    void NextToBackground(lanix::CODNoiseSubtract*& noise)
    {
        auto* lanes = Page<lanix::CODLaneDefDlg>(12);
        ASSERT_NE(lanes, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEXT)));
        CWindowDriver::ProcessEvents(300);
        noise = Page<lanix::CODNoiseSubtract>(7);
        ASSERT_NE(noise, nullptr);
    }

    // "New lane", then the new lane dragged by its middle until its top-left
    // corner lies at (left, top) of the image.
    void AddLaneAt(lanix::CODLaneDefDlg* lanes, int left, int top = 10)
    {
        lanix::COdAnalyse* od = Od();
        ASSERT_NE(od, nullptr);
        const size_t count = od->lanes.size();
        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEW_LANE)));
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(od->lanes.size(), count + 1);
        const lanix::MwRect added = od->rects.GetLaneRect(*od, int(count + 1));
        const CPoint centre((added.left + added.right) / 2, (added.top + added.bottom) / 2);
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(&View()->ImageControl(), centre,
                                               centre + CPoint(left - added.left, top - added.top)));
    }
};

TEST_F(OdLanesJourney, ThreeLanesDrawnTheRollingBallSubtractedAndTheSeparationPageNamesIt)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenIn(gel, CSelectFunction::IDC_OD_LANES));
        Shot(main, kShots, "01_opened");
        auto* lanes = Page<lanix::CODLaneDefDlg>(12);
        ASSERT_NE(lanes, nullptr);
        lanix::COdAnalyse* od = Od();
        ASSERT_NE(od, nullptr);
        CWnd* image = &View()->ImageControl();

        // Three lanes, each added with "New lane" and dragged onto its place.
        for (int n = 0; n < 3; ++n) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEW_LANE)));
            CWindowDriver::ProcessEvents(200);
            ASSERT_EQ(od->lanes.size(), size_t(n + 1));
            const lanix::MwRect added = od->rects.GetLaneRect(*od, n + 1);
            std::printf("lane %d added at %d %d %d %d\n", n + 1, added.left, added.top, added.right, added.bottom);
            ASSERT_GT(added.bottom - added.top, 20) << "a usable lane";
            ASSERT_GT(added.right - added.left, 10);
            const CPoint centre((added.left + added.right) / 2, (added.top + added.bottom) / 2);
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(
                image, centre, centre + CPoint(kLaneLeft[n] - added.left, 10 - added.top)));
            Shot(main, kShots, n == 0 ? "02_lane1" : n == 1 ? "03_lane2" : "04_lane3");
            const lanix::MwRect placed = od->rects.GetLaneRect(*od, n + 1);
            EXPECT_NEAR(placed.left, kLaneLeft[n], 1) << "lane " << n + 1;
            EXPECT_NEAR(placed.top, 10, 1) << "lane " << n + 1;
        }
        // The third lane made shorter by its bottom edge's handle.
        {
            const lanix::MwRect r = od->rects.GetLaneRect(*od, 3);
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, CPoint((r.left + r.right) / 2, r.bottom),
                                                   CPoint((r.left + r.right) / 2, 180)));
            Shot(main, kShots, "05_resized");
            const lanix::MwRect resized = od->rects.GetLaneRect(*od, 3);
            EXPECT_NEAR(resized.bottom, 180, 1);
            EXPECT_NEAR(resized.top, 10, 1);
        }

        // "Next  >>": the background page; the rolling ball of size 3 applied.
        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEXT)));
        CWindowDriver::ProcessEvents(300);
        auto* noise = Page<lanix::CODNoiseSubtract>(7);
        ASSERT_NE(noise, nullptr);
        ASSERT_TRUE(noise->IsWindowVisible());
        Shot(main, kShots, "06_background");
        {
            // Every control of the page is seen whole over the panel's tab
            // control, " Help" at its right as well.
            CRect tab, page;
            Panel()->m_tab.GetWindowRect(&tab);
            noise->GetWindowRect(&page);
            for (int id : {1209, 1216, 1215, 1099, 1098, 1213}) {
                CWnd* control = noise->GetDlgItem(id);
                ASSERT_NE(control, nullptr) << id;
                if (!control->IsWindowVisible())
                    continue;
                CRect r;
                control->GetWindowRect(&r);
                EXPECT_LE(r.right, std::min(tab.right, page.right)) << "control " << id << " is cut at the right";
                EXPECT_LE(r.bottom, std::min(tab.bottom, page.bottom)) << "control " << id << " is cut at the bottom";
            }
            EXPECT_TRUE(noise->GetDlgItem(1213)->IsWindowVisible()) << "the page's help";
        }
        // Each method by its radio: one checked at a time, the analysis
        // takes it, the profile beside the image for the two by valleys.
        for (const int method : {2, 3}) {
            const UINT radio = method == 2 ? lanix::CODNoiseSubtract::IDC_VALLEY : lanix::CODNoiseSubtract::IDC_LINEAR;
            ClickCentre(noise->GetDlgItem(int(radio)));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, method == 2 ? "06a_valley" : "06b_linear");
            EXPECT_EQ(od->background.method, method);
            for (const UINT id : {lanix::CODNoiseSubtract::IDC_ROLLING_BALL, lanix::CODNoiseSubtract::IDC_VALLEY,
                                  lanix::CODNoiseSubtract::IDC_LINEAR})
                EXPECT_EQ(noise->IsDlgButtonChecked(int(id)), id == radio ? 1u : 0u) << "method " << method << ", radio " << id;
            EXPECT_NE(View()->GetResultView(), nullptr);
            EXPECT_EQ(Frame()->GetResultView()->GetContent(), lanix::CFormResView::kNoise) << "method " << method;
        }
        {
            // The lane's profile fills the pane down to its band of controls,
            // which sits at the pane's bottom: no empty panel under them.
            lanix::CNoiseSubtractDlg* pane = Frame()->GetResultView()->NoiseDialog();
            ASSERT_NE(pane, nullptr);
            CRect client, profile, laneBox, gapEdit;
            pane->GetClientRect(&client);
            pane->Viewer().GetWindowRect(&profile);
            pane->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX))->GetWindowRect(&laneBox);
            pane->ScreenToClient(&profile);
            pane->ScreenToClient(&laneBox);
            std::printf("profile pane %d high: profile %d..%d, lane box %d..%d\n", client.Height(), profile.top,
                        profile.bottom, laneBox.top, laneBox.bottom);
            EXPECT_GT(client.Height(), 400) << "a pane tall enough to show the point";
            EXPECT_LT(client.bottom - laneBox.bottom, 80) << "the controls at the bottom";
            int total = 0;
            pane->Viewer().GetTotalHeight(total);
            CRect shownPart;
            pane->Viewer().GetClientRect(&shownPart);
            EXPECT_GE(shownPart.Height(), total) << "the whole profile in view, from 0 to the full scale";
            EXPECT_LT(profile.bottom, laneBox.top);

            // The linear level is one level, offered at the foot of the
            // lane's profile: dragged up by the middle of its line, the
            // whole line goes up, flat.
            const auto redRows = [&] {
                const QImage picture = CWindowDriver::Capture(&pane->Viewer());
                std::vector<int> rows, columns;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x) {
                        const uint32_t c = oz::test::PixelAt(picture, x, y);
                        if (((c >> 16) & 255) > 180 && ((c >> 8) & 255) < 80 && (c & 255) < 80) {
                            rows.push_back(y);
                            columns.push_back(x);
                        }
                    }
                std::sort(rows.begin(), rows.end());
                std::sort(columns.begin(), columns.end());
                return std::make_pair(rows, columns);
            };
            const auto [before, beforeColumns] = redRows();
            ASSERT_GT(before.size(), 50u) << "the level's line is drawn";
            const CPoint grab(beforeColumns[beforeColumns.size() / 2], before[before.size() / 2]);
            CWindowDriver::Drag(&pane->Viewer(), grab, grab + CPoint(0, -40), 8);
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "06c_level_moved");
            const auto [after, afterColumns] = redRows();
            ASSERT_GT(after.size(), 50u);
            std::printf("level line rows %d..%d, then %d..%d\n", before.front(), before.back(), after.front(),
                        after.back());
            EXPECT_LE(after.back() - after.front(), 4) << "a flat line";
            EXPECT_NEAR(after[after.size() / 2], grab.y - 40, 3) << "where it was dragged to";
        }
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        EXPECT_EQ(od->background.method, 1);
        const int contrastBefore = BandContrast(image);
        ASSERT_NO_FATAL_FAILURE(TypeOver(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE), "3"));
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "07_rolling_ball");
        EXPECT_EQ(od->background.subtracted, 1);
        EXPECT_EQ(od->background.method, 1);
        EXPECT_EQ(od->background.rollingBall.ballSize, 3);
        // The view is not black: the band still stands out of the gap.
        // The view is not black: the display range spans what the subtraction
        // left, and the bands stand out of the gaps on the screen.
        const int contrastAfter = BandContrast(image);
        CDib* shown = Doc()->GetImage();
        int peak = 0;
        for (int y = 0; y < kHeight; ++y)
            peak = std::max(peak, shown->GetImage()->GetPixel(kLaneLeft[0] + kLaneWidth / 2, y));
        std::printf("band over gap on the screen: %d before, %d after; range %d..%d, lane A's peak %d\n",
                    contrastBefore, contrastAfter, shown->GetLow(), shown->GetHigh(), peak);
        EXPECT_GT(contrastBefore, 20);
        EXPECT_GT(contrastAfter, 10) << "the band is seen after the subtraction";
        EXPECT_GT(peak, 1000) << "the ball of 3 leaves the bands' tops";
        EXPECT_LE(shown->GetHigh(), peak + peak / 10) << "the range follows the subtracted image";

        // The linear level chosen after the rolling ball is drawn on the
        // profile of the image it is taken off, the unprocessed one: "Restore
        // image" brings that image back and the profile stays as it was.
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_LINEAR)));
        CWindowDriver::ProcessEvents(300);
        {
            lanix::CNoiseSubtractDlg* pane = Frame()->GetResultView()->NoiseDialog();
            ASSERT_NE(pane, nullptr);
            const QImage subtracted = CWindowDriver::Capture(&pane->Viewer());
            ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_RESTORE)));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "07a_restored");
            EXPECT_EQ(od->background.subtracted, 0);
            EXPECT_EQ(CWindowDriver::Capture(&pane->Viewer()), subtracted) << "the profile of the unprocessed image";
        }
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        EXPECT_EQ(od->background.subtracted, 1);

        // "Next  >>": the spot separation page, whose profile names the method.
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        ASSERT_TRUE(separation->IsWindowVisible());
        Shot(main, kShots, "08_separation");
        {
            // Beside the profile the result table shows the lane's spots.
            lanix::CGridModel table;
            Frame()->GetResultView()->ReadGrid(table);
            QStringList heads;
            for (int c = 0; table.Rows() > 0 && c < table.Columns(); ++c)
                if (!table.At(0, c).text.trimmed().isEmpty())
                    heads << table.At(0, c).text.trimmed();
            EXPECT_EQ(heads.join(QLatin1Char(',')).toStdString(), "Lane " + od->GetLaneName(od->rects.currentLane).toStdString());
            EXPECT_GE(table.Rows(), 2 + 4) << "the lane's bands";
        }
        lanix::CNoiseSubtractDlg* profile = View()->GetNoiseDialog();
        ASSERT_NE(profile, nullptr) << "the lane profile is shown";
        std::printf("profile title: %s\n", qPrintable(profile->GetTitle()));
        EXPECT_TRUE(profile->GetTitle().contains(QStringLiteral("Rolling ball"))) << "the method chosen";
        EXPECT_FALSE(profile->GetTitle().contains(QStringLiteral("Linear")));

        // "Lane number:" on the profile: the table beside it follows, and
        // "Modify" then edits the lane chosen; lane A is chosen back after.
        {
            const auto chooseLane = [&](bool second) {
                CWnd* laneBox = View()->GetNoiseDialog()->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX));
                ASSERT_NO_FATAL_FAILURE(ClickCentre(laneBox));
                CWindowDriver::Key(laneBox, Qt::Key_Escape);
                CWindowDriver::Key(laneBox, Qt::Key_Home);
                if (second)
                    CWindowDriver::Key(laneBox, Qt::Key_Down);
                CWindowDriver::ProcessEvents(300);
            };
            const auto tableHead = [&] {
                lanix::CGridModel table;
                Frame()->GetResultView()->ReadGrid(table);
                QStringList heads;
                for (int c = 0; table.Rows() > 0 && c < table.Columns(); ++c)
                    if (!table.At(0, c).text.trimmed().isEmpty())
                        heads << table.At(0, c).text.trimmed();
                return heads.join(QLatin1Char(',')).toStdString();
            };
            ASSERT_NO_FATAL_FAILURE(chooseLane(true));
            Shot(main, kShots, "08b_lane_b_chosen");
            EXPECT_EQ(tableHead(), "Lane B") << "the table shows the lane chosen";
            ClickCentre(separation->GetDlgItem(int(lanix::CODSpotSeparation::IDC_MODIFY)));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "08c_lane_b_modify");
            ASSERT_NE(View()->GetNoiseDialog(), nullptr);
            EXPECT_TRUE(View()->GetNoiseDialog()->GetTitle().contains(QStringLiteral("Lane B")))
                << View()->GetNoiseDialog()->GetTitle().toStdString();
            EXPECT_EQ(tableHead(), "Lane B") << "Modify keeps the lane chosen";
            ASSERT_NO_FATAL_FAILURE(chooseLane(false));
            EXPECT_EQ(tableHead(), "Lane A");
        }

        // The first spot's separation dragged with the mouse by its end, its
        // start and its bar: it stays where it was put, and the table reads
        // the rows it spans (as wide as the lane) with the other spots as
        // they were.
        ClickCentre(separation->GetDlgItem(int(lanix::CODSpotSeparation::IDC_MODIFY)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "09_modify_separations");
        profile = View()->GetNoiseDialog();
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->IsSeparationMode());
        {
            CProfilViewer& viewer = profile->Viewer();
            const auto first = [&] {
                CSeparation* s = nullptr;
                viewer.GetSeparationList().GetAt(1, s);
                return s;
            };
            const auto cells = [&] {
                lanix::CGridModel table;
                Frame()->GetResultView()->ReadGrid(table);
                QStringList rows;
                for (int r = 0; r < table.Rows(); ++r) {
                    QStringList row;
                    for (int c = 0; c < table.Columns(); ++c)
                        row << table.At(r, c).text.trimmed();
                    rows << row.join(QLatin1Char('|'));
                }
                return rows;
            };
            const auto area = [](const QString& row) {
                return row.section(QLatin1Char('|'), 4).remove(QLatin1Char(',')).toInt();
            };
            const QStringList tableBefore = cells();
            std::printf("table before the drags:\n%s\n", qPrintable(tableBefore.join(QLatin1Char('\n'))));
            const int count = viewer.GetSeparationList().GetCount();
            ASSERT_GE(count, 2) << "the lane's spots are shown as separations";
            ASSERT_EQ(tableBefore.size(), 2 + count);
            ASSERT_NE(first(), nullptr);
            const int rowWidth = area(tableBefore[2]) / (first()->end - first()->start + 1);
            EXPECT_GT(rowWidth, kLaneWidth - 6) << "pixels of the lane in each row of the spot";

            // Taken by its handle above the bar, or on the bar itself: at its
            // end or start the bar is stretched, at its middle it is moved.
            // The gap mark drawn beside an end of the bar takes that end too,
            // which follows the mouse from where it was taken.
            struct SDrag
            {
                const char* what;
                int dx, startMoves, endMoves;
                double along;   // where it is taken, 0 the start, 1 the end
                bool onBar;
                int mark = 0;   // 1: the end's gap mark (its far pixel), -1: the start's
            };
            for (const SDrag& drag :
                 {SDrag{"end", 6, 0, 1, 1.0, false}, SDrag{"start", -4, 1, 0, 0.0, false},
                  SDrag{"bar", -3, 1, 1, 0.5, true}, SDrag{"end_on_bar", -5, 0, 1, 1.0, true},
                  SDrag{"start_on_bar", 4, 1, 0, 0.0, true}, SDrag{"end_mark", -5, 0, 1, 1.0, true, 1},
                  SDrag{"start_mark", 4, 1, 0, 0.0, true, -1}}) {
                const int startBefore = first()->start, endBefore = first()->end;
                CRect bar, startHandle, endHandle;
                first()->GetRects(bar, startHandle, endHandle);
                const CRect& handle = drag.onBar ? bar : drag.startMoves ? startHandle : endHandle;
                const int g = first()->gap;
                const int beside = drag.mark > 0 ? 1 + g / 2 : drag.mark < 0 ? -(g / 2) : 0;
                const int at = startBefore + int(std::lround(drag.along * (endBefore - startBefore))) + beside;
                const CPoint grab(at - viewer.GetScrollPosition().x + first()->xOffset, handle.CenterPoint().y);
                if (drag.mark) {
                    ASSERT_TRUE(beside > 0 ? grab.x >= bar.right : grab.x < bar.left)
                        << drag.what << ": taken beside the bar, on the mark (gap " << g << ")";
                }
                CWindowDriver::Move(&viewer, grab);
                CWindowDriver::Drag(&viewer, grab, grab + CPoint(drag.dx, 0), 6);
                CWindowDriver::ProcessEvents(300);
                Shot(main, kShots, (std::string("10_dragged_by_") + drag.what).c_str());
                ASSERT_EQ(viewer.GetSeparationList().GetCount(), count) << drag.what << ": no separation vanished";
                ASSERT_NE(first(), nullptr);
                std::printf("by its %s: %d..%d, then %d..%d\n", drag.what, startBefore, endBefore, first()->start,
                            first()->end);
                EXPECT_NEAR(first()->start, startBefore + drag.startMoves * (drag.dx + beside), 1) << drag.what;
                EXPECT_NEAR(first()->end, endBefore + drag.endMoves * (drag.dx + beside), 1) << drag.what;
                const lanix::CMwLaneParam* lane = od->Lane(od->rects.currentLane);
                ASSERT_NE(lane, nullptr);
                ASSERT_EQ(lane->spotVolumes.size(), size_t(count)) << drag.what << ": every spot measured";
                for (size_t i = 0; i < lane->spotVolumes.size(); ++i)
                    EXPECT_GT(lane->spotVolumes[i], 0u) << drag.what << ", spot " << i + 1;
                const QStringList tableAfter = cells();
                ASSERT_EQ(tableAfter.size(), tableBefore.size()) << drag.what << ": the table keeps every spot";
                EXPECT_EQ(area(tableAfter[2]), rowWidth * (first()->end - first()->start + 1)) << drag.what;
                for (qsizetype r = 3; r < tableAfter.size(); ++r)
                    EXPECT_EQ(tableAfter[r].toStdString(), tableBefore[r].toStdString()) << drag.what;
            }
        }

        // The background step, then the separation step again: the spots
        // as they were dragged, on the profile and in the lane.
        {
            const lanix::CMwLaneParam* lane = od->Lane(od->rects.currentLane);
            ASSERT_NE(lane, nullptr);
            const std::vector<uint16_t> edited = lane->spotLimits;
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
            CWindowDriver::ProcessEvents(300);
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "10_separation_again");
            ASSERT_TRUE(separation->IsWindowVisible());
            lane = od->Lane(1);
            ASSERT_NE(lane, nullptr);
            EXPECT_EQ(lane->spotLimits, edited) << "the dragged spots are kept";
            profile = View()->GetNoiseDialog();
            ASSERT_NE(profile, nullptr);
            if (!profile->IsSeparationMode())
                ClickCentre(separation->GetDlgItem(int(lanix::CODSpotSeparation::IDC_MODIFY)));
            CWindowDriver::ProcessEvents(300);
            profile = View()->GetNoiseDialog();
            ASSERT_NE(profile, nullptr);
            CSeparation* s = nullptr;
            ASSERT_TRUE(profile->Viewer().GetSeparationList().GetAt(1, s));
            ASSERT_NE(s, nullptr);
            ASSERT_GE(edited.size(), 2u);
            EXPECT_EQ(s->end - s->start, int(edited[1]) - int(edited[0])) << "the profile shows the dragged spot";
        }

        // Lane B chosen in the profile's "Lane number:" with the keys: the
        // table beside it shows lane B's spots, the profile lane B.
        const auto tableHeads = [&] {
            lanix::CGridModel table;
            Frame()->GetResultView()->ReadGrid(table);
            QStringList heads;
            for (int c = 0; table.Rows() > 0 && c < table.Columns(); ++c)
                if (!table.At(0, c).text.trimmed().isEmpty())
                    heads << table.At(0, c).text.trimmed();
            return std::make_pair(heads.join(QLatin1Char(',')).toStdString(), table.Rows());
        };
        {
            CWnd* laneBox = profile->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX));
            ASSERT_NO_FATAL_FAILURE(ClickCentre(laneBox));
            CWindowDriver::Key(laneBox, Qt::Key_Escape);
            CWindowDriver::Key(laneBox, Qt::Key_Home);
            CWindowDriver::Key(laneBox, Qt::Key_Down);
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "11_lane_b");
            profile = View()->GetNoiseDialog();
            ASSERT_NE(profile, nullptr);
            std::printf("profile title: %s\n", qPrintable(profile->GetTitle()));
            EXPECT_TRUE(profile->GetTitle().contains(QStringLiteral("Lane B")));
            const auto [heads, rows] = tableHeads();
            EXPECT_EQ(heads, "Lane B") << "the lane of the profile";
            EXPECT_GE(rows, 2 + 4) << "its spots";
        }

        // The table scrolled to its last columns on the quantification page,
        // then the separation page again: the table is filled and shows the
        // profile's lane.
        const auto scrolledThenSeparation = [&](const std::string& quantifiedLanes, const char* shot) {
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            auto& grid = Frame()->GetResultView()->Grid();
            // A cell clicked, then the right arrow key until the last columns
            // are seen (when the table is wider than its pane).
            RECT cell{};
            const bool wider = !grid.GetCellRect(2, grid.GetColumnCount() - 1, &cell);
            ASSERT_TRUE(grid.GetCellRect(2, 1, &cell));
            CWindowDriver::Click(&grid, CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
            for (int i = 0; i < 24; ++i)
                CWindowDriver::Key(&grid, Qt::Key_Right);
            for (int i = 0; i < 4; ++i)
                CWindowDriver::Key(&grid, Qt::Key_Down);
            CWindowDriver::ProcessEvents(200);
            if (wider) {
                ASSERT_GT(grid.GetLeftColumn(), 1) << "the table is scrolled";
            }
            std::printf("table of %d columns, scrolled to column %d\n", grid.GetColumnCount(), grid.GetLeftColumn());
            EXPECT_EQ(tableHeads().first, quantifiedLanes) << "the lanes shown in their order";
            Shot(main, kShots, (std::string(shot) + "_quantification_scrolled").c_str());
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            if (!separation->IsWindowVisible()) {
                ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
                CWindowDriver::ProcessEvents(300);
            }
            Shot(main, kShots, (std::string(shot) + "_separation_again").c_str());
            ASSERT_TRUE(separation->IsWindowVisible());
            lanix::CNoiseSubtractDlg* shown = View()->GetNoiseDialog();
            ASSERT_NE(shown, nullptr);
            const QString title = shown->GetTitle();
            const QString shownLane = title.section(QStringLiteral("Lane "), 1).left(1);
            std::printf("profile title: %s\n", qPrintable(title));
            const auto [heads, rows] = tableHeads();
            EXPECT_EQ(heads, ("Lane " + shownLane).toStdString()) << "the lane of the profile";
            EXPECT_GE(rows, 2 + 4) << "the table is filled";
            // Its cells are seen: the fixed column and the values' colour.
            const QImage picture = CWindowDriver::Capture(&grid);
            std::set<uint32_t> colours;
            for (int y = 0; y < picture.height(); y += 3)
                for (int x = 0; x < picture.width(); x += 3)
                    colours.insert(oz::test::PixelAt(picture, x, y) & 0xFFFFFF);
            EXPECT_GT(colours.size(), 3u) << "the table is drawn";
            RECT first{};
            EXPECT_TRUE(grid.GetCellRect(2, 2, &first)) << "the first lane's cells are in view";
        };
        ASSERT_NO_FATAL_FAILURE(scrolledThenSeparation("Lane A,Lane B", "12"));

        // "Select all lanes" on the quantification page: every lane listed
        // and shown in its order; the choice kept when the page is entered again.
        {
            const auto selected = [&] {
                lanix::CFormResViewDialogResults* list = Frame()->GetResultView()->ResultListDialog();
                QStringList names;
                for (int i = 0; list && i < list->LaneList().GetCount(); ++i)
                    if (list->LaneList().GetSel(i) > 0) {
                        QString t;
                        list->LaneList().GetText(i, t);
                        names << t.trimmed();
                    }
                return names.join(QLatin1Char(',')).toStdString();
            };
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            lanix::CFormResViewDialogResults* list = Frame()->GetResultView()->ResultListDialog();
            ASSERT_NE(list, nullptr);
            ASSERT_NO_FATAL_FAILURE(ClickButton(list->GetDlgItem(int(lanix::CFormResViewDialogResults::IDC_SELECT_ALL))));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "13_all_lanes");
            EXPECT_EQ(selected(), "Lane A,Lane B,Lane C");
            EXPECT_EQ(tableHeads().first, "Lane A,Lane B,Lane C");
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "14_all_lanes_again");
            EXPECT_EQ(selected(), "Lane A,Lane B,Lane C") << "the choice is kept";
            EXPECT_EQ(tableHeads().first, "Lane A,Lane B,Lane C");

            // "Unselect all lanes": the table follows at once. Then each lane
            // clicked in "> Lanes to display": shown at once, and still chosen
            // when the page is entered again after the separation page.
            list = Frame()->GetResultView()->ResultListDialog();
            ASSERT_NE(list, nullptr);
            ASSERT_NO_FATAL_FAILURE(ClickButton(list->GetDlgItem(int(lanix::CFormResViewDialogResults::IDC_UNSELECT_ALL))));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "14a_unselected");
            EXPECT_EQ(selected(), "");
            EXPECT_EQ(tableHeads().first, "") << "the table shows no lane";
            const auto clickEntry = [&](int i) {
                CListBox& lanesList = list->LaneList();
                for (int y = 0; y < 400; ++y)
                    if (lanesList.ItemFromPoint(CPoint(10, y)) == i) {
                        CWindowDriver::Click(&lanesList, CPoint(10, y + lanesList.GetItemHeight() / 2));
                        CWindowDriver::ProcessEvents(200);
                        return;
                    }
                ADD_FAILURE() << "entry " << i << " is not in view";
            };
            for (const auto& [entry, shown] : {std::pair{2, "Lane C"}, {1, "Lane B,Lane C"}, {0, "Lane A,Lane B,Lane C"}}) {
                clickEntry(entry);
                EXPECT_EQ(selected(), shown);
                EXPECT_EQ(tableHeads().first, shown) << "the table follows the choice";
            }
            Shot(main, kShots, "14b_clicked");
            for (int again = 0; again < 2; ++again) {
                CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
                CWindowDriver::ProcessEvents(300);
                if (!separation->IsWindowVisible()) {
                    ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
                    CWindowDriver::ProcessEvents(300);
                }
                ASSERT_TRUE(separation->IsWindowVisible());
                CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
                CWindowDriver::ProcessEvents(300);
                Shot(main, kShots, again ? "14d_clicked_again" : "14c_clicked_again");
                EXPECT_EQ(selected(), "Lane A,Lane B,Lane C") << "the lanes clicked stay chosen";
                EXPECT_EQ(tableHeads().first, "Lane A,Lane B,Lane C");
            }
            // Lane C alone clicked off: the reference lane A and lane B stay.
            list = Frame()->GetResultView()->ResultListDialog();
            ASSERT_NE(list, nullptr);
            clickEntry(2);
            EXPECT_EQ(tableHeads().first, "Lane A,Lane B");
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
            CWindowDriver::ProcessEvents(300);
            EXPECT_EQ(selected(), "Lane A,Lane B") << "the lane clicked off stays off";
            ASSERT_NO_FATAL_FAILURE(ClickButton(list->GetDlgItem(int(lanix::CFormResViewDialogResults::IDC_SELECT_ALL))));
            CWindowDriver::ProcessEvents(300);
        }
        ASSERT_NO_FATAL_FAILURE(scrolledThenSeparation("Lane A,Lane B,Lane C", "16"));
    });
}

namespace {

// A second gel with known volumes: two vertical lanes 30 pixels wide (the
// size "New lane" gives), each with two bands 20 pixels wide in its middle,
// Gaussian down the gel, over a background that slopes down the gel.
constexpr int kKnownWidth = 120, kKnownHeight = 240;
constexpr int kKnownLaneLeft[2] = {20, 70};
struct SKnownBand
{
    int lane, y, amplitude;
};
constexpr SKnownBand kKnownBands[] = {{0, 80, 3000}, {0, 150, 6000}, {1, 70, 2000}, {1, 160, 5000}};

int KnownBackground(int y) { return 1500 + 2 * y; }

double KnownBand(const SKnownBand& b, int x, int y)
{
    const int left = kKnownLaneLeft[b.lane] + 5;
    return x >= left && x < left + 20 ? b.amplitude * std::exp(-std::pow(y - b.y, 2) / (2 * 9.0)) : 0.0;
}

// Saves the gel; volumes[i] is band i's sum over its pixels of the grey
// above the background, as stored.
QString SaveKnownGel(const QString& folder, std::vector<double>& volumes)
{
    std::vector<double> values(size_t(kKnownWidth) * kKnownHeight);
    volumes.assign(std::size(kKnownBands), 0.0);
    for (int y = 0; y < kKnownHeight; ++y)
        for (int x = 0; x < kKnownWidth; ++x) {
            double v = KnownBackground(y);
            for (const SKnownBand& b : kKnownBands)
                v += KnownBand(b, x, y);
            v = std::round(v);
            values[size_t(y) * kKnownWidth + x] = v;
            for (size_t i = 0; i < std::size(kKnownBands); ++i)
                if (KnownBand(kKnownBands[i], x, y) > 0 && std::abs(y - kKnownBands[i].y) < 30)
                    volumes[i] += v - KnownBackground(y);
        }
    return SaveSamples(folder, "known", kKnownWidth, kKnownHeight, values);
}

} // namespace

namespace {

// The first gel's lanes and bands over a background that bows down in the
// middle of the gel: the line along the bottom of a lane's profile bends.
QString SaveBowedGel(const QString& folder)
{
    std::vector<double> values(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double v = 3000.0 + 0.1 * (y - 110.0) * (y - 110.0);
            for (int lane = 0; lane < 3; ++lane)
                if (x >= kLaneLeft[lane] + 3 && x < kLaneLeft[lane] + kLaneWidth - 3)
                    for (int b = 0; b < 4; ++b)
                        v += (8000.0 + 3000.0 * lane) * std::exp(-std::pow(y - kBands[b], 2) / (2 * 16.0));
            values[size_t(y) * kWidth + x] = std::round(v);
        }
    return SaveSamples(folder, "bowed", kWidth, kHeight, values);
}

} // namespace

// Three lanes, the rolling ball, then "Valley to valley": the red line lane A
// is offered runs along the bottom of its profile on the plot, and "Subtract
// noise" leaves its spots' volumes near the rolling ball's.
TEST_F(OdLanesJourney, TheValleyLineOfferedAfterTheRollingBallLiesUnderTheProfile)
{
    const QString gel = SaveBowedGel(home.path());
    constexpr const char* kValleyShots = "lanix_od_lanes_valley";
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 10, Window::Wide));
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        const auto click = ClickAndWait;
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL))));
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        ASSERT_EQ(od->background.subtracted, 1);
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(1098)));
        Shot(main, kValleyShots, "01_rolling_ball_separated");
        std::vector<std::vector<uint32_t>> ball;
        for (const auto& lane : od->lanes)
            ball.push_back(lane->spotVolumes);
        ASSERT_EQ(ball.size(), 3u);

        // Back on the background page, "Valley to valley".
        ASSERT_NO_FATAL_FAILURE(click(&Panel()->m_stepButtons[1]));
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        Shot(main, kValleyShots, "02_valley_offered");
        lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->IsWindowVisible());
        CProfilViewer& viewer = profile->Viewer();
        size_t points = 0;
        for (int x = 0, level = 0, more = viewer.GetFirstLinePoint(x, level); more;
             more = viewer.GetNextLinePoint(x, level))
            ++points;
        ASSERT_GT(points, 2u) << "the line bends with the background";
        // The red line on the plot: all in its lowest tenth, where the
        // background lies on the full scale, none above.
        const QImage picture = CWindowDriver::Capture(&viewer);
        const RECT plot = viewer.GetPlotExtent();
        int low = 0, high = 0;
        for (int y = 0; y < std::min(picture.height(), int(plot.bottom)); ++y)
            for (int x = viewer.GetPlotLeft(); x < picture.width(); ++x)
                if ((oz::test::PixelAt(picture, x, y) & 0xFFFFFF) == 0xC80000)
                    ++(y < plot.bottom * 8 / 10 ? high : low);
        std::printf("line pixels: %d low, %d high\n", low, high);
        EXPECT_GT(low, 50) << "the line is drawn";
        EXPECT_EQ(high, 0) << "no part of the line stands above the profile's floor";

        ASSERT_NO_FATAL_FAILURE(click(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
        Shot(main, kValleyShots, "03_valley_subtracted");
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(1098)));
        Shot(main, kValleyShots, "04_valley_separated");
        // Lane A, the one whose line was offered and subtracted.
        ASSERT_EQ(od->lanes.size(), ball.size());
        for (size_t l = 0; l < 1; ++l)
            for (size_t s = 0; s < ball[l].size() && s < od->lanes[l]->spotVolumes.size(); ++s) {
                const double before = ball[l][s], after = od->lanes[l]->spotVolumes[s];
                std::printf("lane %c spot %zu: rolling ball %.0f, valley to valley %.0f\n", char('A' + l), s + 1,
                            before, after);
                EXPECT_NEAR(after, before, 0.05 * before) << "lane " << char('A' + l) << ", spot " << s + 1;
            }
    });
}

TEST_F(OdLanesJourney, RollingBallVolumesOfEveryLaneAgreeWithTheGel)
{
    std::vector<double> truth;
    const QString gel = SaveKnownGel(home.path(), truth);
    constexpr const char* kKnownShots = "lanix_od_lanes_known";
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, {}, lanes, od));
        for (int n = 0; n < 2; ++n) {
            ASSERT_NO_FATAL_FAILURE(AddLaneAt(lanes, kKnownLaneLeft[n]));
            const lanix::MwRect placed = od->rects.GetLaneRect(*od, n + 1);
            std::printf("lane %d at %d %d %d %d\n", n + 1, placed.left, placed.top, placed.right, placed.bottom);
            ASSERT_NEAR(placed.left, kKnownLaneLeft[n], 1) << "lane " << n + 1;
            ASSERT_GE(placed.right, kKnownLaneLeft[n] + 27) << "the lane holds its bands with a margin";
            ASSERT_LT(placed.bottom, kKnownHeight);
        }
        Shot(main, kKnownShots, "01_lanes");

        // The rolling ball of the size the page suggests.
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kKnownShots, "02_rolling_ball");
        std::printf("ball size %s\n", qPrintable(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText()));
        ASSERT_EQ(od->background.subtracted, 1);

        // The spots separated; both lanes' volumes read in the table of the
        // quantification page.
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kKnownShots, "03_separation");
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        lanix::CFormResViewDialogResults* list = Frame()->GetResultView()->ResultListDialog();
        ASSERT_NE(list, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(list->GetDlgItem(int(lanix::CFormResViewDialogResults::IDC_SELECT_ALL))));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kKnownShots, "04_volumes");
        lanix::CGridModel table;
        Frame()->GetResultView()->ReadGrid(table);
        ASSERT_GE(table.Rows(), 4);
        std::vector<int> volumeColumns;
        for (int c = 0; c < table.Columns(); ++c)
            if (table.At(1, c).text.trimmed() == QStringLiteral("Volume"))
                volumeColumns.push_back(c);
        ASSERT_EQ(volumeColumns.size(), 2u) << "a volume column for each lane";
        for (size_t i = 0; i < std::size(kKnownBands); ++i) {
            const SKnownBand& b = kKnownBands[i];
            const int spot = b.y == 80 || b.y == 70 ? 0 : 1;
            const QString cell = table.At(2 + spot, volumeColumns[size_t(b.lane)]).text.trimmed();
            const double read = cell.toStdString().empty() ? 0.0 : QString(cell).remove(QLatin1Char(',')).toDouble();
            std::printf("lane %c band at %d: volume %s, truth %.0f\n", 'A' + b.lane, b.y, qPrintable(cell), truth[i]);
            EXPECT_NEAR(read, truth[i], truth[i] * 0.005) << "lane " << char('A' + b.lane) << ", band at " << b.y;
        }
    });
}

namespace {

// A third gel: one lane 30 pixels wide with a lone band and, lower down, a
// touching pair (a strong band and a weaker one 15 rows under it), Gaussian
// down the gel with a spread of 4 rows, over a sloping background.
constexpr int kPairWidth = 70, kPairHeight = 240, kPairLaneLeft = 20;
constexpr SKnownBand kPairBands[] = {{0, 60, 6000}, {0, 140, 12000}, {0, 155, 6000}};

double PairBand(const SKnownBand& b, int x, int y)
{
    const int left = kPairLaneLeft + 5;
    return x >= left && x < left + 20 ? b.amplitude * std::exp(-std::pow(y - b.y, 2) / (2 * 16.0)) : 0.0;
}

// Saves the gel; volumes[i] is band i's own sum over the gel.
QString SavePairGel(const QString& folder, std::vector<double>& volumes)
{
    std::vector<double> values(size_t(kPairWidth) * kPairHeight);
    volumes.assign(std::size(kPairBands), 0.0);
    for (int y = 0; y < kPairHeight; ++y)
        for (int x = 0; x < kPairWidth; ++x) {
            double v = KnownBackground(y);
            for (size_t i = 0; i < std::size(kPairBands); ++i) {
                v += PairBand(kPairBands[i], x, y);
                volumes[i] += PairBand(kPairBands[i], x, y);
            }
            values[size_t(y) * kPairWidth + x] = std::round(v);
        }
    return SaveSamples(folder, "pair", kPairWidth, kPairHeight, values);
}

} // namespace

TEST_F(OdLanesJourney, TouchingPairIsSplitAtItsValley)
{
    std::vector<double> truth;
    const QString gel = SavePairGel(home.path(), truth);
    constexpr const char* kPairShots = "lanix_od_lanes_pair";
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, std::span(&kPairLaneLeft, 1), lanes, od));
        const lanix::MwRect placed = od->rects.GetLaneRect(*od, 1);
        std::printf("lane at %d %d %d %d\n", placed.left, placed.top, placed.right, placed.bottom);
        ASSERT_NEAR(placed.left, kPairLaneLeft, 1);
        ASSERT_GE(placed.right, kPairLaneLeft + 27) << "the lane holds its bands with a margin";
        ASSERT_GT(placed.bottom, kPairBands[2].y + 30) << "the lane holds the pair with a margin";
        Shot(main, kPairShots, "01_lane");

        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kPairShots, "02_rolling_ball");
        std::printf("ball size %s\n", qPrintable(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText()));
        ASSERT_EQ(od->background.subtracted, 1);

        // The separation page: one row per band, each the band's volume.
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kPairShots, "03_separation");
        lanix::CGridModel table;
        Frame()->GetResultView()->ReadGrid(table);
        for (int r = 0; r < table.Rows(); ++r) {
            QStringList row;
            for (int c = 0; c < table.Columns(); ++c)
                row << table.At(r, c).text.trimmed();
            std::printf("%s\n", qPrintable(row.join(QLatin1Char('|'))));
        }
        const lanix::CMwLaneParam* lane = od->Lane(1);
        ASSERT_NE(lane, nullptr);
        for (size_t i = 0; i < lane->spotLimits.size(); ++i)
            std::printf("%d%c", int(lane->spotLimits[i]), i % 2 ? '\n' : ' ');
        int volumeColumn = -1;
        for (int c = 0; c < table.Columns(); ++c)
            if (table.At(0, c).text.trimmed() == QStringLiteral("Volume"))
                volumeColumn = c;
        ASSERT_GE(volumeColumn, 1);
        ASSERT_EQ(table.Rows(), 1 + int(std::size(kPairBands))) << "a row for each band";
        for (size_t i = 0; i < std::size(kPairBands); ++i) {
            const QString cell = table.At(1 + int(i), volumeColumn).text.trimmed();
            const double read = QString(cell).remove(QLatin1Char(',')).toDouble();
            std::printf("band at %d: volume %s, truth %.0f (%+.1f %%)\n", kPairBands[i].y, qPrintable(cell), truth[i],
                        100.0 * (read - truth[i]) / truth[i]);
            EXPECT_NEAR(read, truth[i], truth[i] * 0.05) << "band at " << kPairBands[i].y;
        }
    });
}

// Each lane shows a square handle inside each of its corners. A press
// anywhere on one of them, on the lane being edited or on another, and a
// drag resize the lane by that corner; the opposite corner stays. The lane
// being edited also shows a handle in the middle of each edge; its top one
// lies under the lane's name (the name stands above the lane) and is seen
// and taken there too: it moves the top edge alone.
TEST_F(OdLanesJourney, APressOnACornerHandleResizesTheLane)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, std::span(kLaneLeft, 2), lanes, od, 20));
        CWnd* image = &View()->ImageControl();
        ASSERT_EQ(od->rects.currentLane, 2);
        Shot(main, kShots, "handles_01_two_lanes");
        enum class Grab { TopLeft, BottomRight, TopMiddle };
        // A corner's handle is pressed in its middle, five pixels in from
        // the corner; the top edge's handle on the edge, where the name
        // stands above it.
        struct Case
        {
            const char* step;
            int lane;
            Grab grab;
            CPoint by;
        };
        const Case cases[] = {
            {"handles_02_other_lane_bottom_right", 1, Grab::BottomRight, CPoint(0, -30)},
            {"handles_03_edited_lane_top_left", 2, Grab::TopLeft, CPoint(0, 20)},
            {"handles_04_same_lane_bottom_right", 2, Grab::BottomRight, CPoint(6, -40)},
            {"handles_05_same_lane_top_middle", 2, Grab::TopMiddle, CPoint(0, 15)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.step);
            const lanix::MwRect before = od->rects.GetLaneRect(*od, c.lane);
            CPoint press;
            switch (c.grab) {
            case Grab::TopLeft: press = CPoint(before.left + 5, before.top + 5); break;
            case Grab::BottomRight: press = CPoint(before.right - 5, before.bottom - 5); break;
            case Grab::TopMiddle: press = CPoint((before.left + before.right) / 2, before.top); break;
            }
            if (c.grab == Grab::TopMiddle) {
                // The handle is seen: the edge of its square shows in the
                // edited lane's colour above the lane's top, where the name's
                // white box would cover it.
                CWindowDriver::ProcessEvents(100);
                Shot(main, kShots, "handles_05a_top_middle_seen");
                const QImage shown = CWindowDriver::Capture(image);
                const CPoint from = lanixtest::ImageToClient(View()->ImageControl(), press.x - 3, press.y - 5);
                const CPoint to = lanixtest::ImageToClient(View()->ImageControl(), press.x + 3, press.y - 1);
                int edge = 0;
                for (int y = from.y; y <= to.y; ++y)
                    for (int x = from.x; x <= to.x; ++x) {
                        const uint32_t p = oz::test::PixelAt(shown, x, y);
                        edge += qGreen(p) > 200 && qRed(p) < 170 && qBlue(p) < 170;
                    }
                EXPECT_GE(edge, 4) << "the top handle's edge above the lane, over its name";
            }
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, press, press + c.by));
            Shot(main, kShots, c.step);
            const lanix::MwRect after = od->rects.GetLaneRect(*od, c.lane);
            std::printf("%s: lane %d %d %d %d %d -> %d %d %d %d\n", c.step, c.lane, before.left, before.top,
                        before.right, before.bottom, after.left, after.top, after.right, after.bottom);
            switch (c.grab) {
            case Grab::BottomRight:
                EXPECT_EQ(after.left, before.left) << "the opposite corner stays";
                EXPECT_EQ(after.top, before.top);
                EXPECT_NEAR(after.right, before.right + c.by.x, 1) << "the corner follows the mouse";
                EXPECT_NEAR(after.bottom, before.bottom + c.by.y, 1);
                break;
            case Grab::TopLeft:
                EXPECT_EQ(after.right, before.right) << "the opposite corner stays";
                EXPECT_EQ(after.bottom, before.bottom);
                EXPECT_NEAR(after.left, before.left + c.by.x, 1) << "the corner follows the mouse";
                EXPECT_NEAR(after.top, before.top + c.by.y, 1);
                break;
            case Grab::TopMiddle:
                EXPECT_EQ(after.left, before.left) << "the sides stay";
                EXPECT_EQ(after.right, before.right);
                EXPECT_EQ(after.bottom, before.bottom);
                EXPECT_NEAR(after.top, before.top + c.by.y, 1) << "the top edge follows the mouse";
                break;
            }
        }
    });
}

// Lanes added one after the other with "New lane" overlap, each 10 pixels
// below and right of the last: the earlier lane's bottom-right square lies on
// the newer lane's body. A press on that square resizes the lane whose square
// it is, and leaves the lane beneath the pointer where it was.
TEST_F(OdLanesJourney, ACornerSquareOverAnotherLanesBodyResizesItsOwnLane)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, {}, lanes, od));
        CWnd* image = &View()->ImageControl();
        for (int n = 1; n <= 3; ++n) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEW_LANE)));
            CWindowDriver::ProcessEvents(200);
        }
        ASSERT_EQ(od->lanes.size(), 3u);
        Shot(main, kShots, "overlap_01_three_new_lanes");
        // The squares of lanes A and B, pressed five pixels in from their
        // corners: each lies on the body of the lane added after it.
        struct Case
        {
            const char* step;
            int lane;
            CPoint by;
        };
        const Case cases[] = {
            {"overlap_02_lane_b_bottom_right", 2, CPoint(25, -40)},
            {"overlap_03_lane_a_bottom_right", 1, CPoint(-8, -60)},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.step);
            std::vector<lanix::MwRect> before;
            for (int n = 1; n <= 3; ++n)
                before.push_back(od->rects.GetLaneRect(*od, n));
            const lanix::MwRect& own = before[size_t(c.lane - 1)];
            const CPoint press = CPoint(own.right, own.bottom) - CPoint(5, 5);
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, press, press + c.by));
            Shot(main, kShots, c.step);
            for (int n = 1; n <= 3; ++n) {
                const lanix::MwRect was = before[size_t(n - 1)], now = od->rects.GetLaneRect(*od, n);
                std::printf("%s: lane %d %d %d %d %d -> %d %d %d %d\n", c.step, n, was.left, was.top, was.right,
                            was.bottom, now.left, now.top, now.right, now.bottom);
                EXPECT_EQ(now.left, was.left) << "lane " << n;
                EXPECT_EQ(now.top, was.top) << "lane " << n;
                if (n == c.lane) {
                    EXPECT_NEAR(now.right, was.right + c.by.x, 1) << "the corner follows the mouse";
                    EXPECT_NEAR(now.bottom, was.bottom + c.by.y, 1);
                } else {
                    EXPECT_EQ(now.right, was.right) << "lane " << n << " stays";
                    EXPECT_EQ(now.bottom, was.bottom) << "lane " << n << " stays";
                }
            }
        }
    });
}

// The known gel's two lanes, their spots separated and the first spot's end
// dragged outward on the profile, the reference of lane A set to its first
// band alone; saved with File > Save As... and opened again with File > Open:
// the spots as they were dragged, the reference as it was chosen, and
// looking at the steps then closing asks no question.
TEST_F(OdLanesJourney, AnAnalysisOpenedAgainShowsTheSpotsAndTheReferenceAsSaved)
{
    std::vector<double> truth;
    const QString gel = SaveKnownGel(home.path(), truth);
    const QString analysisPath = home.filePath(QStringLiteral("known.ANA"));
    constexpr const char* kReopenShots = "lanix_od_lanes_reopen";
    std::vector<std::vector<uint16_t>> savedLimits, savedReferences;
    std::vector<std::vector<uint32_t>> savedVolumes;
    std::vector<std::vector<double>> savedQuantities;
    std::vector<uint16_t> detectedLimits;
    const auto referencePage = [&] { return Page<lanix::CODVolumeReference>(9); };
    const auto spotList = [&] {
        return referencePage() ? dynamic_cast<CListBox*>(referencePage()->GetDlgItem(lanix::CODVolumeReference::IDC_SPOTS))
                               : nullptr;
    };
    const auto chosenSpots = [&] {
        std::string chosen;
        CListBox* spots = spotList();
        for (int i = 0; spots && i < spots->GetCount(); ++i)
            chosen += spots->GetSel(i) > 0 ? '1' : '0';
        return chosen;
    };
    // The lane definition page's list: each entry's text and whether it is
    // shown selected.
    const auto laneList = [&] {
        auto* page = Page<lanix::CODLaneDefDlg>(12);
        return page ? dynamic_cast<CListBox*>(page->GetDlgItem(lanix::CODLaneDefDlg::IDC_LANES)) : nullptr;
    };
    const auto listedLanes = [&] {
        std::string listed;
        CListBox* list = laneList();
        for (int i = 0; list && i < list->GetCount(); ++i) {
            QString text;
            list->GetText(i, text);
            listed += text.toStdString() + ':' + (list->GetSel(i) > 0 ? '1' : '0') + ' ';
        }
        return listed;
    };
    // The names alone, and whether the list highlights the one lane the
    // picture shows selected.
    const auto names = [](const std::string& listing) {
        std::string out;
        for (char c : listing)
            if (c != '0' && c != '1')
                out += c;
        return out;
    };
    const auto showsOneLaneAlike = [&] {
        CListBox* list = laneList();
        if (!list)
            return std::string("no list");
        const std::string rows = RowsHighlighted(list),
                          shown = LanesFramed(*Od(), static_cast<lanix::CStaticImgView&>(View()->ImageControl()));
        if (std::count(shown.begin(), shown.end(), '1') != 1 || rows != shown)
            return "list " + rows + ", picture " + shown;
        return std::string("alike");
    };
    std::string savedListing;
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kKnownLaneLeft, lanes, od));
        // Lane B picked in the lane list: what "Delete " would act on.
        {
            CListBox* list = laneList();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->GetCount(), 2);
            list->SetTopIndex(0);
            for (int i = 0; i < list->GetCount(); ++i)
                if (list->GetSel(i) > 0)
                    CWindowDriver::Click(list, CPoint(10, list->GetItemHeight() * i + list->GetItemHeight() / 2));
            CWindowDriver::Click(list, CPoint(10, list->GetItemHeight() + list->GetItemHeight() / 2));
            CWindowDriver::ProcessEvents(200);
            ASSERT_EQ(list->GetSel(0), 0);
            ASSERT_GT(list->GetSel(1), 0);
            savedListing = listedLanes();
            std::printf("lane list before saving: %s\n", savedListing.c_str());
        }
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ClickCentre(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        ASSERT_TRUE(separation->IsWindowVisible());

        // "Modify", then lane A's first spot stretched by its end, 5 pixels down the lane.
        ClickCentre(separation->GetDlgItem(int(lanix::CODSpotSeparation::IDC_MODIFY)));
        CWindowDriver::ProcessEvents(300);
        lanix::CNoiseSubtractDlg* profile = View()->GetNoiseDialog();
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->IsSeparationMode());
        ASSERT_NE(od->Lane(1), nullptr);
        detectedLimits = od->Lane(1)->spotLimits;
        {
            CProfilViewer& viewer = profile->Viewer();
            CSeparation* s = nullptr;
            ASSERT_TRUE(viewer.GetSeparationList().GetAt(1, s));
            ASSERT_NE(s, nullptr);
            CRect bar, startHandle, endHandle;
            s->GetRects(bar, startHandle, endHandle);
            const CPoint grab(s->end - viewer.GetScrollPosition().x + s->xOffset, endHandle.CenterPoint().y);
            CWindowDriver::Move(&viewer, grab);
            CWindowDriver::Drag(&viewer, grab, grab + CPoint(5, 0), 6);
            CWindowDriver::ProcessEvents(300);
        }
        Shot(main, kReopenShots, "01_end_dragged");
        ASSERT_NE(od->Lane(1)->spotLimits, detectedLimits) << "the drag moved the spot's end";

        // "Spot quantification": the quantity of reference page, Reset, then
        // "Band 1" of the reference lane chosen and 1 typed as its quantity.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NE(referencePage(), nullptr);
        ASSERT_TRUE(referencePage()->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(referencePage()->GetDlgItem(lanix::CODVolumeReference::IDC_RESET)));
        CWindowDriver::ProcessEvents(200);
        CListBox* spots = spotList();
        ASSERT_NE(spots, nullptr);
        ASSERT_GE(spots->GetCount(), 2);
        ASSERT_EQ(spots->GetTopIndex(), 0);
        CWindowDriver::Click(spots, CPoint(20, spots->GetItemHeight() / 2));
        CWindowDriver::ProcessEvents(200);
        ASSERT_NO_FATAL_FAILURE(TypeInto(referencePage()->GetDlgItem(lanix::CODVolumeReference::IDC_QUANTITY), "1"));
        CWindowDriver::ProcessEvents(200);
        Shot(main, kReopenShots, "02_reference_band_1");
        const std::string chosen = chosenSpots();
        std::printf("reference spots chosen: %s\n", chosen.c_str());
        ASSERT_EQ(chosen.substr(0, 2), "10") << "band 1 alone";
        const std::vector<double> quantities = od->Lane(1)->spotQuantities;
        ASSERT_GE(quantities.size(), 1u);
        EXPECT_NEAR(quantities[0], 1.0, 1e-6) << "the reference band holds the quantity typed";

        // The separation page, then the reference page again: the choice kept.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "03_reference_again");
        EXPECT_EQ(chosenSpots(), chosen) << "the reference spots chosen stay chosen";
        EXPECT_EQ(od->Lane(1)->spotQuantities, quantities) << "and the quantities with them";

        for (const auto& lane : od->lanes) {
            savedLimits.push_back(lane->spotLimits);
            savedVolumes.push_back(lane->spotVolumes);
            savedQuantities.push_back(lane->spotQuantities);
            savedReferences.push_back(lane->referenceSpots);
        }
        ASSERT_NO_FATAL_FAILURE(SaveAnalysisAs(analysisPath));
    });
    ASSERT_FALSE(HasFatalFailure());

    const size_t boxesBefore = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        Shot(main, kReopenShots, "04_reopened");
        lanix::COdAnalyse* od = Od();
        // The quantities are those of the quantification pages.
        const auto sameAsSaved = [&](const char* where, bool quantities = true) {
            ASSERT_EQ(od->lanes.size(), savedLimits.size()) << where;
            for (size_t l = 0; l < od->lanes.size(); ++l) {
                EXPECT_EQ(od->lanes[l]->spotLimits, savedLimits[l]) << where << ", lane " << char('A' + l);
                EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << where << ", lane " << char('A' + l);
                EXPECT_EQ(od->lanes[l]->referenceSpots, savedReferences[l]) << where << ", lane " << char('A' + l);
                if (quantities) {
                    EXPECT_EQ(od->lanes[l]->spotQuantities, savedQuantities[l]) << where << ", lane " << char('A' + l);
                }
            }
        };
        ASSERT_NO_FATAL_FAILURE(sameAsSaved("opened"));
        ASSERT_NE(referencePage(), nullptr);
        EXPECT_EQ(chosenSpots().substr(0, 2), "10") << "the reference page shows the band chosen";

        // Only looking: the separation step and its profile, the reference
        // and calibration steps, then back on the reference page.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        lanix::CNoiseSubtractDlg* profile = View()->GetNoiseDialog();
        ASSERT_NE(profile, nullptr);
        if (!profile->IsSeparationMode())
            ClickCentre(separation->GetDlgItem(int(lanix::CODSpotSeparation::IDC_MODIFY)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "05_separation");
        profile = View()->GetNoiseDialog();
        ASSERT_NE(profile, nullptr);
        CSeparation* s = nullptr;
        ASSERT_TRUE(profile->Viewer().GetSeparationList().GetAt(1, s));
        ASSERT_NE(s, nullptr);
        ASSERT_GE(savedLimits[0].size(), 2u);
        EXPECT_EQ(s->end - s->start, int(savedLimits[0][1]) - int(savedLimits[0][0])) << "the profile shows the dragged spot";
        ASSERT_NO_FATAL_FAILURE(sameAsSaved("on the separation page", false));
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "06_reference_looked_at");
        EXPECT_EQ(chosenSpots().substr(0, 2), "10");
        ASSERT_NO_FATAL_FAILURE(sameAsSaved("looked at"));

        // "A- Lane definition": the lanes listed as before saving, the list
        // and the picture showing the same lane selected (the lane the other
        // pages went on with, A); then every page to the calibration curve
        // with "Next  >>".
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        auto* lanes = Page<lanix::CODLaneDefDlg>(12);
        ASSERT_NE(lanes, nullptr);
        ASSERT_TRUE(lanes->IsWindowVisible());
        Shot(main, kReopenShots, "07_lane_definition");
        EXPECT_EQ(names(listedLanes()), names(savedListing)) << "the lanes listed as before saving";
        EXPECT_EQ(showsOneLaneAlike(), "alike") << "the list highlights the lane the picture shows selected";
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(separation->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(referencePage()->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "08_calibration_walked_to");
        ASSERT_NO_FATAL_FAILURE(sameAsSaved("walked to the calibration curve", false));
        // The calibration step has no page of its own: the tabs and the step
        // list lead back to the earlier pages.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "09_back_from_the_calibration_curve");
        ASSERT_TRUE(lanes->IsWindowVisible()) << "the lane definition page again";
        EXPECT_EQ(names(listedLanes()), names(savedListing));
        EXPECT_EQ(showsOneLaneAlike(), "alike");
    });
    const auto asked = [&](size_t from) {
        const auto shown = boxes->Shown();
        for (size_t i = from; i < shown.size(); ++i)
            if (shown[i].text.toStdString() == "Do you want to save analysis first ?")
                return true;
        return false;
    };
    EXPECT_FALSE(asked(boxesBefore)) << "nothing was changed";

    // Opened once more: the pages stepped through by the step list (A, B, C),
    // "Next  >>" and the calibration curve; then saved on the separation
    // page, one "Next  >>" and the analysis opened again. Only looking
    // at pages between: leaving asks nothing.
    const size_t boxesBeforeSteps = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        for (int step = 0; step < 3; ++step) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[size_t(step)]));
            CWindowDriver::ProcessEvents(300);
        }
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        ASSERT_TRUE(separation->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(referencePage()->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kReopenShots, "10_calibration_by_the_step_list");
        EXPECT_FALSE(Doc()->IsModified()) << "stepping through the pages changes nothing";

        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(separation->IsWindowVisible());
        dialogs->ChooseFile(analysisPath);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(300);
        ASSERT_FALSE(Doc()->IsModified()) << "just saved";
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(referencePage()->IsWindowVisible());
        Shot(main, kReopenShots, "11_saved_then_next");
        EXPECT_FALSE(Doc()->IsModified()) << "the next page only looked at";
        dialogs->ChooseFile(analysisPath);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        CWindowDriver::ProcessEvents(500);
        EXPECT_FALSE(asked(boxesBeforeSteps)) << "opening again asks nothing";
    });
    EXPECT_FALSE(asked(boxesBeforeSteps)) << "nothing was changed";

    // Opened once more: from the lane definition to the background page,
    // "Valley to valley" offers each lane a baseline under its profile, and
    // "Subtract noise" leaves the spots' volumes near the rolling ball's.
    Run([&](CGelmoraApp&) {
        dialogs->ChooseFile(analysisPath);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Od() != nullptr && Frame() != nullptr && Frame()->GetResultView(); }))
            << "the analysis opens" << boxes->Listed();
        main->MoveWindow(0, 0, 1280, 1024);
        CWindowDriver::ProcessEvents(500);
        lanix::COdAnalyse* od = Od();
        ASSERT_NE(od, nullptr);
        ASSERT_EQ(od->background.subtracted, 1) << "saved after the rolling ball";
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        CWindowDriver::ProcessEvents(400);
        Shot(main, kReopenShots, "10_valley_offered");
        lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->IsWindowVisible());
        {
            // The line offered: from one end of lane A to the other, never
            // above the background of the gel as it was first opened.
            int x = 0, level = 0;
            std::vector<std::pair<int, int>> line;
            for (bool more = profile->Viewer().GetFirstLinePoint(x, level); more;
                 more = profile->Viewer().GetNextLinePoint(x, level))
                line.emplace_back(x, level);
            ASSERT_GE(line.size(), 2u);
            const lanix::MwRect r = od->rects.GetLaneRect(*od, 1);
            EXPECT_LE(line.front().first, r.top + 1);
            EXPECT_GE(line.back().first, r.bottom - 1);
            for (const auto& [at, value] : line) {
                std::printf("baseline point %d: %d\n", at, value);
                EXPECT_LE(value, KnownBackground(at - r.top) + 50) << "at " << at;
            }
        }
        ASSERT_NO_FATAL_FAILURE(ClickButton(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
        CWindowDriver::ProcessEvents(400);
        Shot(main, kReopenShots, "11_valley_subtracted");
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(400);
        Shot(main, kReopenShots, "12_valley_separated");
        ASSERT_EQ(od->lanes.size(), savedVolumes.size());
        ASSERT_FALSE(savedVolumes[0].empty());
        for (size_t s = 0; s < savedVolumes[0].size(); ++s) {
            const double ball = savedVolumes[0][s];
            std::printf("lane A spot %zu: rolling ball %.0f, valley to valley %u\n", s + 1, ball,
                        od->lanes[0]->spotVolumes.at(s));
            EXPECT_NEAR(double(od->lanes[0]->spotVolumes.at(s)), ball, 0.05 * ball) << "lane A, spot " << s + 1;
        }
    });
}

// Three lanes, the second picked by hand in the lane list, then "Select all
// /None" pressed twice (every lane shown selected, then none): "Delete " then
// deletes no lane, as the list shows none selected; pressed once more (every
// lane shown selected), "Delete " deletes every lane.
TEST_F(OdLanesJourney, DeleteActsOnTheLanesSelectAllNoneShowsSelected)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, {}, lanes, od));
        for (int n = 0; n < 3; ++n) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEW_LANE)));
            CWindowDriver::ProcessEvents(200);
        }
        ASSERT_EQ(od->lanes.size(), 3u);

        auto* list = dynamic_cast<CListBox*>(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_LANES));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 3);
        const auto shownSelected = [&] {
            int n = 0;
            for (int i = 0; i < list->GetCount(); ++i)
                n += list->GetSel(i) > 0 ? 1 : 0;
            return n;
        };
        list->SetTopIndex(0);
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetSel(i) > 0) {
                CWindowDriver::Click(list, CPoint(10, list->GetItemHeight() * i + list->GetItemHeight() / 2));
                CWindowDriver::ProcessEvents(50);
            }
        CWindowDriver::Click(list, CPoint(10, list->GetItemHeight() + list->GetItemHeight() / 2));
        CWindowDriver::ProcessEvents(100);
        ASSERT_EQ(shownSelected(), 1);
        ASSERT_GT(list->GetSel(1), 0) << "the second lane picked by hand";

        const auto press = [&](UINT id) {
            ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(int(id))));
            CWindowDriver::ProcessEvents(200);
        };
        ASSERT_NO_FATAL_FAILURE(press(lanix::CODLaneDefDlg::IDC_SELECT_ALL));
        EXPECT_EQ(shownSelected(), 3);
        ASSERT_NO_FATAL_FAILURE(press(lanix::CODLaneDefDlg::IDC_SELECT_ALL));
        EXPECT_EQ(shownSelected(), 0);
        Shot(main, kShots, "select_02_none_shown");
        ASSERT_NO_FATAL_FAILURE(press(lanix::CODLaneDefDlg::IDC_DELETE));
        Shot(main, kShots, "select_03_delete_with_none");
        EXPECT_EQ(od->lanes.size(), 3u) << "no lane is shown selected, so none is deleted";
        EXPECT_EQ(list->GetCount(), int(od->lanes.size()));

        ASSERT_NO_FATAL_FAILURE(press(lanix::CODLaneDefDlg::IDC_SELECT_ALL));
        EXPECT_EQ(shownSelected(), list->GetCount());
        ASSERT_NO_FATAL_FAILURE(press(lanix::CODLaneDefDlg::IDC_DELETE));
        Shot(main, kShots, "select_04_delete_with_all");
        EXPECT_EQ(od->lanes.size(), 0u) << "every lane is shown selected, so every one is deleted";
        EXPECT_EQ(list->GetCount(), 0);
    });
}

// Every button the pages of a lanes analysis show stands whole inside its
// page and inside the function panel, on the screens the labs use: the
// program's window filling 1280 x 1024 and 1024 x 768, each page reached by
// its step button.
TEST_F(OdLanesJourney, EveryPageShowsItsButtonsWholeInsideThePanel)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, std::span(kLaneLeft, 1), lanes, od));
        lanixtest::ExpectEveryPageButtonWhole(main, Panel(), kShots);
    });
}

// The lane page's list shows highlighted the lane the picture shows selected:
// each new lane as it is added, then the lane pressed on the picture; and
// "Delete " deletes that lane.
TEST_F(OdLanesJourney, TheLaneListHighlightsTheLaneThePictureShowsSelected)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 20));
        auto* list = dynamic_cast<CListBox*>(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_LANES));
        ASSERT_NE(list, nullptr);
        // Each row as the user sees it: '1' where it is drawn highlighted
        // (its colour differs from the list's empty part below the rows).
        const auto highlighted = [&] {
            CWindowDriver::ProcessEvents(100);
            const QImage picture = CWindowDriver::Capture(list);
            RECT client{};
            list->GetClientRect(&client);
            const int h = list->GetItemHeight(), x = client.right - 6;
            const uint32_t empty = oz::test::PixelAt(picture, x, h * list->GetCount() + h / 2);
            std::string rows;
            for (int i = 0; i < list->GetCount(); ++i)
                rows += oz::test::PixelAt(picture, x, h * i + h / 2) != empty ? '1' : '0';
            return rows;
        };
        ASSERT_EQ(od->lanes.size(), 3u);
        Shot(main, kShots, "list_01_three_lanes");
        EXPECT_EQ(od->rects.currentLane, 3);
        EXPECT_EQ(highlighted(), "001") << "the lane added last";

        const lanix::MwRect a = od->rects.GetLaneRect(*od, 1);
        const CPoint body((a.left + a.right) / 2, (a.top + a.bottom) / 2);
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(&View()->ImageControl(), body, body));
        Shot(main, kShots, "list_02_lane_a_pressed");
        EXPECT_EQ(od->rects.currentLane, 1);
        EXPECT_EQ(highlighted(), "100") << "the lane pressed on the picture";

        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_DELETE)));
        CWindowDriver::ProcessEvents(200);
        Shot(main, kShots, "list_03_deleted");
        ASSERT_EQ(od->lanes.size(), 2u) << "the lane shown selected is deleted";
        const lanix::MwRect left = od->rects.GetLaneRect(*od, 1);
        EXPECT_NEAR(left.left, kLaneLeft[1], 1) << "lane A is gone, the second lane is first";
    });
}

// An analysis saved on the calibration curve after "Value assignment" (the
// calibration over the whole analysis) and opened again: on the first entry
// into "A- Lane definition" the list highlights the lane the picture shows
// selected (the lane frame with its handles), and "Delete " deletes that lane.
TEST_F(OdLanesJourney, AnAnalysisOpenedOnTheCalibrationCurveShowsOneLaneSelectedOnItsLanePage)
{
    const QString gel = SaveGel(home.path());
    const QString analysisPath = home.filePath(QStringLiteral("calibrated.ANA"));
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 20));
        ASSERT_EQ(Od()->lanes.size(), 3u);
        // Lane A pressed on the picture: the lane shown selected.
        {
            const lanix::MwRect a = Od()->rects.GetLaneRect(*Od(), 1);
            const CPoint body((a.left + a.right) / 2, (a.top + a.bottom) / 2);
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(&View()->ImageControl(), body, body));
            ASSERT_EQ(Od()->rects.currentLane, 1);
        }
        // "Next  >>" to the reference page, then "B- Calibration curve".
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        lanix::CCalibrationCurveDlg* curve = View()->GetCalibrationDialog();
        ASSERT_NE(curve, nullptr);
        // "Value assignment", closed with OK.
        CWhenModal<lanix::CODCalibrationAssignValue> assignment([&](lanix::CODCalibrationAssignValue& d) {
            CWindowDriver::ProcessEvents(200);
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(curve->GetDlgItem(lanix::CCalibrationCurveDlg::IDC_ASSIGN)));
        ASSERT_TRUE(WaitUntil([&] { return assignment.done && !lanixtest::TopModalDialog<lanix::CODCalibrationAssignValue>(); }));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "calib_01_assigned");
        ASSERT_NO_FATAL_FAILURE(SaveAnalysisAs(analysisPath));
    });
    ASSERT_FALSE(HasFatalFailure());

    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        Shot(main, kShots, "calib_02_reopened");
        ASSERT_NE(View()->GetCalibrationDialog(), nullptr) << "opened on the calibration curve";
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        auto* lanes = Page<lanix::CODLaneDefDlg>(12);
        ASSERT_NE(lanes, nullptr);
        ASSERT_TRUE(lanes->IsWindowVisible());
        Shot(main, kShots, "calib_03_lane_definition");
        lanix::COdAnalyse* od = Od();
        ASSERT_EQ(od->lanes.size(), 3u);
        auto* list = dynamic_cast<CListBox*>(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_LANES));
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->GetCount(), 3);
        auto& control = static_cast<lanix::CStaticImgView&>(View()->ImageControl());
        const std::string rows = RowsHighlighted(list), shown = LanesFramed(*od, control);
        std::printf("lane list %s, picture %s\n", rows.c_str(), shown.c_str());
        ASSERT_EQ(std::count(shown.begin(), shown.end(), '1'), 1) << "the picture shows one lane selected: " << shown;
        EXPECT_EQ(rows, shown) << "the list highlights the lane the picture shows selected";

        // "Delete ": the lane both show is deleted, the other two stay.
        const int selected = int(shown.find('1')) + 1;
        std::vector<int> leftsKept;
        for (int n = 1; n <= 3; ++n)
            if (n != selected)
                leftsKept.push_back(od->rects.GetLaneRect(*od, n).left);
        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_DELETE)));
        CWindowDriver::ProcessEvents(200);
        Shot(main, kShots, "calib_04_deleted");
        ASSERT_EQ(od->lanes.size(), 2u);
        for (int n = 1; n <= 2; ++n)
            EXPECT_EQ(od->rects.GetLaneRect(*od, n).left, leftsKept[size_t(n - 1)]) << "lane " << n << " kept";
        EXPECT_EQ(list->GetCount(), 2);
    });
}

// "Value assignment" of a lanes analysis: the dialog's picture keeps the
// lanes' proportions (each lane's corner squares square, as on the lane
// page) and marks the spot paired with a known value, once it is paired.
TEST_F(OdLanesJourney, TheValueAssignmentPictureMarksThePairedSpotAndKeepsTheSquaresSquare)
{
    // A gel wider than the lanes take: the picture shows the lanes' part.
    const QString gel = SaveGel(home.path(), 3 * kWidth);
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 20));
        ASSERT_EQ(od->lanes.size(), 3u);
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Page<lanix::CODSpotSeparation>(8)->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        lanix::CCalibrationCurveDlg* curve = View()->GetCalibrationDialog();
        ASSERT_NE(curve, nullptr);
        ASSERT_FALSE(od->lanes[0]->spotLimits.empty()) << "lane A's spots are found";

        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            CWindowDriver::ProcessEvents(100);
            for (const char* q : {"1", "2"}) {
                ASSERT_NO_FATAL_FAILURE(TypeOver(d.GetDlgItem(lanix::CValuEditorDlg::IDC_VALUE), QString::fromLatin1(q)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(lanix::CValuEditorDlg::IDC_ADD)));
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        CWhenModal<lanix::CODCalibrationAssignValue> assignment([&](lanix::CODCalibrationAssignValue& d) {
            CWindowDriver::ProcessEvents(200);
            auto* picture = static_cast<lanix::CStaticImgView*>(d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_IMAGE));
            ASSERT_TRUE(picture && picture->IsWindowVisible()) << "the image is shown";
            Shot(&d, kShots, "assign_01_opened");
            // A lane's corner square as the picture shows it: the box of the
            // squares' colour around the lane's top-left corner.
            const auto cornerSquare = [&](int lane) {
                const QImage shot = CWindowDriver::Capture(picture);
                const lanix::MwRect r = od->rects.GetLaneRect(*od, lane);
                const CPoint a = lanixtest::ImageToClient(*picture, r.left - 3, r.top - 3);
                const CPoint b = lanixtest::ImageToClient(*picture, r.left + 12, r.top + 12);
                const COLORREF c = lanix::ResourceColour(460) ? lanix::ResourceColour(460) : RGB(50, 50, 255);
                const uint32_t want = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
                CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
                for (int y = a.y; y <= b.y; ++y)
                    for (int x = a.x; x <= b.x; ++x)
                        if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height() &&
                            (oz::test::PixelAt(shot, x, y) & 0xFFFFFFu) == want) {
                            box.left = std::min<int>(box.left, x);
                            box.top = std::min<int>(box.top, y);
                            box.right = std::max<int>(box.right, x + 1);
                            box.bottom = std::max<int>(box.bottom, y + 1);
                        }
                return box;
            };
            for (int lane = 1; lane <= 3; ++lane) {
                const CRect square = cornerSquare(lane);
                std::printf("lane %d's corner square on the picture: %d x %d\n", lane, square.Width(), square.Height());
                ASSERT_GT(square.Width(), 1) << "lane " << lane << "'s square is drawn";
                EXPECT_LE(std::abs(square.Width() - square.Height()), 1)
                    << "lane " << lane << "'s corner square is square, not a bar: " << square.Width() << " x "
                    << square.Height();
            }
            // The paired spot's marks: pixels of the highlight colour.
            const auto marked = [&] {
                CWindowDriver::ProcessEvents(100);
                const QImage shot = CWindowDriver::Capture(picture);
                int n = 0;
                for (int y = 0; y < shot.height(); ++y)
                    for (int x = 0; x < shot.width(); ++x)
                        n += (oz::test::PixelAt(shot, x, y) & 0xFFFFFFu) == 0xFF9933u;
                return n;
            };
            EXPECT_EQ(marked(), 0) << "nothing paired yet";
            ASSERT_NO_FATAL_FAILURE(
                ClickButton(d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_CREATE_CALIBRATION)));
            ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }));
            CWindowDriver::ProcessEvents(200);
            // Value 1 clicked, then lane A's first spot on the picture.
            CGridCtrl* values = d.ValueGrid();
            ASSERT_NE(values, nullptr);
            RECT cell{};
            ASSERT_TRUE(values->GetCellRect(lanix::CODCalibrationAssignValue::kHeadingRows, 0, &cell));
            CWindowDriver::Click(values, CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
            CWindowDriver::ProcessEvents(50);
            const lanix::MwRect a = od->rects.GetLaneRect(*od, 1);
            CWindowDriver::Click(picture, lanixtest::ImageToClient(*picture, (a.left + a.right) / 2, kBands[0]));
            CWindowDriver::ProcessEvents(100);
            Shot(&d, kShots, "assign_02_paired");
            const auto& c = od->calibration;
            ASSERT_EQ(c.assignmentValues.size(), 1u) << "the spot clicked is paired";
            EXPECT_EQ(int(c.assignmentLanes[0]), 1);
            const int shown = marked();
            std::printf("pixels marking the paired spot: %d\n", shown);
            EXPECT_GT(shown, (a.right - a.left) / 2) << "the paired spot is marked on the picture";
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(curve->GetDlgItem(lanix::CCalibrationCurveDlg::IDC_ASSIGN)));
        ASSERT_TRUE(WaitUntil([&] { return assignment.done && !lanixtest::TopModalDialog<lanix::CODCalibrationAssignValue>(); }));
        CWindowDriver::ProcessEvents(300);
    });
}

// One lane chosen in the lane page's list by hand: the picture shows it
// selected too (the lane frame moves onto it), and "Delete " deletes it.
TEST_F(OdLanesJourney, ALaneChosenAloneInTheListIsTheOneThePictureShowsSelected)
{
    const QString gel = SaveGel(home.path());
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 20));
        ASSERT_EQ(od->lanes.size(), 3u);
        auto* list = dynamic_cast<CListBox*>(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_LANES));
        ASSERT_NE(list, nullptr);
        auto& control = static_cast<lanix::CStaticImgView&>(View()->ImageControl());
        ASSERT_EQ(RowsHighlighted(list), "001");
        ASSERT_EQ(LanesFramed(*od, control), "001") << "the lane added last";
        // Lane C clicked off, lane A clicked on.
        list->SetTopIndex(0);
        const int h = list->GetItemHeight();
        CWindowDriver::Click(list, CPoint(10, 2 * h + h / 2));
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::Click(list, CPoint(10, h / 2));
        CWindowDriver::ProcessEvents(200);
        Shot(main, kShots, "chosen_01_lane_a_in_the_list");
        EXPECT_EQ(RowsHighlighted(list), "100");
        EXPECT_EQ(LanesFramed(*od, control), "100") << "the picture shows the lane chosen in the list";
        ASSERT_NO_FATAL_FAILURE(ClickButton(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_DELETE)));
        CWindowDriver::ProcessEvents(200);
        Shot(main, kShots, "chosen_02_deleted");
        ASSERT_EQ(od->lanes.size(), 2u);
        EXPECT_NEAR(od->rects.GetLaneRect(*od, 1).left, kLaneLeft[1], 1) << "lane A is gone";
        EXPECT_NEAR(od->rects.GetLaneRect(*od, 2).left, kLaneLeft[2], 1);
    });
}

namespace {

// A gel whose background rises down it and across it, so that each lane lies
// on a background of its own (lane C's 120 grey levels above lane A's): three
// lanes 60 pixels wide, each with two Gaussian bands of known volumes, the
// bands filling the lane's width.
constexpr int kSlopedWidth = 400, kSlopedHeight = 360, kSlopedLaneWidth = 60;
constexpr int kSlopedLaneLeft[3] = {40, 160, 280};
constexpr int kSlopedTop = 30, kSlopedBottom = 330;
constexpr SKnownBand kSlopedBands[] = {{0, 100, 5000}, {0, 240, 10000}, {1, 140, 2500},
                                       {1, 280, 8000}, {2, 80, 15000},  {2, 220, 4000}};

double SlopedBackground(double x, double y) { return 2000.0 + 0.5 * x + 1.0 * y; }

double SlopedBand(const SKnownBand& b, int x, int y)
{
    const int left = kSlopedLaneLeft[b.lane];
    return x >= left && x < left + kSlopedLaneWidth ? b.amplitude * std::exp(-std::pow(y - b.y, 2) / (2 * 16.0)) : 0.0;
}

// Saves the gel; volumes[i] is band i's own sum over the gel.
QString SaveSlopedGel(const QString& folder, std::vector<double>& volumes)
{
    std::vector<double> values(size_t(kSlopedWidth) * kSlopedHeight);
    volumes.assign(std::size(kSlopedBands), 0.0);
    for (int y = 0; y < kSlopedHeight; ++y)
        for (int x = 0; x < kSlopedWidth; ++x) {
            double v = SlopedBackground(x, y);
            for (size_t i = 0; i < std::size(kSlopedBands); ++i) {
                v += SlopedBand(kSlopedBands[i], x, y);
                volumes[i] += SlopedBand(kSlopedBands[i], x, y);
            }
            values[size_t(y) * kSlopedWidth + x] = std::round(v);
        }
    return SaveSamples(folder, "sloped", kSlopedWidth, kSlopedHeight, values);
}

} // namespace

class OdSlopedLanesJourney : public OdLanesJourney
{
protected:
    std::vector<double> truth;

    // The sloped gel opened, its three lanes drawn by "New lane" and the
    // bottom-right corner dragged over each band column, then "Next  >>" to
    // the background page.
    void DrawLanes(lanix::CODNoiseSubtract*& noise)
    {
        const QString gel = SaveSlopedGel(home.path(), truth);
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, {}, lanes, od, 10, Window::Wide));
        for (int n = 0; n < 3; ++n) {
            ASSERT_NO_FATAL_FAILURE(AddLaneAt(lanes, kSlopedLaneLeft[n], kSlopedTop));
            const lanix::MwRect r = od->rects.GetLaneRect(*od, n + 1);
            const CPoint corner(r.right - 5, r.bottom - 5);
            ASSERT_NO_FATAL_FAILURE(DragImagePoint(&View()->ImageControl(), corner,
                                                   corner + CPoint(kSlopedLaneLeft[n] + kSlopedLaneWidth - 1 - r.right,
                                                                   kSlopedBottom - r.bottom)));
            const lanix::MwRect placed = od->rects.GetLaneRect(*od, n + 1);
            ASSERT_NEAR(placed.left, kSlopedLaneLeft[n], 1) << "lane " << n + 1;
            ASSERT_NEAR(placed.right, kSlopedLaneLeft[n] + kSlopedLaneWidth - 1, 1) << "lane " << n + 1;
            ASSERT_NEAR(placed.bottom, kSlopedBottom, 1) << "lane " << n + 1;
        }
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_TRUE(noise->IsWindowVisible());
    }

    void Press(CWnd* control)
    {
        ASSERT_NO_FATAL_FAILURE(ClickButton(control));
        CWindowDriver::ProcessEvents(400);
    }

    lanix::CNoiseSubtractDlg* Profile()
    {
        lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
        return profile && profile->IsWindowVisible() ? profile : nullptr;
    }

    // "Lane number:" on the profile opened and its first lane chosen by the keys.
    void ChooseLaneA()
    {
        CWnd* laneBox = Profile()->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX));
        ASSERT_NO_FATAL_FAILURE(ClickCentre(laneBox));
        CWindowDriver::Key(laneBox, Qt::Key_Escape);
        CWindowDriver::Key(laneBox, Qt::Key_Home);
        CWindowDriver::ProcessEvents(300);
        ASSERT_NE(Profile(), nullptr);
        ASSERT_EQ(Profile()->GetSelectedLane(), 1);
    }

    // "Next  >>" to the separation page, then every band's volume against the
    // gel's truth.
    void ExpectVolumesOfEveryLane(lanix::CODNoiseSubtract* noise, const char* journey, double tolerance)
    {
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(1098)));
        Shot(main, journey, "separated");
        lanix::COdAnalyse* od = Od();
        ASSERT_EQ(od->lanes.size(), 3u);
        size_t band = 0;
        for (size_t l = 0; l < 3; ++l) {
            const std::vector<uint32_t>& volumes = od->lanes[l]->spotVolumes;
            ASSERT_EQ(volumes.size(), 2u) << "lane " << char('A' + l);
            for (size_t s = 0; s < 2; ++s, ++band) {
                std::printf("lane %c band %zu: volume %u, truth %.0f (%+.1f %%)\n", char('A' + l), s + 1, volumes[s],
                            truth[band], 100.0 * (volumes[s] - truth[band]) / truth[band]);
                EXPECT_NEAR(double(volumes[s]), truth[band], tolerance * truth[band])
                    << "lane " << char('A' + l) << ", band " << s + 1;
            }
        }
    }
};

// "Valley to valley" offered on the lane the page opens on (the last lane
// drawn), then "Apply to all lanes" as it stands: lane A, chosen afterwards,
// shows its line along its own background, not lane C's 120 levels above it,
// and every band reads its volume.
TEST_F(OdSlopedLanesJourney, TheOfferedLineAppliedToAllLanesLiesOnEachLanesOwnBackground)
{
    constexpr const char* kJourney = "lanix_od_lanes_apply_all";
    Run([&](CGelmoraApp&) {
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(DrawLanes(noise));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        ASSERT_NE(Profile(), nullptr);
        Shot(main, kJourney, "01_valley_offered");
        ASSERT_NO_FATAL_FAILURE(Press(Profile()->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_APPLY_ALL)));
        Shot(main, kJourney, "02_applied_to_all");
        ASSERT_NO_FATAL_FAILURE(ChooseLaneA());
        Shot(main, kJourney, "03_lane_a");
        const std::vector<std::pair<int, int>> line = Profile()->Points();
        ASSERT_GE(line.size(), 2u);
        for (const auto& [at, level] : line) {
            const double background = SlopedBackground(kSlopedLaneLeft[0] + (kSlopedLaneWidth - 1) / 2.0, at);
            EXPECT_NEAR(level, background, 3) << "lane A's line at " << at;
        }
        ASSERT_NO_FATAL_FAILURE(ExpectVolumesOfEveryLane(noise, kJourney, 0.02));
    });
}

// The rolling ball done, then "Valley to valley" and "Subtract noise" on the
// lane shown: the lanes never given a line keep a background off (each the
// line it is offered) instead of coming back as the gel was.
TEST_F(OdSlopedLanesJourney, SubtractNoiseAfterTheRollingBallLeavesNoLaneRaw)
{
    constexpr const char* kJourney = "lanix_od_lanes_subtract_one";
    Run([&](CGelmoraApp&) {
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(DrawLanes(noise));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL))));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        ASSERT_EQ(Od()->background.subtracted, 1);
        Shot(main, kJourney, "01_rolling_ball");
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        ASSERT_NE(Profile(), nullptr);
        ASSERT_NO_FATAL_FAILURE(Press(Profile()->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
        Shot(main, kJourney, "02_subtracted");
        ASSERT_NO_FATAL_FAILURE(ExpectVolumesOfEveryLane(noise, kJourney, 0.02));
    });
}

// After the rolling ball, "Valley to valley": the profile the line is drawn
// on is the lane of the image the line is taken off, so that the red line
// runs along the green profile's foot between the bands, before and after
// "Subtract noise".
TEST_F(OdSlopedLanesJourney, TheOfferedLineIsDrawnOnTheProfileOfTheImageItIsTakenOff)
{
    constexpr const char* kJourney = "lanix_od_lanes_line_on_profile";
    Run([&](CGelmoraApp&) {
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(DrawLanes(noise));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_ROLLING_BALL))));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        ASSERT_NO_FATAL_FAILURE(Press(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        ASSERT_NE(Profile(), nullptr);
        // Column by column of the plot: how far the red line stands above
        // the lowest green pixel of the profile; the middle of those gaps.
        const auto gap = [&](const char* step) {
            Shot(main, kJourney, step);
            CProfilViewer& viewer = Profile()->Viewer();
            const QImage picture = CWindowDriver::Capture(&viewer);
            const int bottom = std::min(picture.height(), int(viewer.GetPlotExtent().bottom));
            std::vector<int> gaps;
            for (int x = viewer.GetPlotLeft() + 2; x < picture.width() - 8; ++x) {
                int green = -1, red = -1;
                for (int y = 0; y < bottom; ++y) {
                    const uint32_t c = oz::test::PixelAt(picture, x, y) & 0xFFFFFF;
                    if (c == 0xC80000)
                        red = y;
                    else if (((c >> 8) & 255) > 200 && ((c >> 16) & 255) < 80)
                        green = y;
                }
                if (green >= 0 && red >= 0)
                    gaps.push_back(green - red);
            }
            std::sort(gaps.begin(), gaps.end());
            EXPECT_GT(gaps.size(), 100u) << step << ": the profile and its line are drawn";
            const int middle = gaps.empty() ? 1000 : gaps[gaps.size() / 2];
            std::printf("%s: the line stands %d pixels above the profile's foot (%zu columns)\n", step, middle,
                        gaps.size());
            return middle;
        };
        EXPECT_LE(std::abs(gap("01_valley_offered")), 1) << "the line lies on the profile it is offered for";
        ASSERT_NO_FATAL_FAILURE(Press(Profile()->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
        EXPECT_LE(std::abs(gap("02_subtracted")), 1) << "the line subtracted stays on its profile";
    });
}

namespace {

// A gel whose three lanes stand on backgrounds of their own (the gaps
// between them on the lowest), each sloping down the gel.
QString SaveStepGel(const QString& folder)
{
    constexpr double kFloor[3] = {3000.0, 9000.0, 15000.0};
    std::vector<double> values(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            double v = 2000.0 + 10.0 * y;
            for (int lane = 0; lane < 3; ++lane)
                if (x >= kLaneLeft[lane] && x < kLaneLeft[lane] + kLaneWidth) {
                    v = kFloor[lane] + 10.0 * y;
                    if (x >= kLaneLeft[lane] + 3 && x < kLaneLeft[lane] + kLaneWidth - 3)
                        for (int b = 0; b < 3; ++b)
                            v += 8000.0 * std::exp(-std::pow(y - kBands[b], 2) / (2 * 16.0));
                }
            values[size_t(y) * size_t(kWidth) + size_t(x)] = std::round(v);
        }
    return SaveSamples(folder, "steps", kWidth, kHeight, values);
}

} // namespace

// Three lanes on backgrounds of their own; a valley-to-valley line
// subtracted on lanes B and C, each chosen on the profile; then lane A
// pressed on "A- Lane definition" and deleted. The background subtracted
// again, the former B and C read the volumes they read before: each keeps
// its own line under its new name.
TEST_F(OdLanesJourney, ADeletedLaneLeavesTheOtherLanesTheirOwnValleyLines)
{
    const QString gel = SaveStepGel(home.path());
    constexpr const char* kDeleteShots = "lanix_od_lanes_delete";
    Run([&](CGelmoraApp&) {
        lanix::CODLaneDefDlg* lanes = nullptr;
        lanix::COdAnalyse* od = nullptr;
        ASSERT_NO_FATAL_FAILURE(OpenWithLanes(gel, kLaneLeft, lanes, od, 10, Window::Wide));
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        const auto click = ClickAndWait;
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
        ASSERT_NE(profile, nullptr);
        ASSERT_TRUE(profile->IsWindowVisible());
        // "Lane number:" on the profile with the keys, then "Subtract noise".
        const auto subtractOn = [&](int lane) {
            profile = Frame()->GetResultView()->NoiseDialog();
            ASSERT_TRUE(profile && profile->IsWindowVisible());
            CWnd* laneBox = profile->GetDlgItem(int(lanix::CNoiseSubtractDlg::IDC_LANE_BOX));
            ASSERT_NO_FATAL_FAILURE(ClickCentre(laneBox));
            CWindowDriver::Key(laneBox, Qt::Key_Escape);
            CWindowDriver::Key(laneBox, Qt::Key_Home);
            for (int i = 1; i < lane; ++i)
                CWindowDriver::Key(laneBox, Qt::Key_Down);
            CWindowDriver::ProcessEvents(300);
            ASSERT_EQ(od->background.currentLane, lane) << "the lane chosen on the profile";
            ASSERT_NO_FATAL_FAILURE(click(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
        };
        ASSERT_NO_FATAL_FAILURE(subtractOn(2));
        Shot(main, kDeleteShots, "01_lane_b_subtracted");
        ASSERT_NO_FATAL_FAILURE(subtractOn(3));
        Shot(main, kDeleteShots, "02_lane_c_subtracted");
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(1098)));
        Shot(main, kDeleteShots, "03_separated");
        ASSERT_EQ(od->lanes.size(), 3u);
        const std::vector<uint32_t> b = od->lanes[1]->spotVolumes, c = od->lanes[2]->spotVolumes;
        ASSERT_EQ(b.size(), 3u);
        ASSERT_EQ(c.size(), 3u);

        // "A- Lane definition", lane A pressed on the picture, "Delete ".
        ASSERT_NO_FATAL_FAILURE(click(&Panel()->m_stepButtons[0]));
        const lanix::MwRect a = od->rects.GetLaneRect(*od, 1);
        const CPoint body((a.left + a.right) / 2, (a.top + a.bottom) / 2);
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(&View()->ImageControl(), body, body));
        ASSERT_EQ(od->rects.currentLane, 1);
        ASSERT_NO_FATAL_FAILURE(click(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_DELETE)));
        Shot(main, kDeleteShots, "04_lane_a_deleted");
        ASSERT_EQ(od->lanes.size(), 2u);
        ASSERT_NEAR(od->rects.GetLaneRect(*od, 1).left, kLaneLeft[1], 1) << "the former lane B is first";

        // The background page, "Valley to valley": "Subtract noise" on the
        // first lane (the former B) subtracts every lane's line again.
        ASSERT_NO_FATAL_FAILURE(click(lanes->GetDlgItem(lanix::CODLaneDefDlg::IDC_NEXT)));
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(int(lanix::CODNoiseSubtract::IDC_VALLEY))));
        ASSERT_NO_FATAL_FAILURE(subtractOn(1));
        Shot(main, kDeleteShots, "05_subtracted_again");
        ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(1098)));
        Shot(main, kDeleteShots, "06_separated_again");
        ASSERT_EQ(od->lanes.size(), 2u);
        const std::vector<uint32_t>* before[2] = {&b, &c};
        for (size_t l = 0; l < 2; ++l) {
            const std::vector<uint32_t>& now = od->lanes[l]->spotVolumes;
            ASSERT_EQ(now.size(), before[l]->size()) << "lane " << char('B' + l);
            for (size_t s = 0; s < now.size(); ++s) {
                const double was = (*before[l])[s];
                std::printf("former lane %c spot %zu: %.0f before, %u after\n", char('B' + l), s + 1, was, now[s]);
                EXPECT_NEAR(double(now[s]), was, 0.005 * was) << "former lane " << char('B' + l) << ", spot " << s + 1;
            }
        }
    });
}
