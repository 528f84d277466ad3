// A lab user quantifies a dot-blot of 8 x 12 spots in the analysis program as
// it runs: the blot opened with File > Open, "Optical density grid" chosen,
// the grid laid by typing its rows and columns and dragging its corners onto
// the wells, the background subtracted, each well's volume read; the
// calibration step entered, the standards' quantities typed and paired with
// their wells, every well's quantity read from the curve; the result table
// sent to a sheet and read back; the analysis saved with File > Save As...
// and opened again with File > Open.
// Captures of each step go where OZ_JOURNEY_SHOTS points, else to a folder
// the test names on its output.
#include "analysis/tests/OdJourneySupport.h"

#include "analysis/app/SkinnedDialog.h"

#include "acquisition/image/BaseDib.h"
#include "acquisition/image/Dib.h"
#include "acquisition/ui/Grid.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/od_colony/ODNoiseSubtract.h"
#include "analysis/od_colony/ODSpotSeparation.h"
#include "analysis/od_colony/ODVolumeReference.h"
#include "analysis/tools/AutoODGridDefDlg.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/CalibrationCurveDlg.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FormResViewDialog.h"
#include "analysis/workspace/NoiseSubtractDlg.h"
#include "analysis/workspace/ODCalibrationAssignValue.h"
#include "platform/testing/OtherSpreadsheets.h"
#include "platform/testing/ServiceDoubles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <tuple>

using namespace lanixtest::od;
using lanixtest::CWhenModal;

namespace {

constexpr const char* kShots = "lanix_od_grid";

// A capture of the step, in the journey\'s folder (named on the output).
void Shot(CWnd* wnd, const char* journey, const char* step) { oz::test::session::JourneyShot(wnd, journey, step); }

// The blot: 8 rows of 12 wells, a well every kPitch pixels from kMargin on,
// each spot a round Gaussian over a background that slopes down and across.
constexpr int kRows = 8, kColumns = 12, kPitch = 24, kMargin = 24;
constexpr double kSigma = 2.8, kVolumePerUnit = 20000.0;
constexpr double kStandards[5] = {1, 2, 4, 8, 16};

double Background(int x, int y) { return 1000.0 + 4.0 * x + 3.0 * y; }
double FlatBackground(int, int) { return 1000.0; }
// A background ten times as steep: most of the image lies in the upper half
// of its grey range, though the spots are the bright parts.
double SteepBackground(int x, int y) { return 1000.0 + 40.0 * x + 30.0 * y; }

// Quantity of the well of row r, column c (0-based): the first five wells of
// the first row hold the standards, the others 1.5 .. 15 units.
double Quantity(int r, int c)
{
    if (r == 0 && c < 5)
        return kStandards[c];
    return 1.5 + double((r * 7 + c * 5) % 28) / 2.0;
}

struct SBlot
{
    QString path;
    std::vector<std::vector<double>> volumes;   // [row][column], as the pixels hold them
    std::vector<double> pixels;                 // row by row, as saved
    double (*background)(int, int) = nullptr;
    int margin = kMargin;                       // from the image's edges to the plate
    int width = 0;

    double At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

SBlot SaveDotBlot(const QString& folder, double (*background)(int, int) = Background, int margin = kMargin)
{
    SBlot blot;
    blot.margin = margin;
    const int width = 2 * margin + kColumns * kPitch, height = 2 * margin + kRows * kPitch;
    blot.width = width;
    blot.volumes.assign(kRows, std::vector<double>(kColumns, 0.0));
    std::vector<double> values(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            values[size_t(y) * width + x] = background(x, y);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const double cx = margin + c * kPitch + kPitch / 2.0 - 0.5, cy = margin + r * kPitch + kPitch / 2.0 - 0.5;
            const double peak = Quantity(r, c) * kVolumePerUnit / (2.0 * M_PI * kSigma * kSigma);
            for (int y = int(cy) - kPitch / 2 + 1; y <= int(cy) + kPitch / 2; ++y)
                for (int x = int(cx) - kPitch / 2 + 1; x <= int(cx) + kPitch / 2; ++x) {
                    const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
                    const double v = std::round(peak * std::exp(-d2 / (2 * kSigma * kSigma)));
                    values[size_t(y) * width + x] += v;
                    blot.volumes[size_t(r)][size_t(c)] += v;
                }
        }
    for (double& v : values)
        v = std::round(v);
    blot.pixels = values;
    blot.background = background;
    CDib dib;
    dib.CreateGreyWedge(width, height, 16, false, true, true);
    dib.SetPixelsFromArray(values);
    blot.path = folder + QStringLiteral("/dotblot");
    EXPECT_EQ(dib.SaveImageFile(blot.path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return blot;
}

// The wells at both ends of rows B and F: there the ball leaves about 107
// grey levels of background under the last column's square (+53 %) and takes
// as much from the first's (-12 %); the rows between do not show it.
bool EdgeWell(int r, int c) { return (c == 0 || c == kColumns - 1) && (r == 1 || r == 5); }

struct SLine
{
    double slope = 0, offset = 0;
};

// The least-squares line through the points.
SLine Fit(const std::vector<std::pair<double, double>>& points)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const auto& [x, y] : points) {
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double n = double(points.size()), d = n * sxx - sx * sx;
    if (points.empty() || d == 0)
        return {};
    const double slope = (n * sxy - sx * sy) / d;
    return {slope, (sy - slope * sx) / n};
}

// How many pixels of the picture have the colour of the program's colour
// table entry (its shipped value when the table has none).
int PixelsOf(const QImage& picture, uint32_t entry, COLORREF shipped)
{
    const COLORREF c = lanix::ResourceColour(entry) ? lanix::ResourceColour(entry) : shipped;
    const uint32_t rgb = uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
    int n = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            n += (oz::test::PixelAt(picture, x, y) & 0xFFFFFF) == rgb;
    return n;
}

} // namespace

class OdGridJourney : public COdJourney
{
protected:
    // The result table as the pane shows it, a line per row.
    static QString TableText(lanix::CFormResView& result)
    {
        lanix::CGridModel model;
        result.ReadGrid(model);
        QString text;
        for (int r = 0; r < model.Rows(); ++r) {
            for (int c = 0; c < model.Columns(); ++c)
                text += model.At(r, c).text + QLatin1Char('\t');
            text += QLatin1Char('\n');
        }
        return text;
    }

    // The sum of the "Vol. %" column of the lane's spots in the result table.
    static double SharedOut(lanix::CFormResView& result, const QString& lane)
    {
        lanix::CGridModel model;
        result.ReadGrid(model);
        double sum = 0;
        bool found = false;
        for (int c = 0; model.Rows() > 1 && c + 1 < model.Columns(); ++c)
            if (model.At(1, c).text == QStringLiteral("Vol. %") && model.At(0, c + 1).text.trimmed() == lane) {
                found = true;
                for (int r = 2; r < model.Rows(); ++r)
                    sum += QString(model.At(r, c).text).remove(QLatin1Char(',')).toDouble();
            }
        EXPECT_TRUE(found) << "the table shows " << lane.toStdString();
        return sum;
    }

    // "Next  >>" on the grid page: the background page.
    void NextToBackground(lanix::CODNoiseSubtract*& noise)
    {
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        ASSERT_NE(grid, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_NEXT)));
        CWindowDriver::ProcessEvents(300);
        noise = Page<lanix::CODNoiseSubtract>(7);
        ASSERT_NE(noise, nullptr);
    }

