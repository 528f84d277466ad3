// A lab user sizes the bands of a DNA gel in the analysis program as it runs,
// with the mouse and the keyboard only: the 16-bit gel opened from the
// command line, the lanes found and edited, the bands detected and edited,
// the marker typed, saved and loaded again, the sizes read in the result
// table, the dendrogram and the similarity matrix with a master lane, every
// export of the pages and the prints into PDF files, the zoom field against
// the drawn gel, the analysis saved, the program left by Home and
// started again, and the analysis opened: everything comes back.
// Captures of each step go where OZ_JOURNEY_SHOTS points, else into the
// test's folder (printed).
#include "analysis/tests/LanixJourney.h"

#include "acquisition/image/Dib.h"
#include "analysis/mw/MWBandDetDlg.h"
#include "analysis/mw/MWDendroDlg.h"
#include "analysis/mw/MWLaneDefDlg.h"
#include "analysis/mw/MWMatrixDlg.h"
#include "analysis/mw/MWMigCorrectDlg.h"
#include "analysis/mw/MWMkValDlg.h"
#include "analysis/mw/MWResDlg.h"
#include "analysis/mw/MwAnalyse.h"
#include "analysis/mw/MwLane.h"
#include "analysis/mw/ValuEditorDlg.h"
#include "analysis/shell/GelmoraApp.h"
#include "analysis/shell/GridPrintPreview.h"
#include "analysis/shell/ImageDoc.h"
#include "analysis/shell/MainFrame.h"
#include "analysis/shell/Program.h"
#include "analysis/shell/SplitterFrames.h"
#include "analysis/tools/GridModel.h"
#include "analysis/tools/SpreadsheetExport.h"
#include "analysis/tools/tests/TopModalDialog.h"
#include "analysis/workspace/Analyse.h"
#include "analysis/workspace/DlgToolBarRes.h"
#include "analysis/workspace/FormImageView.h"
#include "analysis/workspace/FormResView.h"
#include "analysis/workspace/FunctionsFormView.h"
#include "platform/testing/CommonDialogDoubles.h"
#include "platform/ui/PrintPreview.h"
#include "platform/ui/WindowDC.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

using lanix::CGelmoraApp;
using oz::test::CWindowDriver;
using oz::test::session::ClickButton;
using oz::test::session::CRecordingBoxes;
using oz::test::session::WaitUntil;

namespace {

// The gel: vertical lanes, the bands migrating down by the logarithm of
// their size (log-linear between 1000 and 100 base pairs).
constexpr int kWidth = 420, kHeight = 380, kLanes = 6;
constexpr int kTop = 40, kSpan = 280;   // 1000 bp at kTop, 100 bp at kTop + kSpan
const std::vector<double> kMarker = {1000, 800, 600, 500, 400, 300, 200, 150, 100};
const std::vector<std::vector<double>> kTruth = {
    kMarker, {900, 450, 250, 150}, {700, 350, 125}, {800, 400, 200}, {900, 450, 250, 150}, {650, 320},
};

double RowOf(double size) { return kTop + kSpan * (3.0 - std::log10(size)); }
int LaneLeft(int lane) { return 20 + lane * 65; }   // 0-based lane; 45 pixels wide, 20 apart
constexpr int kLaneWidth = 45;

// The gel; with a drop, below a dark strip of that many rows across the top.
QString SaveGel(const QString& folder, int drop = 0)
{
    const int height = kHeight + drop;
    CDib dib;
    dib.CreateGreyWedge(kWidth, height, 16, false, true, true);
    std::vector<double> values(size_t(kWidth) * size_t(height), 2500.0);
    for (int l = 0; l < kLanes; ++l)
        for (int y = 0; y < kHeight; ++y) {
            double v = 7000.0;
            for (double s : kTruth[size_t(l)]) {
                const double d = y - RowOf(s);
                v += 40000.0 * std::exp(-d * d / (2 * 2.5 * 2.5));
            }
            for (int x = LaneLeft(l); x < LaneLeft(l) + kLaneWidth; ++x)
                values[size_t(y + drop) * kWidth + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString path = folder + (drop ? QStringLiteral("/dropped") : QStringLiteral("/sizes"));
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

// A gel wider and higher than the image pane: dark, with one bright band
// across it near the top.
constexpr int kWideWidth = 1600, kWideHeight = 1300;
QString SaveWideGel(const QString& folder)
{
    CDib dib;
    dib.CreateGreyWedge(kWideWidth, kWideHeight, 16, false, true, true);
    std::vector<double> values(size_t(kWideWidth) * kWideHeight, 2500.0);
    for (int y = 100; y < 120; ++y)
        for (int x = 0; x < kWideWidth; ++x)
            values[size_t(y) * kWideWidth + size_t(x)] = 50000.0;
    dib.SetPixelsFromArray(values);
    QString path = folder + QStringLiteral("/wide");
    EXPECT_EQ(dib.SaveImageFile(path, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    return path;
}

using lanixtest::CWhenModal;

CWnd* FindChild(CWnd* parent, UINT id)
{
    if (!parent)
        return nullptr;
    for (CWnd* child : parent->Children()) {
        if (child->GetDlgCtrlID() == int(id) && child->IsWindowVisible())
            return child;
        if (CWnd* found = FindChild(child, id))
            return found;
    }
    return nullptr;
}

void ClickCentre(CWnd* wnd)
{
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(wnd->IsWindowVisible());
    CRect r;
    wnd->GetClientRect(&r);
    CWindowDriver::Click(wnd, r.CenterPoint());
    CWindowDriver::ProcessEvents(50);
}

// Replaces the text of an edit as a user does: a click in it, the old text
// taken away with the keys, the new text typed.
void TypeInto(CWnd* edit, const QString& text)
{
    ASSERT_NE(edit, nullptr);
    ClickCentre(edit);
    CWindowDriver::Key(edit, Qt::Key_End);
    for (int i = 0; i < 60 && !edit->GetWindowText().isEmpty(); ++i)
        CWindowDriver::Key(edit, Qt::Key_Backspace);
    CWindowDriver::Type(edit, text);
    CWindowDriver::ProcessEvents(20);
}

class MwJourney : public lanixtest::CLanixJourney
{
protected:
    MwJourney() = default;
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(CLanixJourney::SetUp());
        shots = qEnvironmentVariable("OZ_JOURNEY_SHOTS");
        if (shots.isEmpty())
            shots = home.filePath(QStringLiteral("shots"));
        QDir().mkpath(shots);
        std::printf("journey screenshots: %s\n", qPrintable(shots));
    }
    void Run(const QStringList& switches, const std::function<void(CGelmoraApp&)>& session)
    {
        RunProgram(switches, session);
    }
    void Shot(const char* name)
    {
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::SaveCapture(main, shots + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }

    lanix::CImageSplitter* Frame() { return dynamic_cast<lanix::CImageSplitter*>(Active()); }
    lanix::CFunctionsFormView* Panel() { return Frame() ? Frame()->GetFunctionsView() : nullptr; }
    lanix::CFormImageView* View() { return Frame() ? Frame()->GetImageView() : nullptr; }
    lanix::CFormResView* Results() { return Frame() ? Frame()->GetResultView() : nullptr; }
    lanix::CMwAnalyse* Mw() { return Doc() && Doc()->GetAnalyse() ? Doc()->GetAnalyse()->mw.get() : nullptr; }
    template <class P> P* Page(int slot) { return Panel() ? dynamic_cast<P*>(Panel()->GetPage(slot)) : nullptr; }
    CWnd* Control(CWnd* page, UINT id) { return page ? page->GetDlgItem(int(id)) : nullptr; }
    void StepButton(int n)
    {
        ASSERT_NE(Panel(), nullptr);
        ASSERT_NO_FATAL_FAILURE(ClickButton(&Panel()->m_stepButtons[size_t(n)]));
        CWindowDriver::ProcessEvents(200);
    }
    // An image pixel in the image control's client coordinates.
    CPoint ToView(int x, int y)
    {
        POINT p{};
        Mw()->frame.ImageToView(p, x, y);
        return CPoint(p.x, p.y);
    }

    // The zoom field of the image strip against the picture: the gel's width
    // as drawn on the screen (its dark columns in the middle row of the image
    // control's capture) over its width in pixels.
    void ExpectZoomShown(const char* when, int gelWidth = kWidth)
    {
        ASSERT_NE(View(), nullptr);
        const QImage shot = CWindowDriver::Capture(&View()->ImageControl());
        const int y = shot.height() / 2;
        int left = -1, right = -1;
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 90) {
                left = left < 0 ? x : left;
                right = x;
            }
        }
        ASSERT_GT(right, left) << when;
        const double drawn = 100.0 * (right - left + 1) / gelWidth;
        const QString field = View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM))->GetWindowText();
        bool isNumber = false;
        const int shown = QString(field).remove(QLatin1Char('%')).trimmed().toInt(&isNumber);
        ASSERT_TRUE(isNumber) << when << ": " << field.toStdString();
        EXPECT_NEAR(shown, drawn, 1.5) << when << ": the field reads " << field.toStdString() << ", the gel is drawn "
                                       << right - left + 1 << " pixels wide of " << gelWidth;
    }

    // Steps 2: the lane frame over the gel, the lanes found, their count typed, one edge moved.
    void Lanes();
    void LanesFound();
    void LanesCounted();
    // Step 3: the bands detected, one added and removed by hand, the profiles seen.
    void Bands();
    // Step 4: the marker typed, saved and loaded; the sizes in the result table.
    void Marker();
    QString GridText();
    // Step 5: the dendrogram and the similarity matrix with a master lane.
    void Matching();
    // The matrix page: lane A the master, the matrix with Dice, then Jaccard.
    void MatrixWithMaster();
    // Step 6: every export of the result pane.
    void Exports();
    // Step 7: the program left by Home, the analysis saved on its question.
    void SaveAndLeave();

    QString shots;
    lanix::MwPoint movedEdge{};
    QString analysisPath;
    std::vector<std::vector<uint16_t>> savedBands;
    std::vector<std::vector<double>> savedSizes;
    std::vector<std::vector<lanix::MwPoint>> savedEdges;
    std::vector<double> savedMatrix;
    QString savedTable;
};

void MwJourney::Lanes()
{
    ASSERT_NO_FATAL_FAILURE(LanesFound());
    ASSERT_NO_FATAL_FAILURE(LanesCounted());
}

void MwJourney::LanesFound()
{
    lanix::CMwAnalyse* mw = Mw();
    ASSERT_NE(mw, nullptr);
    auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
    ASSERT_NE(lanePage, nullptr);
    lanix::CStaticImgView& image = View()->ImageControl();
    // The page shows the frame that stands on the gel: its lanes, its gap
    // and its orientation.
    EXPECT_EQ(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES)->GetWindowText(), QString::number(mw->frame.laneCount));
    ASSERT_FALSE(mw->lanes.empty());
    EXPECT_EQ(int(mw->lanes.size()), mw->frame.laneCount);
    EXPECT_EQ(Control(lanePage, lanix::CMWLaneDefDlg::IDC_GAP)->GetWindowText(), QString::number(mw->frame.laneGap));
    auto* vertical = dynamic_cast<CButton*>(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL));
    ASSERT_NE(vertical, nullptr);
    EXPECT_EQ(vertical->GetCheck(), mw->frame.horizontal ? BST_UNCHECKED : BST_CHECKED);
    // A vertical gel.
    ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
    // The frame's corners dragged to the gel's corners.
    POINT corners[4];
    mw->frame.GetCorners(corners);
    CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(LaneLeft(0) - 4, 12), 6);
    mw->frame.GetCorners(corners);
    CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y),
                        ToView(LaneLeft(kLanes - 1) + kLaneWidth + 4, kHeight - 12), 6);
    CWindowDriver::ProcessEvents(100);
    Shot("2a_frame");
    const CRect framed = mw->frame.GetRect();
    EXPECT_LE(framed.left, LaneLeft(0)) << "the frame takes the first lane";
    EXPECT_GE(framed.right, LaneLeft(kLanes - 1) + kLaneWidth) << "and the last";

    // "Search for Lanes".
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, lanix::CMWLaneDefDlg::IDC_SEARCH)));
    CWindowDriver::ProcessEvents(200);
    Shot("2b_search");
    EXPECT_EQ(mw->lanes.size(), size_t(kLanes)) << "the lanes found";
}