    // The blot opened in "Optical density grid", its plate laid by typing 8
    // rows and 12 columns and dragging the corners onto the wells, the
    // circles typed to the wells' size (outer 12, the measured square inside
    // the inner circle of 10).
    void LayPlate(const SBlot& blot)
    {
        ASSERT_NO_FATAL_FAILURE(OpenIn(blot.path, CSelectFunction::IDC_OD_GRID));
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        ASSERT_NE(grid, nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_RESET)));
        ASSERT_NO_FATAL_FAILURE(TypeInto(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_ROWS), "8"));
        ASSERT_NO_FATAL_FAILURE(TypeInto(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_COLUMNS), "12"));
        CWindowDriver::ProcessEvents(300);
        lanix::COdAnalyse* od = Od();
        ASSERT_NE(od, nullptr);
        CWnd* image = &View()->ImageControl();
        const int m = blot.margin;
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, od->rects.grid.GetRect().TopLeft(), CPoint(m, m)));
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, od->rects.grid.GetRect().BottomRight(),
                                               CPoint(m + kColumns * kPitch, m + kRows * kPitch)));
        ASSERT_NO_FATAL_FAILURE(TypeOver(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_OUTER), "12"));
        ASSERT_NO_FATAL_FAILURE(TypeOver(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_INNER), "10"));
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(od->rects.grid.GetInnerSize(), 10);
    }

    QString analysisPath = home.filePath(QStringLiteral("dotblot.ANA"));
    std::vector<std::vector<uint32_t>> savedVolumes;
    std::vector<std::vector<double>> savedQuantities;
    QString savedTable;
};

TEST_F(OdGridJourney, TheGridLaidOnTheBlotGivesEachWellItsVolumeAndTheStandardsCurveItsQuantity)
{
    const SBlot blot = SaveDotBlot(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenIn(blot.path, CSelectFunction::IDC_OD_GRID));
        Shot(main, kShots, "01_opened");
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        ASSERT_NE(grid, nullptr);
        {
            // The page shows the grid laid on the image.
            const lanix::CKDAutoDoRectTracker& laid = Od()->rects.grid;
            const auto shown = [&](UINT id) { return grid->GetDlgItem(int(id))->GetWindowText().toStdString(); };
            EXPECT_EQ(shown(lanix::CAutoODGridDefDlg::IDC_ROWS), std::to_string(laid.GetRowCount()));
            EXPECT_EQ(shown(lanix::CAutoODGridDefDlg::IDC_COLUMNS), std::to_string(laid.GetColumnCount()));
            if (!laid.IsAutoOD()) {
                EXPECT_EQ(shown(lanix::CAutoODGridDefDlg::IDC_INNER), std::to_string(laid.GetInnerSize()));
                EXPECT_EQ(shown(lanix::CAutoODGridDefDlg::IDC_OUTER), std::to_string(laid.GetOuterSize()));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ClickButton(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_RESET)));
        Shot(main, kShots, "02_reset");
        ASSERT_NO_FATAL_FAILURE(TypeInto(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_ROWS), "8"));
        ASSERT_NO_FATAL_FAILURE(TypeInto(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_COLUMNS), "12"));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "03_typed");
        lanix::COdAnalyse* od = Od();
        ASSERT_NE(od, nullptr);
        EXPECT_EQ(od->rects.grid.GetRowCount(), kRows);
        EXPECT_EQ(od->rects.grid.GetColumnCount(), kColumns);
        EXPECT_EQ(od->lanes.size(), size_t(kRows)) << "one lane per row";

        // The corners dragged onto the wells' outer edges.
        CWnd* image = &View()->ImageControl();
        const CRect before = od->rects.grid.GetRect();
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, before.TopLeft(), CPoint(kMargin, kMargin)));
        Shot(main, kShots, "04_top_left");
        const CRect moved = od->rects.grid.GetRect();
        ASSERT_NO_FATAL_FAILURE(DragImagePoint(image, moved.BottomRight(),
                                               CPoint(kMargin + kColumns * kPitch, kMargin + kRows * kPitch)));
        Shot(main, kShots, "05_bottom_right");
        const CRect laid = od->rects.grid.GetRect();
        EXPECT_NEAR(laid.left, kMargin, 1);
        EXPECT_NEAR(laid.top, kMargin, 1);
        EXPECT_NEAR(laid.right, kMargin + kColumns * kPitch, 1);
        EXPECT_NEAR(laid.bottom, kMargin + kRows * kPitch, 1);

        // The wells' circles: the outer one as wide as a well, the inner one
        // (the square in which a spot is measured) a little smaller.
        ASSERT_NO_FATAL_FAILURE(TypeOver(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_OUTER), "12"));
        ASSERT_NO_FATAL_FAILURE(TypeOver(grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_INNER), "10"));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "06_circles");
        EXPECT_EQ(od->rects.grid.GetOuterSize(), 12);
        EXPECT_EQ(od->rects.grid.GetInnerSize(), 10);
        {
            // An inner circle typed beyond the outer one: once the typing
            // ends (Enter) the page puts it just inside the outer circle, and
            // the wells are drawn and measured with what the page shows.
            CWnd* inner = grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_INNER);
            ASSERT_NO_FATAL_FAILURE(TypeOver(inner, "40"));
            CWindowDriver::Key(inner, Qt::Key_Return);
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "06a_inner_beyond_outer");
            EXPECT_EQ(inner->GetWindowText().toStdString(), "11");
            EXPECT_EQ(od->rects.grid.GetInnerSize(), 11) << "the wells follow the page";
            ASSERT_NO_FATAL_FAILURE(TypeOver(inner, "10"));
            CWindowDriver::Key(inner, Qt::Key_Return);
            CWindowDriver::ProcessEvents(300);
            ASSERT_EQ(od->rects.grid.GetInnerSize(), 10);
        }

        // "Next  >>": the background page, where the rolling ball is applied.
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_TRUE(noise->IsWindowVisible());
        Shot(main, kShots, "07_background");
        // What the screen shows around the image, the image's place and its
        // zoom: "Do Rolling ball" changes the picture only.
        const auto paneLook = [&] {
            CRect place, view;
            image->GetWindowRect(&place);
            double zx = 0, zy = 0;
            static_cast<lanix::CStaticImgView*>(image)->GetZoomFactors(zx, zy);
            View()->GetClientRect(&view);
            CPoint beside(view.right - 20, 20);   // right of the left edge's picture, above the image
            View()->ClientToScreen(&beside);
            main->ScreenToClient(&beside);
            const QImage screen = CWindowDriver::Capture(main);
            return QString::asprintf("around %06x, image at %d %d %d %d, zoom %.3f %.3f",
                                     oz::test::PixelAt(screen, beside.x, beside.y) & 0xFFFFFF, place.left, place.top,
                                     place.right, place.bottom, zx, zy);
        };
        const QString lookBefore = paneLook();
        {
            // The ball size follows the wells: half the side of the square
            // measured in a well (the inner circle's 10) is offered, and 1.3
            // times that (13) is the largest the box takes, typed or stepped.
            CWnd* ball = noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE);
            ASSERT_NE(ball, nullptr);
            EXPECT_EQ(ball->GetWindowText().toStdString(), "10") << "the size the wells suggest";
            ASSERT_NO_FATAL_FAILURE(TypeOver(ball, "20"));
            oz::test::session::Pause(1000);
            EXPECT_EQ(ball->GetWindowText().toStdString(), "13") << "the largest size the wells allow";
            CWindowDriver::Key(ball, Qt::Key_Up);
            oz::test::session::Pause(1000);
            EXPECT_EQ(ball->GetWindowText().toStdString(), "13");
            EXPECT_EQ(od->background.rollingBall.ballSize, 13);
        }
        ASSERT_NO_FATAL_FAILURE(TypeOver(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE), "10"));
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "08_rolling_ball");
        EXPECT_EQ(paneLook().toStdString(), lookBefore.toStdString()) << "the pane keeps its look and its zoom";
        EXPECT_EQ(od->background.subtracted, 1);
        EXPECT_EQ(od->background.rollingBall.ballSize, 10);
        ASSERT_EQ(od->lanes.size(), size_t(kRows));
        // Each well's volume against the truth. The rolling ball of this size
        // (the one the wells suggest; 13, the largest, gives the same wells
        // but the last column) also takes, on this sloping background, the
        // foot of each spot (see the flat blot below): the measured volume is
        // a straight line of the true one, about 0.99 x true - 4800 here, so
        // that small spots lose most (a fifth of a 1-unit spot: the standards
        // read 15945, 35028, 74130, 153110 and 311928 for 20008, 39972, 79940,
        // 159976 and 320000). What is checked is that line: every well within
        // 2 % of its true volume once the line is taken into account, and 2000
        // more for the smallest spots, whose foot the ball takes a little more
        // of (up to 1990 for 1.5 units).
        std::vector<std::pair<double, double>> points;   // true, measured
        for (int r = 0; r < kRows; ++r) {
            const auto& v = od->lanes[size_t(r)]->spotVolumes;
            ASSERT_EQ(v.size(), size_t(kColumns)) << "row " << r;
            QString line;
            for (int c = 0; c < kColumns; ++c) {
                line += QString::asprintf(" %7u/%7.0f", v[size_t(c)], blot.volumes[size_t(r)][size_t(c)]);
                if (!EdgeWell(r, c))
                    points.push_back({blot.volumes[size_t(r)][size_t(c)], double(v[size_t(c)])});
            }
            std::printf("row %c measured/true:%s\n", char('A' + r), qPrintable(line));
        }
        const SLine fit = Fit(points);
        std::printf("measured = %.4f x true %+.0f\n", fit.slope, fit.offset);
        EXPECT_GT(fit.slope, 0.95);
        EXPECT_LE(fit.slope, 1.0);
        for (const auto& [truth, measured] : points)
            EXPECT_NEAR(measured, fit.slope * truth + fit.offset, 0.02 * truth + 2000) << "true volume " << truth;

        // The step list names the grid.
        EXPECT_TRUE(Panel()->m_stepButtons[0].GetWindowText().startsWith(QStringLiteral("A- Grid definition")))
            << Panel()->m_stepButtons[0].GetWindowText().toStdString();

        // "Spot quantification", then its calibration step: the curve over the image.
        {
            const CRect tab = Panel()->m_tab.ItemRect(1);
            CWindowDriver::Click(&Panel()->m_tab, tab.CenterPoint());
            CWindowDriver::ProcessEvents(300);
        }
        Shot(main, kShots, "09_quantification");
        {
            // The quantity of reference page: " All lanes " and the lanes by
            // their names; the reference lane's twelve wells, all chosen.
            auto* reference = Page<lanix::CODVolumeReference>(9);
            ASSERT_NE(reference, nullptr);
            auto* lanes = dynamic_cast<CListBox*>(reference->GetDlgItem(lanix::CODVolumeReference::IDC_LANES));
            auto* spots = dynamic_cast<CListBox*>(reference->GetDlgItem(lanix::CODVolumeReference::IDC_SPOTS));
            ASSERT_TRUE(lanes && spots);
            QStringList shown, expected{QStringLiteral(" All lanes ")};
            const auto text = [](CListBox* list, int i) {
                QString t;
                list->GetText(i, t);
                return t;
            };
            for (int i = 0; i < lanes->GetCount(); ++i)
                shown << text(lanes, i);
            for (int r = 0; r < kRows; ++r)
                expected << od->GetLaneName(r + 1);
            EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
            EXPECT_EQ(lanes->GetCurSel(), od->reference.referenceLane);
            ASSERT_EQ(spots->GetCount(), kColumns) << "one entry per well of the reference lane";
            for (int i = 0; i < kColumns; ++i) {
                EXPECT_EQ(text(spots, i), QStringLiteral("  Band %1 ").arg(i + 1));
                EXPECT_GT(spots->GetSel(i), 0) << i;
            }
            // The quantity the reference wells hold is shown at once, and the
            // table's "Vol. %" of the reference lane shares it out: its wells,
            // all of them references, add up to it. Typed anew, it is shared
            // out anew.
            CWnd* quantity = reference->GetDlgItem(lanix::CODVolumeReference::IDC_QUANTITY);
            ASSERT_NE(quantity, nullptr);
            EXPECT_EQ(quantity->GetWindowText().toStdString(), "100") << "the quantity of a new analysis";
            const QString lane = QStringLiteral("Lane ") + od->GetLaneName(od->reference.referenceLane);
            EXPECT_NEAR(SharedOut(*Frame()->GetResultView(), lane), 100.0, 0.02);
            ASSERT_NO_FATAL_FAILURE(TypeInto(quantity, "50"));
            CWindowDriver::ProcessEvents(200);
            Shot(main, kShots, "09a_quantity");
            EXPECT_NEAR(SharedOut(*Frame()->GetResultView(), lane), 50.0, 0.02);
            // The reference lanes kept with the analysis are lanes of it.
            for (uint16_t n : od->reference.referenceLanes)
                EXPECT_TRUE(n >= 1 && n <= kRows) << "reference lane " << n;

            // Reset, then the first well alone chosen as the reference: it
            // holds the whole quantity. The calibration step and this one
            // again: the well is still the one chosen, its quantity kept.
            ASSERT_NO_FATAL_FAILURE(ClickButton(reference->GetDlgItem(lanix::CODVolumeReference::IDC_RESET)));
            CWindowDriver::ProcessEvents(200);
            ASSERT_EQ(spots->GetTopIndex(), 0);
            CWindowDriver::Click(spots, CPoint(20, spots->GetItemHeight() / 2));
            CWindowDriver::ProcessEvents(200);
            const auto chosen = [&] {
                std::string c;
                for (int i = 0; i < spots->GetCount(); ++i)
                    c += spots->GetSel(i) > 0 ? '1' : '0';
                return c;
            };
            const std::string firstWell = "1" + std::string(size_t(kColumns - 1), '0');
            ASSERT_EQ(chosen(), firstWell);
            const lanix::CMwLaneParam* referenceLane = od->Lane(od->reference.referenceLane);
            ASSERT_NE(referenceLane, nullptr);
            ASSERT_FALSE(referenceLane->spotQuantities.empty());
            EXPECT_NEAR(referenceLane->spotQuantities[0], 50.0, 1e-6) << "the first well holds the quantity";
            const std::vector<double> quantities = referenceLane->spotQuantities;
            Shot(main, kShots, "09b_first_well_reference");
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
            CWindowDriver::ProcessEvents(300);
            ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "09c_reference_again");
            EXPECT_EQ(chosen(), firstWell) << "the reference well chosen stays chosen";
            referenceLane = od->Lane(od->reference.referenceLane);
            ASSERT_NE(referenceLane, nullptr);
            EXPECT_EQ(referenceLane->spotQuantities, quantities) << "and the quantities with it";
            EXPECT_EQ(quantity->GetWindowText().toStdString(), "50");
        }
        ASSERT_TRUE(Panel()->m_stepButtons[1].IsWindowVisible()) << "the calibration step is offered";
        EXPECT_TRUE(Panel()->m_stepButtons[1].GetWindowText().startsWith(QStringLiteral("B- Calibration curve")));
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "10_calibration");
        {
            // The panel shows an empty page for the step, not the dark ground
            // of its tabs.
            const QImage tabs = CWindowDriver::Capture(&Panel()->m_tab);
            const int below = Panel()->m_tab.ItemRect(0).bottom + 8;
            long long sum = 0, n = 0;
            for (int y = below; y < tabs.height() - 4; y += 2)
                for (int x = 4; x < tabs.width() - 4; x += 2, ++n)
                    sum += qGray(oz::test::PixelAt(tabs, x, y));
            std::printf("calibration step's panel: mean grey %lld\n", n ? sum / n : 0);
            EXPECT_GT(n ? sum / n : 0, 60) << "the panel under the tabs is not dark";
        }
        lanix::CCalibrationCurveDlg* curve = View()->GetCalibrationDialog();
        ASSERT_NE(curve, nullptr) << "the calibration curve is shown";
        EXPECT_TRUE(curve->IsWindowVisible());
        EXPECT_EQ(od->reference.mode, 3) << "quantities from the curve";

        // "Value assignment": the standards' quantities typed as the known
        // values, each paired with its well of row A; OK.
        int pairedValues = 0;
        QStringList valuesShown;
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            CWindowDriver::ProcessEvents(100);
            for (double q : kStandards) {
                ASSERT_NO_FATAL_FAILURE(TypeOver(d.GetDlgItem(lanix::CValuEditorDlg::IDC_VALUE), QString::number(q)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(lanix::CValuEditorDlg::IDC_ADD)));
            }
            Shot(&d, kShots, "12_known_values");
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        CWhenModal<lanix::CODCalibrationAssignValue> assignment([&](lanix::CODCalibrationAssignValue& d) {
            CWindowDriver::ProcessEvents(200);
            Shot(&d, kShots, "11_assignment");
            {
                // The image area shows the blot: its spots bright on a dark ground.
                CWnd* area = d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_IMAGE);
                ASSERT_NE(area, nullptr);
                const QImage picture = CWindowDriver::Capture(area);
                int bright = 0, dark = 0;
                for (int y = 0; y < picture.height(); ++y)
                    for (int x = 0; x < picture.width(); ++x) {
                        const int grey = qGray(oz::test::PixelAt(picture, x, y));
                        bright += grey > 128;
                        dark += grey < 64;
                    }
                const int all = std::max(1, picture.width() * picture.height());
                std::printf("assignment image %d x %d: %d %% bright, %d %% dark\n", picture.width(), picture.height(),
                            100 * bright / all, 100 * dark / all);
                EXPECT_GT(100 * bright / all, 2) << "the spots are seen";
                EXPECT_GT(100 * dark / all, 20) << "between the spots";
            }
            ASSERT_NO_FATAL_FAILURE(
                ClickButton(d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_CREATE_CALIBRATION)));
            ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }));
            CWindowDriver::ProcessEvents(200);
            CGridCtrl* values = d.ValueGrid();
            CGridCtrl* bands = d.BandGrid();
            ASSERT_TRUE(values && bands);
            for (int row = lanix::CODCalibrationAssignValue::kHeadingRows; row < values->GetRowCount(); ++row)
                valuesShown << values->GetItemText(row, 0);
            // "Image": the first standard's value clicked, then its well A1
            // on the blot; the pair is made.
            {
                RECT cell{};
                ASSERT_TRUE(values->GetCellRect(lanix::CODCalibrationAssignValue::kHeadingRows, 0, &cell));
                CWindowDriver::Click(values, CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
                CWindowDriver::ProcessEvents(50);
                auto* picture = static_cast<lanix::CStaticImgView*>(d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_IMAGE));
                ASSERT_TRUE(picture && picture->IsWindowVisible()) << "the image is shown";
                const CPoint well = lanixtest::ImageToClient(*picture, kMargin + kPitch / 2, kMargin + kPitch / 2);
                CWindowDriver::Click(picture, well);
                CWindowDriver::ProcessEvents(100);
                Shot(&d, kShots, "11a_paired_on_the_image");
                const auto& c = od->calibration;
                ASSERT_EQ(c.assignmentValues.size(), 1u) << "the well clicked on the image is paired";
                EXPECT_EQ(std::make_tuple(int(c.assignmentValues[0]), int(c.assignmentLanes[0]), int(c.assignmentSpots[0])),
                          std::make_tuple(1, 1, 1));
                EXPECT_EQ(values->GetItemText(lanix::CODCalibrationAssignValue::kHeadingRows, 1).toStdString(),
                          bands->GetItemText(2, 0).toStdString()) << "the value shows its well's volume";
                ++pairedValues;
            }
            // "Volumes": the lanes' spots as a table, whose cells are clicked.
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(lanix::CODCalibrationAssignValue::IDC_VOLUMES)));
            CWindowDriver::ProcessEvents(100);
            for (int k = 1; k < 5; ++k) {
                int valueRow = -1;
                for (int i = 0; i < valuesShown.size(); ++i)
                    if (!valuesShown[i].trimmed().isEmpty() && valuesShown[i].trimmed().toDouble() == kStandards[k])
                        valueRow = i + lanix::CODCalibrationAssignValue::kHeadingRows;
                if (valueRow < 0)
                    continue;
                RECT cell{};
                ASSERT_TRUE(values->GetCellRect(valueRow, 0, &cell));
                CWindowDriver::Click(values, CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
                CWindowDriver::ProcessEvents(50);
                // Row A is the first lane; its k-th well the band of row k + 1.
                ASSERT_TRUE(bands->GetCellRect(k + 2, 0, &cell));
                CWindowDriver::Click(bands, CPoint((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2));
                CWindowDriver::ProcessEvents(50);
                ++pairedValues;
            }
            Shot(&d, kShots, "13_paired");
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(curve->GetDlgItem(lanix::CCalibrationCurveDlg::IDC_ASSIGN)));
        ASSERT_TRUE(WaitUntil([&] { return assignment.done && !lanixtest::TopModalDialog<lanix::CODCalibrationAssignValue>(); }))
            << "the value assignment opens and closes";
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "14_curve");
        {
            // The graph shows the five standards as squares of the used
            // points' colour and the fitted line in the curve's colour.
            const QImage graph = CWindowDriver::Capture(&curve->GraphControl());
            const int points = PixelsOf(graph, 515, RGB(0, 255, 0)), line = PixelsOf(graph, 576, RGB(254, 127, 1));
            std::printf("graph %d x %d: %d pixels of points, %d of the curve\n", graph.width(), graph.height(), points,
                        line);
            EXPECT_GE(points, 5 * 20) << "the standards are drawn";
            EXPECT_GE(line, 150) << "the curve is drawn";
        }
        {
            // The curve's page fits the pane beside the table: inside the
            // image pane, its bottom controls side by side without covering
            // one another, each whole inside the page.
            CRect pane, page, table;
            View()->GetClientRect(&pane);
            View()->ClientToScreen(&pane);
            curve->GetWindowRect(&page);
            Frame()->GetResultView()->GetWindowRect(&table);
            std::printf("image pane %d..%d, curve page %d..%d, result pane from %d\n", pane.left, pane.right, page.left,
                        page.right, table.left);
            pane.right = std::min(pane.right, table.left);
            EXPECT_LE(page.right, pane.right) << "the page is cut at the right";
            EXPECT_LE(page.bottom, pane.bottom);
            using C = lanix::CCalibrationCurveDlg;
            std::vector<std::pair<UINT, CRect>> shown;
            for (UINT id : {C::IDC_LABEL_TYPE, C::IDC_LABEL_ORDER, C::IDC_CURVE_TYPE, C::IDC_SAME, C::IDC_LABEL_SAME,
                            C::IDC_REVERSED, C::IDC_LABEL_REVERSED, C::IDC_ASSIGN}) {
                CWnd* control = curve->GetDlgItem(int(id));
                ASSERT_NE(control, nullptr) << id;
                CRect r;
                control->GetWindowRect(&r);
                EXPECT_GE(r.left, page.left) << "control " << id;
                EXPECT_LE(r.right, std::min(page.right, pane.right)) << "control " << id << " is cut at the right";
                EXPECT_LE(r.bottom, page.bottom) << "control " << id;
                EXPECT_GE(r.top, page.top) << "control " << id;
                shown.push_back({id, r});
            }
            for (size_t i = 0; i < shown.size(); ++i)
                for (size_t j = i + 1; j < shown.size(); ++j) {
                    CRect both;
                    EXPECT_FALSE(both.IntersectRect(shown[i].second, shown[j].second))
                        << "controls " << shown[i].first << " and " << shown[j].first << " overlap";
                }
            CRect graph;
            curve->GraphControl().GetWindowRect(&graph);
            EXPECT_LE(graph.right, pane.right) << "the graph is cut at the right";
            EXPECT_LE(graph.bottom, shown[0].second.top) << "the graph stands above the controls";
        }
        std::printf("known values shown: %s\n", qPrintable(valuesShown.join(QLatin1Char(' '))));
        EXPECT_EQ(pairedValues, 5);
        EXPECT_EQ(od->calibration.assignmentValues.size(), 5u);

        // Once the values are assigned the table shows every lane with its
        // quantities, without "Select all lanes".
        {
            lanix::CFormResView* result = Frame()->GetResultView();
            ASSERT_NE(result, nullptr);
            CWindowDriver::ProcessEvents(300);
            Shot(main, kShots, "15_quantities");
            lanix::CGridModel shown;
            result->ReadGrid(shown);
            QStringList heads;
            for (int c = 0; shown.Rows() > 0 && c < shown.Columns(); ++c)
                if (!shown.At(0, c).text.trimmed().isEmpty())
                    heads << shown.At(0, c).text.trimmed();
            QStringList lanes;
            for (int r = 0; r < kRows; ++r)
                lanes << QStringLiteral("Lane ") + od->GetLaneName(r + 1);
            EXPECT_EQ(heads.join(QLatin1Char(',')).toStdString(), lanes.join(QLatin1Char(',')).toStdString())
                << "the table's lanes";
        }
        // The quantities read from the curve: the standards' own and every
        // other well's, against the truth.
        for (int r = 0; r < kRows; ++r) {
            const auto& q = od->lanes[size_t(r)]->spotQuantities;
            QString line;
            for (int c = 0; c < kColumns && c < int(q.size()); ++c)
                line += QString::asprintf(" %6.2f/%5.2f", q[size_t(c)], Quantity(r, c));
            std::printf("row %c quantity/true (%zu):%s\n", char('A' + r), q.size(), qPrintable(line));
            ASSERT_EQ(q.size(), size_t(kColumns)) << "row " << r;
            // Within 5 %; the 1.5-unit wells, whose foot the ball takes most
            // of (see the volumes above), within 0.12 units (row H: 1.61).
            for (int c = 0; c < kColumns; ++c) {
                if (!EdgeWell(r, c)) {
                    EXPECT_NEAR(q[size_t(c)], Quantity(r, c), std::max(0.05 * Quantity(r, c), 0.12))
                        << "well " << char('A' + r) << c + 1;
                }
            }
        }

        // "Send to Excel": the sheet holds the table the result pane shows.
        {
            auto starter = std::make_shared<oz::test::CRecordingProgramStarter>();
            const auto previousStarter = oz::InstallProgramStarter(starter);
            lanix::CFormResView* result = Frame()->GetResultView();
            ASSERT_NE(result, nullptr);
            ASSERT_EQ(result->GetContent(), lanix::CFormResView::kGrid) << "the result table is shown";
            lanix::CGridModel shownTable;
            result->ReadGrid(shownTable);
            ASSERT_NO_FATAL_FAILURE(ClickButton(result->Toolbar().GetDlgItem(lanix::CDlgToolBarRes::IDC_SEND)));
            CWindowDriver::ProcessEvents(500);
            oz::InstallProgramStarter(previousStarter);
            const QString sheet = lanix::SpreadsheetDesktop().BuildWorkingPath(QStringLiteral("visual_excel.xls"));
            ASSERT_TRUE(QFileInfo::exists(sheet)) << qPrintable(sheet) << boxes->Listed() << QDir(QFileInfo(sheet).path()).entryList().join(",").toStdString();
            std::printf("sheet %s: %lld bytes, table %d x %d\n", qPrintable(sheet), (long long)QFileInfo(sheet).size(),
                        shownTable.Rows(), shownTable.Columns());
            EXPECT_GT(QFileInfo(sheet).size(), 100) << "not an empty sheet";
            QString missing;
            const auto readings = oz::testing::ReadWithOtherSpreadsheetPrograms({sheet}, &missing);
            oz::testing::SExpectedSheet expected;
            for (int r = 0; r < shownTable.Rows(); ++r) {
                expected.emplace_back();
                for (int c = 0; c < shownTable.Columns(); ++c) {
                    // A figure with thousands separators on the screen is a number in the sheet.
                    const QString text = shownTable.At(r, c).text;
                    bool number = false;
                    const double value = QString(text).remove(QLatin1Char(',')).toDouble(&number);
                    expected.back().push_back(number ? oz::testing::Number(value) : oz::testing::Text(text));
                }
            }
            for (const auto& reading : readings)
                EXPECT_EQ(oz::testing::CompareSheetCells(reading, 0, expected).toStdString(), "") << reading.program.toStdString();
        }

        // File > Save As...: the analysis kept as an analysis file.
        for (const auto& lane : od->lanes) {
            savedVolumes.push_back(lane->spotVolumes);
            savedQuantities.push_back(lane->spotQuantities);
        }
        savedTable = TableText(*Frame()->GetResultView());
        ASSERT_NO_FATAL_FAILURE(SaveAnalysisAs(analysisPath));
        EXPECT_TRUE(dialogs->fileRequests.back().filter.contains(QStringLiteral("ANA"), Qt::CaseInsensitive));
    });
    ASSERT_FALSE(HasFatalFailure());

    // Lanix again, the analysis opened with File > Open: the grid, every
    // well's volume and quantity and the result table as they were saved.
    const size_t boxesBefore = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        Shot(main, kShots, "16_reopened");
        lanix::COdAnalyse* od = Od();
        EXPECT_EQ(od->rects.grid.GetRowCount(), kRows);
        EXPECT_EQ(od->rects.grid.GetColumnCount(), kColumns);
        ASSERT_EQ(od->lanes.size(), savedVolumes.size());
        for (size_t l = 0; l < od->lanes.size(); ++l) {
            EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << "row " << char('A' + l);
            EXPECT_EQ(od->lanes[l]->spotQuantities, savedQuantities[l]) << "row " << char('A' + l);
        }
        EXPECT_EQ(od->calibration.assignmentValues.size(), 5u) << "the standards' pairs";
        EXPECT_EQ(TableText(*Frame()->GetResultView()).toStdString(), savedTable.toStdString()) << "the result table";

        // Looking at the analysis is no change: a click on the tab of the
        // quantification and "Send to Excel", then the program closed.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        auto starter = std::make_shared<oz::test::CRecordingProgramStarter>();
        const auto previousStarter = oz::InstallProgramStarter(starter);
        ASSERT_NO_FATAL_FAILURE(
            ClickButton(Frame()->GetResultView()->Toolbar().GetDlgItem(lanix::CDlgToolBarRes::IDC_SEND)));
        CWindowDriver::ProcessEvents(500);
        oz::InstallProgramStarter(previousStarter);
        Shot(main, kShots, "17_looked_at");

        // The steps looked at in turn: "A- Quantity of reference", the
        // definition tab, "C- Spot separation" and its "Next  >>".
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "18_reference_looked_at");
        std::vector<std::vector<double>> referenceQuantities;
        for (const auto& lane : Od()->lanes)
            referenceQuantities.push_back(lane->spotQuantities);
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(Panel()->m_stepButtons[2].IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[2]));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "19_separation_looked_at");
        auto* separation = Page<lanix::CODSpotSeparation>(8);
        ASSERT_NE(separation, nullptr);
        ASSERT_TRUE(separation->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "20_next_looked_at");
        od = Od();
        ASSERT_EQ(od->lanes.size(), savedVolumes.size());
        for (size_t l = 0; l < od->lanes.size(); ++l)
            EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << "looked at, row " << char('A' + l);

        // The whole definition walked through with "Next  >>": the grid
        // page, the background page, the separation, the reference.
        CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(0).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->IsWindowVisible());
        Shot(main, kShots, "21_grid_looked_at");
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_TRUE(noise->IsWindowVisible());
        Shot(main, kShots, "22_background_looked_at");
        EXPECT_EQ(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText().toStdString(), "10")
            << "the ball size saved";
        EXPECT_EQ(Od()->background.rollingBall.ballSize, 10);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(separation->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(separation->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(300);
        Shot(main, kShots, "23_walked_through");
        od = Od();
        ASSERT_EQ(od->lanes.size(), savedVolumes.size());
        // Back on the reference page, the standards and their quantities as
        // they were: the page shows what it showed the first time.
        for (size_t l = 0; l < od->lanes.size(); ++l) {
            EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << "walked through, row " << char('A' + l);
            EXPECT_EQ(od->lanes[l]->spotQuantities, referenceQuantities[l]) << "walked through, row " << char('A' + l);
        }
    });
    const auto shown = boxes->Shown();
    for (size_t i = boxesBefore; i < shown.size(); ++i)
        EXPECT_NE(shown[i].text.toStdString(), "Do you want to save analysis first ?") << "nothing was changed";
}