void MwJourney::LanesCounted()
{
    lanix::CMwAnalyse* mw = Mw();
    auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
    lanix::CStaticImgView& image = View()->ImageControl();
    // The count typed.
    ASSERT_NO_FATAL_FAILURE(TypeInto(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES), QString::number(kLanes)));
    CWindowDriver::ProcessEvents(200);
    ASSERT_EQ(mw->lanes.size(), size_t(kLanes));
    Shot("2c_count");

    // ":: Lane frame edition": the right edge of the last lane, at its top,
    // dragged 6 pixels inwards from inside its handle; the button again ends the edition.
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1108)));
    ASSERT_EQ(mw->frame.freeForm, 1) << "the lanes' edges take the mouse";
    Shot("2d_lane_edition");
    // Its information box says what to do.
    ASSERT_NE(View()->GetInfoDialog(), nullptr);
    CWindowDriver::SaveCapture(View()->GetInfoDialog(), shots + QStringLiteral("/2d_lane_edition_information.png"));
    EXPECT_TRUE(View()->GetInfoDialog()->GetDlgItem(lanix::CInfoDialog::IDC_TEXT)->GetWindowText().startsWith(
        QStringLiteral("Modify the lanes on the image.")))
        << "the information box reads: "
        << View()->GetInfoDialog()->GetDlgItem(lanix::CInfoDialog::IDC_TEXT)->GetWindowText().toStdString();
    lanix::CMwLaneParam& last = *mw->lanes.back();
    ASSERT_FALSE(last.secondBorder.empty());
    const lanix::MwPoint edge = last.secondBorder.front();
    CWindowDriver::Drag(&image, ToView(edge.x - 4, edge.y + 4), ToView(edge.x - 10, edge.y + 4), 6);
    CWindowDriver::ProcessEvents(100);
    Shot("2e_edge_moved");
    EXPECT_EQ(last.secondBorder.front().x, edge.x - 10) << "the edge stands where the mouse let it go";
    movedEdge = last.secondBorder.front();
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1108)));
    EXPECT_EQ(mw->frame.freeForm, 0);
    EXPECT_EQ(mw->lanes.back()->secondBorder.front().x, movedEdge.x) << "the edited edge stays";
}

void MwJourney::Bands()
{
    lanix::CMwAnalyse* mw = Mw();
    auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1098)));   // "Next  >>"
    CWindowDriver::ProcessEvents(300);
    ASSERT_EQ(mw->step, 2) << "the band page";
    Shot("3a_bands");
    for (int l = 0; l < kLanes; ++l)
        EXPECT_EQ(mw->lanes[size_t(l)]->bandPositions.size(), kTruth[size_t(l)].size()) << "lane " << l + 1;
    // A band added by a click on lane 3 where it has none, and removed by a
    // second click on it.
    lanix::CStaticImgView& image = View()->ImageControl();
    const std::vector<uint16_t> before = mw->lanes[2]->bandPositions;
    const int x = LaneLeft(2) + kLaneWidth / 2, y = int(RowOf(500));
    // The mouse is brought there first: the profile pane then shows the
    // added band at the click, with no further move of the mouse.
    CWindowDriver::Move(&image, ToView(x, y));
    CWindowDriver::ProcessEvents(200);
    const QImage paneBefore = CWindowDriver::Capture(Results());
    CWindowDriver::Click(&image, ToView(x, y));
    CWindowDriver::ProcessEvents(200);
    Shot("3b_band_added");
    EXPECT_EQ(mw->lanes[2]->bandPositions.size(), before.size() + 1) << "the band added";
    EXPECT_TRUE(CWindowDriver::Capture(Results()) != paneBefore) << "the profile pane shows the added band at once";
    CWindowDriver::Click(&image, ToView(x, y));
    CWindowDriver::ProcessEvents(200);
    EXPECT_EQ(mw->lanes[2]->bandPositions, before) << "and removed";
    Shot("3c_band_removed");

    // Each profile graph shows its intensity trace: in the pane's picture,
    // rows where the trace's colour stands where it did not on the row
    // above (the band lines run across, the strip's borders straight down).
    CWindowDriver::ProcessEvents(200);
    const QImage pane = CWindowDriver::Capture(Results());
    const auto traceColour = [](QRgb c) { return qRed(c) < 40 && qGreen(c) > 200 && qBlue(c) < 80; };
    int moving = 0;
    for (int y = 1; y < pane.height(); ++y) {
        int run = 0;
        bool newHere = false;
        for (int x = 0; x <= pane.width(); ++x) {
            const bool on = x < pane.width() && traceColour(pane.pixel(x, y));
            if (on) {
                ++run;
                if (!traceColour(pane.pixel(x, y - 1)))
                    newHere = true;
            } else {
                if (run >= 10)
                    newHere = false;   // a band line
                run = 0;
                if (newHere)
                    break;
            }
        }
        moving += newHere ? 1 : 0;
    }
    EXPECT_GT(moving, 40) << "the profile graphs draw the lanes' intensity traces";
}

void MwJourney::Marker()
{
    lanix::CMwAnalyse* mw = Mw();
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1098)));   // "Next  >>"
    CWindowDriver::ProcessEvents(300);
    ASSERT_EQ(mw->step, 3) << "the marker page";
    auto* markerPage = Page<lanix::CMWMkValDlg>(2);
    ASSERT_NE(markerPage, nullptr);
    Shot("4a_marker_page");
    // The page shows how the marker's bands are assigned.
    for (UINT radio : {lanix::CMWMkValDlg::IDC_AUTOMATIC, lanix::CMWMkValDlg::IDC_MANUAL}) {
        auto* button = dynamic_cast<CButton*>(Control(markerPage, radio));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->GetCheck(), (radio == lanix::CMWMkValDlg::IDC_MANUAL) == (mw->marker.assignmentMode == 1)
                                          ? BST_CHECKED
                                          : BST_UNCHECKED)
            << "assignment radio " << radio;
    }

    // "Create a marker": the sizes typed one by one, saved, OK.
    const QString mk = home.filePath(QStringLiteral("ladder.Mk"));
    dialogs->ChooseFile(mk);
    CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
        for (double v : kMarker) {
            ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE)), QString::number(v)));
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_ADD))));
        }
        CWindowDriver::SaveCapture(&d, shots + QStringLiteral("/4b_marker_typed.png"));
        ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_SAVE))));
        CWindowDriver::ProcessEvents(200);
        ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
    });
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(markerPage, lanix::CMWMkValDlg::IDC_CREATE)));
    ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
        << boxes->Listed();
    ASSERT_TRUE(QFile::exists(mk)) << "the marker is saved";
    EXPECT_EQ(mw->marker.values, kMarker);

    // Loaded again from its file.
    dialogs->ChooseFile(mk);
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(markerPage, lanix::CMWMkValDlg::IDC_LOAD)));
    CWindowDriver::ProcessEvents(300);
    EXPECT_EQ(mw->marker.values, kMarker) << "the marker read back";
    Shot("4c_marker_loaded");

    // The results page: every band's size within 2 % of the truth.
    ASSERT_NO_FATAL_FAILURE(ClickButton(Control(markerPage, 1098)));   // "Next  >>"
    CWindowDriver::ProcessEvents(400);
    ASSERT_EQ(mw->group, 2) << "the results";
    Shot("4d_results");
    const QString table = GridText();
    std::printf("%s\n", qPrintable(table));
    for (int l = 0; l < kLanes; ++l) {
        const lanix::CMwLaneParam& lane = *mw->lanes[size_t(l)];
        ASSERT_EQ(lane.bandValues.size(), kTruth[size_t(l)].size()) << "lane " << l + 1;
        for (size_t b = 0; b < lane.bandValues.size(); ++b) {
            EXPECT_NEAR(lane.bandValues[b], kTruth[size_t(l)][b], 0.02 * kTruth[size_t(l)][b])
                << "lane " << l + 1 << " band " << b + 1;
        }
    }
}

void MwJourney::Matching()
{
    lanix::CMwAnalyse* mw = Mw();
    ASSERT_NO_FATAL_FAILURE(StepButton(1));   // "B- Dendrogram"
    ASSERT_EQ(mw->group, 2);
    ASSERT_EQ(mw->step, 2) << "the dendrogram page";
    ASSERT_NE(Page<lanix::CMWDendroDlg>(4), nullptr);
    EXPECT_TRUE(Page<lanix::CMWDendroDlg>(4)->IsWindowVisible());
    Shot("5a_dendrogram");
    {
        // The whole dendrogram shows in the result pane: on the row with the
        // most of the frame's white, the white ends at the frame's dark
        // right edge inside the picture, not at the picture's border.
        const QImage picture = CWindowDriver::Capture(&Results()->Picture());
        int bestRow = -1, bestCount = 0;
        for (int y = 0; y < picture.height(); ++y) {
            int count = 0;
            for (int x = 0; x < picture.width(); ++x)
                count += (picture.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
            if (count > bestCount) {
                bestCount = count;
                bestRow = y;
            }
        }
        ASSERT_GE(bestRow, 0) << "the dendrogram's frame is drawn";
        int lastWhite = -1;
        for (int x = 0; x < picture.width(); ++x)
            if ((picture.pixel(x, bestRow) & 0xFFFFFF) == 0xFFFFFF)
                lastWhite = x;
        bool edge = false;
        for (int x = lastWhite + 1; x < picture.width(); ++x)
            edge = edge || qGray(picture.pixel(x, bestRow)) < 100;
        EXPECT_TRUE(edge && lastWhite < picture.width() - 3)
            << "the frame's right edge is in the picture (white up to " << lastWhite << " of " << picture.width() << ")";
    }
    EXPECT_GT(mw->firstMatching.valid, 0) << "the dendrogram is computed";
    EXPECT_EQ(mw->firstMatching.dendrogram.leafOrder.size(), size_t(kLanes)) << "and a leaf per lane";
    // A picture has no table to send to the spreadsheet: its button is not offered.
    CWnd* send = Results()->Toolbar().GetDlgItem(int(lanix::CDlgToolBarRes::IDC_SEND));
    ASSERT_NE(send, nullptr);
    EXPECT_FALSE(send->IsWindowVisible()) << "no \"Send to Excel\" beside the dendrogram";

    ASSERT_NO_FATAL_FAILURE(MatrixWithMaster());
    // The pane's "Matrix" choice shows the similarity matrix.
    CWnd* matrixChoice = FindChild(Results(), 1531);
    ASSERT_NE(matrixChoice, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickCentre(matrixChoice));
    CWindowDriver::ProcessEvents(300);
    Shot("5c_similarity_matrix");
    EXPECT_FALSE(GridText().trimmed().isEmpty()) << "the matrix is shown in the result pane";
}

void MwJourney::MatrixWithMaster()
{
    lanix::CMwAnalyse* mw = Mw();
    ASSERT_NO_FATAL_FAILURE(StepButton(2));   // "C- Similarity matrix"
    ASSERT_EQ(mw->step, 3) << "the matrix page";
    auto* matrixPage = Page<lanix::CMWMatrixDlg>(5);
    ASSERT_NE(matrixPage, nullptr);
    // The master lane: lane A chosen in "Lane to be compared with" with the keys.
    CWnd* compare = Control(matrixPage, lanix::CMWMatrixDlg::IDC_COMPARE_LANE);
    ASSERT_NO_FATAL_FAILURE(ClickCentre(compare));
    CWindowDriver::Key(compare, Qt::Key_Escape);
    CWindowDriver::Key(compare, Qt::Key_Home);
    CWindowDriver::Key(compare, Qt::Key_Down);   // after "Master Lane", the list of values
    CWindowDriver::ProcessEvents(300);
    Shot("5b_matrix");
    EXPECT_EQ(mw->secondMatching.master.markerLane, 1) << "lane A is the master";
    EXPECT_GT(mw->secondMatching.valid, 0) << "the matrix is computed";
    // Against master lane A: lanes B and E alike, lane D (bands of the
    // ladder) nearer than lane C.
    const auto valueOf = [&](int a, int b) {
        for (const auto& e : mw->secondMatching.matrix.elements)
            if ((e.first == a && e.second == b) || (e.first == b && e.second == a))
                return e.value;
        return -1.0;
    };
    EXPECT_EQ(valueOf(1, 1), 1.0);
    EXPECT_GT(valueOf(1, 4), valueOf(1, 3)) << "D, a part of the ladder, is nearer to it than C";
    EXPECT_EQ(valueOf(1, 2), valueOf(1, 5)) << "B and E hold the same bands";
    // The coefficient is one choice: Jaccard's radio clicked, Dice's goes
    // off and every similarity s of Dice becomes s / (2 - s).
    const auto radio = [&](UINT id) { return dynamic_cast<CButton*>(Control(matrixPage, id)); };
    ASSERT_NE(radio(lanix::CMwMatchingPage::IDC_DICE), nullptr);
    ASSERT_NE(radio(lanix::CMwMatchingPage::IDC_JACCARD), nullptr);
    ASSERT_EQ(radio(lanix::CMwMatchingPage::IDC_DICE)->GetCheck(), BST_CHECKED) << "Dice first";
    std::vector<double> dice;
    for (const auto& e : mw->secondMatching.matrix.elements)
        dice.push_back(e.value);
    ASSERT_NO_FATAL_FAILURE(ClickCentre(radio(lanix::CMwMatchingPage::IDC_JACCARD)));
    CWindowDriver::ProcessEvents(300);
    EXPECT_EQ(radio(lanix::CMwMatchingPage::IDC_DICE)->GetCheck(), BST_UNCHECKED) << "Dice goes off";
    EXPECT_EQ(radio(lanix::CMwMatchingPage::IDC_JACCARD)->GetCheck(), BST_CHECKED);
    ASSERT_EQ(mw->secondMatching.matrix.elements.size(), dice.size());
    int between = 0;
    for (size_t i = 0; i < dice.size(); ++i) {
        const double want = dice[i] < 0 ? dice[i] : dice[i] / (2 - dice[i]);   // below 0: no value
        EXPECT_NEAR(mw->secondMatching.matrix.elements[i].value, want, 1e-9) << "element " << i;
        between += dice[i] > 0 && dice[i] < 1 ? 1 : 0;
    }
    EXPECT_GT(between, 0) << "some similarities tell the two apart";
}

void MwJourney::Exports()
{
    ASSERT_NO_FATAL_FAILURE(StepButton(0));   // the result table
    lanix::CFormResView* pane = Results();
    ASSERT_NE(pane, nullptr);
    lanix::CDlgToolBarRes& bar = pane->Toolbar();
    const size_t boxesBefore = boxes->Shown().size();
    // "Send to Excel": the table into a workbook in the working folder,
    // read back by a spreadsheet program where one is installed.
    const QString xls = lanix::SpreadsheetDesktop().BuildWorkingPath(QStringLiteral("visual_excel.xls"));
    QFile::remove(xls);
    const QString table = GridText();
    ASSERT_NO_FATAL_FAILURE(ClickButton(bar.GetDlgItem(int(lanix::CDlgToolBarRes::IDC_SEND))));
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(xls); })) << xls.toStdString() << boxes->Listed();
    Shot("6a_excel");
    if (!QStandardPaths::findExecutable(QStringLiteral("ssconvert")).isEmpty()) {
        QProcess convert;
        const QString csv = home.filePath(QStringLiteral("results.csv"));
        convert.start(QStringLiteral("ssconvert"), {xls, csv});
        ASSERT_TRUE(convert.waitForFinished(60000));
        EXPECT_EQ(convert.exitCode(), 0);
        EXPECT_EQ(QString::fromLocal8Bit(convert.readAllStandardError()).trimmed(), QString()) << "no warning";
        QFile in(csv);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QStringList rows = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList shownRows = table.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), shownRows.size()) << qPrintable(rows.join(QLatin1Char('|')));
        for (int r = 0; r < rows.size(); ++r) {
            QStringList cells = rows[r].split(QLatin1Char(','));
            QStringList shownCells = shownRows[r].split(QLatin1Char('\t'));
            while (!shownCells.isEmpty() && shownCells.back().isEmpty())
                shownCells.removeLast();
            while (!cells.isEmpty() && cells.back().isEmpty())
                cells.removeLast();
            ASSERT_EQ(cells.size(), shownCells.size()) << "row " << r << ": " << qPrintable(rows[r]);
            for (int c = 0; c < cells.size(); ++c) {
                QString shown = shownCells[c].trimmed();
                const QString read = cells[c].trimmed().remove(QLatin1Char('"'));
                bool isNumber = false;
                const double number = QString(shown).remove(QLatin1Char(',')).toDouble(&isNumber);
                if (isNumber)
                    EXPECT_NEAR(read.toDouble(), number, 1e-6) << "row " << r << " column " << c;
                else
                    EXPECT_EQ(read, shown) << "row " << r << " column " << c;
            }
        }
    }
    // The print icon: the table's print preview, closed again; opened once
    // more, its "Print" writes the table into the PDF file the user names
    // (the desktop has no printer).
    ASSERT_NO_FATAL_FAILURE(ClickButton(bar.GetDlgItem(int(lanix::CDlgToolBarRes::IDC_PRINT))));
    ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the preview opens" << boxes->Listed();
    CWindowDriver::ProcessEvents(300);
    CPreviewView* preview = CPreviewView::Active();
    CWindowDriver::SaveCapture(preview, shots + QStringLiteral("/6b_preview.png"));
    ASSERT_NE(preview->GetToolBar(), nullptr);
    // The table fits on one page: the page field reads it, and there is no next page.
    ASSERT_NE(preview->GetToolBar()->GetDlgItem(int(lanix::CGridPrintPreview::kPageEdit)), nullptr);
    EXPECT_EQ(preview->GetToolBar()->GetDlgItem(int(lanix::CGridPrintPreview::kPageEdit))->GetWindowText().trimmed(),
              QStringLiteral("1"));
    EXPECT_FALSE(preview->GetToolBar()->GetDlgItem(int(AFX_ID_PREVIEW_NEXT))->IsWindowEnabled());
    ASSERT_NO_FATAL_FAILURE(ClickButton(preview->GetToolBar()->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE))));
    ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() == nullptr; })) << "the preview closes";
    const auto printedText = [](const QString& pdf) {
        QProcess text;
        text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        return text.waitForFinished(60000) ? QString::fromUtf8(text.readAllStandardOutput()) : QString();
    };
    const QString tablePdf = home.filePath(QStringLiteral("table.pdf"));
    dialogs->ChooseFile(tablePdf);
    ASSERT_NO_FATAL_FAILURE(ClickButton(bar.GetDlgItem(int(lanix::CDlgToolBarRes::IDC_PRINT))));
    ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the preview opens again" << boxes->Listed();
    CWindowDriver::ProcessEvents(300);
    ASSERT_NO_FATAL_FAILURE(ClickButton(CPreviewView::Active()->GetToolBar()->GetDlgItem(int(AFX_ID_PREVIEW_PRINT))));
    ASSERT_TRUE(WaitUntil([&] { return CPreviewView::Active() == nullptr && QFile::exists(tablePdf); }))
        << "the table is printed into " << tablePdf.toStdString() << boxes->Listed();
    Shot("6c_table_printed");
    const QString printedTable = printedText(tablePdf);
    for (const QString& row : table.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        for (const QString& cell : row.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            EXPECT_TRUE(printedTable.simplified().contains(cell.simplified()))
                << "printed: " << cell.toStdString() << "\n" << printedTable.toStdString();
    // The image strip's print icon: the page's preview, and its "Print" into another file.
    const QString pagePdf = home.filePath(QStringLiteral("page.pdf"));
    dialogs->ChooseFile(pagePdf);
    ASSERT_NE(View(), nullptr);
    // The pane before the preview: fitted or not, its zoom field, and the
    // width it shows (only the analysis' part of the gel when fitted).
    const bool fitted = View()->ImageControl().IsFitToWindow();
    const QString zoomBefore = View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM))->GetWindowText();
    const RECT shownArea = View()->ImageControl().GetOverlayRect();
    const int shownWidth = fitted && shownArea.right > shownArea.left ? int(shownArea.right - shownArea.left) : kWidth;
    ASSERT_NO_FATAL_FAILURE(ClickButton(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_PRINT))));
    ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the page's preview opens" << boxes->Listed();
    CWindowDriver::ProcessEvents(300);
    CWindowDriver::SaveCapture(CPreviewView::Active(), shots + QStringLiteral("/6d_page_preview.png"));
    // The framework's preview: its buttons stand on the preview itself.
    ASSERT_NO_FATAL_FAILURE(ClickButton(CPreviewView::Active()->GetDlgItem(int(AFX_ID_PREVIEW_PRINT))));
    ASSERT_TRUE(WaitUntil([&] { return CPreviewView::Active() == nullptr && QFile::exists(pagePdf); }))
        << "the page is printed into " << pagePdf.toStdString() << boxes->Listed();
    Shot("6e_page_printed");
    EXPECT_EQ(View()->ImageControl().IsFitToWindow(), fitted) << "after printing";
    EXPECT_EQ(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM))->GetWindowText(), zoomBefore);
    ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("after printing", shownWidth));
    // The page holds the gel's picture (rendered beside the screenshots to be looked at).
    QProcess images;
    images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pagePdf});
    ASSERT_TRUE(images.waitForFinished(60000));
    const QStringList listed = QString::fromUtf8(images.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_GE(listed.size(), 3) << "a header of two lines and the picture: " << qPrintable(listed.join(QLatin1Char('|')));
    QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-png"),
                                                   QStringLiteral("-singlefile"), pagePdf, shots + QStringLiteral("/6e_page_pdf")});
    // The copy icon: the table on the clipboard.
    ASSERT_NO_FATAL_FAILURE(ClickButton(bar.GetDlgItem(int(lanix::CDlgToolBarRes::IDC_COPY))));
    CWindowDriver::ProcessEvents(300);
    Shot("6f_copy");
    for (size_t i = boxesBefore; i < boxes->Shown().size(); ++i)
        EXPECT_NE(boxes->Shown()[i].text, QStringLiteral("Command failed.")) << "a failed command says what failed";
}