// The image kind left automatic on a blot whose background climbs steeply
// across it: the spots are still taken as the bright parts, so that the
// rolling ball keeps them and takes the background.
TEST_F(OdGridJourney, OnASteepBackgroundTheAutomaticKindKeepsTheBrightSpots)
{
    const SBlot blot = SaveDotBlot(home.path(), SteepBackground);
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::COdAnalyse* od = Od();
        CWnd* image = &View()->ImageControl();
        Shot(main, kShots, "steep_01_grid");

        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(TypeOver(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE), "10"));
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "steep_02_rolling_ball");
        ASSERT_EQ(od->background.subtracted, 1);

        // The gaps between the wells are dark on the screen, the spots bright.
        const QImage picture = CWindowDriver::Capture(image);
        const auto grey = [&](CPoint p) {
            const CPoint at = ClientOf(*static_cast<lanix::CStaticImgView*>(image), p);
            const uint32_t c = oz::test::PixelAt(picture, at.x, at.y);
            return int(((c >> 16) & 255) + ((c >> 8) & 255) + (c & 255)) / 3;
        };
        const CPoint spot(kMargin + 4 * kPitch + kPitch / 2, kMargin + kPitch / 2);   // A5, 16 units
        const CPoint gap(kMargin + 5 * kPitch, kMargin + kPitch);
        std::printf("screen grey: spot %d, gap %d\n", grey(spot), grey(gap));
        EXPECT_GT(grey(spot), grey(gap) + 60) << "the spots are kept, the background taken";

        // The volumes follow the truth. On a slope this steep the ball also
        // takes more of each spot's foot than on the gentle one: the square
        // whose lowest corner sits on a spot's flank rests on the spot where
        // the spot falls less steeply than the background climbs (about
        // 0.91 x true - 23000 here, and two thirds of the faint 1.5-unit
        // spots, hence the wider margin). The wells of the first and last column
        // and of the last row, where the edge rows and columns of the
        // estimate leave part of the slope, are left out.
        std::vector<std::pair<double, double>> points;
        for (int r = 0; r < kRows; ++r) {
            const auto& v = od->lanes[size_t(r)]->spotVolumes;
            ASSERT_EQ(v.size(), size_t(kColumns)) << "row " << r;
            QString line;
            for (int c = 0; c < kColumns; ++c) {
                line += QString::asprintf(" %7u/%7.0f", v[size_t(c)], blot.volumes[size_t(r)][size_t(c)]);
                if (c > 0 && c + 1 < kColumns && r + 1 < kRows)
                    points.push_back({blot.volumes[size_t(r)][size_t(c)], double(v[size_t(c)])});
            }
            std::printf("row %c measured/true:%s\n", char('A' + r), qPrintable(line));
        }
        // Identical wells take the same number of pixels: the grid's squares.
        for (int r = 0; r < kRows; ++r) {
            const auto& areas = od->lanes[size_t(r)]->spotPixelCounts;
            ASSERT_EQ(areas.size(), size_t(kColumns));
            for (int c = 1; c + 1 < kColumns; ++c)
                EXPECT_EQ(areas[size_t(c)], areas[1]) << "well " << char('A' + r) << c + 1;
        }
        const SLine fit = Fit(points);
        std::printf("measured = %.4f x true %+.0f\n", fit.slope, fit.offset);
        EXPECT_GT(fit.slope, 0.88);
        EXPECT_LE(fit.slope, 1.0);
        for (const auto& [truth, measured] : points)
            EXPECT_NEAR(measured, fit.slope * truth + fit.offset, 0.02 * truth + 6000) << "true volume " << truth;
    });
}

// The same plate on a flat background, with the largest ball the wells allow:
// there the ball's square rests on the background beside every spot, and each
// well keeps its volume to 0.2 % (the 0.1 % it lacks lies outside the measured
// square). What the gently sloping blot loses with the same ball (about 0.99 x
// true - 4800, the standards 1 : 2.20 : 4.65 : 9.60 : 19.6 before the curve,
// 0.91 x true - 22000 on a slope ten times as steep) is the slope's doing:
// where a spot's flank fills the lowest corner of the square, the square's
// minimum moves off the spot onto higher background, and the estimate rises
// there by as much.
TEST_F(OdGridJourney, OnAFlatBackgroundTheBallKeepsEveryWellWhole)
{
    const SBlot blot = SaveDotBlot(home.path(), FlatBackground);
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::COdAnalyse* od = Od();
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(TypeOver(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE), "13"));
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "flat_01_rolling_ball");
        ASSERT_EQ(od->background.subtracted, 1);
        ASSERT_EQ(od->background.rollingBall.ballSize, 13);
        ASSERT_EQ(od->lanes.size(), size_t(kRows));
        for (int r = 0; r < kRows; ++r) {
            const auto& v = od->lanes[size_t(r)]->spotVolumes;
            ASSERT_EQ(v.size(), size_t(kColumns)) << "row " << r;
            QString line;
            for (int c = 0; c < kColumns; ++c) {
                const double truth = blot.volumes[size_t(r)][size_t(c)];
                line += QString::asprintf(" %7u/%7.0f", v[size_t(c)], truth);
                EXPECT_NEAR(double(v[size_t(c)]), truth, 0.002 * truth) << "well " << char('A' + r) << c + 1;
            }
            std::printf("row %c measured/true:%s\n", char('A' + r), qPrintable(line));
        }
    });
}