void MwJourney::SaveAndLeave()
{
    analysisPath = home.filePath(QStringLiteral("journey.ANA"));
    // What is kept, to be found again.
    lanix::CMwAnalyse* mw = Mw();
    for (const auto& lane : mw->lanes) {
        savedBands.push_back(lane->bandPositions);
        savedSizes.push_back(lane->bandValues);
        savedEdges.push_back(lane->secondBorder);
    }
    for (const auto& e : mw->secondMatching.matrix.elements)
        savedMatrix.push_back(e.value);
    savedTable = GridText();

    // Home: the question, answered on the screen with the mouse; Yes saves
    // the analysis.
    boxes->PutOnScreen(0);
    dialogs->ChooseFile(analysisPath);
    bool asked = false;
    QTimer answer;
    answer.setInterval(50);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || asked)
            return;
        asked = box->text() == QStringLiteral("Do you want to save analysis first ?");
        CWindowDriver::ProcessEvents(100);
        CWindowDriver::SaveCapture(main, shots + QStringLiteral("/7b_home_question.png"));
        if (QAbstractButton* yes = box->button(QMessageBox::Yes))
            QTest::mouseClick(yes, Qt::LeftButton);
    });
    answer.start();
    const QDateTime before = QFileInfo(analysisPath).lastModified();
    const CRect home = Panel()->m_tab.ItemRect(2);
    const HWND handle = main->m_hWnd;
    // The tab acts on the press; the program is gone before the button is let go.
    CWindowDriver::Press(&Panel()->m_tab, home.CenterPoint());
    ASSERT_TRUE(WaitUntil([&] { return CWnd::FromHandle(handle) == nullptr; }))
        << "Home closes" << boxes->Listed() << " modal "
        << (QApplication::activeModalWidget() ? QApplication::activeModalWidget()->metaObject()->className() : "none");
    main = nullptr;
    answer.stop();
    boxes->PutOnScreen(0, false);
    EXPECT_TRUE(asked) << "Home asks to save the analysis";
    EXPECT_TRUE(QFile::exists(analysisPath)) << "Yes saves it";
    (void)before;
}

QString MwJourney::GridText()
{
    lanix::CGridModel model;
    Results()->ReadGrid(model);
    QString text;
    for (int r = 0; r < model.Rows(); ++r) {
        for (int c = 0; c < model.Columns(); ++c)
            text += model.At(r, c).text + QLatin1Char('\t');
        text += QLatin1Char('\n');
    }
    return text;
}

} // namespace

TEST_F(MwJourney, FromTheGelToTheSavedReopenedAndExportedSizes)
{
    const QString gel = SaveGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        // 1. The gel opens from the command line in a molecular-weight analysis.
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        main->MoveWindow(0, 0, 1280, 1024);   // the whole panel on the screen
        CWindowDriver::ProcessEvents(200);
        Shot("1_opened");
        EXPECT_EQ(Doc()->GetImage()->GetBitCount(), 16) << "the 16-bit gel";
        ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("the gel opened"));
        ASSERT_NO_FATAL_FAILURE(Lanes());
        ASSERT_NO_FATAL_FAILURE(Bands());
        ASSERT_NO_FATAL_FAILURE(Marker());
        ASSERT_NO_FATAL_FAILURE(Matching());
        ASSERT_NO_FATAL_FAILURE(Exports());
        ASSERT_NO_FATAL_FAILURE(SaveAndLeave());
    });
    ASSERT_FALSE(HasFatalFailure());

    // Lanix again, the analysis opened with File > Open: lanes, bands, sizes
    // and matching as they were saved.
    const size_t boxesBefore = boxes->Shown().size();
    Run({"-Lanix", "-", "-", "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_NE(main, nullptr);
        dialogs->ChooseFile(analysisPath);
        const size_t asked = dialogs->fileRequests.size();
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Results() != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(500);
        ASSERT_EQ(dialogs->fileRequests.size(), asked + 1);
        EXPECT_TRUE(dialogs->fileRequests.back().filter.contains(QStringLiteral("ANA"), Qt::CaseInsensitive))
            << "File > Open offers analysis files";
        Shot("7c_reopened");
        lanix::CMwAnalyse* mw = Mw();
        ASSERT_EQ(mw->lanes.size(), savedBands.size());
        for (size_t l = 0; l < mw->lanes.size(); ++l) {
            EXPECT_EQ(mw->lanes[l]->bandPositions, savedBands[l]) << "lane " << l + 1;
            EXPECT_EQ(mw->lanes[l]->bandValues, savedSizes[l]) << "lane " << l + 1;
            EXPECT_EQ(mw->lanes[l]->secondBorder.size(), savedEdges[l].size());
        }
        EXPECT_EQ(mw->lanes.back()->secondBorder.front().x, movedEdge.x) << "the moved edge";
        // The file keeps the matching settings; the matrix page computes the
        // matrix again from them.
        EXPECT_EQ(mw->secondMatching.master.markerLane, 1) << "lane A is still the master";
        if (Panel()->m_nTab != 2)
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(StepButton(2));
        Shot("7d_reopened_matrix");
        auto* compare = dynamic_cast<CComboBox*>(
            Control(Page<lanix::CMWMatrixDlg>(5), lanix::CMWMatrixDlg::IDC_COMPARE_LANE));
        ASSERT_NE(compare, nullptr);
        ASSERT_GE(compare->GetCurSel(), 0);
        EXPECT_EQ(compare->GetLBText(compare->GetCurSel()).simplified().toStdString(), "Lane A")
            << "\"Lane to be compared with\" shows the master lane the analysis holds";
        std::vector<double> matrix;
        for (const auto& e : mw->secondMatching.matrix.elements)
            matrix.push_back(e.value);
        EXPECT_EQ(matrix, savedMatrix) << "the similarity matrix";
        const auto* jaccard = dynamic_cast<CButton*>(
            Control(Page<lanix::CMWMatrixDlg>(5), lanix::CMwMatchingPage::IDC_JACCARD));
        const auto* dice = dynamic_cast<CButton*>(
            Control(Page<lanix::CMWMatrixDlg>(5), lanix::CMwMatchingPage::IDC_DICE));
        ASSERT_TRUE(jaccard && dice);
        EXPECT_EQ(jaccard->GetCheck(), BST_CHECKED) << "the Jaccard choice is kept";
        EXPECT_EQ(dice->GetCheck(), BST_UNCHECKED);
        EXPECT_EQ(mw->marker.values, kMarker);
        EXPECT_GT(mw->firstMatching.valid, 0) << "the dendrogram";
    });
    // Looking at the pages of the reopened analysis changed nothing: the
    // program closes without asking to save.
    int asked = 0;
    for (size_t i = boxesBefore; i < boxes->Shown().size(); ++i)
        asked += boxes->Shown()[i].text == QStringLiteral("Do you want to save analysis first ?") ? 1 : 0;
    EXPECT_EQ(asked, 0) << "asked to save an analysis that was only looked at";
}

// A gel larger than the pane is shown fitted, and the zoom field reads the
// scale it is drawn at, not 100 %.
// A gel whose lanes begin well below the image's top, the lane frame drawn
// over them only: on the band page and on the marker page every lane's
// profile trace peaks on its band lines, as the strip beside it shows them.
TEST_F(MwJourney, TheProfileTracesPeakOnTheBandLinesOfAFrameBelowTheImageTop)
{
    constexpr int drop = 150;
    const QString gel = SaveGel(home.path(), drop);
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        lanix::CMwAnalyse* mw = Mw();
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        lanix::CStaticImgView& image = View()->ImageControl();
        POINT corners[4];
        mw->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(LaneLeft(0) - 4, drop + 12), 6);
        mw->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y),
                            ToView(LaneLeft(kLanes - 1) + kLaneWidth + 4, drop + kHeight - 12), 6);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, lanix::CMWLaneDefDlg::IDC_SEARCH)));
        CWindowDriver::ProcessEvents(200);
        ASSERT_EQ(mw->lanes.size(), size_t(kLanes));
        ASSERT_GE(mw->frame.GetRect().top, drop) << "the frame stands below the dark strip";

        // In each graph of the pane, the trace's column on a row: the last
        // pixel of the trace's colour, on a row that is no band line.
        const auto traceColour = [](QRgb c) { return qRed(c) < 40 && qGreen(c) > 200 && qBlue(c) < 80; };
        const auto expectPeaksOnLines = [&](const char* page, const std::vector<int>& lanes,
                                            const std::vector<lanix::MwRect>& graphs) {
            CWindowDriver::ProcessEvents(200);
            const QImage pane = CWindowDriver::Capture(Results());
            ASSERT_EQ(graphs.size(), lanes.size()) << page;
            int checked = 0;
            for (size_t k = 0; k < lanes.size(); ++k) {
                // Only graphs the pane shows whole across; one graph alone
                // (the marker page's) may be drawn away from the pane's
                // corner: it stands where its first band line is seen, the
                // first run of the trace's colour a graph's width long.
                lanix::MwRect g = graphs[k];
                const lanix::CMwLaneParam& lane = *mw->lanes[size_t(lanes[k] - 1)];
                ASSERT_FALSE(lane.bandPositions.empty()) << page;
                for (int y = 0; graphs.size() == 1 && y < pane.height(); ++y) {
                    int run = 0, start = -1;
                    for (int x = 0; x < pane.width() && run < 100; ++x) {
                        run = traceColour(pane.pixel(x, y)) ? run + 1 : 0;
                        start = run == 1 ? x : start;
                    }
                    if (run >= 100) {
                        const int dx = start - g.left, dy = y - (g.top + lane.bandPositions.front());
                        g = lanix::MwRect{g.left + dx, g.top + dy, g.right + dx, g.bottom + dy};
                        break;
                    }
                }
                if (g.left < 0 || g.right > pane.width())
                    continue;
                const auto greenIn = [&](int y) {
                    int count = 0;
                    for (int x = g.left; x < g.right; ++x)
                        count += y >= 0 && y < pane.height() && traceColour(pane.pixel(x, y)) ? 1 : 0;
                    return count;
                };
                const auto isLine = [&](int y) { return greenIn(y) > (g.right - g.left) * 3 / 4; };
                const auto traceAt = [&](int y) {
                    if (y < 0 || y >= pane.height() || isLine(y))
                        return -1;
                    int last = -1;
                    for (int x = g.left; x < g.right; ++x)
                        if (traceColour(pane.pixel(x, y)))
                            last = x;
                    return last;
                };
                const auto furthest = [&](int from, int to) {
                    int most = -1;
                    for (int y = std::max(from, int(g.top)); y <= std::min(to, int(g.bottom) - 1); ++y)
                        most = std::max(most, traceAt(y));
                    return most;
                };
                for (uint16_t q : lane.bandPositions) {
                    // A band line the pane shows, with the rows around it.
                    const int line = g.top + q;
                    if (!isLine(line) || line + 14 >= pane.height() || !(traceAt(line + 14) >= 0))
                        continue;
                    ++checked;
                    const int peak = furthest(line - 3, line + 3);
                    EXPECT_GT(peak, furthest(line - 14, line - 9) + 20)
                        << page << ", lane " << lanes[k] << ": the trace peaks on the band line at row " << line;
                    EXPECT_GT(peak, furthest(line + 9, line + 14) + 20)
                        << page << ", lane " << lanes[k] << ": the trace peaks on the band line at row " << line;
                }
            }
            EXPECT_GE(checked, 3) << page << ": band lines seen in the pane";
        };
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(mw->step, 2) << "the band page";
        Shot("dropped_bands");
        std::vector<int> shown;
        for (int l = 1; l <= kLanes; ++l)
            if (mw->IsPaneLane(l))
                shown.push_back(l);
        ASSERT_FALSE(shown.empty());
        ASSERT_NO_FATAL_FAILURE(expectPeaksOnLines("the band page", shown, mw->detection.paneRects));

        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(mw->step, 3) << "the marker page";
        Shot("dropped_marker");
        ASSERT_NO_FATAL_FAILURE(
            expectPeaksOnLines("the marker page", {mw->marker.markerLane}, {mw->detection.currentPaneRect}));
        boxes->Answer(0, IDNO);   // leaving: the analysis is not kept
    });
}

// The similarity coefficient is one choice of the matrix page: Jaccard
// chosen, the matrix follows it, and the analysis saved, closed and opened
// again shows the same choice and the same matrix.
TEST_F(MwJourney, TheJaccardChoiceRulesTheMatrixAndIsKeptInTheAnalysisFile)
{
    const QString gel = SaveGel(home.path());
    const QString ana = home.filePath(QStringLiteral("jaccard.Ana"));
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(LanesFound());
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, 2) << "the band page";
        ASSERT_NO_FATAL_FAILURE(Marker());
        ASSERT_NO_FATAL_FAILURE(MatrixWithMaster());   // Jaccard chosen there
        std::vector<double> jaccard;
        for (const auto& e : Mw()->secondMatching.matrix.elements)
            jaccard.push_back(e.value);
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(200);
        ASSERT_TRUE(QFileInfo::exists(ana)) << boxes->Listed();
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Close")}));
        ASSERT_TRUE(WaitUntil([&] { return Active() == nullptr; })) << "the analysis window closes";

        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Panel() != nullptr; })) << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        if (Panel()->m_nTab != 2)
            CWindowDriver::Click(&Panel()->m_tab, Panel()->m_tab.ItemRect(1).CenterPoint());
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(StepButton(2));   // "C- Similarity matrix"
        Shot("jaccard_reopened");
        auto* page = Page<lanix::CMWMatrixDlg>(5);
        ASSERT_NE(page, nullptr);
        const auto* dice = dynamic_cast<CButton*>(Control(page, lanix::CMwMatchingPage::IDC_DICE));
        const auto* jac = dynamic_cast<CButton*>(Control(page, lanix::CMwMatchingPage::IDC_JACCARD));
        ASSERT_TRUE(dice && jac);
        EXPECT_EQ(jac->GetCheck(), BST_CHECKED) << "the Jaccard choice is kept";
        EXPECT_EQ(dice->GetCheck(), BST_UNCHECKED);
        std::vector<double> reopened;
        for (const auto& e : Mw()->secondMatching.matrix.elements)
            reopened.push_back(e.value);
        EXPECT_EQ(reopened, jaccard) << "the Jaccard matrix again";
    });
}

// The red profile cursor follows the mouse on the band page only: the
// result page does not show it, the analysis file does not keep it, and the
// reopened analysis shows none.
TEST_F(MwJourney, TheBandPagesCursorStaysOnItsPageAndOutOfTheAnalysisFile)
{
    const QString gel = SaveGel(home.path());
    const QString ana = home.filePath(QStringLiteral("cursor.Ana"));
    const auto redShown = [&] {
        CWindowDriver::ProcessEvents(200);
        const QImage shot = CWindowDriver::Capture(&View()->ImageControl());
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                red += (shot.pixel(x, y) & 0xFFFFFFu) == 0xFF0000u ? 1 : 0;
        return red;
    };
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(LanesFound());
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, 2) << "the band page";
        CWindowDriver::Move(&View()->ImageControl(), ToView(LaneLeft(1) + kLaneWidth / 2, int(RowOf(500))));
        EXPECT_GT(redShown(), 20) << "the cursor follows the mouse on the band page";
        Shot("cursor_band_page");
        ASSERT_NO_FATAL_FAILURE(Marker());
        Shot("cursor_results");
        EXPECT_EQ(redShown(), 0) << "no cursor on the result page";
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Save As...")}));
        CWindowDriver::ProcessEvents(200);
        ASSERT_TRUE(QFileInfo::exists(ana)) << boxes->Listed();
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Close")}));
        ASSERT_TRUE(WaitUntil([&] { return Active() == nullptr; })) << "the analysis window closes";
        dialogs->ChooseFile(ana);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Open...")}));
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && View() != nullptr; })) << boxes->Listed();
        Shot("cursor_reopened");
        EXPECT_EQ(Mw()->detection.cursorShown, 0) << "the file keeps no cursor";
        EXPECT_EQ(redShown(), 0) << "the reopened analysis shows no cursor";
    });
}