// A ball size typed and at once followed by "Do Rolling ball" is the size the
// subtraction uses: two sizes give two results, each the one that size gives
// when the user waits before clicking.
TEST_F(OdGridJourney, TheBallSizeTypedJustBeforeTheClickIsTheOneSubtracted)
{
    const SBlot blot = SaveDotBlot(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::COdAnalyse* od = Od();
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        CWnd* ball = noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE);
        ASSERT_NE(ball, nullptr);
        const auto wells = [&] {
            std::vector<uint32_t> all;
            for (const auto& lane : od->lanes)
                all.insert(all.end(), lane->spotVolumes.begin(), lane->spotVolumes.end());
            return all;
        };
        const auto subtract = [&](const char* size, bool wait) {
            EXPECT_NO_FATAL_FAILURE(TypeOver(ball, size));
            if (wait)
                oz::test::session::Pause(1000);
            EXPECT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
            CWindowDriver::ProcessEvents(300);
            EXPECT_EQ(od->background.subtracted, 1);
            EXPECT_EQ(std::to_string(od->background.rollingBall.ballSize), size) << "the size the box shows";
            return wells();
        };
        const std::vector<uint32_t> small = subtract("3", false);
        Shot(main, kShots, "ball_01_size_3");
        const std::vector<uint32_t> large = subtract("13", false);
        Shot(main, kShots, "ball_02_size_13");
        ASSERT_EQ(small.size(), size_t(kRows * kColumns));
        ASSERT_EQ(large.size(), small.size());
        EXPECT_NE(small, large) << "two ball sizes, two results";
        EXPECT_LT(small[0], large[0]) << "the small ball takes more of well A1";
        EXPECT_EQ(subtract("3", true), small) << "the same as when the size was taken before the click";
        EXPECT_EQ(subtract("13", true), large);
    });
}