// In the lane frame edition a press on the handle square as it is drawn
// takes the lane's edge: the right edge of the last lane, dragged from the
// middle of its top handle, follows the mouse.
TEST_F(MwJourney, TheLaneEdgeHandleTakesThePressWhereItIsDrawn)
{
    const QString gel = SaveGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        main->MoveWindow(0, 0, 1280, 1024);   // the whole panel on the screen
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(LanesFound());
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1108)));   // ":: Lane frame edition"
        ASSERT_EQ(Mw()->frame.freeForm, 1) << "the lanes' edges take the mouse";
        Shot("handle_edition");
        lanix::CMwLaneParam& last = *Mw()->lanes.back();
        const lanix::MwPoint edge = last.secondBorder.front();
        // The handle as the screen shows it: the white inside of the square
        // at the lane's top right corner.
        lanix::CStaticImgView& image = View()->ImageControl();
        const QImage shot = CWindowDriver::Capture(&image);
        const CPoint corner = ToView(edge.x, edge.y);
        int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
        for (int y = corner.y - 2; y <= corner.y + 14; ++y)
            for (int x = corner.x - 14; x <= corner.x + 14; ++x)
                if (x >= 0 && y >= 0 && x < shot.width() && y < shot.height()
                    && (shot.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, left) << "the handle is drawn at the corner";
        const CPoint middle((left + right) / 2, (top + bottom) / 2);
        CWindowDriver::Drag(&image, middle, CPoint(middle.x - 8, middle.y), 4);
        CWindowDriver::ProcessEvents(100);
        Shot("handle_dragged");
        EXPECT_LT(last.secondBorder.front().x, edge.x - 4) << "the edge follows the mouse from the drawn handle";
        boxes->Answer(0, IDNO);   // leaving: the analysis is not kept
    });
}

TEST_F(MwJourney, TheZoomFieldReadsTheScaleOfAFittedGel)
{
    const QString gel = SaveWideGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && View() != nullptr; })) << "the gel opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        Shot("zoom_fitted_gel");
        ASSERT_TRUE(View()->ImageControl().IsFitToWindow());
        ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("a gel larger than the pane", kWideWidth));
    });
}

// A gel of twelve lanes, each a ladder: the lanes past H are lettered I, J,
// K, L in the band page's lane list, under the lanes on the image and in the
// result table.
TEST_F(MwJourney, TwelveLanesAreLetteredOnThePages)
{
    constexpr int lanes = 12, width = 40 + lanes * 40;
    CDib dib;
    dib.CreateGreyWedge(width, kHeight, 16, false, true, true);
    std::vector<double> values(size_t(width) * kHeight, 2500.0);
    for (int l = 0; l < lanes; ++l)
        for (int y = 0; y < kHeight; ++y) {
            double v = 7000.0;
            for (double s : kMarker) {
                const double d = y - RowOf(s);
                v += 40000.0 * std::exp(-d * d / (2 * 2.5 * 2.5));
            }
            for (int x = 20 + l * 40; x < 20 + l * 40 + 28; ++x)
                values[size_t(y) * size_t(width) + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString gel = home.filePath(QStringLiteral("twelve"));
    ASSERT_EQ(dib.SaveImageFile(gel, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    const QStringList letters = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"};
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        lanix::CStaticImgView& image = View()->ImageControl();
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(16, 12), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y), ToView(width - 10, kHeight - 12), 6);
        ASSERT_NO_FATAL_FAILURE(TypeInto(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES), QString::number(lanes)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->lanes.size(), size_t(lanes));
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        Shot("12a_twelve_lanes_bands");
        // The band page's list of lanes to display.
        CListBox* list = nullptr;
        std::function<void(CWnd*)> findList = [&](CWnd* w) {
            for (CWnd* child : w->Children()) {
                if (auto* box = dynamic_cast<CListBox*>(child); box && box->IsWindowVisible())
                    list = box;
                findList(child);
            }
        };
        findList(Results());
        ASSERT_NE(list, nullptr);
        QStringList listed;
        for (int i = 0; i < list->GetCount(); ++i) {
            QString text;
            list->GetText(i, text);
            listed << text.simplified();
        }
        EXPECT_EQ(listed.join(QLatin1Char(' ')).toStdString(), letters.join(QLatin1Char(' ')).toStdString());

        // The marker typed on the marker page, then the result table.
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1098)));
        CWindowDriver::ProcessEvents(300);
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            for (double v : kMarker) {
                ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE)), QString::number(v)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_ADD))));
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_CREATE)));
        ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
            << boxes->Listed();
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), 1098)));
        CWindowDriver::ProcessEvents(400);
        ASSERT_EQ(Mw()->group, 2) << "the results";
        Shot("12b_twelve_lanes_results");
        const QString header = GridText().section(QLatin1Char('\n'), 0, 0);
        QStringList columns;
        for (const QString& cell : header.split(QLatin1Char('\t'), Qt::SkipEmptyParts))
            columns << cell.simplified();
        QStringList expected;
        for (const QString& letter : letters)
            expected << QStringLiteral("Lane ") + letter;
        EXPECT_EQ(columns.join(QLatin1Char('|')).toStdString(), expected.join(QLatin1Char('|')).toStdString());
        // Leaving: the new analysis is not kept.
        boxes->Answer(0, IDNO);
    });
}

// A gel of dark bands on a light background, as a scanner gives it: the
// frame dragged over the whole gel, "Search for Lanes" puts a lane on each
// of the six lanes, and the bands found are the dark bands.
TEST_F(MwJourney, SearchForLanesFindsTheLanesAndBandsOfALightGel)
{
    constexpr int lanes = 6, laneWidth = 40, gap = 20, margin = 30, width = 2 * margin + lanes * 60 - gap;
    const auto laneLeft = [](int l) { return margin + l * (laneWidth + gap); };
    const auto bandRow = [](int l, int k) { return 60 + k * 70 + (l * 11) % 30; };
    CDib dib;
    dib.CreateGreyWedge(width, kHeight, 16, false, true, true);
    std::vector<double> values(size_t(width) * kHeight, 60000.0);
    for (int l = 0; l < lanes; ++l)
        for (int k = 0; k < 4; ++k)
            for (int y = bandRow(l, k) - 3; y <= bandRow(l, k) + 3; ++y)
                for (int x = laneLeft(l); x < laneLeft(l) + laneWidth; ++x)
                    values[size_t(y) * size_t(width) + size_t(x)] = 5000.0;
    dib.SetPixelsFromArray(values);
    QString gel = home.filePath(QStringLiteral("light"));
    ASSERT_EQ(dib.SaveImageFile(gel, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        lanix::CStaticImgView& image = View()->ImageControl();
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(6, 12), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y), ToView(width - 6, kHeight - 12), 6);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, lanix::CMWLaneDefDlg::IDC_SEARCH)));
        CWindowDriver::ProcessEvents(300);
        Shot("light_search");
        EXPECT_EQ(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES)->GetWindowText(), QString::number(lanes));
        ASSERT_EQ(Mw()->lanes.size(), size_t(lanes)) << "a lane on each lane of the gel";
        for (int l = 0; l < lanes; ++l) {
            const lanix::CMwLaneParam& lane = *Mw()->lanes[size_t(l)];
            EXPECT_NEAR((lane.firstBorder.front().x + lane.secondBorder.front().x) / 2.0, laneLeft(l) + laneWidth / 2.0, 3)
                << "lane " << l + 1;
            ASSERT_EQ(lane.bandPositions.size(), 4u) << "the dark bands of lane " << l + 1;
            for (int k = 0; k < 4; ++k)
                EXPECT_NEAR(lane.bandPositions[size_t(k)] + Mw()->frame.rect.top, bandRow(l, k), 2)
                    << "lane " << l + 1 << " band " << k + 1;
        }
        boxes->Answer(0, IDNO);
    });
}

// File > Print in the analysis window, whose function panel has the focus:
// the item is enabled and prints the image page into the PDF file the user
// names (the desktop has no printer).
TEST_F(MwJourney, FilePrintInTheAnalysisWindowPrintsTheImagePage)
{
    const QString gel = SaveGel(home.path());
    const QString pdf = home.filePath(QStringLiteral("file-print.pdf"));
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        dialogs->ChooseFile(pdf);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Print...")}))
            << "File > Print is not greyed";
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }))
            << "the page is printed into " << pdf.toStdString() << boxes->Listed();
        Shot("file_print");
    });
}

// ":: Multiple marker lanes" on the band page opens its panel whole: the
// lane list, "Correction", "Undo" and "Close" stand inside the panel, in the
// program's window, and the panel leaves the image pane uncovered.
TEST_F(MwJourney, TheMultipleMarkerPanelShowsWhole)
{
    const QString gel = SaveGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, 2) << "the band page";
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1110)));
        CWindowDriver::ProcessEvents(300);
        Shot("multiple_marker");
        lanix::CMWMigCorrectDlg* panel = View()->GetMigrationDialog();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->IsWindowVisible());
        CWindowDriver::SaveCapture(panel, shots + QStringLiteral("/multiple_marker_panel.png"));
        CRect shown, functions;
        panel->GetWindowRect(&shown);
        main->GetWindowRect(&functions);
        for (UINT id : {lanix::CMWMigCorrectDlg::IDC_LANES, lanix::CMWMigCorrectDlg::IDC_CORRECTION,
                        lanix::CMWMigCorrectDlg::IDC_UNDO, lanix::CMWMigCorrectDlg::IDC_CLOSE}) {
            CWnd* control = panel->GetDlgItem(int(id));
            ASSERT_NE(control, nullptr) << id;
            CRect r;
            control->GetWindowRect(&r);
            CRect inside;
            inside.IntersectRect(r, shown);
            CRect seen;
            seen.IntersectRect(inside, functions);
            EXPECT_EQ(seen, r) << "control " << id << " at " << r.left << "," << r.top << "-" << r.right << ","
                               << r.bottom << "; the panel " << shown.left << "," << shown.top << "-" << shown.right
                               << "," << shown.bottom << "; the window " << functions.left << ","
                               << functions.top << "-" << functions.right << "," << functions.bottom;
        }
        CRect pane;
        View()->GetWindowRect(&pane);
        CRect covered;
        EXPECT_FALSE(covered.IntersectRect(shown, pane)) << "the panel covers the image pane: the panel " << shown.top
                                                          << "-" << shown.bottom << ", the pane from " << pane.top;
        // Every lane stays within reach in the list.
        auto* list = dynamic_cast<CListBox*>(panel->GetDlgItem(int(lanix::CMWMigCorrectDlg::IDC_LANES)));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetCount(), int(Mw()->lanes.size()));
        ASSERT_NO_FATAL_FAILURE(ClickButton(panel->GetDlgItem(int(lanix::CMWMigCorrectDlg::IDC_CLOSE))));
        ASSERT_TRUE(WaitUntil([&] { return View()->GetMigrationDialog() == nullptr; })) << "\"Close\" closes the panel";
        boxes->Answer(0, IDNO);   // leaving: the detected bands are not kept
    });
}

// A gel taller than the result pane: on the similarity-matrix page with
// master lane A, the "Matrix" choice draws each compared lane as a strip
// holding every band of the lane, each at its own place.
TEST_F(MwJourney, TheBandMatrixDrawsEveryBandOfEveryLane)
{
    constexpr int lanes = 4, width = 300, height = 900, top = 60, span = 760;
    const std::vector<std::vector<double>> truth = {kMarker, {900, 450, 250, 150}, {700, 350, 125}, {800, 200}};
    const auto rowOf = [](double size) { return top + span * (3.0 - std::log10(size)); };
    CDib dib;
    dib.CreateGreyWedge(width, height, 16, false, true, true);
    std::vector<double> values(size_t(width) * height, 2500.0);
    for (int l = 0; l < lanes; ++l)
        for (int y = 0; y < height; ++y) {
            double v = 7000.0;
            for (double s : truth[size_t(l)]) {
                const double d = y - rowOf(s);
                v += 40000.0 * std::exp(-d * d / (2 * 2.5 * 2.5));
            }
            for (int x = 20 + l * 70; x < 20 + l * 70 + 45; ++x)
                values[size_t(y) * size_t(width) + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString gel = home.filePath(QStringLiteral("tall"));
    ASSERT_EQ(dib.SaveImageFile(gel, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        lanix::CStaticImgView& image = View()->ImageControl();
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(14, 12), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y), ToView(20 + 3 * 70 + 51, height - 12), 6);
        ASSERT_NO_FATAL_FAILURE(TypeInto(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES), QString::number(lanes)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->lanes.size(), size_t(lanes));
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1098)));   // "Next  >>"
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWBandDetDlg>(1), 1098)));
        CWindowDriver::ProcessEvents(300);
        CWhenModal<lanix::CValuEditorDlg> editor([&](lanix::CValuEditorDlg& d) {
            for (double v : kMarker) {
                ASSERT_NO_FATAL_FAILURE(TypeInto(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_VALUE)), QString::number(v)));
                ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(int(lanix::CValuEditorDlg::IDC_ADD))));
            }
            ASSERT_NO_FATAL_FAILURE(ClickButton(d.GetDlgItem(IDOK)));
        });
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), lanix::CMWMkValDlg::IDC_CREATE)));
        ASSERT_TRUE(WaitUntil([&] { return editor.done && !lanixtest::TopModalDialog<lanix::CValuEditorDlg>(); }))
            << boxes->Listed();
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWMkValDlg>(2), 1098)));
        CWindowDriver::ProcessEvents(400);
        ASSERT_EQ(Mw()->group, 2) << "the results";
        for (int l = 0; l < lanes; ++l)
            ASSERT_EQ(Mw()->lanes[size_t(l)]->bandValues.size(), truth[size_t(l)].size()) << "lane " << l + 1;

        // Page C, lane A the master, the band matrix.
        ASSERT_NO_FATAL_FAILURE(StepButton(2));
        CWnd* compare = Control(Page<lanix::CMWMatrixDlg>(5), lanix::CMWMatrixDlg::IDC_COMPARE_LANE);
        ASSERT_NO_FATAL_FAILURE(ClickCentre(compare));
        CWindowDriver::Key(compare, Qt::Key_Escape);
        CWindowDriver::Key(compare, Qt::Key_Home);
        CWindowDriver::Key(compare, Qt::Key_Down);
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->secondMatching.master.markerLane, 1);
        {
            // The page's own buttons read whole: the master buttons' captions
            // fit their faces; "<< Back" and "Next >>" stand clear of the
            // bottom of the page as the panel shows it.
            auto* page = Page<lanix::CMWMatrixDlg>(5);
            CRect panel, shown;
            Panel()->GetWindowRect(&panel);
            page->GetWindowRect(&shown);
            shown.IntersectRect(shown, panel);
            for (UINT id : {lanix::CMWMatrixDlg::IDC_LOAD_MASTER, lanix::CMWMatrixDlg::IDC_CREATE_MASTER}) {
                CWnd* button = Control(page, id);
                ASSERT_NE(button, nullptr);
                ASSERT_TRUE(button->IsWindowVisible());
                CClientDC dc(button);
                dc.SelectObject(button->GetFont());
                CRect face;
                button->GetClientRect(&face);
                const CSize text = dc.GetTextExtent(button->GetWindowText());
                EXPECT_GE(face.Width(), text.cx + 8) << button->GetWindowText().toStdString() << " on a face of " << face.Width();
                EXPECT_GE(face.Height(), text.cy + 2) << button->GetWindowText().toStdString();
            }
            for (UINT id : {1099u, 1098u}) {
                CRect r;
                Control(page, id)->GetWindowRect(&r);
                EXPECT_LE(r.bottom + 4, shown.bottom) << "button " << id << " ends at " << r.bottom << ", the page shows to "
                                                      << shown.bottom;
            }
        }
        ASSERT_NO_FATAL_FAILURE(ClickCentre(FindChild(Results(), 1531)));
        CWindowDriver::ProcessEvents(300);
        Shot("band_matrix_tall");
        lanix::CStaticImgView& pane = Results()->Picture();
        QImage picture = CWindowDriver::Capture(&pane);
        // The strips: runs of the strips' grey across the picture's rows; the
        // band lines: runs of rows in a band colour down each strip's middle,
        // read over the whole drawing as the pane's scroll bar pages down it.
        const auto grey = [](QRgb c) { return qRed(c) == 96 && qGreen(c) == 96 && qBlue(c) == 96; };
        const auto band = [](QRgb c) {
            return (qRed(c) == 63 && qGreen(c) == 168 && qBlue(c) == 254) ||
                   (qRed(c) == 255 && qGreen(c) == 128 && qBlue(c) == 0);
        };
        std::vector<int> middles;
        for (int y = 0; y < picture.height() && middles.empty(); ++y) {
            int run = 0;
            std::vector<int> found;
            for (int x = 0; x <= picture.width(); ++x) {
                if (x < picture.width() && grey(picture.pixel(x, y))) {
                    ++run;
                    continue;
                }
                if (run >= 10)
                    found.push_back(x - run / 2);
                run = 0;
            }
            if (found.size() == size_t(lanes))
                middles = found;
        }
        ASSERT_EQ(middles.size(), size_t(lanes)) << "a strip for each lane (master A first)";
        std::vector<std::set<int>> rows{size_t(lanes)};
        for (int page = 0; page < 20; ++page) {
            picture = CWindowDriver::Capture(&pane);
            picture.save(shots + QStringLiteral("/band_matrix_tall_%1.png").arg(page));
            const int scrolled = pane.GetScrollPosition().y;
            const int seen = pane.IsHBarVisible() ? picture.height() - pane.GetScrollBarSize().cy : picture.height();
            for (int l = 0; l < lanes; ++l)
                for (int y = 0; y < seen; ++y)
                    if (band(picture.pixel(middles[size_t(l)], y)))
                        rows[size_t(l)].insert(y + scrolled);
            if (!pane.IsVBarVisible())
                break;
            CRect bar;
            pane.VerticalBar().GetClientRect(&bar);
            CWindowDriver::Click(&pane.VerticalBar(), CPoint(bar.Width() / 2, bar.bottom - 3 * bar.Width()));
            CWindowDriver::ProcessEvents(100);
            if (pane.GetScrollPosition().y == scrolled)
                break;
        }
        for (int l = 0; l < lanes; ++l) {
            int lines = 0, last = -2;
            for (int y : rows[size_t(l)]) {
                lines += y != last + 1 ? 1 : 0;
                last = y;
            }
            EXPECT_EQ(lines, int(truth[size_t(l)].size())) << "the band lines in the strip of lane " << char('A' + l);
        }
        boxes->Answer(0, IDNO);
    });
}

// A gel wider than the preview's page is reduced onto it: the image strip's
// print preview still shows each lane's band marks, as the printed page
// does.
TEST_F(MwJourney, ThePrintPreviewShowsTheBandMarksOfAWideGel)
{
    constexpr int lanes = 6, width = 1200, height = 500;
    const auto laneLeft = [](int l) { return 40 + l * 190; };
    const std::vector<int> bands = {4, 2, 3, 4, 1, 3};
    CDib dib;
    dib.CreateGreyWedge(width, height, 16, false, true, true);
    std::vector<double> values(size_t(width) * height, 2500.0);
    for (int l = 0; l < lanes; ++l)
        for (int y = 0; y < height; ++y) {
            double v = 7000.0;
            for (int k = 0; k < bands[size_t(l)]; ++k) {
                const double d = y - (70 + k * 100 + l * 7);
                v += 40000.0 * std::exp(-d * d / (2 * 2.5 * 2.5));
            }
            for (int x = laneLeft(l); x < laneLeft(l) + 120; ++x)
                values[size_t(y) * size_t(width) + size_t(x)] = std::min(v, 65535.0);
        }
    dib.SetPixelsFromArray(values);
    QString gel = home.filePath(QStringLiteral("widegel"));
    ASSERT_EQ(dib.SaveImageFile(gel, 2, false, nullptr, true, nullptr, nullptr, nullptr, nullptr, false, 0), 1);
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        auto* lanePage = Page<lanix::CMWLaneDefDlg>(0);
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(lanePage, lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        lanix::CStaticImgView& image = View()->ImageControl();
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(laneLeft(0) - 10, 12), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y),
                            ToView(laneLeft(lanes - 1) + 130, height - 12), 6);
        ASSERT_NO_FATAL_FAILURE(TypeInto(Control(lanePage, lanix::CMWLaneDefDlg::IDC_LANES), QString::number(lanes)));
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->lanes.size(), size_t(lanes));
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(lanePage, 1098)));   // "Next  >>": the bands
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, 2);
        for (int l = 0; l < lanes; ++l)
            ASSERT_EQ(Mw()->lanes[size_t(l)]->bandPositions.size(), size_t(bands[size_t(l)])) << "lane " << l + 1;

        ASSERT_NO_FATAL_FAILURE(ClickButton(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_PRINT))));
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the preview opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        CPreviewView* preview = CPreviewView::Active();
        const QImage page = CWindowDriver::Capture(preview);
        page.save(shots + QStringLiteral("/wide_gel_preview.png"));
        // Down the middle of each lane as the preview shows it: the runs of
        // the band marks' green.
        // The gel on the page: its dark pixels below the preview's buttons.
        CRect button;
        preview->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE))->GetWindowRect(&button);
        preview->ScreenToClient(&button);
        QRect picture;
        for (int y = std::max(0, int(button.bottom) + 4); y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 30)
                    picture |= QRect(x, y, 1, 1);
        ASSERT_GT(picture.width(), 100) << "the gel is on the page";
        const double scale = double(picture.width()) / width;
        EXPECT_LT(scale, 0.9) << "the gel is reduced onto the page";
        // A mark is coloured (the marker lane's red, the others' green); the
        // gel is grey.
        const auto coloured = [](QRgb c) {
            return std::max({qRed(c), qGreen(c), qBlue(c)}) - std::min({qRed(c), qGreen(c), qBlue(c)}) > 50;
        };
        for (int l = 0; l < lanes; ++l) {
            const lanix::CMwLaneParam& lane = *Mw()->lanes[size_t(l)];
            const double middle = (lane.firstBorder.front().x + lane.secondBorder.front().x) / 2.0;
            const int x = picture.left() + int(middle * scale);
            int marks = 0;
            bool on = false;
            // Inside the frame, its edges left out.
            const CRect framed = Mw()->frame.GetRect();
            for (int y = picture.top() + int((framed.top + 6) * scale); y <= picture.top() + int((framed.bottom - 6) * scale); ++y) {
                const bool here = coloured(page.pixel(x, y));
                marks += here && !on ? 1 : 0;
                on = here;
            }
            EXPECT_EQ(marks, bands[size_t(l)]) << "the band marks of lane " << char('A' + l) << " in the preview";
        }
        ASSERT_NO_FATAL_FAILURE(ClickButton(preview->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE))));
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() == nullptr; })) << "the preview closes";
        boxes->Answer(0, IDNO);
    });
}