// "Valley to valley" and "Linear": the baseline the profile offers on a lane
// nobody has drawn one for lies under the lane's profile, so that "Subtract
// noise" then "Apply to all lanes" takes the background and keeps the spots.
TEST_F(OdGridJourney, TheValleyAndLinearBaselinesTakeTheBackgroundAndKeepTheSpots)
{
    const SBlot blot = SaveDotBlot(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::COdAnalyse* od = Od();
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));

        struct SMethod
        {
            UINT radio;
            const char* name;
            double slope, margin;   // the least slope of measured against true, the spread allowed
        };
        // Valley to valley follows the slope of the background along each
        // row; the linear level is flat, so each row's wells keep the part of
        // the slope above the row's lowest background, more to the right:
        // what is checked there is that every spot is kept and grows with
        // its true volume.
        for (const SMethod& m : {SMethod{lanix::CODNoiseSubtract::IDC_VALLEY, "valley", 0.9, 3000},
                                 SMethod{lanix::CODNoiseSubtract::IDC_LINEAR, "linear", 0.5, -1}}) {
            SCOPED_TRACE(m.name);
            ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(int(m.radio))));
            CWindowDriver::ProcessEvents(300);
            lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
            ASSERT_NE(profile, nullptr);
            ASSERT_TRUE(profile->IsWindowVisible());
            Shot(main, kShots, (std::string("base_01_") + m.name).c_str());
            ASSERT_NO_FATAL_FAILURE(ClickButton(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
            CWindowDriver::ProcessEvents(300);
            ASSERT_NO_FATAL_FAILURE(ClickButton(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_APPLY_ALL)));
            CWindowDriver::ProcessEvents(500);
            Shot(main, kShots, (std::string("base_02_") + m.name + "_all_lanes").c_str());
            ASSERT_EQ(od->background.subtracted, 1);
            ASSERT_EQ(od->lanes.size(), size_t(kRows));
            // "Apply to all lanes" with the line the first row was offered
            // gives every row the line it is offered itself: each row then
            // lies on its own background.
            for (int r = 0; r < kRows; ++r) {
                const auto& v = od->lanes[size_t(r)]->spotVolumes;
                ASSERT_EQ(v.size(), size_t(kColumns)) << "row " << r;
                std::vector<std::pair<double, double>> points;
                QString line;
                for (int c = 0; c < kColumns; ++c) {
                    const double truth = blot.volumes[size_t(r)][size_t(c)];
                    line += QString::asprintf(" %7u/%7.0f", v[size_t(c)], truth);
                    EXPECT_GT(v[size_t(c)], 0.5 * truth) << "well " << char('A' + r) << c + 1 << " keeps its spot";
                    points.push_back({truth, double(v[size_t(c)])});
                }
                const SLine fit = Fit(points);
                std::printf("%s row %c measured/true:%s\n  measured = %.4f x true %+.0f\n", m.name, char('A' + r),
                            qPrintable(line), fit.slope, fit.offset);
                EXPECT_GT(fit.slope, m.slope) << "row " << char('A' + r);
                if (m.margin < 0)
                    continue;
                EXPECT_LT(fit.slope, 1.03) << "row " << char('A' + r);
                {
                    EXPECT_LT(std::abs(fit.offset), 2 * m.margin) << "row " << char('A' + r) << "'s own baseline";
                    // A row's own baseline is the background under
                    // its profile: one level per position along the row, the
                    // mean over every row of pixels of the lane. Each well is
                    // then its square of pixels less that level, clamped at
                    // 0: below the level (the upper half of the square, where
                    // the background is lower than its mean) the pixels stop
                    // at 0 and above it they keep the excess, most in the
                    // square's corners, away from the spot. The window shows
                    // what these steps give on the saved pixels.
                    od->SelectLane(r + 1);
                    const lanix::CMwLaneParam& lane = *od->current;
                    const auto strip = lanix::COdRectParam::GetBorderBox(lane);
                    ASSERT_EQ(lane.spotLimits.size(), size_t(2 * kColumns));
                    double excess = 0;
                    for (int c = 0; c < kColumns; ++c) {
                        double model = 0;
                        for (int x = strip.left + lane.spotLimits[size_t(2 * c)];
                             x <= strip.left + lane.spotLimits[size_t(2 * c + 1)]; ++x) {
                            double level = 0;
                            for (int y = strip.top; y <= strip.bottom; ++y)
                                level += blot.background(x, y);
                            level = std::floor(level / (strip.bottom - strip.top + 1));
                            for (int y = strip.top; y <= strip.bottom; ++y)
                                model += std::max(0.0, blot.At(x, y) - level);
                        }
                        const double truth = blot.volumes[size_t(r)][size_t(c)];
                        excess += model - truth;
                        EXPECT_NEAR(double(v[size_t(c)]), model, 0.001 * truth + 50)
                            << "well " << char('A' + r) << c + 1 << " (true " << truth << ")";
                    }
                    std::printf("  the square less the row's level leaves %+.0f a well (strip rows %d..%d)\n",
                                excess / kColumns, strip.top, strip.bottom);
                }
                for (const auto& [truth, measured] : points)
                    EXPECT_NEAR(measured, fit.slope * truth + fit.offset, 0.03 * truth + m.margin)
                        << "row " << char('A' + r) << ", true volume " << truth;
            }
        }
    });
}

// The baseline a lane is offered lies under the unprocessed image, which is
// what "Subtract noise" takes it off: a rolling ball done before the method
// is changed leaves the wells' volumes as they are without it.
TEST_F(OdGridJourney, ABaselineChosenAfterTheRollingBallIsTakenOffTheUnprocessedImage)
{
    const SBlot blot = SaveDotBlot(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::COdAnalyse* od = Od();
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        const auto click = ClickAndWait;
        // The method chosen, its baseline subtracted: the first row's volumes.
        auto subtract = [&](UINT radio, std::vector<uint32_t>& volumes) {
            ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(int(radio))));
            lanix::CNoiseSubtractDlg* profile = Frame()->GetResultView()->NoiseDialog();
            ASSERT_NE(profile, nullptr);
            ASSERT_TRUE(profile->IsWindowVisible());
            ASSERT_NO_FATAL_FAILURE(click(profile->GetDlgItem(lanix::CNoiseSubtractDlg::IDC_SUBTRACT)));
            ASSERT_EQ(od->background.subtracted, 1);
            volumes = od->lanes.front()->spotVolumes;
            ASSERT_EQ(volumes.size(), size_t(kColumns));
        };
        for (const auto& [radio, name] : {std::pair{lanix::CODNoiseSubtract::IDC_VALLEY, "valley"},
                                          std::pair{lanix::CODNoiseSubtract::IDC_LINEAR, "linear"}}) {
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_RESTORE)));
            std::vector<uint32_t> alone, afterBall;
            ASSERT_NO_FATAL_FAILURE(subtract(radio, alone));
            Shot(main, kShots, (std::string("after_ball_01_") + name).c_str());
            ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_RESTORE)));
            ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
            ASSERT_NO_FATAL_FAILURE(click(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
            ASSERT_EQ(od->background.method, 1);
            ASSERT_NO_FATAL_FAILURE(subtract(radio, afterBall));
            Shot(main, kShots, (std::string("after_ball_02_") + name).c_str());
            for (int c = 0; c < kColumns; ++c) {
                const double truth = blot.volumes[0][size_t(c)];
                EXPECT_NEAR(double(afterBall[size_t(c)]), double(alone[size_t(c)]), 0.01 * truth + 100)
                    << "well A" << c + 1;
            }
        }
    });
}