// File > Print with no preview before it: the printed page leaves the image
// pane as it was, the fitted gel and the zoom field reading its scale.
TEST_F(MwJourney, PrintingLeavesTheZoomOfTheImagePane)
{
    const QString gel = SaveWideGel(home.path());
    const QString pdf = home.filePath(QStringLiteral("wide-print.pdf"));
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && View() != nullptr; })) << "the gel opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(View()->ImageControl().IsFitToWindow());
        ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("before printing", kWideWidth));
        const QString before = View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM))->GetWindowText();
        dialogs->ChooseFile(pdf);
        ASSERT_TRUE(CWindowDriver::ChooseMenu(main, {QStringLiteral("File"), QStringLiteral("Print...")}));
        ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }))
            << "the page is printed into " << pdf.toStdString() << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        Shot("print_zoom_kept");
        EXPECT_TRUE(View()->ImageControl().IsFitToWindow()) << "the gel is still fitted";
        EXPECT_EQ(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM))->GetWindowText(), before);
        ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("after printing", kWideWidth));
    });
}

// Lanes that start a little below the top of a gel shown reduced: the lane
// labels have no room above the lanes on the screen and stand whole below
// them, not cut by the top of the picture.
TEST_F(MwJourney, TheLaneLabelsOfAReducedGelAreDrawnWhole)
{
    const QString gel = SaveWideGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        lanix::CStaticImgView& image = View()->ImageControl();
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(Page<lanix::CMWLaneDefDlg>(0), lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(100, 18), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y), ToView(kWideWidth - 100, kWideHeight - 60), 6);
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1098)));   // the band page
        CWindowDriver::ProcessEvents(300);
        Shot("labels_reduced_gel");
        double zx = 1, zy = 1;
        image.GetZoomFactors(zx, zy);
        ASSERT_LT(zy, 0.5) << "the gel is shown reduced";
        ASSERT_LT(Mw()->frame.GetRect().top, 24) << "the lanes start near the gel's top";
        const QImage shown = CWindowDriver::Capture(&image);
        // The control holds the picture of the fitted gel. The labels' white
        // cells (the rows of the gel's white band aside): none on the
        // picture's top or bottom rows, where a cut label would leave them.
        int cut = 0, drawn = 0;
        for (int y = 0; y < shown.height(); ++y) {
            int white = 0;
            for (int x = 0; x < shown.width(); ++x)
                white += (shown.pixel(x, y) & 0xFFFFFF) == 0xFFFFFF ? 1 : 0;
            if (white > shown.width() / 2)
                continue;
            drawn += white;
            cut += y <= 2 || y >= shown.height() - 3 ? white : 0;
        }
        EXPECT_EQ(cut, 0) << "label cells on the picture's top or bottom rows";
        EXPECT_GT(drawn, 20) << "the labels are drawn";
        shown.save(shots + QStringLiteral("/labels_reduced_gel_image.png"));
        boxes->Answer(0, IDNO);
    });
}

// The band page's red cursor follows the mouse over the image on the
// screen; the print preview shows the analysis without it.
TEST_F(MwJourney, ThePrintPreviewLeavesOutTheBandCursor)
{
    const QString gel = SaveWideGel(home.path());
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && Page<lanix::CMWLaneDefDlg>(0) != nullptr; }))
            << "the analysis opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        lanix::CStaticImgView& image = View()->ImageControl();
        ASSERT_NO_FATAL_FAILURE(ClickCentre(Control(Page<lanix::CMWLaneDefDlg>(0), lanix::CMWLaneDefDlg::IDC_VERTICAL_LABEL)));
        POINT corners[4];
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[0].x, corners[0].y), ToView(100, 40), 6);
        Mw()->frame.GetCorners(corners);
        CWindowDriver::Drag(&image, ToView(corners[2].x, corners[2].y), ToView(kWideWidth - 100, kWideHeight - 60), 6);
        CWindowDriver::ProcessEvents(300);
        ASSERT_NO_FATAL_FAILURE(ClickButton(Control(Page<lanix::CMWLaneDefDlg>(0), 1098)));   // the band page
        CWindowDriver::ProcessEvents(300);
        ASSERT_EQ(Mw()->step, 2);
        // Rows that are the cursor's red across most of a picture.
        const auto redRows = [](const QImage& shot, QRect area) {
            int rows = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                int red = 0;
                for (int x = area.left(); x <= area.right(); ++x) {
                    const QRgb c = shot.pixel(x, y);
                    red += qRed(c) > 200 && qGreen(c) < 80 && qBlue(c) < 80 ? 1 : 0;
                }
                rows += red > area.width() / 2 ? 1 : 0;
            }
            return rows;
        };
        // Over the gel, away from its band: the cursor shows on the screen.
        CWindowDriver::Move(&image, ToView(kWideWidth / 2, 700));
        CWindowDriver::Move(&image, ToView(kWideWidth / 2 + 3, 705));
        CWindowDriver::ProcessEvents(300);
        Shot("band_cursor_screen");
        const QImage shown = CWindowDriver::Capture(&image);
        ASSERT_GT(redRows(shown, shown.rect()), 0) << "the band cursor is on the screen";

        ASSERT_NO_FATAL_FAILURE(ClickButton(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_PRINT))));
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the preview opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        CPreviewView* preview = CPreviewView::Active();
        const QImage page = CWindowDriver::Capture(preview);
        page.save(shots + QStringLiteral("/band_cursor_preview.png"));
        // The gel on the page: its dark pixels below the preview's buttons.
        CRect button;
        preview->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE))->GetWindowRect(&button);
        preview->ScreenToClient(&button);
        QRect picture;
        for (int y = std::max(0, int(button.bottom) + 4); y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                if (qGray(page.pixel(x, y)) < 30)
                    picture |= QRect(x, y, 1, 1);
        ASSERT_GT(picture.width(), 100) << "the gel is on the page";
        EXPECT_EQ(redRows(page, picture), 0) << "a cursor-red row across the gel in the preview";
        ASSERT_NO_FATAL_FAILURE(ClickButton(preview->GetDlgItem(int(AFX_ID_PREVIEW_CLOSE))));
        ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() == nullptr; })) << "the preview closes";
        boxes->Answer(0, IDNO);
    });
}

// The print preview of the image strip, closed and then printed from: after
// each the pane shows the fitted gel again and the zoom field its scale.
TEST_F(MwJourney, ThePrintPreviewLeavesTheZoomOfTheImagePane)
{
    const QString gel = SaveWideGel(home.path());
    const QString pdf = home.filePath(QStringLiteral("wide-preview.pdf"));
    Run({"-Lanix", "-", "-" + gel, "-0", "-0", "-0", "-65535"}, [&](CGelmoraApp&) {
        ASSERT_TRUE(WaitUntil([&] { return Mw() != nullptr && View() != nullptr; })) << "the gel opens" << boxes->Listed();
        CWindowDriver::ProcessEvents(300);
        ASSERT_TRUE(View()->ImageControl().IsFitToWindow());
        ASSERT_NO_FATAL_FAILURE(ExpectZoomShown("before the preview", kWideWidth));
        CWnd* field = View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_ZOOM));
        const QString before = field->GetWindowText();
        dialogs->ChooseFile(pdf);
        for (const UINT button : {UINT(AFX_ID_PREVIEW_CLOSE), UINT(AFX_ID_PREVIEW_PRINT)}) {
            const char* how = button == AFX_ID_PREVIEW_CLOSE ? "after closing the preview" : "after printing from it";
            ASSERT_NO_FATAL_FAILURE(ClickButton(View()->Toolbar().GetDlgItem(int(lanix::CDlgToolbarView::IDC_PRINT))));
            ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() != nullptr; })) << "the preview opens" << boxes->Listed();
            CWindowDriver::ProcessEvents(300);
            ASSERT_NO_FATAL_FAILURE(ClickButton(CPreviewView::Active()->GetDlgItem(int(button))));
            ASSERT_TRUE(WaitUntil([] { return CPreviewView::Active() == nullptr; })) << "the preview closes";
            if (button == AFX_ID_PREVIEW_PRINT) {
                ASSERT_TRUE(WaitUntil([&] { return QFile::exists(pdf) && QFileInfo(pdf).size() > 0; }))
                    << "the page is printed into " << pdf.toStdString() << boxes->Listed();
            }
            CWindowDriver::ProcessEvents(300);
            Shot(button == AFX_ID_PREVIEW_CLOSE ? "preview_closed_zoom" : "preview_printed_zoom");
            EXPECT_TRUE(View()->ImageControl().IsFitToWindow()) << how;
            EXPECT_EQ(field->GetWindowText(), before) << how;
            ASSERT_NO_FATAL_FAILURE(ExpectZoomShown(how, kWideWidth));
        }
    });
}