// A ball size other than the one the wells suggest, saved with the analysis,
// is the one the reopened background page shows and the analysis keeps, and
// the wells' volumes are those saved.
TEST_F(OdGridJourney, AReopenedGridKeepsTheBallSizeItWasSavedWith)
{
    const SBlot blot = SaveDotBlot(home.path(), FlatBackground);
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        CWnd* ball = noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE);
        ASSERT_EQ(ball->GetWindowText().toStdString(), "10") << "the size the wells suggest";
        ASSERT_NO_FATAL_FAILURE(TypeOver(ball, "4"));
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "ball_01_applied");
        lanix::COdAnalyse* od = Od();
        ASSERT_EQ(od->background.rollingBall.ballSize, 4);
        for (const auto& lane : od->lanes)
            savedVolumes.push_back(lane->spotVolumes);
        ASSERT_NO_FATAL_FAILURE(SaveAnalysisAs(analysisPath));
    });
    ASSERT_FALSE(HasFatalFailure());

    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        auto* noise = Page<lanix::CODNoiseSubtract>(7);
        ASSERT_NE(noise, nullptr);
        ASSERT_TRUE(noise->IsWindowVisible()) << "the analysis stands on its background step";
        oz::test::session::Pause(1000);   // the ball-size box's own timer has run
        Shot(main, kShots, "ball_02_reopened");
        EXPECT_EQ(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText().toStdString(), "4");
        lanix::COdAnalyse* od = Od();
        EXPECT_EQ(od->background.rollingBall.ballSize, 4);
        ASSERT_EQ(od->lanes.size(), savedVolumes.size());
        for (size_t l = 0; l < od->lanes.size(); ++l)
            EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << "row " << char('A' + l);

        // The grid looked at ("A- Grid definition", its circles shown as
        // saved), then "B- Background subtraction" again: still the same ball.
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->IsWindowVisible());
        oz::test::session::Pause(1000);
        Shot(main, kShots, "ball_03_grid_looked_at");
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(noise->IsWindowVisible());
        oz::test::session::Pause(1000);
        Shot(main, kShots, "ball_04_background_again");
        EXPECT_EQ(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText().toStdString(), "4")
            << "after the grid was looked at";
        EXPECT_EQ(Od()->background.rollingBall.ballSize, 4);
    });
}

// A blot whose ground climbs across and down as far as its spots are bright,
// with a wide margin the ball leaves as it was: once the ball has taken the
// ground under the plate, three corners of the image are brighter than the
// half of its grey range.
double ClimbingBackground(int x, int y) { return 5000.0 + 30.0 * x + 40.0 * y; }
constexpr int kWideMargin = 40;

// The plate saved after the ball took its background is the same plate when
// opened again: the reopened wells are read as bright spots on a dark ground
// like the saved ones, with the volumes and heights they were saved with, and
// stepping through the pages of the reopened analysis changes nothing that
// the program would ask to save.
TEST_F(OdGridJourney, AGridSavedAfterTheBallReopensWithTheVolumesItWasSavedWith)
{
    const SBlot blot = SaveDotBlot(home.path(), ClimbingBackground, kWideMargin);
    std::vector<std::vector<uint32_t>> savedHeights;
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "climb_01_subtracted");
        lanix::COdAnalyse* od = Od();
        ASSERT_TRUE(od->background.subtracted);
        ASSERT_EQ(od->lanes.size(), size_t(kRows));
        for (const auto& lane : od->lanes) {
            savedVolumes.push_back(lane->spotVolumes);
            savedHeights.push_back(lane->spotMaxima);
        }
        // Each well's volume lies near what its spot holds (the ball keeps
        // the spots), far below a full-scale square.
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns && size_t(c) < savedVolumes[size_t(r)].size(); ++c)
                EXPECT_LT(double(savedVolumes[size_t(r)][size_t(c)]), 2.0 * blot.volumes[size_t(r)][size_t(c)] + 20000.0)
                    << "well " << char('A' + r) << c + 1;
        ASSERT_NO_FATAL_FAILURE(SaveAnalysisAs(analysisPath));
    });
    ASSERT_FALSE(HasFatalFailure());

    const size_t boxesBefore = boxes->Shown().size();
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(OpenAnalysis(analysisPath));
        Shot(main, kShots, "climb_02_reopened");
        const auto expectSaved = [&](const char* when) {
            lanix::COdAnalyse* od = Od();
            ASSERT_EQ(od->lanes.size(), savedVolumes.size());
            for (size_t l = 0; l < od->lanes.size(); ++l) {
                EXPECT_EQ(od->lanes[l]->spotVolumes, savedVolumes[l]) << when << ", row " << char('A' + l);
                EXPECT_EQ(od->lanes[l]->spotMaxima, savedHeights[l]) << when << ", row " << char('A' + l);
            }
        };
        expectSaved("reopened");
        // The steps looked at: the grid, the background page, its "Next  >>".
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        auto* noise = Page<lanix::CODNoiseSubtract>(7);
        ASSERT_NE(noise, nullptr);
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(1098)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "climb_03_stepped");
        expectSaved("pages stepped");
    });
    const auto shown = boxes->Shown();
    for (size_t i = boxesBefore; i < shown.size(); ++i)
        EXPECT_NE(shown[i].text.toStdString(), "Do you want to save analysis first ?") << "nothing was changed";
}

// A new inner circle forgets the ball size; a user who had chosen "Linear"
// before and comes back to choose the rolling ball is given a ball again, so
// that "Do Rolling ball" takes the background and not nothing.
TEST_F(OdGridJourney, TheRollingBallChosenAfterANewInnerCircleHasABall)
{
    const SBlot blot = SaveDotBlot(home.path());
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        auto* grid = Page<lanix::CAutoODGridDefDlg>(13);
        lanix::COdAnalyse* od = Od();
        const auto wells = [&] {
            std::vector<uint32_t> all;
            for (const auto& lane : od->lanes)
                all.insert(all.end(), lane->spotVolumes.begin(), lane->spotVolumes.end());
            return all;
        };
        lanix::CODNoiseSubtract* noise = nullptr;
        ASSERT_NO_FATAL_FAILURE(NextToBackground(noise));
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_LINEAR)));
        CWindowDriver::ProcessEvents(300);

        // Back to the grid: a new inner circle.
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[0]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(grid->IsWindowVisible());
        CWnd* inner = grid->GetDlgItem(lanix::CAutoODGridDefDlg::IDC_INNER);
        ASSERT_NO_FATAL_FAILURE(TypeOver(inner, "9"));
        CWindowDriver::Key(inner, Qt::Key_Return);
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(od->rects.grid.GetInnerSize(), 9);
        const std::vector<uint32_t> raw = wells();

        // The background page again: the rolling ball, then "Do Rolling ball".
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[1]));
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(noise->IsWindowVisible());
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_ROLLING_BALL)));
        CWindowDriver::ProcessEvents(300);
        oz::test::session::Pause(1000);
        ASSERT_NO_FATAL_FAILURE(ClickButton(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_APPLY)));
        CWindowDriver::ProcessEvents(500);
        Shot(main, kShots, "ball_after_inner_circle");
        EXPECT_EQ(od->background.subtracted, 1);
        EXPECT_GT(od->background.rollingBall.ballSize, 0) << "a ball to roll";
        EXPECT_EQ(noise->GetDlgItem(lanix::CODNoiseSubtract::IDC_BALL_SIZE)->GetWindowText().toStdString(),
                  std::to_string(od->background.rollingBall.ballSize))
            << "the size the box shows is the one rolled";
        const std::vector<uint32_t> after = wells();
        ASSERT_EQ(after.size(), raw.size());
        ASSERT_FALSE(raw.empty());
        EXPECT_LT(after[0], raw[0]) << "the background of well A1 is taken";
    });
}

// The grid page and the pages after it show every button whole inside the
// panel on a 1280 x 1024 and a 1024 x 768 screen.
TEST_F(OdGridJourney, EveryPageShowsItsButtonsWholeInsideThePanel)
{
    const SBlot blot = SaveDotBlot(home.path(), FlatBackground);
    Run([&](CGelmoraApp&) {
        ASSERT_NO_FATAL_FAILURE(LayPlate(blot));
        lanixtest::ExpectEveryPageButtonWhole(main, Panel(), kShots);
    });
}
